#include "kv/graphics/BMFastDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

int32_t BMFastStepCounter = 0;

namespace {

std::minstd_rand& Random() {
  static std::minstd_rand r(1);
  return r;
}

uint8_t* RowPtr(BMFast& b, int32_t y) { return b.pixels + (int64_t{b.height} - 1 - y) * b.width * b.bytesPerPixel; }

// The colour's bytes as a pixel stores them (a plain write: high byte included).
std::array<uint8_t, 4> PixelBytes(int32_t color, int32_t depth) {
  const uint32_t c = static_cast<uint32_t>(color);
  if (depth >= 3)
    return {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c),
            static_cast<uint8_t>(c >> 24)};
  return {static_cast<uint8_t>(c), 0, 0, 0};
}

// Fills n pixels from p with the colour: all bytes for 4-byte pixels, blue-green-red
// for 3, the low byte for 1 and 2 (whose second byte stays).
void FillPixels(uint8_t* p, int64_t n, int32_t depth, int32_t color) {
  const auto v = PixelBytes(color, depth);
  switch (depth) {
    case 4: {
      uint32_t word;
      std::memcpy(&word, v.data(), 4);
      for (int64_t i = 0; i < n; ++i) std::memcpy(p + i * 4, &word, 4);
      break;
    }
    case 3:
      for (int64_t i = 0; i < n; ++i) std::memcpy(p + i * 3, v.data(), 3);
      break;
    case 1:
      std::memset(p, v[0], static_cast<size_t>(n));
      break;
    default:
      for (int64_t i = 0; i < n; ++i) p[i * depth] = v[0];
  }
}

// Blue, green and red only: a 4-byte pixel keeps its high byte.
void SetPixelRGB(BMFast& b, int32_t x, int32_t y, int32_t color) {
  if (!IsInBMFast(b, x, y)) return;
  uint8_t* p = b.pixels + BMFastOffset(b, x, y);
  const auto v = PixelBytes(color, b.bytesPerPixel);
  if (b.bytesPerPixel >= 3)
    std::memcpy(p, v.data(), 3);
  else
    p[0] = v[0];
}

void FillRowRGB(BMFast& b, int32_t y, int32_t xa, int32_t xb, int32_t color) {
  uint8_t* row = RowPtr(b, y);
  if (b.bytesPerPixel == 4) {
    const auto v = PixelBytes(color, 4);
    for (int32_t x = xa; x <= xb; ++x) std::memcpy(row + x * 4, v.data(), 3);
  } else {
    FillPixels(row + int64_t{xa} * b.bytesPerPixel, int64_t{xb} - xa + 1, b.bytesPerPixel, color);
  }
}

// Cuts a region to the bitmap; false when nothing of it is left.
bool ClipRegion(const BMFast& b, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, b.width - 1);
  y2 = std::min(y2, b.height - 1);
  return x1 <= x2 && y1 <= y2;
}

int32_t Round(double v) { return RoundClampInt32(v); }

// InterpolateColor(x, y, t) per channel for one t, as a table: blends over a whole
// region then cost a lookup per channel and give exactly the same values.
class BlendTable {
 public:
  explicit BlendTable(double t) : table_(65536) {
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y)
        table_[x * 256 + y] = static_cast<uint8_t>(InterpolateColor(x, y, t) & 0xFF);
  }
  int32_t Mix(int32_t a, int32_t b) const {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    auto ch = [&](int shift) { return uint32_t{table_[((ua >> shift) & 0xFF) * 256 + ((ub >> shift) & 0xFF)]} << shift; };
    return static_cast<int32_t>(ch(0) | ch(8) | ch(16));
  }

 private:
  std::vector<uint8_t> table_;
};

}  // namespace

bool ClampBMFastRect(const BMFast& bitmap, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  if (bitmap.width <= 0 || bitmap.height <= 0) return false;
  x1 = std::clamp(x1, 0, bitmap.width - 1);
  x2 = std::clamp(x2, 0, bitmap.width - 1);
  y1 = std::clamp(y1, 0, bitmap.height - 1);
  y2 = std::clamp(y2, 0, bitmap.height - 1);
  return x2 >= x1 && y2 >= y1;
}

