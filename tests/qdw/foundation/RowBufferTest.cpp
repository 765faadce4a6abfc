/*
 * Tests the row buffer, which moves through a table in blocks of records, and the calls that read
 * and write single cells. The block arithmetic is checked first without a file, then on real
 * tables, where each block is read, changed in memory and written back before the next one is
 * read. File errors in the buffer go to RecordedIoError, while bad cell positions go to the error
 * stack.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "tests/qdw/foundation/TableTestFixture.h"

using namespace qdw;
using qdwtest::TableTest;

namespace {

struct Block {
  int first, last;
  bool operator==(const Block&) const = default;
};

// Collects the row ranges that successive advances produce, without reading a file. A block count
// of 0 marks the end, and the guard stops the loop if that end never comes.
std::vector<Block> Walk(int recordSize, int firstRow, uint8_t direction, int rows) {
  TFileBufObj b;
  RowBufferInit(b, recordSize, firstRow, direction, rows);
  std::vector<Block> out;
  for (int guard = 0; guard < 100; ++guard) {
    RowBufferAdvance(b);
    if (b.blockCount == 0) break;
    out.push_back({b.blockStart, b.blockStart + b.blockCount - 1});
  }
  RowBufferDone(b);
  return out;
}

}  // namespace

TEST(QdwRowBuffer, BlocksForwardAndBackward) {
  // A block holds 260 records of 1000 bytes or 4 of 65,000, which is 260,000 bytes either way.
  EXPECT_EQ(Walk(1000, 1, 1, 600), (std::vector<Block>{{1, 260}, {261, 520}, {521, 600}}));
  // Direction 2 takes blocks from the end: 600 - 260 + 1 = 341 starts the first one, and the short
  // block comes last, at the low rows.
  EXPECT_EQ(Walk(1000, 1, 2, 600), (std::vector<Block>{{341, 600}, {81, 340}, {1, 80}}));
  EXPECT_EQ(Walk(65000, 1, 1, 10), (std::vector<Block>{{1, 4}, {5, 8}, {9, 10}}));
  EXPECT_EQ(Walk(65000, 1, 2, 10), (std::vector<Block>{{7, 10}, {3, 6}, {1, 2}}));
  // The first row is the lowest row of the range in both directions, so three rows from 5 are 5 to
  // 7.
  EXPECT_EQ(Walk(65000, 5, 2, 3), (std::vector<Block>{{5, 7}}));
  EXPECT_TRUE(Walk(10, 1, 1, 0).empty());
}

TEST(QdwRowBuffer, NoRowsIsDoneAtOnce) {
  TFileBufObj b;
  RowBufferInit(b, 10, 1, 1, 0);
  EXPECT_EQ(b.done, 1);
  platform::RecordFile f;  // never opened: nothing may be read
  RowBufferReadNext(b, f);
  EXPECT_EQ(b.blockCount, 0);
  EXPECT_EQ(RecordedIoError, 0);
  RowBufferDone(b);
  EXPECT_EQ(b.buffer, nullptr);
}

TEST_F(TableTest, RowBufferChangesEveryRowInPlace) {
  std::vector<std::string> rows;
  for (int i = 1; i <= 700; ++i) rows.push_back(std::to_string(i));
  // Four columns of 250 make a record of 1000 bytes, so 700 rows come as blocks of 260, 260 and
  // 180.
  WriteTable("T", {250, 250, 250, 250}, rows);  // 260 records per block
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  ASSERT_TRUE(t.open);
  OpenRowBuffer(t, 1, t.rowCount);
  int seen = 0;
  while (!t.rowBuffer->done) {
    RowBufferReadNext(*t.rowBuffer, t.file);
    ASSERT_EQ(RecordedIoError, 0);
    for (int i = 0; i < t.rowBuffer->blockCount; ++i) {
      char* rec = RowBufferRecord(*t.rowBuffer, i);
      ++seen;
      // The first column holds the row number, so this also proves that no row is skipped or
      // repeated between blocks.
      ASSERT_EQ(std::stoi(GetRecordField(t, rec, 1)), seen);
      PutRecordField(t, rec, 2, "x" + std::to_string(seen));
    }
    // The next read reuses the same buffer, so changes must be written back before it.
    RowBufferWriteBack(*t.rowBuffer, t.file);
  }
  EXPECT_EQ(seen, 700);
  // Record indexes within a block start at 0, so 260 is past the end even of a full block.
  EXPECT_EQ(RowBufferRecord(*t.rowBuffer, 260), nullptr);
  CloseRowBuffer(t);
  EXPECT_EQ(t.rowBuffer, nullptr);
  EXPECT_EQ(TrimBlanks(GetTableCell(t, 700, 2)), "x700");
  EXPECT_EQ(TrimBlanks(GetTableCell(t, 261, 1)), "261");
  EXPECT_EQ(Errors(), "");
}

TEST_F(TableTest, RowBufferReadingPastTheEndRecordsAnIoError) {
  WriteTable("T", {4}, {"a", "b"});
  BaseFileObj t;
  OpenTableFile(t, "T.BSF");
  // Asks for five rows of a table that has two, so the read comes up short.
  OpenRowBuffer(t, 1, 5);
  RowBufferReadNext(*t.rowBuffer, t.file);
  EXPECT_NE(RecordedIoError, 0);
  EXPECT_EQ(Errors(), "");
  // The error number is global and is cleared here so that it does not reach a later test.
  RecordedIoError = 0;
}

TEST_F(TableTest, GetExElReadsTheCurrentOrANamedTable) {
  WriteTable("CUR", {3, 4}, {"abcdefg"});
  WriteTable("OTHER", {2, 2}, {"1234", "5678"});
  PushCurrentTable("CUR.BSF");
  // A dot means the current table. A name works in either letter case and without its extension.
  EXPECT_EQ(GetExEl(".", 1, 2), "defg");
  EXPECT_EQ(GetExEl("cur", 1, 1), "abc");
  EXPECT_EQ(GetExEl("other", 2, 2), "78");
  EXPECT_EQ(Errors(), "");
  // M51 carries the bad row number and M11 the bad column number. The failed read itself returns
  // an empty text.
  const struct {
    const char* name;
    int row, column;
    std::string error;
  } failures[] = {{".", 0, 1, "M51 0 (CUR.BSF)\n"},
                  {"cur", 1, 3, "M11 3 (CUR.BSF)\n"},
                  {"other", 3, 1, "M51 3 (OTHER.BSF)\n"},
                  {"other", 1, 3, "M11 3 (OTHER.BSF)\n"},
                  {"missing", 1, 1, "M1 missing.BSF\n"}};
  for (const auto& f : failures) {
    ClearErrorState();
    EXPECT_EQ(GetExEl(f.name, f.row, f.column), "") << f.name;
    EXPECT_EQ(Errors(), f.error) << f.name;
  }
}

TEST_F(TableTest, PutExElWritesCellsAndReportsBadPlaces) {
  WriteTable("CUR", {3, 4}, {"abcdefg"});
  WriteTable("OTHER", {2, 2}, {"1234", "5678"});
  PushCurrentTable("CUR.BSF");
  PutExEl(".", 1, 1, "X");
  PutExEl("Other.bsf", 2, 1, "Y");
  EXPECT_EQ(Errors(), "");
  // A written value is padded with blanks to the column width, here 3.
  EXPECT_EQ(GetExEl("CUR.BSF", 1, 1), "X  ");
  // The file starts with one record of blanks, so row 2 is at offset 8 and only its first two
  // bytes have changed.
  EXPECT_EQ(dir.read("OTHER.BSF"), std::string(4, ' ') + "1234" + "Y 78");
  // The bound that is passed, its number and the table.
  PutExEl(".", 0, 9, "Z");
  // Both the row and the column are out of range, but only the row is reported.
  EXPECT_EQ(Errors(), "M51 0 (CUR.BSF)\n");
  ClearErrorState();
  PutExEl(".", 1, 9, "Z");
  EXPECT_EQ(Errors(), "M11 9 (CUR.BSF)\n");
  ClearErrorState();
  PutExEl("other", 3, 1, "Z");
  EXPECT_EQ(Errors(), "M51 3 (OTHER.BSF)\n");
  // Three records of 4 bytes: the refused write to row 3 must not have made the file longer.
  EXPECT_EQ(dir.read("OTHER.BSF").size(), 12u);
}
