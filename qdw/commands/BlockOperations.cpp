#include "qdw/commands/BlockOperations.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/DecimalText.h"
#include "platform/RecordFile.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/Operators.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

int32_t RoundToInt(double x) {
  const double r = RoundHalfEven(x);
  return r >= -2147483648.0 && r <= 2147483647.0 ? static_cast<int32_t>(r) : 0;
}

std::string_view RecordFieldView(const BaseFileObj& t, const char* record, int32_t column) {
  if (!t.format || column < 1 || column > t.format->columnCount) return {};
  const ColumnEntry& c = t.format->columns[static_cast<size_t>(column)];
  return {record + c.offset, c.width};
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return RightTrimView(s);
}

std::string_view RightTrimView(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

namespace {

// Most cells hold a few digits and a point. With at most 15 digits the digits are an
// exact integer and 10^k an exact power, so one division rounds exactly as the full
// conversion does; anything else takes the full road.
bool ReadPlainDecimal(std::string_view s, double& x) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) ++i;
  uint64_t digits = 0;
  int count = 0, fraction = -1;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      digits = digits * 10 + static_cast<uint64_t>(c - '0');
      if (++count > 15) return false;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double v = fraction > 0 ? static_cast<double>(digits) / kPowers[fraction] : static_cast<double>(digits);
  x = negative ? -v : v;
  return true;
}

}  // namespace

bool CellNumber(std::string_view cell, double& x) {
  const std::string_view t = TrimView(cell);
  if (ReadPlainDecimal(t, x) || ReadRealText(t, x)) return true;
  x = 0;
  if (IsOverflowMark(t)) NoteMarkedCellRead();
  return false;
}

int CompareTexts(std::string_view a, std::string_view b) {
  const int c = a.compare(b);  // char_traits<char> compares as unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

BaseFileObj* BlockTable(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = CurrentTable;
  if (t) SeeTableFiles(*t);
  if (!t || !t->open || !t->format) {
    SetRunErrorNumber(6);
    return nullptr;
  }
  if (!IsBlockInTable(*t, r1, c1, r2, c2)) {
    SetRunErrorNumber(7);
    return nullptr;
  }
  return t;
}

BlockWalk::BlockWalk(BaseFileObj& t, int32_t first, int32_t last, uint8_t direction)
    : table_(t), first_(first), total_(last - first + 1) {
  if (!HoldTableReads(t, read_)) {
    failed_ = true;
    if (!IsRunErrorSet()) MoveErrorsToRunError("");
  }
  RowBufferInit(buffer_, t.format->recordSize, first, direction, total_ > 0 ? total_ : 0);
}

BlockWalk::~BlockWalk() { RowBufferDone(buffer_); }

bool StoppedByUser() {
  if (AbortFlag == 0) return false;
  if (!IsRunErrorSet()) SetStoppedRunError();
  return true;
}

bool BlockWalk::Next() {
  if (failed_ || buffer_.done) return false;
  if (StoppedByUser()) {
    failed_ = true;
    return false;
  }
  RecordedIoError = 0;
  RowBufferReadNext(buffer_, table_.file);
  if (buffer_.done) return false;
  if (RecordedIoError != 0) {
    failed_ = true;
    // The table and why: rows it had and no longer has were cut away under the command.
    if (!IsRunErrorSet()) SetRunError(ReadErrorText(table_.dataFileName, platform::ResultOfRowRead(RecordedIoError)));
    RecordedIoError = 0;
    return false;
  }
  ReportWindowProgressMain(static_cast<int>((static_cast<int64_t>(buffer_.blockStart - first_) * 100) / total_));
  return true;
}

bool BlockWalk::WriteBack() {
  if (!hold_ && !hold_.emplace(table_)) {
    failed_ = true;
    if (!IsRunErrorSet()) MoveErrorsToRunError("");
    return false;
  }
  RecordedIoError = 0;
  RowBufferWriteBack(buffer_, table_.file);
  if (RecordedIoError != 0) {
    failed_ = true;
    const int io = RecordedIoError;
    RecordedIoError = 0;
    if (!IsRunErrorSet()) SetRunWriteError(table_.dataFileName, io);
  }
  return !failed_;
}

namespace {

// A failed transfer is run error 8; the recorded result is cleared with it.
void FailTransfer() {
  RecordedIoError = 0;
  if (!IsRunErrorSet()) SetRunErrorNumber(8);
}

void AddRowNumbers(const BaseFileObj& t, const char* record, int32_t c1, int32_t c2, platform::DecimalTotal* sums) {
  for (int32_t c = c1; c <= c2; ++c) {
    double x = 0;
    if (CellNumber(RecordFieldView(t, record, c), x)) sums[c - c1].Add(x);
  }
}

// A total past the double's range is no number to write: run error 37.
bool FiniteTotal(double x) {
  if (std::isfinite(x)) return true;
  SetRunErrorNumber(37);
  return false;
}

void PutSums(BaseFileObj& t, int32_t row, int32_t c1, int32_t c2, const platform::DecimalTotal* sums) {
  for (int32_t c = c1; c <= c2; ++c)
    if (!FiniteTotal(sums[c - c1].Value())) return;
  // The sums' own cells: the rest of the row stays whoever's it is. All of them are one
  // operation: killed or failed half way, none is written.
  TableWriteHold hold(t);
  if (!hold) return MoveErrorsToRunError("");
  char record[kRecordBufferSize];
  for (int32_t c = c1; c <= c2; ++c) {
    PutNumberField(t, record, c, sums[c - c1].Value(), row);
    if (!WriteTableCellOf(t, row, c, record)) return MoveErrorsToRunError("");
  }
}

}  // namespace

double SumBlockCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return 0;
  platform::DecimalTotal sum;
  BlockWalk walk(*t, r1, r2);
  while (walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const char* rec = walk.Record(i);
      for (int32_t c = c1; c <= c2; ++c) {
        double x = 0;
        if (CellNumber(RecordFieldView(*t, rec, c), x)) sum.Add(x);
      }
    }
  // A sum that silently stopped at a bad block would be a wrong total shown as right.
  if (walk.Failed()) FailTransfer();
  return FiniteTotal(sum.Value()) ? sum.Value() : 0;
}

