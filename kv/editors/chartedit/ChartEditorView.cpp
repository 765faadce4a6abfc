#include "kv/editors/chartedit/ChartEditorView.h"

#include <algorithm>
#include <cmath>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/view/Locator.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/editing/SelectionEnvelope.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/exchange/WebMap.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

PlotContextRec& P = PlotContext;

bool HasSelection() { return ChartEdit.selection && ChartEdit.selection->count > 0; }

}  // namespace

IPoint ScreenToWorld(int32_t x, int32_t y) {
  IPoint w;
  MapScreenToWorldXY(x, y, w.x, w.y);
  return w;
}

IPoint ScreenToWorld(IPoint screen) { return ScreenToWorld(screen.x, screen.y); }

IPoint WorldToScreen(IPoint world) {
  IPoint s;
  MapWorldToScreen(world, s);
  return s;
}

IRectObj CurrentObjectScreenBounds() {
  IRectObj r;
  InitIRect(r, 0, 0, -1, -1);
  if (KvChartObject* o = CurrentChartObject()) {
    ChartObjectScreenBounds(*o, r);
    NormalizeIRect(r);
  }
  return r;
}

void ClearEditorCanvas() {
  if (!P.canvas) return;
  PushPlotState();
  SetPlotTargetMode(0);
  SetPlotPenMode(pmCopy);
  SetPlotColor(ChartBackColor);
  FillRectByLines(0, 0, P.canvas->Width() - 1, P.canvas->Height() - 1);
  PopPlotState();
}

void SetEditorViewRect() {
  SetChartViewRect({ChartPaintArea.x1, ChartPaintArea.y1, ChartPaintArea.x2, ChartPaintArea.y2});
}

void ShowEditorView() {
  if (EditorWindow.showView) EditorWindow.showView();
}

void ShowViewStatus() {
  if (!EditorWindow.setStatus) return;
  std::string x, y, pixel;
  FormatChartLength(ViewOrigin.x, x);
  FormatChartLength(ViewOrigin.y, y);
  EditorWindow.setStatus(0, "X0:" + x + "/ Y0:" + y);
  FormatChartLength(ViewZoom > 0 ? RoundClampInt32(1.0 / ViewZoom) : 0, pixel);
  EditorWindow.setStatus(1, GetSystemMessage(127) + " " + pixel);
}

namespace {

// The wireframe goes into the plot bitmap, which is cleared and copied to the view in
// one piece each: drawn pixel by pixel through the canvas it takes many frames.
bool WireIntoBitmap() { return P.bitmap && P.bitmap->width > 0 && P.bitmap->height > 0; }

}  // namespace

void RepaintRulers(int32_t kind) {
  if (EditorWindow.repaintRulers) EditorWindow.repaintRulers(kind);
  if (EditorViewMode == 1 && !WireIntoBitmap()) ClearEditorCanvas();
  ShowViewStatus();
}

namespace {

bool MarksAreSelectedOutlines(int32_t mode) {
  return mode == kModeGlobal || mode == kModeZoomFrame || mode == kModeSilhouette;
}

}  // namespace

void DrawEditorMarks(const std::vector<uint8_t>* drawn) {
  const int32_t mode = ChartEdit.workMode;
  SetEditMarkColors(mode);
  if (!MarksAreSelectedOutlines(mode)) return DrawEditMarks();
  if (!HasSelection() || !MainSet()) return;
  // Selected outlines in the mark colour: XOR over the white wire they show mixed.
  const int32_t wire = WireframeColor;
  WireframeColor = ChartEdit.markColor;
  DrawSelectionXor(drawn);
  WireframeColor = wire;
  DrawSelectionHandles();
}