void DrawBMFastLine(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
  const double dx = double(x2) - x1, dy = double(y2) - y1;
  const double n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0) return;
  const double sx = dx / n, sy = dy / n;
  for (int64_t m = 0; m < int64_t(n); ++m)
    SetBMFastPixel(bitmap, CheckedInt32(x1 + int64_t{Round(sx * m)}), CheckedInt32(y1 + int64_t{Round(sy * m)}),
                   color);
}

void DrawBMFastHLine(BMFast& bitmap, int32_t x1, int32_t x2, int32_t y, int32_t color) {
  // Clipped on every depth: a 1-byte row fill must not run past its row.
  if (y < 0 || y >= bitmap.height) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, bitmap.width - 1);
  if (x1 > x2) return;
  FillPixels(RowPtr(bitmap, y) + int64_t{x1} * bitmap.bytesPerPixel, int64_t{x2} - x1 + 1, bitmap.bytesPerPixel,
             color);
}

void FillBMFastRect(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color) {
  if (!ClampBMFastRect(bitmap, x1, y1, x2, y2)) return;
  const int64_t rowBytes = int64_t{bitmap.width} * bitmap.bytesPerPixel;
  for (int32_t r = y1; r <= y2; ++r)
    FillPixels(bitmap.pixels + r * rowBytes + int64_t{x1} * bitmap.bytesPerPixel, int64_t{x2} - x1 + 1,
               bitmap.bytesPerPixel, color);
}

void FillBMFastSquare(BMFast& bitmap, int32_t x, int32_t y, int32_t side, int32_t color) {
  int32_t x1 = CheckedSub(x, side / 2), y1 = CheckedSub(y, side / 2);
  int32_t x2 = CheckedAdd(x1, side - 1), y2 = CheckedAdd(y1, side - 1);
  if (side <= 0 || !ClampBMFastRect(bitmap, x1, y1, x2, y2)) return;
  for (int32_t r = y1; r <= y2; ++r) FillRowRGB(bitmap, r, x1, x2, color);
}

void DrawBMFastRect(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t color, bool filled) {
  const int32_t ox1 = x1, oy1 = y1, ox2 = x2, oy2 = y2;
  if (!ClipRegion(bitmap, x1, y1, x2, y2)) return;
  for (int32_t y = y1; y <= y2; ++y) {
    if (filled || y == oy1 || y == oy2) {
      FillRowRGB(bitmap, y, x1, x2, color);
    } else {
      SetPixelRGB(bitmap, ox1, y, color);
      SetPixelRGB(bitmap, ox2, y, color);
    }
  }
}

void XorBMFastFrame(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mask) {
  if (!ClampBMFastRect(bitmap, x1, y1, x2, y2)) return;
  const auto m = PixelBytes(mask, bitmap.bytesPerPixel);
  const int32_t d = bitmap.bytesPerPixel;
  auto flip = [&](int32_t x, int32_t y) {
    uint8_t* p = bitmap.pixels + BMFastOffset(bitmap, x, y);
    p[0] ^= m[0];
    if (d >= 3) {
      p[1] ^= m[1];
      p[2] ^= m[2];
    }
  };
  // Each pixel of the frame once, so a frame one pixel high or wide still shows.
  for (int32_t x = x1; x <= x2; ++x) {
    flip(x, y1);
    if (y2 != y1) flip(x, y2);
  }
  for (int32_t y = y1 + 1; y < y2; ++y) {
    flip(x1, y);
    if (x2 != x1) flip(x2, y);
  }
}

