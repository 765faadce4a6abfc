/*
 * Validates identification numbers by weighted check digits, builds hexadecimal and option texts,
 * and filters HTML. The number checks share WeightedDigitSumMod11, whose -1 means unusable input,
 * and differ in how they turn the remainder into the expected digit. CheckHtmlTags examines a text
 * both as written and as decoded by DecodedForChecks, then walks its angle brackets; the caller
 * passes the same level and message from text to text.
 */
#include "qdw/foundation/checks/TextChecks.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

namespace {

constexpr size_t kCheckedLength = 30;

// The final 0 makes the check digit pass the digit test without adding to the sum.
constexpr std::array<int, 10> kEgnWeights{2, 4, 8, 5, 10, 9, 7, 3, 6, 0};
constexpr std::array<int, 9> kTenDigitWeights{4, 3, 2, 7, 6, 5, 4, 3, 2};
constexpr std::array<int, 8> kBulstat9Pass1{1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<int, 8> kBulstat9Pass2{3, 4, 5, 6, 7, 8, 9, 10};
constexpr std::array<int, 12> kBulstat13Pass1{1, 2, 3, 4, 5, 6, 7, 8, 2, 7, 3, 5};
constexpr std::array<int, 12> kBulstat13Pass2{3, 4, 5, 6, 7, 8, 9, 10, 4, 9, 5, 7};

// Positions count from 1; one beyond the end gives false, so texts that are too short fail here
// without a length check of their own.
bool IsDigitAt(std::string_view text, int position, int digit) {
  if (position < 1 || static_cast<size_t>(position) > text.size()) return false;
  return text[static_cast<size_t>(position - 1)] == '0' + digit;
}

// The order counts: a text is matched against the first beginning it starts with.
constexpr std::array<std::string_view, 25> kAllowedTagStarts{
    "A HREF", "A TARGET", "CENTER>", "IMG", "FONT", "LEFT",  "RIGHT", "H1",  "H2",
    "H3",     "H4",       "H5",      "B>",  "SMALL>", "STRONG", "BR>", "TABLE", "TR",
    "TD",     "U>",       "COLOR ",  "I>",  "STYLE ", "!--",    "/"};

// The first eleven keep their numbers; APPLET is the correct spelling of the older
// APLET, and IFRAME embeds whole foreign pages.
constexpr std::array<std::string_view, 13> kDisallowedWords{
    "SCRIPT", "CLASS", "LANGUAGE", "JAVASCRIPT", "VBSCRIPT", "OBJECT", "EMBED",
    "META",   "DOCTYPE", "JAVA",   "APLET",      "APPLET",   "IFRAME"};

// Data links that carry a page or a drawing of their own, scripts and all.
constexpr std::array<std::string_view, 2> kDisallowedDataLinks{"DATA:TEXT/HTML", "DATA:IMAGE/SVG"};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The text as a browser reads it inside a tag: character entities decoded, and the tabs,
// line breaks and other control characters it skips inside a link's scheme dropped, so
// "&#106;ava&Tab;script:" is seen as the word it spells.
std::string DecodedForChecks(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kNamed[] = {
      {"colon", ':'}, {"tab", '\t'}, {"newline", '\n'}, {"lpar", '('}, {"rpar", ')'}, {"sol", '/'},
      {"period", '.'}, {"comma", ','}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'},
      {"apos", '\''}, {"equals", '='}, {"nbsp", ' '}};
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      // One pass only: "&amp;lt;" becomes "&lt;" and is not decoded again.
      size_t j = i + 1;
      uint32_t code = 0;
      bool decoded = false;
      if (j < text.size() && text[j] == '#') {
        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex) ++j;
        const size_t digits = j;
        for (; j < text.size(); ++j) {
          const char d = text[j];
          int v = -1;
          if (d >= '0' && d <= '9') v = d - '0';
          else if (hex && d >= 'a' && d <= 'f') v = d - 'a' + 10;
          else if (hex && d >= 'A' && d <= 'F') v = d - 'A' + 10;
          if (v < 0) break;
          // The cap keeps a long run of digits from overflowing and wrapping round to an ordinary
          // character.
          code = std::min<uint32_t>(code * (hex ? 16 : 10) + static_cast<uint32_t>(v), 0x110000);
        }
        decoded = j > digits;
        // Codes from 128 up become '?', since the words and signs searched for are plain ASCII.
        // "&#106;" runs through 1, 10 and 106 and gives 'j'.
        c = code < 128 ? static_cast<char>(code) : '?';
      } else {
        while (j < text.size() && IsAsciiLetter(text[j])) ++j;
        // The whole run of letters is the name, in any case: "&TAB" matches, "&tabs" does not.
        const std::string name = LowcaseCyrText(text.substr(i + 1, j - i - 1));
        for (const auto& [entity, ch] : kNamed)
          if (name == entity) c = ch, decoded = true;
      }
      if (decoded) {
        if (j < text.size() && text[j] == ';') ++j;
        // The loop's own increment then lands on the first character after the entity.
        i = j - 1;
      }
    }
    // Tabs and line breaks stay for now, because ContainsEventAttribute needs them as separators;
    // WithoutSkippedSpace removes them for the word search.
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f') continue;
    out += c;
  }
  return out;
}

