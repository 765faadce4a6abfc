/*
 * Finds text in the current table, looks up rows by a column's text or a sorted key, and measures
 * runs of equal keys. SearchTable turns the options into a range and a start cell; the forward or
 * backward walk then passes the first match in a cell to Hit, which stops, counts or calls a hook
 * with the parameters ReplaceInCell takes. Mode, hook and replacement must stand in
 * TableSearchState before a search starts. Failures are left as run errors, so a result of 0 alone
 * does not tell "not found" from "failed".
 */
#include "qdw/commands/BlockSearch.h"

#include <array>
#include <string>

#include "platform/TableFiles.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

// Shared by the search and its hook: mode, hook and replacement are only read here, while foundRow
// and foundColumn carry the last recorded hit back out of the walk.
SearchState TableSearchState;

namespace {

// Built once, on the first call. One byte maps to one byte, so upper-casing keeps the length and
// the column offsets and hit positions stay valid.
const std::array<unsigned char, 256>& UpperTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<size_t>(c)] = UpcaseCyrChar(static_cast<unsigned char>(c));
    return t;
  }();
  return table;
}

// Reads the option as it stands now. FindInColumn does not set it, so there the setting left by
// whoever set it last applies.
bool CaseInsensitive() { return TableSearch.option[2] == 1; }

// The search text as cells are compared with it.
std::string SearchKey(std::string_view text) {
  std::string key = TrimBlanksSide(text, 2);
  return CaseInsensitive() ? UpcaseCyrText(key) : key;
}

// The record as compared: upper-cased into `scratch` under the case option.
const char* Comparable(const char* record, int32_t size, std::string& scratch) {
  // With case significant the record itself is returned and nothing is copied. Otherwise the
  // result points into scratch and holds only until the next call with the same scratch.
  if (!CaseInsensitive()) return record;
  const auto& up = UpperTable();
  scratch.resize(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i)
    scratch[static_cast<size_t>(i)] = static_cast<char>(up[static_cast<unsigned char>(record[i])]);
  return scratch.data();
}

// The forward walk shows its row only while counting (mode 2); the backward walk passes always =
// true and shows it in each mode.
void ShowScanStatus(int32_t row, bool always) {
  if (!always && TableSearchState.mode != 2) return;
  std::string text = CaptionText(2) + " " + std::to_string(row);
  if (TableSearchState.mode == 2) text += " " + CaptionText(3) + " " + std::to_string(TableSearch.hitCount);
  ReportWindowCaption(text);
}

// One hit; true when the walk stops here.
bool Hit(int32_t position, int32_t length, int32_t column, int32_t row) {
  // Mode 1 ends at the first hit. Mode 2 only counts and leaves foundRow at 0, which is how
  // SearchTable knows not to move the current cell.
  switch (TableSearchState.mode) {
    case 1:
      TableSearchState.foundRow = row, TableSearchState.foundColumn = column;
      ++TableSearch.hitCount;
      return true;
    case 2: ++TableSearch.hitCount; return false;
    default: {
      // The hook gets a copy of the mode: setting it to 0 ends this walk without changing the mode
      // of the next search. A run error raised by the hook ends it too.
      int32_t mode = TableSearchState.mode;
      if (TableSearchState.hook) TableSearchState.hook(mode, position, length, column, row);
      ++TableSearch.hitCount;
      TableSearchState.foundRow = row, TableSearchState.foundColumn = column;
      return mode == 0 || IsRunErrorSet();
    }
  }
}

// The walk has normally set its own run error already (stopped, or the read error), so 8 is only
// the fallback. The recorded result is cleared so that a later check does not take it for its own.
void EndTransfer(BlockWalk& walk) {
  if (walk.Failed()) {
    RecordedIoError = 0;
    if (!IsRunErrorSet()) SetRunErrorNumber(8);
  }
}

}  // namespace

