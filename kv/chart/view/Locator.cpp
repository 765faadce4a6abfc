/*
 * Paints a small picture of the whole chart with a frame around the visible part, and turns a
 * frame dragged in it into a target for the main view. Both borrow the global view state:
 * EnterLocatorView swaps in the box's bitmap, zoom and origin, LeaveLocatorView puts the chart's
 * back. There is one saved state, so the two calls must come in pairs and cannot be nested. The
 * chart picture is cached and rendered again when marked stale or when the box size changes.
 */
#include "kv/chart/view/Locator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

LocatorState Locator;

namespace {

constexpr int32_t kFrameOuter = 0x000000;
constexpr int32_t kFrameInner = 0xFFFFFF;
constexpr int32_t kFrameInnerSmall = 0x00FFFF;  // yellow: red and green full

// PaintLocator and CreateLocatorCache rest on this test; EnterLocatorView follows the box pointer
// without it.
bool HasBox() { return Locator.box && Locator.box->canvas && Locator.box->width > 0 && Locator.box->height > 0; }

// The overview drawn straight onto the canvas: the cache takes it from there.
void GrabCanvas(BMFast& target) {
  const TCanvas& c = *Locator.box->canvas;
  for (int32_t y = 0; y < target.height; ++y)
    for (int32_t x = 0; x < target.width; ++x) SetBMFastPixel(target, x, y, c.Pixel(x, y));
}

}  // namespace

// Only the pointer is kept, so the owner's record must live until another box or null is set.
void SetLocatorBox(const LocatorBoxRef* box) { Locator.box = box; }

TRect LocatorWorld() { return ScopeRect.Right > ScopeRect.Left ? ScopeRect : WorldLimits; }

void EnterLocatorView(IRectObj& visible) {
  SaveChartView(Locator.savedView);
  // Read before the zoom and origin change below, while it still describes the main view.
  visible = WorldViewIRect;
  const int32_t w = Locator.box->width, h = Locator.box->height;
  PlotContext.bitmap = std::make_unique<BMFast>();
  InitBMFast(*PlotContext.bitmap, w, h, 4);
  InitIRect(Locator.paintArea, 0, 0, w - 1, h - 1);
  const TRect world = LocatorWorld();
  GetMidPoint({world.Left, world.Top}, {world.Right, world.Bottom}, Locator.worldCentre);
  // The difference is taken in 64 bits and held at INT32_MAX, because a scope reaching far to both
  // sides could overflow 32 bits.
  Locator.worldWidth = int32_t((int64_t{world.Right} - world.Left) > INT32_MAX ? INT32_MAX : int64_t{world.Right} - world.Left);
  Locator.zoom = Locator.worldWidth > 0 ? double(w) / Locator.worldWidth : ViewZoom;
  ViewOrigin = Locator.worldCentre;
  ViewZoom = Locator.zoom;
  ChartPaintArea = Locator.paintArea;
  SetChartViewRect({0, 0, w - 1, h - 1});
  PlotContext.canvas = Locator.box->canvas;
}

void LeaveLocatorView() {
  // Dropped first because RestoreChartView leaves the current bitmap in place when none was saved.
  PlotContext.bitmap.reset();
  RestoreChartView(Locator.savedView);
  SetChartViewRect({ChartPaintArea.x1, ChartPaintArea.y1, ChartPaintArea.x2, ChartPaintArea.y2});
}

