/*
 * Cuts, trims, splits and changes the case of single-byte texts, and reads numbers from them. The
 * short trimming routines cut their input to kMaxText and leave the work to the Long ones. The
 * splitting routines finish their own copies of the parts before they write an output, so a caller
 * may pass one string as both input and output. The number readers set value even when they return
 * false.
 */
#include "qdw/foundation/core/TextRoutines.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace qdw {

std::string ShortText(std::string_view text) { return std::string(text.substr(0, kMaxText)); }

namespace {

// Capital and small letters of Windows-1251 outside A-Z and the 64 of А-я: the Serbian,
// Macedonian, Ukrainian and Belarusian letters and Ё.
constexpr unsigned char kOtherLetterPairs[][2] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2},
    {0xA3, 0xBC}, {0xA5, 0xB4}, {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE}};

struct CaseMaps {
  unsigned char upper[256], lower[256];
  // Both tables start as the identity, so digits, signs and letters without a partner map to
  // themselves. The constructor is constexpr, which lets the tables be built at compile time.
  constexpr CaseMaps() : upper(), lower() {
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<unsigned char>(c);
    for (int c = 0; c < 26; ++c) {
      upper['a' + c] = static_cast<unsigned char>('A' + c);
      lower['A' + c] = static_cast<unsigned char>('a' + c);
    }
    // The small letters at 0xE0 to 0xFF lie 32 above their capitals at 0xC0 to 0xDF.
    for (int c = 0; c < 32; ++c) {
      upper[0xE0 + c] = static_cast<unsigned char>(0xC0 + c);
      lower[0xC0 + c] = static_cast<unsigned char>(0xE0 + c);
    }
    // Each pair holds the capital first: 0xB8 goes up to 0xA8, and 0xA8 down to 0xB8.
    for (const auto& p : kOtherLetterPairs) {
      upper[p[1]] = p[0];
      lower[p[0]] = p[1];
    }
  }
};
constexpr CaseMaps kCaseMaps;

}  // namespace

unsigned char UpcaseCyrChar(unsigned char ch) { return kCaseMaps.upper[ch]; }

unsigned char LowcaseCyrChar(unsigned char ch) { return kCaseMaps.lower[ch]; }

std::string UpcaseCyrText(std::string_view text) {
  std::string r = ShortText(text);
  for (char& c : r) c = static_cast<char>(UpcaseCyrChar(static_cast<unsigned char>(c)));
  return r;
}

std::string LowcaseCyrText(std::string_view text) {
  std::string r = ShortText(text);
  for (char& c : r) c = static_cast<char>(LowcaseCyrChar(static_cast<unsigned char>(c)));
  return r;
}

std::string TrimBlanksSideLong(std::string_view text, int side) {
  if (side == 1) {
    const size_t p = text.find_first_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(text.substr(p));
  }
  if (side == 2) {
    const size_t p = text.find_last_not_of(' ');
    return p == std::string_view::npos ? std::string() : std::string(text.substr(0, p + 1));
  }
  // A side other than 1 or 2 returns the text untrimmed.
  return std::string(text);
}

