#include "platform/RecordFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/Paths.h"
#include "platform/RecordFileIo.h"
#include "platform/ReplaceFile.h"
#include "platform/SharedPages.h"
#include "platform/SystemReasons.h"

namespace platform {

namespace {

// The system error behind the last I/O result made from one, for IoResultReason.
thread_local int tLastSystemErrno = 0;
thread_local int tLastSystemResult = 0;
thread_local std::string tInTheWay;

// A handle's mapping goes as it closes (below).
void Unmap(PartMapping& m);

int IoResultOfErrnoCode(int err, bool writing) {
  switch (err) {
    case 0: return kIoOk;
    case ENOENT: return kIoFileNotFound;
    case ENOTDIR: return kIoPathNotFound;
    case EMFILE:
    case ENFILE: return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case kErrOpenElsewhere: return kIoAccessDenied;
    case EBADF: return kIoInvalidHandle;
    default: return writing ? kIoDiskFull : kIoReadError;
  }
}

}  // namespace

int IoResultOfErrno(int err, bool writing) {
  const int code = IoResultOfErrnoCode(err, writing);
  if (err != 0) {
    tLastSystemErrno = err;
    tLastSystemResult = code;
    tInTheWay.clear();
  }
  return code;
}

int IoResultErrno(int code) { return code != 0 && code == tLastSystemResult ? tLastSystemErrno : 0; }

int LastSystemIoResult() { return tLastSystemResult; }

void ForgetSystemError() {
  tLastSystemErrno = tLastSystemResult = 0;
  tInTheWay.clear();
}

int ResultWithReason(int code, int err) {
  tLastSystemErrno = err;
  tLastSystemResult = code;
  tInTheWay.clear();
  return code;
}

int ResultWithoutSystemError(int code) {
  if (code == tLastSystemResult) ForgetSystemError();
  return code;
}

void NoteFileInTheWay(const std::string& nativePath) {
  const size_t slash = nativePath.rfind('/');
  tInTheWay = NativeToSuiteName(slash == std::string::npos ? nativePath : nativePath.substr(slash + 1));
}

int ResultOfRowRead(int code) {
  return code == kIoReadError && IoResultErrno(code) == 0 ? kIoFileCut : code;
}

std::string IoResultReason(int code) {
  if (const int err = IoResultErrno(code)) return ErrnoReasonText(err) + (tInTheWay.empty() ? "" : ": " + tInTheWay);
  switch (code) {
    case kIoOk: return {};
    case kIoFileNotFound:
    case kIoPathNotFound: return SystemReasonText(SystemReason::NotFound);
    case kIoTooManyOpenFiles: return SystemReasonText(SystemReason::TooManyOpenFiles);
    case kIoAccessDenied: return SystemReasonText(SystemReason::AccessDenied);
    case kIoReadError: return SystemReasonText(SystemReason::InputOutput);
    case kIoDiskFull: return SystemReasonText(SystemReason::NoSpace);
    case kIoFileReplaced: return SystemReasonText(SystemReason::FileReplaced);
    case kIoFileCut: return SystemReasonText(SystemReason::CutShort);
    case kIoInvalidHandle: return SystemReasonText(SystemReason::BadHandle);
    case kIoFileNotOpen: return SystemReasonText(SystemReason::NotOpen);
    case kIoNotOpenForInput: return SystemReasonText(SystemReason::NotOpenForReading);
    case kIoNotOpenForOutput: return SystemReasonText(SystemReason::OpenForReadingOnly);
    default: return SystemReasonText(SystemReason::Other, code);
  }
}


RecordFile::~RecordFile() {
  if (fd_ >= 0) LetKeptWriteLockGo(this);
  Unmap(map_);
  DropHolds();
  if (fd_ >= 0) {
    HideOpen();
    ::close(fd_);
  }
}

bool RecordFile::Open(std::string_view name, Mode mode, uint32_t recordSize) {
  return OpenNative(ResolvePath(name), mode, recordSize);
}

bool RecordFile::OpenNative(const std::string& nativePath, Mode mode, uint32_t recordSize) {
  if (fd_ >= 0) Close();
  Unmap(map_);
  // A pair of files its writer left half replaced is finished, and a rewrite its writer
  // never ended is put back, before anything is read.
  const int waited = FinishPairReplace(nativePath);
  std::string journal;
  const int unsettled = waited == 0 ? SettleRewrite(nativePath, journal) : 0;
  readAhead_ = false;
  ahead_.clear();
  NoteChange();
  NoteOutsideLook();
  recSize_ = recordSize == 0 ? 1 : recordSize;
  pos_ = 0;
  path_ = nativePath;
  if (waited != 0) {
    // Its pair is half replaced by a writer that does not go on: neither file is read.
    const int io = IoResultOfErrno(waited, mode != Mode::Read);
    NoteFileInTheWay(PairNotePath(nativePath));
    return Fail(io);
  }
  if (unsettled != 0 && (mode != Mode::Create || unsettled == EBUSY)) {
    // Half written by a program that was stopped, and nothing here can put it back; a file
    // made anew asks nothing of its old rows, unless an operation over several files would
    // put them back over it later.
    const int io = IoResultOfErrno(unsettled, mode != Mode::Read);
    NoteFileInTheWay(journal);
    return Fail(io);
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::ReadWrite:
    case Mode::ReadWriteOrRead: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  fd_ = ::open(nativePath.c_str(), flags, 0666);
  readOnlyErrno_ = 0;
  if (fd_ < 0 && mode == Mode::ReadWriteOrRead && (errno == EROFS || errno == EACCES || errno == EPERM)) {
    const int why = errno;
    mode = Mode::Read;
    fd_ = ::open(nativePath.c_str(), O_CLOEXEC | O_RDONLY, 0666);
    if (fd_ >= 0) readOnlyErrno_ = why;
  }
  if (fd_ < 0) {
    int err = errno;
    // A missing folder on the way is "path not found", not "file not found".
    if (err == ENOENT) {
      auto slash = nativePath.rfind('/');
      if (slash != std::string::npos && slash > 0) {
        struct stat st;
        if (::stat(nativePath.substr(0, slash).c_str(), &st) != 0) return Fail(ResultWithReason(kIoPathNotFound, ENOENT));
      }
    }
    return Fail(IoResultOfErrno(err, mode != Mode::Read));
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) st = {};
  if (S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    return Fail(ResultWithReason(kIoAccessDenied, EISDIR));
  }
  writable_ = mode != Mode::Read;
  shareWrites_ = false;
  holds_ = 0;
  id_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  owner_ = {static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid), static_cast<uint32_t>(st.st_mode & 07777)};
  // A file opened for itself (a text, a message) only moves a mark some holder watches; a
  // table's is made where none stands (ShareWrites, ShowOpen).
  mark_.Watch(id_, nullptr);
  // Emptied in place: whoever holds the file sees it.
  if (mode == Mode::Create) MovedByWrite();
  // Replaced between the open and the watch (another program wrote the file anew under
  // its name): that move is already in the mark, so it is made again as news, or this
  // handle would write into a file no one reads again.
  else if (!StillUnderName()) MoveFileMark(id_);
  io_ = 0;
  return true;
}

void RecordFile::WatchSharedMark() {
  if (fd_ < 0 || (mark_.Page() && mark_.NotShared() == 0)) return;
  mark_.Watch(id_, &owner_);
  // Replaced before the page was made: no one could move its mark for it.
  if (!StillUnderName()) MoveFileMark(id_);
}

void RecordFile::ShareWrites() {
  shareWrites_ = true;
  WatchSharedMark();
}

int RecordFile::UnsharedWrite() const {
  if (!shareWrites_) return 0;
  std::string page;
  const int why = mark_.NotShared(&page);
  if (why == 0) return 0;
  const int io = ResultWithReason(kIoAccessDenied, why);
  NoteFileInTheWay(page);
  return io;
}

int RecordFile::NotWritable() {
  return readOnlyErrno_ != 0 ? IoResultOfErrno(readOnlyErrno_, true) : kIoNotOpenForOutput;
}

bool RecordFile::Close() {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  NoteChange();
  LetKeptWriteLockGo(this);
  DropHolds();
  HideOpen();
  mark_.Forget();
  readAhead_ = false;
  ahead_.clear();
  Unmap(map_);
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0) return Fail(IoResultOfErrno(errno, writable_));
  io_ = 0;
  return true;
}

