#pragma once
// A table that Kv and QdW share, for the tests of both: what its files hold, read straight
// from the disk; every road by which another program changes it, as QdW programs a person
// runs; and the programs run as processes of their own, headless, to their end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/RecordFile.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace testsupport {

// A table's cells as its files hold them: the widths of NAME.FMT and the rows of NAME.BSF.
struct TableCells {
  std::vector<int> widths;
  std::vector<std::string> records;  // rows 1..n

  int Rows() const { return static_cast<int>(records.size()); }
  // Right-trimmed; empty outside the table.
  std::string Cell(int row, int column) const {
    if (row < 1 || row > Rows() || column < 1 || column > static_cast<int>(widths.size())) return {};
    size_t at = 0;
    for (int c = 1; c < column; ++c) at += static_cast<size_t>(widths[static_cast<size_t>(c) - 1]);
    std::string cell = records[static_cast<size_t>(row) - 1].substr(at, static_cast<size_t>(widths[static_cast<size_t>(column) - 1]));
    while (!cell.empty() && cell.back() == ' ') cell.pop_back();
    return cell;
  }
  // "rows|columns|cell|cell|...", row by row: what a program that reads every cell says.
  std::string Text() const {
    std::string all = std::to_string(Rows()) + "|" + std::to_string(widths.size());
    for (int r = 1; r <= Rows(); ++r)
      for (int c = 1; c <= static_cast<int>(widths.size()); ++c) all += "|" + Cell(r, c);
    return all;
  }
};

// Read in one go: the tests are not optimised, and byte by byte a large table took a core
// from the program a test watches.
inline std::string FileText(const std::string& path) { return ReadFile(path); }

inline TableCells ReadTableCells(const std::string& folder, const std::string& name) {
  TableCells t;
  const std::string fmt = FileText(folder + "/" + name + ".FMT");
  size_t length = 0;
  for (size_t at = 0; at < fmt.size();) {
    size_t end = fmt.find('\n', at);
    if (end == std::string::npos) end = fmt.size();
    const std::string line = fmt.substr(at, end - at);
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
      t.widths.push_back(std::stoi(line));
      length += static_cast<size_t>(t.widths.back());
    }
    at = end + 1;
  }
  const std::string bsf = FileText(folder + "/" + name + ".BSF");
  for (size_t at = length; length > 0 && at + length <= bsf.size(); at += length) t.records.push_back(bsf.substr(at, length));
  return t;
}

// SHARED: a name 8 wide and a number 10 wide, rows kv1 10 to kv5 50; and IN.TXT, two lines
// of the same places for an import.
inline void WriteSharedTable(const std::string& folder) {
  std::string bsf(18, ' ');
  for (int r = 1; r <= 5; ++r) {
    std::string name = "kv" + std::to_string(r), number = std::to_string(10 * r);
    name.resize(8, ' ');
    number.resize(10, ' ');
    bsf += name + number;
  }
  std::ofstream(folder + "/SHARED.FMT", std::ios::binary) << "8\r\n10\r\n";
  std::ofstream(folder + "/SHARED.BSF", std::ios::binary) << bsf;
  std::ofstream(folder + "/IN.TXT", std::ios::binary) << "im1     11        \r\nim2     22        \r\n";
  std::ofstream(folder + "/IN2.TXT", std::ios::binary) << "im1;11\r\nim2;22\r\n";
}

// One road by which another program changes SHARED: the lines of a QdW program after it
// opens the table, and the statements of a Kv program that does the same after it makes
// the base current. `movesColumns`: the cells no longer lie where they lay.
struct SharingOp {
  const char* what;
  const char* lines;
  bool movesColumns = false;
  const char* kvLines = "";
};

inline const std::vector<SharingOp>& SharingOps() {
  static const std::vector<SharingOp> ops = {
      {"a sort", "BSORT (1, 1, 5, 2, 2, 0, 0)<", false, "BLOCK('SORT', '<', 1, 1, 5, 2, 2, 0, 0);"},
      {"rows inserted", "INSERT 2, 2", false, "INSROW(2, 2);"},
      {"rows deleted", "INSERT -2, 2", false, "INSROW(2, -2);"},
      {"a column inserted", "INSCOL 2, 6", true, "INSCOL(2, 6);"},
      {"a column deleted", "DELCOL 2, 2", true, "DELCOL(2, 2);"},
      {"rows added", "ADDROWS 3", false, "ADDROWS(3);"},
      {"a cell written", "PUT SHARED(1, 2) = 77", false, "SETCELL (1, 2) := 77;"},
      {"a block filled", "BLOCK FILL (2, 2, 3, 2) 99", false, "FILLBLOCK(2, 2, 3, 2, '99');"},
      {"an export", "BLOCK EXPORT (1, 1, 5, 2) OUT.TXT", false, "EXPORTTEXT('OUT.TXT', 1, 1, 5, 2, ';');"},
      {"an import", "BLOCK IMPORT (1, 1, 2, 2) IN.TXT", false, "IMPORTTEXT('IN2.TXT', 1, 1, 2, 2, ';');"},
  };
  return ops;
}

