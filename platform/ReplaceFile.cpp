#include "platform/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/RecordFileIo.h"
#include "platform/SystemReasons.h"

namespace platform {

namespace {

// A table another program has open is not replaced under it, unless a holder of it in
// this program writes it anew (rows inserted, columns changed), which every holder follows.
bool TakenByAnotherProgram(const std::string& target, bool rewrite) {
  return OpenInAnotherProgram(target) && !(rewrite && OpenInThisProgram(target));
}

std::mutex gLiveMutex;
std::set<std::string>& LiveTemporaries() {
  static auto* live = new std::set<std::string>;  // outlives every writer, even at exit
  return *live;
}

void NoteLive(const std::string& temp, bool live) {
  std::lock_guard lock(gLiveMutex);
  if (live) LiveTemporaries().insert(temp);
  else LiveTemporaries().erase(temp);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// ".NAME.tmp" followed by the six characters mkstemp puts there.
bool IsTemporaryOf(std::string_view entry, std::string_view base) {
  constexpr std::string_view kTmp = ".tmp";
  if (entry.size() < 1 + kTmp.size() + 6 || entry[0] != '.') return false;
  const std::string_view stem = entry.substr(0, entry.size() - 6);
  if (stem.substr(stem.size() - kTmp.size()) != kTmp) return false;
  return base.empty() || stem.substr(1, stem.size() - 1 - kTmp.size()) == base;
}

// Blocks SIGPIPE on this thread while it writes into a pipe: a reader gone is a failed
// write (EPIPE) to report, not the end of the program.
class QuietPipe {
 public:
  QuietPipe() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigpending(&before_);
    pthread_sigmask(SIG_BLOCK, &pipe, &saved_);
  }
  ~QuietPipe() {
    sigset_t now;
    sigpending(&now);
    if (sigismember(&now, SIGPIPE) && !sigismember(&before_, SIGPIPE)) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      const timespec none{0, 0};
      sigtimedwait(&pipe, nullptr, &none);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  QuietPipe(const QuietPipe&) = delete;
  QuietPipe& operator=(const QuietPipe&) = delete;

 private:
  sigset_t saved_;
  sigset_t before_;
};

}  // namespace

int FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    std::vector<char> buf(static_cast<size_t>(std::max<off_t>(st.st_size, 255)) + 2);
    const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size() - 1);
    if (n < 0) return 0;
    const std::string to(buf.data(), static_cast<size_t>(n));
    const auto slash = target.rfind('/');
    target = !to.empty() && to[0] == '/' ? to : (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + to;
  }
  return ELOOP;
}

namespace {

// ".DEVICE-INODE.jnl", a rewrite journal named by its file's identity: the inode, or 0.
uint64_t JournalInode(std::string_view entry, uint64_t device) {
  constexpr std::string_view kJnl = ".jnl";
  if (entry.size() < 1 + 3 + kJnl.size() || entry[0] != '.' || !entry.ends_with(kJnl)) return 0;
  const std::string word(entry.substr(1, entry.size() - 1 - kJnl.size()));
  const size_t dash = word.find('-');
  if (dash == std::string::npos || dash == 0 || word.find_first_not_of("0123456789-") != std::string::npos ||
      word.find('-', dash + 1) != std::string::npos || dash + 1 == word.size())
    return 0;
  if (std::strtoull(word.c_str(), nullptr, 10) != device) return 0;
  return std::strtoull(word.c_str() + dash + 1, nullptr, 10);
}

int FinishNote(const std::string& note, bool throughPointer);

// A note in place whose lock is free: its writer is gone (a live one holds it from before
// it is put in place until it goes).
bool NoteWriterGone(const std::string& note) {
  const int fd = ::open(note.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock l = {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  const bool gone = ::fcntl(fd, F_OFD_SETLK, &l) == 0;
  ::close(fd);
  return gone;
}

// `dir` ends with a slash, or is "." for names without a folder.
void SweepFolder(const std::string& dir, const std::string& prefix, const std::string& base) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  struct stat folder;
  const bool folderKnown = ::fstat(::dirfd(d), &folder) == 0;
  std::vector<std::string> found;
  std::vector<std::pair<std::string, uint64_t>> journals;
  std::set<uint64_t> inodes;
  std::vector<std::string> notes, operations;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (IsTemporaryOf(n, base)) found.emplace_back(n);
    if (base.empty() && operation::IsNoteName(n)) operations.emplace_back(n);
    if (n.size() > 6 && n[0] == '.' && n.substr(n.size() - 5) == ".pair") notes.emplace_back(n);
    inodes.insert(static_cast<uint64_t>(e->d_ino));
    if (base.empty() && folderKnown)
      if (const uint64_t ino = JournalInode(n, static_cast<uint64_t>(folder.st_dev)))
        journals.emplace_back(std::string(n), ino);
  }
  // A journal of a file no name of this folder reaches any more (removed, or replaced by
  // a new file) is put back by nobody: it goes. The names' own inodes decide where a file
  // system gives the listing others.
  for (const auto& [name, ino] : journals) {
    if (inodes.contains(ino)) continue;
    bool named = false;
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d)) {
      struct stat st;
      if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && static_cast<uint64_t>(st.st_ino) == ino &&
          st.st_dev == folder.st_dev) {
        named = true;
        break;
      }
    }
    if (!named) ::unlinkat(::dirfd(d), name.c_str(), 0);
  }
  ::closedir(d);
  // An operation over several files whose writer is gone is settled, whole, by whoever
  // meets its note first.
  for (const std::string& n : operations)
    if (NoteWriterGone(prefix + n)) operation::Settle(prefix + n, 0, -1, {});
  // A pair step whose writer is gone is finished by whoever meets its folder first, so
  // that no table is left half renamed or half removed for want of an opener of its name.
  bool pairNote = false, finished = false;
  for (const std::string& n : notes) {
    const std::string note = prefix + n;
    struct stat st;
    if (base.empty() && NoteWriterGone(note)) finished = FinishNote(note, false) == 0 || finished;
    pairNote = pairNote || ::lstat(note.c_str(), &st) == 0;
  }
  // A pair of new files a note names belongs to that note's opener, whoever wrote it.
  if (pairNote) return;
  // Finished, a removal leaves its files under hidden names: they go now.
  if (finished) return SweepFolder(dir, prefix, base);
  for (const std::string& name : found) {
    const std::string temp = prefix + name;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Its writer holds the lock until the file has its name or is gone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(temp.c_str());
    ::close(fd);
  }
}

}  // namespace