int32_t CountFilledCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return 0;
  int32_t count = 0;
  BlockWalk walk(*t, r1, r2);
  while (walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const char* rec = walk.Record(i);
      for (int32_t c = c1; c <= c2; ++c)
        if (!TrimView(RecordFieldView(*t, rec, c)).empty()) ++count;
    }
  if (walk.Failed()) FailTransfer();
  return count;
}

double TestBlockColumn(std::string_view mode, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t column) {
  const char m = mode.empty() ? ' ' : mode[0];
  if (std::string_view("+-<>123").find(m) == std::string_view::npos) {
    SetRunErrorWithText(12, "+-<>123");
    return 1;
  }
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return 0;
  if (!IsCellInTable(*t, r1, column)) {
    SetRunErrorNumber(7);
    return 0;
  }
  // Each test starts from the first row's cell of the tested column, the numeric ones
  // from the first numeric cell, so the minimum of 5, 7, 9 is 5 and not a made-up 0.
  std::string previousText;
  double previous = 0;
  bool started = false;
  int length = 0;
  BlockWalk walk(*t, r1, r2);
  while (walk.Next()) {
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const std::string_view cell = RightTrimView(RecordFieldView(*t, walk.Record(i), column));
      if (m == '+' || m == '-') {
        if (started) {
          const int c = CompareTexts(cell, previousText);
          if ((m == '+' && c < 0) || (m == '-' && c > 0)) return 0;
        }
        previousText.assign(cell);
        started = true;
      } else if (m == '3') {
        if (static_cast<int>(cell.size()) > length) length = static_cast<int>(cell.size());
      } else {
        double x = 0;
        if (!CellNumber(cell, x)) continue;
        if (started) {
          if ((m == '>' && x < previous) || (m == '<' && x > previous)) return 0;
          if ((m == '1' && x > previous) || (m == '2' && x < previous)) continue;
        }
        previous = x;
        started = true;
      }
    }
  }
  if (walk.Failed()) {
    FailTransfer();
    return 0;
  }
  if (m == '3') return length;
  if (m == '1' || m == '2') return previous;
  return 1;
}

