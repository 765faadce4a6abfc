/*
 * Checks the operations that reshape a base: adding and deleting rows, changing columns, copying
 * and sorting blocks, renaming and creating bases. A test usually makes a small base current with
 * MakeCurrent, runs an operation on it and compares the outcome through ReadRows or the raw bytes
 * of the .BSF and .FMT files. Rows and columns count from 1. Refusals are read from CurrentError,
 * so the error state is cleared between two expected errors; otherwise a stale error could satisfy
 * the second check.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <random>

#include "kv/language/bases/KvBlockPro.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "platform/Paths.h"
#include "tests/kv/language/BaseFixture.h"

using namespace kv;
using kvtest::BaseTest;
using kvtest::Rows;

namespace {

std::vector<int> ColumnWidthsOf(const BaseFileObj& b) {
  std::vector<int> w;
  // Column numbers start at 1 and index format->columns directly, so entry 0 is left out of the
  // widths.
  for (int32_t c = 1; c <= BaseColumnCount(b); ++c) w.push_back(b.format->columns[static_cast<size_t>(c)].width);
  return w;
}

}  // namespace

TEST_F(BaseTest, AppendAndTruncateRows) {
  MakeCurrent("T", {3}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
  AppendBaseRows(CurrentBase, 3);
  EXPECT_EQ(CurrentBase->rowCount, 8);
  EXPECT_EQ(ReadRows("T"), (Rows{{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {""}, {""}, {""}}));
  AppendBaseRows(CurrentBase, -6);
  EXPECT_EQ(CurrentBase->rowCount, 2);
  // Two rows are left (5 + 3 - 6), so taking two more would empty the base. That is refused and
  // the count stays at 2.
  AppendBaseRows(CurrentBase, -2);
  EXPECT_EQ(CurrentError.text, Error(72));
  EXPECT_EQ(CurrentBase->rowCount, 2);
  kvtest::ClearErrorState();
  AppendBaseRows(CurrentBase, -5);
  EXPECT_EQ(CurrentError.text, Error(72));
}

TEST_F(BaseTest, InsertAndDeleteRows) {
  MakeCurrent("T", {3, 2}, {{"A", "a"}, {"B", "b"}, {"C", "c"}});
  InsertBaseRows(2, 2);
  EXPECT_EQ(ReadRows("T"), (Rows{{"A", "a"}, {"", ""}, {"", ""}, {"B", "b"}, {"C", "c"}}));
  DeleteBaseRows(2, 2);
  EXPECT_EQ(ReadRows("T"), (Rows{{"A", "a"}, {"B", "b"}, {"C", "c"}}));
  // Row 4 is one past the last of three rows, the furthest insert position accepted; it acts as an
  // append.
  InsertBaseRows(4, 1);
  EXPECT_EQ(CurrentBase->rowCount, 4);
  // Five rows are asked for from row 3 on, but only rows 3 and 4 exist. The count is cut to what
  // is there.
  DeleteBaseRows(3, 5);
  EXPECT_EQ(ReadRows("T"), (Rows{{"A", "a"}, {"B", "b"}}));
  DeleteBaseRows(1, 2);
  EXPECT_EQ(CurrentError.text, Error(72));
  EXPECT_EQ(CurrentBase->rowCount, 2);
  kvtest::ClearErrorState();
  // With two rows left, position 4 would leave a gap after row 3, so it is refused.
  InsertBaseRows(4, 1);
  EXPECT_EQ(CurrentError.text, Error(72));
}

TEST_F(BaseTest, RowMovesCrossManyBlocks) {
  Rows rows;
  for (int i = 1; i <= 1000; ++i) rows.push_back({std::to_string(i)});
  MakeCurrent("T", {500}, rows);  // 130 records a block
  // The 1000 rows fill about eight blocks of 130, and a shift of 300 rows is longer than two
  // blocks. A move done in the wrong order would overwrite rows not yet read.
  InsertBaseRows(1, 300);
  EXPECT_EQ(ReadBaseCell(*CurrentBase, 301, 1).substr(0, 2), "1 ");
  EXPECT_EQ(ReadBaseCell(*CurrentBase, 1300, 1).substr(0, 5), "1000 ");
  DeleteBaseRows(1, 300);
  EXPECT_EQ(ReadRows("T"), rows);
}

TEST_F(BaseTest, InsertAndDeleteColumns) {
  MakeCurrent("T", {10, 20}, {{"left", "right"}, {"l2", "r2"}});
  // Mode 1 inserts a column of width 5 before column 2; mode 2, used below, deletes columns.
  ChangeBaseColumns(1, 2, 5);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(ColumnWidthsOf(*CurrentBase), (std::vector<int>{10, 5, 20}));
  EXPECT_EQ(ReadRows("T"), (Rows{{"left", "", "right"}, {"l2", "", "r2"}}));
  ChangeBaseColumns(1, 9, 3);  // past the last column: appended
  EXPECT_EQ(ColumnWidthsOf(*CurrentBase), (std::vector<int>{10, 5, 20, 3}));
  // Widths 10, 5, 20, 3 lose the first two, which leaves 20 and 3. Deleting those two as well is
  // then refused, since a base must keep a column.
  ChangeBaseColumns(2, 1, 2);
  EXPECT_EQ(ReadRows("T"), (Rows{{"right", ""}, {"r2", ""}}));
  EXPECT_EQ(dir.read("T.FMT"), "20\r\n3\r\n");
  ChangeBaseColumns(2, 1, 2);
  EXPECT_EQ(CurrentError.text, Error(107));
  // Nothing but the base's own two files is left in the folder.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(BaseTest, RefusedColumnInsertsLeaveTheBase) {
  MakeCurrent("T", {10}, {{"a"}});
  ChangeBaseColumns(1, 1, 151);
  EXPECT_EQ(CurrentError.text, Error(106, "151"));
  kvtest::ClearErrorState();
  // 10 + 1991 gives a record of 2001, the number in the message. The column alone is also wider
  // than the refused 151 above, so the record length is the error that gets reported.
  ChangeBaseColumns(1, 1, 1991);
  EXPECT_EQ(CurrentError.text, Error(105, "2001"));
  kvtest::ClearErrorState();
  ChangeBaseColumns(2, 1, 3);
  EXPECT_EQ(CurrentError.text, Error(73, "1 .. 3"));
  EXPECT_EQ(dir.read("T.FMT"), "10\r\n");
}

TEST_F(BaseTest, AFailedColumnRebuildLeavesTheOriginalBase) {
  // With 20 bytes a record the data is about 40,000 bytes; the wider records of 25 bytes would
  // need about 50,000, well past the limit set below.
  Rows rows(2000, {"keep", "me"});
  MakeCurrent("T", {10, 10}, rows);
  const std::string data = dir.read("T.BSF");
  // Files may not grow past 30,000 bytes now, so the rebuilt base cannot be written.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered, so the process may raise it again. With SIGXFSZ ignored, a
  // write past the limit fails with an error instead of ending the process.
  small.rlim_cur = 30000;
  setrlimit(RLIMIT_FSIZE, &small);
  ChangeBaseColumns(1, 1, 5);
  // The limit holds for the whole process, so it is put back before the checks and before later
  // tests write files.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(CurrentError.flag);
  EXPECT_EQ(dir.read("T.BSF"), data);
  EXPECT_EQ(dir.read("T.FMT"), "10\r\n10\r\n");
  ASSERT_NE(CurrentBase, nullptr);
  EXPECT_EQ(CurrentBase->rowCount, 2000);
  // Two files are the base's own; a third would be a partly written rebuild left behind.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2);
}

TEST_F(BaseTest, SplitAndJoinChangeOnlyTheFormat) {
  MakeCurrent("T", {10}, {{"abcdefghij"}});
  const std::string data = dir.read("T.BSF");
  SplitBaseColumn(1, 4);
  EXPECT_EQ(ReadRows("T"), (Rows{{"abcd", "efghij"}}));
  EXPECT_EQ(dir.read("T.BSF"), data);
  JoinBaseColumns(1);
  EXPECT_EQ(ReadRows("T"), (Rows{{"abcdefghij"}}));
  // Splitting a column of width 10 at 10 would leave nothing for the second part. Joining column 1
  // below fails because no column follows it.
  SplitBaseColumn(1, 10);
  EXPECT_EQ(CurrentError.text, Error(123));
  kvtest::ClearErrorState();
  JoinBaseColumns(1);
  EXPECT_EQ(CurrentError.text, Error(73));
}

TEST_F(BaseTest, BlockCopiesWithinTheBase) {
  MakeCurrent("T", {2, 2, 2}, {{"a", "b", "c"}, {"d", "e", "f"}, {"g", "h", "i"}});
  // The last two arguments are row and column offsets. Source and target overlap in column 2:
  // copied cell by cell from the left, row 1 would become a, a, a instead of a, a, b.
  CopyBlockWithin(1, 1, 2, 2, 0, 1);
  EXPECT_EQ(ReadRows("T"), (Rows{{"a", "a", "b"}, {"d", "d", "e"}, {"g", "h", "i"}}));
  // The overlap is now in row 2, whose old cells d, e must reach row 3 although a, b are written
  // over them.
  CopyBlockWithin(1, 2, 2, 3, 1, 0);
  EXPECT_EQ(ReadRows("T"), (Rows{{"a", "a", "b"}, {"d", "a", "b"}, {"g", "d", "e"}}));
  CopyBlockWithin(2, 1, 3, 3, -1, 0);
  EXPECT_EQ(ReadRows("T"), (Rows{{"d", "a", "b"}, {"g", "d", "e"}, {"g", "d", "e"}}));
  // The source starts at row 0 and the target covers columns 3 to 4 of a base with three. Nothing
  // may be copied.
  CopyBlockWithin(0, 1, 1, 2, -1, 2);
  EXPECT_EQ(ErrorTextStack->count, 2);
  EXPECT_EQ(kvtest::TopErrorText(), Error(111));
  EXPECT_EQ(ReadRows("T"), (Rows{{"d", "a", "b"}, {"g", "d", "e"}, {"g", "d", "e"}}));
}

TEST_F(BaseTest, CopyIntoANewBaseCreatesIt) {
  MakeCurrent("T", {2, 3, 4}, {{"a", "b", "c"}, {"d", "e", "f"}});
  // "." stands for the current base. As NEW does not exist, it gets the widths of columns 2 and 3
  // and the block lands at its first cell; the offsets 5, 5 have no effect.
  CopyBlock(".", "NEW", 1, 2, 2, 3, 5, 5);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(ReadRows("NEW"), (Rows{{"b", "c"}, {"e", "f"}}));
  EXPECT_EQ(dir.read("NEW.FMT"), "3\r\n4\r\n");
  // Into an existing base: other columns stay, rows past its end are added.
  CopyBlock(".", "NEW", 1, 1, 2, 1, 1, 1);
  EXPECT_EQ(ReadRows("NEW"), (Rows{{"b", "c"}, {"e", "a"}, {"", "d"}}));
  CopyBlock("NEW", ".", 1, 1, 1, 2, 0, 1);
  EXPECT_EQ(ReadRows("T"), (Rows{{"a", "b", "c"}, {"d", "e", "f"}}));
  CopyBlock("NEW", ".", 1, 1, 1, 2, 1, 1);
  EXPECT_EQ(ReadRows("T"), (Rows{{"a", "b", "c"}, {"d", "b", "c"}}));
  CopyBlock(".", "NEW", 2, 1, 1, 1, 0, 0);
  EXPECT_EQ(CurrentError.text, Error(112));
}

TEST_F(BaseTest, SortOrders) {
  const struct {
    char order;
    Rows in, out;
  } cases[] = {
      {'>', {{"10"}, {"9"}, {"x"}}, {{"x"}, {"9"}, {"10"}}},
      {'<', {{"10"}, {"9"}, {"x"}}, {{"10"}, {"9"}, {"x"}}},
      {'/', {{"1.2.2003"}, {"31.12.2002"}}, {{"31.12.2002"}, {"1.2.2003"}}},
      {'\\', {{"31.12.2002"}, {"1.2.2003"}}, {{"1.2.2003"}, {"31.12.2002"}}},
      {'+', {{"b"}, {"a"}, {"c"}}, {{"a"}, {"b"}, {"c"}}},
      {'-', {{"b"}, {"a"}, {"c"}}, {{"c"}, {"b"}, {"a"}}},
  };
  // '>' and '<' compare numbers, where x ranks below 9; '/' and '\' compare dates; '+' and '-'
  // compare text. The first of each pair ascends.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    MakeCurrent("T", {12}, c.in);
    SortBlock(c.order, 1, 1, static_cast<int32_t>(c.in.size()), 1, 1, 0, 0);
    EXPECT_FALSE(CurrentError.flag) << CurrentError.text;
    EXPECT_EQ(ReadRows("T"), c.out);
    PopCurrentBase();
  }
}

TEST_F(BaseTest, SortMovesOnlyTheBlockColumnsOnTwoKeys) {
  MakeCurrent("T", {1, 2, 2, 3}, {{"x", "b", "2", "r1"}, {"y", "a", "9", "r2"}, {"z", "b", "1", "r3"}, {"w", "a", "3", "r4"}});
  // Keys are column numbers of the base, not of the block: column 2 decides and column 3 breaks
  // ties. Columns 1 and 4 lie outside the block and keep their order.
  SortBlock('+', 1, 2, 4, 3, 2, 3, 0);
  EXPECT_EQ(ReadRows("T"), (Rows{{"x", "a", "3", "r1"}, {"y", "a", "9", "r2"}, {"z", "b", "1", "r3"}, {"w", "b", "2", "r4"}}));
}

TEST_F(BaseTest, SortRefusesBadArguments) {
  MakeCurrent("T", {2, 2}, {{"a"}, {"b"}});
  SortBlock('*', 1, 1, 2, 2, 1, 0, 0);
  EXPECT_EQ(CurrentError.text, Error(116, "*"));
  kvtest::ClearErrorState();
  // A second key is refused with the numeric order, though '+' takes one. The last case names key
  // column 2 while the block holds column 1 only.
  SortBlock('>', 1, 1, 2, 2, 1, 2, 0);
  EXPECT_EQ(CurrentError.text, Error(117));
  kvtest::ClearErrorState();
  SortBlock('+', 1, 1, 2, 1, 2, 0, 0);
  EXPECT_EQ(CurrentError.text, Error(118));
}

TEST_F(BaseTest, SortOfAMillionRowsStaysWithinTheStack) {
  // Sorted, reversed and equal keys are the inputs that drive a quicksort deepest.
  constexpr int kRows = 1000000;
  // The data file starts with one blank record, so row i begins at byte i * 8.
  std::string data(8, ' ');
  data.reserve(static_cast<size_t>(kRows + 1) * 8);
  for (int i = 0; i < kRows; ++i) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%08d", kRows - i);
    data.append(cell, 8);
  }
  dir.write("BIG.FMT", "8\r\n");
  dir.write("BIG.BSF", data);
  PushCurrentBase("BIG.BSF");
  ASSERT_NE(CurrentBase, nullptr);
  SortBlock('+', 1, 1, kRows, 1, 1, 0, 0);
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  const std::string sorted = dir.read("BIG.BSF");
  for (int i : {1, 2, 500000, kRows}) {
    char cell[16];
    std::snprintf(cell, sizeof cell, "%08d", i);
    EXPECT_EQ(sorted.substr(static_cast<size_t>(i) * 8, 8), cell);
  }
  // Sorting the ascending rows downwards must give back the first file byte for byte, its leading
  // record included.
  SortBlock('-', 1, 1, kRows, 1, 1, 0, 0);
  EXPECT_EQ(dir.read("BIG.BSF"), data);
}

TEST_F(BaseTest, BlocksLargerThanTheSortMemoryAreOrderedOnDisk) {
  Rows rows;
  std::mt19937 rng(7);
  // Keys below 500 over 3000 rows repeat often. The k texts tell tied rows apart, so the
  // comparison also shows that both ways of sorting order ties alike.
  for (int i = 0; i < 3000; ++i) rows.push_back({std::to_string(rng() % 500), "k" + std::to_string(i), "x"});
  MakeCurrent("T", {4, 6, 2}, rows);
  SortBlock('>', 1, 1, 3000, 2, 1, 0, 0);
  const Rows inMemory = ReadRows("T");
  PopCurrentBase();
  MakeCurrent("T", {4, 6, 2}, rows);
  const uint64_t budget = SortMemoryBudget;
  // The budget is global: it is lowered for this one sort and put back before the checks.
  SortMemoryBudget = 100;
  SortBlock('>', 1, 1, 3000, 2, 1, 0, 0);
  SortMemoryBudget = budget;
  EXPECT_FALSE(CurrentError.flag) << CurrentError.text;
  EXPECT_EQ(ReadRows("T"), inMemory);
  // Equal results could both be wrong, so the order itself is checked too.
  for (size_t i = 1; i < inMemory.size(); ++i) ASSERT_LE(std::stoi(inMemory[i - 1][0]), std::stoi(inMemory[i][0]));
}

// The running script's stop ends the sort; the stop code an interrupted script left
// behind does not stop a sort after it.
TEST_F(BaseTest, SortStopsWhenTheRunningScriptIsStopped) {
  MakeCurrent("T", {2}, {{"b"}, {"a"}});
  ScriptRunning = 1;
  ScriptStopCode = 1;
  SortBlock('+', 1, 1, 2, 1, 1, 0, 0);
  EXPECT_EQ(ReadRows("T"), (Rows{{"b"}, {"a"}}));
  // The stop code is still 1 here; with no script running it must be ignored.
  ScriptRunning = 0;
  SortBlock('+', 1, 1, 2, 1, 1, 0, 0);
  ScriptStopCode = 0;
  EXPECT_EQ(ReadRows("T"), (Rows{{"a"}, {"b"}}));
}

TEST_F(BaseTest, RenamingTheCurrentBaseKeepsItCurrent) {
  MakeCurrent("OLD", {3}, {{"a"}});
  // The lower-case name finds OLD, so case does not matter in base names.
  RenameBase("old", "NEWNAME");
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  ASSERT_NE(CurrentBase, nullptr);
  EXPECT_TRUE(CurrentBase->open);
  EXPECT_EQ(CurrentBase->dataFileName, "NEWNAME.BSF");
  EXPECT_EQ(ReadRows("NEWNAME"), (Rows{{"a"}}));
  EXPECT_FALSE(platform::FileExists("OLD.FMT"));
  WriteBase("TAKEN", {3}, {{"t"}});
  // An existing target is refused, and both bases keep their names and rows.
  RenameBase("NEWNAME", "TAKEN");
  EXPECT_NE(CurrentError.text.find("TAKEN.BSF"), std::string::npos) << CurrentError.text;
  EXPECT_EQ(CurrentBase->dataFileName, "NEWNAME.BSF");
  EXPECT_EQ(ReadRows("TAKEN"), (Rows{{"t"}}));
}

TEST_F(BaseTest, CreateBaseFromColumnsTakesTheirWidths) {
  MakeCurrent("T", {2, 3, 4}, {{"a"}});
  CreateBaseFromColumns(*CurrentBase, "PART", 2, 3);
  EXPECT_EQ(dir.read("PART.FMT"), "3\r\n4\r\n");
  // Columns 3 to 4 reach past the three that T has.
  CreateBaseFromColumns(*CurrentBase, "PART", 3, 4);
  EXPECT_EQ(CurrentError.text, Error(73, "\"T.BSF\""));
}
