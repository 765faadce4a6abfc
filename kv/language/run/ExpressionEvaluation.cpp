#include "kv/language/run/ExpressionEvaluation.h"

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
#include "kv/language/run/ExpressionRoads.h"

namespace kv {

namespace evaluation {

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

}  // namespace evaluation

using namespace evaluation;

void CallNumberStep(const BlobLayout::Step& s, const double* args, double& result) {
  result = 0.0;
  if (s.kind == BlobLayout::kStepBuiltin) {
    if (s.text) CallBuiltinTextNumbers(s.index, *s.text, args, s.count, result);
    else CallBuiltinNumbers(s.index, args, s.count, result);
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

namespace {

// A built-in called from the number steps goes through the general call: its arguments
// become an argument line, a text first where the step carries one.
void CallBuiltinThroughLine(int32_t n, const std::string_view* first, const double* args, int32_t count, double& result) {
  ArgumentLease lease;
  if (first) {
    auto text = lease.Fresh();
    SetText(*text, *first);
    text->op = kOpPlus;
    lease.line->items.push_back(std::move(text));
  }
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

}  // namespace

void CallBuiltinNumbers(int32_t n, const double* args, int32_t count, double& result) {
  result = 0.0;
  if (CallBaseNumberBuiltin(n, args, count, result)) return;
  CallBuiltinThroughLine(n, nullptr, args, count, result);
}

void CallBuiltinTextNumbers(int32_t n, std::string_view first, const double* args, int32_t count, double& result) {
  result = 0.0;
  if (CallBaseNamedBuiltin(n, first, args, count, result)) return;
  CallBuiltinThroughLine(n, &first, args, count, result);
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
  BuildSteps(layout, data);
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
