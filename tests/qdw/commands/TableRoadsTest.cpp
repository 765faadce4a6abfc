// Every road of either program that reads a table's bytes as a file (copies, archives,
// packs, exports) or moves it: each reads the table at one moment while another program
// sorts it, puts back first what a killed writer left half done, refuses a table whose
// half-done write cannot be put back (a read-only mount), and a move to another file system
// is one step. Anything but a file where a table's journal goes is refused at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/FaultSeam.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

// A namespace of its own: the suite's files are compiled together.
namespace tableroads {

namespace fs = std::filesystem;
using testsupport::FileText;

constexpr int kWidth = 40;  // a number 10 wide, a name 30 wide

// BIG in `folder`: row r holds r and "row r", so that a row cut in two or met twice shows.
void WriteBig(const std::string& folder, int rows) {
  fs::create_directories(folder);
  std::string bsf(kWidth, ' ');
  for (int r = 1; r <= rows; ++r) {
    std::string number = std::to_string(r), name = "row " + std::to_string(r);
    number.resize(10, ' ');
    name.resize(30, ' ');
    bsf += number + name;
  }
  std::ofstream(folder + "/BIG.FMT", std::ios::binary) << "10\r\n30\r\n";
  std::ofstream(folder + "/BIG.BSF", std::ios::binary) << bsf;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  size_t from = 0;
  while (from < s.size() && s[from] == ' ') ++from;
  return s.substr(from);
}

// The rows of a record file's bytes (past its header record), each "number|name".
std::vector<std::string> RowsOfRecords(const std::string& bytes, size_t skip = 0) {
  std::vector<std::string> rows;
  for (size_t at = kWidth; at + kWidth <= bytes.size(); at += kWidth + skip)
    rows.push_back(Trim(bytes.substr(at + skip, 10)) + "|" + Trim(bytes.substr(at + skip + 10, 30)));
  return rows;
}

// The rows of an export, a line each: cells apart by ";" or in their places.
std::vector<std::string> RowsOfLines(const std::string& text) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (Trim(line).empty()) continue;
    const size_t semi = line.find(';');
    rows.push_back(semi != std::string::npos ? Trim(line.substr(0, semi)) + "|" + Trim(line.substr(semi + 1))
                                             : Trim(line.substr(0, 10)) + "|" + Trim(line.size() > 10 ? line.substr(10) : ""));
  }
  return rows;
}

// What differs between rows read and the rows meant, said briefly.
std::string Unlike(const std::vector<std::string>& rows, const std::vector<std::string>& meant) {
  size_t i = 0;
  while (i < rows.size() && i < meant.size() && rows[i] == meant[i]) ++i;
  return std::to_string(rows.size()) + " rows for " + std::to_string(meant.size()) +
         (i < rows.size() ? ", row " + std::to_string(i + 1) + " is " + rows[i] : std::string());
}

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<size_t>(i)]);
  return v;
}

// How a road's copy is read back into the table's rows.
enum class Copy { None, Bytes, Cabinet, Bag, Lzh, Lines };

// The rows of the copy `out` (in `folder`) that a road made; empty when there is none.
std::vector<std::string> RowsOfCopy(const std::string& folder, Copy kind, const std::string& out) {
  const std::string path = folder + "/" + out;
  if (!fs::exists(path)) return {};
  const std::string bytes = FileText(path);
  switch (kind) {
    case Copy::None: return {};
    case Copy::Bytes: return RowsOfRecords(bytes);
    case Copy::Lines: return RowsOfLines(bytes);
    case Copy::Bag: {
      // The first member's bytes: its size, the length of its name, the name, the bytes.
      if (bytes.size() < 9) return {};
      const size_t size = U32(bytes, 4), name = static_cast<unsigned char>(bytes[8]);
      if (size < 1 + name || 8 + size > bytes.size()) return {};
      return RowsOfRecords(bytes.substr(9 + name, size - 1 - name));
    }
    case Copy::Cabinet: {
      const std::string x = folder + "/cab-out";
      fs::remove_all(x);
      fs::create_directories(x);
      testsupport::RunTool("cabextract -q -d '" + x + "' '" + path + "' 2>&1");
      for (const auto& e : fs::directory_iterator(x)) return RowsOfRecords(FileText(e.path().string()));
      return {};
    }
    case Copy::Lzh: {
      std::ofstream(folder + "/UNLZH.PRG", std::ios::binary) << "ARCHIVE '" << out << "', 'U', 'LZH.OUT'\r\n";
      testsupport::RunTool("cd '" + folder + "' && QT_QPA_PLATFORM=offscreen '" + testsupport::BinDir() +
                           "/qdw' /PROG UNLZH.PRG 2>&1");
      return RowsOfRecords(FileText(folder + "/LZH.OUT"));
    }
  }
  return {};
}

