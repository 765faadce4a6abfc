#include "qdw/commands/CommandMachine.h"

#include <chrono>
#include <cmath>
#include <vector>

#include "kv/foundation/InterfaceTexts.h"
#include "platform/TabBlanks.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/FindReplace.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/ProgramSteps.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/commands/TableCommands.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

uint8_t DdeMode = 0;
uint8_t ServingDde = 0;
int32_t StopRequest = 0;
int32_t AbortFlag = 0;
std::string LastCommandTime;
uint8_t VariableCreated = 0;
std::string DdeReply;
bool DdeReplyGiven = false;

namespace {

// Lines that run lines (IF, RUN, programs, program calls in expressions) nest; a line
// that runs itself without end stops here with a run error instead of exhausting the
// stack.
constexpr int kMaxCommandDepth = 128;
int CommandDepth = 0;
const std::string kNoCaption;
MachineHooks& TheHooks = Hooks();
int64_t LastCommandMilliseconds = -1;

// The report to the window's caption that a program's lines end with.
[[gnu::always_inline]] inline void ReportNoCaption() {
  if (ProgramRunning)
    if (const auto caption = TheHooks.ReportWindowCaption) caption(kNoCaption);
}

// Moves reading to a line found earlier, with `before` lines counted ahead of it.
[[gnu::always_inline]] inline void JumpToLine(SmallTextBufObj& text, int32_t& lineCounter, uint16_t position,
                                              int32_t before) {
  text.position = position;
  text.atEnd = 0;
  lineCounter = before;
}

using CommandBody = void (*)(const std::string& args);

CommandBody BodyOf(int n) {
  switch (n) {
    case 1: return CommandOpenTable;
    case 2: return CommandCopyTable;
    case 3: return CommandAddRows;
    case 4: return CommandTruncate;
    case 5: return CommandBlock;
    case 6: return CommandInsertRows;
    case 7: return CommandInsertColumn;
    case 8: return CommandDeleteColumns;
    case 9: return CommandCreateTable;
    case 10: return CommandColumnOps;
    case 11: return CommandMoveBlock;
    case 12: return CommandSplitColumn;
    case 13: return CommandJoinColumns;
    case 14: return CommandCutBlock;
    case 15: return CommandExtract;
    case 16: return CommandSelect;
    case 17: return CommandGroup;
    case 18: return CommandColumnCalc;
    case 19: return CommandRowCalc;
    case 22: return CommandPutCell;
    case 29: return CommandMerge;
    case 30: return CommandLookup;
    case 36: return CommandWriteText;
    case 39: return CommandCursorRow;
    case 40: return CommandCursorColumn;
    case 42: return CommandTitle;
    case 43: return CommandPutName;
    case 47: return CommandPutDate;
    case 48: return CommandPutTime;
    case 50: return CommandTrimRows;
    case 54: return CommandInWords;
    case 55: return CommandKeyRange;
    case 61: return CommandGetRecord;
    case 62: return CommandSetRecord;
    case 67: return CommandExplode;
    case 74: return CommandImportByHeaders;
    case 20: return CommandFind;
    case 21: return CommandDeleteTable;
    case 23: return CommandIf;
    case 25: return CommandElse;
    case 26: return CommandGoTo;
    case 27: return CommandRun;
    case 31: return CommandListFolder;
    case 32: return CommandStop;
    case 33: return CommandMakeFolder;
    case 34: return CommandChangeFolder;
    case 35: return CommandRemoveFolder;
    case 37: return CommandKeyFind;
    case 44: return CommandReplace;
    case 45: return CommandStart;
    case 46: return CommandQuit;
    case 49: return CommandLocate;
    case 53: return CommandCopyFile;
    case 58: return CommandHelp;
    case 65: return CommandRenameTable;
    case 68: return CommandEndProgram;
    case 69: return CommandReturn;
    case 70: return CommandCall;
    case 71: return CommandCopyTree;
    case 72: return CommandDeleteTree;
    case 73: return CommandDeleteFile;
    case 75: return CommandDde;
    case 76: return CommandNet;
    case 78: return CommandEndIf;
    case 77: return CommandArchive;
    case 79: return CommandExchange;
    case 80: return CommandImplode;
    case 38: return CommandClearVariables;
    case 41: return CommandProgress;
    case 51: return CommandToolButton;
    case 52: return CommandNomenclature;
    case 57: return CommandStateFiles;
    case 59: return CommandWindowState;
    case 60: return CommandAsk;
    case 63: return CommandRecordedKeys;
    case 64: return CommandGridMenu;
    case 66: return CommandEditFile;
    default: return nullptr;
  }
}

// First words found to name no file. Every first word that is no command is tried as a
// program file before it is taken as a variable, and a loop asks for the same few words
// again and again. They are forgotten by anything that may make files: a command other
// than those that only steer the program, most built-in functions, a line that does not
// come from a program, and, for other processes' files, a tenth of a second passing.
std::vector<std::string> NoFileWords;
// Changes whenever the list is emptied: a word found missing under an unchanged
// generation is still in the list.
uint64_t NoFileGeneration = 1;
std::chrono::steady_clock::time_point NoFileSince;
constexpr auto kNoFileLifetime = std::chrono::milliseconds(100);
constexpr size_t kNoFileWordsLimit = 64;
uint32_t UntimedLines = 0;

bool NamesFile(const std::string& word) {
  // A word missing beside one program may be there beside another.
  const std::string key = RunningProgramFolder() + '\n' + word;
  for (const std::string& w : NoFileWords)
    if (w == key) return false;
  std::string file = word;
  if (FindProgramFile(file)) return true;
  if (NoFileWords.size() >= kNoFileWordsLimit) {
    NoFileWords.clear();
    ++NoFileGeneration;
  }
  if (NoFileWords.empty()) NoFileSince = std::chrono::steady_clock::now();
  NoFileWords.push_back(key);
  return false;
}

// IF, ELSE, GOTO, STOP, END, RETURN, CALL and ENDIF make no files themselves.
bool OnlySteers(int n) {
  switch (n) {
    case 23: case 25: case 26: case 32: case 68: case 69: case 70: case 78: return true;
    default: return false;
  }
}

constexpr int kIfCommand = 23;
constexpr int kGoToCommand = 26;

// MoveErrorsToRunError after each evaluation of a line, called only when there is
// something to move.
[[gnu::always_inline]] inline void MoveAnyErrors() {
  if (ErrorStack && ErrorStack->count > 0) MoveErrorsToRunError("");
}

}  // namespace