void WriteColumnTotals(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  if (r2 >= t->rowCount) {
    SetRunErrorNumber(9);
    return;
  }
  std::vector<platform::DecimalTotal> sums(static_cast<size_t>(c2 - c1 + 1));
  const int64_t reads = MarkedCellReads();
  BlockWalk walk(*t, r1, r2);
  while (walk.Next())
    for (int32_t i = 0; i < walk.Count(); ++i) AddRowNumbers(*t, walk.Record(i), c1, c2, sums.data());
  if (walk.Failed()) return FailTransfer();
  // A total of a "*" cell is none: the line says so.
  if (MarkedCellReads() == reads) PutSums(*t, r2 + 1, c1, c2, sums.data());
}

void WriteRowTotals(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t target) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  if (target >= c1 && target <= c2) return SetRunErrorNumber(10);
  if (target < 1 || target > t->format->columnCount) return SetRunErrorNumber(11);
  BlockWalk walk(*t, r1, r2);
  while (walk.Next() && !IsRunErrorSet()) {
    for (int32_t i = 0; i < walk.Count() && !IsRunErrorSet(); ++i) {
      platform::DecimalTotal sum;
      const int64_t reads = MarkedCellReads();
      for (int32_t c = c1; c <= c2; ++c) {
        double x = 0;
        if (CellNumber(RecordFieldView(*t, walk.Record(i), c), x)) sum.Add(x);
      }
      if (MarkedCellReads() != reads) continue;  // no total of a "*" cell: its target stays
      if (FiniteTotal(sum.Value())) PutNumberField(*t, walk.Record(i), target, sum.Value(), walk.StartRow() + i);
    }
    if (IsRunErrorSet() || !walk.WriteBack()) break;
  }
  if (walk.Failed()) FailTransfer();
}

void WriteGroupSubtotals(int32_t r1, int32_t r2, int32_t keyColumn, int32_t c1, int32_t c2) {
  BaseFileObj* t = BlockTable(r1, c1, r2, c2);
  if (!t) return;
  if (!IsCellInTable(*t, r1, keyColumn)) return SetRunErrorNumber(7);
  const size_t n = static_cast<size_t>(c2 - c1 + 1);
  std::vector<platform::DecimalTotal> group(n), grand(n);
  std::string groupKey = TrimBlanksSide(GetTableCell(*t, r1, keyColumn), 2);
  int32_t groupStart = r1;
  // From a group with a "*" cell on, no sums are written: the line says why.
  const int64_t reads = MarkedCellReads();
  auto putSums = [&](int32_t row, const platform::DecimalTotal* sums) {
    if (MarkedCellReads() == reads) PutSums(*t, row, c1, c2, sums);
  };
  // Rows are read one by one: a group's total row is written while the walk goes on.
  char record[kRecordBufferSize], next[kRecordBufferSize];
  if (r1 < r2) {
    if (!ReadTableRecord(*t, r1, record)) return MoveErrorsToRunError("");
    for (int32_t row = r1; row <= r2 && !IsRunErrorSet(); ++row) {
      const std::string key(RightTrimView(RecordFieldView(*t, record, keyColumn)));
      if (key != groupKey) {
        if (groupStart < row - 1) putSums(row - 1, group.data());
        for (size_t k = 0; k < n; ++k) grand[k].Add(group[k]), group[k].Clear();
        groupStart = row;
        groupKey = key;
      }
      std::string nextKey = groupKey + ".";
      if (row < r2) {
        if (!ReadTableRecord(*t, row + 1, next)) return MoveErrorsToRunError("");
        nextKey.assign(RightTrimView(RecordFieldView(*t, next, keyColumn)));
      }
      if (nextKey == groupKey) AddRowNumbers(*t, record, c1, c2, group.data());
      std::memcpy(record, next, sizeof record);
    }
  }
  if (IsRunErrorSet()) return;
  if (groupStart != r2) {
    putSums(r2, group.data());
    for (size_t k = 0; k < n; ++k) grand[k].Add(group[k]);
  }
  if (!IsRunErrorSet() && r2 < t->rowCount) putSums(r2 + 1, grand.data());
}