// One road by which a program reads, copies, packs, sends or moves the table D\BIG.
struct Road {
  const char* tool;
  const char* what;
  std::string line;
  Copy kind;
  std::string out;  // the copy, or the table where a move puts it
  bool moves = false;
};

// The roads that read a table's bytes as a file, each copying D\BIG whole.
std::vector<Road> CopyRoads(int rows) {
  const std::string n = std::to_string(rows);
  return {
      {"kv", "COPYFILE", "COPYFILE('D\\BIG.BSF', 'C.BSF');", Copy::Bytes, "C.BSF"},
      {"kv", "COPYBASE", "COPYBASE('D\\BIG', 'C');", Copy::Bytes, "C.BSF"},
      {"kv", "COPYDIR", "COPYDIR('D', 'E', '*.BSF');", Copy::Bytes, "E/BIG.BSF"},
      {"kv", "PACK", "PACK('D\\BIG.BSF', 0, 0, 0, 'P.CAB', 1);", Copy::Cabinet, "P.CAB"},
      {"kv", "BAG", "BAG('K.BAG', 'N', 'D\\BIG.BSF');", Copy::Bag, "K.BAG"},
      {"kv", "EXPORTTEXT", "TBASE('D\\BIG');\r\n  EXPORTTEXT('OUT.TXT', 1, 1, " + n + ", 2, ';');", Copy::Lines, "OUT.TXT"},
      {"qdw", "FILECOPY", "FILECOPY D\\BIG.BSF C.BSF", Copy::Bytes, "C.BSF"},
      {"qdw", "COPYTABLE", "COPYTABLE D\\BIG C", Copy::Bytes, "C.BSF"},
      {"qdw", "COPYTREE", "COPYTREE D E *.BSF", Copy::Bytes, "E/BIG.BSF"},
      {"qdw", "ARCHIVE W", "ARCHIVE 'D\\BIG.BSF', 'W', 'Q.CAB'", Copy::Cabinet, "Q.CAB"},
      {"qdw", "ARCHIVE C", "ARCHIVE 'D\\BIG.BSF', 'C', 'L.LZH'", Copy::Lzh, "L.LZH"},
      {"qdw", "ARCHIVE N", "ARCHIVE 'K.BAG', 'N', 'D\\BIG.BSF'", Copy::Bag, "K.BAG"},
      {"qdw", "BLOCK EXPORT", "OPEN D\\BIG\r\nBLOCK EXPORT (1, 1, " + n + ", 2) OUT.TXT", Copy::Lines, "OUT.TXT"},
  };
}

std::string ProgramFile(const Road& r) { return std::string(r.tool) == "kv" ? "ROAD.KVP" : "ROAD.PRG"; }

void WriteRoadProgram(const std::string& folder, const Road& r) {
  if (std::string(r.tool) == "kv")
    std::ofstream(folder + "/ROAD.KVP", std::ios::binary)
        << "MODULE ROAD: TEXT;\r\nBEGIN\r\n  " << r.line << "\r\n  RESULT 'ok';\r\nEND.\r\n";
  else
    std::ofstream(folder + "/ROAD.PRG", std::ios::binary) << r.line << "\r\n";
}

// Everything but the table's own folder and the programs goes, so that each road starts
// without what the last one made.
void ClearCopies(const std::string& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name != "D" && !name.ends_with(".KVP") && !name.ends_with(".PRG")) fs::remove_all(e.path());
  }
}

