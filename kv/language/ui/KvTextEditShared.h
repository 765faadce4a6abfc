#pragma once
// What the text editor's files share: the editor command words, the form that is open,
// and small conversions. Only the editor's own files include it.
#include <QColor>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Paths.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/QtText.h"

namespace kv {

class TKvEditForm1;

namespace textedit {

// The form open now, nullptr when none.
extern TKvEditForm1* OpenForm;

constexpr int kErrUnknownCommand = 38;
constexpr int kErrNoFile = 40;
constexpr int kCaretInterval = 450;
constexpr int kDragInterval = 20;

inline QString Q(std::string_view s) { return platform::ToQString(s); }
// A text never saved ("Noname_1.KVP") is named in the configuration's language; the name
// stays the editor's own mark of it.
inline std::string NonameShown(std::string_view file) {
  std::string shown(file);
  if (TextToUpper(shown).rfind("NONAME_", 0) == 0)
    shown = ConfigurationSays("Noname", "Безименен") + shown.substr(6);
  return shown;
}
inline QString Caption(std::string_view file) { return Q(NonameShown(platform::ShownFileName(file))); }
inline QColor C(int32_t c) { return platform::ColorRefToQColor(static_cast<uint32_t>(c)); }

// Editor command words.
enum Word {
  kNewText = 1, kNewMenu, kNewProg, kLoad, kClose, kSave, kSaveAs, kSaveAll, kExit, kExport, kImport,
  kSearch, kReplace, kSearchNext, kSearchAll, kWinToDos, kDosToWin, kAllToSmall, kAllToCapit, kNoTabs,
  kClipR, kRun, kProgPars, kExpress, kColourText, kColourBack, kColourBlock, kColour1, kColour2,
  kColourString, kColourNumber, kColourRemark, kFontSize, kStyle1N, kStyle1B, kStyle1I, kStyle2N,
  kStyle2B, kStyle2I, kUndo, kTransToE, kTransFromE, kCopyClip, kPasteClip, kHelp, kAbout, kCompile,
  kInspect, kRunTo, kShowStack, kStop, kStepInto, kStepOver, kMainProg, kRedo
};

inline std::string MenuFileOfType(int32_t type) {
  const DefaultFileNameSet& d = DefaultFiles;
  switch (type) {
    case 1: return d.programEditorMenu;
    case 4: return d.menuEditorMenu;
    case 11: return d.configEditorMenu;
    case 12: return d.dialogEditorMenu;
    default: return d.textEditorMenu;
  }
}

}  // namespace textedit
}  // namespace kv
