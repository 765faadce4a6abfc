// The rewrite journal of tables (RecordFile.h): a write of a shared file that overwrites
// bytes on more than one page keeps the bytes it replaces beside the file until it is done,
// so a process killed in the middle leaves records that are wholly old or wholly new. The
// system stops a killed write only between pages; within one page a write is whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/RecordFile.h"
#include "platform/RecordFileIo.h"
#include "platform/SharedPages.h"

namespace platform {

namespace {

constexpr char kJournalMagic[8] = {'K', 'V', 'S', 'J', 'R', 'N', '0', '1'};
// The first entry of a journal written under an operation over several files: the
// operation's token and its note's path (TableOperation.h).
constexpr char kOperationMagic[8] = {'K', 'V', 'S', 'J', 'G', 'R', 'P', '1'};
constexpr size_t kOperationHead = 8 + 2 * 8;
constexpr uint64_t kMostNotePath = 4096;
// magic, device, inode, offset, length, size of the file before the write
constexpr size_t kJournalHead = 8 + 5 * 8;
constexpr size_t kJournalChunk = size_t{1} << 20;
// How long an opener waits for the write locks other programs keep (in steps of a ms): a
// program reading many rows keeps its lock for longer, and the journal then waits for the
// next opener, as it always did.
constexpr int kKeptLockWaitMs = 200;

struct JournalHead {
  FileIdentity id;
  uint64_t offset = 0, length = 0, oldSize = 0;
};

// A word at a time: the journal of a big rewrite is as long as the rows it rewrites, and
// a byte-wise check cost more than copying them.
uint64_t Fnv(uint64_t h, const char* p, size_t n) {
  constexpr uint64_t kPrime = 0x100000001B3ull;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * kPrime;
    h ^= h >> 32;
  }
  for (; i < n; ++i) {
    h ^= static_cast<unsigned char>(p[i]);
    h *= kPrime;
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

// The head of the entry at `at` when the entry is whole: its size and check agree with it.
bool WholeEntry(int jfd, uint64_t at, uint64_t fileSize, JournalHead& head) {
  char h[kJournalHead];
  if (fileSize < at || fileSize - at < kJournalHead + 8 || !ReadAllAt(jfd, h, kJournalHead, static_cast<off_t>(at)) ||
      std::memcmp(h, kJournalMagic, 8) != 0)
    return false;
  head.id = {GetU64(h + 8), GetU64(h + 16)};
  head.offset = GetU64(h + 24);
  head.length = GetU64(h + 32);
  head.oldSize = GetU64(h + 40);
  // The bytes lay inside the file as it was.
  if (head.length > fileSize - at - kJournalHead - 8 || head.offset > INT64_MAX - head.length ||
      head.oldSize > INT64_MAX || head.offset + head.length > head.oldSize)
    return false;
  uint64_t check = Fnv(kFnvStart, h, kJournalHead);
  std::vector<char> chunk(std::min<uint64_t>(kJournalChunk, std::max<uint64_t>(head.length, 1)));
  for (uint64_t done = 0; done < head.length;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), head.length - done));
    if (!ReadAllAt(jfd, chunk.data(), n, static_cast<off_t>(at + kJournalHead + done))) return false;
    check = Fnv(check, chunk.data(), n);
    done += n;
  }
  char tail[8];
  return ReadAllAt(jfd, tail, 8, static_cast<off_t>(at + kJournalHead + head.length)) && GetU64(tail) == check;
}

