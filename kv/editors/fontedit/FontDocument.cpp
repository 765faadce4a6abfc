// Font files: opening a font or a chart as a font, writing, saving and the caption.
#include "kv/foundation/KeptChanges.h"
#include "kv/editors/fontedit/FontEditor.h"

#include <algorithm>
#include <cmath>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/StatusTexts.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/fontedit/FontEditorParts.h"
#include "kv/foundation/CheckedCommand.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"

namespace kv {

using namespace fontparts;

// The flag sits on the glyph's object set although it speaks for the whole font; with no set there
// is nothing to save and the answer is no.
bool IsFontModified() { return OwnSet && OwnSet->modified; }
void MarkFontModified() {
  if (OwnSet) OwnSet->modified = 1;
  // Drawn once the edit is whole, when the reports are refreshed.
  OpenThumbStale = 1;
}

// A font file replaces the whole font, while a chart file only gives the figure of its first
// object to the open glyph. Both ways meet in the common tail, which stores, loads and repaints
// through SelectGlyph. The result tells whether something was taken over.
bool OpenFontDocument(const std::string& fileName, int32_t fileType) {
  TKvStream s;
  InitKvStream(s, kVFontStreamCapacity);
  // A store code of -1 lies outside the slots: after a new font has been read, the StoreGlyph
  // inside SelectGlyph then has no slot to write and cannot put anything of the former font into
  // the new one.
  int32_t first = kNewFontCode, next = kNewFontCode, store = -1;
  bool read = false;
  const uint8_t modified = FontSet().modified;
  LoadKvStreamFile(s, fileName);
  std::string scope;
  if (fileType == kVFontFileType) {
    if (s.flag == 0 && ReadChartFileHeader(s, scope, kVFontMagic, true)) {
      SharedScopeLine = scope;
      int32_t fields[3] = {};
      // Three numbers stand before the font's body: the design height, which must be above zero,
      // the first code of the strip and the code of the glyph to open.
      if (ReadStreamBytes(s, fields, sizeof fields) && fields[0] > 0) {
        TVFontObj loaded;
        bool ok = false;
        try {
          // The body goes into a separate font, so one that breaks off or raises a range or
          // overflow error leaves the editor's font untouched and ends in the error message below.
          ok = ReadVFontBody(loaded, s);
        } catch (const RangeError&) {
        } catch (const OverflowError&) {
        }
        if (ok) {
          FontDesignHeight = fields[0];
          // Codes outside the strip would open no glyph: they are brought within it.
          first = std::clamp(fields[1], 0, 255);
          next = std::clamp(fields[2], 0, 255);
          ClearAllPicks();
          ObjSetClear(FontSet());
          // Both kinds of undo copies belong to the font being replaced; if kept, they could bring
          // its glyphs into the new one.
          FreeUndo();
          ForgetFontSteps();
          FreeVFont(*EditorFont);
          CopyVFont(*EditorFont, loaded);
          if (!EditorFont->fontGrid) {
            EditorFont->fontGrid = std::make_unique<TGComp>();
            InitGComp(*EditorFont->fontGrid);
          }
          FontDocumentFile = fileName;
          read = true;
        }
      }
    }
    if (!read) PushErrorNumberText(s.flag ? kErrCannotRead : kErrWrongFormat, Quoted(fileName));
  } else if (fileType == kChartFileType) {
    if (s.flag == 0 && ReadChartFileHeader(s, scope, "Velka_Kv_chart_file_", true)) {
      SharedScopeLine = scope;
      ObjSetType chart;
      ObjSetRead(chart, s);
      // Only a figure can become a glyph; anything else leaves the glyph as it was.
      if (chart.count >= 1 && chart.at(1).attr.kind == kKindPoly && chart.at(1).poly && FontSet().count >= 1 &&
          FontSet().at(1).poly) {
        // Taken before the contours are replaced, so undo can bring the former outline back. The
        // tail selects the same code again, and for an unchanged code SelectGlyph does not free
        // this copy.
        SaveUndo();
        TPolyObj& glyph = *FontSet().at(1).poly;
        ClearPoly(glyph);
        CopyPoly(glyph, *chart.at(1).poly);
        UpdatePolyBounds(glyph);
        MarkFontModified();
        read = true;
      } else {
        Message(ConfigurationSays("No figure to import in ", "Няма фигура за внасяне в ") + Quoted(fileName));
      }
      ObjSetFree(chart);
    } else {
      PushErrorNumberText(s.flag ? kErrCannotRead : kErrWrongFormat, Quoted(fileName));
    }
    // The imported glyph stays open.
    store = CurrentGlyphCode;
    first = FirstStripCode;
    next = CurrentGlyphCode;
  }
  if (FontWindow.repaintRulers) FontWindow.repaintRulers(8);
  if (EditorViewHistory) ClearHardStack(*EditorViewHistory);
  SetEditorViewRect();
  const bool replaced = fileType == kVFontFileType && read;
  if (!replaced && fileType == kVFontFileType) {
    // Nothing was read: the open glyph stays as it is.
    store = CurrentGlyphCode;
    first = FirstStripCode;
    next = CurrentGlyphCode;
  }
  // SelectGlyph stores the set under CurrentGlyphCode before it loads the next glyph, so this must
  // be set first. For an imported figure both codes are equal: the figure goes into its slot and
  // is loaded again.
  CurrentGlyphCode = store;
  FirstStripCode = first;
  SelectGlyph(next);
  // A font just read starts unmodified, an imported figure marks the font modified, and after a
  // failure the flag from before the call comes back.
  FontSet().modified = replaced ? 0 : (fileType == kChartFileType && read) ? 1 : modified;
  SetFontWorkMode(1);
  SetFontEditorCaption(FontDocumentFile);
  return read;
}

void ChooseFontDocument(int32_t fileType, bool redraw) {
  if (!FontWindow.fileDialog) return;
  const std::string chosen =
      FontWindow.fileDialog(fileType,
                            FontDocumentFile.empty() ? ConfigurationSays("noname", "безименен") : FontDocumentFile, false);
  // A cancelled dialog returns before the gate or the document is touched.
  if (chosen.empty()) return;
  FontRedrawGate = 0;
  const std::string name = ApplyFileExtension(chosen, fileType == kVFontFileType ? "KvV" : "KvC", false);
  OpenFontDocument(name, fileType);
  FontRedrawGate = 1;
  if (redraw) RedrawFontEditor();
  PaintGlyphStrip();
}

// The font is written whole into a memory stream first and only then to the file. The open glyph's
// outline lives in the glyph set and not in its slot, so it is stored before the writing and
// loaded again afterwards.
bool WriteFontFile(const std::string& fileName) {
  TKvStream s;
  InitKvStream(s, kVFontStreamCapacity);
  const int32_t code = CurrentGlyphCode;
  // The selection and the picks name objects that storing takes away; they come back.
  std::unique_ptr<IArrayObj> selection;
  if (ChartEdit.selection) {
    selection = std::make_unique<IArrayObj>();
    InitIArray(*selection, ChartEdit.selection->capacity);
    CopyIArray(*selection, *ChartEdit.selection);
  }
  const int32_t current = ChartEdit.currentObject;
  StoreGlyph(code);
  // A range or overflow error on what the font holds fails the save, not the editor: the
  // open glyph comes back either way and the file is left as it was.
  std::string why;
  const bool made = RunChecked([&] { WriteVFontFile(*EditorFont, s, FirstStripCode, code); }, why);
  LoadGlyph(code);
  if (selection && ChartEdit.selection) {
    // Storing folds further figures into the first one, so after the reload the set holds object 1
    // alone: of a selection of objects 1 and 3, only 1 is selected again.
    for (int32_t i = 1; i <= selection->count; ++i)
      if (selection->values[size_t(i)] == 1) PushIArray(*ChartEdit.selection, 1);
    if (current == 1) ChartEdit.currentObject = 1;
    UpdateSelectionFrame();
  }
  if (!made || s.flag != 0) {
    // The font passes what its file can hold: no file of it is written.
    Message(ConfigurationSays("Cannot write file ", "Не може да се запише файлът ") + Quoted(fileName) +
            (made ? "" : ": " + why));
    return false;
  }
  SaveKvStreamFile(s, fileName);
  if (s.flag != 0) {
    Message(WriteErrorText(fileName, s.flag));
    return false;
  }
  // Reached only when the file was saved; the failing returns above leave the flag as it was.
  FontSet().modified = 0;
  RefreshFontReports();
  return true;
}

bool SaveFont() {
  if (FontDocumentFile.empty()) return SaveFontAs();
  return WriteFontFile(FontDocumentFile);
}

bool SaveFontAs() {
  if (!FontWindow.fileDialog) return false;
  const std::string chosen = FontWindow.fileDialog(kVFontFileType, FontDocumentFile, true);
  if (chosen.empty()) return false;
  const std::string name = ApplyFileExtension(chosen, "KvV", false);
  if (platform::FileExists(name) && FontWindow.askYesNo &&
      !FontWindow.askYesNo(GetSystemMessage(12), ReplaceFileQuestion(name)))
    return false;
  // The new name is taken over only after its file is written, so a failed save leaves the
  // document tied to its former file.
  if (!WriteFontFile(name)) return false;
  FontDocumentFile = name;
  SetFontEditorCaption(name);
  return true;
}

// True lets the caller go on and drop the font: it is unmodified, was handed over for keeping, the
// user chose not to save, or the save succeeded. A negative answer means cancel and gives false,
// as does a save that fails or is called off in its dialog.
bool FontMayDropChanges() {
  if (!IsFontModified()) return true;
  if (EndingUnasked()) {
    // WriteFontFile serves as the writer here too, so the open glyph is stored and reloaded just
    // as in an ordinary save.
    KeepChangesAside(FontDocumentFile, "noname.KVV", WriteFontFile);
    return true;
  }
  if (!FontWindow.askYesNoCancel) return true;
  const std::string name = FontDocumentFile.empty() ? ConfigurationSays("noname", "безименен") : FontDocumentFile;
  const std::string question = ConfigurationIsBulgarian()
                                   ? platform::Utf8ToCp1251("Да се запишат ли промените в \"") + name + "\"?"
                                   : "Save the changes to \"" + name + "\"?";
  const int32_t answer = FontWindow.askYesNoCancel(DefaultCaption(), question);
  if (answer < 0) return false;
  if (answer == 0) return true;
  return SaveFont();
}

void SetFontEditorCaption(std::string_view text) {
  std::string t = platform::OnDiskName(TrimText(text));
  // Blank text, such as NewEditorFont passes, shows the default caption.
  if (t.empty()) t = DefaultCaption();
  if (FontWindow.setCaption) FontWindow.setCaption(t);
}

}  // namespace kv