struct LinePlan {
  std::string line;  // trimmed
  bool fits = false;  // neither empty nor too long
  std::string word, rest;
  int command = 0;
  bool commandKnown = false;
  uint32_t commandGeneration = 0;
  // The first word named no file under this generation of the missing words.
  uint64_t missingGeneration = 0;

  // An assignment: the upper-cased name, its variable and the value's expression.
  std::string name;
  bool validName = false;
  std::unique_ptr<PreparedExpression> value;
  int variable = 0;
  const VarObj* variables = nullptr;
  uint64_t variablesGeneration = 0;

  // An IF: its parts under a generation of the word tables, and the plans of its THEN
  // and ELSE commands. Made again only while no run of this line is inside them.
  struct IfPlan {
    uint32_t generation = 0;
    IfForm form = IfForm::kBlock;
    IfLine parts;
    std::unique_ptr<PreparedExpression> condition;
    LinePlanPtr thenPlan, elsePlan;
  };
  std::unique_ptr<IfPlan> ifPlan;
  int ifRuns = 0;

  // A GOTO to a line number written as digits: the number, and the place it leads to
  // in the text of `gotoStamp`.
  enum class GoTo : uint8_t { kUnread, kNumber, kOther };
  GoTo gotoForm = GoTo::kUnread;
  bool gotoPlaced = false, gotoFound = false;
  int32_t gotoNumber = 0, gotoBefore = 0;
  uint16_t gotoPosition = 0;
  uint64_t gotoStamp = 0;

  // A number assignment as it was last run, with what that depended on: the word tables
  // (no command word), the missing files (no program file) and the variable names (its
  // variable and the value's code). While all are as they were, it runs straight.
  struct Straight {
    uint32_t words = 0;
    uint64_t missing = 0, names = UINT64_MAX;
    const VarObj* variables = nullptr;
    const NumberCode* code = nullptr;
    VarEntry* entry = nullptr;
    int variable = 0;
  } straight;
};

void LinePlanDeleter::operator()(LinePlan* plan) const { delete plan; }

