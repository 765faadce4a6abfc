/*
 * Changes the rows and columns of a table: in place where only the end of the file or the format
 * is touched, through a new copy otherwise. The work is done under a TableWriteHold and failures
 * are left in the run error; one that is already set makes the public functions return before they
 * change anything. Record 0 is the header, so row n is record n and the file holds one record more
 * than the table has rows. A rebuild goes through Begin, the copies and Commit, then the hold is
 * released and the table reloaded.
 */
#include "qdw/commands/TableShape.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/DecimalText.h"
#include "platform/RecordFile.h"
#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableRebuild.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

void RereadRowCount(BaseFileObj& t) {
  const int64_t n = t.file.Size();
  // 11 records mean 10 rows. A file without even the header record leaves the old count standing.
  if (n >= 1) t.rowCount = static_cast<int32_t>(n - 1);
}

// A rebuild that failed leaves the table as it was; the reason is the run error.
void FailRebuild(const TableRebuild& out, std::string_view context) {
  if (SetRebuildWriteError(out)) return;
  // The rebuild's own code goes first; a read that failed in RecordChunks is found in
  // RecordedIoError instead, which is cleared so that it is not reported a second time. A run
  // error already set is kept.
  const int io = out.IoResult() ? out.IoResult() : RecordedIoError;
  RecordedIoError = 0;
  if (!IsRunErrorSet()) SetRunErrorWithText(8, std::string(context) + " " + std::to_string(io));
}

constexpr int64_t kMostRows = INT32_MAX - 1;  // the header record makes one more
constexpr int kNoDiskRoom = 240;

// A table may grow to `rows` rows by `bytes` bytes only when the row count stays a count
// and `room` (what its disk and the file-size limit leave, -1 unknown) holds the bytes: a
// growth that cannot end is refused before anything is written, naming the file and the
// reason the write would meet (`why`: a full disk, or a file-size limit).
bool RoomForRows(std::string_view file, int64_t rows, int64_t bytes, int64_t room, int why) {
  if (rows > kMostRows) {
    SetRunErrorWithText(25, std::to_string(rows));
    return false;
  }
  // A negative room is unknown and lets the growth go ahead, so a full disk then shows at the
  // write.
  if (room >= 0 && bytes > room) {
    SetRunError(WriteErrorText(file, platform::IoResultOfErrno(why, true)) + ", " + ReadMessageText(kNoDiskRoom) + " " +
                platform::ByteCountText(bytes) + ", " + platform::ByteCountText(room));
    return false;
  }
  return true;
}

// The same for rows added to the table's own file.
bool RoomForRows(BaseFileObj& t, int64_t rows, int64_t bytes) {
  int why = 0;
  const int64_t room = t.file.RoomToGrow(&why);
  return RoomForRows(t.dataFileName, rows, bytes, room, why);
}

// The same for a new copy of the table beside it.
bool RoomForNewRows(BaseFileObj& t, int64_t rows, int64_t bytes) {
  int why = 0;
  const int64_t room = platform::RoomForNewFile(t.dataFileName, &why);
  return RoomForRows(t.dataFileName, rows, bytes, room, why);
}

bool IsBlankRecord(const char* r, int32_t size) {
  for (int32_t i = 0; i < size; ++i)
    if (r[i] != ' ') return false;
  return true;
}

// Run error from what a hold that could not be had posted (TableWriteHold).
void FailHold() { MoveErrorsToRunError(""); }

}  // namespace

void TruncateTableRows(BaseFileObj& t, int32_t n) {
  if (IsRunErrorSet()) return;
  const TableWriteHold hold(t);
  if (!hold) return FailHold();
  if (n < 1 || n > t.rowCount) return SetRunErrorNumber(25);
  // Rows 1..n are records 1..n, so the cut lies at record n + 1: keeping 5 rows cuts at record 6
  // and leaves 6 records, the header among them.
  if (!t.file.Seek(static_cast<int64_t>(n) + 1) || !t.file.Truncate()) {
    RecordedIoError = 0;
    return SetRunWriteError(t.dataFileName, t.file.TakeIoResult());
  }
  RereadRowCount(t);
  // The saved position may lie in a row that was just removed.
  ClampFileStatus(t);
}