void DrawBMFastEllipse(BMFast& bitmap, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t color, bool filled) {
  if (rx < 1 && ry < 1) {
    SetBMFastPixel(bitmap, cx, cy, color);
    return;
  }
  if (rx < 1) {
    DrawBMFastLine(bitmap, cx, CheckedSub(cy, ry), cx, CheckedAdd(CheckedAdd(cy, ry), 1), color);
    return;
  }
  if (ry < 1) {
    DrawBMFastLine(bitmap, CheckedSub(cx, rx), cy, CheckedAdd(CheckedAdd(cx, rx), 1), cy, color);
    return;
  }
  auto plot = [&](int32_t x, int32_t y) {
    const int64_t l = int64_t{cx} - x, r = int64_t{cx} + x, t = int64_t{cy} - y, b = int64_t{cy} + y;
    auto clip = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (filled) {
      DrawBMFastHLine(bitmap, clip(l), clip(r), clip(t), color);
      DrawBMFastHLine(bitmap, clip(l), clip(r), clip(b), color);
    } else {
      SetBMFastPixel(bitmap, clip(r), clip(b), color);
      SetBMFastPixel(bitmap, clip(r), clip(t), color);
      SetBMFastPixel(bitmap, clip(l), clip(b), color);
      SetBMFastPixel(bitmap, clip(l), clip(t), color);
    }
  };
  const double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
  int32_t p = ry, x = 0;
  for (;;) {
    const int32_t y = Round(std::sqrt((rx2 - double(x) * x) * ry2 / rx2));
    if (std::abs(int64_t{y} - p) < 2) {
      plot(x, y);
      ++x;
    }
    if (x >= rx || std::abs(int64_t{y} - p) >= 2) break;
    p = y;
  }
  for (int32_t y = p; y >= 0; --y) plot(Round(std::sqrt((ry2 - double(y) * y) * rx2 / ry2)), y);
}

namespace {

// Span fill over raw pixels of one depth: the 4-connected region whose pixels hold the
// bytes of the start pixel. An explicit stack of seeds keeps deep regions off the call
// stack.
template <int D>
void FloodFillDepth(BMFast& b, int32_t x0, int32_t y0, int32_t color) {
  uint8_t old[4] = {0, 0, 0, 0};
  std::memcpy(old, b.pixels + BMFastOffset(b, x0, y0), D);
  const auto fresh = PixelBytes(color, D);
  const int32_t w = b.width, h = b.height;
  // 2-byte pixels match and take their first byte only, as reads and writes do.
  constexpr int N = D == 2 ? 1 : D;
  auto same = [&](const uint8_t* p) {
    if constexpr (N == 4) {
      uint32_t v, o;
      std::memcpy(&v, p, 4);
      std::memcpy(&o, old, 4);
      return v == o;
    } else if constexpr (N == 3) {
      return p[0] == old[0] && p[1] == old[1] && p[2] == old[2];
    } else {
      return p[0] == old[0];
    }
  };
  auto set = [&](uint8_t* p) { std::memcpy(p, fresh.data(), N); };
  std::vector<std::pair<int32_t, int32_t>> seeds;
  seeds.emplace_back(x0, y0);
  while (!seeds.empty()) {
    const auto [sx, sy] = seeds.back();
    seeds.pop_back();
    uint8_t* row = RowPtr(b, sy);
    if (!same(row + sx * D)) continue;
    int32_t l = sx, r = sx;
    while (l > 0 && same(row + (l - 1) * D)) --l;
    while (r < w - 1 && same(row + (r + 1) * D)) ++r;
    for (int32_t x = l; x <= r; ++x) set(row + x * D);
    ++BMFastStepCounter;
    for (int32_t ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= h) continue;
      const uint8_t* nrow = RowPtr(b, ny);
      for (int32_t x = l; x <= r; ++x) {
        if (!same(nrow + x * D)) continue;
        seeds.emplace_back(x, ny);
        while (x <= r && same(nrow + x * D)) ++x;
      }
    }
  }
}

}  // namespace

