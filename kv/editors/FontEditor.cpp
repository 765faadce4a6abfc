/*
 * Edits a vector font one glyph at a time. The open glyph's outline is moved out of its font slot
 * into the editor's object set, as object 1, where the shared chart editing code works on it;
 * StoreGlyph moves it back and LoadGlyph opens the next. Code that reads the whole font must store
 * the glyph first or lend it through LentGlyph. InitFontEditor comes first, then CreateEditorFont,
 * and DoneFontEditor returns the shared chart state to the caller. The window is reached through
 * the optional hooks in FontWindow.
 */
#include "kv/editors/FontEditor.h"

#include <algorithm>
#include <cmath>

#include "kv/chart/ChartObject.h"
#include "kv/chart/ChartText.h"
#include "kv/chart/ChartView.h"
#include "kv/chart/EditMarks.h"
#include "kv/chart/FigureDrawing.h"
#include "kv/chart/GuideGrid.h"
#include "kv/chart/ObjSet.h"
#include "kv/chart/PolyObj.h"
#include "kv/chart/RunText.h"
#include "kv/chart/StatusTexts.h"
#include "kv/chart/VFont.h"
#include "kv/editors/ChartEditorState.h"
#include "kv/editors/ChartEditorView.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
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
#include "kv/language/SystemStart.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"

namespace kv {

int32_t FontDrawKind = 2;
int32_t FontViewMode = kFontViewWire;
int32_t FontMouseState = 0;
int32_t FontDraggedHandle = -1;
std::unique_ptr<IRectObj> FontRubberBand;
int32_t FontRubberBandColor = 0xFFA0FF;
// While this is 0, RedrawFontEditor returns at once. It starts closed and ChooseFontDocument opens
// it; the redraw closes it for its own duration.
uint8_t FontRedrawGate = 0;
uint8_t FontSkeleton = 0;
int32_t FontPopupResult = -1;
// Codes 0 to 255 name a slot. A negative code means that no glyph is open, and StoreGlyph then
// discards the set's contents instead of saving them.
int32_t CurrentGlyphCode = 0;
int32_t FirstStripCode = 0;
int32_t StripSlotCount = 10;
int32_t GlyphSlotHeight = 40;
std::unique_ptr<TKvStream> GlyphClipboard;
std::unique_ptr<TPolyObj> NodeClipboard;
std::string FontDocumentFile;
int32_t FontRememberedMode = 0;
RunTextOptions SampleTextOptions;
uint8_t FontSampleShown = 0;
FontEditorWindowHooks FontWindow;

namespace {

constexpr int32_t kHistoryCapacity = 100;
constexpr int32_t kVFontFileType = 14;
constexpr int32_t kChartFileType = 9;
constexpr std::string_view kSampleTextFile = "fontsample.txt";
// The window's caption while it has no font file.
std::string DefaultCaption() {
  return ConfigurationIsBulgarian() ? platform::Utf8ToCp1251("Редактор на векторни шрифтове Kv") : "Kv VFont editor";
}

// These two own the set and the font. ChartEdit.mainSet and EditorFont are plain pointers to the
// same objects, so replacing either owner means setting its pointer too.
std::unique_ptr<ObjSetType> OwnSet;
std::unique_ptr<TVFontObj> OwnFont;
// The chart code keeps its view and work mode in globals that this editor overwrites. The caller's
// values wait here until DoneFontEditor.
ChartViewState CallerView;
int32_t CallerWorkMode = 1;
int32_t RulerMarkX = -1, RulerMarkY = -1;

PlotContextRec& P = PlotContext;

int32_t SelectionCount() { return ChartEdit.selection ? ChartEdit.selection->count : 0; }

// A hook that is not set simply drops the text, so the editing code can run without a window.
void SetLabel(int32_t label, std::string_view text) {
  if (FontWindow.setLabel) FontWindow.setLabel(label, text);
}
void SetStatus(int32_t panel, std::string_view text) {
  if (FontWindow.setStatus) FontWindow.setStatus(panel, text);
}
// Shown in the error list when the command or the redraw ends.
void Message(std::string_view text) { PushErrorText(std::string(text)); }
std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }
constexpr int32_t kErrCannotRead = 34;
constexpr int32_t kErrWrongFormat = 43;

// Moving a glyph between its slot and the set is no edit: the set's flag stays.
struct KeepModified {
  // The flag is taken when the scope is entered and written back when it is left, after all the
  // set's calls. Scopes may nest, as when LoadGlyph calls EmptyGlyphSet: the outer one writes last
  // and decides.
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
  // Without a figure as object 1 there is nothing to join to, and the other objects are left for
  // StoreGlyph to pop.
  if (first.attr.kind != kKindPoly || !first.poly) return;
  int32_t dropped = 0;
  for (int32_t i = 2; i <= set.count; ++i) {
    KvChartObject& o = set.at(i);
    if (o.attr.kind != kKindPoly || !o.poly) continue;
    while (!o.poly->contours.empty()) {
      // Contours are taken from the front, so they keep their drawing order. The emptied place
      // must be erased before the next turn, or the loop would never end. A contour the figure
      // refuses is counted and is gone with its figure.
      std::unique_ptr<TContObj> c = std::move(o.poly->contours.front());
      o.poly->contours.erase(o.poly->contours.begin());
      if (!AddPolyContour(*first.poly, c)) ++dropped;
    }
  }
  UpdatePolyBounds(*first.poly);
  if (dropped > 0)
    Message("Glyph " + std::to_string(CurrentGlyphCode) + ": " + std::to_string(dropped) +
            " contours beyond the figure's limit were dropped");
}

bool HasCurrentCode() { return CurrentGlyphCode >= 0 && CurrentGlyphCode <= 255; }

// The open glyph lent back to its slot while something reads the whole font (a copy
// for a vector text, the strip's picture, the glyph clipboard).
class LentGlyph {
 public:
  // Lends only when the slot is empty and object 1 holds an outline. A nested instance finds the
  // outline already gone and does nothing, so the outer one alone takes it back. While it lives,
  // object 1 has no outline and the set must not be changed, because object_ points into it.
  LentGlyph() {
    if (!HasCurrentCode() || !OwnSet || OwnSet->count < 1 || !EditorFont) return;
    KvChartObject& o = OwnSet->at(1);
    auto& slot = EditorFont->outline[size_t(CurrentGlyphCode)];
    if (o.attr.kind != kKindPoly || !o.poly || slot) return;
    object_ = &o;
    code_ = CurrentGlyphCode;
    slot = std::move(o.poly);
  }
  ~LentGlyph() {
    // The code noted at the start is used, not CurrentGlyphCode, so the outline comes back from
    // the slot it was put in.
    if (object_) object_->poly = std::move(EditorFont->outline[size_t(code_)]);
  }
  LentGlyph(const LentGlyph&) = delete;
  LentGlyph& operator=(const LentGlyph&) = delete;