void RemoveDeadTemporaries(const std::string& path, bool everyName) {
  const auto slash = path.rfind('/');
  const std::string dir = FolderOf(path);
  SweepFolder(dir, slash == std::string::npos ? std::string() : dir,
              everyName ? std::string() : slash == std::string::npos ? path : path.substr(slash + 1));
  // A file reached through a link or ".." has its temporaries, journal and pair note
  // beside its real path: that folder is swept too.
  const std::string real = FileRealPath(path);
  const std::string realDir = FolderOf(real);
  if (real.empty() || real[0] != '/' || realDir == FileRealPath(dir) + "/") return;
  SweepFolder(realDir, realDir, everyName ? std::string() : real.substr(realDir.size()));
}

void RemoveLiveTemporaries() {
  std::lock_guard lock(gLiveMutex);
  for (const std::string& temp : LiveTemporaries()) ::unlink(temp.c_str());
  LiveTemporaries().clear();
}

ReplaceFile::~ReplaceFile() { Abort(); }

bool ReplaceFile::Fail(int code) {
  io_ = code;
  Abort();
  // Part of an operation over several files: everything it changed goes back.
  if (operation::Active()) {
    const int err = IoResultErrno(code);
    operation::Fail(code != 0 ? code : kIoDiskFull);
    if (err != 0) IoResultOfErrno(err, true);
  }
  return false;
}

bool ReplaceFile::Begin(std::string_view name) { return BeginNative(ResolvePath(name)); }

bool ReplaceFile::BeginStream() {
  // Opened without waiting: a pipe nobody reads is said (ENXIO), not waited on for ever.
  fd_ = ::open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    io_ = IoResultOfErrno(errno, true);
    return false;
  }
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  stream_ = true;
  return true;
}

