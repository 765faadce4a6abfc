// Drawing into the fast bitmap: lines, rectangles, ellipses, XOR frames, flood fill,
// outline tracing, mirroring, colour replacement, row and column moves, rotation and
// the whitening brush.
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
#include "kv/graphics/PixelWords.h"
#include "kv/graphics/PlaneGeometry.h"

namespace kv {

int32_t BMFastStepCounter = 0;

namespace {

using pixels::ClipRegion;
using pixels::Round;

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

using Words8 = uint32_t __attribute__((vector_size(32)));

// n pixel words from p set to `word`, eight to a store.
void FillWords(uint8_t* p, int64_t n, uint32_t word) {
  const Words8 v = Words8{} + word;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(p + 4 * i, &v, sizeof v);
  for (; i < n; ++i) std::memcpy(p + 4 * i, &word, 4);
}

// The same for blue, green and red only: each word keeps its high byte.
void FillWordsRGB(uint8_t* p, int64_t n, uint32_t rgb) {
  rgb &= 0xFFFFFF;
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Words8 v;
    std::memcpy(&v, p + 4 * i, sizeof v);
    v = (v & 0xFF000000u) | rgb;
    std::memcpy(p + 4 * i, &v, sizeof v);
  }
  for (; i < n; ++i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    w = (w & 0xFF000000u) | rgb;
    std::memcpy(p + 4 * i, &w, 4);
  }
}

// Fills n pixels from p with the colour: all bytes for 4-byte pixels, blue-green-red
// for 3, the low byte for 1 and 2 (whose second byte stays).
void FillPixels(uint8_t* p, int64_t n, int32_t depth, int32_t color) {
  const auto v = PixelBytes(color, depth);
  switch (depth) {
    case 4: {
      uint32_t word;
      std::memcpy(&word, v.data(), 4);
      FillWords(p, n, word);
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
    uint32_t word;
    std::memcpy(&word, v.data(), 4);
    FillWordsRGB(row + int64_t{xa} * 4, int64_t{xb} - xa + 1, word);
  } else {
    FillPixels(row + int64_t{xa} * b.bytesPerPixel, int64_t{xb} - xa + 1, b.bytesPerPixel, color);
  }
}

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
  // Only the steps that can land on the bitmap are walked (a margin of one either way),
  // so a line across the whole 32-bit plane costs no more than one across the bitmap.
  double lo = 0, hi = n - 1;
  auto keep = [&lo, &hi](double start, double step, double size) {
    if (step == 0) {
      if (start < 0 || start >= size) hi = -1;
      return;
    }
    double a = (-1 - start) / step, b = (size - start) / step;
    if (a > b) std::swap(a, b);
    lo = std::max(lo, std::floor(a));
    hi = std::min(hi, std::ceil(b));
  };
  keep(x1, sx, bitmap.width);
  keep(y1, sy, bitmap.height);
  for (int64_t m = int64_t(lo); m <= int64_t(hi); ++m)
    SetBMFastPixel(bitmap, static_cast<int32_t>(std::clamp<int64_t>(x1 + int64_t{Round(sx * m)}, -1, bitmap.width)),
                   static_cast<int32_t>(std::clamp<int64_t>(y1 + int64_t{Round(sy * m)}, -1, bitmap.height)), color);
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
  // A filled ellipse plots nested spans about cx, so each row only needs its widest:
  // noted per visible row of cy - ry..cy + ry and drawn once at the end.
  const int32_t rowLo = static_cast<int32_t>(std::max<int64_t>(int64_t{cy} - ry, 0));
  const int32_t rowHi = static_cast<int32_t>(std::min<int64_t>(int64_t{cy} + ry, int64_t{bitmap.height} - 1));
  std::vector<int32_t> widest(filled && rowLo <= rowHi ? static_cast<size_t>(rowHi - rowLo + 1) : 0, -1);
  auto widen = [&](int64_t row, int32_t x) {
    if (row >= rowLo && row <= rowHi) widest[row - rowLo] = std::max(widest[row - rowLo], x);
  };
  auto plot = [&](int32_t x, int32_t y) {
    const int64_t l = int64_t{cx} - x, r = int64_t{cx} + x, t = int64_t{cy} - y, b = int64_t{cy} + y;
    auto clip = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (filled) {
      for (int64_t row : {t, b}) widen(row, x);
    } else {
      SetBMFastPixel(bitmap, clip(r), clip(b), color);
      SetBMFastPixel(bitmap, clip(r), clip(t), color);
      SetBMFastPixel(bitmap, clip(l), clip(b), color);
      SetBMFastPixel(bitmap, clip(l), clip(t), color);
    }
  };
  const double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
  auto yAt = [&](int64_t x) { return Round(std::sqrt((rx2 - double(x) * x) * ry2 / rx2)); };
  int32_t p = ry, x = 0;
  // Where the curve falls by at most 0.999 per step (a margin far above the rounding
  // of its computed values), every step is plotted: those steps need no walking, only
  // the plots that reach the bitmap. The rest is walked as it stands, so huge radii
  // cost about the square root of their size, not the size.
  constexpr double k = 0.999;
  const int64_t safe = std::min<int64_t>(
      int64_t(std::floor(k * rx2 / std::sqrt(ry2 + k * k * rx2))), int64_t{rx} - 1);
  // Worth it only when the walk would be longer than the plots the bitmap can show.
  if (safe > 1 && safe > 2 * (int64_t{bitmap.width} + bitmap.height)) {
    if (filled) {
      for (int32_t row = 0; row < bitmap.height; ++row) {
        const int64_t want = std::abs(int64_t{row} - cy);
        if (yAt(0) < want) continue;
        int64_t lo = 0, hi = safe - 1;  // the last step whose y is at least `want`
        while (lo < hi) {
          const int64_t mid = lo + (hi - lo + 1) / 2;
          if (yAt(mid) >= want)
            lo = mid;
          else
            hi = mid - 1;
        }
        if (yAt(lo) == want) widen(row, static_cast<int32_t>(lo));
      }
    } else {
      // Only steps whose columns (cx - x or cx + x) lie on the bitmap.
      const int64_t ranges[2][2] = {{-int64_t{cx}, int64_t{bitmap.width} - 1 - cx},
                                    {int64_t{cx} - bitmap.width + 1, int64_t{cx}}};
      for (const auto& r : ranges)
        for (int64_t i = std::max<int64_t>(r[0], 0); i <= std::min<int64_t>(r[1], safe - 1); ++i)
          plot(static_cast<int32_t>(i), yAt(i));
    }
    x = static_cast<int32_t>(safe);
    p = yAt(safe - 1);
  }
  for (;;) {
    const int32_t y = yAt(x);
    if (std::abs(int64_t{y} - p) < 2) {
      plot(x, y);
      ++x;
    }
    if (x >= rx || std::abs(int64_t{y} - p) >= 2) break;
    p = y;
  }
  // Only rows that lie on the bitmap (cy - y or cy + y) are worth a step here.
  for (int64_t y = p; y >= 0; --y) {
    const int64_t top = int64_t{cy} - y, bottom = int64_t{cy} + y;
    if ((top < 0 || top >= bitmap.height) && (bottom < 0 || bottom >= bitmap.height)) {
      // Jump to the next row that reaches the bitmap, or stop.
      int64_t next = -1;
      if (int64_t{cy} - (bitmap.height - 1) <= y - 1) next = std::min<int64_t>(y - 1, int64_t{cy});
      if (bitmap.height - 1 - int64_t{cy} >= 0) next = std::max(next, std::min<int64_t>(y - 1, bitmap.height - 1 - int64_t{cy}));
      if (next < 0 || next >= y) break;
      y = next + 1;
      continue;
    }
    plot(Round(std::sqrt((ry2 - double(y) * y) * rx2 / ry2)), static_cast<int32_t>(y));
  }
  for (int32_t i = 0; i < static_cast<int32_t>(widest.size()); ++i)
    if (widest[i] >= 0)
      DrawBMFastHLine(bitmap, static_cast<int32_t>(std::max<int64_t>(int64_t{cx} - widest[i], INT32_MIN)),
                      static_cast<int32_t>(std::min<int64_t>(int64_t{cx} + widest[i], INT32_MAX)), rowLo + i, color);
}

namespace {

// Scans along one row of 4-byte pixels, eight words to a step where the whole step
// decides: the first x from `x` up to `end` (exclusive) whose word is (or is not) `v`,
// `end` when none.
int32_t FirstWordNot(const uint8_t* row, int32_t x, int32_t end, uint32_t v) {
  const Words8 vv = Words8{} + v;
  for (; x + 8 <= end; x += 8) {
    Words8 w;
    std::memcpy(&w, row + int64_t{x} * 4, sizeof w);
    const Words8 d = w ^ vv;
    if ((d[0] | d[1] | d[2] | d[3] | d[4] | d[5] | d[6] | d[7]) != 0) break;
  }
  for (; x < end; ++x)
    if (pixels::LoadWord(row + int64_t{x} * 4) != v) return x;
  return end;
}

int32_t FirstWordIs(const uint8_t* row, int32_t x, int32_t end, uint32_t v) {
  const Words8 vv = Words8{} + v;
  for (; x + 8 <= end; x += 8) {
    Words8 w;
    std::memcpy(&w, row + int64_t{x} * 4, sizeof w);
    const Words8 e = w == vv;
    if ((e[0] | e[1] | e[2] | e[3] | e[4] | e[5] | e[6] | e[7]) != 0) break;
  }
  for (; x < end; ++x)
    if (pixels::LoadWord(row + int64_t{x} * 4) == v) return x;
  return end;
}

// Leftwards: the last x at most `x` whose word is not `v`, -1 when none.
int32_t LastWordNot(const uint8_t* row, int32_t x, uint32_t v) {
  const Words8 vv = Words8{} + v;
  for (; x >= 7; x -= 8) {
    Words8 w;
    std::memcpy(&w, row + int64_t{x - 7} * 4, sizeof w);
    const Words8 d = w ^ vv;
    if ((d[0] | d[1] | d[2] | d[3] | d[4] | d[5] | d[6] | d[7]) != 0) break;
  }
  for (; x >= 0; --x)
    if (pixels::LoadWord(row + int64_t{x} * 4) != v) return x;
  return -1;
}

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
  uint32_t oldWord = 0, freshWord = 0;
  std::memcpy(&oldWord, old, 4);
  std::memcpy(&freshWord, fresh.data(), 4);
  // Runs of a row: the first pixel at or after x (before end) that matches or does not,
  // the last at or before x that does not, and a fill of columns a..b-1. The fill colour
  // never matches, so a run is found whole before it is filled.
  auto firstNot = [&](const uint8_t* row, int32_t x, int32_t end) {
    if constexpr (D == 4) {
      return FirstWordNot(row, x, end, oldWord);
    } else {
      while (x < end && same(row + int64_t{x} * D)) ++x;
      return x;
    }
  };
  auto firstSame = [&](const uint8_t* row, int32_t x, int32_t end) {
    if constexpr (D == 4) {
      return FirstWordIs(row, x, end, oldWord);
    } else {
      while (x < end && !same(row + int64_t{x} * D)) ++x;
      return x;
    }
  };
  auto lastNot = [&](const uint8_t* row, int32_t x) {
    if constexpr (D == 4) {
      return LastWordNot(row, x, oldWord);
    } else {
      while (x >= 0 && same(row + int64_t{x} * D)) --x;
      return x;
    }
  };
  auto fill = [&](uint8_t* row, int32_t a, int32_t e) {
    if constexpr (D == 4) {
      FillWords(row + int64_t{a} * 4, int64_t{e} - a, freshWord);
    } else {
      for (int32_t x = a; x < e; ++x) std::memcpy(row + int64_t{x} * D, fresh.data(), N);
    }
  };
  // Segments of a row still to look at: row y, columns xl..xr of the row y - dy that
  // were filled, and the direction dy to go on. Each row is scanned about once, as the
  // parent row's span is not searched again (Heckbert's seed fill).
  struct Segment {
    int32_t y, xl, xr, dy;
  };
  std::vector<Segment> stack;
  auto push = [&](int32_t y, int32_t xl, int32_t xr, int32_t dy) {
    if (y + dy >= 0 && y + dy < h) stack.push_back({y, xl, xr, dy});
  };
  push(y0, x0, x0, 1);
  push(y0 + 1, x0, x0, -1);
  while (!stack.empty()) {
    const Segment seg = stack.back();
    stack.pop_back();
    const int32_t dy = seg.dy, y = seg.y + dy, x1 = seg.xl, x2 = seg.xr;
    uint8_t* row = RowPtr(b, y);
    int32_t x = lastNot(row, x1);
    int32_t l = x1;
    bool skip = x >= x1;
    if (!skip) {
      l = x + 1;
      fill(row, l, x1 + 1);
      if (l < x1) push(y, l, x1 - 1, -dy);  // leaks to the left of the parent span
      x = x1 + 1;
    }
    do {
      if (!skip) {
        const int32_t e = firstNot(row, x, w);
        fill(row, x, e);
        x = e;
        ++BMFastStepCounter;
        push(y, l, x - 1, dy);
        if (x > x2 + 1) push(y, x2 + 1, x - 1, -dy);  // leaks to the right
      }
      skip = false;
      x = firstSame(row, x + 1, x2 + 1);
      l = x;
    } while (x <= x2);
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

namespace {

// Each border point goes to `point`; `steps` counts on from where it stands, up to `limit`.
template <class Steps, class Point>
IPoint TraceWalk(BMFast& bitmap, int32_t x, int32_t y, int32_t markColor, Steps& steps, int64_t limit, Point point) {
  static constexpr int32_t kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
  static constexpr int32_t kDy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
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
        point(p);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
      }
      if (steps > 0 && p == start) break;
      p = n;
      d = (e + 4) % 8;
      if (++steps > limit) break;
    }
  }
  return {minX, minY};
}

}  // namespace

void TraceBMFastContour(BMFast& bitmap, int32_t x, int32_t y, int32_t markColor, I2ArrayObj* pairs, IPoint& result) {
  if (!pairs) BMFastStepCounter = 0;
  result = TraceWalk(bitmap, x, y, markColor, BMFastStepCounter, kTraceStepLimit, [&](IPoint p) {
    if (pairs)
      PushI2Array(*pairs, p.x, p.y);
    else if (markColor != -1)
      SetBMFastPixel(bitmap, p.x, p.y, markColor);
  });
}

std::vector<IPoint> TraceBMFastOutline(BMFast& bitmap, int32_t x, int32_t y, int64_t stepLimit) {
  std::vector<IPoint> points;
  int64_t steps = 0;
  TraceWalk(bitmap, x, y, -1, steps, stepLimit, [&](IPoint p) { points.push_back(p); });
  return points;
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

void RotateBMFastRegion(BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double cx, double cy,
                        double degrees) {
  if (!std::isfinite(degrees) || !std::isfinite(cx) || !std::isfinite(cy)) return;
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
      const int64_t nx = Round(cx + rx * c + ry * s), ny = Round(cy + ry * c - rx * s);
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
