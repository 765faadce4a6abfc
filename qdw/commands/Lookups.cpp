/*
 * Brings values from another table into rows of the current table, or posts amounts there, and
 * works out balance columns. LookupFromTable checks its arguments, opens the other table, takes a
 * write hold on the current one and picks the routine for the operation. The plain scans and the
 * balances change blocks or records of the table directly, while the sorted lookups and the
 * postings work on a SortedRange in memory that must be saved at the end. Failures travel as the
 * run error, since the routines return nothing, so callers test that after a call.
 */
#include "qdw/commands/Lookups.h"
#include "qdw/commands/StateBuilder.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DecimalText.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableRebuild.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

// Columns and rows count from 1 and both ends of a range belong to it. The suffix O marks the
// other table and C the current one.
struct Args {
  int32_t keyO, c1O, c2O, keyC, destC, r1C, r2C, r1O, r2O;
};

// The result of CellNumber is ignored: x starts at 0, so a cell that yields no number counts as 0
// in sums.
double Amount(std::string_view cell) {
  double x = 0;
  CellNumber(cell, x);
  return x;
}

// Callers pass a column width less 1, which is -1 for a width of 0; the clamp turns that into 0
// and holds wide columns at 40.
std::string FixedNumber(double x, int32_t width) { return FixedPointText(x, std::clamp(width, 0, 40), 4); }

// The current rows r1C..r2C held in memory, sorted by the key column, so that each key
// is found without reading the table again. Inserted rows go in at their sorted place;
// the table is rebuilt from them when rows were inserted, else changed rows are written
// back in place. A save that fails sets the run error.
class SortedRange {
 public:
  // The rows must already be sorted by the key column in the order of CompareTexts; nothing here
  // checks it, and Find misses keys when it does not hold. Reading errors are only remembered, so
  // the caller asks Failed() before using the range.
  SortedRange(BaseFileObj& t, int32_t first, int32_t last, int32_t key) : t_(t), first_(first), key_(key) {
    size_ = t.format->recordSize;
    // Grown once: growing it chunk by chunk moved the rows read so far again and again.
    if (last >= first) records_.reserve(static_cast<size_t>(last - first + 1) * static_cast<size_t>(size_));
    RecordChunks in(t, first, last);
    while (in.Next()) records_.insert(records_.end(), in.Record(0), in.Record(0) + static_cast<size_t>(in.Count()) * static_cast<size_t>(size_));
    failed_ = in.Failed();
    dirty_.assign(records_.size() / static_cast<size_t>(size_), 0);
    // Taken before any insert: Save needs to know how many rows of the old table the range
    // replaces.
    originalCount_ = Count();
  }
  bool Failed() const { return failed_; }
  int32_t Count() const { return static_cast<int32_t>(records_.size() / static_cast<size_t>(size_)); }
  // The pointer holds until the next Insert, which may move the whole storage.
  char* Record(int32_t i) { return records_.data() + static_cast<size_t>(i) * static_cast<size_t>(size_); }
  void Touch(int32_t i) { dirty_[static_cast<size_t>(i)] = 1; }
  // The row record i is once the range is saved.
  int32_t RowOf(int32_t i) const { return first_ + i; }

  // As the binary search of a sorted column: the index of a hit, or where the key belongs.
  bool Find(std::string_view keyText, int32_t& position) {
    const std::string_view key = RightTrimView(keyText);
    int32_t lo = 0, hi = Count();
    while (lo < hi) {
      // Halves lo..hi until a hit or an empty span. With keys A, C, E and D sought, m = 1 finds C
      // too small, so lo = 2; then m = 2 finds E too large, so hi = 2, and position 2 lies between
      // C and E. Among equal keys the hit is whichever one the halving meets first, not
      // necessarily the first row.
      const int32_t m = lo + (hi - lo) / 2;
      const int c = CompareTexts(RightTrimView(RecordFieldView(t_, Record(m), key_)), key);
      if (c == 0) {
        position = m;
        return true;
      }
      if (c < 0)
        lo = m + 1;
      else
        hi = m;
    }
    position = lo;
    return false;
  }

  // The new record is all blanks, and the caller must write its key at once, or the order Find
  // relies on is broken. The position has to come from a Find that failed with no insert since.
  // Records behind it move up by one, and their flags move with them.
  int32_t Insert(int32_t position) {
    records_.insert(records_.begin() + static_cast<ptrdiff_t>(position) * size_, static_cast<size_t>(size_), ' ');
    dirty_.insert(dirty_.begin() + position, 1);
    inserted_ = true;
    return position;
  }