// Row and column come in as the cell before the first one to search, and go out as the hit if the
// walk stopped there.
int SearchTableForward(std::string_view text, int32_t& row, int32_t& column, int32_t firstRow, int32_t lastRow,
                       int32_t firstColumn, int32_t lastColumn) {
  // Steps on before looking, so a repeated search does not find the same cell again. With columns
  // 2..4, (5, 4) becomes (6, 2), and (5, 1) becomes (5, 2).
  if (++column > lastColumn) column = firstColumn, ++row;
  if (column < firstColumn) column = firstColumn;
  const std::string key = SearchKey(text);
  // An empty key would be found at the start of every cell, so it is refused before the walk.
  if (key.empty() || row > lastRow) return 0;
  if (row < firstRow) row = firstRow;
  BaseFileObj* t = BlockTable(row, firstColumn, lastRow, lastColumn);
  if (!t) return 0;
  bool stopped = false;
  std::string scratch;
  const int32_t startRow = row, startColumn = column;
  BlockWalk walk(*t, row, lastRow);
  while (!stopped && walk.Next()) {
    ShowScanStatus(walk.StartRow(), false);
    for (int32_t i = 0; i < walk.Count() && !stopped; ++i) {
      const int32_t r = walk.StartRow() + i;
      const char* record = Comparable(walk.Record(i), t->format->recordSize, scratch);
      // The start column counts only in the start row; later rows are searched from firstColumn.
      for (int32_t c = r == startRow ? startColumn : firstColumn; c <= lastColumn && !stopped; ++c) {
        // Only the first match in a cell is taken, so a cell holding the key twice is one hit.
        // Positions count from 1: "12" in "ab12" gives p = 2 and position 3.
        const size_t p = RecordFieldView(*t, record, c).find(key);
        if (p != std::string_view::npos) stopped = Hit(static_cast<int32_t>(p) + 1, static_cast<int32_t>(key.size()), c, r);
      }
    }
  }
  EndTransfer(walk);
  ReportWindowCaption("");
  if (stopped) row = TableSearchState.foundRow, column = TableSearchState.foundColumn;
  // Counting and hook searches usually run to the end without stopping, so for them the hit count
  // decides the result.
  return stopped || TableSearch.hitCount > 0 ? 1 : 0;
}

// The mirror of the forward search: row and column come in as the cell after the first one to
// search. With columns 2..4, (5, 2) steps back to (4, 4).
int SearchTableBackward(std::string_view text, int32_t& row, int32_t& column, int32_t firstRow, int32_t lastRow,
                        int32_t firstColumn, int32_t lastColumn) {
  if (--column < firstColumn) column = lastColumn, --row;
  if (column > lastColumn) column = lastColumn;
  const std::string key = SearchKey(text);
  if (key.empty() || row < firstRow) return 0;
  if (row > lastRow) row = lastRow;
  // The same checks as forward: a range outside the table is refused, not walked.
  BaseFileObj* t = BlockTable(firstRow, firstColumn, row, lastColumn);
  if (!t) return 0;
  bool stopped = false;
  std::string scratch;
  const int32_t startRow = row, startColumn = column;
  // Direction 2 delivers the last block first, but StartRow() is still the block's lowest row, so
  // the loop over its records has to run downward as well.
  BlockWalk walk(*t, firstRow, row, 2);
  while (!stopped && walk.Next()) {
    ShowScanStatus(walk.StartRow(), true);
    for (int32_t i = walk.Count() - 1; i >= 0 && !stopped; --i) {
      const int32_t r = walk.StartRow() + i;
      const char* record = Comparable(walk.Record(i), t->format->recordSize, scratch);
      for (int32_t c = r == startRow ? startColumn : lastColumn; c >= firstColumn && !stopped; --c) {
        const std::string_view cell = RecordFieldView(*t, record, c);
        // The match is found in the trimmed view and the blanks cut in front are added back: for
        // "b" in "  ab", p = 1 plus 2 blanks plus 1 gives position 4.
        const std::string_view trimmed = TrimView(cell);
        const size_t p = trimmed.find(key);
        // Positions count in the cell as stored, so a replacement lands where the text is.
        if (p != std::string_view::npos)
          stopped = Hit(static_cast<int32_t>(p + static_cast<size_t>(trimmed.data() - cell.data())) + 1,
                        static_cast<int32_t>(key.size()), c, r);
      }
    }
  }
  EndTransfer(walk);
  ReportWindowCaption("");
  if (stopped) row = TableSearchState.foundRow, column = TableSearchState.foundColumn;
  return stopped || TableSearch.hitCount > 0 ? 1 : 0;
}

