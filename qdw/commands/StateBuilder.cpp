/*
 * Posts journal rows into a state table and account tables by double entry: an amount goes to a
 * debit and a credit column. Configure must run first; it opens the listed tables into tables_ and
 * notes in keys_ which rows each code occupies. Post then walks the journal, builds a sub-key for
 * each matching key entry, and hands the amounts to PostStateAmount and PostToAccountTable, which
 * find or insert the row and rewrite it through the table's work record. Row insertion and key
 * runs work on CurrentTable, so the target is made current around them, and the key ranges must
 * follow each insertion.
 */
#include "qdw/commands/StateBuilder.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/DecimalText.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/BlockSort.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/RecentTables.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

constexpr size_t kMaxTables = 1201;
constexpr size_t kMaxKeys = 10000;
constexpr int32_t kDefaultWidth = 12;

// Codes are kept and compared whole: two accounts whose codes share a long beginning
// are two accounts.
struct StateKeyEntry {
  std::string name;
  // first..last are the rows of the code's run, kind is the type (1 to 5) of the table it came
  // from, and table is that table's index in tables_. subType and width matter to kind 5, where
  // they choose and cut the text added to the sub-key.
  int32_t first = 0, last = 0, kind = 0, table = 0, subType = 0, width = kDefaultWidth;
};

// Makes a table current for one call and puts the journal back afterwards.
class AsCurrent {
 public:
  explicit AsCurrent(BaseFileObj& t) : saved_(CurrentTable) { CurrentTable = &t; }
  ~AsCurrent() { CurrentTable = saved_; }
  AsCurrent(const AsCurrent&) = delete;
  AsCurrent& operator=(const AsCurrent&) = delete;

 private:
  BaseFileObj* saved_;
};