void FloodFillBMFast(int32_t x, int32_t y, int32_t color, BMFast& bitmap) {
  if (!IsInBMFast(bitmap, x, y)) return;
  const int32_t old = PeekBMFastPixel(bitmap, x, y);
  // Compare what the pixel would hold after the write, so a fill never loops.
  BMFast probe;
  uint8_t cell[4] = {0, 0, 0, 0};
  probe.width = 2;
  probe.height = 1;
  probe.bytesPerPixel = bitmap.bytesPerPixel;
  probe.pixels = cell;
  std::memcpy(cell, bitmap.pixels + BMFastOffset(bitmap, x, y), static_cast<size_t>(bitmap.bytesPerPixel));
  PokeBMFastPixel(probe, 0, 0, color);
  if (PeekBMFastPixel(probe, 0, 0) == old) return;
  switch (bitmap.bytesPerPixel) {
    case 4: FloodFillDepth<4>(bitmap, x, y, color); break;
    case 3: FloodFillDepth<3>(bitmap, x, y, color); break;
    case 2: FloodFillDepth<2>(bitmap, x, y, color); break;
    default: FloodFillDepth<1>(bitmap, x, y, color);
  }
}

void TraceBMFastContour(BMFast& bitmap, int32_t x, int32_t y, int32_t markColor, I2ArrayObj* pairs, IPoint& result) {
  static constexpr int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int32_t kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  if (!pairs) BMFastStepCounter = 0;
  int32_t minX = INT32_MAX, minY = INT32_MAX;
  const int32_t region = GetBMFastPixel(bitmap, x, y);
  if (region >= 0) {
    // Outside the bitmap is never inside, even when the mark colour is -1.
    auto inside = [&](int32_t px, int32_t py) {
      if (!IsInBMFast(bitmap, px, py)) return false;
      const int32_t c = PeekBMFastPixel(bitmap, px, py);
      return c == region || c == markColor;
    };
    while (y > 0 && GetBMFastPixel(bitmap, x, y - 1) == region) --y;
    const IPoint start{x, y};
    IPoint p = start;
    int32_t d = 6;
    for (;;) {
      int32_t e = d;
      while (inside(p.x + kDx[e], p.y + kDy[e])) {
        e = (e + 1) % 8;
        if (e == d) break;
      }
      d = e;
      while (!inside(p.x + kDx[e], p.y + kDy[e])) {
        e = (e + 1) % 8;
        if (e == d) break;
      }
      const IPoint n{p.x + kDx[e], p.y + kDy[e]};
      if (inside(n.x, n.y)) {
        if (pairs)
          PushI2Array(*pairs, p.x, p.y);
        else if (markColor != -1)
          SetBMFastPixel(bitmap, p.x, p.y, markColor);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
      }
      if (BMFastStepCounter > 0 && p == start) break;
      p = n;
      d = (e + 4) % 8;
      if (++BMFastStepCounter > kTraceStepLimit) break;
    }
  }
  result = {minX, minY};
}

void FlipBMFastRegionH(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap) {
  const int64_t sum = int64_t{x1} + x2;
  for (int32_t y = std::max(y1, 0); y <= std::min(y2, bitmap.height - 1); ++y)
    for (int64_t x = x1; x <= sum / 2; ++x) {
      const int64_t o = sum - x;
      // A partner outside the bitmap leaves both pixels as they are.
      if (x < 0 || o < 0 || x >= bitmap.width || o >= bitmap.width) continue;
      const int32_t a = PeekBMFastPixel(bitmap, int32_t(x), y), b = PeekBMFastPixel(bitmap, int32_t(o), y);
      PokeBMFastPixel(bitmap, int32_t(x), y, b);
      PokeBMFastPixel(bitmap, int32_t(o), y, a);
    }
}

