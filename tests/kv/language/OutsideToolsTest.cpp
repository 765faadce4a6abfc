// A tool outside the suite (a shell's mv, cp or truncate) that replaces, rewrites or cuts
// a base while a Kv or QdW program holds it: the program's next access sees what stands
// now, or says why it cannot go on; it never reads the old base nor writes into a removed
// file or into cells that moved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kv/language/BaseFixture.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using testsupport::TempDir;

struct Holder {
  const char* what;
  const char* program;  // the file run; it says "ready" in SIG, then waits for GO.TXT
  const char* text;
};

// Each reads NB(2, 1), waits, writes it (the first step after the change) and reads NB(3, 1)
// into OUT.
const std::vector<Holder>& Holders() {
  static const std::vector<Holder> holders = {
      {"Kv's current base", "CUR.KVP",
       "MODULE CUR: TEXT;\r\nVAR S: TEXT;\r\nBEGIN\r\n  TBASE('NB');\r\n  S := SCELL(2, 1);\r\n"
       "  SETCELL @'SIG'(1, 1) := 'ready';\r\n  WHILE EXISTSF('GO.TXT') = 0 DO S := S;\r\n"
       "  SETCELL (2, 1) := 'AFTER';\r\n  S := S + '|' + SCELL(3, 1);\r\n  SETCELL @'OUT'(1, 1) := S;\r\n"
       "  RESULT S;\r\nEND.\r\n"},
      {"a Kv base by name", "NAMED.KVP",
       "MODULE NAMED: TEXT;\r\nVAR S: TEXT;\r\nBEGIN\r\n  TBASE('SIG');\r\n  S := EXSCELL('NB', 2, 1);\r\n"
       "  SETCELL @'SIG'(1, 1) := 'ready';\r\n  WHILE EXISTSF('GO.TXT') = 0 DO S := S;\r\n"
       "  SETCELL NB(2, 1) := 'AFTER';\r\n  S := S + '|' + EXSCELL('NB', 3, 1);\r\n  SETCELL @'OUT'(1, 1) := S;\r\n"
       "  RESULT S;\r\nEND.\r\n"},
      {"QdW's table", "HOLD.PRG",
       "OPEN SIG\r\nPUT SIG(1, 1) \"ready\"\r\nOPEN NB\r\n10 IF EXISTFS('GO.TXT')=1 THEN GOTO 20\r\nGOTO 10\r\n"
       "20 PUT NB(2, 1) \"AFTER\"\r\n"},
  };
  return holders;
}

class OutsideTools : public ::testing::Test {
 protected:
  TempDir dir_{true};

  // Starts the holder, waits until it holds NB, makes the change, lets it go on: what it said.
  std::string RunAround(const Holder& h, const std::string& change) {
    dir_.write(h.program, h.text);
    const std::string tool = std::string(h.program).ends_with(".PRG") ? "qdw" : "kv";
    const std::string said = dir_.file("said.txt");
    const std::string command = "cd '" + dir_.path() + "' && QT_QPA_PLATFORM=offscreen exec '" + testsupport::BinDir() +
                                "/" + tool + "' /PROG " + h.program + " >'" + said + "' 2>&1";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // QdW says it before it opens NB: NB open in it is the sign then.
    const bool qdw = tool == "qdw";
    EXPECT_TRUE(testsupport::WaitUntil(dir_.path(), [&] {
      return dir_.read("SIG.BSF").find("ready") != std::string::npos &&
             (!qdw || platform::OpenInAnotherProgram(dir_.file("NB.BSF")));
    }));
    const testsupport::ToolRun run = testsupport::RunTool("cd '" + dir_.path() + "' && " + change + " 2>&1");
    EXPECT_EQ(run.status, 0) << change << ": " << run.out;
    dir_.write("GO.TXT", "go");
    EXPECT_TRUE(testsupport::WaitProcessFor(pid).has_value()) << h.what << " did not end";
    return testsupport::FileText(said);
  }
};

