/*
 * Cuts, trims, splits, pads and recases byte strings, and checks or tracks them one character at a
 * time. Letters are single bytes, with Cyrillic capitals at 192..223 and small letters at
 * 224..255, so lengths and positions count bytes. The splitting functions rest on the trimming
 * ones, so the pieces they return carry no outer blanks. Apart from the comment tracker, whose
 * state the caller owns, a result depends on the arguments alone.
 */
#include "kv/foundation/TextRoutines.h"

#include <algorithm>

namespace kv {
namespace {

// Plain char may be signed, which would make bytes above 127 negative and break range tests such
// as >= 192.
unsigned char U(char c) { return static_cast<unsigned char>(c); }

bool IsLatin(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsCyrillic(char c) { return U(c) >= 192; }

std::string Shift(std::string_view text, unsigned lo, unsigned hi, int delta) {
  std::string out(text);
  for (char& c : out)
    if (U(c) >= lo && U(c) <= hi) c = static_cast<char>(U(c) + delta);
  return out;
}

// Takes off one outer pair and looks only at the two end characters: "((a))" gives "(a)".
void StripParens(std::string& text) {
  text = TrimText(text);
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')')
    text = TrimText(std::string_view(text).substr(1, text.size() - 2));
}

}  // namespace

std::string CutText(std::string_view text, size_t width) {
  return std::string(text.substr(0, std::min(width, text.size())));
}

std::string TrimText(std::string_view text) { return TrimTextSide(TrimTextSide(text, kSideLeft), kSideRight); }

// Only the blank character counts, so tabs stay. A side that is neither left nor right returns the
// text unchanged.
std::string TrimTextSide(std::string_view text, int side) {
  if (side == kSideLeft) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return std::string(text.substr(i));
  }
  if (side == kSideRight) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return std::string(text.substr(0, n));
  }
  return std::string(text);
}

// The separator itself is dropped. An empty tail means either that it was not found or that only
// blanks followed it.
TextSplit SplitTextAtChar(std::string_view text, char c) {
  const size_t p = text.find(c);
  if (p == std::string_view::npos) return {TrimText(text), {}};
  return {TrimText(text.substr(0, p)), TrimText(text.substr(p + 1))};
}

TextSplit SplitTextFirstWord(std::string_view text) { return SplitTextAtChar(text, ' '); }

// An n below 1 counts as 1. Each split trims the tail, so a run of blanks parts words only once:
// "a  b" with n = 2 leaves "b" after the first pass and returns it in the second.
std::string GetNthWord(std::string_view text, int n) {
  // Leading blanks start no empty first word: cells and formatted numbers are padded.
  TextSplit s{{}, TrimText(text)};
  int times = std::max(n, 1);
  for (int i = 0; i < times; ++i) {
    // Past the last word every further word is empty.
    if (s.tail.empty()) return {};
    s = SplitTextFirstWord(s.tail);
  }
  return s.head;
}

// Unlike SplitTextAtChar, this keeps the separator at the start of the tail unless it is a blank:
// "DIM(3)" gives "DIM" and "(3)". A leading blank gives an empty head.
TextSplit SplitTextCommandWord(std::string_view text) {
  const size_t p = text.find_first_of(" (=");
  if (p == std::string_view::npos) return {TrimText(text), {}};
  return {TrimText(text.substr(0, p)), TrimText(text.substr(p))};
}

TextSplit SplitLongCommandWord(std::string_view text) {
  TextSplit s = SplitTextCommandWord(text);
  return {CutText(s.head), CutText(s.tail)};
}

// Finds the first outermost group by counting depth: "F(a(b))+1" gives head "F", inside "a(b)" and
// rest "+1". With no group, or one left unclosed, rest holds the whole trimmed text.
ParenGroup ParseParenGroup(std::string_view text) {
  ParenGroup g;
  const std::string t = TrimText(text);
  g.rest = t;
  int depth = 0;
  size_t open = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '(') {
      if (++depth == 1) open = i;
    } else if (t[i] == ')') {
      // A closing parenthesis before any opening one ends the scan with error 23, and rest still
      // holds the whole text.
      if (depth == 0) {
        g.error = 23;
        return g;
      }
      if (depth == 1 && i > 0) {
        g.head = TrimText(std::string_view(t).substr(0, open));
        g.inside = TrimText(std::string_view(t).substr(open + 1, i - open - 1));
        g.rest = TrimText(std::string_view(t).substr(i + 1));
        return g;
      }
      --depth;
    }
  }
  return g;
}

void StripTextParentheses(std::string& text) { StripParens(text); }
void StripLongParentheses(std::string& text) { StripParens(text); }

void StripTextQuotes(std::string& text) {
  text = TrimText(text);
  // The size test keeps a lone quote, which is both first and last character, from making size() -
  // 2 wrap around. Blanks inside the quotes are kept.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, text.size() - 2);
}

