/*
 * Translates program text into the code bytes and tables of a TProg, in one pass with no syntax
 * tree. MainCompile reads the header and sections, and hands bodies to CompileBody, which feeds
 * statements from ReadStatement to CompileStatement. Each statement routine emits its code at once
 * and leaves the uncompiled remainder in its text argument, so "IF a THEN b" is worked off in
 * several calls. Jumps whose targets lie ahead are emitted as placeholders and patched later.
 * Everything works on the shared state behind C and on CompilingProgram; the first error is kept
 * and stops the loops.
 */
#include "kv/language/StatementCompiler.h"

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
#include "kv/language/ExpressionCompiler.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/SmallTextBufObj.h"
#include "kv/language/TProg.h"
#include "platform/Paths.h"

namespace kv {

// Nonzero makes CompileLibraries recompile a library that has a source file even when its compiled
// file is up to date. It has an effect only while CompileHook is set.
uint8_t CompileForceOption = 0;

namespace {

// Compile errors of the statement compiler.
enum : int32_t {
  // The values are message numbers, as the call GetErrorMessage(kErrNoSection) in DeclareVariables
  // shows, so renumbering an entry changes the text that is reported.
  kErrNoAppendVariable = 2,
  kErrAppendType = 5,
  kErrStringAtLineEnd = 8,
  kErrParentheses = 23,
  kErrHeader = 28,
  kErrUnknownStatement = 38,
  kErrNotEmptyOrSyntax = 41,
  kErrNestedIf = 48,
  kErrReferenceDeclared = 49,
  kErrProgramName = 50,
  kErrLabelLine = 51,
  kErrEmptySource = 53,
  kErrNoSection = 54,
  kErrNoLabel = 65,
  kErrSubHeader = 66,
  kErrUnknownName = 67,
  kErrBaseDesignator = 70,
  kErrTypeMismatch = 84,
  kErrEndOutsideBlock = 85,
  kErrEndMismatch = 87,
  kErrNestedSubProgram = 90,
  kErrNoArgument = 92,
  kErrWrongType = 93,
  kErrCaseTable = 99,
  kErrAfterElse = 100,
  kErrMisplaced = 101,
  kErrForwardLeft = 102,
  kErrDoWithoutWhile = 103,
  kErrGotoInLoop = 124,
  kErrCase = 130,
  kErrControlLeft = 131,
  kErrEmptyStatement = 132,
  kErrLibrary = 133,
  kErrMainName = 135,
  kErrExtraArguments = 138,
  kErrMissingArguments = 139,
};

// States of the compile.
enum : int32_t {
  // One variable holds these states for two purposes: the section a program or routine is in, and
  // the part of a control structure being compiled. PushControl saves the outer meaning before a
  // structure sets its own.
  kHeaderRead = 1,
  kVariables = 2,
  kBody = 3,
  kSubFinished = 4,
  kMainFinished = 5,
  kLabels = 6,
  // Shared by two places that cannot meet: the main program's library section, and an IF whose
  // THEN has not come yet. MainCompile tests for the first, CompileThen for the second.
  kLibrariesOrCondition = 8,
  // Set when THEN starts, before its statement is compiled; it is what CompileElse requires.
  // Nested structures save and restore it, so it holds again once the THEN statement is finished.
  kThenDone = 9,
  kElseDone = 10,
  kInBlock = 11,
  kBlockEnded = 13,
  // Ends the reading of a routine that has only a header so far. Its body must follow later under
  // the same name, or MainCompile reports the name left in `forwards`.
  kForward = 14,
  kWhileCondition = 15,
  kLoopBody = 16,
  kCaseSelector = 17,
  kCaseItems = 18,
  kCaseFinished = 19,
};

// Collects one open CASE until its END. The table is written behind the branches, so the records
// must wait here. `entries` and `endPlaceholders` grow together: the same index means the same
// branch.
struct CaseTable {
  int32_t selectorType = 0;
  std::vector<CaseRecord> entries;
  std::vector<int32_t> endPlaceholders;
};

// Everything one run of MainCompile needs. It lives on that call's stack, so a library compiled in
// the middle of another compile gets a fresh one and leaves the outer one untouched.
struct CompilerState {
  const std::string* text = nullptr;
  size_t pos = 0;
  int32_t state = 0;
  // 0 between routines, 1 inside a routine. The END of a body takes one off, so a finished main
  // program leaves -1, which MainCompile checks at the end.
  int32_t nesting = 0;
  // Counts the IFs that are open: CompileIf adds one and EndIf takes one off.
  int32_t ifDepth = 0;
  int32_t pos1 = 0;  // the pending ELSE, exit or table operand
  int32_t pos2 = 0;  // the pending end operand or the loop start
  // `states` and `positions` are pushed and popped in step, one entry per open control structure.
  // `forwards` holds the names of routines still waiting for their bodies.
  HardStack states, positions, forwards;
  // A stack of the open CASEs, the innermost last. A nested CASE can move the elements when it is
  // added, so a reference to one must not be used after a statement has been compiled.
  std::vector<CaseTable> cases;
  std::string sourceName;
  TProg* top = nullptr;
  // The reader runs ahead of the code (a condition is read together with the block after
  // it), so each statement read keeps its characters' source lines; code is noted at the
  // line its own piece of text came from.
  struct Read {
    // `lines` has one entry for each character of `text`, so the offset of a found piece is also
    // the index of its source line.
    std::string text;
    std::vector<int32_t> lines;
    size_t cursor = 0;  // pieces are compiled left to right
  };
  std::vector<Read> reads;
  // The line the reader has reached, counted from 1. It can be ahead of CompileSourceLine, which
  // follows the code being emitted.
  int32_t readLine = 1;
};

// The state of the running compile, null when none runs. MainCompile sets it and puts the previous
// value back on return.
CompilerState* C = nullptr;

// Internal errors, such as a full stack, stop the compile in the same way as errors in the source.
bool Failed() { return CompileError.flag || InternalError.flag; }
// Only the first error is kept. Callers can therefore report a general error after a failed call
// without covering the more exact one already set.
void Fail(int32_t n, std::string_view detail) {
  if (!Failed()) SetCompileErrorText(n, detail);
}
void Fail(int32_t n) {
  if (!Failed()) SetCompileError(n);
}

// The cast is needed because isalnum is undefined for negative values, which a plain char above
// 127 may have.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Notes the code compiled next at the source line `piece` was read from; the newest
// statement read that holds it as whole words wins.
void AtLineOf(std::string_view piece) {
  const std::string p = TrimText(piece);
  if (!C || p.empty()) return;
  const auto whole = [&](const std::string& text, size_t at) {
    const size_t end = at + p.size();
    // A side is checked only where the piece itself begins or ends with a name character. "A" is
    // thus not found inside "AB" or "X_A", while "(A" may follow a name directly, as in "F(A".
    return (at == 0 || !IsNameChar(p.front()) || !IsNameChar(text[at - 1])) &&
           (end == text.size() || !IsNameChar(p.back()) || !IsNameChar(text[end]));
  };
  // Goes from the newest statement to the oldest, since a condition can be read together with a
  // block whose statements are read after it. A piece that is not found leaves the line as it was.
  for (auto r = C->reads.rbegin(); r != C->reads.rend(); ++r) {
    for (size_t at = r->text.find(p, r->cursor); at != std::string::npos; at = r->text.find(p, at + 1)) {
      if (!whole(r->text, at)) continue;
      // The cursor stays at the start of the piece, not behind it, so a part of the same piece can
      // still be found. For "X = X + 1" the statement sets it to 0 and the expression "X + 1" then
      // moves it to 4.
      r->cursor = at;
      CompileSourceLine = r->lines[at];
      return;
    }
  }
}

std::string CompWord(int n) { return GetCommandWord(kCompWords, n); }

std::string Upper(std::string_view s) { return TextToUpper(TrimText(s)); }

// The program that receives code now: the routine being compiled, or the top program. Emitting,
// patching and declaring go through it, so CompilingProgram must be switched before any of these.
TProg& Program() { return *CompilingProgram; }
int32_t Position() { return CompilingProgram->position; }

// The length goes first, as four bytes, followed by the bytes themselves.
void EmitBlob(const std::string& blob) {
  EmitInt32(static_cast<int32_t>(blob.size()));
  EmitCode(blob.data(), static_cast<int32_t>(blob.size()));
}

// Compiles and emits an expression; `type` gets its result type.
bool EmitExpression(std::string_view text, int32_t& type) {
  std::string blob;
  type = 0;
  if (Failed()) return false;
  // Sets the source line before compiling, so an error in the expression is also reported at the
  // line the expression stands on.
  AtLineOf(text);
  // The expression is compiled into a separate blob first, because its length must be known before
  // its first byte is emitted.
  if (!CompileExpression(text, blob, type)) return false;
  EmitBlob(blob);
  return !Failed();
}

// The operand's place, to be filled in when its target is known.
int32_t EmitPlaceholder(int32_t value) {
  // The offset of the four operand bytes, not of the opcode before them; Patch expects this
  // offset. It counts within the current program, so it must be patched while that program is
  // still the one compiling.
  const int32_t at = Position();
  EmitInt32(value);
  return at;
}

void Patch(int32_t at, int32_t value) {
  TProg& p = Program();
  // An operand that would not lie wholly within the program's code is left alone.
  if (at >= 0 && at + 4 <= p.length) {
    std::memcpy(p.code.data() + at, &value, 4);
    // The bytes were written directly and not through the emit routines, so the change has to be
    // announced here.
    CodeChanged(p);
  }
}

void AddLineEntry(int32_t kind, int32_t first, int32_t last) {
  TProg& p = Program();
  // Line entries are kept only for a program compiled with debug. Once `lineCapacity` is reached,
  // further entries are dropped without an error, as the code does not depend on them.
  if (p.debug && static_cast<int32_t>(p.lineTable.size()) < p.lineCapacity)
    p.lineTable.push_back({CompileOwner, kind, CompileSourceLine, first, last});
}

// Saves the enclosing structure's state and its two open positions. Call it before changing any of
// the three, and match it with one PopControl when the structure is complete.
void PushControl() {
  PushHardStack(C->states, &C->state);
  const int32_t both[2] = {C->pos1, C->pos2};
  PushHardStack(C->positions, both);
}

void PopControl() {
  // An empty stack is tolerated: the state then stays as it is and both positions become 0.
  if (C->states.count > 0) PopHardStack(C->states, &C->state, true);
  int32_t both[2] = {0, 0};
  if (C->positions.count > 0) PopHardStack(C->positions, both, true);
  C->pos1 = both[0];
  C->pos2 = both[1];
}

// Scans `text` outside quoted texts and "{...}" comments; `at(i)` returns true to stop.
template <class At>
size_t ScanOutside(std::string_view text, At&& at) {
  CommentState cs;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool before = cs.InString() || cs.InComment();
    TrackCommentState(text[i], cs);
    // Looks at the state before and after the character, so the opening and closing quotes and
    // braces are left out as well as what they enclose.
    if (before || cs.InString() || cs.InComment()) continue;
    if (at(i)) return i;
  }
  return std::string_view::npos;
}

// Splits at the first `word` with a blank before it and a blank or the end after it,
// outside quotes; `after` starts with the word. False when there is none.
bool SplitAtWord(std::string_view text, std::string_view word, std::string& before, std::string& after) {
  const std::string upper = TextToUpper(text);
  // The word needs a blank before it, so one at the very start is never found. In "A THEN B" it is
  // found at 2, giving "A" and "THEN B"; the keyword is kept so that CompileStatement can dispatch
  // on it next.
  const size_t at = ScanOutside(text, [&](size_t i) {
    return i > 0 && text[i - 1] == ' ' && upper.compare(i, word.size(), word) == 0 &&
           (i + word.size() == text.size() || text[i + word.size()] == ' ');
  });
  if (at == std::string_view::npos) return false;
  before = TrimText(text.substr(0, at));
  after = TrimText(text.substr(at));
  return true;
}

// The first word up to a blank, "(" or "="; `rest` keeps the "(" or "=".
std::string FirstWord(std::string_view text, std::string& rest) {
  // ":" does not end the word, so "L1: X = 2" gives "L1:" and CompileStatement has to take the
  // colon off. A text with none of the three characters is all word, with an empty rest.
  const size_t end = text.find_first_of(" (=");
  rest = end == std::string_view::npos ? std::string() : TrimText(text.substr(end));
  return TextToUpper(text.substr(0, end));
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  std::string rest;
  return FirstWord(TrimText(text), rest) == word;
}

// Removes one pair of parentheses only when they enclose the whole text.
void StripEnclosing(std::string& text) {
  text = TrimText(text);
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return;
  int depth = 0;
  // Stops where the first parenthesis is closed. In "(1+2)*(3)" that is index 4 and not the last
  // index 8, so nothing is removed; "(1+2)" closes at its last index and becomes "1+2".
  const size_t close = ScanOutside(text, [&](size_t i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return true;
    return false;
  });
  if (close == text.size() - 1) text = TrimText(std::string_view(text).substr(1, text.size() - 2));
}

// Text left over from the last statement goes before new source text. In "END ELSE X", for
// example, the words after END have already been read and must not be lost.
bool NextStatement(std::string& pending, std::string& text) {
  if (!TrimText(pending).empty()) {
    text = TrimText(pending);
    pending.clear();
    return true;
  }
  pending.clear();
  return ReadStatement(text);
}

// The variable `name` of the current program (kind 'L') or of the top program ('G').
bool FindVariable(std::string_view name, char& where, int32_t& index, int32_t& type) {
  const std::string n = Upper(name);
  // The current program's own variables come first and hide those of the top program with the same
  // name. While the main program itself is compiled its variables are therefore reported as 'L',
  // not 'G'.
  KvVarType* local = &Program().variables;
  if ((index = FindVarIndex(*local, n)) > 0) {
    where = 'L';
    // Variable numbers start at 1, with 0 or less for not found, hence the index less one into the
    // entries.
    type = local->entries[static_cast<size_t>(index - 1)].value.kind;
    return true;
  }
  KvVarType& top = C->top->variables;
  // The comparison of addresses avoids a second search of the same table when the top program is
  // the current one.
  if (&top != local && (index = FindVarIndex(top, n)) > 0) {
    where = 'G';
    type = top.entries[static_cast<size_t>(index - 1)].value.kind;
    return true;
  }
  return false;
}

// True for a name in the current function list as well as for a routine of the top program.
bool IsCallable(std::string_view name) {
  const std::string n = Upper(name);
  return FindCurrentFunction(n) > 0 || FindSubProgram(C->top->subPrograms, n) > 0;
}

// A nested IF, WHILE or CASE whose parts arrived in the same text is compiled to its end,
// so that one statement of the enclosing structure is whole.
void CompileOne(std::string& text) {
  // The depth on entry tells when the statement is whole. "IF A THEN B" leaves "THEN B" after the
  // first call with one structure more on the stack; the second call closes it, and the depth is
  // back where it was.
  const int32_t depth = C->states.count;
  CompileStatement(text);
  while (!Failed() && C->states.count > depth && !TrimText(text).empty()) CompileStatement(text);
}

// Closes an IF after its THEN part or its ELSE part. The jumps must be patched before this call,
// because PopControl replaces pos1 and pos2 with those of the enclosing structure.
void EndIf() {
  EmitInt32(kOpcEndIf);
  PopControl();
  if (C->ifDepth == 0) return Fail(kErrControlLeft);
  --C->ifDepth;
}

// Reads the next statement when the keyword stood alone.
bool RestOrNext(std::string& rest) {
  // ReadStatement ends a statement right after words such as IF, WHILE and CASE, so what belongs
  // to them usually has to be read here.
  if (!TrimText(rest).empty()) return true;
  if (ReadStatement(rest)) return true;
  Fail(kErrEndMismatch, "");
  return false;
}

// Compiles statements until their END and returns in `rest` whatever followed that END, such as an
// ELSE of the enclosing IF. Each nested structure restores kInBlock when it is done, so only the
// END of this block can stop the loop.
void CompileBlock(std::string& rest) {
  EmitInt32(kOpcBegin);
  PushControl();
  C->state = kInBlock;
  std::string pending = rest, statement;
  while (!Failed() && C->state != kBlockEnded) {
    // The source ended, or a statement could not be read, before the block was closed. If the
    // reader has already set an error, that one stands.
    if (!NextStatement(pending, statement)) return Fail(kErrEndMismatch, CompWord(2));
    CompileStatement(statement);
    pending = statement;
  }
  PopControl();
  rest = pending;
}

void CompileEnd(int word, std::string_view statement) {
  // Within a block, END closes the block only; the routine or main program stays open.
  if (C->state == kInBlock) {
    EmitInt32(kOpcEnd);
    C->state = kBlockEnded;
    return;
  }
  // An END is valid only directly in a body here, so a body cannot be closed while an IF, WHILE or
  // CASE around the END is unfinished.
  if (C->state != kBody) return Fail(kErrEndOutsideBlock, statement);
  --C->nesting;
  if (CompileOwner > 0 && word == 3) {
    EmitInt32(kOpcEndSub);
    // The length must be taken before CompilingProgram changes, as both Program() and Position()
    // refer to the routine only until then.
    Program().length = Position();
    LocalVarTable = nullptr;
    C->state = kSubFinished;
    CompilingProgram = C->top;
    CompileOwner = 0;
  } else if (CompileOwner == 0 && word == 4) {
    EmitInt32(kOpcEndMain);
    C->state = kMainFinished;
    // -1 marks that no program is open any more: 0 stands for the main program and higher numbers
    // for routines.
    CompileOwner = -1;
  } else {
    Fail(kErrEndMismatch, statement);
  }
}

// Compiles only up to the condition and returns "THEN ..." as the remainder. The structure stays
// open on the control stack for CompileThen, which finds the condition's jump operand in pos1.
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
  // A condition must be a number; type 1 is number and 2 is text throughout this compiler.
  if (type != 1) return Fail(kErrWrongType, condition);
  EmitInt32(kOpcJump);
  // The target for a false condition is unknown until the THEN part has been compiled; CompileThen
  // fills it in.
  C->pos1 = EmitPlaceholder(0);
  rest = thenPart;
}

