// A table a QdW program holds while other programs change it: every read gives what its
// files hold and every write goes into them, or is refused with a message; programs
// writing side by side with a sort lose nothing; a program killed in the middle of its
// writes leaves whole records.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "qdw/foundation/language/LanguageFiles.h"
#include "tests/qdw/commands/TableEditTest.h"
#include "tests/support/SharedTables.h"

using namespace qdw;

namespace {

class SharedTableTest : public qdwtest::TableEditTest {
 protected:
  // Every cell as a program reads it: "rows|columns|cell|cell|...".
  std::string ReadEveryCell() {
    dir.write("ALL.PRG",
              "S=RTOST(COUNTRR(0))+'|'+RTOST(COUNTCC(0))\r\n"
              "R=1\r\n"
              "10 C=1\r\n"
              "20 S=S+'|'+SCELL(R,C)\r\n"
              "C=C+1\r\n"
              "IF C<=COUNTCC(0) THEN GOTO 20\r\n"
              "R=R+1\r\n"
              "IF R<=COUNTRR(0) THEN GOTO 10\r\n");
    const std::string error = Run("ALL.PRG");
    if (!error.empty()) return "error: " + error;
    return Text("S");
  }
  testsupport::TableCells OnDisk(const std::string& name = "SHARED") const {
    return testsupport::ReadTableCells(dir.path(), name);
  }
};

// Every road by which another program changes the table a QdW program holds (another
// QdW as the other program): each line of the program takes the table as its files are
// then, so its next write goes into them, into the cell it names and nothing else, and
// every read gives what they hold.
TEST_F(SharedTableTest, ATableAnotherProgramChangedIsReadAndWrittenAsItsFilesAre) {
  for (const testsupport::SharingOp& op : testsupport::SharingOps()) {
    SCOPED_TRACE(op.what);
    testsupport::WriteSharedTable(dir.path());
    ASSERT_EQ(Run("OPEN SHARED"), "");
    ASSERT_EQ(Eval("SCELL(5, 1)"), "'kv5'");
    ASSERT_TRUE(testsupport::QdwChangesSharedTable(dir.path(), op));
    testsupport::TableCells now = OnDisk();
    EXPECT_EQ(Run("PUT SHARED(1, 1) \"mine\""), "");
    now.records[0].replace(0, 8, "mine    ");
    EXPECT_EQ(OnDisk().Text(), now.Text()) << "the cell and nothing else";
    EXPECT_EQ(ReadEveryCell(), now.Text());
  }
}

// A program holds a row (GETREC) and changes a column of it (SETREC) while another
// program changes the table: only the column it changed goes back, over what the other
// wrote into the row's other cells; and when the other moved the columns, the row goes
// nowhere and the program is told.
TEST_F(SharedTableTest, AHeldRowPutsBackOnlyItsChangedColumnsOrIsRefusedWhenColumnsMoved) {
  testsupport::WriteSharedTable(dir.path());
  ASSERT_EQ(Run("OPEN SHARED"), "");
  ASSERT_EQ(Run("GETREC 2"), "");
  ASSERT_EQ(Run("SETREC (1) \"held\""), "");
  ASSERT_TRUE(testsupport::QdwChangesSharedTable(dir.path(), {"a cell written", "PUT SHARED(2, 2) = 77"}));
  EXPECT_EQ(Run("GETREC 0"), "");
  EXPECT_EQ(OnDisk().Cell(2, 1), "held");
  EXPECT_EQ(OnDisk().Cell(2, 2), "77");

  ASSERT_EQ(Run("GETREC 3"), "");
  ASSERT_EQ(Run("SETREC (2) = 5"), "");
  ASSERT_TRUE(testsupport::QdwChangesSharedTable(dir.path(), testsupport::SharingOps()[3]));
  const std::string now = OnDisk().Text();
  const std::string refused = Run("GETREC 0");
  EXPECT_EQ(refused.rfind(ReadMessageText(kErrTableChanged), 0), 0u) << refused;
  EXPECT_EQ(OnDisk().Text(), now) << "nothing written";
  EXPECT_EQ(Run("GETREC 0"), "") << "the table as it is now";
}

// One program writes a column again and again while another sorts the table: the sort
// puts the rows back where every holder has them, and the writes that follow it land in
// the table. The writer goes on until the sort is done and once more over every row: both
// end well and the column holds the last value written in every row.
TEST_F(SharedTableTest, WritesGoOnIntoTheTableWhileAnotherProgramSortsIt) {
  std::vector<std::string> rows;
  for (int r = 1; r <= 2000; ++r) rows.push_back(std::to_string(r));
  WriteTable("WT", {8, 10}, rows);
  dir.write("WRITE.PRG",
            "OPEN WT\r\nK=0\r\nD=0\r\n10 K=K+1\r\nI=1\r\n20 PUT WT(I, 2) = K\r\nI=I+1\r\n"
            "IF I<=2000 THEN GOTO 20\r\nIF D=1 THEN GOTO 90\r\nIF EXISTFS('SORTED.BSF')=1 THEN D=1\r\nGOTO 10\r\n"
            "90 SRESULT$=K\r\n");
  dir.write("SORT.PRG", "OPEN WT\r\nBSORT (1, 1, 2000, 2, 1, 0, 0)<\r\nCREATE SORTED(4) Sorted\r\n");
  const pid_t writer = testsupport::StartProgramProcess("qdw", dir.path(), "WRITE.PRG");
  ASSERT_TRUE(testsupport::WaitUntil([&] { return OnDisk("WT").Cell(1, 2) == "1"; }));
  ASSERT_TRUE(testsupport::RunProgramProcess("qdw", dir.path(), "SORT.PRG"));
  const int status = testsupport::WaitProcess(writer);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const testsupport::TableCells t = OnDisk("WT");
  ASSERT_EQ(t.Rows(), 2000);
  const std::string last = t.Cell(1, 2);
  EXPECT_GE(std::stoi(last), 2);
  int same = 0;
  for (int r = 1; r <= 2000; ++r) same += t.Cell(r, 2) == last;
  EXPECT_EQ(same, 2000);
  EXPECT_EQ(t.Cell(1, 1), "2000") << "sorted";
}

// A program killed in the middle of its writes, again and again: every record of the
// table is one it wrote or the one before, never half of each.
TEST_F(SharedTableTest, AProgramKilledWhileWritingLeavesWholeRecords) {
  const std::string a(40, 'a'), b(40, 'b');
  WriteTable("KT", {40}, std::vector<std::string>(300, a));
  dir.write("FLIP.PRG",
            "OPEN KT\r\n10 I=1\r\n20 PUT KT(I, 1) \"" + b + "\"\r\nI=I+1\r\nIF I<=300 THEN GOTO 20\r\n"
            "I=1\r\n30 PUT KT(I, 1) \"" + a + "\"\r\nI=I+1\r\nIF I<=300 THEN GOTO 30\r\nGOTO 10\r\n");
  testsupport::KillWhileItWrites("qdw", dir.path(), "FLIP.PRG", "KT", 300, a, b);
}

}  // namespace
