#include "kv/language/ExpressionEvaluation.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/BuiltinFunctions.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"

namespace kv {

namespace {

// Nesting a compiled expression of 255 characters can never reach; a damaged blob that
// chains deeper is refused rather than allowed to exhaust the stack.
constexpr int32_t kMaxDepth = 400;

// e^88: the size from which a product counts as an overflow.
const double kProductLimit = std::exp(88.0);

// The blob is evaluated where it lies: one pass checks every count and length and notes
// where each line starts; elements are then decoded on the way.
struct LineRef {
  int32_t offset = 0;  // first element
  int32_t count = 0;
};

struct StackRef {
  int32_t first = 0;  // index into lines
  int32_t count = 0;
  int32_t left = 0;   // lines not yet consumed; the newest is first + left - 1
};

struct BlobIndex {
  const uint8_t* data = nullptr;
  std::vector<LineRef> lines;
  std::array<StackRef, kSubExpressionSlots + 1> stacks{};  // 0 the main stack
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

bool SkipElement(Reader& r) {
  if (!r.Has(6)) return false;
  uint16_t type = 0;
  std::memcpy(&type, r.p + 1, 2);
  const uint8_t kind = r.p[5];
  r.p += 6;
  if (kind != kElImmediate) {
    double v = 0.0;
    if (!r.Has(8)) return false;
    std::memcpy(&v, r.p, 8);
    r.p += 8;
    // A reference is a whole number within int32.
    return v >= -2147483648.0 && v <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(v)) == v;
  }
  if (type == kTypeNumber) {
    if (!r.Has(8)) return false;
    r.p += 8;
    return true;
  }
  if (type == kTypeText) {
    int32_t n = 0;
    if (!r.I32(n) || n < 0 || n > static_cast<int32_t>(kShortTextMax) || !r.Has(static_cast<size_t>(n))) return false;
    r.p += n;
  }
  return true;
}

bool IndexStack(Reader& r, BlobIndex& ix, StackRef& s) {
  int32_t capacity = 0, count = 0;
  if (!r.I32(capacity) || !r.I32(count)) return false;
  if (capacity < 1 || capacity > kMaxStackCapacity || count < 0 || count > capacity) return false;
  s.first = static_cast<int32_t>(ix.lines.size());
  s.count = s.left = count;
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0, n = 0;
    if (!r.I32(type) || !r.I32(n) || n < 0 || n > kRunElLineCapacity) return false;
    ix.lines.push_back({static_cast<int32_t>(r.p - ix.data), n});
    for (int32_t k = 0; k < n; ++k)
      if (!SkipElement(r)) return false;
  }
  return true;
}

bool IndexBlob(std::string_view blob, BlobIndex& ix) {
  ix.data = reinterpret_cast<const uint8_t*>(blob.data());
  ix.lines.clear();
  ix.subCount = 0;  // slots past it are never read
  ix.depth = 0;
  ix.top = &CurrentTopTable();
  int32_t total = 0;
  if (blob.size() < 4) return false;
  std::memcpy(&total, blob.data(), 4);
  if (total < 4 || static_cast<size_t>(total) > blob.size()) return false;
  Reader r{ix.data + 4, ix.data + total};
  if (!IndexStack(r, ix, ix.stacks[0])) return false;
  int32_t n = 0;
  if (!r.I32(n) || n < 0 || n > kSubExpressionSlots) return false;
  for (int32_t i = 1; i <= n; ++i)
    if (!IndexStack(r, ix, ix.stacks[static_cast<size_t>(i)])) return false;
  ix.subCount = n;
  return true;
}

// Indexes for nested evaluations (a function that runs a routine that evaluates again),
// kept so that their line tables are reused rather than allocated per evaluation.
std::vector<std::unique_ptr<BlobIndex>> IndexPool;
size_t IndexDepth = 0;

struct IndexLease {
  BlobIndex* ix;
  IndexLease() {
    if (IndexDepth == IndexPool.size()) IndexPool.push_back(std::make_unique<BlobIndex>());
    ix = IndexPool[IndexDepth++].get();
  }
  ~IndexLease() { --IndexDepth; }
  IndexLease(const IndexLease&) = delete;
  IndexLease& operator=(const IndexLease&) = delete;
};

struct Element {
  uint8_t op = 0;
  uint16_t type = 0;
  uint8_t kind = 0;
  double number = 0.0;
  int32_t index = 0;
  std::string_view text;
};

// Decodes the element at `position` (already checked) and moves past it.
Element Decode(const BlobIndex& ix, int32_t& position) {
  const uint8_t* p = ix.data + position;
  Element e;
  e.op = p[0];
  std::memcpy(&e.type, p + 1, 2);
  e.kind = p[5];
  position += 6;
  if (e.kind != kElImmediate) {
    double v;
    std::memcpy(&v, p + 6, 8);
    e.index = static_cast<int32_t>(v);
    position += 8;
  } else if (e.type == kTypeNumber) {
    std::memcpy(&e.number, p + 6, 8);
    position += 8;
  } else if (e.type == kTypeText) {
    int32_t n;
    std::memcpy(&n, p + 6, 4);
    e.text = std::string_view(reinterpret_cast<const char*>(p + 10), static_cast<size_t>(n));
    position += 4 + n;
  }
  return e;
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

void Damaged() { SetCurrentErrorNumber(kErrDamagedExpression); }

bool TakesSign(uint8_t code) {
  const int32_t p = OperatorPriority(code);
  return code == kOpTextPlus || code == kOpTextMinus || (p >= 1 && p <= 3);
}

void EvaluateStackTop(BlobIndex& ix, int32_t stack, int32_t& variable, RunElType& v);
void EvaluateElement(BlobIndex& ix, int32_t stack, int32_t& position, int32_t& remaining, bool first,
                     int32_t& variable, RunElType& v);

// A call: its argument elements follow it in the line and are taken off as they are
// evaluated. Kept out of the element routine so that its common roads stay small.
[[gnu::noinline]] void CallFunction(BlobIndex& ix, int32_t stack, const Element& e, int32_t& position,
                                 int32_t& remaining, RunElType& v) {
  const FuncListType* list = CurrentFunctionList();
  const FuncType* entry = list ? FunctionAt(*list, e.index) : nullptr;
  const int32_t count = entry ? static_cast<int32_t>(entry->signature.size()) : 0;
  const std::string mask = entry ? entry->byRefMask : std::string();
  const bool byRef = mask.find_first_not_of('0') != std::string::npos;
  RunElLine args;
  auto out = byRef ? std::make_unique<RunElLine>() : nullptr;
  for (int32_t k = 0; k < count && !Failed(); ++k) {
    if (remaining <= 0) {
      Damaged();
      return;
    }
    int32_t argVariable = 0;
    auto arg = std::make_unique<RunElType>();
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
  const Element e = Decode(ix, position);
  --remaining;
  switch (e.kind) {
    case kElImmediate:
      if (e.type == kTypeNumber) SetNumber(v, e.number);
      else if (e.type == kTypeText) SetText(v, e.text);
      v.op = e.op;
      return;
    case kElGlobal:
    case kElLocal: {
      KvVarType* table = e.kind == kElGlobal ? ix.top : LocalVarTable;
      const KvVarEntry* entry = table ? GetVarTableItem(*table, e.index) : nullptr;
      if (!entry) {
        SetCurrentErrorNumber(kErrNoVariable);
        return;
      }
      if (entry->value.kind == kValueNumber) SetNumber(v, entry->value.number);
      else if (entry->value.kind == kValueText) SetText(v, ValueText(entry->value));
      else {
        SetCurrentErrorNumber(kErrValueKind);
        return;
      }
      v.op = e.op;
      variable = e.kind == kElGlobal ? e.index : -e.index;
      return;
    }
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

void EvaluateLine(BlobIndex& ix, int32_t stack, const LineRef& line, int32_t& variable, RunElType& r) {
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
  StackRef& s = ix.stacks[static_cast<size_t>(stack)];
  if (s.left <= 0) {
    SetCurrentErrorNumber(kErrEmptyStack);
    return;
  }
  if (++ix.depth > kMaxDepth) {
    Damaged();
    return;
  }
  --s.left;
  EvaluateLine(ix, stack, ix.lines[static_cast<size_t>(s.first + s.left)], variable, v);
  --ix.depth;
}

}  // namespace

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
    if (left.op == kOpMinus && TakesSign(c)) ApplySign(left);
    left.number = NumericOp(c, left.number, right.number);
  } else if (left.type == kTypeText && right.type == kTypeText && plus) {
    SetText(left, left.text + right.text);
  } else if (left.type == kTypeText && right.type == kTypeText && comparison) {
    SetNumber(left, TextCompare(left.text, right.text, c));
  } else if (left.type == kTypeText && right.type == kTypeNumber && plus) {
    SetText(left, left.text + RealToText(right.number));
  } else if (left.type == kTypeNumber && right.type == kTypeText && plus) {
    ApplySign(left);
    SetText(left, RealToText(left.number) + right.text);
  } else {
    SetCurrentErrorNumber(kErrOperandKinds);
  }
  left.kind = kElImmediate;
}

int32_t EvaluateExpressionBlob(std::string_view blob, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  if (Failed()) return 0;
  IndexLease lease;
  BlobIndex& ix = *lease.ix;
  if (!IndexBlob(blob, ix)) {
    Damaged();
    return 0;
  }
  int32_t variable = 0;
  RunElType r;
  EvaluateStackTop(ix, 0, variable, r);
  if (Failed()) return 0;
  return DeliverValue(r, text, number);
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
