#include "qdw/commands/BlockMoves.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/TableCreate.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

constexpr int32_t kChunkBytes = 1 << 20;
constexpr int kCutFields = 220;

bool NamesCurrent(std::string_view name) {
  const std::string n = TrimBlanks(name);
  if (!CurrentTable || !CurrentTable->open) return false;
  return n.empty() || n == "." || IsSameFileName(UpcaseCyrText(AddBsfExtension(n)), CurrentTable->dataFileName);
}

// A failure that left no code of its own still fails.
int NonZeroIo(int io) { return io != 0 ? io : platform::kIoDiskFull; }

int32_t ChunkRows(int32_t recordSize) { return std::max(1, kChunkBytes / std::max(1, recordSize)); }

// Reads `count` records from `row` on; rows beyond the file's end come back blank.
// Both transfers answer with the I/O code, 0 when they succeeded.
int ReadRecordsPadded(BaseFileObj& t, int32_t row, int32_t count, char* out) {
  const int32_t size = t.format->recordSize;
  std::memset(out, ' ', static_cast<size_t>(count) * static_cast<size_t>(size));
  const int32_t present = std::min(count, t.rowCount - row + 1);
  if (present <= 0) return 0;
  if (t.file.Seek(row) && t.file.Read(out, static_cast<size_t>(present))) return 0;
  return NonZeroIo(t.file.TakeIoResult());
}

int WriteRecords(BaseFileObj& t, int32_t row, int32_t count, const char* in) {
  if (t.file.Seek(row) && t.file.Write(in, static_cast<size_t>(count))) return 0;
  return NonZeroIo(t.file.TakeIoResult());
}

// A transfer that failed names the table's file and the system's reason.
void FailMoveTransfer(const BaseFileObj& t, int io, bool writing) {
  RecordedIoError = 0;
  if (writing) return SetRunWriteError(t.dataFileName, io);
  SetRunError(ReadErrorText(t.dataFileName, io));
}

// Target cell c + cs of record `to` (row `row` of `target`) from source cell c of `from`:
// a number into a narrower column fitted or marked as numbers are, never cut into
// another; a text (0888123456 too) cut to it and counted in `cut`.
void PlaceCells(const BaseFormatObj& sf, const char* from, const BaseFileObj& target, char* to, int32_t c1, int32_t c2,
                int32_t cs, int32_t row, int64_t& cut) {
  for (int32_t c = c1; c <= c2; ++c) {
    const ColumnEntry& a = sf.columns[static_cast<size_t>(c)];
    cut += PutCellText(target, to, c + cs, std::string_view(from + a.offset, a.width), row);
  }
}

// The texts a move cut, said as a text file's import says them, unless an error came first.
void SayCutCells(int64_t cut) {
  if (cut > 0 && !IsRunErrorSet()) SetRunErrorWithText(kCutFields, std::to_string(cut));
}

bool TargetChecks(const BaseFileObj& target, int32_t r1, int32_t c1, int32_t c2, int32_t rs, int32_t cs) {
  if (int64_t{r1} + rs < 1) {
    SetRunErrorNumber(19);
  } else if (int64_t{r1} + rs > int64_t{target.rowCount} + 1) {
    SetRunErrorWithText(20, std::to_string(int64_t{r1} + rs));
  } else if (int64_t{c1} + cs < 1) {
    SetRunErrorNumber(21);
  } else if (int64_t{c2} + cs > target.format->columnCount) {
    SetRunErrorNumber(22);
  }
  return !IsRunErrorSet();
}

