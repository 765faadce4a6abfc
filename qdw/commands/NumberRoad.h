#pragma once
// The number road: plans whose operands are all numbers (literals, stored number
// variables, groups of them and cells of the current table) are worked out on plain
// numbers, with no values, slots or evaluation made. It does what the evaluation does
// and stops, with nothing changed, where that would do more: the evaluation then runs
// the plan from its start.
#include <cstddef>

#include "qdw/commands/ExprPlan.h"
#include "qdw/commands/NumberCode.h"

namespace qdw {

// False: nothing done. True: `x` is the result, unless a run error was set.
bool NumberOfPlan(ExprPlan& plan, double& x);

// Compiles the item under the current variable names; its code says whether it holds
// numbers only.
void MakeCode(ExprPlanItem& item);

// An item on plain numbers; `slots` holds `slotCount` numbers of groups before it.
inline bool ItemNumber(ExprPlanItem& item, const double* slots, size_t slotCount, double& x) {
  if (!item.code.Current()) MakeCode(item);
  return item.code.numbersOnly && RunNumberCode(item.code, slots, slotCount, x);
}

}  // namespace qdw
