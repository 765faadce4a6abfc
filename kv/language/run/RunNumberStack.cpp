#include "kv/language/run/RunNumberStack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunExpressionCache.h"
#include "kv/language/run/RunInterpreter.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunVarPool.h"
#include "platform/DecimalText.h"

namespace kv {

namespace {

using Op = NumberStackOp;
using Operand = NumberStackOperand;
using Routine = NumberStackRoutine;
using Layout = BlobLayout;

enum : uint8_t {
  kReturn,
  kJump,
  kJumpBack,   // closes a loop pass, so stop requests are looked at
  kCheckStop,  // behind a statement whose calls may have run code
  kBranch,     // on at `next` when `a` is true, else at `target`
  kLess,       // the comparisons branch as kBranch does
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kMove,  // slot = a
  kNegate,
  kAdd,
  kSubtract,
  kAddTo,
  kOperator,  // slot = a `join` b, as the evaluator joins numbers: it may fail
  kCall,      // slot = callee(args)
  kBuiltin,   // slot = built-in function `callee`(args)
  kLoadTop,   // slot = module variable `top`, in its table
  kStoreTop,  // module variable `top` = a
  kLoadFirst,   // slot = module variable `top`, in the newest frame of the first routine (the module)
  kStoreFirst,  // that variable = a
  kCase,        // on at the branch of the label `a` matches (case table `callee`)
  // The joins of two operands again, for two variables (SS) and a variable and a constant (SC).
  kShaped,
  kOps = kShaped + 16
};
// Ops that do not branch go on to the op behind them.
// Built-in functions of one number that only compute; the others may reach what a frame
// of this stack does not set (the running routine's tables), so they take the statement loop.
constexpr int32_t kLastPureBuiltin = 13;
static_assert(kOps == 40, "every op has its code in Run");

// ---- making the form ----

class Builder {
 public:
  Builder(NumberStackCode& code, const FuncListType& level) : code_(code), level_(level) {}

  // Makes every routine the first one may call; false when one cannot run on the stack.
  bool Build(TProg& first, int32_t routine) {
    entryIsTop_ = TopVarTable == &first.variables;
    Add(first, routine);
    for (size_t i = 0; i < code_.routines.size(); ++i) {
      if (!BuildRoutine(static_cast<int32_t>(i))) {
        // The ones not made yet are left out, so that the verdict is looked at cheaply.
        code_.routines.resize(i + 1);
        return false;
      }
    }
    // Every call passes the numbers its routine takes.
    return std::all_of(calls_.begin(), calls_.end(),
                       [&](const CallUse& c) { return c.count == params_[static_cast<size_t>(c.callee)]; });
  }

 private:
  // The routine's index, added when new; -1 when the same program stands for another.
  int32_t Add(TProg& p, int32_t routine) {
    for (size_t i = 0; i < code_.routines.size(); ++i) {
      const Routine& r = code_.routines[i];
      if (r.program == &p) return r.routine == routine ? static_cast<int32_t>(i) : -1;
    }
    Routine r;
    r.program = &p;
    r.routine = routine;
    code_.routines.push_back(std::move(r));
    params_.push_back(-1);
    return static_cast<int32_t>(code_.routines.size() - 1);
  }

