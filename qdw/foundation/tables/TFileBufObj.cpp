#include "qdw/foundation/tables/TFileBufObj.h"

#include <cstring>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

void RowBufferInit(TFileBufObj& b, int32_t recordSize, int32_t firstRow, uint8_t direction, int32_t rowCount) {
  RowBufferDone(b);
  b.bufferSize = kRowBufferSize;
  GetCountedMem(b.buffer, b.bufferSize);
  platform::StartBlockWalk(b, recordSize > kRowBufferSize ? kRowBufferSize : recordSize, firstRow, rowCount, direction);
}

int32_t RowBufferFitCount(const TFileBufObj& b, int32_t n) { return platform::BlockWalkFit(b, n); }

void RowBufferAdvance(TFileBufObj& b) { platform::AdvanceBlockWalk(b); }

void RowBufferReadNext(TFileBufObj& b, platform::RecordFile& f) {
  const int io = platform::ReadBlockWalk(b, f);
  if (!b.done) RecordedIoError = io;
}

void RowBufferWriteBack(TFileBufObj& b, platform::RecordFile& f) {
  const int io = platform::WriteBlockWalk(b, f);
  if (!b.done) RecordedIoError = io;
}

char* RowBufferRecord(TFileBufObj& b, int32_t i) { return platform::BlockWalkRecord(b, i); }

void RowBufferPutRecord(TFileBufObj& b, int32_t i, const char* record) {
  if (char* p = RowBufferRecord(b, i)) std::memcpy(p, record, static_cast<size_t>(b.recordSize));
}

void RowBufferDone(TFileBufObj& b) {
  if (b.buffer) FreeCountedMem(b.buffer, b.bufferSize);
  b.buffer = nullptr;
  b.blockCount = 0;
}

void OpenRowBuffer(BaseFileObj& t, int32_t firstRow, int32_t rowCount) {
  if (t.dataFileName.empty() || !t.format) return;
  if (t.rowBuffer) CloseRowBuffer(t);
  t.rowBuffer = new TFileBufObj;
  RowBufferInit(*t.rowBuffer, t.format->recordSize, firstRow, 1, rowCount);
}

void CloseRowBuffer(BaseFileObj& t) {
  if (!t.rowBuffer) return;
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

}  // namespace

std::string GetExEl(std::string_view fileName, int32_t row, int32_t column) {
  std::string result;
  bool failed = false;
  if (NamesCurrentTable(fileName)) {
    SeeTableFiles(*CurrentTable);
    if (IsCellInTable(*CurrentTable, row, column))
      result = GetTableCell(*CurrentTable, row, column);
    else
      failed = true;
  } else {
    BaseFileObj t;
    OpenTableFile(t, AddBsfExtension(fileName), platform::TableOpening::ToRead);
    if (!t.open) return {};
    char record[kRecordBufferSize];
    if (IsCellInTable(t, row, column) && ReadTableRecord(t, row, record))
      result = GetRecordField(t, record, column);
    else
      failed = true;
    CloseTableFile(t);
  }
  if (RecordedIoError != 0 || failed) {
    ReportErrorWithText(34, " GetExEl \"" + std::string(fileName) + "\"");
    RecordedIoError = 0;
    return {};
  }
  return result;
}

void PutExEl(std::string_view fileName, int32_t row, int32_t column, std::string_view text, bool number) {
  const std::string named = " /" + std::string(fileName) + "/";
  if (NamesCurrentTable(fileName)) {
    BaseFileObj& t = *CurrentTable;
    if (!TableStillOurs(t)) return;
    if (IsCellInTable(t, row, column)) {
      number ? PutNumberCell(t, row, column, text) : static_cast<void>(PutTableCell(t, row, column, text));
      return;
    }
    if (row < 1 || row > t.rowCount) ReportErrorText(ReadMessageText(51) + named);
    if (column < 1 || column > t.format->columnCount) ReportErrorText(ReadMessageText(11) + named);
    return;
  }
  BaseFileObj t;
  OpenTableFile(t, AddBsfExtension(fileName));
  if (t.open) {
    if (IsCellInTable(t, row, column)) {
      // The cell's own bytes: what others wrote into the rest of the record stays.
      char record[kRecordBufferSize];
      if (number)
        PutNumberText(t, record, column, text, row);
      else
        PutRecordField(t, record, column, text);
      WriteTableCellOf(t, row, column, record);
    } else {
      if (row < 1 || row > t.rowCount) ReportErrorWithText(51, named);
      if (column < 1 || column > t.format->columnCount) ReportErrorWithText(11, named);
    }
    CloseTableFile(t);
  }
  if (RecordedIoError != 0) {
    ReportErrorWithText(34, " PutExEl \"" + std::string(fileName) + "\"");
    RecordedIoError = 0;
  }
}

}  // namespace qdw