int SearchTable(std::string_view text, int scope, int columnMode, int caseOption, int direction, int start) {
  SetSearchOptions(text, scope, columnMode, caseOption, direction, start);
  // Errors from setting the options become the run error here, before the range they left is used.
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return 0;
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format || !t->status) {
    SetRunErrorNumber(6);
    return 0;
  }
  int32_t firstRow = TableSearch.firstRow, lastRow = TableSearch.lastRow;
  const int32_t firstColumn = TableSearch.firstColumn, lastColumn = TableSearch.lastColumn;
  const bool forward = TableSearch.option[3] == 1;
  int32_t row = 0, column = 0;
  if (TableSearch.option[4] == 1) {
    // The current cell itself is not searched, since the walk steps past it first. A repeated
    // search therefore goes on from the last hit, which was made current below.
    row = t->status->currentRow, column = t->status->currentColumn;
    if (forward && firstRow < row) firstRow = row;
    if (!forward && lastRow > row) lastRow = row;
    if (row < firstRow) row = firstRow;
    if (column < firstColumn - 1) column = firstColumn - 1;
  } else if (forward) {
    // One before the range, so that its first cell is searched too.
    row = firstRow, column = firstColumn - 1;
  } else {
    // One past the range, so that the step back lands on its last cell.
    row = lastRow, column = lastColumn + 1;
  }
  // Row 0 means that no hit was recorded; without the reset an older hit could move the current
  // cell.
  TableSearchState.foundRow = TableSearchState.foundColumn = 0;
  const int found = forward ? SearchTableForward(text, row, column, firstRow, lastRow, firstColumn, lastColumn)
                            : SearchTableBackward(text, row, column, firstRow, lastRow, firstColumn, lastColumn);
  // With a hook, this is the last hit it was called for.
  if (found > 0 && TableSearchState.foundRow > 0) {
    t->status->currentRow = TableSearchState.foundRow;
    t->status->currentColumn = TableSearchState.foundColumn;
  }
  return found > 0 || TableSearch.hitCount >= 1 ? 1 : 0;
}

namespace {
// Replacements not made because the new text was wider than the column: how many, and a
// description of the first.
KeptReplacements KeptCells;
}  // namespace

// Hands the record over and empties it, so the next run starts counting from 0.
KeptReplacements TakeKeptReplacements() {
  KeptReplacements kept = KeptCells;
  KeptCells = KeptReplacements{};
  return kept;
}

// Changes one hit, at a position counted from 1 in the stored cell. It leaves the mode alone, so
// the walk goes on to further hits unless a run error is set.
void ReplaceInCell(int32_t& /*mode*/, int32_t position, int32_t length, int32_t column, int32_t row) {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->format) return;
  // The cell read is the cell changed: no other program writes it in between, and only
  // the cell goes back.
  const TableWriteHold hold(*t);
  char record[kRecordBufferSize];
  if (hold && ReadTableRecord(*t, row, record)) {
    std::string cell = TrimBlanksSide(GetRecordField(*t, record, column), 2);
    // size + 1 is allowed and means appending; anything beyond would make erase and insert throw.
    // Position 3, length 2 and replacement "xyz" turn "ab12" into "abxyz".
    if (position >= 1 && static_cast<size_t>(position) <= cell.size() + 1) {
      cell.erase(static_cast<size_t>(position - 1), static_cast<size_t>(length));
      cell.insert(static_cast<size_t>(position - 1), TableSearchState.replacement);
    }
    // A result that does not fit is not cut: "abxyz" in a column of width 4 leaves the stored cell
    // as it was. This is noted, not raised as an error, so the walk continues.
    if (cell.size() > t->format->columns[static_cast<size_t>(column)].width) {
      if (KeptCells.count++ == 0)
        KeptCells.first = ShownFileName(t->dataFileName) + "(" + std::to_string(row) + ", " + std::to_string(column) +
                          ") = " + cell;
      return;
    }
    PutRecordField(*t, record, column, cell);
    if (WriteTableCellOf(*t, row, column, record)) return;
  }
  // Reached when the hold, the read or the write failed. The run error set from it makes Hit end
  // the walk.
  MoveErrorsToRunError("");
}