namespace {

int CommandNumberOf(LinePlan& plan) {
  if (!plan.commandKnown || plan.commandGeneration != WordTablesGeneration) {
    plan.command = plan.word.empty() ? 0 : LookupCommandWord(plan.word);
    plan.commandGeneration = WordTablesGeneration;
    plan.commandKnown = true;
  }
  return plan.command;
}

bool PlanNamesFile(LinePlan& plan) {
  if (plan.missingGeneration == NoFileGeneration) return false;
  const bool file = NamesFile(plan.word);
  if (!file) plan.missingGeneration = NoFileGeneration;
  return file;
}

void RunPlannedLine(LinePlan& plan);

inline void RunPlannedGoTo(LinePlan& plan);
void ForgetOldMissingFiles();

// RunPlannedLine for the line after THEN, with a GOTO there one step: the IF line has
// passed the other checks a line makes, and a GOTO is never an assignment.
[[gnu::always_inline]] inline void RunPlannedThen(LinePlan& then) {
  if (DdeMode || ServingDde || !then.fits || CommandDepth == 0 || CommandDepth >= kMaxCommandDepth ||
      !then.commandKnown || then.commandGeneration != WordTablesGeneration || then.command != kGoToCommand) {
    RunPlannedLine(then);
    return;
  }
  if (++UntimedLines % 64 == 0) ForgetOldMissingFiles();
  ++CommandDepth;
  RunPlannedGoTo(then);
  --CommandDepth;
  ReportNoCaption();
}

// The part of CommandIf that a one-line IF takes, with its parts kept.
void RunPlannedIf(LinePlan& plan) {
  if ((!plan.ifPlan || plan.ifPlan->generation != WordTablesGeneration) && plan.ifRuns == 0) {
    auto made = std::make_unique<LinePlan::IfPlan>();
    made->generation = WordTablesGeneration;
    made->form = SplitIfLine(plan.rest, made->parts);
    made->condition = std::make_unique<PreparedExpression>(made->parts.condition);
    plan.ifPlan = std::move(made);
  }
  LinePlan::IfPlan& p = *plan.ifPlan;
  if (p.form != IfForm::kOneLine || p.generation != WordTablesGeneration) {
    CommandIf(plan.rest);
    return;
  }
  double value = 0;
  const NumberCode* code = p.condition->Code();
  if (code && !IsRunErrorSet() && StopRequest == 0 && RunNumberCode(*code, nullptr, 0, value)) {
    if (IsRunErrorSet()) value = 0;
  } else {
    value = p.condition->EvalNumber();
  }
  MoveAnyErrors();
  if (IsRunErrorSet()) return;
  ++plan.ifRuns;
  if (value != 0) {
    if (p.thenPlan)
      RunPlannedThen(*p.thenPlan);
    else
      ExecutePlannedLine(p.parts.thenPart, p.thenPlan);
  } else if (!p.parts.elsePart.empty()) {
    ExecutePlannedLine(p.parts.elsePart, p.elsePlan);
  }
  --plan.ifRuns;
}

bool RunPlannedAssignment(LinePlan& plan);

// Assign for a number that needed no value, into variable `i`'s `entry`: it made no
// variable either.
[[gnu::always_inline]] inline void StoreNumber(VarEntry& entry, int i, double x) {
  MoveAnyErrors();
  if (IsRunErrorSet() || StopRequest != 0) return;
  entry.number = x;
  if (i >= kFirstBlockVariable && i <= kLastBlockVariable) AfterVariableAssigned(i, x);
}

void DispatchLine(const std::string& line, LinePlan* plan);
bool WholeNameIsProgram(const std::string& line, const std::string& rest, std::string& program, std::string& arguments);

// Out of the way of the planned lines' road, which passes here only for other commands.
[[gnu::noinline]] void Dispatch(const std::string& line, LinePlan* plan) {
  try {
    DispatchLine(line, plan);
  } catch (...) {
    EndLineOnException(line);
  }
}

void DispatchLine(const std::string& line, LinePlan* plan) {
  std::string wordText, restText;
  if (!plan) SplitCommandWord(line, wordText, restText);
  const std::string& word = plan ? plan->word : wordText;
  const std::string& rest = plan ? plan->rest : restText;
  const int n = plan ? CommandNumberOf(*plan) : word.empty() ? 0 : LookupCommandWord(word);
  if (n == 0 && !word.empty() && (plan ? PlanNamesFile(*plan) : NamesFile(word))) {
    ExecuteProgramFile(word, rest);
    return;
  }
  if (n == 0) {
    std::string program, arguments;
    if (WholeNameIsProgram(line, rest, program, arguments)) {
      ExecuteProgramFile(program, arguments);
      return;
    }
  }
  if (n >= 1 && n <= kCommandWordCount && n != 24 && n != 56) {
    if (!OnlySteers(n)) ForgetMissingFiles();
    struct ForgetAfter {
      bool on;
      ~ForgetAfter() {
        if (on) ForgetMissingFiles();
      }
    } forgetAfter{!OnlySteers(n)};
    if (n == 28) {
      // The one-word block form is the block command with the word's tail as sub-word.
      CommandBlock(word.substr(1) + " " + rest);
      return;
    }
    if (plan && n == kIfCommand) {
      RunPlannedIf(*plan);
      return;
    }
    if (CommandBody body = BodyOf(n)) {
      body(rest);
    } else {
      SetRunError(LanguageSays("Command not available: ", "Командата не е налична: ") + CommandWord(n));
    }
    return;
  }
  if (!(plan ? RunPlannedAssignment(*plan) : RunAssignment(word, rest)) && !IsRunErrorSet())
    SetRunErrorWithText(58, word);
}

// A program named with its folder may have blanks in its path ("my work/p.prg(1)"): the
// line's text up to its argument list names it whole. Only a first word cut at a blank,
// never an assignment or a call, is looked at again.
bool WholeNameIsProgram(const std::string& line, const std::string& rest, std::string& program,
                        std::string& arguments) {
  if (rest.empty() || rest[0] == '=' || rest[0] == '(') return false;
  const size_t open = line.find('(');
  program = TrimBlanks(std::string_view(line).substr(0, open));
  arguments = open == std::string::npos ? std::string() : line.substr(open);
  return NamesFile(program);
}

// A new variable is made only by NAME=value. A new name followed by anything else
// (OPNE 'T', DELTABEL (5), FOO 1, 2) is a command word this language does not know, a
// misspelt one or one of the other language, and is said so rather than kept as a value.
bool MakesNewVariable(std::string_view rest) {
  const size_t at = rest.find_first_not_of(' ');
  return at != std::string_view::npos && rest[at] == '=';
}

// The value part of an assignment to `name`, whose variable is `i` (0 while there is
// none): `evaluate` gives the value.
template <class Evaluate>
void Assign(VarObj& vars, const std::string& name, int i, Evaluate evaluate) {
  const uint8_t createdBefore = VariableCreated;
  VariableCreated = 0;
  ExprValue v = evaluate();
  if (VariableCreated) i = FindVariable(vars, name);
  VariableCreated = createdBefore;
  MoveErrorsToRunError("");
  if (StopRequest != 0 || IsRunErrorSet()) return;
  if (v.kind == kValueEmpty) {
    SetRunError(CaptionText(24));
    return;
  }

  if (i == 0) {
    if (v.kind == kValueNumber)
      AddNumberVariable(vars, name, v.number);
    else
      AddStringVariable(vars, name, ExprValueText(v));
    VariableCreated = 1;
    return;
  }
  const VarEntry& e = vars.entries[i - 1];
  const bool wantText = v.kind == kValueText;
  if ((e.type == kVarText) != wantText) {
    if (i != kSresultVariable) {
      SetRunErrorWithText(83, name + "=?=" + FormatValueText(v));
      return;
    }
    ResetVariable(vars, i);
    if (wantText) vars.entries[i - 1].type = kVarText;
  }
  if (wantText) {
    SetStringVariable(vars, i, ExprValueText(v));
  } else {
    SetNumberVariable(vars, i, v.number);
    AfterVariableAssigned(i, v.number);
  }
}

// The value text after the name: blanks and one "=" dropped.
std::string AssignedText(std::string_view restText) {
  std::string rest = TrimBlanks(restText);
  if (!rest.empty() && rest[0] == '=') rest = TrimBlanks(std::string_view(rest).substr(1));
  return rest;
}

[[gnu::noinline]] bool RunPlannedAssignment(LinePlan& plan) {
  if (!GlobalVariables || plan.word.empty()) return false;
  VarObj& vars = *GlobalVariables;
  if (!plan.value) {
    plan.name = UpcaseCyrText(plan.word);
    plan.validName = IsValidName(plan.name) || plan.name == "SRESULT$";
    plan.value = std::make_unique<PreparedExpression>(AssignedText(plan.rest));
  }
  if (plan.variables != &vars || plan.variablesGeneration != VariableNamesGeneration || plan.variable == 0) {
    plan.variable = FindVariable(vars, plan.name);
    plan.variables = &vars;
    plan.variablesGeneration = VariableNamesGeneration;
  }
  if (plan.variable == 0 && (!plan.validName || !MakesNewVariable(plan.rest))) return false;
  Assign(vars, plan.name, plan.variable, [&] { return plan.value->Eval(); });
  return true;
}

// RunPlannedAssignment for a number variable that is there and an expression of
// numbers only, the common line of a loop; false, with nothing done, for any other.
[[gnu::always_inline]] inline bool RunNumberAssignment(LinePlan& plan) {
  VarObj* vars = GlobalVariables;
  const int i = plan.variable;
  if (!vars || i == 0 || plan.variables != vars || plan.variablesGeneration != VariableNamesGeneration ||
      vars->entries[i - 1].type != kVarNumber)
    return false;
  double x = 0;
  const NumberCode* code = plan.value->Code();
  if (code && !IsRunErrorSet() && StopRequest == 0 && RunNumberCode(*code, nullptr, 0, x)) {
    plan.straight = {WordTablesGeneration, NoFileGeneration, VariableNamesGeneration, vars, code, &vars->entries[i - 1], i};
  } else if (!plan.value->TryNumber(x)) {
    return false;
  }
  StoreNumber(vars->entries[i - 1], i, x);
  return true;
}

// Reads the label of a planned GOTO once and finds where it leads in the running
// program's text; false when the jump is not one to a line number found there.
[[gnu::noinline]] bool PlaceGoTo(LinePlan& plan) {
  if (plan.gotoForm == LinePlan::GoTo::kUnread) {
    std::string_view label = std::string_view(plan.rest).substr(0, kMaxText);
    while (!label.empty() && label.front() == ' ') label.remove_prefix(1);
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    plan.gotoForm = LinePlan::GoTo::kOther;
    if (!label.empty() && label.size() <= 9 && label.find_first_not_of("0123456789") == std::string_view::npos) {
      plan.gotoNumber = 0;
      for (const char c : label) plan.gotoNumber = plan.gotoNumber * 10 + (c - '0');
      plan.gotoForm = LinePlan::GoTo::kNumber;
    }
  }
  ProgramObj* p = RunningProgram;
  if (plan.gotoForm != LinePlan::GoTo::kNumber || !p || !p->text) return false;
  SmallTextBufObj& text = *p->text;
  plan.gotoFound = FindNumberedLine(text, plan.gotoNumber, plan.gotoPosition, plan.gotoBefore);
  plan.gotoStamp = text.stamp;
  plan.gotoPlaced = true;
  return plan.gotoFound;
}

// GOTO with its label read once and the place it leads to kept for the program text.
inline void RunPlannedGoTo(LinePlan& plan) {
  ProgramObj* p = RunningProgram;
  if (!IsRunErrorSet() && StopRequest == 0 && p && p->text &&
      ((plan.gotoPlaced && plan.gotoStamp == p->text->stamp) ? plan.gotoFound : PlaceGoTo(plan))) {
    JumpToLine(*p->text, p->lineCounter, plan.gotoPosition, plan.gotoBefore);
    return;
  }
  // Anything else, and a missing line with its error, the command's own way.
  CommandGoTo(plan.rest);
}

// Dispatch for a planned line: assignments, IF and GOTO straight, the rest as any line.
[[gnu::always_inline]] inline void DispatchPlanned(LinePlan& plan) {
  const LinePlan::Straight& straight = plan.straight;
  if (straight.names == VariableNamesGeneration && straight.variables == GlobalVariables &&
      straight.words == WordTablesGeneration && straight.missing == NoFileGeneration &&
      straight.entry->type == kVarNumber && !IsRunErrorSet() && StopRequest == 0) {
    double x = 0;
    if (RunNumberCode(*straight.code, nullptr, 0, x)) {
      StoreNumber(*straight.entry, straight.variable, x);
      return;
    }
  }
  const int n = CommandNumberOf(plan);
  if (n == 0) {
    if (PlanNamesFile(plan)) {
      ExecuteProgramFile(plan.word, plan.rest);
      return;
    }
    if (RunNumberAssignment(plan)) return;
    if (!RunPlannedAssignment(plan) && !IsRunErrorSet()) SetRunErrorWithText(58, plan.word);
    return;
  }
  if (n == kIfCommand) {
    RunPlannedIf(plan);
    return;
  }
  if (n == kGoToCommand) {
    RunPlannedGoTo(plan);
    return;
  }
  Dispatch(plan.line, &plan);
}

// ExecuteCommandLine, with the line's parts from `plan` when there is one.
void RunLine(std::string_view lineText, LinePlan* plan);
void ReplyToDde();

}  // namespace

