/*
 * Implements the integer points and inclusive rectangles declared in IRect.h. InitIRect and
 * UpdateIRectSize are the base of it: most operations that set corners go through them, so that
 * width and height follow the corners. MoveIRectTo works the other way round and derives the far
 * corner from the stored size, which must therefore be current. ResizeIRectByHandle writes corners
 * alone, so its caller has to refresh the size afterwards. Sums are widened to 64 bits or checked,
 * since coordinates may lie anywhere in int32.
 */
#include "kv/graphics/IRect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"

namespace kv {

// The 64-bit sum cannot overflow, and the division drops the fraction toward zero: 0 and 9 give 4,
// 0 and -9 give -4.
void GetMidPoint(IPoint a, IPoint b, IPoint& out) {
  out.x = static_cast<int32_t>((int64_t{a.x} + b.x) / 2);
  out.y = static_cast<int32_t>((int64_t{a.y} + b.y) / 2);
}

void InterpolatePoint(IPoint a, IPoint b, IPoint& out, double t) {
  out.x = CheckedInt32(int64_t{a.x} + RoundToInt64((double(b.x) - a.x) * t));
  out.y = CheckedInt32(int64_t{a.y} + RoundToInt64((double(b.y) - a.y) * t));
}

void MovePointBy(IPoint& p, int32_t dx, int32_t dy) {
  p.x = CheckedAdd(p.x, dx);
  p.y = CheckedAdd(p.y, dy);
}

IPoint& AddPoint(IPoint& a, IPoint b) {
  MovePointBy(a, b.x, b.y);
  return a;
}

bool IsSamePoint(IPoint a, IPoint b) { return a == b; }

double CalcPointDistanceReal(IPoint a, IPoint b) {
  const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
  return std::sqrt(dx * dx + dy * dy);
}

int32_t CalcPointDistance(IPoint a, IPoint b) { return RoundToInt32(CalcPointDistanceReal(a, b)); }

int32_t CalcXYDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return CalcPointDistance({x1, y1}, {x2, y2});
}

IRectObj& UpdateIRectSize(IRectObj& rect) {
  rect.width = CheckedAdd(CheckedSub(rect.x2, rect.x1), 1);
  rect.height = CheckedAdd(CheckedSub(rect.y2, rect.y1), 1);
  return rect;
}

// The corners are stored before the size is checked, so an overflow throws with the new corners in
// place and the size not fully updated.
IRectObj& InitIRect(IRectObj& rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  rect.x1 = x1;
  rect.y1 = y1;
  rect.x2 = x2;
  rect.y2 = y2;
  return UpdateIRectSize(rect);
}

// The minima and maxima are passed by value, so InitIRect can overwrite the same rectangle they
// were read from.
IRectObj& NormalizeIRect(IRectObj& rect) {
  return InitIRect(rect, std::min(rect.x1, rect.x2), std::min(rect.y1, rect.y2), std::max(rect.x1, rect.x2),
                   std::max(rect.y1, rect.y2));
}

// The size is recomputed rather than copied, so a stale width or height in the source does not
// spread.
IRectObj& CopyIRect(IRectObj& target, const IRectObj& source) {
  return InitIRect(target, source.x1, source.y1, source.x2, source.y2);
}

void MoveIRectTo(IRectObj& rect, int32_t x, int32_t y) {
  rect.x1 = x;
  rect.y1 = y;
  rect.x2 = CheckedSub(CheckedAdd(x, rect.width), 1);
  rect.y2 = CheckedSub(CheckedAdd(y, rect.height), 1);
}

IRectObj& ShiftIRect(IRectObj& rect, int32_t dx, int32_t dy) {
  rect.x1 = CheckedAdd(rect.x1, dx);
  rect.x2 = CheckedAdd(rect.x2, dx);
  rect.y1 = CheckedAdd(rect.y1, dy);
  rect.y2 = CheckedAdd(rect.y2, dy);
  return rect;
}

