/*
 * Turns paths into short segments and sends each to one of three ends: the plotter, the recording
 * buffers or Probe. PlotSegment chooses between drawing and probing, while PlotPathPoint and
 * PlotPathSegment look at the recording flags first. World curves are mapped to the screen,
 * reduced to end points and control offsets, and sampled by CurvePoint at steps that StepFor
 * derives from the control polygon's length. The current point, the probe's settings and its
 * results live in the shared PlotContext, so a caller sets up the probe and clears its old results
 * before it walks a path.
 */
#include "kv/graphics/PlotPaths.h"

#include <algorithm>
#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

int32_t TangentLineColor = 0x8080F0;
int32_t ControlHandleColor = 0x7070F0;
int32_t NodeMarkerColor = 0x00FF00;
int32_t NeighbourHandleColor = 0xFFA0FF;
std::unique_ptr<std::array<IRectObj, kHandleRectCount>> HandleRects;
int32_t HandleMode = 2;
std::unique_ptr<IRectObj> PageFrame;

namespace {

PlotContextRec& Plot = PlotContext;

// Kinds 1 and 2 test for a hit and report the segment's end p2, not the nearest point; a later hit
// replaces an earlier one. Kind 3 gathers the extremes of distance and offset from the reference,
// measured at p1, so the last end of an open path is not counted. Kind 4 looks for the point at a
// given path length and ignores what follows the hit.
void Probe(IPoint p1, IPoint p2) {
  switch (Plot.probeKind) {
    case 1:
      if (CalcPointSegmentDistance(Plot.probePoint.x, Plot.probePoint.y, p1.x, p1.y, p2.x, p2.y) < Plot.probeTolerance) {
        Plot.hit = 1;
        Plot.hitPoint = p2;
      }
      break;
    case 2:
      if (std::abs(int64_t{p2.x} - Plot.probePoint.x) < Plot.probeTolerance &&
          std::abs(int64_t{p2.y} - Plot.probePoint.y) < Plot.probeTolerance) {
        Plot.hit = 1;
        Plot.hitPoint = p2;
      }
      break;
    case 3: {
      const int32_t d = CalcXYDistance(Plot.reference.x, Plot.reference.y, p1.x, p1.y);
      GradientState.nearest = std::min(GradientState.nearest, d);
      GradientState.farthest = std::max(GradientState.farthest, d);
      const int32_t ox = CheckedSub(p1.x, Plot.reference.x), oy = CheckedSub(p1.y, Plot.reference.y);
      Plot.minDx = std::min(Plot.minDx, ox);
      Plot.maxDx = std::max(Plot.maxDx, ox);
      Plot.minDy = std::min(Plot.minDy, oy);
      Plot.maxDy = std::max(Plot.maxDy, oy);
      Plot.hitPoint = Plot.reference;
      break;
    }
    case 4: {
      if (Plot.hit) break;
      const double g = CalcPointDistanceReal(p1, p2);
      Plot.pathLength += g;
      // The wanted length travels in probePoint.x. With a target of 12 and two segments of 10, the
      // second brings pathLength to 20 and the point lies at (12 - 10) / 10 = 0.2 of it; hitLength
      // keeps 20, the length up to that segment's end.
      const double target = Plot.probePoint.x;
      if (target <= Plot.pathLength) {
        Plot.hit = 1;
        Plot.hitLength = Plot.pathLength;
        if (g > 0)
          InterpolatePoint(p1, p2, Plot.hitPoint, (target - (Plot.pathLength - g)) / g);
        else
          Plot.hitPoint = p1;
      }
      break;
    }
    default: break;
  }
}

// The cubic through P0 and P3 with C1 = P0 + a and C2 = P3 + c, each coordinate rounded.
IPoint CurvePoint(IPoint p0, IPoint p3, IPoint a, IPoint c, double t) {
  const double s = 1 - t;
  // The chord's point q0 + t * d plus two terms that vanish at t = 0 and t = 1, so both ends come
  // out exactly. From 0 to 100 with av = 40 and cv = 0, t = 0.5 gives 50 + 0.375 * 40 = 65.
  auto axis = [t, s](double q0, double q3, double av, double cv) {
    const double d = q3 - q0;
    return RoundNearToInt32(q0 + t * d + t * (1 - t * t) * (2 * cv - av + d) + s * (1 - s * s) * (2 * av - cv - d));
  };
  return {axis(p0.x, p3.x, a.x, c.x), axis(p0.y, p3.y, a.y, c.y)};
}

// A step that is no positive number, or so small that a curve would take millions of
// passes, is raised: sampling never stalls whatever the length or the settings.
constexpr double kLeastCurveStep = 1.0 / 65536;

double MinimumStep() { return Plot.minCurveStep > kLeastCurveStep ? Plot.minCurveStep : kLeastCurveStep; }

double UsableLength(double length) { return length > 0 ? length : 1; }

// perLength is the spacing in pixels: 5 over a length of 500 gives 0.01, about 100 passes. Screen
// input replaces this with 2 pixels, 0.004, and passes over the minimum. A NaN must be caught
// before the clamp, which would let it through, and t would then never reach 1.
double StepFor(double perLength, double length, bool screenInput, double minimum) {
  double step = std::max(perLength / length, minimum);
  if (screenInput) step = 2 / length;
  return std::clamp(std::isnan(step) ? 1.0 : step, kLeastCurveStep, 1.0);
}

}  // namespace

