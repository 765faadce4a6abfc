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
  // Made under these variable names; `numbersOnly` is false when an operand needs the
  // evaluation (a text, a cell, a live or missing variable).
  const VarObj* variables = nullptr;
  uint64_t generation = UINT64_MAX;
  bool numbersOnly = false;

  bool Current() const { return generation == VariableNamesGeneration && variables == GlobalVariables; }
};

constexpr int kNumberCodeRoom = 41;

// The item's number: true when it was worked out (`x` is its value unless a run error was
// set), false with nothing changed when an operand is not a number now. `groups` holds the
// values of the `groupCount` groups before the item; the code must be current and
// numbersOnly.
[[gnu::always_inline]] inline bool RunNumberCode(const NumberCode& code, const double* groups, size_t groupCount,
                                                 double& x) {
  double numbers[kNumberCodeRoom];
  double* n = numbers;
  const VarEntry* entries = GlobalVariables ? GlobalVariables->entries : nullptr;
  for (const NumberCode::Load& load : code.loads) {
    if (load.source == 0) {
      *n++ = load.number;
    } else if (load.source > 0) {
      const VarEntry& e = entries[load.source - 1];
      if (e.type != kVarNumber) return false;
      *n++ = e.number;
    } else {
      const size_t k = static_cast<size_t>(-1 - load.source);
      if (k >= groupCount) return false;
      *n++ = groups[k];
    }
  }
  for (const NumberCode::Step& step : code.steps) {
    const double l = numbers[step.left], r = numbers[step.right];
    double v;
    switch (step.op) {
      case 13: v = l + r; break;
      case 14: v = l - r; break;
      // Comparisons give 0 or 1: nothing to test.
      case '<': numbers[step.left] = l < r ? 1 : 0; continue;
      case '>': numbers[step.left] = l > r ? 1 : 0; continue;
      case '=': numbers[step.left] = l == r ? 1 : 0; continue;
      case 15: numbers[step.left] = l >= r ? 1 : 0; continue;
      case 16: numbers[step.left] = l <= r ? 1 : 0; continue;
      case 17: numbers[step.left] = l != r ? 1 : 0; continue;
      case '*':
        // Far from the limit the product needs no test for it.
        if (std::fabs(l) < 1e18 && std::fabs(r) < 1e18) {
          v = l * r;
          break;
        }
        [[fallthrough]];
      default:
        v = ApplyNumberOperator(step.op, l, r);
        if (IsRunErrorSet()) return true;
    }
    if (!std::isfinite(v)) {
      SetRunErrorNumber(37);
      return true;
    }
    numbers[step.left] = v;
  }
  x = numbers[0];
  return true;
}

}  // namespace qdw
