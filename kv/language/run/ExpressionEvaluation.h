#pragma once
// Evaluation of compiled expressions while a program runs, and the two operator routines
// that the text expression evaluator shares. Values travel as "I" elements; the operator
// byte of a result is its pending sign: "-" means the number is still to be negated when
// it is summed, compared or delivered. Run errors go to the current error and stop the
// evaluation; its partial result is dropped.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "platform/DecimalText.h"

namespace kv {

struct RunElType;
struct TProg;

// Run-error numbers of expression evaluation.
constexpr int32_t kErrNoVariable = 2;
constexpr int32_t kErrValueKind = 5;
constexpr int32_t kErrUnknownElement = 6;
constexpr int32_t kErrOperator = 14;
constexpr int32_t kErrPowerExponent = 16;
constexpr int32_t kErrPowerOfNegative = 17;
constexpr int32_t kErrPowerOverflow = 18;
constexpr int32_t kErrDivisionByZero = 19;
constexpr int32_t kErrOperandKinds = 20;
constexpr int32_t kErrSumOverflow = 21;
constexpr int32_t kErrQuotientOverflow = 224;
constexpr int32_t kErrEmptyStack = 44;

// Evaluates the blob and consumes it (the blob is emptied even when the evaluation
// fails). `type` is 1 (the value in `number`) or 2 (in `text`); 0 after a run error.
void EvaluateExpression(std::string& blob, std::string& text, double& number, int32_t& type);
// The same on a blob that stays where it is (the code stream of a compiled program).
int32_t EvaluateExpressionBlob(std::string_view blob, std::string& text, double& number);

// Where the lines of a blob start and how its stacks hold them, made by one pass that
// checks every count and length. It stands for the bytes it was made from only.
struct BlobLayout {
  // An element as the blob holds it, read once.
  struct Element {
    uint8_t op = 0;
    uint8_t kind = 0;
    uint16_t type = 0;
    int32_t index = 0;  // of a reference
    double number = 0.0;
    int32_t textAt = 0;  // a text constant's bytes, by their place in the blob
    int32_t textSize = 0;
  };
  struct Line {
    int32_t offset = 0;  // first element
    int32_t count = 0;
  };
  struct Stack {
    int32_t first = 0;  // index into lines
    int32_t count = 0;
  };
  std::vector<Element> elements;
  std::vector<Line> lines;
  std::vector<Stack> stacks;  // the main stack, then the sub-expression stacks

  // A number expression's value as steps on bare numbers, each value with its pending
  // sign as elements carry it: the evaluator's own walk with the elements left out. Made
  // with the layout; empty when the expression takes the general road. Calls are of
  // number sub-programs as the function level of that moment has them.
  enum StepKind : uint8_t {
    kStepConstant,    // push operand `left` (a constant) with the sign `code`
    kStepLocal,       // push local variable `left.index` with the sign `code`
    kStepTop,         // push top variable `left.index` with the sign `code`
    kStepApplySign,   // a pending "-" on the top value is carried out
    kStepSetSign,     // the top value's pending sign becomes `code`
    kStepCombine,     // the two top values joined by `code`
    kStepCall,        // function `index` on the `count` top values, its result with the sign `code`
    kStepLength,      // push the length of text variable `left.index` (a top one when `left.top`)
    kStepBuiltin,     // built-in number function `index` on the `count` top values, as kStepCall;
                      // with `text`, that text constant goes before them
    kStepPair,        // operands `left` (sign `sign`) and `right` joined by `code`, pushed as one
    kStepSetAndApply  // the top value's sign set to `code` and carried out
  };
  struct Operand {
    uint8_t kind = kStepConstant;  // kStepConstant, kStepLocal, kStepTop or kStepLength
    uint8_t top = 0;
    int32_t index = 0;
    double number = 0.0;
  };
  struct Step {
    uint8_t kind = 0;
    uint8_t code = 0;
    uint8_t takesSign = 0;
    uint8_t sign = 0;
    // A pair's or a join's pending sign carried out at once; a pair's then set to
    // `applied` and carried out too (an argument).
    bool applyPending = false;
    bool apply = false;
    uint8_t applied = 0;
    int32_t index = 0;  // of a call
    int32_t count = 0;
    // A built-in's first argument when it is a text constant (a base's name), as the
    // general road hands it over; null for a call of numbers only.
    std::shared_ptr<const std::string> text;
    Operand left;
    Operand right;
    // The sub-program a call reached, for the function level (and top program) it was
    // found in: a level's entries never change.
    mutable uint64_t level = 0;
    mutable const void* levelTop = nullptr;
    mutable TProg* callee = nullptr;
    mutable int32_t routine = 0;
  };
  struct VariableUse {
    bool top = false;
    int32_t index = 0;
  };
  struct CallUse {
    int32_t function = 0;
    std::string signature;
    bool builtin = false;  // built-in functions stand first at every level
  };
  static constexpr int32_t kMaxSteppedDepth = 32;  // values the steps hold at most at once
  std::vector<Step> steps;
  int32_t operands = 0;  // 1 or 2: the steps are one operand, or two joined
  std::vector<VariableUse> variables;
  std::vector<CallUse> calls;
  // Whether the calls still stand for what they were made from, found once per level.
  mutable uint64_t heldSerial = 0;
  mutable bool callsHold = false;
  // The steps of an expression without calls with every pending sign settled as they
  // were made (a sign carried out is a negation): each value has its fixed place.
  enum SettledKind : uint8_t {
    kSettledLoad,     // place `at` takes `operand`
    kSettledNegate,   // place `at` is negated
    kSettledJoin,     // place `at` joined by `code` to `operand`
    kSettledJoinNext,  // place `at` joined by `code` to place `at` + 1
    kSettledCall       // place `at` takes call step `step` on the values from place `at` on
  };
  struct Settled {
    uint8_t kind = kSettledLoad;
    uint8_t code = 0;
    uint8_t at = 0;
    Operand operand;
    int32_t step = -1;
  };
  std::vector<Settled> settled;