namespace {

// Kept from one redraw to the next: a whole chart logs a million pixels or more, and
// growing the list anew each time cost about as much as the XOR over it.
PlotPixelLog& KeptWireMarkLog() {
  static PlotPixelLog log;
  return log;
}

// The marks of a redraw laid into the plot bitmap with the wire: a selected
// outline is the mark colour XORed over the very pixels its wire has just written, so
// it reaches the view in the bitmap's one copy instead of being drawn again over the
// view line by line (an undo of a whole chart's delete drew thousands that way). What
// the log cannot stand for is drawn over the view as before, so the view shows the same
// pixels either way.
struct WireMarkLog {
  bool on = false;
  std::vector<uint8_t> picks;   // by position: 1 selected once, 2 more often
  std::vector<uint8_t> logged;  // by position: its mark is in the log
  PlotPixelLog& log = KeptWireMarkLog();
  size_t cap = 0;  // outlines after the log holds this many pixels are not logged
};

// `area` is the bitmap region drawn, `markClip` the clip the marks are drawn under.
void StartWireMarkLog(WireMarkLog& m, const IRectObj& area, const IRectObj& markClip) {
  const int32_t mode = ChartEdit.workMode;
  if (!MarksAreSelectedOutlines(mode) || !HasSelection() || !MainSet() || !P.canvas || P.bitmap->bytesPerPixel != 4)
    return;
  SetEditMarkColors(mode);
  // Only marks drawn as solid opaque lines, one pixel each, are the wire's pixels.
  if (P.smoothing || P.dashPattern != -1 || (uint32_t(ChartEdit.markColor) >> 24) != 0) return;
  InitIRect(m.log.within, std::max(area.x1, markClip.x1), std::max(area.y1, markClip.y1),
            std::min(area.x2, markClip.x2), std::min(area.y2, markClip.y2));
  if (m.log.within.x1 > m.log.within.x2 || m.log.within.y1 > m.log.within.y2) return;
  m.log.offsets.clear();
  m.cap = 2 * size_t(P.bitmap->width) * size_t(P.bitmap->height);
  const ObjSetType& set = *MainSet();
  m.picks.assign(size_t(set.count) + 1, 0);
  m.logged.assign(size_t(set.count) + 1, 0);
  const IArrayObj& sel = *ChartEdit.selection;
  for (int32_t i = 1; i <= sel.count; ++i) {
    const int32_t p = sel.values[size_t(i)];
    if (p >= 1 && p <= set.count) m.picks[size_t(p)] = m.picks[size_t(p)] ? 2 : 1;
  }
  m.on = true;
}

// Drops the log from the plot context however the drawing ends.
struct WireMarkLogging {
  explicit WireMarkLogging(PlotPixelLog& log) { P.pixelLog = &log; }
  ~WireMarkLogging() { P.pixelLog = nullptr; }
  WireMarkLogging(const WireMarkLogging&) = delete;
  WireMarkLogging& operator=(const WireMarkLogging&) = delete;
};

void DrawWireLoggingMark(WireMarkLog& m, int32_t position, const KvChartObject& o) {
  // An object selected twice shows no mark: it is left to the drawing over the view.
  if (!m.on || m.picks[size_t(position)] != 1 || m.log.offsets.size() > m.cap || !ChartObjectMarkIsItsWire(o))
    return DrawChartObjectWire(o);
  const size_t from = m.log.offsets.size();
  m.log.spoiled = false;
  {
    WireMarkLogging logging(m.log);
    DrawChartObjectWire(o);
  }
  if (m.log.spoiled)
    m.log.offsets.resize(from);
  else
    m.logged[size_t(position)] = 1;
}

// The wire of the whole chart; the selected outlines' pixels go into `marks` when it is on.
void DrawEditorWireLogging(WireMarkLog& marks) {
  const ObjSetType* set = MainSet();
  if (!set) return;
  DrawingBreak = 0;
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  const int32_t work = ChartEdit.workMode;
  if ((work == kModeEnvLine || work == kModeEnvCurve) && EnvelopeCopies && ChartEdit.selection) {
    // The selected objects show bent through the envelope.
    for (int32_t i = 1; i <= set->count && !IsDrawingStopped(); ++i) {
      int32_t at = 0;
      if (FindIArrayValue(*ChartEdit.selection, i, at) && at >= 1 && at <= EnvelopeCopies->count)
        DrawChartObjectWire(EnvelopeCopies->at(at));
      else
        DrawChartObjectWire(set->at(i));
    }
  } else {
    for (int32_t i = 1; marks.on && i <= set->count && !IsDrawingStopped(); ++i)
      DrawWireLoggingMark(marks, i, set->at(i));
    if (!marks.on) ObjSetDrawWire(*set);
    if (EditorOptions.showPrintPage) DrawPageFrame(EditorOptions.orientation);
  }
  PopPlotState();
}

}  // namespace

void DrawEditorWire() {
  WireMarkLog none;
  DrawEditorWireLogging(none);
}

