#pragma once
// Files of fixed-size records with a seek position and the result of the last operation,
// the model the programs' file code is written against. Results use the classic codes
// the programs show in their messages ("Disk err 103").
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum IoResult : int {
  kIoOk = 0,
  kIoFileNotFound = 2,
  kIoPathNotFound = 3,
  kIoTooManyOpenFiles = 4,
  kIoAccessDenied = 5,
  kIoInvalidHandle = 6,
  kIoDiskFull = 101,  // also any other write failure
  kIoReadError = 100,  // read past the end, or a failed read
  kIoFileNotOpen = 103,
  kIoNotOpenForInput = 104,
  kIoNotOpenForOutput = 105,
  // A write or hold on a file that another program replaced or removed meanwhile: what
  // would be written would be lost with it. The holder looks at its files and goes on.
  kIoFileReplaced = 150,
  // A row the reader's table had read past the end of its file: another program cut the
  // file short meanwhile.
  kIoFileCut = 151,
};

int IoResultOfErrno(int err, bool writing);
// Why an operation failed, for a message, in the program's language (SystemReasons.h):
// the reason of the system error when `code` is the result last made from one, else the
// reason the code stands for.
std::string IoResultReason(int code);
// The system error behind `code` when it is the result last made from one, else 0.
int IoResultErrno(int code);
// The result of a failed read of a row the reader knows its table has: the end of the
// file met there, with no error of the system's, is the file cut short meanwhile.
int ResultOfRowRead(int code);
// The I/O result last made from a system error on this thread (0 when none since
// ForgetSystemError), for a caller whose callee keeps its failure's result to itself.
int LastSystemIoResult();
void ForgetSystemError();
// The system error last made into a result was about another file than the one the
// caller names (a journal beside it, a folder in its place): its reason names that file.
void NoteFileInTheWay(const std::string& nativePath);
// A result made without a system call failing for it, with the reason it has (a folder on
// the way missing, a folder where a file was asked for), or with none: an earlier failure
// that gave the same code is not this one's reason.
int ResultWithReason(int code, int err);
int ResultWithoutSystemError(int code);

// Which file a name reaches: two names of one file (another case, another folder, a link)
// give the same identity, and a file put in place of another gets a new one.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
// `name` goes through ResolvePath; false when nothing is there.
bool FileIdentityOf(std::string_view name, FileIdentity& id);
// Who may reach a file: what a page shared for it (FileMark) takes on.
struct FileOwner {
  uint32_t uid = 0;
  uint32_t gid = 0;
  uint32_t mode = 0;
  bool operator==(const FileOwner&) const = default;
};
// What a path (native, not resolved) holds now: a file written in place keeps its
// identity but not its size or times of change. False when nothing is there.
struct FileStamp {
  FileIdentity id;
  int64_t size = -1;
  int64_t changedNs = 0;
  int64_t statusNs = 0;  // the time its bytes, names or owner last changed
  FileOwner owner;
  bool operator==(const FileStamp&) const = default;
};
bool NativeFileStamp(const std::string& nativePath, FileStamp& stamp);

struct SharedPage;

// Change marks: one counter per file, shared by every program of the machine that reaches
// the file (a page of its own in one place of the machine, named by the file's identity
// and mapped by each process: SharedPages.h). Every write, truncation, replacement and
// removal of a file through this layer moves its mark. A holder that keeps a picture of a
// file (its row count, its format, records read ahead) compares the mark with the value it
// saw: equal, nothing of the file changed since through the layer; a load from memory, no
// system call, so it can be done before every read. Where no page can be shared (no place
// for it, or one another user made), the mark is this process's own and says why: a
// handle then refuses to write the file (RecordFile::ShareWrites).
class FileMark {
 public:
  FileMark() = default;
  FileMark(const FileMark& other);
  FileMark& operator=(const FileMark& other);
  ~FileMark();
  // The value now is the one seen. With `owner`, the page is made where none stands yet and
  // this process may write the file; without, only a page standing is watched (none: the
  // mark never moves, as no other program watches the file either).
  void Watch(const FileIdentity& id, const FileOwner* owner);
  void Forget();
  bool Moved() const { return slot_ && Load() != seen_; }
  uint64_t Now() const { return slot_ ? Load() : 0; }
  // Everything up to now is seen: called before the holder looks at the file again, so
  // a change made while it looks is news the next time.
  void Catch() {
    if (slot_) seen_ = Load();
  }
  // Moves the mark for a change the holder made itself, which is no news to it; a change
  // of another not yet seen stays news.
  void MoveOwn() {
    if (!writable_) return;
    const uint64_t before = std::atomic_ref<uint64_t>(*slot_).fetch_add(1, std::memory_order_acq_rel);
    if (before == seen_) seen_ = before + 1;
  }
  // 0 when every program of the machine shares the mark and this process may move it; else
  // the system error that kept it from that, the page's path in `where`.
  int NotShared(std::string* where = nullptr) const;
  SharedPage* Page() const { return page_; }

