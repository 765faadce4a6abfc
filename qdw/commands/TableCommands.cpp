/*
 * Turns the argument text of table commands into calls of the routines that do the work. A typical
 * command splits its text around parentheses, evaluates the numbers inside, resolves file names
 * and then calls one routine. Failures are kept as the run error, so the steps test it before
 * going on, and evaluator errors are moved there first. CommandGetRecord and CommandSetRecord work
 * as a pair on a row held in memory by the current table.
 */
#include "qdw/commands/TableCommands.h"

#include <algorithm>
#include <vector>

#include "qdw/commands/BlockMoves.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockTransforms.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/commands/Explode.h"
#include "qdw/commands/GroupMerge.h"
#include "qdw/commands/Lookups.h"
#include "qdw/commands/MaskSelect.h"
#include "qdw/commands/TableCreate.h"
#include "qdw/commands/TableShape.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {

// True means the command must stop: words were left over, and error 41 names them.
bool RefuseWordsAfter(const std::string& tail) {
  const std::string words = TrimBlanks(tail);
  if (words.empty()) return false;
  SetRunErrorWithText(41, words);
  return true;
}

namespace {

// The numbers of a comma list (enclosing parentheses dropped), each its nearest integer;
// false when a run error is set.
bool Numbers(std::string_view text, std::vector<int32_t>& out) {
  out.clear();
  std::string s = TrimBlanks(text);
  if (!s.empty() && s[0] == '(') StripParentheses(s);
  ExprValueList list;
  EvalArgumentList(s, list, ",");
  // The evaluator posts its errors elsewhere; they have to be moved before the test below can see
  // them.
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return false;
  // A value that is not a number becomes 0 and is not dropped, so the later ones keep their
  // positions.
  for (int32_t i = 0; i < list.count; ++i)
    out.push_back(list.items[i].kind == kValueNumber ? RoundToInt(list.items[i].number) : 0);
  return true;
}

// A count other than n sets error 80, so after true the callers index out[0] to out[n - 1] without
// a test.
bool ExactNumbers(std::string_view text, size_t n, std::vector<int32_t>& out) {
  if (!Numbers(text, out)) return false;
  if (out.size() != n) {
    SetRunErrorNumber(80);
    return false;
  }
  return true;
}

// A table name of a command: empty or "." is the current table.
std::string TableName(std::string_view text) {
  const std::string t = TrimBlanks(text);
  if (t.empty() || t == ".") return ".";
  return ResolveFileArgument(t, 2);
}

// The value after cell coordinates: "=" dropped, a double-quoted text taken literally,
// anything else evaluated (a number written as NumberToText, and `number` set). False
// when empty.
bool CellValue(std::string_view text, std::string& value, bool& number) {
  number = false;
  std::string s = TrimBlanks(text);
  if (!s.empty() && s[0] == '=') s = TrimBlanks(std::string_view(s).substr(1));
  if (s.empty()) return false;
  if (s[0] == '"') {
    // Without a closing quote the text runs to the end, and anything behind a closing quote is
    // ignored. A quoted "12" therefore arrives as text, with `number` false.
    const size_t close = s.find('"', 1);
    value = s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    return true;
  }
  const ExprValue v = EvalExprValue(s);
  // The result is still true when the evaluation failed, so callers must test the run error as
  // well.
  MoveErrorsToRunError("");
  number = v.kind == kValueNumber;
  if (number)
    value = NumberToText(v.number);
  else
    value = ExprValueText(v);
  return true;
}

void SplitGroup(std::string_view text, std::string& before, std::string& inside, std::string& after) {
  before.clear();
  inside.clear();
  after.clear();
  SplitAtParentheses(TrimBlanks(text), before, inside, after);
}

}  // namespace

void CommandAddRows(const std::string& args) {
  std::vector<int32_t> n;
  if (!ExactNumbers(args, 1, n)) return;
  // The number is the change in the row count, not the new total.
  if (BaseFileObj* t = OpenCurrentTable()) ResizeTableRows(*t, n[0]);
  // Also run when no table could be opened, so an error posted by the attempt becomes the run
  // error.
  MoveErrorsToRunError("");
}

void CommandTruncate(const std::string& args) {
  std::vector<int32_t> n;
  if (!ExactNumbers(args, 1, n)) return;
  if (BaseFileObj* t = OpenCurrentTable()) TruncateTableRows(*t, n[0]);
}

