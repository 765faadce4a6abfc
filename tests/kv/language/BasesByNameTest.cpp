// A base a Kv program names in its statements (SETCELL NB(r, c), SETCELL @'NB'(r, c),
// EXSCELL, EXNCELL) beside its current base, while other programs change it: the same
// refusal as for the current base, the same folders looked in at every access, no hold on it
// after the access; and a cell read while another program writes it, whole.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/RecordFile.h"
#include "tests/kv/language/BaseFixture.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using testsupport::TempDir;

class BasesByName : public ::testing::Test {
 protected:
  TempDir dir_{true};

  // `tool` /PROG `program` in `folder` (the test's own by default), left running; what it
  // says goes to said.txt there.
  pid_t Start(const std::string& tool, const std::string& program, const std::string& env = {},
              std::string folder = {}) {
    if (folder.empty()) folder = dir_.path();
    const std::string command = "cd '" + folder + "' && " + env + " QT_QPA_PLATFORM=offscreen exec '" +
                                testsupport::BinDir() + "/" + tool + "' /PROG " + program + " >>'" +
                                dir_.file("said.txt") + "' 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }
  testsupport::ToolRun Run(const std::string& tool, const std::string& program) {
    return testsupport::RunTool("cd '" + dir_.path() + "' && QT_QPA_PLATFORM=offscreen '" + testsupport::BinDir() + "/" +
                                tool + "' /PROG " + program + " 2>&1");
  }
  bool SaysReady() {
    return testsupport::WaitUntil(dir_.path(), [&] { return dir_.read("SIG.BSF").find("ready") != std::string::npos; });
  }
  std::string Said() { return testsupport::FileText(dir_.file("said.txt")); }
};

// The statements of a program that reads NB by name, says it is ready and waits until SIG
// says go, then does `then`.
std::string WaitingProgram(const std::string& name, const std::string& first, const std::string& then) {
  return "MODULE " + name + ": TEXT;\r\nVAR S: TEXT;\r\nBEGIN\r\n  TBASE('CUR');\r\n  " + first +
         "\r\n  SETCELL @'SIG'(1, 1) := 'ready';\r\n  WHILE EXSCELL('SIG', 1, 1) <> 'go' DO S := S;\r\n  " + then +
         "\r\n  RESULT 'went on';\r\nEND.\r\n";
}

// Another program (QdW or Kv) inserts a column in front of a base a program has read by name:
// the program's next write by name, in either form, is refused as one on its current base
// is, and writes nothing.
TEST_F(BasesByName, AWriteByNameAfterAnotherProgramMovedTheColumnsIsRefused) {
  const struct {
    const char* who;
    const char* tool;
    const char* program;
    const char* text;
  } changers[] = {
      {"QdW", "qdw", "INS.PRG", "OPEN NB\r\nINSCOL 1, 5\r\nOPEN SIG\r\nPUT SIG(1, 1) \"go\"\r\n"},
      {"Kv", "kv", "INS.KVP",
       "MODULE INS: TEXT;\r\nVAR I: NUMBER;\r\nBEGIN\r\n  TBASE('NB');\r\n  I := INSCOL(1, 5);\r\n"
       "  SETCELL @'SIG'(1, 1) := 'go';\r\n  RESULT 'ok';\r\nEND.\r\n"},
  };
  for (const char* write : {"SETCELL NB(2, 1) := 'mine';", "SETCELL @'NB'(2, 1) := 'mine';"}) {
    for (const auto& c : changers) {
      SCOPED_TRACE(std::string(write) + " after " + c.who);
      WriteBaseFiles(dir_, "NB", {8, 4}, {{"a", "1"}, {"b", "2"}});
      WriteBaseFiles(dir_, "CUR", {4}, {{"x"}});
      WriteBaseFiles(dir_, "SIG", {5}, {{""}});
      ::unlink(dir_.file("said.txt").c_str());
      dir_.write("W.KVP", WaitingProgram("W", "S := EXSCELL('NB', 2, 1);", write));
      dir_.write(c.program, c.text);
      const pid_t kv = Start("kv", "W.KVP");
      ASSERT_TRUE(SaysReady());
      const testsupport::ToolRun other = Run(c.tool, c.program);
      EXPECT_EQ(other.status, 0) << other.out;
      ASSERT_TRUE(testsupport::WaitProcessFor(kv).has_value());
      EXPECT_NE(Said().find("Base changed by another program"), std::string::npos) << Said();
      EXPECT_EQ(Said().find("went on"), std::string::npos) << Said();
      const testsupport::TableCells nb = testsupport::ReadTableCells(dir_.path(), "NB");
      EXPECT_EQ(nb.Text(), "2|3||a|1||b|2") << "nothing written";
    }
  }
}

// A base read by name from beside the program (none in the working folder): once another
// base of the name is made in the working folder, the next read and the next write are its.
TEST_F(BasesByName, ABaseOfTheNameMadeInTheWorkingFolderIsTheOneReadAndWrittenNext) {
  const std::string mine = dir_.file("APP");
  std::filesystem::create_directories(mine);
  WriteBaseFiles(dir_, "APP/NB", {8}, {{"beside"}});
  WriteBaseFiles(dir_, "CUR", {4}, {{"x"}});
  WriteBaseFiles(dir_, "SIG", {5}, {{""}});
  WriteBaseFiles(dir_, "OUT", {20}, {{""}});
  dir_.write("APP/W.KVP", WaitingProgram("W", "S := EXSCELL('NB', 1, 1);",
                                         "S := S + '|' + EXSCELL('NB', 1, 1);\r\n  SETCELL @'OUT'(1, 1) := S;\r\n"
                                         "  SETCELL NB(1, 2) := 'mine';"));
  WriteBaseFiles(dir_, "NEW", {8, 6}, {{"working", ""}});
  const pid_t kv = Start("kv", mine + "/W.KVP");
  ASSERT_TRUE(SaysReady());
  const testsupport::ToolRun made = testsupport::RunTool("cd '" + dir_.path() + "' && mv NEW.FMT NB.FMT && mv NEW.BSF NB.BSF");
  ASSERT_EQ(made.status, 0) << made.out;
  dir_.write("GO.PRG", "OPEN SIG\r\nPUT SIG(1, 1) \"go\"\r\n");
  ASSERT_EQ(Run("qdw", "GO.PRG").status, 0);
  ASSERT_TRUE(testsupport::WaitProcessFor(kv).has_value());
  EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "OUT").Cell(1, 1), "beside|working") << Said();
  EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "NB").Cell(1, 2), "mine") << Said();
  EXPECT_EQ(testsupport::ReadTableCells(mine, "NB").Text(), "1|1|beside");
}

