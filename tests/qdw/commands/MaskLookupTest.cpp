#include <gtest/gtest.h>

#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/Explode.h"
#include "qdw/commands/Lookups.h"
#include "qdw/commands/MaskSelect.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class MaskLookupTest : public qdwtest::TableEditTest {};

TEST_F(MaskLookupTest, MaskRowsSelectRows) {
  struct Case {
    std::vector<std::string> mask;  // columns 1 and 2 of the mask row 1
    int invert, type;
    const char* selected;           // column 1 of the output
  };
  const std::vector<std::vector<std::string>> rows = {
      {"ABC", "10"}, {"AXC", "9"}, {"ABD", ""}, {"xaby", "12"}};
  const Case cases[] = {
      {{">=10", ""}, 0, kMaskAnd, ">=10"},  // a letter cell fails every comparison
      {{"", ">=10"}, 0, kMaskAnd, "|ABC|xaby"},
      {{"A@C", ""}, 0, kMaskAnd, "A@C|ABC|AXC"},
      {{"ab", ""}, 0, kMaskAnd, "ab|ABC|ABD|xaby"},
      {{"ab", "<10"}, 0, kMaskAnd, "ab"},
      {{"ab", "<10"}, 0, kMaskOr, "ab|ABC|AXC|ABD|xaby"},
      {{"A@C", ""}, 1, kMaskAnd, "A@C|ABD|xaby"},
      {{"", "==3"}, 0, kMaskAnd, "|ABC|AXC|ABD|xaby"},  // no condition at all
      {{"", ">x"}, 0, kMaskAnd, "|ABC|AXC|ABD|xaby"},   // not a number: ignored
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> all = {c.mask};
    all.insert(all.end(), rows.begin(), rows.end());
    Open({4, 4}, all);
    SelectByMask("OUT.BSF", c.invert, 0, c.type, 1);
    EXPECT_EQ(TakeRunError(), "");
    EXPECT_EQ(ColumnOf("OUT", 1), c.selected) << c.mask[0] << c.mask[1];
  }
  Open({4, 4}, {{"A", ""}, {"", ">5"}, {"AB", "9"}, {"AB", "1"}, {"C", "9"}});
  SelectByMask("OUT.BSF", 0, 1, kMaskAnd, 1);
  EXPECT_EQ(ColumnOf("OUT", 1), "A||AB");
  SelectByMask("OUT.BSF", 0, 1, kMaskAnd, 5);
  EXPECT_EQ(TakeRunError(), "Bad row number 2 mask");
}

TEST_F(MaskLookupTest, ExtractPlacesColumnsByTheMapRow) {
  Open({3, 5}, {{"2", "1"}, {"a", "bbbbb"}, {"c", "d"}});
  ExtractColumns("X.BSF", 0, 1);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(ColumnOf("X", 1), "1|bbbbb|d");
  EXPECT_EQ(ColumnOf("X", 2), "2|a|c");
  EXPECT_EQ(dir.read("X.FMT").substr(0, 6), "5\r\n3\r\n");
  ExtractColumns("X.BSF", 0, 1);  // an existing output grows
  EXPECT_EQ(ColumnOf("X", 2), "2|a|c|2|a|c");

  ExtractColumns("B.BSF", 0, 1);  // into the current table itself: its rows once more
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(1), "2|a|c|1|bbb|d");

  const std::string before = dir.read("X.BSF");
  WithFileLimit(static_cast<rlim_t>(before.size()), [] { ExtractColumns("X.BSF", 0, 1); });
  EXPECT_NE(TakeRunError(), "");
  EXPECT_EQ(dir.read("X.BSF"), before);
}