void PlotSegment(IPoint p1, IPoint p2) {
  if (Plot.probe)
    Probe(p1, p2);
  else
    PlotLine(p1.x, p1.y, p2.x, p2.y);
}

void PlotMoveTo(IPoint p) { Plot.current = p; }

void PlotMoveToXY(int32_t x, int32_t y) { Plot.current = {x, y}; }

void PlotLineTo(IPoint p) {
  PlotSegment(Plot.current, p);
  Plot.current = p;
}

void PlotLineToXY(int32_t x, int32_t y) { PlotLineTo({x, y}); }

// The two recordings are independent and can both take the point; points past the buffer's
// capacity are dropped. While RecordingActive is set nothing is drawn and the current point stays
// where it was.
void PlotPathPoint(IPoint p) {
  if (PointRecording && PointCount >= 0 && PointCount < kPointBufferCapacity && size_t(PointCount) < PointBuffer.size())
    PointBuffer[size_t(PointCount++)] = p;
  if (FrameRecording && RecordFrame) AddFramePoint(*RecordFrame, p);
  if (!RecordingActive) PlotLineTo(p);
}

// Recording keeps only p2, so the path's first point must have been recorded by the caller.
void PlotPathSegment(IPoint p1, IPoint p2) {
  if (RecordingActive)
    PlotPathPoint(p2);
  else
    PlotSegment(p1, p2);
}

void PlotRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  PlotMoveToXY(x1, y1);
  PlotLineToXY(x2, y1);
  PlotLineToXY(x2, y2);
  PlotLineToXY(x1, y2);
  PlotLineToXY(x1, y1);
}

void PlotIRect(const IRectObj& rect) { PlotRectXY(rect.x1, rect.y1, rect.x2, rect.y2); }

int32_t CalcControlPolygonLength(IPoint p0, IPoint c1, IPoint c2, IPoint p3) {
  return CheckedAdd(CheckedAdd(CalcPointDistance(p0, c1), CalcPointDistance(c1, c2)), CalcPointDistance(c2, p3));
}

