// Saving a file a person names: through a link, into a pipe or a device, never onto a
// folder; what a killed writer leaves beside its file is removed by the next one to meet
// it; and every error the system gives a file operation is said in words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "platform/SystemReasons.h"
#include "platform/TableFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Saves `data` onto native `target`; the I/O result and its reason ("" when saved).
std::string Save(const std::string& target, const std::string& data) {
  platform::ReplaceFile f;
  if (f.BeginNative(target) && f.Write(data) && f.Commit()) return "";
  return platform::IoResultReason(f.IoResult());
}

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().find(".tmp") != std::string::npos) found.push_back(e.path().filename().string());
  return found;
}

TEST(Saves, ThroughALinkTheFileItNamesIsReplacedAndTheLinkStays) {
  testsupport::TempDir dir;
  dir.write("shared/report.txt", "old report");
  fs::create_symlink("shared/report.txt", dir.file("LINK.TXT"));
  fs::create_symlink("LINK.TXT", dir.file("CHAIN.TXT"));
  fs::create_symlink("shared/new.txt", dir.file("DANGLING.TXT"));
  const struct {
    const char* name;
    const char* written;  // what the save reaches
  } cases[] = {
      {"LINK.TXT", "shared/report.txt"},
      {"CHAIN.TXT", "shared/report.txt"},
      {"DANGLING.TXT", "shared/new.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Save(dir.file(c.name), std::string("through ") + c.name), "");
    EXPECT_TRUE(fs::is_symlink(dir.file(c.name)));
    EXPECT_EQ(dir.read(c.written), std::string("through ") + c.name);
    EXPECT_TRUE(Temporaries(dir.path()).empty());
    EXPECT_TRUE(Temporaries(dir.file("shared")).empty());
  }
  fs::create_symlink("LOOP2", dir.file("LOOP1"));
  fs::create_symlink("LOOP1", dir.file("LOOP2"));
  EXPECT_EQ(Save(dir.file("LOOP1"), "x"), "Too many levels of symbolic links");
}

TEST(Saves, APipeOrADeviceIsWrittenIntoAndAFolderIsRefused) {
  testsupport::TempDir dir;
  // A pipe with a reader gets the bytes and stays a pipe.
  const std::string fifo = dir.file("PIPE");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
  });
  // The reader may not have opened yet: the save says so, and is tried again.
  std::string said;
  for (int i = 0; i < 100000 && (said = Save(fifo, "into the pipe")) == "No such device"; ++i) std::this_thread::yield();
  reader.join();
  EXPECT_EQ(said, "");
  EXPECT_EQ(got, "into the pipe");
  struct stat st;
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // Nobody reads: said at once, not waited on.
  EXPECT_EQ(Save(fifo, "nobody"), "No such device");
  // A reader that goes before the end: a broken pipe, said, and the program goes on.
  {
    const int rfd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    platform::ReplaceFile f;
    ASSERT_TRUE(f.BeginNative(fifo));
    EXPECT_TRUE(f.Streaming());
    ::close(rfd);
    EXPECT_FALSE(f.Write(std::string(1 << 17, 'x')));
    EXPECT_EQ(platform::IoResultReason(f.IoResult()), "Broken pipe");
  }
  EXPECT_EQ(Save("/dev/null", "gone"), "");
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  if (::access("/dev/full", W_OK) == 0) {
    EXPECT_EQ(Save("/dev/full", "full"), "No space left on device");
  }

  fs::create_directory(dir.file("FOLDER"));
  fs::create_symlink("FOLDER", dir.file("TOFOLDER"));
  EXPECT_EQ(Save(dir.file("FOLDER"), "x"), "Is a directory");
  EXPECT_EQ(Save(dir.file("TOFOLDER"), "x"), "Is a directory");
  EXPECT_TRUE(fs::is_directory(dir.file("FOLDER")));
  EXPECT_TRUE(fs::is_empty(dir.file("FOLDER")));
  EXPECT_TRUE(Temporaries(dir.path()).empty());
}