void CompileThen(std::string& rest) {
  if (C->state != kLibrariesOrCondition) return Fail(kErrMisplaced, rest);
  C->state = kThenDone;
  std::string thenPart = rest, elsePart;
  std::string before, after;
  // The first ELSE in the text is taken by this IF, not by one nested in its THEN part. In "IF A
  // THEN IF B THEN X ELSE Y" the Y runs when A is false; a BEGIN..END is needed to give it to the
  // inner IF.
  if (SplitAtWord(rest, CompWord(13), before, after)) {
    thenPart = before;
    elsePart = after;
  }
  // The depth already counts this IF, so two levels may have a plain statement after THEN and from
  // the third on a block is required.
  if (C->ifDepth > 2 && !StartsWithWord(thenPart, CompWord(2))) return Fail(kErrNestedIf, "IF .. then BEGIN..END!!!");
  EmitInt32(kOpcBeforeElse);
  CompileOne(thenPart);
  if (Failed()) return;
  EmitInt32(kOpcJump);
  const int32_t at = Position();
  // The jump over the ELSE part points at first to the place right behind itself, so without an
  // ELSE it does nothing. With its operand at 120 the value is 124; CompileElse replaces it.
  C->pos2 = EmitPlaceholder(at + 4);
  // A false condition lands behind the jump just emitted, which is where an ELSE part or the end
  // of the IF begins.
  Patch(C->pos1, Position());
  // An ELSE can arrive in two ways: left over behind the END of a block, or split off above. With
  // neither, the IF has no ELSE and is closed at once.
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
  // Both targets must be set before EndIf restores the outer positions: pos1 to the start of this
  // part, and pos2 to the place behind it, so that a THEN part skips it.
  Patch(C->pos1, Position());
  CompileOne(rest);
  if (Failed()) return;
  Patch(C->pos2, Position());
  if (!TrimText(rest).empty()) return Fail(kErrAfterElse, rest);
  EndIf();
}

