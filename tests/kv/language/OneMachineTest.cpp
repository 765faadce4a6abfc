// Kv and QdW programs of one machine on the same bases, each started as a person starts it
// from wherever they are (a desktop, a plain shell, a job): with their own runtime folder
// and home, they see each other's changes and journals all the same; and where what lets
// them see each other cannot be had, a write is refused and said, not made unseen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/RecordFile.h"
#include "platform/SharedPages.h"
#include "tests/kv/language/BaseFixture.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using testsupport::TempDir;

// A login of its own: the runtime folder and home a program of it starts with.
struct Login {
  TempDir home{true};
  std::string Environment() const {
    const std::string run = home.file("run");
    std::filesystem::create_directories(run);
    ::chmod(run.c_str(), 0700);
    return "XDG_RUNTIME_DIR='" + run + "' HOME='" + home.path() + "' XDG_CACHE_HOME= ";
  }
};

// `tool` /PROG `program` in `folder` from `login`, to its end: what it said and its status.
testsupport::ToolRun RunFrom(const Login& login, const std::string& tool, const std::string& folder,
                             const std::string& program, const std::string& prefix = {}) {
  return testsupport::RunTool(prefix + "sh -c \"cd '" + folder + "' && " + login.Environment() +
                              "QT_QPA_PLATFORM=offscreen '" + testsupport::BinDir() + "/" + tool + "' /PROG " + program +
                              "\" 2>&1");
}