// Enters the locator view just long enough to map the frame to world units; by the time the zoom
// is worked out, ViewZoom is the main view's again. A box must be set.
LocatorZoomTarget LocatorZoomFor(const IRectObj& boxFrame) {
  LocatorZoomTarget t{{}, ViewZoom};
  IRectObj visible, world;
  EnterLocatorView(visible);
  MapIRectToWorldSorted(boxFrame, world);
  LeaveLocatorView();
  GetMidPoint({world.x1, world.y1}, {world.x2, world.y2}, t.centre);
  const double width = double(int64_t{world.x2} - world.x1);
  if (std::abs(int64_t{boxFrame.x2} - boxFrame.x1) < 2 || width < 2) return t;
  const double seen = std::abs(double(int64_t{visible.x2} - visible.x1)) + 1;
  // With zoom 0.5, a visible width of 1000 and a frame 200 units wide, this gives 0.5 * 1000 / 200
  // = 2.5, below the cap of 5.
  double z = std::min(ViewZoom * seen / width, 10 * ViewZoom);
  ClampViewScale(z);
  t.zoom = z;
  return t;
}

// Works in two ways: with ScopeLocatorFlag set it draws straight on the canvas, otherwise into the
// bitmap, which is copied to the canvas at the end.
void PaintLocator() {
  if (!HasBox() || !Locator.paintingEnabled || !ChartEdit.mainSet) return;
  PushPlotState();
  IRectObj visible;
  EnterLocatorView(visible);
  const bool fast = ScopeLocatorFlag != 0;
  const bool fits = Locator.cache && Locator.cache->width == PlotContext.bitmap->width &&
                    Locator.cache->height == PlotContext.bitmap->height;
  if (Locator.cacheStale || !fits) {
    if (!fits) {
      Locator.cache = std::make_unique<BMFast>();
      InitBMFast(*Locator.cache, Locator.box->width, Locator.box->height, 4);
    }
    DrawingBreak = 0;
    SetPlotTarget(fast ? 0 : 1);
    SetPlotPenMode(pmCopy);
    if (fast) {
      TCanvas& c = *Locator.box->canvas;
      for (int32_t y = 0; y < Locator.box->height; ++y)
        for (int32_t x = 0; x < Locator.box->width; ++x) c.SetPixel(x, y, ChartBackColor);
    }
    // The cache is filled before the frame is drawn, so it holds the chart alone and the frame can
    // move without another render.
    ObjSetRender(*ChartEdit.mainSet);
    if (fast)
      GrabCanvas(*Locator.cache);
    else
      CopyBMFastPixels(*Locator.cache, *PlotContext.bitmap);
    Locator.cacheStale = 0;
    ++Locator.renders;
  } else if (fast) {
    Locator.box->canvas->DrawBitmap(*Locator.cache, 0, 0, Locator.cache->width, Locator.cache->height, 0, 0);
    SetPlotTargetMode(0);
  } else {
    CopyBMFastPixels(*PlotContext.bitmap, *Locator.cache);
    SetPlotTargetMode(1);
  }
  SetPlotPenMode(pmCopy);
  SetPlotPenWidth(1, 0);
  SetPlotLinePattern(-1, 0);
  IRectObj s;
  bool small = false;
  MapIRectToScreenMin(visible, s, small);
  SetPlotColor(kFrameOuter);
  PlotRectXY(s.x1, s.y1, s.x2, s.y2);
  SetPlotColor(small ? kFrameInnerSmall : kFrameInner);
  PlotRectXY(s.x1 + 1, s.y1 + 1, s.x2 - 1, s.y2 - 1);
  if (!fast) {
    BlitPlotBitmap(0, 0);
    SetPlotTargetMode(0);
  }
  LeaveLocatorView();
  PopPlotState();
}

// Leaves painting off, even when a cache is already there; EnableLocator has to follow before
// PaintLocator draws.
void CreateLocatorCache() {
  Locator.paintingEnabled = 0;
  if (Locator.cache || !HasBox()) return;
  Locator.cache = std::make_unique<BMFast>();
  InitBMFast(*Locator.cache, Locator.box->width, Locator.box->height, 4);
  Locator.cacheStale = 1;
}

void FreeLocatorCache() { Locator.cache.reset(); }

void MarkLocatorStale() { Locator.cacheStale = 1; }

void EnableLocator() { Locator.paintingEnabled = 1; }

void DisableLocator() { Locator.paintingEnabled = 0; }

}  // namespace kv
