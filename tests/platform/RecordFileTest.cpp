#include "platform/RecordFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/RecordFileIo.h"
#include "platform/ReplaceFile.h"
#include "tests/support/TempDir.h"

using namespace platform;
using testsupport::TempDir;

TEST(RecordFile, WritesSeeksAndReadsRecords) {
  TempDir dir(true);
  RecordFile f;
  ASSERT_TRUE(f.Open("T.BSF", RecordFile::Mode::Create, 4));
  ASSERT_TRUE(f.Write("AAAABBBBCCCC", 3));
  EXPECT_EQ(f.Size(), 3);
  ASSERT_TRUE(f.Seek(1));
  char buf[9] = {};
  ASSERT_TRUE(f.Read(buf, 2));
  EXPECT_STREQ(buf, "BBBBCCCC");
  EXPECT_TRUE(f.Eof());
  // Reading past the end is the classic read error; a short ReadSome is not.
  EXPECT_FALSE(f.Read(buf, 1));
  EXPECT_EQ(f.IoResult(), kIoReadError);
  ASSERT_TRUE(f.Seek(2));
  size_t done = 9;
  EXPECT_TRUE(f.ReadSome(buf, 5, done));
  EXPECT_EQ(done, 1u);
  ASSERT_TRUE(f.Seek(1));
  ASSERT_TRUE(f.Truncate());
  EXPECT_EQ(f.Size(), 1);
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(dir.read("T.BSF"), "AAAA");
}

TEST(RecordFile, PartialTrailingRecordIsNotCounted) {
  TempDir dir(true);
  dir.write("odd.bin", "1234567");
  RecordFile f;
  ASSERT_TRUE(f.Open("ODD.BIN", RecordFile::Mode::Read, 5));
  EXPECT_EQ(f.Size(), 1);
  char buf[10];
  size_t done = 0;
  EXPECT_TRUE(f.ReadSome(buf, 2, done));
  EXPECT_EQ(done, 1u);
}

// A file read ahead answers every read as the file itself does, ends and failures too.
TEST(RecordFile, ReadingAheadAnswersAsTheFileDoes) {
  TempDir dir(true);
  dir.write("ODD.BIN", "AAAABBBBCC");  // two records and a cut one
  const auto trace = [](RecordFile& f) {
    std::string t = std::to_string(f.Size());
    char buf[12] = {};
    size_t done = 0;
    t += f.ReadSome(buf, 3, done) ? " some " + std::to_string(done) + std::string(buf, 8) : " fail";
    t += f.Eof() ? " eof" : " more";
    t += f.Seek(1) && f.Read(buf, 1) ? " " + std::string(buf, 4) : " fail";
    t += f.Read(buf, 1) ? " read" : " error " + std::to_string(f.TakeIoResult()) + " at " + std::to_string(f.Position());
    t += f.ReadPart(2, 0, buf, 2) ? " part " + std::string(buf, 2) : " fail";
    t += f.ReadPart(2, 0, buf, 3) ? " part" : " error " + std::to_string(f.TakeIoResult());
    return t;
  };
  RecordFile plain, ahead;
  ASSERT_TRUE(plain.Open("ODD.BIN", RecordFile::Mode::Read, 4));
  ASSERT_TRUE(ahead.Open("ODD.BIN", RecordFile::Mode::Read, 4));
  ASSERT_TRUE(ahead.ReadAhead());
  const std::string want = "2 some 2AAAABBBB eof BBBB error 100 at 2 part CC error 100";
  EXPECT_EQ(trace(plain), want);
  EXPECT_EQ(trace(ahead), want);

  RecordFile writer;
  ASSERT_TRUE(writer.Open("ODD.BIN", RecordFile::Mode::ReadWrite, 4));
  EXPECT_FALSE(writer.ReadAhead());  // only a file nobody writes through this object
  EXPECT_EQ(writer.IoResult(), kIoNotOpenForInput);
  ASSERT_TRUE(writer.Seek(2) && writer.Write("CCCC"));
  EXPECT_EQ(ahead.Size(), 2);  // read once: the growth is not seen
  EXPECT_EQ(plain.Size(), 3);
}

