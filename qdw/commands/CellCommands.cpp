// Command bodies that write texts into cells without filling them to the column width,
// the date, the time, numbers in words, the table's name, and the key run of a row.
#include <cmath>
#include <string>
#include <vector>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/TableCommands.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {

namespace {

// The text's characters over the record from the column's start; the rest of the record
// stays, and a text running past the record's end is cut.
void WriteTextAt(BaseFileObj& t, int32_t row, int32_t column, std::string_view text) {
  // The reason for a refusal is still pending at this point and is moved so that the command ends
  // with a run error.
  if (!TableStillOurs(t)) return MoveErrorsToRunError("");
  if (!IsCellInTable(t, row, column)) return SetRunErrorNumber(70);
  // Only the text's own bytes go to the file.
  const int32_t at = t.format->columns[static_cast<size_t>(column)].offset;
  // A column at offset 30 in a record of 40 bytes takes at most 10 bytes. The column's own width
  // is not a limit, so a longer text runs on into the columns after it.
  const size_t n = std::min(text.size(), static_cast<size_t>(t.format->recordSize - at));
  if (n > 0 && !WriteTableBytes(t, row, at, text.data(), n)) MoveErrorsToRunError("");
}

// Evaluates "r, c" and changes row and column only on success. A wrong count is run error 80, and
// a value that is not a number is 84.
bool TwoNumbers(const std::string& inside, int32_t& row, int32_t& column) {
  ExprValueList list;
  EvalArgumentList(inside, list, ",");
  // Evaluation can leave its errors pending, so they are moved before the run error is tested.
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return false;
  if (list.count != 2) {
    SetRunErrorNumber(80);
    return false;
  }
  if (list.items[0].kind != kValueNumber || list.items[1].kind != kValueNumber) {
    SetRunErrorWithText(84, inside);
    return false;
  }
  row = RoundToInt(list.items[0].number);
  column = RoundToInt(list.items[1].number);
  return true;
}

// [name](r, c) options: the text made from the options goes into the cell. The options
// are those of `allowed`, each at most once and in its order; any other text is named,
// not passed over.
void PutStamp(const std::string& args, std::string (*make)(std::string_view options), std::string_view allowed) {
  std::string name, inside, options;
  SplitAtParentheses(TrimBlanks(args), name, inside, options);
  int32_t row = 0, column = 0;
  if (IsRunErrorSet() || !TwoNumbers(inside, row, column)) return;
  const std::string given = TrimBlanks(options);
  size_t at = 0;
  for (char c : given) {
    // The search resumes just after the previous match, which enforces both the order and the
    // single use. With "-+" allowed, "-+" passes, while "+-" and "--" fail at their second
    // character.
    at = allowed.find(c, at);
    if (at == std::string_view::npos) return SetRunErrorWithText(12, std::string(allowed) + " " + given);
    ++at;
  }
  name = TrimBlanks(name);
  const std::string table = name.empty() ? "." : ResolveFileArgument(name, 2);
  if (IsRunErrorSet()) return;
  // The text is made after the checks above, so a refused command writes nothing.
  PutExEl(table, row, column, make(TrimBlanks(options)));
  MoveErrorsToRunError("");
}

std::string DateStamp(std::string_view options) {
  const double now = DateTimeNow();
  // The floor drops the time of day, and the added constant shifts the day count to the one used
  // by FormatDateDays and by the weekday remainder below.
  const int64_t day = static_cast<int64_t>(std::floor(now)) + 693594;
  std::string text = FormatDateDays(day);
  // Takes out the century digits at positions 6 and 7: "05.03.2024" becomes "05.03.24".
  if (options.find('-') != std::string_view::npos) text.erase(6, 2);  // dd.mm.yy
  if (options.find('+') != std::string_view::npos) text += " " + TrimBlanks(DayNames[day % 7 + 1]);
  return text;
}

std::string TimeStamp(std::string_view options) {
  const double now = DateTimeNow();
  // The fraction of the day becomes whole seconds, so 0.75 gives 64800. Rounding down keeps the
  // last moment of the day from becoming the next midnight.
  int64_t seconds = static_cast<int64_t>(std::floor((now - std::floor(now)) * 86400.0));
  const std::string clock = SecondsToClockText(seconds);
  // From "18:00:00", the option keeps the eight characters, and without it the first five,
  // "18:00", remain.
  return !options.empty() && options[0] == '+' ? clock.substr(0, 8) : clock.substr(0, 5);
}

}  // namespace