// The decoded text without the characters a browser skips inside a link's scheme.
std::string WithoutSkippedSpace(std::string_view text) {
  std::string out;
  for (const char c : text)
    if (c != '\t' && c != '\n' && c != '\r' && c != '\f') out += c;
  return out;
}
bool IsAsciiWordChar(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

}  // namespace

int WeightedDigitSumMod11(std::span<const int> weights, std::string_view text, int n) {
  text = text.substr(0, kCheckedLength);
  if (text.empty()) return -1;
  // The smallest of the three keeps both indexes in range. A negative n counts as 0, so a text
  // that is not empty then gives 0.
  const size_t count = std::min({static_cast<size_t>(std::max(n, 0)), text.size(), weights.size()});
  int sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return -1;
    sum += (c - '0') * weights[i];
  }
  return sum % 11;
}

bool IsValidEgn(std::string_view text) {
  text = text.substr(0, kCheckedLength);
  if (text.size() < 10) return false;
  int r = WeightedDigitSumMod11(kEgnWeights, text, 10);
  if (r < 0) return false;  // letters are no number at all
  // A remainder of 10 stands for check digit 0: the first nine digits of "1234567890" sum to 285,
  // and 285 mod 11 is 10, so the final 0 fits.
  if (r == 10) r = 0;
  return IsDigitAt(text, 10, r);
}

bool IsValidTenDigitCode(std::string_view text) {
  if (text.size() != 10) return false;
  const int r = WeightedDigitSumMod11(kTenDigitWeights, text, 9);
  if (r < 0) return false;
  if (r == 0) return true;
  // The expected digit completes the remainder to 11: "123456789" sums to 174, remainder 9, so the
  // tenth digit must be 2.
  return IsDigitAt(text, 10, r == 10 ? 1 : 11 - r);
}

bool CheckDigitPass(std::span<const int> weights, std::string_view text, int n, bool tenIsZero, int position) {
  text = text.substr(0, kCheckedLength);
  int r = WeightedDigitSumMod11(weights, text, n);
  if (r < 0) return false;
  if (tenIsZero && r == 10) r = 0;
  // Without the r < 10 test a remainder of 10 would be compared with the character after '9', a
  // colon, and could match it.
  return r < 10 && IsDigitAt(text, position, r);
}

bool IsValidBulstat(std::string_view text) {
  text = text.substr(0, kCheckedLength);
  // Lengths of 10 to 12 take the 13-digit path and fail there, as position 13 does not exist.
  const bool long13 = text.size() > 9;
  const std::span<const int> pass1 = long13 ? std::span<const int>(kBulstat13Pass1) : std::span<const int>(kBulstat9Pass1);
  const std::span<const int> pass2 = long13 ? std::span<const int>(kBulstat13Pass2) : std::span<const int>(kBulstat9Pass2);
  const int n = long13 ? 12 : 8, position = long13 ? 13 : 9;
  const int r = WeightedDigitSumMod11(pass1, text, n);
  if (r < 0) return false;
  // The second weights only stand in when the first give no single digit.
  if (r != 10) return IsDigitAt(text, position, r);
  // "000000305" gets here: the first weights give 3 x 7 = 21, remainder 10; the second give 3 x 9
  // = 27, remainder 5, which is the ninth digit.
  return CheckDigitPass(pass2, text, n, true, position);
}

CharSet MakeCharSet(std::string_view chars) {
  CharSet s;
  // The cast matters for Cyrillic bytes: where char is signed they would be negative and turn into
  // huge indexes.
  for (const char c : chars) s.set(static_cast<unsigned char>(c));
  return s;
}

bool ContainsCharOf(std::string_view text, const CharSet& set) {
  return std::any_of(text.begin(), text.end(), [&](char c) { return set.test(static_cast<unsigned char>(c)); });
}

bool ConsistsOfChars(std::string_view text, const CharSet& set) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return set.test(static_cast<unsigned char>(c)); });
}

// 55 is 'A' - 10, so 10 gives 'A' and 15 gives 'F'; n must lie in 0..15.
char HexDigit(int n) { return static_cast<char>(n < 10 ? '0' + n : n + 55); }

std::string ByteToHex(uint8_t b) { return {HexDigit(b >> 4), HexDigit(b & 15)}; }

