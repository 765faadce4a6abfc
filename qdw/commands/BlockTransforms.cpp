/*
 * Rewrites the cells of a rectangular block of a table in place: filling, carrying down, number
 * formats, cleaning, dates, letter case and code page, a function applied to cells, and
 * transposing. Each operation gets its table from BlockTable, which yields none when the block
 * can't be used, and most then hand RewriteCells a rule that sees one cell at a time and says
 * whether it changed. Code page and case conversion walk the raw record bytes instead. Failures
 * are left in the shared run error, which also stops a walk, so rules that tolerate a bad cell
 * must clear it before returning.
 */
#include "qdw/commands/BlockTransforms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Calendar.h"
#include "platform/DecimalText.h"
#include "platform/Cp866.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/Evaluator.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

// Read by ApplyToBlockCells: 1 passes each cell as text, 2 scrambles the cells with a key, and
// other values pass a number where the cell reads as one and text otherwise.
int32_t BlockArgumentStyle = 0;

namespace {

constexpr int32_t kFunctionNameLength = 30;

// Walks the block and hands each cell (full width) to `rule`, which changes it in place
// and says whether it did; changed blocks are written back.
template <class Rule>
void RewriteCells(BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2, Rule rule) {
  BlockWalk walk(t, r1, r2);
  std::string cell;
  // The run error is looked at between loads, not between cells: after a rule sets it, the
  // remaining cells of the loaded rows still reach the rule.
  while (walk.Next() && !IsRunErrorSet()) {
    bool changed = false;
    for (int32_t i = 0; i < walk.Count(); ++i) {
      char* record = walk.Record(i);
      for (int32_t c = c1; c <= c2; ++c) {
        // A copy, because the view points into the record that PutCellText overwrites.
        cell.assign(RecordFieldView(t, record, c));
        if (rule(cell, walk.StartRow() + i, c)) {
          PutCellText(t, record, c, cell, walk.StartRow() + i);
          changed = true;
        }
      }
    }
    // Rows changed before an error in the same load are still written, and earlier loads stay
    // written: a stopped walk is not rolled back.
    if (changed && !walk.WriteBack()) break;
  }
  // A more exact error already set by the walk or a rule is kept; 8 is only the fallback.
  if (walk.Failed()) {
    RecordedIoError = 0;
    if (!IsRunErrorSet()) SetRunErrorNumber(8);
  }
}

bool IsNumeric(std::string_view text) {
  double x = 0;
  return CellNumber(text, x);
}

// Width is held to 0..150 and decimals to 0..30, so numbers typed by a user can't ask for an
// enormous text; the result is cut to 150 characters as well.
std::string FixedText(double x, int32_t width, int32_t decimals) {
  return FixedPointText(x, std::clamp(width, 0, 150), std::clamp(decimals, 0, 30)).substr(0, 150);
}

// The day number of 31 December 9999: later numbers have no date text of this form.
int64_t LastDayNumber() {
  static const int64_t last = ParseDateDays("31.12.9999");
  return last;
}

// A date text naming a real day: 31.2.2001 passes the date form but is no day.
bool IsRealDate(const std::string& text) {
  if (!IsValidDateText(text)) return false;
  std::string day, rest, month, year;
  SplitAtChar(text, '.', day, rest);
  SplitAtChar(rest, '.', month, year);
  int32_t d = 0, m = 0, y = 0;
  ReadIntegerText(day, d), ReadIntegerText(month, m), ReadIntegerText(year, y);
  // For 31.2.2001 the month has 28 days, and 31 <= 28 fails.
  return d <= platform::MonthLength(m, IsLeapYear(y));
}

// A converted value that would be cut by its column is refused, not written cut; leading
// blanks of the result give way first.
bool PutFitting(const BaseFileObj& t, int32_t column, std::string value, std::string& cell) {
  // After one refusal the other cells of the loaded rows are refused too, so the first message is
  // the one that stays.
  if (IsRunErrorSet()) return false;
  const size_t width = t.format->columns[static_cast<size_t>(column)].width;
  // With " 1.50" and a column of 4 the blank goes and "1.50" fits; with a column of 3 the cell is
  // kept and error 42 names the column and the value.
  if (value.size() > width) value = TrimBlanksSide(value, 1);
  if (value.size() > width) {
    SetRunErrorWithText(42, std::to_string(column) + " (" + value + ")");
    return false;
  }
  cell = value;
  return true;
}

// Trimmed twice: first so that the quotes stand at the ends, then for blanks that were inside
// them.
std::string ValueText(const ExprValue& v) {
  std::string s = TrimBlanks(FormatValueText(v));
  StripQuotes(s);
  return TrimBlanks(s);
}

}  // namespace

