// Commands on the variables, the run-time dialogs and the table window: they parse their
// arguments and hand the request to the table window's hooks.
#include <cmath>
#include <string>

#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BuiltinFunctions.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/commands/TableCommands.h"
#include "qdw/commands/VariableCommands.h"
#include "qdw/commands/VariableDump.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

// This module never allocates or frees the stack behind this pointer; CommandNomenclature tests it
// for null before each use.
NomencStackObj* CommandNomencLinks = nullptr;

namespace {

// Fixes the size of the label and value arrays that AskDialogList hands to its hook; table rows
// after the eighth are neither shown nor written back.
constexpr int kListDialogRows = 8;
// Counted in bytes of the string. Nomenclature list names and link table names are cut at the same
// length, so a link and a later search for it compare equally cut names.
constexpr size_t kDialogTextLength = 150;
constexpr char kWindowsFolderName[] = "C:\\WINDOWS";

// The variable named by "@NAME", created with the mode's kind when missing; 0 and a run
// error when it cannot be had.
int ResolveDialogVariable(const ExprValue& value, int mode) {
  // An error from an earlier argument stays the one reported; nothing is looked up or created
  // after it.
  if (IsRunErrorSet()) return 0;
  if (value.kind != kValueText) {
    SetRunErrorWithText(66, "string");
    return 0;
  }
  const std::string text = ExprValueText(value);
  // The variable is passed by name inside a text: "@total" stands for TOTAL. A text without the
  // sign is refused, and the message shows it with the sign put in front.
  if (text.empty() || text[0] != '@') {
    SetRunErrorWithText(66, "@" + text);
    return 0;
  }
  const std::string name = UpcaseCyrText(text.substr(1));
  // The name is checked for validity only when a variable has to be created. A new one starts as 0
  // in mode 1 and as an empty text in any other mode.
  if (FindVariable(*GlobalVariables, name) == 0) {
    if (!IsValidName(name)) {
      SetRunErrorWithText(75, name);
      return 0;
    }
    if (mode == 1)
      AddNumberVariable(*GlobalVariables, name, 0);
    else
      AddStringVariable(*GlobalVariables, name, "");
    VariableCreated = 1;
  }
  // The lookup is repeated because adding gives back no index here. The test after it also catches
  // an existing variable of the other kind: mode 1 accepts only a number, other modes only a text,
  // and nothing is converted.
  const int i = FindVariable(*GlobalVariables, name);
  const VarEntry* e = VariableAt(*GlobalVariables, i);
  if (!e || e->type != (mode == 1 ? kVarNumber : kVarText)) {
    if (!IsRunErrorSet()) SetRunErrorWithText(82, name);
    return 0;
  }
  return i;
}

void SetNumber(int i, double x) {
  ResetVariable(*GlobalVariables, i);
  SetNumberVariable(*GlobalVariables, i, x);
}

// The list form of ASK: rows 1 to 8 of the current table as labels and values.
void AskDialogList(const ExprValueList& list, int numberVariable) {
  // Column 1 gives the labels and column 2, if there is one, the starting values. The number
  // variable receives the dialog's result, and column 2 is written back only when that result
  // rounds to 1.
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  // The index is not checked against the list; CommandAsk has already made sure that the first
  // four items are texts.
  auto text = [&](int i) { return ExprValueText(list.items[i]).substr(0, kDialogTextLength); };
  std::string help;
  if (list.count > 2) help = text(2);
  // A table of 3 rows gives 3 lines, one of 20 rows gives 8.
  const int32_t count = t->rowCount < kListDialogRows ? t->rowCount : kListDialogRows;
  std::string labels[kListDialogRows], values[kListDialogRows];
  for (int32_t r = 1; r <= count; ++r) {
    labels[r - 1] = TrimBlanksSide(GetTableCell(*t, r, 1), 2).substr(0, kDialogTextLength);
    if (t->format->columnCount >= 2) values[r - 1] = TrimBlanksSide(GetTableCell(*t, r, 2), 2).substr(0, kDialogTextLength);
  }
  // Errors from reading the cells are collected before the dialog opens, so it never runs on cells
  // that could not be read, and the variable keeps its old value.
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  // Cleared before the dialog runs. Without a hook the result also stays 0, so the program sees
  // the same answer as for a dialog that was not confirmed.
  SetNumber(numberVariable, 0);
  double result = 0;
  if (Hooks().RunInputDialogHook) Hooks().RunInputDialogHook(text(0), text(1), help, result, count, labels, values);
  SetNumber(numberVariable, result);
  if (RoundToInt(result) != 1 || t->format->columnCount < 2) return;
  // The hook may have changed the values in place; entry r - 1 goes back to row r.
  for (int32_t r = 1; r <= count; ++r) PutTableCell(*t, r, 2, values[r - 1]);
  MoveErrorsToRunError("");
}

// The number that picks what a command does, as the user wrote it, for the message that
// names it: the first value, or the whole text when that is no number.
std::string NumberWordText(const ExprValueList& list, const std::string& text) {
  if (list.count > 0 && list.items[0].kind == kValueNumber) return NumberToText(list.items[0].number);
  return TrimBlanks(text);
}

}  // namespace

