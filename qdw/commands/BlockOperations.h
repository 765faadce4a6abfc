#pragma once
// Operations on a block (rows r1..r2, columns c1..c2) of the current table: the walk over
// its rows in blocks of records that they all share, the totals, counts and tests that
// read numbers out of a block, and the numbering and arithmetic that write them back.
// Failures are run errors: 6 no current table, 7 a block outside the table, 8 a failed
// transfer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/TableFiles.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {

struct BaseFileObj;

// The nearest integer of a command-line number (halves to even); 0 outside 32 bits.
int32_t RoundToInt(double x);
// A cell as read in place: blanks kept, the column's width.
std::string_view RecordFieldView(const BaseFileObj& t, const char* record, int32_t column);
// The trimmed cell as a decimal number; false (x = 0) when it is none.
bool CellNumber(std::string_view cell, double& x);
std::string_view TrimView(std::string_view s);
std::string_view RightTrimView(std::string_view s);
// Byte order, a shorter text first on a common prefix.
int CompareTexts(std::string_view a, std::string_view b);

// The current table when the block is valid in it; else run error 6 or 7 and null.
BaseFileObj* BlockTable(int32_t r1, int32_t c1, int32_t r2, int32_t c2);

// Rows first..last of a table, a block of records at a time, forward or backward.
// Progress goes to the report window per block.
// True, with the run error "stopped", once the user asked the running command to stop
// (the report window's Cancel); long loops test it between their chunks.
bool StoppedByUser();

class BlockWalk {
 public:
  BlockWalk(BaseFileObj& t, int32_t first, int32_t last, uint8_t direction = 1);
  ~BlockWalk();
  BlockWalk(const BlockWalk&) = delete;
  BlockWalk& operator=(const BlockWalk&) = delete;

  // Reads the next block; false when the walk is over, the read failed or the user
  // stopped the command (Failed() then, with the run error "stopped").
  bool Next();
  // False when the write failed, which is then the run error (the table's file and the
  // system's reason).
  bool WriteBack();
  bool Failed() const { return failed_; }
  int32_t Count() const { return buffer_.blockCount; }
  int32_t StartRow() const { return buffer_.blockStart; }
  char* Record(int32_t i) { return RowBufferRecord(buffer_, i); }

 private:
  BaseFileObj& table_;
  TFileBufObj buffer_;
  // From the first block written back to the walk's end: the walk's writes are one
  // operation, whole or not at all.
  std::optional<TableWriteHold> hold_;
  // From its start: what the walk reads is the table at one moment.
  platform::TableReadHold read_;
  int32_t first_, total_;
  bool failed_ = false;
};

double SumBlockCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
int32_t CountFilledCells(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
// "+" texts ascending, "-" descending, ">" numbers ascending, "<" descending (1 or 0);
// "1" minimum, "2" maximum, "3" longest right-trimmed text of the column.
double TestBlockColumn(std::string_view mode, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t column);
void WriteColumnTotals(int32_t r1, int32_t c1, int32_t r2, int32_t c2);
void WriteRowTotals(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t target);
void WriteGroupSubtotals(int32_t r1, int32_t r2, int32_t keyColumn, int32_t c1, int32_t c2);
void NumberBlockRows(char direction, int32_t column, int32_t r1, int32_t r2);
void ColumnArithmetic(int op, int32_t a, int32_t b, int32_t target, int32_t r1, int32_t r2);
void RowArithmetic(int op, int32_t a, int32_t b, int32_t target, int32_t c1, int32_t c2);
void ReportBlockIoError();

}  // namespace qdw