// `program` run by the built program `tool` ("qdw" or "kv") in `folder`, headless, to its end.
inline ::testing::AssertionResult RunProgramProcess(const std::string& tool, const std::string& folder,
                                                    const std::string& program) {
  const ToolRun run = RunTool("cd '" + folder + "' && QT_QPA_PLATFORM=offscreen '" + BinDir() + "/" + tool +
                              "' /PROG " + program + " 2>&1");
  if (run.status != 0) return ::testing::AssertionFailure() << tool << " /PROG " << program << ": " << run.out;
  return ::testing::AssertionSuccess();
}

// `tool` /PROG `program` in `folder`, headless, started and left running.
inline pid_t StartProgramProcess(const std::string& tool, const std::string& folder, const std::string& program) {
  const std::string exe = BinDir() + "/" + tool;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execl(exe.c_str(), tool.c_str(), "/PROG", program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

// The process's status as waitpid gives it.
inline int WaitProcess(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// Waits, for a minute at most, until `seen` holds (what another process did to a file in
// `folder`): it is looked at again each time a file there is made, opened, written,
// renamed or removed, so the wait takes no core from the program it watches. False when
// it never held.
template <class Seen>
bool WaitUntil(const std::string& folder, Seen seen) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  bool held = false;
  if (::inotify_add_watch(watch, folder.c_str(),
                          IN_OPEN | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                              IN_MOVED_TO) >= 0) {
    // Watched before the first look, so that nothing done in between goes unseen.
    while (!(held = seen())) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{watch, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      alignas(inotify_event) char events[4096];
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  ::close(watch);
  return held;
}

// What another process is doing, as the system shows it: signs it gives only itself, never
// the test that forked it (which shares its descriptors until the exec) or a busy machine.
// True once `pid` runs the program `exe` (it has passed its exec).
inline bool ProcessRuns(pid_t pid, const std::string& exe) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec) ==
         std::filesystem::weakly_canonical(exe, ec);
}

// True once `pid` has a handler of its own for `signal`.
inline bool ProcessCatches(pid_t pid, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
  return false;
}

// True while `pid` has the file `path` open.
inline bool ProcessHasOpen(pid_t pid, const std::string& path) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    if (std::filesystem::read_symlink(e.path(), ec) == std::filesystem::path(path)) return true;
  return false;
}

// Waits, for a minute at most, until `seen` holds of process `pid`, looking every
// millisecond: what a process does to its own state makes no event to wait on. False when
// it never held, or the process ended first.
template <class Seen>
bool WaitForProcess(pid_t pid, Seen seen) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen()) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  return true;
}

// Waits, for a minute at most, until process `pid` (a child) has ended; its status as
// waitpid gives it, or nothing when it is still running.
inline std::optional<int> WaitProcessFor(pid_t pid) {
  const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (handle < 0) return WaitProcess(pid);
  pollfd p{handle, POLLIN, 0};
  ::poll(&p, 1, 60000);
  ::close(handle);
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
  return status;
}

// `tool` /PROG `program` in `folder`, killed (SIGKILL) as soon as it has changed the
// one-column table `name` of `rows` rows, five times over: after each kill, and after
// `opener` (a program run to its end, when named) opened the table, every row must be `a`
// or `b`, never part of each. `sameCount`: the rows of `a` stay as many as before (the
// program only moves rows).
inline void KillWhileItWrites(const std::string& tool, const std::string& folder, const std::string& program,
                              const std::string& name, int rows, const std::string& a, const std::string& b,
                              const std::string& opener = {}, bool sameCount = false) {
  const auto countA = [&](const TableCells& t) {
    int n = 0;
    for (int r = 1; r <= t.Rows(); ++r) n += t.Cell(r, 1) == a;
    return n;
  };
  const int as = countA(ReadTableCells(folder, name));
  for (int round = 0; round < 5; ++round) {
    const std::string before = FileText(folder + "/" + name + ".BSF");
    const pid_t pid = StartProgramProcess(tool, folder, program);
    ASSERT_TRUE(WaitUntil(folder, [&] { return FileText(folder + "/" + name + ".BSF") != before; }));
    ::kill(pid, SIGKILL);
    WaitProcess(pid);
    if (!opener.empty()) {
      const ToolRun run = RunTool("cd '" + folder + "' && QT_QPA_PLATFORM=offscreen '" + BinDir() + "/" + tool + "' /PROG " +
                                  opener + " 2>&1");
      ASSERT_EQ(run.status, 0) << run.out;
    }
    const TableCells t = ReadTableCells(folder, name);
    ASSERT_EQ(t.Rows(), rows);
    for (int r = 1; r <= rows; ++r) ASSERT_TRUE(t.Cell(r, 1) == a || t.Cell(r, 1) == b) << "row " << r << ": " << t.Cell(r, 1);
    if (sameCount) {
      ASSERT_EQ(countA(t), as);
    }
  }
}