// The operation a journal names, when its first entry is a whole mark of one: its note,
// its token and where the journal's own entries begin.
struct GroupMark {
  std::string note;
  uint64_t token = 0;
  uint64_t end = 0;
};
bool ReadGroupMark(int jfd, uint64_t fileSize, GroupMark& mark) {
  char h[kOperationHead];
  if (fileSize < kOperationHead + 8 || !ReadAllAt(jfd, h, kOperationHead, 0) || std::memcmp(h, kOperationMagic, 8) != 0) return false;
  mark.token = GetU64(h + 8);
  const uint64_t length = GetU64(h + 16);
  if (length == 0 || length > kMostNotePath || length > fileSize - kOperationHead - 8) return false;
  mark.note.resize(static_cast<size_t>(length));
  char tail[8];
  if (!ReadAllAt(jfd, mark.note.data(), mark.note.size(), kOperationHead) ||
      !ReadAllAt(jfd, tail, 8, static_cast<off_t>(kOperationHead + length)) ||
      GetU64(tail) != Fnv(Fnv(kFnvStart, h, kOperationHead), mark.note.data(), mark.note.size()))
    return false;
  mark.end = kOperationHead + length + 8;
  return true;
}

// Writes the mark of this thread's operation at the start of the new journal `jfd`; 0 or
// the I/O result, `end` past it.
int WriteGroupMark(int jfd, int64_t& end) {
  const std::string& note = operation::NotePath();
  std::string mark(kOperationHead, '\0');
  std::memcpy(mark.data(), kOperationMagic, 8);
  PutU64(mark.data() + 8, operation::Token());
  PutU64(mark.data() + 16, note.size());
  mark += note;
  char tail[8];
  PutU64(tail, Fnv(Fnv(kFnvStart, mark.data(), kOperationHead), note.data(), note.size()));
  mark.append(tail, 8);
  const int io = recordio::PwriteAll(jfd, mark.data(), mark.size(), 0);
  if (io == kIoOk) end = static_cast<int64_t>(mark.size());
  return io;
}

// Locked whole for `fd` once no writer holds the file: a journal of a writer at work is its
// own. The locks other programs' writes keep between writes are let go for it, waited for
// a little; a hold is not.
bool WholeFileLockFree(int fd, const FileIdentity& id) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_len = kLockTurnByte;
  if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
  if (errno != EAGAIN && errno != EACCES) return false;
  const WaitNotice notice(id, kKeptLockWaitMs);
  for (int tries = 0; tries < kKeptLockWaitMs; ++tries) {
    struct flock in = l;
    if (::fcntl(fd, F_OFD_GETLK, &in) != 0 || in.l_type == F_WRLCK || WaitsStopped()) return false;
    if (in.l_type == F_UNLCK && ::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

}  // namespace

namespace {

// Puts back the whole entries of the journal at `jpath` that are about the file `fd`
// (identity `id`), then removes it; one that cannot be put back whole stays. A journal of
// an operation over several files is put back with all of them (`use` Restore), or as
// one of them (Member), or dropped (Discard). 0, or EBUSY with `note` the operation's note
// when it cannot be put back whole yet.
int RestoreJournal(int fd, const FileIdentity& id, const std::string& jpath, JournalUse use, std::string& note) {
  // Never waited on: a pipe put there opens at once, and is left to be refused.
  const int jfd = ::open(jpath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (jfd < 0) return 0;
  struct stat js;
  bool keep = ::fstat(jfd, &js) != 0 || !S_ISREG(js.st_mode);
  if (!keep) {
    GroupMark mark;
    const bool marked = ReadGroupMark(jfd, static_cast<uint64_t>(js.st_size), mark);
    if (marked && use == JournalUse::Restore) {
      ::close(jfd);
      // This thread's own operation is at work on it.
      if (operation::Active() && mark.token == operation::Token()) return 0;
      switch (operation::Settle(mark.note, mark.token, fd, id)) {
        case operation::Settled::Done:
        case operation::Settled::Alive: return 0;
        case operation::Settled::Refused: note = mark.note; return EBUSY;
        case operation::Settled::Gone: break;  // done with long ago: nothing of it goes back
      }
      RemoveJournal(jpath);
      return 0;
    }
    if (use == JournalUse::Discard) {
      ::close(jfd);
      RemoveJournal(jpath);
      return 0;
    }
    // The whole entries, in the order written; one cut short and what follows it were
    // never acted on.
    std::vector<std::pair<uint64_t, JournalHead>> entries;
    JournalHead head;
    for (uint64_t at = marked ? mark.end : 0; WholeEntry(jfd, at, static_cast<uint64_t>(js.st_size), head) && head.id == id;
         at += kJournalHead + head.length + 8)
      entries.emplace_back(at, head);
    // Last first, so each range ends as it was before the first write that changed it.
    std::vector<char> chunk(kJournalChunk), now(kJournalChunk);
    for (auto e = entries.rbegin(); e != entries.rend() && !keep; ++e) {
      const JournalHead& h = e->second;
      for (uint64_t done = 0; done < h.length && !keep;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), h.length - done));
        const off_t at = static_cast<off_t>(h.offset + done);
        keep = !ReadAllAt(jfd, chunk.data(), n, static_cast<off_t>(e->first + kJournalHead + done));
        // Bytes the file still holds are not written again: a write that failed changed
        // nothing, and writing it back could fail the same way (a file-size limit).
        if (!keep && !(ReadAllAt(fd, now.data(), n, at) && std::memcmp(now.data(), chunk.data(), n) == 0))
          keep = recordio::PwriteAll(fd, chunk.data(), n, at) != kIoOk;
        done += n;
      }
      struct stat now;
      // Rows the writes added after the old end go with them.
      if (!keep && ::fstat(fd, &now) == 0 && static_cast<uint64_t>(now.st_size) > h.oldSize)
        keep = FaultBefore(FaultStep::Truncate) != 0 || ::ftruncate(fd, static_cast<off_t>(h.oldSize)) != 0;
    }
    if (!entries.empty()) MoveFileMark(id);
  }
  ::close(jfd);
  if (!keep) RemoveJournal(jpath);
  return 0;
}

