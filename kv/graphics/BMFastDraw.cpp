#include "kv/graphics/BMFastDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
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

// x + (y - x) t rounded halves to even, for t = scale / 65536 (0..1): exact in 25 bits.
int32_t FixedChannel(int32_t x, int32_t y, int32_t scale) {
  const int32_t v = (x << 16) + (y - x) * scale;
  return (v + 32767 + ((v >> 16) & 1)) >> 16;
}

// InterpolateColor(x, y, t) per channel for one t. A t of at most 16 binary places
// (0.5, 0.25, 0.75, ...) makes x + (y - x) t exact in fixed point, which integer
// arithmetic then rounds as InterpolateColor does, halves to even; any other t gets a
// table of all 65536 channel pairs. Either way the values are InterpolateColor's own.
class BlendTable {
 public:
  explicit BlendTable(double t) {
    const double scaled = t * 65536;
    if (scaled == std::trunc(scaled) && scaled >= 0 && scaled <= 65536) {
      scale_ = static_cast<int32_t>(scaled);
      arithmetic_ = true;
      return;
    }
    pairs_.resize(65536);
    for (int x = 0; x < 256; ++x)
      for (int y = 0; y < 256; ++y)
        pairs_[x * 256 + y] = static_cast<uint8_t>(InterpolateColor(x, y, t) & 0xFF);
  }
  bool Arithmetic() const { return arithmetic_; }
  // Channel-wise over bytes 0..2 of both values; byte 3 of the result is 0. Works on
  // TColor values and on raw pixel words alike.
  uint32_t Mix(uint32_t a, uint32_t b) const {
    if (arithmetic_) return MixArithmetic(a, b);
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= uint32_t{pairs_[((a >> shift) & 0xFF) * 256 + ((b >> shift) & 0xFF)]} << shift;
    return out;
  }
  int32_t Mix(int32_t a, int32_t b) const {
    return static_cast<int32_t>(Mix(static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
  }
  int32_t Scale() const { return scale_; }
  // Between x and y (0 <= t <= 1), so no clamping; 25 bits hold every step.
  uint32_t MixArithmetic(uint32_t a, uint32_t b) const {
    return Channel(a & 0xFF, b & 0xFF) | Channel((a >> 8) & 0xFF, (b >> 8) & 0xFF) << 8 |
           Channel((a >> 16) & 0xFF, (b >> 16) & 0xFF) << 16;
  }

 private:
  std::vector<uint8_t> pairs_;
  uint32_t Channel(uint32_t x, uint32_t y) const {
    return static_cast<uint32_t>(FixedChannel(static_cast<int32_t>(x), static_cast<int32_t>(y), scale_));
  }
  bool arithmetic_ = false;
  int32_t scale_ = 0;
};

// A row of pixel words: dst[k] := the blend of src[k] over dst[k] at t = scale / 65536,
// eight at a time in vector registers (GCC vector extensions; AVX2 where the processor
// has it), the rest one by one. The same arithmetic as BlendTable::MixArithmetic.
__attribute__((target_clones("avx2", "default"))) void MixRowFixed(const uint8_t* src, uint8_t* dst, int32_t n,
                                                                   int32_t scale) {
  using V = int32_t __attribute__((vector_size(32)));
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    V a, b;
    std::memcpy(&a, src + 4 * k, sizeof a);
    std::memcpy(&b, dst + 4 * k, sizeof b);
    V out = {};
    for (int shift = 0; shift < 24; shift += 8) {
      const V x = (a >> shift) & 0xFF, y = (b >> shift) & 0xFF;
      const V v = (x << 16) + (y - x) * scale;
      out |= ((v + 32767 + ((v >> 16) & 1)) >> 16) << shift;
    }
    std::memcpy(dst + 4 * k, &out, sizeof out);
  }
  for (; k < n; ++k) {
    int32_t a, b;
    std::memcpy(&a, src + 4 * k, 4);
    std::memcpy(&b, dst + 4 * k, 4);
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= FixedChannel((a >> shift) & 0xFF, (b >> shift) & 0xFF, scale) << shift;
    std::memcpy(dst + 4 * k, &out, 4);
  }
}

// The same for t = s8 / 256 (0.5, 0.25, ...), in 16-bit lanes: x 256 + (y - x) s8 stays
// within 0..65280 however the lanes wrap on the way, so 32 channels go at once.
__attribute__((target_clones("avx2", "default"))) void MixRowFixed8(const uint8_t* src, uint8_t* dst, int32_t n,
                                                                    uint16_t s8) {
  using B = uint8_t __attribute__((vector_size(32)));
  using W = uint16_t __attribute__((vector_size(64)));
  const B keep = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0,
                  255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
  int64_t i = 0;
  const int64_t bytes = int64_t{n} * 4;
  for (; i + 32 <= bytes; i += 32) {
    B a, b;
    std::memcpy(&a, src + i, sizeof a);
    std::memcpy(&b, dst + i, sizeof b);
    const W x = __builtin_convertvector(a, W), y = __builtin_convertvector(b, W);
    const W v = (x << 8) + (y - x) * s8;
    const B out = __builtin_convertvector((v + 127 + ((v >> 8) & 1)) >> 8, B) & keep;
    std::memcpy(dst + i, &out, sizeof out);
  }
  const int32_t scale = int32_t{s8} << 8;
  for (int32_t k = static_cast<int32_t>(i / 4); k < n; ++k) {
    int32_t a, b;
    std::memcpy(&a, src + 4 * k, 4);
    std::memcpy(&b, dst + 4 * k, 4);
    int32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
      out |= FixedChannel((a >> shift) & 0xFF, (b >> shift) & 0xFF, scale) << shift;
    std::memcpy(dst + 4 * k, &out, 4);
  }
}

// Adds the pixel words of a row into per-column sums: blue and red in the two 16-bit
// halves of `br`, green in `g`; eight columns at a time (AVX2 where there is one).
__attribute__((target_clones("avx2", "default"))) void AccumulateRow(const uint8_t* row, uint32_t* br, uint32_t* g,
                                                                     int32_t n) {
  using V = uint32_t __attribute__((vector_size(32)));
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    V v, a, b;
    std::memcpy(&v, row + 4 * k, sizeof v);
    std::memcpy(&a, br + k, sizeof a);
    std::memcpy(&b, g + k, sizeof b);
    a += v & 0x00FF00FF;
    b += (v >> 8) & 0xFF;
    std::memcpy(br + k, &a, sizeof a);
    std::memcpy(g + k, &b, sizeof b);
  }
  for (; k < n; ++k) {
    uint32_t v;
    std::memcpy(&v, row + 4 * k, 4);
    br[k] += v & 0x00FF00FF;
    g[k] += (v >> 8) & 0xFF;
  }
}

