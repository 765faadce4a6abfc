#include "kv/language/ExpressionEvaluation.h"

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
#include "kv/language/BaseBuiltins.h"
#include "kv/language/BuiltinFunctions.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/RunMachine.h"

namespace kv {

namespace {

// Nesting a compiled expression of 255 characters can never reach; a damaged blob that
// chains deeper is refused rather than allowed to exhaust the stack.
constexpr int32_t kMaxDepth = 400;

// e^88: the size from which a product counts as an overflow.
const double kProductLimit = std::exp(88.0);

// The blob is evaluated where it lies, through its checked layout; elements are decoded
// on the way.
struct BlobIndex {
  const uint8_t* data = nullptr;
  const BlobLayout* layout = nullptr;
  std::array<int32_t, kSubExpressionSlots + 1> left;  // lines not yet consumed; set up to subCount
  int32_t subCount = 0;
  int32_t depth = 0;
  KvVarType* top = nullptr;  // the top table, looked up once per evaluation
};

// Bounded reads over the blob; every read checks what is left before it moves.
struct Reader {
  const uint8_t* p;
  const uint8_t* end;

  bool Has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
  bool I32(int32_t& v) {
    if (!Has(4)) return false;
    std::memcpy(&v, p, 4);
    p += 4;
    return true;
  }
};

bool ReadElement(Reader& r, const uint8_t* data, BlobLayout::Element& e) {
  if (!r.Has(6)) return false;
  e.op = r.p[0];
  std::memcpy(&e.type, r.p + 1, 2);
  e.kind = r.p[5];
  r.p += 6;
  if (e.kind != kElImmediate) {
    double v = 0.0;
    if (!r.Has(8)) return false;
    std::memcpy(&v, r.p, 8);
    r.p += 8;
    // A reference is a whole number within int32.
    if (!(v >= -2147483648.0 && v <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(v)) == v)) return false;
    e.index = static_cast<int32_t>(v);
    return true;
  }
  if (e.type == kTypeNumber) {
    if (!r.Has(8)) return false;
    std::memcpy(&e.number, r.p, 8);
    r.p += 8;
    return true;
  }
  if (e.type == kTypeText) {
    int32_t n = 0;
    if (!r.I32(n) || n < 0 || n > static_cast<int32_t>(kShortTextMax) || !r.Has(static_cast<size_t>(n))) return false;
    e.textAt = static_cast<int32_t>(r.p - data);
    e.textSize = n;
    r.p += n;
  }
  return true;
}

bool CheckStack(Reader& r, const uint8_t* data, BlobLayout& layout) {
  int32_t capacity = 0, count = 0;
  if (!r.I32(capacity) || !r.I32(count)) return false;
  if (capacity < 1 || capacity > kMaxStackCapacity || count < 0 || count > capacity) return false;
  layout.stacks.push_back({static_cast<int32_t>(layout.lines.size()), count});
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0, n = 0;
    if (!r.I32(type) || !r.I32(n) || n < 0 || n > kRunElLineCapacity) return false;
    layout.lines.push_back({static_cast<int32_t>(layout.elements.size()), n});
    for (int32_t k = 0; k < n; ++k)
      if (!ReadElement(r, data, layout.elements.emplace_back())) return false;
  }
  return true;
}

// Layouts for nested evaluations (a function that runs a routine that evaluates again),
// kept so that their line tables are reused rather than allocated per evaluation.
std::vector<std::unique_ptr<BlobLayout>> LayoutPool;
size_t LayoutDepth = 0;

struct LayoutLease {
  BlobLayout* layout;
  LayoutLease() {
    if (LayoutDepth == LayoutPool.size()) LayoutPool.push_back(std::make_unique<BlobLayout>());
    layout = LayoutPool[LayoutDepth++].get();
  }
  ~LayoutLease() { --LayoutDepth; }
  LayoutLease(const LayoutLease&) = delete;
  LayoutLease& operator=(const LayoutLease&) = delete;
};

// Layouts of the blobs evaluated lately, by place; each stands for the bytes it keeps.
constexpr size_t kKnownLayouts = 64;
constexpr size_t kMaxKnownBlob = 1024;