void ShiftBlockColumns(BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t n) {
  // Rows read here are written back: no other program writes them in between.
  const TableWriteHold hold(t);
  if (!hold) return MoveErrorsToRunError("");
  const BaseFormatObj& f = *t.format;
  const int32_t size = f.recordSize, per = ChunkRows(size);
  std::vector<char> chunk(static_cast<size_t>(std::min(per, r2 - r1 + 1)) * static_cast<size_t>(size));
  std::vector<char> original(static_cast<size_t>(size));
  int64_t cut = 0;
  for (int32_t row = r1; row <= r2 && !IsRunErrorSet(); row += per) {
    const int32_t count = std::min(per, r2 - row + 1);
    // A row that cannot be read stops the shift as a failed write would.
    if (const int io = ReadRecordsPadded(t, row, count, chunk.data()); io != 0) return FailMoveTransfer(t, io, false);
    for (int32_t i = 0; i < count; ++i) {
      // Cells come from the record as it was, so overlapping columns copy correctly.
      char* r = chunk.data() + static_cast<size_t>(i) * static_cast<size_t>(size);
      std::memcpy(original.data(), r, static_cast<size_t>(size));
      PlaceCells(f, original.data(), t, r, c1, c2, n, row + i, cut);
    }
    if (const int io = WriteRecords(t, row, count, chunk.data()); io != 0) return FailMoveTransfer(t, io, true);
  }
  SayCutCells(cut);
}

void MoveBlockRows(BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t rs, int32_t cs) {
  // Rows read here are written back: no other program writes them in between.
  const TableWriteHold hold(t);
  if (!hold) return MoveErrorsToRunError("");
  const BaseFormatObj& f = *t.format;
  const int32_t size = f.recordSize, total = r2 - r1 + 1;
  const int32_t per = std::min(ChunkRows(size), total);
  const bool wholeRows = c1 == 1 && c2 == f.columnCount && cs == 0;
  std::vector<char> source(static_cast<size_t>(per) * static_cast<size_t>(size));
  std::vector<char> target(source.size());
  int64_t cut = 0;
  // Down: the last rows first; up: the first rows first. No source row is overwritten
  // before it has been read.
  for (int32_t done = 0; done < total; done += per) {
    const int32_t count = std::min(per, total - done);
    const int32_t start = rs > 0 ? r2 - done - count + 1 : r1 + done;
    ReportWindowCaption(CaptionText(7) + " " + std::to_string(start + rs));
    int io = ReadRecordsPadded(t, start, count, source.data());
    if (io == 0 && !wholeRows) io = ReadRecordsPadded(t, start + rs, count, target.data());
    if (io != 0) return FailMoveTransfer(t, io, false);
    for (int32_t i = 0; !wholeRows && i < count; ++i)
      PlaceCells(f, source.data() + static_cast<size_t>(i) * static_cast<size_t>(size), t,
                 target.data() + static_cast<size_t>(i) * static_cast<size_t>(size), c1, c2, cs, start + rs + i, cut);
    io = WriteRecords(t, start + rs, count, wholeRows ? source.data() : target.data());
    if (io != 0) return FailMoveTransfer(t, io, true);
  }
  SayCutCells(cut);
}

}  // namespace

void MoveBlockInTable(BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t rs, int32_t cs) {
  if (IsRunErrorSet()) return;
  if (int64_t{r1} + rs < 1) return SetRunErrorNumber(19);
  if (int64_t{r2} + rs > t.rowCount) return SetRunErrorWithText(20, std::to_string(int64_t{r2} + rs));
  if (int64_t{c1} + cs < 1) return SetRunErrorNumber(21);
  if (int64_t{c2} + cs > t.format->columnCount) return SetRunErrorNumber(22);
  if (rs != 0)
    MoveBlockRows(t, r1, c1, r2, c2, rs, cs);
  else if (cs != 0)
    ShiftBlockColumns(t, r1, c1, r2, c2, cs);
}