std::string FolderPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The journal of a file of this name written by earlier builds, beside its real path.
std::string NamedJournalPath(const std::string& realPath) {
  const size_t base = FolderPart(realPath).size();
  return realPath.substr(0, base) + "." + realPath.substr(base) + ".jnl";
}

std::string IdentityWord(const FileIdentity& id) { return std::to_string(id.device) + "-" + std::to_string(id.inode); }

// A file with names in more than one folder has its journal in the folder of the name its
// writer came through; the file's shared page says where, for an opener of another name.
void IndexJournal(const FileIdentity& id, const FileOwner& owner, const std::string& jpath) {
  if (jpath.empty() || jpath[0] != '/' || jpath.size() >= kSharedPageBytes - kJournalNoteAt) return;
  SharedPage* page = TakeSharedPage(id, &owner);
  if (page->writable) std::memcpy(page->at + kJournalNoteAt, jpath.c_str(), jpath.size() + 1);
  LeaveSharedPage(page);
}

// The journal the file's page names, or empty.
std::string IndexedJournal(const FileIdentity& id, const FileOwner& owner) {
  SharedPage* page = TakeSharedPage(id, &owner, false);
  if (!page || !page->shared) {
    LeaveSharedPage(page);
    return {};
  }
  char note[kSharedPageBytes - kJournalNoteAt];
  std::memcpy(note, page->at + kJournalNoteAt, sizeof note);
  LeaveSharedPage(page);
  note[sizeof note - 1] = 0;
  return note[0] == '/' ? std::string(note) : std::string();
}

// A journal gone: the note that names it goes with it.
void UnindexJournal(const std::string& jpath) {
  const std::string name = jpath.substr(FolderPart(jpath).size());
  if (name.size() < 6 || name[0] != '.' || !name.ends_with(".jnl")) return;
  const std::string word = name.substr(1, name.size() - 5);
  const size_t dash = word.find('-');
  if (dash == std::string::npos || word.find_first_not_of("0123456789-") != std::string::npos) return;
  FileIdentity id;
  id.device = std::strtoull(word.substr(0, dash).c_str(), nullptr, 10);
  id.inode = std::strtoull(word.substr(dash + 1).c_str(), nullptr, 10);
  SharedPage* page = TakeStandingPage(id);
  if (page && page->writable && jpath.size() < kSharedPageBytes - kJournalNoteAt &&
      std::memcmp(page->at + kJournalNoteAt, jpath.c_str(), jpath.size() + 1) == 0)
    page->at[kJournalNoteAt] = 0;
  LeaveSharedPage(page);
}