// With a name it deletes that one variable, with or without parentheses around the name; with
// blank arguments it clears them all.
void CommandClearVariables(const std::string& args) {
  std::string name = TrimBlanks(args);
  if (!name.empty()) {
    StripParentheses(name);
    // The index decides: above kSystemVariableCount the variable is deleted, from 1 up to it the
    // request is refused with an error. Index 3 is passed over without an error, and so is 0, an
    // unknown name.
    const int i = FindVariable(*GlobalVariables, UpcaseCyrText(TrimBlanks(name)));
    if (i > kSystemVariableCount)
      DeleteVariable(*GlobalVariables, i);
    else if (i >= 1 && i != 3)
      SetRunError(LanguageSays("cannot clear \"", "не може да се изчисти \"") + TrimBlanks(name) + "\"");
  } else {
    // Clearing takes the system variables too, so they must be created again at once, before
    // anything else is added: the test above relies on them holding the first kSystemVariableCount
    // places.
    ClearVariables(*GlobalVariables);
    CreateSystemVariables();
  }
  VariableCreated = 1;
}

// A number moves the progress position and a text is shown as the process line. ProgressOff is set
// after either, even when no hook is installed, but not when the evaluation failed.
void CommandProgress(const std::string& args) {
  ExprValue v = EvalExprValue(args);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  if (v.kind == kValueNumber) {
    double x = v.number;
    // The limits are applied before rounding, so the hook gets 0 to 65000: 70000 becomes 65000 and
    // -3 becomes 0. The negated test for zero also turns a NaN into 0, which a plain "less than"
    // would let through.
    if (x > 65000) x = 65000;
    if (!(x >= 0)) x = 0;
    if (Hooks().SetProgressPosition) Hooks().SetProgressPosition(RoundToInt(x));
  } else if (v.kind == kValueText) {
    if (Hooks().ShowProcessLine) Hooks().ShowProcessLine(ExprValueText(v));
  }
  ProgressOff = 1;
}

void CommandToolButton(const std::string& args) {
  std::string text = TrimBlanks(args);
  StripParentheses(text);
  ExprValueList list;
  EvalArgumentList(text, list, ",");
  // The five texts below are read without a check of the list's count, so the hook may be called
  // only after this match has succeeded.
  if (!IsRunErrorSet() && !MatchArgKinds("\x02\x02\x02\x02\x02", list)) SetRunErrorNumber(80);
  if (!IsRunErrorSet() && Hooks().DefineToolbarButton) {
    auto t = [&](int i) { return ExprValueText(list.items[i]); };
    Hooks().DefineToolbarButton(t(0), t(1), t(2), t(3), t(4));
  }
  // There is no early return above, so errors left pending by any step are turned into a run error
  // here, with the arguments as its text.
  MoveErrorsToRunError(args);
}

std::string NomencLinkTableName(std::string_view table) {
  // A blank name stays empty instead of being expanded into a path.
  if (TrimBlanks(table).empty()) return {};
  return UpcaseCyrText(ExpandFileName(table)).substr(0, kDialogTextLength);
}