void CommandInsertRows(const std::string& args) {
  std::vector<int32_t> n;
  if (!ExactNumbers(args, 2, n)) return;
  // The sign chooses the work: 3,10 inserts and -3,10 deletes, with 10 as the row and the sign
  // passed on. Zero changes nothing.
  if (n[0] > 0) InsertRows(n[1], n[0]);
  if (n[0] < 0) DeleteTableRows(n[1], n[0]);
}

void CommandInsertColumn(const std::string& args) {
  std::vector<int32_t> n;
  // The first argument picks the work: 1 inserts here, 2 deletes in the command below.
  if (ExactNumbers(args, 2, n)) InsertOrDeleteColumns(1, n[0], n[1]);
}

void CommandDeleteColumns(const std::string& args) {
  std::vector<int32_t> n;
  if (ExactNumbers(args, 2, n)) InsertOrDeleteColumns(2, n[0], n[1]);
}

void CommandCreateTable(const std::string& args) {
  std::string before, inside, after;
  SplitGroup(args, before, inside, after);
  if (IsRunErrorSet()) return;
  std::vector<int32_t> widths;
  if (!Numbers(inside, widths)) return;
  std::string file = ResolveFileArgument(before, 2);
  std::string name = TrimBlanks(after);
  // Text after the widths is normally the new table's name. When it begins with '@' it gives the
  // file instead, replacing the one before the parentheses, and the table gets no name.
  if (!name.empty() && name[0] == '@') {
    file = ResolveFileArgument(name, 2);
    name.clear();
  }
  if (IsRunErrorSet()) return;
  if (file.empty()) return SetRunErrorWithText(3, args);
  // The table the line was handed gives way and comes back new; one the line opened
  // itself is not replaced under it.
  const TableRelease release = ReleaseCurrentTableFor(file);
  if (release == TableRelease::kRefused) return;
  CreateTableWithWidths(file, name, widths);
  // The current table is opened again just when it was released for this file; creating some other
  // file leaves it as it is.
  if (release != TableRelease::kReleased) return;
  ReopenCurrentTable(file);
  MoveErrorsToRunError(file);
}

// Takes a column, two rows and an operation code, then optionally two columns that default to the
// first one. For example, (3,1,10,1) calls NumberBlockRows for column 3 and rows 1 and 10 with
// "+".
void CommandColumnOps(const std::string& args) {
  std::string before, inside, after;
  SplitGroup(args, before, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || !Numbers(inside, n)) return;
  if (n.size() < 4) return SetRunErrorNumber(80);
  // Just operation 1 looks at the sign after the parentheses; the others ignore what stands there.
  const std::string suffix = TrimBlanks(after).empty() ? "+" : TrimBlanks(after);
  const int32_t column = n[0], r1 = n[1], r2 = n[2], op = n[3];
  const int32_t c1 = n.size() > 4 ? n[4] : column, c2 = n.size() > 5 ? n[5] : column;
  switch (op) {
    case 1:
      if (suffix != "+" && suffix != "-") return SetRunErrorWithText(12, "+/- " + suffix);
      NumberBlockRows(suffix[0], column, r1, r2);
      break;
    // The code itself is passed on, as one routine serves both 2 and 3.
    case 2:
    case 3: CarryDownBlock(op, r1, c1, r2, c2); break;
    case 4:
    case 6: WriteGroupSubtotals(r1, r2, column, c1, c2); break;
    case 7: WriteColumnTotals(r1, c1, r2, c2); break;
    case 8: WriteRowTotals(r1, c1, r2, c2, column); break;
    default: SetRunErrorWithText(63, std::to_string(op)); break;
  }
}

void CommandMoveBlock(const std::string& args) {
  std::string source, inside1, rest, target, inside2, tail;
  SplitGroup(args, source, inside1, rest);
  if (IsRunErrorSet()) return;
  // What follows the first group is split again: the first carries the four block numbers, the
  // second the two shifts.
  SplitGroup(rest, target, inside2, tail);
  if (IsRunErrorSet()) return;
  if (RefuseWordsAfter(tail)) return;
  std::vector<int32_t> block, shift;
  if (!ExactNumbers(inside1, 4, block) || !ExactNumbers(inside2, 2, shift)) return;
  const std::string from = TableName(source), to = TableName(target);
  if (IsRunErrorSet()) return;
  MoveBlock(from, to, block[0], block[1], block[2], block[3], shift[0], shift[1]);
}

void CommandSplitColumn(const std::string& args) {
  std::vector<int32_t> n;
  if (ExactNumbers(args, 2, n)) SplitColumn(n[0], n[1]);
}