  bool BuildRoutine(int32_t index) {
    TProg& p = *code_.routines[static_cast<size_t>(index)].program;
    // Decoded as a call of its own decodes it: its table is the local one.
    struct KeepLocals {
      KvVarType* saved = LocalVarTable;
      ~KeepLocals() { LocalVarTable = saved; }
    } keep;
    LocalVarTable = &p.variables;
    RunDecodedCode& dc = p.decoded && p.decoded->stamp == p.codeStamp ? *p.decoded : DecodedCodeOf(p);
    {
      Routine& r = code_.routines[static_cast<size_t>(index)];
      r.decoded = &dc;
      r.stamp = p.codeStamp;
    }
    if (dc.call.held < 0) dc.call = MakeCallTemplate(p);
    const CallTemplate& form = dc.call;
    const KvVarType& t = p.variables;
    if (!form.numbers || form.held != t.count || form.numberParameters < 0) return false;
    // The template is a guess at the table; kinds do not change while a level lasts.
    if (t.entries.size() < static_cast<size_t>(t.count) ||
        !std::all_of(t.entries.begin(), t.entries.begin() + t.count,
                     [](const KvVarEntry& e) { return e.value.kind == kValueNumber; }))
      return false;
    params_[static_cast<size_t>(index)] = form.numberParameters;
    vars_ = form.held;
    topIsLocals_ = TopVarTable == &p.variables;
    // A routine whose table is the top one is only ever the first: the module is never
    // called, and a routine run as a library's top is not called again on this stack.
    if (topIsLocals_ && index != 0) return false;
    if (index == 0) firstVars_ = vars_;
    ops_.clear();
    args_.clear();
    cases_.clear();
    temps_ = 0;

    // Every statement the routine can reach, with the blocks open where it stands: each
    // must be reached at one nesting, as well-formed code always is.
    std::unordered_map<const RunInstruction*, int32_t> depthOf;
    std::vector<const RunInstruction*> order;
    bool ok = true;
    const auto reach = [&](const RunInstruction* s, int32_t depth) {
      if (!s || depth > kMaxBlockNesting) {
        ok = false;
        return;
      }
      const auto [it, added] = depthOf.try_emplace(s, depth);
      if (!added) {
        ok = ok && it->second == depth;
        return;
      }
      order.push_back(s);
    };
    const auto at = [&](int32_t position) { return DecodedStatement(dc, p, position); };
    reach(at(0), 0);
    for (size_t k = 0; k < order.size() && ok; ++k) {
      const RunInstruction& s = *order[k];
      const int32_t depth = depthOf[&s];
      switch (s.op) {
        case kInBegin:
          reach(at(s.next), depth + 1);
          break;
        case kInEnd:
          if (depth > 0) reach(at(s.next), depth - 1);
          break;
        case kInJump:
          reach(at(s.target), depth);
          break;
        case kInCondition:
          reach(at(s.next), depth);
          reach(at(s.target), depth);
          break;
        case kInStatement: {
          int32_t target = 0;
          if (GotoTarget(p, s, target)) reach(at(target), depth);
          else ok = false;
          break;
        }
        case kInCase:
          if (!s.cases) {
            ok = false;
            break;
          }
          for (const RunCaseLabel& l : s.cases->labels) reach(at(l.branch), depth);
          reach(at(CaseEnd(*s.cases)), depth);
          break;
        default:
          reach(at(s.next), depth);
          break;
      }
    }
    if (!ok) return false;

    // Blocks and forward jumps only lead on: an op goes straight to where they lead.
    const auto lead = [&](const RunInstruction* s) {
      for (;;) {
        if (s->op == kInBegin) s = at(s->next);
        else if (s->op == kInEnd && depthOf[s] > 0) s = at(s->next);
        else if (s->op == kInJump && s->target > s->position) s = at(s->target);
        else return s;
      }
    };
    // Each statement left becomes ops in a row, in the order of the code, so that most go on
    // to the op behind them; one that goes on elsewhere gets a jump behind it. Once all are
    // made, the jumps to the op straight behind them are dropped.
    std::vector<const RunInstruction*> kept;
    for (const RunInstruction* s : order)
      if (lead(s) == s) kept.push_back(s);
    std::sort(kept.begin(), kept.end(),
              [](const RunInstruction* x, const RunInstruction* y) { return x->position < y->position; });
    std::unordered_map<const RunInstruction*, int32_t> opOf;
    struct Exit {
      size_t op;
      int32_t position;
      bool target;  // which of the op's ways on it is
    };
    std::vector<Exit> exits;
    struct CaseExit {
      size_t table;
      size_t label;  // SIZE_MAX: where no label matches
      int32_t position;
    };
    std::vector<CaseExit> caseExits;
    for (const RunInstruction* s : kept) {
      opOf[s] = static_cast<int32_t>(ops_.size());
      if (s->op == kInEnd) {
        Emit(kReturn);
      } else if (s->op == kInJump) {
        exits.push_back({Emit(kJumpBack), s->target, true});
      } else if (int32_t target = 0; GotoTarget(p, *s, target)) {
        // The statement loop looks at stop requests behind a GOTO as behind a loop pass.
        exits.push_back({Emit(kJumpBack), target, true});
      } else if (!Translate(*s)) {
        return false;
      } else if (s->op == kInCondition) {
        exits.push_back({ops_.size() - 1, s->next, false});
        exits.push_back({ops_.size() - 1, s->target, true});
      } else if (s->op == kInCase) {
        const size_t op = ops_.size() - 1;
        ops_[op].callee = static_cast<int32_t>(cases_.size());
        NumberStackCase& c = cases_.emplace_back();
        for (const RunCaseLabel& l : s->cases->labels) {
          caseExits.push_back({cases_.size() - 1, c.labels.size(), l.branch});
          c.labels.push_back({l.label, l.rounded, -1});
        }
        caseExits.push_back({cases_.size() - 1, SIZE_MAX, CaseEnd(*s->cases)});
      } else {
        exits.push_back({Emit(kJump), s->next, true});
      }
    }
    for (const Exit& e : exits) {
      const int32_t to = opOf.at(lead(at(e.position)));
      (e.target ? ops_[e.op].target : ops_[e.op].next) = to;
    }
    for (const CaseExit& e : caseExits) {
      NumberStackCase& c = cases_[e.table];
      (e.label == SIZE_MAX ? c.end : c.labels[e.label].branch) = opOf.at(lead(at(e.position)));
    }
    std::vector<int32_t> moved(ops_.size() + 1);
    int32_t left = 0;
    for (size_t i = 0; i < ops_.size(); ++i) {
      moved[i] = left;
      if (ops_[i].code != kJump || ops_[i].target != static_cast<int32_t>(i) + 1) ops_[static_cast<size_t>(left++)] = ops_[i];
    }
    moved[ops_.size()] = left;
    ops_.resize(static_cast<size_t>(left));
    for (Op& o : ops_) {
      if (o.next >= 0) o.next = moved[static_cast<size_t>(o.next)];
      if (o.target >= 0) o.target = moved[static_cast<size_t>(o.target)];
      Shape(o);
    }
    for (NumberStackCase& c : cases_) {
      c.end = moved[static_cast<size_t>(c.end)];
      for (NumberStackCase::Label& l : c.labels) l.branch = moved[static_cast<size_t>(l.branch)];
    }
    Routine& r = code_.routines[static_cast<size_t>(index)];
    r.vars = vars_;
    r.frameSize = vars_ + 1 + temps_;
    r.first = moved[static_cast<size_t>(opOf.at(lead(order.front())))];
    r.ops = std::move(ops_);
    r.args = std::move(args_);
    r.cases = std::move(cases_);
    return true;
  }