// The text after the parentheses takes one of three forms, tried in this order: a quoted text, a
// row of another table, and an expression. The first is taken literally, and the last is
// evaluated.
void CommandWriteText(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  std::string before, inside, after;
  SplitAtParentheses(TrimBlanks(args), before, inside, after);
  int32_t row = 0, column = 0;
  if (IsRunErrorSet() || !TwoNumbers(inside, row, column)) return;
  std::string value = TrimBlanks(after);
  std::string text;
  // Filled by the split inside the next condition, before its tests run. A name that the function
  // table knows is left to the expression branch, so a function call is not mistaken for a table.
  std::string name, group, rest;
  if (!value.empty() && value[0] == '"') {
    const size_t close = value.find('"', 1);
    // Without a closing quote the text runs to the end of the line.
    text = value.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  } else if (SplitAtParentheses(value, name, group, rest), !IsRunErrorSet() && !TrimBlanks(name).empty() &&
             TrimBlanks(rest).empty() && FunctionTable && FindFunctionName(*FunctionTable, TrimBlanks(name)) == 0) {
    // name(row, c1, c2): the texts of those columns of that row of the named table.
    const std::string table = TableFileName(name);
    ExprValueList list;
    EvalArgumentList(group, list, ",");
    MoveErrorsToRunError("");
    if (IsRunErrorSet()) return;
    if (list.count != 3) return SetRunErrorNumber(80);
    if (!IsFilePresent(table)) return SetRunErrorWithText(1, table);
    const int32_t r = RoundToInt(list.items[0].number);
    // Cells are joined in column order with nothing added between them, and a first column above
    // the last gives an empty text. Read errors are picked up once, after the loop.
    for (int32_t c = RoundToInt(list.items[1].number); c <= RoundToInt(list.items[2].number); ++c)
      text += GetExEl(table, r, c);
    MoveErrorsToRunError("");
    if (IsRunErrorSet()) return;
    text = TrimBlanksSide(text, 2);
  } else {
    // The split tried above may have set a run error on a value that is a valid expression, so it
    // is cleared before the evaluation.
    ClearRunError();
    const ExprValue v = EvalExprValue(value);
    MoveErrorsToRunError("");
    if (IsRunErrorSet()) return;
    text = v.kind == kValueNumber ? NumberToText(v.number) : ExprValueText(v);
  }
  WriteTextAt(*t, row, column, text);
}

// The number in parentheses selects the action: 0 renames the table and stores its format file, a
// positive one goes to the table window, and a negative one is run error 41.
void CommandTitle(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  std::string before, inside, after;
  SplitAtParentheses(TrimBlanks(args), before, inside, after);
  if (IsRunErrorSet()) return;
  const double k = EvalExprNumber(inside);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  // The number is rounded before it is judged, so 0.4 counts as 0 and renames the table.
  if (const int32_t option = RoundToInt(k); option < 0) {
    return SetRunErrorWithText(41, NumberToText(k));
  } else if (option != 0) {
    // The display option takes no text; a status text (3 and up) is the rest of the line.
    if (option <= 2 && RefuseWordsAfter(after)) return;
    if (!Hooks().TitleOptionHook) return SetRunError(LanguageSays("Table window not available: ", "Прозорецът на таблицата не е наличен: ") + args);
    Hooks().TitleOptionHook(option, TrimBlanks(after).substr(0, kMaxText));
    return;
  }
  // The name is cut to its limit and set in the format first, because the write below stores that
  // format.
  t->format->name = TrimBlanks(after).substr(0, kMaxTableName);
  WriteFormatFile(*t->format, t->dataFileName);
  MoveErrorsToRunError("");
}

void CommandPutDate(const std::string& args) { PutStamp(args, DateStamp, "-+"); }
void CommandPutTime(const std::string& args) { PutStamp(args, TimeStamp, "+"); }

