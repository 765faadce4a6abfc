#pragma once
// The brightness model of the colour dialog: a colour is its smallest channel (the level)
// plus three offsets; moving the level moves all three channels together, up to the
// level at which the largest channel reaches 255.
#include <cstdint>

namespace qdw {

struct BrightnessBase {
  int32_t level = 0;  // the smallest channel
  int32_t range = 0;  // the highest level: 255 - (largest - smallest)
  int32_t red = 0, green = 0, blue = 0;  // each channel minus the level
};

// Windows colour values: red in the low byte, then green, then blue.
constexpr uint32_t MakeColour(int32_t red, int32_t green, int32_t blue) {
  return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
}
BrightnessBase NoteBrightnessBase(uint32_t colour);
uint32_t ColourAtLevel(const BrightnessBase& base, int32_t level);
// A value given by a program: cut to 24 bits, a negative one counts as 0.
uint32_t ClampColourValue(int64_t value);

}  // namespace qdw
