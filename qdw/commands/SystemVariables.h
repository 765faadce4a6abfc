#pragma once
// The fifteen variables that exist from start-up on, before any a program makes: the
// constants, today's date, the result of program calls, and the live ones that read the
// current table's block or the network part.
#include <string>

#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/language/VarObj.h"

namespace qdw {

constexpr int kSystemVariableCount = 15;
constexpr int kSresultVariable = 3;
constexpr int kFirstBlockVariable = 5;  // BLOCKR1, BLOCKR2, BLOCKC1, BLOCKC2
constexpr int kLastBlockVariable = 8;
constexpr int kConnectedAddressVariable = 12, kUserCountVariable = 13, kLastSenderVariable = 14;

// The sender of the remote command line being run; the table window sets it.
extern std::string LastSenderName;

// Appends the fifteen to the variable table (after StartVariables) and seeds the random
// numbers from the clock.
void CreateSystemVariables();
void FreeVariables();

// The value of variable i (1..count): live for the block and network variables, stored
// for all others. Empty outside the table.
void LookupVariableValue(int i, ExprValue& value);
// The block and network variables read their values as they are asked for.
inline bool IsLiveVariable(int i) {
  return (i >= kFirstBlockVariable && i <= kLastBlockVariable) ||
         (i >= kConnectedAddressVariable && i <= kLastSenderVariable);
}
// The number of variable i when it holds a stored number (no live variable): the
// evaluation reads these without making a value, in every pass of a loop.
inline bool StoredNumberVariable(int i, double& x) {
  if (!GlobalVariables || i < 1 || i > GlobalVariables->count) return false;
  if (IsLiveVariable(i)) return false;
  const VarEntry& e = GlobalVariables->entries[i - 1];
  if (e.type != kVarNumber) return false;
  x = e.number;
  return true;
}
// After variable i was assigned: a block variable also moves the current table's block.
void AfterVariableAssigned(int i, double value);

}  // namespace qdw
