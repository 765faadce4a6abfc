#include "kv/language/RunExpressionCache.h"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

constexpr size_t kSlots = 4096;
// Small blobs only: their lines stay few, so chains nest shallowly here.
constexpr size_t kMaxCachedBlob = 512;

using Line = std::vector<RunElType>;

struct Decoded {
  // The key of a blob met by its bytes: its place and the bytes it was made from.
  const char* where = nullptr;
  std::string bytes;
  // The key of a blob of a program's code stream: the code's stamp and the blob's place.
  uint64_t stamp = 0;
  int32_t at = 0;
  int32_t size = 0;
  bool flat = false;
  std::vector<Line> lines;  // the main stack, bottom first
  bool checked = false;  // `layout` holds the checked layout
  BlobLayout layout;
  int32_t busy = 0;  // evaluations reading `layout`
};

using Slots = std::array<Decoded, kSlots>;
std::unique_ptr<Slots> ByBytes;
std::unique_ptr<Slots> ByCode;

Decoded& SlotOf(std::unique_ptr<Slots>& cache, uint64_t key) {
  if (!cache) cache = std::make_unique<Slots>();
  return (*cache)[(key ^ (key >> 12)) % kSlots];
}

// Chains of constants and variables, joined by their priorities (a chain element stands
// for the line below it): no groups, no calls.
bool Flatten(std::string_view blob, std::vector<Line>& out) {
  ExpressionState state;
  if (!BlobToExpression(blob, state)) return false;
  bool flat = state.main && state.main->count() >= 1 && state.subCount == 0;
  for (int32_t i = 0; flat && i < state.main->count(); ++i) {
    const RunElLine* line = state.main->lines[static_cast<size_t>(i)].get();
    if (!line || line->count() < 1) {
      flat = false;
      break;
    }
    Line& l = out.emplace_back();
    for (const auto& el : line->items) {
      const bool constant = el->kind == kElImmediate && (el->type == kTypeNumber || el->type == kTypeText);
      if (!constant && el->kind != kElGlobal && el->kind != kElLocal && el->kind != kElChain) {
        flat = false;
        break;
      }
      l.push_back(*el);
    }
  }
  FreeExpressionState(state);
  if (!flat) out.clear();
  return flat;
}

// The value of an element as the evaluator gives it: its operator kept.
bool ValueOf(const RunElType& el, RunElType& v) {
  v.op = el.op;
  v.kind = kElImmediate;
  if (el.kind == kElImmediate) {
    v.type = el.type;
    v.number = el.number;
    v.text = el.text;
    return true;
  }
  KvVarType* table = el.kind == kElGlobal ? &CurrentTopTable() : LocalVarTable;
  const KvVarEntry* entry = table ? GetVarTableItem(*table, el.index) : nullptr;
  if (!entry) {
    SetCurrentErrorNumber(kErrNoVariable);
    return false;
  }
  if (entry->value.kind == kValueNumber) {
    v.type = kTypeNumber;
    v.number = entry->value.number;
    v.text.clear();
  } else if (entry->value.kind == kValueText) {
    v.type = kTypeText;
    v.number = 0.0;
    v.text = ValueText(entry->value);
  } else {
    SetCurrentErrorNumber(kErrValueKind);
    return false;
  }
  return true;
}

// The newest line not yet taken, as the evaluator takes the lines of its stack: a chain
// element takes the next one down.
bool EvaluateLine(const std::vector<Line>& lines, size_t& left, RunElType& r) {
  if (left == 0) {
    SetCurrentErrorNumber(kErrEmptyStack);
    return false;
  }
  const Line& line = lines[--left];
  auto element = [&](const RunElType& el, bool first, RunElType& v) {
    if (el.kind != kElChain) return ValueOf(el, v);
    if (!EvaluateLine(lines, left, v)) return false;
    if (!first) v.op = el.op;
    return true;
  };
  if (!element(line[0], true, r)) return false;
  if (line.size() == 1) {
    ApplySign(r);
    return true;
  }
  RunElType e;
  for (size_t k = 1; k < line.size(); ++k) {
    if (!element(line[k], false, e)) return false;
    CombineValues(r, e);
    if (CurrentError.flag) return false;
  }
  return true;
}

int32_t Combine(const std::vector<Line>& lines, std::string& text, double& number) {
  size_t left = lines.size();
  RunElType r;
  if (!EvaluateLine(lines, left, r)) return 0;
  return DeliverValue(r, text, number);
}

}  // namespace

int32_t EvaluateRunExpression(std::string_view blob, std::string& text, double& number) {
  if (CurrentError.flag || blob.size() > kMaxCachedBlob) return EvaluateExpressionBlob(blob, text, number);
  Decoded& d = SlotOf(ByBytes, reinterpret_cast<uintptr_t>(blob.data()));
  if (d.where != blob.data() || d.bytes.size() != blob.size() ||
      std::memcmp(d.bytes.data(), blob.data(), blob.size()) != 0) {
    d.where = blob.data();
    d.bytes.assign(blob);
    d.lines.clear();
    d.flat = Flatten(blob, d.lines);
  }
  if (!d.flat) return EvaluateExpressionBlob(blob, text, number);
  text.clear();
  number = 0.0;
  return Combine(d.lines, text, number);
}

int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number) {
  const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
  if (CurrentError.flag) return EvaluateExpressionBlob(blob, text, number);
  Decoded& d = SlotOf(ByCode, p.codeStamp * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(at));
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

void ClearRunExpressionCache() {
  ByBytes.reset();
  ByCode.reset();
}

}  // namespace kv