void FlipBMFastRegionV(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap) {
  const int64_t sum = int64_t{y1} + y2;
  for (int32_t x = std::max(x1, 0); x <= std::min(x2, bitmap.width - 1); ++x)
    for (int64_t y = y1; y <= sum / 2; ++y) {
      const int64_t o = sum - y;
      if (y < 0 || o < 0 || y >= bitmap.height || o >= bitmap.height) continue;
      const int32_t a = PeekBMFastPixel(bitmap, x, int32_t(y)), b = PeekBMFastPixel(bitmap, x, int32_t(o));
      PokeBMFastPixel(bitmap, x, int32_t(y), b);
      PokeBMFastPixel(bitmap, x, int32_t(o), a);
    }
}

void ReplaceBMFastColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap, int32_t oldColor,
                        int32_t newColor) {
  if (!ClipRegion(bitmap, x1, y1, x2, y2)) return;
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x)
      if (PeekBMFastPixel(bitmap, x, y) == (oldColor & 0xFFFFFF)) PokeBMFastPixel(bitmap, x, y, newColor);
}

void MaskBMFastByColor(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap, int32_t keyColor,
                       int32_t matchColor, int32_t otherColor) {
  if (!ClipRegion(bitmap, x1, y1, x2, y2)) return;
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x)
      PokeBMFastPixel(bitmap, x, y, PeekBMFastPixel(bitmap, x, y) == (keyColor & 0xFFFFFF) ? matchColor : otherColor);
}

void InsertBMFastRow(int32_t row, BMFast& bitmap, int32_t color) {
  if (row < 0 || row >= bitmap.height) return;
  const int64_t rowBytes = int64_t{bitmap.width} * bitmap.bytesPerPixel;
  // Top-down rows row..height-2 are storage rows 1..height-1-row; they move one down.
  std::memmove(bitmap.pixels, bitmap.pixels + rowBytes, static_cast<size_t>((bitmap.height - 1 - row) * rowBytes));
  DrawBMFastHLine(bitmap, 0, bitmap.width - 1, row, color);
}

void DeleteBMFastRow(int32_t row, BMFast& bitmap, int32_t color) {
  if (row < 0 || row >= bitmap.height) return;
  const int64_t rowBytes = int64_t{bitmap.width} * bitmap.bytesPerPixel;
  std::memmove(bitmap.pixels + rowBytes, bitmap.pixels, static_cast<size_t>((bitmap.height - 1 - row) * rowBytes));
  DrawBMFastHLine(bitmap, 0, bitmap.width - 1, bitmap.height - 1, color);
}

void InsertBMFastColumn(int32_t column, BMFast& bitmap, int32_t color) {
  if (column < 0 || column >= bitmap.width) return;
  const int32_t d = bitmap.bytesPerPixel;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint8_t* row = RowPtr(bitmap, y);
    std::memmove(row + (column + 1) * d, row + column * d, static_cast<size_t>(bitmap.width - 1 - column) * d);
    PokeBMFastPixel(bitmap, column, y, color);
  }
}

void DeleteBMFastColumn(int32_t column, BMFast& bitmap, int32_t color) {
  if (column < 0 || column >= bitmap.width) return;
  const int32_t d = bitmap.bytesPerPixel;
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint8_t* row = RowPtr(bitmap, y);
    std::memmove(row + column * d, row + (column + 1) * d, static_cast<size_t>(bitmap.width - 1 - column) * d);
    PokeBMFastPixel(bitmap, bitmap.width - 1, y, color);
  }
}

void CopyBMFastTransparent(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t dx, int32_t dy, int32_t transparent) {
  // Only pixels of the source are copied: none that a read outside it would invent.
  if (!ClipRegion(source, x1, y1, x2, y2)) return;
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x) {
      const int32_t r = PeekBMFastPixel(source, x, y);
      if (r != transparent) SetBMFastPixel(target, CheckedAdd(x, dx), CheckedAdd(y, dy), r);
    }
}

