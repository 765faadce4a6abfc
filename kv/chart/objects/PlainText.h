#pragma once
// TPlainText, chart-object kind 9: the lines of a text file in a window font, upright,
// inside a rectangle in chart units. The rectangle decides the size: at every drawing the
// font size follows from its height and the number of lines, then shrinks until every
// line fits at the current zoom.
#include <cstdint>
#include <string_view>

#include "kv/chart/objects/Plate.h"
#include "kv/graphics/IRect.h"

namespace kv {

struct TKvStream;

#pragma pack(push, 1)
struct PlainTextOptions {
  uint8_t fontName[256] = {};
  uint8_t textFile[256] = {};
  int32_t size = 0;  // pixels
  int32_t color = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint8_t reserved[2] = {};
};
#pragma pack(pop)
static_assert(sizeof(PlainTextOptions) == 524);

struct TPlainText {
  TTextPlate block;  // its size is the text height in chart units
  IRectObj world;    // the area the user gave the text
  IRectObj text;     // the area the lines take, at the world rectangle's first corner
  IRectObj view;     // the text rectangle on the screen
  double area = 0;
  int32_t marginX = 0, marginY = 0;
  int32_t fontHeight = 0;  // pixels at the current zoom
};

// The colour of new texts.
extern int32_t NewTextColor;
// Set while printing: text goes straight onto the canvas, whatever its size.
extern uint8_t ChartPrintMode;

void InitPlainText(TPlainText& obj, int32_t sx, int32_t sy, std::string_view textFile);
void GetPlainTextOptions(const TPlainText& obj, PlainTextOptions& options);
void SetPlainTextOptions(TPlainText& obj, const PlainTextOptions& options);
void CopyPlainText(TPlainText& dst, const TPlainText& src);
void WritePlainText(const TPlainText& obj, TKvStream& stream);
bool ReadPlainText(TPlainText& obj, TKvStream& stream);
void UpdatePlainTextRects(TPlainText& obj);
void MeasurePlainText(TPlainText& obj, int32_t px, int32_t& height, int32_t& width);
bool FitPlainTextSize(TPlainText& obj, int32_t& px);
void FitPlainTextRect(TPlainText& obj, int32_t& px, IRectObj& rect);
void RefitPlainText(TPlainText& obj);
void MovePlainText(TPlainText& obj, int32_t dx, int32_t dy);
void ScalePlainText(TPlainText& obj, int32_t cx, int32_t cy, double sx, double sy);
void RotatePlainText(TPlainText& obj, IPoint centre, double s, double c);
void SkewPlainText(TPlainText& obj, IPoint centre, int32_t kind, double f1, double f2);
void DrawPlainTextXor(TPlainText& obj);
void RenderPlainText(TPlainText& obj);
void DrawPlainTextMarks(const TPlainText& obj);

}  // namespace kv
