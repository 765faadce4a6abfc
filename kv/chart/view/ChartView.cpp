/*
 * Sets up the plotting state that the chart view shares, saves and restores it around drawing
 * elsewhere, and runs hit tests, selection handles and selection edits on the main object set.
 * Positions in the set and in the selection count from 1, and the loops skip selection entries
 * outside the set. A hit test switches on probe mode and draws wires; the plotting code answers
 * through Plot.hit. The edits change the objects but not the frame rectangles, so
 * UpdateSelectionFrame must run before frame and handles match again. InitChartView comes before
 * any other use, DoneChartView after the last.
 */
#include "kv/chart/view/ChartView.h"

#include <algorithm>
#include <vector>
#include <cmath>
#include <numbers>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/HardStack.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

SelectionFrameRec SelectionFrame;
IRectObj ChartPaintArea;
int32_t SelectionHandleColor = 0x00FFFF;

namespace {

// A short name for the shared context, not a copy: a write here is seen by all plotting code.
PlotContextRec& Plot = PlotContext;
// Keeps a point while marks are drawn.
std::unique_ptr<HardStack> MarkPointStack;
IRectObj LocatorClientRect;

TRect ToTRect(const IRectObj& r) { return {r.x1, r.y1, r.x2, r.y2}; }

// Null after DoneChartEditState, so users test the pointer before following it.
ObjSetType* MainSet() { return ChartEdit.mainSet; }

}  // namespace

// ---- View ----

void InitChartView(const IRectObj& screen, TCanvas* canvas) {
  ChartPaintArea = screen;
  InitChartScope();
  InitChartEditState();
  // The two stacks are made only if absent, so calling InitChartView again keeps the ones it
  // finds.
  if (!Plot.stateStack) CreatePlotStateStack();
  if (!MarkPointStack) NewHardStack(MarkPointStack, 100, 8);
  CreateHandleRects();
  CreatePlotPixelStack();
  ResetGradientState();
  Plot.canvas = canvas;
  SetChartViewRect(ToTRect(screen));
  InitPlotContext();
  // Assigned after InitPlotContext so that these limits stand. The span of 1,240,000,000 still
  // fits a signed 32-bit integer, which the locator needs for its world width.
  WorldLimits = {-620000000, -620000000, 620000000, 620000000};
  SelectionFrame = SelectionFrameRec{};
}

// The canvas is borrowed, so its pointer is cleared and nothing is freed. The owned main set, the
// selection and the undo copy go in DoneChartEditState; pointers to their objects must not be used
// afterwards.
void DoneChartView() {
  DonePlotContext();
  FreePlotPixelStack();
  FreeHandleRects();
  FreePlotStateStack();
  FreeHardStack(MarkPointStack);
  DoneChartEditState();
  Plot.canvas = nullptr;
}

// Not a plain snapshot: the live bitmap moves into the state, so each save needs a matching
// RestoreChartView with the same state before the original bitmap is back in place.
void SaveChartView(ChartViewState& state) {
  state.paintArea = ChartPaintArea;
  state.zoom = ViewZoom;
  state.worldView = WorldViewRect;
  state.origin = ViewOrigin;
  state.maxZoom = MaxZoom;
  state.minZoom = MinZoom;
  state.screenView = ScreenViewRect;
  state.smoothLines = Plot.smoothing;
  state.limits = WorldLimits;
  state.locatorRect = LocatorClientRect;
  // Stored inverted: 0 in the state means the flag was on. RestoreChartView turns it round again.
  state.locatorFlagInverted = ScopeLocatorFlag ? 0 : 1;
  state.canvas = Plot.canvas;
  state.plotBitmap = std::move(Plot.bitmap);
  if (state.plotBitmap) {
    // The view gets a clone to draw into meanwhile, so the saved bitmap keeps its pixels
    // untouched.
    Plot.bitmap = std::make_unique<BMFast>();
    CloneBMFast(*Plot.bitmap, *state.plotBitmap);
  }
  state.objectSet = ChartEdit.mainSet;
}

