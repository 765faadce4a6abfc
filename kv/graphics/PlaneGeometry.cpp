/*
 * Works in doubles on integer points and rounds back to int32 at the end, so that differences of
 * far-apart coordinates do not wrap. The longest path is the clip: ClipSegmentToIRect learns from
 * GetSegmentEdgeCrossing which edges are crossed and which end is the outer one, then
 * CalcEdgeCrossingPoint moves that end onto the edge. The cosines and unit directions rest on
 * NormalizeRealPoint, whose (0,0) for a zero vector carries through to them.
 */
#include "kv/graphics/PlaneGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kv/foundation/Checked.h"

namespace kv {
namespace {

int32_t Sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

// Gives -1 outside the edge's line, 0 on it and +1 inside, provided that the edges run round the
// rectangle as ClipSegmentToIRect lists them. The bottom edge runs from x2 to x1, so a point below
// it has +1 times -1.
int32_t EdgeSide(IPoint q, IPoint e0, IPoint e1, int32_t kind) {
  if (kind == kHorizontalEdge) return Sign(double(q.y) - e0.y) * Sign(double(e1.x) - e0.x);
  return Sign(double(q.x) - e0.x) * Sign(double(e0.y) - e1.y);
}

// The sign of twice the signed area of q, p1, p2, that is, the side of the line p1-p2 on which q
// lies. Whole coordinates give a whole area, so the limits of one half only absorb rounding in the
// doubles.
int32_t Orientation(IPoint q, IPoint p1, IPoint p2) {
  const double o = (double(p2.y) - q.y) * p1.x + (double(q.y) - p1.y) * p2.x + (double(p1.y) - p2.y) * q.x;
  if (o <= -0.5) return -1;
  if (o >= 0.5) return 1;
  return 0;
}

int32_t AddRounded(int32_t base, double delta) { return CheckedInt32(int64_t{base} + RoundToInt64(delta)); }

}  // namespace

int32_t GetSegmentEdgeCrossing(IPoint e0, IPoint e1, int32_t kind, IPoint p1, IPoint p2) {
  const int32_t s1 = EdgeSide(p1, e0, e1, kind), s2 = EdgeSide(p2, e0, e1, kind);
  if (s1 == s2) return 0;
  if (Orientation(e0, p1, p2) == Orientation(e1, p1, p2)) return 0;
  return s1 < s2 ? 1 : -1;
}

void CalcEdgeCrossingPoint(IPoint e0, int32_t kind, IPoint p1, IPoint p2, IPoint& out) {
  const double dx = double(p2.x) - p1.x, dy = double(p2.y) - p1.y;
  const double n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) {
    out = e0;
    return;
  }
  if (kind == kVerticalEdge) {
    const int32_t X = e0.x;
    out.x = X;
    if (p2.x == X)
      out.y = p2.y;
    else if (p1.x == X)
      out.y = p1.y;
    else if (std::abs(dx) >= std::abs(dy))
      out.y = AddRounded(p1.y, (dy / n) * ((double(X) - p1.x) / (dx / n)));
    else
      out.y = AddRounded(p1.y, dy * (double(X) - p1.x) / dx);
  } else {
    const int32_t Y = e0.y;
    out.y = Y;
    if (p2.y == Y)
      out.x = p2.x;
    else if (p1.y == Y)
      out.x = p1.x;
    else if (std::abs(dy) > std::abs(dx))
      out.x = AddRounded(p1.x, (dx / n) * ((double(Y) - p1.y) / (dy / n)));
    else
      out.x = AddRounded(p1.x, dx * (double(Y) - p1.y) / dy);
  }
}

