/*
 * Keeps the variable values of calls in progress on one shared stack, numbers inline and other
 * values in a side list that the stack entries index. Each save records the old top as its base,
 * and restoring drops both stores back to where that save began, so calls must be restored in
 * reverse order of saving.
 */
#include "kv/language/run/RunVarPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "kv/language/elements/FunctionList.h"
#include "kv/language/programs/TProg.h"

namespace kv {

namespace varpool {

Kept* Stack = nullptr;
size_t Top = 0;  // entries of `Stack` in use
size_t Capacity = 0;
int32_t Open = 0;  // calls whose values are kept

namespace {
// Values other than numbers wait here, found by their index.
std::vector<TypedValue> Others;
}  // namespace

// Takes the total entries needed, not the extra: 60 in use plus 10 more gives 140. The block may
// move, so pointers into the stack must be taken afterwards.
void Grow(size_t need) {
  const size_t capacity = std::max<size_t>(2 * need, 64);
  auto* grown = static_cast<Kept*>(std::realloc(Stack, capacity * sizeof(Kept)));
  if (!grown) throw std::bad_alloc();
  Stack = grown;
  Capacity = capacity;
}

KeptValues SaveMixed(const KvVarType& t, int32_t n) {
  if (Top + static_cast<size_t>(n) > Capacity) Grow(Top + static_cast<size_t>(n));
  Kept* k = Stack + Top;
  const KvVarEntry* e = t.entries.data();
  for (int32_t i = 0; i < n; ++i) {
    const TypedValue& v = e[i].value;
    if (v.kind == kValueNumber) {
      k[i].number = v.number;
      k[i].other = -1;
    } else {
      // With two values already in the side list, variables 5, "ab", 7 get the indexes -1, 2, -1.
      k[i].other = static_cast<int32_t>(Others.size());
      CopyValue(v, Others.emplace_back());
    }
  }
  KeptValues kept{Top, n, false};
  Top += static_cast<size_t>(n);
  ++Open;
  return kept;
}

void RestoreMixed(KvVarType& t, const KeptValues& k) {
  const Kept* s = Stack + k.base;
  KvVarEntry* e = t.entries.data();
  // A table that has shrunk since takes back what it still holds.
  const auto size = static_cast<int32_t>(t.entries.size());
  const int32_t held = std::min(t.count < size ? t.count : size, k.count);
  size_t others = SIZE_MAX;
  for (int32_t i = 0; i < k.count; ++i) {
    // Bare-number saves never write `other`, so `numbers` has to be tested first.
    if (k.numbers || s[i].other < 0) {
      if (i >= held) continue;
      TypedValue& v = e[i].value;
      if (v.kind == kValueNumber) v.number = s[i].number;
      else SetValueNumber(v, s[i].number);
      continue;
    }
    // The call's first index marks where its side values begin; the loop passes `held` so that it
    // is found even when that variable is gone.
    if (others == SIZE_MAX) others = static_cast<size_t>(s[i].other);
    if (i < held) e[i].value = std::move(Others[static_cast<size_t>(s[i].other)]);
  }
  if (others != SIZE_MAX && others < Others.size()) Others.resize(others);
  Top = k.base;
  --Open;
}

}  // namespace varpool

CallTemplate MakeCallTemplate(const TProg& p) {
  const KvVarType& t = p.variables;
  CallTemplate form;
  form.held = std::min(t.count, static_cast<int32_t>(t.entries.size()));
  form.numbers = std::all_of(t.entries.begin(), t.entries.begin() + form.held,
                             [](const KvVarEntry& e) { return e.value.kind == kValueNumber; });
  // An empty signature passes too and gives 0, not -1.
  if (std::all_of(p.signature.begin(), p.signature.end(), [](char c) { return c == kArgNumber; }) &&
      static_cast<int32_t>(p.signature.size()) <= form.held)
    form.numberParameters = static_cast<int32_t>(p.signature.size());
  return form;
}

void ReleaseVarPool() {
  using namespace varpool;
  if (Open != 0) return;
  Top = 0;
  std::free(Stack);
  Stack = nullptr;
  Capacity = 0;
  // Swapping with an empty vector gives up the capacity, which clear() would keep.
  std::vector<TypedValue>().swap(Others);
}

}  // namespace kv