void CompileWhile(std::string& rest) {
  PushControl();
  C->state = kWhileCondition;
  EmitInt32(kOpcWhile);
  // Taken after kOpcWhile, so each new round starts at the condition and does not run the loop's
  // opening again. With kOpcWhile at 100, the jump back goes to 104.
  C->pos2 = Position();
  EmitInt32(kOpcWhileCondition);
  if (!RestOrNext(rest)) return;
  std::string condition, body;
  if (!SplitAtWord(rest, CompWord(19), condition, body)) return Fail(kErrDoWithoutWhile, rest);
  int32_t type = 0;
  if (!EmitExpression(condition, type)) return;
  if (type != 1) return Fail(kErrWrongType, condition);
  EmitInt32(kOpcJump);
  // The exit of the loop, patched by CompileDo once the body and the jump back are in place.
  C->pos1 = EmitPlaceholder(0);
  rest = body;
}

void CompileDo(std::string& rest) {
  if (C->state != kWhileCondition) return Fail(kErrDoWithoutWhile, rest);
  C->state = kLoopBody;
  EmitInt32(kOpcWhileBody);
  CompileOne(rest);
  if (Failed()) return;
  EmitInt32(kOpcEndLoopBody);
  EmitInt32(kOpcJump);
  // The jump back needs no placeholder, since the start of the condition is already known. The
  // exit is patched only after this operand, so that leaving the loop skips the jump.
  EmitInt32(C->pos2);
  Patch(C->pos1, Position());
  // Nothing may follow a loop body within the same statement, not even text left behind the END of
  // its block.
  if (!TrimText(rest).empty()) return Fail(kErrUnknownStatement, rest);
  PopControl();
}

void CompileCase(std::string& rest) {
  PushControl();
  // A nested CASE adds its own table, so their number is limited like the other control
  // structures. Reaching the limit is an internal error and not an error of the source.
  if (static_cast<int32_t>(C->cases.size()) >= kControlStackCapacity) {
    SetInternalError("stack full");
    return;
  }
  C->cases.emplace_back();
  C->state = kCaseSelector;
  EmitInt32(kOpcCase);
  if (!RestOrNext(rest)) return;
  std::string selector, items;
  if (!SplitAtWord(rest, CompWord(21), selector, items)) return Fail(kErrCase, rest);
  int32_t type = 0;
  if (!EmitExpression(selector, type)) return;
  // The type has to be stored before the first label is compiled, as CaseLabel compares every
  // label with it.
  C->cases.back().selectorType = type;
  EmitInt32(kOpcJump);
  // The selector is followed by a jump to the table, which comes after all branches;
  // FinishCaseTable fills in its place.
  C->pos1 = EmitPlaceholder(0);
  rest = items;
}