bool ReplaceFile::BeginNative(const std::string& nativeTarget) {
  Abort();
  io_ = 0;
  stream_ = false;
  // A link is followed: its file is the one written, beside itself.
  target_ = nativeTarget;
  if (const int err = noFollow_ ? 0 : FollowLinks(nativeTarget, target_)) {
    io_ = IoResultOfErrno(err, true);
    return false;
  }
  struct stat st;
  const bool exists = (noFollow_ ? ::lstat(target_.c_str(), &st) : ::stat(target_.c_str(), &st)) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    io_ = IoResultOfErrno(EISDIR, true);
    return false;
  }
  if (exists && !S_ISREG(st.st_mode) && !(noFollow_ && S_ISLNK(st.st_mode))) return BeginStream();
  // What a writer of an operation over several files killed here leaves goes with it.
  if (operation::Active())
    if (const int io = operation::NoteFolder(target_)) {
      io_ = io;
      return false;
    }
  RemoveDeadTemporaries(target_, true);
  const auto slash = target_.rfind('/');
  const std::string dir = FolderOf(target_);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  const std::string pattern = (slash == std::string::npos ? std::string() : dir) + "." + base + ".tmpXXXXXX";
  for (;;) {
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd_ < 0) {
      int err = errno;
      struct stat d;
      io_ = (err == ENOENT && ::stat(dir.c_str(), &d) != 0) ? ResultWithReason(kIoPathNotFound, ENOENT) : IoResultOfErrno(err, true);
      return false;
    }
    struct stat mine;
    // Locked as it lives; one removed by a sweep before the lock was taken is made anew.
    if (::flock(fd_, LOCK_EX) == 0 && ::fstat(fd_, &mine) == 0 && mine.st_nlink > 0) {
      temp_ = buf.data();
      break;
    }
    ::close(fd_);
    fd_ = -1;
  }
  NoteLive(temp_, true);
  // Keep the permissions of the file being replaced, else the usual ones.
  mode_t mode = 0666;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode &= ~mask;
  }
  ::fchmod(fd_, mode);
  return true;
}

bool ReplaceFile::Write(const void* data, size_t n) {
  if (fd_ < 0) {
    if (io_ == 0) io_ = kIoFileNotOpen;
    return false;
  }
  if (const int err = FaultBefore(FaultStep::Write)) return Fail(IoResultOfErrno(err, true));
  std::optional<QuietPipe> quiet;
  if (stream_) quiet.emplace();
  const auto* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t r = ::write(fd_, p, n);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(IoResultOfErrno(errno, true));
    }
    if (r == 0) return Fail(ResultWithoutSystemError(kIoDiskFull));
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

bool ReplaceFile::CopyFrom(int sourceFd, int64_t offset, int64_t n) {
  if (fd_ < 0) {
    if (io_ == 0) io_ = kIoFileNotOpen;
    return false;
  }
  if (const int err = FaultBefore(FaultStep::Write)) return Fail(IoResultOfErrno(err, true));
  bool kernel = true;
  std::vector<char> buffer;
  while (n > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(n, int64_t{1} << 30));
    ssize_t r;
    if (kernel) {
      off64_t from = offset;
      r = ::copy_file_range(sourceFd, &from, fd_, nullptr, want, 0);
      if (r < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        kernel = false;  // not between these files: the bytes pass through here
        continue;
      }
    } else {
      if (buffer.empty()) buffer.resize(size_t{4} << 20);
      r = ::pread(sourceFd, buffer.data(), std::min(want, buffer.size()), offset);
      if (r > 0 && !Write(buffer.data(), static_cast<size_t>(r))) return false;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      return Fail(kernel ? IoResultOfErrno(errno, true) : ResultWithoutSystemError(kIoReadError));
    }
    if (r == 0) return Fail(ResultWithoutSystemError(kIoReadError));
    offset += r;
    n -= r;
  }
  return true;
}

bool ReplaceFile::Commit() {
  if (fd_ < 0) {
    if (io_ == 0) io_ = kIoFileNotOpen;
    return false;
  }
  if (stream_) {
    // A pipe or a terminal has nothing to flush; a device or disk says its failure here.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) return Fail(IoResultOfErrno(errno, true));
    const int r = ::close(fd_);
    fd_ = -1;
    stream_ = false;
    if (r != 0 && errno != EINTR) return Fail(IoResultOfErrno(errno, true));
    io_ = 0;
    return true;
  }
  if (!synced_ && ::fsync(fd_) != 0) return Fail(IoResultOfErrno(errno, true));
  if (!overOpen_ && TakenByAnotherProgram(target_, rewrite_)) return Fail(IoResultOfErrno(kErrOpenElsewhere, true));
  if (operation::Active()) {
    // In an operation over several files the file it replaces is kept until the operation ends.
    if (const int io = operation::PutInPlace(fd_, temp_, target_)) return Fail(io);
  } else {
    // Whoever holds the file it replaces learns of it by its mark.
    FileIdentity replaced;
    const bool had = NativeFileIdentity(target_, replaced);
    if (FaultBefore(FaultStep::Rename) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0)
      return Fail(IoResultOfErrno(errno, true));
    if (had) MoveFileMark(replaced);
  }
  NoteLive(temp_, false);
  temp_.clear();
  const int r = ::close(fd_);
  fd_ = -1;
  io_ = r != 0 && errno != EINTR ? IoResultOfErrno(errno, true) : 0;
  return io_ == 0;
}