namespace {

// The "(a, b, c, d[, e])" list of IN_WORDS and KEY_RANGE; false once a run error is set.
bool ReadFourOrFiveArguments(const std::string& args, ExprValueList& list) {
  std::string text = TrimBlanks(args);
  // The list is accepted with or without its outer parentheses.
  if (!text.empty() && text[0] == '(') StripParentheses(text);
  EvalArgumentList(text, list, ",");
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return false;
  if (list.count != 4 && list.count != 5) {
    SetRunErrorNumber(80);
    return false;
  }
  return true;
}

}  // namespace

// Reads the number in cell (a, b) and writes it in words at cell (c, d); the optional fifth value
// picks the language. Both cells and the language are checked before anything is written.
void CommandInWords(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  ExprValueList list;
  if (!ReadFourOrFiveArguments(args, list)) return;
  std::vector<int32_t> n;
  // A value that is not a number counts as 0, which in the fifth place means the interface's
  // language.
  for (int32_t i = 0; i < list.count; ++i) n.push_back(list.items[i].kind == kValueNumber ? RoundToInt(list.items[i].number) : 0);
  const int32_t language = n.size() == 5 ? n[4] : 0;
  if (!IsCellInTable(*t, n[0], n[1]) || !IsCellInTable(*t, n[2], n[3]) || language == -1 || language == -2 ||
      language == -3)
    return SetRunErrorNumber(70);
  // 0 and 1 the interface's language, 2 the other one.
  if (language < 0 || language > 2) return SetRunErrorWithText(41, std::to_string(language));
  double x = 0;
  CellNumber(GetTableCell(*t, n[0], n[1]), x);
  int lang = InterfaceLanguage == 2 ? 2 : 1;
  // Swaps the two languages: 3 - 1 is 2 and 3 - 2 is 1.
  if (language == 2) lang = 3 - lang;
  std::string words;
  // The cell's value is rounded first, so the words carry no fraction: 12.4 is written as 12.
  NumberToWords(RoundToInt(x), lang, words);
  WriteTextAt(*t, n[2], n[3], words);
}

// Finds the range for the given row and column through KeyRunRange and stores its two results in
// global variables. The third and fourth arguments are texts naming those variables, as in
// "@first".
void CommandKeyRange(const std::string& args) {
  if (!OpenCurrentTable() || !GlobalVariables) return;
  ExprValueList list;
  if (!ReadFourOrFiveArguments(args, list)) return;
  if (list.items[0].kind != kValueNumber || list.items[1].kind != kValueNumber ||
      (list.count == 5 && list.items[4].kind != kValueNumber))
    return SetRunErrorNumber(80);
  int index[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    const ExprValue& v = list.items[2 + k];
    if (v.kind != kValueText) return SetRunErrorNumber(80);
    const std::string item = ExprValueText(v);
    if (item.empty() || item[0] != '@') return SetRunError(CaptionText(234) + " " + item);
    const std::string name = UpcaseCyrText(item.substr(1));
    // The index counts from 1 and 0 means not found, so the entry itself is at index - 1. Text
    // variables are refused below because the results are numbers.
    index[k] = FindVariable(*GlobalVariables, name);
    if (index[k] == 0) return SetRunError(CaptionText(26) + " " + name);
    if (GlobalVariables->entries[static_cast<size_t>(index[k] - 1)].type == kVarText)
      return SetRunErrorWithText(43, name);
  }
  const int32_t mode = list.count == 5 ? RoundToInt(list.items[4].number) : 0;
  if (mode < 0 || mode > 3) return SetRunErrorWithText(41, NumberToText(list.items[4].number));
  double a = 0, b = 0;
  KeyRunRange(RoundToInt(list.items[0].number), RoundToInt(list.items[1].number), a,
              list.count == 5 ? RoundToInt(list.items[4].number) : 0, b);
  // Both variables keep their old values when the search fails. If the two names are the same, the
  // second result is the one that remains.
  if (IsRunErrorSet()) return;
  SetNumberVariable(*GlobalVariables, index[0], a);
  SetNumberVariable(*GlobalVariables, index[1], b);
}

}  // namespace qdw