char CharToUpper(char c) {
  const unsigned char u = U(c);
  // Both alphabets keep small letters 32 above their capitals, so one subtraction serves both;
  // bytes 128..223 pass unchanged.
  if ((u >= 'a' && u <= 'z') || u >= 224) return static_cast<char>(u - 32);
  return c;
}

char CharToLower(char c) {
  const unsigned char u = U(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 192 && u <= 223)) return static_cast<char>(u + 32);
  return c;
}

std::string TextToUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = CharToUpper(c);
  return out;
}

std::string TextToLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = CharToLower(c);
  return out;
}

std::string LongTextToUpper(std::string_view text) { return TextToUpper(text); }

// Gives at least one character even for zero or a negative n, where CharString gives an empty
// text.
std::string CharRun(char c, int n) {
  return std::string(static_cast<size_t>(std::clamp(n, 1, static_cast<int>(kShortTextMax))), c);
}

std::string CharString(char c, int n) {
  return std::string(static_cast<size_t>(std::clamp(n, 0, static_cast<int>(kShortTextMax))), c);
}

// The side names where the fill goes. A text already as wide as the limited width comes back
// whole, not cut.
std::string PadText(std::string_view text, char c, int width, int side) {
  const size_t w = static_cast<size_t>(std::clamp(width, 0, static_cast<int>(kShortTextMax)));
  if ((side != kSideLeft && side != kSideRight) || text.size() >= w) return std::string(text);
  const std::string fill(w - text.size(), c);
  return side == kSideLeft ? fill + std::string(text) : std::string(text) + fill;
}

std::string CenterText(std::string_view text, int width) {
  const int w = std::clamp(width, 0, static_cast<int>(kShortTextMax));
  if (text.size() >= static_cast<size_t>(w)) return CutText(text, static_cast<size_t>(w));
  const int d = w - static_cast<int>(text.size());
  // An odd blank goes to the right: "ab" in width 5 gets one blank before and two after.
  const int before = d / 2;
  return std::string(static_cast<size_t>(before), ' ') + std::string(text) +
         std::string(static_cast<size_t>(d - before), ' ');
}

std::string HollerithText(std::string_view text) { return std::to_string(text.size()) + "H" + std::string(text); }

std::string DosToWinText(std::string_view text) { return Shift(text, 128, 191, 64); }
std::string WinToDosText(std::string_view text) { return Shift(text, 192, 255, -64); }
std::string DosToWinLongText(std::string_view text) { return DosToWinText(text); }
std::string WinToDosLongText(std::string_view text) { return WinToDosText(text); }

char HexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

std::string FormatHex2(uint8_t b) { return {HexDigit(b >> 4), HexDigit(b & 15)}; }

std::string FormatHex8(uint32_t v) {
  std::string out;
  // Highest byte first; the cast keeps just the low 8 bits of each shifted value.
  for (int shift = 24; shift >= 0; shift -= 8) out += FormatHex2(static_cast<uint8_t>(v >> shift));
  return out;
}

// Drops the two digits of the top byte: 0x12345678 gives "345678".
std::string FormatHex6(uint32_t v) { return FormatHex8(v).substr(2); }

namespace {
bool IsNameChar(char c) { return IsLatin(c) || IsDigit(c) || c == '_' || c == '.' || c == ':' || c == '\\'; }
}  // namespace

// An empty text passes here but fails in IsValidFileName, which also refuses a leading underscore.
bool IsPlainName(std::string_view text) {
  if (text.empty()) return true;
  if (!IsLatin(text[0]) && text[0] != '_') return false;
  return std::all_of(text.begin(), text.end(), IsNameChar);
}

bool IsValidFileName(std::string_view text) {
  const std::string t = TextToUpper(text);
  if (t.empty() || !IsLatin(t[0])) return false;
  // "/" is the folder separator of the Linux names the program also meets.
  return std::all_of(t.begin(), t.end(), [](char c) { return IsNameChar(c) || c == '/'; });
}

bool IsValidIdentifier(std::string_view text) {
  if (text.empty()) return false;
  if (!IsLatin(text[0]) && !IsCyrillic(text[0])) return false;
  return std::all_of(text.begin() + 1, text.end(),
                     [](char c) { return IsDigit(c) || IsLatin(c) || c == '_' || IsCyrillic(c); });
}

void ResetCommentState(CommentState& state) { std::fill(std::begin(state.bytes), std::end(state.bytes), 0); }

// Feed the characters in order, starting from a reset state. Braces inside a string and quotes
// inside a comment are ignored, and comments do not nest: the first closing brace ends one.
void TrackCommentState(char c, CommentState& state) {
  if (state.InString()) {
    if (c == '\'') state.bytes[1] = 0;
    return;
  }
  if (c == '\'') {
    if (!state.InComment()) state.bytes[1] = 1;
  } else if (c == '{') {
    state.bytes[0] = 1;
  } else if (c == '}') {
    state.bytes[0] = 0;
  }
}

}  // namespace kv
