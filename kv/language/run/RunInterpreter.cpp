#include "kv/language/run/RunInterpreter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunBaseCells.h"
#include "kv/language/run/RunExpressionCache.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunNativeStack.h"
#include "kv/language/run/RunNumberStack.h"
#include "kv/language/run/RunStatements.h"
#include "platform/DecimalText.h"

namespace kv {

namespace interpreting {

// Only a damaged jump lands outside the code; what it stood for is not read again once
// the statement executor has reported it, so one serves every routine.
RunInstruction OutsideStatement;

RunInstruction Outside(int32_t at) {
  RunInstruction in;
  in.position = at;  // ExecStatement reports it
  return in;
}

const RunInstruction& StatementAt(RunDecodedCode& code, const TProg& p, int32_t at, RunInstruction& outside) {
  if (code.statementAt.empty()) code.statementAt.assign(static_cast<size_t>(std::max(p.length, 0)) + 1, 0);
  if (at < 0 || static_cast<size_t>(at) >= code.statementAt.size()) return outside = Outside(at);
  int32_t& slot = code.statementAt[static_cast<size_t>(at)];
  if (slot == 0) {
    code.statements.push_back(DecodeStatement(code, p, at));
    slot = static_cast<int32_t>(code.statements.size());
  }
  return code.statements[static_cast<size_t>(slot - 1)];
}

// The statement at `at` behind `in`: the usual ways on are linked once found.
const RunInstruction& Follow(RunDecodedCode& code, const TProg& p, const RunInstruction& in, int32_t at,
                             RunInstruction& outside) {
  const RunInstruction** link = &in == &outside ? nullptr
                                : at == in.next  ? &in.nextLink
                                : at == in.target ? &in.targetLink
                                                  : nullptr;
  if (link && *link) return **link;
  const RunInstruction* found = &StatementAt(code, p, at, outside);
  // Markers do nothing: a link goes past them to the statement they stand before.
  for (int32_t hops = 0; link && found != &outside && found->op == kInNext && hops < 16; ++hops)
    found = &StatementAt(code, p, found->next, outside);
  if (link && found != &outside) *link = found;
  return *found;
}

// The expression of a decoded statement, read as ExecStatement reads it: an error's line
// is the one where reading stands behind the expression.
int32_t Evaluate(TProg& p, const RunInstruction& in, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  p.position = in.blobEnd;
  return EvaluateDecodedBlob(p, in.expression, in.at, in.size, text, number);
}

void AssignDecoded(TProg& p, const RunInstruction& in, KvVarType* table, bool append) {
  std::string text;
  double number = 0.0;
  const int32_t type = Evaluate(p, in, text, number);
  if (CurrentError.flag) return;
  StoreAssigned(table, in.variable, type, text, number, append);
}

// A statement of typed number operands; false when it failed.
bool ExecNumber(TProg& p, const RunInstruction& in, int32_t& at) {
  KvVarType& locals = p.variables;
  p.position = in.blobEnd;  // an error's line, as Evaluate leaves it
  double x = 0.0;
  if (!RunNumberForm(in.number, locals, x)) return false;
  at = in.next;
  switch (in.op) {
    case kInCondition:
      if (!IsTrue(x)) at = in.target;
      return true;
    case kInAssignLocal:
    case kInAssignTop:
      locals.entries[static_cast<size_t>(in.assigned.slot)].value.number = x;
      return true;
    case kInAppendLocal:
    case kInAppendTop: {
      double& n = locals.entries[static_cast<size_t>(in.assigned.slot)].value.number;
      const double total = platform::DecimalSum(n, x);
      if (!SumHolds(total)) return false;
      n = total;
      return true;
    }
    default:  // kInResult
      p.resultNumber = x;
      return true;
  }
}

// Where a CASE goes on with its selector's value; false after a run error, which stands
// where the statement executor would have raised it.
bool MatchCase(TProg& p, const RunCaseTable& t, int32_t type, const std::string& text, double number, int32_t& at) {
  const double rounded = type == kTypeNumber ? RoundHalfEven(number) : 0.0;
  for (size_t i = 0; i < t.labels.size(); ++i) {
    const RunCaseLabel& l = t.labels[i];
    if (l.label && l.valueKind != type) {
      p.position = t.records + static_cast<int32_t>(i + 1) * kCaseRecordBytes;
      SetCurrentErrorNumber(kErrWrongKind);
      return false;
    }
    if (!l.label || (type == kTypeNumber ? l.rounded == rounded : l.text == text)) {
      at = l.branch;
      return true;
    }
  }
  // Behind the table and its end mark.
  at = t.records + static_cast<int32_t>(t.labels.size()) * kCaseRecordBytes + 4;
  return true;
}

// False when the statement failed; `at` is where the routine goes on.
// Whether the tables the typed number statements were made for are the tables in use: the
// routine's own as the local table, and as the top table too for those that read it.
struct OwnTables {
  bool locals = false;
  bool top = false;
};

OwnTables OwnTablesOf(const TProg& p) { return {LocalVarTable == &p.variables, TopVarTable == &p.variables}; }

// The statements that evaluate an expression, or go to the statement executor.
bool ExecEvaluated(RunFrame& frame, TProg& p, const RunInstruction& in, int32_t& at) {
  std::string text;
  double number = 0.0;
  switch (in.op) {
    case kInCondition: {
      const int32_t type = Evaluate(p, in, text, number);
      if (CurrentError.flag) return false;
      if (type != kTypeNumber) {
        SetCurrentErrorNumber(kErrTextCondition);
        return false;
      }
      at = IsTrue(number) ? in.next : in.target;
      return true;
    }
    case kInAssignLocal:
    case kInAssignTop:
    case kInAppendLocal:
    case kInAppendTop: {
      const bool local = in.op == kInAssignLocal || in.op == kInAppendLocal;
      AssignDecoded(p, in, local ? LocalVarTable : &CurrentTopTable(), in.op == kInAppendLocal || in.op == kInAppendTop);
      at = in.next;
      return !CurrentError.flag;
    }
    case kInCall:
      Evaluate(p, in, text, number);
      at = in.next;
      return !CurrentError.flag;
    case kInCase: {
      const int32_t type = Evaluate(p, in, text, number);
      return !CurrentError.flag && MatchCase(p, *in.cases, type, text, number, at);
    }
    case kInResult: {
      const int32_t type = Evaluate(p, in, text, number);
      if (CurrentError.flag) return false;
      if (type == kTypeText) p.resultText = std::move(text);
      else p.resultNumber = number;
      at = in.next;
      return true;
    }
    default:
      p.position = in.position;
      ExecStatement(frame, kFrameEndOfBlock);
      // A GOTO, or one inside a CASE item the statement executor ran, goes on here at its
      // label, whichever blocks hold it.
      PendingGoto = -1;
      at = frame.state == kFrameEndOfRoutine ? -1 : p.position;
      return !frame.errorFlag;
  }
}

bool ExecDecoded(RunFrame& frame, TProg& p, const RunInstruction& in, OwnTables own, int32_t& at, int32_t& depth) {
  if (in.number.operands && own.locals && (!in.number.top || own.top)) return ExecNumber(p, in, at);
  if (in.cellWrite && own.locals && (!in.cellWrite->top || own.top)) return RunBaseCellWrite(p, *in.cellWrite, at);
  if (in.appendSlot >= 0 && own.locals && (!in.appendTop || own.top)) {
    AppendText(p.variables.entries[static_cast<size_t>(in.appendSlot)].value, in.appended);
    p.position = in.blobEnd;
    at = in.next;
    return true;
  }
  switch (in.op) {
    case kInNext:
      at = in.next;
      return true;
    case kInBegin:
      // Only a damaged file nests blocks this deep; it ends as the nesting executor did.
      if (++depth > kMaxBlockNesting) {
        p.position = in.next;
        SetCurrentErrorNumber(kErrCallsTooDeep);
        return false;
      }
      at = in.next;
      return true;
    case kInEnd:
      if (depth == 0) {
        at = -1;
        return true;
      }
      --depth;
      at = in.next;
      return true;
    case kInJump:
      at = in.target;
      ProgramRunning = 1;
      return true;
    default: {
      // A built-in function that reaches the main window or a file may leave its failure
      // listed: it is this statement's, as a command's is.
      const PendingErrorMark pending = MarkPendingErrors();
      const bool ok = ExecEvaluated(frame, p, in, at);
      TakePendingErrorsSince(pending);
      return ok && !CurrentError.flag;
    }
  }
}

void DecodedFailed(RunFrame& frame, TProg& p) {
  frame.errorFlag = 1;
  if (!RunState.errorLineSet) {
    RunState.errorLineSet = 1;
    RunState.errorLine = std::max(LineOfPosition(p, p.position - 1), -1);
  }
}

// Variables of a kFastSteps statement: numbers of the routine's own table, checked as it
// was decoded. A call leaves the table's entries where they are, but they are found
// again after one.
struct SlotAccess {
  const TProg& p;
  StepRead Get(const BlobLayout::Operand& o, double& x) const {
    x = p.variables.entries[static_cast<size_t>(o.index - 1)].value.number;
    return StepRead::kNumber;
  }
};

// The steps of a kFastSteps statement: 1 with the value, 0 after a run error, -1 when its
// calls no longer stand for what they were made from (the general road takes it).
// Kept out of the dispatch loop: inlined, the step loop crowds the loop's other statements
// (the addition loop ran some 15% slower for it).
[[gnu::noinline]] int32_t RunCalledSteps(TProg& p, const RunInstruction& in, double& number) {
  const BlobLayout& layout = ExpressionLayout(*in.expression);
  if (!StepCallsHold(layout)) return -1;
  return RunNumberSteps(layout.steps, SlotAccess{p}, number);
}

}  // namespace interpreting

using namespace interpreting;

const RunInstruction* DecodedStatement(RunDecodedCode& code, const TProg& p, int32_t at) {
  static RunInstruction outside;  // what stands outside is not handed out
  const RunInstruction* s = &StatementAt(code, p, at, outside);
  // A run of markers ends within the code: each moves on by one word.
  while (s != &outside && s->op == kInNext) s = &StatementAt(code, p, s->next, outside);
  return s == &outside ? nullptr : s;
}

// The body of the frame's routine.
void RunRoutine(RunFrame& frame) {
  TProg& p = *frame.program;
  // Under the debugger statements stop where they start, which only the block-by-block
  // executor follows as it always has.
  if (DebugMode) {
    const KeepLoopStart keep;
    ActiveLoopStart = -1;
    PendingGoto = -1;
    RunBlock(frame, kFrameEndOfRoutine);
    // Every block a GOTO left is closed; the routine goes on at its label.
    while (PendingGoto >= 0 && !Stopped(frame)) {
      PendingGoto = -1;
      frame.state = kFrameRunning;
      RunBlock(frame, kFrameEndOfRoutine);
    }
    PendingGoto = -1;
    return;
  }
  RunDecodedCode& code = p.decoded && p.decoded->stamp == p.codeStamp ? *p.decoded : DecodedCodeOf(p);
  if (p.position == 0 && RunOnNumberStack(frame, code)) return;
  struct Busy {
    int32_t& count;
    ~Busy() { --count; }
  } busy{++code.busy};
  int32_t at = p.position;
  int32_t depth = 0;
  RunInstruction& outside = OutsideStatement;
  try {
    const RunInstruction* in = nullptr;
    if (at == 0) {
      // Markers do nothing: every call begins at the statement they stand before.
      if (!code.first) code.first = DecodedStatement(code, p, 0);
      in = code.first ? code.first : &StatementAt(code, p, 0, outside);
    } else {
      in = &StatementAt(code, p, at, outside);
    }
    // Stop requests and a pending error are looked at before the first statement and
    // after every one that may have run code (calls, commands, EXIT, the jump that closes
    // a loop pass); the others cannot raise them. The tables the typed forms were made
    // for are looked at there too.
    OwnTables own;
    uint8_t have = 0;
    KvVarEntry* v = nullptr;
    // False when the routine ends here; `ran` when code may have run, so that the tables
    // are looked at again.
    const auto lookAround = [&](bool ran) {
      if (Stopped(frame)) {
        // Behind a statement that ran, the stop is its line's; else the next one's.
        if (UserStopRequested) NoteUserStop(p, ran && p.position > 0 ? p.position - 1 : at);
        return false;
      }
      if (CurrentError.flag) {
        p.position = at;
        ExecStatement(frame, kFrameEndOfBlock);
        return false;
      }
      if (ran) {
        own = OwnTablesOf(p);
        have = static_cast<uint8_t>((own.locals ? kNeedsLocals : 0) | (own.locals && own.top ? kNeedsTop : 0));
        v = p.variables.entries.data();
      }
      return true;
    };
    if (!lookAround(true)) return;
    for (;;) {
      const RunInstruction& i = *in;
      const RunInstruction* link;  // the statement at `at` when already linked
      const NumberForm& f = i.number;
      const auto write = [&](double x) {
        v[i.assigned.slot].value.number = x;
        at = i.next;
        link = i.nextLink;
      };
      // A sum past the real's range fails its statement; false then.
      const auto sum = [&](double x) {
        if (std::isfinite(x)) {
          write(x);
          return true;
        }
        p.position = i.blobEnd;
        SumOverflowed();
        DecodedFailed(frame, p);
        return false;
      };
      const auto branch = [&](bool truth) {
        at = truth ? i.next : i.target;
        link = truth ? i.nextLink : i.targetLink;
      };
      bool ran = true;
      // Statements that cannot ask the run to stop go straight on to the next one.
#define KV_NEXT                                          \
  {                                                      \
    in = link ? link : &Follow(code, p, i, at, outside); \
    continue;                                            \
  }
      switch (i.ready[have]) {
        case kFastBegin:
          if (++depth > kMaxBlockNesting) {
            // Only a damaged file nests blocks this deep; it ends as the nesting executor did.
            p.position = i.next;
            SetCurrentErrorNumber(kErrCallsTooDeep);
            DecodedFailed(frame, p);
            return;
          }
          at = i.next;
          link = i.nextLink;
          KV_NEXT;
        case kFastEnd:
          if (depth == 0) return;
          --depth;
          at = i.next;
          link = i.nextLink;
          KV_NEXT;
        case kFastJump:
          at = i.target;
          link = i.targetLink;
          ProgramRunning = 1;
          ran = false;
          break;
        case kFastJumpForward:
          at = i.target;
          link = i.targetLink;
          ProgramRunning = 1;
          KV_NEXT;
#define KV_TWO_OPERANDS(form, use)                                          \
  case form: {                                                              \
    const double a = OperandValue(f.left, v), b = OperandValue(f.right, v); \
    use;                                                                    \
    KV_NEXT;                                                                \
  }                                                                         \
  case form + 1: {                                                          \
    const double a = v[f.left.slot].value.number;                           \
    const double b = v[f.right.slot].value.number;                          \
    use;                                                                    \
    KV_NEXT;                                                                \
  }                                                                         \
  case form + 2: {                                                          \
    const double a = v[f.left.slot].value.number, b = f.right.number;      \
    use;                                                                    \
    KV_NEXT;                                                                \
  }
        KV_TWO_OPERANDS(kFastLess, branch(a < b))
        KV_TWO_OPERANDS(kFastGreater, branch(a > b))
        KV_TWO_OPERANDS(kFastLessEqual, branch(a <= b))
        KV_TWO_OPERANDS(kFastGreaterEqual, branch(a >= b))
        KV_TWO_OPERANDS(kFastEqual, branch(a == b))
        KV_TWO_OPERANDS(kFastNotEqual, branch(a != b))
        KV_TWO_OPERANDS(kFastSetSum, if (!sum(platform::DecimalSum(a, b))) return)
        KV_TWO_OPERANDS(kFastSetDifference, if (!sum(platform::DecimalDifference(a, b))) return)
#undef KV_TWO_OPERANDS
        case kFastSet:
          write(OperandValue(f.left, v));
          KV_NEXT;
        case kFastAddTo:
          if (!sum(platform::DecimalSum(v[i.assigned.slot].value.number, OperandValue(f.left, v)))) return;
          KV_NEXT;
        case kFastResult:
          p.resultNumber = OperandValue(f.left, v);
          at = i.next;
          link = i.nextLink;
          KV_NEXT;
        case kFastText: {
          TypedValue& t = v[i.appendSlot].value;
          if (i.appendReplace) SetValueText(t, i.appended);
          else AppendText(t, i.appended);
          at = i.next;
          link = i.nextLink;
          KV_NEXT;
        }
        case kFastSteps: {
          p.position = i.blobEnd;  // an error's line, as Evaluate leaves it
          double x = 0.0;
          const int32_t r = RunCalledSteps(p, i, x);
          if (r == 0) {
            DecodedFailed(frame, p);
            return;
          }
          ran = true;
          if (r > 0) {
            link = i.nextLink;
            at = i.next;
            if (i.op == kInCondition) branch(IsTrue(x));
            else if (i.op == kInResult) p.resultNumber = x;
            else if (i.op == kInAssignLocal || i.op == kInAssignTop)
              p.variables.entries[static_cast<size_t>(i.assigned.slot)].value.number = x;
            else {
              double& n = p.variables.entries[static_cast<size_t>(i.assigned.slot)].value.number;
              const double total = platform::DecimalSum(n, x);
              if (!SumHolds(total)) {
                DecodedFailed(frame, p);
                return;
              }
              n = total;
            }
            break;
          }
          [[fallthrough]];
        }
        default:
          if (!ExecDecoded(frame, p, i, own, at, depth)) {
            if (CurrentError.flag) DecodedFailed(frame, p);
            return;
          }
          if (at < 0) return;
          link = nullptr;
          if (i.quiet) KV_NEXT;
          ran = true;
          break;
      }
#undef KV_NEXT
      // Only statements that may run code, and the jump that closes a loop pass, come here.
      in = link ? link : &Follow(code, p, i, at, outside);
      if (!lookAround(ran)) return;
    }
  } catch (...) {
    // Whatever a statement throws is a run error of its line, like any other.
    SetStatementExceptionError();
    DecodedFailed(frame, p);
  }
}

}  // namespace kv