// One label of a CASE item.
bool CaseLabel(std::string_view text, CaseRecord& r) {
  const std::string label = TrimText(text);
  double number = 0;
  char where = 0;
  int32_t index = 0, type = 0;
  // The order decides: a number first, then a quoted text, then a variable. Kind 'I' keeps the
  // value itself in the record, while 'L' and 'G' keep the number of a variable of the current or
  // the top program.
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
  // A label must have the type of the selector, so a text label under a number selector fails here
  // at compile time.
  if (r.valueKind != C->cases.back().selectorType) {
    Fail(kErrWrongType, label);
    return false;
  }
  return true;
}

void CompileCaseBranch(CaseRecord r, std::string& statement) {
  CaseTable& table = C->cases.back();
  if (static_cast<int32_t>(table.entries.size()) >= kCaseTableCapacity) return Fail(kErrCase, statement);
  // The record keeps where the branch's code begins. An empty statement is allowed and leaves only
  // the jump to the end.
  r.branch = Position();
  if (!TrimText(statement).empty()) CompileOne(statement);
  if (Failed()) return;
  EmitInt32(kOpcJump);
  // The table is looked up anew because a CASE within the statement may have moved the elements of
  // `cases`, leaving the reference above invalid. The record is added only now, together with its
  // placeholder, which keeps both lists the same length.
  C->cases.back().endPlaceholders.push_back(EmitPlaceholder(0));
  C->cases.back().entries.push_back(std::move(r));
}

// Writes the table after the last branch: the count, the selector type, then the records. All
// targets are worked out before anything is emitted, since the records themselves hold the end
// position.
void FinishCaseTable() {
  CaseTable& table = C->cases.back();
  Patch(C->pos1, Position());
  const auto count = static_cast<int32_t>(table.entries.size());
  // The 8 is for the count and the selector type, four bytes each. A table of three records at 400
  // thus ends at 408 + 3 * kCaseRecordBytes, where kOpcEndCase stands and all branches continue.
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
  // Checks that the records took exactly the space reckoned for them; otherwise the jumps just
  // patched would not meet kOpcEndCase.
  if (!Failed() && Position() != after) return Fail(kErrCaseTable);
  EmitInt32(kOpcEndCase);
  C->state = kCaseFinished;
}

// Works through the items up to END in a single call, unlike IF and WHILE, and gives back the text
// behind the END. CompileCase must have left the selector state.
void CompileOf(std::string& rest) {
  if (C->state != kCaseSelector) return Fail(kErrCase, rest);
  C->state = kCaseItems;
  std::string item = rest;
  const std::string elseWord = CompWord(13), endWord = CompWord(3);
  while (!Failed() && C->state != kCaseFinished) {
    // What is left of the last item is used before the next statement is read, so an END or ELSE
    // behind a block is not skipped.
    if (TrimText(item).empty() && !ReadStatement(item)) return Fail(kErrCase, rest);
    item = TrimText(item);
    AtLineOf(item);
    size_t at = std::string::npos;
    int kind = 0;  // 1 value, 2 ELSE, 3 end
    for (size_t i = 0; i <= item.size() && !kind; ++i) {
      // ELSE and END are looked for before a colon, so that an ELSE whose statement contains a
      // colon is not taken for a label.
      if (i == item.size() || item[i] == ' ') {
        const std::string sofar = Upper(std::string_view(item).substr(0, i));
        if (sofar == elseWord) kind = 2;
        if (sofar == endWord) kind = 3;
        if (kind) at = i;
      }
    }
    if (!kind) {
      const size_t colon = ScanOutside(item, [&](size_t i) {
        // ":=" is an assignment and does not end a label, and colons in quotes do not count.
        // "'A:B': X := 1" is therefore cut at the colon after the closing quote.
        return i >= 1 && item[i] == ':' && (i + 1 >= item.size() || item[i + 1] != '=');
      });
      if (colon != std::string_view::npos) {
        kind = 1;
        at = colon;
      }
    }
    if (!kind) return Fail(kErrCase, item);
    if (kind == 1) {
      CaseRecord r;
      if (!CaseLabel(std::string_view(item).substr(0, at), r)) return;
      std::string statement = TrimText(std::string_view(item).substr(at + 1));
      CompileCaseBranch(std::move(r), statement);
      item = statement;
    } else if (kind == 2) {
      std::string statement = TrimText(std::string_view(item).substr(at));
      if (statement.empty() && !ReadStatement(statement)) return Fail(kErrCase, item);
      // ELSE gets a record too, with its branch and end set but the label fields left at their
      // defaults.
      CaseRecord r;
      CompileCaseBranch(std::move(r), statement);
      item = statement;
    } else {
      FinishCaseTable();
      item = TrimText(std::string_view(item).substr(at));
    }
  }
  if (Failed()) return;
  // The table goes before the control state, and both only on success. After an error they may
  // stay behind, as the compile ends anyway and the state is discarded.
  C->cases.pop_back();
  PopControl();
  rest = item;
}

void CompileGoto(std::string& rest, std::string_view statement) {
  if (C->state == kLoopBody || C->state == kCaseItems) return Fail(kErrGotoInLoop, statement);
  // The code holds the label's number, not its position, so a GOTO may stand before the label it
  // names. The label must already be declared in the current program, though.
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
  // The value must have the kind given in the header. A program declared without a result has kind
  // 0, which neither number nor text matches.
  if (type != Program().resultKind) return Fail(kErrTypeMismatch, rest);
  rest.clear();
}

void CompileExit(std::string& rest) {
  EmitInt32(kOpcExit);
  if (!RestOrNext(rest)) return;
  int32_t type = 0;
  if (!EmitExpression(rest, type)) return;
  if (type != 1) return Fail(kErrWrongType, rest);
  rest.clear();
}

// Compiles arguments of the kinds in `signature` off `text`.
void CompileSignature(std::string_view signature, std::string& text) {
  // Each letter takes one argument off the text: N asks for a number, any other letter for a text.
  // Too few arguments and text left at the end are both errors, so "NT" means exactly two.
  for (char kind : signature) {
    if (Failed()) return;
    if (TrimText(text).empty()) return Fail(kErrMissingArguments, signature);
    if (!CompileArgument(text, kind == 'N' ? 1 : 2)) return;
  }
  if (!Failed() && !TrimText(text).empty()) Fail(kErrExtraArguments, text);
}

void CompileGlobalCommand(std::string& rest) {
  EmitInt32(kOpcGlobalCommand);
  if (!RestOrNext(rest)) return;
  StripEnclosing(rest);
  CompileSignature("NT", rest);
  rest.clear();
}

void CompileAppend(std::string& rest) {
  std::string text = rest, name;
  StripEnclosing(text);
  // Only the variable's name is cut off; all that follows the first comma is compiled as one
  // expression.
  if (!CutArgument(text, name)) return;
  char where = 0;
  int32_t index = 0, type = 0;
  if (!FindVariable(name, where, index, type)) return Fail(kErrNoAppendVariable, name);
  EmitInt32(where == 'L' ? kOpcAppendLocal : kOpcAppendTop);
  EmitInt32(index);
  int32_t valueType = 0;
  if (!EmitExpression(text, valueType)) return;
  if (valueType != type) return Fail(kErrAppendType, name);
  rest.clear();
}

