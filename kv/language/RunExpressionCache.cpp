#include "kv/language/RunExpressionCache.h"

#include <algorithm>
#include <array>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/RunMachine.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

// The steps of a number expression: values travel with their pending sign, as the
// evaluator's elements do, so every step is the evaluator's own on bare numbers.
enum StepKind : uint8_t {
  kStepConstant,   // push `number` with the sign `code`
  kStepLocal,      // push local variable `index` with the sign `code`
  kStepTop,        // push top variable `index` with the sign `code`
  kStepApplySign,  // a pending "-" on the top value is carried out
  kStepSetSign,    // the top value's pending sign becomes `code`
  kStepCombine,    // the two top values joined by `code`
  kStepCall,       // function `index` on the `count` top values, its result with the sign `code`
};

struct Step {
  uint8_t kind = 0;
  uint8_t code = 0;
  uint8_t takesSign = 0;  // a combine carries out its left side's pending "-" first
  int32_t index = 0;
  int32_t count = 0;
  double number = 0.0;
};

// Deeper expressions keep to the evaluator.
constexpr int32_t kMaxSteppedDepth = 32;
constexpr int32_t kMaxSteppedNesting = 64;

struct VariableUse {
  bool top = false;
  int32_t index = 0;
};

struct CallUse {
  int32_t function = 0;
  std::string signature;
};

}  // namespace

struct DecodedExpression {
  int32_t size = 0;
  bool checked = false;  // `layout` holds the checked layout
  BlobLayout layout;
  bool stepped = false;  // `steps` gives the value while `variables` and `calls` hold
  // The commonest steps, one value or two joined, done without the value stack: 1 or 2
  // operands, 0 for any other expression.
  int32_t operands = 0;
  std::vector<Step> steps;
  std::vector<VariableUse> variables;
  std::vector<CallUse> calls;
  // The functions it calls as the level of `heldSerial` has them: the entries of a level
  // never change, so they are checked once per level.
  mutable uint64_t heldSerial = 0;
  mutable bool callsHold = false;
};

RunDecodedCode::RunDecodedCode() = default;
RunDecodedCode::~RunDecodedCode() = default;

namespace {

// Decodings of freed or changed code that an evaluation was still reading.
std::vector<std::shared_ptr<RunDecodedCode>> Retired;

void SweepRetired() {
  std::erase_if(Retired, [](const std::shared_ptr<RunDecodedCode>& d) { return d->busy == 0; });
}


bool TakesSign(uint8_t code) {
  const int32_t p = OperatorPriority(code);
  return code == kOpTextPlus || code == kOpTextMinus || (p >= 1 && p <= 3);
}

// ---- turning a layout into steps ----
// The walk is the evaluator's (EvaluateStackTop, EvaluateLine, EvaluateElement and
// CallFunction) with the values left out: the order in which lines are taken depends on
// the layout only. Anything the steps do not cover, or that fails, keeps the expression
// with the evaluator, which reports it where it arises.
struct StepBuilder {
  const BlobLayout& layout;
  DecodedExpression& out;
  const FuncListType* functions;
  std::array<int32_t, kSubExpressionSlots + 1> left{};
  int32_t subCount = 0;
  int32_t nesting = 0;
  int32_t depth = 0;