 private:
  // Looked at before every read of a cell: inline, a load from the shared page.
  uint64_t Load() const { return std::atomic_ref<uint64_t>(*slot_).load(std::memory_order_acquire); }
  SharedPage* page_ = nullptr;
  uint64_t* slot_ = nullptr;
  uint64_t seen_ = 0;
  bool writable_ = false;
};
// Grows whenever the process looks outside itself: a file opened or looked for, an event
// of a window or a message of a peer. A holder of a table that saw its files before then
// asks the system what they are now (TableFilesMoved, TableFiles.h): the process may have
// learnt by it of a change that no mark shows.
namespace outside {
inline std::atomic<uint64_t> looks{1};
}
inline uint64_t OutsideLooks() { return outside::looks.load(std::memory_order_relaxed); }
inline void NoteOutsideLook() { outside::looks.fetch_add(1, std::memory_order_relaxed); }

// The person asked the program to end (a termination signal) or to stop what it does:
// waits for another program's hold or pair note give up at once, so that the end comes.
// StopWaits is safe in a signal handler.
void StopWaits();
bool WaitsStopped();

// A table open in a program shows it to every other program: while any handle of this
// process has it open so (RecordFile::ShowOpen), a shared lock on a byte past every file's
// end stands on it, through a handle of its own that no hold or unlock of the table's
// handles touches. No other program deletes it, renames it or puts another file in its
// place meanwhile: its holder would go on writing a file no one reads, or say it is gone.
// Whether a program other than this one has the table of `nativePath` open: a format file
// (NAME.FMT) asks for its records (NAME.BSF) beside it.
bool OpenInAnotherProgram(const std::string& nativePath);
// Whether this process has it open so (its own rewrite of the table is no one else's).
bool OpenInThisProgram(const std::string& nativePath);

// Moves the mark of a file that was replaced or removed under that identity.
void MoveFileMark(const FileIdentity& id);
// The identity of what stands at a native path now, to move its mark once it is gone.
bool NativeFileIdentity(const std::string& nativePath, FileIdentity& id);
// Removes the file at a native path (unlink) and moves its mark; 0 or the errno value.
int RemoveNativeFile(const std::string& nativePath);