struct KnownLayout {
  const char* where = nullptr;
  std::string bytes;
  std::unique_ptr<BlobLayout> layout;
  int32_t busy = 0;
};

std::array<KnownLayout, kKnownLayouts> Known;

using Element = BlobLayout::Element;

// The element at `position` (an index into the layout's elements) and past it.
const Element& Decode(const BlobIndex& ix, int32_t& position) {
  return ix.layout->elements[static_cast<size_t>(position++)];
}

void SetNumber(RunElType& v, double x) {
  v.kind = kElImmediate;
  v.type = kTypeNumber;
  v.size = 8;
  v.number = x;
  v.text.clear();
}

void SetText(RunElType& v, std::string_view t) {
  v.kind = kElImmediate;
  v.type = kTypeText;
  v.size = 256;
  v.number = 0.0;
  v.text.assign(t.substr(0, kShortTextMax));
}

bool Failed() { return CurrentError.flag != 0; }

std::string_view ValueView(const TypedValue& value) {
  if (value.kind != kValueText || !value.text) return {};
  return std::string_view(reinterpret_cast<const char*>(value.text.get() + 1), value.text[0]);
}

// The value of a constant or variable element (with its operator) into `v`; false with
// the run error set. Both the walk and the plan read elements here.
bool ElementValue(const uint8_t* data, KvVarType* top, const Element& e, RunElType& v) {
  if (e.kind == kElImmediate) {
    if (e.type == kTypeNumber) SetNumber(v, e.number);
    else if (e.type == kTypeText)
      SetText(v, std::string_view(reinterpret_cast<const char*>(data + e.textAt), static_cast<size_t>(e.textSize)));
    v.op = e.op;
    return true;
  }
  KvVarType* table = e.kind == kElGlobal ? top : LocalVarTable;
  const KvVarEntry* entry = table ? GetVarTableItem(*table, e.index) : nullptr;
  if (!entry) {
    SetCurrentErrorNumber(kErrNoVariable);
    return false;
  }
  if (entry->value.kind == kValueNumber) SetNumber(v, entry->value.number);
  else if (entry->value.kind == kValueText) SetText(v, ValueView(entry->value));
  else {
    SetCurrentErrorNumber(kErrValueKind);
    return false;
  }
  v.op = e.op;
  return true;
}

// `v` as SetText leaves it with `t` joined to its text.
void AppendText(RunElType& v, std::string_view t) {
  if (v.text.size() >= kShortTextMax) v.text.resize(kShortTextMax);
  else v.text.append(t.substr(0, kShortTextMax - v.text.size()));
  v.kind = kElImmediate;
  v.type = kTypeText;
  v.size = 256;
  v.number = 0.0;
}

void Damaged() { SetCurrentErrorNumber(kErrDamagedExpression); }

void EvaluateStackTop(BlobIndex& ix, int32_t stack, int32_t& variable, RunElType& v);
void EvaluateElement(BlobIndex& ix, int32_t stack, int32_t& position, int32_t& remaining, bool first,
                     int32_t& variable, RunElType& v);

// Argument lines by call depth, with their elements, kept for the next call at that
// depth so that a call allocates nothing for its arguments. A deque: a call inside an
// argument adds a depth while the calls around it hold theirs.
struct ArgumentLines {
  std::vector<std::unique_ptr<RunElLine>> lines;
  std::deque<std::vector<std::unique_ptr<RunElType>>> spares;
  size_t depth = 0;
};
ArgumentLines Arguments;

struct ArgumentLease {
  RunElLine* line;
  std::vector<std::unique_ptr<RunElType>>* spare;
  ArgumentLease() {
    if (Arguments.depth == Arguments.lines.size()) {
      Arguments.lines.push_back(std::make_unique<RunElLine>());
      Arguments.spares.emplace_back();
    }
    line = Arguments.lines[Arguments.depth].get();
    spare = &Arguments.spares[Arguments.depth];
    ++Arguments.depth;
    for (auto& el : line->items)
      if (el) spare->push_back(std::move(el));
    line->items.clear();
    line->type = 0;
  }
  ~ArgumentLease() { --Arguments.depth; }
  ArgumentLease(const ArgumentLease&) = delete;
  ArgumentLease& operator=(const ArgumentLease&) = delete;
  // An element as a new one is.
  std::unique_ptr<RunElType> Fresh() {
    if (spare->empty()) return std::make_unique<RunElType>();
    auto el = std::move(spare->back());
    spare->pop_back();
    *el = RunElType{};
    return el;
  }
};