// Every place a journal of the file at `nativePath` (identity `id`, status `st`) may lie.
std::vector<std::string> JournalPlaces(const std::string& nativePath, const FileIdentity& id, const struct stat& st) {
  const std::string real = FileRealPath(nativePath);
  std::vector<std::string> places = {FolderPart(real) + "." + IdentityWord(id) + ".jnl", NamedJournalPath(real)};
  const FileOwner owner{static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid), static_cast<uint32_t>(st.st_mode & 07777)};
  if (st.st_nlink > 1)
    if (std::string indexed = IndexedJournal(id, owner); !indexed.empty() && indexed != places[0])
      places.push_back(std::move(indexed));
  return places;
}

}  // namespace

int PutJournalBack(int fd, const std::string& nativePath, JournalUse use, std::string& inTheWay) {
  inTheWay.clear();
  struct stat st;
  if (::fstat(fd, &st) != 0) return 0;
  const FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  int refused = 0;
  for (const std::string& jpath : JournalPlaces(nativePath, id, st)) {
    struct stat js;
    if (::lstat(jpath.c_str(), &js) != 0) continue;
    std::string note;
    if (!S_ISREG(js.st_mode)) {
      if (refused == 0) {
        refused = EEXIST;
        inTheWay = jpath;
      }
    } else if (RestoreJournal(fd, id, jpath, use, note) != 0 && refused != EBUSY) {
      refused = EBUSY;
      inTheWay = note;
    }
  }
  return refused;
}

int RestoreUnderHold(int fd, const std::string& nativePath, std::string& inTheWay) {
  return PutJournalBack(fd, nativePath, JournalUse::Restore, inTheWay);
}

bool LockWholeForRestore(int fd, const FileIdentity& id) { return WholeFileLockFree(fd, id); }

