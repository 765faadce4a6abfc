#pragma once
// An item of an expression whose operands are all numbers (literals, number variables,
// values of the groups before it), read for the loops that evaluate it again and again:
// the operands' sources and the steps that combine them, in the order the operator
// levels fix. Made by the evaluator; run here inline, so a program line of numbers
// costs no call into the evaluator.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/DecimalText.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"

namespace qdw {

struct NumberCode {
  // A literal (`source` 0), variable `source`, or the value of group slot -1 - `source`.
  struct Load {
    double number = 0;
    int source = 0;
  };
  // Operand `left` takes the result of itself and operand `right`.
  struct Step {
    uint8_t left, right, op;
  };
  std::vector<Load> loads;
  std::vector<Step> steps;
  // For an item without groups, the steps with each operand read where it lies: a
  // variable's number in its entry (the types checked first), a literal in `loads`, a
  // step's result in `between`. Pointers into the entries hold while the code is current.
  struct Direct {
    const double *left, *right;
    double* into;
    uint8_t op;
  };
  std::vector<const VarEntry*> typed;
  std::vector<Direct> direct;
  std::vector<double> between;
  const double* result = nullptr;  // null: no direct form
  // Made under these variable names; `numbersOnly` is false when an operand needs the
  // evaluation (a text, a cell, a live or missing variable).
  const VarObj* variables = nullptr;
  uint64_t generation = UINT64_MAX;
  bool numbersOnly = false;
  bool binary = false;  // two operands, one step

  bool Current() const { return generation == VariableNamesGeneration && variables == GlobalVariables; }

  NumberCode() = default;
  // The direct form points into its own storage, so a copy would point into another's.
  NumberCode(const NumberCode&) = delete;
  NumberCode& operator=(const NumberCode&) = delete;
  NumberCode(NumberCode&&) = default;
  NumberCode& operator=(NumberCode&&) = default;

  // Makes the direct form from `loads` and `steps`, made under the current variables.
  void MakeDirect() {
    typed.clear();
    direct.clear();
    result = nullptr;
    std::vector<const double*> at;
    for (const Load& load : loads) {
      if (load.source < 0 || !GlobalVariables) return;
      if (load.source == 0) {
        at.push_back(&load.number);
      } else {
        const VarEntry& e = GlobalVariables->entries[load.source - 1];
        typed.push_back(&e);
        at.push_back(&e.number);
      }
    }
    if (at.empty()) return;
    // Two operands are checked without a loop: a literal's place is taken by a number.
    static const VarEntry kAnyNumber{{}, kVarNumber, 0, nullptr};
    if (binary)
      while (typed.size() < 2) typed.push_back(&kAnyNumber);
    between.assign(at.size(), 0);
    for (const Step& step : steps) {
      direct.push_back({at[step.left], at[step.right], &between[step.left], step.op});
      at[step.left] = &between[step.left];
    }
    result = at[0];
  }
};

constexpr int kNumberCodeRoom = 41;

// Operand `load`'s number into `n`; false when it is no number now.
[[gnu::always_inline]] inline bool LoadNumber(const NumberCode::Load& load, const VarEntry* entries,
                                              const double* groups, size_t groupCount, double& n) {
  if (load.source == 0) {
    n = load.number;
  } else if (load.source > 0) {
    const VarEntry& e = entries[load.source - 1];
    if (e.type != kVarNumber) return false;
    n = e.number;
  } else {
    const size_t k = static_cast<size_t>(-1 - load.source);
    if (k >= groupCount) return false;
    n = groups[k];
  }
  return true;
}

// `l` op `r` into `l`; false when that set a run error.
[[gnu::always_inline]] inline bool CombineNumbers(uint8_t op, double& l, double r) {
  double v;
  // Sums and differences, the commonest steps, ahead of the jump table.
  if (op == 13) {
    v = platform::DecimalSum(l, r);
  } else if (op == 14) {
    v = platform::DecimalDifference(l, r);
  } else {
    switch (op) {
      // Comparisons give 0 or 1: nothing to test.
      case '<': l = l < r ? 1 : 0; return true;
      case '>': l = l > r ? 1 : 0; return true;
      case '=': l = l == r ? 1 : 0; return true;
      case 15: l = l >= r ? 1 : 0; return true;
      case 16: l = l <= r ? 1 : 0; return true;
      case 17: l = l != r ? 1 : 0; return true;
      case '*':
        // Far from the limit the product needs no test for it.
        if (std::fabs(l) < 1e18 && std::fabs(r) < 1e18) {
          v = platform::DecimalProduct(l, r);
          break;
        }
        [[fallthrough]];
      default:
        v = ApplyNumberOperator(op, l, r);
        if (IsRunErrorSet()) return false;
    }
  }
  if (!std::isfinite(v)) {
    SetRunErrorNumber(37);
    return false;
  }
  l = v;
  return true;
}

// The item's number: true when it was worked out (`x` is its value unless a run error was
// set), false with nothing changed when an operand is not a number now. `groups` holds the
// values of the `groupCount` groups before the item; the code must be current and
// numbersOnly.
[[gnu::always_inline]] inline bool RunNumberCode(const NumberCode& code, const double* groups, size_t groupCount,
                                                 double& x) {
  if (code.result) {
    if (code.binary) {
      const NumberCode::Direct& d = code.direct[0];
      const VarEntry* const* typed = code.typed.data();
      if (typed[0]->type != kVarNumber || typed[1]->type != kVarNumber) return false;
      double l = *d.left;
      if (CombineNumbers(d.op, l, *d.right)) x = l;
      return true;
    }
    for (const VarEntry* e : code.typed)
      if (e->type != kVarNumber) return false;
    for (const NumberCode::Direct& d : code.direct) {
      double l = *d.left;
      if (!CombineNumbers(d.op, l, *d.right)) return true;
      *d.into = l;
    }
    x = *code.result;
    return true;
  }
  const VarEntry* entries = GlobalVariables ? GlobalVariables->entries : nullptr;
  if (code.binary) {
    // Two operands and one operator, the commonest item.
    double l, r;
    if (!LoadNumber(code.loads[0], entries, groups, groupCount, l) ||
        !LoadNumber(code.loads[1], entries, groups, groupCount, r))
      return false;
    if (CombineNumbers(code.steps[0].op, l, r)) x = l;
    return true;
  }
  double numbers[kNumberCodeRoom];
  double* n = numbers;
  for (const NumberCode::Load& load : code.loads)
    if (!LoadNumber(load, entries, groups, groupCount, *n++)) return false;
  for (const NumberCode::Step& step : code.steps)
    if (!CombineNumbers(step.op, numbers[step.left], numbers[step.right])) return true;
  x = numbers[0];
  return true;
}

}  // namespace qdw
