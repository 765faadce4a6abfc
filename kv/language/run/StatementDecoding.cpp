// Statements decoded once under the code stamp into the forms the dispatch loop runs.
#include "kv/language/run/RunStatements.h"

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

namespace kv {

namespace interpreting {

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

}  // namespace interpreting

using namespace interpreting;


}  // namespace kv