bool ReplaceFile::Seal() {
  if (fd_ < 0 || temp_.empty()) {
    if (io_ == 0) io_ = kIoFileNotOpen;
    return false;
  }
  // Kept open, and so locked, until the pair's renames are made: no sweep takes it.
  if (!synced_) {
    if (::fsync(fd_) != 0) return Fail(IoResultOfErrno(errno, true));
    synced_ = true;
  }
  return true;
}

bool ReplaceFile::CommitNew(const std::string& target, bool& taken) {
  taken = false;
  if (!Seal()) return false;
  if (operation::Active()) {
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) {
      taken = true;
      io_ = kIoAccessDenied;
      return false;
    }
    target_ = target;
    return Commit();
  }
  // Kept open, and so locked, while it waits for a name.
  const int err = RenameNoReplace(temp_, target);
  if (err == EEXIST || err == ENOTEMPTY) {
    taken = true;
    io_ = kIoAccessDenied;
    return false;
  }
  if (err != 0) return Fail(IoResultOfErrno(err, true));
  NoteLive(temp_, false);
  temp_.clear();
  target_ = target;
  const int r = ::close(fd_);
  fd_ = -1;
  io_ = r != 0 && errno != EINTR ? IoResultOfErrno(errno, true) : 0;
  return io_ == 0;
}

void ReplaceFile::Abort() {
  // The name goes first: until the lock goes with the handle, nobody else removes it.
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    NoteLive(temp_, false);
    temp_.clear();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  stream_ = false;
  synced_ = false;
}

int WriteFileReplacing(std::string_view name, std::string_view data) {
  ReplaceFile f;
  if (!f.Begin(name) || !f.Write(data) || !f.Commit()) return f.IoResult();
  return kIoOk;
}

namespace {

// A file renamed or moved with a journal a killed writer left beside it would keep its torn
// rows for good, the journal left behind where nobody looks: the journal is put back first,
// and a file whose journal stays (its rows cannot be put back here, or its writer is still at
// work) is not moved. 0 or the errno value.
int SettleBeforeMove(const std::string& from) {
  std::string journal;
  if (const int err = SettleRewrite(from, journal)) return err;
  return JournalLeftFor(from) ? EBUSY : 0;
}

int RenameNoReplaceAt(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  struct stat a, b;
  if (err == EINVAL || err == ENOSYS) {
    // A file system without the flag: a hard link is made only where no name is, so
    // link and unlink keep the promise for files; folders take the checked rename.
    if (::lstat(from.c_str(), &a) != 0) return errno;
    if (!S_ISDIR(a.st_mode)) {
      if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0 ? 0 : errno;
      err = errno;
      if (err != EEXIST && err != EPERM) return err;
    }
    if (err != EEXIST) {
      if (::lstat(to.c_str(), &b) == 0) return EEXIST;
      return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
  }
  if (err == EEXIST && ::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  return err;
}

}  // namespace

int RenameNoReplace(const std::string& from, const std::string& to) {
  if (const int err = FaultBefore(FaultStep::Rename)) return err;
  if (OpenInAnotherProgram(from)) return kErrOpenElsewhere;
  if (const int err = SettleBeforeMove(from)) return err;
  // A holder of the file under its old name learns by its mark that it has gone.
  FileIdentity moved;
  const bool had = NativeFileIdentity(from, moved);
  const int err = RenameNoReplaceAt(from, to);
  if (err == 0 && had) MoveFileMark(moved);
  return err;
}

}  // namespace platform

namespace platform {

void RemoveNote(const std::string& note) {
  if (FaultBefore(FaultStep::Remove) == 0 && ::unlink(note.c_str()) == 0) return;
  // An empty note asks for nothing; the next opener removes it.
  if (errno != ENOENT && FaultBefore(FaultStep::Truncate) == 0) ::truncate(note.c_str(), 0);
}

bool LockNoteWhole(int fd) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
    if (errno != EINTR) return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP;
  }
}

