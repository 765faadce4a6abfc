// The rewrite journal of tables (RecordFile.h): a write of a shared file that overwrites
// bytes on more than one page keeps the bytes it replaces beside the file until it is done,
// so a process killed in the middle leaves records that are wholly old or wholly new. The
// system stops a killed write only between pages; within one page a write is whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/RecordFile.h"
#include "platform/RecordFileIo.h"

namespace platform {

namespace {

constexpr char kJournalMagic[8] = {'K', 'V', 'S', 'J', 'R', 'N', '0', '1'};
// magic, device, inode, offset, length, size of the file before the write
constexpr size_t kJournalHead = 8 + 5 * 8;
constexpr size_t kJournalChunk = size_t{1} << 20;

struct JournalHead {
  FileIdentity id;
  uint64_t offset = 0, length = 0, oldSize = 0;
};

uint64_t Fnv(uint64_t h, const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= 0x100000001B3ull;
  }
  return h;
}
constexpr uint64_t kFnvStart = 0xCBF29CE484222325ull;

void PutU64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
uint64_t GetU64(const char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

// Exactly `bytes` at `at`, or false.
bool ReadAllAt(int fd, char* p, size_t bytes, off_t at) {
  size_t got = 0;
  return recordio::PreadAll(fd, p, bytes, at, got) == kIoOk && got == bytes;
}

// The journal's head when the journal is whole: its size and check agree with it.
bool WholeJournal(int jfd, JournalHead& head) {
  struct stat st;
  char h[kJournalHead];
  if (::fstat(jfd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < kJournalHead + 8 ||
      !ReadAllAt(jfd, h, kJournalHead, 0) || std::memcmp(h, kJournalMagic, 8) != 0)
    return false;
  head.id = {GetU64(h + 8), GetU64(h + 16)};
  head.offset = GetU64(h + 24);
  head.length = GetU64(h + 32);
  head.oldSize = GetU64(h + 40);
  if (head.length > static_cast<uint64_t>(st.st_size) - kJournalHead - 8 ||
      static_cast<uint64_t>(st.st_size) != kJournalHead + head.length + 8 || head.offset > INT64_MAX - head.length ||
      head.oldSize > INT64_MAX)
    return false;
  uint64_t check = Fnv(kFnvStart, h, kJournalHead);
  std::vector<char> chunk(std::min<uint64_t>(kJournalChunk, std::max<uint64_t>(head.length, 1)));
  for (uint64_t done = 0; done < head.length;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), head.length - done));
    if (!ReadAllAt(jfd, chunk.data(), n, static_cast<off_t>(kJournalHead + done))) return false;
    check = Fnv(check, chunk.data(), n);
    done += n;
  }
  char tail[8];
  return ReadAllAt(jfd, tail, 8, static_cast<off_t>(kJournalHead + head.length)) && GetU64(tail) == check;
}

// Under a hold on `fd` (the table open for writing): a whole journal of this very file puts
// its bytes back and the file's old end; a journal that is not whole was cut before the
// table was touched, and one of another file belongs to a file that is gone. Each ends
// removed; one that could not be put back stays for the next.
void RestoreUnderHold(int fd, const std::string& nativePath) {
  const std::string jpath = RewriteJournalPath(nativePath);
  const int jfd = ::open(jpath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (jfd < 0) return;
  JournalHead head;
  struct stat st;
  bool keep = false;
  if (WholeJournal(jfd, head) && ::fstat(fd, &st) == 0 &&
      head.id == FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}) {
    std::vector<char> chunk(std::min<uint64_t>(kJournalChunk, std::max<uint64_t>(head.length, 1)));
    for (uint64_t done = 0; done < head.length && !keep;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), head.length - done));
      keep = !ReadAllAt(jfd, chunk.data(), n, static_cast<off_t>(kJournalHead + done)) ||
             recordio::PwriteAll(fd, chunk.data(), n, static_cast<off_t>(head.offset + done)) != kIoOk;
      done += n;
    }
    // Rows the write added after the old end go with it.
    if (!keep && static_cast<uint64_t>(st.st_size) > head.oldSize)
      keep = ::ftruncate(fd, static_cast<off_t>(head.oldSize)) != 0;
    MoveFileMark(head.id);
  }
  ::close(jfd);
  if (!keep) ::unlink(jpath.c_str());
}

}  // namespace

