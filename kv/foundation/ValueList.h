#pragma once
// Typed values and the short value lists of the argument syntax: numbers, quoted texts,
// names and @names, separated by commas (or another separator set) and optionally
// enclosed in parentheses. Texts are cp1251 bytes.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct TKvStream;

constexpr uint8_t kValueNone = 0;
constexpr uint8_t kValueNumber = 1;
constexpr uint8_t kValueText = 2;

// Every text block is this size whatever its text, so any text can be written into it
// later; it counts in MemoryCounter from allocation to release.
constexpr int32_t kValueTextBlockSize = 256;
constexpr int32_t kValueListCapacity = 100;

struct TypedValue {
  uint8_t kind = kValueNone;
  // Length byte, then up to 255 characters; held exactly when kind is kValueText.
  std::unique_ptr<uint8_t[]> text;
  double number = 0.0;

  TypedValue() = default;
  ~TypedValue();
  // Copies get a block of their own, counted like any other.
  TypedValue(const TypedValue& other);
  TypedValue& operator=(const TypedValue& other);
  TypedValue(TypedValue&& other) noexcept;
  TypedValue& operator=(TypedValue&& other) noexcept;
};

// The text of a text value; the empty text for any other kind.
std::string ValueText(const TypedValue& value);
// Makes the value a text (allocating its block when it has none); cut to 255 characters.
void SetValueText(TypedValue& value, std::string_view text);
// Makes the value a number, releasing a text block it held.
void SetValueNumber(TypedValue& value, double number);
// Releases a text value's block; the kind becomes none.
void FreeValue(TypedValue& value);
// The destination takes the source's kind and a copy of its number or text. A block the
// destination still held is released first rather than lost.
void CopyValue(const TypedValue& source, TypedValue& destination);

struct ValueList {
  int32_t count = 0;
  // values[0] is value 1; values[0 .. count-1] are in use.
  std::array<TypedValue, kValueListCapacity> values;
};

// Frees values count .. n+1 (1-based); count := n. n outside 0..count does nothing.
void ShrinkValueList(ValueList& list, int32_t n);
// The signature: one character per value, its kind byte as the character code.
std::string ValueSignature(const ValueList& list);
bool MatchValueSignature(const ValueList& list, std::string_view signature);
// The same with the kinds written as letters: "n" a number, "t" a text ("ntt").
bool MatchValueLetters(const ValueList& list, std::string_view letters);
// Appends a text value. A full list takes nothing, sets the current error
// kTooManyValuesText and gives false.
bool AppendValueText(ValueList& list, std::string_view text);

// Set of separator characters (one bit per byte value).
using SeparatorSet = std::bitset<256>;
SeparatorSet MakeSeparatorSet(std::string_view characters);

// Posted as the current error by a ")" without its "(" outside quotes.
inline constexpr const char* kUnbalancedBracketsText = "Unbalanced Brackets";
// Posted as the current error when a text holds more values than a list has room for;
// the list keeps the first 100.
inline constexpr const char* kTooManyValuesText = "Too many values in a list (at most 100)";

// Replaces the list's values with those parsed from `text`; stops at the first current
// error with the values taken so far.
void ParseValueList(std::string_view text, ValueList& list, const SeparatorSet& separators);
// A program's arguments (as ParseValueList with the comma), each taken as the kind the
// program's heading declares for it (`signature`, one kind byte per parameter): written
// as a number for a TEXT parameter (12.2026, 1061, 007), it is that text as written; the
// quotes around a text, single or doubled, are dropped; a text that reads as a number
// given for a NUMBER parameter is that number. Nothing given for a program of one TEXT
// parameter is the empty text, and so is an empty parameter anywhere for a TEXT one; a
// parameter in quotes keeps its commas ('Bell, Ana', ''Bell, Ana''). An empty parameter
// for a NUMBER is left without a value, its place (from 1) in `emptyNumber`. Values past
// the signature are parsed as ParseValueList parses them, so a mismatch still shows.
void ParseArgumentList(std::string_view text, ValueList& list, std::string_view signature,
                       size_t* emptyNumber = nullptr);
// Takes the next token off `text` into `value`; true when a token was taken and no
// current error is pending.
bool TakeValueToken(std::string& text, TypedValue& value, const SeparatorSet& separators);
// One token: "=" prefix dropped; a number; a quoted text; a name resolved through the
// run-time hooks; otherwise the token itself as text.
bool ParseValueToken(std::string_view token, TypedValue& value);
// Replaces the list's values with the parts of `text` between delimiters, as texts.
void SplitToValueList(std::string_view text, ValueList& list, char delimiter);

// Stream form of one value: int32 kind (byte 0 meaningful), then 8 bytes of number or
// the whole 256-byte text block; nothing for none. Mode 1 reads, mode 2 writes; nothing
// happens while `error` is set. Overflow and an unknown stored kind set the stream's flag.
void TransferTypedValue(int& error, TKvStream& stream, TypedValue& value, int mode);

}  // namespace kv
