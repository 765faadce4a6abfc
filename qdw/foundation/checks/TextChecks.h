#pragma once
// Checks and conversions of short texts for built-in functions and commands: check digits
// of Bulgarian identification numbers, character sets, hexadecimal texts, the HTML tag
// filter and the option text of the table search command.
#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qdw {

// Check digits. Only the first 30 characters of a text count.
// Sum of digit i x weight i over the first min(n, length) characters, modulo 11; -1 for
// an empty text or a non-digit among those characters.
int WeightedDigitSumMod11(std::span<const int> weights, std::string_view text, int n);
// Personal number (EGN): 10 digits, the 10th the check digit.
bool IsValidEgn(std::string_view text);
// Exactly 10 characters, the 10th the check digit.
bool IsValidTenDigitCode(std::string_view text);
// True when the character at `position` (1-based) is the digit of the weighted remainder
// (10 counting as 0 when tenIsZero); false for non-digits.
bool CheckDigitPass(std::span<const int> weights, std::string_view text, int n, bool tenIsZero, int position);
// Company register number (BULSTAT) of 9 or 13 digits.
bool IsValidBulstat(std::string_view text);

using CharSet = std::bitset<256>;
CharSet MakeCharSet(std::string_view chars);
bool ContainsCharOf(std::string_view text, const CharSet& set);
bool ConsistsOfChars(std::string_view text, const CharSet& set);  // true for ""

char HexDigit(int n);
std::string ByteToHex(uint8_t b);
// Low 24 bits, most significant byte first: 0x00RRGGBB gives "RRGGBB".
std::string ColorToHex6(uint32_t value);

// The HTML tag filter. It keeps the tags of plain formatted texts and refuses scripts,
// objects and event attributes; it is a filter for well-meaning authors, not a guard
// against hostile pages.
void CollapseBlanksLong(std::string& text);
// 1-based number of the allowed tag beginning the trimmed, upper-cased text starts with.
int IsAllowedTagStart(std::string_view text);
// 1-based number of the first disallowed word found anywhere in the text; 0 when none.
int ContainsDisallowedWord(std::string_view text);
// An event attribute ("onclick=", "ONLOAD =") anywhere in the text.
bool ContainsEventAttribute(std::string_view text);
// Checks one text of a page; `level` carries the depth of open tags to the next text.
// The message stays empty when the text passed.
void CheckHtmlTags(std::string& text, int& level, std::string& message);

// "(" + search text + the options of the search command + ")"; R appends the replace
// text of the saved table search settings.
std::string BuildSearchOptionText(std::string_view searchText, bool u, bool c, bool f, bool s, bool d, bool r);

}  // namespace qdw