bool RecordFile::ReadAhead() {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  if (writable_) return Fail(kIoNotOpenForInput);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Fail(IoResultOfErrno(errno, false));
  std::string bytes(static_cast<size_t>(std::max<off_t>(st.st_size, 0)), '\0');
  size_t got = 0;
  if (const int io = recordio::PreadAll(fd_, bytes.data(), bytes.size(), 0, got)) return Fail(io);
  bytes.resize(got);
  ahead_ = std::move(bytes);
  readAhead_ = true;
  io_ = 0;
  return true;
}

bool RecordFile::Seek(int64_t record) {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  if (record < 0 || record > INT64_MAX / recSize_) return Fail(ResultWithoutSystemError(kIoReadError));
  pos_ = record;
  io_ = 0;
  return true;
}

int64_t RecordFile::Size() {
  if (fd_ < 0) {
    io_ = kIoFileNotOpen;
    return -1;
  }
  if (readAhead_) return static_cast<int64_t>(ahead_.size() / recSize_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    io_ = IoResultOfErrno(errno, false);
    return -1;
  }
  return st.st_size / recSize_;
}

bool RecordFile::Eof() {
  int64_t n = Size();
  return n < 0 || pos_ >= n;
}

bool RecordFile::ReadSome(void* buffer, size_t count, size_t& done) {
  done = 0;
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  const size_t want = count * recSize_;
  if (count != 0 && want / count != recSize_) return Fail(ResultWithoutSystemError(kIoReadError));
  size_t got = 0;
  if (readAhead_) {
    const uint64_t at = static_cast<uint64_t>(pos_) * recSize_;
    if (at < ahead_.size()) got = std::min<size_t>(want, ahead_.size() - static_cast<size_t>(at));
    if (got > 0) std::memcpy(buffer, ahead_.data() + at, got);
  } else if (const int io = recordio::PreadAll(fd_, static_cast<char*>(buffer), want, static_cast<off_t>(pos_) * recSize_, got)) {
    return Fail(io);
  }
  done = got / recSize_;
  pos_ += static_cast<int64_t>(done);
  io_ = 0;
  return true;
}