TEST_F(MaskLookupTest, LookupsBringValuesFromTheOtherTable) {
  Make("O", {4, 4}, {{"a", "1"}, {"b", "2"}, {"zz", "9"}});
  Open({4, 4}, {{"A", ""}, {"B", ""}, {"C", ""}});
  LookupFromTable("O", 1, 2, 2, 1, 2, 1, 0, 0, 0, 0);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(2), "1|2|");
  LookupFromTable("O", 1, 2, 2, 1, 2, 1, 0, 10, 1, 0);  // rows whose key differs from a
  EXPECT_EQ(Column(2), "1|1|1");

  Open({4, 4}, {{"A", "1"}, {"C", "1"}});
  Make("O", {4, 4}, {{"C", "2"}, {"B", "5"}, {"D", "7"}, {"B", "1"}});
  LookupFromTable("O", 1, 2, 2, 1, 2, 1, 0, 100, 0, 0);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(1), "A|B|C|D");
  EXPECT_EQ(Column(2), "1|6|3|7");
  LookupFromTable("O", 1, 2, 2, 1, 2, 1, 0, 5, 0, 0);
  EXPECT_EQ(TakeRunError(), "Unknown lookup operation: 5");
  LookupFromTable("NONE", 1, 2, 2, 1, 2, 1, 0, 0, 0, 0);
  EXPECT_EQ(TakeRunError(), "Cannot open the file: \"NONE.BSF\"");

  Make("R", {4, 4}, {{"2", "x"}, {"0", "y"}, {"9", "z"}});
  LookupFromTable("R", 1, 2, 2, 1, 2, 1, 0, 1, 0, 0);
  EXPECT_EQ(Column(2), "1|x|3|7");

  Make("S", {4, 4}, {{"C", "s"}, {"Q", "t"}});
  LookupFromTable("S", 1, 2, 2, 1, 2, 1, 0, 200, 0, 0);
  EXPECT_EQ(Column(2), "1|x|s|7");
  EXPECT_EQ(CurrentTable->rowCount, 4);
}

// The found rows are written back a block at a time: rows at both ends of a block and of
// the range change, every other byte of the file stays, rows outside the range included.
TEST_F(MaskLookupTest, ASortedLookupChangesOnlyTheRowsItFindsAcrossBlocks) {
  const int rows = 4000;
  const std::vector<int> widths = {6, 6, 200};  // 212 bytes: 1,226 rows to a block
  std::vector<std::vector<std::string>> cells;
  for (int r = 1; r <= rows; ++r) {
    char key[8];
    std::snprintf(key, sizeof key, "k%04d", r);
    cells.push_back({key, "old", "row " + std::to_string(r) + std::string(static_cast<size_t>(r % 150), '.')});
  }
  Open(widths, cells);
  std::vector<std::vector<std::string>> other;
  for (int r : {1226, 1, 1227, 2452, 2453, 3999, 4000, 1225, 2, 3000, 3001})
    other.push_back({cells[static_cast<size_t>(r - 1)][0], "n" + std::to_string(r)});
  other.push_back({"k9999", "none"});
  Make("O", {6, 6}, other);

  EXPECT_EQ(Run("LOOKUP O(1, 2, 2, 1, 2, 2, 3999, 3)"), "");
  for (const auto& o : other) {
    const int r = std::atoi(o[0].c_str() + 1);
    if (r >= 2 && r <= 3999) cells[static_cast<size_t>(r - 1)][1] = o[1];
  }
  std::string expected(212, ' ');
  for (const auto& row : cells)
    for (size_t c = 0; c < row.size(); ++c) {
      std::string cell = row[c];
      cell.resize(static_cast<size_t>(widths[c]), ' ');
      expected += cell;
    }
  EXPECT_EQ(FileBytes(), expected);
}

// A key the other table holds twice: as with one scan per other row, the last row's
// values are the ones that stay, whatever order the keys come in.
TEST_F(MaskLookupTest, NestedLookupLetsTheLastOfDuplicateKeysWin) {
  Make("O", {4, 4, 4}, {{"b", "1", "p"}, {"a", "2", "q"}, {"B", "3", "r"}, {"a", "4", ""}, {"c", "5", "s"}});
  Open({4, 4, 4}, {{"A", "", "-"}, {"B", "", "-"}, {"D", "", "-"}, {"a", "", "-"}});
  EXPECT_EQ(Run("LOOKUP O(1, 2, 3, 1, 2, 1, 4, 0)"), "");
  EXPECT_EQ(Column(2), "4|3||4");
  EXPECT_EQ(Column(3), "|r|-|");
}

