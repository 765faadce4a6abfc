#include "qdw/foundation/core/Utilities.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Cp866.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {
namespace {

// Rounds half to even and keeps the result inside 32 bits.
int32_t RoundToInt(double x) {
  if (!std::isfinite(x)) return 0;
  const double r = std::nearbyint(x);
  if (r >= 2147483647.0) return INT32_MAX;
  if (r <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(r);
}

uint8_t ClampByte(double x) {
  if (!(x > 0)) return 0;
  const double r = std::nearbyint(x);
  return r >= 255 ? 255 : static_cast<uint8_t>(r);
}

}  // namespace

void ApplyFixedFont(FixedFont& font, int size) {
  font.name = "Courier New";
  font.fixedPitch = true;
  font.size = size;
  if (InterfaceLanguage == 1) font.charset = 1;
  else if (InterfaceLanguage == 2) font.charset = 204;
}

bool IsLatinText(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 192) return false;
  return true;
}

bool IsIdentifierText(std::string_view text) {
  if (text.empty()) return false;
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!letter(text[0])) return false;
  for (char c : text)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

std::string ExprValueToLiteral(const ExprValue& v) {
  if (v.kind == kValueNumber) return NumberToText(v.number);
  if (v.kind == kValueText) return ShortText("'" + ExprValueText(v) + "'");
  return {};
}

std::string NumberToText(double x) {
  if (std::isnan(x)) return "NAN";
  if (std::isinf(x)) return x > 0 ? "INF" : "-INF";
  // A whole number of at most 15 digits is its digits alone: no formatting needed.
  if (x > -1e15 && x < 1e15 && x == std::trunc(x)) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(x)).ptr;
    return std::string(digits, end);
  }
  // The 15 significant digits a double holds faithfully: 10000.1+20000.2 is 30000.3,
  // not the 30000.300000000003 its last bit would print.
  // to_chars with a precision writes what printf's "%.14e" writes, without its format
  // parsing and locale.
  char buf[40];
  const auto printed = std::to_chars(buf, buf + sizeof buf - 1, x, std::chars_format::scientific, 14).ptr;
  *printed = '\0';
  char* mark = buf;
  while (*mark != 'e') ++mark;
  *mark = 'E';
  const int exponent = std::atoi(mark + 1);
  // Past 18 digits fixed notation carries no meaning and would outgrow a text.
  if (exponent >= 18) return std::string(buf, printed);
  const bool negative = buf[0] == '-';

  // The fixed-point digits from the first whole one (at least one) up to 12 decimals and
  // the one after them, which rounds half up; room in front for a carry.
  const size_t whole = exponent >= 0 ? static_cast<size_t>(exponent) + 1 : 1;
  const size_t keep = whole + 12;
  char room[1 + 18 + 13];
  char* all = room + 1;
  size_t n = 0;
  if (exponent < 0)
    for (int zeros = -exponent; zeros > 0 && n <= keep; --zeros) all[n++] = '0';
  for (const char* c = buf + (negative ? 1 : 0); c < mark && n <= keep; ++c)
    if (*c != '.') all[n++] = *c;
  while (n <= keep) all[n++] = '0';
  size_t wholeDigits = whole;
  if (all[keep] >= '5') {
    size_t i = keep;
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i > 0) {
      ++all[i - 1];
    } else {
      *--all = '1';
      ++wholeDigits;
    }
  }
  size_t fraction = 12;
  while (fraction > 0 && all[wholeDigits + fraction - 1] == '0') --fraction;
  const char* first = all;
  while (wholeDigits > 1 && *first == '0') {
    ++first;
    --wholeDigits;
  }
  if (wholeDigits == 1 && *first == '0' && fraction == 0) return "0";
  char out[40];
  char* o = out;
  if (negative) *o++ = '-';
  for (size_t i = 0; i < wholeDigits; ++i) *o++ = first[i];
  if (fraction > 0) {
    *o++ = '.';
    for (size_t i = 0; i < fraction; ++i) *o++ = first[wholeDigits + i];
  }
  return std::string(out, o);
}