std::string TrimBlanksLong(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  // Once a text of nothing but blanks is ruled out, the search for the last non-blank must
  // succeed.
  if (first == std::string_view::npos) return std::string();
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string TrimBlanksSide(std::string_view text, int side) { return TrimBlanksSideLong(text.substr(0, kMaxText), side); }

// The cut comes before the trim, so 255 leading blanks give an empty result whatever follows them.
std::string TrimBlanks(std::string_view text) { return TrimBlanksLong(text.substr(0, kMaxText)); }

std::string PadWithBlanks(std::string_view text, size_t n) {
  std::string r = ShortText(text);
  if (n > kMaxText) n = kMaxText;
  // Padding only lengthens: "abc" with n = 2 stays "abc".
  if (r.size() < n) r.append(n - r.size(), ' ');
  return r;
}

void SplitAtChar(std::string_view text, char separator, std::string& head, std::string& tail) {
  const std::string t = TrimBlanks(text);
  const size_t p = t.find(separator);
  if (p == std::string::npos) {
    head = t;
    tail.clear();
    return;
  }
  // Only the first separator counts: "A=B=C" at "=" gives "A" and "B=C".
  const std::string h = TrimBlanks(std::string_view(t).substr(0, p));
  tail = TrimBlanks(std::string_view(t).substr(p + 1));
  head = h;
}

void SplitLongAtChar(std::string_view text, char separator, std::string& head, std::string& tail) {
  const std::string t = TrimBlanksLong(text);
  const size_t p = t.find(separator);
  if (p == std::string::npos) {
    head = ShortText(t);
    tail.clear();
    return;
  }
  // The head is trimmed before it is cut, so leading blanks don't use up its 255 characters.
  std::string h = ShortText(TrimBlanksLong(std::string_view(t).substr(0, p)));
  tail = TrimBlanksLong(std::string_view(t).substr(p + 1));
  head = std::move(h);
}

void SplitCommandWord(std::string_view text, std::string& word, std::string& rest) {
  // Every command line passes here: the parts are cut from the text itself, and made
  // before either output is written, as the text may lie in one of them.
  std::string_view t = text.substr(0, kMaxText);
  const size_t first = t.find_first_not_of(' ');
  t = first == std::string_view::npos ? std::string_view() : t.substr(first, t.find_last_not_of(' ') - first + 1);
  const size_t p = t.find_first_of(" (=");
  if (p == std::string_view::npos) {
    std::string w(t);
    rest.clear();
    word = std::move(w);
    return;
  }
  std::string w = TrimBlanks(t.substr(0, p));
  // The delimiter stays in the rest unless it is a blank, which the trim removes: "A=1" gives "A"
  // and "=1", "SUM (1)" gives "SUM" and "(1)". A text that starts with "(" gives an empty word.
  std::string r = TrimBlanks(t.substr(p));
  word = std::move(w);
  rest = std::move(r);
}

bool ReadIntegerText(std::string_view text, int32_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The sign comes before any hexadecimal prefix, so "-$10" is -16; a blank after the sign ends
  // the reading.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  }
  // Hexadecimal texts give the 32-bit pattern ($FFFFFFFF is -1), decimal ones must fit.
  uint64_t acc = 0;
  // A negative decimal may be one larger, as the 32-bit range reaches -2147483648 but only
  // +2147483647.
  const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 2147483648ull : 2147483647ull);
  bool any = false;
  auto store = [&] {
    const uint32_t bits = static_cast<uint32_t>(acc);
    // The negation is done unsigned, because 2147483648 has no positive int32_t to negate from.
    const uint32_t v = negative ? 0u - bits : bits;
    value = static_cast<int32_t>(v);
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      break;
    // acc never exceeds 0xFFFFFFFF here, so the product with 16 fits easily in 64 bits.
    const uint64_t next = acc * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (next > limit) {
      // The digit that would overflow is not taken: "2147483648" leaves 214748364 in value and
      // returns false.
      store();
      return false;
    }
    acc = next;
    any = true;
  }
  store();
  // A bare sign or "$" fails for want of digits, and "12 " fails on its trailing blank although
  // value is 12.
  return any && i == text.size();
}

bool ReadRealText(std::string_view text, double& value) {
  value = 0;
  if (text.empty()) return false;
  std::string_view s = text;
  bool negative = false;
  // The sign is taken off by hand because from_chars does not accept a leading "+".
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  // Asking for a digit or a point first shuts out "inf" and "nan", which from_chars would read,
  // and a second sign as in "+-5".
  if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The number must use up the whole text and fit a double: "1.5x" and "1e999" both fail and leave
  // value at 0.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  value = negative ? -v : v;
  return true;
}

}  // namespace qdw
