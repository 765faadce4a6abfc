#pragma once
// The locator: a small overview of the whole chart (its scope, across the box's width)
// with a frame around the part the main view shows. The overview is rendered once into
// a cache and reused until the owner marks it stale.
#include <cstdint>
#include <memory>

#include "kv/chart/view/ChartView.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/IRect.h"

namespace kv {

class TCanvas;

// The paint box the locator draws into, described by its owner (the chart editor or
// the main window).
struct LocatorBoxRef {
  TCanvas* canvas = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

struct LocatorState {
  const LocatorBoxRef* box = nullptr;
  uint8_t paintingEnabled = 0;
  std::unique_ptr<BMFast> cache;
  uint8_t cacheStale = 1;
  ChartViewState savedView;
  IRectObj paintArea;
  IPoint worldCentre;
  int32_t worldWidth = 0;
  double zoom = 0;
  int32_t renders = 0;  // how often the overview was rendered
};

extern LocatorState Locator;

void SetLocatorBox(const LocatorBoxRef* box);
// The world rectangle the overview spans: the scope, or the world limits without one.
TRect LocatorWorld();
void EnterLocatorView(IRectObj& visible);
void LeaveLocatorView();
void PaintLocator();
// Where a frame dragged in the locator box (box pixels) takes the view: its centre, and
// the zoom that fits its width into the visible width, at most ten times the zoom in force
// and within the zoom limits; a frame too narrow to measure keeps the zoom.
struct LocatorZoomTarget {
  IPoint centre;
  double zoom = 0;
};
LocatorZoomTarget LocatorZoomFor(const IRectObj& boxFrame);
void CreateLocatorCache();
void FreeLocatorCache();
void MarkLocatorStale();
void EnableLocator();
void DisableLocator();

}  // namespace kv
