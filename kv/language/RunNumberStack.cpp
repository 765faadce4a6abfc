/*
 * Runs number routines, and the calls among them, in one loop over a shared stack of doubles, so
 * that a call in the program is no native recursion here. RunOnNumberStack checks that the moment
 * fits, and Builder turns the decoded statements of the first routine and of those it calls,
 * directly or through others, into ops and steps. That form, or the verdict that there is none, is
 * kept with the decoded code. Run copies the first routine's variables in, executes, and writes
 * them back at the end or on an error. A false answer means that nothing was run.
 */
#include "kv/language/RunNumberStack.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunExpressionCache.h"
#include "kv/language/RunInterpreter.h"
#include "kv/language/RunMachine.h"
#include "kv/language/RunVarPool.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

using Op = NumberStackOp;
using Step = NumberStackStep;
using Operand = NumberStackOperand;
using Routine = NumberStackRoutine;
using Layout = BlobLayout;

// The order counts: Translate takes a code below kSet as one that writes no variable, so the
// comparisons have to stay ahead of kSet.
enum : uint8_t {
  kReturn,
  kJumpBack,  // closes a loop pass, so stop requests are looked at
  kLess,      // the comparisons branch: on at `next` when true, else at `target`
  kGreater,
  kLessEqual,
  kGreaterEqual,
  kEqual,
  kNotEqual,
  kSet,
  kAddTo,
  kResult,
  kSetSum,
  kSetDifference,
  kNumber,  // a number form that may fail, its value delivered
  kSteps,   // number steps, calls among them, their value delivered
};

enum : uint8_t { kToBranch, kToSet, kToAdd, kToResult, kToNothing };

// 0.5 and -0.5 are true, 0.49 is false; NaN is false too, as the comparison fails.
bool IsTrue(double x) { return std::fabs(x) >= 0.5; }

bool Stopping() { return RunState.stopFlag || ProgramClosing; }

// ---- making the form ----

class Builder {
 public:
  Builder(NumberStackCode& code, const FuncListType& level) : code_(code), level_(level) {}

  // Makes every routine the first one may call; false when one cannot run on the stack.
  bool Build(TProg& first, int32_t routine) {
    Add(first, routine);
    // The list grows while it is walked, since BuildRoutine adds the callees it meets; the loop
    // ends when no new one turns up. It goes by index because push_back may move the elements.
    for (size_t i = 0; i < code_.routines.size(); ++i) {
      if (!BuildRoutine(static_cast<int32_t>(i))) {
        // The ones not made yet are left out, so that the verdict is looked at cheaply.
        code_.routines.resize(i + 1);
        return false;
      }
    }
    // Every call passes the numbers its routine takes.
    for (const Routine& r : code_.routines)
      for (const Step& t : r.steps)
        if (t.kind == Layout::kStepCall && t.count != params_[static_cast<size_t>(t.callee)]) return false;
    return true;
  }

 private:
  // The routine's index, added when new; -1 when the same program stands for another.
  int32_t Add(TProg& p, int32_t routine) {
    // A routine that calls itself, or one further up, finds its existing entry here, so recursion
    // does not keep Build going.
    for (size_t i = 0; i < code_.routines.size(); ++i) {
      const Routine& r = code_.routines[i];
      if (r.program == &p) return r.routine == routine ? static_cast<int32_t>(i) : -1;
    }
    Routine r;
    r.program = &p;
    r.routine = routine;
    code_.routines.push_back(std::move(r));
    // Stays -1 until the routine is built. A callee is added before its parameters are known,
    // which is why Build compares the argument counts after the last routine is made.
    params_.push_back(-1);
    return static_cast<int32_t>(code_.routines.size() - 1);
  }