bool RecordFile::Read(void* buffer, size_t count) {
  size_t done = 0;
  if (!ReadSome(buffer, count, done)) return false;
  if (done != count) return Fail(ResultWithoutSystemError(kIoReadError));
  return true;
}

bool RecordFile::Write(const void* buffer, size_t count) {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  if (!writable_) return Fail(NotWritable());
  if (const int io = UnsharedWrite()) return Fail(io);
  const size_t want = count * recSize_;
  if (count != 0 && want / count != recSize_) return Fail(ResultWithoutSystemError(kIoDiskFull));
  const int64_t at = pos_ * static_cast<int64_t>(recSize_);
  int io = kIoOk;
  if (shareWrites_ && (CrossesPages(at, want) || HeldInProcess() || operation::Active())) {
    io = RewriteInPlace(static_cast<const char*>(buffer), want, at);
  } else {
    NoteChange();
    bool locked = false;
    if (!HoldForWrite(locked)) return false;
    io = WriteThroughSystem(static_cast<const char*>(buffer), want, at);
    EndWrite(locked);
  }
  if (io != 0) return Fail(io);
  pos_ += static_cast<int64_t>(count);
  io_ = 0;
  return true;
}

bool RecordFile::Truncate() {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  if (!writable_) return Fail(NotWritable());
  if (const int io = UnsharedWrite()) return Fail(io);
  NoteChange();
  // A cut by an operation over several files goes back with it: the operation holds the file.
  const bool grouped = shareWrites_ && operation::Active();
  if (grouped && !HoldWrites()) return false;
  struct Release {
    RecordFile* file;
    ~Release() {
      if (file) file->ReleaseWrites();
    }
  } release{grouped ? this : nullptr};
  bool locked = false;
  if (!HoldForWrite(locked)) return false;
  if (const int io = JournalCut(pos_ * static_cast<int64_t>(recSize_))) {
    EndWrite(locked);
    return Fail(io);
  }
  const bool cut = FaultBefore(FaultStep::Truncate) == 0 && ::ftruncate(fd_, static_cast<off_t>(pos_) * recSize_) == 0;
  const int err = errno;
  MovedByWrite();
  if (!cut) {
    const int io = IoResultOfErrno(err, true);
    if (shareWrites_) FailHeldOperation(io);
    EndWrite(locked);
    return Fail(io);
  }
  EndWrite(locked);
  io_ = 0;
  return true;
}

namespace {

// The file-size limit's bytes left to a file of `size` bytes; -1 without a limit.
int64_t FileSizeLimitLeft(int64_t size) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
  const int64_t max = limit.rlim_cur > static_cast<rlim_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(limit.rlim_cur);
  return std::max<int64_t>(0, max - size);
}

std::atomic<int64_t> assumedRoom{-1};

int64_t FreeBytes(const struct statvfs& fs) {
  if (const int64_t assumed = assumedRoom.load(std::memory_order_relaxed); assumed >= 0) return assumed;
  const unsigned long long bytes = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return bytes > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(bytes);
}