  bool Save() {
    if (!inserted_) {
      // Written back as the row buffer writes: each block of rows that holds a changed
      // one, whole. A write per changed row cost a system call per row.
      const int32_t per = std::max(1, kRowBufferSize / size_);
      for (int32_t start = 0; start < Count(); start += per) {
        const int32_t end = std::min(Count(), start + per);
        // Narrows the block to the span from its first to its last changed row. With four rows of
        // which the second and fourth changed, a = 1 and b = 3, so three rows go out in one write,
        // the unchanged one between them included. The search for b needs no lower limit, because
        // row a is itself changed.
        int32_t a = start;
        while (a < end && !dirty_[static_cast<size_t>(a)]) ++a;
        if (a == end) continue;
        int32_t b = end - 1;
        while (!dirty_[static_cast<size_t>(b)]) --b;
        if (!(t_.file.Seek(first_ + a) && t_.file.Write(Record(a), static_cast<size_t>(b - a + 1)))) {
          SetRunWriteError(t_.dataFileName, t_.file.TakeIoResult());
          return false;
        }
      }
      return true;
    }
    TableRebuild out;
    // Puts the new table together from the records ahead of the range, the range itself and the
    // rows behind it. With first_ = 5, ten rows read and two inserted, it copies records 0..4,
    // writes twelve rows and goes on from old row 15, which becomes row 17. The chain stops at the
    // first failure, so Commit is reached only with all parts written.
    const bool ok = out.Begin(t_.dataFileName, size_, nullptr, &t_.file) && CopyRecords(t_, 0, first_ - 1, out) &&
                    out.Write(records_.data(), Count()) && CopyRecords(t_, first_ + originalCount_, t_.rowCount, out) &&
                    out.Commit();
    // The table takes its new file once the lookup lets go of it (LookupFromTable).
    if (!ok && !SetRebuildWriteError(out) && !IsRunErrorSet()) SetRunErrorWithText(34, t_.dataFileName);
    return ok;
  }

 private:
  BaseFileObj& t_;
  // first_ is the table row of record 0 in memory.
  int32_t first_, key_, size_, originalCount_;
  std::vector<char> records_;
  // One flag per record, in the same order as records_.
  std::vector<char> dirty_;
  bool failed_ = false, inserted_ = false;
};

// `row` is the current table's row of `to`, named when a number does not fit.
void CopyValues(const BaseFileObj& t, char* to, const BaseFileObj& o, const char* from, const Args& a, int32_t row) {
  // Columns keep their distance from the first one: with c1O = 3, c2O = 5 and destC = 7, columns
  // 3, 4, 5 go to 7, 8, 9.
  for (int32_t i = a.c1O; i <= a.c2O; ++i) PutCellText(t, to, a.destC + (i - a.c1O), RecordFieldView(o, from, i), row);
}

// Without `differ`, a current row takes the values of the other row with the same key. With it,
// the other row r1O alone is read, and its values go to the current rows whose key is not the
// same. Keys are compared without trailing blanks and in upper case, so the rows need no sorting.
void NestedScan(BaseFileObj& t, BaseFileObj& o, const Args& a, bool differ) {
  // The last other row of a key is the one whose values stay: a map of keys gives the
  // same result as one scan of the current rows per other row.
  std::unordered_map<std::string, std::vector<char>> values;
  std::vector<char> single;
  std::string singleKey;
  {
    BlockWalk walk(o, a.r1O, differ ? a.r1O : a.r2O);
    while (walk.Next() && !AbortFlag) {
      ReportWindowCaption(CaptionText(11) + " " + o.dataFileName + ":" + std::to_string(walk.StartRow()));
      for (int32_t i = 0; i < walk.Count(); ++i) {
        const char* r = walk.Record(i);
        const std::string key = UpcaseCyrText(std::string(RightTrimView(RecordFieldView(o, r, a.keyO))));
        if (differ) {
          singleKey = key;
          single.assign(r, r + o.format->recordSize);
        } else {
          values[key].assign(r, r + o.format->recordSize);
        }
      }
    }
    if (walk.Failed()) return IsRunErrorSet() ? void() : SetRunErrorWithText(8, CaptionText(11));
  }
  // An abort during the reading leaves the current table as it was; one during the second walk
  // keeps the blocks already written.
  if (AbortFlag || (differ && single.empty())) return;
  BlockWalk walk(t, a.r1C, a.r2C);
  while (walk.Next() && !AbortFlag) {
    bool changed = false;
    for (int32_t i = 0; i < walk.Count(); ++i) {
      char* r = walk.Record(i);
      const std::string key = UpcaseCyrText(std::string(RightTrimView(RecordFieldView(t, r, a.keyC))));
      const char* from = nullptr;
      if (differ) {
        if (key != singleKey) from = single.data();
      } else if (auto it = values.find(key); it != values.end()) {
        from = it->second.data();
      }
      if (from) {
        CopyValues(t, r, o, from, a, walk.StartRow() + i);
        changed = true;
      }
    }
    // Blocks in which no row took values are not written at all.
    if (changed && !walk.WriteBack()) break;
  }
  if (walk.Failed()) {
    RecordedIoError = 0;
    if (!IsRunErrorSet()) SetRunErrorWithText(8, CaptionText(11));
  }
}