void FillBlock(std::string_view text, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  const std::string fill(text);
  RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t, int32_t) {
    cell = fill;
    return true;
  });
}

// Mode 2 fills blank cells from above, mode 3 blanks repeats. `reference` carries, per column, the
// last value met, starting with row r1, which is itself never changed. Mode 2 turns A, blank,
// blank, B, blank into A, A, A, B, B; mode 3 turns A, A, A, B, B into A, blank, blank, B, blank.
void CarryDownBlock(int32_t mode, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (!CurrentTable || !CurrentTable->open) return SetRunErrorNumber(6);
  if (mode != 2 && mode != 3) return SetRunErrorNumber(14);
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t || r1 >= r2) return;
  char reference[kRecordBufferSize];
  if (!ReadTableRecord(*t, r1, reference)) return MoveErrorsToRunError("");
  RewriteCells(*t, r1 + 1, c1, r2, c2, [&](std::string& cell, int32_t, int32_t c) {
    const std::string above(RecordFieldView(*t, reference, c));
    if (mode == 2) {
      if (TrimView(cell).empty()) {
        cell = above;
        return true;
      }
      PutRecordField(*t, reference, c, cell);
      return false;
    }
    // Compared with the carried value, not with the row above as now stored: that one may just
    // have been blanked, and a third A would then survive.
    if (cell != above) {
      PutRecordField(*t, reference, c, cell);
      return false;
    }
    cell.clear();
    return true;
  });
}

// `decimals` also carries two flags: 200 added asks for leading zeros, 100 added keeps trailing
// zeros. So 302 means both with 2 decimals, and 202 means leading zeros with trailing ones
// dropped. Cells that are not numbers stay as they are.
void FormatBlockNumbers(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t width, int32_t decimals) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  // The 200 must come off first, or 202 would be taken for the 100 flag with 102 decimals.
  const bool zeros = decimals >= 200;
  if (zeros) decimals -= 200;
  const bool keepTrailing = decimals >= 100;
  if (keepTrailing) decimals -= 100;
  RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t row, int32_t c) {
    double x = 0;
    if (!CellNumber(cell, x)) return false;
    std::string s = FixedText(x, width, decimals);
    // Only a text with a point loses zeros, otherwise 100 would become 1. With width 6 and 2
    // decimals, 2.5 goes from "  2.50" to "   2.5".
    if (!keepTrailing && s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0') s.pop_back();
      if (!s.empty() && s.back() == '.') s.pop_back();
      // Still right-aligned in the width.
      if (static_cast<int32_t>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
    }
    if (zeros) {
      // As many zeros go in as blanks came off, so the length holds: "   2.5" becomes "0002.5".
      const size_t length = s.size();
      s = TrimBlanksSide(s, 1);
      s.insert(0, length - s.size(), '0');
    }
    cell = NumberCellText(*t, c, s, row);
    return true;
  });
}

void CleanBlockCells(char rule, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  if (std::string_view("+-,.0_/s").find(rule) == std::string_view::npos)
    return SetRunErrorWithText(12, "+/-/0/./,/_s");
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t || rule == '/' || rule == 's') return;
  RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t, int32_t) {
    double x = 0;
    switch (rule) {
      case '+':
        if (!TrimView(cell).empty()) return false;
        cell = "0";
        return true;
      case '-':
        if (!CellNumber(cell, x) || x != 0) return false;
        cell.clear();
        return true;
      case ',': {
        cell = TrimBlanksSide(cell, 2);
        const size_t dot = cell.find('.');
        // Only in a cell that reads as a number: the point in a text such as "a.b" stays.
        if (dot != std::string::npos && IsNumeric(cell)) cell[dot] = ',';
        return true;
      }
      case '.': {
        cell = TrimBlanksSide(cell, 2);
        const size_t comma = cell.find(',');
        if (comma != std::string::npos) {
          // The point is put in on trial, and the comma comes back when the cell still is no
          // number: "12,5" becomes "12.5", "a,b" stays.
          cell[comma] = '.';
          if (!IsNumeric(cell)) cell[comma] = ',';
        }
        return true;
      }
      case '0': {
        cell = TrimBlanksSide(cell, 2);
        std::string out;
        // Runs of blanks shrink to one: "a   b" becomes "a b".
        for (char ch : cell)
          if (!(ch == ' ' && !out.empty() && out.back() == ' ')) out += ch;
        cell = out;
        return true;
      }
      // Only '_' gets here: every blank goes, also those between words.
      default: {
        std::string out;
        for (char ch : cell)
          if (ch != ' ') out += ch;
        cell = out;
        return true;
      }
    }
  });
}