// Returns the first matching row from startRow on, that row included, or 0. The current cell is
// not moved.
int32_t FindInColumn(std::string_view text, int32_t startRow, int32_t column, int32_t mode) {
  const std::string key = SearchKey(text);
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) {
    SetRunErrorNumber(6);
    return 0;
  }
  if (!BlockTable(startRow, column, t->rowCount, column)) return 0;
  int32_t result = 0;
  std::string scratch;
  const auto& up = UpperTable();
  BlockWalk walk(*t, startRow, t->rowCount);
  while (result == 0 && walk.Next()) {
    ReportWindowCaption(CaptionText(2) + " " + std::to_string(walk.StartRow()));
    for (int32_t i = 0; i < walk.Count() && result == 0; ++i) {
      std::string cell(RightTrimView(RecordFieldView(*t, walk.Record(i), column)));
      if (CaseInsensitive())
        for (char& ch : cell) ch = static_cast<char>(up[static_cast<unsigned char>(ch)]);
      // Mode 1 and up wants the whole cell, mode 0 only its beginning: "12" finds "1205" in mode 0
      // but not in mode 1. An empty key finds the first blank cell in mode 1 and the very first
      // row in mode 0. A negative mode finds nothing.
      const bool hit = mode >= 1 ? cell == key : (mode == 0 && cell.compare(0, key.size(), key) == 0);
      if (hit) result = walk.StartRow() + i;
    }
  }
  EndTransfer(walk);
  ReportWindowCaption("");
  return result;
}

// Case is ignored here whatever the search option says. The start row is searched too, and row
// changes only on a hit; a start row outside the table is simply not found, without a run error.
void FindTextInRows(std::string_view text, int32_t& row, int32_t& found) {
  found = 0;
  const std::string key = UpcaseCyrText(TrimBlanks(text));
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  if (row < 1 || row > t->rowCount) return;
  const auto& up = UpperTable();
  std::string record;
  BlockWalk walk(*t, row, t->rowCount);
  while (!found && walk.Next()) {
    ReportWindowCaption(CaptionText(2) + " " + std::to_string(walk.StartRow()));
    for (int32_t i = 0; i < walk.Count() && !found; ++i) {
      // The record is compared as one text, so a match may run across a column border.
      record.assign(walk.Record(i), static_cast<size_t>(t->format->recordSize));
      for (char& ch : record) ch = static_cast<char>(up[static_cast<unsigned char>(ch)]);
      if (TrimView(record).find(key) != std::string_view::npos) row = walk.StartRow() + i, found = 1;
    }
  }
  EndTransfer(walk);
  ReportWindowCaption("");
}