void DropOperationJournal(const std::string& nativePath, const FileIdentity& id, uint64_t token) {
  const std::string jpath = RewriteJournalPath(nativePath, id);
  const int jfd = ::open(jpath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (jfd < 0) return;
  struct stat js;
  GroupMark mark;
  // Ours, or emptied when its removal failed.
  const bool ours = ::fstat(jfd, &js) == 0 && S_ISREG(js.st_mode) &&
                    (js.st_size == 0 || (ReadGroupMark(jfd, static_cast<uint64_t>(js.st_size), mark) && mark.token == token));
  ::close(jfd);
  if (ours) RemoveJournal(jpath);
}

int WriteOperationJournal(const std::string& nativePath, const FileIdentity& id) {
  const std::string jpath = RewriteJournalPath(nativePath, id);
  int jfd = ::open(jpath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  // The file is new: a journal of its number is one a file of that number before it left.
  if (jfd < 0 && errno == EEXIST) {
    RemoveJournal(jpath);
    jfd = ::open(jpath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  }
  if (jfd < 0) {
    const int io = IoResultOfErrno(errno, true);
    NoteFileInTheWay(jpath);
    return io;
  }
  int64_t end = 0;
  int io = WriteGroupMark(jfd, end);
  if (::close(jfd) != 0 && io == kIoOk) io = IoResultOfErrno(errno, true);
  if (io != kIoOk) RemoveJournal(jpath);
  return io;
}

bool JournalLeftFor(const std::string& nativePath) {
  struct stat st, js;
  if (::stat(nativePath.c_str(), &st) != 0) return false;
  const FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  for (const std::string& jpath : JournalPlaces(nativePath, id, st))
    if (::lstat(jpath.c_str(), &js) == 0 && S_ISREG(js.st_mode)) return true;
  return false;
}

void RemoveJournal(const std::string& jpath) {
  if (FaultBefore(FaultStep::Remove) == 0 && ::unlink(jpath.c_str()) == 0) {
    UnindexJournal(jpath);
    return;
  }
  // Left whole, it would put these bytes back over later writes; emptied, it holds no entry.
  if (errno != ENOENT && FaultBefore(FaultStep::Truncate) == 0) ::truncate(jpath.c_str(), 0);
}

int AppendJournalEntry(int jfd, int64_t& end, int fd, int64_t offset, int64_t length, int64_t oldSize) {
  struct stat st;
  if (jfd < 0 || fd < 0 || offset < 0 || length < 0 || offset > INT64_MAX - length || ::fstat(fd, &st) != 0)
    return IoResultOfErrno(EINVAL, true);
  char h[kJournalHead];
  std::memcpy(h, kJournalMagic, 8);
  PutU64(h + 8, static_cast<uint64_t>(st.st_dev));
  PutU64(h + 16, static_cast<uint64_t>(st.st_ino));
  PutU64(h + 24, static_cast<uint64_t>(offset));
  PutU64(h + 32, static_cast<uint64_t>(length));
  PutU64(h + 40, static_cast<uint64_t>(oldSize));
  int io = recordio::PwriteAll(jfd, h, kJournalHead, static_cast<off_t>(end));
  uint64_t check = Fnv(kFnvStart, h, kJournalHead);
  const size_t chunkSize = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kJournalChunk), std::max<int64_t>(length, 1)));
  // Every byte is read into it before it is used.
  const auto chunk = std::make_unique_for_overwrite<char[]>(chunkSize);
  const int64_t body = end + static_cast<int64_t>(kJournalHead);
  for (int64_t done = 0; io == kIoOk && done < length;) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunkSize), length - done));
    if (!ReadAllAt(fd, chunk.get(), n, static_cast<off_t>(offset + done))) {
      io = kIoReadError;
      break;
    }
    check = Fnv(check, chunk.get(), n);
    io = recordio::PwriteAll(jfd, chunk.get(), n, static_cast<off_t>(body + done));
    done += static_cast<int64_t>(n);
  }
  char tail[8];
  PutU64(tail, check);
  if (io == kIoOk) io = recordio::PwriteAll(jfd, tail, 8, static_cast<off_t>(body + length));
  if (io == kIoOk) end = body + length + 8;
  return io;
}