void CompileAssignmentOrCall(std::string& text) {
  const std::string t = TrimText(text);
  // Starts at 1 so that the name has at least one character. A colon ends it only when "="
  // follows; a text with no end at all, such as a lone "X", is no statement.
  size_t i = 1;
  char stop = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ' ' || c == '=' || c == '(' || (c == ':' && i + 1 < t.size() && t[i + 1] == '=')) {
      stop = c;
      break;
    }
  }
  const bool hasParen = t.find('(') != std::string::npos;
  // The whole text, name included, is compiled as an expression; the opcode before it marks it as
  // a statement of its own.
  auto call = [&] {
    EmitInt32(kOpcCall);
    int32_t type = 0;
    EmitExpression(t, type);
    text.clear();
  };
  if (stop == 0) return Fail(kErrUnknownStatement, t);
  const std::string name = t.substr(0, i);
  // With "(" directly behind the name, a routine goes before a variable. A name that is neither is
  // also compiled as a call, which leaves the error to the expression compiler.
  if (stop == '(') {
    if (IsCallable(name)) return call();
    char where = 0;
    int32_t index = 0, type = 0;
    if (!FindVariable(name, where, index, type)) return call();
  }
  std::string value = TrimText(std::string_view(t).substr(i));
  // Both "X = 5" and "X := 5" end up as "5". The sign may also be absent: "X 5" assigns 5.
  if (!value.empty() && value[0] == '=') value = TrimText(std::string_view(value).substr(1));
  if (value.size() >= 2 && value[0] == ':' && value[1] == '=') value = TrimText(std::string_view(value).substr(2));
  char where = 0;
  int32_t index = 0, type = 0;
  if (FindVariable(name, where, index, type)) {
    EmitInt32(where == 'L' ? kOpcAssignLocal : kOpcAssignTop);
    EmitInt32(index);
    int32_t valueType = 0;
    if (!EmitExpression(value, valueType)) return;
    if (valueType != type) return Fail(kErrTypeMismatch, value);
    text.clear();
    return;
  }
  // Reached by a call with a blank before the parenthesis, such as "MYSUB (1)", where the scan
  // stopped at the blank. In this form a variable of the same name goes first.
  if (IsCallable(name) && hasParen) return call();
  Fail(kErrUnknownName, name);
}

// SETCELL [designator](row, column) := value.
void CompileSetCell(std::string text) {
  EmitInt32(kOpcCommand);
  // The number of this command among the base words; CompileCommandCall sends it here because its
  // form does not fit an argument signature.
  EmitInt32(6);
  const size_t open = text.find('(');
  if (open == std::string::npos) return Fail(kErrNotEmptyOrSyntax, text);
  const std::string designator = TrimText(std::string_view(text).substr(0, open));
  std::string rest = TrimText(std::string_view(text).substr(open));
  int32_t kind = 0, index = 0;
  std::string name;
  // The designator kinds are 0 for none, 1 for a plain file name, 2 and 3 for a variable of the
  // current or top program, and 4 for a quoted name. Only the data belonging to the kind is
  // emitted after it.
  if (designator.empty()) {
    kind = 0;
  } else if (designator[0] == '@') {
    const std::string d = TrimText(std::string_view(designator).substr(1));
    char where = 0;
    int32_t type = 0;
    if (d.size() >= 2 && d.front() == '\'' && d.back() == '\'') {
      kind = 4;
      name = CutText(d.substr(1, d.size() - 2));
    } else if (FindVariable(d, where, index, type)) {
      kind = where == 'L' ? 2 : 3;
    } else {
      return Fail(kErrBaseDesignator, designator);
    }
  } else if (IsPlainName(designator)) {
    kind = 1;
    name = CutText(EnsureBsfExtension(designator));
  } else {
    return Fail(kErrBaseDesignator, designator);
  }
  EmitInt32(kind);
  if (kind == 1 || kind == 4) {
    // Names are emitted with a single length byte in front, so they must not exceed 255
    // characters; both have gone through CutText.
    const auto length = static_cast<uint8_t>(name.size());
    EmitCode(&length, 1);
    EmitCode(name.data(), static_cast<int32_t>(name.size()));
  } else if (kind == 2 || kind == 3) {
    EmitInt32(index);
  }
  EmitInt32(2);
  // Drops the opening parenthesis. From "1,2) := 5" the first argument takes "1" and the second
  // "2", leaving ") := 5": CutTop keeps a closing parenthesis it did not see opened.
  rest = TrimText(std::string_view(rest).substr(1));
  if (!CompileArgument(rest, 1) || !CompileArgument(rest, 1)) return;
  if (rest.empty() || rest[0] != ')') return Fail(kErrNotEmptyOrSyntax, rest);
  rest = TrimText(std::string_view(rest).substr(1));
  if (rest.size() >= 2 && rest[0] == ':' && rest[1] == '=')
    rest = TrimText(std::string_view(rest).substr(2));
  else if (!rest.empty() && rest[0] == '=')
    rest = TrimText(std::string_view(rest).substr(1));
  std::string blob;
  int32_t type = 0;
  // Compiled by hand rather than with EmitExpression, because here the type is emitted before the
  // expression and is known only after compiling it.
  if (!CompileExpression(rest, blob, type)) return;
  EmitInt32(type);
  EmitBlob(blob);
}

// The quiet form of CutArgument, for counting.
bool CutTop(std::string& text, std::string& argument) {
  const std::string t = TrimText(text);
  int depth = 0;
  bool closing = false;
  const size_t at = ScanOutside(t, [&](size_t i) {
    if (t[i] == '(') ++depth;
    if (t[i] == ')') {
      // A ")" that was not opened in this text ends the argument as well. It stays in the
      // remainder, unlike a comma, so CompileSetCell can check for it.
      if (depth == 0) return closing = true;
      --depth;
    }
    return depth == 0 && t[i] == ',';
  });
  if (at == std::string::npos) {
    argument = t;
    text.clear();
  } else {
    argument = TrimText(std::string_view(t).substr(0, at));
    text = TrimText(std::string_view(t).substr(closing ? at : at + 1));
  }
  // An empty argument, as in ",2", counts as none. The text has been shortened all the same, so
  // callers that report it must keep a copy from before.
  return !argument.empty();
}

// ---- program structure ----

// `line` declares variables of the current program.
void DeclareVariables(std::string_view line) {
  TProg& p = Program();
  // Numbers start at 1, so the new variables run from the old count plus one to the new count.
  const int32_t first = p.variables.count + 1;
  const DeclarationResult r = ParseDeclarationLine(line, p.variables);
  if (r.error) {
    if (!Failed()) {
      // Sets the error directly, as the parser may have supplied a complete message; the general
      // one is used only when it has not.
      CompileError.flag = 1;
      CompileError.text = CutText(r.errorText.empty() ? GetErrorMessage(kErrNoSection) : r.errorText);
    }
    return;
  }
  // By-reference marks are accepted only in a header's parameter list, where CompileHeader stores
  // them in `byRefMask`.
  if (r.signature.find_first_of("12") != std::string::npos) return Fail(kErrReferenceDeclared, line);
  AddLineEntry(kLineVariables, first, p.variables.count);
}

void DeclareLabels(std::string_view line) {
  TProg& p = Program();
  const int32_t first = p.labels.count + 1;
  int32_t count = 0;
  if (ParseLabelLine(line, p.labels, count)) return Fail(kErrLabelLine, line);
  AddLineEntry(kLineLabels, first, p.labels.count);
}

// The parts of a header line before anything is declared. A result kind of 1 is number, the
// default when the header names none; 2 is text and 0 is no result.
struct Header {
  std::string name;
  std::string params;
  int32_t resultKind = 1;
};

