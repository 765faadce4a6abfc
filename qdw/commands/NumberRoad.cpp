/*
 * Evaluates a chain of plans in doubles: each pass of the loop works out one plan's items, stores
 * the number in a slot and follows the successor whose text has that slot in the group's place,
 * until a plan is whole. Items run from code that MakeCode builds when the stored code is no
 * longer current. Slots live in an object made afresh for each call, so nothing carries over
 * between evaluations.
 */
#include "qdw/commands/NumberRoad.h"

#include <string_view>

#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

class NumberRoad {
 public:
  bool Run(ExprPlan& plan, double& x);

 private:
  bool Item(ExprPlanItem& item, double& x);
  bool Cell(double rowNumber, double columnNumber, double& x);

  double slots_[kSlotCount];
  // One past the highest slot stored so far; it also takes part in choosing the next plan.
  size_t slotCount_ = 0;
};

bool NumberRoad::Item(ExprPlanItem& item, double& x) { return ItemNumber(item, slots_, slotCount_, x); }

// As TableCell for the current table, from the read cache.
bool NumberRoad::Cell(double rowNumber, double columnNumber, double& x) {
  const int row = RoundToIndex(rowNumber), column = RoundToIndex(columnNumber);
  // The bounds are checked before the cache is asked, and an error already pending leaves the cell
  // to the evaluation.
  if (!CurrentTable || !CurrentTable->open || !IsCellInTable(*CurrentTable, row, column) || IsErrorPending())
    return false;
  std::string_view cell;
  if (!CachedTableCell(*CurrentTable, row, column, cell)) return false;
  x = CellTextNumber(cell, CurrentTable->dataFileName, row, column);
  return true;
}

bool NumberRoad::Run(ExprPlan& plan, double& x) {
  ExprPlan* step = &plan;
  for (;;) {
    ExprPlan& s = *step;
    if (s.unmatched || s.named || s.items.empty() || s.items.size() > 2) return false;
    double v = 0;
    if (!Item(s.items[0], v)) return false;
    // True with a run error set means the work is done and failed; false here would have the
    // evaluation run the plan again.
    if (IsRunErrorSet()) return true;
    if (s.items.size() == 2) {
      // (row, column): a cell of the current table.
      double column = 0;
      if (!Item(s.items[1], column)) return false;
      if (IsRunErrorSet()) return true;
      if (!Cell(v, column, v)) return false;
      if (IsRunErrorSet()) return true;
    }
    if (s.whole) {
      x = v;
      return true;
    }
    const int k = s.freeSlot;
    if (k < 0) return false;
    slots_[k] = v;
    // Storing slot 2 makes the count 3; storing slot 0 again afterwards leaves it at 3.
    if (static_cast<size_t>(k) >= slotCount_) slotCount_ = static_cast<size_t>(k) + 1;
    ExprPlan* next = nullptr;
    for (ExprPlan::Next& n : s.next)
      if (n.from == s.open && n.slotCount == slotCount_ && n.literal.size() == 2 &&
          static_cast<unsigned char>(n.literal[0]) == kSlotMark &&
          static_cast<unsigned char>(n.literal[1]) == kSlotBase + k) {
        next = n.plan.get();
        break;
      }
    // A text not yet met: the evaluation plans it.
    if (!next) return false;
    step = next;
  }
}

}  // namespace

void MakeCode(ExprPlanItem& item) {
  NumberCode& code = item.code;
  code.loads.clear();
  code.steps.clear();
  code.variables = GlobalVariables;
  code.generation = VariableNamesGeneration;
  code.numbersOnly = code.binary = false;
  code.result = nullptr;
  if (item.error != 0) return;
  // The zero takes load 0, so the first operand becomes load 1.
  if (item.leadingMinus) code.loads.push_back({0, 0});
  for (ExprPlanOperand& operand : item.operands) {
    switch (operand.kind) {
      case ExprPlanOperand::kNumber: code.loads.push_back({operand.number, 0}); continue;
      // Slots 0 and 2 become -1 and -3, apart from variables, which are positive, and literals,
      // which carry 0.
      case ExprPlanOperand::kSlot: code.loads.push_back({0, -1 - operand.slot}); continue;
      case ExprPlanOperand::kName: break;
      default: return;
    }
    if (operand.cellForm) return;
    const int i = VariableOf(operand);
    if (i == 0 || IsLiveVariable(i)) return;
    code.loads.push_back({0, i});
  }
  for (const ExprPlanItem::Step& step : item.steps) code.steps.push_back({step.left, step.right, step.op});
  code.binary = code.loads.size() == 2 && code.steps.size() == 1 && code.steps[0].left == 0 && code.steps[0].right == 1;
  code.MakeDirect();
  // Set last, so that every early return above leaves the item refused by ItemNumber.
  code.numbersOnly = true;
}

bool NumberOfPlan(ExprPlan& plan, double& x) {
  // An error set earlier would otherwise pass in Run for one raised by the plan itself.
  if (IsRunErrorSet() || StopRequest != 0) return false;
  NumberRoad road;
  return road.Run(plan, x);
}

}  // namespace qdw
