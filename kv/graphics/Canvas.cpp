/*
 * Draws pen lines, point runs, ellipses and bitmap copies on a canvas whose storage is reached
 * through Pixel and SetPixel. LineTo works out which steps can touch the surface and passes them
 * to PenPixel, which stamps the pen's square in the pen's mode. The bitmap canvas bypasses that
 * path for ellipses and copies and works on its BMFast directly.
 */
#include "kv/graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include "kv/foundation/Checked.h"
#include "kv/graphics/BMFastDraw.h"

namespace kv {

int32_t BMFastCanvas::Pixel(int32_t x, int32_t y) const {
  return IsInBMFast(bitmap, x, y) ? PeekBMFastPixel(bitmap, x, y) & 0xFFFFFF : 0;
}

void BMFastCanvas::SetPixel(int32_t x, int32_t y, int32_t color) { SetBMFastPixel(bitmap, x, y, color & 0xFFFFFF); }

void TCanvas::PenPixel(int32_t x, int32_t y, std::unordered_set<int64_t>* done) {
  const int32_t c = pen.color & 0xFFFFFF;
  // A wide pen is a square of its width about the step.
  const int32_t w = std::max(pen.width, 1);
  // Width 3 at x = 10 covers columns 9 to 11, width 4 covers 8 to 11. The 64-bit start keeps
  // coordinates near the int32 limits from overflowing.
  const int64_t x0 = int64_t{x} - w / 2, y0 = int64_t{y} - w / 2;
  for (int64_t r = std::max<int64_t>(y0, 0); r < std::min<int64_t>(y0 + w, Height()); ++r)
    for (int64_t q = std::max<int64_t>(x0, 0); q < std::min<int64_t>(x0 + w, Width()); ++q) {
      // The squares of neighbouring steps overlap: an inverting pen must meet each pixel
      // of the line once, or it would turn the overlap back.
      if (done && !done->insert(r << 32 | q).second) continue;
      const auto px = int32_t(q), py = int32_t(r);
      switch (pen.mode) {
        case pmXor: SetPixel(px, py, Pixel(px, py) ^ c); break;
        case pmNot: SetPixel(px, py, ~Pixel(px, py) & 0xFFFFFF); break;
        default: SetPixel(px, py, c);
      }
    }
}

void TCanvas::PutPixels(const IPoint* points, size_t count, int32_t color) {
  for (size_t i = 0; i < count; ++i) {
    const IPoint p = points[i];
    SetPixel(p.x, p.y, pen.mode == pmXor ? (Pixel(p.x, p.y) ^ color) & 0xFFFFFF : color);
  }
}

void TCanvas::LineTo(int32_t x, int32_t y) {
  const int32_t fx = penX, fy = penY;
  // The pen moves before any early return, so a clear pen or a line off the surface still sets the
  // start of the next line.
  penX = x;
  penY = y;
  if (pen.style == psClear) return;
  const double dx = double(x) - fx, dy = double(y) - fy;
  const double n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) return;
  // Only the steps that can reach the surface are walked, so a far-off line costs nothing.
  const double margin = std::max(pen.width, 1) + 1.0;
  // The steps run from 0 to n - 1 and are cut down axis by axis. From (-100, 5) to (100, 5) on a
  // 50 x 50 surface with pen width 1, the margin is 2 and x allows steps 98 to 152, so 55 of 200
  // steps are walked.
  double lo = 0, hi = n - 1;
  for (int axis = 0; axis < 2; ++axis) {
    const double d = (axis == 0 ? dx : dy) / n, v = axis == 0 ? fx : fy;
    const double low = -margin, high = (axis == 0 ? Width() : Height()) + margin;
    if (d == 0) {
      if (v < low || v > high) return;
      continue;
    }
    double a = (low - v) / d, b = (high - v) / d;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, std::ceil(a));
    hi = std::min(hi, std::floor(b));
  }
  std::unordered_set<int64_t> done;
  // A pen of width 1 needs no set: the longer axis advances one pixel per step, so no pixel comes
  // up twice.
  const bool once = pen.mode != pmCopy && pen.width > 1;
  for (auto m = int64_t(lo); double(m) <= hi; ++m)
    PenPixel(int32_t(fx + int64_t(RoundHalfEven(dx / n * double(m)))),
             int32_t(fy + int64_t(RoundHalfEven(dy / n * double(m)))), once ? &done : nullptr);
}

void BMFastCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const int32_t cx = int32_t((int64_t{x1} + x2 - 1) / 2), cy = int32_t((int64_t{y1} + y2 - 1) / 2);
  const int32_t rx = int32_t((int64_t{x2} - x1 - 1) / 2), ry = int32_t((int64_t{y2} - y1 - 1) / 2);
  if (brush.style == bsSolid) DrawBMFastEllipse(bitmap, cx, cy, rx, ry, brush.color & 0xFFFFFF, true);
  // Drawn after the fill, so the outline stays on top of it.
  if (pen.style != psClear) DrawBMFastEllipse(bitmap, cx, cy, rx, ry, pen.color & 0xFFFFFF, false);
}

void BMFastCanvas::DrawBitmap(const BMFast& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                              int32_t dy) {
  // Only the offsets that are inside both bitmaps are visited.
  const int64_t c1 = std::max({int64_t{0}, -int64_t{sx}, -int64_t{dx}});
  const int64_t r1 = std::max({int64_t{0}, -int64_t{sy}, -int64_t{dy}});
  // With dx = -3, w = 10, a target 5 wide and a large enough source, c runs from 3 to 7 and lands
  // on columns 0 to 4. A negative w or h leaves the range empty.
  const int64_t c2 = std::min({int64_t{w}, int64_t{source.width} - sx, int64_t{bitmap.width} - dx});
  const int64_t r2 = std::min({int64_t{h}, int64_t{source.height} - sy, int64_t{bitmap.height} - dy});
  for (int64_t r = r1; r < r2; ++r)
    for (int64_t c = c1; c < c2; ++c)
      PokeBMFastPixel(bitmap, int32_t(dx + c), int32_t(dy + r), PeekBMFastPixel(source, int32_t(sx + c), int32_t(sy + r)));
}

}  // namespace kv
