#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdw/commands/TableCreate.h"
#include "qdw/commands/TableShape.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class TableShapeTest : public qdwtest::TableEditTest {};

TEST_F(TableShapeTest, RowsInsertedDeletedAndTrimmed) {
  Open({3}, {{"A"}, {"B"}, {"C"}});
  InsertRows(4, 2);
  EXPECT_EQ(Column(1), "A|B|C||");
  InsertRows(1, 1);
  EXPECT_EQ(Column(1), "|A|B|C||");
  DeleteTableRows(3, -1);
  EXPECT_EQ(Column(1), "|A|C||");
  DeleteTableRows(2, 0);  // a count that is not negative changes nothing
  EXPECT_EQ(Column(1), "|A|C||");
  EXPECT_EQ(TakeRunError(), "");
  DeleteTableRows(1, -5);  // a table keeps one row
  EXPECT_EQ(TakeRunError(), "Bad row number");
  EXPECT_EQ(Column(1), "|A|C||");
  InsertRows(9, 1);
  EXPECT_EQ(TakeRunError(), "Bad row number");

  Open({3}, {{""}, {"A"}, {""}, {"B"}, {""}});
  TrimBlankRows(1, 1);
  EXPECT_EQ(Column(1), "A||B");
  ResizeTableRows(*CurrentTable, -3);
  EXPECT_EQ(TakeRunError(), "Bad row number");
  ResizeTableRows(*CurrentTable, 150);
  EXPECT_EQ(CurrentTable->rowCount, 153);
  ResizeTableRows(*CurrentTable, -152);
  EXPECT_EQ(Column(1), "A");
}

TEST_F(TableShapeTest, ColumnsInsertedDeletedSplitAndJoined) {
  Open({2, 3}, {{"ab", "cde"}, {"fg", "hij"}});
  InsertOrDeleteColumns(1, 2, 4);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(dir.read("B.FMT").substr(0, 3), "2\r\n");
  EXPECT_EQ(CurrentTable->format->columnCount, 3);
  EXPECT_EQ(Rows(), "ab    cde|fg    hij");
  InsertOrDeleteColumns(1, 99, 1);  // beyond the last column: appended
  EXPECT_EQ(CurrentTable->format->columnCount, 4);
  InsertOrDeleteColumns(2, 2, 2);
  EXPECT_EQ(Rows(), "abcde|fghij");
  InsertOrDeleteColumns(2, 1, 3);
  EXPECT_EQ(TakeRunError(), "At least one column must stay");
  InsertOrDeleteColumns(2, 3, 9);
  EXPECT_EQ(TakeRunError(), "Bad column: 3 .. 9");
  InsertOrDeleteColumns(1, 1, 251);
  EXPECT_EQ(TakeRunError(), "Column too wide (at most 250): 251");

  const std::string bytes = FileBytes();
  SplitColumn(2, 1);
  EXPECT_EQ(CurrentTable->format->columnCount, 4);
  EXPECT_EQ(Cell(1, 2), "c");
  EXPECT_EQ(FileBytes(), bytes);  // the records are not touched
  SplitColumn(2, 0);
  EXPECT_EQ(TakeRunError(), "Bad column width 0");
  JoinColumns(2);
  EXPECT_EQ(Cell(1, 2), "cde");
  EXPECT_EQ(CurrentTable->format->columnCount, 3);
}

TEST_F(TableShapeTest, CutKeepsTheBlockWithWidthsFromTheWidthRow) {
  Open({4, 4, 4}, {{"a1", "b1", "c1"}, {"a2", "b2", "c2"}, {"2", "0", "300"}});
  CutTableToBlock(1, 1, 2, 3, 3);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(CurrentTable->rowCount, 2);
  EXPECT_EQ(CurrentTable->format->recordSize, 10);  // 2, and 4 kept for 0 and for 300
  EXPECT_EQ(Rows(), "a1b1  c1|a2b2  c2");
  CutTableToBlock(1, 1, 3, 1, 1);
  EXPECT_EQ(TakeRunError(), "Bad block");
}

TEST_F(TableShapeTest, NewTablesFromColumnsOrWidths) {
  Open({5, 7, 9}, {{"a", "b", "c"}});
  CreateTableFromColumns(*CurrentTable, "N", 2, 3);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(dir.read("N.FMT").substr(0, 6), "7\r\n9\r\n");
  EXPECT_EQ(dir.read("N.BSF"), std::string(32, ' '));  // the header and one blank row
  CreateTableFromColumns(*CurrentTable, "N", 3, 4);
  EXPECT_EQ(TakeRunError(), "Bad column: \"B.BSF\"");
  CreateTableWithWidths("W", "Named", {3, 0});
  EXPECT_NE(TakeRunError(), "");
  EXPECT_FALSE(std::filesystem::exists(dir.file("W.BSF")));
}