// Puts back what SaveChartView stored. The state gives up its bitmap here, so a second restore
// from it would bring back the other values but no bitmap.
void RestoreChartView(ChartViewState& state) {
  ChartPaintArea = state.paintArea;
  ViewZoom = state.zoom;
  ViewOrigin = state.origin;
  MaxZoom = state.maxZoom;
  MinZoom = state.minZoom;
  Plot.smoothing = state.smoothLines;
  WorldLimits = state.limits;
  LocatorClientRect = state.locatorRect;
  ScopeLocatorFlag = state.locatorFlagInverted ? 0 : 1;
  Plot.canvas = state.canvas;
  // With no bitmap in the state the current one stays, so a caller that put in a temporary bitmap
  // has to drop it first, as LeaveLocatorView does.
  if (state.plotBitmap) Plot.bitmap = std::move(state.plotBitmap);
  ChartEdit.mainSet = state.objectSet;
  SetChartViewRect(state.screenView);
  // Written after SetChartViewRect so that the exact saved rectangle stands, whatever that call
  // derives from zoom and origin.
  WorldViewRect = state.worldView;
}

// ---- Hit test ----

namespace {

// Whether the probe can hit anything inside these world bounds: the probes of the
// outline, the nodes and the inside all stay within an object's bounds.
bool ProbeMayHit(const KvChartObject& object, int32_t mode) {
  // Other modes are not known to stay within the bounds, so they go on to the full probe.
  if (mode != 1 && mode != 2 && mode != kProbeInside) return true;
  IRectObj b;
  ChartObjectBounds(object, b);
  // The tolerance is in pixels and the zoom in pixels per world unit, so dividing gives world
  // units; the 1 allows for rounding. With tolerance 3 and zoom 0.5 the margin is 3 / 0.5 + 1 = 7.
  // Inside mode needs no margin.
  const double r = mode == kProbeInside ? 0 : Plot.probeTolerance / ViewZoom + 1;
  const double x = ProbeWorldPoint.x, y = ProbeWorldPoint.y;
  return x >= b.x1 - r && x <= b.x2 + r && y >= b.y1 - r && y <= b.y2 + r;
}

// Draws nothing visible by intent: with Plot.probe on, the wire drawing is run for its effect on
// Plot.hit. The caller must have set probe, probeKind, probePoint and a hit of 0 beforehand.
bool ProbeObject(const KvChartObject& object, int32_t mode) {
  if (!ProbeMayHit(object, mode)) return false;
  DrawChartObjectWire(object);
  return Plot.hit != 0;
}

}  // namespace

// Returns a position from 1, or 0 for no hit or no set. The contour and node indices are cleared
// first, so after a miss they do not keep the result of an earlier test.
int32_t HitTestChartObject(int32_t x, int32_t y, int32_t mode) {
  const ObjSetType* set = MainSet();
  if (!set) return 0;
  MapScreenToWorldXY(x, y, ProbeWorldPoint.x, ProbeWorldPoint.y);
  Plot.probe = 1;
  Plot.probeKind = mode;
  Plot.probePoint = {x, y};
  Plot.hit = 0;
  HitContourIndex = HitNodeIndex = 0;
  int32_t found = 0;
  // The current object gets the first try, so an object already picked wins over others lying at
  // the same point.
  const int32_t current = ChartEdit.currentObject;
  if (current >= 1 && current <= set->count && ProbeObject(set->at(current), mode)) found = current;
  if (!found) {
    for (int32_t k = 0; k < set->count && !found; ++k) {
      // With three objects, inside mode goes 3, 2, 1, from the top of the drawing order down; the
      // other modes go 1, 2, 3. The current object is skipped since it was already tried.
      const int32_t i = mode == kProbeInside ? set->count - k : k + 1;
      if (i != current && ProbeObject(set->at(i), mode)) found = i;
    }
  }
  // Probe mode must end here, or later wire drawing would still be treated as a probe.
  Plot.probe = 0;
  return found;
}

// The kind is tested only on the object that was hit: one of another kind in front gives null, and
// the search does not go on behind it. The pointer stays owned by the set.
KvChartObject* HitTestChartObjectKind(int32_t x, int32_t y, int32_t mode, int32_t& position, uint32_t kind) {
  position = HitTestChartObject(x, y, mode);
  if (position == 0) return nullptr;
  KvChartObject& o = MainSet()->at(position);
  return o.attr.kind == kind ? &o : nullptr;
}

