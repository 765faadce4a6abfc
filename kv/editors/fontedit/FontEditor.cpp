/*
 * Keeps one glyph of a font open for editing by moving its outline out of the font's slot into an
 * object set, where the chart editing routines can work on it. LoadGlyph and StoreGlyph are the
 * two halves of that move, and SelectGlyph joins them to change glyphs; while a glyph is open its
 * slot is empty, so code that needs the whole font must store or lend the glyph first. Undo has
 * two layers, copies of the open glyph and copies of the whole font. InitFontEditor must run
 * before CreateEditorFont, because LoadGlyph does nothing without the set.
 */
#include "kv/editors/fontedit/FontEditor.h"

#include <algorithm>
#include <cmath>
#include <optional>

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
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/HardStack.h"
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
#include "platform/UndoHistory.h"

namespace kv {

int32_t FontDrawKind = 2;
int32_t FontViewMode = kFontViewWire;
int32_t FontMouseState = 0;
int32_t FontDraggedHandle = -1;
std::unique_ptr<IRectObj> FontRubberBand;
int32_t FontRubberBandColor = 0xFFA0FF;
uint8_t FontRedrawGate = 0;
uint8_t FontSkeleton = 0;
int32_t FontPopupResult = -1;
// The code whose outline is in the glyph set. A negative value means no slot belongs to the set,
// and StoreGlyph then discards its contents.
int32_t CurrentGlyphCode = 0;
// The code in the leftmost slot of the strip; slot positions and mouse hits are counted from it.
int32_t FirstStripCode = 0;
int32_t StripSlotCount = 10;
int32_t GlyphSlotHeight = 40;
// Null until the first CopyGlyph, and PasteGlyph does nothing until then.
std::unique_ptr<TKvStream> GlyphClipboard;
std::unique_ptr<TPolyObj> NodeClipboard;
// Empty while the font has no file; SaveFont then goes to SaveFontAs.
std::string FontDocumentFile;
int32_t FontRememberedMode = 0;
RunTextOptions SampleTextOptions;
uint8_t FontSampleShown = 0;
FontEditorWindowHooks FontWindow;

namespace {

// Glyphs inserted, deleted or pasted change the font, not the open glyph: such a step
// keeps the whole font as it was, for one undo and one redo.
platform::UndoHistory<std::unique_ptr<TVFontObj>> FontSteps;

}  // namespace

void ForgetFontSteps() { FontSteps.Clear(); }

using namespace fontparts;

// Object 1 is the open glyph's figure; objects from 2 on are figures drawn beside it, which live
// only until the next StoreGlyph.
std::unique_ptr<ObjSetType> fontparts::OwnSet;
uint8_t fontparts::OpenThumbStale = 0;

namespace {

constexpr int32_t kFontHistoryCapacity = 100;

// Owns the font, while EditorFont is the plain pointer used to reach it; the two are set and
// dropped together.
std::unique_ptr<TVFontObj> OwnFont;
ChartViewState CallerView;
int32_t CallerWorkMode = 1;
int32_t RulerMarkX = -1, RulerMarkY = -1;

// Moving a glyph between its slot and the set is no edit: the set's flag stays.
struct KeepModified {
  // Read on construction and written back on destruction. Guards may nest, as when LoadGlyph calls
  // EmptyGlyphSet: the inner one restores the same value the outer one holds.
  uint8_t flag = OwnSet ? OwnSet->modified : 0;
  ~KeepModified() {
    if (OwnSet) OwnSet->modified = flag;
  }
};

// The figures drawn beside the glyph go into it as further contours: a glyph is one
// figure, and storing it must not lose what the user drew. Says which it could not take.
void JoinScratchFigures() {
  ObjSetType& set = FontSet();
  if (set.count < 2) return;
  KvChartObject& first = set.at(1);
  if (first.attr.kind != kKindPoly || !first.poly) return;
  int32_t dropped = 0;
  for (int32_t i = 2; i <= set.count; ++i) {
    KvChartObject& o = set.at(i);
    if (o.attr.kind != kKindPoly || !o.poly) continue;
    while (!o.poly->contours.empty()) {
      // Taken out of its figure before it is offered to the glyph, so the list shrinks and the
      // loop ends even when the glyph refuses the contour.
      std::unique_ptr<TContObj> c = std::move(o.poly->contours.front());
      o.poly->contours.erase(o.poly->contours.begin());
      if (!AddPolyContour(*first.poly, c)) ++dropped;
    }
  }
  // The glyph's bounds must cover the contours that were just added.
  UpdatePolyBounds(*first.poly);
  if (dropped > 0)
    Message(ConfigurationSays("Glyph ", "Знак ") + std::to_string(CurrentGlyphCode) + ": " + std::to_string(dropped) +
            ConfigurationSays(" contours beyond the figure's limit were dropped",
                              " контура над границата на фигурата са пропуснати"));
}

}  // namespace

// Valid only between InitFontEditor and DoneFontEditor; there is no check for a missing set.
ObjSetType& FontSet() { return *OwnSet; }

// ---- Start and end ----

void InitFontEditor() {
  // Nothing of an earlier edit comes back, nor goes forward again.
  FreeUndo();
  // The caller's view and work mode are saved before the editor sets its own; DoneFontEditor puts
  // them back.
  SaveChartView(CallerView);
  CallerWorkMode = ChartEdit.workMode;
  CreateHandleRects();
  NewHardStack(EditorViewHistory, kFontHistoryCapacity, int32_t(sizeof(ViewHistoryEntry)));
  FontDrawKind = 2;
  ChartEdit.workMode = 1;
  FontViewMode = kFontViewWire;
  FontMouseState = 0;
  FontDraggedHandle = -1;
  HandleMode = 2;
  FontSkeleton = 0;
  FontRememberedMode = 0;
  FontPopupResult = -1;
  ClearObjectPick();
  if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
  NodeClipboard.reset();
  FontRubberBand.reset();
  GlyphClipboard.reset();
  FontDocumentFile.clear();
  FontSampleShown = 0;
  OpenThumbStale = 0;
  SetDefaultRunTextOptions(SampleTextOptions);
  // Must follow the defaults, which would otherwise replace this file name.
  SetFixedText(SampleTextOptions.textFile, kSampleTextFile);
  RulerMarkX = RulerMarkY = -1;
  WorldLimits = {-620000000, -620000000, 620000000, 620000000};
  OwnSet = std::make_unique<ObjSetType>();
  ObjSetInit(*OwnSet, kMaxObjSetCapacity);
  // A borrowed pointer through which the shared chart editing code reaches the glyph; OwnSet keeps
  // the ownership.
  ChartEdit.mainSet = OwnSet.get();
  ClearAllPicks();
}

void DoneFontEditor() {
  ClearAllPicks();
  if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
  FreeUndo();
  FreeEditorFont();
  if (OwnSet) ObjSetFree(*OwnSet);
  FreeHardStack(EditorViewHistory);
  FontRubberBand.reset();
  NodeClipboard.reset();
  GlyphClipboard.reset();
  FontRedrawGate = 0;
  ChartEdit.workMode = CallerWorkMode;
  RestoreChartView(CallerView);
  // Released last, since clearing the picks and freeing the font above still work with the set.
  OwnSet.reset();
}

// ---- The font and the open glyph ----

void CreateEditorFont() {
  // DrawGlyphThumb draws nothing below a height of 1, and the slot rectangle needs at least one
  // row.
  GlyphSlotHeight = std::max(GlyphSlotHeight, 1);
  FirstStripCode = 0;
  CurrentGlyphCode = 0;
  OwnFont = std::make_unique<TVFontObj>();
  EditorFont = OwnFont.get();
  InitVFont(*EditorFont);
  FontSteps.Clear();
  LoadGlyph(0);
}

void FreeEditorFont() {
  if (OwnSet) {
    // The open glyph is thrown away with the font, not stored, and emptying the set must not count
    // as an edit.
    KeepModified keep;
    ClearAllPicks();
    ObjSetClear(*OwnSet);
  }
  if (OwnFont) FreeVFont(*OwnFont);
  FontSteps.Clear();
  OwnFont.reset();
  EditorFont = nullptr;
  EditorGrid = nullptr;
}

void EmptyGlyphSet() {
  if (!OwnSet) return;
  KeepModified keep;
  ObjSetClear(*OwnSet);
}

// Moves the open glyph into the slot of the code and leaves the set empty, so a LoadGlyph must
// follow before anything uses the set's first object. A code outside 0 to 255 stores nothing and
// only empties the set.
void StoreGlyph(int32_t code) {
  if (!OwnSet || !EditorFont) return;
  KeepModified keep;
  JoinScratchFigures();
  while (OwnSet->count > 1) ObjSetPop(*OwnSet);
  if (code >= 0 && code <= 255) {
    auto& slot = EditorFont->outline[size_t(code)];
    if (OwnSet->count == 1 && OwnSet->at(1).attr.kind == kKindPoly && OwnSet->at(1).poly) {
      slot = std::move(OwnSet->at(1).poly);
    } else {
      // The set may hold no figure, for example after it was deleted; the slot then gets an empty
      // outline instead of a null one.
      slot = std::make_unique<TPolyObj>();
      InitPoly(*slot);
    }
    CloseVFontGlyph(*EditorFont, code);
  }
  // The picks named objects of the set that are gone now.
  ClearAllPicks();
  ObjSetClear(*OwnSet);
}

void LoadGlyph(int32_t code) {
  if (!OwnSet || !EditorFont || code < 0 || code > 255) return;
  KeepModified keep;
  TGComp* grid = nullptr;
  OpenVFontGlyph(*EditorFont, code, grid);
  EditorGrid = grid;
  // Emptied first so that the outline added below becomes object 1, where the rest of the editor
  // expects it.
  EmptyGlyphSet();
  // The outline is moved, not copied: the slot stays null until StoreGlyph returns it.
  std::unique_ptr<TPolyObj> outline = std::move(EditorFont->outline[size_t(code)]);
  if (!outline) {
    outline = std::make_unique<TPolyObj>();
    InitPoly(*outline);
  }
  UpdatePolyBounds(*outline);
  ObjSetAddPoly(*OwnSet, outline);
}

// Choosing the glyph that is already open stores and reloads it, which joins the figures drawn
// beside it but keeps its undo copies. A negative code closes the open glyph and loads none.
void SelectGlyph(int32_t code) {
  const int32_t was = CurrentGlyphCode;
  StoreGlyph(CurrentGlyphCode);
  // An undo copy of one glyph must not come back as another.
  if (code != was) FreeUndo();
  if (code >= 0) {
    CurrentGlyphCode = code;
    ClearAllPicks();
    LoadGlyph(code);
  } else if (code != was) {
    CurrentGlyphCode = code;
  }
  if (code >= 0 || code != was) {
    PaintGlyphStrip();
    if (FontWindow.repaintRulers) FontWindow.repaintRulers(8);
    SetEditorViewRect();
    // The view is drawn whole, marks and all, for the glyph now open.
    RedrawFontEditor();
    RefreshFontReports();
  }
}

void ResetFontView() {
  ViewZoom = 0.001;
  const double w = ChartPaintArea.x2 - ChartPaintArea.x1 + 1, h = ChartPaintArea.y2 - ChartPaintArea.y1 + 1;
  // At this zoom a pixel is 1000 units. A paint area 1000 wide and 500 high gives an origin of
  // 420000 and -190000.
  ViewOrigin = {RoundClampInt32(w * 0.42 / 0.001), -RoundClampInt32(h * 0.38 / 0.001)};
  SetEditorViewRect();
  // At least 1, because the next line divides by it.
  const int32_t step = std::max(RulerStep, 1);
  // Integer division cuts toward zero to a multiple of the step: with a step of 1000, 420500
  // becomes 420000 and -190500 becomes -190000.
  ViewOrigin = {ViewOrigin.x / step * step, ViewOrigin.y / step * step};
  SetEditorViewRect();
  if (EditorViewHistory) ClearHardStack(*EditorViewHistory);
}

void NewEditorFont(bool redraw) {
  FontDocumentFile.clear();
  SetFontEditorCaption("");
  // Empties the set before the old font is freed. No question about unsaved changes is asked here;
  // FontMayDropChanges does that.
  StoreGlyph(CurrentGlyphCode);
  FreeUndo();
  FontSteps.Clear();
  FreeVFont(*EditorFont);
  InitVFont(*EditorFont);
  CurrentGlyphCode = FirstStripCode = kNewFontCode;
  LoadGlyph(kNewFontCode);
  FontSet().modified = 0;
  ResetFontView();
  if (redraw) {
    RedrawFontEditor();
    PaintGlyphStrip();
  }
  RefreshFontReports();
}

namespace {

void AfterGlyphButton() {
  // Dropping the glyph's own copies is what keeps a glyph step later than any font step, the order
  // UndoFontEdit relies on.
  FreeUndo();
  MarkFontModified();
  RedrawFontEditor();
  PaintGlyphStrip();
  RefreshFontReports();
}

// Copies the slots as they are, so the open glyph must be stored beforehand or it would be missing
// from the copy.
std::unique_ptr<TVFontObj> FontCopy() {
  auto copy = std::make_unique<TVFontObj>();
  CopyVFont(*copy, *EditorFont);
  return copy;
}

// The open glyph is stored first: the copy holds it as it is now.
void TakeFontStep() {
  StoreGlyph(CurrentGlyphCode);
  FontSteps.Take(FontCopy());
}

void TurnFontStep(bool undo) {
  StoreGlyph(CurrentGlyphCode);
  std::unique_ptr<TVFontObj> now = FontCopy();
  // The history takes the present font for the opposite direction and hands the wanted one back in
  // the same variable.
  if (undo) FontSteps.Undo(now);
  else FontSteps.Redo(now);
  // Copied into the existing font object, so EditorFont stays valid.
  CopyVFont(*EditorFont, *now);
  LoadGlyph(CurrentGlyphCode);
  // The glyph's own copies, a redo among them, belonged to the font before this one.
  AfterGlyphButton();
}

}  // namespace

void InsertGlyph() {
  if (!HasCurrentCode()) return;
  // Leaves the glyph set empty and the font complete, as the slot change needs; the LoadGlyph
  // below then opens whatever now stands under the same code.
  TakeFontStep();
  InsertVFontSlot(*EditorFont, CurrentGlyphCode);
  LoadGlyph(CurrentGlyphCode);
  AfterGlyphButton();
}

void DeleteGlyph() {
  if (!HasCurrentCode()) return;
  TakeFontStep();
  DeleteVFontSlot(*EditorFont, CurrentGlyphCode);
  LoadGlyph(CurrentGlyphCode);
  AfterGlyphButton();
}

void CopyGlyph() {
  if (!HasCurrentCode() || !OwnSet) return;
  if (!GlyphClipboard) GlyphClipboard = std::make_unique<TKvStream>();
  {
    // The open glyph's slot is empty, so its outline is lent to the font for the length of this
    // block.
    LentGlyph lent;
    GlyphToStream(*EditorFont, CurrentGlyphCode, *GlyphClipboard);
  }
  RefreshFontReports();
}

void PasteGlyph() {
  if (!HasCurrentCode() || !GlyphClipboard) return;
  StoreGlyph(CurrentGlyphCode);
  // A drawn glyph is not pasted over unasked.
  const auto& slot = EditorFont->outline[size_t(CurrentGlyphCode)];
  if (slot && slot->count() > 0 && FontWindow.askYesNo &&
      !FontWindow.askYesNo(GetSystemMessage(12), ConfigurationSays("Paste over the glyph that is drawn here?",
                                                                   "Да се постави ли върху нарисувания тук знак?"))) {
    // The glyph was stored for the test above, so a refusal must open it again.
    LoadGlyph(CurrentGlyphCode);
    return;
  }
  TakeFontStep();
  GlyphFromStream(*EditorFont, CurrentGlyphCode, *GlyphClipboard);
  LoadGlyph(CurrentGlyphCode);
  AfterGlyphButton();
}

namespace {

// After the glyph's set was put back from an undo or a redo copy.
void AfterFontRestore() {
  ChartEdit.duplicated = 0;
  UpdateSelectionFrame();
  CentrePivot();
  FontDraggedHandle = -1;
  HandleMode = 2;
  // The flag that came back with the restored set is carried over the store and reload. Selecting
  // the same code also keeps the remaining undo and redo copies.
  const uint8_t modified = FontSet().modified;
  SelectGlyph(CurrentGlyphCode);
  FontSet().modified = modified;
  RedrawFontEditor();
  RefreshFontReports();
}

}  // namespace

// A glyph step is always the later one: a font step drops the glyph's copies.
void UndoFontEdit() {
  if (ChartEdit.undoFlag && ChartEdit.undoSet) {
    // A glyph step made after a font step was undone cancels that font redo, even when the glyph
    // step is itself undone.
    FontSteps.DropRedo();
    RestoreUndo();
    AfterFontRestore();
  } else if (FontSteps.CanUndo()) {
    TurnFontStep(true);
  }
}

void RedoFontEdit() {
  // A glyph step made since the font step was undone leaves that step nothing to redo.
  if (ChartEdit.undoFlag) FontSteps.DropRedo();
  if (ChartEdit.redoFlag && ChartEdit.redoSet) {
    RestoreRedo();
    AfterFontRestore();
  } else if (FontSteps.CanRedo()) {
    TurnFontStep(false);
  }
}

bool FontCanUndo() { return (ChartEdit.undoFlag && ChartEdit.undoSet) || FontSteps.CanUndo(); }
// Mirrors RedoFontEdit: the test of undoFlag stands in for its DropRedo, since a query must not
// change the history.
bool FontCanRedo() { return (ChartEdit.redoFlag && ChartEdit.redoSet) || (!ChartEdit.undoFlag && FontSteps.CanRedo()); }

// ---- The glyph strip ----

IRectObj GlyphSlotRect(int32_t code) {
  IRectObj r;
  // With 65 as the first code, code 67 starts two slot widths from the left; codes before the
  // first get negative positions.
  const int32_t left = (code - FirstStripCode) * kGlyphSlotWidth;
  InitIRect(r, left, 0, left + kGlyphSlotWidth - 1, GlyphSlotHeight - 1);
  return r;
}

void DrawGlyphThumb(int32_t code, TCanvas& canvas, int32_t width, int32_t height) {
  if (!EditorFont || code < 0 || code > 255 || width < 1 || height < 1) return;
  // Only the open glyph is lent: the strip paints many.
  std::optional<LentGlyph> lent;
  if (code == CurrentGlyphCode) lent.emplace();
  const auto& slot = EditorFont->outline[size_t(code)];
  if (!slot || slot->count() == 0) return;
  ChartViewState saved;
  SaveChartView(saved);
  PushPlotState();
  PlotContext.canvas = &canvas;
  SetPlotTargetMode(0);
  // One pixel is a whole number of glyph units.
  double zoom = height / (double(std::max(FontDesignHeight, 1)) * 1.25);
  zoom = 1.0 / std::max(1.0, std::round(1.0 / zoom));
  ViewZoom = zoom;
  ViewOrigin = {RoundClampInt32(FontDesignHeight * 0.42), RoundClampInt32(-FontDesignHeight * 0.3)};
  SetChartViewRect({0, 0, width - 1, height - 1});
  SetPlotPenMode(pmCopy);
  DrawVFontGlyph(*EditorFont, code, RoundClampInt32(width * 0.25), RoundClampInt32(height * 0.75));
  PopPlotState();
  RestoreChartView(saved);
}

void PaintGlyphStrip() {
  if (FontWindow.paintStrip) FontWindow.paintStrip();
}

void StripMouseDown(int32_t x) {
  // Division cuts toward zero, so a small negative position would otherwise hit the first slot.
  if (x < 0) return;
  const int32_t code = x / kGlyphSlotWidth + FirstStripCode;
  if (code < 0 || code > 255) return;
  SelectGlyph(code);
  SetFontWorkMode(ChartEdit.workMode);
}

void StripStep(int32_t step) {
  int32_t d = step;
  // Steps of 2 and -2 turn a page and keep one slot in sight: with 10 slots the strip moves by 9.
  // Other values move by that many codes.
  if (step == -2) d = 1 - StripSlotCount;
  if (step == 2) d = StripSlotCount - 1;
  const int32_t first = std::clamp(FirstStripCode + d, 0, 255);
  // At either end the clamp can leave the strip where it was, and then nothing is repainted.
  if (first == FirstStripCode) return;
  FirstStripCode = first;
  PaintGlyphStrip();
  RefreshFontReports();
}

}  // namespace kv
