/*
 * Turns the argument text of four commands into a search of the current table. Find and replace
 * share one path: the text is parsed into a search specification, by one parser if it holds a
 * percent sign and by another if not, and the search then runs with it. The key and locate
 * commands read their arguments themselves and set the cursor row from the result. The parsers eat
 * their argument from the front, and a failure is left as the run error, so callers test it after
 * each step. Mode, replacement and hook travel to the search in the shared TableSearchState, not
 * as parameters.
 */
#include "qdw/commands/FindReplace.h"

#include <optional>

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {
namespace {

// Entry in the word table for the word that may stand between the parenthesised search and the
// "(row, column)" receiving the hit count.
constexpr int kIntoWord = 56;
constexpr int kReplacementTooWide = 301;
// Indexes into SearchSpec::option.
enum { kScope, kColumnMode, kCaseOption, kDirection, kStart };

struct SearchSpec {
  // 0 means the option was not written; a sign makes it 1 or 2.
  int option[5] = {0, 0, 0, 0, 0};
  std::string text;
};

// A text in single quotes is the text between them, as every command takes a text: a
// key written so is never sought with its quotes.
std::string QuotedOrPlain(const std::string& text) {
  const std::string t = TrimBlanks(text);
  // The size test keeps a lone quote as a text of its own. Unquoted text goes back untrimmed, so
  // its outer blanks still count in the search.
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') return t.substr(1, t.size() - 2);
  return text;
}

// "@" + expression: its text value; otherwise the text as it stands (or in quotes).
std::string TextOrExpression(const std::string& text) {
  if (!text.empty() && text[0] == '@') return EvalExprText(std::string_view(text).substr(1));
  return QuotedOrPlain(text);
}

// Takes one argument off the front of `rest`. An argument that is not a number gives 0 without
// raising an error here, so callers must treat 0 as possible.
int32_t NextNumber(std::string& rest) {
  ExprValue v;
  EvalNextArgument(rest, v, ",");
  return v.kind == kValueNumber ? RoundToInt(v.number) : 0;
}

// "&" + table name + ",": the name (with ".BSF"), which must exist.
bool TakeTableName(std::string& rest, std::string& name) {
  // No table name is success too: `name` stays as it was and `rest` is untouched.
  if (rest.empty() || rest[0] != '&') return true;
  const size_t comma = rest.find(',');
  if (comma == std::string::npos) {
    SetRunErrorWithText(66, "\",\"");
    return false;
  }
  // For "&ab,%2" the comma is at 3, so two characters from position 1 give "ab", and "%2" is left
  // in `rest`.
  name = TableFileName(std::string_view(rest).substr(1, comma - 1));
  rest = TrimBlanks(std::string_view(rest).substr(comma + 1));
  if (!IsFilePresent(name)) {
    SetRunErrorWithText(1, name);
    return false;
  }
  return true;
}

// "@" row, column: the cell of the named or the current table, right-trimmed.
std::string TakeCellText(std::string& rest, const std::string& name) {
  // The caller has checked that `rest` starts with "@"; it is dropped here unseen.
  rest = TrimBlanks(std::string_view(rest).substr(1));
  const int32_t row = NextNumber(rest);
  const int32_t column = IsRunErrorSet() ? 0 : NextNumber(rest);
  if (IsRunErrorSet()) return {};
  std::string cell = TrimBlanksSide(GetExEl(name.empty() ? "." : name, row, column), 2);
  // Errors are moved first, so that the empty-cell error is set only when the read itself
  // succeeded.
  MoveErrorsToRunError("");
  if (!IsRunErrorSet() && cell.empty()) SetRunErrorNumber(69);
  return cell;
}

void ParsePlainForm(std::string text, SearchSpec& spec) {
  StripParentheses(text);
  std::string options;
  SplitAtChar(text, ',', spec.text, options);
  spec.text = TextOrExpression(spec.text);
  if (IsRunErrorSet()) return;
  // Takes one option per pass. "&C+,&D-" sets column mode to 2 and leaves ",&D-"; the comma is
  // dropped, and the next pass sets direction to 2.
  while (options.size() >= 2 && options[0] == '&') {
    const unsigned char letter = UpcaseCyrChar(static_cast<unsigned char>(options[1]));
    const char sign = options.size() >= 3 ? options[2] : ' ';
    // A letter followed by a blank or a comma carries no sign and changes nothing.
    const bool signed_ = sign != ' ' && sign != ',';
    int index = -1;
    switch (letter) {
      case 'C': index = kColumnMode; break;
      case 'D': index = kDirection; break;
      case 'F': index = kCaseOption; break;
      case 'S': index = kScope; break;
      case 'U': index = kStart; break;
      // The replacement takes everything that is left, commas and "&" included, so it has to be
      // the last option. Adding 2 marks that one was given: a find goes from mode 1 to 3, a
      // replace from 2 to 4.
      case 'R':
        TableSearchState.replacement = TextOrExpression(TrimBlanksSide(std::string_view(options).substr(2), 2));
        TableSearchState.mode += 2;
        return;
      default: SetRunErrorWithText(13, options); return;
    }
    if (signed_) {
      if (sign != '+' && sign != '-') {
        SetRunErrorWithText(66, "+/- \"" + options + "\"");
        return;
      }
      // Column mode "+" narrows to the cursor column; for the others "+" is the first value.
      const bool plus = sign == '+';
      spec.option[index] = index == kColumnMode ? (plus ? 2 : 1) : (plus ? 1 : 2);
    }
    options = TrimBlanks(std::string_view(options).substr(signed_ ? 3 : 2));
    if (!options.empty() && options[0] == ',') options = TrimBlanks(std::string_view(options).substr(1));
  }
}

// Reads an optional table name, then a text or "@" cell, a column range after "%" and a
// replacement after "&R". The range is passed on through the block fields of the table's status,
// which FindOrReplace puts back afterwards.
void ParseRangeForm(const std::string& argument, BaseFileObj& t, SearchSpec& spec) {
  std::string rest = TrimBlanks(argument), name;
  int32_t firstColumn = 1, lastColumn = t.format->columnCount;
  if (!TakeTableName(rest, name)) return;
  if (!rest.empty() && rest[0] == '@') {
    spec.text = TakeCellText(rest, name);
    if (IsRunErrorSet()) return;
  } else {
    // Looking for the comma from the closing quote on keeps commas inside the quotes. In
    // "'a,b',%2,4" the quote closes at 4 and the comma is at 5, so the text is "a,b" and the
    // columns are 2 to 4.
    const size_t close = !rest.empty() && rest[0] == '\'' ? rest.find('\'', 1) : std::string::npos;
    size_t comma = rest.find(',', close == std::string::npos ? 0 : close);
    if (comma == std::string::npos) comma = rest.find('%', close == std::string::npos ? 0 : close);
    if (comma != std::string::npos) {
      spec.text = QuotedOrPlain(TrimBlanksSide(std::string_view(rest).substr(0, comma), 2));
      // A comma is swallowed but a percent sign is kept, because the test for the column range
      // below looks for it.
      rest = TrimBlanks(std::string_view(rest).substr(rest[comma] == ',' ? comma + 1 : comma));
    }
  }
  if (spec.text.empty()) return SetRunErrorNumber(69);
  if (!rest.empty() && rest[0] == '%') {
    rest = TrimBlanks(std::string_view(rest).substr(1));
    firstColumn = NextNumber(rest);
    if (!IsRunErrorSet()) lastColumn = NextNumber(rest);
    if (IsRunErrorSet()) return;
  }
  if (rest.size() >= 2 && rest[0] == '&' && UpcaseCyrChar(static_cast<unsigned char>(rest[1])) == 'R') {
    TableSearchState.replacement = QuotedOrPlain(TrimBlanksSide(std::string_view(rest).substr(2), 2));
    TableSearchState.mode += 2;
    rest.clear();
  }
  // Leftover text is refused before the block is touched.
  if (!rest.empty()) return SetRunErrorWithText(58, argument);
  spec.option[kScope] = 2;
  qdFileStatusObj& s = *t.status;
  // The search block runs from the cursor row to the last row, not over the whole table.
  s.blockFirstRow = s.currentRow, s.blockLastRow = t.rowCount;
  s.blockFirstColumn = firstColumn, s.blockLastColumn = lastColumn;
}

void FindOrReplace(const std::string& argument, bool replace) {
  const ReplaceHook keptHook = TableSearchState.hook;
  std::string text = argument;
  int32_t targetRow = 0, targetColumn = 0;
  if (replace) {
    TableSearchState.mode = 2;
    std::string before, inside, after;
    SplitAtParentheses(text, before, inside, after);
    if (IsRunErrorSet()) return;
    // An `after` equal to the whole text is no tail behind parentheses, and the text is then
    // parsed as it stands.
    if (!inside.empty() && !after.empty() && TrimBlanks(after) != TrimBlanks(text)) {
      text = inside;
      std::string head, tail;
      SplitAtChar(after, '(', head, tail);
      std::string word;
      GetTableWord(1, kIntoWord, word);
      if (!tail.empty() && UpcaseCyrText(TrimBlanks(head)) == TrimBlanks(word)) {
        // Drops the closing parenthesis: a tail of "3,4)" becomes "3,4", giving row 3 and column
        // 4. With fewer than two values the target stays 0 and no count is written.
        tail.pop_back();
        ExprValueList list;
        EvalArgumentList(tail, list, ",");
        if (IsRunErrorSet()) return;
        if (list.count >= 2) targetRow = RoundToInt(list.items[0].number), targetColumn = RoundToInt(list.items[1].number);
      }
    }
    // A hook already set is respected. The returns above come before this change; every exit below
    // has to put `keptHook` back.
    if (!TableSearchState.hook) TableSearchState.hook = ReplaceInCell;
  } else {
    TableSearchState.mode = 1;
  }
  // The state outlives a command, so an earlier replacement must go before the parsers may set a
  // new one.
  TableSearchState.replacement.clear();
  BaseFileObj* t = OpenCurrentTable();
  if (!t) {
    TableSearchState.hook = keptHook;
    return;
  }
  StripParentheses(text);
  SearchSpec spec;
  // Only the block fields are restored from this copy, so a cursor row moved by the search stays
  // moved.
  const qdFileStatusObj saved = *t->status;
  if (text.find('%') != std::string::npos)
    ParseRangeForm(text, *t, spec);
  else
    ParsePlainForm(text, spec);
  // A replace through the table is one operation: killed or failed, none of its cells changed.
  std::optional<TableWriteHold> hold;
  // Only a replace takes the hold. It lives to the end of the function and so also covers writing
  // the hit count.
  if (!IsRunErrorSet() && replace && !hold.emplace(*t)) MoveErrorsToRunError("");
  if (!IsRunErrorSet()) {
    // Empties what an earlier search may have left, so that the second call reports this search
    // alone.
    TakeKeptReplacements();
    SearchTable(spec.text, spec.option[kScope], spec.option[kColumnMode], spec.option[kCaseOption],
                spec.option[kDirection], spec.option[kStart]);
    // Cells a replacement would have run past are kept as they were and said, once.
    const KeptReplacements kept = TakeKeptReplacements();
    // With three cells kept, the message is the first one followed by " (+2)". This error also
    // stops the hit count from being written below.
    if (!IsRunErrorSet() && kept.count > 0)
      SetRunErrorWithText(kReplacementTooWide,
                          kept.first + (kept.count > 1 ? " (+" + std::to_string(kept.count - 1) + ")" : ""));
    if (!IsRunErrorSet() && replace && targetRow > 0 && targetColumn > 0) {
      PutNumberCell(*t, targetRow, targetColumn, TableSearch.hitCount);
      MoveErrorsToRunError("");
    }
  }
  // Parse and search failures come through here as well, so block and hook are restored on those
  // paths too.
  qdFileStatusObj& s = *t->status;
  s.blockFirstRow = saved.blockFirstRow, s.blockLastRow = saved.blockLastRow;
  s.blockFirstColumn = saved.blockFirstColumn, s.blockLastColumn = saved.blockLastColumn;
  TableSearchState.hook = keptHook;
}

}  // namespace

void CommandFind(const std::string& args) { FindOrReplace(args, false); }

void CommandReplace(const std::string& args) { FindOrReplace(args, true); }

// Looks a key up in a sorted column, given as key, "%", column, mode and optionally first and last
// row. Mode 0 leaves the cursor alone, 1 moves it only when the key is found, and 2 moves it to
// the returned position either way.
void CommandKeyFind(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  std::string rest = args, name, key;
  StripParentheses(rest);
  if (!TakeTableName(rest, name)) return;
  if (!rest.empty() && rest[0] == '@') {
    // "@" and a text expression, or "@" and the row and column of a cell.
    std::string head, tail;
    SplitAtChar(std::string_view(rest).substr(1), '%', head, tail);
    // Evaluated on a copy, because a number here means a row: TakeCellText must then read row and
    // column again from the untouched `rest`.
    std::string first = head;
    ExprValue v;
    EvalNextArgument(first, v, ",");
    if (IsRunErrorSet()) return;
    if (v.kind == kValueText) {
      key = TrimBlanksSide(ExprValueText(v), 2);
      // Without a percent sign `rest` becomes empty, which the check further down reports.
      rest = TrimBlanks(std::string_view(rest).substr(rest.find('%') == std::string::npos ? rest.size() : rest.find('%')));
      if (key.empty()) return SetRunErrorNumber(69);
    } else {
      key = TakeCellText(rest, name);
      if (IsRunErrorSet()) return;
    }
  } else {
    // A comma inside the quotes is the key's own.
    const size_t close = !rest.empty() && rest[0] == '\'' ? rest.find('\'', 1) : std::string::npos;
    const size_t comma = rest.find(',', close == std::string::npos ? 0 : close);
    key = QuotedOrPlain(TrimBlanksSide(std::string_view(rest).substr(0, comma), 2));
    rest = comma == std::string::npos ? std::string() : TrimBlanks(std::string_view(rest).substr(comma + 1));
  }
  if (key.empty()) return SetRunErrorNumber(69);
  if (rest.empty() || rest[0] != '%') return SetRunErrorWithText(66, "%");
  rest = TrimBlanks(std::string_view(rest).substr(1));
  const int32_t column = NextNumber(rest);
  const int32_t mode = IsRunErrorSet() ? 0 : NextNumber(rest);
  int32_t firstRow = 0, lastRow = 0;
  if (!IsRunErrorSet() && !rest.empty()) {
    firstRow = NextNumber(rest);
    if (!IsRunErrorSet()) lastRow = NextNumber(rest);
  }
  if (IsRunErrorSet()) return;
  if (!rest.empty()) return SetRunErrorWithText(58, args);
  // These two modes get their own message, so they must be caught before the general range check.
  if (mode == -2 || mode == -3) return SetRunError(LanguageSays("code not supported", "кодът не се поддържа"));
  if (mode < 0 || mode > 2) return SetRunErrorWithText(41, std::to_string(mode));
  // A first row of 0, given or left out, means the whole column, and replaces any last row given.
  if (firstRow == 0) firstRow = 1, lastRow = t->rowCount;
  int32_t position = 0, found = 0;
  FindSortedKey(key, position, found, column, firstRow, lastRow);
  if (IsRunErrorSet()) return;
  if (mode == 1 && found) t->status->currentRow = position;
  if (mode == 2) t->status->currentRow = position;
}

// Moves the cursor to the next row holding the text. The search starts below the cursor, so
// repeating the command walks from match to match; on the last row, or without a match, the cursor
// stays and no error is set here.
void CommandLocate(const std::string& args) {
  const std::string text = EvalExprText(args);
  if (IsRunErrorSet()) return;
  BaseFileObj* t = OpenCurrentTable();
  if (!t || t->status->currentRow >= t->rowCount) return;
  // `row` goes in as the starting row and comes back as the matching one.
  int32_t row = t->status->currentRow + 1, found = 0;
  FindTextInRows(text, row, found);
  if (found) t->status->currentRow = row;
}

}  // namespace qdw