// A call: its argument elements follow it in the line and are taken off as they are
// evaluated. Kept out of the element routine so that its common roads stay small.
[[gnu::noinline]] void CallFunction(BlobIndex& ix, int32_t stack, const Element& e, int32_t& position,
                                 int32_t& remaining, RunElType& v) {
  const FuncListType* list = CurrentFunctionList();
  const FuncType* entry = list ? FunctionAt(*list, e.index) : nullptr;
  const int32_t count = entry ? static_cast<int32_t>(entry->signature.size()) : 0;
  const bool byRef = entry && entry->byRefMask.find_first_not_of('0') != std::string::npos;
  // A copy: the arguments may run code that changes the function list.
  const std::string mask = byRef ? entry->byRefMask : std::string();
  ArgumentLease lease;
  RunElLine& args = *lease.line;
  auto out = byRef ? std::make_unique<RunElLine>() : nullptr;
  for (int32_t k = 0; k < count && !Failed(); ++k) {
    if (remaining <= 0) {
      Damaged();
      return;
    }
    int32_t argVariable = 0;
    auto arg = lease.Fresh();
    EvaluateElement(ix, stack, position, remaining, false, argVariable, *arg);
    if (Failed()) return;
    ApplySign(*arg);
    args.items.push_back(std::move(arg));
    if (out) {
      const char m = static_cast<size_t>(k) < mask.size() ? mask[static_cast<size_t>(k)] : '0';
      const bool ref = (m == '1' || m == '2') && argVariable != 0;
      auto slot = ref ? MakeRefEl(argVariable > 0 ? kElGlobal : kElLocal, std::abs(argVariable))
                      : std::make_unique<RunElType>();
      out->items.push_back(std::move(slot));
    }
  }
  if (Failed()) return;
  RunElLine none;
  ExecuteBuiltinFunction(e.index, args, out ? *out : none, v);
  if (Failed()) return;
  v.kind = kElImmediate;
  v.size = v.type == kTypeText ? 256 : 8;
  v.op = e.op;
  if (out) StoreBackAndFree(out, &CurrentTopTable(), LocalVarTable);
}

// Element at `position` of a line into `v`; `first` when it opens the line. `variable`
// reports a plain variable: +index in the top table, -index in the local table, else 0.
void EvaluateElement(BlobIndex& ix, int32_t stack, int32_t& position, int32_t& remaining, bool first,
                     int32_t& variable, RunElType& v) {
  variable = 0;
  v.type = 0;
  const Element& e = Decode(ix, position);
  --remaining;
  switch (e.kind) {
    case kElImmediate:
      ElementValue(ix.data, ix.top, e, v);
      return;
    case kElGlobal:
    case kElLocal:
      if (ElementValue(ix.data, ix.top, e, v)) variable = e.kind == kElGlobal ? e.index : -e.index;
      return;
    case kElChain: {
      int32_t ignored = 0;
      const uint8_t op = e.op;
      EvaluateStackTop(ix, stack, ignored, v);
      // Opening its line, the chain's own pending sign stands: its line began with the
      // same operator and has dealt with it.
      if (!first) v.op = op;
      return;
    }
    case kElSubStack: {
      if (e.index < 1 || e.index > ix.subCount) {
        Damaged();
        return;
      }
      EvaluateStackTop(ix, e.index, variable, v);
      if (e.op != kOpPlus && e.op != kOpMinus) ApplySign(v);
      v.op = e.op;
      return;
    }
    case kElFunction:
      CallFunction(ix, stack, e, position, remaining, v);
      return;
    default:
      SetCurrentErrorNumber(kErrUnknownElement);
      return;
  }
}