// The smaller of the disk's room and the file-size limit's (-1: none), and the system error
// a write past it would meet.
int64_t SmallerRoom(int64_t disk, int64_t limit, int* why) {
  const bool byLimit = limit >= 0 && (disk < 0 || limit < disk);
  if (why) *why = byLimit ? EFBIG : ENOSPC;
  return byLimit ? limit : disk;
}

}  // namespace

int64_t RecordFile::RoomToGrow(int* why) const {
  if (why) *why = ENOSPC;
  if (fd_ < 0) return -1;
  int64_t room = -1;
  struct statvfs fs;
  if (::fstatvfs(fd_, &fs) == 0) room = FreeBytes(fs);
  struct stat st;
  if (::fstat(fd_, &st) == 0) room = SmallerRoom(room, FileSizeLimitLeft(static_cast<int64_t>(st.st_size)), why);
  return room;
}

void AssumeDiskRoom(int64_t bytes) { assumedRoom.store(bytes, std::memory_order_relaxed); }

int64_t RoomForNewFile(std::string_view name, int* why) {
  const std::string path = ResolvePath(name);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int64_t room = -1;
  struct statvfs fs;
  if (::statvfs(folder.c_str(), &fs) == 0) room = FreeBytes(fs);
  return SmallerRoom(room, FileSizeLimitLeft(0), why);
}

// ---- parts read through a shared mapping ----
// A handle that reads many parts (a program's cells) maps its file shared and reads them
// from memory: the pages are the file's own, so what any process wrote is there at once,
// and no system call is made. A part past the mapping, one with a zero byte (past an end
// cut inside the last page the mapping reads zeros) or on a page the file no longer
// reaches is read from the file, which answers as before. Before a part is written, a byte
// other than zero at its last place in the mapping shows the file reaches there, so no
// call is needed to find the end. A part is not copied into the mapping byte by byte: a
// kill in the middle would leave half a record, where the kernel copies a positioned write
// inside one page whole. Where the processor stores up to 64 bytes under a byte mask with
// one instruction, a cell inside one 64-byte line is stored into a writable mapping that
// way: a kill stops a process between instructions, never inside one, and the store
// touches none of the bytes around the cell, which other processes may be writing
// meanwhile. Elsewhere the part is one positioned write. A cell copied out while another
// program's write lands may be half of each: it is copied again until two copies agree.

namespace {

// A page the file no longer reaches (another program cut it, with or without this layer)
// raises SIGBUS when touched: a copy from the mapping runs under a guard of its thread that
// the signal jumps back to.
thread_local sigjmp_buf* tMapGuard = nullptr;
struct sigaction gBusBefore;

void OnBus(int sig, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = tMapGuard) {
    tMapGuard = nullptr;
    siglongjmp(*guard, 1);
  }
  // Not a read of ours: whoever handled it before does, or the default ends the process
  // once the faulting access is made again.
  if (gBusBefore.sa_flags & SA_SIGINFO) {
    if (gBusBefore.sa_sigaction) return gBusBefore.sa_sigaction(sig, info, context);
  } else if (gBusBefore.sa_handler != SIG_DFL && gBusBefore.sa_handler != SIG_IGN) {
    return gBusBefore.sa_handler(sig);
  }
  ::signal(SIGBUS, SIG_DFL);
}

bool BusGuardInstalled() {
  static const bool installed = [] {
    struct sigaction action = {};
    action.sa_sigaction = OnBus;
    // Not blocked inside the handler: the jump out restores no signal mask, and a guard
    // that saves none costs no system call.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, &gBusBefore) == 0;
  }();
  return installed;
}

[[gnu::noinline]] bool CopyFromMapping(const char* from, char* to, size_t bytes) {
  sigjmp_buf guard;
  if (sigsetjmp(guard, 0) != 0) return false;
  tMapGuard = &guard;
  // The fences keep the copy between the guard's setting and its end.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(to, from, bytes);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tMapGuard = nullptr;
  return true;
}

// Parts up to this size are copied until two copies agree; a larger part is a record or a
// block, which no single store changes whole anyway.
constexpr size_t kSteadyBytes = 256;

// Whether a write another program makes through the system may be landing in the file of
// `page` now, or one landed since `mark` was read: such a copy is made again.
bool WriteCameBetween(const SharedPage* page, uint64_t mark) {
  if (!page) return false;
  const SharedPageWords& w = page->Words();
  if (WordHeard(std::atomic_ref<const uint64_t>(w.writing).load(std::memory_order_acquire))) return true;
  return std::atomic_ref<const uint64_t>(w.mark).load(std::memory_order_acquire) != mark;
}