// Rows the file-size limit (or the disk) cannot hold are refused before a byte is
// written, with the file, the reason the write would meet, and the bytes needed and left;
// a row count past 32 bits likewise.
TEST_F(TableShapeTest, AGrowthTheRoomCannotHoldIsRefusedBeforeWriting) {
  Open({10, 12}, {{"keep", "1"}, {"keep", "2"}});
  const std::string data = FileBytes();
  const int files = FileCount();
  constexpr rlim_t kLimit = 1 << 20;
  const std::string free = "1 048 " + std::to_string(576 - data.size());
  const std::string tooLarge = ReadMessageText(26) + " B.BSF (File too large), " + ReadMessageText(240);
  const struct {
    const char* line;
    std::string error;
  } cases[] = {
      {"ADDROWS 999999999", tooLarge + " 21 999 999 978, " + free},
      // A new copy of the table: the whole limit is its room.
      {"INSERT 999999, 1", tooLarge + " 22 000 044, 1 048 576"},
      {"ADDROWS 2147483646", ReadMessageText(25) + " 2147483648"},
  };
  for (const auto& c : cases) {
    std::string error;
    WithFileLimit(kLimit, [&] { error = Run(c.line); });
    EXPECT_EQ(error, c.error) << c.line;
    EXPECT_EQ(FileBytes(), data) << c.line;
    EXPECT_EQ(FileCount(), files) << c.line;
  }
}

// A long growth shows how far it is, and the report window's stop ends it with the
// table as it was.
TEST_F(TableShapeTest, ALongGrowthShowsProgressAndStopsWithTheTableAsItWas) {
  Open({10, 12}, {{"keep", "1"}, {"keep", "2"}});
  const std::string data = FileBytes();
  static std::vector<int> shown;
  shown.clear();
  Hooks().ReportWindowProgressMain = [](int percent) {
    shown.push_back(percent);
    AbortFlag = 1;
  };
  EXPECT_EQ(Run("ADDROWS 300000"), "stopped by the user");
  AbortFlag = 0;
  ASSERT_FALSE(shown.empty());
  EXPECT_GT(shown[0], 0);
  EXPECT_LT(shown[0], 100);
  EXPECT_EQ(FileBytes(), data);
  EXPECT_EQ(CurrentTable->rowCount, 2);
  Hooks().ReportWindowProgressMain = nullptr;
  EXPECT_EQ(Run("ADDROWS 300000"), "");
  EXPECT_EQ(CurrentTable->rowCount, 300002);
}

// A rewrite that cannot be written leaves the table, its format and its folder as they
// were, whatever the step that fails.
TEST_F(TableShapeTest, FailedRewritesLeaveTheTableIntact) {
  // Rows that differ, so that a row moved to a wrong place shows.
  std::vector<std::vector<std::string>> rows;
  for (int i = 1; i <= 3000; ++i) rows.push_back({"keep", "r" + std::to_string(i)});
  Open({10, 10}, rows);
  const std::string data = FileBytes();
  const std::string format = dir.read("B.FMT");
  const int files = FileCount();
  struct Step {
    const char* name;
    void (*run)();
  };
  const Step steps[] = {
      {"insert column", [] { InsertOrDeleteColumns(1, 1, 5); }},
      {"delete column", [] { InsertOrDeleteColumns(2, 1, 1); }},
      {"insert rows", [] { InsertRows(1, 10); }},
      {"delete rows", [] { DeleteTableRows(1, -10); }},
      {"cut", [] { CutTableToBlock(1, 1, 2000, 2, 1); }},
      {"append", [] { ResizeTableRows(*CurrentTable, 5000); }},
  };
  for (const Step& s : steps) {
    WithFileLimit(30000, s.run);
    EXPECT_NE(TakeRunError(), "") << s.name;
    EXPECT_EQ(FileBytes(), data) << s.name;
    EXPECT_EQ(dir.read("B.FMT"), format) << s.name;
    EXPECT_EQ(CurrentTable->rowCount, 3000) << s.name;
    EXPECT_EQ(FileCount(), files) << s.name;
  }
  InsertOrDeleteColumns(1, 1, 5);  // and without the limit it works
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Cell(3000, 2), "keep      ");
}

}  // namespace