void CopyBlockBetweenTables(BaseFileObj& source, BaseFileObj& target, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                            int32_t rs, int32_t cs) {
  if (IsRunErrorSet() || !TargetChecks(target, r1, c1, c2, rs, cs)) return;
  // Rows read here are written back: no other program writes them in between.
  const TableWriteHold hold(target);
  if (!hold) return MoveErrorsToRunError("");
  const BaseFormatObj& sf = *source.format;
  const BaseFormatObj& tf = *target.format;
  const int32_t total = r2 - r1 + 1;
  const int32_t per = std::min({ChunkRows(sf.recordSize), ChunkRows(tf.recordSize), total});
  // Every target column written: the target's own records need not be read.
  const bool fullWidth = tf.columnCount == c2 - c1 + 1;
  std::vector<char> in(static_cast<size_t>(per) * static_cast<size_t>(sf.recordSize));
  std::vector<char> out(static_cast<size_t>(per) * static_cast<size_t>(tf.recordSize), ' ');
  // The failed transfer: its table and whether it wrote.
  int io = 0;
  const BaseFileObj* failed = nullptr;
  bool writing = false;
  int64_t cut = 0;
  for (int32_t done = 0; io == 0 && done < total; done += per) {
    if (done > 0 && StoppedByUser()) break;
    const int32_t count = std::min(per, total - done);
    const int32_t at = r1 + rs + done;
    if ((io = ReadRecordsPadded(source, r1 + done, count, in.data())) != 0) failed = &source;
    if (io == 0 && !fullWidth && (io = ReadRecordsPadded(target, at, count, out.data())) != 0) failed = &target;
    for (int32_t i = 0; io == 0 && i < count; ++i)
      PlaceCells(sf, in.data() + static_cast<size_t>(i) * static_cast<size_t>(sf.recordSize), target,
                 out.data() + static_cast<size_t>(i) * static_cast<size_t>(tf.recordSize), c1, c2, cs, at + i, cut);
    if (io == 0 && (io = WriteRecords(target, at, count, out.data())) != 0) failed = &target, writing = true;
    if (io == 0 && at + count - 1 > target.rowCount) target.rowCount = at + count - 1;
    ReportWindowProgressMain(static_cast<int>(int64_t{done + count} * 100 / total));
  }
  const int64_t n = target.file.Size();
  if (n >= 1) target.rowCount = static_cast<int32_t>(n - 1);
  if (failed) FailMoveTransfer(*failed, io, writing);
  SayCutCells(cut);
}

void MoveBlock(std::string_view source, std::string_view target, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
               int32_t rs, int32_t cs) {
  if (IsRunErrorSet()) return;
  if (!CurrentTable || !CurrentTable->open || !CurrentTable->format) return SetRunErrorNumber(6);
  if (r2 < r1 || c2 < c1) return SetRunErrorNumber(70);
  const bool sourceCurrent = NamesCurrent(source), targetCurrent = NamesCurrent(target);
  if (sourceCurrent && targetCurrent) return MoveBlockInTable(*CurrentTable, r1, c1, r2, c2, rs, cs);

  // A new target table and the rows copied into it come together, or neither.
  const TableOperationScope whole;
  BaseFileObj sourceTable, targetTable;
  const std::string sourceName = AddBsfExtension(TrimBlanks(source));
  const std::string targetName = AddBsfExtension(TrimBlanks(target));
  BaseFileObj* from = CurrentTable;
  if (!sourceCurrent) {
    OpenTableFile(sourceTable, sourceName, platform::TableOpening::ToRead);
    MoveErrorsToRunError(sourceName);
    if (IsRunErrorSet()) return;
    from = &sourceTable;
  }
  if (!IsBlockInTable(*from, r1, c1, r2, c2)) return SetRunErrorNumber(7);
  // One table named twice: a copy within it, so overlapping rows are not smeared.
  if (!sourceCurrent && !targetCurrent && IsSameFileName(sourceName, targetName)) {
    MoveBlockInTable(sourceTable, r1, c1, r2, c2, rs, cs);
    CloseTableFile(sourceTable);
    return;
  }
  BaseFileObj* to = CurrentTable;
  if (!targetCurrent) {
    if (!IsFilePresent(targetName)) {
      CreateTableFromColumns(*from, targetName, c1, c2);
      rs = 1 - r1;
      cs = 1 - c1;
    }
    if (!IsRunErrorSet()) OpenTableFile(targetTable, targetName);
    MoveErrorsToRunError(targetName);
    if (IsRunErrorSet()) return;
    to = &targetTable;
  }
  CopyBlockBetweenTables(*from, *to, r1, c1, r2, c2, rs, cs);
  if (targetCurrent) ClampFileStatus(*CurrentTable);
  if (targetTable.open) CloseTableFile(targetTable);
  if (sourceTable.open) CloseTableFile(sourceTable);
  MoveErrorsToRunError("");
}

