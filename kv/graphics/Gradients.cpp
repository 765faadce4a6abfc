/*
 * Computes the colour of a gradient at a point, and points on cubic Bezier curves. The gradient
 * functions share the global GradientState. SetGradientColors splits the two colours into start
 * values and differences; the linear, radial and shape functions turn a point into a position from
 * 0 to 1, and GetGradientColor mixes the channels there. Geometry such as the extent, origin and
 * shape bounds must be in the state before a colour is asked for.
 */
#include "kv/graphics/Gradients.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/PlaneGeometry.h"

namespace kv {

// One row per control point, with columns for t cubed, t squared, t and 1. The first row is (1 -
// t) cubed multiplied out; at t = 0.5 it gives 0.125.
const BezierMatrix BezierBasis = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};

GradientStateRec GradientState;

void BuildPowerVector(BezierVector& out, double t) { out = {t * t * t, t * t, t, 1}; }

void MultiplyBezierMatrix(const BezierVector& v, const BezierMatrix& m, BezierVector& out) {
  // The sum is built in a local, so out may be the same vector as v.
  BezierVector r;
  for (size_t row = 0; row < 4; ++row) {
    r[row] = 0;
    for (size_t c = 0; c < 4; ++c) r[row] += m[row * 4 + c] * v[c];
  }
  out = r;
}

