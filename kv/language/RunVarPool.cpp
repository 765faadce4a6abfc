#include "kv/language/RunVarPool.h"

#include <algorithm>
#include <cstdint>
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
  Kept* k = Values.data() + Top;
  const KvVarEntry* e = t.entries.data();
  for (int32_t i = 0; i < n; ++i) {
    const TypedValue& v = e[i].value;
    if (v.kind == kValueNumber) {
      k[i].number = v.number;
      k[i].other = -1;
    } else {
      k[i].other = static_cast<int32_t>(Others.size());
      CopyValue(v, Others.emplace_back());
    }
  }
  k[n].other = n;
  Top += static_cast<size_t>(n) + 1;
  ++Open;
}

void RestoreCallVariables(TProg& p) {
  if (Open == 0) return;
  --Open;
  const int32_t n = Values[--Top].other;
  const size_t base = Top - static_cast<size_t>(n);
  Top = base;
  const Kept* k = Values.data() + base;
  KvVarType& t = p.variables;
  KvVarEntry* e = t.entries.data();
  // A table that has shrunk since takes back what it still holds.
  const int32_t held = std::min(Held(t), n);
  size_t others = SIZE_MAX;
  for (int32_t i = 0; i < n; ++i) {
    if (k[i].other < 0) {
      if (i >= held) continue;
      TypedValue& v = e[i].value;
      if (v.kind == kValueNumber) v.number = k[i].number;
      else SetValueNumber(v, k[i].number);
      continue;
    }
    if (others == SIZE_MAX) others = static_cast<size_t>(k[i].other);
    if (i < held) e[i].value = std::move(Others[static_cast<size_t>(k[i].other)]);
  }
  if (others != SIZE_MAX && others < Others.size()) Others.resize(others);
}

void ReleaseVarPool() {
  if (Open != 0) return;
  Top = 0;
  std::vector<Kept>().swap(Values);
  std::vector<TypedValue>().swap(Others);
}

}  // namespace kv
