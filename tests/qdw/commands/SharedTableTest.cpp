// A table a QdW program holds while other programs change it: every read gives what its
// files hold and every write goes into them, or is refused with a message; programs
// writing side by side with a sort lose nothing; a program killed in the middle of its
// writes leaves whole records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/RecordFile.h"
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
// QdW or a Kv program as the other program): each line of the program takes the table as its files are
// then, so its next write goes into them, into the cell it names and nothing else, and
// every read gives what they hold.
TEST_F(SharedTableTest, ATableAnotherProgramChangedIsReadAndWrittenAsItsFilesAre) {
  for (const testsupport::SharingChanger& changer : testsupport::SharingChangers())
  for (const testsupport::SharingOp& op : testsupport::SharingOps()) {
    SCOPED_TRACE(std::string(changer.who) + ": " + op.what);
    testsupport::WriteSharedTable(dir.path());
    ASSERT_EQ(Run("OPEN SHARED"), "");
    ASSERT_EQ(Eval("SCELL(5, 1)"), "'kv5'");
    ASSERT_TRUE(changer.change(dir.path(), op));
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
  ASSERT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return OnDisk("WT").Cell(1, 2) == "1"; }));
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

// A table another program has open (a QdW or a Kv program, each a process of its own) is
// not deleted, renamed or replaced under it by any road: each is refused naming the table
// and why, and the files stay. Once it is closed the table goes as asked.
TEST_F(SharedTableTest, ATableOpenInAnotherProgramIsNotDeletedRenamedOrReplaced) {
  const struct {
    const char* tool;
    const char* program;
    const char* text;
  } holders[] = {
      {"qdw", "HOLD.PRG", "OPEN SHARED\r\nPUT SHARED(1, 1) \"ready\"\r\n10 GOTO 10\r\n"},
      {"kv", "HOLD.KVP",
       "MODULE HOLD: TEXT;\r\nBEGIN\r\n  TBASE('SHARED');\r\n  SETCELL (1, 1) := 'ready';\r\n"
       "  WHILE 1 = 1 DO\r\n  BEGIN\r\n  END;\r\n  RESULT 'never';\r\nEND.\r\n"},
  };
  // "open": what this program has open first. A second name of the held files (a hard
  // link HL, a symbolic link SY) is no leave to make a new table over the held one.
  const struct {
    const char* open;
    const char* road;
  } roads[] = {
      {"", "DELTABLE SHARED"}, {"", "RENAME SHARED MOVED"}, {"", "DELFILE SHARED.BSF"}, {"", "DELFILE SHARED.FMT"},
      {"", "FILECOPY OTHER.BSF SHARED.BSF"}, {"", "FILECOPY OTHER.FMT SHARED.FMT"}, {"", "SELECT OTHER 1 SHARED"},
      {"", "CREATE SHARED(4) T"}, {"OPEN HL", "CREATE SHARED(4) T"}, {"OPEN HL", "SELECT OTHER 1 SHARED"},
      {"OPEN SY", "CREATE SHARED(4) T"}, {"OPEN SY", "SELECT OTHER 1 SHARED"},
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.tool);
    testsupport::WriteSharedTable(dir.path());
    WriteTable("OTHER", {8, 10}, {"o1", "o2"});
    dir.write(h.program, h.text);
    const pid_t holder = testsupport::StartProgramProcess(h.tool, dir.path(), h.program);
    ASSERT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return OnDisk().Cell(1, 1) == "ready"; }));
    const std::string bsf = testsupport::FileText(dir.path() + "/SHARED.BSF");
    const std::string fmt = testsupport::FileText(dir.path() + "/SHARED.FMT");
    for (const char* ext : {".BSF", ".FMT"}) {
      std::filesystem::create_hard_link(dir.path() + "/SHARED" + ext, dir.path() + "/HL" + ext);
      std::filesystem::create_symlink("SHARED" + std::string(ext), dir.path() + "/SY" + ext);
    }
    for (const auto& r : roads) {
      SCOPED_TRACE(std::string(r.open) + " / " + r.road);
      if (*r.open) {
        ASSERT_EQ(Run(r.open), "");
      }
      const std::string error = Run(r.road);
      EXPECT_NE(error.find("SHARED."), std::string::npos) << error;
      EXPECT_NE(error.find(ReadMessageText(297)), std::string::npos) << error;
      EXPECT_EQ(testsupport::FileText(dir.path() + "/SHARED.BSF"), bsf);
      EXPECT_EQ(testsupport::FileText(dir.path() + "/SHARED.FMT"), fmt);
      EXPECT_FALSE(std::filesystem::exists(dir.path() + "/MOVED.BSF"));
    }
    // Rows added after the held table's own go in, and the holder follows them.
    ASSERT_EQ(Run("OPEN OTHER"), "");
    const size_t rows = OnDisk().records.size();
    EXPECT_EQ(Run("EXTRACT . SHARED(1)"), "");
    EXPECT_EQ(OnDisk().records.size(), rows + 2);
    EXPECT_EQ(OnDisk().Cell(1, 1), "ready");
    ::kill(holder, SIGKILL);
    testsupport::WaitProcess(holder);
    EXPECT_EQ(Run("DELTABLE SHARED"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/SHARED.BSF"));
    for (const char* name : {"HL.BSF", "HL.FMT", "SY.BSF", "SY.FMT"}) std::filesystem::remove(dir.path() + "/" + name);
  }
}