  // Works in passes: collect the statements that can be reached, number those that need an op,
  // translate them. Translate may add routines on the way, so no reference into code_.routines is
  // held across it.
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
      // Noted before the first refusal can happen, because Current compares these for a refused
      // form as well.
      r.decoded = &dc;
      r.stamp = p.codeStamp;
    }
    if (dc.call.held < 0) dc.call = MakeCallTemplate(p);
    const CallTemplate& form = dc.call;
    const KvVarType& t = p.variables;
    // Run copies the variables as bare doubles, so a routine is refused unless its call template
    // is for numbers and covers the whole variable table.
    if (!form.numbers || form.held != t.count || form.numberParameters < 0) return false;
    params_[static_cast<size_t>(index)] = form.numberParameters;
    vars_ = form.held;
    topIsLocals_ = TopVarTable == &p.variables;
    // Picks the entry of a statement's `ready` that fits the tables at hand. Top variables have a
    // slot here just when the top table is this routine's own.
    have_ = static_cast<uint8_t>(kNeedsLocals | (topIsLocals_ ? kNeedsTop : 0));
    ops_.clear();
    steps_.clear();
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
        // Arriving again at the same depth is fine, as loops do. A statement reached at depth 1
        // from inside a block and at depth 0 by a jump refuses the routine.
        ok = ok && it->second == depth;
        return;
      }
      order.push_back(s);
    };
    const auto at = [&](int32_t position) { return DecodedStatement(dc, p, position); };
    reach(at(0), 0);
    // `order` is the work list as well: reach appends to it during the loop, and its first element
    // stays the routine's first statement.
    for (size_t k = 0; k < order.size() && ok; ++k) {
      const RunInstruction& s = *order[k];
      const int32_t depth = depthOf[&s];
      switch (s.op) {
        case kInBegin:
          reach(at(s.next), depth + 1);
          break;
        case kInEnd:
          // At depth 0 this is the end of the routine: it has no successor and later becomes
          // kReturn.
          if (depth > 0) reach(at(s.next), depth - 1);
          break;
        case kInJump:
          reach(at(s.target), depth);
          break;
        case kInCondition:
          reach(at(s.next), depth);
          reach(at(s.target), depth);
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
    std::unordered_map<const RunInstruction*, int32_t> opOf;
    std::vector<const RunInstruction*> made;
    for (const RunInstruction* s : order) {
      // Statements that merely lead on get no op. For begin, set, end, end, the set becomes op 0
      // and the outer end op 1, and an op leading to the begin gets 0.
      if (lead(s) != s) continue;
      opOf[s] = static_cast<int32_t>(made.size());
      made.push_back(s);
    }
    // The lookup finds its op because lead follows the same edges that reach has followed, so the
    // place it ends at is in `order` and has a number.
    const auto opAt = [&](int32_t position) { return opOf.at(lead(at(position))); };
    for (const RunInstruction* s : made) {
      Op o;
      if (s->op == kInEnd) {
        o.code = kReturn;
      } else if (s->op == kInJump) {
        // Forward jumps were left out by lead, so the target here is the jump's own position or an
        // earlier one.
        o.code = kJumpBack;
        o.target = opAt(s->target);
      } else if (!Translate(*s, o)) {
        return false;
      } else {
        o.next = opAt(s->next);
        if (s->op == kInCondition) o.target = opAt(s->target);
      }
      ops_.push_back(o);
    }
    // Add answers -1 when the callee's program is already in the form under another routine
    // number; such a form cannot be used.
    for (const Step& st : steps_)
      if (st.kind == Layout::kStepCall && st.callee < 0) return false;

    // Looked up again, since Translate may have grown the vector and moved its elements.
    Routine& r = code_.routines[static_cast<size_t>(index)];
    r.vars = vars_;
    // A frame holds the variables, one slot for the result, then the step values. With 3 variables
    // and 2 step values it has 6 slots: 0 to 2, 3, and 4 to 5.
    r.frameSize = vars_ + 1 + temps_;
    r.first = opOf.at(lead(order.front()));
    r.ops = std::move(ops_);
    r.steps = std::move(steps_);
    return true;
  }

  // Leaves `constant` alone for a constant and clears it for a variable, so it needs a fresh
  // Operand that starts out as constant. A slot outside the routine's variables is refused, as Run
  // reads slots unchecked.
  bool OperandOf(const NumberOperand& from, Operand& to) const {
    if (from.kind == NumberOperand::kConstant) {
      to.number = from.number;
      return true;
    }
    to.constant = false;
    to.slot = from.slot;
    return from.kind == NumberOperand::kNumber && from.slot >= 0 && from.slot < vars_;
  }

  bool StepOperand(const Layout::Operand& from, Operand& to) const {
    if (from.kind == Layout::kStepConstant) {
      to.number = from.number;
      return true;
    }
    if (from.kind == Layout::kStepTop && !topIsLocals_) return false;
    if (from.kind != Layout::kStepLocal && from.kind != Layout::kStepTop) return false;
    to.constant = false;
    // Layout indexes count from 1: index 1 is slot 0, and index 0 gives -1, which is refused.
    to.slot = from.index - 1;
    return to.slot >= 0 && to.slot < vars_;
  }

  // Where the statement's value goes, and the variable it writes.
  bool DeliverOf(const RunInstruction& s, Op& o) const {
    switch (s.op) {
      case kInCondition:
        o.deliver = kToBranch;
        return true;
      case kInResult:
        o.deliver = kToResult;
        return true;
      case kInCall:
        o.deliver = kToNothing;
        return true;
      case kInAssignLocal:
      case kInAssignTop:
      case kInAppendLocal:
      case kInAppendTop:
        if ((s.op == kInAssignTop || s.op == kInAppendTop) && !topIsLocals_) return false;
        o.deliver = s.op == kInAssignLocal || s.op == kInAssignTop ? kToSet : kToAdd;
        // Variables count from 1 here too, so variable 3 is slot 2.
        o.slot = s.variable - 1;
        return o.slot >= 0 && o.slot < vars_;
      default:
        return false;
    }
  }

  // False means that this statement has no form on the stack, which refuses the routine and with
  // it the whole form.
  bool Translate(const RunInstruction& s, Op& o) {
    o.errorAt = s.blobEnd;
    const uint8_t fast = s.ready[have_];
    const NumberForm& f = s.number;
    if (fast >= kFastLess && fast < kFastLess + 8 * 3) {
      static constexpr uint8_t kForms[] = {kLess,  kGreater, kLessEqual,     kGreaterEqual,
                                           kEqual, kNotEqual, kSetSum, kSetDifference};
      // Eight forms have three neighbouring codes each, and dividing by 3 drops the difference, as
      // OperandOf looks at the operand kinds itself. kFastLess + 7 gives 7 / 3 = 2, which is
      // kLessEqual.
      o.code = kForms[(fast - kFastLess) / 3];
      o.slot = s.assigned.slot;
      // A comparison writes nothing, so its slot is not checked; kSetSum and kSetDifference write
      // one and need it in range.
      return OperandOf(f.left, o.a) && OperandOf(f.right, o.b) &&
             (o.code < kSet || (o.slot >= 0 && o.slot < vars_));
    }
    switch (fast) {
      case kFastSet:
      case kFastAddTo:
        o.code = fast == kFastSet ? kSet : kAddTo;
        o.slot = s.assigned.slot;
        return OperandOf(f.left, o.a) && o.slot >= 0 && o.slot < vars_;
      case kFastResult:
        o.code = kResult;
        return OperandOf(f.left, o.a);
      case kFastNumber:
        o.code = kNumber;
        o.sign = f.sign;
        o.join = f.code;
        o.takesSign = f.takesSign;
        o.two = f.operands == 2;
        if (!DeliverOf(s, o)) return false;
        return OperandOf(f.left, o.a) && (!o.two || OperandOf(f.right, o.b));
      case kFastSteps:
      case kFastNone:
        return TranslateSteps(s, o);
      default:
        return false;
    }
  }

  bool TranslateSteps(const RunInstruction& s, Op& o) {
    if (s.op != kInCondition && s.op != kInResult && s.op != kInCall && (s.op < kInAssignLocal || s.op > kInAppendTop))
      return false;
    if (!s.expression || !DeliverOf(s, o)) return false;
    const Layout& l = ExpressionLayout(*s.expression);
    if (l.steps.empty() || (!l.calls.empty() && !StepCallsHold(l))) return false;
    o.code = kSteps;
    o.stepsFrom = static_cast<int32_t>(steps_.size());
    // Counts the values that Run will hold after each step, which proves that no step takes more
    // than there are. Local, local, a call with one argument, combine gives 1, 2, 2, 1.
    int32_t n = 0;
    for (const Layout::Step& from : l.steps) {
      Step t;
      t.kind = from.kind;
      t.code = from.code;
      t.takesSign = from.takesSign;
      t.sign = from.sign;
      t.applyPending = from.applyPending;
      t.apply = from.apply;
      t.applied = from.applied;
      t.count = from.count;
      switch (from.kind) {
        case Layout::kStepConstant:
        case Layout::kStepLocal:
        case Layout::kStepTop:
          if (!StepOperand(from.left, t.left)) return false;
          ++n;
          break;
        case Layout::kStepPair:
          if (!StepOperand(from.left, t.left) || !StepOperand(from.right, t.right)) return false;
          ++n;
          break;
        case Layout::kStepApplySign:
        case Layout::kStepSetSign:
        case Layout::kStepSetAndApply:
          if (n < 1) return false;
          break;
        case Layout::kStepCombine:
          if (n < 2) return false;
          --n;
          break;
        case Layout::kStepCall: {
          if (from.count < 0 || n < from.count) return false;
          // Routine numbers begin where fixedCount ends: with a fixedCount of 100, index 103 is
          // routine 3.
          const int32_t routine = from.index - level_.fixedCount;
          TProg* callee = SubProgramOfRun(routine);
          if (!callee) return false;
          t.callee = Add(*callee, routine);
          // The arguments go and the result comes: with 3 values held and 2 arguments, 3 - 2 + 1
          // leaves 2.
          n = n - from.count + 1;
          break;
        }
        default:  // built-ins and text lengths take the statement loop
          return false;
      }
      // The maximum over the whole routine, since its statements use the same slots one after
      // another.
      temps_ = std::max(temps_, n);
      steps_.push_back(t);
    }
    o.stepsEnd = static_cast<int32_t>(steps_.size());
    // Run takes x[0] as the statement's value, so exactly one value has to be left.
    return n == 1;
  }

  NumberStackCode& code_;
  const FuncListType& level_;
  std::vector<int32_t> params_;  // the numbers each routine takes, once made
  // From here on the state belongs to the routine being built; BuildRoutine sets it anew for the
  // next one.
  int32_t vars_ = 0;
  bool topIsLocals_ = false;
  uint8_t have_ = 0;
  int32_t temps_ = 0;
  std::vector<Op> ops_;
  std::vector<Step> steps_;
};