// Parts read many times come from a shared mapping of the file: still what any other
// writer left there at once, and a file cut or grown behind the handle's back (no change
// mark moved) answers as a read of the file would.
TEST(RecordFile, PartsReadManyTimesAnswerAsTheFileDoes) {
  TempDir dir(true);
  constexpr uint32_t kSize = 100;
  std::string rows;
  for (int r = 0; r < 100; ++r) rows += std::string(kSize, static_cast<char>('a' + r % 26));
  const std::string path = dir.write("T.BSF", rows);  // 10,000 bytes, three pages
  RecordFile f;
  ASSERT_TRUE(f.Open("T.BSF", RecordFile::Mode::ReadWrite, kSize));
  f.ShareWrites();
  const auto part = [&](int64_t row, uint32_t offset, size_t bytes) {
    std::string got(bytes, '?');
    if (!f.ReadPart(row, offset, got.data(), bytes)) return "error " + std::to_string(f.TakeIoResult());
    return got;
  };
  const auto put = [&](int64_t row, uint32_t offset, std::string_view bytes) {
    if (!f.WritePartInside(row, offset, bytes.data(), bytes.size())) return "error " + std::to_string(f.TakeIoResult());
    return std::string("ok");
  };
  const auto other = [&](off_t at, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  };
  for (int i = 0; i < 20; ++i) ASSERT_EQ(part(i, 10, 3), std::string(3, static_cast<char>('a' + i % 26)));
  other(5 * kSize + 10, "XYZ");
  EXPECT_EQ(part(5, 10, 3), "XYZ");
  EXPECT_EQ(put(5, 11, "Q"), "ok");
  EXPECT_EQ(part(5, 10, 3), "XQZ");
  // A zero byte that is the file's own is read as it is.
  other(6 * kSize, std::string(2, '\0'));
  EXPECT_EQ(part(6, 0, 3), std::string(2, '\0') + "g");
  // Rows another program added, within and far past the mapping.
  other(100 * kSize, std::string(kSize, '+'));
  EXPECT_EQ(part(100, 0, 2), "++");
  other(5000 * kSize, std::string(kSize, '#'));
  EXPECT_EQ(part(5000, 98, 2), "##");
  // Cut inside row 90 (the last page), then at a page's end, then regrown.
  for (const off_t cut : {off_t{9050}, off_t{4096}}) {
    SCOPED_TRACE(cut);
    ASSERT_EQ(::truncate(path.c_str(), cut), 0);
    EXPECT_EQ(part(90, 60, 10), "error " + std::to_string(kIoReadError));
    EXPECT_EQ(part(90, 0, 40), cut > 9000 ? std::string(40, 'm') : "error " + std::to_string(kIoReadError));
    EXPECT_EQ(put(90, 60, "W"), "error " + std::to_string(kIoReadError));
    EXPECT_EQ(put(95, 0, "W"), "error " + std::to_string(kIoReadError));
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, cut);
    EXPECT_EQ(part(2, 0, 3), "ccc");
  }
  other(4096, rows.substr(4096));
  EXPECT_EQ(part(90, 60, 3), "mmm");
  EXPECT_EQ(put(90, 60, "W"), "ok");
  EXPECT_EQ(dir.read("T.BSF").substr(9060, 2), "Wm");
}