bool RunningCommandLine() { return CommandDepth > 0; }

void ReportNumberCells() {
  const NumberCellNote note = TakeNumberCellNotes();
  if (IsRunErrorSet()) return;
  if (note.written > 0) {
    std::string text = note.firstCell + " = " + note.firstNumber;
    if (note.written > 1) text += " (+" + std::to_string(note.written - 1) + ")";
    SetRunErrorWithText(222, text);
  } else if (note.read > 0) {
    SetRunErrorWithText(223, std::to_string(note.read));
  }
}

void ForgetMissingFiles() {
  NoFileWords.clear();
  ++NoFileGeneration;
}

std::string CommandWord(int n) {
  std::string w = "#" + std::to_string(n);
  GetTableWord(1, n, w);
  return TrimBlanks(w);
}

bool RunAssignment(std::string_view word, std::string_view restText) {
  if (!GlobalVariables || word.empty()) return false;
  VarObj& vars = *GlobalVariables;
  const std::string name = UpcaseCyrText(word);
  const int i = FindVariable(vars, name);
  if (i == 0 && ((!IsValidName(name) && name != "SRESULT$") || !MakesNewVariable(restText))) return false;
  const std::string rest = AssignedText(restText);
  Assign(vars, name, i, [&] { return EvalExprValue(rest); });
  return true;
}

