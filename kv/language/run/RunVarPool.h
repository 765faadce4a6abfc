#pragma once
// The variables of a call. A routine's call starts with the values its variables hold
// as it is called and hands the caller's values back on return. The routine's table is
// the frame of the call that runs (the evaluator and the commands find it there); the
// values of the calls it covers wait on one contiguous stack shared by all calls, laid
// out by the routine's call template, so a call of a routine of number variables copies
// a few numbers and allocates nothing.
#include <cstddef>
#include <cstdint>

#include "kv/foundation/ValueList.h"
#include "kv/language/elements/KvVarType.h"

namespace kv {

struct TProg;

// How a routine's call keeps its variables, made once with the routine's decoding.
struct CallTemplate {
  int32_t held = -1;  // variables a call keeps; -1 not made yet
  bool numbers = false;  // every one of them was a number when it was made
  int32_t numberParameters = -1;  // the parameter count when all are numbers, else -1
};
CallTemplate MakeCallTemplate(const TProg& p);

// Where one call's kept values lie on the stack.
struct KeptValues {
  size_t base = 0;
  int32_t count = -1;  // -1: nothing kept
  bool numbers = false;  // kept as bare numbers
};

namespace varpool {
struct Kept {
  double number = 0.0;
  int32_t other = -1;  // index into the other values, -1 a number
};
extern Kept* Stack;
extern size_t Top;
extern size_t Capacity;
extern int32_t Open;
void Grow(size_t need);
KeptValues SaveMixed(const KvVarType& t, int32_t n);
void RestoreMixed(KvVarType& t, const KeptValues& k);
}  // namespace varpool

// Keeps the values of the routine's variables for the call that begins.
inline KeptValues SaveCallVariables(const CallTemplate& form, const KvVarType& t) {
  using namespace varpool;
  const int32_t n = form.held;
  if (!form.numbers || t.count != n || t.entries.size() < static_cast<size_t>(n)) {
    const auto size = static_cast<int32_t>(t.entries.size());
    return SaveMixed(t, t.count < size ? t.count : size);
  }
  if (Top + static_cast<size_t>(n) > Capacity) Grow(Top + static_cast<size_t>(n));
  Kept* k = Stack + Top;
  for (const KvVarEntry *e = t.entries.data(), *end = e + n; e != end; ++e, ++k) {
    // Kinds do not change during a run, but the template is only a guess at the table.
    if (e->value.kind != kValueNumber) [[unlikely]]
      return SaveMixed(t, n);
    k->number = e->value.number;
  }
  KeptValues kept{Top, n, true};
  Top += static_cast<size_t>(n);
  ++Open;
  return kept;
}

// Gives the routine's variables back the values kept for the call that ends.
inline void RestoreCallVariables(KvVarType& t, const KeptValues& k) {
  using namespace varpool;
  if (k.count < 0) return;
  if (!k.numbers || t.count != k.count || t.entries.size() < static_cast<size_t>(k.count)) return RestoreMixed(t, k);
  const Kept* s = Stack + k.base;
  for (KvVarEntry *e = t.entries.data(), *end = e + k.count; e != end; ++e, ++s) {
    TypedValue& v = e->value;
    if (v.kind == kValueNumber) [[likely]]
      v.number = s->number;
    else
      SetValueNumber(v, s->number);
  }
  Top = k.base;
  --Open;
}

// Frees the stack's memory once no call is open.
void ReleaseVarPool();

}  // namespace kv