TPolyObj* HitTestPoly(int32_t x, int32_t y, int32_t mode, int32_t& position) {
  KvChartObject* o = HitTestChartObjectKind(x, y, mode, position, kKindPoly);
  return o ? o->poly.get() : nullptr;
}

// ---- Selection frame ----

int32_t HandleTolerance() { return Plot.probeTolerance; }

// Rebuilds the frame from the bounds of the selected objects and then places the handles. With an
// empty selection, or a first entry outside the set, the previous frame stays. The pivot keeps its
// world position; CentrePivot moves it.
void UpdateSelectionFrame() {
  const ObjSetType* set = MainSet();
  const IArrayObj* sel = ChartEdit.selection.get();
  if (!set || !sel || sel->count == 0) return;
  const int32_t firstPos = sel->values[1];
  if (firstPos < 1 || firstPos > set->count) return;
  IRectObj screen, world;
  // The mapping to the screen keeps the order of coordinates, so the union of the
  // objects' screen bounds is the extremes of their world bounds mapped once: mapping
  // each of thousands of selected objects was a share of every whole-chart action.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool first = true;
  for (int32_t i = 1; i <= sel->count; ++i) {
    const int32_t p = sel->values[size_t(i)];
    if (p < 1 || p > set->count) continue;
    IRectObj w;
    ChartObjectBounds(set->at(p), w);
    const int32_t x1 = std::min(w.x1, w.x2), x2 = std::max(w.x1, w.x2);
    const int32_t y1 = std::min(w.y1, w.y2), y2 = std::max(w.y1, w.y2);
    if (first) {
      world = w;
      UpdateIRectSize(world);
      left = x1, top = y1, right = x2, bottom = y2;
      first = false;
    } else {
      ExtendIRectToPoint(world, {w.x1, w.y1});
      ExtendIRectToPoint(world, {w.x2, w.y2});
      left = std::min(left, x1), top = std::min(top, y1), right = std::max(right, x2), bottom = std::max(bottom, y2);
    }
  }
  IRectObj extremes;
  extremes.x1 = left, extremes.y1 = top, extremes.x2 = right, extremes.y2 = bottom;
  MapIRectToScreen(extremes, screen);
  NormalizeIRect(screen);
  SelectionFrame.worldUnion = world;
  // Taken before the widening below, so the world frame follows the real extent of the selection
  // while the handles sit on the wider screen frame.
  MapIRectToWorldSorted(screen, SelectionFrame.worldFrame);
  const int32_t t = HandleTolerance();
  const int32_t width = screen.width, height = screen.height;
  // Widened only: for widths just below the limit the step would come out negative.
  if (width < 6 * t + 5 && 6 * t + 1 - width > 0) {
    const int32_t d = (6 * t + 1 - width) / 2;
    screen.x1 = CheckedSub(screen.x1, d);
    screen.x2 = CheckedAdd(screen.x2, d);
  }
  if (height < 3 * t + 2 && 6 * t + 1 - height > 0) {
    const int32_t d = (6 * t + 1 - height) / 2;
    screen.y1 = CheckedSub(screen.y1, d);
    screen.y2 = CheckedAdd(screen.y2, d);
  }
  // Width and height are stored fields, so they have to be renewed after the edges have moved.
  UpdateIRectSize(screen);
  SelectionFrame.screenFrame = screen;
  PlaceSelectionHandles();
}

// Centres a square on the point, reaching one tolerance to each side. A number outside the array
// is ignored, as is a call before the handle array exists.
void PlaceHandleRect(int32_t x, int32_t y, int32_t n) {
  if (!HandleRects || n < 0 || n >= kHandleRectCount) return;
  const int32_t t = HandleTolerance();
  InitIRect((*HandleRects)[size_t(n)], CheckedSub(x, t), CheckedSub(y, t), CheckedAdd(x, t), CheckedAdd(y, t));
}