void EvaluateLine(BlobIndex& ix, int32_t stack, const BlobLayout::Line& line, int32_t& variable, RunElType& r) {
  int32_t position = line.offset;
  int32_t remaining = line.count;
  if (remaining <= 0) {
    Damaged();
    return;
  }
  EvaluateElement(ix, stack, position, remaining, true, variable, r);
  if (Failed()) return;
  if (remaining == 0) {
    ApplySign(r);
    return;
  }
  variable = 0;
  RunElType e;
  while (remaining > 0 && !Failed()) {
    int32_t ignored = 0;
    EvaluateElement(ix, stack, position, remaining, false, ignored, e);
    if (Failed()) break;
    CombineValues(r, e);
  }
}

void EvaluateStackTop(BlobIndex& ix, int32_t stack, int32_t& variable, RunElType& v) {
  variable = 0;
  int32_t& left = ix.left[static_cast<size_t>(stack)];
  if (left <= 0) {
    SetCurrentErrorNumber(kErrEmptyStack);
    return;
  }
  if (++ix.depth > kMaxDepth) {
    Damaged();
    return;
  }
  --left;
  const int32_t first = ix.layout->stacks[static_cast<size_t>(stack)].first;
  EvaluateLine(ix, stack, ix.layout->lines[static_cast<size_t>(first + left)], variable, v);
  --ix.depth;
}

// ---- the number road ----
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
      if (std::any_of(entry->signature.begin(), entry->signature.end(),
                      [](char c) { return static_cast<uint8_t>(c) != kTypeNumber; }))
        return false;
      const auto count = static_cast<int32_t>(entry->signature.size());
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

}  // namespace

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