int OpenJournal(int fd, const std::string& nativePath, std::string& jpath, int64_t& end) {
  struct stat st;
  end = 0;
  if (::fstat(fd, &st) != 0) return -IoResultOfErrno(errno, true);
  const FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  jpath = RewriteJournalPath(nativePath, id);
  const bool grouped = operation::Active();
  if (grouped)
    if (const int io = operation::NoteWritten(id, nativePath)) return -io;
  for (int tries = 0;; ++tries) {
    const int jfd = ::open(jpath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (jfd >= 0) {
      // Another name of the file in another folder finds it through the index.
      if (st.st_nlink > 1)
        IndexJournal(id, {static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid), static_cast<uint32_t>(st.st_mode & 07777)}, jpath);
      if (const int io = grouped ? WriteGroupMark(jfd, end) : kIoOk) {
        ::close(jfd);
        RemoveJournal(jpath);
        return -io;
      }
      return jfd;
    }
    const int err = errno;
    if (err == EEXIST && grouped) {
      // The one the operation began for a file it put in place: its writes go on in it.
      const int mine = ::open(jpath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      struct stat js;
      GroupMark mark;
      if (mine >= 0 && ::fstat(mine, &js) == 0 && S_ISREG(js.st_mode) &&
          ReadGroupMark(mine, static_cast<uint64_t>(js.st_size), mark) && mark.token == operation::Token()) {
        end = js.st_size;
        return mine;
      }
      if (mine >= 0) ::close(mine);
    }
    if (err != EEXIST || tries > 0) {
      const int io = IoResultOfErrno(err, true);
      NoteFileInTheWay(jpath);
      return -io;
    }
    // One left by a writer that could not be put back before: its turn first.
    std::string inTheWay;
    RestoreUnderHold(fd, nativePath, inTheWay);
  }
}

std::string FileRealPath(const std::string& nativePath) {
  // The journal belongs to the file, not to the link or the ".." that reached it.
  char* real = ::realpath(nativePath.c_str(), nullptr);
  if (!real) return nativePath;
  std::string path(real);
  std::free(real);
  return path;
}

std::string RewriteJournalPath(const std::string& nativePath, const FileIdentity& id) {
  return FolderPart(FileRealPath(nativePath)) + "." + IdentityWord(id) + ".jnl";
}

int BeginRewrite(int fd, const std::string& nativePath, int64_t offset, int64_t length, int64_t oldSize) {
  std::string jpath;
  int64_t end = 0;
  const int jfd = OpenJournal(fd, nativePath, jpath, end);
  if (jfd < 0) return -jfd;
  int io = AppendJournalEntry(jfd, end, fd, offset, length, oldSize);
  if (::close(jfd) != 0 && io == kIoOk) io = IoResultOfErrno(errno, true);
  if (io != kIoOk) RemoveJournal(jpath);
  return io;
}

void RestoreRewrite(const std::string& nativePath) {
  std::string journal;
  SettleRewrite(nativePath, journal);
}

namespace {

// Whether a writer holds the file `fd` now: its journal is its own.
bool WriterHolds(int fd) {
  struct flock l = {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_len = kLockTurnByte;
  return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// A journal of the file `fd` (reached as `nativePath`) with a whole entry about it, or of an
// operation over several files whose note stands; empty when none.
std::string WholeJournalOf(int fd, const std::string& nativePath) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  const FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  for (const std::string& jpath : JournalPlaces(nativePath, id, st)) {
    const int jfd = ::open(jpath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (jfd < 0) continue;
    struct stat js;
    JournalHead head;
    GroupMark mark;
    bool whole = false;
    if (::fstat(jfd, &js) == 0 && S_ISREG(js.st_mode)) {
      const uint64_t size = static_cast<uint64_t>(js.st_size);
      struct stat ns;
      whole = ReadGroupMark(jfd, size, mark) ? ::lstat(mark.note.c_str(), &ns) == 0
                                             : WholeEntry(jfd, 0, size, head) && head.id == id;
    }
    ::close(jfd);
    if (whole) return jpath;
  }
  return {};
}

}  // namespace

int SettleRewrite(const std::string& nativePath, std::string& journal) {
  journal.clear();
  // A path the system would read only up to a NUL names another file than its journal's.
  if (nativePath.find('\0') != std::string::npos || !JournalLeftFor(nativePath)) return 0;
  const int fd = ::open(nativePath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
      const FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
      LetKeptWriteLocksGo(id);
      // An operation over several files that cannot go back whole yet keeps the file unread.
      if (WholeFileLockFree(fd, id) && RestoreUnderHold(fd, nativePath, journal) == EBUSY) {
        ::close(fd);
        return EBUSY;
      }
    }
    ::close(fd);
    journal.clear();
    return 0;
  }
  const int err = errno;
  if (err != EROFS && err != EACCES && err != EPERM) return 0;
  // The file cannot be written here: a journal whose writer is gone stays, and the rows it
  // would put back are half written.
  const int rfd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (rfd < 0) return 0;
  if (!WriterHolds(rfd)) journal = WholeJournalOf(rfd, nativePath);
  ::close(rfd);
  return journal.empty() ? 0 : err;
}

}  // namespace platform