void DrawPageFrame(int32_t orientation) {
  SetPageFrame(orientation);
  if (!PageFrame) return;
  IRectObj s;
  MapIRectToScreenSorted(*PageFrame, s);
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotColor(kPageFrameColor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(int32_t(0xF0F0F0F0u), 0);
  PlotIRect(s);
  SetPlotLinePattern(-1, 0);
  PopPlotState();
  SetPlotPenMode(pmCopy);
}

void RedrawWireView() {
  SetEditorViewRect();
  const bool bitmap = WireIntoBitmap();
  WireMarkLog marks;
  if (bitmap) {
    SetPlotTarget(1);
    IRectObj whole;
    InitIRect(whole, 0, 0, P.bitmap->width - 1, P.bitmap->height - 1);
    StartWireMarkLog(marks, whole, ScreenClipRect);
  }
  BuildMapBackground(true);
  DrawEditorWireLogging(marks);
  if (bitmap) {
    marks.on = marks.on && !IsDrawingStopped();
    if (marks.on) XorLoggedPlotPixels(marks.log, ChartEdit.markColor);
    SetPlotTargetMode(0);
    BlitPlotBitmap(0, 0);
  }
  UpdateSelectionFrame();
  DrawEditorMarks(marks.on ? &marks.logged : nullptr);
  RefreshEditorReports();
}

void RenderEditorView() {
  const ObjSetType* set = MainSet();
  SetEditorViewRect();
  const bool toBitmap = EditorOptions.canvasKind == 1 && P.bitmap;
  if (toBitmap) {
    SetPlotTarget(1);
  } else {
    SetPlotTargetMode(0);
    ClearEditorCanvas();
  }
  if (EditorWindow.progress) EditorWindow.progress(0, toBitmap);
  // The bar goes however the render ends, a figure's exception too.
  struct BarAtRest {
    ~BarAtRest() {
      if (EditorWindow.progress) EditorWindow.progress(0, false);
    }
  } atRest;
  DrawingBreak = 0;
  SetPlotPenMode(pmCopy);
  BuildMapBackground(false);
  if (set) ObjSetRender(*set);
  if (EditorOptions.showPrintPage) DrawPageFrame(EditorOptions.orientation);
  if (toBitmap) {
    SetPlotTargetMode(0);
    BlitPlotBitmap(0, 0);
  }
  SetPlotPenMode(pmCopy);
}

void RenderEditorRegion(const IRectObj& rect) {
  DrawRubberBand();
  IRectObj r = rect;
  UpdateIRectSize(r);
  NormalizeIRect(r);
  if (!P.canvas) return;
  // The region is drawn again over the picture the view shows now.
  PushPlotState();
  SetPlotTargetMode(0);
  SetPlotPenMode(pmCopy);
  SetPlotColor(ChartBackColor);
  FillRectByLines(r.x1, r.y1, r.x2, r.y2);
  PopPlotState();
  ScreenClipRect = r;
  DrawingBreak = 0;
  SetPlotTargetMode(0);
  if (MainSet()) ObjSetRender(*MainSet());
  SetPlotPenMode(pmCopy);
  SetEditorViewRect();
  ShowEditorView();
}

void DrawRubberBand() {
  if (!RubberBand) return;
  PushPlotState();
  SetPlotTargetMode(0);
  SetPlotPenMode(pmXor);
  SetPlotColor(RubberBandColor);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  if (RubberBandIsTurned())
    PlotTurnedRubberBand();
  else
    PlotRectXY(RubberBand->x1, RubberBand->y1, RubberBand->x2, RubberBand->y2);
  PopPlotState();
}

void RedrawChartEditor() {
  if (!EditorRedrawGate) return;
  EditorRedrawGate = 0;
  // Drawing moves the plot colour; it is the colour of new objects and comes back.
  const int32_t plotColor = GetPlotColor();
  RepaintRulers(8);
  if (EditorWindow.updateScrollBars) EditorWindow.updateScrollBars();
  if (EditorViewMode == 2)
    RenderEditorView();
  else
    RedrawWireView();
  if (HasPendingError())
    ShowCollectedErrors();
  else if (EditorWindow.updateLocator)
    EditorWindow.updateLocator();
  // Renders report their progress; the bar goes once the view is whole.
  if (EditorWindow.progress) EditorWindow.progress(0, false);
  SetPlotColor(plotColor);
  EditorRedrawGate = 1;
  ShowEditorView();
}

void RedrawChartEditorArea(const IRectObj& screen) {
  if (!EditorRedrawGate) return;
  if (EditorViewMode != 1 || !WireIntoBitmap() || (EditorOptions.showPrintPage) ||
      ChartEdit.workMode == kModeEnvLine || ChartEdit.workMode == kModeEnvCurve)
    return RedrawChartEditor();
  EditorRedrawGate = 0;
  IRectObj r = screen;
  NormalizeIRect(r);
  // The pen and the handles reach a little beyond the bounds.
  const int32_t margin = HandleTolerance() + 2;
  IRectObj view;
  InitIRectFromRect(ScreenViewRect, view);
  InitIRect(r, std::max(r.x1 - margin, view.x1), std::max(r.y1 - margin, view.y1),
            std::min(r.x2 + margin, std::min(view.x2, P.bitmap->width - 1)),
            std::min(r.y2 + margin, std::min(view.y2, P.bitmap->height - 1)));
  const int32_t plotColor = GetPlotColor();
  WireMarkLog marks;
  if (r.x1 <= r.x2 && r.y1 <= r.y2 && MainSet()) {
    const IRectObj savedClip = ScreenClipRect;
    StartWireMarkLog(marks, r, savedClip);
    ScreenClipRect = r;
    // The bitmap keeps its rows bottom up.
    const int32_t h = P.bitmap->height;
    FillBMFastRect(*P.bitmap, r.x1, h - 1 - r.y2, r.x2, h - 1 - r.y1, ChartBackColor);
    PushPlotState();
    SetPlotTargetMode(1);
    SetPlotPenMode(pmXor);
    SetPlotPenWidth(1, 0);
    SetPlotLinePattern(-1, 0);
    DrawingBreak = 0;
    const ObjSetType& set = *MainSet();
    // The world strip that maps into the area, a pixel wider each way against rounding:
    // bounds outside it cannot reach the area, and only the few inside are mapped.
    const double pixel = ViewZoom > 0 ? 1 / ViewZoom : 0;
    const double wx1 = (r.x1 - ScreenCentre.x - 1.0) * pixel + ViewOrigin.x - 1;
    const double wx2 = (r.x2 - ScreenCentre.x + 1.0) * pixel + ViewOrigin.x + 1;
    const double wy1 = (r.y1 - ScreenCentre.y - 1.0) * pixel + ViewOrigin.y - 1;
    const double wy2 = (r.y2 - ScreenCentre.y + 1.0) * pixel + ViewOrigin.y + 1;
    for (int32_t i = 1; i <= set.count && !IsDrawingStopped(); ++i) {
      const KvChartObject& o = set.at(i);
      IRectObj b;
      if (pixel > 0) {
        ChartObjectBounds(o, b);
        if (std::min(b.x1, b.x2) > wx2 || std::max(b.x1, b.x2) < wx1 || std::min(b.y1, b.y2) > wy2 ||
            std::max(b.y1, b.y2) < wy1)
          continue;
      }
      ChartObjectScreenBounds(o, b);
      NormalizeIRect(b);
      if (IsIRectOverlapping(b, r)) DrawWireLoggingMark(marks, i, o);
    }
    PopPlotState();
    ScreenClipRect = savedClip;
    // A stopped drawing cuts the marks drawn over the view short as well.
    marks.on = marks.on && !IsDrawingStopped();
    if (marks.on) XorLoggedPlotPixels(marks.log, ChartEdit.markColor);
    SetPlotTargetMode(0);
    BlitPlotBitmapRect(r.x1, r.y1, r.x2 - r.x1 + 1, r.y2 - r.y1 + 1);
  }
  UpdateSelectionFrame();
  DrawEditorMarks(marks.on ? &marks.logged : nullptr);
  RefreshEditorReports();
  ShowViewStatus();
  SetPlotColor(plotColor);
  EditorRedrawGate = 1;
  ShowEditorView();
}

void RedrawChartEditorWorldArea(const IRectObj& world) {
  IRectObj screen;
  MapIRectToScreenSorted(world, screen);
  RedrawChartEditorArea(screen);
}

// ---- Moving the view ----

void SetEditorViewOrigin(IPoint p) {
  ViewOrigin = p;
  SetEditorViewRect();
  UpdateSelectionFrame();
  UpdatePivotHandle();
  RedrawChartEditor();
}

void SetEditorZoom(double z) {
  ClampViewScale(z);
  ViewZoom = z;
  SetEditorViewRect();
  if (MainSet()) ObjSetUpdateRunTextBounds(*MainSet());
  UpdateSelectionFrame();
  UpdatePivotHandle();
  RedrawChartEditor();
  if (EditorWindow.updateScrollBars) EditorWindow.updateScrollBars();
}

void EditorZoomBack(bool refresh) {
  if (!EditorViewHistory || EditorViewHistory->count == 0) return;
  ViewHistoryEntry e;
  PopHardStack(*EditorViewHistory, &e, true);
  ViewZoom = e.zoom;
  SetEditorViewOrigin({e.originX, e.originY});
  if (refresh) RefreshEditorReports();
}

void ZoomToRubberBand(bool limit) {
  if (!RubberBand) return;
  DrawRubberBand();
  IRectObj world;
  MapIRectToWorldSorted(*RubberBand, world);
  UpdateIRectSize(world);
  IPoint centre;
  GetMidPoint({world.x1, world.y1}, {world.x2, world.y2}, centre);
  RubberBand.reset();
  const double seenW = double(WorldViewRect.Right) - WorldViewRect.Left + 1;
  const double seenH = double(WorldViewRect.Bottom) - WorldViewRect.Top + 1;
  const double bw = std::max<double>(world.width, 1), bh = std::max<double>(world.height, 1);
  const double factor = std::min(std::abs(seenW) / bw, std::abs(seenH) / bh);
  double z = ViewZoom * factor;
  PushEditorViewHistory();
  ClampViewScale(z);
  if (limit && z / ViewZoom > 10) z = ViewZoom * 10;
  ClampViewScale(z);
  ViewZoom = z;
  SetEditorViewOrigin(centre);
  EditorMouseState = PopMouseState();
  RefreshEditorReports();
}

void ZoomToWholeChart() {
  ObjSetType* set = MainSet();
  if (!set || set->count == 0) return;
  PushEditorViewHistory();
  IRectObj b;
  double measure = 0;
  int32_t nodes = 0;
  ObjSetBounds(*set, b, measure, nodes);
  UpdateIRectSize(b);
  IPoint centre;
  GetMidPoint({b.x1, b.y1}, {b.x2, b.y2}, centre);
  const double vw = double(ScreenViewRect.Right) - ScreenViewRect.Left;
  const double vh = double(ScreenViewRect.Bottom) - ScreenViewRect.Top;
  // A chart on one line or one point has no extent to fit: it is shown at the most zoom.
  double z = MaxZoom;
  if (b.width > 0 && b.height > 0)
    z = std::min(vw / b.width, vh / b.height) / 1.05;
  else if (b.width > 0)
    z = vw / b.width / 1.05;
  else if (b.height > 0)
    z = vh / b.height / 1.05;
  ClampViewScale(z);
  ViewZoom = z;
  SetEditorViewOrigin(centre);
  RefreshEditorReports();
}

void ScrollViewTo(IPoint origin, int32_t rulerKind) {
  if (origin.x == ViewOrigin.x && origin.y == ViewOrigin.y) return;
  ViewOrigin = origin;
  SetEditorViewRect();
  if (EditorWindow.repaintRulers) EditorWindow.repaintRulers(rulerKind);
  UpdateSelectionFrame();
  UpdatePivotHandle();
  DrawingBreak = 0;
  RedrawChartEditor();
}

int32_t EditorScroll(bool vertical, int32_t code, int32_t position) {
  if (code == 8) {
    DrawingBreak = 0;
    return position;
  }
  if (!(code >= 0 && code <= 3) && code != 5) return position;
  const int32_t v = ScrollPositionToWorld(position);
  IPoint o = ViewOrigin;
  (vertical ? o.y : o.x) = v;
  ScrollViewTo(o, vertical ? 5 : 6);
  return ScrollUnit > 0 ? RoundClampInt32(double(v) / ScrollUnit) : position;
}

void ZoomImagePress(int32_t x, int32_t y, int32_t w) {
  if (x + y < w - 2)
    SetEditorZoom(ViewZoom * 1.3);
  else if (x + y > w - 2)
    SetEditorZoom(ViewZoom / 1.3);
}

void LocatorZoomTo(const IRectObj& boxFrame) {
  if (!Locator.box) return;
  PushEditorViewHistory();
  const LocatorZoomTarget to = LocatorZoomFor(boxFrame);
  ViewZoom = to.zoom;
  SetEditorViewOrigin(to.centre);
  RefreshEditorReports();
}

void ApplyEditorScope(const ScopeSettings& scope) {
  ScopeRect = {scope.left, scope.top, scope.right, scope.bottom};
  ScopeLocatorFlag = scope.locatorFlag;
  if (scope.minZoom > 0) MinZoom = scope.minZoom;
  if (scope.maxZoom > 0) MaxZoom = scope.maxZoom;
  MarkLocatorStale();
  if (EditorWindow.updateScrollBars) EditorWindow.updateScrollBars();
  if (EditorWindow.updateLocator) EditorWindow.updateLocator();
}

void ResetEditorView() {
  ViewOrigin = {0, 0};
  ViewZoom = 0.001;
  SetEditorViewRect();
  if (EditorViewHistory) ClearHardStack(*EditorViewHistory);
}

}  // namespace kv
