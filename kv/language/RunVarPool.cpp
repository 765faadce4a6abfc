#include "kv/language/RunVarPool.h"

#include <utility>
#include <vector>

#include "kv/foundation/ValueList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

// A kept number needs no block of its own; any other value waits in `Others`. Each call's
// values are followed by one entry that holds their count in `other`.
struct Kept {
  double number = 0.0;
  int32_t other = -1;
};

std::vector<Kept> Values;
size_t Top = 0;  // entries of `Values` in use
std::vector<TypedValue> Others;
int32_t Open = 0;  // calls whose values are kept

int32_t Held(const KvVarType& t) {
  const auto size = static_cast<int32_t>(t.entries.size());
  return t.count < size ? t.count : size;
}

}  // namespace

void SaveCallVariables(const TProg& p) {
  const KvVarType& t = p.variables;
  const int32_t n = Held(t);
  if (Values.size() < Top + static_cast<size_t>(n) + 1) Values.resize(2 * (Top + static_cast<size_t>(n) + 1));
  for (int32_t i = 0; i < n; ++i) {
    const TypedValue& v = t.entries[static_cast<size_t>(i)].value;
    Kept& k = Values[Top++];
    if (v.kind == kValueNumber) {
      k.number = v.number;
      k.other = -1;
    } else {
      k.other = static_cast<int32_t>(Others.size());
      CopyValue(v, Others.emplace_back());
    }
  }
  Values[Top++].other = n;
  ++Open;
}

void RestoreCallVariables(TProg& p) {
  if (Open == 0) return;
  --Open;
  const int32_t n = Values[--Top].other;
  const size_t base = Top - static_cast<size_t>(n);
  size_t others = Others.size();
  KvVarType& t = p.variables;
  // A table that has shrunk since takes back what it still holds.
  const int32_t held = Held(t);
  for (int32_t i = 0; i < n; ++i) {
    const Kept& k = Values[base + static_cast<size_t>(i)];
    if (k.other >= 0 && static_cast<size_t>(k.other) < others) others = static_cast<size_t>(k.other);
    if (i >= held) continue;
    TypedValue& v = t.entries[static_cast<size_t>(i)].value;
    if (k.other >= 0) v = std::move(Others[static_cast<size_t>(k.other)]);
    else if (v.kind == kValueNumber) v.number = k.number;
    else SetValueNumber(v, k.number);
  }
  Top = base;
  if (others < Others.size()) Others.resize(others);
}

void ReleaseVarPool() {
  if (Open != 0) return;
  Top = 0;
  std::vector<Kept>().swap(Values);
  std::vector<TypedValue>().swap(Others);
}

}  // namespace kv