std::string RewriteJournalPath(const std::string& nativePath) {
  const size_t slash = nativePath.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  return nativePath.substr(0, base) + "." + nativePath.substr(base) + ".jnl";
}

int BeginRewrite(int fd, const std::string& nativePath, int64_t offset, int64_t length, int64_t oldSize) {
  struct stat st;
  if (fd < 0 || offset < 0 || length < 0 || offset > INT64_MAX - length || ::fstat(fd, &st) != 0)
    return IoResultOfErrno(errno != 0 ? errno : EINVAL, true);
  const std::string jpath = RewriteJournalPath(nativePath);
  const int jfd = ::open(jpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (jfd < 0) return IoResultOfErrno(errno, true);
  char h[kJournalHead];
  std::memcpy(h, kJournalMagic, 8);
  PutU64(h + 8, static_cast<uint64_t>(st.st_dev));
  PutU64(h + 16, static_cast<uint64_t>(st.st_ino));
  PutU64(h + 24, static_cast<uint64_t>(offset));
  PutU64(h + 32, static_cast<uint64_t>(length));
  PutU64(h + 40, static_cast<uint64_t>(oldSize));
  int io = recordio::PwriteAll(jfd, h, kJournalHead, 0);
  uint64_t check = Fnv(kFnvStart, h, kJournalHead);
  std::vector<char> chunk(static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kJournalChunk), std::max<int64_t>(length, 1))));
  for (int64_t done = 0; io == kIoOk && done < length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk.size()), length - done));
    if (!ReadAllAt(fd, chunk.data(), n, static_cast<off_t>(offset + done))) {
      io = kIoReadError;
      break;
    }
    check = Fnv(check, chunk.data(), n);
    io = recordio::PwriteAll(jfd, chunk.data(), n, static_cast<off_t>(kJournalHead + static_cast<uint64_t>(done)));
    done += static_cast<int64_t>(n);
  }
  char tail[8];
  PutU64(tail, check);
  if (io == kIoOk) io = recordio::PwriteAll(jfd, tail, 8, static_cast<off_t>(kJournalHead + static_cast<uint64_t>(length)));
  if (::close(jfd) != 0 && io == kIoOk) io = IoResultOfErrno(errno, true);
  if (io != kIoOk) ::unlink(jpath.c_str());
  return io;
}

void EndRewrite(const std::string& nativePath) { ::unlink(RewriteJournalPath(nativePath).c_str()); }

void RestoreRewrite(const std::string& nativePath) {
  struct stat st;
  if (::lstat(RewriteJournalPath(nativePath).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = ::open(nativePath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  // Only once no writer holds the file: a journal of a writer at work is its own.
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &l) == 0) RestoreUnderHold(fd, nativePath);
  ::close(fd);
}

bool RecordFile::RestoreUnderOwnHold() {
  struct stat st;
  if (::lstat(RewriteJournalPath(path_).c_str(), &st) != 0) return false;
  RestoreUnderHold(fd_, path_);
  return true;
}

int RecordFile::RewriteInPlace(const char* p, size_t bytes, int64_t at) {
  const bool held = holds_ > 0;
  if (!held && !HoldWrites()) return io_;
  struct stat st;
  int io = ::fstat(fd_, &st) == 0 ? kIoOk : IoResultOfErrno(errno, true);
  const bool inside = io == kIoOk && at < st.st_size;
  if (inside) {
    const int64_t length = std::min<int64_t>(static_cast<int64_t>(bytes), st.st_size - at);
    io = BeginRewrite(fd_, path_, at, length, st.st_size);
    // Holders look at the file from here on: killed in the middle, it is put back.
    if (io == kIoOk) MovedByWrite();
  }
  if (io == kIoOk) {
    NoteChange();
    io = recordio::PwriteAll(fd_, p, bytes, static_cast<off_t>(at));
    if (inside && io != kIoOk) RestoreUnderHold(fd_, path_);
    if (inside) EndRewrite(path_);
    MovedByWrite();
  }
  if (!held) ReleaseWrites();
  return io;
}

}  // namespace platform