  // Where a GOTO goes; false for any other statement the statement loop runs.
  static bool GotoTarget(const TProg& p, const RunInstruction& s, int32_t& target) {
    int32_t word[2] = {};
    if (s.op != kInStatement || s.position < 0 || s.position > p.length - 8) return false;
    std::memcpy(word, p.code.data() + s.position, sizeof word);
    const int32_t n = word[1];
    if (word[0] != kOpcGoto || n < 1 || n > p.labels.count || static_cast<size_t>(n) > p.labels.labels.size())
      return false;
    target = p.labels.labels[static_cast<size_t>(n - 1)].position;
    return target >= 0 && target <= p.length;
  }

  // Where a CASE goes on when no label matches: behind its table and the table's end mark.
  static int32_t CaseEnd(const RunCaseTable& t) {
    return t.records + static_cast<int32_t>(t.labels.size()) * kCaseRecordBytes + 4;
  }

  // Joins whose operands are variables, or a variable and a constant, read them straight.
  static void Shape(Op& o) {
    static constexpr uint8_t kJoins[] = {kAdd, kSubtract, kLess, kGreater, kLessEqual, kGreaterEqual, kEqual, kNotEqual};
    static_assert(kGreater == kLess + 1 && kNotEqual == kLess + 5, "the comparisons follow the joins' order");
    const uint8_t* join = std::find(std::begin(kJoins), std::end(kJoins), o.code);
    if (join == std::end(kJoins) || o.a.constant) return;
    o.code = static_cast<uint8_t>(kShaped + 2 * (join - std::begin(kJoins)) + (o.b.constant ? 1 : 0));
  }

  size_t Emit(uint8_t code, int32_t slot = 0, Operand a = {}, Operand b = {}) {
    Op o;
    o.code = code;
    o.slot = slot;
    o.a = a;
    o.b = b;
    o.errorAt = errorAt_;
    ops_.push_back(o);
    return ops_.size() - 1;
  }

