/*
 * Walks a table's rows in large blocks and reads or writes single cells of a table given by file
 * name. The RowBuffer functions wrap the platform's block walk: RowBufferInit sets it up, each
 * block is read or written back, RowBufferAdvance moves on, and RowBufferDone frees the memory.
 * OpenRowBuffer and CloseRowBuffer tie one such walk to a table. GetExEl and PutExEl use the
 * current table's open object when the name matches it, and otherwise open the named table just
 * for that one cell.
 */
#include "qdw/foundation/tables/TFileBufObj.h"

#include <cstring>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

void RowBufferInit(TFileBufObj& b, int32_t recordSize, int32_t firstRow, uint8_t direction, int32_t rowCount) {
  // Any earlier buffer is released before bufferSize changes, because the release passes the size
  // it was allocated with.
  RowBufferDone(b);
  b.bufferSize = kRowBufferSize;
  GetCountedMem(b.buffer, b.bufferSize);
  // The record size is capped at the buffer's, so that a single record cannot reach past the
  // allocated memory.
  platform::StartBlockWalk(b, recordSize > kRowBufferSize ? kRowBufferSize : recordSize, firstRow, rowCount, direction);
}

int32_t RowBufferFitCount(const TFileBufObj& b, int32_t n) { return platform::BlockWalkFit(b, n); }

void RowBufferAdvance(TFileBufObj& b) { platform::AdvanceBlockWalk(b); }

void RowBufferReadNext(TFileBufObj& b, platform::RecordFile& f) {
  const int io = platform::ReadBlockWalk(b, f);
  // The flag is tested after the call: a finished walk leaves the earlier RecordedIoError in
  // place, while any other result replaces it, success included. Check it after each block.
  if (!b.done) RecordedIoError = io;
}

void RowBufferWriteBack(TFileBufObj& b, platform::RecordFile& f) {
  const int io = platform::WriteBlockWalk(b, f);
  if (!b.done) RecordedIoError = io;
}

char* RowBufferRecord(TFileBufObj& b, int32_t i) { return platform::BlockWalkRecord(b, i); }

void RowBufferPutRecord(TFileBufObj& b, int32_t i, const char* record) {
  // An index outside the current block changes nothing. The source must hold recordSize bytes, and
  // the copy reaches the file only through RowBufferWriteBack.
  if (char* p = RowBufferRecord(b, i)) std::memcpy(p, record, static_cast<size_t>(b.recordSize));
}

void RowBufferDone(TFileBufObj& b) {
  if (b.buffer) FreeCountedMem(b.buffer, b.bufferSize);
  // With the pointer cleared, a second call frees nothing.
  b.buffer = nullptr;
  b.blockCount = 0;
}

void OpenRowBuffer(BaseFileObj& t, int32_t firstRow, int32_t rowCount) {
  if (t.dataFileName.empty() || !t.format) return;
  // A table owns at most one row buffer, so opening again ends the previous walk.
  if (t.rowBuffer) CloseRowBuffer(t);
  t.rowBuffer = new TFileBufObj;
  RowBufferInit(*t.rowBuffer, t.format->recordSize, firstRow, 1, rowCount);
}

void CloseRowBuffer(BaseFileObj& t) {
  if (!t.rowBuffer) return;
  // The block memory is released first, while the object still holds its pointer and size.
  RowBufferDone(*t.rowBuffer);
  delete t.rowBuffer;
  t.rowBuffer = nullptr;
}

namespace {

bool NamesCurrentTable(std::string_view fileName) {
  if (!CurrentTable || !CurrentTable->open) return false;
  if (fileName == ".") return true;
  // Every cell a formula reads comes here: the plain comparison first.
  const std::string name = AddBsfExtension(fileName);
  return name == CurrentTable->dataFileName || UpcaseCyrText(name) == UpcaseCyrText(CurrentTable->dataFileName);
}

// A cell outside a table named in a formula: which bound, the number, and the table.
void SayCellOutside(const BaseFileObj& t, std::string_view fileName, int32_t row, int32_t column) {
  // When both are out of range the row is the one named: row 12 of a 10-row table gives error 51
  // with "12", whatever the column.
  const bool badRow = row < 1 || row > t.rowCount;
  ReportErrorWithText(badRow ? 51 : 11, std::to_string(badRow ? row : column) + " (" +
                                            platform::OnDiskName(TrimBlanks(AddBsfExtension(fileName))) + ")");
}

}  // namespace

std::string GetExEl(std::string_view fileName, int32_t row, int32_t column) {
  std::string result;
  bool ok = false;
  std::string shown = AddBsfExtension(fileName);
  if (NamesCurrentTable(fileName)) {
    SeeTableFiles(*CurrentTable);
    shown = CurrentTable->dataFileName;
    char record[kRecordBufferSize];
    if (IsCellInTable(*CurrentTable, row, column)) {
      ok = ReadTableRecord(*CurrentTable, row, record);
      if (ok) result = GetRecordField(*CurrentTable, record, column);
    } else {
      SayCellOutside(*CurrentTable, CurrentTable->dataFileName, row, column);
    }
  } else {
    BaseFileObj t;
    OpenTableFile(t, AddBsfExtension(fileName), platform::TableOpening::ToRead);
    if (!t.open) return {};
    char record[kRecordBufferSize];
    if (!IsCellInTable(t, row, column)) {
      SayCellOutside(t, fileName, row, column);
    } else if (ReadTableRecord(t, row, record)) {
      result = GetRecordField(t, record, column);
      ok = true;
    }
    CloseTableFile(t);
  }
  // Any I/O error left by now, even after the close, empties the result. It is reported here only
  // if the record itself had been read successfully.
  if (RecordedIoError != 0) {
    if (ok) ReportErrorText(ReadErrorText(shown, RecordedIoError));
    ok = false;
    RecordedIoError = 0;
  }
  return ok ? result : std::string();
}

void PutExEl(std::string_view fileName, int32_t row, int32_t column, std::string_view text, bool number) {
  if (NamesCurrentTable(fileName)) {
    BaseFileObj& t = *CurrentTable;
    if (!TableStillOurs(t)) return;
    if (IsCellInTable(t, row, column)) {
      // The cast gives both branches the type void, which the conditional needs because
      // PutNumberCell returns nothing.
      number ? PutNumberCell(t, row, column, text) : static_cast<void>(PutTableCell(t, row, column, text));
      return;
    }
    return SayCellOutside(t, t.dataFileName, row, column);
  }
  BaseFileObj t;
  OpenTableFile(t, AddBsfExtension(fileName));
  if (t.open) {
    if (IsCellInTable(t, row, column)) {
      // The cell's own bytes: what others wrote into the rest of the record stays.
      char record[kRecordBufferSize];
      // A number too wide for the column still goes to the file, as "*", and NumberCells notes it;
      // the return value is not needed here.
      if (number)
        PutNumberText(t, record, column, text, row);
      else
        PutRecordField(t, record, column, text);
      WriteTableCellOf(t, row, column, record);
    } else {
      SayCellOutside(t, fileName, row, column);
    }
    CloseTableFile(t);
  }
  // This stands outside the open check, so an I/O error left by a failed open is reported as well
  // as one from the write or the close.
  if (RecordedIoError != 0) {
    ReportErrorText(WriteErrorText(AddBsfExtension(fileName), RecordedIoError));
    RecordedIoError = 0;
  }
}

}  // namespace qdw