constexpr int kSteadyTries = 20000;

// A writer that lost its processor in the middle of its write is not spun for: the reader
// lets the processor go, and soon sleeps, so that the writer gets it back.
void PauseAfter(int tries) {
  if (tries < 64) {
#if defined(__x86_64__)
    _mm_pause();
#endif
  } else if (tries < 128) {
    ::sched_yield();
  } else {
    const timespec pause{0, 20000};
    ::nanosleep(&pause, nullptr);
  }
}

// A part copied out of the mapping while no write of another lands in it. The system copies
// a write into the file's pages a few bytes at a time, and a program stopped half way through
// leaves two copies made meanwhile alike: the writers' words (the mark, moved after a write,
// and the writes landing now) are read around the copy, and it is made again when they moved.
// A store of one instruction (SharedPages.h) is seen whole or not at all, but a copy of two
// loads may take one half before it and one after: two copies made one after the other must
// agree too.
[[gnu::noinline]] bool CopySteadyFromMapping(const char* from, char* to, size_t bytes, const SharedPage* page) {
  if (bytes > kSteadyBytes) return CopyFromMapping(from, to, bytes);
  sigjmp_buf guard;
  if (sigsetjmp(guard, 0) != 0) return false;
  tMapGuard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  char again[kSteadyBytes];
  bool steady = false;
  const uint64_t* mark = page ? &page->Words().mark : nullptr;
  for (int tries = 0; !steady && tries < kSteadyTries; ++tries) {
    const uint64_t before = mark ? std::atomic_ref<const uint64_t>(*mark).load(std::memory_order_acquire) : 0;
    std::memcpy(to, from, bytes);
    // Read from memory twice: the compiler may not take the second copy for the first.
    asm volatile("" ::: "memory");
    std::memcpy(again, from, bytes);
    std::atomic_thread_fence(std::memory_order_acquire);
    steady = std::memcmp(to, again, bytes) == 0 && !WriteCameBetween(page, before);
    // A writer that never ends its write is over after a second at most (BeginSystemWrite).
    if (!steady) PauseAfter(tries);
  }
  // Writers that never pause: two copies alike are what the system's own read would give.
  if (!steady) {
    std::memcpy(to, from, bytes);
    asm volatile("" ::: "memory");
    std::memcpy(again, from, bytes);
    steady = std::memcmp(to, again, bytes) == 0;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tMapGuard = nullptr;
  return steady;
}

// Parts read through a handle before its file is mapped: a file read for a cell or two is
// not worth a mapping.
constexpr uint32_t kReadsBeforeMapping = 8;
// The room a mapping leaves past the file's end, so that rows added later are read from it
// without mapping again; and the most it maps.
constexpr int64_t kMapReserve = int64_t{1} << 20;
constexpr int64_t kMapMost = int64_t{1} << 34;

void Unmap(PartMapping& m) {
  if (m.at) ::munmap(m.at, m.bytes);
  m = PartMapping{};
}

// A mapping of `fd` that covers `end`, made anew when the file grew past the one there.
bool MapToCover(PartMapping& m, int fd, bool writable, off_t end) {
  if (end > kMapMost || !BusGuardInstalled()) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < end || st.st_size == m.mappedSize) return false;
  const long page = ::sysconf(_SC_PAGESIZE) > 0 ? ::sysconf(_SC_PAGESIZE) : 4096;
  int64_t bytes = std::min<int64_t>(kMapMost, st.st_size + st.st_size / 2 + kMapReserve);
  bytes = (bytes + page - 1) / page * page;
  void* map = writable ? ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  // A file system that maps files for reading only still serves the reads.
  if (map == MAP_FAILED) {
    writable = false;
    map = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, MAP_SHARED, fd, 0);
  }
  if (map == MAP_FAILED) return false;
  Unmap(m);
  m.at = static_cast<char*>(map);
  m.writable = writable;
  m.bytes = static_cast<size_t>(bytes);
  m.mappedSize = st.st_size;
  return true;
}

// The bytes at `at` of the file `fd` from its mapping `m`; false when the file is to be read
// instead.
bool ReadMapped(PartMapping& m, int fd, bool writable, off_t at, void* buffer, size_t bytes, const SharedPage* page) {
  if (!m.at && ++m.reads < kReadsBeforeMapping) return false;
  const off_t end = at + static_cast<off_t>(bytes);
  if (static_cast<uint64_t>(end) > m.bytes && !MapToCover(m, fd, writable, end)) return false;
  char* to = static_cast<char*>(buffer);
  return CopySteadyFromMapping(m.at + at, to, bytes, page) && std::memchr(to, 0, bytes) == nullptr;
}