// The key cell of the other row is itself a row number of the current table. Each record is read,
// filled and written before the next one, so when two other rows name the same row, the later one
// works on the result of the earlier.
void LookupByRowNumber(BaseFileObj& t, BaseFileObj& o, const Args& a) {
  char record[kRecordBufferSize];
  BlockWalk walk(o, a.r1O, a.r2O);
  while (walk.Next() && !IsRunErrorSet()) {
    ReportWindowCaption(CaptionText(16) + ".." + std::to_string(walk.StartRow()));
    for (int32_t i = 0; i < walk.Count() && !IsRunErrorSet(); ++i) {
      const double x = Amount(RecordFieldView(o, walk.Record(i), a.keyO));
      // Tested before the conversion, so the cast sees only values within the table, and the
      // negated form also turns away a NaN. A cell without a number counts as 0 and falls out, as
      // r1C is at least 1. With rows 5..10, 7.9 means row 7, but 10.5 is passed over.
      if (!(x >= a.r1C && x <= a.r2C)) continue;
      const int32_t row = static_cast<int32_t>(x);
      if (!ReadTableRecord(t, row, record)) return ClearErrorState(), SetRunErrorNumber(34);
      CopyValues(t, record, o, walk.Record(i), a, row);
      if (!WriteTableRecord(t, row, record)) return MoveErrorsToRunError("");
    }
  }
  if (walk.Failed() && !IsRunErrorSet()) SetRunErrorWithText(8, CaptionText(11));
}

