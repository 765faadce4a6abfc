#pragma once
// The value of an expression, argument, variable or result: empty, a number or a text.
// A text lives in its own 256-byte counted block (length byte + characters), so the
// counted total follows every text value; two values never share a block.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

enum : uint8_t { kValueEmpty = 0, kValueNumber = 1, kValueText = 2 };

struct ExprValue {
  uint8_t kind = kValueEmpty;
  unsigned char* text = nullptr;  // present only when kind is 2
  double number = 0;

  ExprValue() = default;
  // Evaluations make and drop many values; only a text has anything to release.
  ~ExprValue() {
    if (text) Release();
  }
  // Copies go through CopyExprValue; moving hands the block over.
  ExprValue(const ExprValue&) = delete;
  ExprValue& operator=(const ExprValue&) = delete;
  ExprValue(ExprValue&& o) noexcept;
  ExprValue& operator=(ExprValue&& o) noexcept;

 private:
  void Release();
};

constexpr int kExprValueListSize = 40;

struct ExprValueList {
  int32_t count = 0;
  ExprValue items[kExprValueListSize];
};

// kind := 2 with a fresh block holding the text (cut to 255). An earlier text block is
// released first, so a value set twice leaks nothing.
void SetExprValueText(ExprValue& v, std::string_view text);
void ClearExprValue(ExprValue& v);
// Inline: loops make a number value for every expression they evaluate.
inline void SetExprValueNumber(ExprValue& v, double x) {
  if (v.text) ClearExprValue(v);
  v.kind = kValueNumber;
  v.number = x;
}
void TruncateExprValues(ExprValueList& list, int n);
void CopyExprValue(const ExprValue& source, ExprValue& target);
// The text of a text value; empty for other kinds.
std::string ExprValueText(const ExprValue& v);

}  // namespace qdw