// The other way round: the table this QdW has open is refused to a QdW and a Kv program
// that delete or rename it, each ending with the message, and this one goes on with it.
TEST_F(SharedTableTest, AnotherProgramCannotDeleteOrRenameTheTableThisOneHasOpen) {
  const struct {
    const char* tool;
    const char* program;
    const char* text;
  } roads[] = {
      {"qdw", "DEL.PRG", "DELTABLE SHARED\r\n"},
      {"qdw", "REN.PRG", "RENAME SHARED MOVED\r\n"},
      {"kv", "DEL.KVP", "MODULE DEL: TEXT;\r\nBEGIN\r\n  DELETEBASE('SHARED');\r\n  RESULT 'gone';\r\nEND.\r\n"},
      {"kv", "REN.KVP",
       "MODULE REN: TEXT;\r\nBEGIN\r\n  RENAMEBASE('SHARED', 'MOVED');\r\n  RESULT 'moved';\r\nEND.\r\n"},
  };
  testsupport::WriteSharedTable(dir.path());
  ASSERT_EQ(Run("OPEN SHARED"), "");
  for (const auto& r : roads) {
    SCOPED_TRACE(r.program);
    dir.write(r.program, r.text);
    const testsupport::ToolRun run = testsupport::RunTool("cd '" + dir.path() + "' && QT_QPA_PLATFORM=offscreen '" +
                                                          testsupport::BinDir() + "/" + r.tool + "' /PROG " +
                                                          r.program + " 2>&1");
    EXPECT_NE(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("SHARED."), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("open in another program"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/SHARED.BSF"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/SHARED.FMT"));
  }
  EXPECT_EQ(Run("PUT SHARED(2, 1) \"still\""), "");
  EXPECT_EQ(OnDisk().Cell(2, 1), "still");
}