// Handle 0 is the pivot. The others run clockwise from the top left: odd numbers are corners, even
// numbers the middles of the edges. ScaleSelection and DrawRotateHandle depend on this numbering.
void PlaceSelectionHandles() {
  const IRectObj& f = SelectionFrame.screenFrame;
  MapWorldToScreen(SelectionFrame.pivot, SelectionFrame.pivotScreen);
  PlaceHandleRect(SelectionFrame.pivotScreen.x, SelectionFrame.pivotScreen.y, 0);
  // Summed in 64 bits, since two large coordinates can pass the 32-bit range before the halving.
  const auto mx = int32_t((int64_t{f.x1} + f.x2) / 2), my = int32_t((int64_t{f.y1} + f.y2) / 2);
  PlaceHandleRect(f.x1, f.y1, 1);
  PlaceHandleRect(f.x2, f.y1, 3);
  PlaceHandleRect(f.x2, f.y2, 5);
  PlaceHandleRect(f.x1, f.y2, 7);
  PlaceHandleRect(mx, f.y1, 2);
  PlaceHandleRect(mx, f.y2, 6);
  PlaceHandleRect(f.x1, my, 8);
  PlaceHandleRect(f.x2, my, 4);
}

void SetPivotPoint(IPoint p) {
  SelectionFrame.pivot = p;
  MapWorldToScreen(p, SelectionFrame.pivotScreen);
  PlaceHandleRect(SelectionFrame.pivotScreen.x, SelectionFrame.pivotScreen.y, 0);
}

// Maps the unchanged world pivot again, for use after zoom or origin has changed.
void UpdatePivotHandle() { SetPivotPoint(SelectionFrame.pivot); }

// Works from the stored world frame, so UpdateSelectionFrame has to run first if the selection has
// changed.
void CentrePivot() {
  const IRectObj& w = SelectionFrame.worldFrame;
  IPoint mid;
  GetMidPoint({w.x1, w.y1}, {w.x2, w.y2}, mid);
  SetPivotPoint(mid);
}

// ---- Handle drawing ----

namespace {

bool HandleVisible(const IRectObj& r) {
  IRectObj view;
  InitIRectFromRect(ScreenViewRect, view);
  return IsIRectOverlapping(r, view);
}

}  // namespace

// Draws a double-headed arrow, built flat around the handle's centre and then turned. It checks
// neither the number nor the visibility; DrawSelectionHandle does both before calling.
void DrawRotateHandle(int32_t n) {
  if (!HandleRects) return;
  const IRectObj& r = (*HandleRects)[size_t(n)];
  IPoint c;
  GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, c);
  // With tolerance 3 the tips lie 6 pixels either side of the centre and the barbs start 2 pixels
  // back from each tip.
  const int32_t t = HandleTolerance(), l = 2 * t, h = t - 1;
  double angle = 0;
  // Corner arrows are turned by 45 degrees, those of the side edges by 90; the arrows of handles 2
  // and 6 stay horizontal.
  if (n == 1 || n == 5) angle = -std::numbers::pi / 4;
  if (n == 3 || n == 7) angle = std::numbers::pi / 4;
  if (n == 4 || n == 8) angle = std::numbers::pi / 2;
  IPoint pts[6] = {{c.x + l, c.y},     {c.x - l, c.y},     {c.x + l - h, c.y - h},
                   {c.x + l - h, c.y + h}, {c.x - l + h, c.y + h}, {c.x - l + h, c.y - h}};
  for (IPoint& p : pts) RotatePointAbout(p, c, std::sin(angle), std::cos(angle));
  PlotSegment(c, pts[0]);
  PlotSegment(c, pts[1]);
  PlotSegment(pts[0], pts[2]);
  PlotSegment(pts[0], pts[3]);
  PlotSegment(pts[1], pts[4]);
  PlotSegment(pts[1], pts[5]);
}

void DrawPivotHandle() {
  if (!HandleRects) return;
  const IRectObj& r = (*HandleRects)[0];
  if (!HandleVisible(r)) return;
  DrawEllipseOutline(r.x1, r.y1, r.x2 + 1, r.y2 + 1);
  IPoint c;
  GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, c);
  if (Plot.writePixel) Plot.writePixel(c.x, c.y, SelectionHandleColor);
}