// The name, parameter list and result kind of a header whose first word is removed.
bool ParseHeader(std::string_view text, bool sub, Header& h) {
  std::string rest = TrimText(text);
  const size_t open = rest.find('(');
  if (open != std::string::npos) {
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t i = open; i < rest.size(); ++i) {
      if (rest[i] == '(') ++depth;
      // Finds the parenthesis that belongs to the first one, so the parameter list may contain
      // pairs of its own.
      if (rest[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string::npos) {
      Fail(kErrParentheses, rest);
      return false;
    }
    h.params = TrimText(std::string_view(rest).substr(open + 1, close - open - 1));
    // The list is taken out before the colon of the result type is looked for, since parameters
    // contain colons too. "F(A:T):T" becomes "F:T".
    rest = rest.substr(0, open) + rest.substr(close + 1);
  } else if (sub) {
    // A routine without parentheses gets one number parameter of this name. Empty parentheses, by
    // contrast, give it no parameters at all.
    h.params = "SRV__1:" + CompWord(7);
  }
  const size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    const std::string type = Upper(std::string_view(rest).substr(colon + 1));
    if (type.empty())
      h.resultKind = 0;
    else if (type == CompWord(7))
      h.resultKind = 1;
    else if (type == CompWord(8) || type == "STRING")
      h.resultKind = 2;
    else {
      Fail(kErrSubHeader, type);
      return false;
    }
    rest = rest.substr(0, colon);
  }
  h.name = Upper(rest);
  return true;
}

// Declares the parameters of `p` and gives it the header's kinds.
void CompileHeader(TProg& p, const Header& h, bool sub) {
  // Parameters have to be the first variables, numbered from 1, so a program that already has
  // variables cannot take a header.
  if (p.variables.count != 0) return Fail(kErrNotEmptyOrSyntax, h.name);
  AddLineEntry(sub ? kLineSubHeader : kLineTopHeader, 0, 0);
  if (!h.params.empty()) {
    const DeclarationResult r = ParseDeclarationLine(h.params, p.variables);
    if (r.error) return Fail(kErrHeader, h.params);
    p.signature.clear();
    for (int32_t n = 1; n <= p.variables.count; ++n)
      p.signature += p.variables.entries[static_cast<size_t>(n - 1)].value.kind == 2 ? kArgText : kArgNumber;
    // Each parameter needs one letter for its type and one mark for how it is passed, in the same
    // order.
    if (r.signature.size() != p.signature.size()) return Fail(kErrHeader, h.params);
    p.byRefMask = r.signature;
    AddLineEntry(kLineVariables, 1, p.variables.count);
  }
  p.resultKind = h.resultKind;
}

bool CheckProgramName(std::string_view name) {
  std::string reason;
  if (!CheckVarName(name, reason)) {
    Fail(kErrProgramName, reason + " " + std::string(name));
    return false;
  }
  // A program name must not be that of a routine already in the top program. A body that follows
  // its FORWARD does not come through this check.
  if (FindSubProgram(C->top->subPrograms, name) > 0) {
    Fail(kErrProgramName, std::string(name));
    return false;
  }
  return true;
}

// One line of library names: each compiled file is loaded into the library list and its
// routines become callable.
void CompileLibraries(std::string_view line) {
  std::string rest(line), name;
  while (!Failed() && CutTop(rest, name)) {
    const std::string pcc = ApplyFileExtension(name, "PCC", true);
    const std::string kvp = ApplyFileExtension(name, "KVP", true);
    const bool haveSource = platform::FileExists(kvp);
    // The source is compiled when the compiled file is missing or older, or when forced. Without a
    // source the compiled file is used as it is. The hook may run MainCompile again, which is why
    // that keeps its state per call.
    if (haveSource && CompileHook &&
        (CompileForceOption || !platform::FileExists(pcc) ||
         platform::FileModifiedTime(pcc) < platform::FileModifiedTime(kvp)))
      CompileHook(kvp);
    if (Failed()) return;
    if (!platform::FileExists(pcc)) return Fail(kErrLibrary, name);
    auto lib = std::make_unique<TProg>();
    ReadProgramFile(*lib, pcc);
    if (CompileError.flag) {
      const std::string why = CompileError.text;
      // Fail keeps the first error, so the reader's error has to be cleared before it can be
      // reported again with the library's file name.
      ClearCompileError();
      return Fail(kErrLibrary, why + " " + pcc);
    }
    ProgramLibraryType* list = CurrentLibraryList();
    FuncListType* functions = CurrentFunctionList();
    if (!list || !functions) return Fail(kErrLibrary, pcc);
    // The reference remains good after the move below: only the ownership changes, not the
    // object's place.
    TProg& loaded = *lib;
    const int32_t slot = AddLibraryProgram(*list, std::move(lib));
    if (slot <= 0) return;
    auto add = [&](const TProg& routine, int32_t n) {
      if (AddFunction(*functions, routine.name, routine.signature, kOriginLibrary, routine.resultKind,
                      routine.byRefMask) > 0)
        ++functions->fixedCount;
      if (C->top->libraries.count() < C->top->libraries.capacity) C->top->libraries.entries.push_back({pcc, slot, n});
    };
    // Number 0 stands for the library's main program; its routines are numbered from 1.
    add(loaded, 0);
    for (int32_t n = 1; n <= loaded.subPrograms.count(); ++n) add(*loaded.subPrograms.items[static_cast<size_t>(n - 1)], n);
  }
}

// Statements of a body until its END.
void CompileBody(std::string pending, int32_t until) {
  std::string statement;
  // Ends when CompileEnd sets the awaited state. `pending` starts with the text behind BEGIN and
  // afterwards carries what each statement left over.
  while (!Failed() && C->state != until) {
    if (!NextStatement(pending, statement)) return Fail(kErrEndMismatch, "");
    CompileStatement(statement);
    pending = statement;
  }
}

int32_t FindForward(std::string_view name) {
  for (int32_t i = C->forwards.count - 1; i >= 0; --i)
    if (HardStackText(C->forwards, i) == name) return i;
  return -1;
}

void BackToMain() {
  CompilingProgram = C->top;
  CompileOwner = 0;
  LocalVarTable = nullptr;
}

