/*
 * Measures and draws chart text through two replaceable function pointers; while they are null,
 * sizes are estimated and nothing is drawn.
 */
#include "kv/chart/ChartText.h"

#include <algorithm>

namespace kv {

ChartTextMeasureFn ChartTextMeasure = nullptr;
ChartTextDrawFn ChartTextDraw = nullptr;

void MeasureChartText(const ChartFont& font, std::string_view text, int32_t& width, int32_t& height) {
  if (ChartTextMeasure) {
    ChartTextMeasure(font, text, width, height);
    return;
  }
  height = std::max(font.height, 0);
  // Each byte counts as half the height: 5 bytes at height 12 give width 30.
  width = int32_t(text.size()) * (height / 2);
}

void DrawChartText(BMFast& target, int32_t x, int32_t y, const ChartFont& font, std::string_view text) {
  if (ChartTextDraw && !text.empty()) ChartTextDraw(target, x, y, font, text);
}

}  // namespace kv
