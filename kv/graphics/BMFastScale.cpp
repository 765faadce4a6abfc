// Region copies of the fast bitmap: with a transparent colour, blended, shrunk and
// stretched. 4-byte bitmaps take whole-word roads, vectorised where it pays; every road
// gives the values of the plain pixel-by-pixel one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixelWords.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {
namespace {

using pixels::ClipRegion;
using pixels::ColorToWord;
using pixels::LoadWord;
using pixels::Round;
using pixels::StoreWord;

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

// Pixels k..n-1 of a row mixed one by one, after the vector part has done the rest.
void MixTailFixed(const uint8_t* src, uint8_t* dst, int32_t k, int32_t n, int32_t scale) {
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
  MixTailFixed(src, dst, k, n, scale);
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
  MixTailFixed(src, dst, static_cast<int32_t>(i / 4), n, int32_t{s8} << 8);
}

// t = 0.5 on whole bytes: the mean rounded up, (a | b) - ((a ^ b) >> 1), less one where
// the sum is odd and that mean is odd, which rounds halves to even as the others do.
__attribute__((target_clones("avx2", "default"))) void MixRowHalf(const uint8_t* src, uint8_t* dst, int32_t n) {
  using B = uint8_t __attribute__((vector_size(32)));
  const B keep = {255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0,
                  255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
  int64_t i = 0;
  const int64_t bytes = int64_t{n} * 4;
  for (; i + 32 <= bytes; i += 32) {
    B a, b;
    std::memcpy(&a, src + i, sizeof a);
    std::memcpy(&b, dst + i, sizeof b);
    const B odd = a ^ b, up = (a | b) - (odd >> 1);
    const B out = (up - (odd & up & 1)) & keep;
    std::memcpy(dst + i, &out, sizeof out);
  }
  MixTailFixed(src, dst, static_cast<int32_t>(i / 4), n, 32768);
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

// One target row of an exact 2:1 shrink: dst[i] := the rounded mean of source pixels
// 2i and 2i + 1 of rows a and b, the same values as the area average. Two source pixels
// make one 64-bit lane; blue and red, green and the high byte go in 16-bit fields, so
// the four sums (at most 1020) never carry into a neighbour.
__attribute__((target_clones("avx2", "default"))) void HalveRow(const uint8_t* a, const uint8_t* b, uint8_t* dst,
                                                                int32_t n) {
  using Q = uint64_t __attribute__((vector_size(64)));
  using D = uint32_t __attribute__((vector_size(32)));
  constexpr uint64_t fields = 0x00FF00FF00FF00FFull;
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    Q va, vb;
    std::memcpy(&va, a + 8 * k, sizeof va);
    std::memcpy(&vb, b + 8 * k, sizeof vb);
    Q br = (va & fields) + (vb & fields), g = ((va >> 8) & fields) + ((vb >> 8) & fields);
    br += br >> 32;
    g += g >> 32;
    const Q word = (((br + 0x00020002) >> 2) & 0x00FF00FF) | (((g + 2) >> 2) & 0xFF) << 8;
    const D out = __builtin_convertvector(word, D);
    std::memcpy(dst + 4 * k, &out, sizeof out);
  }
  for (; k < n; ++k) {
    uint64_t va, vb;
    std::memcpy(&va, a + 8 * k, 8);
    std::memcpy(&vb, b + 8 * k, 8);
    uint64_t br = (va & fields) + (vb & fields), g = ((va >> 8) & fields) + ((vb >> 8) & fields);
    br += br >> 32;
    g += g >> 32;
    StoreWord(dst + 4 * k, uint32_t((((br + 0x00020002) >> 2) & 0x00FF00FF) | (((g + 2) >> 2) & 0xFF) << 8));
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

}  // namespace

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
        if (blend->Scale() == 32768)
          MixRowHalf(src, dst, n);
        else if (blend->Scale() % 256 == 0)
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
  // Each target pixel keeps the last source pixel that lands on it: the last column and
  // the last row of those that map there. Finding them first makes the copy cost the
  // target's pixels, not the source's.
  std::vector<int32_t> columnOf(static_cast<size_t>(std::max(target.width, 0)), -1);
  std::vector<int32_t> rowOf(static_cast<size_t>(std::max(target.height, 0)), -1);
  for (int32_t x = x1; x <= x2; ++x) {
    const int64_t tx = int64_t{dx} + ox1 + Round((double(x) - ox1) * t);
    if (tx >= 0 && tx < target.width) columnOf[static_cast<size_t>(tx)] = x;
  }
  for (int32_t y = y1; y <= y2; ++y) {
    const int64_t ty = int64_t{dy} + oy1 + Round((double(y) - oy1) * t);
    if (ty >= 0 && ty < target.height) rowOf[static_cast<size_t>(ty)] = y;
  }
  for (int32_t ty = 0; ty < target.height; ++ty) {
    const int32_t y = rowOf[static_cast<size_t>(ty)];
    if (y < 0) continue;
    for (int32_t tx = 0; tx < target.width; ++tx) {
      const int32_t x = columnOf[static_cast<size_t>(tx)];
      if (x >= 0) PokeBMFastPixel(target, tx, ty, PeekBMFastPixel(source, x, y));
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
    // When the samples cover one run of target columns, a row taken from the same
    // source row as the row written just before it is a copy of that row's run.
    const bool run = !pairs.empty() && &source != &target &&
                     pairs.back().second - pairs.front().second + 1 == static_cast<int32_t>(pairs.size());
    const uint8_t* lastDst = nullptr;
    int32_t lastS = -1;
    for (int32_t i = 0; i < ny; ++i) {
      const int64_t u = int64_t{y} + Round(double(h) / ny * i);
      const int32_t s = Round(double(source.height) / ny * i);
      if (u < 0 || u >= target.height || s < 0 || s >= source.height) continue;
      const uint8_t* src = source.pixels + BMFastOffset(source, 0, s);
      uint8_t* dst = target.pixels + BMFastOffset(target, 0, int32_t(u));
      if (run && s == lastS) {
        if (dst != lastDst)
          std::memcpy(dst + 4 * int64_t{pairs.front().second}, lastDst + 4 * int64_t{pairs.front().second},
                      4 * pairs.size());
        continue;
      }
      lastS = s;
      lastDst = dst;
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
      if (int64_t{w} * 2 == source.width && int64_t{h} * 2 == source.height) {
        // Each target pixel averages one 2×2 block.
        if (i0 >= i1) return;
        for (int32_t j = 0; j < h; ++j) {
          const int64_t ty = int64_t{y} + j;
          if (ty < 0 || ty >= target.height) continue;
          HalveRow(source.pixels + BMFastOffset(source, 2 * i0, 2 * j),
                   source.pixels + BMFastOffset(source, 2 * i0, 2 * j + 1),
                   target.pixels + BMFastOffset(target, int32_t(int64_t{x} + i0), int32_t(ty)), i1 - i0);
        }
        return;
      }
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

}  // namespace kv