void CompileSubProgram(std::string_view statement) {
  // Routines can stand only in the main program. The count goes up here and comes down at the
  // routine's END.
  if (C->nesting != 0) return Fail(kErrNestedSubProgram, statement);
  ++C->nesting;
  std::string rest;
  if (FirstWord(statement, rest) != CompWord(9)) return Fail(kErrSubHeader, statement);
  Header h;
  if (!ParseHeader(rest, true, h)) return;
  TProg* sub = nullptr;
  int32_t number = 0;
  const int32_t forward = FindForward(h.name);
  if (forward >= 0) {
    // The body has arrived, so the name is taken off the waiting list. The program made at the
    // FORWARD is used again, with the parameters and result kind declared there.
    DeleteHardStackItem(C->forwards, forward);
    number = FindSubProgram(C->top->subPrograms, h.name);
    if (number <= 0) return Fail(kErrForwardLeft, h.name);
    sub = C->top->subPrograms.items[static_cast<size_t>(number - 1)].get();
  } else {
    if (!CheckProgramName(h.name)) return;
    if (C->top->subPrograms.count() >= C->top->subPrograms.capacity) return Fail(kErrNestedSubProgram, statement);
    auto made = std::make_unique<TProg>();
    NewProgram(*made, h.name);
    made->nested = 1;
    sub = made.get();
    C->top->subPrograms.items.push_back(std::move(made));
    number = C->top->subPrograms.count();
    // Switched before the header is compiled, so that its parameters and line entries go to the
    // routine and not to the top program.
    CompilingProgram = sub;
    CompileOwner = number;
    CompileHeader(*sub, h, true);
    if (Failed()) return;
    FuncListType* functions = CurrentFunctionList();
    if (!functions) return Fail(kErrNestedSubProgram, statement);
    // Made known before the body is read, so the routine can call itself and, after a FORWARD, be
    // called by others before its body exists.
    AddFunction(*functions, sub->name, sub->signature, kOriginSubProgram, sub->resultKind, sub->byRefMask);
  }
  CompilingProgram = sub;
  CompileOwner = number;
  LocalVarTable = &sub->variables;
  C->state = kHeaderRead;
  std::string line;
  while (!Failed() && C->state != kSubFinished && C->state != kForward) {
    if (!ReadStatement(line)) return Fail(kErrEndMismatch, h.name);
    std::string after;
    const int word = FindCompCommandWord(FirstWord(line, after));
    if (word == 5) {
      C->state = kVariables;
      if (!after.empty()) DeclareVariables(after);
    } else if (word == 6) {
      C->state = kLabels;
      if (!after.empty()) DeclareLabels(after);
    } else if (word == 17) {
      // Leaves the loop without a body; the name waits in `forwards` until a later header with the
      // same name.
      PushHardStackText(C->forwards, h.name);
      C->state = kForward;
    } else if (word == 2) {
      C->state = kBody;
      CompileBody(after, kSubFinished);
    } else if (word == 9) {
      Fail(kErrNestedSubProgram, line);
    } else if (word != 0) {
      Fail(kErrUnknownStatement, line);
    } else if (C->state == kVariables) {
      DeclareVariables(line);
    } else if (C->state == kLabels) {
      DeclareLabels(line);
    } else {
      Fail(kErrNoSection, line);
    }
  }
  if (Failed()) return;
  // No END has counted the nesting down here, and without this the next routine would be refused
  // as nested.
  if (C->state == kForward) C->nesting = 0;
  if (C->nesting != 0) return Fail(kErrEndMismatch, line);
  // The END of a body has already switched back; after a FORWARD this call is what does it.
  BackToMain();
}

}  // namespace

// Gives the argument kinds of a base command, T for text and N for number: command 8 has "TN".
// Number 6 is empty because CompileSetCell handles it; numbers out of range give an empty text.
std::string CommandSignature(int32_t command) {
  static const char* const kSignatures[kCommandSignatureCount + 1] = {
      "",       "TT",     "TT",     "T",    "TT",     "TTNNNN", "",         "NN",     "TN",    "TT",
      "NNT",    "NN",     "TNNNN",  "TTN",  "TTNNNN", "NNNNT",  "TNNNTN",   "TT",     "T",     "T",
      "TNNNNT", "TNNNNT", "N",      "N",    "TT",     "T",      "TT",       "TT",     "TTT",   "T",
      "TTT",    "TN",     "TNNNNTNN", "NNNNNT", "NNNTT", "NNNNNNNN"};
  if (command < 1 || command > kCommandSignatureCount) return {};
  return kSignatures[command];
}

bool ReadStatement(std::string& text) {
  text.clear();
  if (!C || !C->text) return false;
  const std::string& src = *C->text;
  const std::string w2 = CompWord(2) + " ", w18 = CompWord(18) + " ", w20 = CompWord(20) + " ",
                    w11 = CompWord(11) + " ", w23 = CompWord(23), w4 = CompWord(4);
  CommentState cs;
  int depth = 0;
  bool lineComment = false, any = false;
  std::string s;
  std::vector<int32_t> lines;  // of each character of `s`
  // A provisional line for errors met while reading; it is replaced below by the line of the
  // statement's first character.
  CompileSourceLine = C->readLine;
  while (C->pos < src.size()) {
    const char c = src[C->pos];
    any = true;
    if (c == '\n') {
      ++C->pos;
      continue;
    }
    // Lines are counted at the carriage return and a line feed is skipped, so the source needs a
    // carriage return at each line end.
    if (c == '\r') {
      // A keyword that stands alone at the line end, and the main program's end, end
      // their statement on their own line.
      const std::string word = TextToUpper(TrimText(s));
      if (!cs.InString() && !cs.InComment() && !lineComment &&
          (word + " " == w2 || word + " " == w18 || word + " " == w20 || word + " " == w11 || word == w23 ||
           word == w4))
        break;
      if (cs.InString()) {
        Fail(kErrStringAtLineEnd);
        return false;
      }
      if (!TrimText(s).empty()) {
        // The blank keeps the last word of this line apart from the first word of the next. It
        // needs a line entry too, or the two lists would drift apart.
        s += ' ';
        lines.push_back(C->readLine);
      }
      CompileSourceLine = ++C->readLine;
      lineComment = false;
      ++C->pos;
      continue;
    }
    if (lineComment) {
      ++C->pos;
      continue;
    }
    const bool wasComment = cs.InComment(), wasString = cs.InString();
    TrackCommentState(c, cs);
    // Both braces are dropped along with the comment, the closing one because `wasComment` is
    // still true for it.
    if (cs.InComment() || wasComment) {
      ++C->pos;
      continue;
    }
    if (!wasString && !cs.InString()) {
      const std::string sofar = TextToUpper(TrimTextSide(s, kSideLeft));
      const bool nameChar = IsValidIdentifier(std::string(1, c)) || (c >= '0' && c <= '9') || c == '_';
      // Words that are followed by more code form a statement of their own, ended here without
      // taking the current character. The exit word needs no blank after it, so "EXIT(1)" splits
      // into two, but a longer name that starts with it does not.
      if (sofar == w2 || sofar == w18 || sofar == w20 || sofar == w11 || (sofar == w23 && !nameChar)) break;
      if (c == '/' && C->pos + 1 < src.size() && src[C->pos + 1] == '/') {
        lineComment = true;
        C->pos += 2;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')') --depth;
      // A semicolon within parentheses belongs to the statement, so a parameter list may use it as
      // a separator.
      if (c == ';' && depth == 0) {
        ++C->pos;
        break;
      }
    }
    s += c;
    lines.push_back(C->readLine);
    ++C->pos;
    // A statement that starts with a colon and a blank is treated as a comment up to the end of
    // the line.
    if (!cs.InString() && TrimTextSide(s, kSideLeft) == ": ") {
      s.clear();
      lines.clear();
      lineComment = true;
    }
  }
  text = TrimText(s);
  if (!any) return false;
  if (depth != 0) {
    Fail(kErrParentheses, text);
    return false;
  }
  if (text.empty()) {
    // Blank text at the end of the source just means there is no more; an empty statement before
    // that, as in ";;", is an error.
    if (C->pos >= src.size()) return false;
    Fail(kErrEmptyStatement);
    return false;
  }
  // The longest statement is 255 characters, counted without comments and outer blanks.
  if (text.size() >= 256) {
    Fail(kErrStatementTooLong);
    return false;
  }
  // `lines` still includes leading blanks while `text` does not, so the copy starts at the first
  // character that is not blank.
  const auto first = static_cast<std::ptrdiff_t>(s.find_first_not_of(' '));
  CompileSourceLine = lines[static_cast<size_t>(first)];
  C->reads.push_back({text, std::vector<int32_t>(lines.begin() + first,
                                                 lines.begin() + first + static_cast<std::ptrdiff_t>(text.size()))});
  // A piece still to compile lies in one of the last few statements read.
  if (C->reads.size() > 16) C->reads.erase(C->reads.begin());
  return true;
}

