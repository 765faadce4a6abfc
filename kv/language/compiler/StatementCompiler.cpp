// The statement dispatcher: each statement to its family's compiler, and the code, line and
// control-stack helpers the families share.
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

CompilerState* C = nullptr;

bool Failed() { return CompileError.flag || InternalError.flag; }
namespace {

void NoteOpenBlocks() {
  if (!C) return;
  C->openAtFail = C->open;
  C->ownerAtFail = CompileOwner;
}

}  // namespace

void Fail(int32_t n, std::string_view detail) {
  if (Failed()) return;
  NoteOpenBlocks();
  SetCompileErrorText(n, detail);
}
void Fail(int32_t n) {
  if (Failed()) return;
  NoteOpenBlocks();
  SetCompileError(n);
}

std::string CompWord(int n) { return GetCommandWord(kCompWords, n); }

std::string Upper(std::string_view s) { return TextToUpper(TrimText(s)); }

TProg& Program() { return *CompilingProgram; }
int32_t Position() { return CompilingProgram->position; }

void EmitBlob(const std::string& blob) {
  EmitInt32(static_cast<int32_t>(blob.size()));
  EmitCode(blob.data(), static_cast<int32_t>(blob.size()));
}

// Compiles and emits an expression; `type` gets its result type.
bool EmitExpression(std::string_view text, int32_t& type) {
  std::string blob;
  type = 0;
  if (Failed()) return false;
  AtLineOf(text);
  if (!CompileExpression(text, blob, type)) return false;
  EmitBlob(blob);
  return !Failed();
}

// The operand's place, to be filled in when its target is known.
int32_t EmitPlaceholder(int32_t value) {
  const int32_t at = Position();
  EmitInt32(value);
  return at;
}

void Patch(int32_t at, int32_t value) {
  TProg& p = Program();
  if (at >= 0 && at + 4 <= p.length) {
    std::memcpy(p.code.data() + at, &value, 4);
    CodeChanged(p);
  }
}

void AddLineEntry(int32_t kind, int32_t first, int32_t last) {
  TProg& p = Program();
  if (p.debug && static_cast<int32_t>(p.lineTable.size()) < p.lineCapacity)
    p.lineTable.push_back({CompileOwner, kind, CompileSourceLine, first, last});
}

void PushControl() {
  // The stacks' bound is the deepest nesting a program may have; past it the program,
  // not the compiler, is at fault.
  if (C->states.count >= C->states.capacity || C->positions.count >= C->positions.capacity)
    return Fail(kErrNestedTooDeep);
  PushHardStack(C->states, &C->state);
  const int32_t both[2] = {C->pos1, C->pos2};
  PushHardStack(C->positions, both);
}

void PopControl() {
  if (C->states.count > 0) PopHardStack(C->states, &C->state, true);
  int32_t both[2] = {0, 0};
  if (C->positions.count > 0) PopHardStack(C->positions, both, true);
  C->pos1 = both[0];
  C->pos2 = both[1];
}

void FailNotClosed() {
  if (Failed()) return;
  const CompilerState::Open* o = C->endClosed.line > 0 ? &C->endClosed : C->open.empty() ? nullptr : &C->open.back();
  if (!o) return Fail(kErrEndMismatch, "");
  CompileSourceLine = o->line;
  Fail(kErrBlockOpen, o->word);
}

// The variable `name` of the current program (kind 'L') or of the top program ('G').
bool FindVariable(std::string_view name, char& where, int32_t& index, int32_t& type) {
  const std::string n = Upper(name);
  KvVarType* local = &Program().variables;
  if ((index = FindVarIndex(*local, n)) > 0) {
    where = 'L';
    type = local->entries[static_cast<size_t>(index - 1)].value.kind;
    return true;
  }
  KvVarType& top = C->top->variables;
  if (&top != local && (index = FindVarIndex(top, n)) > 0) {
    where = 'G';
    type = top.entries[static_cast<size_t>(index - 1)].value.kind;
    return true;
  }
  return false;
}

bool IsCallable(std::string_view name) {
  const std::string n = Upper(name);
  return FindCurrentFunction(n) > 0 || FindSubProgram(C->top->subPrograms, n) > 0;
}

// A nested IF, WHILE or CASE whose parts arrived in the same text is compiled to its end,
// so that one statement of the enclosing structure is whole.
void CompileOne(std::string& text) {
  const int32_t depth = C->states.count;
  CompileStatement(text);
  while (!Failed() && C->states.count > depth && !TrimText(text).empty()) CompileStatement(text);
}

}  // namespace compiling

using namespace compiling;

void CompileStatement(std::string& text) {
  const std::string statement = TrimText(text);
  text.clear();
  if (statement.empty() || Failed()) return;
  AtLineOf(statement);
  std::string rest;
  const std::string word = FirstWord(statement, rest);
  int kind = 0, index = 0;
  ClassifyCommandWord(word, kind, index);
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
  // A built-in function that shares its word with a command of the window (DIALOG) is
  // called for what it does, as any other.
  if (kind != 0 && !(rest.starts_with('(') && IsCallable(word))) return Fail(kErrUnknownStatement, statement);
  if (FindBlockCommandWord(word) == 1) return CompileCommandCall(kBlockCommand, rest);
  std::string label = word;
  if (!label.empty() && label.back() == ':') label.pop_back();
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

}  // namespace kv
