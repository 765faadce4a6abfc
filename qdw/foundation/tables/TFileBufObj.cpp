#include "qdw/foundation/tables/TFileBufObj.h"

#include <cstring>

#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace qdw {

void RowBufferInit(TFileBufObj& b, int32_t recordSize, int32_t firstRow, uint8_t direction, int32_t rowCount) {
  RowBufferDone(b);
  b.bufferSize = kRowBufferSize;
  b.recordSize = recordSize < 1 ? 1 : (recordSize > kRowBufferSize ? kRowBufferSize : recordSize);
  b.firstRow = firstRow;
  b.blockCount = 0;
  b.blockStart = firstRow;
  b.remaining = rowCount < 0 ? 0 : rowCount;
  b.done = rowCount <= 0;
  GetCountedMem(b.buffer, b.bufferSize);
  b.direction = direction == 2 ? 2 : 1;
  // Backward, the first block holds the last rows of the range.
  if (b.direction == 2) b.blockStart = firstRow + b.remaining - RowBufferFitCount(b, b.remaining);
}

int32_t RowBufferFitCount(const TFileBufObj& b, int32_t n) {
  const int32_t fit = b.bufferSize / (b.recordSize < 1 ? 1 : b.recordSize);
  return n < fit ? (n < 0 ? 0 : n) : fit;
}

void RowBufferAdvance(TFileBufObj& b) {
  b.remaining -= b.blockCount;
  if (b.remaining < 0) b.remaining = 0;
  if (b.direction == 2) {
    b.blockStart -= b.blockCount;
    if (b.blockStart < b.firstRow) b.blockStart = b.firstRow;
  } else {
    b.blockStart += b.blockCount;
  }
  b.blockCount = RowBufferFitCount(b, b.remaining);
}

void RowBufferReadNext(TFileBufObj& b, platform::RecordFile& f) {
  RowBufferAdvance(b);
  if (b.blockCount == 0 || !b.buffer) {
    b.done = 1;
    return;
  }
  if (f.RecordSize() != static_cast<uint32_t>(b.recordSize)) {
    RecordedIoError = platform::kIoReadError;  // a buffer sized for other records
    return;
  }
  if (f.Seek(b.blockStart)) f.Read(b.buffer, static_cast<size_t>(b.blockCount));
  RecordedIoError = f.TakeIoResult();
}

void RowBufferWriteBack(TFileBufObj& b, platform::RecordFile& f) {
  if (b.blockCount == 0 || !b.buffer) {
    b.done = 1;
    return;
  }
  if (f.RecordSize() != static_cast<uint32_t>(b.recordSize)) {
    RecordedIoError = platform::kIoDiskFull;
    return;
  }
  if (f.Seek(b.blockStart)) f.Write(b.buffer, static_cast<size_t>(b.blockCount));
  RecordedIoError = f.TakeIoResult();
}

char* RowBufferRecord(TFileBufObj& b, int32_t i) {
  if (!b.buffer || i < 0 || i >= RowBufferFitCount(b, b.bufferSize)) return nullptr;
  return b.buffer + static_cast<size_t>(i) * static_cast<size_t>(b.recordSize);
}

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
  return CurrentTable && CurrentTable->open &&
         (fileName == "." || AddBsfExtension(fileName) == CurrentTable->dataFileName);
}

}  // namespace

std::string GetExEl(std::string_view fileName, int32_t row, int32_t column) {
  std::string result;
  bool failed = false;
  if (NamesCurrentTable(fileName)) {
    if (IsCellInTable(*CurrentTable, row, column))
      result = GetTableCell(*CurrentTable, row, column);
    else
      failed = true;
  } else {
    BaseFileObj t;
    OpenTableFile(t, AddBsfExtension(fileName));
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

void PutExEl(std::string_view fileName, int32_t row, int32_t column, std::string_view text) {
  const std::string named = " /" + std::string(fileName) + "/";
  if (NamesCurrentTable(fileName)) {
    BaseFileObj& t = *CurrentTable;
    if (IsCellInTable(t, row, column)) return PutTableCell(t, row, column, text);
    if (row < 1 || row > t.rowCount) ReportErrorText(ReadMessageText(51) + named);
    if (column < 1 || column > t.format->columnCount) ReportErrorText(ReadMessageText(11) + named);
    return;
  }
  BaseFileObj t;
  OpenTableFile(t, AddBsfExtension(fileName));
  if (t.open) {
    if (IsCellInTable(t, row, column)) {
      char record[kRecordBufferSize];
      if (ReadTableRecord(t, row, record)) {
        PutRecordField(t, record, column, text);
        if (!WriteTableRecord(t, row, record)) RecordedIoError = platform::kIoDiskFull;
      } else {
        RecordedIoError = platform::kIoReadError;
      }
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
