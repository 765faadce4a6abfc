#include "kv/graphics/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kv/foundation/Checked.h"
#include "kv/graphics/BMFastDraw.h"

namespace kv {

int32_t BMFastCanvas::Pixel(int32_t x, int32_t y) const {
  return IsInBMFast(bitmap, x, y) ? PeekBMFastPixel(bitmap, x, y) & 0xFFFFFF : 0;
}

void BMFastCanvas::SetPixel(int32_t x, int32_t y, int32_t color) { SetBMFastPixel(bitmap, x, y, color & 0xFFFFFF); }

void BMFastCanvas::PenPixel(int32_t x, int32_t y) {
  const int32_t c = pen.color & 0xFFFFFF;
  auto one = [&](int32_t px, int32_t py) {
    if (!IsInBMFast(bitmap, px, py)) return;
    const int32_t old = PeekBMFastPixel(bitmap, px, py) & 0xFFFFFF;
    switch (pen.mode) {
      case pmXor: PokeBMFastPixel(bitmap, px, py, old ^ c); break;
      case pmNot: PokeBMFastPixel(bitmap, px, py, ~old & 0xFFFFFF); break;
      default: PokeBMFastPixel(bitmap, px, py, c);
    }
  };
  if (pen.width <= 1) {
    one(x, y);
    return;
  }
  const int64_t x0 = int64_t{x} - pen.width / 2, y0 = int64_t{y} - pen.width / 2;
  for (int64_t r = std::max<int64_t>(y0, 0); r < std::min<int64_t>(y0 + pen.width, bitmap.height); ++r)
    for (int64_t q = std::max<int64_t>(x0, 0); q < std::min<int64_t>(x0 + pen.width, bitmap.width); ++q)
      one(int32_t(q), int32_t(r));
}

void BMFastCanvas::LineTo(int32_t x, int32_t y) {
  const int32_t fx = penX, fy = penY;
  penX = x;
  penY = y;
  if (pen.style == psClear) return;
  const double dx = double(x) - fx, dy = double(y) - fy;
  const double n = std::max(std::abs(dx), std::abs(dy));
  // Steps that cannot reach the bitmap are skipped, so a far-off line costs nothing.
  for (int64_t m = 0; m < int64_t(n); ++m) {
    const int64_t px = fx + int64_t(RoundHalfEven(dx / n * double(m)));
    const int64_t py = fy + int64_t(RoundHalfEven(dy / n * double(m)));
    if (px < -pen.width || py < -pen.width || px > int64_t{bitmap.width} + pen.width ||
        py > int64_t{bitmap.height} + pen.width)
      continue;
    PenPixel(int32_t(px), int32_t(py));
  }
}

void BMFastCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  const int32_t cx = int32_t((int64_t{x1} + x2 - 1) / 2), cy = int32_t((int64_t{y1} + y2 - 1) / 2);
  const int32_t rx = int32_t((int64_t{x2} - x1 - 1) / 2), ry = int32_t((int64_t{y2} - y1 - 1) / 2);
  if (brush.style == bsSolid) DrawBMFastEllipse(bitmap, cx, cy, rx, ry, brush.color & 0xFFFFFF, true);
  if (pen.style != psClear) DrawBMFastEllipse(bitmap, cx, cy, rx, ry, pen.color & 0xFFFFFF, false);
}

void BMFastCanvas::DrawBitmap(const BMFast& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                              int32_t dy) {
  for (int64_t r = 0; r < h; ++r)
    for (int64_t c = 0; c < w; ++c) {
      const int64_t fx = sx + c, fy = sy + r, tx = dx + c, ty = dy + r;
      if (fx < 0 || fy < 0 || fx >= source.width || fy >= source.height) continue;
      if (tx < 0 || ty < 0 || tx >= bitmap.width || ty >= bitmap.height) continue;
      PokeBMFastPixel(bitmap, int32_t(tx), int32_t(ty), PeekBMFastPixel(source, int32_t(fx), int32_t(fy)));
    }
}

}  // namespace kv