void ExecuteCommandLine(std::string_view lineText) { RunLine(lineText, nullptr); }

// A command whose work threw ends here as the line's run error, so that the program
// runner and every caller above unwind as after any failed line, and the window stays.
[[gnu::noinline, gnu::cold]] void EndLineOnException(std::string_view line) {
  constexpr int kOutOfMemory = 237, kInternalFault = 238;
  int n = kInternalFault;
  std::string cause(line.substr(0, 80));
  try {
    throw;
  } catch (const std::bad_alloc&) {
    n = kOutOfMemory;
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
  }
  if (!IsRunErrorSet()) SetRunErrorWithText(n, cause);
}

std::string MissingProgramFile(std::string_view line) {
  std::string word, rest;
  const std::string text = TrimBlanks(line);
  SplitCommandWord(text, word, rest);
  if (word.empty() || LookupCommandWord(word) != 0 || (!rest.empty() && rest[0] == '=')) return {};
  if (GlobalVariables && FindVariable(*GlobalVariables, UpcaseCyrText(word)) != 0) return {};
  std::string file = word;
  if (FindProgramFile(file)) return {};
  // Named with a blank in its path, the program is the whole name.
  std::string program, arguments;
  if (WholeNameIsProgram(text, rest, program, arguments)) return {};
  return !rest.empty() && rest[0] != '(' ? program : word;
}