namespace {

// A note written by earlier builds (no pointer line), one that holds a pair, and one beside
// a second target in another folder that points to the note holding its pair.
constexpr std::string_view kPairMagicBefore = "KVSPAIR2\n";
constexpr std::string_view kPairMagic = "KVSPAIR3\n";
constexpr std::string_view kPairPointerMagic = "KVSPAIRSEE\n";
// Files of their own renamed (or sent to hidden names to be removed): a note that no longer
// holds is dropped, its files left as they are.
constexpr std::string_view kPairMoveMagic = "KVSPAIRMOVE\n";
// Any number of new files put in place and of files removed, as one step (CommitGroup):
// the count of renames, their names, a letter each ('c' a new copy, 'r' a file sent to a
// hidden name to be removed), the identities and a pointer note a line.
constexpr std::string_view kGroupMagic = "KVSGROUP\n";

std::string PairFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string PairNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A whole path of `path`'s folder, so that the note means the same in any working folder.
std::string InRealFolder(const std::string& path) {
  const std::string folder = PairFolderOf(path);
  return FileRealPath(folder.empty() ? "." : folder) + "/" + PairNameOf(path);
}

// Renames each temporary file still there over its target; 0 or the errno value.
int RenamePairFiles(const std::vector<std::string>& names) {
  int failed = 0;
  for (size_t i = 0; i + 1 < names.size(); i += 2) {
    const std::string& from = names[i];
    const std::string& to = names[i + 1];
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0) continue;  // renamed already
    FileIdentity replaced;
    const bool had = NativeFileIdentity(to, replaced);
    if (FaultBefore(FaultStep::Rename) != 0 || ::rename(from.c_str(), to.c_str()) != 0) {
      failed = errno;
      continue;
    }
    if (had) MoveFileMark(replaced);
  }
  return failed;
}

struct PairNote {
  std::vector<std::string> names;     // from, to, from, to ...
  std::vector<FileIdentity> ids;      // each one's identity when the note was made (0 0: none)
  std::vector<std::string> pointers;  // the pointer notes beside targets in other places
  std::string holder;                 // a pointer's: the note that holds the pair
  // A letter a rename: 'c' a new copy over its target, 'm' a file of its own renamed,
  // 'r' a file of its own sent to a hidden name, removed once the step is made.
  std::string kinds;
};

bool WholePath(const std::string& p) { return !p.empty() && p[0] == '/'; }

// False when the note is not whole (its writer never got to the renames).
bool ReadPairNote(int fd, PairNote& note) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > 65536) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  const std::string_view magic = text.starts_with(kPairMagic)          ? kPairMagic
                                 : text.starts_with(kPairMagicBefore)  ? kPairMagicBefore
                                 : text.starts_with(kPairPointerMagic) ? kPairPointerMagic
                                 : text.starts_with(kPairMoveMagic)    ? kPairMoveMagic
                                 : text.starts_with(kGroupMagic)       ? kGroupMagic
                                                                       : std::string_view();
  if (magic.empty()) return false;
  std::vector<std::string> lines;
  for (size_t at = magic.size(), end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  if (lines.empty() || lines.back() != "end") return false;
  lines.pop_back();
  if (magic == kPairPointerMagic) {
    if (lines.size() != 1 || !WholePath(lines[0])) return false;
    note.holder = lines[0];
    return true;
  }
  size_t renames = 2, first = 0;
  if (magic == kGroupMagic) {
    if (lines.empty() || lines[0].empty() || lines[0].size() > 6 || lines[0].find_first_not_of("0123456789") != std::string::npos)
      return false;
    renames = std::strtoul(lines[0].c_str(), nullptr, 10);
    first = 1;
    // The count, the names, the letters and the identities at least.
    if (renames == 0 || lines.size() < first + 2 * renames + 2) return false;
    note.kinds = lines[first + 2 * renames];
    if (note.kinds.size() != renames || note.kinds.find_first_not_of("cmr") != std::string::npos) return false;
    note.pointers.assign(lines.begin() + static_cast<std::ptrdiff_t>(first + 2 * renames + 2), lines.end());
  } else {
    if (lines.size() != (magic == kPairMagicBefore ? 5u : 6u)) return false;
    note.kinds.assign(renames, magic == kPairMoveMagic ? 'm' : 'c');
    if (magic != kPairMagicBefore && !lines[5].empty()) note.pointers.push_back(lines[5]);
  }
  for (const std::string& pointer : note.pointers)
    if (!WholePath(pointer)) return false;
  const std::string& idLine = lines[first + 2 * renames + (magic == kGroupMagic ? 1 : 0)];
  note.ids.assign(2 * renames, FileIdentity{});
  const char* p = idLine.c_str();
  for (FileIdentity& id : note.ids) {
    char* end = nullptr;
    id.device = std::strtoull(p, &end, 10);
    if (end == p) return false;
    p = end;
    id.inode = std::strtoull(p, &end, 10);
    if (end == p) return false;
    p = end;
  }
  note.names.assign(lines.begin() + static_cast<std::ptrdiff_t>(first),
                    lines.begin() + static_cast<std::ptrdiff_t>(first + 2 * renames));
  for (const std::string& n : note.names)
    if (!WholePath(n)) return false;
  return true;
}

FileIdentity IdentityOrNone(const std::string& path) {
  FileIdentity id;
  if (!NativeFileIdentity(path, id)) return {};
  return id;
}