  // An expression without calls as the general walk takes it, planned once: values of
  // either type on a stack. Empty when the walk is to take the expression.
  enum PlanKind : uint8_t { kPlanLoad, kPlanSetSign, kPlanApplySign, kPlanCombine };
  struct PlanStep {
    uint8_t kind = kPlanLoad;
    uint8_t code = 0;
    int32_t element = 0;  // of a load
  };
  static constexpr int32_t kMaxPlanDepth = 32;
  std::vector<PlanStep> plan;
  // The highest index the steps read in the top and the local table (0: none), found
  // with the steps; INT32_MAX when one is below 1.
  int32_t topReach = 0;
  int32_t localReach = 0;
};
// Marks a kept layout as in use for as long as an evaluation reads it (a call inside may
// evaluate a blob that would take the layout's place).
struct LayoutInUse {
  int32_t& busy;
  explicit LayoutInUse(int32_t& b) : busy(b) { ++busy; }
  ~LayoutInUse() { --busy; }
  LayoutInUse(const LayoutInUse&) = delete;
  LayoutInUse& operator=(const LayoutInUse&) = delete;
};
// The steps with every pending sign settled, calls among them; false for steps that do not
// leave one value.
bool SettleSteps(const std::vector<BlobLayout::Step>& steps, std::vector<BlobLayout::Settled>& out);
// Whether the layout's calls still stand for the sub-programs of the current function level.
bool StepCallsHold(const BlobLayout& layout);
// Built-in function `n` of number arguments and a number result, as a step calls it.
void CallBuiltinNumbers(int32_t n, const double* args, int32_t count, double& result);
// The same with the text `first` before the numbers.
void CallBuiltinTextNumbers(int32_t n, std::string_view first, const double* args, int32_t count, double& result);
// A call step on its `count` arguments: a built-in, or the sub-program found anew for the
// function level of the moment (an unknown one is the run error).
void CallNumberStep(const BlobLayout::Step& s, const double* args, double& result);
// Whether a call step's sub-program was found at the current function level already.
inline bool StepCalleeKnown(const BlobLayout::Step& s) {
  const FuncListType* list = CurrentFunctionList();
  return s.callee && list && list->serial != 0 && s.level == list->serial && s.levelTop == RunTopProgram;
}

// False for a damaged blob (the caller reports run error 27).
bool CheckBlobLayout(std::string_view blob, BlobLayout& layout);
// EvaluateExpressionBlob on a blob whose layout was checked from these very bytes.
int32_t EvaluateCheckedBlob(std::string_view blob, const BlobLayout& layout, std::string& text, double& number);

// `left op right` on numbers; true is 1, false 0. Codes: 1 AND, 2 OR, 4 DIV, 5 MOD,
// 6 "<>", 7 ">=", 8 "<=", "<" "=" ">", 13 or "+", 14 or "-", "*", "/", "^". DIV and MOD
// round both sides half to even and divide whole numbers toward zero; beyond the int64
// range they throw RangeError (Checked.h). A failure gives 0 with the run error set.
double NumericOp(uint8_t code, double left, double right);
// Byte-wise comparison (a prefix is the smaller) under a comparison code; 1 or 0.
double TextCompare(std::string_view left, std::string_view right, uint8_t code);
// Combines `left` (its operator the pending sign) with `right` (its operator the one
// joining them) into `left`, as the types ask.
void CombineValues(RunElType& left, const RunElType& right);
// Operators before which the left side's pending "-" is carried out.
inline bool TakesSign(uint8_t code) {
  const int32_t p = OperatorPriority(code);
  return code == kOpTextPlus || code == kOpTextMinus || (p >= 1 && p <= 3);
}
// A sum past the real's range stops the run as a product past it does: true when `x`
// holds, else the overflow error and false. Every road that adds or subtracts asks it.
bool SumOverflowed();
inline bool SumHolds(double x) { return std::isfinite(x) || SumOverflowed(); }
// The number branch of CombineValues: `left` with its pending `sign`, joined by `code`
// (whose TakesSign is `takesSign`) to `right`. False after a run error.
inline bool CombineNumbers(uint8_t code, bool takesSign, double& left, uint8_t& sign, double right) {
  if (takesSign && sign == kOpMinus) {
    left = -left;
    sign = kOpPlus;
  }
  switch (code) {
    case kOpPlus:
      left = platform::DecimalSum(left, right);
      return SumHolds(left);
    case kOpMinus:
      left = platform::DecimalDifference(left, right);
      return SumHolds(left);
    case kOpLess:
      left = left < right ? 1 : 0;
      return true;
    case kOpGreater:
      left = left > right ? 1 : 0;
      return true;
    case kOpEqual:
      left = left == right ? 1 : 0;
      return true;
    default:
      left = NumericOp(code, left, right);
      return !CurrentError.flag;
  }
}
// A pending "-" is applied before a value is summed, compared, joined or delivered.
void ApplySign(RunElType& v);
// Hands a finished value out as number or text and returns its type; any other kind is
// the value-kind error and 0.
int32_t DeliverValue(RunElType& r, std::string& text, double& number);

// What reading an operand found: a number, the run error, or another kind (the general
// road is to take the expression).
enum class StepRead { kNumber, kFailed, kOtherKind };

// One operand with its pending `sign`, or two joined by `code` (whose TakesSign is
// `takesSign`); the pending minus is carried out last. `read(k, x)` reads operand k (0 or
// 1) as its road keeps variables. 1 with the value, 0 after a run error, -1 when the
// general road is to take the expression.
template <typename ReadOperand>
inline int32_t JoinOperands(int32_t operands, uint8_t sign, uint8_t code, bool takesSign, ReadOperand&& read,
                            double& number) {
  double left = 0.0;
  if (const StepRead r = read(0, left); r != StepRead::kNumber) return r == StepRead::kFailed ? 0 : -1;
  if (operands == 2) {
    double right = 0.0;
    if (const StepRead r = read(1, right); r != StepRead::kNumber) return r == StepRead::kFailed ? 0 : -1;
    if (!CombineNumbers(code, takesSign, left, sign, right)) return 0;
  }
  number = sign == kOpMinus ? -left : left;
  return kTypeNumber;
}

// The one loop over number steps. `access.Get(operand, x)` reads a variable or length
// operand as its road keeps variables. 1 with the value, 0 after a run error, -1 when
// the general road is to take the expression.
template <typename Access>
int32_t RunNumberSteps(const std::vector<BlobLayout::Step>& steps, const Access& access, double& number) {
  using S = BlobLayout;
  std::array<double, S::kMaxSteppedDepth + 1> x;
  std::array<uint8_t, S::kMaxSteppedDepth + 1> sign;
  const auto read = [&](const S::Operand& o, double& v) {
    if (o.kind == S::kStepConstant) {
      v = o.number;
      return StepRead::kNumber;
    }
    return access.Get(o, v);
  };
  const auto apply = [&](int32_t at) {
    if (sign[at] == kOpMinus) x[at] = -x[at];
    sign[at] = kOpPlus;
  };
  int32_t n = 0;  // values on the stack
  for (const S::Step& s : steps) {
    switch (s.kind) {
      case S::kStepConstant:
      case S::kStepLocal:
      case S::kStepTop:
      case S::kStepLength:
        if (const StepRead r = read(s.left, x[n]); r != StepRead::kNumber) return r == StepRead::kFailed ? 0 : -1;
        sign[n++] = s.code;
        break;
      case S::kStepPair: {
        double left = 0.0;
        double right = 0.0;
        if (const StepRead r = read(s.left, left); r != StepRead::kNumber) return r == StepRead::kFailed ? 0 : -1;
        if (const StepRead r = read(s.right, right); r != StepRead::kNumber) return r == StepRead::kFailed ? 0 : -1;
        uint8_t pending = s.sign;
        if (!CombineNumbers(s.code, s.takesSign, left, pending, right)) return 0;
        if (s.applyPending) {
          if (pending == kOpMinus) left = -left;
          pending = kOpPlus;
        }
        if (s.apply) {
          if (s.applied == kOpMinus) left = -left;
          pending = kOpPlus;
        }
        x[n] = left;
        sign[n++] = pending;
        break;
      }
      case S::kStepApplySign:
        apply(n - 1);
        break;
      case S::kStepSetSign:
        sign[n - 1] = s.code;
        break;
      case S::kStepSetAndApply:
        sign[n - 1] = s.code;
        apply(n - 1);
        break;
      case S::kStepCombine: {
        const double right = x[--n];
        if (!CombineNumbers(s.code, s.takesSign, x[n - 1], sign[n - 1], right)) return 0;
        if (s.applyPending) apply(n - 1);
        break;
      }
      default: {  // kStepCall, kStepBuiltin
        n -= s.count;
        double result = 0.0;
        if (s.kind == S::kStepCall && StepCalleeKnown(s))
          CallSubProgramNumbers(*s.callee, s.routine, x.data() + n, s.count, result);
        else CallNumberStep(s, x.data() + n, result);
        if (CurrentError.flag) return 0;
        x[n] = result;
        sign[n++] = s.code;
        break;
      }
    }
  }
  number = x[0];
  return kTypeNumber;
}

}  // namespace kv