double DotProduct4(const BezierVector& a, const BezierVector& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// At t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so x values 0, 0, 8, 8 give 3 + 1 = 4.
void CalcBezierPoint(IPoint p0, IPoint p1, IPoint p2, IPoint p3, IPoint& out, double t) {
  BezierVector power, weights;
  BuildPowerVector(power, t);
  MultiplyBezierMatrix(power, BezierBasis, weights);
  const BezierVector xs = {double(p0.x), double(p1.x), double(p2.x), double(p3.x)};
  const BezierVector ys = {double(p0.y), double(p1.y), double(p2.y), double(p3.y)};
  out.x = RoundToInt32(DotProduct4(weights, xs));
  out.y = RoundToInt32(DotProduct4(weights, ys));
}

void ResetGradientState() {
  GradientState = GradientStateRec{};
  GradientRec& g = GradientState.current;
  g.kind = 1;
  g.color1 = 0xFFFFFF;
  g.color2 = 0;
  g.cosine = 1;
  InitGradientProfile(g.profile);
  // Setting the fields of current is not enough: the mixing reads the start values and differences
  // derived here.
  SetGradientColors(g.color1, g.color2);
}

void SetGradientColors(int32_t color1, int32_t color2) {
  uint8_t r1, g1, b1, h1, r2, g2, b2, h2;
  SplitColor(color1, r1, g1, b1, h1);
  SplitColor(color2, r2, g2, b2, h2);
  GradientStateRec& s = GradientState;
  s.startRed = r1;
  s.startGreen = g1;
  s.startBlue = b1;
  s.startHigh = h1;
  // Differences are signed: a channel going from 200 to 50 stores -150.
  s.diffRed = int32_t{r2} - r1;
  s.diffGreen = int32_t{g2} - g1;
  s.diffBlue = int32_t{b2} - b1;
  s.diffHigh = int32_t{h2} - h1;
}

void InitGradientProfile(uint8_t (&profile)[10]) {
  static constexpr uint8_t kDefault[9] = {0, 31, 63, 95, 127, 159, 191, 223, 255};
  // Element 0 switches the profile on; at 0 the position is used unchanged. The other nine are
  // levels at steps of one eighth.
  profile[0] = 0;
  std::copy(std::begin(kDefault), std::end(kDefault), profile + 1);
}

int32_t GetGradientColor(const uint8_t (&profile)[10], double t) {
  if (!(t >= 0)) t = 0;  // NaN and below-zero positions take the start colour
  if (t > 1) t = 1;
  if (profile[0] != 0) {
    // Interpolates between neighbouring levels. With the default levels switched on, t = 0.3 gives
    // e = 2.4, so i = 3 and f = 0.4: from 63 toward 95 is 63 + 13 = 76, and t becomes 76 / 256.
    const double e = 8 * t;
    int i = int(std::trunc(e)) + 1;
    double f = e - std::trunc(e);
    // At t = 1, i would be 9 and profile[i + 1] would lie past the array; this takes the last
    // level instead.
    if (i > 8) {
      i = 8;
      f = 1;
    }
    const int a = profile[i], b = profile[i + 1];
    t = (a + std::nearbyint((b - a) * f)) / 256.0;
  }
  // nearbyint rounds halves to even in the default rounding mode, as RoundHalfEven does,
  // in one instruction: this runs once per gradient pixel.
  const GradientStateRec& s = GradientState;
  auto channel = [t](uint8_t start, int32_t diff) {
    return uint8_t(int64_t(start + std::nearbyint(t * diff)) & 0xFF);
  };
  return ComposeColor(channel(s.startHigh, s.diffHigh), channel(s.startRed, s.diffRed),
                      channel(s.startGreen, s.diffGreen), channel(s.startBlue, s.diffBlue));
}

namespace {

double Clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Squared distances and cross products in reals: an outline point far off screen must not
// abort the fill, and doubles hold these sums exactly far beyond any view.
double SquaredDistance(double ax, double ay, double bx, double by) {
  return (ax - bx) * (ax - bx) + (ay - by) * (ay - by);
}

}  // namespace

int32_t GetLinearGradientColor(int32_t x, int32_t y) {
  const GradientStateRec& s = GradientState;
  if (s.current.angle != 0) {
    IPoint p{x, y};
    // Turning the point back by the gradient's angle leaves x alone to decide the colour.
    RotatePointAbout(p, {s.current.centreX, s.current.centreY}, -s.current.sine, s.current.cosine);
    x = p.x;
  }
  if (s.extent == 0) return s.current.color1;
  // With origin 100 and extent 200, x = 150 lies at 0.25.
  return GetGradientColor(s.current.profile, Clamp01((double(x) - s.linearOriginX) / s.extent));
}

int32_t GetRadialGradientColor(int32_t x, int32_t y) {
  const GradientStateRec& s = GradientState;
  if (s.extent == 0) return s.current.color1;
  const int32_t d = CalcXYDistance(x, y, s.current.centreX, s.current.centreY);
  return GetGradientColor(s.current.profile, Clamp01((double(d) - s.nearest) / s.extent));
}

int32_t GetShapeGradientColor(int32_t x, int32_t y) {
  GradientStateRec& s = GradientState;
  const int32_t factor = GradientEdgeFactor(s.current);
  double k;
  int64_t nearest = INT32_MAX;
  int64_t half;
  if (s.shapeRectFlag) {
    const IRectObj& r = s.shapeRect;
    nearest = std::min({CalcPointSegmentDistance(x, y, r.x1, r.y1, r.x2, r.y1),
                        CalcPointSegmentDistance(x, y, r.x2, r.y1, r.x2, r.y2),
                        CalcPointSegmentDistance(x, y, r.x2, r.y2, r.x1, r.y2),
                        CalcPointSegmentDistance(x, y, r.x1, r.y2, r.x1, r.y1)});
    // Half the shorter side is the greatest depth a point inside can have; at least 1, as it is a
    // divisor below.
    half = std::max<int64_t>(1, std::min((int64_t{r.x2} - r.x1) / 2, (int64_t{r.y2} - r.y1) / 2));
    k = (256.0 - factor) / 256.0;
  } else {
    const IRectObj& b = s.shapeBounds;
    half = std::max<int64_t>(1, std::min<int64_t>(b.width / 2, b.height / 2));
    double best = INT32_MAX;
    if (RecordedFrameSet) {
      const PolyFrameObj& set = *RecordedFrameSet;
      for (size_t f = 0; f < set.count && f < set.frames.size(); ++f) {
        if (!set.frames[f]) continue;
        const FrameObj& frame = *set.frames[f];
        const int32_t n = frame.count;
        for (int32_t i = 0; i < n; ++i) {
          // The last point is joined to the first, which closes the outline.
          const IPoint pi = FramePoint(frame, i), pj = FramePoint(frame, i + 1 < n ? i + 1 : 0);
          const double toJ = SquaredDistance(x, y, pj.x, pj.y), toI = SquaredDistance(x, y, pi.x, pi.y);
          best = std::min(best, toJ);
          const double l = SquaredDistance(pi.x, pi.y, pj.x, pj.y);
          // The distance to the line counts only if its foot lies between the ends. For the edge
          // (0,0)-(10,0) and the point (3,4), 25 < 165 and 65 < 125 hold, so it is 40 / 10 = 4.
          // Otherwise the nearest corner decides, through best.
          if (l > 0 && toI < l + toJ && toJ < l + toI) {
            const double cross = (double(pj.x) - pi.x) * (double(y) - pi.y) - (double(pj.y) - pi.y) * (double(x) - pi.x);
            const double d = std::trunc(std::abs(cross) / RoundHalfEven(std::sqrt(l)));
            if (d < double(nearest)) nearest = int64_t(d);
          }
        }
      }
    }
    if (best < 1) best = 0;
    nearest = std::min<int64_t>(nearest, int64_t(RoundHalfEven(std::sqrt(best))));
    // A factor of 255 would make k zero, and k is a divisor.
    k = factor == 255 ? 1.0 / 256 : (255.0 - factor) / 255.0;
  }
  s.nearest = int32_t(std::min<int64_t>(nearest, INT32_MAX));
  s.farthest = int32_t(std::min<int64_t>(half, INT32_MAX));
  // The edge takes the end colour and the inside the start colour. In a 100 x 60 rectangle with
  // factor 128, half is 30 and k is 0.5, so a point 6 from the edge has depth 0.4 and position
  // 0.6.
  const double depth = double(nearest) / double(half) / k;
  return GetGradientColor(s.current.profile, 1 - Clamp01(depth));
}

}  // namespace kv