// The layer's own files (journals, notes, hidden copies) anywhere under `folder`.
std::string Leftovers(const std::string& folder) {
  std::string left;
  if (!fs::exists(folder)) return left;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string()[0] == '.') left += fs::relative(e.path(), folder).string() + " ";
  return left;
}

std::string Command(const std::string& folder, const std::string& tool, const std::string& program,
                    const std::string& env = {}) {
  return "cd '" + folder + "' && " + env + " QT_QPA_PLATFORM=offscreen '" + testsupport::BinDir() + "/" + tool +
         "' /PROG " + program + " 2>&1";
}

testsupport::ToolRun RunIn(const std::string& folder, const std::string& tool, const std::string& program,
                           const std::string& env = {}) {
  return testsupport::RunTool(Command(folder, tool, program, env));
}

// Status 99: the folder could not be made read-only here.
constexpr int kNoReadOnlyMount = 99;

// `program` run with `readOnly` mounted read-only for it alone (a mount namespace of its own).
testsupport::ToolRun RunWithReadOnly(const std::string& readOnly, const std::string& folder, const std::string& tool,
                                     const std::string& program) {
  return testsupport::RunTool("unshare --mount --map-root-user sh -c \"mount --bind '" + readOnly + "' '" + readOnly +
                              "' && mount -o remount,ro,bind '" + readOnly + "' || exit " +
                              std::to_string(kNoReadOnlyMount) + "; " + Command(folder, tool, program) + "\" 2>&1");
}

bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// `tool` /PROG `program` in `folder` with `env` added, left running; what it says goes to `out`.
pid_t StartWith(const std::string& tool, const std::string& folder, const std::string& program,
                const std::vector<std::pair<std::string, std::string>>& env, const std::string& out) {
  const std::string exe = testsupport::BinDir() + "/" + tool;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execl(exe.c_str(), tool.c_str(), "/PROG", program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// Whether a program waits its turn for the file at `path` (the byte past every file's end
// that a waiting hold locks first).
bool TurnTaken(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = INT64_MAX - 1;
  l.l_len = 1;
  const bool taken = ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
  ::close(fd);
  return taken;
}

// Waits, a minute at most, until process `pid` has ended (not reaped) or `seen` holds.
template <class Seen>
bool EndedOrSeen(pid_t pid, Seen seen) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < until) {
    pollfd p{handle, POLLIN, 0};
    done = seen() || (handle >= 0 && ::poll(&p, 1, 1) > 0);
  }
  if (handle >= 0) ::close(handle);
  return done;
}

class OtherFileSystemFolder;

class TableRoadsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string D() const { return dir.file("D"); }
  // D\BIG made afresh as a writer killed half way through rewriting every row left it (the
  // journal, the first rows rewritten and the rest not), with nothing a road made before and
  // the folder F a move goes to; the torn bytes.
  std::string LeaveBigAsAKilledSortLeftIt(const OtherFileSystemFolder& other, int rows);
};

