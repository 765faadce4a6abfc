// The operators on values: numbers, texts and their comparisons.
#include "kv/language/run/ExpressionRoads.h"

#include <algorithm>
#include <array>
#include <deque>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/builtins/BaseBuiltins.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "platform/DecimalText.h"

namespace kv {

using namespace evaluation;

namespace {

// A result past the real's range has no number to give.
double RealInRange(double x, int32_t error) {
  // Infinity and NaN both fail this test. The caller gets a plain 0 for them, so the failure can
  // be seen only in the current error.
  if (std::isfinite(x)) return x;
  SetCurrentErrorNumber(error);
  return 0;
}

}  // namespace

// Always returns false, so a caller can report the overflow and return its own failure in one
// statement.
bool SumOverflowed() {
  SetCurrentErrorNumber(kErrSumOverflow);
  return false;
}

// A failing operation sets the current error and returns 0, which is also a valid result, so the
// value alone does not tell a caller whether it worked. For AND and OR any number other than 0
// counts as true: 0.5 AND 2 gives 1.
double NumericOp(uint8_t code, double left, double right) {
  switch (code) {
    case kOpAnd:
      return left != 0 && right != 0 ? 1 : 0;
    case kOpOr:
      return left != 0 || right != 0 ? 1 : 0;
    case kOpDiv:
    case kOpMod: {
      // DIV and MOD work on whole numbers, so both sides are rounded first. The zero test below
      // looks at the rounded divisor, and a small fraction that rounds to 0 is reported as a
      // division by zero.
      const int64_t a = RoundToInt64(left);
      const int64_t b = RoundToInt64(right);
      if (b == 0) {
        SetCurrentErrorNumber(kErrDivisionByZero);
        return 0;
      }
      // The quotient of INT64_MIN and -1 does not fit in 64 bits and is undefined in C++. Negating
      // as a double avoids that, and a remainder by -1 is 0 for every number.
      if (b == -1) return code == kOpDiv ? -static_cast<double>(a) : 0;  // INT64_MIN / -1
      // C++ division cuts toward zero and the remainder takes the sign of the left side: -7 DIV 2
      // is -3 and -7 MOD 2 is -1.
      return static_cast<double>(code == kOpDiv ? a / b : a % b);
    }
    case kOpNotEqual:
      return left != right ? 1 : 0;
    case kOpGreaterEqual:
      return left >= right ? 1 : 0;
    case kOpLessEqual:
      return left <= right ? 1 : 0;
    case kOpLess:
      return left < right ? 1 : 0;
    case kOpEqual:
      return left == right ? 1 : 0;
    case kOpGreater:
      return left > right ? 1 : 0;
    case kOpTextPlus:
    case kOpPlus:
      return RealInRange(platform::DecimalSum(left, right), kErrSumOverflow);
    case kOpTextMinus:
    case kOpMinus:
      return RealInRange(platform::DecimalDifference(left, right), kErrSumOverflow);
    case kOpTimes:
      return RealInRange(platform::DecimalProduct(left, right), kErrPowerOverflow);
    case kOpDivide:
      if (right == 0) {
        SetCurrentErrorNumber(kErrDivisionByZero);
        return 0;
      }
      return RealInRange(platform::DecimalQuotient(left, right), kErrQuotientOverflow);
    case kOpPower: {
      // A whole exponent is school arithmetic for any base, (-2) ^ 3 is -8; a fraction of
      // one has no real value for a base below zero.
      const bool whole = std::isfinite(right) && std::floor(right) == right;
      if (left < 0 && !whole) {
        SetCurrentErrorNumber(kErrPowerOfNegative);
        return 0;
      }
      // 0 ^ -2 would be 1 / 0, hence the division error and not a power error.
      if (left == 0 && right < 0) {
        SetCurrentErrorNumber(kErrDivisionByZero);
        return 0;
      }
      // std::pow answers an overflow with infinity, which the range check turns into an error. For
      // a whole exponent its result is only an input to DecimalWholePower.
      const double power = std::pow(left, right);
      return RealInRange(whole ? platform::DecimalWholePower(left, right, power) : power, kErrPowerExponent);
    }
    default:
      SetCurrentErrorNumberText(kErrOperator, "/" + std::string(1, static_cast<char>(code)) + "/");
      return 0;
  }
}

// Gives 1 or 0 as a number. A text that is the beginning of the other is the smaller one ("AB" <
// "ABC"), and case counts: "a" is greater than "B", byte 97 against 66.
double TextCompare(std::string_view left, std::string_view right, uint8_t code) {
  // std::string_view compares as unsigned bytes (char_traits<char> compares as unsigned char).
  const int c = left.compare(right);
  switch (code) {
    case kOpNotEqual:
      return c != 0 ? 1 : 0;
    case kOpGreaterEqual:
      return c >= 0 ? 1 : 0;
    case kOpLessEqual:
      return c <= 0 ? 1 : 0;
    case kOpLess:
      return c < 0 ? 1 : 0;
    case kOpEqual:
      return c == 0 ? 1 : 0;
    case kOpGreater:
      return c > 0 ? 1 : 0;
    default:
      SetCurrentErrorNumberText(kErrOperator, " /" + std::string(1, static_cast<char>(code)) + "/");
      return 0;
  }
}

// Folds right into left with the operator stored in right.op. The result replaces the value in
// left, and right is not changed.
void CombineValues(RunElType& left, const RunElType& right) {
  const uint8_t c = right.op;
  // An operand without a type ends the work before anything in left is touched.
  if (left.type == 0 || right.type == 0) {
    SetCurrentErrorNumber(kErrValueKind);
    return;
  }
  const bool plus = c == kOpPlus || c == kOpTextPlus;
  const int32_t priority = OperatorPriority(c);
  // Priority 2 marks the comparisons. A new comparison operator needs this priority and a case in
  // both NumericOp and TextCompare.
  const bool comparison = priority == 2;
  if (left.type == kTypeNumber && right.type == kTypeNumber) {
    CombineNumbers(c, TakesSign(c), left.number, left.op, right.number);
  } else if (left.type == kTypeText && right.type == kTypeText && plus) {
    AppendText(left, right.text);
  } else if (left.type == kTypeText && right.type == kTypeText && comparison) {
    SetNumber(left, TextCompare(left.text, right.text, c));
  } else if (left.type == kTypeText && right.type == kTypeNumber && plus) {
    AppendText(left, RealToText(right.number));
  } else if (left.type == kTypeNumber && right.type == kTypeText && plus) {
    // A sign still waiting on the left number has to go into it now, because once left is a text
    // there is no number to apply it to.
    ApplySign(left);
    SetText(left, RealToText(left.number) + right.text);
  } else {
    // Reached by pairs such as text minus text or a number compared with a text. The value in left
    // stays as it was.
    SetCurrentErrorNumber(kErrOperandKinds);
  }
  left.kind = kElImmediate;
}

}  // namespace kv
