#pragma once
// The reading and writing loops of record files (RecordFile.cpp) and the rewrite journal
// (RecordFileJournal.cpp), inside the platform layer only.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
// last first, and removes it. 0; or EEXIST, `inTheWay` a place of its journal that holds
// anything but a file (a pipe, a folder, a link), left as it is for the hold to refuse; or
// EBUSY, `inTheWay` the note of an operation over several files the journal is part of
// that cannot be put back whole yet.
int RestoreUnderHold(int fd, const std::string& nativePath, std::string& inTheWay);
// Whether a journal of the file at `nativePath` is there.
bool JournalLeftFor(const std::string& nativePath);
// Puts back what a journal of the file at `nativePath` holds when its writer is gone
// (RestoreRewrite). 0, or, when whole entries stand that cannot be put back because the
// file cannot be opened to be written (a read-only mount, a file this user may not write),
// the system's error with `journal` the journal's path: the file's rows are half written
// and are not to be read or moved; or EBUSY, `journal` the note of an operation over
// several files it is part of that cannot be put back whole yet.
int SettleRewrite(const std::string& nativePath, std::string& journal);
// Removes a journal whose writes are all made or put back; one that cannot be removed is
// emptied, so that nothing is put back from it.
void RemoveJournal(const std::string& journalPath);
// A new journal of the file `fd` (one left behind is put back first): its handle, or minus
// the I/O result; `jpath` its path, `end` where its first entry goes. Under an operation
// (TableOperation.h) it names the operation's note first, or is the one the operation
// began for the file.
int OpenJournal(int fd, const std::string& nativePath, std::string& jpath, int64_t& end);
// Appends the entry of `length` bytes at `offset` of `fd` at `end` of the journal, and
// moves `end` past it once it is whole; 0 or the I/O result.
int AppendJournalEntry(int jfd, int64_t& end, int fd, int64_t offset, int64_t length, int64_t oldSize);

// ---- notes of steps over several files (a pair's, an operation's; ReplaceFile.cpp) ----
// Removes a note; one that cannot be removed is emptied, which asks for nothing.
void RemoveNote(const std::string& note);
// The note `fd` locked whole, as its writer holds it while it lives; true too on a file
// system without such locks, which has no other writer to tell apart.
bool LockNoteWhole(int fd);

// ---- operations over several files (TableOperation.h, TableOperation.cpp) ----
// What a journal of a file that is part of an operation is put back as.
enum class JournalUse {
  Restore,  // its operation is settled (a journal of no operation is put back alone)
  Member,   // put back as one file of its operation, which is being put back
  Discard,  // its operation is done: the journal goes unread
};
// Puts back (or drops) the journals of the file `fd` (reached as `nativePath`), held
// whole; 0 or an error with the place in the way, as RestoreUnderHold.
int PutJournalBack(int fd, const std::string& nativePath, JournalUse use, std::string& inTheWay);
// Removes the journal of the file `id` at `nativePath` when it names the operation of
// `token`, unread.
void DropOperationJournal(const std::string& nativePath, const FileIdentity& id, uint64_t token);
// A new journal of the file `id` at `nativePath` that names the operation of this thread
// and holds nothing else (a file it put in place); 0 or the I/O result.
int WriteOperationJournal(const std::string& nativePath, const FileIdentity& id);
// The file `fd` locked whole once no writer holds it: the locks other programs' writes
// keep between writes are let go for it, waited for a little. False when a hold stays.
bool LockWholeForRestore(int fd, const FileIdentity& id);
// The held file `id`: its journal is put back now (a write of its operation failed with
// `io`), and the hold's later writes fail with `io`.
void PutHeldFileBack(const FileIdentity& id, int fd, const std::string& nativePath, int io);
// The held file `id`: its journal goes, its writes all made (its operation has ended).
void EndHeldJournal(const FileIdentity& id);

namespace operation {

struct Operation;
extern thread_local constinit Operation* current;
// An operation is under way on this thread: every write of a table is undoable until it ends.
inline bool Active() { return current != nullptr; }
// The I/O result its first failed write had, or 0.
int Failed();
// This thread's operation holds the file `id` (reached as `nativePath`) from now to its
// end, before a handle of it holds it; 0 or the I/O result. Joining(): the hold being
// taken is the operation's own.
int Join(const std::string& nativePath, const FileIdentity& id);
bool Joining();
// Before the file `id`'s first journal of the operation: the file is noted; 0 or the I/O result.
int NoteWritten(const FileIdentity& id, const std::string& nativePath);
// The note of this thread's operation and its token, for the journals that name it.
const std::string& NotePath();
uint64_t Token();
// A write of the operation failed with `io`: every change goes back now.
void Fail(int io);
// The sealed new file `fd` at `temp` put in place as `target`, the file there kept for
// going back; 0 or the I/O result (the caller then fails the operation).
int PutInPlace(int fd, const std::string& temp, const std::string& target);
// The file at `nativePath` removed by the operation (sent to a hidden name until it
// ends); 0 or the errno value.
int Remove(const std::string& nativePath);
// Before a new file is written beside `nativePath`: its folder is noted, so that what a
// writer killed there leaves goes with the operation; 0 or the I/O result.
int NoteFolder(const std::string& nativePath);
// Settles the operation of the note `note` (token 0: whatever it holds) when its writer is
// gone; `heldFd` a file of it the caller holds whole (identity `heldId`), or -1.
enum class Settled { Done, Alive, Gone, Refused };
Settled Settle(const std::string& note, uint64_t token, int heldFd, const FileIdentity& heldId);
// Whether a name in a folder is an operation's note.
bool IsNoteName(std::string_view name);

}  // namespace operation

}  // namespace platform
