// BEGIN..END blocks, IF, WHILE and CASE with their jump placeholders, GOTO, RESULT and EXIT.
#include "kv/language/compiler/StatementCompilerState.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/elements/SmallTextBufObj.h"
#include "kv/language/programs/TProg.h"
#include "platform/Paths.h"

namespace kv {

namespace compiling {

// Closes an IF from CompileThen when no ELSE follows, or from CompileElse. The pending jumps must
// be patched before this call, so that they land on the opcode emitted here.
void EndIf() {
  EmitInt32(kOpcEndIf);
  PopControl();
  if (C->ifDepth == 0) return Fail(kErrControlLeft);
  --C->ifDepth;
}

// Compiles statements until CompileEnd sets kBlockEnded. Text left behind the END goes back in
// `rest`, which is how an ELSE after "BEGIN..END" reaches the enclosing IF.
void CompileBlock(std::string& rest) {
  EmitInt32(kOpcBegin);
  PushControl();
  C->state = kInBlock;
  C->open.push_back({CompileSourceLine, CompWord(2)});
  std::string pending = rest, statement;
  while (!Failed() && C->state != kBlockEnded) {
    if (!NextStatement(pending, statement)) return FailNotClosed();
    CompileStatement(statement);
    // CompileStatement leaves its unread text in `statement`; it has to be taken up before more
    // source is read.
    pending = statement;
  }
  C->open.pop_back();
  // Brings back the enclosing statement's state; otherwise an outer block would see kBlockEnded
  // and stop at the inner END.
  PopControl();
  rest = pending;
}

// Inside a block either END word closes the block. In a body, word 3 ends a sub-program and word 4
// the main program; the other pairing is a mismatch.
void CompileEnd(int word, std::string_view statement) {
  if (C->state == kInBlock) {
    // Should the source end with the program open, this block holds the END missing (an
    // END within it closed it early). In a sub-program the block is the main body read as
    // one of its blocks: the END missing is in the sub-program's body.
    if (word == 4 && C->endClosed.line == 0 && !C->open.empty())
      C->endClosed = CompileOwner == 0 ? C->open.back() : C->open.front();
    EmitInt32(kOpcEnd);
    C->state = kBlockEnded;
    return;
  }
  if (C->state != kBody) return Fail(kErrEndOutsideBlock, statement);
  --C->nesting;
  if (CompileOwner > 0 && word == 3) {
    EmitInt32(kOpcEndSub);
    // Taken after the closing opcode, so the length includes it, and before CompilingProgram goes
    // back to the top program.
    Program().length = Position();
    LocalVarTable = nullptr;
    C->state = kSubFinished;
    CompilingProgram = C->top;
    CompileOwner = 0;
  } else if (CompileOwner == 0 && word == 4) {
    EmitInt32(kOpcEndMain);
    C->state = kMainFinished;
    CompileOwner = -1;
  } else {
    Fail(kErrEndMismatch, statement);
  }
}

// Compiles the condition and a jump for the false case, then hands the THEN part back in `rest`.
// CompileThen and CompileElse continue the same IF and check C->state to keep that order.
void CompileIf(std::string& rest) {
  PushControl();
  C->state = kLibrariesOrCondition;
  ++C->ifDepth;
  EmitInt32(kOpcBeforeIf);
  if (!RestOrNext(rest)) return;
  std::string condition, thenPart;
  if (!SplitAtWord(rest, CompWord(12), condition, thenPart)) return Fail(kErrMisplaced, rest);
  EmitInt32(kOpcIf);
  int32_t type = 0;
  if (!EmitExpression(condition, type)) return;
  if (type != 1) return Fail(kErrConditionKind, condition);
  EmitInt32(kOpcJump);
  // The target is unknown until the THEN part is compiled; CompileThen patches it.
  C->pos1 = EmitPlaceholder(0);
  rest = thenPart;
}

void CompileThen(std::string& rest) {
  if (C->state != kLibrariesOrCondition) return Fail(kErrMisplaced, rest);
  C->state = kThenDone;
  std::string thenPart = rest, elsePart;
  std::string before, after;
  // The ELSE part is split off first, so that CompileOne gets the THEN statement alone.
  if (SplitAtWord(rest, CompWord(13), before, after)) {
    thenPart = before;
    elsePart = after;
  }
  // ifDepth already counts this IF, so the third IF open at once is the first that must use BEGIN
  // after THEN.
  if (C->ifDepth > 2 && !StartsWithWord(thenPart, CompWord(2))) return Fail(kErrNestedIf, "IF .. then BEGIN..END!!!");
  EmitInt32(kOpcBeforeElse);
  CompileOne(thenPart);
  if (Failed()) return;
  EmitInt32(kOpcJump);
  const int32_t at = Position();
  // Starts out pointing just behind itself: a placeholder at 100 holds 104, and the false jump is
  // patched to 104 too. Without an ELSE both paths therefore meet at the end of the IF.
  C->pos2 = EmitPlaceholder(at + 4);
  Patch(C->pos1, Position());
  // Text left by the THEN statement comes first, then an ELSE split off above. In both cases the
  // IF stays open; with neither it is closed here.
  if (!TrimText(thenPart).empty())
    rest = thenPart;
  else if (!elsePart.empty())
    rest = elsePart;
  else {
    rest.clear();
    EndIf();
  }
}

void CompileElse(std::string& rest) {
  if (C->state != kThenDone) return Fail(kErrMisplaced, rest);
  C->state = kElseDone;
  // Patched again so that a false condition lands where the ELSE statement starts, whatever was
  // emitted since CompileThen.
  Patch(C->pos1, Position());
  CompileOne(rest);
  if (Failed()) return;
  // Lets the THEN part's jump skip the ELSE statement.
  Patch(C->pos2, Position());
  if (!TrimText(rest).empty()) return Fail(kErrAfterElse, rest);
  EndIf();
}

void CompileWhile(std::string& rest) {
  PushControl();
  C->state = kWhileCondition;
  EmitInt32(kOpcWhile);
  // The loop returns to the condition opcode, not to kOpcWhile: with kOpcWhile at 200, pos2 is
  // 204.
  C->pos2 = Position();
  EmitInt32(kOpcWhileCondition);
  if (!RestOrNext(rest)) return;
  std::string condition, body;
  if (!SplitAtWord(rest, CompWord(19), condition, body)) return Fail(kErrDoWithoutWhile, rest);
  int32_t type = 0;
  if (!EmitExpression(condition, type)) return;
  if (type != 1) return Fail(kErrConditionKind, condition);
  EmitInt32(kOpcJump);
  C->pos1 = EmitPlaceholder(0);
  rest = body;
}

// Emits the body and a jump back to pos2, which is already known and needs no placeholder. The
// false jump is patched behind that jump, so it leaves the loop.
void CompileDo(std::string& rest) {
  if (C->state != kWhileCondition) return Fail(kErrDoWithoutWhile, rest);
  C->state = kLoopBody;
  EmitInt32(kOpcWhileBody);
  CompileOne(rest);
  if (Failed()) return;
  EmitInt32(kOpcEndLoopBody);
  EmitInt32(kOpcJump);
  EmitInt32(C->pos2);
  Patch(C->pos1, Position());
  if (!TrimText(rest).empty()) return Fail(kErrUnknownStatement, rest);
  PopControl();
}

// The code runs selector, jump, branches, table. The jump is needed because the table can be
// written only when all branches are known; FinishCaseTable patches it.
void CompileCase(std::string& rest) {
  PushControl();
  if (static_cast<int32_t>(C->cases.size()) >= kControlStackCapacity) {
    Fail(kErrNestedTooDeep);
    return;
  }
  C->cases.emplace_back();
  C->open.push_back({CompileSourceLine, CompWord(20)});
  C->state = kCaseSelector;
  EmitInt32(kOpcCase);
  if (!RestOrNext(rest)) return;
  std::string selector, items;
  if (!SplitAtWord(rest, CompWord(21), selector, items)) return Fail(kErrCase, rest);
  int32_t type = 0;
  if (!EmitExpression(selector, type)) return;
  C->cases.back().selectorType = type;
  EmitInt32(kOpcJump);
  C->pos1 = EmitPlaceholder(0);
  rest = items;
}

// One label of a CASE item.
bool CaseLabel(std::string_view text, CaseRecord& r) {
  // Tried in the order number, quoted text, variable. The label 5 gives kind 'I' with value kind
  // 1, 'A' gives 'I' with 2, and a variable keeps its scope letter and index.
  const std::string label = TrimText(text);
  double number = 0;
  char where = 0;
  int32_t index = 0, type = 0;
  if (ReadDecimalReal(label, number)) {
    r.kind = 'I';
    r.valueKind = 1;
    r.number = number;
  } else if (label.size() >= 2 && label.front() == '\'' && label.back() == '\'') {
    r.kind = 'I';
    r.valueKind = 2;
    r.text = CutText(label.substr(1, label.size() - 2));
  } else if (FindVariable(label, where, index, type)) {
    r.kind = where;
    r.variable = index;
    r.valueKind = type;
  } else {
    Fail(kErrCase, label);
    return false;
  }
  // Table entries carry the selector's kind, so a text label under a number selector is refused.
  if (r.valueKind != C->cases.back().selectorType) {
    Fail(kErrWrongType, label);
    return false;
  }
  return true;
}

// Records where the branch starts and ends it with a jump out of the CASE. An empty statement
// still gets an entry, with just that jump as its code.
void CompileCaseBranch(CaseRecord r, std::string& statement) {
  CaseTable& table = C->cases.back();
  if (static_cast<int32_t>(table.entries.size()) >= kCaseTableCapacity) return Fail(kErrCase, statement);
  r.branch = Position();
  if (!TrimText(statement).empty()) CompileOne(statement);
  if (Failed()) return;
  EmitInt32(kOpcJump);
  // C->cases.back() is fetched anew because a CASE nested in the statement grows C->cases, which
  // may move the element `table` refers to. Placeholder and entry are added together, as
  // FinishCaseTable pairs them by index.
  C->cases.back().endPlaceholders.push_back(EmitPlaceholder(0));
  C->cases.back().entries.push_back(std::move(r));
}

void FinishCaseTable() {
  CaseTable& table = C->cases.back();
  Patch(C->pos1, Position());
  const auto count = static_cast<int32_t>(table.entries.size());
  // The 8 bytes are the count and the selector kind. With 3 records at position 500, `after` is
  // 508 plus 3 times kCaseRecordBytes, where kOpcEndCase goes.
  const int32_t after = Position() + count * kCaseRecordBytes + 8;
  for (size_t i = 0; i < table.entries.size(); ++i) {
    table.entries[i].end = after;
    Patch(table.endPlaceholders[i], after);
  }
  EmitInt32(count);
  EmitInt32(table.selectorType);
  for (const CaseRecord& r : table.entries) {
    const auto bytes = CaseRecordBytes(r);
    EmitCode(bytes.data(), kCaseRecordBytes);
  }
  if (!Failed() && Position() != after) return Fail(kErrCaseTable);
  EmitInt32(kOpcEndCase);
  C->state = kCaseFinished;
}

// Reads items until END, each a label with its statement, an ELSE or the END itself. What a branch
// leaves unread becomes the next item.
void CompileOf(std::string& rest) {
  if (C->state != kCaseSelector) return Fail(kErrCase, rest);
  C->state = kCaseItems;
  std::string item = rest;
  const std::string elseWord = CompWord(13), endWord = CompWord(3);
  while (!Failed() && C->state != kCaseFinished) {
    if (TrimText(item).empty() && !ReadStatement(item)) return FailNotClosed();
    item = TrimText(item);
    AtLineOf(item);
    size_t at = std::string::npos;
    int kind = 0;  // 1 value, 2 ELSE, 3 end
    // Compares the text before each space, and the whole item, with the two words: "else x" gives
    // kind 2 with `at` 4.
    for (size_t i = 0; i <= item.size() && !kind; ++i) {
      if (i == item.size() || item[i] == ' ') {
        const std::string sofar = Upper(std::string_view(item).substr(0, i));
        if (sofar == elseWord) kind = 2;
        if (sofar == endWord) kind = 3;
        if (kind) at = i;
      }
    }
    if (!kind) {
      // Skips the colon of ":=" and requires a label before it: "1: x := 2" splits at index 1.
      const size_t colon = ScanOutside(item, [&](size_t i) {
        return i >= 1 && item[i] == ':' && (i + 1 >= item.size() || item[i + 1] != '=');
      });
      if (colon != std::string_view::npos) {
        kind = 1;
        at = colon;
      }
    }
    if (!kind) {
      // The program's END among the items: the CASE is the one left open.
      std::string after;
      if (FindCompCommandWord(FirstWord(item, after)) == 4) {
        C->endClosed = C->open.back();
        return FailNotClosed();
      }
      return Fail(kErrCase, item);
    }
    if (kind == 1) {
      CaseRecord r;
      if (!CaseLabel(std::string_view(item).substr(0, at), r)) return;
      std::string statement = TrimText(std::string_view(item).substr(at + 1));
      CompileCaseBranch(std::move(r), statement);
      item = statement;
    } else if (kind == 2) {
      std::string statement = TrimText(std::string_view(item).substr(at));
      if (statement.empty() && !ReadStatement(statement)) return Fail(kErrCase, item);
      // ELSE enters the table as a record without label values, in its place among the others.
      CaseRecord r;
      CompileCaseBranch(std::move(r), statement);
      item = statement;
    } else {
      FinishCaseTable();
      item = TrimText(std::string_view(item).substr(at));
    }
  }
  if (Failed()) return;
  // Undoes the three pushes of CompileCase.
  C->cases.pop_back();
  C->open.pop_back();
  PopControl();
  rest = item;
}

void CompileGoto(std::string& rest, std::string_view statement) {
  if (C->state == kLoopBody || C->state == kCaseItems) return Fail(kErrGotoInLoop, statement);
  // Labels are numbered from 1 and searched in upper case. The code holds the label's number, not
  // a position, and the label must already be in the current program's table.
  const int32_t n = FindLabel(Program().labels, Upper(rest));
  if (n <= 0) return Fail(kErrNoLabel, rest);
  EmitInt32(kOpcGoto);
  EmitInt32(n);
  rest.clear();
}

void CompileResult(std::string& rest) {
  EmitInt32(kOpcResult);
  int32_t type = 0;
  if (!EmitExpression(rest, type)) return;
  // The kinds must match exactly, number or text; no conversion is made.
  if (type != Program().resultKind) return Fail(kErrTypeMismatch, rest);
  rest.clear();
}

void CompileExit(std::string& rest) {
  EmitInt32(kOpcExit);
  if (!RestOrNext(rest)) return;
  int32_t type = 0;
  if (!EmitExpression(rest, type)) return;
  if (type != 1) return Fail(kErrNumberExpected, rest);
  rest.clear();
}

}  // namespace compiling

}  // namespace kv