// The arguments are a pick list, numbers in parentheses and a table: a rest of "(3,5) STOCK" gives
// column 3, row 5 and table STOCK. The pick list is named directly or, after "@", read from a cell
// of the current table. Everything is checked before the link stack is changed.
void CommandNomenclature(const std::string& args) {
  std::string word, rest;
  SplitCommandWord(TrimBlanks(args), word, rest);
  std::string listName;
  if (!word.empty() && word[0] == '@') {
    std::string numbers = word.substr(1);
    // The cell's numbers either follow the sign in the same word, as in "@2,1", or stand in the
    // first parentheses. In the second form the rest must move past them, or they would be taken
    // again as the link's own numbers.
    if (numbers.empty()) {
      std::string before, inside, after;
      SplitAtParentheses(rest, before, inside, after);
      if (IsRunErrorSet()) return;
      numbers = inside;
      rest = after;
    }
    ExprValueList cell;
    EvalArgumentList(numbers, cell, ",");
    if (IsRunErrorSet()) return;
    if (!MatchArgKinds("\x01\x01", cell)) return SetRunErrorNumber(80);
    BaseFileObj* t = CurrentTable;
    if (!t || !t->open) return SetRunErrorNumber(6);
    // The first number is the row and the second the column, so "@2,1" reads row 2 of column 1.
    listName = TrimBlanks(GetTableCell(*t, RoundToInt(cell.items[0].number), RoundToInt(cell.items[1].number)));
    MoveErrorsToRunError(rest);
    if (IsRunErrorSet()) return;
  } else {
    listName = word;
  }
  listName = listName.substr(0, kDialogTextLength);
  std::string before, inside, table;
  SplitAtParentheses(rest, before, inside, table);
  if (IsRunErrorSet()) return;
  ExprValueList numbers;
  EvalArgumentList(inside, numbers, ",");
  if (IsRunErrorSet()) return;
  auto n = [&](int i) { return RoundToInt(numbers.items[i].number); };
  int32_t column = 0, first = 0, last = 0;
  // "(3)" leaves both rows 0, "(3,5)" means rows 5 to 5 and "(3,5,9)" rows 5 to 9. No number, or
  // more than three, is refused.
  switch (numbers.count) {
    case 1: column = n(0); break;
    case 2: column = n(0), first = last = n(1); break;
    case 3: column = n(0), first = n(1), last = n(2); break;
    default: return SetRunErrorNumber(80);
  }
  // Column 0 removes all links. It is handled before the table and the pick list are looked at, so
  // neither has to exist or be named.
  if (column == 0) {
    if (CommandNomencLinks && CommandNomencLinks->links) HardStackClear(*CommandNomencLinks->links);
    return;
  }
  table = TrimBlanks(table);
  if (!table.empty() && table[0] == '@') table = ResolveFileArgument(table, 2);
  if (IsRunErrorSet()) return;
  table = NomencLinkTableName(AddBsfExtension(UpcaseCyrText(table)));
  // A pick list that is not there would open on nothing at the first Shift+F1: it is
  // named now. It lies in this folder or beside its table; a trailing "/F" shows it
  // sorted.
  {
    const bool sorted = listName.size() > 2 && UpcaseCyrText(listName.substr(listName.size() - 2)) == "/F";
    // The "/F" is cut only for the file check; the link keeps the name as given. "GOODS/F" looks
    // for the file of GOODS and is stored as "GOODS/F".
    const std::string listFile = TableFileName(sorted ? listName.substr(0, listName.size() - 2) : listName);
    const size_t slash = table.find_last_of("\\/");
    const bool besideTable = slash != std::string::npos && IsFilePresent(table.substr(0, slash + 1) + listFile);
    if (listName.empty() || (!IsFilePresent(listFile) && !besideTable)) return SetRunErrorWithText(1, listFile);
  }
  if (!CommandNomencLinks) return;
  NomencLink link;
  link.SetName(listName);
  link.SetTableFile(table);
  link.SetColumn(column);
  link.SetFirstRow(first);
  link.SetLastRow(last);
  // Equal rows mean a link to one row, or one without rows (0 and 0). An equal link already on the
  // stack is deleted first, so it is replaced and also makes room when the stack is at its limit.
  // A range of rows is pushed without a search.
  if (first == last) {
    NomencLink found;
    int index = 0;
    if (NomencStackFindExact(*CommandNomencLinks, link, found, index)) NomencStackDelete(*CommandNomencLinks, index);
  }
  if (NomencStackCount(*CommandNomencLinks) < kNomencLinkLimit) NomencStackPush(*CommandNomencLinks, link);
}