// The rewrite journal. A write of a shared file (ShareWrites) that overwrites bytes on more
// than one page, and every write made while the process holds the file (HoldWrites: a sort,
// rows moved, a block filled), first copies the bytes it replaces, with their place, the
// file's identity and size and a check, into a journal beside the file (".NAME.BSF.jnl",
// which no listing of tables shows); a row added notes the size it grows from, a cut the
// bytes it cuts. The journal goes once the write, or the hold, ends; the system may stop a
// killed process's write between pages, never inside one. Whoever opens the file or takes a
// hold on it, and a holder that looks at it after its mark moved, finds a whole journal
// whose writer no longer holds the file and puts the old bytes back first, last entry
// first: the file is as it was before the operation. An entry that is not whole is dropped
// (the file was not touched for it yet). Writes inside one page outside a hold, such as a
// cell, and reads cost nothing.
// A journal belongs to the file, not to the name that reached it: it is named by the file's
// identity (".DEVICE-INODE.jnl") in the folder of the file's real path (links and ".."
// resolved), so every name of the file there finds the same one; a file with names in
// other folders too has its journal noted in this user's index, where an opener of another
// name finds it. A journal named after the file (".NAME.BSF.jnl", as earlier builds left
// them) is still put back.
std::string RewriteJournalPath(const std::string& nativePath, const FileIdentity& id);
// `nativePath` with every link and ".." resolved; itself when nothing is there.
std::string FileRealPath(const std::string& nativePath);
// The journal of `length` bytes at `offset` of the open file `fd` (`oldSize` its size now);
// 0 or the I/O result, and no journal left when it could not be written whole.
int BeginRewrite(int fd, const std::string& nativePath, int64_t offset, int64_t length, int64_t oldSize);
// Puts back what the journal of the file at `nativePath` holds, when its writer is gone,
// and with it every file of the operation over several files it was part of
// (TableOperation.h).
void RestoreRewrite(const std::string& nativePath);
// Whether a write of `bytes` at `at` may be cut between two of its bytes.
inline bool CrossesPages(int64_t at, size_t bytes) {
  constexpr int64_t kPage = 4096;  // the smallest page there is
  return bytes > 1 && at / kPage != (at + static_cast<int64_t>(bytes) - 1) / kPage;
}

// A handle's shared mapping of its file, for the parts it reads (ReadPart) and, where the
// handle may write, the cells it writes (WritePartInside); kept in the handle, which one
// thread uses at a time, so that a part's read takes no lock.
struct PartMapping {
  char* at = nullptr;
  size_t bytes = 0;
  bool writable = false;
  int64_t mappedSize = -1;  // the file's size when it was mapped
  uint32_t reads = 0;
  int64_t stampedNs = -1;  // the time of change last set after a store (RecordFile.cpp)
};

class RecordFile {
 public:
  enum class Mode {
    Read,       // existing file, read only
    ReadWrite,  // existing file, read and write
    Create,     // created or emptied, read and write
    // Existing file, read and write where the system lets it be written, else read only;
    // a write then fails with the system's reason for refusing it.
    ReadWriteOrRead,
  };

  RecordFile() = default;
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  // `name` goes through ResolvePath. recordSize is at least 1.
  bool Open(std::string_view name, Mode mode, uint32_t recordSize = 1);
  bool OpenNative(const std::string& nativePath, Mode mode, uint32_t recordSize = 1);
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The file is a table open in this program until the handle closes (OpenInAnotherProgram),
  // or until HideOpen: a program that only names it holds it no longer than an access.
  void ShowOpen();
  void HideOpen();

  // A file opened for reading only is read whole, once: later reads, sizes and ends come
  // from memory, and what others write to it after this is not seen. On failure (the
  // result kept) reads go to the file as before.
  bool ReadAhead();

  bool Seek(int64_t record);
  int64_t Position() const { return pos_; }  // in records
  int64_t Size();                            // whole records; -1 on failure
  bool Eof();

  // Reads exactly `count` records; fewer sets kIoReadError (the position still moves
  // past what was read, as a partial record read does).
  bool Read(void* buffer, size_t count = 1);
  // Reads up to `count` records; `done` gets the whole records read. A short read at the
  // end is not an error.
  bool ReadSome(void* buffer, size_t count, size_t& done);
  // Writes `count` records with one system call, so no other writer of the same file sees
  // a half record.
  bool Write(const void* buffer, size_t count = 1);
  bool Truncate();  // the file ends at the current position
  // Bytes the open file may still grow by: what its file system leaves this user and what
  // the process's file-size limit leaves it; -1 when neither can be known. `why`: the
  // system error a write past it meets (ENOSPC, or EFBIG where the limit is the smaller).
  int64_t RoomToGrow(int* why = nullptr) const;
  // `bytes` bytes at `offset` inside record `record`, read with one system call (none once
  // the file is mapped), written with one (none for a cell inside one 64-byte line once the
  // file is mapped, where the processor stores it with one instruction; and the file's end
  // looked up first where the mapping does not show it), and the seek position left alone, so that what other
  // processes wrote to the rest of the record stays theirs. A read past the end sets
  // kIoReadError; a write never reaches past the end of the file (kIoReadError): records
  // another process cut away are not made again.
  bool ReadPart(int64_t record, uint32_t offset, void* buffer, size_t bytes);
  bool WritePartInside(int64_t record, uint32_t offset, const void* buffer, size_t bytes);