void PlotBezierCurve(IPoint p0, IPoint p3, IPoint a, IPoint c, double length) {
  length = UsableLength(length);
  const double minimum = MinimumStep();
  const double normal = StepFor(5, length, false, minimum);
  double step = StepFor(5, length, Plot.screenInput, minimum);
  double t = std::min(step, 1.0);
  IPoint previous = p0;
  bool fine = false;
  // A point out of range ends the curve; an error that was waiting before it, such as a
  // file that could not be opened, must not cut every curve after its first step.
  const bool erred = HasPendingError();
  for (;;) {
    // Read before t moves on, so that the pass at t = 1, where CurvePoint gives p3 itself, is
    // still made, and made once.
    const bool last = t >= 1;
    const IPoint q = CurvePoint(p0, p3, a, c, t);
    IPoint s1 = previous, s2 = q;
    const bool visible = ClipSegmentToIRect(ScreenClipRect, s1, s2);
    // The clip also sets the steps: under another clip the curve is sampled otherwise.
    LogPlotStepEnds(previous, q);
    if (!(q == previous)) {
      PlotPathSegment(s1, s2);
      previous = q;
    }
    // A hidden piece sets the step to the minimum, and the first visible slanting piece sets it to
    // the normal one; pieces along an axis leave it alone. The flag only tells that the normal
    // step is in force, so that it is not set again.
    if (visible && s1.x != s2.x && s1.y != s2.y && !fine) {
      fine = true;
      step = normal;
    } else if (!visible) {
      fine = false;
      step = minimum;
    }
    t = std::min(t + step, 1.0);
    if (last || (!erred && HasPendingError())) break;
  }
  if (previous == p3 || (!erred && HasPendingError())) return;
  if (RecordingActive)
    PlotPathPoint(p3);
  else
    PlotSegment(previous, p3);
}

void PlotScreenBezier(IPoint p0, IPoint c1, IPoint c2, IPoint p3, bool straight) {
  if (straight || (c1 == p0 && c2 == p3)) {
    PlotPathSegment(p0, p3);
    return;
  }
  const IPoint a{CheckedSub(c1.x, p0.x), CheckedSub(c1.y, p0.y)};
  const IPoint c{CheckedSub(c2.x, p3.x), CheckedSub(c2.y, p3.y)};
  PlotBezierCurve(p0, p3, a, c, std::max(CalcControlPolygonLength(p0, c1, c2, p3), 1));
}

void PlotWorldBezier(IPoint p0, IPoint c1, IPoint c2, IPoint p3, bool straight) {
  IPoint s0, s1, s2, s3;
  MapWorldToScreen(p0, s0);
  MapWorldToScreen(c1, s1);
  MapWorldToScreen(c2, s2);
  MapWorldToScreen(p3, s3);
  PlotScreenBezier(s0, s1, s2, s3, straight);
}

// Gives the last distinct sample before the parameter passes locatorT, without interpolating. With
// steps of 0.1 and locatorT 0.35, the sample at 0.4 is the first past it and the point at 0.3 is
// returned. A locatorT of 1 or more, or a curve within one pixel, leaves located at 0.
void FindBezierParameterPoint(IPoint p0, IPoint p3, IPoint a, IPoint c, double length) {
  length = UsableLength(length);
  const double step = StepFor(8, length, false, MinimumStep());
  double t = step;
  IPoint previous = p0;
  Plot.located = 0;
  for (;;) {
    const IPoint q = CurvePoint(p0, p3, a, c, std::min(t, 1.0));
    if (!(q == previous)) {
      Plot.located = t > Plot.locatorT;
      if (Plot.located) {
        Plot.locatedPoint = previous;
        return;
      }
      previous = q;
    }
    if (t >= 1) return;
    t = std::min(t + step, 1.0);
  }
}

void LocateBezierPoint(IPoint p0, IPoint c1, IPoint c2, IPoint p3, bool straight) {
  IPoint s0, s1, s2, s3;
  MapWorldToScreen(p0, s0);
  MapWorldToScreen(c1, s1);
  MapWorldToScreen(c2, s2);
  MapWorldToScreen(p3, s3);
  if (straight) {
    InterpolatePoint(s0, s3, Plot.locatedPoint, Plot.locatorT);
    Plot.located = 1;
    return;
  }
  const IPoint a{CheckedSub(s1.x, s0.x), CheckedSub(s1.y, s0.y)};
  const IPoint c{CheckedSub(s2.x, s3.x), CheckedSub(s2.y, s3.y)};
  FindBezierParameterPoint(s0, s3, a, c, std::max(CalcControlPolygonLength(s0, s1, s2, s3), 1));
}