void ResizeTableRows(BaseFileObj& t, int32_t n) {
  if (IsRunErrorSet() || !t.format) return;
  if (static_cast<int64_t>(n) + t.rowCount < 0) ReportErrorNumber(25);
  if (n > 0) {
    // Rows go after the file's last row, also when another table object (or another
    // copy of QdW) put rows there since this one counted them; no one adds any meanwhile.
    const TableWriteHold hold(t);
    if (!hold) return FailHold();
    RereadRowCount(t);
    const int32_t size = t.format->recordSize;
    const int32_t before = t.rowCount;
    if (!RoomForRows(t, static_cast<int64_t>(before) + n, static_cast<int64_t>(n) * size)) return;
    if (n > 100) ReportWindowCaption(CaptionText(9) + " " + std::to_string(t.rowCount + 1));
    // Blank rows are written in blocks of about 4 MB. With 100-byte records and n = 100000 the
    // blocks are 41943, 41943 and 16114 rows; progress shows 41 and then 83 percent, and after the
    // last block there is neither progress nor a chance to stop.
    const int32_t per = std::max(1, (4 << 20) / size);
    std::vector<char> blank(static_cast<size_t>(std::min(n, per)) * static_cast<size_t>(size), ' ');
    bool ok = t.file.Seek(static_cast<int64_t>(before) + 1), stopped = false;
    int shown = 0;
    for (int32_t left = n; ok && left > 0 && !stopped;) {
      const int32_t k = std::min(left, per);
      ok = t.file.Write(blank.data(), static_cast<size_t>(k));
      left -= k;
      // A growth of many blocks shows how far it is and can be stopped between them.
      if (ok && left > 0) {
        const int percent = static_cast<int>((static_cast<int64_t>(n - left) * 100) / n);
        if (percent != shown) ReportWindowProgressMain(shown = percent);
        stopped = StoppedByUser();
      }
    }
    if (!ok || stopped) {
      // The error code is taken before the rollback, whose own seek and truncate could replace it.
      // A stop by the user rolls back in the same way but sets no write error here.
      const int io = t.file.TakeIoResult();
      // No half-appended rows stay behind.
      if (t.file.Seek(static_cast<int64_t>(before) + 1)) t.file.Truncate();
      t.file.TakeIoResult();
      if (!ok) SetRunWriteError(t.dataFileName, io);
    }
    // Counted from the file again, so the number is right after a full append and after a
    // rollback.
    RereadRowCount(t);
  } else if (n < 0) {
    TruncateTableRows(t, t.rowCount + n);
  }
}

void InsertRows(int32_t position, int32_t n) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet() || n <= 0) return;
  // Held from the first row read until the new file stands: no write goes into the old one.
  TableWriteHold hold(*t);
  if (!hold) return FailHold();
  if (position < 1 || position > t->rowCount + 1) return SetRunErrorNumber(25);
  // Appending leaves the existing rows where they are, so it is done in place without a copy of
  // the table.
  if (position == t->rowCount + 1) return ResizeTableRows(*t, n);
  // The rows are written into a whole new copy beside the table.
  const int64_t rows = static_cast<int64_t>(t->rowCount) + n;
  // A new file: the room is the whole limit and the free disk, not what the old file leaves.
  if (!RoomForNewRows(*t, rows, (rows + 1) * t->format->recordSize)) return;
  TableRebuild out;
  // With 10 rows, position 4 and n = 2, records 0..3 are copied, two blank ones follow, then
  // records 4..10: 13 records for 12 rows. The first step that fails skips the rest, so Commit is
  // reached only with a complete copy.
  bool ok = out.Begin(t->dataFileName, t->format->recordSize, nullptr, &t->file) && CopyRecords(*t, 0, position - 1, out) &&
            out.WriteBlank(n) && CopyRecords(*t, position, t->rowCount, out) && out.Commit();
  if (!ok) return FailRebuild(out, CaptionText(9));
  // The reload may replace the table object that t and the hold refer to, so the hold ends before
  // it and t is not used after it.
  hold.Release();
  ReloadCurrentTable();
}