TEST_F(MaskLookupTest, LookupByDateTakesTheRowValidAtTheReferenceDate) {
  // Prices: key, price, valid from, valid to.
  Make("PR", {4, 6, 10, 10}, {{"A", "1.5", "01.01.2020", "31.12.2020"},
                              {"A", "2.5", "01.01.2021", "31.12.2021"},
                              {"B", "9", "bad", "31.12.2021"}});
  Open({4, 6, 10}, {{"A", "", "15.06.2021"}, {"B", "", ""}});
  LookupFromTable("PR", 1, 2, 3, 1, 2, 1, 0, 110, 0, 0);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(2), "2.5|");
  EXPECT_EQ(Column(3), "31.12.2021|");
  LookupFromTable("PR", 1, 2, 4, 1, 2, 1, 0, 110, 0, 0);
  EXPECT_EQ(TakeRunError(), "Target column after the last column PR.BSF");
}

TEST_F(MaskLookupTest, PostingAddsDebitsAndCreditsAndBalances) {
  // Postings: debit account, credit account, amount.
  Make("P", {4, 4, 6}, {{"A", "B", "5"}, {"A", "C", "2"}});
  Open({4, 8, 8, 8, 8, 8, 8}, {{"B", "", ""}});
  LookupFromTable("P", 1, 3, 3, 1, 2, 1, 0, 101, 0, 0);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(1), "A|B|C");
  EXPECT_EQ(TrimBlanks(Cell(1, 2)), "7.0000");
  EXPECT_EQ(TrimBlanks(Cell(2, 3)), "5.0000");
  EXPECT_EQ(TrimBlanks(Cell(3, 2)), "0.0000");

  char record[kRecordBufferSize];
  Open({6, 6, 6, 6, 6, 6}, {{"5", "8", "", "", "", ""}});
  ReadTableRecord(*CurrentTable, 1, record);
  BalanceRow(*CurrentTable, record, 1, 1, false, false, 5, nullptr);
  EXPECT_EQ(TrimBlanks(GetRecordField(*CurrentTable, record, 1)), "0");
  EXPECT_EQ(TrimBlanks(GetRecordField(*CurrentTable, record, 2)), "3");
  EXPECT_EQ(TrimBlanks(GetRecordField(*CurrentTable, record, 6)), "3");
}

class ExplodeTest : public qdwtest::TableEditTest {
 protected:
  void SetUp() override {
    TableEditTest::SetUp();
    Make("OUT", {4, 4, 4, 6, 6, 6}, {{"hdr"}, {"hdr"}});
  }
};

TEST_F(ExplodeTest, ItemsExpandLevelByLevel) {
  Make("BOM", {4, 4, 4, 2}, {{"P", "A", "3", ""}, {"", "B", "1", "1"}, {"B", "C", "4", ""}});
  Open({4, 4, 4, 4}, {{"h"}, {"h"}, {"r1", "P", "2"}, {"r2", "P", "0"}, {"r3", "Q", "5"}});
  ExplodeOrders("BOM.BSF", "OUT.BSF");
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(ColumnOf("OUT", 1), "hdr|hdr|P||B");
  EXPECT_EQ(ColumnOf("OUT", 2), "||A|B|C");
  EXPECT_EQ(ColumnOf("OUT", 4), "||2|*2|2");
  EXPECT_EQ(ColumnOf("OUT", 5), "||6|*2|8");
  EXPECT_EQ(ColumnOf("OUT", 6), "||r1||r1");
  EXPECT_EQ(CurrentTable->dataFileName, "B.BSF");
}