  // Whether module variable `slot` holds a number, where this run keeps it.
  bool TopNumber(int32_t slot) {
    if (entryIsTop_) return slot >= 0 && slot < firstVars_;
    const KvVarType* t = TopVarTable;
    if (!t || slot < 0 || slot >= t->count || static_cast<size_t>(slot) >= t->entries.size() ||
        t->entries[static_cast<size_t>(slot)].value.kind != kValueNumber)
      return false;
    return true;
  }

  // The operand of a variable or constant the steps push at `depth`. A variable a call
  // may change before the steps use it (a module variable) is read into the value's slot
  // where the steps read it; the others are read where they are used.
  bool StepOperand(const Layout::Operand& from, size_t depth, Operand& to) {
    to = Operand{};
    if (from.kind == Layout::kStepConstant) {
      to.number = from.number;
      return true;
    }
    const bool top = from.kind == Layout::kStepTop;
    if (from.kind != Layout::kStepLocal && !top) return false;
    const int32_t slot = from.index - 1;
    if (!top || topIsLocals_) {
      if (slot < 0 || slot >= vars_) return false;
      to.constant = false;
      to.slot = slot;
      if (eager_) {
        const Operand own = to;
        to = Temp(depth);
        Emit(kMove, to.slot, own);
      }
      return true;
    }
    if (!TopNumber(slot)) return false;
    to = Temp(depth);
    ops_[Emit(entryIsTop_ ? kLoadFirst : kLoadTop, to.slot)].top = slot;
    return true;
  }

  // The slot of the step value at `depth` while the expression is worked out.
  Operand Temp(size_t depth) {
    temps_ = std::max(temps_, static_cast<int32_t>(depth) + 1);
    Operand o;
    o.constant = false;
    o.slot = vars_ + 1 + static_cast<int32_t>(depth);
    return o;
  }

  // Where the statement's value goes: the slot it writes (-1 none), or the module
  // variable (`top` >= 0).
  bool Written(const RunInstruction& s, int32_t& slot, int32_t& top) {
    slot = -1;
    top = -1;
    switch (s.op) {
      case kInCondition:
      case kInCall:
        return true;
      case kInCase:
        // Number labels only: a text label meets a number selector with a run error of its own line.
        return s.cases && std::all_of(s.cases->labels.begin(), s.cases->labels.end(), [](const RunCaseLabel& l) {
                 return !l.label || l.valueKind == kTypeNumber;
               });
      case kInResult:
        slot = vars_;
        return true;
      case kInAssignLocal:
      case kInAssignTop:
      case kInAppendLocal:
      case kInAppendTop:
        if ((s.op == kInAssignTop || s.op == kInAppendTop) && !topIsLocals_) {
          top = s.variable - 1;
          return TopNumber(top);
        }
        slot = s.variable - 1;
        return slot >= 0 && slot < vars_;
      default:
        return false;
    }
  }

