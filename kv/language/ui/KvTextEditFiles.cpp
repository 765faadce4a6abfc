// The text editor's files: tabs, new, open, save, save as and close.
#include "kv/language/ui/KvTextEditForm.h"

#include <QFileDialog>
#include <QTabBar>
#include <algorithm>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/FormTexts.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ui/FileFilters.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvSearchText.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "kv/language/ui/KvTextEditShared.h"

namespace kv {

using namespace textedit;

// Brings the tab bar, the font measures, the text and the menus in line with current_, which
// callers set first. current_ counts from 1 and the tabs from 0. switching_ is raised because
// setCurrentIndex sends the tab bar's change signal, which must be told apart from a person's
// click.
void TKvEditForm1::ShowFile() {
  TCFile* f = CurrentFile();
  if (!f) return;
  switching_ = true;
  tc->setCurrentIndex(current_ - 1);
  switching_ = false;
  MeasureFont();
  PaintFile();
  UpdateEditorMenus();
}

void TKvEditForm1::SwitchEditorFile(int32_t n) {
  if (n < 1 || n > FileCount()) return;
  current_ = n;
  // The anchor is a place in the text being left and means nothing in the next one.
  anchor_ = {};
  ShowFile();
  if (mainProgram_.empty()) setWindowTitle(Caption(CurrentFile()->name));
}

void TKvEditForm1::NewEditorFile(int32_t type) {
  // At the capacity nothing is added and nothing is said, so a caller that needs the new tab has
  // to compare FileCount before and after.
  if (FileCount() >= kEditorFileCapacity) return;
  auto f = std::make_unique<TCFile>();
  f->name = MakeNonameFileName(type, OpenNames());
  SetFileType(*f, type);
  SetTextBufText(f->text, {});
  // Filling the buffer must not count as an edit, or closing an untouched new file would ask to
  // save it.
  f->text.modified = 0;
  files_.push_back(std::move(f));
  switching_ = true;
  // f was moved from above, so the name is read from the list.
  tc->addTab(Q(NonameShown(files_.back()->name)));
  switching_ = false;
  current_ = FileCount();
  ShowFile();
}

// Loads a file into a new tab, its already open tab, or the current one when newTab is false. In
// that last case nothing is asked about the text being replaced, so the caller must know it can
// go.
void TKvEditForm1::OpenEditorFile(std::string_view name, bool newTab) {
  int32_t type = FileTypeOfName(name);
  if (!IsEditorType(type)) type = editorType_ == 35 ? 2 : editorType_;
  if (newTab) {
    if (const int32_t open = FindOpen(name)) {
      // A file that is already open is read again from disk in its own tab, so its changes are
      // asked about first and Cancel keeps them.
      SwitchEditorFile(open);
      if (!AskSaveEditorFile(File(open))) return;
    } else {
      const int32_t before = FileCount();
      NewEditorFile(type);
      // Without this the load below would overwrite the current file when no tab could be added.
      if (FileCount() == before) return;
    }
  }
  TCFile& f = *CurrentFile();
  lastOpened_ = TrimText(name);
  DropCompiled();
  // The selection, caret and history point into the old text, so they go before the new one is
  // loaded.
  f.ClearSelection();
  f.debugLine = -1;
  f.caretLine = f.caretColumn = 0;
  f.history.Clear();
  SetFileType(f, type);
  f.name = ShownRelativeName(name);
  LoadEditorText(f, f.name);
  f.topLine = f.leftColumn = 0;
  setWindowTitle(Caption(f.name));
  DrawTab(current_);
  ShowFile();
}

// True lets the caller go on, false means it must stop. After No the answer is true as well, and
// only declined tells that the text on the screen differs from the disk.
bool TKvEditForm1::AskSaveEditorFile(TCFile& f, bool* declined) {
  if (declined) *declined = false;
  if (!f.text.modified) return true;
  PaintFile();
  bool cancelled = false;
  // A modal edit of a file of ours (a scene object's text) asks about the text, and Yes
  // keeps it; a person's own file is named.
  const bool ours = modal_ && platform::ShownFileName(f.name) != f.name;
  const std::string question =
      ours ? ModalChangesQuestion(ConfigurationSays("The text has been changed.", "Текстът е променен."))
           : "\"" + NonameShown(f.name) + "\" " + InterfaceText(11);
  const bool yes = AskYesNo(InterfaceText(12), question, cancelled);
  if (cancelled) return false;
  if (declined) *declined = !yes;
  if (yes) {
    // SaveEditorFile works on the current file, so f is made current for the save and the earlier
    // one is put back.
    const int32_t keep = current_;
    for (int32_t k = 1; k <= FileCount(); ++k)
      if (&File(k) == &f) current_ = k;
    SaveEditorFile();
    current_ = keep;
  }
  return !HasPendingError();
}

bool TKvEditForm1::NeverSaved(const TCFile& f) {
  return f.name.empty() || TextToUpper(f.name).rfind("NONAME_", 0) == 0;
}

bool TKvEditForm1::SaveEditorFile() {
  TCFile* f = CurrentFile();
  if (!f) return false;
  // SaveEditorFileAs gives the file its chosen name and calls back here to write it.
  if (NeverSaved(*f)) return SaveEditorFileAs();
  if (!SaveEditorText(*f, f->name)) return false;
  DrawTab(current_);
  setWindowTitle(Caption(f->name));
  // Undo does not reach back past a save.
  f->history.Clear();
  UpdateStatusBar();
  UpdateEditorMenus();
  // The cache is left in place while a program runs.
  if (!ProgramRunning && DropCacheHook) DropCacheHook();
  return true;
}

bool TKvEditForm1::SaveEditorFileAs() {
  TCFile* f = CurrentFile();
  if (!f) return false;
  // A scratch file is offered by its name in the work folder, where a copy outlives the edit.
  const QString chosen = platform::GetSaveFileName(this, Said("Save As", "Запис като"), Caption(f->name),
                                                   QtFileFilter(MakeFileTypeFilter(f->fileType, true)));
  if (chosen.isEmpty()) return false;
  const std::string name = ShownRelativeName(platform::FromQString(chosen));
  // SaveEditorFile writes to f->name, so the new name is set before the save and the old name and
  // read-only reason are kept for a save that fails.
  const std::string old = f->name, oldReason = f->readOnlyReason;
  f->name = name;
  // A read-only text may go under a new name.
  if (TextToUpper(old) != TextToUpper(name)) f->readOnlyReason.clear();
  if (SaveEditorFile()) return true;
  // The tab and the window keep the name of the file that is there.
  f->name = old;
  f->readOnlyReason = oldReason;
  DrawTab(current_);
  setWindowTitle(Caption(old));
  return false;
}

void TKvEditForm1::SaveAllEditorFiles() {
  const int32_t keep = current_;
  // Saving stops at the first error, so the error window tells of that file and the later ones
  // stay modified.
  for (int32_t k = 1; k <= FileCount() && !HasPendingError(); ++k) {
    current_ = k;
    if (File(k).text.modified) SaveEditorFile();
    File(k).modifiedMark = File(k).text.modified;
    DrawTab(k);
  }
  current_ = keep;
  ShowFile();
}

void TKvEditForm1::CloseEditorFile() {
  TCFile* f = CurrentFile();
  if (!f || FileCount() <= 1 || !AskSaveEditorFile(*f)) return;
  files_.erase(files_.begin() + (current_ - 1));
  switching_ = true;
  tc->removeTab(current_ - 1);
  switching_ = false;
  // Closing the third of three files gives min(3, 2) = 2, the new last one; closing the first
  // keeps 1, which is now the file that followed it.
  current_ = std::min(current_, FileCount());
  ShowFile();
}

void TKvEditForm1::ShowEditorErrors() {
  if (!HasPendingError()) return;
  ShowErrorListWindow(InterfaceText(161), ErrorTextStack.get());
  // AskSaveEditorFile and SaveAllEditorFiles read a pending error as a failed save, so errors
  // already shown must not stay on the stack.
  ClearAllErrors();
}

}  // namespace kv