// A Kv program sorts D\BIG back and forth and is stopped half way through writing its first
// sort (the fault seam stops it at a write, the table half sorted, its journal beside it);
// meanwhile each road of either program copies the table, and the sort is let go on once
// the road waits its turn or has ended. Every copy is the table before a sort or after one,
// never the half-written one.
TEST_F(TableRoadsTest, EveryCopyOfATableTakenWhileAnotherProgramSortsItIsTheTableBeforeOrAfterASort) {
  constexpr int kRows = 20000;
  const std::string n = std::to_string(kRows);
  const auto sortProgram = [&](const std::string& name, const std::string& body) {
    dir.write(name + ".KVP", "MODULE " + name + ": TEXT;\r\nBEGIN\r\n  TBASE('D\\BIG');\r\n" + body +
                                 "  RESULT 'ok';\r\nEND.\r\n");
  };
  const std::string up = "BLOCK('SORT', '+', 1, 1, " + n + ", 2, 1, 0, 0);", down = "BLOCK('SORT', '-', 1, 1, " + n + ", 2, 1, 0, 0);";
  sortProgram("UP", "  " + up + "\r\n");
  sortProgram("DOWN", "  " + down + "\r\n");
  sortProgram("SORTS", "  WHILE 1 = 1 DO\r\n  BEGIN\r\n    " + up + "\r\n    " + down + "\r\n  END;\r\n");
  // The table as it stands between sorts, and how many writes one sort makes.
  std::vector<std::vector<std::string>> states;
  WriteBig(D(), kRows);
  states.push_back(RowsOfRecords(FileText(D() + "/BIG.BSF")));
  ASSERT_TRUE(EndedWell(RunIn(dir.path(), "kv", "DOWN.KVP").status));
  states.push_back(RowsOfRecords(FileText(D() + "/BIG.BSF")));
  WriteBig(D(), kRows);
  const auto counted = RunIn(dir.path(), "kv", "UP.KVP", "SUITE_FAULT_COUNT='" + dir.file("steps") + "'");
  ASSERT_TRUE(EndedWell(counted.status)) << counted.out;
  states.push_back(RowsOfRecords(FileText(D() + "/BIG.BSF")));
  const int steps = std::atoi(FileText(dir.file("steps")).c_str());
  ASSERT_GT(steps, 4);
  int runs = 0;
  for (const Road& road : CopyRoads(kRows)) {
    SCOPED_TRACE(std::string(road.tool) + " " + road.what);
    // The last sorter was killed and may have left its journal: the table is made anew.
    ClearCopies(dir.path());
    fs::remove_all(D());
    WriteBig(D(), kRows);
    WriteRoadProgram(dir.path(), road);
    const std::string before = FileText(D() + "/BIG.BSF");
    const pid_t sorter = StartWith("kv", dir.path(), "SORTS.KVP",
                                   {{"SUITE_FAULT_STEP", std::to_string(steps / 2)}, {"SUITE_FAULT_ERRNO", "-1"}},
                                   dir.file("sorter.out"));
    int status = 0;
    ASSERT_EQ(::waitpid(sorter, &status, WUNTRACED), sorter);
    ASSERT_TRUE(WIFSTOPPED(status)) << FileText(dir.file("sorter.out"));
    ASSERT_NE(FileText(D() + "/BIG.BSF"), before) << "stopped before it wrote";
    const pid_t copier = StartWith(road.tool, dir.path(), ProgramFile(road), {}, dir.file("road.out"));
    const bool waited = EndedOrSeen(copier, [&] { return TurnTaken(D() + "/BIG.BSF"); });
    ::kill(sorter, SIGCONT);
    const std::optional<int> copied = testsupport::WaitProcessFor(copier);
    ::kill(sorter, SIGKILL);
    testsupport::WaitProcess(sorter);
    if (!copied) {
      ::kill(copier, SIGKILL);
      testsupport::WaitProcess(copier);
    }
    ++runs;
    ASSERT_TRUE(waited && copied);
    EXPECT_TRUE(EndedWell(*copied)) << FileText(dir.file("road.out"));
    const std::vector<std::string> copy = RowsOfCopy(dir.path(), road.kind, road.out);
    EXPECT_TRUE(copy == states[0] || copy == states[1] || copy == states[2])
        << Unlike(copy, states[2]) << "; " << FileText(dir.file("road.out"));
  }
  std::cout << "copies taken while a sort was half written: " << runs << "\n";
}