 private:
  KvChartObject* object_ = nullptr;
  int32_t code_ = 0;
};

}  // namespace

// Valid only between InitFontEditor and DoneFontEditor; the pointer is not checked here.
ObjSetType& FontSet() { return *OwnSet; }

// ---- Start and end ----

void InitFontEditor() {
  ChartEdit.undoFlag = 0;
  ChartEdit.undoSet.reset();
  // The caller's view and mode are saved before the lines below put the editor's own values into
  // the same globals.
  SaveChartView(CallerView);
  CallerWorkMode = ChartEdit.workMode;
  CreateHandleRects();
  NewHardStack(EditorViewHistory, kHistoryCapacity, int32_t(sizeof(ViewHistoryEntry)));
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
  SetDefaultRunTextOptions(SampleTextOptions);
  SetFixedText(SampleTextOptions.textFile, kSampleTextFile);
  RulerMarkX = RulerMarkY = -1;
  WorldLimits = {-620000000, -620000000, 620000000, 620000000};
  OwnSet = std::make_unique<ObjSetType>();
  ObjSetInit(*OwnSet, kMaxObjSetCapacity);
  ChartEdit.mainSet = OwnSet.get();
  ClearAllPicks();
}

// The picks go first, while the objects they name still exist. FreeEditorFont needs OwnSet to
// empty it, so the set itself is released last, after the caller's mode and view are back.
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
  OwnSet.reset();
}

// ---- The font and the open glyph ----

void CreateEditorFont() {
  GlyphSlotHeight = std::max(GlyphSlotHeight, 1);
  FirstStripCode = 0;
  CurrentGlyphCode = 0;
  // EditorFont must point to the new font, and OwnSet must exist, before LoadGlyph; otherwise that
  // call returns without opening anything.
  OwnFont = std::make_unique<TVFontObj>();
  EditorFont = OwnFont.get();
  InitVFont(*EditorFont);
  LoadGlyph(0);
}

void FreeEditorFont() {
  if (OwnSet) {
    // The open glyph is thrown away here, not stored, since its font goes as well. EditorGrid was
    // handed out for a glyph of this font, so it is cleared with it.
    KeepModified keep;
    ClearAllPicks();
    ObjSetClear(*OwnSet);
  }
  if (OwnFont) FreeVFont(*OwnFont);
  OwnFont.reset();
  EditorFont = nullptr;
  EditorGrid = nullptr;
}

void EmptyGlyphSet() {
  if (!OwnSet) return;
  KeepModified keep;
  ObjSetClear(*OwnSet);
}

// Puts the open glyph back into the slot of the given code and leaves the set empty. A LoadGlyph
// must follow before the next store: a second store with a valid code would find no object and
// replace the slot with an empty figure. With a code outside 0..255 the outline is discarded.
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
      // An empty or unusable set still leaves a figure in the slot, so a stored slot is not null.
      slot = std::make_unique<TPolyObj>();
      InitPoly(*slot);
    }
    CloseVFontGlyph(*EditorFont, code);
  }
  // The picks named objects of the set that are gone now.
  ClearAllPicks();
  ObjSetClear(*OwnSet);
}

// Takes the outline out of its slot, which stays null until StoreGlyph fills it again. The set's
// present contents are dropped, so callers store them first. A slot without an outline opens as an
// empty figure, so object 1 is there to draw into.
void LoadGlyph(int32_t code) {
  if (!OwnSet || !EditorFont || code < 0 || code > 255) return;
  KeepModified keep;
  TGComp* grid = nullptr;
  OpenVFontGlyph(*EditorFont, code, grid);
  EditorGrid = grid;
  EmptyGlyphSet();
  std::unique_ptr<TPolyObj> outline = std::move(EditorFont->outline[size_t(code)]);
  if (!outline) {
    outline = std::make_unique<TPolyObj>();
    InitPoly(*outline);
  }
  UpdatePolyBounds(*outline);
  ObjSetAddPoly(*OwnSet, outline);
}

// Stores the open glyph and opens another. Given the current code, it stores and loads the same
// glyph, which joins figures drawn beside it, and keeps the undo copy. A negative code stores the
// old glyph and opens none.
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

// Puts the view at 0.001 pixel per unit with its origin on a multiple of the ruler step. For an
// area of 800 by 600 the origin is first (336000, -228000); with a step of 50000, integer division
// cuts both toward zero and gives (300000, -200000).
void ResetFontView() {
  ViewZoom = 0.001;
  const double w = ChartPaintArea.x2 - ChartPaintArea.x1 + 1, h = ChartPaintArea.y2 - ChartPaintArea.y1 + 1;
  ViewOrigin = {RoundClampInt32(w * 0.42 / 0.001), -RoundClampInt32(h * 0.38 / 0.001)};
  SetEditorViewRect();
  const int32_t step = std::max(RulerStep, 1);
  ViewOrigin = {ViewOrigin.x / step * step, ViewOrigin.y / step * step};
  SetEditorViewRect();
  // The remembered views belong to the earlier picture, so going back to one of them would undo
  // the reset.
  if (EditorViewHistory) ClearHardStack(*EditorViewHistory);
}