void CommandJoinColumns(const std::string& args) {
  std::vector<int32_t> n;
  if (ExactNumbers(args, 1, n)) JoinColumns(n[0]);
}

void CommandCutBlock(const std::string& args) {
  std::vector<int32_t> n;
  if (ExactNumbers(args, 5, n)) CutTableToBlock(n[0], n[1], n[2], n[3], n[4]);
}

void CommandExtract(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  std::string first, rest;
  SplitFirstWord(TrimBlanks(args), first, rest);
  // The source has to be the current table, written as "." or by its file name; another name is
  // error 58.
  if (first != "." && !IsSameFileName(UpcaseCyrText(TableFileName(first)), t->dataFileName))
    return SetRunErrorWithText(58, args);
  std::string name, inside, after;
  SplitGroup(rest, name, inside, after);
  if (IsRunErrorSet()) return;
  name = TrimBlanks(name);
  bool filter = false;
  // An '&' at the end of the output name is a switch and must come off before the name is
  // resolved.
  if (!name.empty() && name.back() == '&') {
    filter = true;
    name = TrimBlanks(std::string_view(name).substr(0, name.size() - 1));
  }
  std::vector<int32_t> n;
  if (!ExactNumbers(inside, 1, n)) return;
  if (name.empty()) return SetRunErrorWithText(3, args);
  const std::string output = ResolveFileArgument(name, 2);
  if (IsRunErrorSet()) return;
  // The columns come from the current table, so it is never their target.
  WriteGuardingCurrentTable({output, MakeFmtName(output)}, [&]() {
    ExtractColumns(output, filter ? 1 : 0, n[0]);
    return !IsRunErrorSet();
  }, true);
}

// Reads a source, a row expression and an output name with optional switches. From ". 5 out-&"
// come row 5, the name "out", and both invert and two set.
void CommandSelect(const std::string& args) {
  if (!OpenCurrentTable()) return;
  std::string text = TrimBlanks(args);
  // A leading "." alone names the current table, else the first word names the source.
  const size_t blank = !text.empty() && text[0] == '.' ? 1 : text.find(' ');
  // A text without a blank gives npos, which the first test catches before the index is used; a
  // "." must be followed directly by a blank.
  if (blank >= text.size() || text[blank] != ' ') return SetRunErrorWithText(3, text);
  TableName(text.substr(0, blank));  // named, but the mask rows are the current table's
  if (IsRunErrorSet()) return;
  std::string rest = TrimBlanks(std::string_view(text).substr(blank + 1));
  ExprValue row;
  EvalNextArgument(rest, row, " ,");
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  std::string name = TrimBlanks(rest);
  bool two = false, invert = false, orType = false;
  // The switches are taken off the end one by one, so their order does not matter and a repeated
  // one changes nothing.
  while (!name.empty() && (name.back() == '&' || name.back() == '-' || name.back() == '/')) {
    (name.back() == '&' ? two : name.back() == '-' ? invert : orType) = true;
    name.pop_back();
  }
  name = TrimBlanks(name);
  bool high = false;
  // The characters are read as unsigned because plain char may be signed and would then not reach
  // 0xC0.
  for (unsigned char ch : name) high = high || ch >= 0xC0;
  if (name.empty() || high) return SetRunErrorWithText(3, name);
  const std::string output = ResolveFileArgument(name, 2);
  if (IsRunErrorSet()) return;
  // The rows come from the current table, so it is never their target.
  WriteGuardingCurrentTable({output, MakeFmtName(output)}, [&]() {
    SelectByMask(output, invert, two, orType ? kMaskOr : kMaskAnd,
                 row.kind == kValueNumber ? RoundToInt(row.number) : 0);
    return !IsRunErrorSet();
  }, true);
}

void CommandGroup(const std::string& args) {
  std::vector<int32_t> n;
  if (!Numbers(args, n)) return;
  if (n.size() != 7 && n.size() != 8) return SetRunErrorNumber(80);
  // The eighth number is optional and counts as 0 when left out.
  GroupRows(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n.size() == 8 ? n[7] : 0);
}