namespace {

// The kind of lock another program would meet on the file's first byte (F_UNLCK when none).
int LockSeenOn(const std::string& path) {
  const int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  const int r = ::fcntl(probe, F_OFD_GETLK, &l);
  ::close(probe);
  return r == 0 ? l.l_type : -1;
}

}  // namespace
// A cell writer keeps its file's write lock from one write to the next, so that a write is
// one system call. Another program that wants the table whole gets it all the same, while
// the writer does nothing at all: a hold that writes, and an opener that puts back what a
// killed writer left half done. The writer's next write goes in after them.
TEST(RecordFile, AWriteLockKeptBetweenWritesGivesWayToWhoeverWantsTheFileWhole) {
  TempDir dir(true);
  constexpr uint32_t kSize = 40;
  const std::string a(kSize, 'a');
  std::string rows;
  for (int r = 0; r < 300; ++r) rows += a;
  const std::string path = dir.write("T.BSF", rows);
  RecordFile writer;
  ASSERT_TRUE(writer.Open("T.BSF", RecordFile::Mode::ReadWrite, kSize));
  writer.ShareWrites();
  const auto lockSeen = [&] { return LockSeenOn(path); };
  // Another program, which ends with 0 once it did what it wants.
  const auto otherProgram = [](const std::function<bool()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body() ? 0 : 1);
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  const struct {
    const char* what;
    std::function<bool()> other;
    int row;          // a row the other program leaves as 'c'
  } roads[] = {
      {"a hold that writes", [&] {
         RecordFile f;
         if (!f.Open(path, RecordFile::Mode::ReadWrite, kSize)) return false;
         f.ShareWrites();
         if (!f.HoldWrites()) return false;
         const bool wrote = f.WritePartInside(7, 0, "c", 1);
         f.ReleaseWrites();
         return wrote;
       }, 7},
      {"an opener that puts back a killed rewrite", [&] {
         // Left by a writer killed half way through rows 100 to 199.
         const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
         struct stat st;
         if (fd < 0 || ::fstat(fd, &st) != 0 || BeginRewrite(fd, path, 100 * kSize, 100 * kSize, st.st_size) != 0) return false;
         MoveFileMark({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
         const std::string torn(100 * kSize, 'x');
         if (::pwrite(fd, torn.data(), 3000, 100 * kSize) != 3000) return false;
         ::close(fd);
         RecordFile f;
         if (!f.Open(path, RecordFile::Mode::ReadWrite, kSize)) return false;
         std::string row(kSize, '?');
         return f.ReadPart(150, 0, row.data(), kSize) && row == std::string(kSize, 'a') && f.WritePartInside(8, 0, "c", 1);
       }, 8},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    ASSERT_TRUE(writer.WritePartInside(1, 0, "b", 1));
    ASSERT_EQ(lockSeen(), F_RDLCK) << "kept once the write is done";
    EXPECT_EQ(otherProgram(road.other), 0);
    EXPECT_EQ(dir.read("T.BSF").substr(static_cast<size_t>(road.row) * kSize, 2), "ca");
    EXPECT_TRUE(writer.WritePartInside(2, 1, "d", 1)) << writer.IoResult();
  }
  const std::string now = dir.read("T.BSF");
  EXPECT_EQ(now.substr(kSize, 2), "ba");
  EXPECT_EQ(now.substr(2 * kSize, 3), "ada");
  EXPECT_EQ(now.substr(100 * kSize), std::string(200 * kSize, 'a'));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(e.path().filename().string().ends_with(".jnl")) << e.path();
  ASSERT_TRUE(writer.Close());
  EXPECT_EQ(lockSeen(), F_UNLCK);
}

// A hold as a program of an earlier build takes it: its turn, then the file whole, waited
// for without a word to the writers (given up long before such a program would, 20 s).
namespace {

void HoldWithoutNotice(const std::string& path, const FileIdentity&) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock turn = {};
  turn.l_type = F_WRLCK;
  turn.l_whence = SEEK_SET;
  turn.l_start = kLockTurnByte;
  turn.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &turn) != 0) ::_exit(2);
  struct flock whole = {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_len = kLockTurnByte;
  for (int tries = 0; tries < 500; ++tries) {
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) ::_exit(::pwrite(fd, "c", 1, 9 * 40) == 1 ? 0 : 2);
    const timespec t{0, 10000000};
    ::nanosleep(&t, nullptr);
  }
  ::_exit(1);
}

}  // namespace