// A child writes a file beside its target and is killed (SIGKILL) before it is whole:
// its temporary stays until the next writer in the folder, or the next opener of a table
// there, finds its writer gone. A living writer's temporary is never taken.
TEST(Saves, AKilledWritersTemporaryGoesWithTheNextWhoMeetsItsFolder) {
  testsupport::TempDir dir;
  dir.write("BIG.BSF", "old");
  for (const bool byATableOpening : {false, true}) {
    SCOPED_TRACE(byATableOpening);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::ReplaceFile f;
      const char byte = f.BeginNative(dir.file("BIG.BSF")) && f.Write(std::string(100000, 'n')) ? 1 : 0;
      [[maybe_unused]] const ssize_t n = ::write(ready[1], &byte, 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, 1);

    // While it lives, a sweep leaves its file alone.
    platform::RemoveDeadTemporaries(dir.file("BIG.BSF"), true);
    ASSERT_EQ(Temporaries(dir.path()).size(), 1u);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(Temporaries(dir.path()).size(), 1u);

    platform::ReplaceFile mine;  // another writer under way here keeps its own
    ASSERT_TRUE(mine.BeginNative(dir.file("OTHER.TXT")));
    if (byATableOpening) {
      platform::RecordFile table;
      int32_t rows = 0;
      platform::OpenTableRecords(table, dir.file("BIG.BSF"), 1, rows);
    } else {
      EXPECT_EQ(Save(dir.file("REPORT.TXT"), "r"), "");
    }
    const auto left = Temporaries(dir.path());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front().rfind(".OTHER.TXT.tmp", 0), 0u) << left.front();
    EXPECT_EQ(dir.read("BIG.BSF"), "old");
  }
}

// Every error number a file operation can meet is said in words, never as a number: the
// errors of each call the file layer makes, as its manual lists them, and those network,
// encrypted and removable file systems add.
TEST(SystemReasons, EveryErrorAFileOperationMeetsIsSaidInWords) {
  const struct {
    const char* call;
    std::vector<int> errors;
  } calls[] = {
      {"open, mkostemp", {EACCES, EBUSY, EDQUOT, EEXIST, EFBIG, EINTR, EINVAL, EISDIR, ELOOP, EMFILE, ENAMETOOLONG,
                          ENFILE, ENODEV, ENOENT, ENOMEM, ENOSPC, ENOTDIR, ENXIO, EOPNOTSUPP, EOVERFLOW, EPERM,
                          EROFS, ETXTBSY, EAGAIN, ENOMEDIUM, EMEDIUMTYPE}},
      {"read, pread", {EAGAIN, EBADF, EINTR, EINVAL, EIO, EISDIR, ESPIPE, EOVERFLOW, EFAULT, ENODATA, EHWPOISON}},
      {"write, pwrite, copy_file_range", {EAGAIN, EBADF, EDQUOT, EFBIG, EINTR, EINVAL, EIO, ENOSPC, EPERM, EPIPE,
                                          ESPIPE, EXDEV, EOVERFLOW, ETXTBSY, ENOMEM, EISDIR, EOPNOTSUPP, ENOSYS}},
      {"fsync, close, ftruncate", {EBADF, EIO, ENOSPC, EROFS, EINVAL, EDQUOT, EINTR, EFBIG, EPERM, ETXTBSY}},
      {"rename, renameat2, link, unlink", {EACCES, EBUSY, EDQUOT, EINVAL, EISDIR, ELOOP, EMLINK, ENAMETOOLONG, ENOENT,
                                           ENOMEM, ENOSPC, ENOTDIR, ENOTEMPTY, EEXIST, EPERM, EROFS, EXDEV, ENOSYS}},
      {"mkdir, rmdir, opendir, readlink", {EACCES, EDQUOT, EEXIST, ELOOP, EMLINK, ENAMETOOLONG, ENOENT, ENOMEM,
                                           ENOSPC, ENOTDIR, EPERM, EROFS, EBUSY, ENOTEMPTY, EINVAL, EMFILE, ENFILE}},
      {"fcntl locks, flock", {EACCES, EAGAIN, EBADF, EDEADLK, EINTR, EINVAL, ENOLCK, EOPNOTSUPP}},
      {"stat, statvfs, mmap", {EACCES, EBADF, ELOOP, ENAMETOOLONG, ENOENT, ENOMEM, ENOTDIR, EOVERFLOW, ENOSYS,
                               EINTR, EIO, ENODEV, EAGAIN, EINVAL, ENFILE, EPERM}},
      {"a program started", {E2BIG, ENOEXEC, ETXTBSY, EACCES, ENOENT, ENOMEM, ELOOP, EISDIR, ELIBBAD, EIO}},
      {"ioctl, a terminal or device", {ENOTTY, ENOTBLK, EBADFD, ENXIO, ENODEV}},
      {"a network file system", {ESTALE, ETIMEDOUT, ENOLINK, ENOTCONN, EHOSTDOWN, ECONNABORTED, ECONNRESET,
                                 EREMOTEIO, ECOMM, EPROTO, ENETDOWN, ENETUNREACH, EHOSTUNREACH, ENETRESET,
                                 ESHUTDOWN, ECONNREFUSED, ERANGE}},
      {"an encrypted or damaged file system", {ENOKEY, EKEYEXPIRED, EKEYREVOKED, EKEYREJECTED, EUCLEAN, EBADMSG,
                                               EILSEQ}},
      {"the programs' own", {ECANCELED}},
  };
  for (const auto& c : calls)
    for (const int err : c.errors) {
      SCOPED_TRACE(std::string(c.call) + ": " + std::strerror(err));
      EXPECT_NE(platform::ReasonOfErrno(err), platform::SystemReason::Other);
      const std::string text = platform::ErrnoReasonText(err);
      EXPECT_EQ(text.find("System error"), std::string::npos) << text;
      EXPECT_EQ(text.find_first_of("0123456789"), std::string::npos) << text;
    }
  for (const int err : platform::ErrnosSaidInWords()) EXPECT_NE(platform::ReasonOfErrno(err), platform::SystemReason::Other);
  EXPECT_EQ(platform::ErrnoReasonText(EEXIST), "File exists");
  EXPECT_EQ(platform::ErrnoReasonText(ENOTDIR), "Not a directory");
}