namespace {

// Rows position..position+k-1 of the current table `t`, which `hold` holds; the hold ends
// before the table is opened again on its new file.
void DeleteHeldRows(BaseFileObj* t, int32_t position, int64_t k, TableWriteHold& hold) {
  if (position < 1 || position > t->rowCount + 1) return SetRunErrorNumber(25);
  // A range that reaches the last row is cut off in place. With 10 rows and position 8, k = 3
  // gives 11 >= 11 and keeps rows 1..7, while k = 2 leaves row 10 to be moved up and needs the
  // rebuild. Deleting from row 1 to the end asks for 0 rows, which TruncateTableRows refuses with
  // run error 25.
  if (position + k >= static_cast<int64_t>(t->rowCount) + 1) {
    TruncateTableRows(*t, position - 1);
    return;
  }
  ReportWindowCaption(CaptionText(13) + " " + std::to_string(position));
  TableRebuild out;
  bool ok = out.Begin(t->dataFileName, t->format->recordSize, nullptr, &t->file) && CopyRecords(*t, 0, position - 1, out) &&
            CopyRecords(*t, static_cast<int32_t>(position + k), t->rowCount, out) && out.Commit();
  if (!ok) return FailRebuild(out, CaptionText(13));
  hold.Release();
  ReloadCurrentTable();
}

}  // namespace

void DeleteTableRows(int32_t position, int32_t negativeCount) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet() || negativeCount >= 0) return;
  TableWriteHold hold(*t);
  if (!hold) return FailHold();
  DeleteHeldRows(t, position, -static_cast<int64_t>(negativeCount), hold);
}

void TrimTrailingBlankRows() {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  // The rows looked at are the rows cut: none comes in between.
  const TableWriteHold hold(*t);
  if (!hold) return FailHold();
  if (t->rowCount < 2) return SetRunErrorNumber(25);
  int32_t last = 0;
  BlockWalk walk(*t, 1, t->rowCount, 2);
  while (last == 0 && walk.Next()) {
    ReportWindowCaption(CaptionText(2) + std::to_string(walk.StartRow()));
    // Rows are tested from the highest down, so the first one with text is the last to keep; this
    // relies on the walk delivering its chunks from the end of the table.
    for (int32_t i = walk.Count() - 1; i >= 0 && last == 0; --i)
      if (!IsBlankRecord(walk.Record(i), t->format->recordSize)) last = walk.StartRow() + i;
  }
  if (walk.Failed()) {
    RecordedIoError = 0;
    return IsRunErrorSet() ? void() : SetRunErrorNumber(8);
  }
  // A wholly blank table leaves last at 0 and is not cut.
  if (last > 0 && last < t->rowCount) TruncateTableRows(*t, last);
}

void TrimLeadingBlankRows() {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  TableWriteHold hold(*t);
  if (!hold) return FailHold();
  if (t->rowCount < 1) return SetRunErrorNumber(25);
  int32_t first = 0;
  {
    // The block ends the walk before the deletion below, which may put a new file in the table's
    // place and reopen it.
    BlockWalk walk(*t, 1, t->rowCount);
    while (first == 0 && walk.Next()) {
      ReportWindowCaption(CaptionText(2) + " " + std::to_string(walk.StartRow()));
      for (int32_t i = 0; i < walk.Count() && first == 0; ++i)
        if (!IsBlankRecord(walk.Record(i), t->format->recordSize)) first = walk.StartRow() + i;
    }
    if (walk.Failed()) {
      RecordedIoError = 0;
      return IsRunErrorSet() ? void() : SetRunErrorNumber(8);
    }
  }
  // If row 4 is the first with text, rows 1..3 go. A wholly blank table leaves first at 0 and
  // stays unchanged. The hold taken above is handed on, so no row can change between the search
  // and the deletion.
  if (first > 1) DeleteHeldRows(t, 1, first - 1, hold);
}

void TrimBlankRows(int32_t leading, int32_t trailing) {
  // The trailing cut is made in place, so doing it first leaves fewer rows for the leading trim to
  // copy. An error in it, such as 25 for a table of one row, keeps the leading trim from running.
  if (trailing > 0) TrimTrailingBlankRows();
  if (!IsRunErrorSet() && leading > 0) TrimLeadingBlankRows();
}

