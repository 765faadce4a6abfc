#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "qdw/commands/BlockMoves.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class BlockMovesTest : public qdwtest::TableEditTest {
 protected:
  // Six rows 1..6 in column 1 and a..f in column 2.
  void OpenSix() { Open({3, 3}, {{"1", "a"}, {"2", "b"}, {"3", "c"}, {"4", "d"}, {"5", "e"}, {"6", "f"}}); }
};

TEST_F(BlockMovesTest, OverlappingMovesInOneTableCopyAsFromTheUntouchedSource) {
  struct Case {
    int r1, c1, r2, c2, rs, cs;
    const char* column1;
    const char* column2;
  };
  const Case cases[] = {
      {1, 1, 4, 2, 2, 0, "1|2|1|2|3|4", "a|b|a|b|c|d"},    // down, whole rows
      {3, 1, 6, 2, -2, 0, "3|4|5|6|5|6", "c|d|e|f|e|f"},   // up, whole rows
      {1, 1, 4, 1, 2, 0, "1|2|1|2|3|4", "a|b|c|d|e|f"},    // down, one column
      {1, 1, 4, 1, 1, 1, "1|2|3|4|5|6", "a|1|2|3|4|f"},    // down and right
      {1, 1, 6, 1, 0, 1, "1|2|3|4|5|6", "1|2|3|4|5|6"},    // right only
      {1, 2, 6, 2, 0, -1, "a|b|c|d|e|f", "a|b|c|d|e|f"},   // left only
      {1, 1, 6, 2, 0, 0, "1|2|3|4|5|6", "a|b|c|d|e|f"},    // nowhere
  };
  for (const Case& c : cases) {
    OpenSix();
    MoveBlock(".", "", c.r1, c.c1, c.r2, c.c2, c.rs, c.cs);
    EXPECT_EQ(TakeRunError(), "");
    EXPECT_EQ(Column(1), c.column1) << c.r1 << " " << c.rs << " " << c.cs;
    EXPECT_EQ(Column(2), c.column2) << c.r1 << " " << c.rs << " " << c.cs;
  }
  OpenSix();
  MoveBlock(".", ".", 1, 1, 6, 1, 1, 0);
  EXPECT_EQ(TakeRunError(), "Target row after the last row: 7");
  MoveBlock(".", ".", 1, 1, 2, 2, 0, 1);
  EXPECT_EQ(TakeRunError(), "Target column after the last column");
  MoveBlock(".", ".", 2, 1, 1, 2, 0, 1);
  EXPECT_EQ(TakeRunError(), "Bad argument");
}

TEST_F(BlockMovesTest, FailedTransfersReportTheirOwnIoCode) {
  // A table that can only be read: the write fails with "not open for output", not a
  // made-up full disk.
  OpenSix();
  BaseFileObj& t = *CurrentTable;
  const auto size = static_cast<uint32_t>(t.format->recordSize);
  t.file.Close();
  ASSERT_TRUE(t.file.Open(t.dataFileName, platform::RecordFile::Mode::Read, size));
  MoveBlock(".", ".", 1, 1, 2, 2, 1, 0);
  // Said in words, never as the layer's number ("System error 105").
  EXPECT_EQ(TakeRunError(), "Write error: " + t.dataFileName + " (file open for reading only) ");
  // A shift whose rows cannot be read stops, naming the file, instead of passing as done.
  OpenSix();
  std::filesystem::resize_file(dir.file(CurrentTable->dataFileName), static_cast<uintmax_t>(CurrentTable->format->recordSize));
  MoveBlock(".", ".", 1, 1, 6, 1, 0, 1);
  EXPECT_EQ(TakeRunError(), ReadErrorText(CurrentTable->dataFileName, platform::kIoReadError));
}

TEST_F(BlockMovesTest, OneOtherTableNamedTwiceIsNotSmeared) {
  Make("O", {3}, {{"1"}, {"2"}, {"3"}, {"4"}});
  OpenSix();
  MoveBlock("O", "o", 1, 1, 3, 1, 1, 0);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(ColumnOf("O", 1), "1|1|2|3");
}

TEST_F(BlockMovesTest, CopiesToOtherTables) {
  OpenSix();
  // A missing target is made with the block's widths and gets it at row 1, column 1.
  MoveBlock(".", "NEW", 2, 2, 3, 2, 40, 40);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(ColumnOf("NEW", 1), "b|c");
  EXPECT_EQ(dir.read("NEW.FMT").substr(0, 3), "3\r\n");

  Make("N", {1, 5}, {{"x", "y"}});
  MoveBlock(".", "N", 1, 1, 2, 2, 1, 0);  // starting one row after the end appends
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(ColumnOf("N", 1), "x|1|2");
  EXPECT_EQ(ColumnOf("N", 2), "y|a|b");
  MoveBlock(".", "N", 1, 1, 1, 1, 4, 0);
  EXPECT_EQ(TakeRunError(), "Target row after the last row: 5");

  Make("W", {10}, {{"abcdefghij"}});
  Make("S", {4}, {{""}});
  Open({4}, {{""}});
  MoveBlock("W", "S", 1, 1, 1, 1, 0, 0);  // a narrower target keeps the first characters
  EXPECT_EQ(ColumnOf("S", 1), "abcd");
  EXPECT_EQ(TakeRunError(), ReadMessageText(220) + " 1") << "and the cut is said";
  MoveBlock("W", "S", 1, 1, 1, 1, -1, 0);
  EXPECT_EQ(TakeRunError(), "Target row before the first row");
  MoveBlock("MISSING", "S", 1, 1, 1, 1, 0, 0);
  EXPECT_NE(TakeRunError(), "");
}

TEST_F(BlockMovesTest, ImportMatchesColumnsByHeaders) {
  Make("O", {6, 6, 6}, {{"city", "name", "zip"}, {"Sofia", "Ana", "1000"}, {"Varna", "Ivo", "9000"}});
  Open({6, 6}, {{"NAME", "CITY"}, {"", ""}});
  ImportRowsByHeaders("O", 1, 2, 0, 1, 2, 0, 0, 0, 0);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(1), "NAME|Ana|Ivo");
  EXPECT_EQ(Column(2), "CITY|Sofia|Varna");
  ImportRowsByHeaders("O", 9, 2, 0, 1, 2, 0, 0, 0, 0);
  EXPECT_EQ(TakeRunError(), "Bad row number O.BSF");
}

}  // namespace