bool ClipSegmentToIRect(const IRectObj& rect, IPoint& p1, IPoint& p2) {
  IRectObj box;
  InitIRect(box, std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y));
  if (!IsIRectOverlapping(rect, box)) return false;
  if (IsPointInIRect(rect, p1) && IsPointInIRect(rect, p2)) return true;
  struct Edge {
    IPoint e0, e1;
    int32_t kind;
  };
  const Edge edges[4] = {{{rect.x1, rect.y1}, {rect.x2, rect.y1}, kHorizontalEdge},
                         {{rect.x2, rect.y1}, {rect.x2, rect.y2}, kVerticalEdge},
                         {{rect.x2, rect.y2}, {rect.x1, rect.y2}, kHorizontalEdge},
                         {{rect.x1, rect.y2}, {rect.x1, rect.y1}, kVerticalEdge}};
  int32_t crossing[4];
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    crossing[i] = GetSegmentEdgeCrossing(edges[i].e0, edges[i].e1, edges[i].kind, p1, p2);
    any = any || crossing[i] != 0;
  }
  if (!any) return false;
  IPoint n1 = p1, n2 = p2;
  // Both ends are computed from the unmoved p1 and p2, so a cut at one edge does not disturb the
  // next. In a rectangle 0..10, (-5,5) to (15,5) gets +1 on the left edge and -1 on the right, and
  // becomes (0,5) to (10,5).
  for (int i = 0; i < 4; ++i) {
    if (crossing[i] == 1) CalcEdgeCrossingPoint(edges[i].e0, edges[i].kind, p1, p2, n1);
    if (crossing[i] == -1) CalcEdgeCrossingPoint(edges[i].e0, edges[i].kind, p1, p2, n2);
  }
  p1 = n1;
  p2 = n2;
  return true;
}

void StepPointInDirection(IPoint start, IPoint p1, IPoint p2, int32_t d, IPoint& out) {
  const int32_t n = CalcPointDistance(p1, p2);
  if (n == 0) {
    out = start;
    return;
  }
  const double f = double(d) / n;
  out.x = AddRounded(start.x, (double(p2.x) - p1.x) * f);
  out.y = AddRounded(start.y, (double(p2.y) - p1.y) * f);
}

void RotatePointAbout(IPoint& p, IPoint centre, double s, double c) {
  const double dx = double(p.x) - centre.x, dy = double(p.y) - centre.y;
  p.x = AddRounded(centre.x, dx * c - dy * s);
  p.y = AddRounded(centre.y, dx * s + dy * c);
}

void ScalePointAbout(int32_t cx, int32_t cy, IPoint& p, double fx, double fy) {
  p.x = RoundToInt32((double(p.x) - cx) * fx + cx);
  p.y = RoundToInt32((double(p.y) - cy) * fy + cy);
}

// Handles 2 and 6 shift x in proportion to the y offset, 4 and 8 shift y in proportion to the x
// offset: with a = 1, b = 2 and handle 4, the offset (10,0) becomes (10,5). With another handle p
// lands on the centre.
void SkewPointAbout(IPoint& p, IPoint centre, double a, double b, int32_t handle) {
  double k = b == 0 ? 2147483647.0 : a / b;
  k = std::clamp(k, -2147483647.0, 2147483647.0);
  double dx = double(p.x) - centre.x, dy = double(p.y) - centre.y;
  if (handle == 2 || handle == 6)
    dx = dx - dy * k;
  else if (handle == 4 || handle == 8)
    dy = dy + dx * k;
  else
    dx = dy = 0;
  p.x = AddRounded(centre.x, dx);
  p.y = AddRounded(centre.y, dy);
}

void CalcDirectionAngle(int32_t x, int32_t y, IPoint origin, double& angle) {
  constexpr double pi = std::numbers::pi;
  const double dx = double(x) - origin.x, dy = double(y) - origin.y;
  double a = 0;
  if (dx != 0 && dy != 0) {
    a = std::atan(dy / dx);
    // atan covers only the right half plane, so a direction to the left is turned by pi: (-1,-1)
    // gives pi/4, then 5pi/4, which the loop below brings to -3pi/4.
    if (dx < 0) a = a > 0 ? a + pi : a - pi;
  } else if (dx == 0 && dy != 0) {
    a = Sign(dy) * pi / 2;
  } else if (dx != 0) {
    a = dx < 0 ? -pi : 0;
  }
  while (a < -pi) a += 2 * pi;
  while (a > pi) a -= 2 * pi;
  angle = a;
}

int64_t CalcTriangleCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3) {
  // Products of int32 differences fit in int64; only their difference could pass it.
  const int64_t a = (int64_t{x2} - x1) * (int64_t{y3} - y1), b = (int64_t{y2} - y1) * (int64_t{x3} - x1);
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw OverflowError(kOverflowErrorText);
  return r;
}

double CalcTriangleArea(double x1, double y1, double x2, double y2, double x3, double y3) {
  return ((x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1)) / 2;
}