void DrawBMFastRegion(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t dx, int32_t dy, int32_t transparent, double alpha, bool opaque) {
  if (!ClipRegion(source, x1, y1, x2, y2)) return;
  // The target points that can be written: inside the clip rectangle and the target.
  const int64_t tx1 = std::max<int64_t>(ScreenClipRect.x1, 0), ty1 = std::max<int64_t>(ScreenClipRect.y1, 0);
  const int64_t tx2 = std::min<int64_t>(ScreenClipRect.x2, target.width - 1);
  const int64_t ty2 = std::min<int64_t>(ScreenClipRect.y2, target.height - 1);
  const int32_t xa = static_cast<int32_t>(std::max<int64_t>(x1, tx1 - dx));
  const int32_t xb = static_cast<int32_t>(std::min<int64_t>(x2, tx2 - dx));
  const int32_t ya = static_cast<int32_t>(std::max<int64_t>(y1, ty1 - dy));
  const int32_t yb = static_cast<int32_t>(std::min<int64_t>(y2, ty2 - dy));
  if (xa > xb || ya > yb) return;
  std::unique_ptr<BlendTable> blend;
  if (!opaque && alpha > 0) blend = std::make_unique<BlendTable>(alpha);
  for (int32_t y = ya; y <= yb; ++y)
    for (int32_t x = xa; x <= xb; ++x) {
      int32_t r = PeekBMFastPixel(source, x, y);
      if (transparent >= 0 && r == transparent) continue;
      const int32_t px = x + dx, py = y + dy;
      if (!opaque) {
        const int32_t u = PeekBMFastPixel(target, px, py);
        if (blend) {
          r = blend->Mix(r, u);
        } else {
          const uint32_t high = static_cast<uint32_t>(r) >> 24;
          r = high == 0 ? r & 0xFFFFFF : ApplyColorAlpha(u, r);
        }
      }
      PokeBMFastPixel(target, px, py, r);
    }
}

void ShrinkCopyBMFastRegion(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t dx, int32_t dy) {
  if (source.width <= 0 || source.height <= 0) return;
  const double t = std::min({1.0, double(target.height) / source.height, double(target.width) / source.width});
  const int32_t ox1 = x1, oy1 = y1;
  if (!ClipRegion(source, x1, y1, x2, y2)) return;
  for (int32_t y = y1; y <= y2; ++y) {
    const int64_t ty = int64_t{dy} + oy1 + Round((double(y) - oy1) * t);
    for (int32_t x = x1; x <= x2; ++x) {
      const int64_t tx = int64_t{dx} + ox1 + Round((double(x) - ox1) * t);
      if (tx >= 0 && ty >= 0 && tx < target.width && ty < target.height)
        PokeBMFastPixel(target, int32_t(tx), int32_t(ty), PeekBMFastPixel(source, x, y));
    }
  }
}

void StretchBMFastRegion(const BMFast& source, BMFast& target, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!ClipRegion(source, x1, y1, x2, y2)) return;
  BMFast region;
  InitBMFast(region, x2 - x1 + 1, y2 - y1 + 1, target.bytesPerPixel);
  if (region.width == 0) InitBMFast(region, 2, y2 - y1 + 1, target.bytesPerPixel);  // a one-column region
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2 && x - x1 < region.width; ++x)
      PokeBMFastPixel(region, x - x1, y - y1, PeekBMFastPixel(source, x, y));
  StretchDrawBMFast(region, target, 0, 0, target.width, target.height, -1, 0);
}

