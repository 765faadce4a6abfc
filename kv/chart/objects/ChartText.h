#pragma once
// Text in a window font for plates and plain texts. The ui layer installs the painter;
// without one nothing is drawn and a line measures half its height per character, so
// the layouts stay the same headless.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

struct BMFast;

struct ChartFont {
  std::string name;
  int32_t height = 16;  // pixels
  int32_t color = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
};

using ChartTextMeasureFn = void (*)(const ChartFont& font, std::string_view text, int32_t& width, int32_t& height);
using ChartTextDrawFn = void (*)(BMFast& target, int32_t x, int32_t y, const ChartFont& font, std::string_view text);
extern ChartTextMeasureFn ChartTextMeasure;
extern ChartTextDrawFn ChartTextDraw;

// The line's width and the font's line height.
void MeasureChartText(const ChartFont& font, std::string_view text, int32_t& width, int32_t& height);
// Top-left corner at (x, y); the background is left alone.
void DrawChartText(BMFast& target, int32_t x, int32_t y, const ChartFont& font, std::string_view text);

// The colour a text is given on `ground`: `color`, or where that is the colour of the
// ground, on which the text would not show, the colour that stands out on it.
int32_t TextColorOnGround(int32_t color, int32_t ground);
// The same on the chart's ground: the colour a new text is given.
int32_t TextColorOnGround(int32_t color);

// A canvas that keeps texts as texts (a metafile) takes a plain text's lines whole
// instead of their pixels.
class TextKeepingCanvas {
 public:
  virtual ~TextKeepingCanvas() = default;
  // Top-left corner at (x, y), in the font's colour, on no background.
  virtual void TextLine(int32_t x, int32_t y, const ChartFont& font, std::string_view text) = 0;
};

// The 256-byte name fields of the stored records: a length byte and the characters.
std::string FixedText(const uint8_t (&field)[256]);
void SetFixedText(uint8_t (&field)[256], std::string_view text);

}  // namespace kv