// A kept write lock never holds a program up for good: not after a program that waited for
// it was killed while it waited (its word stays in the shared page), nor for a program that
// wants the file whole without saying so (one of an earlier build), while the writer does
// nothing at all or writes on. The writer keeps its lock again afterwards, and its writes go in.
TEST(RecordFile, AKeptWriteLockHoldsNoOneUpForGood) {
  TempDir dir(true);
  constexpr uint32_t kSize = 40;
  const std::string path = dir.write("T.BSF", std::string(300 * kSize, 'a'));
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  RecordFile writer;
  ASSERT_TRUE(writer.Open("T.BSF", RecordFile::Mode::ReadWrite, kSize));
  writer.ShareWrites();
  const auto lockSeen = [&] { return LockSeenOn(path); };
  const auto pause = [] {
    const timespec t{0, 10000000};
    ::nanosleep(&t, nullptr);
  };
  const struct {
    const char* what;
    void (*other)(const std::string& path, const FileIdentity& id);
    int status;  // the other program's end: an exit code, or minus the signal
    int row;     // a row it leaves as 'c', or -1
    bool writes;  // the writer writes on meanwhile
  } roads[] = {
      {"a waiter killed while it waits",
       [](const std::string&, const FileIdentity& id) {
         new WaitNotice(id, 0);
         ::kill(::getpid(), SIGKILL);
       },
       -SIGKILL, -1, false},
      {"a hold of a program that does not say it waits", HoldWithoutNotice, 0, 9, false},
      {"such a hold while the writer writes on", HoldWithoutNotice, 0, 9, true},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    ASSERT_TRUE(writer.WritePartInside(1, 0, "b", 1));
    ASSERT_EQ(lockSeen(), F_RDLCK) << "kept once the write is done";
    const pid_t pid = ::fork();
    if (pid == 0) {
      road.other(path, id);
      ::_exit(3);
    }
    int status = 0;
    // The other program ends by itself, at the latest once it gives up.
    while (road.writes && ::waitpid(pid, &status, WNOHANG) == 0) {
      ASSERT_TRUE(writer.WritePartInside(3, 0, "e", 1)) << writer.IoResult();
      pause();
    }
    if (!road.writes) ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), road.status);
    if (road.row >= 0) EXPECT_EQ(dir.read("T.BSF").substr(static_cast<size_t>(road.row) * kSize, 2), "ca");
    // The lock is kept again soon, at the latest once the killed waiter's wait would be over.
    bool keptAgain = false;
    for (int tries = 0; tries < 500 && !keptAgain; ++tries) {
      ASSERT_TRUE(writer.WritePartInside(2, 1, "d", 1)) << writer.IoResult();
      keptAgain = lockSeen() == F_RDLCK;
      if (!keptAgain) pause();
    }
    EXPECT_TRUE(keptAgain);
  }
  EXPECT_EQ(dir.read("T.BSF").substr(kSize, 2 * kSize), "b" + std::string(kSize, 'a') + "d" + std::string(kSize - 2, 'a'));
  ASSERT_TRUE(writer.Close());
}

// A program that stores its cells through the file's mapping, and another that cuts the
// file under it without a lock: no cell past the new end is written, whether inside one
// page or across two (which the journal writes), and the file keeps the length it was cut
// to; cells before the end are written as ever.
TEST(RecordFile, CellsPastAnEndCutUnderTheMappingAreNotWritten) {
  TempDir dir(true);
  constexpr uint32_t kSize = 40;
  const std::string path = dir.write("T.BSF", std::string(400 * kSize, 'a'));
  RecordFile writer;
  ASSERT_TRUE(writer.Open("T.BSF", RecordFile::Mode::ReadWrite, kSize));
  writer.ShareWrites();
  // Enough writes for the handle to map its file.
  for (int r = 0; r < 40; ++r) ASSERT_TRUE(writer.WritePartInside(r * 9, 0, "b", 1));
  ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
  const struct {
    int64_t row;
    uint32_t offset;
    size_t bytes;
    bool written;
  } cells[] = {{200, 0, 1, false}, {150, 3, 30, false}, {306, 0, kSize, false}, {307, 0, kSize, false},
               {102, 0, kSize, false}, {3, 0, 2, true}, {102, 0, 16, true}};
  for (const auto& c : cells) {
    SCOPED_TRACE(c.row);
    const std::string text(c.bytes, 'c');
    EXPECT_EQ(writer.WritePartInside(c.row, c.offset, text.data(), c.bytes), c.written);
    EXPECT_EQ(std::filesystem::file_size(path), 4096u);
  }
  EXPECT_EQ(dir.read("T.BSF").substr(101 * kSize), std::string(kSize, 'a') + std::string(16, 'c'));
  EXPECT_EQ(dir.read("T.BSF").find('\0'), std::string::npos);
}

namespace {

// In a forked writer: T.BSF opened for writing beside other programs, or the process ended.
void OpenSharedOrEnd(RecordFile& f, uint32_t size) {
  if (!f.Open("T.BSF", RecordFile::Mode::ReadWrite, size)) ::_exit(2);
  f.ShareWrites();
}

}  // namespace

