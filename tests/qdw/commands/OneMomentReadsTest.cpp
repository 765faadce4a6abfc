// Reads of many rows while another program rewrites the table (totals, copies, exports,
// Kv's block passes) each see it at one moment; and programs that write into a table while
// another inserts and deletes its rows, writing it anew under its name, follow the new file
// and lose nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/qdw/commands/TableEditTest.h"
#include "tests/support/SharedTables.h"

namespace {

constexpr int kBigRows = 20000;

class OneMomentReadsTest : public qdwtest::TableEditTest {
 protected:
  // BIG: the numbers 1..kBigRows in a column 10 wide, beside a column 30 wide that names them.
  void MakeBig() {
    std::vector<std::string> rows;
    rows.reserve(kBigRows);
    for (int r = 1; r <= kBigRows; ++r) {
      std::string number = std::to_string(r);
      number.resize(10, ' ');
      std::string name = "row " + std::to_string(r);
      name.resize(30, ' ');
      rows.push_back(number + name);
    }
    WriteTable("BIG", {10, 30}, rows);
  }
  static std::string Total() { return std::to_string(static_cast<int64_t>(kBigRows) * (kBigRows + 1) / 2); }
  testsupport::TableCells OnDisk(const std::string& name) const { return testsupport::ReadTableCells(dir.path(), name); }
  // `program` of `tool` left running once BIG's file has changed under it, so that what the
  // test does next overlaps its rewrites.
  pid_t StartRewriting(const std::string& tool, const std::string& program) {
    const std::string before = testsupport::FileText(dir.file("BIG.BSF"));
    const pid_t pid = testsupport::StartProgramProcess(tool, dir.path(), program);
    EXPECT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return testsupport::FileText(dir.file("BIG.BSF")) != before; }));
    return pid;
  }
  void WritersFollowRowsInsertedAndDeleted(const std::string& kvRows, int kvRowsAdded);
  static void Stop(pid_t pid) {
    ::kill(pid, SIGKILL);
    testsupport::WaitProcess(pid);
  }
};