std::string FixedPointText(double x, int width, int decimals) {
  return platform::FixedDecimalText(x, width, std::clamp(decimals, 0, 30));
}

int32_t LesserOf(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t GreaterOf(int32_t a, int32_t b) { return a > b ? a : b; }

int32_t MeasureDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  return RoundToInt(std::sqrt(dx * dx + dy * dy));
}

bool IsPointInRect(const IntRect& r, int32_t x, int32_t y) {
  return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
}

ColorBytes SplitColorBytes(uint32_t colour) {
  return {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour >> 16),
          static_cast<uint8_t>(colour >> 24)};
}

uint32_t PercentColor(double r, double g, double b) {
  // x * 255 / 100 keeps 30 % exact (76.5), so halves go to the even neighbour as meant.
  const auto channel = [](double p) { return static_cast<uint32_t>(ClampByte(p * 255.0 / 100.0)); };
  return channel(r) + 256 * channel(g) + 65536 * channel(b);
}

uint8_t GreatestOfThreeBytes(uint32_t a, uint32_t b, uint32_t c) {
  const uint8_t x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b), z = static_cast<uint8_t>(c);
  return std::max({x, y, z});
}

uint8_t LeastOfThreeBytes(uint32_t a, uint32_t b, uint32_t c) {
  const uint8_t x = static_cast<uint8_t>(a), y = static_cast<uint8_t>(b), z = static_cast<uint8_t>(c);
  return std::min({x, y, z});
}

uint32_t ScaleColor(uint32_t colour, double percent) {
  const ColorBytes c = SplitColorBytes(colour);
  const double f = percent / 100.0;
  return ClampByte(c.red * f) + 256u * ClampByte(c.green * f) + 65536u * ClampByte(c.blue * f);
}

int32_t ScaleByScreen(int32_t n) { return RoundToInt(n * ScreenFactor); }

std::string MakeCharRun(char ch, int n) {
  if (n <= 0) return {};
  return std::string(static_cast<size_t>(n > 255 ? 255 : n), ch);
}

void SplitFirstWord(std::string_view text, std::string& word, std::string& rest) { SplitAtChar(text, ' ', word, rest); }

std::string CenterTextInWidth(std::string_view text, int width) {
  if (width <= 0) return {};
  if (width > 255) width = 255;
  const std::string t = ShortText(text);
  const int room = width - static_cast<int>(t.size());
  if (room <= 0) return t.substr(0, static_cast<size_t>(width));
  const int left = room / 2;
  return std::string(static_cast<size_t>(left), ' ') + t + std::string(static_cast<size_t>(room - left), ' ');
}

void StripParentheses(std::string& text) {
  text = TrimBlanks(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return;
  // Only a pair that encloses the whole text: "(1),(2)" is two groups, not one.
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\'') quoted = !quoted;
    if (quoted) continue;
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return;
  }
  text = TrimBlanks(text.substr(1, text.size() - 2));
}

void StripQuotes(std::string& text) {
  text = TrimBlanks(text);
  if (text == "'") {
    text.clear();
  } else if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    text = text.substr(1, text.size() - 2);
  }
}

// The whole alphabet moves, р..я and Ё/ё included; a plain shift by 64 would turn the
// DOS р..я into а..п and the Windows р..я into box drawing.
unsigned char DosToWinChar(unsigned char ch) { return platform::Cp866ToCp1251(ch); }
unsigned char WinToDosChar(unsigned char ch) { return platform::Cp1251ToCp866(ch); }

std::string ConvertDosToWinLong(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = static_cast<char>(DosToWinChar(static_cast<unsigned char>(c)));
  return r;
}

std::string ConvertWinToDosLong(std::string_view text) {
  std::string r(text);
  for (char& c : r) c = static_cast<char>(WinToDosChar(static_cast<unsigned char>(c)));
  return r;
}

std::string ConvertDosToWin(std::string_view text) { return ConvertDosToWinLong(text.substr(0, kMaxText)); }
std::string ConvertWinToDos(std::string_view text) { return ConvertWinToDosLong(text.substr(0, kMaxText)); }

}  // namespace qdw