// Cells written through the mapping touch no byte around them: two programs writing the
// cells either side of each other, in the same few bytes, again and again, lose none of
// each other's writes.
TEST(RecordFile, CellsWrittenSideBySideByTwoProgramsKeepEachOthersBytes) {
  TempDir dir(true);
  constexpr uint32_t kSize = 64;
  const std::string path = dir.write("T.BSF", std::string(10 * kSize, '.'));
  constexpr int kWrites = 20000;
  const auto value = [](int writer, int i) { return std::string(10, static_cast<char>('a' + writer * 10 + i % 10)); };
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      RecordFile f;
      OpenSharedOrEnd(f, kSize);
      std::string last(10, '.'), now(10, ' ');
      for (int i = 0; i < kWrites; ++i) {
        // Row 3, bytes 5-14 and 15-24: inside one 64-byte line of the file. What this
        // writer wrote last is still there: the other's writes did not put older bytes back.
        const uint32_t at = 5 + 10 * w;
        if (!f.ReadPart(3, at, now.data(), now.size())) ::_exit(3);
        if (now != last) ::_exit(4);
        last = value(w, i);
        if (!f.WritePartInside(3, at, last.data(), last.size())) ::_exit(5);
      }
      ::_exit(0);
    }
  }
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string row = dir.read("T.BSF").substr(3 * kSize, kSize);
  EXPECT_EQ(row, std::string(5, '.') + value(0, kWrites - 1) + value(1, kWrites - 1) + std::string(kSize - 25, '.'));
  EXPECT_EQ(dir.read("T.BSF").size(), 10 * kSize);
}

// A cell another program writes again and again, thirty A's then thirty B's, read a million
// times from the mapping: every read is one of the two, never half of each, whether the
// cell lies inside one 64-byte line of the file or across two, and whether the writer stores
// it with one instruction or the system copies it in (a processor without the instruction).
TEST(RecordFile, ACellReadWhileAnotherProgramWritesItIsNeverHalfOfEach) {
  TempDir dir(true);
  constexpr uint32_t kSize = 128;
  const std::string a(30, 'A'), b(30, 'B');
  dir.write("T.BSF", std::string(4 * kSize, '.'));
  const struct {
    const char* what;
    uint32_t at;  // in row 1, which starts at byte 128
    bool system;
  } roads[] = {
      {"inside a line, the system's write", 10, true},
      {"across two lines, the system's write", 50, true},
      {"inside a line, one store", 10, false},
      {"across two lines, one store", 50, false},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.what);
    if (!road.system && !__builtin_cpu_supports("avx512bw")) continue;
    RecordFile reader;
    ASSERT_TRUE(reader.Open("T.BSF", RecordFile::Mode::ReadWrite, kSize));
    reader.ShareWrites();
    ASSERT_TRUE(reader.WritePartInside(1, road.at, a.data(), a.size()));
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      if (road.system) ::setenv("SUITE_CELL_STORE", "system", 1);
      else ::unsetenv("SUITE_CELL_STORE");
      RecordFile f;
      OpenSharedOrEnd(f, kSize);
      for (uint64_t i = 0;; ++i) {
        if (!f.WritePartInside(1, road.at, (i % 2 ? a : b).data(), a.size())) ::_exit(3);
        if (i == 1000) (void)!::write(started[1], "x", 1);
      }
    }
    ::close(started[1]);
    char byte = 0;
    ASSERT_EQ(::read(started[0], &byte, 1), 1);
    ::close(started[0]);
    int torn = 0, each[2] = {0, 0};
    std::string cell(30, ' '), firstTorn;
    for (int i = 0; i < 1000000; ++i) {
      if (!reader.ReadPart(1, road.at, cell.data(), cell.size())) {
        ADD_FAILURE() << reader.IoResult();
        break;
      }
      if (cell == a || cell == b) {
        ++each[cell == b];
      } else if (++torn == 1) {
        firstTorn = cell;
      }
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    EXPECT_EQ(torn, 0) << firstTorn;
    EXPECT_GT(each[0], 0);
    EXPECT_GT(each[1], 0) << "the writer's cells were read";
  }
}