// t is the parameter at the far end of the nearest chord, not at the nearest point on it; of equal
// distances the first wins. If every sample falls on p0 there is no chord: t and the chord's ends
// stay untouched and the huge starting value is returned.
double FindNearestBezierPoint(IPoint p0, IPoint p3, IPoint a, IPoint c, double length, IPoint probe, double& t,
                              IPoint& segmentStart, IPoint& segmentEnd) {
  length = UsableLength(length);
  const double step = StepFor(5, length, Plot.screenInput, MinimumStep());
  double best = 2147483647.0 * 2147483647.0;
  IPoint previous = p0;
  double u = step;
  const bool erred = HasPendingError();
  for (;;) {
    const double at = std::min(u, 1.0);
    const IPoint q = CurvePoint(p0, p3, a, c, at);
    if (!(q == previous)) {
      const double d = CalcPointSegmentDistance(probe.x, probe.y, previous.x, previous.y, q.x, q.y);
      if (d < best) {
        best = d;
        t = at;
        segmentStart = previous;
        segmentEnd = q;
      }
      previous = q;
    }
    if (at >= 1 || (!erred && HasPendingError())) break;
    u = at + step;
  }
  return best;
}

// Drawing the same square again in xor mode removes it. The pen mode stays changed, so callers
// that need the old one save it, as PlotCurveHandles does.
void PlotXorSquare(IPoint p, int32_t r) {
  SetPlotPenMode(pmXor);
  PlotRectXY(CheckedSub(p.x, r), CheckedSub(p.y, r), CheckedAdd(p.x, r), CheckedAdd(p.y, r));
}

void PlotWorldMarker(IPoint world, int32_t color) {
  const IRectObj& w = WorldViewIRect;
  if (world.x < std::min(w.x1, w.x2) || world.x > std::max(w.x1, w.x2) || world.y < std::min(w.y1, w.y2) ||
      world.y > std::max(w.y1, w.y2))
    return;
  IPoint s;
  MapWorldToScreen(world, s);
  SetPlotColor(color);
  PlotXorSquare(s, Plot.markerSize);
}

void PlotNodeMarker(IPoint world) {
  IPoint s;
  MapWorldToScreen(world, s);
  SetPlotColor(NodeMarkerColor);
  PlotXorSquare(s, Plot.markerSize - 1);
}

void PlotCurveHandles(const std::array<IPoint, 4>& segment, bool previousHandle, bool nextHandle,
                      const std::array<IPoint, 2>& neighbours) {
  PushPlotState();
  SetPlotPenMode(pmXor);
  const int32_t r = Plot.markerSize - 1;
  SetPlotColor(ControlHandleColor);
  PlotXorSquare(segment[1], r);
  PlotXorSquare(segment[2], r);
  SetPlotColor(TangentLineColor);
  PlotSegment(segment[0], segment[1]);
  PlotSegment(segment[2], segment[3]);
  SetPlotColor(NeighbourHandleColor);
  if (nextHandle) {
    PlotXorSquare(neighbours[1], r);
    PlotSegment(segment[3], neighbours[1]);
  }
  if (previousHandle) {
    PlotXorSquare(neighbours[0], r);
    PlotSegment(neighbours[0], segment[0]);
  }
  PopPlotState();
}

void CreateHandleRects() {
  HandleRects = std::make_unique<std::array<IRectObj, kHandleRectCount>>();
  HandleMode = 2;
}

void FreeHandleRects() { HandleRects.reset(); }

void SetPageFrame(int32_t orientation) {
  const double viewWidth = double(ScreenViewRect.Right) - ScreenViewRect.Left;
  const double viewHeight = double(ScreenViewRect.Bottom) - ScreenViewRect.Top;
  IRectObj r;
  if (orientation == 0) {
    const double s = viewHeight * 0.95 / 297;
    InitIRect(r, 0, 0, RoundClampInt32(210 * s), RoundClampInt32(297 * s));
  } else if (orientation == 1) {
    const double s = viewHeight * 0.95 / 210;
    InitIRect(r, 0, 0, RoundClampInt32(297 * s), RoundClampInt32(210 * s));
  } else {
    InitIRect(r, 0, 0, 0, 0);
  }
  ShiftIRect(r, RoundClampInt32(std::trunc((viewWidth - r.x2) / 2)), RoundClampInt32(std::trunc((viewHeight - r.y2) / 2)));
  if (!PageFrame) PageFrame = std::make_unique<IRectObj>();
  MapIRectToWorld(r, *PageFrame);
}

}  // namespace kv