// Whether the form stands for the routines as they are now; remade when it does not.
bool Current(const NumberStackCode& c, const FuncListType& level) {
  // Slots and callees were settled for this function list, top program and top table, so a change
  // in one of them calls for a new form.
  if (c.level != level.serial || c.levelTop != RunTopProgram || c.top != TopVarTable) return false;
  // A refused form keeps the routines up to the one that failed, so new code in one of those leads
  // to another attempt.
  for (const Routine& r : c.routines)
    if (r.program->decoded.get() != r.decoded || r.program->codeStamp != r.stamp) return false;
  return true;
}

// Kinds do not change during a run, but a form outlives runs.
bool TablesHold(const NumberStackCode& c) {
  for (const Routine& r : c.routines) {
    const KvVarType& t = r.program->variables;
    // Run copies r.vars entries and reads their numbers without looking, so size and kinds are
    // checked before each run.
    if (t.count != r.vars || t.entries.size() < static_cast<size_t>(r.vars)) return false;
    for (int32_t i = 0; i < r.vars; ++i)
      if (t.entries[static_cast<size_t>(i)].value.kind != kValueNumber) return false;
  }
  return true;
}

// ---- running it ----

struct Frame {
  int32_t routine;
  int32_t base;          // its slots' place on the stack
  int32_t savedCurrent;  // the routine's newest frame before this one
  int32_t op = 0;        // where a call left it: the op, the step behind the call and the values held
  int32_t step = 0;
  int32_t held = 0;
};

