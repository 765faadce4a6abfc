/*
 * Keeps each text value the sole owner of its counted block through setting, moving, copying and
 * clearing. The other operations release an old block through ClearExprValue, and a move empties
 * its source so that the block is freed once.
 */
#include "qdw/foundation/language/ExprValue.h"

#include <cstring>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

// One size for getting and freeing, so the counted total balances: a length byte and up to 255
// characters.
constexpr int32_t kTextBlock = 256;

void ExprValue::Release() { ClearExprValue(*this); }

ExprValue::ExprValue(ExprValue&& o) noexcept : kind(o.kind), text(o.text), number(o.number) {
  o.kind = kValueEmpty;
  o.text = nullptr;
}

ExprValue& ExprValue::operator=(ExprValue&& o) noexcept {
  if (this != &o) {
    ClearExprValue(*this);
    kind = o.kind;
    text = o.text;
    number = o.number;
    o.kind = kValueEmpty;
    o.text = nullptr;
  }
  return *this;
}

void SetExprValueText(ExprValue& v, std::string_view text) {
  // The old block goes before the new text is read, so the text must not be a view into v's own
  // block.
  ClearExprValue(v);
  v.kind = kValueText;
  GetCountedMem(v.text, kTextBlock);
  const size_t n = text.size() < kMaxText ? text.size() : kMaxText;
  v.text[0] = static_cast<unsigned char>(n);
  if (n > 0) std::memcpy(v.text + 1, text.data(), n);  // an empty view may carry no pointer
}

void ClearExprValue(ExprValue& v) {
  if (v.kind == kValueText && v.text) FreeCountedMem(v.text, kTextBlock);
  v.text = nullptr;
  v.kind = kValueEmpty;
}

void TruncateExprValues(ExprValueList& list, int n) {
  if (n < 0) n = 0;
  // A count beyond the array is cut first, so the loop never indexes past the last item.
  if (list.count > kExprValueListSize) list.count = kExprValueListSize;
  while (list.count > n) {
    ClearExprValue(list.items[list.count - 1]);
    --list.count;
  }
}

void CopyExprValue(const ExprValue& source, ExprValue& target) {
  if (&source == &target) return;
  ClearExprValue(target);
  target.kind = source.kind;
  target.number = source.number;
  if (source.kind == kValueText && source.text) {
    GetCountedMem(target.text, kTextBlock);
    // Only the length byte and the used characters are copied: 4 bytes for "ABC".
    std::memcpy(target.text, source.text, static_cast<size_t>(source.text[0]) + 1);
  }
}

std::string ExprValueText(const ExprValue& v) {
  if (v.kind != kValueText || !v.text) return {};
  return std::string(reinterpret_cast<const char*>(v.text + 1), v.text[0]);
}

}  // namespace qdw