std::string ColorToHex6(uint32_t value) {
  return ByteToHex(static_cast<uint8_t>(value >> 16)) + ByteToHex(static_cast<uint8_t>(value >> 8)) +
         ByteToHex(static_cast<uint8_t>(value));
}

void CollapseBlanksLong(std::string& text) {
  // Only neighbouring blanks count as equal, so a run of them shrinks to one while doubled letters
  // stay.
  const auto end = std::unique(text.begin(), text.end(), [](char a, char b) { return a == ' ' && b == ' '; });
  text.erase(end, text.end());
}

int IsAllowedTagStart(std::string_view text) {
  const std::string t = UpcaseCyrText(TrimBlanks(text));
  // An entry ending in '>' admits just the bare tag: "b>" passes, "b id=x" does not. The others
  // admit whatever follows, so "/" covers every closing tag.
  for (size_t i = 0; i < kAllowedTagStarts.size(); ++i)
    if (t.starts_with(kAllowedTagStarts[i])) return static_cast<int>(i + 1);
  return 0;
}

int ContainsDisallowedWord(std::string_view text) {
  const std::string t = UpcaseCyrText(TrimBlanks(text));
  // The search is for substrings, not whole words: "classic" gives 2 through CLASS, and
  // "javascript" gives 1, because SCRIPT comes earlier in the list.
  for (size_t i = 0; i < kDisallowedWords.size(); ++i)
    if (t.find(kDisallowedWords[i]) != std::string::npos) return static_cast<int>(i + 1);
  return 0;
}

bool ContainsEventAttribute(std::string_view text) {
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if ((text[i] != 'o' && text[i] != 'O') || (text[i + 1] != 'n' && text[i + 1] != 'N')) continue;
    // Preceded by a word character, "on" is the inside of a longer name, as in "data-once=1".
    if (i > 0 && IsAsciiWordChar(text[i - 1])) continue;
    size_t j = i + 2;
    while (j < text.size() && IsAsciiLetter(text[j])) ++j;
    // At least one letter must follow, so a plain "on=" is no event attribute.
    if (j == i + 2) continue;
    while (j < text.size() && IsHtmlSpace(text[j])) ++j;
    if (j < text.size() && text[j] == '=') return true;
  }
  return false;
}

void CheckHtmlTags(std::string& text, int& level, std::string& message) {
  text = TrimBlanks(text);
  CollapseBlanksLong(text);
  // Whether the text holds a refused word does not change from one character to the next;
  // it is looked for in the text as a browser would read it.
  const std::string decoded = DecodedForChecks(text);
  // The joined form serves the word and data link searches only. Event attributes are looked for
  // in the decoded text, since joining would turn a line break before "onclick" into "aonclick"
  // and hide where the name starts.
  const std::string joined = UpcaseCyrText(WithoutSkippedSpace(decoded));
  const bool dataLink = std::any_of(kDisallowedDataLinks.begin(), kDisallowedDataLinks.end(),
                                    [&](std::string_view link) { return joined.find(link) != std::string::npos; });
  const bool refused = ContainsDisallowedWord(text) != 0 || ContainsDisallowedWord(joined) != 0 ||
                       ContainsEventAttribute(text) || ContainsEventAttribute(decoded) || dataLink;
  // The first message ends the walk, and a message already set on entry skips it, leaving level as
  // it was.
  for (size_t i = 0; i < text.size() && message.empty(); ++i) {
    if (text[i] == '<') {
      // The level counts '<' not yet met by '>', not open elements: "<b>x" ends at 0, while a text
      // cut off inside a tag hands 1 to the next call.
      ++level;
      if (IsAllowedTagStart(std::string_view(text).substr(i + 1)) == 0) message = "bad begin tag";
    }
    // Refused content is reported only inside a tag, so a plain sentence containing "class"
    // passes.
    if (level > 0 && message.empty() && refused) message = "disallowed tag";
    if (text[i] == '>') {
      --level;
      if (message.empty() && level < 0) message = "negative tag level";
    }
  }
}

// For "abc" with u and f set the result is "(abc, &U-, &F-)".
std::string BuildSearchOptionText(std::string_view searchText, bool u, bool c, bool f, bool s, bool d, bool r) {
  std::string t = "(" + std::string(searchText);
  if (u) t += ", &U-";
  if (c) t += ", &C+";
  if (f) t += ", &F-";
  if (s) t += ", &S-";
  if (d) t += ", &D-";
  if (r) {
    Text256 replace{};
    // The replace text occupies the second 256 bytes of the saved search settings.
    std::copy_n(SavedState.tableSearch.begin() + 256, 256, replace.begin());
    t += ", &R" + Text256Get(replace);
  }
  return t + ")";
}

}  // namespace qdw
