/*
 * Splits a colour into a level and channel offsets and rebuilds it at another level.
 */
#include "qdw/tablewindow/ColourModel.h"

#include <algorithm>

namespace qdw {

BrightnessBase NoteBrightnessBase(uint32_t colour) {
  const int32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  BrightnessBase base;
  base.level = std::min({r, g, b});
  // For 200, 100, 50 the level is 50, the range 255 - 150 = 105 and the offsets 150, 50, 0; level
  // 105 gives 255, 155, 105.
  base.range = 255 - (std::max({r, g, b}) - base.level);
  base.red = r - base.level, base.green = g - base.level, base.blue = b - base.level;
  return base;
}

uint32_t ColourAtLevel(const BrightnessBase& base, int32_t level) {
  level = std::clamp(level, 0, base.range);
  return MakeColour(level + base.red, level + base.green, level + base.blue);
}

uint32_t ClampColourValue(int64_t value) { return static_cast<uint32_t>(std::clamp<int64_t>(value, 0, 0xFFFFFF)); }

}  // namespace qdw
