// The block command: a word, a group with the block's corners (and further numbers) and
// a parameter text; the word chooses a function applied to every cell or one of the
// sub-operations of the block word table.
#include <string>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockSort.h"
#include "qdw/commands/BlockTransforms.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/TextExchange.h"
#include "qdw/commands/TableCommands.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

enum SubWord {
  kNoSubWord = 0, kFill = 1, kExport = 2, kImport = 3, kCopy = 4, kFormat = 5, kClean = 6, kTranspose = 7,
  kShift = 8, kHours = 9, kCase = 10, kDates = 11, kProtect = 12, kCodePage = 13, kCarry = 14, kSort = 15,
  kPrint = 16
};

// The function of a word as a name before a group in an expression: a built-in function,
// or a program file called as one. A table is no function to apply.
int FunctionOfWord(const std::string& word) {
  const int function = FunctionOfName(TrimBlanks(word));
  return function == kTableReference ? 0 : function;
}

// Replaces a leading MOD, DIV, AND or OR by its operator code, so that the parameter
// text follows a function call as an expression tail.
void OperatorKeywords(std::string& text) {
  static constexpr struct {
    const char* word;
    char code;
    const char* pad;
  } kWords[] = {{"MOD ", 21, "  "}, {"DIV ", 20, "  "}, {"AND ", 18, "  "}, {"OR ", 19, " "}};
  for (const auto& w : kWords) {
    const std::string_view word = w.word;
    if (UpcaseCyrText(text.substr(0, word.size())) == word)
      text = std::string(1, w.code) + w.pad + text.substr(word.size());
  }
}

// The file name of the text sub-words, with its prefixes tested once each in this order.
void BlockTextFile(bool exporting, const std::string& parameter, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  std::string name = ResolveFileArgument(parameter, 1);
  if (IsRunErrorSet()) return;
  int32_t delimiter = 0, mode = kTextAsIs, finalLineEnd = 1;
  auto take = [&name](std::string_view prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0) return false;
    name.erase(0, prefix.size());
    return true;
  };
  if (take("_C_")) delimiter = ',';
  if (take("_T_")) delimiter = '\t';
  if (take("_W_")) mode = kTextDosToWin;
  if (take("_D_")) mode = kTextWinToDos;
  if (exporting && take("_F_")) finalLineEnd = 0;
  if (exporting) {
    // Any name the file system takes, Cyrillic as much as Latin, as the import reads it.
    if (name.empty()) return SetRunErrorWithText(3, name);
    WriteGuardingCurrentTable({name}, [&]() {
      ExportBlockText(name, finalLineEnd, r1, c1, r2, c2, delimiter, mode);
      return !IsRunErrorSet();
    }, true);
  } else {
    if (!IsFilePresent(name)) return SetRunErrorWithText(1, name);
    ImportBlockText(name, r1, c1, r2, c2, delimiter, mode);
  }
}

bool HasPlusMinus(char option) { return option == '+' || option == '-'; }

}  // namespace