  // A file many programs write (a table): each write keeps out, for its own length,
  // every hold on the file that keeps others out (ShareWrites, HoldWrites). Its lock stays
  // with the handle for the next write until such a hold, or a journal's putting back,
  // waits for it.
  // Where the file's mark cannot be shared with every other program of the machine, its
  // writes are refused (the reason names the mark's page): they would go unseen.
  void ShareWrites();
  // Keeps every other writer of the file out until ReleaseWrites: what is read while
  // it lasts is what the file holds when the writes that depend on it are made (a sort,
  // rows moved, a table rebuilt, rows added after the last one). Waits for the holds
  // others have, at most kHoldWaitMs; false with the result "busy" when they last
  // longer, or kIoFileReplaced when the file is no longer under its name once held. Holds
  // nest; one of this process on the same file through another handle does not keep
  // this one out. A file open for reading only holds nothing.
  bool HoldWrites();
  void ReleaseWrites();
  bool HoldsWrites() const { return holds_ > 0; }
  static constexpr int kHoldWaitMs = 20000;
  // Ends the lock of a hold of this process that another handle of the file ended last.
  void UnlockHeld();

  // Keeps out every hold of another program (HoldWrites: a sort, rows moved or inserted, a
  // block filled) while this handle reads many records, so that what they read is the file
  // at one moment, whole operations before it and none after; what a killed writer left
  // half done is put back first. Writes of a record or a cell by others go on meanwhile,
  // each seen whole or not at all. Waits for the holds others have, at most kHoldWaitMs
  // (false with the result "busy"). Holds nest; inside a hold of this process's own
  // nothing more is taken, and a hold this process takes meanwhile through another handle
  // sets the read's aside until it ends (it is this process's own operation).
  bool HoldReads();
  void ReleaseReads();
  bool HoldsReads() const { return reads_ > 0; }
  // The lock of a read hold, set aside while a hold of this process (through another
  // handle) lasts, and taken again once it ends.
  void SetReadLockAside();
  void TakeReadLockAgain();

  // The file's change mark (FileMark): moved by another since this handle last caught it.
  bool MarkMoved() const { return mark_.Moved(); }
  // The mark's value now, for what a holder keeps beside the handle's own seen value
  // (records read ahead): equal later, the file is as it was.
  uint64_t MarkNow() const { return mark_.Now(); }
  void CatchMark() { mark_.Catch(); }

  int IoResult() const { return io_; }
  // Returns the last result and clears it, like the classic IOResult.
  int TakeIoResult() {
    int r = io_;
    io_ = 0;
    return r;
  }
  uint32_t RecordSize() const { return recSize_; }
  const std::string& NativePath() const { return path_; }
  // For copies the kernel makes between files; -1 while closed.
  int NativeHandle() const { return fd_; }
  // The open file's identity; false while closed.
  bool Identity(FileIdentity& id) const;
  // Grows with every open, close, write and truncation of any record file in the
  // process, and with NoteChange: what was read before it last grew may be stale.
  static uint64_t ChangeCount() { return changes_.load(std::memory_order_relaxed); }
  static void NoteChange() { changes_.fetch_add(1, std::memory_order_relaxed); }