int32_t CalcPointSegmentDistance(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  auto sq = [](double v) { return v * v; };
  const double l2 = sq(double(x2) - x1) + sq(double(y2) - y1);
  const double u = RoundHalfEven(std::sqrt(l2));
  const double A = sq(double(px) - x2) + sq(double(py) - y2);
  const double B = sq(double(px) - x1) + sq(double(py) - y1);
  double d;
  // Both tests hold when the perpendicular from the point falls within the segment; the distance
  // is then twice the area over the base. For (0,0)-(10,0), the point (5,3) gives 30 / 10 = 3,
  // while (14,3) fails the first test (125 > 205) and gets 5, its distance to the nearer end.
  if (u != 0 && l2 + A > B && A < l2 + B)
    d = 2 * std::abs(CalcTriangleArea(x1, y1, x2, y2, px, py)) / u;
  else
    d = std::sqrt(std::min(A, B));
  return RoundToInt32(d);
}

void CalcLineIntersection(IPoint p1, IPoint p2, IPoint p3, IPoint p4, IPoint& out) {
  const double d1x = double(p2.x) - p1.x, d1y = double(p2.y) - p1.y;
  const double d2x = double(p4.x) - p3.x, d2y = double(p4.y) - p3.y;
  const double l = d2x * d1y - d1x * d2y;
  if (l == 0) {
    out = p2;
    return;
  }
  const double o = d2y * (double(p1.x) - p3.x) - d2x * (double(p1.y) - p3.y);
  const double r = d1y * (double(p2.x) - p4.x) - d1x * (double(p2.y) - p4.y);
  // o / l is the share of the first line from p1, r / l that of the second from p4. Both lead to
  // the same point, which may lie beyond the given ends, as the lines count as endless.
  if (std::abs(o) >= std::abs(r)) {
    out.x = AddRounded(p1.x, d1x * o / l);
    out.y = AddRounded(p1.y, d1y * o / l);
  } else {
    out.x = AddRounded(p4.x, d2x * r / l);
    out.y = AddRounded(p4.y, d2y * r / l);
  }
}

void ScaleRealPoint(RealPoint a, RealPoint& out, double f) { out = {a.x * f, a.y * f}; }

bool IsRealPointNull(RealPoint a) { return std::abs(a.x + a.y) < 1e-16; }

double CalcRealPointLength(RealPoint a) {
  const double s = a.x * a.x + a.y * a.y;
  return s > 0 ? std::sqrt(s) : 0.0;
}

void NormalizeRealPoint(RealPoint a, RealPoint& out) {
  const double l = CalcRealPointLength(a);
  out = l > 0 ? RealPoint{a.x / l, a.y / l} : RealPoint{};
}

void CalcRealVector(RealPoint a, RealPoint b, RealPoint& out) { out = {b.x - a.x, b.y - a.y}; }
void AddRealPoints(RealPoint a, RealPoint b, RealPoint& out) { out = {a.x + b.x, a.y + b.y}; }
void PointToRealPoint(IPoint p, RealPoint& out) { out = {double(p.x), double(p.y)}; }
void RealPointToPoint(RealPoint a, IPoint& out) { out = {RoundToInt32(a.x), RoundToInt32(a.y)}; }
double CalcRealDotProduct(RealPoint a, RealPoint b) { return a.x * b.x + a.y * b.y; }

// A zero vector normalises to (0,0), so its cosine is 0, which the result alone does not tell from
// a right angle.
double CalcRealVectorCos(RealPoint a, RealPoint b) {
  RealPoint na, nb;
  NormalizeRealPoint(a, na);
  NormalizeRealPoint(b, nb);
  return CalcRealDotProduct(na, nb);
}

double CalcVertexCos(IPoint v, IPoint a, IPoint b) {
  return CalcRealVectorCos({double(a.x) - v.x, double(a.y) - v.y}, {double(b.x) - v.x, double(b.y) - v.y});
}

void SetRealPointPolar(RealPoint& out, double angle, double r) { out = {r * std::cos(angle), r * std::sin(angle)}; }

void CalcUnitDirection(IPoint p1, IPoint p2, RealPoint& out) {
  NormalizeRealPoint({double(p2.x) - p1.x, double(p2.y) - p1.y}, out);
}

}  // namespace kv