// Whether every file of the pair can still take its place: its target is still the file
// the note replaces and its new file waits under its temporary name, or the target is the
// new file already. A target whose new file is gone (a sweep, a person) is never paired
// with the other's new file: the note is dropped and both stay as they are.
bool PairNoteHolds(const PairNote& note) {
  for (size_t i = 0; i + 1 < note.names.size(); i += 2) {
    const FileIdentity now = IdentityOrNone(note.names[i + 1]);
    const FileIdentity waiting = IdentityOrNone(note.names[i]);
    if (now == note.ids[i]) {
      if (!(waiting == FileIdentity{})) return false;
    } else if (!(now == note.ids[i + 1]) || !(waiting == note.ids[i])) {
      return false;
    }
  }
  return true;
}

void RemovePairNote(const std::string& note) { RemoveNote(note); }

bool LockWhole(int fd) { return LockNoteWhole(fd); }

// The note's lock, which its writer holds while it renames: waited for as long as a hold
// is (a writer stopped by a signal keeps it for ever), and no longer once the person asked
// the program to end. 0, EBUSY or ECANCELED.
int WaitForNote(int fd) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(RecordFile::kHoldWaitMs);
  for (;;) {
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return 0;
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN && err != EACCES) return 0;  // no such locks here: as before there were
    if (WaitsStopped()) return ECANCELED;
    if (std::chrono::steady_clock::now() >= until) return EBUSY;
    const timespec pause{0, 2000000};
    ::nanosleep(&pause, nullptr);
  }
}

// Removes the note at `path` when it is still the file `fd` holds.
void RemoveHeldNote(const std::string& path, int fd) {
  struct stat held, now;
  if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
      held.st_dev == now.st_dev)
    RemovePairNote(path);
}

// The files of a step made that were sent to hidden names to go.
void RemoveSentAway(const PairNote& n) {
  for (size_t i = 0; i < n.kinds.size(); ++i)
    if (n.kinds[i] == 'r') RemoveNativeFile(n.names[2 * i + 1]);
}