// One frame lies behind the other. Signs uses the same indexes, though just the places of step
// values matter in it.
std::vector<double> Slots;
std::vector<uint8_t> Signs;  // the pending signs of step values, by slot
std::vector<Frame> Frames;
// Slots, Frames and each routine's `current` serve one run at a time; RunOnNumberStack declines
// while this is set.
bool Running = false;

// Growing moves the slots, so pointers into them must be taken again from the frame's base
// afterwards. Doubling keeps deep recursion from copying the stack at each call.
void Reserve(size_t n) {
  if (Slots.size() >= n) return;
  const size_t size = std::max(n, Slots.size() * 2);
  Slots.resize(size);
  Signs.resize(size);
}

// Frees the stack after a deep run.
void Release() {
  Frames.clear();
  // Up to 65536 slots, 512 KiB of doubles, stay allocated for the next run.
  if (Slots.size() > (size_t{1} << 16)) {
    std::vector<double>().swap(Slots);
    std::vector<uint8_t>().swap(Signs);
    std::vector<Frame>().swap(Frames);
  }
}

// Answers true after a normal end, a stop and an error alike; an error shows in frame.errorFlag.
bool Run(NumberStackCode& code, RunFrame& frame) {
  std::vector<Routine>& routines = code.routines;
  Routine* r = routines.data();
  TProg& entry = *r->program;
  const int32_t entryRoutine = RunState.routine;
  struct Done {
    std::vector<Routine>& routines;
    ~Done() {
      // The form outlives the run. A `current` left over would make the next run's first call copy
      // from a place that is no longer that routine's frame.
      for (Routine& q : routines) q.current = -1;
      Release();
      Running = false;
    }
  } done{routines};
  Running = true;

  Reserve(static_cast<size_t>(r->frameSize));
  int32_t base = 0;
  double* f = Slots.data();
  {
    const KvVarEntry* e = entry.variables.entries.data();
    for (int32_t i = 0; i < r->vars; ++i) f[i] = e[i].value.number;
    // The first frame goes on from the program's present result, while a called routine starts
    // with 0.
    f[r->vars] = entry.resultNumber;
  }
  r->current = 0;
  Frames.push_back(Frame{0, 0, -1});
  const int32_t callsBefore = FrameDepth;
  int32_t calls = 0;  // frames above the first
  const Op* ops = r->ops.data();
  int32_t pc = r->first;
  double* x = f + r->vars + 1;
  uint8_t* sign = Signs.data() + r->vars + 1;
  int32_t si = 0;
  int32_t n = 0;
  double value = 0.0;
  ProgramRunning = 1;

  const auto get = [&](const Operand& o) { return o.constant ? o.number : f[o.slot]; };
  const auto apply = [&](int32_t at) {
    if (sign[at] == kOpMinus) x[at] = -x[at];
    sign[at] = kOpPlus;
  };
  // Back to the frame below, which made the call: false when the first frame has ended.
  const auto leave = [&]() {
    const double result = f[r->vars];
    // With recursion an older frame of the same routine becomes its newest again; otherwise this
    // is back to -1.
    r->current = Frames.back().savedCurrent;
    if (Frames.size() == 1) {
      KvVarEntry* e = entry.variables.entries.data();
      for (int32_t i = 0; i < r->vars; ++i) e[i].value.number = f[i];
      entry.resultNumber = result;
      return false;
    }
    Frames.pop_back();
    --calls;
    const Frame& c = Frames.back();
    r = &routines[static_cast<size_t>(c.routine)];
    base = c.base;
    // Worked out from the base, not remembered, since the callee may have made Slots grow and
    // move.
    f = Slots.data() + base;
    x = f + r->vars + 1;
    sign = Signs.data() + base + r->vars + 1;
    ops = r->ops.data();
    pc = c.op;
    si = c.step;
    n = c.held;
    x[n] = result;
    // The saved step is the one behind the call, so si - 1 is the call itself: resuming at 5 takes
    // the sign from step 4.
    sign[n++] = r->steps[static_cast<size_t>(si - 1)].code;
    return true;
  };

  try {
    for (;;) {
      const Op& o = ops[pc];
      switch (o.code) {
        case kReturn:
          if (!leave()) return true;
          // A caller was left in the middle of a kSteps op, so it continues with the step behind
          // its call.
          goto steps;
        case kJumpBack:
          pc = o.target;
          ProgramRunning = 1;
          // A stop ends this routine with the result it has so far. The caller finishes its
          // statement and is ended by the check after delivery, and so on down to the first frame.
          if (Stopping()) {
            if (!leave()) return true;
            goto steps;
          }
          continue;
        case kLess:
          // With NaN on either side this goes to `target`, as do the other comparisons except
          // kNotEqual, which goes to `next`.
          pc = get(o.a) < get(o.b) ? o.next : o.target;
          continue;
        case kGreater:
          pc = get(o.a) > get(o.b) ? o.next : o.target;
          continue;
        case kLessEqual:
          pc = get(o.a) <= get(o.b) ? o.next : o.target;
          continue;
        case kGreaterEqual:
          pc = get(o.a) >= get(o.b) ? o.next : o.target;
          continue;
        case kEqual:
          pc = get(o.a) == get(o.b) ? o.next : o.target;
          continue;
        case kNotEqual:
          pc = get(o.a) != get(o.b) ? o.next : o.target;
          continue;
        case kSet:
          f[o.slot] = get(o.a);
          pc = o.next;
          continue;
        case kAddTo:
          f[o.slot] += get(o.a);
          pc = o.next;
          continue;
        case kResult:
          f[r->vars] = get(o.a);
          pc = o.next;
          continue;
        case kSetSum:
          f[o.slot] = get(o.a) + get(o.b);
          pc = o.next;
          continue;
        case kSetDifference:
          f[o.slot] = get(o.a) - get(o.b);
          pc = o.next;
          continue;
        case kNumber: {
          double left = get(o.a);
          uint8_t pending = o.sign;
          if (o.two && !CombineNumbers(o.join, o.takesSign, left, pending, get(o.b))) goto failed;
          // A minus still pending after the combination is applied here, as the value leaves
          // without its sign.
          value = pending == kOpMinus ? -left : left;
          break;
        }
        default:  // kSteps
          si = o.stepsFrom;
          n = 0;
          goto steps;
      }
      goto deliver;

    steps: {
      const Op& s = ops[pc];
      const Step* st = r->steps.data();
      // si is not reset here: a new op sets it to stepsFrom, a return to the step behind the call.
      for (; si < s.stepsEnd; ++si) {
        const Step& t = st[si];
        switch (t.kind) {
          case Layout::kStepConstant:
          case Layout::kStepLocal:
          case Layout::kStepTop:
            x[n] = get(t.left);
            sign[n++] = t.code;
            break;
          case Layout::kStepPair: {
            double left = get(t.left);
            uint8_t pending = t.sign;
            if (!CombineNumbers(t.code, t.takesSign, left, pending, get(t.right))) goto failed;
            if (t.applyPending) {
              if (pending == kOpMinus) left = -left;
              pending = kOpPlus;
            }
            // Comes after the pending sign, and drops one that was not applied. When both are
            // applied and both are minus, 5 becomes -5 and then 5 again.
            if (t.apply) {
              if (t.applied == kOpMinus) left = -left;
              pending = kOpPlus;
            }
            x[n] = left;
            sign[n++] = pending;
            break;
          }
          case Layout::kStepApplySign:
            apply(n - 1);
            break;
          case Layout::kStepSetSign:
            sign[n - 1] = t.code;
            break;
          case Layout::kStepSetAndApply:
            sign[n - 1] = t.code;
            apply(n - 1);
            break;
          case Layout::kStepCombine: {
            // The upper value is taken off and the one below is combined in place, so its slot
            // holds the outcome.
            const double right = x[--n];
            if (!CombineNumbers(t.code, t.takesSign, x[n - 1], sign[n - 1], right)) goto failed;
            if (t.applyPending) apply(n - 1);
            break;
          }
          default: {  // kStepCall
            // Now n is the place of the first argument, which is also where the result will land.
            n -= t.count;
            Routine& q = routines[static_cast<size_t>(t.callee)];
            // Frames open before this run count too: with a capacity of 100 and 90 open, ten calls
            // can be nested and the eleventh fails.
            if (callsBefore + calls >= kFrameStackCapacity) {
              SetCurrentErrorNumberText(kErrCallsTooDeep, q.program->name);
              goto failed;
            }
            // A stop request ends the callee before its first statement, with no result.
            if (Stopping()) {
              x[n] = 0.0;
              sign[n++] = t.code;
              break;
            }
            // Kept for leave to pick up. This comes before the push, which may move the frames and
            // leave c dangling.
            Frame& c = Frames.back();
            c.op = pc;
            c.step = si + 1;
            c.held = n;
            // Starts behind the caller's whole frame, so the values the caller holds survive the
            // call.
            const int32_t next = base + r->frameSize;
            Reserve(static_cast<size_t>(next + q.frameSize));
            double* nf = Slots.data() + next;
            // Taken from Slots again, because Reserve may have moved them and x may be stale.
            const double* args = Slots.data() + base + r->vars + 1 + n;
            // A call starts from the values its routine has at that moment.
            if (q.current >= 0) {
              // While a routine has a frame its table is not kept up to date, so its newest frame
              // is copied. The areas cannot overlap, as the new frame lies behind the others.
              std::memcpy(nf, Slots.data() + q.current, sizeof(double) * static_cast<size_t>(q.vars));
            } else {
              const KvVarEntry* e = q.program->variables.entries.data();
              for (int32_t i = 0; i < q.vars; ++i) nf[i] = e[i].value.number;
            }
            // Parameters are the first variables: two arguments replace slots 0 and 1, and the
            // other slots keep the copied values.
            for (int32_t i = 0; i < t.count; ++i) nf[i] = args[i];
            nf[q.vars] = 0.0;
            Frames.push_back(Frame{t.callee, next, q.current});
            q.current = next;
            ++calls;
            r = &q;
            base = next;
            f = nf;
            x = f + r->vars + 1;
            sign = Signs.data() + base + r->vars + 1;
            ops = r->ops.data();
            pc = r->first;
            // Skips the delivery: the calling statement has no value yet and gets it once leave
            // brings it back to its steps.
            goto dispatched;
          }
        }
      }
      value = x[0];
    }

    deliver: {
      const Op& d = ops[pc];
      switch (d.deliver) {
        case kToBranch:
          pc = IsTrue(value) ? d.next : d.target;
          break;
        case kToSet:
          f[d.slot] = value;
          pc = d.next;
          break;
        case kToAdd:
          f[d.slot] += value;
          pc = d.next;
          break;
        case kToResult:
          f[r->vars] = value;
          pc = d.next;
          break;
        default:
          // A call made as a statement lands here: its value is dropped.
          pc = d.next;
          break;
      }
      // Calls may have run: stop requests are looked at as after any statement that ran code.
      if (d.code == kSteps && Stopping()) {
        if (!leave()) return true;
        goto steps;
      }
    }
    dispatched:;
    }
  } catch (const RangeError& e) {
    // Both handlers run on into `failed`, where pc, r and calls still stand at the failing
    // statement because they are declared outside the try.
    SetCurrentError(e.what());
  } catch (const OverflowError& e) {
    SetCurrentError(e.what());
  }

failed:
  // The statement's line, in the routine where it failed, as the statement loop gives it.
  if (!RunState.errorLineSet) {
    // A line that is already set is kept. For a call too deep, r is still the caller, so the line
    // is that of the call.
    RunState.errorLineSet = 1;
    const int32_t owner = std::max(calls == 0 ? entryRoutine : r->routine, 0);
    RunState.errorLine = std::max(FindLineOfPosition(*r->program, owner, ops[pc].errorAt - 1, true), -1);
  }
  {
    // The first frame's values go back to its table, as far as they got.
    const Routine& first = routines.front();
    KvVarEntry* e = entry.variables.entries.data();
    // The first frame starts at slot 0. The frames above it are dropped without being written
    // back.
    const double* s = Slots.data();
    for (int32_t i = 0; i < first.vars; ++i) e[i].value.number = s[i];
    entry.resultNumber = s[first.vars];
  }
  frame.errorFlag = 1;
  // True although it failed: statements have run and the variables are written back, so running
  // the routine again would repeat their effects.
  return true;
}

}  // namespace