bool IsXYInIRect(const IRectObj& rect, int32_t x, int32_t y) {
  return rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2;
}

bool IsPointInIRect(const IRectObj& rect, IPoint p) { return IsXYInIRect(rect, p.x, p.y); }

// A point already inside returns early, which leaves the stored size as it was.
void ExtendIRectToPoint(IRectObj& rect, IPoint p) {
  if (IsPointInIRect(rect, p)) return;
  InitIRect(rect, std::min(rect.x1, p.x), std::min(rect.y1, p.y), std::max(p.x, rect.x2), std::max(p.y, rect.y2));
}

// The size is scaled about the midpoint and the corners are rebuilt from it: 0..9 by 0.5 has
// centre 4, w = 5 and left = 2, giving 3..7. A scaled size of 0 puts the first corner one past the
// second, and NormalizeIRect then swaps them into a side of 2.
void ScaleIRect(IRectObj& rect, double f) {
  IPoint c;
  GetMidPoint({rect.x1, rect.y1}, {rect.x2, rect.y2}, c);
  const int32_t w = RoundToInt32(rect.width * f);
  const int32_t h = RoundToInt32(rect.height * f);
  const int32_t left = CheckedSub(c.x, w / 2), top = CheckedSub(c.y, h / 2);
  InitIRect(rect, CheckedAdd(left, 1), CheckedAdd(top, 1), CheckedAdd(left, w), CheckedAdd(top, h));
  NormalizeIRect(rect);
}

namespace {

bool AnyCornerIn(const IRectObj& a, const IRectObj& b) {
  return IsXYInIRect(a, b.x1, b.y1) || IsXYInIRect(a, b.x2, b.y1) || IsXYInIRect(a, b.x2, b.y2) ||
         IsXYInIRect(a, b.x1, b.y2);
}

// a is wide and flat, b narrow and tall, and they cross without any corner inside.
bool IsCross(const IRectObj& a, const IRectObj& b) {
  return a.x1 < b.x1 && b.x2 < a.x2 && b.y1 < a.y1 && a.y2 < b.y2;
}

}  // namespace

// Edges are inclusive, so rectangles sharing one border pixel overlap. The corner tests miss only
// the plus-shaped crossing, which IsCross covers in both roles.
bool IsIRectOverlapping(const IRectObj& a, const IRectObj& b) {
  return AnyCornerIn(a, b) || AnyCornerIn(b, a) || IsCross(a, b) || IsCross(b, a);
}

bool IsIRectInside(const IRectObj& outer, const IRectObj& inner) {
  return !(inner.x1 < outer.x1 || inner.y1 < outer.y1 || outer.x2 < inner.x2 || outer.y2 < inner.y2);
}

void WriteIRect(const IRectObj& rect, TKvStream& stream) {
  const int32_t v[6] = {rect.x1, rect.y1, rect.x2, rect.y2, rect.width, rect.height};
  WriteStreamBytes(stream, v, sizeof v);
}

// A short read leaves rect untouched.
void ReadIRect(IRectObj& rect, TKvStream& stream) {
  int32_t v[6] = {};
  if (!ReadStreamBytes(stream, v, sizeof v)) return;
  rect.x1 = v[0];
  rect.y1 = v[1];
  rect.x2 = v[2];
  rect.y2 = v[3];
  UpdateIRectSize(rect);
}

void CopyIRectToRect(const IRectObj& rect, TRect& r) { r = {rect.x1, rect.y1, rect.x2, rect.y2}; }

IRectObj& InitIRectFromRect(const TRect& r, IRectObj& rect) { return InitIRect(rect, r.Left, r.Top, r.Right, r.Bottom); }