// The rows an explosion appends get their totals whatever the output held before: a new
// table's one blank row, or a header row of its own.
TEST_F(ExplodeTest, EveryAppendedRowGetsItsTotalWhateverTheOutputHeld) {
  Make("BOM", {4, 4, 4, 2}, {{"P", "A", "3", ""}, {"", "B", "1", "1"}, {"B", "C", "4", ""}});
  Open({4, 4, 4, 4}, {{"h"}, {"h"}, {"ref1", "P", "2"}});
  ASSERT_EQ(Run("CREATE NEW(8,8,8,8,8,8)"), "");
  EXPECT_EQ(Run("EXPLODE BOM NEW"), "");
  EXPECT_EQ(ColumnOf("NEW", 2), "|A|B|C");
  EXPECT_EQ(ColumnOf("NEW", 4), "|2|*2|2");
  EXPECT_EQ(ColumnOf("NEW", 5), "|6|*2|8");
  Make("HEAD", {8, 8, 8, 8, 8, 8}, {{"item", "part", "3", "4", "total", "ref"}});
  EXPECT_EQ(Run("EXPLODE BOM HEAD"), "");
  EXPECT_EQ(ColumnOf("HEAD", 5), "total|6|*2|8");
}

// The star of an expanded row stays in front of its quantity, which gives way to the
// column as any computed number does, rounded rather than cut.
TEST_F(ExplodeTest, AnExpandedQuantityIsRoundedBehindItsStar) {
  Make("BOM", {4, 4, 4, 2}, {{"P", "B", "0.33", "1"}, {"B", "C", "4", ""}});
  Open({4, 4, 4, 4}, {{"h"}, {"h"}, {"r1", "P", "0.33"}});
  ExplodeOrders("BOM.BSF", "OUT.BSF");
  TakeRunError();
  EXPECT_EQ(ColumnOf("OUT", 5).substr(0, 9), "||*0.109|") << ColumnOf("OUT", 5);
}

TEST_F(ExplodeTest, OnlyTheOrderLoopReportsToTheWindow) {
  static std::vector<std::string> shown;
  shown.clear();
  Hooks().ReportWindowCaption = [](const std::string& text) { shown.push_back("caption " + text); };
  Hooks().ReportWindowProgressMain = [](int percent) { shown.push_back("progress " + std::to_string(percent)); };
  Make("BOM", {4, 4, 4, 2}, {{"P", "A", "3", ""}, {"", "B", "1", "1"}, {"B", "C", "4", ""}});
  std::vector<std::vector<std::string>> orders{{"h"}, {"h"}};
  for (int i = 3; i <= 20; ++i) orders.push_back({"r" + std::to_string(i), "P", "1"});
  Open({4, 4, 4, 4}, orders);
  ExplodeOrders("BOM.BSF", "OUT.BSF");
  EXPECT_EQ(TakeRunError(), "");
  // Rows 10 and 20 of the orders, then the closing multiplication's own walk.
  EXPECT_EQ(shown, (std::vector<std::string>{"progress 50", "progress 100", "progress 0"}));
  // The window's own hooks are back afterwards.
  ReportWindowCaption("after");
  EXPECT_EQ(shown.back(), "caption after");
}

TEST_F(ExplodeTest, ACycleStopsAtTheDepthLimit) {
  Make("BOM", {4, 4, 4, 2}, {{"P", "Q", "1", "1"}, {"Q", "P", "1", "1"}});
  Open({4, 4, 4, 4}, {{"h"}, {"h"}, {"r1", "P", "1"}});
  ExplodeOrders("BOM.BSF", "OUT.BSF");
  EXPECT_EQ(TakeRunError(), "Bill of materials nested deeper than 64 levels: P");
  AbortFlag = 1;  // and the stop button ends it at once
  ExplodeOrders("BOM.BSF", "OUT.BSF");
  AbortFlag = 0;
  EXPECT_EQ(TakeRunError(), "");
}

}  // namespace