// Operations 200, 100 and 110 over the sorted current rows.
void LookupInSorted(BaseFileObj& t, BaseFileObj& o, const Args& a, int32_t operation) {
  SortedRange range(t, a.r1C, a.r2C, a.keyC);
  if (range.Failed()) return SetRunErrorNumber(34);
  double reference = 0;
  if (operation == 110) {
    // The day that the validity spans are tested against stands in row 1 of the current table, in
    // the column after destC. It is read once, before the lookup fills that same column.
    std::string ref = TrimBlanks(GetTableCell(t, 1, a.destC + 1));
    if (!IsValidDateText(ref)) ref = CaptionText(20);
    reference = DateTimeTextToDayNumber(ref);
    ClearErrorState();
  }
  BlockWalk walk(o, a.r1O, a.r2O);
  while (walk.Next() && !AbortFlag) {
    ReportWindowCaption(CaptionText(16) + ".." + std::to_string(walk.StartRow()));
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const char* r = walk.Record(i);
      const std::string_view key = RightTrimView(RecordFieldView(o, r, a.keyO));
      if (operation == 110) {
        const std::string from = TrimBlanks(RecordFieldView(o, r, a.c2O));
        const std::string to = TrimBlanks(RecordFieldView(o, r, a.c2O + 1));
        if (!IsValidDateText(from) || !IsValidDateText(to)) {
          ClearErrorState();
          continue;
        }
        const double f = DateTimeTextToDayNumber(from), u = DateTimeTextToDayNumber(to);
        // Both end days belong to the span: from day 100 to day 200, a reference of 200 is a hit
        // and 201 is not.
        if (!(f <= reference && reference <= u)) continue;
      }
      int32_t p = 0;
      const bool found = range.Find(key, p);
      // Operation 100 alone adds missing keys; the others pass over an other row whose key the
      // range lacks.
      if (!found && operation != 100) continue;
      if (!found) p = range.Insert(p);
      // Fetched after the insert, which may have moved the records.
      char* rec = range.Record(p);
      range.Touch(p);
      if (operation == 110) {
        PutRecordField(t, rec, a.destC, TrimBlanks(RecordFieldView(o, r, a.c1O)));
        PutRecordField(t, rec, a.destC + 1, TrimBlanks(RecordFieldView(o, r, a.c2O + 1)));
      } else if (operation == 100 && found) {
        for (int32_t c = a.c1O; c <= a.c2O; ++c) {
          const int32_t d = a.destC + (c - a.c1O);
          // The counter is compared around both reads: if either cell was a marked one, it has
          // moved, and the sum is not stored.
          const int64_t reads = MarkedCellReads();
          const double sum = platform::DecimalSum(Amount(RecordFieldView(o, r, c)), Amount(RecordFieldView(t, rec, d)));
          if (MarkedCellReads() == reads) PutNumberField(t, rec, d, sum, range.RowOf(p));  // "*" stays "*"
        }
      } else {
        // Reached by a hit of operation 200 and by a row that operation 100 has just inserted:
        // values are copied, not added. So for a new key that occurs twice with 5 and 3, operation
        // 100 first stores 5, then finds the row and makes it 8.
        PutRecordField(t, rec, a.keyC, key);
        CopyValues(t, rec, o, r, a, range.RowOf(p));
      }
    }
  }
  // A failed read of the other table returns ahead of Save, so nothing of the lookup reaches the
  // current table. An abort only ends the walk, and what was gathered by then is saved.
  if (walk.Failed()) return IsRunErrorSet() ? void() : SetRunErrorWithText(8, CaptionText(11));
  if (!range.Save()) RecordedIoError = 0;
}

// Posts each other row twice: once under the key in column keyO and once under the key in keyO +
// 1. The first side goes to the n columns from destC on, the second to the n columns after those.
// With c1O = 4, c2O = 5 and destC = 6, the first side adds to columns 6 and 7, the second to 8 and
// 9.
void PostDoubleEntry(BaseFileObj& t, BaseFileObj& o, const Args& a, int32_t operation) {
  const int32_t n = a.c2O - a.c1O + 1;
  if (a.keyO + 1 > o.format->columnCount) return SetRunErrorWithText(30, std::to_string(a.keyO + 1));
  const int32_t width = o.format->columns[static_cast<size_t>(a.c1O)].width - 1;
  // The last amount column is written in fixed form, the ones before it as plain number text.
  auto posting = [&](int32_t i, double x) { return i == a.c2O ? FixedNumber(x, width) : NumberToText(x); };
  SortedRange range(t, a.r1C, a.r2C, a.keyC);
  if (range.Failed()) return SetRunErrorNumber(34);
  BlockWalk walk(o, a.r1O, a.r2O);
  while (walk.Next() && !AbortFlag) {
    ReportWindowCaption(CaptionText(17) + ".." + std::to_string(walk.StartRow()));
    for (int32_t j = 0; j < walk.Count(); ++j) {
      const char* r = walk.Record(j);
      for (int side = 0; side < 2; ++side) {
        const std::string key(RightTrimView(RecordFieldView(o, r, a.keyO + side)));
        int32_t p = 0;
        // Searched anew for each side, because an insert for the first side shifts the rows behind
        // it. When both keys are the same, the second side finds the row the first one made.
        const bool found = range.Find(key, p);
        if (!found) p = range.Insert(p);
        char* rec = range.Record(p);
        range.Touch(p);
        if (!found) PutRecordField(t, rec, a.keyC, key);
        for (int32_t i = a.c1O; i <= a.c2O; ++i) {
          const int32_t column = a.destC + (i - a.c1O) + side * n;
          const int64_t reads = MarkedCellReads();
          const double x = Amount(RecordFieldView(o, r, i));
          const double sum = found ? platform::DecimalSum(Amount(RecordFieldView(t, rec, column)), x) : x;
          if (MarkedCellReads() == reads) PutNumberText(t, rec, column, posting(i, sum), range.RowOf(p));  // "*" stays
          // A row first made by its second side gets zeros in the first side's columns, n places
          // to the left.
          if (!found && side == 1) PutNumberText(t, rec, column - n, posting(i, 0), range.RowOf(p));
        }
      }
    }
  }
  if (walk.Failed()) return IsRunErrorSet() ? void() : SetRunErrorWithText(8, CaptionText(11));
  if (!range.Save()) {
    RecordedIoError = 0;
    return;
  }
  if (operation == 102 && CurrentTable) {
    SeeTableFiles(*CurrentTable);  // rows inserted above stand in a new file
    // The postings are the turnover pair, two groups of n columns after the pair the balances
    // start from. With destC = 5 and n = 1 the start is column 3: columns 3 and 4 are netted, 5
    // and 6 are the turnover, 7 and 8 take the closing balance. The current row count is the end,
    // as inserts may have lengthened the table.
    BalanceColumns(a.destC - 2 * n, a.r1C, CurrentTable->rowCount, n);
  }
}

}  // namespace