void ImportRowsByHeaders(std::string_view other, int32_t otherHeaderRow, int32_t otherFirstRow, int32_t otherLastRow,
                         int32_t headerRow, int32_t firstRow, int32_t firstColumn, int32_t lastColumn,
                         int32_t otherFirstColumn, int32_t otherLastColumn) {
  if (IsRunErrorSet()) return;
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  if (firstColumn == 0) firstColumn = 1;
  if (lastColumn == 0) lastColumn = t->format->columnCount;
  if (headerRow < 1 || headerRow > t->rowCount || firstRow < 1 || firstRow > t->rowCount)
    return SetRunErrorWithText(25, t->dataFileName);
  if (!IsColumnRangeValid(*t->format, firstColumn, lastColumn)) return SetRunErrorNumber(30);
  BaseFileObj o;
  const std::string otherName = AddBsfExtension(TrimBlanks(other));
  OpenTableFile(o, otherName, platform::TableOpening::ToRead);
  MoveErrorsToRunError(otherName);
  if (IsRunErrorSet()) return;
  if (otherFirstColumn == 0) otherFirstColumn = 1;
  if (otherLastColumn == 0) otherLastColumn = o.format->columnCount;
  if (otherLastRow == 0) otherLastRow = o.rowCount;
  if (otherHeaderRow < 1 || otherHeaderRow > o.rowCount ||
      !(1 <= otherFirstRow && otherFirstRow <= otherLastRow && otherLastRow <= o.rowCount)) {
    SetRunErrorWithText(25, otherName);
  } else if (!IsColumnRangeValid(*o.format, otherFirstColumn, otherLastColumn)) {
    SetRunErrorNumber(30);
  }
  if (IsRunErrorSet()) return CloseTableFile(o);

  char header[kRecordBufferSize], otherHeader[kRecordBufferSize];
  if (!ReadTableRecord(*t, headerRow, header) || !ReadTableRecord(o, otherHeaderRow, otherHeader)) {
    MoveErrorsToRunError("");
    return CloseTableFile(o);
  }
  auto headerText = [](const BaseFileObj& table, const char* record, int32_t c) {
    return UpcaseCyrText(std::string(RightTrimView(RecordFieldView(table, record, c))));
  };
  std::vector<std::pair<int32_t, int32_t>> map;  // other column -> current column
  for (int32_t oc = otherFirstColumn; oc <= otherLastColumn; ++oc) {
    int32_t match = 0;
    const std::string h = headerText(o, otherHeader, oc);
    for (int32_t c = firstColumn; c <= lastColumn; ++c)
      if (headerText(*t, header, c) == h) match = c;  // a later column wins
    if (match) map.emplace_back(oc, match);
  }
  const TableWriteHold hold(*t);
  if (!hold) {
    MoveErrorsToRunError("");
    return CloseTableFile(o);
  }
  const int32_t needed = firstRow + (otherLastRow - otherFirstRow);
  if (t->rowCount < needed) ResizeTableRows(*t, needed - t->rowCount);
  if (IsRunErrorSet()) return CloseTableFile(o);

  char record[kRecordBufferSize];
  BlockWalk walk(o, otherFirstRow, otherLastRow);
  int32_t row = firstRow;
  bool ok = true;
  while (ok && walk.Next()) {
    for (int32_t i = 0; ok && i < walk.Count(); ++i, ++row) {
      ok = ReadTableRecord(*t, row, record);
      for (auto [oc, c] : map)
        if (ok) PutCellText(*t, record, c, RecordFieldView(o, walk.Record(i), oc), row);
      ok = ok && WriteTableRecord(*t, row, record);
    }
  }
  if (walk.Failed() || !ok) {
    RecordedIoError = 0;
    // A record that could not be read or written has said why.
    if (ErrorCount() > 0)
      MoveErrorsToRunError("");
    else
      SetRunError(LanguageSays("disk error", "грешка на диска"));
  }
  CloseTableFile(o);
}

}  // namespace qdw
