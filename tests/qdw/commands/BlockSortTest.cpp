/*
 * Sorts blocks of table rows and checks the order, what stays in place, and that refused, failed
 * or aborted sorts leave the file's bytes unchanged. The small tests fill table B through Open,
 * call SortBlock with the block's corners and up to three key columns, and read the cells or the
 * raw file back. The large ones check progress reports and a million rows written straight to
 * disk. AbortFlag and the progress hook are global, so they have to be reset after use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "qdw/commands/BlockSort.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

class BlockSortTest : public qdwtest::BlockTableTest {
 protected:
  void TearDown() override {
    // The abort test sets this global flag; left set, it could stop the sorts of later tests in
    // the same process.
    AbortFlag = 0;
    qdwtest::BlockTableTest::TearDown();
  }
};

TEST_F(BlockSortTest, Orders) {
  struct Case {
    char order;
    std::vector<std::string> keys;
    const char* sorted;
  };
  // The keys are chosen so that the kinds of order differ: 9, 10, 100 as numbers is 10, 100, 9 as
  // text, and 1.2.2000 stands before 2.1.2001 but after 31.12.1999 only as a date. In '<' the text
  // "x" goes behind the numbers.
  const Case cases[] = {
      {'+', {"B", "A", "C"}, "A|B|C"},
      {'-', {"B", "A", "C"}, "C|B|A"},
      {'>', {"10", "9", "100"}, "9|10|100"},
      {'+', {"10", "9", "100"}, "10|100|9"},
      {'<', {"10", "x", "100"}, "100|10|x"},
      {'/', {"2.1.2001", "1.2.2000", "31.12.1999"}, "31.12.1999|1.2.2000|2.1.2001"},
      {'\\', {"2.1.2001", "1.2.2000", "31.12.1999"}, "2.1.2001|1.2.2000|31.12.1999"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& k : c.keys) rows.push_back({k});
    Open({10}, rows);
    SortBlock(c.order, 1, 1, static_cast<int>(c.keys.size()), 1, 1);
    EXPECT_EQ(TakeRunError(), "");
    EXPECT_EQ(Column(1), c.sorted) << c.order;
  }
}

TEST_F(BlockSortTest, OnlyTheBlockColumnsMove) {
  Open({2, 2, 2, 2}, {{"r1", "b", "1", "x"}, {"r2", "a", "2", "y"}, {"r3", "a", "1", "z"}, {"r4", "0", "0", "w"}});
  // Rows 1..3 of columns 2 and 3 are sorted on column 2, then 3: (b,1), (a,2), (a,1) become (a,1),
  // (a,2), (b,1). Row 4 has the lowest key and would come first if it were taken in.
  SortBlock('+', 1, 2, 3, 3, 2, 3);
  EXPECT_EQ(Column(1), "r1|r2|r3|r4");
  EXPECT_EQ(Column(2), "a|a|b|0");
  EXPECT_EQ(Column(3), "1|2|1|0");
  EXPECT_EQ(Column(4), "x|y|z|w");
}

TEST_F(BlockSortTest, RefusedArguments) {
  Open({4, 4}, {{"b", "1"}, {"a", "2"}});
  const std::string before = FileBytes();
  struct Case {
    char order;
    int c1, c2, key1, key2, key3;
    const char* error;
  };
  // Key columns are counted from the table's first column, not the block's: key 1 is outside a
  // block of column 2 alone. For the one-key orders a third key is refused even when the second is
  // 0.
  const Case cases[] = {
      {'x', 1, 2, 1, 0, 0, "Bad sort order character: x"},
      {'/', 1, 2, 1, 2, 0, "This sort order takes one key column"},
      {'>', 1, 2, 1, 0, 2, "This sort order takes one key column"},
      {'+', 1, 2, 0, 0, 0, "Key column outside the block"},
      {'+', 2, 2, 1, 0, 0, "Key column outside the block"},
      {'+', 1, 1, 1, 2, 0, "Key column outside the block"},
      {'+', 1, 3, 1, 0, 0, "Bad block"},
  };
  for (const Case& c : cases) {
    SortBlock(c.order, 1, c.c1, 2, c.c2, c.key1, c.key2, c.key3);
    EXPECT_EQ(TakeRunError(), c.error) << c.order << c.key1 << c.key2;
  }
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(BlockSortTest, FailedTransfersLeaveTheTableAsItWas) {
  Open({4}, {{"c"}, {"b"}, {"a"}});
  const std::string before = FileBytes();
  // The row count becomes 5 over a file of three rows, so the sort fails while reading, before it
  // has put any row back.
  PretendMissingRows(2);
  SortBlock('+', 1, 1, 5, 1, 1);
  EXPECT_EQ(TakeRunError(), "Read error: B.BSF (cut short by another program)");
  SortBlock('\0', 1, 1, 3, 1, 1);  // no order given: the option is missing, no character shown
  EXPECT_EQ(TakeRunError(), "Missing or wrong option: + - > < / \\");
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(BlockSortTest, AbortLeavesTheRowsAsTheyWere) {
  std::vector<std::vector<std::string>> rows;
  // 7919 and 5000 have no common factor, so the keys are 0..4999, each once and out of order; a
  // sort that wrote rows would change the bytes.
  for (int i = 0; i < 5000; ++i) rows.push_back({std::to_string((i * 7919) % 5000)});
  Open({5}, rows);
  const std::string before = FileBytes();
  AbortFlag = 1;
  SortBlock('>', 1, 1, 5000, 1, 1);
  EXPECT_EQ(TakeRunError(), "stopped by the user");
  EXPECT_EQ(FileBytes(), before);
}

// A long sort tells the window its progress once per percent, not at every 100th step:
// each report repaints and takes the window's events.
TEST_F(BlockSortTest, ProgressIsReportedOncePerPercent) {
  // The lambda captures nothing and can reach the list only because it is static; being static, it
  // must be emptied first.
  static std::vector<int> reported;
  reported.clear();
  Hooks().ReportWindowProgressMain = [](int percent) { reported.push_back(percent); };
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 100000; ++i) rows.push_back({std::to_string((i * 7919) % 100000)});
  Open({6}, rows);
  // An ASSERT here would leave the test on failure with the hook still installed.
  EXPECT_EQ(Run("BSORT(1, 1, 100000, 1, 1) >"), "");
  Hooks().ReportWindowProgressMain = nullptr;
  EXPECT_EQ(TrimBlanks(Cell(1, 1)) + "|" + TrimBlanks(Cell(100000, 1)), "0|99999");
  // The sort's 0..100 and the few reports of reading and writing the rows.
  EXPECT_GE(reported.size(), 50u);
  // A report at every 100th of 100000 rows would give 1000 for a single pass, far over this limit.
  EXPECT_LE(reported.size(), 120u);
}

// A million rows on three keys: few distinct values (long runs of equal keys) and an
// already ordered part, the inputs that make a quicksort deepen. Every row must come out
// once, in order.
TEST_F(BlockSortTest, MillionRowsOnThreeKeys) {
  constexpr int kRows = 1000000;
  // Rows are 2+2+3+7 = 14 bytes. The file begins with one record of blanks, so row i starts at
  // byte i * 14.
  std::string fmt = "2\r\n2\r\n3\r\n7\r\n", bsf(14, ' ');
  bsf.reserve(static_cast<size_t>(kRows + 1) * 14);
  char rec[32];
  uint32_t seed = 12345;
  for (int i = 0; i < kRows; ++i) {
    seed = seed * 1103515245u + 12345u;
    // The first half has at most 5 * 50 = 250 different keys for 500000 rows. The 9 puts the
    // second half behind it.
    const int a = i < kRows / 2 ? static_cast<int>((seed >> 16) % 5) : 9;  // second half: one key
    const int b = static_cast<int>((seed >> 8) % 50);
    std::snprintf(rec, sizeof rec, "%-2d%-2d%-3d%07d", a, b, i < kRows / 2 ? 0 : (kRows - i) % 1000, i);
    bsf.append(rec, 14);
  }
  dir.write("M.FMT", fmt);
  dir.write("M.BSF", bsf);
  ASSERT_EQ(Run("OPEN M"), "");
  SortBlock('+', 1, 1, kRows, 4, 1, 2, 3);
  ASSERT_EQ(TakeRunError(), "");
  const std::string after = dir.read("M.BSF");
  ASSERT_EQ(after.size(), bsf.size());
  std::vector<bool> seen(kRows, false);
  for (int i = 1; i <= kRows; ++i) {
    const std::string_view r(after.data() + static_cast<size_t>(i) * 14, 14);
    if (i > 1) {
      const std::string_view p(after.data() + static_cast<size_t>(i - 1) * 14, 14);
      // The first 7 bytes hold the three keys at fixed widths, so one comparison of them checks
      // all three in order.
      ASSERT_LE(p.substr(0, 7), r.substr(0, 7)) << i;
    }
    const int id = std::stoi(std::string(r.substr(7)));
    // The last column holds the number the row was written with. No number twice among a million
    // rows means that none was lost either.
    ASSERT_FALSE(seen[static_cast<size_t>(id)]) << id;
    seen[static_cast<size_t>(id)] = true;
  }
}

}  // namespace