  void Emit(uint8_t kind, uint8_t code = 0) {
    Step s;
    s.kind = kind;
    s.code = code;
    out.steps.push_back(s);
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
      s.kind = kStepConstant;
      s.code = e.op;
      s.number = e.number;
      b.out.steps.push_back(s);
      return b.Push();
    }
    case kElGlobal:
    case kElLocal: {
      Step s;
      s.kind = e.kind == kElGlobal ? kStepTop : kStepLocal;
      s.code = e.op;
      s.index = e.index;
      b.out.steps.push_back(s);
      b.out.variables.push_back({e.kind == kElGlobal, e.index});
      return b.Push();
    }
    case kElChain:
      if (!StepStackTop(b, stack)) return false;
      if (!first) b.Emit(kStepSetSign, e.op);
      return true;
    case kElSubStack:
      if (e.index < 1 || e.index > b.subCount) return false;
      if (!StepStackTop(b, e.index)) return false;
      if (e.op != kOpPlus && e.op != kOpMinus) b.Emit(kStepApplySign);
      b.Emit(kStepSetSign, e.op);
      return true;
    case kElFunction: {
      const FuncType* entry = b.functions ? FunctionAt(*b.functions, e.index) : nullptr;
      if (!entry || entry->origin != kOriginSubProgram || entry->resultKind != kTypeNumber) return false;
      if (entry->byRefMask.find_first_not_of('0') != std::string::npos) return false;
      if (std::any_of(entry->signature.begin(), entry->signature.end(),
                      [](char c) { return static_cast<uint8_t>(c) != kTypeNumber; }))
        return false;
      const int32_t count = static_cast<int32_t>(entry->signature.size());
      for (int32_t k = 0; k < count; ++k) {
        if (remaining <= 0) return false;
        if (!StepElement(b, stack, position, remaining, false)) return false;
        b.Emit(kStepApplySign);
      }
      Step s;
      s.kind = kStepCall;
      s.code = e.op;
      s.index = e.index;
      s.count = count;
      b.out.steps.push_back(s);
      b.out.calls.push_back({e.index, entry->signature});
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
    b.Emit(kStepApplySign);
  } else {
    while (remaining > 0) {
      const uint8_t code = b.layout.elements[static_cast<size_t>(position)].op;
      if (!StepElement(b, stack, position, remaining, false)) return false;
      Step s;
      s.kind = kStepCombine;
      s.code = code;
      s.takesSign = TakesSign(code);
      b.out.steps.push_back(s);
      --b.depth;
    }
  }
  --b.nesting;
  return true;
}

void BuildSteps(DecodedExpression& d) {
  d.stepped = false;
  StepBuilder b{d.layout, d, CurrentFunctionList()};
  b.subCount = static_cast<int32_t>(d.layout.stacks.size()) - 1;
  for (size_t i = 0; i < d.layout.stacks.size(); ++i) b.left[i] = d.layout.stacks[i].count;
  if (!StepStackTop(b, 0)) {
    d.steps.clear();
    d.variables.clear();
    d.calls.clear();
    return;
  }
  b.Emit(kStepApplySign);  // as the value is delivered
  // A sign carried out leaves "+", so a second one straight after does nothing.
  d.steps.erase(std::unique(d.steps.begin(), d.steps.end(),
                            [](const Step& a, const Step& c) {
                              return a.kind == kStepApplySign && c.kind == kStepApplySign;
                            }),
                d.steps.end());
  d.stepped = true;
  const auto operand = [&](size_t i) {
    return d.steps[i].kind == kStepConstant || d.steps[i].kind == kStepLocal || d.steps[i].kind == kStepTop;
  };
  const auto& t = d.steps;
  if (t.size() == 2 && operand(0) && t[1].kind == kStepApplySign) d.operands = 1;
  if (t.size() == 4 && operand(0) && operand(1) && t[2].kind == kStepCombine && t[3].kind == kStepApplySign)
    d.operands = 2;
}

// ---- running the steps ----

// The steps stand for the evaluator while every variable they read holds a number and
// every function they call is a number sub-program served by the run machine; otherwise
// the evaluator takes the expression from its start (nothing has happened yet).
bool CallsHold(const DecodedExpression& d) {
  const FuncListType* list = CurrentFunctionList();
  if (!list || CallSubProgramHook != CallSubProgram) return false;
  if (list->serial != 0 && d.heldSerial == list->serial) return d.callsHold;
  d.heldSerial = list->serial;  // a level not made by PushFunctionList (0) is checked every time
  d.callsHold = std::all_of(d.calls.begin(), d.calls.end(), [&](const CallUse& c) {
    const FuncType* entry = FunctionAt(*list, c.function);
    return entry && entry->origin == kOriginSubProgram && entry->resultKind == kTypeNumber &&
           entry->signature == c.signature && entry->byRefMask.find_first_not_of('0') == std::string::npos;
  });
  return d.callsHold;
}

bool StepsHold(const DecodedExpression& d, KvVarType* top) {
  // Without calls nothing happens before a variable is read, so the steps check it there.
  if (d.calls.empty()) return true;
  if (!CallsHold(d)) return false;
  for (const VariableUse& v : d.variables) {
    KvVarType* table = v.top ? top : LocalVarTable;
    const KvVarEntry* entry = table ? GetVarTableItem(*table, v.index) : nullptr;
    if (!entry || entry->value.kind != kValueNumber) return false;
  }
  return true;
}

// What reading a variable found: a number, the evaluator's error, or another kind. Another
// kind hands the expression back to the evaluator when no call has run yet (StepsHold
// checked every variable of an expression with calls, and the run machine never changes a
// variable's kind, so it is the kind error there).
enum class Read { kNumber, kFailed, kOtherKind };

// What RunSteps answers when an operand is no number: 0 after an error, -1 to hand the
// expression to the general evaluator.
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

// The value of a constant or variable step.
inline Read Operand(const Step& s, KvVarType* top, bool called, double& x) {
  if (s.kind == kStepConstant) {
    x = s.number;
    return Read::kNumber;
  }
  return ReadVariable(s.kind == kStepTop ? top : LocalVarTable, s.index, called, x);
}

inline bool Combine(const Step& s, double& left, uint8_t& sign, double right) {
  return CombineNumbers(s.code, s.takesSign, left, sign, right);
}

// RunSteps for the one- and two-operand shapes.
int32_t RunOperands(const DecodedExpression& d, KvVarType* top, double& number) {
  const Step* t = d.steps.data();
  double left = 0.0;
  if (const Read r = Operand(t[0], top, false, left); r != Read::kNumber) return StopCode(r);
  uint8_t sign = t[0].code;
  if (d.operands == 2) {
    double right = 0.0;
    if (const Read r = Operand(t[1], top, false, right); r != Read::kNumber) return StopCode(r);
    if (!Combine(t[2], left, sign, right)) return 0;
  }
  number = sign == kOpMinus ? -left : left;
  return kTypeNumber;
}

// 1 with the value, 0 after a run error, -1 when the evaluator is to take the expression.
int32_t RunSteps(const DecodedExpression& d, KvVarType* top, double& number) {
  std::array<double, kMaxSteppedDepth + 1> x;
  std::array<uint8_t, kMaxSteppedDepth + 1> sign;
  int32_t n = 0;  // values on the stack
  for (const Step& s : d.steps) {
    switch (s.kind) {
      case kStepConstant:
        x[n] = s.number;
        sign[n++] = s.code;
        break;
      case kStepLocal:
      case kStepTop:
        if (const Read r = ReadVariable(s.kind == kStepTop ? top : LocalVarTable, s.index, !d.calls.empty(), x[n]); r != Read::kNumber) return StopCode(r);
        sign[n++] = s.code;
        break;
      case kStepApplySign:
        if (sign[n - 1] == kOpMinus) x[n - 1] = -x[n - 1];
        sign[n - 1] = kOpPlus;
        break;
      case kStepSetSign:
        sign[n - 1] = s.code;
        break;
      case kStepCombine: {
        const double right = x[--n];
        if (!Combine(s, x[n - 1], sign[n - 1], right)) return 0;
        break;
      }
      case kStepCall: {
        n -= s.count;
        const FuncListType* list = CurrentFunctionList();
        double result = 0.0;
        CallSubProgramNumbers(s.index - (list ? list->fixedCount : 0), &x[static_cast<size_t>(n)], s.count, result);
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

struct Busy {
  int32_t& count;
  explicit Busy(int32_t& c) : count(c) { ++count; }
  ~Busy() { --count; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

}  // namespace

RunDecodedCode& DecodedCodeOf(const TProg& p) {
  if (!p.decoded || p.decoded->stamp != p.codeStamp) {
    if (p.decoded && p.decoded->busy) Retired.push_back(std::move(p.decoded));
    SweepRetired();
    p.decoded = std::make_shared<RunDecodedCode>();
    p.decoded->stamp = p.codeStamp;
    p.decoded->at.assign(static_cast<size_t>(std::max(p.length, 0)) + 1, 0);
  }
  return *p.decoded;
}

const DecodedExpression* DecodeCodeBlob(RunDecodedCode& code, const TProg& p, int32_t at, int32_t size) {
  if (at < 0 || static_cast<size_t>(at) >= code.at.size()) return nullptr;
  int32_t& slot = code.at[static_cast<size_t>(at)];
  if (slot == 0) {
    const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
    auto d = std::make_unique<DecodedExpression>();
    d->size = size;
    // A damaged blob keeps going to the evaluator, which reports it every time.
    d->checked = CheckBlobLayout(blob, d->layout);
    if (d->checked) BuildSteps(*d);
    code.expressions.push_back(std::move(d));
    slot = static_cast<int32_t>(code.expressions.size());
  }
  const DecodedExpression* d = code.expressions[static_cast<size_t>(slot - 1)].get();
  return d->checked && d->size == size ? d : nullptr;
}

int32_t EvaluateCodeBlob(const TProg& p, int32_t at, int32_t size, std::string& text, double& number) {
  if (CurrentError.flag) {
    const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
    return EvaluateExpressionBlob(blob, text, number);
  }
  RunDecodedCode& code = DecodedCodeOf(p);
  const DecodedExpression* d = DecodeCodeBlob(code, p, at, size);
  // Calls inside may run this program's code, change it or free it: the decodings stay
  // until the evaluation is over.
  Busy busy(code.busy);
  return EvaluateDecodedBlob(p, d, at, size, text, number);
}

int32_t EvaluateDecodedBlob(const TProg& p, const DecodedExpression* decoded, int32_t at, int32_t size,
                            std::string& text, double& number) {
  const std::string_view blob(reinterpret_cast<const char*>(p.code.data() + at), static_cast<size_t>(size));
  if (!decoded || CurrentError.flag) return EvaluateExpressionBlob(blob, text, number);
  const DecodedExpression& d = *decoded;
  KvVarType* top = &CurrentTopTable();
  if (d.stepped && StepsHold(d, top)) {
    text.clear();
    number = 0.0;
    double x = 0.0;
    const int32_t type = d.operands ? RunOperands(d, top, x) : RunSteps(d, top, x);
    if (type > 0) number = x;
    if (type >= 0) return type;
  }
  return EvaluateCheckedBlob(blob, d.layout, text, number);
}

bool NumberFormOf(const DecodedExpression* d, const KvVarType& locals, bool topIsLocals, NumberForm& out) {
  out = NumberForm{};
  if (!d || !d->stepped || !d->operands || !d->calls.empty()) return false;
  const auto operand = [&](const Step& s, NumberOperand& o) {
    if (s.kind == kStepConstant) {
      o.constant = true;
      o.number = s.number;
      return true;
    }
    if (s.kind == kStepTop && topIsLocals) out.top = true;
    else if (s.kind != kStepLocal) return false;
    if (s.index < 1 || s.index > locals.count) return false;
    o.slot = s.index - 1;
    return locals.entries[static_cast<size_t>(o.slot)].value.kind == kValueNumber;
  };
  const Step* t = d->steps.data();
  if (!operand(t[0], out.left)) return false;
  if (d->operands == 2) {
    if (!operand(t[1], out.right)) return false;
    out.code = t[2].code;
    out.takesSign = t[2].takesSign;
  }
  out.sign = t[0].code;
  out.operands = static_cast<uint8_t>(d->operands);
  return true;
}

void ClearRunExpressionCache() { SweepRetired(); }

void ReleaseDecodedCode(std::shared_ptr<RunDecodedCode>& decoded) {
  if (decoded && decoded->busy) Retired.push_back(std::move(decoded));
  decoded.reset();
}

}  // namespace kv