void ExecutePlannedLine(const std::string& line, LinePlanPtr& plan) {
  if (!plan) {
    plan.reset(new LinePlan);
    plan->line = TrimBlanksLong(line);
    plan->fits = !plan->line.empty() && plan->line.size() <= kMaxText;
    SplitCommandWord(plan->line, plan->word, plan->rest);
  }
  RunPlannedLine(*plan);
}

namespace {

[[gnu::noinline]] void RunLine(std::string_view lineText, LinePlan* plan) {
  if (DdeMode && !ServingDde) {
    int answer = 0;
    if (Hooks().AskUser) Hooks().AskUser(LanguageSays("DDE mode", "Режим DDE"),
                      LanguageSays("Cannot accept internal commands", "Вътрешни команди не се приемат"), 1, answer);
    return;
  }
  // A line run by another line has its time written over by the other's: only the
  // outermost line reads the clock, and lines within it now and then, for the files.
  const bool outermost = CommandDepth == 0;
  // Each line reads and writes the current table as its files are now.
  if (CurrentTable) SeeTableFiles(*CurrentTable);
  if (outermost) {
    DropRecordReadCaches();
    ProgramFilesMayHaveChanged();
    // Notes of reads outside any command (the window's own totals) are no command's.
    if (NumberCellNotes != 0) TakeNumberCellNotes();
  }
  // Notes already taken are the outer line's, which reports them with its own once done.
  const bool outerNotes = NumberCellNotes != 0;
  std::chrono::steady_clock::time_point started{};
  if (outermost || ++UntimedLines % 64 == 0) {
    started = std::chrono::steady_clock::now();
    if (started - NoFileSince > kNoFileLifetime) ForgetMissingFiles();
  }
  if (outermost && !ProgramRunning) ForgetMissingFiles();
  std::string trimmed;
  if (!plan && lineText.find('\t') != std::string_view::npos)
    trimmed = TrimBlanksLong(platform::TabsAsBlanks(lineText, kQuoteMarks));
  else if (!plan)
    trimmed = TrimBlanksLong(lineText);
  const std::string& line = plan ? plan->line : trimmed;
  if (line.empty()) {
    SetRunError(CaptionText(24));
  } else if (line.size() > kMaxText) {
    std::string shown = line.substr(0, 20);
    shown += "... (over 255 characters)";
    SetRunErrorWithText(66, shown);
  } else if (CommandDepth >= kMaxCommandDepth) {
    SetRunErrorWithText(72, line.substr(0, 40));
  } else {
    ++CommandDepth;
    Dispatch(line, plan);
    --CommandDepth;
  }
  if (!outerNotes) ReportAnyNumberCells();
  if (ProgramRunning) ReportWindowCaption(kNoCaption);
  // Most lines take less than a millisecond: the text is made again only when it changes.
  if (outermost) {
    const int64_t ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (ms != LastCommandMilliseconds || LastCommandTime.empty()) {
      LastCommandTime = ElapsedText(ms);
      LastCommandMilliseconds = ms;
    }
  }
  if (ServingDde) ReplyToDde();
}

[[gnu::noinline]] void ForgetOldMissingFiles() {
  if (std::chrono::steady_clock::now() - NoFileSince > kNoFileLifetime) ForgetMissingFiles();
}

[[gnu::noinline]] void ReplyToDde() {
  ReportRunError();
  if (ErrorCount() > 0) {
    DdeReply = ErrorTextAt(ErrorCount() - 1);
    DdeReplyGiven = true;
    ClearErrorState();
  }
}

// The line's report to the window, and its answer to the DDE server. `reportNotes`: no
// outer line had noted cells when this one began, so the notes now are this line's.
[[gnu::always_inline]] inline void EndLine(bool reportNotes) {
  if (reportNotes) ReportAnyNumberCells();
  ReportNoCaption();
  if (ServingDde) ReplyToDde();
}

// RunPlannedLine past its first checks and the line count.
[[gnu::always_inline]] inline void FinishPlannedLine(LinePlan& plan) {
  const bool outerNotes = NumberCellNotes != 0;
  if (CommandDepth >= kMaxCommandDepth) {
    SetRunErrorWithText(72, plan.line.substr(0, 40));
  } else {
    ++CommandDepth;
    try {
      DispatchPlanned(plan);
    } catch (...) {
      EndLineOnException(plan.line);
    }
    --CommandDepth;
  }
  EndLine(!outerNotes);
}

[[gnu::always_inline]] inline void RunPlannedLine(LinePlan& plan) {
  if ((DdeMode && !ServingDde) || CommandDepth == 0 || !plan.fits) {
    RunLine(plan.line, &plan);
    return;
  }
  if (++UntimedLines % 64 == 0) ForgetOldMissingFiles();
  FinishPlannedLine(plan);
}

// For a step whose own road gave way after the line was counted.
[[gnu::noinline]] void FinishStepLine(LinePlan& plan) { FinishPlannedLine(plan); }

// Where the planned GOTO `go` leads in the text of `stamp`, set on `s`; false when it is
// no GOTO to a line found there.
bool PlaceStepJump(const LinePlan& go, uint64_t stamp, const ProgramSteps& list, ProgramStep& s) {
  if (!go.fits || !go.commandKnown || go.commandGeneration != WordTablesGeneration || go.command != kGoToCommand ||
      !go.gotoPlaced || !go.gotoFound || go.gotoStamp != stamp || go.gotoPosition >= list.at.size())
    return false;
  const int32_t target = list.at[go.gotoPosition];
  if (target < 0) return false;
  s.target = target;
  s.targetBefore = go.gotoBefore;
  s.targetPosition = go.gotoPosition;
  return true;
}

// The step's own form, from what its plan learned when the line last ran.
[[gnu::noinline]] void FlattenStep(ProgramStep& s, uint64_t stamp, const ProgramSteps& list) {
  s.form = ProgramStep::Form::kLine;
  const LinePlan* plan = s.plan->get();
  if (!plan || !plan->fits) return;
  s.words = WordTablesGeneration;
  s.missing = NoFileGeneration;
  s.names = VariableNamesGeneration;
  s.variables = GlobalVariables;
  const LinePlan::Straight& straight = plan->straight;
  if (straight.code && straight.names == s.names && straight.variables == s.variables && straight.words == s.words &&
      straight.missing == s.missing) {
    s.code = straight.code;
    s.entry = straight.entry;
    s.variable = straight.variable;
    s.form = ProgramStep::Form::kNumber;
    return;
  }
  if (PlaceStepJump(*plan, stamp, list, s)) {
    s.form = ProgramStep::Form::kGoTo;
    return;
  }
  if (!plan->commandKnown || plan->commandGeneration != s.words || plan->command != kIfCommand || !plan->ifPlan) return;
  const LinePlan::IfPlan& p = *plan->ifPlan;
  if (p.generation != s.words || p.form != IfForm::kOneLine || !p.parts.elsePart.empty() || !p.thenPlan) return;
  if (!PlaceStepJump(*p.thenPlan, stamp, list, s)) return;
  const NumberCode* code = p.condition->Code();
  if (!code) return;
  s.code = code;
  s.form = ProgramStep::Form::kIfGoTo;
}

}  // namespace

