#pragma once
// Small routines of the database manager: the grid font, text tests and shaping, number
// text, integer and colour arithmetic, and the DOS Cyrillic code page of export and print.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/DecimalText.h"
#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

// The fixed-pitch font of grids and lists; the table window turns it into a real font.
struct FixedFont {
  std::string name = "Courier New";
  bool fixedPitch = true;
  int size = 10;
  int charset = 1;  // 1 default, 204 Cyrillic
};
void ApplyFixedFont(FixedFont& font, int size);

bool IsLatinText(std::string_view text);
bool IsIdentifierText(std::string_view text);
std::string ExprValueToLiteral(const ExprValue& v);

// Rounded to 15 significant digits, then fixed point with at most 12 decimals, trailing
// zeros and point removed (5, 0.5, -1.25, 30000.3).
std::string NumberToText(double x);
// A number written in decimals rounded on its written digits, a half away from zero.
using platform::RoundDecimalText;
// `x` with exactly `decimals` places, right-aligned in `width`: rounded as
// RoundDecimalText rounds the digits NumberToText writes (2.675 is 2.68).
std::string FixedPointText(double x, int width, int decimals);

int32_t LesserOf(int32_t a, int32_t b);
int32_t GreaterOf(int32_t a, int32_t b);
int32_t MeasureDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
bool IsPointInRect(const IntRect& r, int32_t x, int32_t y);

struct ColorBytes {
  uint8_t red = 0, green = 0, blue = 0, high = 0;
};
ColorBytes SplitColorBytes(uint32_t colour);
uint32_t PercentColor(double r, double g, double b);
uint8_t GreatestOfThreeBytes(uint32_t a, uint32_t b, uint32_t c);
uint8_t LeastOfThreeBytes(uint32_t a, uint32_t b, uint32_t c);
// Each channel x percent / 100, rounded and kept within 0 to 255; high byte 0.
uint32_t ScaleColor(uint32_t colour, double percent);
int32_t ScaleByScreen(int32_t n);

std::string MakeCharRun(char ch, int n);
void SplitFirstWord(std::string_view text, std::string& word, std::string& rest);
std::string CenterTextInWidth(std::string_view text, int width);
void StripParentheses(std::string& text);
void StripQuotes(std::string& text);

unsigned char DosToWinChar(unsigned char ch);
unsigned char WinToDosChar(unsigned char ch);
std::string ConvertDosToWin(std::string_view text);
std::string ConvertWinToDos(std::string_view text);
std::string ConvertDosToWinLong(std::string_view text);
std::string ConvertWinToDosLong(std::string_view text);

}  // namespace qdw
