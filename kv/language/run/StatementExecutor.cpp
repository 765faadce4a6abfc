// The statement executor: one statement at the code position, blocks by recursion, and
// the debugger's stops; what the dispatch loop leaves to it.
#include "kv/language/run/RunStatements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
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
#include "kv/foundation/InterfaceTexts.h"
#include "platform/DecimalText.h"

namespace kv {

namespace interpreting {

// Blocks nest by recursion too; a code stream from a file may nest them without end.
bool NestedTooDeep() {
  if (!NativeStackLow()) return false;
  SetCurrentErrorNumber(kErrCallsTooDeep);
  return true;
}

// Where a GOTO went, while the blocks it left are closed one by one: each loop or CASE
// whose body holds the label goes on there, the others end. -1 when none.
int32_t PendingGoto = -1;

// The condition marker of the loop whose body the block executor is running, -1 outside
// one. A body a GOTO entered from outside ends in a jump back to another loop's condition:
// that end is passed over, and the jump starts its loop as the flat run does.
int32_t ActiveLoopStart = -1;

void Jump(TProg& p, int32_t target) {
  if (target < 0 || target > p.length) {
    SetCurrentErrorNumberText(kErrBadJump, std::to_string(target));
    return;
  }
  p.position = target;
}

// ---- debugging ----

int32_t LineOfPosition(const TProg& p, int32_t position) {
  return FindLineOfPosition(p, std::max(RunState.routine, 0), position, true);
}

void DebugCheck(TProg& p, int32_t& opcode, int32_t opPosition, const RunFrame& frame) {
  bool stop = opcode < 0;
  const int32_t code = std::abs(opcode);
  if (RunState.stepFlag && !stop) {
    const int32_t line = LineOfPosition(p, opPosition);
    const bool excluded = (code == kOpcEnd && frame.state == kFrameAfterIf) ||
                          (code == kOpcJump && frame.state == kFrameRunning) || code == kOpcEndLoopBody ||
                          code == kOpcIf;
    if (line > 0 && line != RunState.lastStoppedLine && !excluded &&
        (RunState.stepInto || RunState.callDepth <= RunState.stepDepth)) {
      stop = true;
      RunState.stepFlag = 0;
    }
  }
  if (!stop) return;
  if (opcode < 0) {
    opcode = code;
    std::memcpy(p.code.data() + opPosition, &opcode, 4);  // a breakpoint fires once
    CodeChanged(p);
  }
  const int32_t line = LineOfPosition(p, opPosition);
  RunState.lastStoppedLine = line;
  if (DebugStopHook) DebugStopHook(frame.caller ? frame.caller : &p, line);
}

// ---- statements ----

// The common case inline; anything unusual (an error pending, the end of the code) takes
// FetchInt32's road with its error.
[[gnu::always_inline]] inline int32_t CodeWord(TProg& program) {
  const int32_t at = program.position;
  if (!CurrentError.flag && at >= 0 && program.length <= program.capacity() && program.length - at >= 4) {
    int32_t v;
    std::memcpy(&v, program.code.data() + at, 4);
    program.position = at + 4;
    return v;
  }
  return FetchInt32(program);
}

// A condition and the word that follows it; false with the error set when it fails or
// gives a text.
bool ReadCondition(TProg& p, bool& truth) {
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  if (CurrentError.flag) return false;
  if (type != kTypeNumber) {
    SetCurrentErrorNumber(kErrTextCondition);
    return false;
  }
  CodeWord(p);  // 9
  truth = IsTrue(number);
  return true;
}

// Stores an evaluated value in variable n of the table, by := or APPEND.
void StoreAssigned(KvVarType* table, int32_t n, int32_t type, const std::string& text, double number, bool append) {
  KvVarEntry* v = table ? GetVarTableItem(*table, n) : nullptr;
  if (!v) {
    SetCurrentErrorNumberText(kErrBadVariable, std::to_string(n));
    return;
  }
  if (v->value.kind != type) {
    SetCurrentErrorNumberText(kErrValueKind, HeapStringText(v->name));
    return;
  }
  if (type == kTypeNumber) {
    const double value = append ? platform::DecimalSum(v->value.number, number) : number;
    if (append && !SumHolds(value)) return;
    v->value.number = value;
  } else if (append) {
    SetValueText(v->value, ValueText(v->value) + text);
  } else {
    SetValueText(v->value, text);
  }
}

void ExecAssign(TProg& p, KvVarType* table, bool append) {
  const int32_t n = CodeWord(p);
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  if (CurrentError.flag) return;
  StoreAssigned(table, n, type, text, number, append);
}

// `entered`: its condition marker was read already, by a jump into the loop.
void ExecWhile(RunFrame& frame, bool entered = false) {
  TProg& p = *frame.program;
  const int32_t savedState = frame.state;
  const KeepLoopStart keep;
  frame.state = kFrameInLoop;
  while (!Stopped(frame) && !CurrentError.flag) {
    ActiveLoopStart = entered ? p.position - 4 : p.position;
    if (!entered) {
      const int32_t markerPosition = p.position;
      int32_t marker = CodeWord(p);  // 26
      if (DebugMode) DebugCheck(p, marker, markerPosition, frame);
    }
    entered = false;
    bool truth = false;
    if (!ReadCondition(p, truth)) break;
    const int32_t exit = CodeWord(p);
    if (CurrentError.flag) break;
    if (!truth) {
      Jump(p, exit);
      break;
    }
    const int32_t bodyPosition = p.position;
    int32_t body = CodeWord(p);  // 27
    if (DebugMode) DebugCheck(p, body, bodyPosition, frame);
    RunBlock(frame, kFrameEndOfLoopBody);
    while (PendingGoto >= bodyPosition && PendingGoto < exit && !Stopped(frame)) {
      PendingGoto = -1;
      frame.state = kFrameInLoop;
      RunBlock(frame, kFrameEndOfLoopBody);
    }
    if (Stopped(frame) || CurrentError.flag) break;
    if (frame.state == kFrameEndOfRoutine) return;
    if (PendingGoto >= 0) break;
    frame.state = kFrameInLoop;
    CodeWord(p);  // 9
    const int32_t start = CodeWord(p);
    if (CurrentError.flag) break;
    Jump(p, start);
  }
  frame.state = savedState;
}

void ExecCase(RunFrame& frame) {
  TProg& p = *frame.program;
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  CodeWord(p);  // 9
  const int32_t table = CodeWord(p);
  if (CurrentError.flag) return;
  const int32_t items = p.position;
  Jump(p, table);
  const int32_t count = CodeWord(p);
  CodeWord(p);  // the selector's kind
  if (CurrentError.flag) return;
  if (count < 0 || static_cast<int64_t>(count) * kCaseRecordBytes > p.length - p.position) {
    SetCurrentErrorNumberText(kErrCannotExecute, ConfigurationSays("cannot read buffer", "буферът не може да се прочете"));
    return;
  }
  const int32_t records = p.position;
  const int32_t behind = records + count * kCaseRecordBytes;
  for (int32_t i = 0; i < count && !CurrentError.flag; ++i) {
    p.position = records + i * kCaseRecordBytes;
    const CaseRecord r = FetchCaseRecord(p);
    bool match = false;
    if (r.kind == 0) {
      match = true;
    } else {
      int32_t kind = r.valueKind;
      double n = r.number;
      std::string t = r.text;
      if (r.kind == 'L' || r.kind == 'G') {
        KvVarType* vars = r.kind == 'L' ? LocalVarTable : &CurrentTopTable();
        KvVarEntry* v = vars ? GetVarTableItem(*vars, r.variable) : nullptr;
        if (!v) {
          SetCurrentErrorNumberText(kErrBadVariable, std::to_string(r.variable));
          return;
        }
        kind = v->value.kind;
        n = v->value.number;
        t = ValueText(v->value);
      }
      if (kind != type) {
        SetCurrentErrorNumber(kErrWrongKind);
        return;
      }
      match = type == kTypeNumber ? RoundHalfEven(n) == RoundHalfEven(number) : t == text;
    }
    if (!match) continue;
    Jump(p, r.branch);
    if (CurrentError.flag) return;
    const int32_t savedState = frame.state;
    frame.state = kFrameInCase;
    RunBlock(frame, kFrameEndOfCase);
    while (PendingGoto >= items && PendingGoto < table && !Stopped(frame)) {
      PendingGoto = -1;
      frame.state = kFrameInCase;
      RunBlock(frame, kFrameEndOfCase);
    }
    if (!Stopped(frame) && frame.state != kFrameEndOfRoutine) frame.state = savedState;
    return;
  }
  // No label matched and there is no ELSE: on behind the table and its end mark.
  Jump(p, behind + 4);
}

// Whether the loop end just read jumps back to a loop other than the one running.
bool EndsAnotherLoop(const TProg& p) {
  const int32_t at = p.position;
  if (at < 0 || p.length > p.capacity() || p.length - at < 8) return false;
  int32_t jump = 0, start = 0;
  std::memcpy(&jump, p.code.data() + at, 4);
  std::memcpy(&start, p.code.data() + at + 4, 4);
  return jump == kOpcJump && start != ActiveLoopStart;
}

void ExecExit(RunFrame& frame) {
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(*frame.program, text, number);
  if (CurrentError.flag) return;
  if (type != kTypeNumber) {
    SetCurrentErrorNumber(kErrWrongKind);
    return;
  }
  if (number == 1) frame.exitFlag = 1;
  else if (number == 2) RunState.stopFlag = 1;
  else SetCurrentErrorNumberText(kErrBadExitCode, RealToText(number));
}

void ExecResult(TProg& p) {
  std::string text;
  double number = 0.0;
  const int32_t type = EvaluateCodeExpression(p, text, number);
  if (CurrentError.flag) return;
  if (type == kTypeText) p.resultText = std::move(text);
  else p.resultNumber = number;
}

}  // namespace interpreting

using namespace interpreting;

int32_t ReadCodeWord(TProg& program) { return CodeWord(program); }

int32_t EvaluateCodeExpression(TProg& p, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  const int32_t n = CodeWord(p);
  if (CurrentError.flag) return 0;
  if (n < 0 || n > p.length - p.position) {
    SetCurrentErrorNumberText(kErrCannotExecute, ConfigurationSays("cannot read buffer", "буферът не може да се прочете"));
    return 0;
  }
  const int32_t at = p.position;
  p.position += n;
  // The blob may call routines that run code of this same program; its position is kept
  // by them, so reading goes on behind the blob.
  return EvaluateCodeBlob(p, at, n, text, number);
}

void RunBlock(RunFrame& frame, int32_t state) {
  const int32_t saved = frame.state;
  while (frame.state != state && frame.state != kFrameEndOfRoutine && PendingGoto < 0 && !Stopped(frame)) {
    ExecStatement(frame, state);
    // The END of a block that a GOTO entered or left; only a BEGIN's own level ends there.
    if (frame.state == kFrameEndOfBlock && state != kFrameEndOfBlock) frame.state = saved;
  }
  if (UserStopRequested) {
    // The statement that would have run next is where the run stopped.
    NoteUserStop(*frame.program, frame.program->position);
    if (CurrentError.flag) frame.errorFlag = 1;
  }
  if (!frame.errorFlag && !RunState.stopFlag && frame.state != kFrameEndOfRoutine) frame.state = saved;
}

namespace interpreting {

void ExecOpcode(RunFrame& frame, TProg& p, int32_t opcode) {
  switch (opcode) {
    case kOpcNop:
    case kOpcBeforeIf:
    case kOpcBeforeElse:
      break;
    case kOpcEndSub:
    case kOpcEndMain:
      frame.state = kFrameEndOfRoutine;
      break;
    case kOpcEnd:
      frame.state = kFrameEndOfBlock;
      break;
    case kOpcCall: {
      std::string text;
      double number = 0.0;
      EvaluateCodeExpression(p, text, number);
      break;
    }
    case kOpcAssignLocal:
      ExecAssign(p, LocalVarTable, false);
      break;
    case kOpcAssignTop:
      ExecAssign(p, &CurrentTopTable(), false);
      break;
    case kOpcAppendLocal:
      ExecAssign(p, LocalVarTable, true);
      break;
    case kOpcAppendTop:
      ExecAssign(p, &CurrentTopTable(), true);
      break;
    case kOpcCommand:
      ExecRunCommand(p);
      break;
    case kOpcJump: {
      const int32_t target = CodeWord(p);
      if (!CurrentError.flag) Jump(p, target);
      ProgramRunning = 1;
      break;
    }
    case kOpcResult:
      ExecResult(p);
      break;
    case kOpcGoto: {
      const int32_t n = CodeWord(p);
      if (CurrentError.flag) break;
      if (n < 1 || n > p.labels.count || static_cast<size_t>(n) > p.labels.labels.size()) {
        SetCurrentErrorNumberText(kErrBadJump, std::to_string(n));
        break;
      }
      Jump(p, p.labels.labels[static_cast<size_t>(n - 1)].position);
      if (!CurrentError.flag) PendingGoto = p.position;
      break;
    }
    case kOpcBegin:
      if (NestedTooDeep()) break;
      RunBlock(frame, kFrameEndOfBlock);
      break;
    case kOpcEndIf:
      frame.state = kFrameAfterIf;
      break;
    case kOpcWhile:
      if (!NestedTooDeep()) ExecWhile(frame);
      break;
    case kOpcEndLoopBody:
      if (!EndsAnotherLoop(p)) frame.state = kFrameEndOfLoopBody;
      break;
    case kOpcWhileCondition:
      if (!NestedTooDeep()) ExecWhile(frame, true);
      break;
    case kOpcCase:
      if (!NestedTooDeep()) ExecCase(frame);
      break;
    case kOpcEndCase:
      frame.state = kFrameEndOfCase;
      break;
    case kOpcIf: {
      bool truth = false;
      if (!ReadCondition(p, truth)) break;
      const int32_t elsePosition = CodeWord(p);
      // The THEN part is the statement that follows; a false condition goes on at the
      // ELSE part (or the end of the IF).
      if (!CurrentError.flag && !truth) Jump(p, elsePosition);
      break;
    }
    case kOpcExit:
      ExecExit(frame);
      break;
    case kOpcGlobalCommand:
      ExecGlobalCommandWord(p);
      break;
    default:
      SetCurrentErrorNumberText(kErrUnknownOpcode, std::to_string(opcode));
      break;
  }
}

}  // namespace interpreting

using namespace interpreting;

[[gnu::cold]] void SetStatementExceptionError() {
  try {
    throw;
  } catch (const RangeError& e) {
    SetCurrentError(e.what());
  } catch (const OverflowError& e) {
    SetCurrentError(e.what());
  } catch (const std::bad_alloc&) {
    SetCurrentErrorNumber(kErrOutOfMemory);
  } catch (const std::exception& e) {
    SetCurrentErrorNumberText(kErrInternalFault, e.what());
  } catch (...) {
    SetCurrentErrorNumber(kErrInternalFault);
  }
}

void ExecStatement(RunFrame& frame, int32_t /*state*/) {
  TProg& p = *frame.program;
  const int32_t opPosition = p.position;
  int32_t opcode = CodeWord(p);
  if (DebugMode && !CurrentError.flag) DebugCheck(p, opcode, opPosition, frame);
  if (CurrentError.flag) frame.errorFlag = 1;
  if (!frame.errorFlag && !RunState.stopFlag && !ProgramClosing && !UserStopRequested) {
    // Whatever a statement throws is a run error of its line, like any other; so is what
    // a command it ran in the main window left listed.
    const PendingErrorMark pending = MarkPendingErrors();
    try {
      ExecOpcode(frame, p, opcode);
    } catch (...) {
      SetStatementExceptionError();
    }
    TakePendingErrorsSince(pending);
  }
  if (CurrentError.flag) {
    frame.errorFlag = 1;
    if (!RunState.errorLineSet) {
      RunState.errorLineSet = 1;
      RunState.errorLine = std::max(LineOfPosition(p, p.position - 1), -1);
    }
  }
}

}  // namespace kv