// '+' turns dates into day numbers, '-' day numbers into dates; another direction changes nothing.
// Cells that don't convert are left alone.
void ConvertBlockDates(char direction, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t || (direction != '+' && direction != '-')) return;
  RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t row, int32_t c) {
    const std::string trimmed = TrimBlanks(cell);
    if (direction == '+') {
      if (!IsRealDate(trimmed)) return false;
      const int64_t day = ParseDateDays(trimmed);
      // Whatever the parse may have left here is dropped: a cell without a usable day number is
      // skipped, not reported.
      PendingErrorText.clear();
      if (day < 1) return false;
      cell = NumberCellText(*t, c, NumberToText(static_cast<double>(day)), row);
      return true;
    }
    double x = 0;
    if (!CellNumber(trimmed, x)) return false;
    // A number with no date (below day 1 or after 9999) keeps its cell.
    const double day = RoundHalfEven(x);
    // Written as a negated range so that a NaN, which fails both comparisons, is turned away
    // before the cast to an integer.
    if (!(day >= 1 && day <= static_cast<double>(LastDayNumber()))) return false;
    return PutFitting(*t, c, FormatDateDays(static_cast<int64_t>(day)), cell);
  });
}

// Each byte is replaced by one byte through a table built once per call, so no cell changes length
// and the span from the first column's start to the last one's end is mapped in one pass, without
// RewriteCells.
void ConvertBlockText(char letter, int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  if (std::string_view("ULWD").find(letter) == std::string_view::npos) return SetRunErrorWithText(12, "ULWD");
  unsigned char map[256];
  for (int c = 0; c < 256; ++c) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (letter) {
      case 'U': map[c] = UpcaseCyrChar(b); break;
      case 'L': map[c] = LowcaseCyrChar(b); break;
      // The whole DOS table, as the text exchange uses: a fixed shift would turn р-я into
      // box drawing and leave Ё/ё behind.
      case 'W': map[c] = platform::Cp866ToCp1251(b); break;
      default: map[c] = platform::Cp1251ToCp866(b); break;
    }
  }
  const ColumnEntry& first = t->format->columns[static_cast<size_t>(c1)];
  const ColumnEntry& last = t->format->columns[static_cast<size_t>(c2)];
  const size_t from = first.offset, to = static_cast<size_t>(last.offset) + last.width;
  BlockWalk walk(*t, r1, r2);
  while (walk.Next()) {
    for (int32_t i = 0; i < walk.Count(); ++i) {
      char* record = walk.Record(i);
      for (size_t k = from; k < to; ++k) record[k] = static_cast<char>(map[static_cast<unsigned char>(record[k])]);
    }
    if (!walk.WriteBack()) break;
  }
  if (walk.Failed()) {
    RecordedIoError = 0;
    if (!IsRunErrorSet()) SetRunErrorNumber(8);
  }
}

