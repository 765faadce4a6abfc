/*
 * Checks grouping, which folds a run of rows with equal keys into one row holding sums, and
 * merging, which combines the sorted tables named in a list table into one. The tests build tables
 * through the fixture, run the operation and read columns back as text joined with bars. Errors
 * are fetched apart from the data through TakeRunError. The failure cases compare file contents
 * taken before and after the call.
 */
#include <gtest/gtest.h>

#include "qdw/commands/GroupMerge.h"
#include "tests/qdw/commands/TableEditTest.h"

using namespace qdw;

namespace {

class GroupMergeTest : public qdwtest::TableEditTest {};

TEST_F(GroupMergeTest, RunsOfKeysBecomeTheirLastRowWithSums) {
  struct Case {
    std::vector<std::vector<std::string>> rows;
    int s1, s2, truncate;
    const char* keys;
    const char* sums;
    const char* notes;
  };
  // With truncate 0 the freed rows stay as blanks at the end, hence the last bar in A|B|; with 1
  // they are gone. Text that is no number adds nothing: q and 2.5 give 2.5.
  const Case cases[] = {
      {{{"A", "1", "x"}, {"A", "2", "y"}, {"B", "5", "z"}}, 2, 2, 0, "A|B|", "3|5|", "y|z|"},
      {{{"A", "1", "x"}, {"A", "2", "y"}, {"B", "5", "z"}}, 2, 2, 1, "A|B", "3|5", "y|z"},
      {{{"A", "1", "x"}, {"B", "2", "y"}, {"B", "5", "z"}}, 2, 2, 0, "A|B|", "1|7|", "x|z|"},
      {{{"A", "1", "x"}, {"A", "2", "y"}, {"B", "5", "z"}}, 1, 2, 0, "A|B|", "2|5|", "y|z|"},  // key among the sums
      {{{"A", "q", "x"}, {"A", "2.5", "y"}}, 2, 2, 0, "A|", "2.5|", "y|"},
  };
  for (const Case& c : cases) {
    Open({3, 5, 3}, c.rows);
    GroupRows(1, 1, static_cast<int32_t>(c.rows.size()), 3, 1, c.s1, c.s2, c.truncate);
    EXPECT_EQ(TakeRunError(), "");
    EXPECT_EQ(Column(1), c.keys) << c.keys;
    EXPECT_EQ(Column(2), c.sums) << c.keys;
    EXPECT_EQ(Column(3), c.notes) << c.keys;
  }
  Open({3, 5}, {{"A", "1"}, {"A", "1"}, {"B", "1"}, {"Z", "9"}});
  // The block is column 1 alone, so row 3 loses its key but keeps its 1 in column 2.
  GroupRows(1, 1, 3, 1, 1, 2, 2);  // rows after the block stay; freed rows blank only c1..c2
  EXPECT_EQ(Column(1), "A|B||Z");
  EXPECT_EQ(Column(2), "2|1|1|9");
  GroupRows(1, 1, 2, 2, 7, 0, 0);
  EXPECT_EQ(TakeRunError(), "Bad column: 7");
}

// A key is its whole cell: keys that differ only past the 150th character stay two rows,
// each with its own sum and its whole key.
TEST_F(GroupMergeTest, KeysThatDifferFarToTheRightStayApart) {
  const std::string one = std::string(160, 'A') + "1", two = std::string(160, 'A') + "2";
  Open({200, 6}, {{one, "5"}, {one, "7"}, {two, "100"}});
  EXPECT_EQ(Run("GROUP 1, 1, 3, 2, 1, 2, 2, 1"), "");
  EXPECT_EQ(Column(1), one + "|" + two);
  EXPECT_EQ(Column(2), "12|100");
}

TEST_F(GroupMergeTest, MergeInterleavesSortedTablesAndReplacesTheList) {
  Make("P", {2, 3}, {{"1", "p"}, {"3", "p"}, {"5", "p"}});
  Make("Q", {2, 3}, {{"2", "q"}, {"3", "q"}});
  Make("L", {8}, {{"P"}, {"Q"}});
  MergeTables("L", 1, 1, 2, 1);
  EXPECT_EQ(TakeRunError(), "");
  EXPECT_EQ(ColumnOf("L", 1), "1|2|3|3|5");
  // Both tables hold key 3: the row from P, listed first, comes before the one from Q.
  EXPECT_EQ(ColumnOf("L", 2), "p|q|p|q|p");
  // The result takes over the name L, so its format now has the two columns of P and Q.
  EXPECT_EQ(dir.read("L.FMT").substr(0, 6), "2\r\n3\r\n");

  Make("L", {8}, {{"P"}, {"Q"}});
  Make("R", {4}, {{"9"}});
  Make("L2", {8}, {{"P"}, {"R"}});
  const std::string list = dir.read("L2.BSF");
  MergeTables("L2", 1, 1, 2, 1);
  EXPECT_EQ(TakeRunError(), "Table format differs: \"R.BSF\"");
  EXPECT_EQ(dir.read("L2.BSF"), list);  // a failed merge keeps the list

  std::vector<std::vector<std::string>> eleven(11, {"P"});
  Make("L3", {8}, eleven);
  MergeTables("L3", 1, 1, 11, 1);
  EXPECT_EQ(TakeRunError(), "Too many entries:");
  EXPECT_EQ(ColumnOf("L3", 1), "P|P|P|P|P|P|P|P|P|P|P");

  // A merge that cannot be written leaves the list table as it was.
  std::vector<std::vector<std::string>> many(3000, {"7", "m"});
  // 3000 rows of 5 bytes need 15000 bytes, more than the 10000 allowed below, so the merged table
  // cannot be written.
  Make("M", {2, 3}, many);
  Make("L4", {8}, {{"M"}, {"P"}});
  const std::string before = dir.read("L4.BSF");
  WithFileLimit(10000, [] { MergeTables("L4", 1, 1, 2, 1); });
  EXPECT_NE(TakeRunError(), "");
  EXPECT_TRUE(dir.read("L4.BSF") == before);
  EXPECT_EQ(dir.read("L4.FMT"), "8\r\n");
}

TEST_F(GroupMergeTest, AFailedGroupLeavesTheTable) {
  std::vector<std::vector<std::string>> rows;
  // Halving i gives 1500 pairs of equal keys. Even grouped, 1500 rows of 12 bytes make 18000,
  // still above the limit of 10000.
  for (int i = 0; i < 3000; ++i) rows.push_back({std::to_string(i / 2), "1"});
  Open({6, 6}, rows);
  const std::string data = FileBytes();
  WithFileLimit(10000, [] { GroupRows(1, 1, 3000, 2, 1, 2, 2, 1); });
  EXPECT_NE(TakeRunError(), "");
  EXPECT_TRUE(FileBytes() == data);
  // The row count in memory must stay too, or it would no longer match the unchanged file.
  EXPECT_EQ(CurrentTable->rowCount, 3000);
}

}  // namespace