// With 100 and 30 in the first pair and 20 and 50 as turnover, the first pair becomes 70 and 0, e
// is (100 + 20) - (30 + 50) = 40, and the closing pair is 40 and 0. A negative e goes to the
// second column of the pair with its sign turned.
double BalanceRow(const BaseFileObj& t, char* record, int32_t k, int32_t s, bool format, bool subtract, int32_t width,
                  const double* remembered, int32_t row) {
  auto amount = [&](int32_t c) { return Amount(RecordFieldView(t, record, c)); };
  const int64_t reads = MarkedCellReads();
  auto put = [&](int32_t c, double x) {
    PutNumberText(t, record, c, format ? FixedNumber(x, width) : NumberToText(x), row);
  };
  const double r = amount(k), c = amount(k + s);
  double tr = amount(k + 2 * s), tc = amount(k + 3 * s);
  // The caller gets 0 as this row's difference, which also keeps the ratio column of a second
  // series from being written.
  if (MarkedCellReads() != reads) return 0;  // no balance of a "*" amount: the row stays
  // With one side at 0 the pair is already net and its cells keep their text.
  if (r != 0 && c != 0) {
    const double d = platform::DecimalDifference(r, c);
    put(k, std::max(d, 0.0));
    put(k + s, std::max(-d, 0.0));
  }
  // Here the turnover cells hold totals that include the first pair: 120 and 80 over 100 and 30
  // become 20 and 50. The result replaces the totals, so a second run would subtract again.
  if (subtract) {
    tr = platform::DecimalDifference(tr, r);
    tc = platform::DecimalDifference(tc, c);
    put(k + 2 * s, tr);
    put(k + 3 * s, tc);
  }
  const double e = platform::DecimalDifference(platform::DecimalSum(r, tr), platform::DecimalSum(c, tc));
  put(k + 4 * s, std::max(e, 0.0));
  put(k + 5 * s, std::max(-e, 0.0));
  // The ratio of the two series stands right after the last closing column; a first difference of
  // 0 leaves it untouched, as there is nothing to divide by.
  if (remembered && *remembered != 0) put(k + 5 * s + 1, e / *remembered);
  return e;
}

void BalanceColumns(int32_t b, int32_t firstRow, int32_t lastRow, int32_t mode) {
  if (IsRunErrorSet()) return;
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  // Mode 12 therefore means mode 2 with subtraction, while 10 itself is still a plain mode above
  // 1.
  const bool subtract = mode > 10;
  if (subtract) mode -= 10;
  const int32_t step = mode > 1 ? 2 : 1;
  if (b < 1 || b + 1 > t->format->columnCount || firstRow < 1 || lastRow > t->rowCount || firstRow > lastRow)
    return SetRunErrorWithText(30, std::to_string(b));
  const int32_t width = t->format->columns[static_cast<size_t>(b) + 1].width - 1;
  BlockWalk walk(*t, firstRow, lastRow);
  while (walk.Next()) {
    for (int32_t i = 0; i < walk.Count(); ++i) {
      const int32_t row = walk.StartRow() + i;
      const double e = BalanceRow(*t, walk.Record(i), b, step, mode == 1, subtract, width, nullptr, row);
      // Two series lie interleaved, hence the step of 2. With b = 3 the first uses columns 3, 5,
      // .. 13, the second 4, 6, .. 14, and the ratio goes to 15. The first must run first, because
      // its e is the divisor.
      if (mode > 1) BalanceRow(*t, walk.Record(i), b + 1, step, true, subtract, width, &e, row);
    }
    if (!walk.WriteBack()) break;
  }
  if (walk.Failed()) {
    RecordedIoError = 0;
    if (!IsRunErrorSet()) SetRunErrorNumber(8);
  }
}