 private:
  bool Fail(int code) {
    io_ = code;
    return false;
  }
  int NotWritable();
  // The lock kind (F_RDLCK or F_WRLCK) on the file's bytes, waited for; false with io_.
  // A hold or a read hold takes the turn (LockTurn) first, so that a hold waiting for
  // readers is not kept waiting by readers that come after it.
  bool Lock(short kind);
  bool LockRange(short kind, int64_t start, int64_t length);
  bool LockTurn(short kind, short mainKind);
  void Unlock();
  // A write's own lock when no hold is on (ShareWrites); false with io_. `locked`: it
  // has one, which EndWrite ends. The lock is kept for the next write until another
  // program waits to have the file whole (WaitNotice in RecordFileIo.h).
  bool HoldForWrite(bool& locked);
  void EndWrite(bool locked);
  // A closing handle's holds end with it (the system drops its lock).
  void DropHolds();
  bool StillUnderName() const;
  // This process holds the file (HoldWrites, through whichever handle): every write under
  // the hold goes to its journal, so that the operation goes back whole.
  bool HeldInProcess() const;
  // Writes `bytes` at `at` with one positioned write, the mark moved; 0 or the I/O result.
  int WriteThroughSystem(const char* p, size_t bytes, int64_t at);
  // Writes `bytes` at `at` with its journal, held; 0 or the I/O result.
  int RewriteInPlace(const char* p, size_t bytes, int64_t at);
  // Before a cut to `size` bytes under a hold whose writes are journaled: the bytes cut
  // go to the journal too, so that putting it back brings them back. 0 or the I/O result.
  int JournalCut(int64_t size);
  // A write of an operation this process holds failed with `io`: what the operation wrote
  // goes back from its journal, and its later writes fail the same way until the hold ends.
  void FailHeldOperation(int io);
  void MovedByWrite() { mark_.MoveOwn(); }
  // The mark watched in a page every program of the machine finds (a table's).
  void WatchSharedMark();
  // 0, or the I/O result of a write refused as its file's mark is not shared.
  int UnsharedWrite() const;
  int fd_ = -1;
  FileIdentity id_;
  FileOwner owner_;
  FileMark mark_;
  bool shareWrites_ = false;
  bool shownOpen_ = false;
  int holds_ = 0;
  int reads_ = 0;
  bool readLocked_ = false;
  bool writable_ = false;
  int readOnlyErrno_ = 0;  // why a ReadWriteOrRead file was opened read only
  uint32_t recSize_ = 1;
  int64_t pos_ = 0;
  int io_ = 0;
  bool readAhead_ = false;
  std::string ahead_;
  std::string path_;
  PartMapping map_;
  static inline std::atomic<uint64_t> changes_{0};
};

// Records `first` to `first + count - 1` of a file of `recordSize`-byte records, read with
// one opening and as few reads as their size allows. Each record's result is what opening,
// seeking to it and reading it alone would give: the open's failure, kIoReadError before
// record 0, past the end and for a cut last record. Records not read stay blanks. The last
// system error stays what it was: message texts are read to say why something failed.
struct RecordRange {
  std::vector<std::string> records;
  std::vector<int> io;
  int closeIo = 0;  // the closing's result, which a reader of one record alone also meets
};
RecordRange ReadRecordRange(std::string_view name, uint32_t recordSize, int64_t first, size_t count);

// Whole-file helpers. They return the I/O result (0 on success).
int ReadWholeFile(std::string_view name, std::string& out, size_t maxBytes = SIZE_MAX);
int FileSizeOf(std::string_view name, int64_t& size);

// Bytes a new file in the folder of `name` (resolved) may take: what that file system
// leaves this user and what the process's file-size limit allows a file; -1 when neither
// can be known.
int64_t RoomForNewFile(std::string_view name, int* why = nullptr);
// The free bytes every disk is taken to have from now on (-1, the start: each disk's own).
// For a test that stops a growth long before its end on whatever disk it runs on.
void AssumeDiskRoom(int64_t bytes);

// A write past the process's file-size limit fails with its I/O result, as on a full disk,
// where the system would otherwise end the program. Each program calls it as it starts.
void FailWritesPastFileSizeLimit();
// Whether the process's file-size limit would stop a write of `bytes` at `at` part way:
// the system writes up to the limit and fails the rest, which leaves half a cell or half a
// record, so such a write is refused whole. The limit is looked up once and again whenever
// a write meets it or would cross the one known.
bool CutByFileSizeLimit(int64_t at, size_t bytes);
void FileSizeLimitMet();

}  // namespace platform