// The first value picks the action: 1 and 2 go to the table window's state hook, 3 saves the
// variables, 4 loads them and 31 lists them in a table.
void CommandStateFiles(const std::string& args) {
  std::string text = TrimBlanks(args);
  StripParentheses(text);
  ExprValueList list;
  EvalArgumentList(text, list, ",");
  if (IsRunErrorSet()) return;
  // A missing or non-numeric first value becomes 0, which no case takes, so it ends in error 41
  // with the user's own words.
  const int32_t n = list.count > 0 && list.items[0].kind == kValueNumber ? RoundToInt(list.items[0].number) : 0;
  // A missing or numeric file argument is an empty name, which the file routines refuse.
  const std::string file = list.count > 1 && list.items[1].kind == kValueText ? ExprValueText(list.items[1]) : "";
  switch (n) {
    case 1:
    case 2: {
      // Without a file name the path from SystemPaths is used as it stands.
      const std::string name = file.empty() ? SystemPaths().stateFile : SetFileExtension(file, "SYS", false);
      // Only the table window holds the state; without it the command cannot pretend.
      if (!Hooks().StateFileHook) return SetRunError(LanguageSays("State file not available: ", "Файлът на състоянието не е наличен: ") + args);
      Hooks().StateFileHook(n, name);
      break;
    }
    case 3: SaveVariablesFile(file); break;
    case 4:
      LoadVariablesFile(file);
      VariableCreated = 1;
      break;
    // An empty name and "." must reach DumpVariables unchanged, since both mean the current table
    // there; any other name is first made into a table file name.
    case 31: DumpVariables(*GlobalVariables, file.empty() || TrimBlanks(file) == "." ? file : TableFileName(file)); break;
    default: return SetRunErrorWithText(41, NumberWordText(list, args));
  }
  MoveErrorsToRunError("");  // each failure names its file
}

void CommandWindowState(const std::string& args) {
  const double x = EvalExprNumber(args);
  if (IsRunErrorSet()) return;
  const int32_t mode = RoundToInt(x);
  // The range is tested on the rounded number, while the message shows it as evaluated: 7.2 is
  // refused as 7 and named as 7.2.
  if (mode < 1 || mode > 4) return SetRunErrorWithText(41, NumberToText(x));
  if (Hooks().SetWindowStateHook) Hooks().SetWindowStateHook(mode);
}

// The first four arguments must be texts. The fourth names the number variable that receives 1 or
// 0, and the third names the text variable to edit. An optional fifth text is the help topic while
// the dialog runs.
void CommandAsk(const std::string& args) {
  ExprValueList list;
  EvalArgumentList(args, list, ",");
  if (IsRunErrorSet()) return;
  for (int i = 3; i >= 0; --i)
    if (i >= list.count || list.items[i].kind != kValueText) return SetRunError(CaptionText(234) + " " + args);
  const int number = ResolveDialogVariable(list.items[3], 1);
  if (IsRunErrorSet()) return;
  // A 10 already in the number variable selects the list form. It has to be read before the result
  // overwrites it, and before the third argument is resolved, which in the list form is help text
  // and not a variable name.
  const VarEntry* e = VariableAt(*GlobalVariables, number);
  if (e && e->number == 10) return AskDialogList(list, number);
  const int textVariable = ResolveDialogVariable(list.items[2], 2);
  if (IsRunErrorSet()) return;
  // The dialog starts from the variable's present text and changes this copy; the variable itself
  // is written only after a confirmed answer.
  std::string answer = VariableText(*VariableAt(*GlobalVariables, textVariable));
  // The help topic is replaced for this dialog only. No return may be added before it is put back
  // at the end.
  const std::string savedTopic = CurrentHelpTopic;
  if (list.count > 4 && list.items[4].kind == kValueText) CurrentHelpTopic = ExprValueText(list.items[4]);
  double ok = 0;
  if (Hooks().AskTextHook) Hooks().AskTextHook(ExprValueText(list.items[0]), ExprValueText(list.items[1]), answer, ok);
  // Whatever else the hook leaves in ok counts as 0, as does a missing hook, and the text variable
  // is then left alone.
  SetNumber(number, ok == 1 ? 1 : 0);
  if (ok == 1) SetStringVariable(*GlobalVariables, textVariable, answer);
  CurrentHelpTopic = savedTopic;
}