// Drawn in xor mode, so a second call with the same rectangles takes the handle off again. Erase
// with the old rectangles before moving the frame.
void DrawSelectionHandle(int32_t n) {
  if (!HandleRects || n < 0 || n > 8) return;
  const IRectObj& r = (*HandleRects)[size_t(n)];
  if (!HandleVisible(r)) return;
  // The early returns stand above this push, so it is always matched by the pop at the end.
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotColor(SelectionHandleColor);
  // The pivot shows only in handle mode 1, the one with the rotation arrows; other modes fill
  // plain squares.
  if (n == 0) {
    if (HandleMode == 1) DrawPivotHandle();
  } else if (HandleMode == 1) {
    DrawRotateHandle(n);
  } else {
    FillIRectByLines(r);
  }
  PopPlotState();
}

void DrawAllSelectionHandles() {
  if (HandleMode == 1) DrawSelectionHandle(0);
  for (int32_t n : {1, 3, 5, 7, 2, 6, 8, 4}) DrawSelectionHandle(n);
}

void DrawSelectionHandles() {
  if (ChartEdit.selection && ChartEdit.selection->count > 0) DrawAllSelectionHandles();
}

// ---- Selection transforms ----

namespace {

// Calls f on each valid selected position in selection order. A position listed twice would be
// handled twice, and f must not add or remove objects or change the selection while this runs.
template <typename F>
void ForEachSelected(F f) {
  ObjSetType* set = MainSet();
  const IArrayObj* sel = ChartEdit.selection.get();
  if (!set || !sel) return;
  for (int32_t i = 1; i <= sel->count; ++i) {
    const int32_t p = sel->values[size_t(i)];
    if (p >= 1 && p <= set->count) f(set->at(p));
  }
}

void MarkModified() {
  if (MainSet()) MainSet()->modified = 1;
}

}  // namespace

// Flags in the vector are indexed by position, so slot 0 is unused; a position past its end counts
// as not flagged and is drawn. Repeating the call with the same flags erases the marks.
void DrawSelectionXor(const std::vector<uint8_t>* drawn) {
  PushPlotState();
  SetPlotPenMode(pmXor);
  const ObjSetType* set = MainSet();
  const IArrayObj* sel = ChartEdit.selection.get();
  for (int32_t i = 1; set && sel && i <= sel->count; ++i) {
    const int32_t p = sel->values[size_t(i)];
    if (p < 1 || p > set->count || (drawn && size_t(p) < drawn->size() && (*drawn)[size_t(p)])) continue;
    DrawChartObjectXor(set->at(p), 1);
  }
  PopPlotState();
}

void DrawSelectionWire() {
  ForEachSelected([](KvChartObject& o) { DrawChartObjectWire(o); });
}

// The pivot travels with the objects, and its handle is placed anew; the other handles wait for
// UpdateSelectionFrame.
void MoveSelection(int32_t dx, int32_t dy) {
  ForEachSelected([&](KvChartObject& o) { MoveChartObject(o, dx, dy); });
  SetPivotPoint({CheckedAdd(SelectionFrame.pivot.x, dx), CheckedAdd(SelectionFrame.pivot.y, dy)});
  MarkModified();
}

void RotateSelection(IPoint centre, double s, double c) {
  ForEachSelected([&](KvChartObject& o) { RotateChartObject(o, centre, s, c); });
  MarkModified();
}

void SkewSelection(IPoint point, uint8_t handle, double r1, double r2) {
  ForEachSelected([&](KvChartObject& o) { SkewChartObject(o, point, handle, r1, r2); });
  MarkModified();
}