void InsertOrDeleteColumns(int32_t mode, int32_t a, int32_t b) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  TableWriteHold hold(*t);
  if (!hold) return FailHold();
  const BaseFormatObj& f = *t->format;
  BaseFormatObj next;
  // The new shape is worked out on a copy; the live format still describes the old records while
  // they are read. The copy's rectangles must be freed on every way out.
  CopyFormat(next, f);
  int32_t cutFrom = 0, cutTo = 0, insertAt = 0;  // byte offsets in the old record
  if (mode == 1) {
    ReportWindowCaption(CaptionText(43) + " " + std::to_string(a) + " " + std::to_string(b));
    if (f.columnCount >= kMaxColumns) {
      SetRunErrorNumber(15);
    } else if (b + f.recordSize > kMaxRecordSize) {
      SetRunErrorWithText(16, std::to_string(b + f.recordSize));
    } else if (b > kMaxColumnWidth || b < 1) {
      SetRunErrorWithText(17, std::to_string(b));
    } else {
      if (a > f.columnCount) a = f.columnCount + 1;
      if (a < 1) a = 1;
      // If the column starts at byte 5 of a 16-byte record and b is 4, bytes 0..4 stay, 5..15 move
      // to 9..19, and 5..8 remain blank.
      insertAt = a > f.columnCount ? f.recordSize : f.columns[static_cast<size_t>(a)].offset;
      InsertFormatColumn(next, a, b);
    }
  } else if (mode == 2) {
    ReportWindowCaption(CaptionText(44) + " " + std::to_string(a) + ".." + std::to_string(b));
    if (!IsColumnRangeValid(f, a, b)) {
      SetRunErrorWithText(30, std::to_string(a) + " .. " + std::to_string(b));
    } else if (f.columnCount - (b - a + 1) < 1) {
      SetRunErrorNumber(18);
    } else {
      cutFrom = f.columns[static_cast<size_t>(a)].offset;
      // The last column has no successor whose offset could end the cut, so the record size does.
      // Cutting bytes 5..7 of 16 gives cutFrom 5 and cutTo 8, and bytes 8..15 move to 5..12.
      cutTo = b >= f.columnCount ? f.recordSize : f.columns[static_cast<size_t>(b) + 1].offset;
      DeleteFormatColumns(next, a, b);
    }
  } else {
    SetRunError(LanguageSays("Bad column code internal", "Вътрешна грешка: неправилен код на колона"));
  }
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) {
    FreeFormatRects(next);
    return;
  }
  const int32_t oldSize = f.recordSize, newSize = next.recordSize;
  // The new table stands beside the old one until it is whole.
  if (!RoomForNewRows(*t, t->rowCount, (int64_t{t->rowCount} + 1) * newSize)) {
    FreeFormatRects(next);
    return;
  }
  TableRebuild out;
  bool ok = out.Begin(t->dataFileName, newSize, &next, &t->file);
  // The loop below works with newSize and the byte offsets alone, so the format copy can go now.
  FreeFormatRects(next);
  {
    // Starting at record 0 gives the header the same shift as the rows, which keeps it in line
    // with the new columns.
    RecordChunks in(*t, 0, t->rowCount);
    std::vector<char> chunk;
    while (ok && in.Next()) {
      chunk.assign(static_cast<size_t>(in.Count()) * static_cast<size_t>(newSize), ' ');
      for (int32_t i = 0; i < in.Count(); ++i) {
        const char* r = in.Record(i);
        char* w = chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(newSize);
        if (mode == 1) {
          std::memcpy(w, r, static_cast<size_t>(insertAt));
          std::memcpy(w + insertAt + b, r + insertAt, static_cast<size_t>(oldSize - insertAt));
        } else {
          std::memcpy(w, r, static_cast<size_t>(cutFrom));
          std::memcpy(w + cutFrom, r + cutTo, static_cast<size_t>(oldSize - cutTo));
        }
      }
      if (t->rowCount > 0) ReportWindowProgressMain(static_cast<int>(int64_t{in.StartRow()} * 100 / t->rowCount));
      ok = out.Write(chunk.data(), in.Count());
    }
    // The loop also ends when a read fails or the user stops; without the test of Failed() a
    // shortened table would be committed.
    ok = ok && !in.Failed() && out.Commit();
  }
  if (!ok) return FailRebuild(out, CaptionText(19));
  hold.Release();
  ReloadCurrentTable();
  MoveErrorsToRunError(CaptionText(19));
}

