#include "kv/language/RunInterpreter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunBaseCells.h"
#include "kv/language/RunEl.h"
#include "kv/language/RunExpressionCache.h"
#include "kv/language/RunMachine.h"
#include "kv/language/RunNativeStack.h"
#include "kv/language/RunNumberStack.h"
#include "kv/language/TProg.h"

namespace kv {

namespace {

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

struct KeepLoopStart {
  int32_t saved = ActiveLoopStart;
  ~KeepLoopStart() { ActiveLoopStart = saved; }
};

bool Stopped(const RunFrame& frame) { return frame.errorFlag || frame.exitFlag || RunStopRequested(); }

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
    v->value.number = append ? v->value.number + number : number;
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
    SetCurrentErrorNumberText(kErrCannotExecute, "cannot read buffer");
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

}  // namespace

int32_t ReadCodeWord(TProg& program) { return CodeWord(program); }

int32_t EvaluateCodeExpression(TProg& p, std::string& text, double& number) {
  text.clear();
  number = 0.0;
  const int32_t n = CodeWord(p);
  if (CurrentError.flag) return 0;
  if (n < 0 || n > p.length - p.position) {
    SetCurrentErrorNumberText(kErrCannotExecute, "cannot read buffer");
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
  if (!frame.errorFlag && !RunState.stopFlag && frame.state != kFrameEndOfRoutine) frame.state = saved;
}

namespace {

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

}  // namespace

void ExecStatement(RunFrame& frame, int32_t /*state*/) {
  TProg& p = *frame.program;
  const int32_t opPosition = p.position;
  int32_t opcode = CodeWord(p);
  if (DebugMode && !CurrentError.flag) DebugCheck(p, opcode, opPosition, frame);
  if (CurrentError.flag) frame.errorFlag = 1;
  if (!frame.errorFlag && !RunState.stopFlag && !ProgramClosing) {
    // A range or overflow in a statement is a run error of its line, like any other.
    try {
      ExecOpcode(frame, p, opcode);
    } catch (const RangeError& e) {
      SetCurrentError(e.what());
    } catch (const OverflowError& e) {
      SetCurrentError(e.what());
    }
  }
  if (CurrentError.flag) {
    frame.errorFlag = 1;
    if (!RunState.errorLineSet) {
      RunState.errorLineSet = 1;
      RunState.errorLine = std::max(LineOfPosition(p, p.position - 1), -1);
    }
  }
}

namespace {

// ---- the dispatch loop ----
// A routine's statements are decoded once under the code stamp and run in one loop:
// blocks and loops become jumps between code positions, each expression is found without
// a search, and the loop answers to stop requests before every statement. Anything else
// (commands, EXIT, CASE on variables, damaged code) is the statement executor's, on the
// same positions.

bool WordAt(const TProg& p, int32_t at, int32_t& v) {
  if (at < 0 || at > p.length - 4) return false;
  std::memcpy(&v, p.code.data() + at, 4);
  return true;
}

bool ExpressionAt(RunDecodedCode& code, const TProg& p, int32_t at, RunInstruction& in) {
  int32_t n = 0;
  if (!WordAt(p, at, n) || n < 0 || n > p.length - (at + 4)) return false;
  in.at = at + 4;
  in.size = n;
  in.blobEnd = at + 4 + n;
  in.expression = DecodeCodeBlob(code, p, in.at, n);
  return true;
}

// The table of a CASE whose labels are all constants, checked as the statement executor
// checks it; a label naming a variable, or a table it would refuse, keeps the CASE there.
bool DecodeCase(RunDecodedCode& code, const TProg& p, RunInstruction& d) {
  int32_t word = 0, table = 0, count = 0, kind = 0;
  if (!WordAt(p, d.blobEnd, word) || !WordAt(p, d.blobEnd + 4, table) || table < 0 || table > p.length ||
      !WordAt(p, table, count) || !WordAt(p, table + 4, kind) || count < 0 ||
      static_cast<int64_t>(count) * kCaseRecordBytes > p.length - (table + 8))
    return false;
  RunCaseTable t;
  t.records = table + 8;
  for (int32_t i = 0; i < count; ++i) {
    std::array<uint8_t, kCaseRecordBytes> bytes;
    std::memcpy(bytes.data(), p.code.data() + t.records + i * kCaseRecordBytes, kCaseRecordBytes);
    CaseRecord r = CaseRecordFromBytes(bytes);
    if (r.kind == 'L' || r.kind == 'G' || r.branch < 0 || r.branch > p.length) return false;
    RunCaseLabel& l = t.labels.emplace_back();
    l.label = r.kind != 0;
    l.valueKind = r.valueKind;
    l.rounded = RoundHalfEven(r.number);
    l.text = std::move(r.text);
    l.branch = r.branch;
  }
  d.cases = &code.cases.emplace_back(std::move(t));
  return true;
}

RunInstruction DecodeStatementForm(RunDecodedCode& code, const TProg& p, int32_t at) {
  RunInstruction in;
  in.position = at;
  in.op = kInStatement;
  int32_t opcode = 0;
  if (!WordAt(p, at, opcode)) return in;
  RunInstruction d = in;
  d.next = at + 4;
  int32_t word = 0;
  const auto jumpTarget = [&](int32_t where) {
    return WordAt(p, where, d.target) && d.target >= 0 && d.target <= p.length;
  };
  switch (opcode) {
    case kOpcNop:
    case kOpcBeforeIf:
    case kOpcBeforeElse:
    case kOpcEndIf:
    case kOpcWhile:
    case kOpcEndLoopBody:
    case kOpcEndCase:
      d.op = kInNext;
      return d;
    case kOpcBegin:
    case kOpcEnd:
      // With labels a GOTO may leave blocks or enter them: the blocks are not counted, and
      // only the routine's own END ends it.
      d.op = p.labels.count > 0 ? kInNext : opcode == kOpcBegin ? kInBegin : kInEnd;
      return d;
    case kOpcEndSub:
    case kOpcEndMain:
      d.op = kInEnd;
      return d;
    case kOpcJump:
      if (!jumpTarget(at + 4)) return in;
      d.op = kInJump;
      return d;
    case kOpcIf:
      if (!ExpressionAt(code, p, at + 4, d) || !WordAt(p, d.blobEnd, word) || !jumpTarget(d.blobEnd + 4)) return in;
      d.op = kInCondition;
      d.next = d.blobEnd + 8;
      return d;
    case kOpcWhileCondition:
      if (!ExpressionAt(code, p, at + 4, d) || !WordAt(p, d.blobEnd, word) || !jumpTarget(d.blobEnd + 4) ||
          !WordAt(p, d.blobEnd + 8, word))
        return in;
      d.op = kInCondition;
      d.next = d.blobEnd + 12;
      return d;
    case kOpcAssignLocal:
    case kOpcAssignTop:
    case kOpcAppendLocal:
    case kOpcAppendTop:
      if (!WordAt(p, at + 4, d.variable) || !ExpressionAt(code, p, at + 8, d)) return in;
      d.op = opcode == kOpcAssignLocal ? kInAssignLocal
             : opcode == kOpcAssignTop ? kInAssignTop
             : opcode == kOpcAppendLocal ? kInAppendLocal
                                          : kInAppendTop;
      d.next = d.blobEnd;
      return d;
    case kOpcCase:
      if (!ExpressionAt(code, p, at + 4, d) || !DecodeCase(code, p, d)) return in;
      d.op = kInCase;
      return d;
    case kOpcCall:
    case kOpcResult:
      if (!ExpressionAt(code, p, at + 4, d)) return in;
      d.op = opcode == kOpcCall ? kInCall : kInResult;
      d.next = d.blobEnd;
      return d;
    default:
      return in;
  }
}

// The typed form of a decoded number statement: its expression's operands, and the
// variable an assignment writes, checked once against the routine's own table.
void DecodeNumberForm(const TProg& p, RunInstruction& d) {
  const bool topIsLocals = TopVarTable == &p.variables;
  if (LocalVarTable != &p.variables || !NumberFormOf(d.expression, p.variables, topIsLocals, d.number)) return;
  if (d.op == kInCondition || d.op == kInResult) return;
  const bool top = d.op == kInAssignTop || d.op == kInAppendTop;
  const KvVarType& t = p.variables;
  const bool number = (!top || topIsLocals) && d.variable >= 1 && d.variable <= t.count &&
                      t.entries[static_cast<size_t>(d.variable - 1)].value.kind == kValueNumber;
  if (number) {
    d.assigned.slot = d.variable - 1;
    d.number.top = d.number.top || top;
  } else {
    d.number.operands = 0;
  }
}

// The typed form of a text statement that lengthens a text variable of the routine's own
// table by constant bytes, checked once as the number forms are.
void DecodeTextAppend(const TProg& p, RunInstruction& d) {
  const bool top = d.op == kInAssignTop || d.op == kInAppendTop;
  bool alone = d.op == kInAppendLocal || d.op == kInAppendTop;
  const KvVarType& t = p.variables;
  if (LocalVarTable != &p.variables) return;
  if (d.variable < 1 || d.variable > t.count || t.entries[static_cast<size_t>(d.variable - 1)].value.kind != kValueText)
    return;
  // The variable read must be the one written: in the main routine the two tables are one.
  bool readsTop = false;
  if (!TextAppendOf(d.expression, p.code.data() + d.at, alone, d.variable, readsTop, d.appended)) {
    // An assignment of a constant by itself.
    if (alone || !TextAppendOf(d.expression, p.code.data() + d.at, true, d.variable, readsTop, d.appended)) return;
    d.appendReplace = true;
  }
  if ((top || readsTop) && TopVarTable != &p.variables) return;
  d.appendSlot = d.variable - 1;
  d.appendTop = top || readsTop;
}

// Text bytes added to a text value, cut where a text ends as the evaluator and the store cut.
void AppendText(TypedValue& v, std::string_view more) {
  uint8_t* block = v.text.get();
  if (!block) {
    SetValueText(v, more);
    return;
  }
  const size_t had = block[0];
  const size_t n = std::min(had + more.size(), kShortTextMax);
  if (n > had) std::memcpy(block + 1 + had, more.data(), n - had);
  block[0] = static_cast<uint8_t>(n);
}

// The typed form of a number statement whose expression calls sub-programs: every
// variable it reads (and the one it writes) is a number variable of the routine's own table.
bool DecodeCalledSteps(const TProg& p, RunInstruction& d) {
  if (!d.expression || LocalVarTable != &p.variables) return false;
  const BlobLayout& l = ExpressionLayout(*d.expression);
  if (l.steps.empty() || l.calls.empty()) return false;
  const bool topIsLocals = TopVarTable == &p.variables;
  const KvVarType& t = p.variables;
  const auto isNumber = [&](int32_t index) {
    return index >= 1 && index <= t.count && t.entries[static_cast<size_t>(index - 1)].value.kind == kValueNumber;
  };
  bool top = false;
  for (const BlobLayout::Step& s : l.steps) {
    for (const BlobLayout::Operand* o : {&s.left, &s.right}) {
      if (o->kind == BlobLayout::kStepLength) return false;
      if (o->kind != BlobLayout::kStepLocal && o->kind != BlobLayout::kStepTop) continue;
      if (o->kind == BlobLayout::kStepTop && !topIsLocals) return false;
      top = top || o->kind == BlobLayout::kStepTop;
      if (!isNumber(o->index)) return false;
    }
  }
  if (d.op >= kInAssignLocal && d.op <= kInAppendTop) {
    const bool writesTop = d.op == kInAssignTop || d.op == kInAppendTop;
    if ((writesTop && !topIsLocals) || !isNumber(d.variable)) return false;
    top = top || writesTop;
    d.assigned.kind = NumberOperand::kNumber;
    d.assigned.slot = d.variable - 1;
  }
  d.needs = static_cast<uint8_t>(kNeedsLocals | (top ? kNeedsTop : 0));
  return true;
}

uint8_t FastNumberCode(const RunInstruction& d) {
  const NumberForm& f = d.number;
  if (f.sign == kOpMinus) return kFastNumber;
  if (d.op == kInCondition && f.operands == 2) {
    switch (f.code) {
      case kOpLess:
        return kFastLess;
      case kOpGreater:
        return kFastGreater;
      case kOpLessEqual:
        return kFastLessEqual;
      case kOpGreaterEqual:
        return kFastGreaterEqual;
      case kOpEqual:
        return kFastEqual;
      case kOpNotEqual:
        return kFastNotEqual;
      default:
        return kFastNumber;
    }
  }
  const bool assign = d.op == kInAssignLocal || d.op == kInAssignTop;
  if (assign && f.operands == 1) return kFastSet;
  if (assign && f.code == kOpPlus) return kFastSetSum;
  if (assign && f.code == kOpMinus) return kFastSetDifference;
  if ((d.op == kInAppendLocal || d.op == kInAppendTop) && f.operands == 1) return kFastAddTo;
  if (d.op == kInResult && f.operands == 1) return kFastResult;
  return kFastNumber;
}

// The form of two operands for their kinds.
uint8_t WithShape(uint8_t fast, const NumberForm& f) {
  if (fast < kFastLess || f.left.kind != NumberOperand::kNumber) return fast;
  if (f.right.kind == NumberOperand::kNumber) return static_cast<uint8_t>(fast + 1);
  if (f.right.kind == NumberOperand::kConstant) return static_cast<uint8_t>(fast + 2);
  return fast;
}

RunInstruction DecodeStatement(RunDecodedCode& code, const TProg& p, int32_t at) {
  RunInstruction d = DecodeStatementForm(code, p, at);
  if (d.op >= kInCondition && d.op <= kInResult && d.op != kInCall) DecodeNumberForm(p, d);
  if (d.op >= kInAssignLocal && d.op <= kInAppendTop && !d.number.operands) DecodeTextAppend(p, d);
  // Markers, blocks and expressions without calls run no code and fail only by returning
  // false: nothing they do can ask the run to stop.
  d.quiet = d.op == kInNext || d.op == kInBegin || d.op == kInEnd || d.number.operands || d.appendSlot >= 0;
  if (d.op == kInBegin) d.fast = kFastBegin;
  else if (d.op == kInEnd) d.fast = kFastEnd;
  else if (d.op == kInJump) d.fast = d.target > d.position ? kFastJumpForward : kFastJump;
  else if (d.number.operands) {
    d.fast = WithShape(FastNumberCode(d), d.number);
    d.needs = static_cast<uint8_t>(kNeedsLocals | (d.number.top ? kNeedsTop : 0));
  } else if (d.appendSlot >= 0) {
    d.fast = kFastText;
    d.needs = static_cast<uint8_t>(kNeedsLocals | (d.appendTop ? kNeedsTop : 0));
  } else if (d.op >= kInCondition && d.op <= kInResult && d.op != kInCall && DecodeCalledSteps(p, d)) {
    d.fast = kFastSteps;
  } else if (d.op == kInStatement) {
    d.cellWrite = DecodeBaseCellWrite(code, p, at);
    if (d.cellWrite) d.next = d.cellWrite->end;  // the statement behind it is linked once found
  }
  for (uint8_t have = 0; have < 4; ++have) d.ready[have] = (d.needs & ~have) ? uint8_t{kFastNone} : d.fast;
  return d;
}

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

}  // namespace

const RunInstruction* DecodedStatement(RunDecodedCode& code, const TProg& p, int32_t at) {
  static RunInstruction outside;  // what stands outside is not handed out
  const RunInstruction* s = &StatementAt(code, p, at, outside);
  // A run of markers ends within the code: each moves on by one word.
  while (s != &outside && s->op == kInNext) s = &StatementAt(code, p, s->next, outside);
  return s == &outside ? nullptr : s;
}

namespace {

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
    case kInAppendTop:
      locals.entries[static_cast<size_t>(in.assigned.slot)].value.number += x;
      return true;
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
    default:
      return ExecEvaluated(frame, p, in, at);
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

}  // namespace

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
      if (Stopped(frame)) return false;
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
        KV_TWO_OPERANDS(kFastSetSum, write(a + b))
        KV_TWO_OPERANDS(kFastSetDifference, write(a - b))
#undef KV_TWO_OPERANDS
        case kFastSet:
          write(OperandValue(f.left, v));
          KV_NEXT;
        case kFastAddTo:
          write(v[i.assigned.slot].value.number + OperandValue(f.left, v));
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
            else p.variables.entries[static_cast<size_t>(i.assigned.slot)].value.number += x;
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
  } catch (const RangeError& e) {
    // A range or overflow in a statement is a run error of its line, like any other.
    SetCurrentError(e.what());
    DecodedFailed(frame, p);
  } catch (const OverflowError& e) {
    SetCurrentError(e.what());
    DecodedFailed(frame, p);
  }
}

}  // namespace kv