// Replaces the font without asking; FontMayDropChanges is the place for that question. The empty
// file name makes the next SaveFont ask for one.
void NewEditorFont(bool redraw) {
  FontDocumentFile.clear();
  SetFontEditorCaption("");
  // Storing empties the set along with its picks. The outline goes into the old font and is freed
  // with it on the lines below.
  StoreGlyph(CurrentGlyphCode);
  FreeUndo();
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
  // The undo copy holds the glyph as it was before the slots changed. Restoring it now could put
  // one glyph's outline under another's code.
  FreeUndo();
  MarkFontModified();
  RedrawFontEditor();
  PaintGlyphStrip();
  RefreshFontReports();
}

}  // namespace

void InsertGlyph() {
  if (!HasCurrentCode()) return;
  // The font functions work on slots, and the open glyph's slot is empty, so the outline goes back
  // first. Loading the same code afterwards shows whatever now stands there. DeleteGlyph and
  // PasteGlyph follow the same order.
  StoreGlyph(CurrentGlyphCode);
  InsertVFontSlot(*EditorFont, CurrentGlyphCode);
  LoadGlyph(CurrentGlyphCode);
  AfterGlyphButton();
}

void DeleteGlyph() {
  if (!HasCurrentCode()) return;
  StoreGlyph(CurrentGlyphCode);
  DeleteVFontSlot(*EditorFont, CurrentGlyphCode);
  LoadGlyph(CurrentGlyphCode);
  AfterGlyphButton();
}

void CopyGlyph() {
  if (!HasCurrentCode() || !OwnSet) return;
  if (!GlyphClipboard) GlyphClipboard = std::make_unique<TKvStream>();
  {
    // The inner block ends the loan before the reports are refreshed, so they find the outline in
    // the set again.
    LentGlyph lent;
    GlyphToStream(*EditorFont, CurrentGlyphCode, *GlyphClipboard);
  }
  RefreshFontReports();
}

void PasteGlyph() {
  if (!HasCurrentCode() || !GlyphClipboard) return;
  StoreGlyph(CurrentGlyphCode);
  GlyphFromStream(*EditorFont, CurrentGlyphCode, *GlyphClipboard);
  LoadGlyph(CurrentGlyphCode);
  AfterGlyphButton();
}

void UndoFontEdit() {
  if (!ChartEdit.undoFlag || !ChartEdit.undoSet) return;
  RestoreUndo();
  ChartEdit.duplicated = 0;
  UpdateSelectionFrame();
  CentrePivot();
  FontDraggedHandle = -1;
  HandleMode = 2;
  // The glyph is stored and loaded again under its own code, which also repaints the strip. The
  // flag as RestoreUndo left it is kept across that and set once more.
  const uint8_t modified = FontSet().modified;
  SelectGlyph(CurrentGlyphCode);
  FontSet().modified = modified;
  RedrawFontEditor();
  RefreshFontReports();
}

// ---- The glyph strip ----

IRectObj GlyphSlotRect(int32_t code) {
  IRectObj r;
  // Slots are counted from FirstStripCode. With slots 40 pixels wide and a first code of 65, code
  // 67 covers 80 to 119; a code before the first gets a negative left edge.
  const int32_t left = (code - FirstStripCode) * kGlyphSlotWidth;
  InitIRect(r, left, 0, left + kGlyphSlotWidth - 1, GlyphSlotHeight - 1);
  return r;
}

void DrawGlyphThumb(int32_t code, TCanvas& canvas, int32_t width, int32_t height) {
  if (!EditorFont || code < 0 || code > 255 || width < 1 || height < 1) return;
  // The glyph being edited has an empty slot, so without the loan its picture in the strip would
  // be blank.
  LentGlyph lent;
  const auto& slot = EditorFont->outline[size_t(code)];
  if (!slot || slot->count() == 0) return;
  // The thumbnail borrows the main view's globals. They are saved before the plot state is pushed
  // and restored after it is popped, so the two nest properly.
  ChartViewState saved;
  SaveChartView(saved);
  PushPlotState();
  P.canvas = &canvas;
  SetPlotTargetMode(0);
  // One pixel is a whole number of glyph units.
  double zoom = height / (double(std::max(FontDesignHeight, 1)) * 1.25);
  // For a height of 40 and a design height of 1000 the zoom is 40 / 1250 = 0.032, so 31.25 units
  // to a pixel are rounded to 31. The inner max keeps it at one unit or more, which also rules out
  // a division by zero.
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
  // Integer division rounds toward zero, so a small negative x would otherwise count as a press on
  // the first slot.
  if (x < 0) return;
  const int32_t code = x / kGlyphSlotWidth + FirstStripCode;
  if (code < 0 || code > 255) return;
  SelectGlyph(code);
  // Entering the same mode again gives modes 2 and 3 the chance to pick up their contour and node
  // from the new selection.
  SetFontWorkMode(ChartEdit.workMode);
}

void StripStep(int32_t step) {
  int32_t d = step;
  // A step of 2 or -2 moves a page less one slot, so one glyph stays in sight. With 10 slots that
  // is 9 codes; from 250 the sum 259 is clamped to 255.
  if (step == -2) d = 1 - StripSlotCount;
  if (step == 2) d = StripSlotCount - 1;
  const int32_t first = std::clamp(FirstStripCode + d, 0, 255);
  if (first == FirstStripCode) return;
  FirstStripCode = first;
  PaintGlyphStrip();
  RefreshFontReports();
}

