#pragma once
// The shared text layer: trimming and splitting, the cp1251 case maps, filling, hex,
// name tests and the comment/string scanner. Texts are cp1251 bytes. The routines take
// any length; where the short form bounds a result it is cut to 255 characters.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

constexpr size_t kShortTextMax = 255;
constexpr int kSideLeft = 1001;
constexpr int kSideRight = 1002;

// The first `width` characters (a text stored into a bounded field).
std::string CutText(std::string_view text, size_t width = kShortTextMax);

std::string TrimText(std::string_view text);
std::string TrimTextSide(std::string_view text, int side);

struct TextSplit {
  std::string head;
  std::string tail;
};
TextSplit SplitTextAtChar(std::string_view text, char c);
TextSplit SplitTextFirstWord(std::string_view text);
std::string GetNthWord(std::string_view text, int n);
TextSplit SplitTextCommandWord(std::string_view text);
TextSplit SplitLongCommandWord(std::string_view text);

struct ParenGroup {
  std::string head;
  std::string inside;
  std::string rest;
  int error = 0;  // 23: a ")" without its "("
};
ParenGroup ParseParenGroup(std::string_view text);

void StripTextParentheses(std::string& text);
void StripLongParentheses(std::string& text);
void StripTextQuotes(std::string& text);

char CharToUpper(char c);
char CharToLower(char c);
std::string TextToUpper(std::string_view text);
std::string TextToLower(std::string_view text);
std::string LongTextToUpper(std::string_view text);

std::string CharRun(char c, int n);
std::string CharString(char c, int n);
std::string PadText(std::string_view text, char c, int width, int side);
std::string CenterText(std::string_view text, int width);
std::string HollerithText(std::string_view text);

std::string DosToWinText(std::string_view text);
std::string WinToDosText(std::string_view text);
std::string DosToWinLongText(std::string_view text);
std::string WinToDosLongText(std::string_view text);

char HexDigit(int v);
std::string FormatHex2(uint8_t b);
std::string FormatHex8(uint32_t v);
std::string FormatHex6(uint32_t v);

bool IsPlainName(std::string_view text);
bool IsValidFileName(std::string_view text);
bool IsValidIdentifier(std::string_view text);

// Scanner state for skipping comments and quoted texts character by character.
struct CommentState {
  uint8_t bytes[5] = {0, 0, 0, 0, 0};
  bool InComment() const { return bytes[0] != 0; }
  bool InString() const { return bytes[1] != 0; }
};
void ResetCommentState(CommentState& state);
void TrackCommentState(char c, CommentState& state);

}  // namespace kv