  bool Translate(const RunInstruction& s) {
    errorAt_ = s.blobEnd;
    int32_t slot = -1;
    int32_t top = -1;
    if (!s.expression || !Written(s, slot, top)) return false;
    const Layout& l = ExpressionLayout(*s.expression);
    if (l.steps.empty() || (!l.calls.empty() && !StepCallsHold(l))) return false;
    // Calls may change the module's variables, which are this routine's own in the module.
    eager_ = topIsLocals_ && std::any_of(l.calls.begin(), l.calls.end(), [](const auto& c) { return !c.builtin; });
    // Every sign is settled already: the ops follow the settled steps place by place.
    if (!SettleSteps(l.steps, settled_)) return false;
    const size_t start = ops_.size();
    std::vector<Operand> place;  // what each place holds
    for (const Layout::Settled& t : settled_) {
      if (t.at >= place.size()) place.resize(t.at + 1u);
      Operand& v = place[t.at];
      switch (t.kind) {
        case Layout::kSettledLoad:
          if (!StepOperand(t.operand, t.at, v)) return false;
          break;
        case Layout::kSettledNegate: {
          const Operand to = Temp(t.at);
          Emit(kNegate, to.slot, v);
          v = to;
          break;
        }
        case Layout::kSettledJoin:
        case Layout::kSettledJoinNext: {
          Operand right;
          if (t.kind == Layout::kSettledJoinNext) {
            if (t.at + 1u >= place.size()) return false;
            right = place[t.at + 1u];
          } else if (!StepOperand(t.operand, t.at + 1u, right)) {
            return false;
          }
          const Operand to = Temp(t.at);
          const uint8_t op = t.code == kOpPlus ? kAdd : t.code == kOpMinus ? kSubtract : kOperator;
          ops_[Emit(op, to.slot, v, right)].join = t.code;
          v = to;
          break;
        }
        default: {  // kSettledCall
          const Layout::Step& c = l.steps[static_cast<size_t>(t.step)];
          if (c.count < 0 || t.at + static_cast<size_t>(c.count) > place.size()) return false;
          const Operand result = Temp(t.at);
          if (c.kind == Layout::kStepBuiltin) {
            if (c.index < 1 || c.index > kLastPureBuiltin || c.count != 1 || c.text) return false;
            ops_[Emit(kBuiltin, result.slot, v)].callee = c.index;
            v = result;
            break;
          }
          const int32_t routine = c.index - level_.fixedCount;
          TProg* callee = SubProgramOfRun(routine);
          const int32_t index = callee ? Add(*callee, routine) : -1;
          if (index < 0) return false;
          const size_t op = Emit(kCall, result.slot);
          ops_[op].callee = index;
          calls_.push_back({index, c.count});
          ops_[op].argsFrom = static_cast<int32_t>(args_.size());
          ops_[op].count = c.count;
          for (int32_t k = 0; k < c.count; ++k) args_.push_back(place[t.at + static_cast<size_t>(k)]);
          v = result;
          break;
        }
      }
    }
    if (place.empty()) return false;
    // The steps hand out the value as it stands.
    const Operand value = place.front();
    const bool made = ops_.size() > start && !value.constant && value.slot == ops_.back().slot;
    const bool called = std::any_of(ops_.begin() + static_cast<std::ptrdiff_t>(start), ops_.end(),
                                    [](const Op& o) { return o.code == kCall || o.code == kBuiltin; });
    if (s.op == kInCase) {
      // The statement loop looks at stop requests behind every CASE.
      Emit(kCheckStop);
      Emit(kCase, 0, value);
      return true;
    }
    if (s.op == kInCondition) {
      static constexpr uint8_t kJoins[] = {kOpLess, kOpGreater, kOpLessEqual, kOpGreaterEqual, kOpEqual, kOpNotEqual};
      const uint8_t* join = std::find(std::begin(kJoins), std::end(kJoins), made ? ops_.back().join : 0);
      if (made && ops_.back().code == kOperator && join != std::end(kJoins) && !called) {
        ops_.back().code = static_cast<uint8_t>(kLess + (join - std::begin(kJoins)));
      } else {
        if (called) Emit(kCheckStop);
        Emit(kBranch, 0, value);
      }
      return true;
    }
    const bool add = s.op == kInAppendLocal || s.op == kInAppendTop;
    if (slot >= 0) {
      if (add) Emit(kAddTo, slot, value);
      else if (made) ops_.back().slot = slot;
      else Emit(kMove, slot, value);
    } else if (top >= 0) {
      const uint8_t load = entryIsTop_ ? kLoadFirst : kLoadTop;
      const uint8_t store = entryIsTop_ ? kStoreFirst : kStoreTop;
      Operand stored = value;
      if (add) {
        // The variable as it stands once the value is worked out, the value added.
        stored = Temp(1);
        ops_[Emit(load, stored.slot)].top = top;
        Emit(kAdd, stored.slot, stored, value);
      }
      ops_[Emit(store, 0, stored)].top = top;
    }
    if (called) Emit(kCheckStop);
    else if (ops_.size() == start) Emit(kMove, Temp(0).slot, value);  // nothing to do but go on
    return true;
  }