const Rows kOld = {{"old1", "1"}, {"old", "2"}, {"old3", "3"}};

// Moved over by another base of the same columns: the next read gives the new base's cell
// and the write goes into it, not into the removed file.
TEST_F(OutsideTools, ABaseMovedOverIsReadAndWrittenAsTheNewOne) {
  for (const Holder& h : Holders()) {
    SCOPED_TRACE(h.what);
    WriteBaseFiles(dir_, "NB", {8, 4}, kOld);
    WriteBaseFiles(dir_, "NEW", {8, 4}, {{"new1", "1"}, {"new", "2"}, {"new3", "3"}});
    WriteBaseFiles(dir_, "SIG", {5}, {{""}});
    WriteBaseFiles(dir_, "OUT", {20}, {{""}});
    ::unlink(dir_.file("GO.TXT").c_str());
    const std::string said = RunAround(h, "mv NEW.BSF NB.BSF && mv NEW.FMT NB.FMT");
    const testsupport::TableCells nb = testsupport::ReadTableCells(dir_.path(), "NB");
    EXPECT_EQ(nb.Cell(2, 1), "AFTER") << said;
    EXPECT_EQ(nb.Cell(3, 1), "new3");
    if (std::string(h.program) != "HOLD.PRG") {
      EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "OUT").Cell(1, 1), "old|new3") << said;
    }
  }
}

// Rewritten in place by a copy of a base of other columns: the next write into its cells is
// refused with what each program says of a base whose columns moved, and nothing is written.
TEST_F(OutsideTools, ABaseCopiedOverWithOtherColumnsIsNotWrittenIntoTheWrongCells) {
  for (const Holder& h : Holders()) {
    SCOPED_TRACE(h.what);
    WriteBaseFiles(dir_, "NB", {8, 4}, kOld);
    WriteBaseFiles(dir_, "WIDE", {4, 4, 4}, {{"w1", "x1", "1"}, {"w2", "x2", "2"}, {"w3", "x3", "3"}});
    WriteBaseFiles(dir_, "SIG", {5}, {{""}});
    WriteBaseFiles(dir_, "OUT", {20}, {{""}});
    ::unlink(dir_.file("GO.TXT").c_str());
    const std::string said = RunAround(h, "cp WIDE.BSF NB.BSF && cp WIDE.FMT NB.FMT");
    EXPECT_EQ(dir_.read("NB.BSF"), dir_.read("WIDE.BSF")) << said;
    const bool qdw = std::string(h.program) == "HOLD.PRG";
    EXPECT_NE(said.find(qdw ? "Table changed by another program" : "Base changed by another program"), std::string::npos)
        << said;
    EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "OUT").Cell(1, 1), "") << said;
  }
}

// Cut short past its first row: the write of row 2 is said, and the rows cut away are not
// made again.
TEST_F(OutsideTools, ABaseCutShortIsNotReadAsBeforeNorGrownAgain) {
  for (const Holder& h : Holders()) {
    SCOPED_TRACE(h.what);
    WriteBaseFiles(dir_, "NB", {8, 4}, kOld);
    WriteBaseFiles(dir_, "SIG", {5}, {{""}});
    WriteBaseFiles(dir_, "OUT", {20}, {{""}});
    ::unlink(dir_.file("GO.TXT").c_str());
    const std::string said = RunAround(h, "truncate -s 24 NB.BSF");
    EXPECT_EQ(dir_.read("NB.BSF").size(), 24u) << said;
    // The current base's cell is said by its place, a named one with its base's name.
    EXPECT_TRUE(said.find("NB") != std::string::npos || said.find(" 2,1/") != std::string::npos)
        << said;
    EXPECT_EQ(testsupport::ReadTableCells(dir_.path(), "OUT").Cell(1, 1), "") << said;
  }
}

}  // namespace
}  // namespace kvtest