// ---- Font files ----

bool IsFontModified() { return OwnSet && OwnSet->modified; }
void MarkFontModified() {
  if (OwnSet) OwnSet->modified = 1;
}

// A font file replaces the whole font, while a chart file only gives its first figure to the open
// glyph. Either way the glyph is stored and opened again at the end through SelectGlyph, and a
// failed read keeps the font, the glyph and the modified flag.
bool OpenFontDocument(const std::string& fileName, int32_t fileType) {
  TKvStream s;
  InitKvStream(s, kVFontStreamCapacity);
  // These are the first strip code, the code to open and the code under which SelectGlyph stores
  // what the set holds. A store of -1 makes it store nothing.
  int32_t first = kNewFontCode, next = kNewFontCode, store = -1;
  bool read = false;
  const uint8_t modified = FontSet().modified;
  LoadKvStreamFile(s, fileName);
  std::string scope;
  if (fileType == kVFontFileType) {
    if (s.flag == 0 && ReadChartFileHeader(s, scope, kVFontMagic, true)) {
      SharedScopeLine = scope;
      int32_t fields[3] = {};
      if (ReadStreamBytes(s, fields, sizeof fields) && fields[0] > 0) {
        // The body is read into a separate font, so a damaged file cannot leave the edited one
        // half replaced. Range and overflow errors count as a wrong format.
        TVFontObj loaded;
        bool ok = false;
        try {
          ok = ReadVFontBody(loaded, s);
        } catch (const RangeError&) {
        } catch (const OverflowError&) {
        }
        if (ok) {
          // The three header fields are the design height, which must be above zero, the first
          // code of the strip and the code that was open.
          FontDesignHeight = fields[0];
          // Codes outside the strip would open no glyph: they are brought within it.
          first = std::clamp(fields[1], 0, 255);
          next = std::clamp(fields[2], 0, 255);
          ClearAllPicks();
          ObjSetClear(FontSet());
          FreeUndo();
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
        // The undo copy is taken before the glyph is overwritten. It outlives the SelectGlyph
        // below because an import opens the same code again.
        SaveUndo();
        TPolyObj& glyph = *FontSet().at(1).poly;
        ClearPoly(glyph);
        CopyPoly(glyph, *chart.at(1).poly);
        UpdatePolyBounds(glyph);
        MarkFontModified();
        read = true;
      } else {
        Message("No figure to import in " + Quoted(fileName));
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
  // After a new font this is -1 and the set is empty, so nothing is written over the slots just
  // read; SelectGlyph then opens the code from the file. In the other cases both codes are the
  // current one, and the glyph goes back to its own slot.
  CurrentGlyphCode = store;
  FirstStripCode = first;
  SelectGlyph(next);
  // SelectGlyph keeps the flag as it finds it, so the result is decided here: a freshly read font
  // is unmodified, an imported figure is a change, and a failure leaves the earlier flag.
  FontSet().modified = replaced ? 0 : (fileType == kChartFileType && read) ? 1 : modified;
  SetFontWorkMode(1);
  SetFontEditorCaption(FontDocumentFile);
  return read;
}

void ChooseFontDocument(int32_t fileType, bool redraw) {
  if (!FontWindow.fileDialog) return;
  const std::string chosen =
      FontWindow.fileDialog(fileType, FontDocumentFile.empty() ? "noname" : FontDocumentFile, false);
  if (chosen.empty()) return;
  // Opening a document asks for several redraws on its way. The closed gate skips them and a
  // single one follows. The gate is left open even when the caller wants no redraw now.
  FontRedrawGate = 0;
  const std::string name = ApplyFileExtension(chosen, fileType == kVFontFileType ? "KvV" : "KvC", false);
  OpenFontDocument(name, fileType);
  FontRedrawGate = 1;
  if (redraw) RedrawFontEditor();
  PaintGlyphStrip();
}

// Writing needs the open outline in its slot, so the glyph is stored, the font is written to the
// stream and the glyph is opened again, all before the file itself is touched.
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
  WriteVFontFile(*EditorFont, s, FirstStripCode, code);
  LoadGlyph(code);
  if (selection && ChartEdit.selection) {
    // Storing joined the other figures into object 1, so that is the only number that still means
    // anything: a selection of 1 and 3 comes back as 1 alone.
    for (int32_t i = 1; i <= selection->count; ++i)
      if (selection->values[size_t(i)] == 1) PushIArray(*ChartEdit.selection, 1);
    if (current == 1) ChartEdit.currentObject = 1;
    UpdateSelectionFrame();
  }
  if (s.flag == 0) SaveKvStreamFile(s, fileName);
  // The flag covers both the stream and the file. On failure the font stays marked as modified, so
  // the changes are still asked about.
  if (s.flag != 0) {
    Message("Cannot write file " + Quoted(fileName));
    return false;
  }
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
      !FontWindow.askYesNo(GetSystemMessage(12), GetSystemMessage(14) + " \"" + name + "\" " + GetSystemMessage(65)))
    return false;
  // The new name is adopted only after a successful write; otherwise the next SaveFont would go to
  // a file that was never written.
  if (!WriteFontFile(name)) return false;
  FontDocumentFile = name;
  SetFontEditorCaption(name);
  return true;
}

// True means the caller may go on and discard the font. A negative answer cancels, 0 gives the
// changes up, and any other answer saves; a save that fails or is cancelled also gives false. With
// no hook to ask through, the result is true.
bool FontMayDropChanges() {
  if (!IsFontModified() || !FontWindow.askYesNoCancel) return true;
  const std::string name = FontDocumentFile.empty() ? "noname" : FontDocumentFile;
  const std::string question = ConfigurationIsBulgarian()
                                   ? platform::Utf8ToCp1251("Да се запишат ли промените в \"") + name + "\"?"
                                   : "Save the changes to \"" + name + "\"?";
  const int32_t answer = FontWindow.askYesNoCancel(DefaultCaption(), question);
  if (answer < 0) return false;
  if (answer == 0) return true;
  return SaveFont();
}

void SetFontEditorCaption(std::string_view text) {
  std::string t = TrimText(text);
  if (t.empty()) t = DefaultCaption();
  if (FontWindow.setCaption) FontWindow.setCaption(t);
}

// ---- Modes ----

namespace {

// Modes 2 and 3 start at the end of a figure when exactly one is selected: its last contour and
// that contour's last node become current. Objects, contours and the selection count from 1. A
// figure without contours becomes current but leaves no contour or node picked.
void EnterWorkModeTarget() {
  const int32_t mode = ChartEdit.workMode;
  if ((mode != 2 && mode != 3) || SelectionCount() != 1) return;
  const int32_t p = ChartEdit.selection->values[1];
  if (p < 1 || p > FontSet().count || FontSet().at(p).attr.kind != kKindPoly || !FontSet().at(p).poly) return;
  TPolyObj& f = *FontSet().at(p).poly;
  ChartEdit.currentObject = p;
  ChartEdit.currentFigure = &f;
  if (f.count() == 0) return;
  ChartEdit.currentContour = &f.contour(f.count());
  if (mode == 3) ChartEdit.currentContourNumber = f.count();
  ChartEdit.currentNode = ChartEdit.currentContour->last;
  ChartEdit.currentNodeNumber = ChartEdit.currentContour->count;
}

}  // namespace

void SetFontWorkMode(int32_t mode) {
  ChartEdit.workMode = mode;
  FontMouseState = 0;
  // The old pick is cleared before EnterWorkModeTarget sets a new one; the reverse order would
  // wipe out what it found.
  ClearContourPick();
  if (FontWindow.updateCursor) FontWindow.updateCursor();
  EnterWorkModeTarget();
  // Each mode has marks of its own: the view is drawn again with the new ones.
  RedrawFontEditor();
  RefreshFontReports();
}

void SetFontViewMode(int32_t mode) {
  if (mode == FontViewMode) return;
  FontViewMode = mode;
  if (mode == kFontViewWire) SetFontWorkMode(ChartEdit.workMode);
  if (FontWindow.updateButtons) FontWindow.updateButtons();
  RedrawFontEditor();
  if (FontWindow.updateCursor) FontWindow.updateCursor();
}

void SetFontDrawKind(int32_t kind) {
  FontDrawKind = std::clamp(kind, 1, 4);
  if (FontWindow.updateCursor) FontWindow.updateCursor();
  RefreshFontReports();
}

// ---- Buttons and reports ----

FontPanel PanelOfFontButton(int32_t b) {
  // Each test is an upper bound on the button numbers, so the order of the enum decides the panel.
  // A new button must be placed within its panel's run: one between FBSaveAs and FBEdit lands in
  // Fcpanel.
  if (b <= FBSaveAs) return FDpanel;
  if (b <= FBEdit) return Fcpanel;
  if (b <= FBEllipse) return FNPanel;
  if (b <= FBSelectAG) return Fopanel;
  if (b == FBLook) return Fvpanel;
  if (b <= FBScaleAll) return FLPanel;
  if (b <= FBSkel) return Ffpanel;
  if (b <= FBPasteNodes) return Fepanel;
  if (b <= FBAlign) return Fgpanel;
  return FBandPanel;
}

// Works out the toolbar from the state alone and changes nothing. A button with no use at the
// moment is hidden, not greyed; the exception is FBPasteSym, which stays visible and is disabled
// until a glyph has been copied.
FontButtonStates ComputeFontButtons() {
  FontButtonStates s;
  const int32_t work = ChartEdit.workMode;
  const bool look = FontViewMode == kFontViewLook, ladder = FontViewMode == kFontViewLadder;
  const int32_t selected = SelectionCount();
  const int32_t objects = OwnSet ? OwnSet->count : 0;
  const bool history = EditorViewHistory && EditorViewHistory->count > 0;
  auto& b = s.button;
  for (bool& e : s.enabled) e = true;
  // Panels by the modes.
  auto& p = s.panel;
  p[FBandPanel] = true;
  if (!ladder) {
    p[FDpanel] = true;
    p[Fvpanel] = work != kModeGuideX && work != kModeGuideY;
    if (look) {
      p[FLPanel] = p[Ffpanel] = true;
    } else if (work == kModeGuideX || work == kModeGuideY) {
    } else {
      p[Fcpanel] = p[FLPanel] = true;
      p[Fopanel] = p[Ffpanel] = work != 4;
      p[FNPanel] = work == 2;
      p[Fepanel] = work == 3;
      p[Fgpanel] = work == 1;
    }
  }
  for (int32_t i = FBOpen; i <= FBEllipse; ++i) b[i] = true;
  b[FBPlus] = true;
  b[FBMinus] = history;
  b[FBScaleAll] = objects > 0;
  b[FBInsertSym] = b[FBDeleteSym] = b[FBCopySym] = b[FBPasteSym] = b[FBFPlus] = b[FBMost] = b[FBOptions] = true;
  s.enabled[FBPasteSym] = GlyphClipboard != nullptr;
  if (!look && !ladder) {
    // Saving clears the modified flag, so the button goes then even if an undo copy remains.
    const bool undo = ChartEdit.undoFlag && IsFontModified();
    b[FBLook] = true;
    if (work == 1 || work == 2 || work == 3) {
      b[FBUndo] = undo;
      b[FBClear] = b[FBFill] = b[FBLineStyle] = selected > 0;
    }
    if (work == 1) {
      b[FBPasteCont] = selected == 2;
      b[FBAlign] = selected > 1;
      b[FBSelectAG] = objects > 0;
      b[FBSkel] = true;
    }
    if (work == 3) {
      const int32_t picked = ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0;
      const TPolyObj* f = ChartEdit.currentFigure;
      b[FBInsNode] = picked == 1;
      b[FBDelNode] = picked >= 1;
      b[FBSplitCont] = CanSplitContour();
      b[FBUnsplit] = CanUnsplitContours();
      b[FBReverse] = b[FBSelectAN] = ChartEdit.currentContour != nullptr;
      b[FBApart] = f && f->count() > 1;
      b[FBPasteNodes] = NodeClipboard != nullptr;
      b[FBCopyNodes] = picked > 1;
    }
  } else if (look) {
    b[FBLook] = true;
  }
  // A panel with nothing to show goes.
  for (int32_t panel = 0; panel < kFontPanelCount; ++panel) {
    // FLPanel and FBandPanel skip this test and show as the modes above decided.
    if (panel == FLPanel || panel == FBandPanel || !p[panel]) continue;
    bool any = false;
    for (int32_t i = 0; i < kFontButtonCount; ++i) any = any || (b[i] && PanelOfFontButton(i) == panel);
    p[panel] = any;
  }
  return s;
}

std::string FontModeText() {
  switch (ChartEdit.workMode) {
    case 1: return GetSystemMessage(HandleMode == 1 ? 114 : 113);
    case 2: {
      // The table is indexed by kind less one: kind 1 gives message 117 and kind 2, the starting
      // kind, gives 116. The clamp keeps an odd value inside the table.
      static const int32_t kinds[] = {117, 116, 118, 119};
      return GetSystemMessage(kinds[std::clamp(FontDrawKind, 1, 4) - 1]) + " ";
    }
    case 3: return GetSystemMessage(115);
    case kModeGuideX: return "Верикална Решетка";
    case kModeGuideY: return "Хоризонтална Решетка";
    default: return {};
  }
}

std::string FontObjectReportText() {
  switch (ChartEdit.workMode) {
    case 1: return FormatSelectionStatus() + (ChartEdit.duplicated ? "(doubled)" : "");
    case 2: return FormatPolyStatus(ChartEdit.currentObject, ChartEdit.currentContourNumber, ChartEdit.currentNodeNumber);
    case 3: {
      const int32_t picked = ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0;
      // With several nodes picked no single contour or node can be named, so both are passed as 0
      // and the number of picks is added.
      if (picked > 1)
        return FormatNodeEditStatus(ChartEdit.currentObject, 0, 0) + "; " + GetSystemMessage(121) + " (" +
               std::to_string(picked) + ")";
      return FormatNodeEditStatus(ChartEdit.currentObject, ChartEdit.currentContourNumber, ChartEdit.currentNodeNumber);
    }
    default: return {};
  }
}

void RefreshFontReports() {
  // The buttons are updated even without a set, because ComputeFontButtons allows for that; the
  // reports below need one.
  if (FontWindow.updateButtons) FontWindow.updateButtons();
  if (!OwnSet) return;
  SetLabel(kFontObjectLabel, FontObjectReportText());
  SetLabel(kFontModeLabel, FontModeText());
  SetStatus(2, "m:" + std::to_string(AllocationCounter) + " aux:0");
  const bool bulgarian = ConfigurationIsBulgarian();
  const auto say = [bulgarian](const char* english, const char* local) {
    return bulgarian ? platform::Utf8ToCp1251(local) : std::string(english);
  };
  SetStatus(3, IsFontModified() ? say("modified", "променен") : "");
  SetLabel(kFirstLabel, say("First:", "Първи:") + std::to_string(FirstStripCode));
  SetLabel(kCodeLabel, say("Current:", "Текущ:") + std::to_string(CurrentGlyphCode));
  SetLabel(kSymLabel, say("Image:", "Образ:") + (HasCurrentCode() ? std::string(1, char(CurrentGlyphCode)) : std::string()));
}

namespace {

std::string Length(int32_t v) {
  std::string t;
  FormatChartLength(v, t);
  return t;
}

void ShowFontViewStatus() {
  SetStatus(0, "X0:" + Length(ViewOrigin.x) + "/ Y0:" + Length(ViewOrigin.y));
  SetStatus(1, GetSystemMessage(127) + " " + Length(ViewZoom > 0 ? RoundClampInt32(1.0 / ViewZoom) : 0));
}

}  // namespace

// Shows the pointer in world units and moves the ruler marks. Kinds 2 and 4 report the rubber
// band, its size or its distance from start, and do nothing without one; 5 and 6 show one axis
// only. A band from 100 to 150 spans 51 pixels, which at a zoom of 0.001 is 51000.
void ReportFontPointer(int32_t x, int32_t y, int32_t kind, IPoint start) {
  IPoint w;
  MapScreenToWorldXY(x, y, w.x, w.y);
  const auto size = [](double d) { return std::to_string(RoundClampInt32(d / ViewZoom)); };
  const IRectObj* band = FontRubberBand.get();
  switch (kind) {
    case 2:
    case 4: {
      if (!band) return;
      IPoint corner;
      MapScreenToWorldXY(band->x1, band->y1, corner.x, corner.y);
      SetLabel(kFontCoordLabel, "x0:" + Length(corner.x) + "/ y0:" + Length(corner.y));
      if (kind == 2)
        SetLabel(kFontRCoordLabel, "dx:" + size(double(band->x2) - band->x1 + 1) + "/ dy:" +
                                       size(double(band->y2) - band->y1 + 1));
      else
        SetLabel(kFontRCoordLabel, "dx:" + size(double(band->x1) - start.x) + "/ dy:" + size(double(band->y1) - start.y));
      // For a band the ruler marks follow its first corner instead of the pointer.
      x = band->x1;
      y = band->y1;
      break;
    }
    case 5: SetLabel(kFontCoordLabel, "x:" + Length(w.x)); break;
    case 6: SetLabel(kFontCoordLabel, "y:" + Length(w.y)); break;
    default:
      SetLabel(kFontCoordLabel, "x:" + Length(w.x) + "/ y:" + Length(w.y));
      SetLabel(kFontRCoordLabel, "");
      break;
  }
  if (FontWindow.rulerCursor) FontWindow.rulerCursor(x, y);
}

// ---- Drawing ----

void ShowFontView() {
  if (FontWindow.showView) FontWindow.showView();
}

void DrawFontMarks() {
  if (!OwnSet || FontViewMode != kFontViewWire) return;
  const int32_t mode = ChartEdit.workMode;
  SetEditMarkColors(mode);
  if (mode == 2 || mode == 3) return DrawEditMarks();
  if (SelectionCount() == 0) return;
  const int32_t wire = WireframeColor;
  // The outline is drawn with WireframeColor, so the mark colour is lent to it and the usual one
  // put back for the next wire picture.
  WireframeColor = ChartEdit.markColor;
  DrawSelectionXor();
  WireframeColor = wire;
  DrawSelectionHandles();
}

void DrawFontRubberBand() {
  if (!FontRubberBand) return;
  PushPlotState();
  SetPlotTargetMode(0);
  // In xor mode, drawing the same band a second time restores the pixels under it, so it can be
  // moved without painting the picture again.
  SetPlotPenMode(pmXor);
  SetPlotColor(FontRubberBandColor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  PlotRectXY(FontRubberBand->x1, FontRubberBand->y1, FontRubberBand->x2, FontRubberBand->y2);
  PopPlotState();
}

namespace {

bool IntoBitmap() { return P.bitmap && P.bitmap->width > 0 && P.bitmap->height > 0; }

void DrawFontWire() {
  DrawingBreak = 0;
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  SetPlotColor(WireframeColor);
  ObjSetDrawWire(FontSet());
  if (EditorGrid) DrawGComp(*EditorGrid);
  PopPlotState();
}

void RedrawFontWireView() {
  SetEditorViewRect();
  const bool bitmap = IntoBitmap();
  if (bitmap) SetPlotTarget(1);
  DrawFontWire();
  if (bitmap) {
    // The target goes back to the view before the copy. The marks and the rubber band drawn later
    // then lie over the picture and are not kept in the bitmap.
    SetPlotTargetMode(0);
    BlitPlotBitmap(0, 0);
  }
  UpdateSelectionFrame();
  DrawFontMarks();
}

// A vector text in a copy of the edited font, with the sample text's options.
void InitSampleText(TRunTextObj& t, std::string_view line, std::string_view file) {
  LentGlyph lent;
  InitRunText(t, line, ".", file);
  // The sample options bring a text file of their own. The name InitRunText was given is held
  // across the assignment, so the ladder's empty name is not replaced by the sample file.
  const std::string textFile = FixedText(t.block.options.textFile);
  t.block.options = SampleTextOptions;
  SetFixedText(t.block.options.textFile, textFile);
}

// Where the picture is made: the plot bitmap (cleared) with the editors' own canvas,
// else the view's canvas, cleared when `clear`.
bool BeginPicture(bool clear) {
  SetEditorViewRect();
  const bool toBitmap = EditorOptions.canvasKind == 1 && IntoBitmap();
  if (toBitmap) {
    SetPlotTarget(1);
  } else {
    SetPlotTargetMode(0);
    if (clear) ClearEditorCanvas();
  }
  DrawingBreak = 0;
  SetPlotPenMode(pmCopy);
  return toBitmap;
}

// Takes the value BeginPicture returned: only a picture made in the bitmap has to be copied to the
// view.
void EndPicture(bool toBitmap) {
  if (toBitmap) {
    SetPlotTargetMode(0);
    BlitPlotBitmap(0, 0);
  }
  SetPlotPenMode(pmCopy);
}

void RenderFontView() {
  const bool toBitmap = BeginPicture(true);
  ObjSetRender(FontSet());
  EndPicture(toBitmap);
}

// The open glyph at every size from 5 to 90 pixels, row after row.
void DrawSizeLadder() {
  const bool toBitmap = BeginPicture(true);
  if (EditorFont && HasCurrentCode()) {
    TRunTextObj t;
    InitSampleText(t, std::string(1, char(CurrentGlyphCode)), "");
    const int32_t width = ChartPaintArea.x2 - ChartPaintArea.x1 + 1;
    const int32_t height = ChartPaintArea.y2 - ChartPaintArea.y1 + 1;
    int32_t x = 10, y = 60;
    for (int32_t s = 5; s <= 90 && y <= height; ++s) {
      // The size in pixels is divided by the zoom, so the ladder looks the same at any zoom: 5
      // pixels at 0.001 are 5000 units.
      SetRunTextHeight(t, RoundClampInt32(s / ViewZoom));
      MapScreenToWorldXY(x, y, t.position.x, t.position.y);
      LayoutRunText(t, 3);
      const IRectObj& b = t.outline.bounds;
      const int32_t w = std::max(b.x2 - b.x1, 0), h = std::max(b.y2 - b.y1, 0);
      // The present glyph's width stands for the next one's. In a view 400 wide at x 300, a width
      // of 45 gives 355 + 45 = 400 and the row goes on; 46 gives 402, so a new row starts at 10.
      // The loop ends once a row would begin below the view.
      const int32_t next = x + w + 10;
      if (width < next + w) {
        x = 10;
        y += h + 35;
      } else {
        x = next;
      }
    }
    ClearRunText(t);
  }
  EndPicture(toBitmap);
}

}  // namespace

void RedrawFontEditor() {
  if (!FontRedrawGate || !OwnSet) return;
  // The gate is closed for the whole drawing, so a redraw asked for by a hook or by the error list
  // returns at once instead of starting inside this one. It opens again before the reports and the
  // final show.
  FontRedrawGate = 0;
  FontSampleShown = 0;
  const int32_t plotColor = GetPlotColor();
  if (FontWindow.repaintRulers) FontWindow.repaintRulers(8);
  if (FontWindow.updateScrollBars) FontWindow.updateScrollBars();
  ShowFontViewStatus();
  // The bitmap's copy covers the old picture, so the canvas is cleared only without one. The other
  // two views see to their own clearing in BeginPicture.
  if (FontViewMode == kFontViewWire && !IntoBitmap()) ClearEditorCanvas();
  if (FontViewMode == kFontViewLook)
    RenderFontView();
  else if (FontViewMode == kFontViewLadder)
    DrawSizeLadder();
  else
    RedrawFontWireView();
  if (FontRubberBand && FontMouseState == 1) DrawFontRubberBand();
  if (HasPendingError()) ShowCollectedErrors();
  SetPlotColor(plotColor);
  FontRedrawGate = 1;
  RefreshFontReports();
  ShowFontView();
}

void DrawSampleText() {
  if (!OwnSet || !EditorFont) return;
  std::string file = FixedText(SampleTextOptions.textFile);
  if (file.empty()) file = kSampleTextFile;
  // A name not found as given is looked for in the program's directory.
  if (!platform::FileExists(file)) file = MakeProgramDirPath(file);
  // Drawn over what the view shows; releasing the button draws the view again.
  SetEditorViewRect();
  PushPlotState();
  SetPlotTargetMode(0);
  SetPlotPenMode(pmCopy);
  TRunTextObj t;
  InitSampleText(t, "", file);
  // Dividing by the zoom keeps the sample at its chosen height in pixels however far the view is
  // zoomed.
  SetRunTextHeight(t, RoundClampInt32(SampleTextOptions.pixelHeight / ViewZoom));
  MapScreenToWorldXY(40, 40, t.position.x, t.position.y);
  LayoutRunText(t, 3);
  ClearRunText(t);
  PopPlotState();
  ShowFontView();
}

void SetFontViewOrigin(IPoint p) {
  ViewOrigin = p;
  // The new origin must be in force before the frame and the pivot are worked out, and all of it
  // before the redraw uses them.
  SetEditorViewRect();
  UpdateSelectionFrame();
  UpdatePivotHandle();
  RedrawFontEditor();
}

void SetFontZoom(double z) {
  // The scale is clamped in place, so callers may pass any product of the present zoom. The origin
  // stays, and the old view is not added to the history.
  ClampViewScale(z);
  ViewZoom = z;
  SetEditorViewRect();
  UpdateSelectionFrame();
  UpdatePivotHandle();
  RedrawFontEditor();
}

void FontZoomBack() {
  if (!EditorViewHistory || EditorViewHistory->count == 0) return;
  ViewHistoryEntry e;
  PopHardStack(*EditorViewHistory, &e, true);
  // The zoom is set first because SetFontViewOrigin redraws at once, and both values must belong
  // to the same remembered view.
  ViewZoom = e.zoom;
  SetFontViewOrigin({e.originX, e.originY});
  RefreshFontReports();
}

void FontZoomToAll() {
  if (!OwnSet || OwnSet->count == 0) return;
  IRectObj b;
  double measure = 0;
  int32_t nodes = 0;
  ObjSetBounds(*OwnSet, b, measure, nodes);
  UpdateIRectSize(b);
  // Checked before the history push, so a glyph without extent adds no entry that would lead back
  // to the same view.
  if (b.width <= 0 && b.height <= 0) return;
  PushEditorViewHistory();
  IPoint centre;
  GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, centre);
  const double vw = double(ScreenViewRect.Right) - ScreenViewRect.Left;
  const double vh = double(ScreenViewRect.Bottom) - ScreenViewRect.Top;
  // The tighter direction decides. Bounds of 400000 by 400000 in a view of 800 by 600 give
  // min(0.002, 0.0015), and the division by 1.05 leaves a margin, about 0.00143. A line with no
  // width or no height is fitted by its other side alone.
  double z = b.width > 0 && b.height > 0 ? std::min(vw / b.width, vh / b.height)
             : b.width > 0               ? vw / b.width
                                         : vh / b.height;
  z /= 1.05;
  ClampViewScale(z);
  ViewZoom = z;
  SetFontViewOrigin(centre);
  RefreshFontReports();
}

void FontZoomImagePress(int32_t x, int32_t y, int32_t w) {
  // The image is split along its diagonal: the upper left half zooms in, the lower right half
  // zooms out, and the line between does nothing. For a width of 22, (5, 5) gives 10, below 20,
  // and zooms in; (15, 10) gives 25 and zooms out.
  if (x + y < w - 2)
    SetFontZoom(ViewZoom * 1.3);
  else if (x + y > w - 2)
    SetFontZoom(ViewZoom / 1.3);
}

// Moves the view along one axis and returns the position the scroll bar should show, worked back
// from the world value. The view is redrawn only if the origin really changes. With no scroll unit
// yet, the given position is returned instead of dividing by zero.
int32_t FontScroll(bool vertical, int32_t position) {
  const int32_t v = ScrollPositionToWorld(position);
  IPoint o = ViewOrigin;
  (vertical ? o.y : o.x) = v;
  if (o.x != ViewOrigin.x || o.y != ViewOrigin.y) SetFontViewOrigin(o);
  return ScrollUnit > 0 ? RoundClampInt32(double(v) / ScrollUnit) : position;
}

}  // namespace kv