// Whether the mapping `m` shows its file reaching the last of the `bytes` at `at`; false
// when it cannot tell. Parts written count towards the mapping as parts read do.
bool MappedPartInFile(PartMapping& m, int fd, bool writable, off_t at, size_t bytes) {
  const off_t last = at + static_cast<off_t>(bytes) - 1;
  if (!m.at && ++m.reads < kReadsBeforeMapping) return false;
  if (static_cast<uint64_t>(last) >= m.bytes && !MapToCover(m, fd, writable, last + 1)) return false;
  char byte = 0;
  return CopyFromMapping(m.at + last, &byte, 1) && byte != 0;
}

#if defined(__x86_64__)
// A store is seen by other processors one 64-byte line at a time, and while the line it
// starts on is written, the next may still be another processor's to read: a cell across
// two lines would be read half old, half new far more often than the system's own copy
// lets it be. Such a cell is written by the system.
constexpr int64_t kLine = 64;
bool CrossesLines(int64_t at, size_t bytes) { return at / kLine != (at + static_cast<int64_t>(bytes) - 1) / kLine; }

[[gnu::target("avx512bw"), gnu::noinline]] bool StoreWithOneInstruction(char* to, const char* from, size_t bytes) {
  sigjmp_buf guard;
  if (sigsetjmp(guard, 0) != 0) return false;
  tMapGuard = &guard;
  const __mmask64 mask = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1;
  const __m512i cell = _mm512_maskz_loadu_epi8(mask, from);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  _mm512_mask_storeu_epi8(to, mask, cell);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tMapGuard = nullptr;
  return true;
}

bool StoresWithOneInstruction() {
  static const bool can = __builtin_cpu_supports("avx512bw") != 0;
#ifdef SUITE_FAULT_SEAM
  // Test builds take the road of a processor without the instruction when told to.
  if (const char* road = std::getenv("SUITE_CELL_STORE"); road && std::string_view(road) == "system") return false;
#endif
  return can;
}
#endif

bool ReachesFileSizeLimit(int64_t at, size_t bytes);

// A store into the mapping changes the file without the system seeing a write, and some
// file systems never give it a new time of change (tmpfs), others only at the first store
// after the page went to disk: the time is set as a write sets it, once for each tick of
// the clock the file times are taken from. Both times: setting the time of change alone
// is for the file's owner, both are for whoever may write it.
void StampChange(PartMapping& m, int fd) {
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0) return;
  const int64_t ns = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (ns == m.stampedNs) return;
  m.stampedNs = ns;
  ::futimens(fd, nullptr);
}

// Stores the part at `at` into the mapping, where the mapping shows the file reaching its
// last byte (MappedPartInFile); -1 when it is to be written by the system instead, -2
// when the page is no longer the file's (cut since, or the system had no room for it)
// and the file is to be asked where it ends, else the I/O result. The fault seam meets it
// as it meets a write; a part the file-size limit reaches is the system's, which refuses
// it as it refuses a write.
int StoreIntoMapping(PartMapping& m, int fd, off_t at, const char* from, size_t bytes) {
#if defined(__x86_64__)
  if (!m.writable || bytes == 0 || CrossesLines(at, bytes) || !StoresWithOneInstruction() || ReachesFileSizeLimit(at, bytes))
    return -1;
  if (const int err = FaultBefore(FaultStep::Write)) return IoResultOfErrno(err, true);
  if (!StoreWithOneInstruction(m.at + at, from, bytes)) return -2;
  StampChange(m, fd);
  return kIoOk;
#else
  (void)m, (void)fd, (void)at, (void)from, (void)bytes;
  return -1;
#endif
}

// The byte offset of `offset` in `record`; false when it cannot be one.
bool PartOffset(int64_t record, uint32_t recSize, uint32_t offset, size_t bytes, off_t& at) {
  if (record < 0 || offset > recSize || bytes > recSize - offset || record > (INT64_MAX - recSize) / recSize)
    return false;
  at = static_cast<off_t>(record * recSize + offset);
  return true;
}

}  // namespace

