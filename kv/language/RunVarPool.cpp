#include "kv/language/RunVarPool.h"

#include <utility>
#include <vector>

#include "kv/foundation/ValueList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

std::vector<TypedValue> Saved;
std::vector<int32_t> Counts;  // per open call, how many values it kept

}  // namespace

void SaveCallVariables(const TProg& p) {
  const KvVarType& t = p.variables;
  const int32_t n = static_cast<int32_t>(t.entries.size()) < t.count ? static_cast<int32_t>(t.entries.size()) : t.count;
  Counts.push_back(n);
  for (int32_t i = 0; i < n; ++i) CopyValue(t.entries[static_cast<size_t>(i)].value, Saved.emplace_back());
}

void RestoreCallVariables(TProg& p) {
  if (Counts.empty()) return;
  const int32_t n = Counts.back();
  Counts.pop_back();
  const size_t base = Saved.size() - static_cast<size_t>(n);
  KvVarType& t = p.variables;
  // A table that has shrunk since takes back what it still holds.
  for (int32_t i = 0; i < n && static_cast<size_t>(i) < t.entries.size(); ++i)
    t.entries[static_cast<size_t>(i)].value = std::move(Saved[base + static_cast<size_t>(i)]);
  Saved.resize(base);
}

void ReleaseVarPool() {
  if (!Counts.empty()) return;
  std::vector<TypedValue>().swap(Saved);
  std::vector<int32_t>().swap(Counts);
}

}  // namespace kv