  NumberStackCode& code_;
  const FuncListType& level_;
  std::vector<int32_t> params_;  // the numbers each routine takes, once made
  struct CallUse {
    int32_t callee;
    int32_t count;
  };
  std::vector<CallUse> calls_;
  int32_t vars_ = 0;
  bool topIsLocals_ = false;
  bool entryIsTop_ = false;  // the first routine is the module
  int32_t firstVars_ = 0;
  bool eager_ = false;
  int32_t temps_ = 0;
  int32_t errorAt_ = 0;
  std::vector<Op> ops_;
  std::vector<Operand> args_;
  std::vector<Layout::Settled> settled_;
  std::vector<NumberStackCase> cases_;
};

// Whether the form stands for the routines as they are now; remade when it does not.
bool IsCurrentLevel(const NumberStackCode& c, const FuncListType& level) {
  if (c.level != level.serial || c.levelTop != RunTopProgram || c.top != TopVarTable) return false;
  for (const Routine& r : c.routines)
    if (r.program->decoded.get() != r.decoded || r.program->codeStamp != r.stamp) return false;
  return true;
}

// ---- running it ----

struct Frame {
  int32_t routine;
  int32_t base;          // its slots' place on the stack
  int32_t savedCurrent;  // the routine's newest frame before this one
  int32_t call = 0;      // the op of the call it made
};

std::vector<double> Slots;
std::vector<Frame> Frames;
bool Running = false;

// Frees the stack after a deep run.
void Release() {
  if (Slots.size() > (size_t{1} << 16)) std::vector<double>().swap(Slots);
}

bool Run(NumberStackCode& code, RunFrame& frame) {
  std::vector<Routine>& routines = code.routines;
  Routine* r = routines.data();
  TProg& entry = *r->program;
  const int32_t entryRoutine = RunState.routine;
  // Every return puts its routine's newest frame back, so a run that ends leaves none;
  // one that fails leaves them to be cleared.
  struct Done {
    std::vector<Routine>& routines;
    bool ended = false;
    ~Done() {
      if (!ended)
        for (Routine& q : routines) q.current = -1;
      Release();
      Running = false;
    }
  } done{routines};
  Running = true;

  // Frames never outgrow the calls allowed.
  if (Frames.size() < static_cast<size_t>(kFrameStackCapacity) + 1) Frames.resize(static_cast<size_t>(kFrameStackCapacity) + 1);
  Frame* top = Frames.data();
  const Frame* const last = top + std::max(kFrameStackCapacity - FrameDepth, 0);
  if (Slots.size() < static_cast<size_t>(r->frameSize)) Slots.resize(std::max<size_t>(static_cast<size_t>(r->frameSize), 1024));
  double* f = Slots.data();
  {
    const KvVarEntry* e = entry.variables.entries.data();
    for (int32_t i = 0; i < r->vars; ++i) f[i] = e[i].value.number;
    f[r->vars] = entry.resultNumber;
  }
  r->current = 0;
  *top = Frame{0, 0, -1};
  const Op* ops = r->ops.data();
  int32_t pc = r->first;
  KvVarEntry* const tops = TopVarTable ? TopVarTable->entries.data() : nullptr;

  const auto get = [&](const Operand& o) { return o.constant ? o.number : f[o.slot]; };
  const Op* o = nullptr;

  // Each op ends in a jump of its own to the next one's code: the jumps are foreseen far
  // better than one shared switch's.
  static const void* const kCode[kOps] = {
      &&Return,  &&Jump,         &&JumpBack, &&CheckStop, &&Branch, &&Less,     &&Greater,  &&LessEqual, &&GreaterEqual,
      &&Equal,   &&NotEqual,     &&Move,     &&Negate,    &&Add,    &&Subtract, &&AddTo,    &&Operator,  &&Call,
      &&Builtin, &&LoadTop,      &&StoreTop, &&LoadFirst, &&StoreFirst, &&Case,
      &&AddSS, &&AddSC, &&SubtractSS, &&SubtractSC, &&LessSS, &&LessSC, &&GreaterSS, &&GreaterSC,
      &&LessEqualSS, &&LessEqualSC, &&GreaterEqualSS, &&GreaterEqualSC, &&EqualSS, &&EqualSC, &&NotEqualSS, &&NotEqualSC};
#define KV_DISPATCH()   \
  {                     \
    o = ops + pc;       \
    goto* kCode[o->code]; \
  }
#define KV_ON()  \
  {              \
    ++pc;        \
    KV_DISPATCH(); \
  }
// A sum past the real's range fails its statement, as NumericOp's products do.
#define KV_SUM(x)                                \
  {                                              \
    const double sum = (x);                      \
    if (!std::isfinite(sum)) goto sumOverflowed; \
    f[o->slot] = sum;                            \
    KV_ON();                                     \
  }
#define KV_BRANCH(truth)                    \
  {                                         \
    pc = (truth) ? o->next : o->target;     \
    KV_DISPATCH();                          \
  }

  try {
    KV_DISPATCH();
  Move:
    f[o->slot] = get(o->a);
    KV_ON();
  Negate:
    f[o->slot] = -get(o->a);
    KV_ON();
  Add:
    KV_SUM(platform::DecimalSum(get(o->a), get(o->b)));
  Subtract:
    KV_SUM(platform::DecimalDifference(get(o->a), get(o->b)));
  AddTo:
    KV_SUM(platform::DecimalSum(f[o->slot], get(o->a)));
  Operator: {
    const double v = NumericOp(o->join, get(o->a), get(o->b));
    if (CurrentError.flag) goto failed;
    f[o->slot] = v;
    KV_ON();
  }
  AddSS:
    KV_SUM(platform::DecimalSum(f[o->a.slot], f[o->b.slot]));
  AddSC:
    KV_SUM(platform::DecimalSum(f[o->a.slot], o->b.number));
  SubtractSS:
    KV_SUM(platform::DecimalDifference(f[o->a.slot], f[o->b.slot]));
  SubtractSC:
    KV_SUM(platform::DecimalDifference(f[o->a.slot], o->b.number));
#define KV_SHAPED(name, op)                          \
  name##SS:                                          \
    KV_BRANCH(f[o->a.slot] op f[o->b.slot]);         \
  name##SC:                                          \
    KV_BRANCH(f[o->a.slot] op o->b.number);
    KV_SHAPED(Less, <)
    KV_SHAPED(Greater, >)
    KV_SHAPED(LessEqual, <=)
    KV_SHAPED(GreaterEqual, >=)
    KV_SHAPED(Equal, ==)
    KV_SHAPED(NotEqual, !=)
#undef KV_SHAPED
  Branch:
    KV_BRANCH(IsTrue(get(o->a)));
  Case: {
    // Labels are looked at in their order; ELSE takes whatever comes to it.
    const double key = RoundHalfEven(get(o->a));
    const NumberStackCase& c = r->cases[static_cast<size_t>(o->callee)];
    pc = c.end;
    for (const NumberStackCase::Label& l : c.labels) {
      if (!l.label || l.rounded == key) {
        pc = l.branch;
        break;
      }
    }
    KV_DISPATCH();
  }
  Less:
    KV_BRANCH(get(o->a) < get(o->b));
  Greater:
    KV_BRANCH(get(o->a) > get(o->b));
  LessEqual:
    KV_BRANCH(get(o->a) <= get(o->b));
  GreaterEqual:
    KV_BRANCH(get(o->a) >= get(o->b));
  Equal:
    KV_BRANCH(get(o->a) == get(o->b));
  NotEqual:
    KV_BRANCH(get(o->a) != get(o->b));
  Jump:
    pc = o->target;
    KV_DISPATCH();
  JumpBack:
    pc = o->target;
    if (RunStopRequested()) goto stopped;
    KV_DISPATCH();
  CheckStop:
    if (RunStopRequested()) goto stopped;
    KV_ON();
  Call: {
    Routine& q = routines[static_cast<size_t>(o->callee)];
    if (top == last) {
      SetCurrentErrorNumberText(kErrCallsTooDeep, q.program->name);
      goto failed;
    }
    // A stop request ends the callee before its first statement, with no result.
    if (RunStopRequested()) {
      if (UserStopRequested) goto stopped;
      f[o->slot] = 0.0;
      KV_ON();
    }
    top->call = pc;
    const int32_t base = top->base + r->frameSize;
    const size_t need = static_cast<size_t>(base + q.frameSize);
    if (Slots.size() < need) {
      const ptrdiff_t at = f - Slots.data();
      Slots.resize(std::max(need, Slots.size() * 2));
      f = Slots.data() + at;
    }
    double* nf = Slots.data() + base;
    // A call starts from the values its routine has at that moment, its parameters from
    // the arguments.
    const Operand* args = r->args.data() + o->argsFrom;
    for (int32_t i = 0; i < o->count; ++i) nf[i] = get(args[i]);
    if (q.current >= 0) {
      const double* from = Slots.data() + q.current;
      for (int32_t i = o->count; i < q.vars; ++i) nf[i] = from[i];
    } else {
      const KvVarEntry* e = q.program->variables.entries.data();
      for (int32_t i = o->count; i < q.vars; ++i) nf[i] = e[i].value.number;
    }
    nf[q.vars] = 0.0;
    *++top = Frame{o->callee, base, q.current};
    q.current = base;
    r = &q;
    f = nf;
    ops = q.ops.data();
    pc = q.first;
    KV_DISPATCH();
  }
  Builtin: {
    double argument = get(o->a);
    double v = 0.0;
    CallBuiltinNumbers(o->callee, &argument, 1, v);
    if (CurrentError.flag) goto failed;
    f[o->slot] = v;
    KV_ON();
  }
  LoadTop:
    f[o->slot] = tops[o->top].value.number;
    KV_ON();
  StoreTop:
    tops[o->top].value.number = get(o->a);
    KV_ON();
  LoadFirst:
    f[o->slot] = Slots[static_cast<size_t>(routines.front().current + o->top)];
    KV_ON();
  StoreFirst:
    Slots[static_cast<size_t>(routines.front().current + o->top)] = get(o->a);
    KV_ON();
  sumOverflowed:
    SumOverflowed();
    goto failed;
  stopped:
    // The person's stop is an error of the statement where it was seen; the others end
    // the routine quietly.
    if (UserStopRequested && !CurrentError.flag) {
      NoteUserStop(*r->program, ops[pc].errorAt - 1, std::max(top == Frames.data() ? entryRoutine : r->routine, 0));
      goto failed;
    }
    goto Return;
  Return: {
    const double result = f[r->vars];
    r->current = top->savedCurrent;
    if (top == Frames.data()) {
      KvVarEntry* e = entry.variables.entries.data();
      for (int32_t i = 0; i < r->vars; ++i) e[i].value.number = f[i];
      entry.resultNumber = result;
      done.ended = true;
      return true;
    }
    --top;
    r = &routines[static_cast<size_t>(top->routine)];
    f = Slots.data() + top->base;
    ops = r->ops.data();
    pc = top->call;
    f[ops[pc].slot] = result;
    KV_ON();
  }
#undef KV_BRANCH
#undef KV_SUM
#undef KV_ON
#undef KV_DISPATCH
  } catch (...) {
    SetStatementExceptionError();
  }

failed:
  // The statement's line, in the routine where it failed, as the statement loop gives it.
  if (!RunState.errorLineSet) {
    RunState.errorLineSet = 1;
    const int32_t owner = std::max(top == Frames.data() ? entryRoutine : r->routine, 0);
    RunState.errorLine = std::max(FindLineOfPosition(*r->program, owner, ops[pc].errorAt - 1, true), -1);
  }
  {
    // The first frame's values go back to its table, as far as they got.
    const Routine& first = routines.front();
    KvVarEntry* e = entry.variables.entries.data();
    const double* s = Slots.data();
    for (int32_t i = 0; i < first.vars; ++i) e[i].value.number = s[i];
    entry.resultNumber = s[first.vars];
  }
  frame.errorFlag = 1;
  return true;
}

}  // namespace

bool RunOnNumberStack(RunFrame& frame, RunDecodedCode& code) {
  TProg& p = *frame.program;
  if (Running || CurrentError.flag || LocalVarTable != &p.variables || CallSubProgramHook != CallSubProgram) return false;
  if (frame.errorFlag || frame.exitFlag || RunStopRequested()) return false;
  const FuncListType* level = CurrentFunctionList();
  if (!level || level->serial == 0) return false;
  std::unique_ptr<NumberStackCode>& kept = code.numberStack;
  if (!kept || !IsCurrentLevel(*kept, *level)) {
    kept = std::make_unique<NumberStackCode>();
    kept->level = level->serial;
    kept->levelTop = RunTopProgram;
    kept->top = TopVarTable;
    Builder b(*kept, *level);
    kept->usable = b.Build(p, RunState.routine);
  }
  if (!kept->usable) return false;
  return Run(*kept, frame);
}

}  // namespace kv
