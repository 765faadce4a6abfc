#include "kv/language/RunExpressionCache.h"

#include <array>
#include <memory>

#include "kv/foundation/Errors.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

constexpr size_t kSlots = 4096;

struct Decoded {
  // The key: the code's stamp and the blob's place.
  uint64_t stamp = 0;
  int32_t at = 0;
  int32_t size = 0;
  bool checked = false;  // `layout` holds the checked layout
  BlobLayout layout;
  int32_t busy = 0;  // evaluations reading `layout`
};

using Slots = std::array<Decoded, kSlots>;
std::unique_ptr<Slots> ByCode;

Decoded& SlotOf(uint64_t key) {
  if (!ByCode) ByCode = std::make_unique<Slots>();
  return (*ByCode)[(key ^ (key >> 12)) % kSlots];
}

}  // namespace

int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number) {
  const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
  if (CurrentError.flag) return EvaluateExpressionBlob(blob, text, number);
  Decoded& d = SlotOf(p.codeStamp * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(at));
  if (d.stamp != p.codeStamp || d.at != at || d.size != size) {
    // A call inside the blob that owns this entry met a blob of the same entry.
    if (d.busy) return EvaluateExpressionBlob(blob, text, number);
    d.stamp = p.codeStamp;
    d.at = at;
    d.size = size;
    // A damaged blob keeps going to the evaluator, which reports it every time.
    d.checked = CheckBlobLayout(blob, d.layout);
  }
  if (!d.checked) return EvaluateExpressionBlob(blob, text, number);
  LayoutInUse use{d.busy};
  return EvaluateCheckedBlob(blob, d.layout, text, number);
}

void ClearRunExpressionCache() { ByCode.reset(); }

}  // namespace kv