bool RunOnNumberStack(RunFrame& frame, RunDecodedCode& code) {
  TProg& p = *frame.program;
  // Calls on the number stack do not go through CallSubProgramHook, so a hook other than the plain
  // CallSubProgram would be passed over; the statement loop has to run then.
  if (Running || CurrentError.flag || LocalVarTable != &p.variables || CallSubProgramHook != CallSubProgram) return false;
  if (frame.errorFlag || frame.exitFlag || Stopping()) return false;
  const FuncListType* level = CurrentFunctionList();
  if (!level || level->serial == 0) return false;
  std::unique_ptr<NumberStackCode>& kept = code.numberStack;
  if (!kept || !Current(*kept, *level)) {
    kept = std::make_unique<NumberStackCode>();
    kept->level = level->serial;
    kept->levelTop = RunTopProgram;
    kept->top = TopVarTable;
    Builder b(*kept, *level);
    // A refusal is kept like a form, so a routine that cannot run here is not translated again
    // until Current finds a change.
    kept->usable = b.Build(p, RunState.routine);
    // Made while another routine was running: its decodings must be the ones kept.
    if (p.decoded.get() != &code) kept->usable = false;
  }
  if (!kept->usable || !TablesHold(*kept)) return false;
  return Run(*kept, frame);
}

}  // namespace kv