void RunProgramSteps(ProgramObj& program, ProgramSteps& list) {
  SmallTextBufObj& text = *program.text;
  const uint64_t stamp = text.stamp;
  ProgramStep* const steps = list.steps.data();
  const int32_t* const at = list.at.data();
  const size_t places = list.at.size();
  // Steps run on their own only where their lines would be planned lines, with room for
  // the line after THEN.
  const bool own = CommandDepth > 0 && CommandDepth + 1 < kMaxCommandDepth && RunningProgram == &program;
  // The steps that run on their own read no cells; notes pending are the caller's.
  const bool callerNotes = NumberCellNotes != 0;
  int32_t i = at[text.position];
  while (!IsRunErrorSet() && !text.atEnd && StopRequest == 0) {
    ProgramStep& s = steps[i];
    CountProgramLine(program, text, TheHooks);
    text.position = s.next;
    text.atEnd = s.atEnd;
    ++i;
    if (!s.runs) continue;
    ShowLineLabel(s.label, s.numberLabel, s.numberFor, program.lineCounter);
    if (!own || s.form == ProgramStep::Form::kLine || DdeMode || ServingDde) {
      ExecutePlannedLine(*s.line, *s.plan);
    } else {
      if (++UntimedLines % 64 == 0) ForgetOldMissingFiles();
      const bool ready = s.words == WordTablesGeneration && !IsRunErrorSet() && StopRequest == 0;
      double x = 0;
      switch (s.form) {
        case ProgramStep::Form::kNumber:
          if (ready && s.names == VariableNamesGeneration && s.variables == GlobalVariables &&
              s.missing == NoFileGeneration && s.entry->type == kVarNumber && RunNumberCode(*s.code, nullptr, 0, x)) {
            StoreNumber(*s.entry, s.variable, x);
            EndLine(!callerNotes);
            continue;
          }
          break;
        case ProgramStep::Form::kGoTo:
          if (ready) {
            JumpToLine(text, program.lineCounter, s.targetPosition, s.targetBefore);
            i = s.target;
            EndLine(!callerNotes);
            continue;
          }
          break;
        case ProgramStep::Form::kIfGoTo:
          if (ready && s.names == VariableNamesGeneration && s.variables == GlobalVariables &&
              RunNumberCode(*s.code, nullptr, 0, x)) {
            if (IsRunErrorSet()) x = 0;
            MoveAnyErrors();
            if (!IsRunErrorSet() && x != 0) {
              // The GOTO after THEN, a line of its own.
              if (++UntimedLines % 64 == 0) ForgetOldMissingFiles();
              JumpToLine(text, program.lineCounter, s.targetPosition, s.targetBefore);
              i = s.target;
              ReportNoCaption();
            }
            EndLine(!callerNotes);
            continue;
          }
          break;
        case ProgramStep::Form::kLine:
          break;
      }
      FinishStepLine(**s.plan);
    }
    // The general road may have moved the reading place anywhere.
    if (text.atEnd) continue;
    if (text.position >= places || (i = at[text.position]) < 0) return;
    if (own) FlattenStep(s, stamp, list);
  }
}

void InstallCommandMachineHooks() {
  MachineHooks& h = Hooks();
  h.EvalNumberInto = EvalNumberInto;
  h.EvalValueHook = EvalValueInto;
  h.EvalArgumentsHook = [](const std::string& text, ExprValueList& list, const std::string& delimiters) {
    EvalArgumentList(text, list, delimiters);
  };
  h.ExecuteCommandHook = [](const std::string& line) { ExecuteCommandLine(line); };
  h.ClearProgramCacheHook = ClearProgramCache;
  // A wait of a program (KEYS 99, the replay's pace) ends when the person stops it.
  WaitStopped = [] { return AbortFlag != 0 || StopRequest != 0; };
  // The parts QdW shares with Kv speak QdW's interface language.
  kv::SetSharedLanguageQuery([] { return InterfaceLanguage == 2; });
}

}  // namespace qdw