bool RecordFile::ReadPart(int64_t record, uint32_t offset, void* buffer, size_t bytes) {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  off_t at = 0;
  if (!PartOffset(record, recSize_, offset, bytes, at)) return Fail(ResultWithoutSystemError(kIoReadError));
  size_t got = 0;
  if (readAhead_) {
    if (static_cast<uint64_t>(at) < ahead_.size()) got = std::min<size_t>(bytes, ahead_.size() - static_cast<size_t>(at));
    if (got > 0) std::memcpy(buffer, ahead_.data() + at, got);
  } else if (bytes > 0 && ReadMapped(map_, fd_, writable_, at, buffer, bytes, mark_.Page())) {
    got = bytes;
  } else {
    // Read again while a write of another lands, as from the mapping.
    const SharedPage* page = bytes <= kSteadyBytes ? mark_.Page() : nullptr;
    for (int tries = 0;; ++tries) {
      const uint64_t before = page ? std::atomic_ref<const uint64_t>(page->Words().mark).load(std::memory_order_acquire) : 0;
      if (const int io = recordio::PreadAll(fd_, static_cast<char*>(buffer), bytes, at, got)) return Fail(io);
      if (!page || tries >= kSteadyTries || !WriteCameBetween(page, before)) break;
      PauseAfter(tries);
    }
  }
  if (got < bytes) return Fail(ResultWithoutSystemError(kIoReadError));
  io_ = 0;
  return true;
}

int RecordFile::WriteThroughSystem(const char* p, size_t bytes, int64_t at) {
  // Readers of the mapping copy again what they copied while it landed.
  const SharedPage* page = shareWrites_ ? mark_.Page() : nullptr;
  BeginSystemWrite(page);
  const int io = recordio::PwriteAll(fd_, p, bytes, static_cast<off_t>(at));
  MovedByWrite();
  EndSystemWrite(page);
  return io;
}

bool RecordFile::WritePartInside(int64_t record, uint32_t offset, const void* buffer, size_t bytes) {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  if (!writable_) return Fail(NotWritable());
  if (const int io = UnsharedWrite()) [[unlikely]]
    return Fail(io);
  off_t at = 0;
  if (!PartOffset(record, recSize_, offset, bytes, at)) return Fail(ResultWithoutSystemError(kIoReadError));
  const bool journaled = shareWrites_ && (CrossesPages(at, bytes) || HeldInProcess() || operation::Active());
  bool locked = false;
  if (journaled ? !HoldWrites() : !HoldForWrite(locked)) return false;
  // The end as it stands now, without reading the record: a write behind it would fill
  // the gap with zero bytes. Where the mapping shows the part's last byte, no system call.
  int io = kIoOk;
  const auto endReached = [&] {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? IoResultOfErrno(errno, false) : at + static_cast<off_t>(bytes) > end ? ResultWithoutSystemError(kIoReadError) : kIoOk;
  };
  const bool mapped = bytes > 0 && MappedPartInFile(map_, fd_, writable_, at, bytes);
  if (!mapped) io = endReached();
  if (io == kIoOk && journaled) {
    io = RewriteInPlace(static_cast<const char*>(buffer), bytes, at);
  } else if (io == kIoOk) {
    NoteChange();
    io = mapped ? StoreIntoMapping(map_, fd_, at, static_cast<const char*>(buffer), bytes) : -1;
    // A page cut away between the look and the store is not made again by the write.
    if (io == -2 && (io = endReached()) == kIoOk) io = -1;
    if (io == -1) io = WriteThroughSystem(static_cast<const char*>(buffer), bytes, at);
    else MovedByWrite();
  }
  EndWrite(locked);
  if (journaled) ReleaseWrites();
  if (io != 0) return Fail(io);
  io_ = 0;
  return true;
}

namespace {

RecordRange ReadRecordRangeOf(std::string_view name, uint32_t recordSize, int64_t first, size_t count) {
  if (recordSize < 1) recordSize = 1;
  RecordRange r;
  r.records.assign(count, std::string(recordSize, ' '));
  r.io.assign(count, kIoOk);
  RecordFile f;
  if (!f.Open(name, RecordFile::Mode::Read, recordSize)) {
    r.io.assign(count, f.IoResult() != 0 ? f.IoResult() : kIoReadError);
    return r;
  }
  size_t i = 0;
  for (; i < count && first + static_cast<int64_t>(i) < 0; ++i) r.io[i] = kIoReadError;
  // A bounded buffer: the count is the caller's, not what the file holds.
  const size_t perRead = std::max<size_t>(1, (size_t{1} << 16) / recordSize);
  std::string buffer;
  while (i < count) {
    const size_t want = std::min(perRead, count - i);
    buffer.resize(want * recordSize);
    size_t done = 0;
    int io = kIoOk;
    if (!f.Seek(first + static_cast<int64_t>(i)) || !f.ReadSome(buffer.data(), want, done))
      io = f.IoResult() != 0 ? f.IoResult() : kIoReadError;
    for (size_t k = 0; k < done; ++k) r.records[i + k].assign(buffer, k * recordSize, recordSize);
    for (size_t k = done; k < want; ++k) r.io[i + k] = io != kIoOk ? io : kIoReadError;
    i += want;
    if (done < want) break;
  }
  for (; i < count; ++i) r.io[i] = kIoReadError;
  if (!f.Close()) r.closeIo = f.IoResult() != 0 ? f.IoResult() : kIoReadError;
  return r;
}

}  // namespace

