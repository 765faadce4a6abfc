// Writes the system would stop part way, met by programs a person runs: the file-size limit
// the program was started under falls inside a cell or a row, or the disk fills inside a
// row. The system writes up to the limit or the page it still has room for; the table must
// keep the cell or row as it was, never half of it, and its next opener finds no row cut
// short. A private folder too full for the change marks ends no program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tests/qdw/commands/FailingDisks.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"

namespace {

struct Ended {
  int status = -1;
  std::string said;  // standard output and error
};

// `tool` /PROG `program` in `folder`, headless, started as a shell started with
// `ulimit -f` would start it: no file it writes grows past `limit` bytes (0: no limit).
// What it says goes to the file `said` meanwhile.
Ended RunUnderLimit(const std::string& tool, const std::string& folder, const std::string& program, rlim_t limit,
                    const std::string& said, const std::string& runtimeFolder = {}) {
  const std::string exe = testsupport::BinDir() + "/" + tool;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(out, 2);
    if (limit > 0) {
      const rlimit l{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(126);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!runtimeFolder.empty()) ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);
    ::execl(exe.c_str(), tool.c_str(), "/PROG", program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  Ended e;
  e.status = testsupport::WaitProcess(pid);
  e.said = testsupport::FileText(said);
  ::unlink(said.c_str());
  return e;
}

class CutWritesTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  const std::string a = std::string(40, 'a'), b = std::string(40, 'b');

  // KT: one column 40 wide, `rows` rows of a; its header and rows end at 40 * (rows + 1).
  void WriteKt(const std::string& folder, int rows) {
    testsupport::WriteLetterTable(folder, "KT", rows, [&](int) { return a; });
  }
  // What an opener of KT says, QdW and Kv alike: nothing, no row cut short.
  void ExpectOpensWhole(const std::string& folder) {
    std::ofstream(folder + "/OPENKT.PRG", std::ios::binary) << "OPEN KT\r\n";
    std::ofstream(folder + "/OPENKT.KVP", std::ios::binary)
        << "MODULE OPENKT: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  RESULT 'ok';\r\nEND.\r\n";
    for (const auto& [tool, program] : {std::pair{"qdw", "OPENKT.PRG"}, std::pair{"kv", "OPENKT.KVP"}}) {
      const Ended e = RunUnderLimit(tool, folder, program, 0, dir.file("said.txt"));
      EXPECT_EQ(e.said.find("partial"), std::string::npos) << tool << ": " << e.said;
    }
  }
};

// The limit falls inside row 230 (bytes 9200..9239 of a file of 12040): a cell written
// over it is refused whole, in QdW and in Kv, and said with the limit's reason.
TEST_F(CutWritesTest, ACellTheFileSizeLimitFallsInsideIsWrittenWholeOrNotAtAll) {
  std::signal(SIGXFSZ, SIG_IGN);
  const struct {
    const char* tool;
    const char* program;
    std::string text;
  } roads[] = {
      {"qdw", "PUT.PRG", "OPEN KT\r\nPUT KT(230, 1) \"" + b + "\"\r\n"},
      {"kv", "PUT.KVP",
       "MODULE PUT: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  SETCELL (230, 1) := '" + b + "';\r\n  RESULT 'ok';\r\nEND.\r\n"},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.tool);
    WriteKt(dir.path(), 300);
    dir.write(r.program, r.text);
    const Ended e = RunUnderLimit(r.tool, dir.path(), r.program, 9216, dir.file("said.txt"));
    EXPECT_NE(e.status, 0);
    EXPECT_NE(e.said.find("KT.BSF (File too large)"), std::string::npos) << e.said;
    const testsupport::TableCells t = testsupport::ReadTableCells(dir.path(), "KT");
    ASSERT_EQ(t.Rows(), 300);
    EXPECT_EQ(t.Cell(230, 1), a);
  }
}

// A row added at the end (a listing of files into the table) that the limit, or a disk
// filled meanwhile, would cut: the table keeps its rows and nothing of the new one, and
// its next opener finds no row cut short.
TEST_F(CutWritesTest, ARowAddedThatTheLimitOrAFullDiskWouldCutLeavesNoHalfRow) {
  std::signal(SIGXFSZ, SIG_IGN);
  // 229 rows end at 9200: the next row would cross the limit at 9216.
  WriteKt(dir.path(), 229);
  dir.write("LIST.PRG", "OPEN KT\r\nDIR *.PRG, 1\r\n");
  Ended e = RunUnderLimit("qdw", dir.path(), "LIST.PRG", 9216, dir.file("said.txt"));
  EXPECT_NE(e.said.find("KT.BSF (File too large)"), std::string::npos) << e.said;
  EXPECT_EQ(testsupport::FileText(dir.file("KT.BSF")).size(), 9200u);
  ExpectOpensWhole(dir.path());

  qdwtest::ScratchDisk disk;
  if (!disk.Mount(dir.file("disk"), 256 << 10)) GTEST_SKIP() << "no right to mount a file system of the test's own";
  // 101 rows end at 4080: the next row crosses into a page the full disk has no room for.
  WriteKt(dir.file("disk"), 101);
  dir.write("disk/LIST.PRG", "OPEN KT\r\nDIR *.PRG, 1\r\n");
  disk.Fill();
  e = RunUnderLimit("qdw", dir.file("disk"), "LIST.PRG", 0, dir.file("said.txt"));
  disk.Unfill();
  EXPECT_NE(e.said.find("KT.BSF (No space left on device)"), std::string::npos) << e.said;
  EXPECT_EQ(testsupport::FileText(dir.file("disk/KT.BSF")).size(), 4080u);
  ExpectOpensWhole(dir.file("disk"));
}

// The user's private folder (where the programs keep the change marks every program of
// the user shares) on a disk with no room left: a program that writes a table runs to its
// end, in QdW and in Kv.
TEST_F(CutWritesTest, AFullPrivateFolderEndsNoProgramThatWritesATable) {
  qdwtest::ScratchDisk disk;
  if (!disk.Mount(dir.file("run"), 64 << 10)) GTEST_SKIP() << "no right to mount a file system of the test's own";
  std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  disk.Fill();
  WriteKt(dir.path(), 10);
  dir.write("PUT.PRG", "OPEN KT\r\nPUT KT(3, 1) \"" + b + "\"\r\n");
  dir.write("PUT.KVP", "MODULE PUT: TEXT;\r\nBEGIN\r\n  TBASE('KT');\r\n  SETCELL (4, 1) := '" + b + "';\r\n  RESULT 'ok';\r\nEND.\r\n");
  for (const auto& [tool, program] : {std::pair{"qdw", "PUT.PRG"}, std::pair{"kv", "PUT.KVP"}}) {
    const Ended e = RunUnderLimit(tool, dir.path(), program, 0, dir.file("said.txt"), dir.file("run"));
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << tool << " " << e.status << ": " << e.said;
  }
  EXPECT_EQ(testsupport::ReadTableCells(dir.path(), "KT").Cell(3, 1), b);
  EXPECT_EQ(testsupport::ReadTableCells(dir.path(), "KT").Cell(4, 1), b);
  disk.Unfill();
}

}  // namespace