// Every road around the table a child program holds, taken by the other program: its
// format beside records not named .BSF, the folder that holds it (renamed or deleted, with
// another file in it that must stay), unpacked over, and copied over by a program that
// has the table open itself. Each is refused before anything changes, naming the table
// and why; once the holder is killed the folder goes.
TEST_F(SharedTableTest, EveryRoadAroundATableAnotherProgramHoldsIsRefusedBeforeAnythingChanges) {
  const struct {
    const char* tool;
    const char* records;
    const char* program;
    const char* text;
  } holders[] = {
      {"qdw", "SH.DAT", "HOLD.PRG", "OPEN D/SH.DAT\r\nFILECOPY IN.TXT READY.TXT\r\n10 GOTO 10\r\n"},
      {"kv", "SH.BSF", "HOLD.KVP",
       "MODULE HOLD: TEXT;\r\nBEGIN\r\n  TBASE('D\\SH');\r\n  COPYFILE('IN.TXT', 'READY.TXT');\r\n"
       "  WHILE 1 = 1 DO\r\n  BEGIN\r\n  END;\r\n  RESULT 'never';\r\nEND.\r\n"},
  };
  const std::string elsewhere = ReadMessageText(297);
  const struct {
    const char* tool;  // the program that takes the road: this QdW, or a Kv program run to its end
    std::string text;  // "%R": the holder's records file
    std::string why;
  } roads[] = {
      {"qdw", "DELFILE D/SH.FMT", elsewhere},
      {"qdw", "FILECOPY OTHER.FMT D/SH.FMT", elsewhere},
      {"qdw", "DELTREE D", elsewhere},
      {"qdw", "DELTREE D *.*", elsewhere},
      {"qdw", "ARCHIVE 'B.BAG','-'", elsewhere},
      {"kv", "DELETEFILE('D\\SH.FMT');", elsewhere},
      {"kv", "RENAMEFILE('D', 'E');", elsewhere},
      {"kv", "BAG('B.BAG', '-', '');", elsewhere},
      {"kv", "BAG('B.BAG', 'E', '');", elsewhere},
      // Its own open is no leave to replace the table under another program.
      {"kv", "TBASE('D\\%R');\r\n  COPYFILE('OTHER.FMT', 'D\\SH.FMT');", "open base"},
      // A cabinet written over the table, and over a base this program has open.
      {"qdw", "ARCHIVE 'OTHER.FMT','W','D/%R'", elsewhere},
      {"qdw", "ARCHIVE 'OTHER.FMT','W','D/SH.FMT'", elsewhere},
      {"kv", "PACK('OTHER.FMT', 0, 0, 0, 'D\\%R', 1);", elsewhere},
      {"kv", "TBASE('D\\%R');\r\n  PACK('OTHER.FMT', 0, 0, 0, 'D\\%R', 1);", "open base"},
      // Refused at the format, the file named is the records file held.
      {"qdw", "CREATE D/SH(4) T", "%R"},
      // A copy of a base whose records are not held, onto a held format: nothing is copied.
      {"kv", "COPYBASE('OTHER', 'D\\SH');", elsewhere},
      // A link to the folder may be the holder's path to its table.
      {"qdw", "DELFILE L", elsewhere},
      {"kv", "RENAMEFILE('L', 'L2');", elsewhere},
  };
  const auto folder = [&] {
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path() + "/D"))
      all += e.path().filename().string() + "=" + testsupport::FileText(e.path().string()) + ";";
    return all + (std::filesystem::exists(dir.path() + "/E") ? "E" : "");
  };
  for (const auto& h : holders) {
    SCOPED_TRACE(h.tool);
    testsupport::WriteSharedTable(dir.path());
    WriteTable("OTHER", {8, 10}, {"o1", "o2"});
    std::filesystem::create_directory(dir.path() + "/D");
    std::filesystem::create_directory_symlink("D", dir.path() + "/L");
    std::filesystem::rename(dir.path() + "/SHARED.BSF", dir.path() + "/D/" + h.records);
    dir.write("D/SH.FMT", "12\r\n6\r\n");
    ASSERT_EQ(Run("ARCHIVE 'B.BAG','N','D/SH.FMT'"), "");
    dir.write("D/SH.FMT", "8\r\n10\r\n");
    dir.write("D/A.TXT", "not the table's");
    std::filesystem::remove(dir.path() + "/READY.TXT");
    dir.write(h.program, h.text);
    const pid_t holder = testsupport::StartProgramProcess(h.tool, dir.path(), h.program);
    ASSERT_TRUE(testsupport::WaitUntil(dir.path(), [&] { return std::filesystem::exists(dir.path() + "/READY.TXT"); }));
    const std::string before = folder();
    for (const auto& r : roads) {
      std::string text = r.text;
      for (size_t at; (at = text.find("%R")) != std::string::npos;) text.replace(at, 2, h.records);
      const std::string why = r.why == "%R" ? std::string(h.records) : r.why;
      SCOPED_TRACE(text);
      std::string error;
      if (std::string(r.tool) == "qdw") {
        error = Run(text);
      } else {
        dir.write("ROAD.KVP", "MODULE ROAD: TEXT;\r\nBEGIN\r\n  " + text + "\r\n  RESULT 'went on';\r\nEND.\r\n");
        const testsupport::ToolRun run = testsupport::RunTool("cd '" + dir.path() + "' && QT_QPA_PLATFORM=offscreen '" +
                                                              testsupport::BinDir() + "/kv' /PROG ROAD.KVP 2>&1");
        EXPECT_NE(run.status, 0) << run.out;
        error = run.out;
      }
      EXPECT_NE(error.find("SH."), std::string::npos) << error;
      EXPECT_NE(error.find(why), std::string::npos) << error;
      EXPECT_EQ(folder(), before);
      EXPECT_TRUE(std::filesystem::exists(dir.path() + "/B.BAG"));
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/L"));
    }
    ::kill(holder, SIGKILL);
    testsupport::WaitProcess(holder);
    EXPECT_EQ(Run("DELTREE D"), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/D"));
    std::filesystem::remove(dir.path() + "/L");
  }
}