void LookupFromTable(std::string_view other, int32_t keyO, int32_t c1O, int32_t c2O, int32_t keyC, int32_t destC,
                     int32_t r1C, int32_t r2C, int32_t operation, int32_t r1O, int32_t r2O) {
  if (IsRunErrorSet()) return;
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  // A last row of 0 means the end of the table. An empty current table is refused by the check
  // below, since no r1C fits 1..0.
  if (r2C == 0 || r2C > t->rowCount) r2C = t->rowCount;
  if (!(1 <= r1C && r1C <= r2C && r2C <= t->rowCount))
    return SetRunErrorWithText(25, "/" + t->dataFileName + "/" + std::to_string(r1C) + ".." + std::to_string(r2C));
  if (keyC < 1 || keyC > t->format->columnCount) return SetRunErrorWithText(30, std::to_string(keyC));
  if (destC < 1 || destC > t->format->columnCount) return SetRunErrorWithText(30, std::to_string(destC));
  const std::string otherName = AddBsfExtension(TrimBlanks(other));
  if (!IsFilePresent(otherName)) return SetRunErrorWithText(31, "\"" + otherName + "\"");
  // A posting into the state's tables, and one whose balances follow its rows, is one
  // operation: all of it stays or none.
  std::optional<TableOperationScope> whole;
  // Lives until the function returns, so it also spans the closing of the other table; the other
  // operations run without it.
  if (operation == 103 || operation == 102) whole.emplace();
  BaseFileObj o;
  OpenTableFile(o, otherName, platform::TableOpening::ToRead);
  MoveErrorsToRunError(otherName);
  if (IsRunErrorSet()) return;
  // Leaves before the limits of the other table are applied, so BuildNewState gets its row and
  // column arguments just as the caller gave them.
  if (operation == 103) {
    BuildNewState(o, keyO, c1O, c2O, keyC, destC, r1C, r2C, r1O, r2O);
    CloseTableFile(o);
    return;
  }
  if (r1O < 1) r1O = 1;
  if (r2O == 0 || r2O > o.rowCount) r2O = o.rowCount;
  if (keyO < 1 || keyO > o.format->columnCount) {
    SetRunErrorWithText(30, std::to_string(keyO));
  } else if (!IsColumnRangeValid(*o.format, c1O, c2O)) {
    SetRunErrorWithText(30, std::to_string(c1O) + " .. " + std::to_string(c2O));
  }
  const Args a{keyO, c1O, c2O, keyC, destC, r1C, r2C, r1O, r2O};
  // The current rows read are the rows written back: no other program writes them between.
  TableWriteHold hold(*t);
  if (!hold) MoveErrorsToRunError("");
  // When the other table has no rows from r1O on, nothing happens and no error is set. Errors
  // found above skip the operation but still pass through the release and closing below.
  if (!IsRunErrorSet() && r1O <= r2O) {
    switch (operation) {
      case 0: NestedScan(*t, o, a, false); break;
      case 10: NestedScan(*t, o, a, true); break;
      case 1: LookupByRowNumber(*t, o, a); break;
      case 100:
      case 200: LookupInSorted(*t, o, a, operation); break;
      case 110:
        if (a.c2O + 1 > o.format->columnCount)
          SetRunErrorWithText(22, o.dataFileName);
        else if (a.destC + 1 > t->format->columnCount)
          SetRunErrorWithText(22, t->dataFileName);
        else
          LookupInSorted(*t, o, a, operation);
        break;
      case 101:
      case 102: PostDoubleEntry(*t, o, a, operation); break;
      // c1O is a column of the current table here and r1O carries the mode. Its last digit is
      // used, so 12 gives mode 2 and no subtraction is asked for. Both must still fit the other
      // table, whose limits were checked above.
      case 104: BalanceColumns(c1O, r1C, t->rowCount, r1O % 10); break;
      default: SetRunErrorWithText(32, std::to_string(operation)); break;
    }
  }
  hold.Release();
  // A lookup that inserted rows put a new file in the table's place.
  if (CurrentTable) SeeTableFiles(*CurrentTable);
  CloseTableFile(o);
  ClearErrorState();
  RecordedIoError = 0;
}

}  // namespace qdw