// The arguments are a mode, an optional value in parentheses and a file name after them. Modes 4
// and 5 transfer UserEventStack to or from that file, and mode 99 only waits.
void CommandRecordedKeys(const std::string& args) {
  std::string before, inside, after;
  SplitAtParentheses(TrimBlanks(args), before, inside, after);
  if (IsRunErrorSet()) return;
  const std::string file = SetFileExtension(TrimBlanks(after), "PRK", false);
  ExprValueList list;
  EvalArgumentList(inside, list, ",");
  if (IsRunErrorSet()) return;
  const int32_t mode = list.count > 0 && list.items[0].kind == kValueNumber ? RoundToInt(list.items[0].number) : 0;
  if (mode != 4 && mode != 5 && mode != 99) return SetRunErrorWithText(41, NumberWordText(list, inside));
  // A wait or a delay is a count of milliseconds: a text or a negative number is no wait.
  if (list.count > 1 && (list.items[1].kind != kValueNumber || list.items[1].number < 0))
    return SetRunErrorWithText(41, list.items[1].kind == kValueNumber ? NumberToText(list.items[1].number)
                                                                       : ExprValueText(list.items[1]));
  if (list.count > 2)
    return SetRunErrorWithText(41, list.items[2].kind == kValueNumber ? NumberToText(list.items[2].number)
                                                                       : ExprValueText(list.items[2]));
  const int32_t value = list.count > 1 ? RoundToInt(list.items[1].number) : 0;
  // A wait reads no file: one word may stand in its place, nothing after it.
  if (mode == 99) {
    const std::string words = TrimBlanks(after);
    const size_t blank = words.find_first_of(" \t");
    // For "KEYS more" the blank is found at 4 and " more" is what gets refused.
    if (blank != std::string::npos && RefuseWordsAfter(words.substr(blank))) return;
  }
  if (!UserEventStack) return;
  switch (mode) {
    case 4:
      TransferStackFile(2, file, *UserEventStack);
      MoveErrorsToRunError("");  // the failure names the file
      break;
    case 5:
      TransferStackFile(1, file, *UserEventStack);
      MoveErrorsToRunError("");  // the failure names the file
      if (IsRunErrorSet()) return;
      // Set only after the transfer succeeded, so a file that fails leaves the earlier delay in
      // force.
      ReplayDelay = value;
      if (Hooks().RefreshAfterKeysHook) Hooks().RefreshAfterKeysHook();
      break;
    // Milliseconds become ticks of 0.864 ms: 1000 / 0.864 is 1157.4, rounded to 1157 ticks.
    case 99: WaitTicks(static_cast<int32_t>(std::lround(value / 0.864))); break;
    default: SetRunErrorWithText(41, NumberWordText(list, inside)); break;
  }
}

void CommandGridMenu(const std::string& args) {
  std::string before, inside, after;
  SplitAtParentheses(TrimBlanks(args), before, inside, after);
  if (IsRunErrorSet() || RefuseWordsAfter(after)) return;
  ExprValueList list;
  EvalArgumentList(inside, list, ",");
  if (IsRunErrorSet()) return;
  // A missing or non-numeric value counts as 0, so "(5)" reaches the hook as 5, 0, 0.
  auto n = [&](int i) { return i < list.count && list.items[i].kind == kValueNumber ? RoundToInt(list.items[i].number) : 0; };
  // Only the second number is tested; this one command is carried out here, and all others go to
  // the grid's hook.
  if (n(1) == 9001) {
    // The folder must be a text; a number or a missing value changes nothing.
    if (list.count < 3 || list.items[2].kind != kValueText) return SetRunErrorWithText(66, "string");
    const std::string folder = ExprValueText(list.items[2]);
    // The folder must exist before the file is written into it.
    if (!IsFolderPresent(kWindowsFolderName)) platform::CreateFolder(kWindowsFolderName);
    std::string info = kWindowsFolderName;
    info += "\\INFOQDW.SQD";
    // A result other than 0 is the I/O code of a failed write. The running program changes its
    // folder only after the file holds the new one, so the two do not come apart.
    if (const int io = platform::WriteFileReplacing(info, folder + "\r\n"))
      SetRunWriteError(info, io);
    else
      SetProgramFolder(folder);
  } else if (Hooks().RunUlCommandHook) {
    // The grid knows its numbers; one it does not know is named, not passed over.
    if (!Hooks().RunUlCommandHook(n(0), n(1), n(2)) && !IsRunErrorSet())
      SetRunErrorWithText(41, std::to_string(n(0) == 9000 ? n(1) : n(0)));
  }
  MoveErrorsToRunError("");
}

// The text before the parentheses is handed to the hook along with the type and the file. The file
// name is resolved first, so its error comes before one about the type.
void CommandEditFile(const std::string& args) {
  std::string before, inside, after;
  SplitAtParentheses(TrimBlanks(args), before, inside, after);
  if (IsRunErrorSet()) return;
  const std::string file = ResolveFileArgument(after, 1);
  if (IsRunErrorSet()) return;
  ExprValueList list;
  EvalArgumentList(inside, list, ",");
  if (IsRunErrorSet()) return;
  // Empty parentheses give type 0, which the next test refuses.
  const int32_t type = list.count > 0 ? RoundToInt(list.items[0].number) : 0;
  if (type != 1 && type != 3 && type != 31 && type != 32) return SetRunErrorWithText(41, NumberWordText(list, inside));
  if (Hooks().OpenFileToolHook) Hooks().OpenFileToolHook(type, file, TrimBlanks(before));
  MoveErrorsToRunError("");
}

}  // namespace qdw