// A folder on another file system than the test's, made for a test and removed after it;
// empty when there is none.
class OtherFileSystemFolder {
 public:
  explicit OtherFileSystemFolder(const std::string& besides) {
    struct stat here, there;
    char name[] = "/dev/shm/table-roads-XXXXXX";
    if (::stat(besides.c_str(), &here) != 0 || !::mkdtemp(name)) return;
    if (::stat(name, &there) == 0 && there.st_dev != here.st_dev) path_ = name;
    else ::rmdir(name);
  }
  ~OtherFileSystemFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string TableRoadsTest::LeaveBigAsAKilledSortLeftIt(const OtherFileSystemFolder& other, int rows) {
  ClearCopies(dir.path());
  fs::remove_all(D());
  if (!other.path().empty()) fs::remove_all(other.path() + "/BIG.BSF"), fs::remove_all(other.path() + "/BIG.FMT");
  fs::create_directories(dir.file("F"));
  WriteBig(D(), rows);
  testsupport::LeaveRewriteCutShort(D(), "BIG", kWidth, std::string(static_cast<size_t>(rows) * kWidth, 'b'), 4096 - kWidth);
  return FileText(D() + "/BIG.BSF");
}

// The roads that move or rename D\BIG, each with where the table lands.
std::vector<Road> MoveRoads(const std::string& otherFileSystem) {
  std::vector<Road> roads = {
      {"qdw", "RENAME", "RENAME D\\BIG F\\BIG", Copy::Bytes, "F/BIG.BSF", true},
      {"kv", "MOVEBASE", "MOVEBASE('D\\BIG', 'F\\BIG');", Copy::Bytes, "F/BIG.BSF", true},
      {"kv", "MOVEFILE", "MOVEFILE('D\\BIG.BSF', 'C8.BSF');", Copy::Bytes, "C8.BSF", true},
      {"kv", "RENAMEBASE", "RENAMEBASE('D\\BIG', 'D\\B2');", Copy::Bytes, "D/B2.BSF", true},
      {"kv", "RENAMEFILE", "RENAMEFILE('D\\BIG.BSF', 'D\\B3.BSF');", Copy::Bytes, "D/B3.BSF", true},
  };
  if (!otherFileSystem.empty()) {
    roads.push_back({"kv", "MOVEBASE to another file system", "MOVEBASE('D\\BIG', '" + otherFileSystem + "/BIG');",
                     Copy::Bytes, otherFileSystem + "/BIG.BSF", true});
    roads.push_back({"kv", "MOVEFILE to another file system", "MOVEFILE('D\\BIG.BSF', '" + otherFileSystem + "/BIG.BSF');",
                     Copy::Bytes, otherFileSystem + "/BIG.BSF", true});
  }
  return roads;
}

std::vector<Road> CopyAndMoveRoads(int rows, const std::string& otherFileSystem) {
  std::vector<Road> roads = CopyRoads(rows);
  for (const Road& r : MoveRoads(otherFileSystem)) roads.push_back(r);
  return roads;
}

// The rows of where a road put the table: a move's `out` may lie outside `folder`.
std::vector<std::string> RowsWhereItWent(const std::string& folder, const Road& road) {
  if (road.out[0] == '/') return RowsOfRecords(FileText(road.out));
  return RowsOfCopy(folder, road.kind, road.out);
}


// A sort of D\BIG was killed half way and left its journal: every road that copies, packs,
// exports, moves or renames the table puts the rows back before it reads or moves them, so
// the copy, or the table where it went, is the table as it was, and no journal stays behind
// in the old folder or anywhere.
TEST_F(TableRoadsTest, EveryRoadThatCopiesOrMovesATableWithAKilledWritersJournalPutsTheRowsBackFirst) {
  constexpr int kRows = 300;
  const OtherFileSystemFolder other(dir.path());
  std::vector<Road> roads = CopyAndMoveRoads(kRows, other.path());
  WriteBig(D(), kRows);
  const std::vector<std::string> whole = RowsOfRecords(FileText(D() + "/BIG.BSF"));
  int runs = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(std::string(road.tool) + " " + road.what);
    ASSERT_TRUE(RowsOfRecords(LeaveBigAsAKilledSortLeftIt(other, kRows)) != whole);
    WriteRoadProgram(dir.path(), road);
    const auto run = RunIn(dir.path(), road.tool, ProgramFile(road));
    ++runs;
    EXPECT_TRUE(EndedWell(run.status)) << run.out;
    const std::vector<std::string> went = RowsWhereItWent(dir.path(), road);
    EXPECT_TRUE(went == whole) << Unlike(went, whole);
    if (!road.moves) EXPECT_TRUE(RowsOfRecords(FileText(D() + "/BIG.BSF")) == whole) << "the table itself";
    EXPECT_EQ(Leftovers(dir.path()) + Leftovers(other.path()), "");
  }
  std::cout << "roads run with a killed writer's journal left: " << runs << "\n";
}

