#pragma once
// How many pixels of a picture show a colour, its alpha byte aside.
#include <cstdint>

#include "kv/graphics/BMFast.h"

namespace kvtest {

inline int32_t CountColour(const kv::BMFast& b, int32_t colour) {
  int32_t n = 0;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) n += (kv::GetBMFastPixel(b, x, y) & 0xFFFFFF) == colour;
  return n;
}

}  // namespace kvtest