// A function or a tail selects the expression path, or the scrambling when the style is 2; `mode`
// counts only when both are absent. Then 5 turns hours.minutes into decimal hours and 6 turns them
// back.
void ApplyToBlockCells(int32_t mode, int32_t function, std::string_view tailText, int32_t r1, int32_t c1, int32_t r2,
                       int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  std::string name;
  if (function > 0 && FunctionTable) {
    if (const FuncEntry* e = FunctionAt(*FunctionTable, function)) name = e->name.substr(0, kFunctionNameLength);
  } else if (function == kProgramCall) {
    name = PendingFunctionName;  // the program's file: cut, it would name another
  }
  const std::string tail(tailText);
  const int32_t style = BlockArgumentStyle;

  if (function != 0 || !tail.empty()) {
    if (style == 2) {
      // The key is the same for every cell, so the same call undoes the scrambling.
      const ExprValue k = EvalExprValue(name + "(0)" + tail);
      // The key stays 2 when the expression fails or gives no number. Otherwise only its low 8
      // bits count: -1 becomes 255.
      uint32_t key = 2;
      if (!IsRunErrorSet() && k.kind == kValueNumber) key = static_cast<uint32_t>(RoundToInt(k.number)) % 256u;
      // A failed key expression must not leave its error set, or RewriteCells would stop before
      // the first cell.
      ClearRunError();
      ClearErrorState();
      // The step depends on record size and row count, and `s` runs on from cell to cell, so
      // undoing needs the same block and an unchanged row count. With key 2, record size 20 and 10
      // rows the step is 32, and successive bytes are XORed with 0, 64, 128, 192, then 0 again.
      const uint32_t step = key + static_cast<uint32_t>(t->format->recordSize) + static_cast<uint32_t>(t->rowCount);
      uint32_t s = 0;
      RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t, int32_t) {
        for (char& ch : cell) {
          ch = static_cast<char>(static_cast<unsigned char>(ch) ^ static_cast<unsigned char>(s * key));
          s += step;
        }
        return true;
      });
      return;
    }
    // The cell goes in as a value: whatever it holds, it is data, never expression text.
    PreparedExpression expression(name + "(", style == 1 && tail == "-()" ? std::string(")") : ")" + tail);
    RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t row, int32_t c) {
      ExprValue argument;
      if (style == 1) {
        SetExprValueText(argument, TrimBlanksSide(cell, 2));
      } else {
        const std::string trimmed = TrimBlanks(cell);
        double x = 0;
        if (ReadRealText(trimmed, x))
          SetExprValueNumber(argument, x);
        else
          SetExprValueText(argument, trimmed);
        if (IsOverflowMark(trimmed)) NoteMarkedCellRead();
      }
      const ExprValue v = expression.EvalWithValue(argument);
      bool changed = false;
      // A cell whose evaluation fails or gives an empty value keeps its content.
      if (!IsRunErrorSet() && v.kind != kValueEmpty) {
        cell = v.kind == kValueNumber ? NumberCellText(*t, c, NumberToText(v.number), row) : ValueText(v);
        changed = true;
      }
      // Cleared for each cell, so that one failure neither ends the walk nor blocks the results of
      // the cells after it.
      ClearRunError();
      ClearErrorState();
      return changed;
    });
    return;
  }
  if (mode == 0) return;
  if (mode != 5 && mode != 6) return SetRunErrorNumber(12);
  RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t, int32_t c) {
    double x = 0;
    // Text and blank cells are no hours: they stay as they are.
    if (!CellNumber(cell, x)) return false;
    // The fraction keeps the sign of x, so negatives work alike. Mode 5: 1.30 splits into 1 and
    // 0.30, 0.30 / 0.6 = 0.5, giving 1.50. Mode 6: 0.50 x 0.6 = 0.30, giving 1.30 again.
    const double whole = std::trunc(x), fraction = platform::DecimalDifference(x, whole);
    const double hours = mode == 5 ? platform::DecimalQuotient(fraction, 0.6) : platform::DecimalProduct(fraction, 0.6);
    return PutFitting(*t, c, FixedText(platform::DecimalSum(whole, hours), 5, 2), cell);
  });
}

void TransposeBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  // Partners of a block that is not square would lie outside it, and outside the table.
  if (r2 - r1 != c2 - c1) return SetRunErrorNumber(7);
  const size_t n = static_cast<size_t>(r2 - r1 + 1);
  // The whole block is read before anything is written: rows already rewritten would otherwise be
  // the source for later ones.
  std::vector<std::string> cells(n * n);
  {
    BlockWalk walk(*t, r1, r2);
    while (walk.Next())
      for (int32_t i = 0; i < walk.Count(); ++i)
        for (int32_t c = c1; c <= c2; ++c)
          cells[static_cast<size_t>(walk.StartRow() + i - r1) * n + static_cast<size_t>(c - c1)] =
              std::string(RecordFieldView(*t, walk.Record(i), c));
    // A failed read returns here, before any cell has changed.
    if (walk.Failed()) {
      RecordedIoError = 0;
      return IsRunErrorSet() ? void() : SetRunErrorNumber(8);
    }
  }
  RewriteCells(*t, r1, c1, r2, c2, [&](std::string& cell, int32_t row, int32_t c) {
    // Row and column offsets trade places: the cell one row below the corner takes index 0 * n +
    // 1, the cell one column to its right.
    cell = cells[static_cast<size_t>(c - c1) * n + static_cast<size_t>(row - r1)];
    return true;
  });
}

}  // namespace qdw
