/*
 * Owns the chart editor's global state and turns it into what the user sees in buttons, labels and
 * status texts. A run starts with InitChartEditor, which saves the caller's view and resets modes,
 * stacks and zoom limits, and ends with DoneChartEditor, which undoes this and restores that view.
 * Between them SetWorkMode, SetViewMode and SetDrawKind change the modes and refresh the marks,
 * cursor and reports that depend on them. ComputeEditorButtons and the report texts only read the
 * state. Everything shown goes out through the EditorWindow hooks, so the code also runs with no
 * window attached.
 */
#include "kv/editors/chartedit/ChartEditorState.h"

#include <cmath>
#include <utility>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/SelectionEnvelope.h"
#include "kv/chart/editing/StatusTexts.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/Envelope.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"
#include "platform/ScratchFolder.h"

namespace kv {

int32_t EditorDrawKind = 2;
int32_t EditorViewMode = 1;
int32_t EditorMouseState = 0;
std::unique_ptr<HardStack> MouseStateStack;
int32_t DraggedHandle = -1;
std::unique_ptr<IRectObj> RubberBand;
int32_t RubberBandColor = kSelectionBandColor;
RememberedModes Remembered;
ScopeSettings EditorScope;
VEOptions EditorOptions;
uint8_t EditorModalFlag = 0;
uint8_t EditorModalCancelled = 0;
// Doubles as the guard against nested redraws: RedrawChartEditor sets it to 0 while it draws and
// back to 1 at the end, so a redraw asked for in between returns at once.
uint8_t EditorRedrawGate = 0;
uint8_t EditorClosing = 0;
uint8_t EditorOpen = 0;
uint8_t LeftButtonDown = 0, RightButtonDown = 0;
int32_t PopupResult = -1;
ChartViewState SavedCallerView;
ViewHistoryEntry HomeView;
std::string EditorChartFolder;
// A reference, not a second string: assigning or clearing it changes CurrentChartFileName itself.
std::string& CurrentEditorFile = CurrentChartFileName;
uint8_t DoubledFlag = 0;
int32_t PickedColor = 0;
// Test a slot before calling it; calling an empty std::function throws std::bad_function_call.
ChartEditorWindowHooks EditorWindow;

namespace {

constexpr int32_t kHistoryCapacity = 100;

// Gives 0 without a main set, so a check such as p <= ObjectCount() with p >= 1 also proves that
// MainSet() may be dereferenced.
int32_t ObjectCount() { return MainSet() ? MainSet()->count : 0; }

void ProgressHook(std::string_view text, double fraction) { EditorProgress(text, fraction); }

}  // namespace

namespace {

// The editor's cursors, each loaded into its screen slot when its file ships (a missing
// one leaves the slot as it was).
void LoadEditorCursors() {
  static const std::pair<int32_t, const char*> cursors[] = {
      {2, "Cursor_Cross.cur"}, {3, "Cursor_line.cur"},    {16, "Cursor_curve.cur"},   {17, "Cursor_arrow.cur"},
      {18, "Cursor_plus.cur"}, {14, "Cursor_text.cur"},   {6, "Cursor_rect.cur"},     {4, "Cursor_elli.cur"},
      {20, "Cursor_pipe.cur"}, {21, "Cursor_chanel.cur"}, {22, "Cursor_Poly.cur"},    {18, "Cursor_Plus.cur"},
      {19, "Cursor_PlusLoc.cur"}, {23, "Cursor_OneClick.cur"}, {7, "Cursor_fill_rect.cur"}};
  for (const auto& [slot, file] : cursors) LoadCursorFile(slot, file);
}

}  // namespace

// The caller's view is saved before the zoom and limits below are overwritten. EditorRedrawGate is
// not opened here; while it is 0, RedrawChartEditor does nothing.
void InitChartEditor() {
  ClearObjectPick();
  SaveChartView(SavedCallerView);
  CreateHandleRects();
  // The 4 is the record size in bytes and must match the int32_t that PushMouseState and
  // PopMouseState copy.
  NewHardStack(MouseStateStack, kHistoryCapacity, 4);
  NewHardStack(EditorViewHistory, kHistoryCapacity, int32_t(sizeof(ViewHistoryEntry)));
  LoadEditorCursors();
  EditorDrawKind = 2;
  ChartEdit.workMode = kModeGlobal;
  EditorViewMode = 1;
  HandleMode = 2;
  EditorMouseState = 0;
  DraggedHandle = -1;
  ResetEditorMouse();
  Remembered = RememberedModes{};
  ChartProgressHook = ProgressHook;
  WorldLimits = {-620000000, -620000000, 620000000, 620000000};
  // Zoom is pixels per world unit, so at this lower limit the full extent of 2 * WorldHalfExtent
  // units covers 500 pixels. MaxZoom of 1.0 is one unit per pixel, and the starting 0.001 is 1000
  // units per pixel.
  MinZoom = 500.0 / (2.0 * WorldHalfExtent);
  MaxZoom = 1.0;
  ViewZoom = 0.001;
  GetScopeSettings(EditorScope);
  ChartEdit.undoFlag = 0;
  ChartEdit.undoSet.reset();
  if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
  RubberBand.reset();
  RubberBandColor = kSelectionBandColor;
  EditorClosing = 0;
  PopupResult = -1;
  DoubledFlag = 0;
  LeftButtonDown = RightButtonDown = 0;
  CurrentEditorFile.clear();
  EditorChartFolder.clear();
  EditorOpen = 1;
}

// The progress hook goes so that later work no longer reports into the closed editor, and the
// redraw gate is shut before the caller's view comes back. The view is restored last, after the
// editor's own state is gone.
void DoneChartEditor() {
  if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
  FreeUndo();
  ChartProgressHook = nullptr;
  FreeHardStack(EditorViewHistory);
  FreeHardStack(MouseStateStack);
  RubberBand.reset();
  EditorRedrawGate = 0;
  EditorOpen = 0;
  RestoreChartView(SavedCallerView);
}

// With no stack, or with all 100 places taken, the push is silently dropped; the matching pop then
// returns an older state, or 0 from an empty stack.
void PushMouseState() {
  if (MouseStateStack && MouseStateStack->count < MouseStateStack->capacity)
    PushHardStack(*MouseStateStack, &EditorMouseState);
}

// The fallback 0 is the idle mouse state, so an unmatched pop ends the current mouse action.
int32_t PopMouseState() {
  int32_t v = 0;
  if (MouseStateStack && MouseStateStack->count > 0) PopHardStack(*MouseStateStack, &v, true);
  return v;
}

namespace {

// Gives the mode just entered something to work on. In the new and edit modes a single selected
// figure becomes the current one, with its last contour: a figure of 3 contours gets contour
// number 3, an empty one gets number 0 and a null contour. With any other selection this function
// leaves the current object, figure and contour alone.
void EnterWorkModeTarget() {
  ObjSetType* set = MainSet();
  const int32_t mode = ChartEdit.workMode;
  if (set && SelectionCount() == 1 && (mode == kModeNew || mode == kModeEdit)) {
    // Selection arrays count from 1, so values[1] is the first selected position.
    const int32_t p = ChartEdit.selection->values[1];
    if (p >= 1 && p <= set->count && set->at(p).attr.kind == kKindPoly && set->at(p).poly) {
      TPolyObj& f = *set->at(p).poly;
      ChartEdit.currentObject = p;
      ChartEdit.currentFigure = &f;
      ChartEdit.currentContourNumber = f.count();
      ChartEdit.currentContour = f.count() > 0 ? &f.contour(f.count()) : nullptr;
    }
  }
  // The envelope is built from the selection, so without one the mode starts with no envelope.
  // SetWorkMode ends it when the mode is left.
  if ((mode == kModeEnvLine || mode == kModeEnvCurve) && SelectionCount() > 0) BeginSelectionEnvelope();
}

}  // namespace

// Selected outlines are XORed onto the view, so drawing the marks once more removes them. That
// first call must come before workMode changes, because the mode decides the marks' kind and
// colours; the second call draws the marks of the new mode.
void SetWorkMode(int32_t mode) {
  DrawEditorMarks();
  const int32_t old = ChartEdit.workMode;
  // Runs on re-entering the same mode too: the old envelope ends here and EnterWorkModeTarget
  // begins a fresh one from the selection.
  if ((old == kModeEnvLine || old == kModeEnvCurve) && SelectionEnvelope) {
    EndSelectionEnvelope();
    UpdateSelectionFrame();
  }
  ChartEdit.workMode = mode;
  EditorMouseState = 0;
  // Must precede EnterWorkModeTarget, which may set a new current contour that this would
  // otherwise clear.
  ClearContourPick();
  if (EditorWindow.updateCursor) EditorWindow.updateCursor();
  EnterWorkModeTarget();
  DrawEditorMarks();
  ShowEditorView();
  RefreshEditorReports();
}

// Setting the mode already in force redraws nothing and only releases the mouse buttons.
void SetViewMode(int32_t mode) {
  if (mode != EditorViewMode) {
    EditorViewMode = mode;
    // Returning to the wireframe enters the unchanged work mode again, which resets the mouse
    // state and picks the target from the present selection.
    if (mode == 1) SetWorkMode(ChartEdit.workMode);
    if (EditorWindow.updateButtons) EditorWindow.updateButtons();
    // The pipette keeps the picture already on view. RedrawChartEditor draws the wireframe for
    // every view mode but 2, so a redraw here would replace a rendered look with wire.
    if (mode != 3) RedrawChartEditor();
    if (EditorWindow.updateCursor) EditorWindow.updateCursor();
  }
  // Cleared on both paths, so a button held during the switch does not carry on as a drag.
  LeftButtonDown = RightButtonDown = 0;
}

void SetDrawKind(int32_t kind) {
  if (kind < 1 || kind > 9) return;
  EditorDrawKind = kind;
  if (EditorWindow.updateCursor) EditorWindow.updateCursor();
  DrawModeReport();
}

// ---- Buttons ----

EditorPanel PanelOfButton(int32_t b) {
  // Relies on the order of EditorButton: each test is against the last button of a panel's run.
  // SBUndo fails the first three tests and stops at SBSelectAG, giving opanel. A new button must
  // stand inside its panel's run, and a new last button must replace the old one here.
  if (b <= SBPrint) return Dpanel;
  if (b <= SBToCont) return cpanel;
  if (b <= SBPtxt) return NPanel;
  if (b <= SBSelectAG) return opanel;
  if (b <= SBScaleAll) return LPanel;
  if (b <= SBPipet) return fpanel;
  if (b <= SBVColl) return vpanel;
  if (b <= SBPasteNodes) return epanel;
  return gpanel;
}

// Works in three steps: the modes choose the panels, then the modes and the selection choose the
// buttons, and last the panels left without buttons are dropped. A button may stay true on a
// hidden panel, so the window needs both arrays.
EditorButtonStates ComputeEditorButtons() {
  EditorButtonStates s;
  // Buttons start shown; the branches below need to name only those that depend on something.
  for (bool& b : s.button) b = true;
  const int32_t view = EditorViewMode, work = ChartEdit.workMode;
  // Panels by the modes: cpanel NPanel epanel gpanel opanel LPanel fpanel vpanel Dpanel.
  struct Row {
    bool c, n, e, g, o, l, f, v, d;
  };
  // This row stands for a work mode outside 1 to 9 in the wireframe view: just vpanel and Dpanel.
  Row r{false, false, false, false, false, false, false, true, true};
  if (view == 1) {
    switch (work) {
      // The cases are the kMode values. The columns follow Row, not the EditorPanel enum, which is
      // why the row is copied out by name below. Row 2, for instance, shows everything except
      // epanel and gpanel.
      case 1: r = {1, 0, 0, 1, 1, 1, 1, 1, 1}; break;
      case 2: r = {1, 1, 0, 0, 1, 1, 1, 1, 1}; break;
      case 3: r = {1, 0, 1, 0, 1, 1, 1, 1, 1}; break;
      case 4: r = {1, 0, 0, 0, 0, 1, 0, 1, 1}; break;
      case 5: r = {0, 0, 0, 0, 0, 0, 1, 1, 1}; break;
      case 6: case 9: r = {0, 0, 0, 1, 0, 0, 0, 0, 0}; break;
      case 7: case 8: r = {1, 0, 0, 0, 0, 0, 0, 0, 1}; break;
      default: break;
    }
  } else if (view == 2) {
    r = {0, 0, 0, 0, 0, 1, 1, 1, 1};
  } else if (view == 3) {
    r = {0, 0, 0, 0, 0, 0, 1, 0, 0};
  }
  s.panel[cpanel] = r.c;
  s.panel[NPanel] = r.n;
  s.panel[epanel] = r.e;
  s.panel[gpanel] = r.g;
  s.panel[opanel] = r.o;
  s.panel[LPanel] = r.l;
  s.panel[fpanel] = r.f;
  s.panel[vpanel] = r.v;
  s.panel[Dpanel] = r.d;

  bool* b = s.button;
  const bool selected = SelectionCount() > 0;
  const auto zoomGroup = [&] {
    b[SBPlus] = true;
    // Zooming back needs a remembered view; the history is also null outside a run.
    b[SBMinus] = EditorViewHistory && EditorViewHistory->count > 0;
    b[SBScaleAll] = ObjectCount() > 0;
  };
  const auto editGroup = [&] {
    zoomGroup();
    b[SBShirt] = selected && ObjectCount() > 1;
    b[SBUndo] = ChartEdit.undoFlag;
    b[SBClear] = b[SBFill] = b[SBLineStyle] = selected;
    b[SBSelectAG] = false;
    b[SBPipet] = false;
    b[SBLook] = b[SBViewRegion] = true;
  };
  const auto envelopeGroup = [&] {
    b[SBEnvLine] = b[SBEnvCurv] = selected;
    b[SBToCont] = b[SBVColl] = false;
  };
  if (view == 1) {
    switch (work) {
      case 1: {
        // allFigures stays true for an empty selection, so it counts only together with the test
        // for more than one object. A figure selected with a running text gives allFigures false
        // and textOrChanel true: SBPasteCont is hidden and SBToCont shown.
        bool allFigures = true, textOrChanel = false;
        if (MainSet()) {
          for (int32_t i = 1; i <= SelectionCount(); ++i) {
            const int32_t p = ChartEdit.selection->values[size_t(i)];
            if (p < 1 || p > ObjectCount()) continue;
            const uint32_t k = MainSet()->at(p).attr.kind;
            if (k != kKindPoly) allFigures = false;
            if (k == kKindRunText || k == kKindChanel) textOrChanel = true;
          }
        }
        b[SBPasteCont] = SelectionCount() > 1 && allFigures;
        b[SBAlign] = SelectionCount() > 1;
        b[SBShirt] = selected && ObjectCount() > 1;
        b[SBUndo] = ChartEdit.undoFlag;
        b[SBClear] = selected;
        b[SBSelectAG] = ObjectCount() > 0;
        zoomGroup();
        b[SBFill] = b[SBLineStyle] = selected;
        b[SBPipet] = false;
        b[SBLook] = b[SBViewRegion] = true;
        b[SBEnvLine] = b[SBEnvCurv] = selected;
        b[SBToCont] = textOrChanel;
        b[SBVColl] = true;
        break;
      }
      case 2:
        editGroup();
        envelopeGroup();
        break;
      case 3: {
        editGroup();
        const bool figure = ChartEdit.currentFigure != nullptr;
        const int32_t picked = ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0;
        // Inserting needs exactly one picked node, deleting at least one, copying at least two.
        // One picked node thus shows insert and delete but not copy.
        b[SBInsNode] = figure && picked == 1;
        b[SBDelNode] = figure && picked > 0;
        b[SBSplitCont] = CanSplitContour();
        b[SBUnsplit] = CanUnsplitContours();
        b[SBReverse] = ChartEdit.currentContour != nullptr;
        b[SBApart] = figure && ChartEdit.currentFigure->count() > 1;
        b[SBPasteNodes] = false;
        b[SBCopyNodes] = picked > 1;
        b[SBSelectAN] = ChartEdit.currentContour != nullptr;
        envelopeGroup();
        break;
      }
      case 4:
        zoomGroup();
        b[SBLook] = b[SBViewRegion] = true;
        b[SBVColl] = false;
        break;
      case 5:
        zoomGroup();
        // With the fill and line style buttons off, fpanel is left with the pipette alone.
        b[SBViewRegion] = b[SBPipet] = true;
        b[SBLook] = false;
        b[SBFill] = b[SBLineStyle] = false;
        b[SBVColl] = false;
        break;
      case 6:
      case 9:
        b[SBPasteCont] = b[SBAlign] = false;
        // SBShirt is the only button of gpanel here, and gpanel the only panel of this row.
        b[SBShirt] = true;
        b[SBVColl] = false;
        break;
      case 7:
      case 8:
        b[SBUndo] = ChartEdit.undoFlag;
        b[SBClear] = selected;
        b[SBSelectAG] = false;
        zoomGroup();
        b[SBVColl] = false;
        break;
      default:
        break;
    }
  } else if (view == 2) {
    b[SBFill] = b[SBLineStyle] = b[SBViewRegion] = false;
    b[SBPipet] = true;
    zoomGroup();
    b[SBVColl] = false;
  } else if (view == 3) {
    b[SBFill] = b[SBLineStyle] = false;
    b[SBPipet] = true;
    b[SBVColl] = false;
  }
  // A shown panel none of whose buttons shows is hidden.
  bool any[kEditorPanelCount] = {};
  for (int32_t i = 0; i < kEditorButtonCount; ++i)
    if (b[i]) any[PanelOfButton(i)] = true;
  // With the chart's single object selected in mode 1, pasting, aligning and SBShirt are all off,
  // so gpanel disappears although its row asks for it.
  for (int32_t p = 0; p < kEditorPanelCount; ++p)
    if (!any[p]) s.panel[p] = false;
  return s;
}

// ---- Reports ----

namespace {

std::string DrawKindText(int32_t kind) {
  switch (kind) {
    case 1: return GetSystemMessage(117);
    case 2: return GetSystemMessage(116);
    case 3: return GetSystemMessage(118);
    case 4: return GetSystemMessage(119);
    case 5: return GetSystemMessage(157);
    case 6: return GetSystemMessage(206);
    case 7: return ConfigurationSays("Polygon", "Многоъгълник");
    case 8: return ConfigurationSays("Plate", "Плочка");
    case 9: return ConfigurationSays("Pl text", "Обикн. текст");
    default: return {};
  }
}


void SetLabel(int32_t label, std::string_view text) {
  if (EditorWindow.setLabel) EditorWindow.setLabel(label, text);
}

void SetStatus(int32_t panel, std::string_view text) {
  if (EditorWindow.setStatus) EditorWindow.setStatus(panel, text);
}

}  // namespace

// Other work modes return an empty text, which DrawModeReport still sends, wiping the old label.
std::string ModeReportText() {
  switch (ChartEdit.workMode) {
    case kModeGlobal: return GetSystemMessage(HandleMode == 1 ? 114 : 113);
    case kModeNew: return DrawKindText(EditorDrawKind) + " ";
    case kModeEdit: return GetSystemMessage(115);
    default: return {};
  }
}

// Sets sample on every path; it is true only where one selected object can be shown as a sample.
std::string ObjectReportText(bool& sample) {
  sample = false;
  switch (ChartEdit.workMode) {
    case kModeGlobal: {
      std::string text = FormatSelectionStatus();
      if (DoubledFlag) text += ConfigurationSays("(doubled)", "(удвоени)");
      sample = SelectionCount() == 1;
      return text;
    }
    case kModeNew: {
      const int32_t p = ChartEdit.currentObject;
      switch (EditorDrawKind) {
        case 5: return FormatObjectStatus(p);
        case 6: return FormatChanelStatus(p, "");
        case 8: return ConfigurationSays("plate AOR", "област на плочка");
        case 9: return ConfigurationSays("plain text", "обикновен текст");
        default: return FormatPolyStatus(p, ChartEdit.currentContourNumber, ChartEdit.currentNodeNumber);
      }
    }
    case kModeEdit: {
      const int32_t p = ChartEdit.currentObject;
      const int32_t picked = ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0;
      std::string text, second;
      const KvChartObject* o = CurrentChartObject();
      if (o && o->attr.kind == kKindChanel) {
        text = FormatChanelStatus(p, "");
      } else if (picked > 1) {
        // With several nodes picked no single contour or node is named, so both numbers go in as 0
        // and the count follows in brackets, such as (3).
        text = FormatNodeEditStatus(p, 0, 0);
        second = "; " + GetSystemMessage(121) + " (" + std::to_string(picked) + ")";
      } else {
        text = FormatNodeEditStatus(p, ChartEdit.currentContourNumber, ChartEdit.currentNodeNumber);
      }
      // For a single selected group this text replaces the picked node count set above.
      if (SelectionCount() == 1) {
        const int32_t s = ChartEdit.selection->values[1];
        // A group shows what it is instead of a sample.
        if (s >= 1 && s <= ObjectCount() && MainSet()->at(s).attr.kind == kKindGroup)
          second = FormatSelectionStatus();
        else
          sample = true;
      }
      return text + second;
    }
    default:
      return {};
  }
}

// Status panel 2 is shared with EditorProgress; this call puts the counters back over the last
// progress text.
void DrawModeReport() {
  SetLabel(kModeLabel, ModeReportText());
  SetStatus(2, ConfigurationSays("m:", "п:") + std::to_string(AllocationCounter) + "/" + std::to_string(MemoryCounter));
  // The literal is UTF-8 in the source, while the status panel is given CP1251 bytes.
  const std::string modified = ConfigurationIsBulgarian() ? platform::Utf8ToCp1251("променен") : "modified";
  SetStatus(3, MainSet() && MainSet()->modified ? modified : "");
}

void DrawObjectReport() {
  bool sample = false;
  // Has to run before the sample hook, since it fills in the flag passed there.
  SetLabel(kObjectLabel, ObjectReportText(sample));
  if (EditorWindow.showSample) EditorWindow.showSample(sample);
}

void RefreshEditorReports() {
  if (EditorWindow.updateButtons) EditorWindow.updateButtons();
  DrawObjectReport();
  DrawModeReport();
}

// Falls back to the editor's own title when nothing is left of the name after trimming and
// shortening.
std::string EditorCaptionFor(std::string_view text) {
  const std::string t = platform::ShownFileName(TrimText(text));
  if (!t.empty()) return t;
  return ConfigurationIsBulgarian() ? platform::Utf8ToCp1251("Редактор на чертежи Kv") : "Kv Chart editor";
}

void SetEditorCaption(std::string_view text) {
  if (EditorWindow.setCaption) EditorWindow.setCaption(EditorCaptionFor(text));
}

// Always asks for a visible bar, even at fraction 1; hiding it is left to the code that started
// the work, as RedrawChartEditor does at its end.
void EditorProgress(std::string_view text, double fraction) {
  if (EditorWindow.progress) EditorWindow.progress(fraction, true);
  SetStatus(2, text);
}

void EditorMessage(std::string_view text) {
  if (EditorWindow.message)
    EditorWindow.message(text);
  else
    PushErrorText(text);
}

void EditorNotAvailable(std::string_view what) {
  EditorMessage(std::string(what) + " is not available yet in this version of the chart editor");
}

}  // namespace kv
