#pragma once
// Numbers written in decimals, as both programs put them into cells: rounded on their
// written digits, and fitted to a cell's width without ever becoming another number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A number written in decimals ("-44834837.15") rounded on its written digits to exactly
// `decimals` places, a half away from zero as money is counted: 44834837.15 to one place
// is 44834837.2, although its double lies just below the half. No "-0". Empty when `text`
// is no plain decimal number.
std::string RoundDecimalText(std::string_view text, int decimals);

// `x` in fixed notation with `decimals` places, right-aligned in `width`: the decimal
// value it stands for (the 15 significant digits a double holds) rounded as
// RoundDecimalText rounds, so 4.045 is 4.05 and -0.125 is -0.13, although their doubles
// lie just below the half. Every number either program writes with a count of decimals
// goes through here, so a value reads the same in both.
std::string FixedDecimalText(double x, int width, int decimals);

// The text of a number (as a program writes it, perhaps right-aligned with blanks) as it
// fits `width` characters: the leading blanks give way first, then decimals, rounded as
// RoundDecimalText rounds. Empty when its whole part does not fit.
std::string FitNumberText(std::string_view text, size_t width);

// A count of bytes in groups of three digits ("21 999 999 978"), readable at a glance in
// both languages.
std::string ByteCountText(int64_t bytes);

// A cell's text (trimmed) of "*" only: a number that did not fit its column, which both
// programs refuse to compute with.
inline bool IsOverflowMark(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c != '*') return false;
  return true;
}

}  // namespace platform