void SplitColumn(int32_t column, int32_t width) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  const TableWriteHold hold(*t);
  if (!hold) return FailHold();
  if (column < 1 || column > t->format->columnCount) return SetRunErrorWithText(30, std::to_string(column));
  // Both parts need at least one character: a column of width 8 can be split at 1..7. The records
  // themselves are not rewritten.
  if (width < 1 || width >= t->format->columns[static_cast<size_t>(column)].width)
    return SetRunErrorWithText(42, std::to_string(width));
  SplitFormatColumn(*t->format, column, width, t->dataFileName);
  MoveErrorsToRunError("");
  ClampFileStatus(*t);
}

void JoinColumns(int32_t column) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  const TableWriteHold hold(*t);
  if (!hold) return FailHold();
  // The column is joined with the one to its right, so the last column is refused.
  if (column < 1 || column + 1 > t->format->columnCount) return SetRunErrorWithText(30, std::to_string(column));
  MergeFormatColumns(*t->format, column, t->dataFileName);
  MoveErrorsToRunError("");
  ClampFileStatus(*t);
}

void CutTableToBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t widthRow) {
  BaseFileObj* t = OpenCurrentTable();
  if (!t || IsRunErrorSet()) return;
  TableWriteHold hold(*t);
  if (!hold) return FailHold();
  if (!IsBlockInTable(*t, r1, c1, r2, c2)) return SetRunErrorNumber(7);
  if (widthRow < 1 || widthRow > t->rowCount) return SetRunErrorNumber(25);
  const BaseFormatObj& f = *t->format;
  char record[kRecordBufferSize];
  if (!ReadTableRecord(*t, widthRow, record)) return MoveErrorsToRunError("");
  IArrayObj widths;
  IArrayObjInit(widths, kMaxColumns + 1);
  for (int32_t c = c1; c <= c2; ++c) {
    double x = 0;
    int32_t w = f.columns[static_cast<size_t>(c)].width;
    // A cell with 12 sets the width to 12; text, 0, 12.5 or a number above the limit keeps the
    // column's old width. The range is tested before the conversion to an integer, which would be
    // undefined for a huge number.
    if (CellNumber(RecordFieldView(*t, record, c), x) && x >= 1 && x <= kMaxColumnWidth && x == static_cast<int32_t>(x))
      w = static_cast<int32_t>(x);
    IArrayObjPush(widths, w);
  }
  BaseFormatObj next;
  BuildFormatFromWidths(next, widths, f.name);
  IArrayObjDone(widths);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) {
    FreeFormatRects(next);
    return;
  }
  ReportWindowCaption(CaptionText(22) + ".." + std::to_string(r1) + ".." + std::to_string(r2));
  const int32_t newSize = next.recordSize;
  TableRebuild out;
  // The blank record becomes the new header, so that row r1 lands in record 1. The old header is
  // not carried over.
  bool ok = out.Begin(t->dataFileName, newSize, &next, &t->file) && out.WriteBlank(1);
  {
    RecordChunks in(*t, r1, r2);
    std::vector<char> chunk;
    while (ok && in.Next()) {
      chunk.assign(static_cast<size_t>(in.Count()) * static_cast<size_t>(newSize), ' ');
      for (int32_t i = 0; i < in.Count(); ++i) {
        const char* r = in.Record(i);
        char* w = chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(newSize);
        for (int32_t c = c1; c <= c2; ++c) {
          const ColumnEntry& from = f.columns[static_cast<size_t>(c)];
          // The new format counts its columns from 1: with c1 = 3, old column 5 becomes column 3.
          const ColumnEntry& to = next.columns[static_cast<size_t>(c - c1 + 1)];
          // A cell going from width 10 to 6 loses its last 4 characters; one going from 4 to 6
          // keeps the 2 blanks the chunk was filled with.
          std::memcpy(w + to.offset, r + from.offset, std::min(from.width, to.width));
        }
      }
      ReportWindowProgressMain(static_cast<int>(int64_t{in.StartRow() - r1} * 100 / (r2 - r1 + 1)));
      ok = out.Write(chunk.data(), in.Count());
    }
    ok = ok && !in.Failed() && out.Commit();
  }
  // Freed only here because the loop above reads the new column offsets from it.
  FreeFormatRects(next);
  if (!ok) return FailRebuild(out, CaptionText(22));
  hold.Release();
  ReloadCurrentTable();
  MoveErrorsToRunError(CaptionText(22));
}

}  // namespace qdw