// A program killed in the middle of its cell writes, again and again: every cell is the one
// it wrote or the one before, never half of each.
TEST(RecordFile, CellsOfAProgramKilledWhileItWritesAreWhole) {
  TempDir dir(true);
  constexpr uint32_t kSize = 48;
  constexpr int kRows = 300;
  const std::string a(40, 'a'), b(40, 'b');
  std::string rows;
  for (int r = 0; r < kRows; ++r) rows += a + std::string(kSize - 40, '.');
  dir.write("T.BSF", rows);
  for (int round = 0; round < 100; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RecordFile f;
      OpenSharedOrEnd(f, kSize);
      for (int i = 0;; ++i) {
        const std::string& v = (i / kRows) % 2 ? a : b;
        if (!f.WritePartInside(i % kRows, 4, v.data(), v.size())) ::_exit(3);
        // Killed somewhere in its writes, a different place each round.
        if (i == kRows + round * 17) (void)!::write(ready[1], "x", 1);
      }
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(ready[0]);
    // As the next program to open it reads it: a cell across two pages, which goes through
    // the journal, is put back first.
    RecordFile next;
    ASSERT_TRUE(next.Open("T.BSF", RecordFile::Mode::Read, kSize));
    std::string now(rows.size(), ' ');
    ASSERT_TRUE(next.Read(now.data(), kRows));
    for (int r = 0; r < kRows; ++r) {
      const std::string cell = now.substr(r * kSize + 4, 40);
      ASSERT_TRUE(cell == a || cell == b) << "round " << round << ", row " << r << ": " << cell;
    }
  }
}

// Another program cuts the last page off the file while this one writes a cell there
// through the mapping, round after round: the write fails, and the page cut away is not
// made again, whenever the cut falls between the look at the mapping and the store.
TEST(RecordFile, APageCutWhileACellIsStoredIntoItIsNotMadeAgain) {
  if (!__builtin_cpu_supports("avx512bw")) GTEST_SKIP() << "cells are written by the system here";
  TempDir dir(true);
  constexpr uint32_t kSize = 64;
  const std::string page(4096, 'a');
  const std::string path = dir.write("T.BSF", page + page + page);
  int failed[2], again[2];
  ASSERT_EQ(::pipe(failed), 0);
  ASSERT_EQ(::pipe(again), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    RecordFile f;
    OpenSharedOrEnd(f, kSize);
    char byte = 0;
    for (;;) {
      // Row 150 lies on the last page.
      if (f.WritePartInside(150, 4, "bbbbbbbb", 8)) continue;
      if (f.IoResult() != kIoReadError) ::_exit(3);
      if (::write(failed[1], "x", 1) != 1 || ::read(again[0], &byte, 1) != 1) ::_exit(0);
    }
  }
  ::close(failed[1]);
  ::close(again[0]);
  int grown = 0;
  for (int round = 0; round < 300; ++round) {
    ASSERT_EQ(::truncate(path.c_str(), 2 * 4096), 0);
    // Until the writer meets the cut: its write failing, or the file growing again.
    for (;;) {
      pollfd p{failed[0], POLLIN, 0};
      if (::poll(&p, 1, 0) == 1) break;
      if (std::filesystem::file_size(path) != 2 * 4096) {
        ++grown;
        ASSERT_EQ(::truncate(path.c_str(), 2 * 4096), 0);
      }
    }
    char byte = 0;
    ASSERT_EQ(::read(failed[0], &byte, 1), 1);
    EXPECT_EQ(std::filesystem::file_size(path), 2u * 4096);
    EXPECT_EQ(dir.read("T.BSF").find('\0'), std::string::npos);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_EQ(::pwrite(fd, page.data(), page.size(), 2 * 4096), 4096);
    ::close(fd);
    ASSERT_EQ(::write(again[1], "x", 1), 1);
  }
  ::close(again[1]);
  ::close(failed[0]);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(grown, 0) << "rounds in which the cut page came back";
}