// A base a program only read by name is not the program's beyond that read: other programs
// delete it, rename it and copy over it while the program runs on.
TEST_F(BasesByName, ABaseReadByNameIsNotHeldAfterTheRead) {
  const struct {
    const char* what;
    const char* tool;
    const char* program;
    const char* text;
    bool gone;
  } roads[] = {
      {"QdW's DELTABLE", "qdw", "DEL.PRG", "DELTABLE PRICES\r\n", true},
      {"QdW's RENAME", "qdw", "REN.PRG", "RENAME PRICES OTHER\r\n", true},
      {"QdW's DELTABLE and COPYTABLE in its place", "qdw", "CPY.PRG", "DELTABLE PRICES\r\nCOPYTABLE CUR PRICES\r\n", false},
      {"Kv's DELETEBASE", "kv", "DEL.KVP", "MODULE DEL: TEXT;\r\nBEGIN\r\n  DELETEBASE('PRICES');\r\n  RESULT 'ok';\r\nEND.\r\n", true},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.what);
    for (const char* f : {"PRICES.BSF", "PRICES.FMT", "OTHER.BSF", "OTHER.FMT"}) ::unlink(dir_.file(f).c_str());
    WriteBaseFiles(dir_, "PRICES", {8, 4}, {{"pears", "25"}});
    WriteBaseFiles(dir_, "CUR", {4}, {{"x"}});
    WriteBaseFiles(dir_, "SIG", {5}, {{""}});
    ::unlink(dir_.file("said.txt").c_str());
    dir_.write("W.KVP", WaitingProgram("W", "S := '' + EXNCELL('PRICES', 1, 2);", "S := S;"));
    const pid_t kv = Start("kv", "W.KVP");
    ASSERT_TRUE(SaysReady());
    EXPECT_FALSE(platform::OpenInAnotherProgram(dir_.file("PRICES.BSF")));
    dir_.write(r.program, r.text);
    const testsupport::ToolRun other = Run(r.tool, r.program);
    EXPECT_EQ(other.status, 0) << other.out;
    EXPECT_EQ(std::filesystem::exists(dir_.file("PRICES.BSF")), !r.gone) << other.out;
    dir_.write("GO.PRG", "OPEN SIG\r\nPUT SIG(1, 1) \"go\"\r\n");
    ASSERT_EQ(Run("qdw", "GO.PRG").status, 0);
    ASSERT_TRUE(testsupport::WaitProcessFor(kv).has_value());
  }
}

