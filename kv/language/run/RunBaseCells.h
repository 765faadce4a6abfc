#pragma once
// The cells of the current base and of a base named in the code as the dispatch loop
// writes them: SETCELL with its row, column and value taken as typed number forms decoded
// once (NCELL and EXNCELL are called from the number steps, BaseBuiltins.h).
#include <cstdint>
#include <memory>
#include <string>

#include "kv/language/run/RunExpressionCache.h"

namespace kv {

struct TProg;

// SETCELL (row, column) := value on the current base, or SETCELL NAME(row, column) := value
// on a base named in the code, decoded.
struct BaseCellWrite {
  std::string table;  // the named base's file, with its extension; empty: the current base
  NumberForm row;
  NumberForm column;
  NumberForm value;  // operands 0: the value's blob is evaluated
  const DecodedExpression* valueBlob = nullptr;
  int32_t valueAt = 0;
  int32_t valueSize = 0;
  int32_t rowEnd = 0;  // where reading stands behind each operand: an error's line
  int32_t columnEnd = 0;
  int32_t end = 0;  // behind the statement
  bool top = false;  // an operand reads top variables
};

// The decoded SETCELL at `at` when its base is the current one or named in the code and its
// row and column are number forms over the routine's own table; null for any other
// statement, which the statement executor keeps.
std::shared_ptr<const BaseCellWrite> DecodeBaseCellWrite(RunDecodedCode& code, const TProg& p, int32_t at);
// Runs it as the statement executor would, errors and their positions alike; false after
// a run error. `at` gets where the routine goes on.
bool RunBaseCellWrite(TProg& p, const BaseCellWrite& w, int32_t& at);

}  // namespace kv