// The side is 2r + 1 pixels: x = 10 with r = 2 spans 8..12.
void InitIRectAroundPoint(IPoint p, IRectObj& rect, int32_t r) {
  InitIRect(rect, CheckedSub(p.x, r), CheckedSub(p.y, r), CheckedAdd(p.x, r), CheckedAdd(p.y, r));
}

int32_t CalcIRectDiagonal(const IRectObj& rect) { return CalcPointDistance({rect.x1, rect.y1}, {rect.x2, rect.y2}); }

// The division is by the inclusive size, so the last pixel of a width of 10 gives 0.9, not 1.
// Points outside give values below 0 or from 1 up.
void CalcIRectRelativePos(IPoint p, const IRectObj& rect, double& fx, double& fy) {
  fx = (double(p.x) - rect.x1) / rect.width;
  fy = (double(p.y) - rect.y1) / rect.height;
}

// Edge handles write a single side, or two when symmetric, so target should already hold the other
// corners. A corner drag measures m from the opposite corner: for 0..99 by 0..49 with d = 100, fx
// = 1 and fy = 0.5, handle 1 at x = -21 gives m = -120, x1 = -21 and y1 = -11. If d matches
// neither side, m stays 0 and the dragged corner lands on the opposite one.
void ResizeIRectByHandle(const IRectObj& rect, IRectObj& target, int32_t x, int32_t y, int32_t d, double fx,
                         double fy, int32_t handle, bool symmetric) {
  const int64_t x1 = rect.x1, y1 = rect.y1, x2 = rect.x2, y2 = rect.y2;
  // The leading axis of a corner drag: m along x when d is the width, along y when it is
  // the height (tested second, so it wins when both match).
  auto lead = [&](int64_t alongX, int64_t alongY) {
    int64_t m = 0;
    if (d == std::abs(int64_t{rect.width})) m = alongX;
    if (d == std::abs(int64_t{rect.height})) m = alongY;
    return m;
  };
  auto put = [](int32_t& field, int64_t base, double delta) { field = CheckedInt32(base + RoundToInt64(delta)); };
  switch (handle) {
    case 1: {
      const double m = double(lead(x - x2, y - y2));
      put(target.x1, x2, fx * m);
      put(target.y1, y2, fy * m);
      // Symmetric mirrors the drag about the centre: with m = -120 in a 0..99 width, x2 becomes
      // 120, as far out on the right as x1 went on the left.
      if (symmetric) {
        put(target.x2, x1, -fx * m);
        put(target.y2, y1, -fy * m);
      }
      break;
    }
    case 3: {
      const double m = double(lead(x1 - x, y - y2));
      put(target.x2, x1, -fx * m);
      put(target.y1, y2, fy * m);
      if (symmetric) {
        put(target.x1, x2, fx * m);
        put(target.y2, y1, -fy * m);
      }
      break;
    }
    case 5: {
      const double m = double(lead(x - x1, y - y1));
      put(target.x2, x1, fx * m);
      put(target.y2, y1, fy * m);
      if (symmetric) {
        put(target.x1, x2, -fx * m);
        put(target.y1, y2, -fy * m);
      }
      break;
    }
    case 7: {
      const double m = double(lead(x - x2, y1 - y));
      put(target.x1, x2, fx * m);
      put(target.y2, y1, -fy * m);
      if (symmetric) {
        put(target.x2, x1, -fx * m);
        put(target.y1, y2, fy * m);
      }
      break;
    }
    case 2:
      target.y1 = y;
      if (symmetric) target.y2 = CheckedInt32(y2 - (y - y1));
      break;
    case 4:
      target.x2 = x;
      if (symmetric) target.x1 = CheckedInt32(x1 - (x - x2));
      break;
    case 6:
      target.y2 = y;
      if (symmetric) target.y1 = CheckedInt32(y1 - (y - y2));
      break;
    case 8:
      target.x1 = x;
      if (symmetric) target.x2 = CheckedInt32(x2 - (x - x1));
      break;
    default:
      break;
  }
}

}  // namespace kv