// The same, the table's folder mounted read-only: the journal cannot be put back, so every
// road refuses the table, naming it, and makes no copy and moves nothing; a program that
// only reads the table's cells refuses it too.
TEST_F(TableRoadsTest, EveryRoadRefusesATableOnAReadOnlyMountWhoseKilledWritersJournalCannotBePutBack) {
  constexpr int kRows = 300;
  const OtherFileSystemFolder other(dir.path());
  std::vector<Road> roads = CopyAndMoveRoads(kRows, other.path());
  roads.push_back({"kv", "cells read", "TBASE('D\\BIG');", Copy::None, ""});
  roads.push_back({"kv", "cell read by name", "IF EXSCELL('D\\BIG', 1, 1) = 'x' THEN TBASE('D\\BIG');", Copy::None, ""});
  roads.push_back({"qdw", "cells read", "OPEN D\\BIG\r\nS=SUM(1, 1, 300, 1)", Copy::None, ""});
  int runs = 0;
  for (const Road& road : roads) {
    SCOPED_TRACE(std::string(road.tool) + " " + road.what);
    const std::string torn = LeaveBigAsAKilledSortLeftIt(other, kRows);
    WriteRoadProgram(dir.path(), road);
    const auto run = RunWithReadOnly(D(), dir.path(), road.tool, ProgramFile(road));
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == kNoReadOnlyMount) GTEST_SKIP() << "no read-only mount here: " << run.out;
    ++runs;
    EXPECT_FALSE(EndedWell(run.status)) << run.out;
    // Said of the table, or, for a rename in its own folder, of the name it would take there.
    const bool named = run.out.find("BIG.") != std::string::npos ||
                       (road.moves && run.out.find(fs::path(road.out).filename().string()) != std::string::npos);
    EXPECT_TRUE(named) << run.out;
    if (road.kind != Copy::None) EXPECT_TRUE(RowsWhereItWent(dir.path(), road).empty()) << run.out;
    EXPECT_TRUE(FileText(D() + "/BIG.BSF") == torn);
  }
  std::cout << "roads run on a read-only mount with a killed writer's journal left: " << runs << "\n";
}

// MOVEBASE onto another file system, ended at each of its file steps or failed there: once a
// program has opened a table of each folder (which finishes or sweeps what the move left),
// the table is whole under one name, the source's or the target's, format and rows alike,
// and nothing of the move is left in either folder.
TEST_F(TableRoadsTest, AMoveOntoAnotherFileSystemEndedOrFailedAtAnyStepLeavesTheTableWholeUnderOneName) {
  const OtherFileSystemFolder other(dir.path());
  if (other.path().empty()) GTEST_SKIP() << "no other file system";
  const std::string target = other.path();
  dir.write("MOVE.KVP", "MODULE MOVE: TEXT;\r\nBEGIN\r\n  MOVEBASE('D\\BIG', '" + target + "/BIG');\r\n  RESULT 'ok';\r\nEND.\r\n");
  dir.write("OPENO.PRG", "OPEN D\\O\r\nOPEN " + target + "/O\r\n");
  const auto reset = [&] {
    fs::remove_all(D());
    for (const auto& e : fs::directory_iterator(target)) fs::remove_all(e.path());
    WriteBig(D(), 300);
    for (const std::string& folder : {D(), target}) {
      std::ofstream(folder + "/O.FMT", std::ios::binary) << "4\r\n";
      std::ofstream(folder + "/O.BSF", std::ios::binary) << "        ";
    }
  };
  reset();
  const std::string fmt = FileText(D() + "/BIG.FMT"), bsf = FileText(D() + "/BIG.BSF");
  const auto counted = RunIn(dir.path(), "kv", "MOVE.KVP", "SUITE_FAULT_COUNT='" + dir.file("steps") + "'");
  ASSERT_TRUE(EndedWell(counted.status)) << counted.out;
  ASSERT_EQ(FileText(target + "/BIG.BSF"), bsf);
  const int steps = std::atoi(FileText(dir.file("steps")).c_str());
  ASSERT_GT(steps, 2);
  int runs = 0;
  for (int k = 1; k <= steps; ++k)
    for (const int err : {0, ENOSPC}) {
      SCOPED_TRACE("step " + std::to_string(k) + (err ? " failed" : " ended"));
      reset();
      const auto run = RunIn(dir.path(), "kv", "MOVE.KVP",
                             "SUITE_FAULT_STEP=" + std::to_string(k) + " SUITE_FAULT_ERRNO=" + std::to_string(err));
      ++runs;
      // A step after the move stands (a note removed) may fail unheard.
      const bool ended = EndedWell(run.status);
      const auto sweep = RunIn(dir.path(), "qdw", "OPENO.PRG");
      EXPECT_TRUE(EndedWell(sweep.status)) << sweep.out;
      const bool there = fs::exists(D() + "/BIG.BSF") || fs::exists(D() + "/BIG.FMT");
      const bool here = fs::exists(target + "/BIG.BSF") || fs::exists(target + "/BIG.FMT");
      EXPECT_NE(there, here) << "under both names or none";
      if (ended) EXPECT_TRUE(here) << "said nothing, moved nothing";
      const std::string at = here ? target : D();
      EXPECT_TRUE(FileText(at + "/BIG.FMT") == fmt && FileText(at + "/BIG.BSF") == bsf) << "not whole at " << at;
      EXPECT_EQ(Leftovers(D()) + Leftovers(target), "");
    }
  std::cout << "moves onto another file system ended or failed at a step: " << runs << "\n";
}

