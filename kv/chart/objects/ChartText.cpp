/*
 * Measures and draws chart text through two hooks, keeps text colours distinct from their ground
 * and converts length-prefixed text fields. Until the hooks are set, measuring falls back to an
 * estimate and drawing does nothing.
 */
#include "kv/chart/objects/ChartText.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/Colors.h"
#include "kv/graphics/Plotting.h"

namespace kv {

ChartTextMeasureFn ChartTextMeasure = nullptr;
ChartTextDrawFn ChartTextDraw = nullptr;

void MeasureChartText(const ChartFont& font, std::string_view text, int32_t& width, int32_t& height) {
  if (ChartTextMeasure) {
    ChartTextMeasure(font, text, width, height);
    return;
  }
  height = std::max(font.height, 0);
  // At height 15 three bytes give 3 * 7 = 21, as the halving drops the remainder.
  width = int32_t(text.size()) * (height / 2);
}

void DrawChartText(BMFast& target, int32_t x, int32_t y, const ChartFont& font, std::string_view text) {
  if (ChartTextDraw && !text.empty()) ChartTextDraw(target, x, y, font, text);
}

int32_t TextColorOnGround(int32_t color, int32_t ground) {
  if ((color & 0xFFFFFF) != (ground & 0xFFFFFF)) return color;
  // The top byte of `color` is kept.
  return static_cast<int32_t>((static_cast<uint32_t>(color) & 0xFF000000u) |
                              static_cast<uint32_t>(ContrastTextColor(ground & 0xFFFFFF)));
}

int32_t TextColorOnGround(int32_t color) { return TextColorOnGround(color, ChartBackColor); }

std::string FixedText(const uint8_t (&field)[256]) {
  return std::string(reinterpret_cast<const char*>(field) + 1, field[0]);
}

void SetFixedText(uint8_t (&field)[256], std::string_view text) {
  // The length must fit the single byte field[0], so longer text is cut.
  const size_t n = std::min<size_t>(text.size(), 255);
  field[0] = uint8_t(n);
  std::memcpy(field + 1, text.data(), n);
}

}  // namespace kv