namespace {

// Shared body of the column and row calculations. The last character is the operator and the five
// numbers stand before it, so "1,2,3,4,5+" gives '+' and 1 to 5. The operator has to come off
// before the numbers are evaluated.
void Arithmetic(const std::string& args, bool columns) {
  ReportWindowCaption(CaptionText(18) + " " + args);
  std::string text = TrimBlanks(args);
  if (text.empty()) return SetRunErrorNumber(80);
  const char op = text.back();
  // The operators a cell takes; any other character is a typo, named before a row is read.
  if (std::string_view("+-*/^<=>").find(op) == std::string_view::npos)
    return SetRunErrorWithText(41, std::string(1, op));
  text.pop_back();
  std::vector<int32_t> n;
  if (!ExactNumbers(text, 5, n)) return;
  if (columns)
    ColumnArithmetic(static_cast<unsigned char>(op), n[0], n[1], n[2], n[3], n[4]);
  else
    RowArithmetic(static_cast<unsigned char>(op), n[0], n[1], n[2], n[3], n[4]);
}

}  // namespace

void CommandColumnCalc(const std::string& args) { Arithmetic(args, true); }
void CommandRowCalc(const std::string& args) { Arithmetic(args, false); }

void CommandPutCell(const std::string& args) {
  std::string name, inside, after;
  SplitGroup(args, name, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || !ExactNumbers(inside, 2, n)) return;
  const std::string table = TableName(name);
  std::string value;
  if (IsRunErrorSet()) return;
  bool number = false;
  // An empty value is refused with error 66 and does not blank the cell.
  if (!CellValue(after, value, number)) return SetRunErrorWithText(66, table);
  if (IsRunErrorSet()) return;
  PutExEl(table, n[0], n[1], value, number);
  MoveErrorsToRunError("");
}

void CommandMerge(const std::string& args) {
  std::string name, inside, after;
  SplitGroup(args, name, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || RefuseWordsAfter(after) || !ExactNumbers(inside, 4, n)) return;
  std::string list = TableName(name);
  if (IsRunErrorSet()) return;
  if (list == ".") {
    if (!OpenCurrentTable()) return;
    // The "." stands for the current table inside the commands; MergeTables is given its file
    // name.
    list = CurrentTable->dataFileName;
  }
  MergeTables(list, n[0], n[1], n[2], n[3]);
}

void CommandLookup(const std::string& args) {
  std::string name, inside, after;
  SplitGroup(args, name, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || RefuseWordsAfter(after) || !Numbers(inside, n)) return;
  if (n.size() < 7 || n.size() > 10) return SetRunErrorNumber(80);
  // Numbers left out become 0, so indexes 7 to 9 can be read below, and a missing operation code
  // means 0.
  n.resize(10, 0);
  int32_t op = n[7];
  switch (op) {
    case 0:
    // Code 2 is the same as 0, and 3 is passed on as 200. The codes listed below go through
    // unchanged, and others are refused with error 32 before the lookup starts.
    case 2: op = 0; break;
    case 3: op = 200; break;
    case 1:
    case 10:
    case 100:
    case 102:
    case 103:
    case 104:
    case 110: break;
    default: return SetRunErrorWithText(32, std::to_string(op));
  }
  std::string other = TableName(name);
  if (IsRunErrorSet()) return;
  if (other == "." && CurrentTable) other = CurrentTable->dataFileName;
  LookupFromTable(other, n[0], n[1], n[2], n[3], n[4], n[5], n[6], op, n[8], n[9]);
}

namespace {

// Zero or a positive number moves the cursor, held within the table: with 100 rows, 250 goes to
// 100 and 0 to 1. A negative number sets the first shown row or column instead, so -20 makes 20
// the top row.
void MoveCursor(const std::string& args, bool row) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || !t->status) return;
  const double x = EvalExprNumber(args);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  const int32_t n = RoundToInt(x);
  const int32_t limit = row ? t->rowCount : t->format->columnCount;
  // The inner max keeps the upper bound at 1 for a table without rows, since std::clamp needs its
  // bounds in order.
  if (n >= 0)
    (row ? t->status->currentRow : t->status->currentColumn) = std::clamp(n, 1, std::max(1, limit));
  else
    (row ? t->status->topRow : t->status->leftColumn) = -n;
}

}  // namespace

void CommandCursorRow(const std::string& args) { MoveCursor(args, true); }
void CommandCursorColumn(const std::string& args) { MoveCursor(args, false); }

void CommandPutName(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  std::string before, inside, after;
  SplitGroup(args, before, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || !ExactNumbers(inside, 2, n)) return;
  // The target stands after the parentheses; with none given, the current table's own cell
  // receives its file name.
  const std::string table = TableName(after);
  if (IsRunErrorSet()) return;
  PutExEl(table, n[0], n[1], t->dataFileName);
  MoveErrorsToRunError("");
}