std::string Cut(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

class StateBuilder {
 public:
  StateBuilder(int32_t keyO, int32_t c1O, int32_t r1O) : keyO_(keyO), c1O_(c1O), r1O_(r1O) {}
  ~StateBuilder() {
    // Runs after Post has returned, so the write holds, which are local to Post, are gone before
    // their tables close.
    for (auto& t : tables_) CloseTableFile(*t);
  }
  StateBuilder(const StateBuilder&) = delete;
  StateBuilder& operator=(const StateBuilder&) = delete;

  void Configure(BaseFileObj& configuration);
  void Post(BaseFileObj& journal, int32_t keyC, int32_t destC, int32_t r1C, int32_t r2C);

 private:
  // Gives the index plus one, so that 0 can mean not found; callers subtract one before indexing
  // keys_.
  int FindKey(std::string_view name, int32_t kind) const {
    for (size_t i = keys_.size(); i-- > 0;)
      if (keys_[i].kind == kind && keys_[i].name == name) return static_cast<int>(i) + 1;
    return 0;
  }
  void RegisterTableKeys(int32_t kind, int32_t index, int32_t width);
  void ShiftKeyRanges(std::string_view code, int32_t kind, int32_t row);
  std::string NumberText(double x) const { return FixedPointText(x, numberWidth_, 4); }
  void PostStateAmount(std::string_view code, int32_t column, double amount);
  void PostToAccountTable(BaseFileObj& t, std::string_view code, std::string_view subKey, int32_t column,
                          double amount, double quantity, int32_t kind);

  int32_t keyO_, c1O_, r1O_;
  int numberWidth_ = 0;
  bool hasState_ = false;
  std::vector<std::unique_ptr<BaseFileObj>> tables_;
  std::vector<StateKeyEntry> keys_;
  std::string prefix_, textA_, textB_, dateText_;
};

// Enters one key for each run of equal codes in column 1 of the current table, starting at row
// r1O_. A code already known under the same kind is passed over, so a code belongs to one table
// per kind, the one listed first.
void StateBuilder::RegisterTableKeys(int32_t kind, int32_t index, int32_t width) {
  BaseFileObj& t = *CurrentTable;
  for (int32_t row = r1O_; row <= t.rowCount && !IsRunErrorSet();) {
    const std::string key(RightTrimView(GetTableCell(t, row, 1)));
    MoveErrorsToRunError(t.dataFileName);
    if (FindKey(key, kind) != 0) {
      ++row;
      continue;
    }
    double a = 0, b = 0;
    KeyRunRange(1, row, a, 0, b);
    if (keys_.size() < kMaxKeys)
      keys_.push_back({key, RoundToInt(a), RoundToInt(b), kind, index, 0, width});
    // Goes on behind the run: one in rows 3..5 continues at 6. The max keeps the loop moving
    // forward even if the run's end comes back below the current row.
    row = std::max(row, RoundToInt(b)) + 1;
  }
}

// Brings the row ranges up to date after a row of `code` was inserted at `row`. With runs 5..6 for
// the code and 7..9 for the next one, an insertion at 7 gives 5..7 and 8..10.
void StateBuilder::ShiftKeyRanges(std::string_view code, int32_t kind, int32_t row) {
  for (StateKeyEntry& e : keys_) {
    if (e.kind != kind) continue;
    // The code's own run is tested first. A row added right behind it lies outside the old range,
    // and one added at its start must widen the run and not move it.
    if (e.name == code) ++e.last;
    else if (e.first >= row) ++e.first, ++e.last;
    else if (e.last >= row) ++e.last;
  }
}

// Reads the configuration row by row, and a row has one of three meanings: settings for a code
// already registered under kind 5, a prefix with two texts (a name containing '@'), or a table
// file with its type. Since codes are looked up among those registered so far, a row with settings
// for a code has to stand below the row of the table that holds it.
void StateBuilder::Configure(BaseFileObj& configuration) {
  const int32_t columns = configuration.format->columnCount;
  for (int32_t row = 1; row <= configuration.rowCount && !IsRunErrorSet(); ++row) {
    const std::string name(RightTrimView(GetTableCell(configuration, row, 1)));
    // A type that cannot be read stays -1, which the range test for table rows below refuses with
    // error 84.
    int32_t type = -1, width = kDefaultWidth, column3 = 0;
    if (columns >= 2 && !ReadIntegerText(TrimBlanks(GetTableCell(configuration, row, 2)), type)) type = -1;
    const bool hasColumn3 = columns > 2 && ReadIntegerText(TrimBlanks(GetTableCell(configuration, row, 3)), column3);
    if (hasColumn3 && column3 > 0) width = column3;
    MoveErrorsToRunError(configuration.dataFileName);
    if (IsRunErrorSet()) break;
    if (const int k = FindKey(name, 5)) {
      keys_[static_cast<size_t>(k - 1)].subType = type;
      // Here the third column counts as it stands, zero included, while a table row takes it just
      // when it is above zero and otherwise keeps 12.
      keys_[static_cast<size_t>(k - 1)].width = hasColumn3 ? column3 : kDefaultWidth;
      continue;
    }
    const size_t at = name.find('@');
    // An '@' in first place does not make a prefix row; such a name goes on to be treated as a
    // file.
    if (at != std::string::npos && at >= 1) {
      prefix_ = Cut(name, at).substr(0, 30);
      textA_ = Cut(TrimBlanks(GetTableCell(configuration, row, 2)), 30);
      textB_ = columns > 2 ? Cut(TrimBlanks(GetTableCell(configuration, row, 3)), 30) : std::string();
      continue;
    }
    const std::string file = AddBsfExtension(name);
    if (!IsFilePresent(file)) SetRunErrorWithText(1, file);
    if (type < 0 || type > 5 || tables_.size() >= kMaxTables) SetRunErrorWithText(84, file);
    if (IsRunErrorSet()) break;
    auto t = std::make_unique<BaseFileObj>();
    OpenTableFile(*t, file);
    MoveErrorsToRunError(file);
    if (IsRunErrorSet() || !t->open) break;
    const int32_t index = static_cast<int32_t>(tables_.size());
    // The state table needs two amount columns, c1O_ for debit and c1O_ + 1 for credit. Account
    // tables are checked up to c1O_ + 2; amount columns further right are tested when they are
    // written.
    const int32_t last = type == 0 ? c1O_ + 1 : c1O_ + 2;
    if (!IsColumnRangeValid(*t->format, keyO_, last)) SetRunErrorWithText(30, "/" + file + "/");
    // Stored before the error is looked at, so the destructor closes the table on that way out
    // too.
    tables_.push_back(std::move(t));
    if (IsRunErrorSet()) break;
    // PostStateAmount writes to tables_[0], so a table of type 0 serves as the state table just
    // when it is listed first.
    if (type == 0 && index == 0) hasState_ = true;
    if (type > 0) {
      AsCurrent current(*tables_.back());
      RegisterTableKeys(type, index, width);
    }
  }
  // One width, taken from the first table, formats the amounts written to all the tables.
  if (!tables_.empty()) numberWidth_ = tables_[0]->format->columns[static_cast<size_t>(c1O_)].width - 1;
}

// Adds the amount to one column of the code's row in the state table. The row is searched anew at
// each call because earlier insertions may have moved it; a missing code gets a row at the place
// the search returned, which keeps the table sorted.
void StateBuilder::PostStateAmount(std::string_view code, int32_t column, double amount) {
  BaseFileObj& t = *tables_[0];
  AsCurrent current(t);
  int32_t position = 0, found = 0;
  FindSortedKey(code, position, found, keyO_, r1O_, t.rowCount);
  if (IsRunErrorSet()) return;
  // The work record still holds the row handled before, and an inserted row must start blank apart
  // from its key.
  std::fill(t.workRecord.begin(), t.workRecord.end(), ' ');
  if (!found) {
    PutRecordField(t, t.workRecord.data(), keyO_, code);
    InsertWorkRecordAt(position);
  } else if (!ReadTableRecord(t, position, t.workRecord.data())) {
    return MoveErrorsToRunError(t.dataFileName);
  }
  if (IsRunErrorSet()) return;
  double x = 0;
  // The counter tells whether reading this cell met a mark in place of a number. If it moved, the
  // cell keeps its text and the amount is not added.
  const int64_t reads = MarkedCellReads();
  CellNumber(RecordFieldView(t, t.workRecord.data(), column), x);
  if (MarkedCellReads() == reads)
    PutNumberText(t, t.workRecord.data(), column, NumberText(platform::DecimalSum(x, amount)), position);
  WriteTableRecord(t, position, t.workRecord.data());
  MoveErrorsToRunError(t.dataFileName);
}

// Adds an amount, and for kinds above 1 a quantity, to the row with this code and sub-key. The
// code's run comes from keys_ or, when no range is known there, from a search whose result is
// stored for the next call. The sub-key is then searched inside that run, where the second key
// column is sorted.
void StateBuilder::PostToAccountTable(BaseFileObj& t, std::string_view code, std::string_view subKey, int32_t column,
                                      double amount, double quantity, int32_t kind) {
  if (t.rowCount < r1O_) return;
  AsCurrent current(t);
  const int k = FindKey(code, kind);
  int32_t first = k ? keys_[static_cast<size_t>(k - 1)].first : 0, last = k ? keys_[static_cast<size_t>(k - 1)].last : 0;
  if (first <= 0) {
    int32_t position = 0, found = 0;
    FindSortedKey(code, position, found, keyO_, r1O_, t.rowCount);
    if (!IsRunErrorSet() && found) {
      double a = 0, b = 0;
      KeyRunRange(keyO_, position, a, 0, b);
      first = RoundToInt(a), last = RoundToInt(b);
      if (k) keys_[static_cast<size_t>(k - 1)].first = first, keys_[static_cast<size_t>(k - 1)].last = last;
    }
  }
  if (IsRunErrorSet()) return;
  int32_t row = 0, found = 0;
  FindSortedKey(subKey, row, found, keyO_ + 1, first > 0 ? first : r1O_, first > 0 ? last : t.rowCount);
  if (IsRunErrorSet()) return;
  char* rec = t.workRecord.data();
  if (!found) {
    std::fill(t.workRecord.begin(), t.workRecord.end(), ' ');
    PutRecordField(t, rec, keyO_, code);
    PutRecordField(t, rec, keyO_ + 1, subKey);
    InsertWorkRecordAt(row);
    // Later postings search inside the stored ranges, so these must be moved before the next
    // lookup.
    ShiftKeyRanges(code, kind, row);
  } else if (!ReadTableRecord(t, row, rec)) {
    return MoveErrorsToRunError(t.dataFileName);
  }
  if (IsRunErrorSet()) return;
  const int32_t columns = t.format->columnCount;
  auto add = [&](int32_t c, double v) {
    if (c < 1 || c > columns) return;  // a column the table lacks keeps nothing
    double x = 0;
    const int64_t reads = MarkedCellReads();
    CellNumber(RecordFieldView(t, rec, c), x);
    if (MarkedCellReads() == reads) PutNumberText(t, rec, c, NumberText(platform::DecimalSum(x, v)), row);  // "*" stays "*"
  };
  add(column, amount);
  // The quantity stands just left of its amount: for kind 2 on the debit side, the amount is in
  // c1O_ + 4 and the quantity in c1O_ + 3.
  if (kind > 1) add(column - 1, quantity);
  // For kinds 4 and 5, a table of more than 10 columns keeps a date in its last one. It is
  // replaced when blank or older than the row's date, so journal rows out of date order leave the
  // newest.
  if (kind > 3 && !dateText_.empty() && columns > 10) {
    const std::string last(TrimView(RecordFieldView(t, rec, columns)));
    if (last.empty() || (last != dateText_ && DateSortKey(dateText_) > DateSortKey(last)))
      PutRecordField(t, rec, columns, dateText_);
  }
  WriteTableRecord(t, row, rec);
  MoveErrorsToRunError(t.dataFileName);
}

void StateBuilder::Post(BaseFileObj& journal, int32_t k, int32_t d, int32_t r1C, int32_t r2C) {
  ReportWindowCaption("Building new state...");
  const int32_t columns = journal.format->columnCount;
  auto cell = [&](const char* rec, int32_t c) -> std::string {
    // A column outside the journal reads as empty text. The code below reaches from k - 2 to k + 4
    // and to d + 2, while the caller checks just the two base columns.
    return c >= 1 && c <= columns ? std::string(RecordFieldView(journal, rec, c)) : std::string();
  };
  auto number = [&](const char* rec, int32_t c) {
    double x = 0;
    if (c >= 1 && c <= columns) CellNumber(RecordFieldView(journal, rec, c), x);
    return x;
  };
  auto trimmed = [](const std::string& s) { return TrimBlanks(s); };
  auto starts = [](const std::string& s, const std::string& p) { return !p.empty() && s.compare(0, p.size(), p) == 0; };
  auto cutP = [&](std::string p, int32_t u) {
    // With textA_ set, the limit grows by its length and one blank, leaving room for the suffix:
    // width 12 and a text of 3 characters give 16. Without it the width alone counts, and a
    // negative width counts as 0.
    const size_t n = textA_.empty() ? static_cast<size_t>(std::max(u, 0)) : textA_.size() + static_cast<size_t>(std::max(u, 0)) + 1;
    return p.substr(0, n);
  };
  // The posting is one operation on each table it writes: killed or failed part way, a
  // table goes back to how it was before it began, never with a row inserted half.
  std::vector<std::unique_ptr<TableWriteHold>> holds;
  for (const auto& t : tables_) {
    holds.push_back(std::make_unique<TableWriteHold>(*t));
    // The holds are taken before the first journal row is read, so a table that cannot be held
    // stops the run with nothing posted.
    if (!*holds.back()) return MoveErrorsToRunError(t->dataFileName);
  }
  BlockWalk walk(journal, r1C, r2C);
  // A stop request is noticed between blocks; the rows of a block already read are still posted
  // unless a run error comes up.
  while (!IsRunErrorSet() && StopRequest <= 0 && walk.Next()) {
    for (int32_t i = 0; i < walk.Count() && !IsRunErrorSet(); ++i) {
      const char* rec = walk.Record(i);
      const std::string debit(RightTrimView(cell(rec, k))), credit(RightTrimView(cell(rec, k + 1)));
      const double amount = number(rec, d), quantity = number(rec, d - 1);
      // Cleared once per journal row and not per side, because kind 4 reads the date on the debit
      // side and uses it again for the credit side.
      dateText_.clear();
      if (hasState_) {
        PostStateAmount(debit, c1O_, amount);
        PostStateAmount(credit, c1O_ + 1, amount);
      }
      for (int side = 0; side < 2 && !IsRunErrorSet(); ++side) {
        const std::string& code = side == 0 ? debit : credit;
        if (side == 1 && code.empty()) break;
        const std::string own = cell(rec, side == 0 ? k + 2 : k + 3);
        // The whole list is gone through, since a code may be registered under several kinds and
        // is posted once for each.
        for (size_t e = 0; e < keys_.size() && !IsRunErrorSet(); ++e) {
          const StateKeyEntry entry = keys_[e];
          if (entry.name != code || entry.kind < 1 || entry.kind > 5) continue;
          std::string subKey = own;
          if (entry.kind == 3) subKey = cell(rec, k + 4);
          if (entry.kind == 4) {
            subKey = own + cell(rec, k + 4);
            if (side == 0) dateText_ = trimmed(cell(rec, k - 1));
          }
          if (entry.kind == 5) {
            std::string p;
            // A sub-account beginning with '_' is the full sub-key, with no text added.
            if (!own.empty() && own[0] == '_') {
              p.clear();
            } else if (side == 0 && entry.subType != 0) {
              p = cutP(cell(rec, k + 4), entry.width);
            } else if (side == 1 && entry.subType == 0) {
              p = cutP(cell(rec, k + 4), entry.width);
            } else if (side == 1 && entry.subType == 2) {
              // Credit side of sub-type 2: the two columns before the debit code make the text.
              // The date comes from column d + 2, or from the one before the debit code when that
              // is blank.
              p = cell(rec, k - 2) + " " + cell(rec, k - 1);
              if (columns > d + 1) dateText_ = trimmed(cell(rec, d + 2));
              if (dateText_.empty()) dateText_ = trimmed(cell(rec, k - 1));
              p = cutP(p, entry.width);
            } else {
              // Reached by the debit side of sub-type 0 and the credit side of sub-types other
              // than 0 and 2. Both text columns are joined for a debit without textA_, otherwise
              // the first is used alone.
              const std::string base = side == 0 && textA_.empty() ? cell(rec, k - 2) + " " + cell(rec, k - 1)
                                                                   : cell(rec, k - 2);
              if (side == 1 || columns > d + 1) dateText_ = trimmed(cell(rec, d + 2));
              if (dateText_.empty() && k > 1) dateText_ = trimmed(cell(rec, k - 1));
              const std::string& other = side == 0 ? credit : debit;
              // textB_ takes the place of textA_ when the opposite code begins with the configured
              // prefix; on the debit side this also needs textA_ to be set.
              const std::string suffix = (side == 1 || !textA_.empty()) && starts(other, prefix_) ? textB_ : textA_;
              // The base is cut before the suffix is added, so a long base cannot push the suffix
              // out.
              p = base.substr(0, static_cast<size_t>(std::max(entry.width, 0)));
              if (!suffix.empty()) p += " " + suffix;
              p = cutP(p, entry.width);
            }
            subKey = own + p;
          }
          subKey = Cut(subKey, 255);
          // Column offsets from c1O_ by side and kind. Kind 1 puts debit and credit at 1 and 2;
          // the later kinds use 4 and 6, which leaves 3 and 5 for the quantities.
          static constexpr int32_t kAmount[2][6] = {{0, 1, 4, 4, 4, 4}, {0, 2, 6, 6, 6, 6}};
          PostToAccountTable(*tables_[static_cast<size_t>(entry.table)], code, subKey,
                             c1O_ + kAmount[side][entry.kind], amount, quantity, entry.kind);
        }
      }
    }
  }
  // A read failure is reported just when no run error stands, so the earlier cause is kept.
  if (walk.Failed() && !IsRunErrorSet()) ReportBlockIoError();
}

}  // namespace

void BuildNewState(BaseFileObj& configuration, int32_t keyO, int32_t c1O, int32_t, int32_t keyC, int32_t destC,
                   int32_t r1C, int32_t r2C, int32_t r1O, int32_t) {
  BaseFileObj* journal = CurrentTable;
  if (!journal || !journal->open || !journal->format) return SetRunErrorNumber(6);
  if (!IsColumnRangeValid(*journal->format, keyC, keyC) || !IsColumnRangeValid(*journal->format, destC, destC))
    return SetRunErrorWithText(30, "/" + journal->dataFileName + "/");
  StateBuilder builder(keyO, c1O, r1O < 1 ? 1 : r1O);
  builder.Configure(configuration);
  if (!IsRunErrorSet()) builder.Post(*journal, keyC, destC, r1C, r2C);
  // Reached after a failed run as well, so the caption does not stay behind.
  ReportWindowCaption("");
}

}  // namespace qdw