// Building a table checks 65536 pairs; repeated blends at one alpha share it.
const BlendTable& BlendFor(double t) {
  static thread_local double cachedT = std::numeric_limits<double>::quiet_NaN();
  static thread_local std::unique_ptr<BlendTable> cached;
  if (!(cachedT == t) || !cached) {
    cached = std::make_unique<BlendTable>(t);
    cachedT = t;
  }
  return *cached;
}

// A pixel word of a 4-byte bitmap: bytes blue, green, red, high.
uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// The word a colour value is stored as, and back.
uint32_t ColorToWord(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return (u & 0xFF000000u) | (u & 0xFF) << 16 | (u & 0xFF00) | ((u >> 16) & 0xFF);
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
  // noted per visible row and drawn once at the end.
  std::vector<int32_t> widest(filled ? static_cast<size_t>(std::max(bitmap.height, 0)) : 0, -1);
  auto plot = [&](int32_t x, int32_t y) {
    const int64_t l = int64_t{cx} - x, r = int64_t{cx} + x, t = int64_t{cy} - y, b = int64_t{cy} + y;
    auto clip = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    if (filled) {
      for (int64_t row : {t, b})
        if (row >= 0 && row < bitmap.height) widest[row] = std::max(widest[row], x);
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
  for (int32_t row = 0; row < static_cast<int32_t>(widest.size()); ++row)
    if (widest[row] >= 0)
      DrawBMFastHLine(bitmap, static_cast<int32_t>(std::max<int64_t>(int64_t{cx} - widest[row], INT32_MIN)),
                      static_cast<int32_t>(std::min<int64_t>(int64_t{cx} + widest[row], INT32_MAX)), row, color);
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
  auto at = [&](int32_t x, int32_t y) { return RowPtr(b, y) + int64_t{x} * D; };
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
    int32_t x = x1;
    while (x >= 0 && same(at(x, y))) set(at(x--, y));
    int32_t l = x1;
    bool skip = x >= x1;
    if (!skip) {
      l = x + 1;
      if (l < x1) push(y, l, x1 - 1, -dy);  // leaks to the left of the parent span
      x = x1 + 1;
    }
    do {
      if (!skip) {
        while (x < w && same(at(x, y))) set(at(x++, y));
        ++BMFastStepCounter;
        push(y, l, x - 1, dy);
        if (x > x2 + 1) push(y, x2 + 1, x - 1, -dy);  // leaks to the right
      }
      skip = false;
      for (++x; x <= x2 && !same(at(x, y)); ++x) {
      }
      l = x;
    } while (x <= x2);
  }
  (void)w;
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
  const BlendTable* blend = !opaque && alpha > 0 ? &BlendFor(alpha) : nullptr;
  if (source.bytesPerPixel == 4 && target.bytesPerPixel == 4) {
    // Whole pixel words along each row; the same values as the general road below.
    const uint32_t clear = ColorToWord(transparent);
    const int32_t n = xb - xa + 1;
    for (int32_t y = ya; y <= yb; ++y) {
      const uint8_t* src = source.pixels + BMFastOffset(source, xa, y);
      uint8_t* dst = target.pixels + BMFastOffset(target, xa + dx, y + dy);
      if (blend && blend->Arithmetic() && transparent < 0 && &source != &target) {
        if (blend->Scale() % 256 == 0)
          MixRowFixed8(src, dst, n, static_cast<uint16_t>(blend->Scale() / 256));
        else
          MixRowFixed(src, dst, n, blend->Scale());
        continue;
      }
      for (int32_t k = 0; k < n; ++k) {
        uint32_t w = LoadWord(src + 4 * k);
        if (transparent >= 0 && w == clear) continue;
        if (!opaque) {
          const uint32_t u = LoadWord(dst + 4 * k);
          if (blend)
            w = blend->Mix(w, u);
          else if (w >> 24 == 0)
            w &= 0xFFFFFF;
          else
            w = ColorToWord(ApplyColorAlpha(static_cast<int32_t>(ColorToWord(static_cast<int32_t>(u))),
                                            static_cast<int32_t>(ColorToWord(static_cast<int32_t>(w)))));
        }
        StoreWord(dst + 4 * k, w);
      }
    }
    return;
  }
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
  const BlendTable* blend = alpha > 0 ? &BlendFor(alpha) : nullptr;
  // Source column and target column of each sample, computed once for all rows.
  std::vector<int32_t> srcCol(static_cast<size_t>(nx)), dstCol(static_cast<size_t>(nx));
  for (int32_t j = 0; j < nx; ++j) {
    srcCol[j] = Round(double(source.width) / nx * j);
    dstCol[j] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{x} + Round(double(w) / nx * j), -1, target.width));
  }
  if (source.bytesPerPixel == 4 && target.bytesPerPixel == 4 && !blend && transparent == -1 && w >= 2) {
    // Without skipped samples or blending, the samples a row writes are the same for
    // every row: the first of each run of equal target columns, inside both pictures.
    std::vector<std::pair<int32_t, int32_t>> pairs;  // source column, target column
    int32_t last = -1;
    for (int32_t j = 0; j < nx; ++j) {
      const int32_t q = srcCol[j], t = dstCol[j];
      if (q < 0 || q >= source.width || t < 0 || t >= target.width || t == last) continue;
      pairs.emplace_back(q, t);
      last = t;
    }
    for (int32_t i = 0; i < ny; ++i) {
      const int64_t u = int64_t{y} + Round(double(h) / ny * i);
      const int32_t s = Round(double(source.height) / ny * i);
      if (u < 0 || u >= target.height || s < 0 || s >= source.height) continue;
      const uint8_t* src = source.pixels + BMFastOffset(source, 0, s);
      uint8_t* dst = target.pixels + BMFastOffset(target, 0, int32_t(u));
      for (const auto& [q, t] : pairs) {
        uint32_t v = LoadWord(src + 4 * q) & 0xFFFFFF;
        if (v == 0x010000) v = 0;  // the colour value 1 (red 1) is drawn as black
        StoreWord(dst + 4 * t, v);
      }
    }
    return;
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
    if (source.bytesPerPixel == 4 && target.bytesPerPixel == 4) {
      const int32_t i0 = static_cast<int32_t>(std::clamp<int64_t>(-int64_t{x}, 0, w));
      const int32_t i1 = static_cast<int32_t>(std::clamp<int64_t>(int64_t{target.width} - x, 0, w));
      std::vector<int32_t> c0(static_cast<size_t>(w)), c1(static_cast<size_t>(w));
      for (int32_t i = 0; i < w; ++i) {
        c0[i] = int32_t(int64_t{i} * source.width / w);
        c1[i] = std::max(c0[i], int32_t((int64_t{i} + 1) * source.width / w) - 1);
      }
      // Boxes of at most 256 pixels add up column sums row by row first.
      int64_t widest = 1, tallest = 1;
      for (int32_t i = 0; i < w; ++i) widest = std::max<int64_t>(widest, c1[i] - c0[i] + 1);
      tallest = (int64_t{source.height} + h - 1) / h + 1;
      const bool columnSums = widest * tallest <= 256 && i0 < i1;
      std::vector<uint32_t> colBR, colG;
      const int32_t cFirst = i0 < i1 ? c0[i0] : 0, cLast = i0 < i1 ? c1[i1 - 1] : -1;
      if (columnSums) {
        colBR.resize(static_cast<size_t>(cLast - cFirst + 1));
        colG.resize(colBR.size());
      }
      for (int32_t j = 0; j < h; ++j) {
        const int64_t ty = int64_t{y} + j;
        if (ty < 0 || ty >= target.height) continue;
        const int32_t r0 = int32_t(int64_t{j} * source.height / h);
        const int32_t r1 = std::max(r0, int32_t((int64_t{j} + 1) * source.height / h) - 1);
        uint8_t* dst = target.pixels + BMFastOffset(target, 0, int32_t(ty));
        if (columnSums) {
          std::fill(colBR.begin(), colBR.end(), 0);
          std::fill(colG.begin(), colG.end(), 0);
          for (int32_t r = r0; r <= r1; ++r)
            AccumulateRow(source.pixels + BMFastOffset(source, cFirst, r), colBR.data(), colG.data(),
                          cLast - cFirst + 1);
        }
        const uint32_t rows = uint32_t(r1 - r0 + 1);
        for (int32_t i = i0; i < i1; ++i) {
          const uint32_t n = rows * uint32_t(c1[i] - c0[i] + 1);
          uint64_t blue = 0, green = 0, red = 0;
          if (columnSums) {
            uint32_t br = 0, g = 0;
            for (int32_t c = c0[i]; c <= c1[i]; ++c) {
              br += colBR[static_cast<size_t>(c - cFirst)];
              g += colG[static_cast<size_t>(c - cFirst)];
            }
            blue = br & 0xFFFF;
            green = g;
            red = br >> 16;
          } else {
            for (int32_t r = r0; r <= r1; ++r) {
              const uint8_t* row = source.pixels + BMFastOffset(source, 0, r);
              for (int32_t c = c0[i]; c <= c1[i]; ++c) {
                const uint32_t v = LoadWord(row + 4 * c);
                blue += v & 0xFF;
                green += (v >> 8) & 0xFF;
                red += (v >> 16) & 0xFF;
              }
            }
          }
          // Rounded means; a power of two divides by shifting.
          uint32_t word;
          if ((n & (n - 1)) == 0) {
            const int bits = __builtin_ctz(n);
            const uint64_t half = n / 2;
            word = uint32_t((blue + half) >> bits) | uint32_t((green + half) >> bits) << 8 |
                   uint32_t((red + half) >> bits) << 16;
          } else {
            word = uint32_t((blue + n / 2) / n) | uint32_t((green + n / 2) / n) << 8 | uint32_t((red + n / 2) / n) << 16;
          }
          StoreWord(dst + 4 * (int64_t{x} + i), word);
        }
      }
      return;
    }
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