int FinishNote(const std::string& note, bool throughPointer) {
  struct stat st;
  if (::lstat(note.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const int fd = ::open(note.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  // Its writer holds it while it renames; once it is ours, the writer is done or gone.
  int err = WaitForNote(fd);
  if (err == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
    PairNote n;
    const bool whole = ReadPairNote(fd, n);
    if (whole && !n.holder.empty()) {
      // The pair is the holder's to finish; this pointer goes once the holder has.
      if (!throughPointer) err = FinishNote(n.holder, true);
      struct stat held;
      if (err == 0 && (throughPointer || ::lstat(n.holder.c_str(), &held) != 0)) RemoveHeldNote(note, fd);
    } else if (!whole || !PairNoteHolds(n)) {
      // Nothing of it to finish, or its tables were deleted, copied over or renamed onto
      // since, or a new file of it is gone: renaming its files now would put a dead change
      // over them, or a format beside rows it does not describe.
      for (size_t i = 0; i < n.kinds.size(); ++i)
        if (n.kinds[i] == 'c') ::unlink(n.names[2 * i].c_str());
      RemovePairNote(note);
      for (const std::string& pointer : n.pointers) RemovePairNote(pointer);
    } else if (RenamePairFiles(n.names) == 0) {
      RemovePairNote(note);
      for (const std::string& pointer : n.pointers) RemovePairNote(pointer);
      RemoveSentAway(n);
    }
  }
  ::close(fd);
  return err;
}

// Puts `text` in place as the note `path`, written whole under a name of its own first and
// held; `fd` its handle, kept (and the lock with it) until the pair is done. 0 or the I/O
// result.
int PutNote(const std::string& path, const std::string& text, int& fd) {
  std::vector<char> pattern(path.begin(), path.end());
  for (const char c : std::string_view(".tmpXXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return IoResultOfErrno(errno, true);
  const std::string temp = pattern.data();
  ::flock(fd, LOCK_EX);  // a live writer's: no sweep of dead writers' leftovers takes it
  LockWhole(fd);
  int io = recordio::PwriteAll(fd, text.data(), text.size(), 0);
  if (io == kIoOk && ::fsync(fd) != 0) io = IoResultOfErrno(errno, true);
  if (io == kIoOk) {
    int err = RenameNoReplace(temp, path);
    // A note left by a writer that is gone: its renames first.
    if (err == EEXIST) {
      if (const int waited = FinishNote(path, false)) err = waited;
      else err = RenameNoReplace(temp, path);
    }
    if (err != 0) io = IoResultOfErrno(err, true);
  }
  if (io != kIoOk) {
    ::unlink(temp.c_str());
    ::close(fd);
    fd = -1;
  }
  return io;
}

}  // namespace

std::string PairNotePath(const std::string& nativePath) {
  const std::string real = FileRealPath(nativePath);
  const std::string name = PairNameOf(real);
  const size_t dot = name.rfind('.');
  return PairFolderOf(real) + "." + (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".pair";
}

int FinishPairReplace(const std::string& nativePath) { return FinishNote(PairNotePath(nativePath), false); }

namespace {

// A name beside `path` that no file has, hidden as a writer's temporary is: swept once its
// writer is gone.
std::string HiddenNameBeside(const std::string& path) {
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string pattern = dir + "." + path.substr(dir.size()) + ".tmpXXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return {};
  ::unlink(pattern.c_str());
  ::close(fd);
  return pattern;
}

}  // namespace

int CommitPair(ReplaceFile& first, ReplaceFile& second, std::string& failedFile) {
  return CommitGroup({&first, &second}, {}, failedFile);
}

int CommitGroup(const std::vector<ReplaceFile*>& files, const std::vector<std::string>& removed,
                std::string& failedFile) {
  failedFile.clear();
  const auto abortAll = [&] {
    for (ReplaceFile* f : files) f->Abort();
  };
  const auto fail = [&](ReplaceFile& f) {
    failedFile = f.Target();
    const int io = f.IoResult() != 0 ? f.IoResult() : kIoDiskFull;
    abortAll();
    return io;
  };
  if (files.empty() && (removed.empty() || !operation::Active())) return kIoOk;
  for (ReplaceFile* f : files)
    if (!f->Seal()) return fail(*f);
  // In an operation over several files each goes in its own step, which the operation takes
  // back with the rest when any fails.
  if (operation::Active()) {
    for (ReplaceFile* f : files)
      if (!f->Commit()) return fail(*f);
    for (const std::string& r : removed)
      if (const int err = RemoveNativeFile(r)) {
        failedFile = r;
        abortAll();
        return IoResultOfErrno(err, true);
      }
    return kIoOk;
  }
  for (ReplaceFile* f : files)
    if (!f->overOpen_ && TakenByAnotherProgram(f->Target(), f->rewrite_)) {
      f->io_ = IoResultOfErrno(kErrOpenElsewhere, true);
      return fail(*f);
    }
  // A failure about the step's own files is said as the first file's, with the file in the way.
  const auto noteFailed = [&](int code, const std::string& file) {
    failedFile = files[0]->Target();
    if (IoResultErrno(code) != 0) NoteFileInTheWay(file);
    abortAll();
    return code;
  };
  std::vector<std::string> names;
  std::string kinds;
  for (ReplaceFile* f : files) {
    names.push_back(InRealFolder(f->temp_));
    names.push_back(InRealFolder(f->Target()));
    kinds += 'c';
  }
  // A file that goes with the step goes to a hidden name with the others' renames, and
  // from there once they are made.
  for (const std::string& r : removed) {
    if (OpenInAnotherProgram(r)) {
      failedFile = r;
      abortAll();
      return IoResultOfErrno(kErrOpenElsewhere, true);
    }
    const std::string hidden = HiddenNameBeside(r);
    if (hidden.empty()) {
      failedFile = r;
      abortAll();
      return IoResultOfErrno(errno != 0 ? errno : EIO, true);
    }
    names.push_back(InRealFolder(r));
    names.push_back(InRealFolder(hidden));
    kinds += 'r';
  }
  const std::string note = InRealFolder(PairNotePath(files[0]->Target()));
  // A file of the step in another folder, or of another name (a table's records reached
  // through a link, a bag's other members): a pointer to the note lies beside it too, so
  // that an opener there finishes the step and a sweep there leaves its new file alone.
  // They are put first: the note is the step, and a pointer without it asks for nothing.
  std::vector<std::string> pointers;
  for (size_t i = 1; i < names.size(); i += 2) {
    const std::string& file = kinds[i / 2] == 'r' ? names[i - 1] : names[i];
    const std::string pointer = InRealFolder(PairNotePath(file));
    if (pointer != note && std::find(pointers.begin(), pointers.end(), pointer) == pointers.end())
      pointers.push_back(pointer);
  }
  std::vector<int> pointerFds;
  const auto dropPointers = [&] {
    for (size_t i = 0; i < pointerFds.size(); ++i) {
      ::unlink(pointers[i].c_str());
      ::close(pointerFds[i]);
    }
  };
  for (const std::string& pointer : pointers) {
    int fd = -1;
    if (const int io = PutNote(pointer, std::string(kPairPointerMagic) + note + "\nend\n", fd)) {
      dropPointers();
      return noteFailed(io, pointer);
    }
    pointerFds.push_back(fd);
  }
  std::string text(kGroupMagic);
  text += std::to_string(kinds.size()) + "\n";
  for (const std::string& n : names) text += n + "\n";
  text += kinds + "\n";
  for (const std::string& n : names) {
    const FileIdentity id = IdentityOrNone(n);
    text += std::to_string(id.device) + " " + std::to_string(id.inode) + " ";
  }
  text += "\n";
  for (const std::string& pointer : pointers) text += pointer + "\n";
  text += "end\n";
  int fd = -1;
  int io = PutNote(note, text, fd);
  if (io != kIoOk) {
    // No rename was made: every old file stays.
    dropPointers();
    return noteFailed(io, note);
  }
  int err = RenamePairFiles(names);
  // Once more for a rename that failed: the note stays for the next opener when it fails again.
  if (err != 0) err = RenamePairFiles(names);
  if (err == 0) {
    RemovePairNote(note);
    for (const std::string& pointer : pointers) RemovePairNote(pointer);
    for (size_t i = 0; i < kinds.size(); ++i)
      if (kinds[i] == 'r') RemoveNativeFile(names[2 * i + 1]);
  } else {
    failedFile = files[0]->Target();
    io = IoResultOfErrno(err, true);
  }
  // The new files have their names, or are the note's now: only the handles go.
  for (ReplaceFile* f : files) {
    NoteLive(f->temp_, false);
    f->temp_.clear();
    f->Abort();
  }
  ::close(fd);
  for (const int pointerFd : pointerFds) ::close(pointerFd);
  return io;
}

namespace {

// Renames names[0] to names[1] and names[2] to names[3] under a note; see RenamePair.
int RenameNoted(const std::vector<std::string>& given, std::string& failed) {
  failed.clear();
  std::vector<std::string> names;
  for (const std::string& n : given) names.push_back(InRealFolder(n));
  for (size_t i = 0; i < 4; i += 2) {
    struct stat st, folder;
    if (::lstat(names[i].c_str(), &st) != 0) return failed = given[i], errno;
    const dev_t device = st.st_dev;
    if (::lstat(names[i + 1].c_str(), &st) == 0) return failed = given[i + 1], EEXIST;
    // Onto another file system no rename can be made: no note is put that nobody could finish.
    if (::stat(PairFolderOf(names[i + 1]).c_str(), &folder) == 0 && folder.st_dev != device)
      return failed = given[i], EXDEV;
  }
  const std::string note = InRealFolder(PairNotePath(names[0]));
  std::string text(kPairMoveMagic);
  for (const std::string& n : names) text += n + "\n";
  for (const std::string& n : names) {
    const FileIdentity id = IdentityOrNone(n);
    text += std::to_string(id.device) + " " + std::to_string(id.inode) + " ";
  }
  text += "\n\nend\n";
  int fd = -1;
  if (const int io = PutNote(note, text, fd)) {
    failed = note;
    const int err = IoResultErrno(io);
    return err != 0 ? err : EIO;
  }
  int err = RenameNoReplace(names[0], names[1]);
  if (err != 0) {
    failed = given[0];
  } else if ((err = RenameNoReplace(names[2], names[3])) != 0) {
    failed = given[2];
    // The first goes back; when it cannot, the note finishes the step for the next opener.
    if (RenameNoReplace(names[1], names[0]) != 0) {
      ::close(fd);
      return err;
    }
  }
  RemovePairNote(note);
  ::close(fd);
  return err;
}

}  // namespace

int RenamePair(const std::string& from1, const std::string& to1, const std::string& from2, const std::string& to2,
               std::string& failed) {
  for (const std::string* from : {&from1, &from2})
    if (const int err = SettleBeforeMove(*from)) {
      failed = *from;
      return err;
    }
  return RenameNoted({from1, to1, from2, to2}, failed);
}

int RemovePair(const std::string& path1, const std::string& path2, std::string& failed) {
  // In an operation over several files both go with it, or come back with it.
  if (operation::Active()) {
    for (const std::string* path : {&path1, &path2})
      if (const int err = RemoveNativeFile(*path)) {
        failed = *path;
        return err;
      }
    return 0;
  }
  const std::string hidden1 = HiddenNameBeside(path1), hidden2 = HiddenNameBeside(path2);
  if (hidden1.empty() || hidden2.empty()) {
    failed = hidden1.empty() ? path1 : path2;
    return errno != 0 ? errno : EIO;
  }
  if (const int err = RenameNoted({path1, hidden1, path2, hidden2}, failed)) return err;
  // Both are gone from their names; what cannot be removed now a sweep removes later.
  RemoveNativeFile(hidden1);
  RemoveNativeFile(hidden2);
  return 0;
}

}  // namespace platform