void StretchDrawBMFast(const BMFast& source, BMFast& target, int32_t x, int32_t y, int32_t w, int32_t h,
                       int32_t transparent, double alpha) {
  if (source.width <= 0 || source.height <= 0 || w <= 0 || h <= 0) return;
  const int32_t nx = std::max(source.width, w), ny = std::max(source.height, h);
  alpha = std::clamp(alpha, 0.0, 1.0);
  std::unique_ptr<BlendTable> blend;
  if (alpha > 0) blend = std::make_unique<BlendTable>(alpha);
  // Source column and target column of each sample, computed once for all rows.
  std::vector<int32_t> srcCol(static_cast<size_t>(nx)), dstCol(static_cast<size_t>(nx));
  for (int32_t j = 0; j < nx; ++j) {
    srcCol[j] = Round(double(source.width) / nx * j);
    dstCol[j] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + Round(double(w) / nx * j), -1, target.width));
  }
  int64_t lastT = -1, lastU = -1;
  for (int32_t i = 0; i < ny; ++i) {
    const int64_t u = int64_t{y} + Round(double(h) / ny * i);
    if (u < 0 || u >= target.height) continue;
    const int32_t s = Round(double(source.height) / ny * i);
    if (s < 0 || s >= source.height) continue;
    for (int32_t j = 0; j < nx; ++j) {
      const int32_t q = srcCol[j];
      if (q < 0 || q >= source.width) continue;
      int32_t sample = PeekBMFastPixel(source, q, s) & 0xFFFFFF;
      if (transparent != -1 && sample == transparent) continue;
      if (sample == 1) sample = 0;
      const int32_t t = dstCol[j];
      if (t < 0 || t >= target.width || (t == lastT && u == lastU)) continue;
      lastT = t;
      lastU = u;
      if (blend) sample = blend->Mix(sample, PeekBMFastPixel(target, t, int32_t(u)) & 0xFFFFFF);
      PokeBMFastPixel(target, t, int32_t(u), sample);
    }
  }
}

void SmoothStretchDrawBMFast(const BMFast& source, BMFast& target, int32_t x, int32_t y, int32_t w, int32_t h,
                             int32_t transparent, double alpha) {
  if (source.width <= 0 || source.height <= 0 || w <= 0 || h <= 0) return;
  if (alpha == 0 && transparent <= 0) {
    // No transparency and no blending: a plain area average, each target pixel the mean
    // of the source pixels its box covers.
    for (int32_t j = 0; j < h; ++j) {
      const int64_t ty = int64_t{y} + j;
      if (ty < 0 || ty >= target.height) continue;
      const int32_t r0 = int32_t(int64_t{j} * source.height / h);
      const int32_t r1 = std::max(r0, int32_t((int64_t{j} + 1) * source.height / h) - 1);
      for (int32_t i = 0; i < w; ++i) {
        const int64_t tx = int64_t{x} + i;
        if (tx < 0 || tx >= target.width) continue;
        const int32_t c0 = int32_t(int64_t{i} * source.width / w);
        const int32_t c1 = std::max(c0, int32_t((int64_t{i} + 1) * source.width / w) - 1);
        uint32_t sum[3] = {0, 0, 0}, n = 0;
        for (int32_t r = r0; r <= r1; ++r)
          for (int32_t c = c0; c <= c1; ++c) {
            const uint32_t v = static_cast<uint32_t>(PeekBMFastPixel(source, c, r));
            sum[0] += v & 0xFF;
            sum[1] += (v >> 8) & 0xFF;
            sum[2] += (v >> 16) & 0xFF;
            ++n;
          }
        const uint32_t color = (sum[0] + n / 2) / n | ((sum[1] + n / 2) / n) << 8 | ((sum[2] + n / 2) / n) << 16;
        PokeBMFastPixel(target, int32_t(tx), int32_t(ty), static_cast<int32_t>(color));
      }
    }
    return;
  }
  alpha = std::max(alpha, 0.0);
  const double sx = double(w) / source.width, sy = double(h) / source.height;
  for (int32_t i = 0; i < w; ++i)
    for (int32_t j = 0; j < h; ++j) {
      const int64_t tx = int64_t{x} + i, ty = int64_t{y} + j;
      if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
      const int32_t v = PeekBMFastPixel(target, int32_t(tx), int32_t(ty)) & 0xFFFFFF;
      const int32_t ca = Round(i / sx - 0.2 / sx), cb = Round(i / sx + 1 / sx - 1 + 0.2 / sx);
      const int32_t ra = Round(j / sy - 0.2 / sy), rb = Round(j / sy + 1 / sy - 1 + 0.2 / sy);
      const double cx = (ca + double(cb)) / 2, cy = (ra + double(rb)) / 2, radius = 1 / sx;
      int64_t total = 0, opaqueCount = 0, clear = 0;
      double sums[3] = {0, 0, 0};
      for (int32_t c = ca; c <= cb; ++c)
        for (int32_t r = ra; r <= rb; ++r) {
          if (std::hypot(c - cx, r - cy) > radius) continue;
          if (c >= source.width || r >= source.height) {
            ++total;
            continue;
          }
          if (c < 0 || r < 0) continue;
          ++total;
          const int32_t p = PeekBMFastPixel(source, c, r);
          if (p != transparent) {
            ++opaqueCount;
            sums[0] += p & 0xFF;
            sums[1] += (p >> 8) & 0xFF;
            sums[2] += (p >> 16) & 0xFF;
          } else {
            ++clear;
          }
        }
      const double f = total == 0 ? 0 : double(total - clear) / total;
      int32_t result = 0;
      if (opaqueCount > 0) {
        const int32_t own[3] = {v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF};
        for (int k = 0; k < 3; ++k) {
          const int32_t ch = std::clamp(Round(f * sums[k] / opaqueCount + (1 - f) * own[k]), 0, 255);
          result |= ch << (8 * k);
        }
      }
      if (result == 0 && transparent != -1) continue;
      if (alpha != 0) result = InterpolateColor(result, v, alpha);
      PokeBMFastPixel(target, int32_t(tx), int32_t(ty), result & 0xFFFFFF);
    }
}