void NumberBlockRows(char direction, int32_t column, int32_t r1, int32_t r2) {
  BaseFileObj* t = BlockTable(r1, column, r2, column);
  if (!t) return;
  const bool down = direction == '-';
  int32_t counter = down ? r2 - r1 + 2 : 0;
  BlockWalk walk(*t, r1, r2);
  while (walk.Next()) {
    for (int32_t i = 0; i < walk.Count(); ++i) {
      counter += down ? -1 : 1;
      PutNumberField(*t, walk.Record(i), column, counter, walk.StartRow() + i);
    }
    if (!walk.WriteBack()) break;
  }
  if (walk.Failed()) FailTransfer();
}

namespace {

int OperatorCode(int op) { return op == '+' ? 13 : (op == '-' ? 14 : op); }

// One row's or column's result; a failing one leaves its target as it was.
bool ApplyCellOperator(int op, double a, double b, double& result) {
  if (!IsRunErrorSet()) result = ApplyNumberOperator(op, a, b);
  MoveErrorsToRunError("");
  if (!IsRunErrorSet()) return true;
  ClearRunError();
  ClearErrorState();
  return false;
}

}  // namespace

void ColumnArithmetic(int op, int32_t a, int32_t b, int32_t target, int32_t r1, int32_t r2) {
  op = OperatorCode(op);
  BaseFileObj* t = BlockTable(r1, a, r2, a);
  if (!t || !BlockTable(r1, b, r2, b) || !BlockTable(r1, target, r2, target)) return;
  BlockWalk walk(*t, r1, r2);
  while (walk.Next()) {
    for (int32_t i = 0; i < walk.Count(); ++i) {
      char* rec = walk.Record(i);
      double x = 0, y = 0, result = 0;
      // Both cells are read even when the first is not a number.
      const bool first = CellNumber(RecordFieldView(*t, rec, a), x);
      const bool second = CellNumber(RecordFieldView(*t, rec, b), y);
      const bool numbers = first && second;
      if (!numbers) SetRunError("*");
      if (ApplyCellOperator(op, x, y, result)) PutNumberField(*t, rec, target, result, walk.StartRow() + i);
    }
    if (!walk.WriteBack()) break;
  }
  if (walk.Failed()) FailTransfer();
}

void RowArithmetic(int op, int32_t a, int32_t b, int32_t target, int32_t c1, int32_t c2) {
  op = OperatorCode(op);
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  for (int32_t row : {a, b, target})
    if (!IsCellInTable(*t, row, c1) || !IsCellInTable(*t, row, c2) || c1 > c2) return SetRunErrorNumber(7);
  // Every cell of the target row in one operation: killed or failed half way, none is written.
  TableWriteHold hold(*t);
  if (!hold) return MoveErrorsToRunError("");
  char ra[kRecordBufferSize], rb[kRecordBufferSize], rt[kRecordBufferSize];
  if (!ReadTableRecord(*t, a, ra) || !ReadTableRecord(*t, b, rb) || !ReadTableRecord(*t, target, rt))
    return MoveErrorsToRunError("");
  for (int32_t c = c1; c <= c2; ++c) {
    double x = 0, y = 0, result = 0;
    const int64_t reads = MarkedCellReads();
    CellNumber(RecordFieldView(*t, ra, c), x);
    CellNumber(RecordFieldView(*t, rb, c), y);
    if (MarkedCellReads() != reads) continue;  // a "*" operand is no 0: the target stays
    if (!ApplyCellOperator(op, x, y, result)) continue;
    // Each result's own cell: the rest of the target row stays whoever's it is.
    PutNumberField(*t, rt, c, result, target);
    if (!WriteTableCellOf(*t, target, c, rt)) return MoveErrorsToRunError("");
  }
}

void ReportBlockIoError() {
  if (RecordedIoError == 0) return;
  if (!IsRunErrorSet()) SetRunError(LanguageSays("disk error", "грешка на диска"));
  RecordedIoError = 0;
}

}  // namespace qdw
