#pragma once
// Helpers shared by the drawing files: cutting a region to a bitmap, rounding to a
// pixel, and the pixels of 4-byte bitmaps as whole words.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kv/foundation/Checked.h"
#include "kv/graphics/BMFast.h"

namespace kv::pixels {

// Cuts a region to the bitmap; false when nothing of it is left.
inline bool ClipRegion(const BMFast& b, int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, b.width - 1);
  y2 = std::min(y2, b.height - 1);
  return x1 <= x2 && y1 <= y2;
}

// Halves to even; values past int32 stop at its ends (they lie off any bitmap).
inline int32_t Round(double v) { return RoundClampInt32(v); }

// A pixel word of a 4-byte bitmap: bytes blue, green, red, high.
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void StoreWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
// The word a colour value is stored as, and back: red and blue change places.
inline uint32_t ColorToWord(int32_t c) {
  const uint32_t u = static_cast<uint32_t>(c);
  return (u & 0xFF000000u) | (u & 0xFF) << 16 | (u & 0xFF00) | ((u >> 16) & 0xFF);
}

}  // namespace kv::pixels