// Derives factors from the two frames and scales about a fixed point: the side or corner opposite
// the dragged handle, or the centre when keepCentre is set. Both frames need up-to-date width and
// height fields.
void ScaleSelection(const IRectObj& oldFrame, const IRectObj& newFrame, int32_t handle, bool keepCentre) {
  const IRectObj& f = oldFrame;
  const double w = f.width, h = f.height, bigW = newFrame.width, bigH = newFrame.height;
  const double mx = double((int64_t{f.x1} + f.x2) / 2), my = double((int64_t{f.y1} + f.y2) / 2);
  // A frame without extent on an axis gives factor 1, which avoids dividing by zero.
  const double rw = w != 0 ? bigW / w : 1, rh = h != 0 ? bigH / h : 1;
  double fx = 0, fy = 0, sx = 1, sy = 1;
  switch (handle) {
    // Corner handles use the width ratio for both axes, which keeps proportions. For handle 5, a
    // width going from 100 to 150 scales x and y by 1.5 about the top left corner.
    case 1: fx = keepCentre ? mx : f.x2; fy = keepCentre ? my : f.y2; sx = sy = rw; break;
    // Edge handles scale a single axis; the other factor stays 1, so the fixed coordinate on that
    // axis has no effect.
    case 2: fx = f.x1; fy = keepCentre ? my : f.y2; sy = rh; break;
    case 3: fx = keepCentre ? mx : f.x1; fy = keepCentre ? my : f.y2; sx = sy = rw; break;
    case 4: fx = keepCentre ? mx : f.x1; fy = f.y1; sx = rw; break;
    case 5: fx = keepCentre ? mx : f.x1; fy = keepCentre ? my : f.y1; sx = sy = rw; break;
    case 6: fx = f.x1; fy = keepCentre ? my : f.y1; sy = rh; break;
    case 7: fx = keepCentre ? mx : f.x2; fy = keepCentre ? my : f.y1; sx = sy = rw; break;
    case 8: fx = keepCentre ? mx : f.x2; fy = f.y1; sx = rw; break;
    default: break;
  }
  // Limits the growth of one step to a hundredfold.
  sx = std::min(sx, 100.0);
  sy = std::min(sy, 100.0);
  ForEachSelected([&](KvChartObject& o) { ScaleChartObject(o, fx, fy, sx, sy); });
  MarkModified();
  SelectionFrame.lastScaledHandle = handle;
}

void DeleteSelectedObjects() {
  ObjSetType* set = MainSet();
  IArrayObj* sel = ChartEdit.selection.get();
  if (!set || !sel) return;
  // One pass over the set: a search of the selection and a shift of the set for each
  // object took seconds for a chart of many thousand objects all selected.
  std::vector<uint8_t> gone(size_t(set->count) + 1, 0);
  bool any = false;
  for (int32_t i = 1; i <= sel->count; ++i) {
    const int32_t p = sel->values[size_t(i)];
    if (p >= 1 && p <= set->count) gone[size_t(p)] = 1, any = true;
  }
  if (any) {
    // Item i is position i + 1. Survivors slide down in order: deleting 2 and 3 of four leaves
    // item 0 in place and moves item 3 to slot 1, and the resize cuts the rest. The test on kept
    // avoids moving an item onto itself.
    size_t kept = 0;
    for (size_t i = 0; i < set->items.size(); ++i)
      if (!gone[i + 1]) {
        if (kept != i) set->items[kept] = std::move(set->items[i]);
        ++kept;
      }
    set->items.resize(kept);
    set->count = int32_t(kept);
    set->modified = 1;
  }
  ClearIArray(*sel);
}

// Appends clones to the end of the set and makes them the new selection, so the next transform
// acts on the copies and leaves the originals alone. No offset is applied here.
void DuplicateSelection() {
  ObjSetType* set = MainSet();
  IArrayObj* sel = ChartEdit.selection.get();
  if (!set || !sel || !ChartEdit.newObjects) return;
  ChartEdit.duplicated = 1;
  ClearIArray(*ChartEdit.newObjects);
  for (int32_t i = 1; i <= sel->count; ++i) {
    const int32_t p = sel->values[size_t(i)];
    if (p < 1 || p > set->count) continue;
    auto copy = CloneChartObject(set->at(p));
    // After a push the count is the position of the new object. A full set refuses the clone,
    // which is then destroyed and not listed.
    if (ObjSetPush(*set, copy)) PushIArray(*ChartEdit.newObjects, set->count);
  }
  ChartEdit.newListValid = 1;
  CopyIArray(*sel, *ChartEdit.newObjects);
  // Tested after the selection was replaced, so it counts the copies; with several of them the
  // current object stays as it was.
  if (sel->count == 1) {
    ChartEdit.currentObject = sel->values[1];
    KvChartObject& o = set->at(ChartEdit.currentObject);
    ChartEdit.currentFigure = o.attr.kind == kKindPoly ? o.poly.get() : nullptr;
  }
}

}  // namespace kv