// A rewrite of rows 1-300 of KT (40 bytes each) to "b" cut off by a kill at the page
// boundary inside row 102, the journal of the old rows left beside the table.
class RewriteJournalTest : public SharedTableTest {
 protected:
  const std::string a = std::string(40, 'a');
  std::string Journal() const { return testsupport::JournalOf(dir.path(), "KT.BSF"); }
  void CutRewrite(size_t cut = 4096 - 40) {
    testsupport::LeaveRewriteCutShort(dir.path(), "KT", 40, std::string(300 * 40, 'b'), cut);
  }
  std::string AllA(const std::string& first = {}) const {
    testsupport::TableCells t;
    t.widths = {40};
    t.records.assign(300, a);
    if (!first.empty()) t.records[0] = first + std::string(40 - first.size(), ' ');
    return t.Text();
  }
};

// Whoever meets the table next after a writer was killed half way through a rewrite puts
// the old rows back before it reads or writes: a program of either kind opening it, and a
// program holding it that reads or writes. Every row is whole and as it was, and the
// journal is gone.
TEST_F(RewriteJournalTest, ARewriteCutShortByAKillIsPutBackByWhoeverMeetsTheTableNext) {
  struct Road {
    const char* who;
    bool holds;  // this test's QdW program holds KT before the kill
    std::function<std::string()> meet;  // what it then reads of row 102, or "" for none
    std::string first = {};  // row 1 as the road leaves it
  };
  const std::vector<Road> roads = {
      {"a QdW program opens it", false,
       [&] { return testsupport::RunProgramProcess("qdw", dir.path(), "OPENKT.PRG") ? "" : "failed"; }},
      {"a Kv program opens it", false,
       [&] { return testsupport::RunProgramProcess("kv", dir.path(), "OPENKT.KVP") ? "" : "failed"; }},
      {"the QdW program holding it reads", true,
       [&] {
         const std::string error = Run("X=SCELL(102, 1)");
         return error.empty() ? Eval("X") : error;
       }},
      {"the QdW program holding it writes a cell", true, [&] { return Run("PUT KT(1, 1) \"mine\""); }, "mine"},
      {"the QdW program holding it sorts", true, [&] { return Run("BSORT (1, 1, 300, 1, 1, 0, 0)+"); }},
  };
  dir.write("OPENKT.PRG", "OPEN KT\r\n");
  dir.write("OPENKT.KVP", "MODULE OPENKT: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  RESULT SCELL(102, 1);\r\nEND.\r\n");
  for (const Road& road : roads) {
    SCOPED_TRACE(road.who);
    testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
    if (road.holds) {
      ASSERT_EQ(Run("OPEN KT"), "");
    }
    CutRewrite();
    ASSERT_NE(OnDisk("KT").Cell(1, 1), "a") << "the crash as it was left";
    const std::string got = road.meet();
    EXPECT_TRUE(got.empty() || got == "'" + a + "'") << got;
    EXPECT_EQ(OnDisk("KT").Text(), AllA(road.first));
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
}

// A journal that is not whole was cut before the table was touched: it is dropped, never
// put back. One whose writer still holds the table is its writer's: it stays until the
// writer lets go, and is put back by the first to meet the table then.
TEST_F(RewriteJournalTest, OnlyAWholeJournalWhoseWriterIsGoneIsPutBack) {
  dir.write("OPENKT.PRG", "OPEN KT\r\n");
  testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
  CutRewrite();
  const std::string cut = OnDisk("KT").Text();
  ASSERT_EQ(::truncate(Journal().c_str(), static_cast<off_t>(std::filesystem::file_size(Journal()) - 1)), 0);
  ASSERT_TRUE(testsupport::RunProgramProcess("qdw", dir.path(), "OPENKT.PRG"));
  EXPECT_EQ(OnDisk("KT").Text(), cut);
  EXPECT_FALSE(std::filesystem::exists(Journal()));

  testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
  CutRewrite();
  {
    platform::RecordFile writer;
    ASSERT_TRUE(writer.Open(dir.path() + "/KT.BSF", platform::RecordFile::Mode::ReadWrite, 40));
    ASSERT_TRUE(writer.HoldWrites());
    CutRewrite();  // the writer's own journal, written under its hold
    ASSERT_TRUE(testsupport::RunProgramProcess("qdw", dir.path(), "OPENKT.PRG"));
    EXPECT_NE(OnDisk("KT").Text(), AllA());
    EXPECT_TRUE(std::filesystem::exists(Journal()));
  }
  ASSERT_TRUE(testsupport::RunProgramProcess("qdw", dir.path(), "OPENKT.PRG"));
  EXPECT_EQ(OnDisk("KT").Text(), AllA());
}

// Every road of either program that rewrites rows in place over more than one page keeps
// the old bytes in its journal first: where no journal can be written (a folder stands in
// its place), the rewrite is refused with a message and the table stays as it was.
TEST_F(RewriteJournalTest, EveryRewriteOfRowsInPlaceWritesItsJournalFirst) {
  struct Road {
    const char* what;
    const char* tool;
    std::string line;
  };
  const std::vector<Road> roads = {
      {"QdW sorts", "qdw", "BSORT (1, 1, 300, 1, 1, 0, 0)+"},
      {"QdW fills a block", "qdw", "BLOCK FILL (1, 1, 300, 1) x"},
      {"QdW imports over rows", "qdw", "BLOCK IMPORT (1, 1, 300, 1) IN300.TXT"},
      {"QdW moves a block", "qdw", "MOVE KT(1, 1, 200, 1) KT(100, 0)"},
      {"Kv sorts", "kv", "BLOCK('SORT', '+', 1, 1, 300, 1, 1, 0, 0)"},
      {"Kv deletes rows", "kv", "INSROW(2, -2)"},
      {"Kv inserts rows", "kv", "INSROW(2, 2)"},
      {"Kv fills a block", "kv", "FILLBLOCK(1, 1, 300, 1, 'x')"},
      {"Kv imports over rows", "kv", "IMPORTTEXT('IN300.TXT', 1, 1, 300, 1, ';')"},
  };
  std::string in;
  for (int r = 1; r <= 300; ++r) in += "in" + std::to_string(r) + "\r\n";
  dir.write("IN300.TXT", in);
  for (const Road& road : roads) {
    SCOPED_TRACE(road.what);
    testsupport::WriteLetterTable(dir.path(), "KT", 300, [](int r) { return "r" + std::to_string(1000 - r); });
    const std::string before = OnDisk("KT").Text();
    std::filesystem::create_directory(Journal());
    std::string program;
    if (std::string(road.tool) == "qdw") {
      program = "W.PRG";
      dir.write(program, "OPEN KT\r\n" + road.line + "\r\n");
    } else {
      program = "W.KVP";
      dir.write(program, "MODULE W: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  " + road.line + ";\r\n  RESULT 'ok';\r\nEND.\r\n");
    }
    const std::string command = "cd '" + dir.path() + "' && QT_QPA_PLATFORM=offscreen '" + testsupport::BinDir() + "/" +
                                road.tool + "' /PROG " + program + " 2>&1";
    const testsupport::ToolRun refused = testsupport::RunTool(command);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out, "") << "said";
    EXPECT_EQ(OnDisk("KT").Text(), before);
    std::filesystem::remove(Journal());
    // With room for its journal the same program does its work.
    const testsupport::ToolRun done = testsupport::RunTool(command);
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_NE(OnDisk("KT").Text(), before);
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
}

// An operation that holds the table, killed before its hold ends, whatever it wrote under
// the hold: rows moved up and the file cut (rows deleted), rows added and moved down (rows
// inserted), rows written one at a time (a sort on disk). Whoever opens the table next
// finds it as it was before the operation, every row in its place.
TEST_F(RewriteJournalTest, AnOperationKilledBeforeItsHoldEndsIsPutBackWhole) {
  struct Op {
    const char* what;
    std::function<bool(platform::RecordFile&)> writes;
    int rowsLeft;  // as the kill leaves the file
  };
  const std::vector<Op> ops = {
      {"rows deleted",
       [](platform::RecordFile& f) {
         std::string rows(200 * 40, ' ');
         return f.Seek(101) && f.Read(rows.data(), 200) && f.Seek(1) && f.Write(rows.data(), 200) && f.Seek(201) &&
                f.Truncate();
       },
       200},
      {"rows inserted",
       [](platform::RecordFile& f) {
         std::string rows(300 * 40, ' ');
         return f.Seek(301) && f.Write(rows.data(), 50) && f.Seek(1) && f.Read(rows.data(), 300) && f.Seek(51) &&
                f.Write(rows.data(), 300) && f.Seek(1) && f.Write(std::string(50 * 40, ' ').data(), 50);
       },
       350},
      {"rows written one at a time",
       [](platform::RecordFile& f) {
         const std::string row = std::string(40, 'x');
         for (int r = 1; r <= 90; ++r)
           if (!f.Seek(r) || !f.Write(row.data(), 1)) return false;
         return true;
       },
       300},
  };
  dir.write("OPENKT.PRG", "OPEN KT\r\n");
  for (const Op& op : ops) {
    SCOPED_TRACE(op.what);
    testsupport::WriteLetterTable(dir.path(), "KT", 300, [](int r) { return "r" + std::to_string(r); });
    const std::string before = OnDisk("KT").Text();
    const pid_t writer = ::fork();
    if (writer == 0) {
      platform::RecordFile f;
      if (!f.Open(dir.path() + "/KT.BSF", platform::RecordFile::Mode::ReadWrite, 40)) ::_exit(1);
      f.ShareWrites();
      if (!f.HoldWrites() || !op.writes(f)) ::_exit(2);
      ::raise(SIGKILL);
    }
    const int status = testsupport::WaitProcess(writer);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(OnDisk("KT").Rows(), op.rowsLeft);
    ASSERT_NE(OnDisk("KT").Text(), before);
    ASSERT_TRUE(testsupport::RunProgramProcess("qdw", dir.path(), "OPENKT.PRG"));
    EXPECT_EQ(OnDisk("KT").Text(), before);
    EXPECT_FALSE(std::filesystem::exists(Journal()));
  }
}

// A journal left beside a table by a writer killed a moment ago is no table to a listing
// of tables: a program's DIR of them (the open dialogs show only "*.bsf", never a name
// that begins with a dot).
TEST_F(RewriteJournalTest, AJournalIsNeverListedAsATable) {
  testsupport::WriteLetterTable(dir.path(), "KT", 300, [&](int) { return a; });
  WriteTable("LIST", {40}, {""});
  CutRewrite();
  ASSERT_TRUE(std::filesystem::exists(Journal()));
  ASSERT_EQ(Run("OPEN LIST"), "");
  ASSERT_EQ(Run("DIR *.BSF, 1"), "");
  EXPECT_EQ(ColumnOf("LIST", 1).find(".jnl"), std::string::npos) << ColumnOf("LIST", 1);
  EXPECT_NE(ColumnOf("LIST", 1).find("KT.BSF"), std::string::npos) << ColumnOf("LIST", 1);
}

// A program that sorts a large table again and again, killed while it writes: once the
// table is opened again every row is whole and none is lost or doubled.
TEST_F(RewriteJournalTest, AProgramKilledWhileItSortsLeavesTheRowsWholeAndAllThere) {
  const std::string b(40, 'b');
  testsupport::WriteLetterTable(dir.path(), "KT", 20000, [&](int r) { return r % 2 ? a : b; });
  dir.write("OPENKT.PRG", "OPEN KT\r\n");
  dir.write("SORTS.PRG", "OPEN KT\r\n10 BSORT (1, 1, 20000, 1, 1, 0, 0)+\r\nBSORT (1, 1, 20000, 1, 1, 0, 0)-\r\nGOTO 10\r\n");
  testsupport::KillWhileItWrites("qdw", dir.path(), "SORTS.PRG", "KT", 20000, a, b, "OPENKT.PRG", true);
  dir.write("OPENKT.KVP", "MODULE OPENKT: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  RESULT 'ok';\r\nEND.\r\n");
  dir.write("SORTS.KVP",
            "MODULE SORTS: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  WHILE 1 = 1 DO\r\n  BEGIN\r\n"
            "    BLOCK('SORT', '+', 1, 1, 20000, 1, 1, 0, 0);\r\n    BLOCK('SORT', '-', 1, 1, 20000, 1, 1, 0, 0);\r\n"
            "  END;\r\n  RESULT 'never';\r\nEND.\r\n");
  testsupport::KillWhileItWrites("kv", dir.path(), "SORTS.KVP", "KT", 20000, a, b, "OPENKT.KVP", true);
}

}  // namespace