// Lines that are each one row of BIG, every row once: the table at one moment.
::testing::AssertionResult EveryRowOnce(const std::vector<std::string>& lines) {
  std::set<std::string> numbers;
  for (const std::string& line : lines) {
    const std::string number = line.substr(0, line.find_first_of(" ;\t"));
    if (line.find("row " + number) == std::string::npos) return ::testing::AssertionFailure() << "torn row: " << line;
    numbers.insert(number);
  }
  if (lines.size() != static_cast<size_t>(kBigRows) || numbers.size() != static_cast<size_t>(kBigRows))
    return ::testing::AssertionFailure() << lines.size() << " rows, " << numbers.size() << " distinct";
  return ::testing::AssertionSuccess();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A Kv program sorts BIG back and forth without end while a QdW program totals it 40
// times, copies it and exports it: every total is the table's, and every copy and export
// holds each row once, as the table stood before a sort or after it.
TEST_F(OneMomentReadsTest, QdwTotalsCopiesAndExportsWhileKvSortsAreTheTableAtOneMoment) {
  MakeBig();
  WriteTable("RES", {16}, std::vector<std::string>(40, ""));
  const std::string n = std::to_string(kBigRows);
  dir.write("SORTS.KVP", "MODULE SORTS: TEXT;\r\nBEGIN\r\n  TBASE('BIG');\r\n  WHILE 1 = 1 DO\r\n  BEGIN\r\n"
                         "    BLOCK('SORT', '+', 1, 1, " + n + ", 2, 1, 0, 0);\r\n"
                         "    BLOCK('SORT', '-', 1, 1, " + n + ", 2, 1, 0, 0);\r\n"
                         "  END;\r\n  RESULT 'never';\r\nEND.\r\n");
  dir.write("TOTALS.PRG", "OPEN BIG\r\nK=1\r\n10 S=SUM(1, 1, " + n + ", 1)\r\nPUT RES(K, 1) = S\r\n"
                          "IF K=10 THEN COPYTABLE BIG C1\r\nIF K=20 THEN BLOCK EXPORT (1, 1, " + n + ", 2) OUT1.TXT\r\n"
                          "IF K=30 THEN COPYTABLE BIG C2\r\nIF K=35 THEN BLOCK EXPORT (1, 1, " + n + ", 2) OUT2.TXT\r\n"
                          "K=K+1\r\nIF K<=40 THEN GOTO 10\r\n");
  const pid_t sorter = StartRewriting("kv", "SORTS.KVP");
  const bool ran = testsupport::RunProgramProcess("qdw", dir.path(), "TOTALS.PRG");
  Stop(sorter);
  ASSERT_TRUE(ran);
  const testsupport::TableCells totals = OnDisk("RES");
  int right = 0;
  for (int k = 1; k <= 40; ++k) right += totals.Cell(k, 1) == Total();
  EXPECT_EQ(right, 40) << "e.g. " << totals.Cell(1, 1) << " " << totals.Cell(40, 1) << " for " << Total();
  for (const char* copy : {"C1", "C2"}) {
    const testsupport::TableCells t = OnDisk(copy);
    EXPECT_TRUE(EveryRowOnce(t.records)) << copy;
  }
  for (const char* out : {"OUT1.TXT", "OUT2.TXT"}) EXPECT_TRUE(EveryRowOnce(Lines(testsupport::FileText(dir.file(out))))) << out;
}

// A QdW program sorts BIG back and forth while a Kv program totals it 40 times with BSUM
// and exports it: each total and the export are the table's at one moment.
TEST_F(OneMomentReadsTest, KvTotalsAndExportsWhileQdwSortsAreTheTableAtOneMoment) {
  MakeBig();
  WriteTable("RES", {16, 16}, {""});
  const std::string n = std::to_string(kBigRows);
  dir.write("SORTS.PRG", "OPEN BIG\r\n10 BSORT (1, 1, " + n + ", 2, 1, 0, 0)+\r\nBSORT (1, 1, " + n +
                             ", 2, 1, 0, 0)-\r\nGOTO 10\r\n");
  dir.write("TOTALS.KVP", "MODULE TOTALS: TEXT;\r\nVAR K, W: NUMBER;\r\nBEGIN\r\n  TBASE('BIG');\r\n  K := 0;\r\n  W := 0;\r\n"
                          "  WHILE K < 40 DO\r\n  BEGIN\r\n"
                          "    IF BSUM(1, 1, " + n + ", 1) <> " + Total() + " THEN W := W + 1;\r\n"
                          "    IF K = 20 THEN EXPORTTEXT('OUT.TXT', 1, 1, " + n + ", 2, ';');\r\n"
                          "    K := K + 1;\r\n  END;\r\n"
                          "  TBASE('RES');\r\n  SETCELL (1, 1) := W;\r\n  SETCELL (1, 2) := K;\r\n  RESULT 'ok';\r\nEND.\r\n");
  const pid_t sorter = StartRewriting("qdw", "SORTS.PRG");
  const bool ran = testsupport::RunProgramProcess("kv", dir.path(), "TOTALS.KVP");
  Stop(sorter);
  ASSERT_TRUE(ran);
  const testsupport::TableCells result = OnDisk("RES");
  EXPECT_EQ(result.Cell(1, 2), "40");
  EXPECT_EQ(result.Cell(1, 1), "0") << "totals that were wrong";
  EXPECT_TRUE(EveryRowOnce(Lines(testsupport::FileText(dir.file("OUT.TXT")))));
}

// SM is written anew under its name again and again by a QdW program that inserts a row
// and deletes it; meanwhile another QdW program puts a cell and adds rows, and a Kv program
// does `kvRows` 150 times. Every one of them follows the new file and goes on: each ends
// well, and every row added and the last value put are in the table.
void OneMomentReadsTest::WritersFollowRowsInsertedAndDeleted(const std::string& kvRows, int kvRowsAdded) {
  Make("SM", {8, 10}, {{"held", "0"}, {"keep", "1"}, {"keep", "2"}});
  dir.write("INS.PRG", "OPEN SM\r\n10 INSERT 1, 2\r\nINSERT -1, 2\r\nIF EXISTFS('STOP.BSF')=1 THEN GOTO 90\r\nGOTO 10\r\n"
                       "90 SRESULT$=1\r\n");
  dir.write("PUTS.PRG", "OPEN SM\r\nI=0\r\n10 I=I+1\r\nPUT SM(1, 2) = I\r\nADDROWS 1\r\nIF I<150 THEN GOTO 10\r\n");
  dir.write("ROWS.KVP", "MODULE ROWS: TEXT;\r\nVAR K: NUMBER;\r\nBEGIN\r\n  TBASE('SM');\r\n  K := 0;\r\n"
                        "  WHILE K < 150 DO\r\n  BEGIN\r\n    " + kvRows + "\r\n    K := K + 1;\r\n"
                        "  END;\r\n  RESULT 'ok';\r\nEND.\r\n");
  const std::string before = testsupport::FileText(dir.file("SM.BSF"));
  const pid_t inserter = testsupport::StartProgramProcess("qdw", dir.path(), "INS.PRG");
  ASSERT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return testsupport::FileText(dir.file("SM.BSF")) != before; }));
  const pid_t kv = testsupport::StartProgramProcess("kv", dir.path(), "ROWS.KVP");
  const bool puts = testsupport::RunProgramProcess("qdw", dir.path(), "PUTS.PRG");
  const int kvStatus = testsupport::WaitProcess(kv);
  dir.write("STOP.BSF", "");
  const int insStatus = testsupport::WaitProcess(inserter);
  EXPECT_TRUE(puts);
  EXPECT_TRUE(WIFEXITED(kvStatus) && WEXITSTATUS(kvStatus) == 0);
  EXPECT_TRUE(WIFEXITED(insStatus) && WEXITSTATUS(insStatus) == 0);
  const testsupport::TableCells t = testsupport::ReadTableCells(dir.path(), "SM");
  EXPECT_EQ(t.Rows(), 3 + 150 + kvRowsAdded);
  EXPECT_EQ(t.Cell(1, 1), "held");
  EXPECT_EQ(t.Cell(1, 2), "150");
  int kept = 0;
  for (int r = 1; r <= t.Rows(); ++r) kept += t.Cell(r, 1) == "keep";
  EXPECT_EQ(kept, 2);
}

TEST_F(OneMomentReadsTest, WritersFollowRowsInsertedAndDeletedByAnotherProgram) {
  WritersFollowRowsInsertedAndDeleted("APPENDROW(1);", 150);
}

TEST_F(OneMomentReadsTest, KvRowInsertsFollowRowsInsertedAndDeletedByAnotherProgram) {
  WritersFollowRowsInsertedAndDeleted("INSROW(2, 1);", 150);
}

// A table opened again just as another program writes it anew (the file opened is already
// replaced when its mark is watched) is followed too: none of Kv's rows go into a lost file.
TEST_F(OneMomentReadsTest, KvAppendsAndInsertsBesideQdwInsertsLoseNoRow) {
  WritersFollowRowsInsertedAndDeleted("APPENDROW(1);\r\n    INSROW(2, 1);", 300);
}

}  // namespace
