#include "platform/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/RecordFileIo.h"

namespace platform {

namespace {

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

void RemoveDeadTemporaries(const std::string& path, bool everyName) {
  const std::string dir = FolderOf(path);
  const auto slash = path.rfind('/');
  const std::string base = everyName ? std::string() : slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> found;
  bool pairNote = false;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (IsTemporaryOf(n, base)) found.emplace_back(n);
    if (n.size() > 6 && n[0] == '.' && n.substr(n.size() - 5) == ".pair") pairNote = true;
  }
  ::closedir(d);
  // A pair of new files a note names belongs to that note's opener, whoever wrote it.
  if (pairNote) return;
  for (const std::string& name : found) {
    const std::string temp = (slash == std::string::npos ? std::string() : dir) + name;
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    // Its writer holds the lock until the file has its name or is gone.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(temp.c_str());
    ::close(fd);
  }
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
      io_ = (err == ENOENT && ::stat(dir.c_str(), &d) != 0) ? kIoPathNotFound : IoResultOfErrno(err, true);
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
    if (r == 0) return Fail(kIoDiskFull);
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
      return Fail(kernel ? IoResultOfErrno(errno, true) : kIoReadError);
    }
    if (r == 0) return Fail(kIoReadError);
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
  if (::fsync(fd_) != 0) return Fail(IoResultOfErrno(errno, true));
  // Whoever holds the file it replaces learns of it by its mark.
  FileIdentity replaced;
  const bool had = NativeFileIdentity(target_, replaced);
  if (FaultBefore(FaultStep::Rename) != 0 || ::rename(temp_.c_str(), target_.c_str()) != 0)
    return Fail(IoResultOfErrno(errno, true));
  if (had) MoveFileMark(replaced);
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
  if (fd_ < 0 || temp_.empty()) {
    if (io_ == 0) io_ = kIoFileNotOpen;
    return false;
  }
  if (!synced_) {
    if (::fsync(fd_) != 0) return Fail(IoResultOfErrno(errno, true));
    synced_ = true;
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
  // A holder of the file under its old name learns by its mark that it has gone.
  FileIdentity moved;
  const bool had = NativeFileIdentity(from, moved);
  const int err = RenameNoReplaceAt(from, to);
  if (err == 0 && had) MoveFileMark(moved);
  return err;
}

}  // namespace platform

namespace platform {

namespace {

constexpr char kPairMagic[] = "KVSPAIR2\n";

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

// The note's names, or none when it is not whole (its writer never got to the renames).
std::vector<std::string> ReadPairNote(int fd, std::vector<FileIdentity>& ids) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || text.size() > 65536) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  std::vector<std::string> names;
  if (text.compare(0, sizeof kPairMagic - 1, kPairMagic) != 0) return {};
  size_t at = sizeof kPairMagic - 1;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) names.push_back(text.substr(at, end - at));
  if (names.size() != 6 || names[5] != "end") return {};
  names.pop_back();
  // Each file's identity when the note was made (0 0: none): temporary, then target.
  ids.assign(4, FileIdentity{});
  {
    const char* p = names[4].c_str();
    for (FileIdentity& id : ids) {
      char* end = nullptr;
      id.device = std::strtoull(p, &end, 10);
      if (end == p) return {};
      p = end;
      id.inode = std::strtoull(p, &end, 10);
      if (end == p) return {};
      p = end;
    }
  }
  names.pop_back();
  for (const std::string& n : names)
    if (n.empty() || n[0] != '/') return {};
  return names;
}

FileIdentity IdentityOrNone(const std::string& path) {
  FileIdentity id;
  if (!NativeFileIdentity(path, id)) return {};
  return id;
}

// Whether every target is still the file the note replaces, or already its new one.
bool PairNoteHolds(const std::vector<std::string>& names, const std::vector<FileIdentity>& ids) {
  for (size_t i = 0; i + 1 < names.size(); i += 2) {
    const FileIdentity now = IdentityOrNone(names[i + 1]);
    if (!(now == ids[i + 1]) && !(now == ids[i])) return false;
    if (now == ids[i] && !(IdentityOrNone(names[i]) == FileIdentity{})) return false;
  }
  return true;
}

void RemovePairNote(const std::string& note) {
  if (FaultBefore(FaultStep::Remove) == 0 && ::unlink(note.c_str()) == 0) return;
  // An empty note asks for nothing; the next opener removes it.
  if (errno != ENOENT && FaultBefore(FaultStep::Truncate) == 0) ::truncate(note.c_str(), 0);
}