void RotateBMFastRegion(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t cx, int32_t cy,
                        double degrees) {
  if (!std::isfinite(degrees)) return;
  // Into 0..360 as repeated steps of 360 would bring it, without looping on big angles:
  // 720 ends at 360 (a whole turn that rewrites the region), -360 at 0 (nothing).
  if (degrees > 360) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees == 0) degrees = 360;
  }
  if (degrees < 0) {
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0) degrees += 360;
  }
  if (degrees == 0) return;
  const double theta = -degrees * std::numbers::pi / 180;
  const double c = std::cos(theta), s = std::sin(theta);
  BMFast copy;
  InitBMFast(copy, bitmap.width, bitmap.height, 4);
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (int32_t x = 0; x < bitmap.width; ++x) PokeBMFastPixel(copy, x, y, PeekBMFastPixel(bitmap, x, y));
  if (!ClipRegion(bitmap, x1, y1, x2, y2)) return;
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x) {
      const double rx = double(x) - cx, ry = double(y) - cy;
      const int64_t nx = int64_t{cx} + Round(rx * c + ry * s), ny = int64_t{cy} + Round(ry * c - rx * s);
      if (nx >= 0 && ny >= 0 && nx < bitmap.width && ny < bitmap.height)
        PokeBMFastPixel(bitmap, int32_t(nx), int32_t(ny), PeekBMFastPixel(copy, x, y));
    }
}

void LightenBMFastAlongLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, BMFast& bitmap) {
  const int64_t mx = (int64_t{x1} + x2) / 2, my = (int64_t{y1} + y2) / 2;
  const double u = CalcXYDistance(x1, y1, x2, y2) * 0.5;
  std::uniform_int_distribution<int32_t> offset(-20, 19);
  for (int i = 0; i < 120; ++i) {
    const int64_t px = mx + offset(Random()), py = my + offset(Random());
    if (px < 0 || py < 0 || px >= bitmap.width || py >= bitmap.height) continue;
    const double dist = u == 0 ? 0 : std::abs(CalcTriangleArea(x1, y1, x2, y2, double(px), double(py))) / u;
    const double k = std::min(1.0, dist / 40);
    const int32_t old = PeekBMFastPixel(bitmap, int32_t(px), int32_t(py));
    PokeBMFastPixel(bitmap, int32_t(px), int32_t(py), InterpolateColor(old, 0xFFFFFF, 1 - k));
  }
}

void SeedBMFastRandom(uint32_t seed) { Random().seed(seed); }

}  // namespace kv
