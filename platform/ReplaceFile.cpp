#include "platform/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Paths.h"
#include "platform/RecordFile.h"

namespace platform {

ReplaceFile::~ReplaceFile() { Abort(); }

bool ReplaceFile::Fail(int code) {
  io_ = code;
  Abort();
  return false;
}

bool ReplaceFile::Begin(std::string_view name) { return BeginNative(ResolvePath(name)); }

bool ReplaceFile::BeginNative(const std::string& nativeTarget) {
  Abort();
  io_ = 0;
  target_ = nativeTarget;
  const auto slash = target_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string(".") : target_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  std::string pattern = (slash == std::string::npos ? std::string() : dir) + "." + base + ".tmpXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  fd_ = ::mkstemp(buf.data());
  if (fd_ < 0) {
    int err = errno;
    struct stat st;
    io_ = (err == ENOENT && ::stat(dir.c_str(), &st) != 0) ? kIoPathNotFound : IoResultOfErrno(err, true);
    return false;
  }
  temp_ = buf.data();
  // Keep the permissions of the file being replaced, else the usual ones.
  struct stat st;
  mode_t mode = 0666;
  if (::stat(target_.c_str(), &st) == 0) {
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
  if (::fsync(fd_) != 0) return Fail(IoResultOfErrno(errno, true));
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) return Fail(IoResultOfErrno(errno, true));
  // Whoever holds the file it replaces learns of it by its mark.
  FileIdentity replaced;
  const bool had = NativeFileIdentity(target_, replaced);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(IoResultOfErrno(errno, true));
  if (had) MoveFileMark(replaced);
  temp_.clear();
  io_ = 0;
  return true;
}

bool ReplaceFile::CommitNew(const std::string& target, bool& taken) {
  taken = false;
  if (fd_ >= 0) {
    if (::fsync(fd_) != 0) return Fail(IoResultOfErrno(errno, true));
    const int r = ::close(fd_);
    fd_ = -1;
    if (r != 0) return Fail(IoResultOfErrno(errno, true));
  } else if (temp_.empty()) {
    if (io_ == 0) io_ = kIoFileNotOpen;
    return false;
  }
  const int err = RenameNoReplace(temp_, target);
  if (err == EEXIST || err == ENOTEMPTY) {
    taken = true;
    io_ = kIoAccessDenied;
    return false;
  }
  if (err != 0) return Fail(IoResultOfErrno(err, true));
  temp_.clear();
  target_ = target;
  io_ = 0;
  return true;
}

void ReplaceFile::Abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    temp_.clear();
  }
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
  // A holder of the file under its old name learns by its mark that it has gone.
  FileIdentity moved;
  const bool had = NativeFileIdentity(from, moved);
  const int err = RenameNoReplaceAt(from, to);
  if (err == 0 && had) MoveFileMark(moved);
  return err;
}

}  // namespace platform