bool LockWhole(int fd, bool wait) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0) return true;
    if (errno != EINTR) return errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP;
  }
}

}  // namespace

std::string PairNotePath(const std::string& nativePath) {
  const std::string real = FileRealPath(nativePath);
  const std::string name = PairNameOf(real);
  const size_t dot = name.rfind('.');
  return PairFolderOf(real) + "." + (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + ".pair";
}

void FinishPairReplace(const std::string& nativePath) {
  const std::string note = PairNotePath(nativePath);
  struct stat st;
  if (::lstat(note.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = ::open(note.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // Its writer holds it while it renames; once it is ours, the writer is done or gone.
  if (LockWhole(fd, true) && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
    std::vector<FileIdentity> ids;
    const std::vector<std::string> names = ReadPairNote(fd, ids);
    if (names.empty() || !PairNoteHolds(names, ids)) {
      // Nothing of it to finish, or its tables were deleted, copied over or renamed onto
      // since: renaming its files now would put a dead change over them.
      for (size_t i = 0; i < names.size(); i += 2) ::unlink(names[i].c_str());
      RemovePairNote(note);
    } else if (RenamePairFiles(names) == 0) {
      RemovePairNote(note);
    }
  }
  ::close(fd);
}

int CommitPair(ReplaceFile& first, ReplaceFile& second, std::string& failedFile) {
  failedFile.clear();
  const auto fail = [&](ReplaceFile& f) {
    failedFile = f.Target();
    const int io = f.IoResult() != 0 ? f.IoResult() : kIoDiskFull;
    first.Abort();
    second.Abort();
    return io;
  };
  if (!first.Seal()) return fail(first);
  if (!second.Seal()) return fail(second);
  const std::string note = PairNotePath(first.Target());
  // The note is written whole under a name of its own and held, then put in place: an
  // opener never meets it half written, and waits while its writer renames.
  std::vector<char> pattern(note.begin(), note.end());
  for (const char c : std::string_view(".tmpXXXXXX")) pattern.push_back(c);
  pattern.push_back('\0');
  const int fd = ::mkstemp(pattern.data());
  const auto noteFailed = [&](int code) {
    failedFile = note;
    first.Abort();
    second.Abort();
    return code;
  };
  if (fd < 0) return noteFailed(IoResultOfErrno(errno, true));
  const std::string noteTemp = pattern.data();
  ::flock(fd, LOCK_EX);  // a live writer's: no sweep of dead writers' leftovers takes it
  LockWhole(fd, false);
  const std::vector<std::string> names = {InRealFolder(first.temp_), InRealFolder(first.Target()),
                                          InRealFolder(second.temp_), InRealFolder(second.Target())};
  std::string text = kPairMagic;
  for (const std::string& n : names) text += n + "\n";
  for (const std::string& n : names) {
    const FileIdentity id = IdentityOrNone(n);
    text += std::to_string(id.device) + " " + std::to_string(id.inode) + " ";
  }
  text += "\nend\n";
  int io = recordio::PwriteAll(fd, text.data(), text.size(), 0);
  if (io == kIoOk && ::fsync(fd) != 0) io = IoResultOfErrno(errno, true);
  if (io == kIoOk) {
    int err = RenameNoReplace(noteTemp, note);
    // A note left by a writer that is gone: its renames first.
    if (err == EEXIST) {
      FinishPairReplace(first.Target());
      err = RenameNoReplace(noteTemp, note);
    }
    if (err != 0) io = IoResultOfErrno(err, true);
  }
  if (io != kIoOk) {
    // No rename was made: both old files stay.
    ::unlink(noteTemp.c_str());
    ::close(fd);
    return noteFailed(io);
  }
  int err = RenamePairFiles(names);
  // Once more for a rename that failed: the note stays for the next opener when it fails again.
  if (err != 0) err = RenamePairFiles(names);
  if (err == 0) {
    RemovePairNote(note);
  } else {
    failedFile = first.Target();
    io = IoResultOfErrno(err, true);
  }
  // The new files have their names, or are the note's now: only the handles go.
  for (ReplaceFile* f : {&first, &second}) {
    NoteLive(f->temp_, false);
    f->temp_.clear();
    f->Abort();
  }
  ::close(fd);
  return io;
}

}  // namespace platform
