#pragma once
// What the statement compiler's files share: the compile's state, its error and state
// numbers, and the helpers every statement family uses. Only those files include it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/HardStack.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/compiler/StatementCompiler.h"
#include "kv/language/programs/TProg.h"

namespace kv::compiling {

// Compile errors of the statement compiler.
enum : int32_t {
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
  kErrConditionKind = 98,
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
  kErrListFull = 134,
  kErrNestedTooDeep = 145,
  kErrTextExpected = 146,
  kErrNumberExpected = 147,
  kErrRemarkOpen = 150,
  kErrBlockOpen = 151,
};

// States of the compile.
enum : int32_t {
  kHeaderRead = 1,
  kVariables = 2,
  kBody = 3,
  kSubFinished = 4,
  kMainFinished = 5,
  kLabels = 6,
  kLibrariesOrCondition = 8,
  kThenDone = 9,
  kElseDone = 10,
  kInBlock = 11,
  kBlockEnded = 13,
  kForward = 14,
  kWhileCondition = 15,
  kLoopBody = 16,
  kCaseSelector = 17,
  kCaseItems = 18,
  kCaseFinished = 19,
};

struct CaseTable {
  int32_t selectorType = 0;
  std::vector<CaseRecord> entries;
  std::vector<int32_t> endPlaceholders;
};

struct CompilerState {
  const std::string* text = nullptr;
  size_t pos = 0;
  int32_t state = 0;
  int32_t nesting = 0;
  int32_t ifDepth = 0;
  int32_t pos1 = 0;  // the pending ELSE, exit or table operand
  int32_t pos2 = 0;  // the pending end operand or the loop start
  HardStack states, positions, forwards;
  std::vector<CaseTable> cases;
  std::string sourceName;
  TProg* top = nullptr;
  // The reader runs ahead of the code (a condition is read together with the block after
  // it), so each statement read keeps its characters' source lines; code is noted at the
  // line its own piece of text came from.
  struct Read {
    std::string text;
    std::vector<int32_t> lines;
    size_t cursor = 0;  // pieces are compiled left to right
  };
  std::vector<Read> reads;
  int32_t readLine = 1;
  // The BEGINs and CASEs still open, the routine's body first; and, for a source that
  // ends open, the block that holds the END missing: the one that took the main
  // program's END for its own.
  struct Open {
    int32_t line = 0;
    std::string word;
  };
  std::vector<Open> open;
  Open endClosed;
  // The blocks open, and whose they were, when the first error was met.
  std::vector<Open> openAtFail;
  int32_t ownerAtFail = 0;
  // The first error was the reader's (a remark, a text or parentheses left open): it is
  // where it was met, whatever blocks are open around it.
  bool readerFailed = false;
};

extern CompilerState* C;

bool Failed();
void Fail(int32_t n, std::string_view detail);
void Fail(int32_t n);
std::string CompWord(int n);
std::string Upper(std::string_view s);
TProg& Program();
int32_t Position();

// Code.
void EmitBlob(const std::string& blob);
// Compiles and emits an expression; `type` gets its result type.
bool EmitExpression(std::string_view text, int32_t& type);
// The operand's place, to be filled in when its target is known.
int32_t EmitPlaceholder(int32_t value);
void Patch(int32_t at, int32_t value);
void AddLineEntry(int32_t kind, int32_t first, int32_t last);
void PushControl();
void PopControl();
// A body or block that the source ends inside: names the BEGIN (or CASE) it opened at.
void FailNotClosed();

// Reading (StatementReader.cpp).
void AtLineOf(std::string_view piece);
bool NextStatement(std::string& pending, std::string& text);
bool RestOrNext(std::string& rest);

// Scans `text` outside quoted texts and "{...}" comments; `at(i)` returns true to stop.
template <class At>
size_t ScanOutside(std::string_view text, At&& at) {
  CommentState cs;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool before = cs.InString() || cs.InComment();
    TrackCommentState(text[i], cs);
    if (before || cs.InString() || cs.InComment()) continue;
    if (at(i)) return i;
  }
  return std::string_view::npos;
}
bool SplitAtWord(std::string_view text, std::string_view word, std::string& before, std::string& after);
std::string FirstWord(std::string_view text, std::string& rest);
bool StartsWithWord(std::string_view text, std::string_view word);
void StripEnclosing(std::string& text);

// Names.
bool FindVariable(std::string_view name, char& where, int32_t& index, int32_t& type);
bool IsCallable(std::string_view name);
void CompileOne(std::string& text);

// Control statements (ControlStatements.cpp).
void CompileBlock(std::string& rest);
void CompileEnd(int word, std::string_view statement);
void CompileIf(std::string& rest);
void CompileThen(std::string& rest);
void CompileElse(std::string& rest);
void CompileWhile(std::string& rest);
void CompileDo(std::string& rest);
void CompileCase(std::string& rest);
void CompileOf(std::string& rest);
void CompileGoto(std::string& rest, std::string_view statement);
void CompileResult(std::string& rest);
void CompileExit(std::string& rest);

// Assignments and calls (CallStatements.cpp).
void CompileGlobalCommand(std::string& rest);
void CompileAppend(std::string& rest);
void CompileAssignmentOrCall(std::string& text);
// The quiet form of CutArgument, for counting.
bool CutTop(std::string& text, std::string& argument);

}  // namespace kv::compiling
