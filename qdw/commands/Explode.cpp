#include "qdw/commands/Explode.h"

#include <algorithm>
#include <string>

#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/commands/BlockMoves.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

// Makes another open table current for the searches and cell writes that work on the
// current table, and puts the previous one back.
class CurrentSwap {
 public:
  explicit CurrentSwap(BaseFileObj& t) : saved_(CurrentTable) { CurrentTable = &t; }
  ~CurrentSwap() { CurrentTable = saved_; }
  CurrentSwap(const CurrentSwap&) = delete;
  CurrentSwap& operator=(const CurrentSwap&) = delete;

 private:
  BaseFileObj* saved_;
};

std::string Cell(BaseFileObj& t, int32_t row, int32_t column) {
  std::string s = GetTableCell(t, row, column);
  MoveErrorsToRunError("");
  return std::string(RightTrimView(s));
}

void PutCell(BaseFileObj& t, int32_t row, int32_t column, std::string_view text) {
  PutTableCell(t, row, column, text);
  MoveErrorsToRunError("");
}

// "*" and the number, the star marking an expanded row: the number gives way to the
// column as any computed number does, and the cell is all "*" only when it cannot.
void PutExpandedNumber(BaseFileObj& t, int32_t row, int32_t column, double x) {
  const std::string number = NumberToText(x);
  std::string text = "*" + number;
  if (t.format && column >= 1 && column <= t.format->columnCount) {
    const size_t width = t.format->columns[static_cast<size_t>(column)].width;
    if (width > 1 && text.size() > width) {
      const std::string fit = FitNumberText(number, width - 1);
      if (!fit.empty()) text = "*" + fit;
    }
  }
  PutNumberCell(t, row, column, text);
}

double CellAmount(BaseFileObj& t, int32_t row, int32_t column) {
  double x = 0;
  CellNumber(Cell(t, row, column), x);
  return x;
}

}  // namespace

void ExplodeItem(std::string_view key, std::string_view reference, BaseFileObj& bill, BaseFileObj& output,
                 double multiplier, int depth) {
  if (IsRunErrorSet() || AbortFlag) return;
  if (depth > kMaxExplodeDepth) {
    SetRunError(LanguageSays("Bill of materials nested deeper than ", "Спецификацията е вложена по-дълбоко от ") + std::to_string(kMaxExplodeDepth) + LanguageSays(" levels: ", " нива: ") +
                std::string(key));
    return;
  }
  int32_t first = 0, last = 0;
  {
    CurrentSwap swap(bill);
    first = FindInColumn(key, 1, 1, 1);
    if (first == 0 || IsRunErrorSet()) return;
    double a = 0, b = 0;
    KeyRunRange(1, first, a, 1, b);
    if (IsRunErrorSet()) return;
    last = static_cast<int32_t>(b);
  }
  const int32_t m = output.rowCount + 1;
  CopyBlockBetweenTables(bill, output, first, 2, last, 3, m - first, 0);
  if (IsRunErrorSet()) return;
  PutCell(output, m, 1, key);
  PutCell(output, m, 6, reference);
  const std::string times = NumberToText(multiplier);
  // The group's own rows only: deeper groups appended below are handled by their call.
  const int32_t end = m + (last - first);
  for (int32_t i = m; i <= end && !IsRunErrorSet() && !AbortFlag; ++i) {
    PutNumberCell(output, i, 4, times);
    MoveErrorsToRunError("");
    const std::string flag = TrimBlanks(Cell(bill, i - m + first, 4));
    double x = 0;
    if (flag.empty() || !CellNumber(flag, x) || x != 1 || IsRunErrorSet()) continue;
    const std::string component = Cell(output, i, 2);
    const double q = CellAmount(output, i, 3) * multiplier;
    PutExpandedNumber(output, i, 5, q);
    PutExpandedNumber(output, i, 4, multiplier);
    MoveErrorsToRunError("");
    if (q != 0) ExplodeItem(component, reference, bill, output, q, depth + 1);
  }
}

namespace {

// A table of a sound format with fewer columns than the explosion reads or writes.
void TooFewColumns(const BaseFileObj& t, int32_t needed) {
  SetRunErrorWithText(244, t.dataFileName + " " + std::to_string(t.format->columnCount) + ", " + std::to_string(needed));
}

}  // namespace

void ExplodeOrders(std::string_view billOfMaterials, std::string_view output) {
  if (IsRunErrorSet()) return;
  BaseFileObj* orders = CurrentTable;
  if (!orders || !orders->open || !orders->format) return SetRunErrorNumber(6);
  if (orders->format->columnCount <= 3) return TooFewColumns(*orders, 4);
  // Every row and total an explosion writes stays, or none.
  const TableOperationScope whole;
  BaseFileObj bill, out;
  const std::string billName = AddBsfExtension(TrimBlanks(billOfMaterials));
  const std::string outName = AddBsfExtension(TrimBlanks(output));
  OpenTableFile(bill, billName, platform::TableOpening::ToRead);
  MoveErrorsToRunError(billName);
  if (!IsRunErrorSet() && bill.format->columnCount <= 3) TooFewColumns(bill, 4);
  if (!IsRunErrorSet()) {
    OpenTableFile(out, outName);
    MoveErrorsToRunError(outName);
    if (!IsRunErrorSet() && out.format->columnCount < 6) TooFewColumns(out, 6);
  }
  if (!IsRunErrorSet()) {
    // The searches of an expansion would flood the report window with their captions and
    // progress: only the order loop's own progress is shown.
    MachineHooks& h = Hooks();
    const auto caption = h.ReportWindowCaption;
    h.ReportWindowCaption = [](const std::string&) {};
    // Rows this explosion appends get their totals whatever the output held before:
    // two header rows, one blank row of a new table, or none.
    const int32_t firstAppended = out.rowCount + 1;
    for (int32_t row = 3; row <= orders->rowCount && !IsRunErrorSet() && !AbortFlag; ++row) {
      if (row % 10 == 0) ReportWindowProgressMain(static_cast<int>(int64_t{row} * 100 / orders->rowCount));
      const auto progress = h.ReportWindowProgressMain;
      h.ReportWindowProgressMain = [](int) {};
      const std::string key = Cell(*orders, row, 2);
      const std::string reference = Cell(*orders, row, 1);
      const double quantity = CellAmount(*orders, row, 3);
      if (!IsRunErrorSet() && quantity != 0) ExplodeItem(key, reference, bill, out, quantity);
      h.ReportWindowProgressMain = progress;
    }
    h.ReportWindowCaption = caption;
    const int32_t firstTotal = std::min(3, firstAppended);
    if (!IsRunErrorSet() && !AbortFlag && out.rowCount >= firstTotal) {
      CurrentSwap swap(out);
      ColumnArithmetic('*', 3, 4, 5, firstTotal, out.rowCount);
    }
  }
  if (out.open) CloseTableFile(out);
  if (bill.open) CloseTableFile(bill);
  MoveErrorsToRunError("");
}

}  // namespace qdw
