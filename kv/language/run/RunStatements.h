#pragma once
// What the interpreter's files share: the executor's state around blocks and GOTO, and
// the decoded statements the dispatch loop runs. Only those files include it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunExpressionCache.h"
#include "kv/language/run/RunMachine.h"

namespace kv::interpreting {

// The executor's (StatementExecutor.cpp).
extern int32_t PendingGoto;
extern int32_t ActiveLoopStart;

struct KeepLoopStart {
  int32_t saved = ActiveLoopStart;
  ~KeepLoopStart() { ActiveLoopStart = saved; }
};

inline bool Stopped(const RunFrame& frame) { return frame.errorFlag || frame.exitFlag || RunStopRequested(); }

int32_t LineOfPosition(const TProg& p, int32_t position);
// Stores an evaluated value in variable n of the table, by := or APPEND.
void StoreAssigned(KvVarType* table, int32_t n, int32_t type, const std::string& text, double number, bool append);

// The decoder's (StatementDecoding.cpp): the statement at `at` as the dispatch loop runs it.
RunInstruction DecodeStatement(RunDecodedCode& code, const TProg& p, int32_t at);

// Text bytes added to a text value, cut where a text ends as the evaluator and the store cut.
inline void AppendText(TypedValue& v, std::string_view more) {
  uint8_t* block = v.text.get();
  if (!block) {
    SetValueText(v, more);
    return;
  }
  const size_t had = block[0];
  const size_t n = std::min(had + more.size(), kShortTextMax);
  if (n > had) std::memcpy(block + 1 + had, more.data(), n - had);
  block[0] = static_cast<uint8_t>(n);
}

}  // namespace kv::interpreting
