/*
 * Paces animation frames, averages their duration and converts between slider positions and zooms
 * on a logarithmic scale. Both conversions divide the slider by the same span, max - min + 1. They
 * invert each other up to rounding and clamping, so a change to one needs its match in the other.
 */
#include "kv/mainwindow/FrameClock.h"

#include <algorithm>
#include <cmath>

#include "kv/foundation/Checked.h"

namespace kv {

bool FrameClock::Pass(double nowMs, bool queueEmpty) {
  const bool due = nowMs - previousPassMs > kFrameIntervalMs && queueEmpty;
  previousPassMs = nowMs;
  return due;
}

void FrameClock::CountFrame(double nowMs) {
  frameCounter += 1;
  if (frameCounter > 100) {
    averageFrameMs = std::clamp((nowMs - measureStartMs) / frameCounter, 1.0, 100.0);
    Restart(nowMs);
  }
}

void FrameClock::Restart(double nowMs) {
  measureStartMs = nowMs;
  frameCounter = 0;
}

double SliderPositionToZoom(int32_t position, int32_t min, int32_t max, double zmin, double zmax) {
  if (!(zmin > 0) || !(zmax > 0) || zmin == zmax) return zmax;
  const double r = zmax / zmin;
  const double s = double(position) / (double(max) - min + 1);
  return zmax + (zmin - zmax) * (r - std::pow(r, 1 - s)) / r;
}

int32_t ZoomToSliderPosition(double zoom, int32_t min, int32_t max, double zmin, double zmax) {
  const double span = double(max) - min + 1;
  // Equal limits leave one zoom only: the slider sits in the middle.
  if (!(zmin > 0) || !(zmax > 0) || zmin == zmax) return RoundClampInt32(min + (double(max) - min) / 2);
  const double t = (zoom - zmax) / (zmin - zmax);
  // With limits 0.25 and 1 and a span of 100, zoom 0.625 gives u = 0.5, then s = |log 0.5 / log 4|
  // = 0.5 and position 50.
  double u = 1 - t;
  if (u < zmin) u = zmin;
  const double r = zmax / zmin;
  const double s = std::fabs(std::log(u) / std::log(r));
  return std::clamp(RoundClampInt32(s * span), min, max);
}

}  // namespace kv
