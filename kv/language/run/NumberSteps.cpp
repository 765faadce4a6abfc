// The number road: a number expression walked once, as its layout is checked, into
// steps on bare numbers, settled where no call intervenes, and run while they hold.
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

namespace evaluation {

// A number expression of constants, variables, groups and calls of number sub-programs
// is walked once as it is checked (EvaluateStackTop, EvaluateLine, EvaluateElement and
// CallFunction with the values left out: the order in which lines are taken depends on the
// layout only) into steps on bare numbers. Anything the steps do not cover, or that fails
// as they are made, keeps the expression on the general road, which reports it where it
// arises.
using Step = BlobLayout::Step;

// Deeper expressions keep to the general road.
constexpr int32_t kMaxSteppedDepth = BlobLayout::kMaxSteppedDepth;
constexpr int32_t kMaxSteppedNesting = 64;

struct StepBuilder {
  BlobLayout& layout;
  const uint8_t* data;  // the blob's bytes, for its text constants
  const FuncListType* functions;
  std::array<int32_t, kSubExpressionSlots + 1> left{};
  int32_t subCount = 0;
  int32_t nesting = 0;
  int32_t depth = 0;
  bool lengths = false;  // a text variable's length is read

  void Emit(uint8_t kind, uint8_t code = 0) {
    Step s;
    s.kind = kind;
    s.code = code;
    layout.steps.push_back(s);
  }
  bool Push() { return ++depth <= kMaxSteppedDepth; }
};

bool StepStackTop(StepBuilder& b, int32_t stack);

bool StepElement(StepBuilder& b, int32_t stack, int32_t& position, int32_t& remaining, bool first) {
  const BlobLayout::Element& e = b.layout.elements[static_cast<size_t>(position++)];
  --remaining;
  switch (e.kind) {
    case kElImmediate: {
      if (e.type != kTypeNumber) return false;
      Step s;
      s.kind = BlobLayout::kStepConstant;
      s.code = e.op;
      s.left.number = e.number;
      b.layout.steps.push_back(s);
      return b.Push();
    }
    case kElGlobal:
    case kElLocal: {
      Step s;
      s.kind = e.kind == kElGlobal ? BlobLayout::kStepTop : BlobLayout::kStepLocal;
      s.code = e.op;
      s.left.kind = s.kind;
      s.left.index = e.index;
      b.layout.steps.push_back(s);
      b.layout.variables.push_back({e.kind == kElGlobal, e.index});
      return b.Push();
    }
    case kElChain:
      if (!StepStackTop(b, stack)) return false;
      if (!first) b.Emit(BlobLayout::kStepSetSign, e.op);
      return true;
    case kElSubStack:
      if (e.index < 1 || e.index > b.subCount) return false;
      if (!StepStackTop(b, e.index)) return false;
      if (e.op != kOpPlus && e.op != kOpMinus) b.Emit(BlobLayout::kStepApplySign);
      b.Emit(BlobLayout::kStepSetSign, e.op);
      return true;
    case kElFunction: {
      const FuncType* entry = b.functions ? FunctionAt(*b.functions, e.index) : nullptr;
      // The length of a text variable: built-in functions stand first at every level.
      if (entry && entry->origin == kOriginBuiltin && e.index <= kBuiltinFunctionCount && entry->name == "LENSTR" &&
          entry->signature.size() == 1 && remaining > 0) {
        const BlobLayout::Element* a = &b.layout.elements[static_cast<size_t>(position++)];
        --remaining;
        // An argument in parentheses is a stack of one line holding the variable alone.
        if (a->kind == kElSubStack) {
          if (a->index < 1 || a->index > b.subCount) return false;
          int32_t& left = b.left[static_cast<size_t>(a->index)];
          if (left <= 0) return false;
          const BlobLayout::Line& line =
              b.layout.lines[static_cast<size_t>(b.layout.stacks[static_cast<size_t>(a->index)].first + left - 1)];
          if (line.count != 1) return false;
          --left;
          a = &b.layout.elements[static_cast<size_t>(line.offset)];
        }
        if (a->kind != kElLocal && a->kind != kElGlobal) return false;
        Step s;
        s.kind = BlobLayout::kStepLength;
        s.code = e.op;
        s.left.kind = s.kind;
        s.left.top = a->kind == kElGlobal;
        s.left.index = a->index;
        b.layout.steps.push_back(s);
        b.lengths = true;
        return b.Push();
      }
      const bool builtin = entry && entry->origin == kOriginBuiltin && e.index <= kBuiltinFunctionCount;
      if (!entry || (entry->origin != kOriginSubProgram && !builtin) || entry->resultKind != kTypeNumber) return false;
      if (entry->byRefMask.find_first_not_of('0') != std::string::npos) return false;
      // A built-in may take a text constant first, as EXNCELL('NB', R, 1) names its base:
      // the text goes with the step.
      std::shared_ptr<const std::string> text;
      if (builtin && !entry->signature.empty() && static_cast<uint8_t>(entry->signature[0]) == kTypeText &&
          remaining > 0) {
        // An argument stands in a stack of its own, as one line of the constant alone.
        const BlobLayout::Element& a = b.layout.elements[static_cast<size_t>(position)];
        int32_t* left = nullptr;
        const BlobLayout::Element* constant = &a;
        if (a.kind == kElSubStack) {
          if (a.index < 1 || a.index > b.subCount) return false;
          left = &b.left[static_cast<size_t>(a.index)];
          if (*left <= 0) return false;
          const BlobLayout::Line& line =
              b.layout.lines[static_cast<size_t>(b.layout.stacks[static_cast<size_t>(a.index)].first + *left - 1)];
          constant = line.count == 1 ? &b.layout.elements[static_cast<size_t>(line.offset)] : nullptr;
        }
        if (!constant || constant->kind != kElImmediate || constant->type != kTypeText) return false;
        text = std::make_shared<const std::string>(reinterpret_cast<const char*>(b.data + constant->textAt),
                                                   static_cast<size_t>(constant->textSize));
        if (left) --*left;
        ++position;
        --remaining;
      }
      if (std::any_of(entry->signature.begin() + (text ? 1 : 0), entry->signature.end(),
                      [](char c) { return static_cast<uint8_t>(c) != kTypeNumber; }))
        return false;
      const auto count = static_cast<int32_t>(entry->signature.size()) - (text ? 1 : 0);
      for (int32_t k = 0; k < count; ++k) {
        if (remaining <= 0) return false;
        if (!StepElement(b, stack, position, remaining, false)) return false;
        b.Emit(BlobLayout::kStepApplySign);
      }
      Step s;
      s.kind = builtin ? BlobLayout::kStepBuiltin : BlobLayout::kStepCall;
      s.code = e.op;
      s.index = e.index;
      s.count = count;
      s.text = std::move(text);
      b.layout.steps.push_back(s);
      b.layout.calls.push_back({e.index, entry->signature, builtin});
      b.depth -= count;
      return b.Push();
    }
    default:
      return false;
  }
}

bool StepStackTop(StepBuilder& b, int32_t stack) {
  int32_t& left = b.left[static_cast<size_t>(stack)];
  if (left <= 0 || ++b.nesting > kMaxSteppedNesting) return false;
  --left;
  const int32_t first = b.layout.stacks[static_cast<size_t>(stack)].first;
  const BlobLayout::Line& line = b.layout.lines[static_cast<size_t>(first + left)];
  int32_t position = line.offset;
  int32_t remaining = line.count;
  if (remaining <= 0) return false;
  if (!StepElement(b, stack, position, remaining, true)) return false;
  if (remaining == 0) {
    b.Emit(BlobLayout::kStepApplySign);
  } else {
    while (remaining > 0) {
      const uint8_t code = b.layout.elements[static_cast<size_t>(position)].op;
      if (!StepElement(b, stack, position, remaining, false)) return false;
      Step s;
      s.kind = BlobLayout::kStepCombine;
      s.code = code;
      s.takesSign = TakesSign(code);
      b.layout.steps.push_back(s);
      --b.depth;
    }
  }
  --b.nesting;
  return true;
}

// Steps that always follow one another taken as one: an operand pair with its join, and a
// sign set and carried out. Their order and what each does stay as they were.
std::vector<Step> Fused(const std::vector<Step>& steps) {
  const auto operand = [&](size_t i) {
    return i < steps.size() && (steps[i].kind == BlobLayout::kStepConstant || steps[i].kind == BlobLayout::kStepLocal ||
                                steps[i].kind == BlobLayout::kStepTop || steps[i].kind == BlobLayout::kStepLength);
  };
  const auto is = [&](size_t i, uint8_t kind) { return i < steps.size() && steps[i].kind == kind; };
  std::vector<Step> out;
  for (size_t k = 0; k < steps.size(); ++k) {
    Step c = steps[k];
    if (operand(k) && operand(k + 1) && is(k + 2, BlobLayout::kStepCombine)) {
      c.kind = BlobLayout::kStepPair;
      c.sign = steps[k].code;
      c.right = steps[k + 1].left;
      c.code = steps[k + 2].code;
      c.takesSign = steps[k + 2].takesSign;
      k += 2;
      if (is(k + 1, BlobLayout::kStepApplySign)) {
        c.applyPending = true;
        ++k;
      }
      if (is(k + 1, BlobLayout::kStepSetSign) && is(k + 2, BlobLayout::kStepApplySign)) {
        c.apply = true;
        c.applied = steps[k + 1].code;
        k += 2;
      }
    } else if (c.kind == BlobLayout::kStepSetSign && is(k + 1, BlobLayout::kStepApplySign)) {
      c.kind = BlobLayout::kStepSetAndApply;
      ++k;
    } else if (c.kind == BlobLayout::kStepCombine && is(k + 1, BlobLayout::kStepApplySign)) {
      c.applyPending = true;
      ++k;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace evaluation

using namespace evaluation;

// Every sign the steps hold follows from their codes alone, so it is followed here once
// and what the steps would carry out becomes a negation at that very point.
bool SettleSteps(const std::vector<BlobLayout::Step>& steps, std::vector<BlobLayout::Settled>& out) {
  using S = BlobLayout;
  out.clear();
  std::array<uint8_t, S::kMaxSteppedDepth + 1> sign{};
  const auto negate = [&](int32_t at) { out.push_back({S::kSettledNegate, 0, static_cast<uint8_t>(at), {}}); };
  const auto carryOut = [&](int32_t at) {
    if (sign[static_cast<size_t>(at)] == kOpMinus) negate(at);
    sign[static_cast<size_t>(at)] = kOpPlus;
  };
  int32_t n = 0;
  for (size_t k = 0; k < steps.size(); ++k) {
    const Step& s = steps[k];
    const auto at = static_cast<uint8_t>(n);
    switch (s.kind) {
      case S::kStepConstant:
      case S::kStepLocal:
      case S::kStepTop:
      case S::kStepLength:
        out.push_back({S::kSettledLoad, 0, at, s.left});
        sign[static_cast<size_t>(n++)] = s.code;
        break;
      case S::kStepPair:
        out.push_back({S::kSettledLoad, 0, at, s.left});
        sign[static_cast<size_t>(n)] = s.sign;
        if (s.takesSign) carryOut(n);
        out.push_back({S::kSettledJoin, s.code, at, s.right});
        if (s.applyPending) carryOut(n);
        if (s.apply) {
          sign[static_cast<size_t>(n)] = s.applied;
          carryOut(n);
        }
        ++n;
        break;
      case S::kStepApplySign:
        carryOut(n - 1);
        break;
      case S::kStepSetSign:
        sign[static_cast<size_t>(n - 1)] = s.code;
        break;
      case S::kStepSetAndApply:
        sign[static_cast<size_t>(n - 1)] = s.code;
        carryOut(n - 1);
        break;
      case S::kStepCombine:
        --n;
        if (s.takesSign) carryOut(n - 1);
        out.push_back({S::kSettledJoinNext, s.code, static_cast<uint8_t>(n - 1), {}});
        if (s.applyPending) carryOut(n - 1);
        break;
      default: {  // kStepCall, kStepBuiltin: the arguments go as they stand, the result gets the step's sign
        n -= s.count;
        S::Settled c{S::kSettledCall, 0, static_cast<uint8_t>(n), {}};
        c.step = static_cast<int32_t>(k);
        out.push_back(c);
        sign[static_cast<size_t>(n++)] = s.code;
        break;
      }
    }
  }
  return n == 1;
}

namespace evaluation {

// Without calls the settled steps are run as they are.
void Settle(BlobLayout& layout) {
  if (!SettleSteps(layout.steps, layout.settled)) layout.settled.clear();
}

void BuildSteps(BlobLayout& layout, const uint8_t* data) {
  StepBuilder b{layout, data, CurrentFunctionList()};
  b.subCount = static_cast<int32_t>(layout.stacks.size()) - 1;
  for (size_t i = 0; i < layout.stacks.size(); ++i) b.left[i] = layout.stacks[i].count;
  // A length read of a variable that holds no text goes back to the general road, which
  // cannot start over once a call has run.
  if (!StepStackTop(b, 0) || (b.lengths && !layout.calls.empty())) {
    layout.steps.clear();
    layout.variables.clear();
    layout.calls.clear();
    return;
  }
  b.Emit(BlobLayout::kStepApplySign);  // as the value is delivered
  // A sign carried out leaves "+", so a second one straight after does nothing.
  auto& t = layout.steps;
  t.erase(std::unique(t.begin(), t.end(),
                      [](const Step& a, const Step& c) {
                        return a.kind == BlobLayout::kStepApplySign && c.kind == BlobLayout::kStepApplySign;
                      }),
          t.end());
  const auto operand = [&](size_t i) {
    return t[i].kind == BlobLayout::kStepConstant || t[i].kind == BlobLayout::kStepLocal ||
           t[i].kind == BlobLayout::kStepTop || t[i].kind == BlobLayout::kStepLength;
  };
  for (const BlobLayout::VariableUse& v : layout.variables) {
    int32_t& reach = v.top ? layout.topReach : layout.localReach;
    reach = v.index < 1 ? INT32_MAX : std::max(reach, v.index);
  }
  if (t.size() == 2 && operand(0) && t[1].kind == BlobLayout::kStepApplySign) layout.operands = 1;
  if (t.size() == 4 && operand(0) && operand(1) && t[2].kind == BlobLayout::kStepCombine &&
      t[3].kind == BlobLayout::kStepApplySign)
    layout.operands = 2;
  if (!layout.operands) t = Fused(t);
  if (layout.calls.empty() && !layout.operands) Settle(layout);
}

// The calls are of number sub-programs served by the run machine, as when the steps were
// made: a level's entries never change, so this is found once per level.
bool CallsHold(const BlobLayout& layout) {
  if (layout.calls.empty()) return true;
  const FuncListType* list = CurrentFunctionList();
  if (!list || CallSubProgramHook != CallSubProgram) return false;
  if (list->serial != 0 && layout.heldSerial == list->serial) return layout.callsHold;
  layout.heldSerial = list->serial;  // a level not made by PushFunctionList (0) is checked every time
  layout.callsHold = std::all_of(layout.calls.begin(), layout.calls.end(), [&](const BlobLayout::CallUse& c) {
    if (c.builtin) return true;
    const FuncType* entry = FunctionAt(*list, c.function);
    return entry && entry->origin == kOriginSubProgram && entry->resultKind == kTypeNumber &&
           entry->signature == c.signature && entry->byRefMask.find_first_not_of('0') == std::string::npos;
  });
  return layout.callsHold;
}

// The steps stand for the general road while every variable they read holds a number and
// every call is as it was; otherwise the general road takes the expression from its start
// (nothing has happened yet).
bool StepsHold(const BlobLayout& layout, KvVarType* top) {
  // Without calls nothing happens before a variable is read, so the steps check it there.
  if (layout.calls.empty()) return true;
  if (!CallsHold(layout)) return false;
  for (const BlobLayout::VariableUse& v : layout.variables) {
    KvVarType* table = v.top ? top : LocalVarTable;
    const KvVarEntry* entry = table ? GetVarTableItem(*table, v.index) : nullptr;
    if (!entry || entry->value.kind != kValueNumber) return false;
  }
  return true;
}

// What reading a variable found: a number, the run error, or another kind. Another kind
// hands the expression to the general road when no call has run yet (StepsHold checked
// every variable of an expression with calls, and no statement changes a variable's kind,
// so it is the kind error there).
using Read = StepRead;

// What the steps answer when an operand is no number: 0 after an error, -1 for the
// general road.
int32_t StopCode(Read r) { return r == Read::kFailed ? 0 : -1; }

Read ReadVariable(KvVarType* table, int32_t index, bool called, double& x) {
  const KvVarEntry* entry = table ? GetVarTableItem(*table, index) : nullptr;
  if (!entry) {
    SetCurrentErrorNumber(kErrNoVariable);
    return Read::kFailed;
  }
  if (entry->value.kind != kValueNumber) {
    if (!called) return Read::kOtherKind;
    SetCurrentErrorNumber(kErrValueKind);
    return Read::kFailed;
  }
  x = entry->value.number;
  return Read::kNumber;
}

// The length of a text variable; another kind goes to the general road, which reports it.
Read ReadLength(KvVarType* table, int32_t index, double& x) {
  const KvVarEntry* entry = table ? GetVarTableItem(*table, index) : nullptr;
  if (!entry) {
    SetCurrentErrorNumber(kErrNoVariable);
    return Read::kFailed;
  }
  if (entry->value.kind != kValueText) return Read::kOtherKind;
  x = entry->value.text ? entry->value.text[0] : 0;
  return Read::kNumber;
}

// Variables as the evaluator finds them: by index in the tables of the moment, their
// kinds checked on every read.
struct TableAccess {
  KvVarType* top;
  bool called;
  Read Get(const BlobLayout::Operand& o, double& x) const {
    if (o.kind == BlobLayout::kStepLength) return ReadLength(o.top ? top : LocalVarTable, o.index, x);
    return ReadVariable(o.kind == BlobLayout::kStepTop ? top : LocalVarTable, o.index, called, x);
  }
};

inline Read Operand(const Step& s, KvVarType* top, double& x) {
  if (s.kind == BlobLayout::kStepConstant) {
    x = s.left.number;
    return Read::kNumber;
  }
  return TableAccess{top, false}.Get(s.left, x);
}

// The steps of one operand, or two joined.
int32_t RunOperands(const BlobLayout& layout, KvVarType* top, double& number) {
  const Step* t = layout.steps.data();
  const bool two = layout.operands == 2;
  return JoinOperands(
      layout.operands, t[0].code, two ? t[2].code : uint8_t{0}, two && t[2].takesSign,
      [&](int k, double& x) { return Operand(t[k], top, x); }, number);
}

// Variables of tables known to reach as far as the steps read. Without calls nothing
// changes a table while the steps run.
struct ReachedAccess {
  KvVarType* top;
  KvVarType* local;
  Read Get(const BlobLayout::Operand& o, double& x) const {
    if (o.kind == BlobLayout::kStepLength) return ReadLength(o.top ? top : local, o.index, x);
    const KvVarType& table = o.kind == BlobLayout::kStepTop ? *top : *local;
    const KvVarEntry& entry = table.entries[static_cast<size_t>(o.index - 1)];
    if (entry.value.kind != kValueNumber) return Read::kOtherKind;
    x = entry.value.number;
    return Read::kNumber;
  }
};

// The settled steps, as RunNumberSteps would run the steps they come from.
template <typename Access>
int32_t RunSettled(const std::vector<BlobLayout::Settled>& steps, const Access& access, double& number) {
  using S = BlobLayout;
  std::array<double, S::kMaxSteppedDepth + 1> x;
  for (const S::Settled& s : steps) {
    double& v = x[s.at];
    double right = 0.0;
    switch (s.kind) {
      case S::kSettledNegate:
        v = -v;
        continue;
      case S::kSettledJoinNext:
        right = x[s.at + 1u];
        break;
      default:
        if (s.operand.kind == S::kStepConstant) right = s.operand.number;
        else if (const Read r = access.Get(s.operand, right); r != Read::kNumber) return StopCode(r);
        if (s.kind == S::kSettledLoad) {
          v = right;
          continue;
        }
    }
    // Products and quotients that cannot fail are worked here; NumericOp judges the rest.
    if (s.code == kOpTimes) {
      if (const double product = platform::DecimalProduct(v, right); std::isfinite(product)) {
        v = product;
        continue;
      }
    }
    if (s.code == kOpDivide && right != 0) {
      if (const double quotient = platform::DecimalQuotient(v, right); std::isfinite(quotient)) {
        v = quotient;
        continue;
      }
    }
    uint8_t settled = kOpPlus;
    if (!CombineNumbers(s.code, false, v, settled, right)) return 0;
  }
  number = x[0];
  return kTypeNumber;
}

// 1 with the value, 0 after a run error, -1 when the general road is to take the expression.
int32_t RunSteps(const BlobLayout& layout, KvVarType* top, double& number) {
  if (layout.settled.empty()) return RunNumberSteps(layout.steps, TableAccess{top, !layout.calls.empty()}, number);
  KvVarType* local = LocalVarTable;
  if (top->count >= layout.topReach && (layout.localReach == 0 || (local && local->count >= layout.localReach)))
    return RunSettled(layout.settled, ReachedAccess{top, local}, number);
  return RunSettled(layout.settled, TableAccess{top, false}, number);
}

}  // namespace evaluation

bool StepCallsHold(const BlobLayout& layout) { return CallsHold(layout); }

}  // namespace kv