// A cell another program writes again and again, thirty A's then thirty B's, through the
// system's write (as on a processor without a one-instruction store of it), read 200,000
// times by a Kv program, on its current base and by name, the cell inside one 64-byte line of
// the file and across two: every read is one or the other.
TEST_F(BasesByName, ACellReadWhileAnotherProgramWritesItIsWhole) {
  const std::string a(30, 'A'), b(30, 'B');
  const struct {
    const char* what;
    std::vector<int> widths;  // records of 128 bytes: row 1 from byte 128, column 2 the cell
    const char* read;
  } roads[] = {
      {"across two lines, current base", {50, 30, 48}, "SCELL(1, 2)"},
      {"across two lines, by name", {50, 30, 48}, "EXSCELL('T', 1, 2)"},
      {"inside a line, by name", {10, 30, 88}, "EXSCELL('T', 1, 2)"},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.what);
    WriteBaseFiles(dir_, "T", r.widths, {{"", a, ""}});
    WriteBaseFiles(dir_, "OUT", {20}, {{""}});
    dir_.write("WR.KVP", "MODULE WR: TEXT;\r\nBEGIN\r\n  TBASE('T');\r\n  WHILE 1 = 1 DO\r\n  BEGIN\r\n"
                         "    SETCELL (1, 2) := '" + b + "';\r\n    SETCELL (1, 2) := '" + a + "';\r\n  END;\r\n"
                         "  RESULT 'ok';\r\nEND.\r\n");
    dir_.write("RD.KVP", "MODULE RD: TEXT;\r\nVAR N, K, M: NUMBER; S: TEXT;\r\nBEGIN\r\n  TBASE('T');\r\n"
                         "  WHILE N < 200000 DO\r\n  BEGIN\r\n    S := " + std::string(r.read) + ";\r\n"
                         "    IF S = '" + b + "' THEN M := M + 1\r\n"
                         "    ELSE IF S <> '" + a + "' THEN K := K + 1;\r\n    N := N + 1;\r\n  END;\r\n"
                         "  SETCELL @'OUT'(1, 1) := '' + K + '/' + M;\r\n  RESULT 'ok';\r\nEND.\r\n");
    const pid_t writer = Start("kv", "WR.KVP", "SUITE_CELL_STORE=system");
    ASSERT_TRUE(testsupport::WaitUntil(dir_.path(), [&] { return dir_.read("T.BSF").find(b) != std::string::npos; }));
    const pid_t reader = Start("kv", "RD.KVP", "SUITE_CELL_STORE=system");
    const std::optional<int> ended = testsupport::WaitProcessFor(reader);
    ::kill(writer, SIGKILL);
    testsupport::WaitProcess(writer);
    ASSERT_TRUE(ended.has_value());
    const std::string out = testsupport::ReadTableCells(dir_.path(), "OUT").Cell(1, 1);
    EXPECT_EQ(out.substr(0, out.find('/')), "0") << out << Said();
    EXPECT_NE(out.substr(out.find('/') + 1), "0") << "the writer's cells were read: " << out;
  }
}

}  // namespace
}  // namespace kvtest