// Compiles one step of `text` and leaves in it what is still to be done, so callers have to look
// at it again afterwards. After an error the text is empty.
void CompileStatement(std::string& text) {
  const std::string statement = TrimText(text);
  text.clear();
  if (statement.empty() || Failed()) return;
  AtLineOf(statement);
  std::string rest;
  const std::string word = FirstWord(statement, rest);
  int kind = 0, index = 0;
  ClassifyCommandWord(word, kind, index);
  // Base words are whole commands and leave no remainder.
  if (kind == kBaseWords) return CompileCommandCall(index, rest);
  if (kind == kCompWords) {
    switch (index) {
      case 2: CompileBlock(rest); break;
      case 3:
      case 4: CompileEnd(index, statement); break;
      case 10: CompileAppend(rest); break;
      case 11: CompileIf(rest); break;
      case 12: CompileThen(rest); break;
      case 13: CompileElse(rest); break;
      case 14: CompileGoto(rest, statement); break;
      case 16: CompileResult(rest); break;
      case 18: CompileWhile(rest); break;
      case 19: CompileDo(rest); break;
      case 20: CompileCase(rest); break;
      case 21: CompileOf(rest); break;
      case 23: CompileExit(rest); break;
      case 24: CompileGlobalCommand(rest); break;
      default: return Fail(kErrUnknownStatement, word);
    }
    if (!Failed()) text = TrimText(rest);
    return;
  }
  if (kind != 0) return Fail(kErrUnknownStatement, statement);
  std::string label = word;
  if (!label.empty() && label.back() == ':') label.pop_back();
  // A declared label is accepted with or without its colon. Its position is where the next code
  // goes, and the text behind it is handed back as a statement of its own.
  if (FindLabel(Program().labels, label) > 0) {
    SetLabelPosition(Program().labels, label, Position());
    std::string after = TrimText(std::string_view(statement).substr(statement.find_first_of(" (=") == std::string::npos
                                                                        ? statement.size()
                                                                        : statement.find_first_of(" (=")));
    text = after;
    return;
  }
  text = statement;
  CompileAssignmentOrCall(text);
}

void CompileCommandCall(int32_t command, std::string text) {
  if (command == 6) return CompileSetCell(std::move(text));
  if (command < 1 || command > kCommandSignatureCount) return Fail(kErrUnknownStatement, text);
  StripEnclosing(text);
  int32_t found = 0;
  // The code holds the argument count before the arguments, so they are counted on a copy first.
  // CompileSignature then requires exactly the number the command takes.
  std::string copy = text, argument;
  while (!TrimText(copy).empty() && CutTop(copy, argument)) ++found;
  EmitInt32(kOpcCommand);
  EmitInt32(command);
  EmitInt32(found);
  CompileSignature(CommandSignature(command), text);
}

bool CutArgument(std::string& text, std::string& argument) {
  // Kept for the message, as CutTop has changed the text by the time it fails.
  const std::string before = TrimText(text);
  if (CutTop(text, argument)) return true;
  Fail(kErrNoArgument, before);
  return false;
}

bool CompileArgument(std::string& text, int32_t requiredType) {
  std::string argument;
  if (!CutArgument(text, argument)) return false;
  int32_t type = 0;
  if (!EmitExpression(argument, type)) return false;
  if (type != requiredType) {
    Fail(kErrWrongType, argument);
    return false;
  }
  return true;
}

bool CompileAnyArgument(std::string& text, int32_t& type) {
  std::string argument;
  if (!CutArgument(text, argument)) return false;
  return EmitExpression(argument, type);
}

void MainCompile(SmallTextBufObj& source, std::string_view sourceName) {
  if (!CompilerProcess.program) return Fail(kErrNoProgram);
  // A library compiled during this compile runs its own; this one continues afterwards.
  CompilerState state;
  // These globals are put back before returning, after an error too, so a compile that called this
  // one through CompileHook finds its own program and tables again.
  CompilerState* outer = C;
  C = &state;
  TProg* outerProgram = CompilingProgram;
  const int32_t outerOwner = CompileOwner, outerLine = CompileSourceLine;
  KvVarType* outerTop = TopVarTable;
  KvVarType* outerLocal = LocalVarTable;

  // The last argument is the entry size in bytes: 4 for the state, 8 for the pair of positions
  // that PushControl saves.
  InitHardStack(state.states, kControlStackCapacity, 4);
  InitHardStack(state.positions, kControlStackCapacity, 8);
  InitHardStack(state.forwards, kControlStackCapacity, 256);
  state.text = &source.block;
  state.sourceName = std::string(sourceName);
  state.top = CompilerProcess.program.get();
  CompilingProgram = state.top;
  CompileOwner = 0;
  CompileSourceLine = 1;
  TopVarTable = &state.top->variables;
  LocalVarTable = nullptr;

  std::string statement, rest;
  if (!ReadStatement(statement)) {
    Fail(kErrEmptySource);
  } else if (FindCompCommandWord(FirstWord(statement, rest)) != 1) {
    Fail(kErrUnknownStatement, statement);
  } else {
    Header h;
    if (ParseHeader(rest, false, h)) {
      const std::string expected = StripFileExtension(GetFileBaseName(sourceName));
      // The name in the header must be the source file's name without its extension.
      if (h.name != expected)
        Fail(kErrMainName, " \"" + std::string(sourceName) + "\"<>\"" + h.name + "\"");
      else if (CheckProgramName(h.name))
        CompileHeader(*state.top, h, false);
    }
    state.state = kHeaderRead;
  }
  while (!Failed() && state.state != kMainFinished) {
    if (!ReadStatement(statement)) {
      Fail(kErrEndMismatch, "");
      break;
    }
    const int word = FindCompCommandWord(FirstWord(statement, rest));
    // In the library section, any statement that does not start with a keyword is a further line
    // of library names, until another section begins.
    if (state.state == kLibrariesOrCondition && word == 0) {
      CompileLibraries(statement);
      continue;
    }
    switch (word) {
      case 22:
        // Libraries must come directly after the header, so that their routines are known before
        // anything is declared or called.
        if (state.state != kHeaderRead && state.state != kLibrariesOrCondition) {
          Fail(kErrLibrary, statement);
          break;
        }
        state.state = kLibrariesOrCondition;
        if (!rest.empty()) CompileLibraries(rest);
        break;
      case 5:
        state.state = kVariables;
        if (!rest.empty()) DeclareVariables(rest);
        break;
      case 6:
        state.state = kLabels;
        if (!rest.empty()) DeclareLabels(rest);
        break;
      case 9: CompileSubProgram(statement); break;
      case 2:
        state.state = kBody;
        CompileBody(rest, kMainFinished);
        break;
      case 0:
        if (state.state == kVariables)
          DeclareVariables(statement);
        else if (state.state == kLabels)
          DeclareLabels(statement);
        else
          Fail(kErrNoSection, statement);
        break;
      default: Fail(kErrUnknownStatement, statement); break;
    }
  }
  // -1 is reached when every routine has had its END or FORWARD and the main body its own END.
  if (!Failed() && state.nesting != -1) Fail(kErrEndMismatch, "");
  if (!Failed() && state.forwards.count > 0) Fail(kErrForwardLeft, HardStackText(state.forwards, state.forwards.count - 1));
  if (!Failed() && state.states.count > 0) Fail(kErrControlLeft);
  if (!Failed() && !state.cases.empty()) Fail(kErrCase);
  if (!Failed()) state.top->length = state.top->position;

  DoneHardStack(state.states);
  DoneHardStack(state.positions);
  DoneHardStack(state.forwards);
  C = outer;
  CompilingProgram = outerProgram;
  CompileOwner = outerOwner;
  // After an error the line is left alone, because it tells where the error is.
  if (!CompileError.flag) CompileSourceLine = outerLine;
  TopVarTable = outerTop;
  LocalVarTable = outerLocal;
}

}  // namespace kv
