#pragma once
// Walking many rows of a table in blocks of whole records, forward or backward: one
// positioned transfer per block instead of one per row. Also single cells of any table
// named by its file name.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/RecordFile.h"
#include "platform/TableFiles.h"

namespace qdw {

struct BaseFileObj;

constexpr int32_t kRowBufferSize = 260000;

// The walk itself is the one Kv's bases use (platform/TableFiles.h); QdW's buffer is larger.
struct TFileBufObj : platform::RecordBlockWalk {
  TFileBufObj() { bufferSize = kRowBufferSize; }
};

void RowBufferInit(TFileBufObj& b, int32_t recordSize, int32_t firstRow, uint8_t direction, int32_t rowCount);
int32_t RowBufferFitCount(const TFileBufObj& b, int32_t n);
void RowBufferAdvance(TFileBufObj& b);
// Transfers set RecordedIoError to their result and post nothing.
void RowBufferReadNext(TFileBufObj& b, platform::RecordFile& f);
void RowBufferWriteBack(TFileBufObj& b, platform::RecordFile& f);
// Record i (0-based) of the current block; null outside it.
char* RowBufferRecord(TFileBufObj& b, int32_t i);
void RowBufferPutRecord(TFileBufObj& b, int32_t i, const char* record);
void RowBufferDone(TFileBufObj& b);

void OpenRowBuffer(BaseFileObj& t, int32_t firstRow, int32_t rowCount);
void CloseRowBuffer(BaseFileObj& t);

std::string GetExEl(std::string_view fileName, int32_t row, int32_t column);
// `number`: the text is a computed number's, put as PutNumberText puts one.
void PutExEl(std::string_view fileName, int32_t row, int32_t column, std::string_view text, bool number = false);

}  // namespace qdw
