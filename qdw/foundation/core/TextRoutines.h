#pragma once
// Routines on the database manager's texts: cp1251 bytes of at most 255 characters
// (the ...Long variants take texts of any length, as received from the network).
#include <cstddef>
#include <string>
#include <string_view>

namespace qdw {

constexpr size_t kMaxText = 255;
// The command language's quote marks: a text is quoted with either.
constexpr std::string_view kQuoteMarks = "'\"";

// The text cut to 255 characters.
std::string ShortText(std::string_view text);

unsigned char UpcaseCyrChar(unsigned char ch);
unsigned char LowcaseCyrChar(unsigned char ch);
std::string UpcaseCyrText(std::string_view text);
std::string LowcaseCyrText(std::string_view text);

// side 1: leading blanks, side 2: trailing blanks; only code 32 is a blank.
std::string TrimBlanksSide(std::string_view text, int side);
std::string TrimBlanks(std::string_view text);
std::string TrimBlanksSideLong(std::string_view text, int side);
std::string TrimBlanksLong(std::string_view text);
std::string PadWithBlanks(std::string_view text, size_t n);

// Trimmed text before and after the first separator (tail empty without one).
void SplitAtChar(std::string_view text, char separator, std::string& head, std::string& tail);
// The same on a long text: head cut to 255 characters, tail unbounded.
void SplitLongAtChar(std::string_view text, char separator, std::string& head, std::string& tail);
// word: the text before the first blank, "(" or "="; rest: from that delimiter on.
void SplitCommandWord(std::string_view text, std::string& word, std::string& rest);

// The command language's integer reading: leading blanks, a sign, decimal digits or
// hexadecimal after "$", "x" or "0x". False when anything else follows (or nothing was
// read); `value` then holds what was read before the first wrong character.
bool ReadIntegerText(std::string_view text, int32_t& value);
// A whole text as a real number (no blanks around it); false when it is not one.
bool ReadRealText(std::string_view text, double& value);

}  // namespace qdw
