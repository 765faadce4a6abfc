// A program's structure: the main header, libraries, variable and label sections,
// sub-programs with their FORWARD declarations, and the compile of a whole source.
#include "kv/language/compiler/StatementCompilerState.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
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

uint8_t CompileForceOption = 0;

using namespace compiling;

namespace {

// `line` declares variables of the current program.
void DeclareVariables(std::string_view line) {
  TProg& p = Program();
  const int32_t first = p.variables.count + 1;
  const DeclarationResult r = ParseDeclarationLine(line, p.variables);
  if (r.error) {
    if (!Failed()) {
      CompileError.flag = 1;
      CompileError.text = CutText(r.errorText.empty() ? GetErrorMessage(kErrNoSection) : r.errorText);
    }
    return;
  }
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
    rest = rest.substr(0, open) + rest.substr(close + 1);
  } else if (sub) {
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
  if (p.variables.count != 0) return Fail(kErrNotEmptyOrSyntax, h.name);
  AddLineEntry(sub ? kLineSubHeader : kLineTopHeader, 0, 0);
  if (!h.params.empty()) {
    const DeclarationResult r = ParseDeclarationLine(h.params, p.variables);
    if (r.error) return Fail(kErrHeader, h.params);
    p.signature.clear();
    for (int32_t n = 1; n <= p.variables.count; ++n)
      p.signature += p.variables.entries[static_cast<size_t>(n - 1)].value.kind == 2 ? kArgText : kArgNumber;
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
    // The program keeps the name as written; the file is found the way a running program
    // finds it, beside the program first, and its compiled file lies beside its source.
    const std::string written = ApplyFileExtension(name, "PCC", true);
    std::string kvp = ApplyFileExtension(name, "KVP", true);
    std::string pcc = written;
    const bool haveSource = FindFileOnSearchPath(kvp, FileTypeOfExtension("KVP"));
    if (haveSource) pcc = ApplyFileExtension(kvp, "PCC", true);
    else FindFileOnSearchPath(pcc, FileTypeOfExtension("PCC"));
    if (haveSource && CompileHook &&
        (CompileForceOption || !platform::FileExists(pcc) ||
         platform::FileModifiedTime(pcc) < platform::FileModifiedTime(kvp)))
      CompileHook(kvp);
    if (Failed()) return;
    if (!platform::FileExists(pcc)) return Fail(kErrLibrary, name);
    auto lib = std::make_unique<TProg>();
    ReadProgramFile(*lib, pcc);
    // Compiled for the debugger, a library needs its lines too, or no stop is found in it.
    if (!CompileError.flag && CompileDebugOption && !lib->debug && haveSource && CompileHook) {
      CompileHook(kvp);
      if (Failed()) return;
      lib = std::make_unique<TProg>();
      ReadProgramFile(*lib, pcc);
    }
    if (CompileError.flag) {
      const std::string why = CompileError.text;
      ClearCompileError();
      return Fail(kErrLibrary, why);
    }
    ProgramLibraryType* list = CurrentLibraryList();
    FuncListType* functions = CurrentFunctionList();
    if (!list || !functions) return Fail(kErrLibrary, pcc);
    TProg& loaded = *lib;
    const int32_t slot = AddLibraryProgram(*list, std::move(lib));
    if (slot <= 0) return;
    auto add = [&](const TProg& routine, int32_t n) {
      if (AddFunction(*functions, routine.name, routine.signature, kOriginLibrary, routine.resultKind,
                      routine.byRefMask) > 0)
        ++functions->fixedCount;
      if (C->top->libraries.count() < C->top->libraries.capacity) C->top->libraries.entries.push_back({written, slot, n});
    };
    add(loaded, 0);
    for (int32_t n = 1; n <= loaded.subPrograms.count(); ++n) add(*loaded.subPrograms.items[static_cast<size_t>(n - 1)], n);
  }
}

// Statements of a body until its END.
void CompileBody(std::string pending, int32_t until) {
  C->open.assign(1, {CompileSourceLine, CompWord(2)});
  std::string statement;
  while (!Failed() && C->state != until) {
    if (!NextStatement(pending, statement)) return FailNotClosed();
    CompileStatement(statement);
    pending = statement;
  }
  C->open.clear();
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

// The block words of a statement, outside its texts: +1 for each BEGIN or CASE, -1 for each
// END; `mainEnd` is set by the main program's END.
int32_t BlockBalance(std::string_view statement, bool& mainEnd) {
  const std::string begin = CompWord(2), end = CompWord(3), select = CompWord(20);
  int32_t balance = 0;
  bool quoted = false;
  std::string word;
  const auto take = [&](char next) {
    const std::string w = TextToUpper(word);
    word.clear();
    if (w == begin || w == select) ++balance;
    if (w == end) {
      --balance;
      if (next == '.') mainEnd = true;
    }
  };
  for (const char c : statement) {
    if (c == '\'') quoted = !quoted;
    const bool nameChar = !quoted && (IsValidIdentifier(std::string(1, c)) || (c >= '0' && c <= '9') || c == '_');
    if (nameChar) {
      word += c;
      continue;
    }
    if (!word.empty()) take(c);
  }
  if (!word.empty()) take(' ');
  return balance;
}

// An error met inside a sub-program whose blocks stay open to the end of the source was
// met in what the open block took for its own (the main body, as often as not): the block
// left open is the fault, named at its BEGIN as when nothing else went wrong on the way.
// Any other error stands as met, at its own line, as in the main body; so does one the
// reader met, which has taken the rest of the source into what it left open.
void NameBlockLeftOpen() {
  if (!CompileError.flag || InternalError.flag || C->readerFailed || C->ownerAtFail <= 0 || C->openAtFail.empty() ||
      !C->text)
    return;
  const std::vector<CompilerState::Open> open = C->openAtFail;
  auto depth = static_cast<int32_t>(open.size());
  bool mainEnd = false;
  std::string statement;
  // Looking ahead reads lines; the error keeps its own.
  const int32_t errorLine = CompileSourceLine;
  while (depth > 0 && C->pos < C->text->size()) {
    if (!ReadStatement(statement)) {
      if (C->pos < C->text->size()) depth = 0;  // the rest cannot be read: the first error stands
      break;
    }
    depth += BlockBalance(statement, mainEnd);
  }
  if (depth <= 0) {
    CompileSourceLine = errorLine;
    return;
  }
  // As FailNotClosed names it: the main program's END taken by a block leaves the END
  // missing in the sub-program's body.
  const CompilerState::Open& o = C->endClosed.line > 0 ? C->endClosed
                                 : mainEnd             ? open.front()
                                                       : open[static_cast<size_t>(std::min<int32_t>(depth, int32_t(open.size())) - 1)];
  ClearCompileError();
  CompileSourceLine = o.line;
  Fail(kErrBlockOpen, o.word);
}

void CompileSubProgram(std::string_view statement) {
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
    CompilingProgram = sub;
    CompileOwner = number;
    CompileHeader(*sub, h, true);
    if (Failed()) return;
    FuncListType* functions = CurrentFunctionList();
    if (!functions) return Fail(kErrNestedSubProgram, statement);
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
      if (C->forwards.count >= C->forwards.capacity) return Fail(kErrListFull, h.name);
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
  if (Failed()) return NameBlockLeftOpen();
  if (C->state == kForward) C->nesting = 0;
  if (C->nesting != 0) return Fail(kErrEndMismatch, line);
  BackToMain();
}

}  // namespace

void MainCompile(SmallTextBufObj& source, std::string_view sourceName) {
  if (!CompilerProcess.program) return Fail(kErrNoProgram);
  // A library compiled during this compile runs its own; this one continues afterwards.
  CompilerState state;
  CompilerState* outer = C;
  C = &state;
  TProg* outerProgram = CompilingProgram;
  const int32_t outerOwner = CompileOwner, outerLine = CompileSourceLine;
  KvVarType* outerTop = TopVarTable;
  KvVarType* outerLocal = LocalVarTable;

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
      const std::string expected = TextToUpper(StripFileExtension(GetFileBaseName(sourceName)));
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
    if (state.state == kLibrariesOrCondition && word == 0) {
      CompileLibraries(statement);
      continue;
    }
    switch (word) {
      case 22:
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
  if (!CompileError.flag) CompileSourceLine = outerLine;
  TopVarTable = outerTop;
  LocalVarTable = outerLocal;
}

}  // namespace kv