RecordRange ReadRecordRange(std::string_view name, uint32_t recordSize, int64_t first, size_t count) {
  // Texts are read to say why something failed: a text file that does not open must not
  // take that failure's reason.
  const int err = tLastSystemErrno, result = tLastSystemResult;
  const std::string inTheWay = tInTheWay;
  RecordRange r = ReadRecordRangeOf(name, recordSize, first, count);
  tLastSystemErrno = err;
  tLastSystemResult = result;
  tInTheWay = inTheWay;
  return r;
}

int ReadWholeFile(std::string_view name, std::string& out, size_t maxBytes) {
  out.clear();
  RecordFile f;
  if (!f.Open(name, RecordFile::Mode::Read, 1)) return f.IoResult();
  int64_t size = f.Size();
  if (size < 0) return f.IoResult();
  if (static_cast<uint64_t>(size) > maxBytes) size = static_cast<int64_t>(maxBytes);
  out.resize(static_cast<size_t>(size));
  size_t done = 0;
  if (!f.ReadSome(out.data(), out.size(), done)) return f.IoResult();
  out.resize(done);
  f.Close();
  return f.IoResult();
}

bool RecordFile::Identity(FileIdentity& id) const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool FileIdentityOf(std::string_view name, FileIdentity& id) {
  struct stat st;
  if (::stat(ResolvePath(name).c_str(), &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool NativeFileStamp(const std::string& nativePath, FileStamp& stamp) {
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0) return false;
  stamp.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  stamp.size = st.st_size;
  stamp.changedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.statusNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp.owner = {static_cast<uint32_t>(st.st_uid), static_cast<uint32_t>(st.st_gid), static_cast<uint32_t>(st.st_mode & 07777)};
  return true;
}

int FileSizeOf(std::string_view name, int64_t& size) {
  struct stat st;
  size = 0;
  if (::stat(ResolvePath(name).c_str(), &st) != 0) return IoResultOfErrno(errno, false);
  if (!S_ISREG(st.st_mode)) return kIoAccessDenied;
  size = st.st_size;
  return kIoOk;
}

void FailWritesPastFileSizeLimit() { std::signal(SIGXFSZ, SIG_IGN); }

namespace {

// The file-size limit as last looked up: -2 not yet, -1 none.
std::atomic<int64_t> knownFileSizeLimit{-2};

int64_t LookUpFileSizeLimit() {
  const int64_t limit = FileSizeLimitLeft(0);
  knownFileSizeLimit.store(limit, std::memory_order_relaxed);
  return limit;
}

}  // namespace

void FileSizeLimitMet() { LookUpFileSizeLimit(); }

namespace {

// Whether the file-size limit, as last looked up, falls before the end of `bytes` at `at`.
bool ReachesFileSizeLimit(int64_t at, size_t bytes) {
  int64_t limit = knownFileSizeLimit.load(std::memory_order_relaxed);
  if (limit == -2) limit = LookUpFileSizeLimit();
  return limit >= 0 && (at < 0 || static_cast<uint64_t>(at) + bytes > static_cast<uint64_t>(limit));
}

}  // namespace

bool CutByFileSizeLimit(int64_t at, size_t bytes) {
  // A cell write is one system call: the limit is not asked for each, only when a write
  // would cross the one known (it may have been raised since).
  int64_t limit = knownFileSizeLimit.load(std::memory_order_relaxed);
  if (limit == -2) limit = LookUpFileSizeLimit();
  if (limit < 0 || at < 0 || static_cast<uint64_t>(at) + bytes <= static_cast<uint64_t>(limit)) return false;
  limit = LookUpFileSizeLimit();
  return limit >= 0 && at < limit && static_cast<uint64_t>(at) + bytes > static_cast<uint64_t>(limit);
}

}  // namespace platform