// Binary search that needs firstRow..lastRow ascending in CompareTexts order, case included.
// Position becomes the matching row, or else the row before which the key belongs. Among equal
// keys it is whichever row is probed first, not necessarily the topmost.
void FindSortedKey(std::string_view keyText, int32_t& position, int32_t& found, int32_t column, int32_t firstRow,
                   int32_t lastRow) {
  found = 0;
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  // Every probe of the search reads the table at one moment.
  platform::TableReadHold reads;
  if (!HoldTableReads(*t, reads)) return MoveErrorsToRunError("");
  const std::string key = TrimBlanksSide(keyText, 2);
  position = firstRow;
  char record[kRecordBufferSize];
  // The key against row m's cell: false with run error 34 when the row cannot be read.
  int c = 0;
  const auto probe = [&](int32_t m) {
    if (!IsCellInTable(*t, m, column) || !ReadTableRecord(*t, m, record)) {
      // The underlying error is dropped so that only run error 34, with the table's name, is
      // reported.
      ClearErrorState();
      SetRunErrorWithText(34, " \"" + t->dataFileName + "\"");
      return false;
    }
    c = CompareTexts(RightTrimView(RecordFieldView(*t, record, column)), key);
    return true;
  };
  if (firstRow > lastRow) {
    // An empty range still probes its first row.
    if (!probe(firstRow)) return;
    if (c == 0) found = 1;
    if (c < 0) position = lastRow + 1;
    return;
  }
  int32_t lo = firstRow, hi = lastRow;
  for (;;) {
    // With B, D, F, H in rows 1..4, key E probes row 2 (D, lower), then row 3 (F, higher) with
    // nothing left below it: position 3. Key Z probes 2, 3 and 4 and ends at hi + 1 = 5.
    const int32_t m = lo + (hi - lo) / 2;
    if (!probe(m)) return;
    if (c == 0) {
      found = 1, position = m;
      return;
    }
    if (c < 0) {
      if (m < hi) {
        lo = m + 1;
        continue;
      }
      position = hi + 1;
      return;
    }
    if (lo < m) {
      hi = m - 1;
      continue;
    }
    position = m;
    return;
  }
}

// Starts from a row and extends over neighbouring rows with the sought key. Mode 2 returns the
// lowest and highest number beside the key, mode 3 the rows holding them, other modes the first
// and last row of the run.
void KeyRunRange(int32_t column, int32_t row, double& a, int32_t mode, double& b) {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  if (!IsCellInTable(*t, row, column)) return SetRunErrorNumber(36);
  platform::TableReadHold reads;
  if (!HoldTableReads(*t, reads)) return MoveErrorsToRunError("");
  char record[kRecordBufferSize];
  auto keyOf = [&](int32_t r, double& value) -> std::string {
    if (!ReadTableRecord(*t, r, record)) {
      MoveErrorsToRunError("");
      return {};
    }
    // The caller's variable is reused from row to row, so it is reset first: a key in the table's
    // last column has no number beside it and counts as 0.
    value = 0;
    if (column < t->format->columnCount) CellNumber(RecordFieldView(*t, record, column + 1), value);
    return std::string(RightTrimView(RecordFieldView(*t, record, column)));
  };
  double value = 0;
  const std::string own = keyOf(row, value);
  // Mode 1 takes the blank cells under a key as its group: with "A" in row 3, blanks in 4 and 5
  // and "B" in 6, row 3 gives 3 and 5.
  const std::string sought = mode == 1 ? std::string() : own;
  double low = value, high = value;
  int32_t lowRow = row, highRow = row, first = row, last = row;
  auto take = [&](int32_t r, double v) {
    // Strict comparisons: on equal numbers the row met first stays, beginning with the start row
    // itself.
    if (v > high) high = v, highRow = r;
    if (v < low) low = v, lowRow = r;
  };
  // Rows above are joined in mode 0 or when the start cell is blank; otherwise the given row is
  // taken as the start of its run.
  if (!(mode != 0 && !own.empty()))
    for (int32_t r = row - 1; r >= 1 && !IsRunErrorSet(); --r) {
      // A failed read returns an empty key, which could equal a blank sought key, so the run error
      // is tested as well.
      if (keyOf(r, value) != sought || IsRunErrorSet()) break;
      first = r;
      take(r, value);
    }
  for (int32_t r = row + 1; r <= t->rowCount && !IsRunErrorSet(); ++r) {
    if (keyOf(r, value) != sought || IsRunErrorSet()) break;
    last = r;
    take(r, value);
  }
  if (mode == 2) a = low, b = high;
  else if (mode == 3) a = lowRow, b = highRow;
  else a = first, b = last;
}

}  // namespace qdw