// A named pipe where a table's journal or pair note goes: a sort or a column insert of
// either program that would write it is refused at once, naming it, and the table stays
// as it was; the pipe stays too.
TEST_F(TableRoadsTest, APipeWhereATablesJournalOrPairNoteGoesIsRefusedAtOnceNamingIt) {
  struct Case {
    const char* tool;
    const char* what;
    const char* line;
    bool named;  // the pipe where an earlier build's journal, named after the file, went
    bool pair;   // the pipe where the pair note goes
  };
  const Case cases[] = {
      {"kv", "sort", "BLOCK('SORT', '+', 1, 1, 300, 2, 1, 0, 0);", false, false},
      {"qdw", "sort", "BSORT (1, 1, 300, 2, 1, 0, 0)+", false, false},
      {"kv", "sort", "BLOCK('SORT', '+', 1, 1, 300, 2, 1, 0, 0);", true, false},
      {"qdw", "sort", "BSORT (1, 1, 300, 2, 1, 0, 0)+", true, false},
      {"kv", "column insert", "INSCOL(2, 5);", false, true},
      {"qdw", "column insert", "INSCOL 2, 5", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.what + (c.pair ? " (pair note)" : c.named ? " (named journal)" : ""));
    fs::remove_all(D());
    WriteBig(D(), 300);
    const std::string before = FileText(D() + "/BIG.BSF");
    const std::string pipe = c.pair ? D() + "/.BIG.pair" : c.named ? D() + "/.BIG.BSF.jnl" : testsupport::JournalOf(D(), "BIG.BSF");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    if (std::string(c.tool) == "kv")
      dir.write("PIPE.KVP", std::string("MODULE PIPE: TEXT;\r\nBEGIN\r\n  TBASE('D\\BIG');\r\n  ") + c.line +
                                "\r\n  RESULT 'ok';\r\nEND.\r\n");
    else
      dir.write("PIPE.PRG", std::string("OPEN D\\BIG\r\n") + c.line + "\r\n");
    const pid_t pid = StartWith(c.tool, dir.path(), std::string(c.tool) == "kv" ? "PIPE.KVP" : "PIPE.PRG", {}, dir.file("pipe.out"));
    const std::optional<int> status = testsupport::WaitProcessFor(pid);
    if (!status) {
      ::kill(pid, SIGKILL);
      testsupport::WaitProcess(pid);
    }
    ASSERT_TRUE(status.has_value()) << "still waiting after a minute";
    const std::string said = FileText(dir.file("pipe.out"));
    EXPECT_FALSE(EndedWell(*status)) << said;
    EXPECT_NE(said.find(fs::path(pipe).filename().string()), std::string::npos) << said;
    EXPECT_TRUE(FileText(D() + "/BIG.BSF") == before) << "the table changed";
    struct stat st;
    EXPECT_TRUE(::lstat(pipe.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
}

}  // namespace tableroads
