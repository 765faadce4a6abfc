#pragma once
// The reading and writing loops of record files (RecordFile.cpp) and the rewrite journal
// (RecordFileJournal.cpp), inside the platform layer only.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FaultSeam.h"
#include "platform/RecordFile.h"

namespace platform::recordio {

// Reads on after short reads and signals; stops at the end of the file, `got` the bytes read.
// 0 or the failure's code. Both loops are inlined: a program's cell loop goes through one per cell.
[[gnu::always_inline]] inline int PreadAll(int fd, char* p, size_t bytes, off_t at, size_t& got) {
  got = 0;
  while (got < bytes) {
    const ssize_t r = ::pread(fd, p + got, bytes - got, at + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return IoResultOfErrno(errno, false);
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return kIoOk;
}

// Writes all `bytes` or fails; 0 or the failure's code.
[[gnu::always_inline]] inline int PwriteAll(int fd, const char* p, size_t bytes, off_t at) {
  if (const int err = FaultBefore(FaultStep::Write)) return IoResultOfErrno(err, true);
  if (CutByFileSizeLimit(at, bytes)) return IoResultOfErrno(EFBIG, true);
  size_t put = 0;
  while (put < bytes) {
    const ssize_t r = ::pwrite(fd, p + put, bytes - put, at + static_cast<off_t>(put));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (errno == EFBIG) FileSizeLimitMet();
      return IoResultOfErrno(errno, true);
    }
    if (r == 0) return kIoDiskFull;
    put += static_cast<size_t>(r);
  }
  return kIoOk;
}

}  // namespace platform::recordio

namespace platform {

// The locks of a shared file: its bytes up to kLockTurnByte are what holds and writes
// lock; the byte at kLockTurnByte, past any file's end, is the turn a hold takes while it
// waits, so that readers coming after it wait behind it.
constexpr int64_t kLockTurnByte = INT64_MAX - 1;

// The write locks a handle keeps between its writes (RecordFileMarks.cpp): a write's shared
// lock is not given back after it while no other program wants the file whole (a hold, a
// journal put back), so that a run of cell writes costs one system call each. Whoever
// wants the file whole says so for as long as it waits (WaitNotice), and every process
// lets its kept locks of the file go at once: a thread of its own waits for such notices.
// A notice is heard for at most `waitMs` (and a little more) however its waiter ended, so a
// waiter killed while it waits slows no one later. A lock no write used for a while goes
// too, for a program of an earlier build that waits without saying so.
class WaitNotice {
 public:
  WaitNotice(const FileIdentity& id, int waitMs);
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  SharedPage* page_;
};
// This process's kept locks of the file `id` go (a hold or a journal put back of its own,
// through another handle, would wait for them).
void LetKeptWriteLocksGo(const FileIdentity& id);
// The kept lock of `handle` goes, before its file closes.
void LetKeptWriteLockGo(const RecordFile* handle);

// The rewrite journal's parts (RecordFileJournal.cpp), used under a hold on the file `fd`.
// Puts back every whole entry of each journal of the file `fd` (reached as `nativePath`),
// last first, and removes it. A place of its journal that holds anything but a file (a pipe,
// a folder, a link) is left as it is and returned, for the hold to refuse: empty when none.
std::string RestoreUnderHold(int fd, const std::string& nativePath);
// Whether a journal of the file at `nativePath` is there.
bool JournalLeftFor(const std::string& nativePath);
// Puts back what a journal of the file at `nativePath` holds when its writer is gone
// (RestoreRewrite). 0, or, when whole entries stand that cannot be put back because the
// file cannot be opened to be written (a read-only mount, a file this user may not write),
// the system's error with `journal` the journal's path: the file's rows are half written
// and are not to be read or moved.
int SettleRewrite(const std::string& nativePath, std::string& journal);
// Removes a journal whose writes are all made or put back; one that cannot be removed is
// emptied, so that nothing is put back from it.
void RemoveJournal(const std::string& journalPath);
// A new journal of the file `fd` (one left behind is put back first): its handle, or minus
// the I/O result; `jpath` its path.
int OpenJournal(int fd, const std::string& nativePath, std::string& jpath);
// Appends the entry of `length` bytes at `offset` of `fd` at `end` of the journal, and
// moves `end` past it once it is whole; 0 or the I/O result.
int AppendJournalEntry(int jfd, int64_t& end, int fd, int64_t offset, int64_t length, int64_t oldSize);

}  // namespace platform