void CommandBlock(const std::string& args) {
  const std::string text = TrimBlanks(args);
  std::string word, list, parameter;
  SplitAtParentheses(text, word, list, parameter);
  if (IsRunErrorSet()) return;
  if (list.empty()) {
    std::string head, tail;
    SplitAtChar(text, '(', head, tail);
    word = TrimBlanks(head);
    list = "(" + TrimBlanks(tail);
  }
  if (!list.empty() && list[0] == '(') {
    std::string before, inside, after;
    SplitAtParentheses(list, before, inside, after);
    if (IsRunErrorSet()) return;
    parameter = after;
    if (!inside.empty() || list.find(')') != std::string::npos) list = inside;
  }
  char option = parameter.empty() ? '\0' : parameter[0];
  OperatorKeywords(parameter);
  const int sub = LookupSubWord(TrimBlanks(word));
  // A word that is no sub-word, no function and no program is a typo, named before its
  // arguments are counted or read.
  if (sub == kNoSubWord) {
    std::string first = TrimBlanks(word);
    first = first.substr(0, first.find(' '));
    std::string name = first;
    if (!name.empty() && (name.back() == '$' || name.back() == '*')) name.pop_back();
    if (!first.empty() && LookupSubWord(first) == kNoSubWord && FunctionOfWord(name) == 0)
      return SetRunErrorWithText(58, first);
  }
  list = TrimBlanks(list);
  if (!list.empty() && HasPlusMinus(list.back())) {
    option = list.back();
    list.pop_back();
    list = TrimBlanks(list);
  }
  ExprValueList values;
  if (!list.empty()) EvalArgumentList(list, values, ",");
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  const int32_t n = list.empty() ? 0 : values.count;
  if (n < 4) return SetRunErrorNumber(7);
  auto value = [&](int32_t i) { return i < n && values.items[i].kind == kValueNumber ? values.items[i].number : 0.0; };
  const int32_t r1 = RoundToInt(value(0)), c1 = RoundToInt(value(1)), r2 = RoundToInt(value(2)), c2 = RoundToInt(value(3));
  auto exactly = [&](int32_t count, bool withText) {
    if (n == count) return true;
    if (withText)
      SetRunErrorWithText(80, text);
    else
      SetRunErrorNumber(80);
    return false;
  };
  auto needSign = [&]() {
    if (HasPlusMinus(option)) return true;
    SetRunErrorWithText(12, "+/-");
    return false;
  };

  switch (sub) {
    case kNoSubWord: {
      if (!exactly(4, false)) return;
      std::string w = TrimBlanks(word);
      BlockArgumentStyle = 0;
      if (!w.empty() && (w.back() == '$' || w.back() == '*')) {
        BlockArgumentStyle = w.back() == '$' ? 1 : 2;
        w.pop_back();
      }
      const int function = FunctionOfWord(w);
      // A word that is no sub-word, no function and no program is a typo, not a block
      // left as it was; without a word the text after the group is the expression.
      if (function == 0 && !w.empty()) {
        BlockArgumentStyle = 0;
        return SetRunErrorWithText(58, TrimBlanks(word));
      }
      if (function == 0 && TrimBlanks(parameter).empty()) {
        BlockArgumentStyle = 0;
        return SetRunErrorWithText(66, text);
      }
      ApplyToBlockCells(0, function, parameter, r1, c1, r2, c2);
      BlockArgumentStyle = 0;
      break;
    }
    case kFill:
      if (exactly(4, false)) FillBlock(parameter, r1, c1, r2, c2);
      break;
    case kExport:
    case kImport: BlockTextFile(sub == kExport, parameter, r1, c1, r2, c2); break;
    case kFormat:
      if (exactly(6, true)) FormatBlockNumbers(r1, c1, r2, c2, RoundToInt(value(4)), RoundToInt(value(5)));
      break;
    case kClean: {
      static constexpr std::string_view kRules = "+,-.0_s";
      if (option == '\0' || kRules.find(option) == std::string_view::npos)
        return SetRunErrorWithText(12, "+/-/0/./,/_s");
      CleanBlockCells(option, r1, c1, r2, c2);
      break;
    }
    case kTranspose:
      if (exactly(4, false)) TransposeBlock(r1, c1, r2, c2);
      break;
    case kHours:
      if (needSign()) ApplyToBlockCells(option == '+' ? 5 : 6, 0, "", r1, c1, r2, c2);
      break;
    case kCase:
      if (needSign() && exactly(4, false)) ConvertBlockText(option == '+' ? 'U' : 'L', r1, c1, r2, c2);
      break;
    case kDates:
      if (needSign() && exactly(4, false)) ConvertBlockDates(option, r1, c1, r2, c2);
      break;
    case kCodePage:
      if (needSign() && exactly(4, false)) ConvertBlockText(option == '+' ? 'W' : 'D', r1, c1, r2, c2);
      break;
    case kProtect: {
      if (!needSign()) return;
      BaseFileObj* t = CurrentTable;
      if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
      if (option == '+')
        AddProtectedRect(*t->format, ProtectedRect{c1, r1, c2, r2});
      else if (t->format->rects)
        HardStackClear(*t->format->rects);
      WriteFormatFile(*t->format, t->dataFileName);
      MoveErrorsToRunError("");
      break;
    }
    case kCarry:
      if (!needSign() || !exactly(4, false)) return;
      CarryDownBlock(option == '+' ? 2 : 3, r1, c1, r2, c2);
      break;
    case kSort:
      if (n < 5 || n > 7) return SetRunErrorWithText(80, text);
      SortBlock(parameter.empty() ? '\0' : parameter[0], r1, c1, r2, c2, RoundToInt(value(4)), RoundToInt(value(5)),
                RoundToInt(value(6)));
      break;
    case kPrint: {
      if (!exactly(5, false)) return;
      BaseFileObj* t = CurrentTable;
      if (!t || !t->open || !t->status) return SetRunErrorNumber(6);
      const qdFileStatusObj saved = *t->status;
      t->status->blockFirstRow = r1, t->status->blockFirstColumn = c1;
      t->status->blockLastRow = r2, t->status->blockLastColumn = c2;
      if (Hooks().PrintTableHook) Hooks().PrintTableHook(true);
      if (CurrentTable == t && t->status) *t->status = saved;
      break;
    }
    case kCopy:
    case kShift:
    default: SetRunErrorWithText(78, "\"" + TrimBlanks(word) + "\""); break;
  }
}

}  // namespace qdw
