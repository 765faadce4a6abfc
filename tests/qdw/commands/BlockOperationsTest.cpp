/*
 * Runs the block commands that total, count, test, number and calculate over cells, and checks the
 * cells and messages they leave. Open writes table B and makes it current; a command then works on
 * that table, called directly or as command text through Run and Eval. Results come back as return
 * values or are read from the table with Column and Cell, while TakeRunError gives the message.
 * Calls within a test share the table, so later expectations build on earlier writes. The last
 * test needs no table and compares CellNumber with strtod.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "qdw/commands/BlockOperations.h"
#include "qdw/commands/TableShape.h"
#include "tests/qdw/commands/BlockTableTest.h"
#include "tests/support/ToolRun.h"

using namespace qdw;

namespace {

class BlockOperationsTest : public qdwtest::BlockTableTest {};

TEST_F(BlockOperationsTest, SumTakesTheNumericCellsOnly) {
  Open({6, 3}, {{"1", "9"}, {" 2.5 ", ""}, {"abc", ""}, {"", ""}, {"-1e1", ""}});
  EXPECT_DOUBLE_EQ(SumBlockCells(1, 1, 4, 1), 3.5);
  // With both columns and row 5 the sum is 1 + 2.5 - 10 + 9 = 2.5: the exponent form -1e1 is a
  // number, while "abc" and the empty cells are passed over without an error.
  EXPECT_DOUBLE_EQ(SumBlockCells(1, 1, 5, 2), 2.5);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(SumBlockCells(0, 1, 4, 1), 0);
  EXPECT_EQ(TakeRunError(), "Bad block");
  // The end row lies before the start row; such a block is refused, not turned round.
  EXPECT_EQ(SumBlockCells(2, 1, 1, 1), 0);
  EXPECT_EQ(TakeRunError(), "Bad block");
}

TEST_F(BlockOperationsTest, CountTakesBlanksAsEmptyAndZeroAsFilled) {
  Open({4, 4}, {{"   ", "0"}, {"a", ""}});
  EXPECT_EQ(CountFilledCells(1, 1, 2, 2), 2);
  EXPECT_EQ(CountFilledCells(1, 1, 1, 1), 0);
}

// Rows the table had when the command began and no longer has: cut away under it.
TEST_F(BlockOperationsTest, ATableCutUnderTheReaderIsNamedWithTheCause) {
  Open({4}, {{"1"}, {"2"}});
  // The row count goes from 2 to 5 while the file keeps two rows, so the block 1..5 passes as part
  // of the table and the failure comes when row 3 is read.
  PretendMissingRows(3);
  const std::string said = "Read error: B.BSF (cut short by another program)";
  SumBlockCells(1, 1, 5, 1);
  EXPECT_EQ(TakeRunError(), said);
  CountFilledCells(1, 1, 5, 1);
  EXPECT_EQ(TakeRunError(), said);
  TestBlockColumn("1", 1, 1, 5, 1, 1);
  EXPECT_EQ(TakeRunError(), said);
  // Commands that read the block first: the read's cause stands, never an input/output
  // error said over it.
  TrimBlankRows(0, 1);
  EXPECT_EQ(TakeRunError(), said);
  TrimBlankRows(1, 0);
  EXPECT_EQ(TakeRunError(), said);
}

TEST_F(BlockOperationsTest, ColumnTests) {
  struct Case {
    const char* mode;
    std::vector<std::string> cells;
    double result;
  };
  // Text order (+ and -) allows equal neighbours. Numeric order (> and <) skips cells that are no
  // numbers, so "no", 1, "", 2 counts as rising. Modes 1 and 2 give the smallest and largest
  // number, and 0 when there is none; mode 3 gives the length of the longest text.
  const Case cases[] = {
      {"+", {"A", "B", "B", "C"}, 1},
      {"+", {"B", "A"}, 0},
      {"+", {"AB", "A"}, 0},
      {"-", {"C", "B", "B", "A"}, 1},
      {"-", {"A", "B"}, 0},
      {">", {"1", "2", "10"}, 1},
      {">", {"10", "9"}, 0},
      {">", {"no", "1", "", "2"}, 1},
      {"<", {"9", "7", "5"}, 1},
      {"<", {"5", "7"}, 0},
      {"1", {"5", "7", "9"}, 5},
      {"1", {"x", "7", "", "-2", "3"}, -2},
      {"2", {"-5", "-7"}, -5},
      {"2", {"5", "17", "9"}, 17},
      {"1", {"a", "b"}, 0},
      {"3", {"ab", "abcd", "a"}, 4},
  };
  for (const Case& c : cases) {
    // A test that read column 1 by mistake would show up, for instance as a maximum of 999 instead
    // of 17.
    std::vector<std::vector<std::string>> rows;
    // The tested column is the second; the first holds other values.
    for (const std::string& cell : c.cells) rows.push_back({"999", cell});
    Open({4, 6}, rows);
    EXPECT_EQ(TestBlockColumn(c.mode, 1, 1, static_cast<int>(c.cells.size()), 2, 2), c.result)
        << c.mode << " " << Column(2);
    EXPECT_EQ(TakeRunError(), "");
  }
  // An unknown mode also returns 1, the value of a passed order test, so the result has meaning
  // only together with the error text.
  EXPECT_EQ(TestBlockColumn("x", 1, 1, 1, 1, 1), 1);
  EXPECT_EQ(TakeRunError(), "Missing or wrong option: +-<>123");
}

TEST_F(BlockOperationsTest, ColumnTotalsGoBelowTheBlock) {
  Open({4, 4, 4}, {{"1", "2", "x"}, {"3", "a", "1.5"}, {"", "", "old"}});
  // The block reaches the table's last row, and the command adds no row to hold the totals.
  WriteColumnTotals(1, 1, 3, 2);
  EXPECT_EQ(TakeRunError(), "No row below the block for the totals");
  EXPECT_EQ(Column(1), "1|3|");
  // Row 3 takes 1+3, 2 and 1.5: texts in the block count nothing, and the old content of the total
  // row is overwritten.
  WriteColumnTotals(1, 1, 2, 3);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(1), "1|3|4");
  EXPECT_EQ(Column(2), "2|a|2");
  EXPECT_EQ(Column(3), "x|1.5|1.5");
}

TEST_F(BlockOperationsTest, RowTotalsGoIntoTheTargetColumn) {
  Open({4, 4, 6}, {{"1", "2", ""}, {"3", "b", "x"}});
  // The target column is checked before anything is written: one inside the block would overwrite
  // its own operands.
  WriteRowTotals(1, 1, 2, 2, 2);
  EXPECT_EQ(TakeRunError(), "Target column lies inside the block");
  WriteRowTotals(1, 1, 2, 2, 4);
  EXPECT_EQ(TakeRunError(), "Column out of range");
  WriteRowTotals(1, 1, 2, 2, 3);
  EXPECT_EQ(Column(3), "3|3");
}

// Totals past the double's range are refused, never written into a cell as INF.
TEST_F(BlockOperationsTest, TotalsOutOfRangeAreRefused) {
  Open({8, 8, 8}, {{"1E308", "1E308", "old"}, {"1E308", "1", "old"}, {"", "", ""}});
  EXPECT_EQ(Run("COLUMNOPS (1, 1, 2, 7, 1, 2)"), "Number overflow");
  EXPECT_EQ(Column(1), "1E308|1E308|");
  // Row 2 alone would fit, as 1E308+1 is in range, yet its "old" stays too once row 1 has
  // overflowed.
  EXPECT_EQ(Run("COLUMNOPS (3, 1, 2, 8, 1, 2)"), "Number overflow");
  EXPECT_EQ(Column(3), "old|old|");
  EXPECT_EQ(Eval("SUM(1, 1, 2, 1)"), "error: Number overflow");
}

// Thousands of two-decimal amounts total as their decimals add up (sqlite3 adds the same
// amounts as whole cents), in the column totals, the group sums and SUM.
TEST_F(BlockOperationsTest, TotalsOfDecimalAmountsAreTheDecimalSum) {
  std::vector<std::vector<std::string>> rows;
  std::string sql = "CREATE TABLE t(k TEXT, cents INTEGER); BEGIN;";
  uint64_t seed = 12345;
  for (int r = 0; r < 5000; ++r) {
    // The unsigned product wraps modulo 2^64, so the fixed seed gives the same amounts on each
    // run.
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const uint64_t cents = (seed >> 20) % 1000000;  // up to 9999.99
    char amount[32];
    std::snprintf(amount, sizeof amount, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
                  static_cast<unsigned long long>(cents % 100));
    const std::string key = r < 2500 ? "A" : "B";
    rows.push_back({key, amount});
    sql += "INSERT INTO t VALUES('" + key + "'," + std::to_string(cents) + ");";
  }
  // The empty row 5001 is where the column total goes; without it the command would find no row
  // below the block.
  rows.push_back({"", ""});
  sql += "COMMIT; SELECT sum(cents) FROM t; SELECT sum(cents) FROM t GROUP BY k ORDER BY k;";
  dir.write("sums.sql", sql);
  // Whole cents as the cells write decimals: no trailing zeros, no lone point.
  std::vector<std::string> expected;
  std::string out = testsupport::ToolOutput("sqlite3 :memory: < '" + dir.file("sums.sql") + "'");
  for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
    std::string cents = out.substr(at, end - at);
    // The point goes before the last two digits: 12350 becomes 123.50 and then 123.5, 12300
    // becomes 123. and then 123. Sums this large have more than two digits.
    std::string text = cents.substr(0, cents.size() - 2) + "." + cents.substr(cents.size() - 2);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    expected.push_back(text);
  }
  // One line for the grand total, then one for A and one for B, in the order the checks below use.
  ASSERT_EQ(expected.size(), 3u) << out;
  Open({2, 14}, rows);
  EXPECT_EQ(Run("COLUMNOPS (2, 1, 5000, 7)"), "");
  EXPECT_EQ(TrimBlanks(Cell(5001, 2)), expected[0]);
  EXPECT_EQ(Eval("SUM(1, 2, 5000, 2)"), expected[0]);
  // Grouping comes last because it puts the group sums into rows 1 and 2 of the block that the two
  // totals above are taken from.
  EXPECT_EQ(Run("GROUP (1, 1, 5000, 2, 1, 2, 2)"), "");
  EXPECT_EQ(TrimBlanks(Cell(1, 2)), expected[1]);
  EXPECT_EQ(TrimBlanks(Cell(2, 2)), expected[2]);
}

TEST_F(BlockOperationsTest, GroupSubtotals) {
  Open({3, 4}, {{"A", "1"}, {"A", "2"}, {"A", "0"}, {"B", "4"}, {"B", "0"}, {"C", "5"}, {"", ""}});
  // A gets 1+2=3 in row 3 and B gets 4 in row 5. The grand total is 3+4=7, without C's 5, since
  // that single row has no rows above it to sum.
  WriteGroupSubtotals(1, 6, 1, 2, 2);
  EXPECT_EQ(TakeRunError(), "");
  // Each group's last row is its total row and takes the sum of the rows above it; a
  // group of one row is a total row of nothing and stays; the grand total of the groups
  // goes below the block.
  EXPECT_EQ(Column(2), "1|2|3|4|4|5|7");
}

TEST_F(BlockOperationsTest, NumberingUpAndDown) {
  Open({3}, {{""}, {""}, {""}, {""}, {""}, {""}, {""}, {"x"}});
  // Counting down ends at 1 in the last row, so rows 5..7 get 3, 2, 1.
  NumberBlockRows('-', 1, 5, 7);
  NumberBlockRows('+', 1, 1, 2);
  EXPECT_EQ(Column(1), "1|2|||3|2|1|x");
  NumberBlockRows('+', 1, 7, 9);
  EXPECT_EQ(TakeRunError(), "Bad block");
}

TEST_F(BlockOperationsTest, ColumnArithmeticLeavesFailingRows) {
  Open({4, 4, 6}, {{"10", "4", "old"}, {"a", "4", "keep"}, {"1", "0", "keep"}, {"7", "2", ""}});
  ColumnArithmetic('-', 1, 2, 3, 1, 4);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(3), "6|keep|1|5");
  // Works on the results of the subtraction: 10/4 and 7/2 replace them, while 1/0 leaves the
  // earlier 1 in row 3. A row that fails raises no error for the command.
  ColumnArithmetic('/', 1, 2, 3, 1, 4);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(3), "2.5|keep|1|3.5");
  ColumnArithmetic('*', 1, 2, 4, 1, 4);
  EXPECT_EQ(TakeRunError(), "Bad block");
}

TEST_F(BlockOperationsTest, RowArithmeticReadsOperandsBeforeWriting) {
  Open({4, 4, 4}, {{"1", "2", "x"}, {"10", "20", "30"}});
  // Row 1 is both an operand and the target. Its "x" plus 30 gives 30, whereas ColumnArithmetic
  // leaves the target alone when an operand is text.
  RowArithmetic('+', 1, 2, 1, 1, 3);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(Column(1), "11|10");
  EXPECT_EQ(Column(2), "22|20");
  EXPECT_EQ(Column(3), "30|30");  // x counts 0
  RowArithmetic('+', 1, 3, 1, 1, 3);
  EXPECT_EQ(TakeRunError(), "Bad block");
}

}  // namespace

namespace {

TEST(CellNumberTest, SameValueAsTheFullConversion) {
  const char* texts[] = {"12.50", "-0.5", "+3", ".25", "-.5", "1234567890.12345", "12345678901234567", "1e3",
                         "0.1", "  7  ", "999999999999999", "0.000000000000001"};
  for (const char* t : texts) {
    double x = 0;
    ASSERT_TRUE(CellNumber(t, x)) << t;
    EXPECT_EQ(x, std::strtod(t, nullptr)) << t;
  }
  for (const char* t : {"", "-", ".", "1.2.3", "1,5", "1 2", "abc", "--1"}) {
    // Starting from 1 shows that a refused text sets the result to 0 and does not leave the old
    // value.
    double x = 1;
    EXPECT_FALSE(CellNumber(t, x)) << t;
    EXPECT_EQ(x, 0) << t;
  }
  // A fixed seed makes a failing text come up again on the next run. The values lie between -5e7
  // and 5e7 with 0 to 7 decimals, and must equal strtod exactly, not nearly.
  std::mt19937_64 rng(5);
  char buf[40];
  for (int i = 0; i < 100000; ++i) {
    const int decimals = static_cast<int>(rng() % 8);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(rng() % 100000000000ull) / 1000.0 - 5e7);
    double x = 0;
    ASSERT_TRUE(CellNumber(buf, x)) << buf;
    ASSERT_EQ(x, std::strtod(buf, nullptr)) << buf;
  }
}

}  // namespace