void CommandTrimRows(const std::string& args) {
  std::vector<int32_t> n;
  if (ExactNumbers(args, 2, n)) TrimBlankRows(n[0], n[1]);
}

// Writes the held row's changed cells back, then reads row n into memory in its place. Row 0 just
// writes back and leaves nothing held.
void CommandGetRecord(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  std::vector<int32_t> n;
  if (!t || !ExactNumbers(args, 1, n)) return;
  // Tested before anything is written, so a wrong number leaves the held row and its changes as
  // they were.
  if (n[0] < 0 || n[0] > t->rowCount) return SetRunErrorNumber(70);
  // Only the columns the program changed go back: the rest of the row may have changed in
  // the file since it was read, by another program or another table object.
  if (t->heldRow >= 1 && t->heldRow <= t->rowCount) {
    // The layout has changed since the row was read, so the held bytes no longer match the
    // columns. The changes are dropped and reported, not written to wrong places.
    if (t->heldLayout != t->layoutTurn) {
      for (uint8_t& c : t->heldChanged) c = 0;
      t->heldRow = 0;
      ReportErrorWithText(kErrTableChanged, ShownFileName(t->dataFileName));
      return MoveErrorsToRunError("");
    }
    // A cell that cannot be written ends the command here with the row still held and its marks
    // still set.
    for (int32_t c = 1; c <= t->format->columnCount; ++c)
      if (t->heldChanged[static_cast<size_t>(c)] && !WriteTableCellOf(*t, t->heldRow, c, t->heldRecord.data()))
        return MoveErrorsToRunError("");
  }
  for (uint8_t& c : t->heldChanged) c = 0;
  // Set to 0 before the read, so a failed read does not leave the old row number on a record that
  // may be partly overwritten.
  t->heldRow = 0;
  if (n[0] == 0) return;
  if (!ReadTableRecord(*t, n[0], t->heldRecord.data())) return MoveErrorsToRunError("");
  t->heldRow = n[0];
  t->heldLayout = t->layoutTurn;
}

// Changes one column of the held row in memory. The file sees it when CommandGetRecord next runs
// and finds the column's mark.
void CommandSetRecord(const std::string& args) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t) return;
  std::string before, inside, after;
  SplitGroup(args, before, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || !ExactNumbers(inside, 1, n)) return;
  std::string value;
  bool number = false;
  if (!CellValue(after, value, number)) return SetRunErrorWithText(66, t->dataFileName);
  if (IsRunErrorSet()) return;
  // The column must be tested first, because it is used below as an index into the held record's
  // marks.
  if (n[0] < 1 || n[0] > t->format->columnCount) return SetRunErrorWithText(30, std::to_string(n[0]));
  if (number)
    PutNumberText(*t, t->heldRecord.data(), n[0], value, t->heldRow);
  else
    PutRecordField(*t, t->heldRecord.data(), n[0], value);
  t->heldChanged[static_cast<size_t>(n[0])] = 1;
}

void CommandExplode(const std::string& args) {
  std::string text = TrimBlanks(args);
  // Commas count as blanks, so "a,b" and "a b" both give the bill "a" and the output "b".
  for (char& ch : text)
    if (ch == ',') ch = ' ';
  std::string bill, output;
  SplitFirstWord(text, bill, output);
  bill = TrimBlanks(bill);
  output = TrimBlanks(output);
  if (bill.empty() || output.empty()) return SetRunErrorNumber(80);
  bill = ResolveFileArgument(bill, 2);
  // Skipped after a failed first name, so that error stays the one reported.
  if (!IsRunErrorSet()) output = ResolveFileArgument(output, 2);
  if (!IsRunErrorSet()) ExplodeOrders(bill, output);
}

void CommandImportByHeaders(const std::string& args) {
  std::string name, inside, after;
  SplitGroup(args, name, inside, after);
  std::vector<int32_t> n;
  if (IsRunErrorSet() || RefuseWordsAfter(after) || !Numbers(inside, n)) return;
  if (n.size() > 9) return SetRunErrorNumber(80);
  // Up to nine numbers may be given; those left out are passed as 0.
  n.resize(9, 0);
  const std::string other = TableName(name);
  if (IsRunErrorSet()) return;
  ImportRowsByHeaders(other == "." && CurrentTable ? CurrentTable->dataFileName : other, n[0], n[1], n[2], n[3], n[4],
                      n[5], n[6], n[7], n[8]);
}

}  // namespace qdw
