/*
 * Writes a stack of entries out as a fresh two-column table, and puts the current table's work
 * record into that table as a row. Insertion goes through appending: the new last row gives the
 * file room, the rows from the target on are copied one place down, and the target is then
 * overwritten. The caller fills the work record first.
 */
#include "qdw/commands/RecentTables.h"

#include <cmath>
#include <string>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/TableCreate.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {

void WriteTableStackFile(const HardStack& list, std::string_view fileName) {
  // The old mode comes back at the single exit, so a failure half way does not leave mode 2 set.
  const int32_t savedLock = EditLockMode;
  EditLockMode = 2;
  IArrayObj widths;
  IArrayObjInit(widths, 2);
  IArrayObjPush(widths, 250);
  IArrayObjPush(widths, 250);
  BaseFileObj t;
  CreateTableFile(t, fileName, "", widths);
  IArrayObjDone(widths);
  if (!IsErrorPending()) OpenTableFile(t, fileName);
  if (!IsErrorPending() && t.open) {
    // An empty list still gives a table of one row.
    const int32_t count = list.count > 0 ? list.count : 1;
    ResizeTableRows(t, count - t.rowCount);
    for (int32_t i = 1; i <= list.count && !IsErrorPending(); ++i) {
      std::string word, rest;
      // The stack counts from 0 with the newest entry last: of three entries, row 1 takes index 2
      // and row 3 index 0.
      SplitFirstWord(HardStackTextAt(list, list.count - i), word, rest);
      PutTableCell(t, i, 1, word);
      PutTableCell(t, i, 2, rest);
    }
  }
  if (t.open) CloseTableFile(t);
  EditLockMode = savedLock;
}

void AppendWorkRecord() {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open) return SetRunErrorNumber(6);
  if (WriteTableRecord(*t, t->rowCount + 1, t->workRecord.data()) && !IsRunErrorSet()) ++t->rowCount;
}

void InsertWorkRecordAt(double x) {
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  const int32_t n = RoundToInt(x), b = t->rowCount;
  if (n < 0 || n > b + 1) return SetRunErrorNumber(25);
  // With n = 2 and four rows, this makes row 5; rows 2..4 then land on 3..5, and row 2 is free to
  // overwrite.
  AppendWorkRecord();
  if (n == b + 1 || IsRunErrorSet() || IsErrorPending()) return;
  // Rows n..b move one down, the last block first, so nothing is overwritten unread.
  TFileBufObj buffer;
  RowBufferInit(buffer, t->format->recordSize, n, 2, b - n + 1);
  RecordedIoError = 0;
  while (!buffer.done && RecordedIoError == 0) {
    RowBufferReadNext(buffer, t->file);
    if (buffer.done || RecordedIoError != 0) break;
    const int32_t start = buffer.blockStart;
    buffer.blockStart = start + 1;
    RowBufferWriteBack(buffer, t->file);
    // The buffer finds its next block from its own start, so the shift by one is undone after the
    // write.
    buffer.blockStart = start;
  }
  RowBufferDone(buffer);
  if (RecordedIoError != 0) {
    // Said with the table and the system's reason, as any other write of it is.
    const int io = RecordedIoError;
    RecordedIoError = 0;
    return SetRunWriteError(t->dataFileName, io);
  }
  WriteTableRecord(*t, n, t->workRecord.data());
  const int64_t records = t->file.Size();
  if (records > 0) t->rowCount = static_cast<int32_t>(records - 1);
}

}  // namespace qdw