namespace {

// Without calls the settled steps are run as they are.
void Settle(BlobLayout& layout) {
  if (!SettleSteps(layout.steps, layout.settled)) layout.settled.clear();
}

void BuildSteps(BlobLayout& layout) {
  StepBuilder b{layout, CurrentFunctionList()};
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
  double left = 0.0;
  if (const Read r = Operand(t[0], top, left); r != Read::kNumber) return StopCode(r);
  uint8_t sign = t[0].code;
  if (layout.operands == 2) {
    double right = 0.0;
    if (const Read r = Operand(t[1], top, right); r != Read::kNumber) return StopCode(r);
    if (!CombineNumbers(t[2].code, t[2].takesSign, left, sign, right)) return 0;
  }
  number = sign == kOpMinus ? -left : left;
  return kTypeNumber;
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
    if (s.code == kOpTimes && std::fabs(v) * (std::fabs(right) + 1) < kProductLimit) {
      v = v * right;
      continue;
    }
    if (s.code == kOpDivide && right != 0) {
      v = v / right;
      continue;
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

// ---- the plan ----
// The walk of an expression without calls takes its lines in an order that depends on the
// layout only, so it is laid out once as loads, signs and joins; each still goes through
// the walk's own routines. Whatever the walk would refuse keeps the expression on the walk.
using PlanStep = BlobLayout::PlanStep;

struct PlanBuilder {
  BlobLayout& layout;
  std::array<int32_t, kSubExpressionSlots + 1> left{};
  int32_t subCount = 0;
  int32_t nesting = 0;
  int32_t depth = 0;

  void Emit(uint8_t kind, uint8_t code = 0, int32_t element = 0) { layout.plan.push_back({kind, code, element}); }
};

bool PlanLine(PlanBuilder& b, int32_t stack);

bool PlanElement(PlanBuilder& b, int32_t stack, int32_t position, bool first) {
  const Element& e = b.layout.elements[static_cast<size_t>(position)];
  switch (e.kind) {
    case kElImmediate:
      if (e.type != kTypeNumber && e.type != kTypeText) return false;
      [[fallthrough]];
    case kElGlobal:
    case kElLocal:
      b.Emit(BlobLayout::kPlanLoad, 0, position);
      return ++b.depth <= BlobLayout::kMaxPlanDepth;
    case kElChain:
      if (!PlanLine(b, stack)) return false;
      if (!first) b.Emit(BlobLayout::kPlanSetSign, e.op);
      return true;
    case kElSubStack:
      if (e.index < 1 || e.index > b.subCount || !PlanLine(b, e.index)) return false;
      if (e.op != kOpPlus && e.op != kOpMinus) b.Emit(BlobLayout::kPlanApplySign);
      b.Emit(BlobLayout::kPlanSetSign, e.op);
      return true;
    default:
      return false;
  }
}

bool PlanLine(PlanBuilder& b, int32_t stack) {
  int32_t& left = b.left[static_cast<size_t>(stack)];
  if (left <= 0 || ++b.nesting > kMaxDepth) return false;
  --left;
  const BlobLayout::Line& line =
      b.layout.lines[static_cast<size_t>(b.layout.stacks[static_cast<size_t>(stack)].first + left)];
  if (line.count <= 0 || !PlanElement(b, stack, line.offset, true)) return false;
  if (line.count == 1) b.Emit(BlobLayout::kPlanApplySign);
  for (int32_t k = 1; k < line.count; ++k) {
    if (!PlanElement(b, stack, line.offset + k, false)) return false;
    b.Emit(BlobLayout::kPlanCombine);
    --b.depth;
  }
  --b.nesting;
  return true;
}

void BuildPlan(BlobLayout& layout) {
  PlanBuilder b{layout};
  b.subCount = static_cast<int32_t>(layout.stacks.size()) - 1;
  for (size_t i = 0; i < layout.stacks.size(); ++i) b.left[i] = layout.stacks[i].count;
  if (!PlanLine(b, 0)) layout.plan.clear();
}

// The plan's values, kept from one evaluation to the next so that their texts keep their
// room. Nothing a plan does evaluates another expression.
std::array<RunElType, BlobLayout::kMaxPlanDepth + 1> PlanValues;

[[gnu::noinline]] int32_t RunPlan(const uint8_t* data, const BlobLayout& layout, KvVarType* top, std::string& text,
                                 double& number) {
  int32_t n = 0;
  for (const PlanStep& s : layout.plan) {
    switch (s.kind) {
      case BlobLayout::kPlanLoad: {
        const Element& e = layout.elements[static_cast<size_t>(s.element)];
        if (!ElementValue(data, top, e, PlanValues[static_cast<size_t>(n)])) return 0;
        ++n;
        break;
      }
      case BlobLayout::kPlanSetSign:
        PlanValues[static_cast<size_t>(n - 1)].op = s.code;
        break;
      case BlobLayout::kPlanApplySign:
        ApplySign(PlanValues[static_cast<size_t>(n - 1)]);
        break;
      default:  // kPlanCombine
        --n;
        CombineValues(PlanValues[static_cast<size_t>(n - 1)], PlanValues[static_cast<size_t>(n)]);
        if (Failed()) return 0;
        break;
    }
  }
  return DeliverValue(PlanValues[0], text, number);
}

}  // namespace

bool StepCallsHold(const BlobLayout& layout) { return CallsHold(layout); }

void CallNumberStep(const BlobLayout::Step& s, const double* args, double& result) {
  result = 0.0;
  if (s.kind == BlobLayout::kStepBuiltin) {
    CallBuiltinNumbers(s.index, args, s.count, result);
    return;
  }
  const FuncListType* list = CurrentFunctionList();
  s.routine = s.index - (list ? list->fixedCount : 0);
  s.callee = SubProgramOfRun(s.routine);
  s.level = list ? list->serial : 0;
  s.levelTop = RunTopProgram;
  // No such sub-program: the general call reports it.
  if (s.callee) CallSubProgramNumbers(*s.callee, s.routine, args, s.count, result);
  else CallSubProgramNumbers(s.routine, args, s.count, result);
}

void CallBuiltinNumbers(int32_t n, const double* args, int32_t count, double& result) {
  result = 0.0;
  if (CallBaseNumberBuiltin(n, args, count, result)) return;
  ArgumentLease lease;
  for (int32_t k = 0; k < count; ++k) {
    auto arg = lease.Fresh();
    SetNumber(*arg, args[k]);
    arg->op = kOpPlus;
    lease.line->items.push_back(std::move(arg));
  }
  RunElLine none;
  RunElType v;
  ExecuteBuiltinFunction(n, *lease.line, none, v);
  if (!Failed()) result = v.number;
}

double NumericOp(uint8_t code, double left, double right) {
  switch (code) {
    case kOpAnd:
      return left != 0 && right != 0 ? 1 : 0;
    case kOpOr:
      return left != 0 || right != 0 ? 1 : 0;
    case kOpDiv:
    case kOpMod: {
      const int64_t a = RoundToInt64(left);
      const int64_t b = RoundToInt64(right);
      if (b == 0) {
        SetCurrentErrorNumber(kErrDivisionByZero);
        return 0;
      }
      if (b == -1) return code == kOpDiv ? -static_cast<double>(a) : 0;  // INT64_MIN / -1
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
      return left + right;
    case kOpTextMinus:
    case kOpMinus:
      return left - right;
    case kOpTimes:
      // ln|left| + ln(|right| + 1) >= 88, without the logarithms.
      if (left != 0 && right != 0 && std::fabs(left) * (std::fabs(right) + 1) >= kProductLimit) {
        SetCurrentErrorNumber(kErrPowerOverflow);
        return 0;
      }
      return left * right;
    case kOpDivide:
      if (right == 0) {
        SetCurrentErrorNumber(kErrDivisionByZero);
        return 0;
      }
      return left / right;
    case kOpPower: {
      if (left < 0) {
        SetCurrentErrorNumber(kErrPowerOfNegative);
        return 0;
      }
      if (right > 88) {
        SetCurrentErrorNumber(kErrPowerExponent);
        return 0;
      }
      if (left == 0 && right < 0) {
        SetCurrentErrorNumber(kErrDivisionByZero);
        return 0;
      }
      const double r = std::pow(left, right);
      if (!std::isfinite(r)) {
        SetCurrentErrorNumber(kErrPowerExponent);
        return 0;
      }
      return r;
    }
    default:
      SetCurrentErrorNumberText(kErrOperator, "/" + std::string(1, static_cast<char>(code)) + "/");
      return 0;
  }
}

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

void CombineValues(RunElType& left, const RunElType& right) {
  const uint8_t c = right.op;
  if (left.type == 0 || right.type == 0) {
    SetCurrentErrorNumber(kErrValueKind);
    return;
  }
  const bool plus = c == kOpPlus || c == kOpTextPlus;
  const int32_t priority = OperatorPriority(c);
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
    ApplySign(left);
    SetText(left, RealToText(left.number) + right.text);
  } else {
    SetCurrentErrorNumber(kErrOperandKinds);
  }
  left.kind = kElImmediate;
}

bool CheckBlobLayout(std::string_view blob, BlobLayout& layout) {
  layout.elements.clear();
  layout.lines.clear();
  layout.stacks.clear();
  layout.steps.clear();
  layout.operands = 0;
  layout.variables.clear();
  layout.topReach = 0;
  layout.localReach = 0;
  layout.settled.clear();
  layout.calls.clear();
  layout.heldSerial = 0;
  layout.callsHold = false;
  layout.plan.clear();
  const auto* data = reinterpret_cast<const uint8_t*>(blob.data());
  int32_t total = 0;
  if (blob.size() < 4) return false;
  std::memcpy(&total, blob.data(), 4);
  if (total < 4 || static_cast<size_t>(total) > blob.size()) return false;
  Reader r{data + 4, data + total};
  if (!CheckStack(r, data, layout)) return false;
  int32_t n = 0;
  if (!r.I32(n) || n < 0 || n > kSubExpressionSlots) return false;
  for (int32_t i = 1; i <= n; ++i)
    if (!CheckStack(r, data, layout)) return false;
  BuildSteps(layout);
  BuildPlan(layout);
  return true;
}

namespace {

// The walk, for what neither the steps nor a plan take.
[[gnu::noinline]] int32_t Walk(std::string_view blob, const BlobLayout& layout, KvVarType* top, std::string& text,
                              double& number) {
  BlobIndex ix;
  ix.data = reinterpret_cast<const uint8_t*>(blob.data());
  ix.layout = &layout;
  ix.subCount = static_cast<int32_t>(layout.stacks.size()) - 1;
  for (size_t i = 0; i < layout.stacks.size(); ++i) ix.left[i] = layout.stacks[i].count;
  ix.top = top;
  int32_t variable = 0;
  RunElType r;
  EvaluateStackTop(ix, 0, variable, r);
  if (Failed()) return 0;
  return DeliverValue(r, text, number);
}

// EvaluateCheckedBlob once the results are cleared and no error stands.
inline int32_t EvaluateLayout(std::string_view blob, const BlobLayout& layout, std::string& text, double& number) {
  KvVarType* top = &CurrentTopTable();
  if (!layout.steps.empty() && StepsHold(layout, top)) {
    double x = 0.0;
    const int32_t type = layout.operands ? RunOperands(layout, top, x) : RunSteps(layout, top, x);
    if (type > 0) number = x;
    // Otherwise nothing but reads happened: the general road starts over.
    if (type >= 0) return type;
  }
  if (!layout.plan.empty()) return RunPlan(reinterpret_cast<const uint8_t*>(blob.data()), layout, top, text, number);
  return Walk(blob, layout, top, text, number);
}

// A blob met for the first time at its place, or with other bytes there.
[[gnu::noinline]] bool LearnLayout(std::string_view blob, KnownLayout& known) {
  if (!known.layout) known.layout = std::make_unique<BlobLayout>();
  known.where = nullptr;
  if (!CheckBlobLayout(blob, *known.layout)) return false;
  known.where = blob.data();
  known.bytes.assign(blob);
  return true;
}

[[gnu::noinline]] int32_t EvaluateUnkept(std::string_view blob, std::string& text, double& number) {
  LayoutLease lease;
  if (!CheckBlobLayout(blob, *lease.layout)) {
    Damaged();
    return 0;
  }
  return EvaluateLayout(blob, *lease.layout, text, number);
}

}  // namespace

int32_t EvaluateCheckedBlob(std::string_view blob, const BlobLayout& layout, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  if (Failed()) return 0;
  return EvaluateLayout(blob, layout, text, number);
}

int32_t EvaluateExpressionBlob(std::string_view blob, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  if (Failed()) return 0;
  // A blob evaluated again where it was, with the same bytes, keeps its layout.
  KnownLayout& known = Known[(reinterpret_cast<uintptr_t>(blob.data()) >> 3) % kKnownLayouts];
  if (known.busy != 0 || blob.size() > kMaxKnownBlob) return EvaluateUnkept(blob, text, number);
  if ((!known.layout || known.where != blob.data() || known.bytes.size() != blob.size() ||
       std::memcmp(known.bytes.data(), blob.data(), blob.size()) != 0) &&
      !LearnLayout(blob, known)) {
    Damaged();
    return 0;
  }
  // A call inside may evaluate a blob that falls on this entry: it stays as it is.
  LayoutInUse use{known.busy};
  return EvaluateLayout(blob, *known.layout, text, number);
}

void ApplySign(RunElType& v) {
  if (v.op == kOpMinus && v.type == kTypeNumber) v.number = -v.number;
  v.op = kOpPlus;
}

int32_t DeliverValue(RunElType& r, std::string& text, double& number) {
  if (r.type == kTypeNumber) {
    ApplySign(r);
    number = r.number;
    return kTypeNumber;
  }
  if (r.type == kTypeText) {
    text = std::move(r.text);
    return kTypeText;
  }
  SetCurrentErrorNumber(kErrValueKind);
  return 0;
}

void EvaluateExpression(std::string& blob, std::string& text, double& number, int32_t& type) {
  // The blob is consumed on every road out, a range error's too.
  struct Release {
    std::string& blob;
    ~Release() { std::string().swap(blob); }
  } release{blob};
  type = 0;
  type = EvaluateExpressionBlob(blob, text, number);
}

}  // namespace kv
