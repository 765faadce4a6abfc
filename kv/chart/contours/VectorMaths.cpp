/*
 * Small pure functions on real vectors, with integer points converted on the way in and rounded on
 * the way out. The angle functions build on normalising, scaling and subtracting. CalcSegmentBand
 * stays in reals until its four corners are rounded, so errors do not add up.
 */
#include "kv/chart/contours/VectorMaths.h"

#include <cmath>
#include <numbers>

#include "kv/foundation/Checked.h"

namespace kv {

RealPoint IntToRealPoint(IPoint p) { return {double(p.x), double(p.y)}; }

IPoint RoundRealPoint(RealPoint v) { return {RoundToInt32(v.x), RoundToInt32(v.y)}; }

RealPoint AddVectors(RealPoint a, RealPoint b) { return {a.x + b.x, a.y + b.y}; }

RealPoint SubtractVectors(RealPoint a, RealPoint b) { return {b.x - a.x, b.y - a.y}; }

RealPoint ScaleVector(RealPoint v, double k) { return {k * v.x, k * v.y}; }

double DotRealPoints(RealPoint a, RealPoint b) { return a.x * b.x + a.y * b.y; }

double VectorLength(RealPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }

RealPoint NormalizeVector(RealPoint v) {
  const double l = VectorLength(v);
  return l == 0 ? v : RealPoint{v.x / l, v.y / l};
}

// The part of b perpendicular to a, divided by the part along it, is the tangent. The arctangent
// alone stops at a right angle, so pi is added when c is negative: (1, 0) and (-1, 1) give -45 +
// 180 = 135 degrees.
double SignedVectorAngle(RealPoint a, RealPoint b) {
  a = NormalizeVector(a);
  b = NormalizeVector(b);
  const double cross = a.x * b.y - a.y * b.x;
  if (cross == 0) return 0;
  const double c = DotRealPoints(a, b);
  double angle = std::numbers::pi / 2;
  if (c != 0) {
    angle = std::atan(VectorLength(SubtractVectors(ScaleVector(a, c), b)) / c);
    if (c < 0) angle += std::numbers::pi;
  }
  return cross > 0 ? angle : -angle;
}

double SignedTurnAngle(RealPoint a, RealPoint b, RealPoint c) {
  return SignedVectorAngle(SubtractVectors(a, b), SubtractVectors(b, c));
}

// A positive angle turns (1, 0) toward negative y: a quarter turn gives (0, -1).
RealPoint RotateVector(RealPoint v, double angle) {
  const double s = std::sin(angle), c = std::cos(angle);
  return {v.x * c + v.y * s, -v.x * s + v.y * c};
}

void SplitWidth(int32_t w, int32_t& h, int32_t& r) {
  h = w / 2;
  r = w - h;
}

// From (0, 0) to (10, 0) with both widths 3, n is (0, -1), h 1 and r 2: the n side lies at y = -2,
// the other at y = 1. Equal end points give no direction, and the corners fall on them.
SegmentBand CalcSegmentBand(IPoint p0, IPoint p1, int32_t w0, int32_t w1) {
  const RealPoint a = IntToRealPoint(p0), b = IntToRealPoint(p1);
  const RealPoint u = NormalizeVector(SubtractVectors(a, b));
  const RealPoint n{u.y, -u.x};  // u turned by a right angle, without the sine's rounding
  int32_t h0, r0, h1, r1;
  SplitWidth(w0, h0, r0);
  SplitWidth(w1, h1, r1);
  return {RoundRealPoint(AddVectors(a, ScaleVector(n, r0))), RoundRealPoint(AddVectors(b, ScaleVector(n, r1))),
          RoundRealPoint(AddVectors(a, ScaleVector(n, -h0))), RoundRealPoint(AddVectors(b, ScaleVector(n, -h1)))};
}

}  // namespace kv