// The file layer's own results, with no system error behind them, are said in words too.
TEST(SystemReasons, EveryResultOfTheFileLayerIsSaidInWords) {
  using namespace platform;
  const std::pair<int, const char*> results[] = {
      {kIoFileNotFound, "No such file or directory"},
      {kIoPathNotFound, "No such file or directory"},
      {kIoTooManyOpenFiles, "Too many open files"},
      {kIoAccessDenied, "Permission denied"},
      {kIoInvalidHandle, "Bad file descriptor"},
      {kIoDiskFull, "No space left on device"},
      {kIoReadError, "Input/output error"},
      {kIoFileNotOpen, "file not open"},
      {kIoNotOpenForInput, "file not open for reading"},
      {kIoNotOpenForOutput, "file open for reading only"},
      {kIoFileReplaced, "replaced or removed by another program"},
  };
  for (const auto& [code, words] : results) {
    ForgetSystemError();
    EXPECT_EQ(IoResultReason(code), words) << code;
  }
}

// A read that fails with no system error behind it (past the end, a part past the record)
// is said as such, not with the reason of an earlier failure of the same kind.
TEST(SystemReasons, AReadPastTheEndTakesNoEarlierFailuresReason) {
  using namespace platform;
  testsupport::TempDir dir;
  dir.write("T.BSF", std::string(20, 'x'));
  RecordFile f;
  ASSERT_TRUE(f.Open(dir.file("T.BSF"), RecordFile::Mode::Read, 10));
  char buffer[10];
  const std::pair<const char*, std::function<bool()>> reads[] = {
      {"records past the end", [&] { return f.Seek(1) && f.Read(buffer, 2); }},
      {"a part past the end", [&] { return f.ReadPart(2, 0, buffer, 5); }},
      {"a part past its record", [&] { return f.ReadPart(0, 8, buffer, 5); }},
  };
  for (const auto& [road, read] : reads) {
    ASSERT_EQ(IoResultOfErrno(ENOSPC, false), kIoReadError);
    ASSERT_EQ(IoResultReason(kIoReadError), "No space left on device");
    EXPECT_FALSE(read()) << road;
    EXPECT_EQ(f.IoResult(), kIoReadError) << road;
    EXPECT_EQ(IoResultReason(f.IoResult()), "Input/output error") << road;
  }
}

}  // namespace