// Table `name` of one column 40 wide, row r holding `cell(r)`.
template <class Cell>
void WriteLetterTable(const std::string& folder, const std::string& name, int rows, Cell cell) {
  std::string bsf(40, ' ');
  for (int r = 1; r <= rows; ++r) {
    std::string c = cell(r);
    c.resize(40, ' ');
    bsf += c;
  }
  std::ofstream(folder + "/" + name + ".FMT", std::ios::binary) << "40\r\n";
  std::ofstream(folder + "/" + name + ".BSF", std::ios::binary) << bsf;
}

// Table `name` of one column 8 wide, row r holding r: its record file's bytes.
inline std::string WriteNumberedTable(const std::string& folder, const std::string& name, int rows) {
  std::string bsf(8, ' ');
  for (int r = 1; r <= rows; ++r) {
    std::string cell = std::to_string(r);
    cell.resize(8, ' ');
    bsf += cell;
  }
  std::ofstream(folder + "/" + name + ".FMT", std::ios::binary) << "8\r\n";
  std::ofstream(folder + "/" + name + ".BSF", std::ios::binary) << bsf;
  return bsf;
}

// The rewrite journal of the file `name` in `folder` as it is now (named by its identity).
inline std::string JournalOf(const std::string& folder, const std::string& name) {
  struct stat st;
  const std::string path = folder + "/" + name;
  if (::stat(path.c_str(), &st) != 0) return folder + "/.none.jnl";
  return platform::RewriteJournalPath(path, {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
}

// What a writer killed in the middle of rewriting `bytes` at `offset` of the file `path`
// leaves: its journal whole, the file's mark moved, and the new bytes written up to `cut` only.
inline void LeaveRewriteCutShortAt(const std::string& path, int64_t offset, const std::string& bytes, size_t cut) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  ASSERT_EQ(platform::BeginRewrite(fd, path, offset, static_cast<int64_t>(bytes.size()), st.st_size), 0);
  platform::MoveFileMark({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  ASSERT_EQ(::pwrite(fd, bytes.data(), cut, offset), static_cast<ssize_t>(cut));
  ::close(fd);
}

// The same of the table NAME.BSF in `folder`.
inline void LeaveRewriteCutShort(const std::string& folder, const std::string& name, int64_t offset,
                                 const std::string& bytes, size_t cut) {
  LeaveRewriteCutShortAt(folder + "/" + name + ".BSF", offset, bytes, cut);
}

// QdW opens SHARED in `folder` and does `op` to it, as another program.
inline ::testing::AssertionResult QdwChangesSharedTable(const std::string& folder, const SharingOp& op) {
  std::ofstream(folder + "/OTHER.PRG", std::ios::binary) << "OPEN SHARED\r\n" << op.lines << "\r\n";
  return RunProgramProcess("qdw", folder, "OTHER.PRG");
}

// A Kv program makes SHARED in `folder` its current base and does `op` to it.
inline ::testing::AssertionResult KvChangesSharedTable(const std::string& folder, const SharingOp& op) {
  std::ofstream(folder + "/OTHER.KVP", std::ios::binary)
      << "MODULE OTHER: TEXT;\r\nBEGIN\r\n  TBASE('SHARED');\r\n  " << op.kvLines << "\r\n  RESULT 'ok';\r\nEND.\r\n";
  return RunProgramProcess("kv", folder, "OTHER.KVP");
}

// The programs that change a table another holds, each as a program of its own.
struct SharingChanger {
  const char* who;
  ::testing::AssertionResult (*change)(const std::string& folder, const SharingOp& op);
};
inline const std::vector<SharingChanger>& SharingChangers() {
  static const std::vector<SharingChanger> changers = {{"QdW changes it", QdwChangesSharedTable},
                                                       {"Kv changes it", KvChangesSharedTable}};
  return changers;
}

}  // namespace testsupport