// The same, started and left running; what it says goes to `said`.
pid_t StartFrom(const Login& login, const std::string& tool, const std::string& folder, const std::string& program,
                const std::string& said) {
  const std::string command = "cd '" + folder + "' && " + login.Environment() + "QT_QPA_PLATFORM=offscreen exec '" +
                              testsupport::BinDir() + "/" + tool + "' /PROG " + program + " >'" + said + "' 2>&1";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

class OneMachine : public ::testing::Test {
 protected:
  TempDir dir_{true};
  Login kvLogin_, qdwLogin_;
};

// A Kv program writes 40 cells of a base, 20 before and 20 after QdW, started from another
// login, inserts a column in front of them: its first write after is refused and said (the
// cells would land in the new column), the 20 before are in the base, none is lost unsaid.
TEST_F(OneMachine, AProgramOfAnotherLoginThatInsertsAColumnStopsTheWritesOfThisOne) {
  std::vector<std::vector<std::string>> rows(40, {"", "1"});
  WriteBaseFiles(dir_, "ITEMS", {8, 4}, rows);
  WriteBaseFiles(dir_, "SIG", {5}, {{"no"}});
  dir_.write("W40.KVP",
             "MODULE W40: TEXT;\r\n"
             "VAR I: NUMBER;\r\n"
             "BEGIN\r\n"
             "  TBASE('ITEMS');\r\n"
             "  I := 1;\r\n"
             "  WHILE I <= 40 DO\r\n"
             "  BEGIN\r\n"
             "    SETCELL (I, 1) := 'w' + I;\r\n"
             "    IF I = 20 THEN\r\n"
             "    BEGIN\r\n"
             "      SETCELL @'SIG'(1, 1) := 'ready';\r\n"
             "      WHILE EXSCELL('SIG', 1, 1) <> 'go' DO I := 20;\r\n"
             "    END;\r\n"
             "    I := I + 1;\r\n"
             "  END;\r\n"
             "  RESULT 'all 40 written';\r\n"
             "END.\r\n");
  dir_.write("INS.PRG", "OPEN ITEMS\r\nINSCOL 1, 6\r\nOPEN SIG\r\nPUT SIG(1, 1) \"go\"\r\n");
  const std::string said = dir_.file("kv.out");
  const pid_t kv = StartFrom(kvLogin_, "kv", dir_.path(), "W40.KVP", said);
  ASSERT_TRUE(testsupport::WaitUntil(dir_.path(), [&] { return dir_.read("SIG.BSF").find("ready") != std::string::npos; }));
  const testsupport::ToolRun qdw = RunFrom(qdwLogin_, "qdw", dir_.path(), "INS.PRG");
  EXPECT_EQ(qdw.status, 0) << qdw.out;
  const std::optional<int> status = testsupport::WaitProcessFor(kv);
  ASSERT_TRUE(status.has_value()) << "kv did not end";
  const std::string out = testsupport::FileText(said);
  EXPECT_NE(out.find("Base changed by another program"), std::string::npos) << out;
  EXPECT_NE(out.find("ITEMS.BSF"), std::string::npos) << out;
  const testsupport::TableCells t = testsupport::ReadTableCells(dir_.path(), "ITEMS");
  ASSERT_EQ(t.widths, (std::vector<int>{6, 8, 4}));
  for (int r = 1; r <= 40; ++r) EXPECT_EQ(t.Cell(r, 2), r <= 20 ? "w" + std::to_string(r) : "") << r;
}

// A base with a name in two folders (a hard link) whose writer was killed half way through a
// rewrite through one of them, from one login: a program of another login that reads it
// through the other name finds the journal and reads the rows as they were.
TEST_F(OneMachine, ATornRewriteThroughOneNameIsPutBackForAReaderOfAnotherNameAndLogin) {
  const std::string d = dir_.file("D"), e = dir_.file("E");
  std::filesystem::create_directories(d);
  std::filesystem::create_directories(e);
  const std::string a(40, 'a');
  testsupport::WriteLetterTable(d, "BIG", 300, [&](int) { return a; });
  ASSERT_EQ(::link((d + "/BIG.BSF").c_str(), (e + "/BIG.BSF").c_str()), 0);
  std::filesystem::copy_file(d + "/BIG.FMT", e + "/BIG.FMT");
  testsupport::LeaveRewriteCutShort(e, "BIG", 40 * 100, std::string(40 * 100, 'b'), 3000);
  dir_.write("D/COUNT.KVP",
             "MODULE COUNT: TEXT;\r\n"
             "VAR R, N: NUMBER;\r\n"
             "BEGIN\r\n"
             "  TBASE('BIG');\r\n"
             "  R := 1;\r\n"
             "  WHILE R <= COUNTRR(0) DO\r\n"
             "  BEGIN\r\n"
             "    IF SCELL(R, 1) = '" + a + "' THEN N := N + 1;\r\n"
             "    R := R + 1;\r\n"
             "  END;\r\n"
             "  SETCELL @'OUT'(1, 1) := '' + N;\r\n"
             "  RESULT 'counted';\r\n"
             "END.\r\n");
  WriteBaseFiles(dir_, "D/OUT", {8}, {{""}});
  const testsupport::ToolRun run = RunFrom(kvLogin_, "kv", d, "COUNT.KVP");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(testsupport::ReadTableCells(d, "OUT").Cell(1, 1), "300") << run.out;
  EXPECT_EQ(dir_.read("D/BIG.BSF"), std::string(40, ' ') + [&] {
    std::string rows;
    for (int r = 0; r < 300; ++r) rows += a;
    return rows;
  }());
}

// Where the page that lets programs see each other's changes of a base cannot be had (one
// another user made in its place, a place that cannot be written), a write of either
// program is refused, naming the base and why; nothing is written that others would not see.
TEST_F(OneMachine, WhereChangesCannotBeSharedAWriteIsRefusedNamingTheBase) {
  const std::string prefix = platform::SharedPagePrefix();
  ASSERT_FALSE(prefix.empty());
  const std::string place = prefix.substr(0, prefix.rfind('/'));
  const struct {
    const char* what;
    bool squatted;
    std::string runPrefix;
  } roads[] = {
      {"a page another user made", true, ""},
      {"a place that cannot be written", false,
       "unshare -m sh -c 'mount -t tmpfs -o ro,mode=1777 none \"" + place + "\" && exec \"$@\"' x "},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    WriteBaseFiles(dir_, "ITEMS", {8, 4}, {{"pears", "25"}});
    const std::string before = dir_.read("ITEMS.BSF");
    struct stat st;
    ASSERT_EQ(::stat(dir_.file("ITEMS.BSF").c_str(), &st), 0);
    const std::string page = prefix + std::to_string(st.st_dev) + "-" + std::to_string(st.st_ino);
    ::unlink(page.c_str());
    if (road.squatted) {
      std::ofstream(page) << std::string(4096, '\0');
      ASSERT_EQ(::chown(page.c_str(), 65534, 65534), 0);
      ASSERT_EQ(::chmod(page.c_str(), 0666), 0);
    }
    dir_.write("PUT.KVP", "MODULE PUT: TEXT;\r\nBEGIN\r\n  TBASE('ITEMS');\r\n  SETCELL (1, 1) := 'plums';\r\n"
                          "  RESULT 'went on';\r\nEND.\r\n");
    dir_.write("PUT.PRG", "OPEN ITEMS\r\nPUT ITEMS(1, 1) \"plums\"\r\n");
    for (const char* tool : {"kv", "qdw"}) {
      SCOPED_TRACE(tool);
      const testsupport::ToolRun run =
          RunFrom(kvLogin_, tool, dir_.path(), std::string(tool) == "kv" ? "PUT.KVP" : "PUT.PRG", road.runPrefix);
      EXPECT_NE(run.out.find("ITEMS.BSF"), std::string::npos) << run.out;
      std::string lower = run.out;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_NE(lower.find("kvsuite-"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("went on"), std::string::npos) << run.out;
      EXPECT_EQ(dir_.read("ITEMS.BSF"), before) << "nothing written";
    }
    ::unlink(page.c_str());
  }
}

}  // namespace
}  // namespace kvtest