// A cell stored into the mapping gives its file a new time of change, as a write does:
// listings, backups and copies that go by it see the change. The time is moved to long
// ago between two stores into the same page, which a file system stamps at most once.
TEST(RecordFile, ACellStoredIntoTheMappingGivesItsFileANewTimeOfChange) {
  TempDir dir(true);
  const std::string path = dir.write("T.BSF", std::string(3 * 4096, 'a'));
  const auto changed = [&] {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtim.tv_sec : -1;
  };
  const auto tick = [] {
    struct timespec t;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
  };
  constexpr time_t kLongAgo = 946684800;
  const struct timespec longAgo[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
  RecordFile f;
  ASSERT_TRUE(f.Open("T.BSF", RecordFile::Mode::ReadWrite, 64));
  f.ShareWrites();
  for (int r = 0; r < 10; ++r) ASSERT_TRUE(f.WritePartInside(r, 0, "b", 1));
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
    // A new tick of the clock file times are taken from, as between two writes of a person.
    for (const int64_t now = tick(); tick() == now;) {
    }
    ASSERT_TRUE(f.WritePartInside(20 + round, 0, "c", 1));
    EXPECT_GT(changed(), kLongAgo) << "round " << round;
  }
  ASSERT_TRUE(f.Close());
  EXPECT_EQ(dir.read("T.BSF").substr(20 * 64, 65), "c" + std::string(63, 'a') + "c");
}

// A file larger than the file-size limit allows: a cell past the limit is refused as the
// system refuses the write, the same for the first cells and for those written once the
// handle has mapped the file; cells before the limit are written.
TEST(RecordFile, ACellPastTheFileSizeLimitIsRefusedAlsoOnceTheFileIsMapped) {
  TempDir dir(true);
  const std::string path = dir.write("T.BSF", std::string(3 * 4096, 'a'));
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const struct rlimit limit = {4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    FailWritesPastFileSizeLimit();
    FileSizeLimitMet();
    RecordFile f;
    if (!f.Open("T.BSF", RecordFile::Mode::ReadWrite, 64)) ::_exit(3);
    f.ShareWrites();
    for (int i = 0; i < 20; ++i) {
      if (f.WritePartInside(100, 0, "bbbb", 4) || f.IoResult() != kIoDiskFull || IoResultErrno(kIoDiskFull) != EFBIG)
        ::_exit(10 + i);
      if (!f.WritePartInside(i, 0, "c", 1)) ::_exit(40 + i);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(dir.read("T.BSF").substr(4096), std::string(2 * 4096, 'a'));
}

TEST(RecordFile, FailuresGiveClassicResults) {
  TempDir dir(true);
  RecordFile f;
  EXPECT_FALSE(f.Open("MISSING.BSF", RecordFile::Mode::Read));
  EXPECT_EQ(f.IoResult(), kIoFileNotFound);
  EXPECT_FALSE(f.Open("NOFOLDER\\X.BSF", RecordFile::Mode::Create));
  EXPECT_EQ(f.IoResult(), kIoPathNotFound);
  EXPECT_FALSE(f.Read(nullptr, 1));
  EXPECT_EQ(f.IoResult(), kIoFileNotOpen);
  EXPECT_EQ(f.TakeIoResult(), kIoFileNotOpen);
  EXPECT_EQ(f.IoResult(), 0);

  dir.write("ro.bsf", "abc");
  ASSERT_TRUE(f.Open("RO.BSF", RecordFile::Mode::Read));
  EXPECT_FALSE(f.Write("x", 1));
  EXPECT_EQ(f.IoResult(), kIoNotOpenForOutput);
  EXPECT_FALSE(f.Seek(-1));

  ::mkdir("sub", 0777);
  EXPECT_FALSE(f.Open("SUB", RecordFile::Mode::Read));
  EXPECT_EQ(f.IoResult(), kIoAccessDenied);
}

TEST(RecordFile, WholeFileHelpers) {
  TempDir dir(true);
  dir.write("a.txt", "hello");
  std::string s;
  EXPECT_EQ(ReadWholeFile("A.TXT", s), 0);
  EXPECT_EQ(s, "hello");
  EXPECT_EQ(ReadWholeFile("A.TXT", s, 3), 0);
  EXPECT_EQ(s, "hel");
  EXPECT_EQ(ReadWholeFile("B.TXT", s), kIoFileNotFound);
  int64_t size = -1;
  EXPECT_EQ(FileSizeOf("a.txt", size), 0);
  EXPECT_EQ(size, 5);
}

TEST(RecordFile, RecordsReadInOneGoComeOutAsEachReadAlone) {
  TempDir dir(true);
  // Five whole 3-byte records and a cut sixth; a second file of records larger than one
  // read takes, so that a range spans several.
  dir.write("T.BSF", "aaabbbcccdddeeeff");
  std::string big;
  for (int n = 0; n < 200; ++n) big += std::string(1000, static_cast<char>('A' + n % 26));
  dir.write("BIG.BSF", big + "cut");
  struct Case {
    const char* file;
    uint32_t size;
    int64_t first;
    size_t count;
  };
  for (const Case& c : {Case{"T.BSF", 3, 1, 3}, Case{"T.BSF", 3, 0, 5}, Case{"T.BSF", 3, 3, 5},
                        Case{"T.BSF", 3, -2, 4}, Case{"T.BSF", 3, 7, 2}, Case{"T.BSF", 3, 0, 0},
                        Case{"NONE.BSF", 3, 1, 2}, Case{"BIG.BSF", 1000, 1, 202}, Case{"BIG.BSF", 1000, 150, 60}}) {
    const RecordRange range = ReadRecordRange(c.file, c.size, c.first, c.count);
    ASSERT_EQ(range.records.size(), c.count);
    ASSERT_EQ(range.io.size(), c.count);
    EXPECT_EQ(range.closeIo, 0);
    for (size_t i = 0; i < c.count; ++i) {
      const int64_t n = c.first + static_cast<int64_t>(i);
      RecordFile f;
      std::string alone(c.size, ' ');
      int io = 0;
      if (!f.Open(c.file, RecordFile::Mode::Read, c.size) || !f.Seek(n) || !f.Read(alone.data(), 1))
        io = f.IoResult();
      SCOPED_TRACE(std::string(c.file) + " record " + std::to_string(n));
      EXPECT_EQ(range.io[i], io);
      if (io == 0) {
        EXPECT_EQ(range.records[i], alone);
      }
    }
  }
  EXPECT_EQ(ReadRecordRange("NONE.BSF", 3, 1, 1).io[0], kIoFileNotFound);
  EXPECT_EQ(ReadRecordRange("T.BSF", 3, 5, 1).io[0], kIoReadError);
}

TEST(ReplaceFile, ReplacesOnlyWhenCommitted) {
  TempDir dir(true);
  dir.write("state.sys", "old");
  ::chmod("state.sys", 0640);
  {
    ReplaceFile w;
    ASSERT_TRUE(w.Begin("STATE.SYS"));
    ASSERT_TRUE(w.Write("half"));
    // Abandoned: the old file stays whole and no temporary file is left.
  }
  EXPECT_EQ(dir.read("state.sys"), "old");
  EXPECT_EQ(WriteFileReplacing("STATE.SYS", "new contents"), 0);
  EXPECT_EQ(dir.read("state.sys"), "new contents");
  struct stat st;
  ASSERT_EQ(::stat("state.sys", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  int entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST(ReplaceFile, MissingFolderIsReported) {
  TempDir dir(true);
  EXPECT_EQ(WriteFileReplacing("NOPE\\X.TXT", "x"), kIoPathNotFound);
}

// Bytes copied from another file land after what was written; a source shorter than the
// copy is a read error and leaves the target as it was.
TEST(ReplaceFile, CopiesRangesOfAnotherFile) {
  TempDir dir(true);
  dir.write("source.dat", "0123456789");
  dir.write("target.dat", "old");
  RecordFile source;
  ASSERT_TRUE(source.Open("SOURCE.DAT", RecordFile::Mode::Read));
  {
    ReplaceFile w;
    ASSERT_TRUE(w.Begin("TARGET.DAT"));
    ASSERT_TRUE(w.Write("<"));
    ASSERT_TRUE(w.CopyFrom(source.NativeHandle(), 3, 4));
    ASSERT_TRUE(w.CopyFrom(source.NativeHandle(), 0, 2));
    ASSERT_TRUE(w.Write(">"));
    ASSERT_TRUE(w.Commit());
  }
  EXPECT_EQ(dir.read("target.dat"), "<345601>");
  ReplaceFile w;
  ASSERT_TRUE(w.Begin("TARGET.DAT"));
  EXPECT_FALSE(w.CopyFrom(source.NativeHandle(), 8, 5));
  EXPECT_EQ(w.IoResult(), kIoReadError);
  EXPECT_FALSE(w.Commit());
  EXPECT_EQ(dir.read("target.dat"), "<345601>");
}
