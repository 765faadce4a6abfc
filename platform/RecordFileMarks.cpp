// The change marks of files and the holds on tables that many programs write
// (RecordFile.h).
#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/FaultSeam.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/RecordFileIo.h"
#include "platform/SharedPages.h"
#include "platform/SystemReasons.h"
#include "platform/TablesInUse.h"

namespace platform {

namespace {

// A kept lock no write used for this long goes (between one and two of them).
constexpr int kIdleKeptMs = 100;

// Whether a program waits to have the file of `page` whole (WaitNotice).
bool Waited(const SharedPage* page) {
  return page && WordHeard(std::atomic_ref<uint64_t>(page->Words().waits).load(std::memory_order_acquire));
}

void UnlockWhole(int fd) {
  struct flock l = {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  ::fcntl(fd, F_OFD_SETLK, &l);
}

// ---- write locks kept between writes ----
// A handle's shared write lock, kept once its write is done. The kept locks and every
// write made under one are guarded by one lock of the process: the thread that lets them
// go takes it, so none goes in the middle of a write.
struct KeptWriteLock {
  const RecordFile* handle = nullptr;
  int fd = -1;
  FileIdentity id;
  const SharedPage* page = nullptr;  // the file's, which its handle keeps while the lock stands
  bool used = true;  // written under since the last look for idle locks
  bool heard = false;  // the thread that lets locks go waits on its page's word
};
std::mutex& KeptLock() {
  static std::mutex& m = *new std::mutex;
  return m;
}
std::vector<KeptWriteLock>& Kept() {
  static std::vector<KeptWriteLock>& kept = *new std::vector<KeptWriteLock>;
  return kept;
}
// The thread that lets kept locks go runs (a child of fork has none until it keeps one).
bool gLetterRuns = false;
// The word this process's thread waits on beside its pages' words: moved when a lock is
// kept on a page it does not wait on yet.
uint32_t gOwnCall = 0;

long Futex(uint32_t* word, int op, uint32_t value, const timespec* until = nullptr) {
  return ::syscall(SYS_futex, word, op, value, until, nullptr, 0);
}

void WakeLetter() {
  std::atomic_ref<uint32_t>(gOwnCall).fetch_add(1, std::memory_order_acq_rel);
  Futex(&gOwnCall, FUTEX_WAKE_PRIVATE, INT_MAX);
}

// Under KeptLock: the kept locks someone waits for go.
void LetWaitedLocksGo() {
  std::erase_if(Kept(), [](const KeptWriteLock& k) {
    if (!Waited(k.page)) return false;
    UnlockWhole(k.fd);
    return true;
  });
}

// Whether a hold waits for the file `fd` holding its turn (RecordFile::LockTurn), as one of
// a build that does not say it waits does.
bool TurnTaken(int fd) {
  struct flock l = {};
  l.l_type = F_RDLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kLockTurnByte;
  l.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// Under KeptLock: the kept locks no write used since the last look go, and those a hold
// waits for.
void LetIdleLocksGo() {
  std::erase_if(Kept(), [](KeptWriteLock& k) {
    if (std::exchange(k.used, false) && !TurnTaken(k.fd)) return false;
    UnlockWhole(k.fd);
    return true;
  });
}

// Waits until a word of `waits` moves from its value, or until `untilMs` (0: no end).
void WaitOnWords(std::vector<futex_waitv>& waits, uint64_t untilMs) {
  static bool vectors = true;
  const timespec until{static_cast<time_t>(untilMs / 1000), static_cast<long>(untilMs % 1000) * 1000000L};
  if (vectors) {
    const long r = ::syscall(SYS_futex_waitv, waits.data(), waits.size(), 0, untilMs ? &until : nullptr, CLOCK_MONOTONIC);
    if (r >= 0 || errno != ENOSYS) return;
    vectors = false;
  }
  // A system without waits on several words: the own word, and the pages' words looked at
  // every tenth of a second.
  const uint64_t now = MachineMs();
  const uint64_t end = untilMs ? std::min(untilMs, now + kIdleKeptMs) : now + kIdleKeptMs;
  const timespec left{static_cast<time_t>((end - now) / 1000), static_cast<long>((end - now) % 1000) * 1000000L};
  Futex(&gOwnCall, FUTEX_WAIT_PRIVATE, static_cast<uint32_t>(waits.front().val), &left);
}

void LetterThread() {
  uint64_t nextIdleLook = MachineMs() + kIdleKeptMs;
  std::vector<futex_waitv> waits;
  for (;;) {
    bool keeps = false;
    waits.clear();
    waits.push_back(futex_waitv{std::atomic_ref<uint32_t>(gOwnCall).load(std::memory_order_acquire),
                                reinterpret_cast<uintptr_t>(&gOwnCall), FUTEX_32 | FUTEX_PRIVATE_FLAG, 0});
    {
      const std::lock_guard<std::mutex> lock(KeptLock());
      LetWaitedLocksGo();
      if (MachineMs() >= nextIdleLook) {
        LetIdleLocksGo();
        nextIdleLook = MachineMs() + kIdleKeptMs;
      }
      keeps = !Kept().empty();
      for (KeptWriteLock& k : Kept()) {
        k.heard = false;
        if (!k.page->shared || waits.size() >= FUTEX_WAITV_MAX) continue;
        k.heard = true;
        uint32_t* call = &k.page->Words().call;
        if (std::any_of(waits.begin(), waits.end(), [&](const futex_waitv& w) { return w.uaddr == reinterpret_cast<uintptr_t>(call); }))
          continue;
        waits.push_back(futex_waitv{std::atomic_ref<uint32_t>(*call).load(std::memory_order_acquire),
                                    reinterpret_cast<uintptr_t>(call), FUTEX_32, 0});
      }
    }
    WaitOnWords(waits, keeps ? nextIdleLook : 0);
    if (!keeps) nextIdleLook = MachineMs() + kIdleKeptMs;
  }
}

// Under KeptLock; false when no thread can be had (then no lock is kept).
bool LetterRuns() {
  if (gLetterRuns) return true;
  static const bool forkHandled = ::pthread_atfork([] { KeptLock().lock(); }, [] { KeptLock().unlock(); },
                                                   [] {
                                                     // The parent's locks stay the parent's.
                                                     gLetterRuns = false;
                                                     Kept().clear();
                                                     KeptLock().unlock();
                                                   }) == 0;
  if (!forkHandled) return false;
  // Signals are for the program's own threads, never this one.
  sigset_t all, before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  gLetterRuns = ::pthread_create(
                    &thread, nullptr,
                    [](void*) -> void* {
                      LetterThread();
                      return nullptr;
                    },
                    nullptr) == 0;
  if (gLetterRuns) ::pthread_detach(thread);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return gLetterRuns;
}

KeptWriteLock* KeptOf(const RecordFile* handle) {
  for (KeptWriteLock& k : Kept())
    if (k.handle == handle) return &k;
  return nullptr;
}

void ForgetKept(const RecordFile* handle) {
  std::erase_if(Kept(), [&](const KeptWriteLock& k) { return k.handle == handle; });
}

// The files this process holds with HoldWrites, through whichever handle: a write or a
// hold through another handle of the process goes on inside it (one thread, one job).
// `owner` is the handle whose lock keeps the others out, until the last hold ends.
// `journal`: the rewrite journal of the writes made under the hold, open until it ends.
struct OwnHold {
  FileIdentity id;
  int count = 0;
  RecordFile* owner = nullptr;
  int journal = -1;
  int64_t journalEnd = 0;
  std::string journalPath;
  // A write of the operation failed and what it wrote went back: the rest of it fails too.
  int failed = 0;
};

// The journal's handle closes; the file stays for RestoreUnderHold.
void EndJournalKeeping(OwnHold& h) {
  if (h.journal >= 0) ::close(h.journal);
  h.journal = -1;
  h.journalEnd = 0;
}

// The hold's writes are all made: its journal goes, before another can hold the file.
void EndJournal(OwnHold& h) {
  if (h.journal < 0) return;
  ::close(h.journal);
  RemoveJournal(h.journalPath);
  h.journal = -1;
  h.journalEnd = 0;
}

// The hold's journal, begun before its first write; 0 or the I/O result.
int OpenHeldJournal(OwnHold& h, int fd, const std::string& nativePath) {
  std::string jpath;
  int64_t end = 0;
  const int jfd = OpenJournal(fd, nativePath, jpath, end);
  if (jfd < 0) return -jfd;
  h.journal = jfd, h.journalPath = std::move(jpath), h.journalEnd = end;
  return kIoOk;
}

// The handles of this process that hold reads with a lock of their own: a hold of this
// process on the same file sets their locks aside while it lasts.
struct OwnReader {
  FileIdentity id;
  RecordFile* handle = nullptr;
};
std::vector<OwnReader>& OwnReaders() {
  static std::vector<OwnReader> readers;
  return readers;
}

void SetOwnReadsAside(const FileIdentity& id) {
  for (OwnReader& r : OwnReaders())
    if (r.id == id) r.handle->SetReadLockAside();
}

void TakeOwnReadsAgain(const FileIdentity& id) {
  for (OwnReader& r : OwnReaders())
    if (r.id == id) r.handle->TakeReadLockAgain();
}

std::vector<OwnHold>& OwnHolds() {
  static std::vector<OwnHold> holds;
  return holds;
}

OwnHold* HeldHere(const FileIdentity& id) {
  for (OwnHold& h : OwnHolds())
    if (h.id == id) return &h;
  return nullptr;
}

void DropOwnHolds(const FileIdentity& id, int count, const RecordFile* handle, bool unlock) {
  auto& holds = OwnHolds();
  for (auto it = holds.begin(); it != holds.end(); ++it) {
    if (!(it->id == id)) continue;
    if (it->owner == handle && !unlock) it->owner = nullptr;
    it->count -= count;
    if (it->count > 0) return;
    RecordFile* owner = it->owner;
    EndJournal(*it);
    holds.erase(it);
    if (owner && unlock) owner->UnlockHeld();
    TakeOwnReadsAgain(id);
    return;
  }
}

}  // namespace

namespace {
std::atomic<bool> waitsStopped{false};

// The byte every program that has a table open locks shared: past the bytes holds lock
// and past their turn (RecordFileIo.h).
constexpr off_t kOpenShownByte = INT64_MAX;

// The tables this process shows open: one handle each, locked while any of its handles
// has the table open.
struct ShownOpen {
  FileIdentity id;
  int fd = -1;
  int count = 0;
};
std::mutex& ShownLock() {
  static std::mutex m;
  return m;
}
std::vector<ShownOpen>& Shown() {
  static std::vector<ShownOpen> shown;
  return shown;
}

bool LockShownByte(int fd, short kind, int cmd) {
  struct flock l = {};
  l.l_type = kind;
  l.l_whence = SEEK_SET;
  l.l_start = kOpenShownByte;
  l.l_len = 1;
  for (;;) {
    // Asked, only the lock of a program that shows the file open counts: another lock over
    // the whole file (a note's writer's) is no table open.
    if (::fcntl(fd, cmd, &l) == 0) return cmd != F_OFD_GETLK || (l.l_type == F_RDLCK && l.l_start == kOpenShownByte);
    if (errno != EINTR) return false;
  }
}

std::string UpperAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

// The files that may be the records a format file (NAME.FMT) describes: NAME.BSF, and
// every NAME or NAME.EXT beside it (a table opened as NAME.DAT keeps its format in
// NAME.FMT), names compared without case as the programs find them. Any other path is
// its own records.
std::vector<std::string> TableRecordsOf(const std::string& nativePath) {
  const size_t slash = nativePath.rfind('/');
  const size_t dot = nativePath.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || UpperAscii(nativePath.substr(dot)) != ".FMT")
    return {nativePath};
  std::vector<std::string> records = {ResolvePath(nativePath.substr(0, dot) + ".BSF")};
  const std::string folder = slash == std::string::npos ? std::string() : nativePath.substr(0, slash + 1);
  const size_t from = slash == std::string::npos ? 0 : slash + 1;
  const std::string stem = UpperAscii(nativePath.substr(from, dot - from));
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return records;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = UpperAscii(e->d_name);
    if (name.size() < stem.size() || name.compare(0, stem.size(), stem) != 0) continue;
    if (name.size() != stem.size() && (name[stem.size()] != '.' || name.find('.', stem.size() + 1) != std::string::npos))
      continue;
    if (name != UpperAscii(nativePath.substr(from))) records.push_back(folder + e->d_name);
  }
  ::closedir(d);
  return records;
}

bool IdentityOfRegular(const std::string& nativePath, FileIdentity& id) {
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

bool ShownElsewhere(const std::string& nativePath) {
  FileIdentity id;
  if (!IdentityOfRegular(nativePath, id)) return false;
  {
    // Asked through this process's own handle, its own lock is no other's.
    const std::lock_guard<std::mutex> lock(ShownLock());
    for (const ShownOpen& s : Shown())
      if (s.id == id) return LockShownByte(s.fd, F_WRLCK, F_OFD_GETLK);
  }
  const int fd = ::open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const bool shown = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && LockShownByte(fd, F_WRLCK, F_OFD_GETLK);
  ::close(fd);
  return shown;
}

bool ShownHere(const std::string& nativePath) {
  FileIdentity id;
  if (!IdentityOfRegular(nativePath, id)) return false;
  const std::lock_guard<std::mutex> lock(ShownLock());
  for (const ShownOpen& s : Shown())
    if (s.id == id) return true;
  return false;
}

}  // namespace

namespace {

// The first file under a folder (links are looked through, never walked into as folders)
// that another program shows open; empty when none.
std::string ShownElsewhereUnder(const std::string& folder, int depth) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return {};
  std::vector<std::pair<std::string, bool>> entries;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::string path = folder + "/" + e->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) entries.emplace_back(path, S_ISDIR(st.st_mode));
  }
  ::closedir(d);
  for (const auto& [path, isFolder] : entries) {
    if (!isFolder && ShownElsewhere(path)) return path;
    if (isFolder && depth < 64)
      if (std::string found = ShownElsewhereUnder(path, depth + 1); !found.empty()) return found;
  }
  return {};
}

}  // namespace

std::string TableOpenElsewhere(const std::string& nativePath) {
  struct stat st;
  const bool named = ::lstat(nativePath.c_str(), &st) == 0;
  if (named && S_ISDIR(st.st_mode)) return ShownElsewhereUnder(nativePath, 0);
  // A link to a folder may be the path a holder reaches its table by: without it the
  // holder's next write finds no file.
  struct stat target;
  if (named && S_ISLNK(st.st_mode) && ::stat(nativePath.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
    return ShownElsewhereUnder(nativePath, 0);
  bool asked = false;
  for (const std::string& records : TableRecordsOf(nativePath)) {
    if (ShownElsewhere(records)) return records;
    asked = asked || records == nativePath;
  }
  // The format file itself, when a program shows it open.
  return !asked && ShownElsewhere(nativePath) ? nativePath : std::string();
}

bool OpenInAnotherProgram(const std::string& nativePath) { return !TableOpenElsewhere(nativePath).empty(); }

std::vector<std::string> TableRecordsFor(const std::string& nativePath) { return TableRecordsOf(nativePath); }

bool OpenInThisProgram(const std::string& nativePath) {
  for (const std::string& records : TableRecordsOf(nativePath))
    if (ShownHere(records)) return true;
  return false;
}

void RecordFile::ShowOpen() {
  if (fd_ < 0 || shownOpen_) return;
  WatchSharedMark();
  const std::lock_guard<std::mutex> lock(ShownLock());
  for (ShownOpen& s : Shown()) {
    if (!(s.id == id_)) continue;
    ++s.count;
    shownOpen_ = true;
    return;
  }
  // A handle of its own: the table's handles unlock the whole file when their holds end.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !(FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == id_) ||
      !LockShownByte(fd, F_RDLCK, F_OFD_SETLK)) {
    ::close(fd);
    return;
  }
  Shown().push_back(ShownOpen{id_, fd, 1});
  shownOpen_ = true;
}

void RecordFile::HideOpen() {
  if (!shownOpen_) return;
  shownOpen_ = false;
  const std::lock_guard<std::mutex> lock(ShownLock());
  auto& shown = Shown();
  for (auto it = shown.begin(); it != shown.end(); ++it) {
    if (!(it->id == id_) || --it->count > 0) continue;
    ::close(it->fd);
    shown.erase(it);
    return;
  }
}

void StopWaits() { waitsStopped.store(true, std::memory_order_relaxed); }
bool WaitsStopped() { return waitsStopped.load(std::memory_order_relaxed); }

FileMark::FileMark(const FileMark& other) { *this = other; }

FileMark& FileMark::operator=(const FileMark& other) {
  if (this == &other) return *this;
  Forget();
  if (other.page_) {
    page_ = TakeStandingPage(other.page_->id);
    if (page_ != other.page_) {
      // Gone from this process meanwhile: the copy watches nothing, as a new one does.
      LeaveSharedPage(page_);
      page_ = nullptr;
      return *this;
    }
  }
  slot_ = other.slot_;
  seen_ = other.seen_;
  writable_ = other.writable_;
  return *this;
}

FileMark::~FileMark() { Forget(); }

void FileMark::Watch(const FileIdentity& id, const FileOwner* owner) {
  SharedPage* page = owner ? TakeSharedPage(id, owner) : TakeStandingPage(id);
  Forget();
  page_ = page;
  if (!page) return;
  slot_ = &page->Words().mark;
  writable_ = page->writable;
  seen_ = Load();
}

void FileMark::Forget() {
  LeaveSharedPage(page_);
  page_ = nullptr;
  slot_ = nullptr;
  writable_ = false;
}

int FileMark::NotShared(std::string* where) const {
  if (!page_) return ENOENT;
  if (where) *where = page_->path;
  return page_->shared && page_->writable ? 0 : page_->why != 0 ? page_->why : EACCES;
}

WaitNotice::WaitNotice(const FileIdentity& id, int waitMs) : page_(TakeStandingPage(id)) {
  // This process's own first, without a turn of its thread.
  LetKeptWriteLocksGo(id);
  if (!page_ || !page_->writable) return;
  // Heard until the wait is over at the latest, however it ends.
  AddToWord(std::atomic_ref<uint64_t>(page_->Words().waits), MachineMs() + static_cast<uint64_t>(std::max(waitMs, 0)) + 1000u);
  if (!page_->shared) return;
  std::atomic_ref<uint32_t>(page_->Words().call).fetch_add(1, std::memory_order_acq_rel);
  Futex(&page_->Words().call, FUTEX_WAKE, INT_MAX);
}

WaitNotice::~WaitNotice() {
  if (page_ && page_->writable) TakeFromWord(std::atomic_ref<uint64_t>(page_->Words().waits));
  LeaveSharedPage(page_);
}

void LetKeptWriteLocksGo(const FileIdentity& id) {
  const std::lock_guard<std::mutex> lock(KeptLock());
  std::erase_if(Kept(), [&](const KeptWriteLock& k) {
    if (!(k.id == id)) return false;
    UnlockWhole(k.fd);
    return true;
  });
}

void LetKeptWriteLockGo(const RecordFile* handle) {
  const std::lock_guard<std::mutex> lock(KeptLock());
  if (const KeptWriteLock* k = KeptOf(handle)) UnlockWhole(k->fd);
  ForgetKept(handle);
}

void MoveFileMark(const FileIdentity& id) {
  // No page: no program watches the file.
  SharedPage* page = TakeStandingPage(id);
  if (page && page->writable) std::atomic_ref<uint64_t>(page->Words().mark).fetch_add(1, std::memory_order_acq_rel);
  LeaveSharedPage(page);
}

bool NativeFileIdentity(const std::string& nativePath, FileIdentity& id) {
  struct stat st;
  if (::stat(nativePath.c_str(), &st) != 0) return false;
  id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  return true;
}

int RemoveNativeFile(const std::string& nativePath) {
  if (operation::Active()) {
    if (OpenInAnotherProgram(nativePath)) return kErrOpenElsewhere;
    return operation::Remove(nativePath);
  }
  if (const int err = FaultBefore(FaultStep::Remove)) return err;
  if (OpenInAnotherProgram(nativePath)) return kErrOpenElsewhere;
  FileIdentity id;
  const bool had = NativeFileIdentity(nativePath, id);
  if (::unlink(nativePath.c_str()) != 0) return errno;
  if (had) MoveFileMark(id);
  return 0;
}

bool RecordFile::Lock(short kind) { return LockRange(kind, 0, kLockTurnByte); }

bool RecordFile::LockTurn(short kind, short mainKind) {
  if (!LockRange(kind, kLockTurnByte, 1)) return false;
  const bool locked = Lock(mainKind);
  struct flock l = {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  l.l_start = kLockTurnByte;
  l.l_len = 1;
  ::fcntl(fd_, F_OFD_SETLK, &l);
  return locked;
}

bool RecordFile::LockRange(short kind, int64_t start, int64_t length) {
  struct flock l = {};
  l.l_type = kind;
  l.l_whence = SEEK_SET;
  l.l_start = static_cast<off_t>(start);
  l.l_len = static_cast<off_t>(length);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHoldWaitMs);
  std::optional<WaitNotice> notice;
  for (;;) {
    if (::fcntl(fd_, F_OFD_SETLK, &l) == 0) return true;
    const int err = errno;
    if (err == EINTR) continue;
    // A file system without such locks: the writes go on as they did before there were holds.
    if (err == EINVAL || err == ENOLCK || err == EOPNOTSUPP) return true;
    if (err != EAGAIN && err != EACCES) return Fail(IoResultOfErrno(err, true));
    // Writers that keep their locks between writes let them go for one who wants the file whole.
    if (kind == F_WRLCK && !notice) {
      notice.emplace(id_, kHoldWaitMs);
      continue;
    }
    if (WaitsStopped()) return Fail(IoResultOfErrno(ECANCELED, true));
    if (std::chrono::steady_clock::now() >= until) return Fail(IoResultOfErrno(EBUSY, true));
    const timespec pause{0, 1000000};
    ::nanosleep(&pause, nullptr);
  }
}

void RecordFile::Unlock() {
  struct flock l = {};
  l.l_type = F_UNLCK;
  l.l_whence = SEEK_SET;
  ::fcntl(fd_, F_OFD_SETLK, &l);
}

void RecordFile::UnlockHeld() { Unlock(); }

bool RecordFile::StillUnderName() const {
  FileIdentity now;
  return NativeFileIdentity(path_, now) && now == id_;
}

bool RecordFile::HoldWrites() {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  if (holds_ == 0 && writable_)
    if (const int io = UnsharedWrite()) return Fail(io);
  if (holds_ > 0 || !writable_) {
    ++holds_;
    return true;
  }
  // A table of an operation over several files is the operation's from its first hold to
  // the operation's end: what it writes goes back with the rest.
  if (shareWrites_ && operation::Active() && !operation::Joining()) {
    if (const int io = operation::Failed()) return Fail(io);
    if (!HeldHere(id_))
      if (const int io = operation::Join(path_, id_)) return Fail(io);
  }
  if (OwnHold* h = HeldHere(id_)) {
    ++h->count;
  } else {
    // A read of this process's own is no one else's: its lock gives way until this ends;
    // so do the locks its writes kept.
    LetKeptWriteLocksGo(id_);
    SetOwnReadsAside(id_);
    if (!LockTurn(F_WRLCK, F_WRLCK)) {
      TakeOwnReadsAgain(id_);
      return false;
    }
    // Held, but perhaps only after another put a new file in its place.
    if (mark_.Moved() && !StillUnderName()) {
      Unlock();
      TakeOwnReadsAgain(id_);
      return Fail(kIoFileReplaced);
    }
    // What a killed writer left half done goes back before this holder reads or writes; a
    // pipe or anything else where its journal would go is refused now, not met half way, and
    // so is a file of an operation over several files that cannot go back whole yet.
    std::string taken;
    if (const int refused = RestoreUnderHold(fd_, path_, taken)) {
      Unlock();
      TakeOwnReadsAgain(id_);
      const int io = IoResultOfErrno(refused, true);
      NoteFileInTheWay(taken);
      return Fail(io);
    }
    OwnHolds().push_back(OwnHold{id_, 1, this, -1, 0, {}, 0});
  }
  ++holds_;
  return true;
}

void RecordFile::ReleaseWrites() {
  if (holds_ <= 0 || --holds_ > 0 || !writable_) return;
  DropOwnHolds(id_, 1, this, true);
}

void RecordFile::DropHolds() {
  if (holds_ > 0 && writable_) DropOwnHolds(id_, 1, this, false);
  holds_ = 0;
  if (reads_ > 0) {
    reads_ = 1;
    ReleaseReads();
  }
}

bool RecordFile::HoldReads() {
  if (fd_ < 0) return Fail(kIoFileNotOpen);
  // Inside a hold of this process nothing else changes the file.
  if (reads_ > 0 || holds_ > 0 || HeldHere(id_)) {
    ++reads_;
    return true;
  }
  // A read of this process's already in: a hold waiting for it has the turn, and this
  // must not wait behind that hold, which waits for the first read.
  bool ownRead = false;
  for (const OwnReader& r : OwnReaders()) ownRead = ownRead || r.id == id_;
  // The hold's lock takes the place of one a write kept (one lock a handle), and a journal
  // is put back only once no write lock stands.
  LetKeptWriteLocksGo(id_);
  for (int tries = 0;; ++tries) {
    // A writer killed in the middle left a journal: its old bytes go back before the read,
    // and rows that cannot be put back are not read.
    std::string journal;
    if (const int err = SettleRewrite(path_, journal)) {
      const int io = IoResultOfErrno(err, false);
      NoteFileInTheWay(journal);
      return Fail(io);
    }
    if (!(ownRead ? Lock(F_RDLCK) : LockTurn(F_RDLCK, F_RDLCK))) return false;
    if (tries >= 2 || !JournalLeftFor(path_)) break;
    Unlock();
  }
  readLocked_ = true;
  OwnReaders().push_back(OwnReader{id_, this});
  ++reads_;
  return true;
}

void RecordFile::ReleaseReads() {
  if (reads_ <= 0 || --reads_ > 0) return;
  auto& readers = OwnReaders();
  for (auto it = readers.begin(); it != readers.end(); ++it) {
    if (it->handle != this) continue;
    readers.erase(it);
    if (readLocked_ && fd_ >= 0) Unlock();
    break;
  }
  readLocked_ = false;
}

void RecordFile::SetReadLockAside() {
  if (!readLocked_ || fd_ < 0) return;
  Unlock();
  readLocked_ = false;
}

void RecordFile::TakeReadLockAgain() {
  if (readLocked_ || reads_ <= 0 || fd_ < 0) return;
  // This process's own operation ended; another's may come in before, which a reader of
  // this process that let it in took on itself.
  readLocked_ = LockTurn(F_RDLCK, F_RDLCK);
  io_ = 0;
}

bool RecordFile::HoldForWrite(bool& locked) {
  locked = false;
  if (!shareWrites_ || holds_ > 0 || HeldHere(id_) || readLocked_) return true;
  // The lock a write before kept, else one taken now: waited for without KeptLock, which
  // the thread that lets kept locks go needs meanwhile.
  KeptLock().lock();
  if (KeptWriteLock* kept = KeptOf(this)) {
    kept->used = true;
  } else {
    KeptLock().unlock();
    if (!Lock(F_RDLCK)) return false;
    KeptLock().lock();
    Kept().push_back(KeptWriteLock{this, fd_, id_, mark_.Page()});
    // Its thread is to hear who waits for this file, and to look at the lock once it lies idle.
    WakeLetter();
  }
  // A write that waited for another's hold may find a new file in its file's place.
  if (mark_.Moved() && !StillUnderName()) {
    Unlock();
    ForgetKept(this);
    KeptLock().unlock();
    return Fail(kIoFileReplaced);
  }
  return locked = true;
}

void RecordFile::EndWrite(bool locked) {
  if (!locked) return;
  // Kept for the next write, unless another waits for the file or nothing would let it go.
  if (Waited(mark_.Page()) || !LetterRuns()) {
    Unlock();
    ForgetKept(this);
  }
  KeptLock().unlock();
}

bool RecordFile::HeldInProcess() const { return holds_ > 0 || HeldHere(id_); }

void RecordFile::FailHeldOperation(int io) {
  OwnHold* h = HeldHere(id_);
  if (!h || h->failed != 0) return;
  // Part of an operation over several files: all of them go back.
  if (operation::Active()) {
    const int err = IoResultErrno(io);
    operation::Fail(io);
    MovedByWrite();
    if (err != 0) IoResultOfErrno(err, true);
    return;
  }
  h->failed = io;
  if (h->journal < 0) return;
  // The bytes the operation overwrote go back now, before its failure is told; a journal
  // that cannot be put back whole stays for the next opener.
  EndJournalKeeping(*h);
  const int err = IoResultErrno(io);
  std::string inTheWay;
  RestoreUnderHold(fd_, path_, inTheWay);
  MovedByWrite();
  // The reason told is the failed write's, not whatever putting back met.
  if (err != 0) IoResultOfErrno(err, true);
}

int RecordFile::RewriteInPlace(const char* p, size_t bytes, int64_t at) {
  if (!HoldWrites()) return io_;
  OwnHold* h = HeldHere(id_);
  if (h && h->failed != 0) {
    const int io = h->failed;
    ReleaseWrites();
    return io;
  }
  struct stat st;
  int io = ::fstat(fd_, &st) == 0 ? kIoOk : IoResultOfErrno(errno, true);
  // Rows added past the end note only the size they grow from: an operation put back takes
  // them away too, and so does the opener of a row whose write was cut between its pages.
  const bool inside = io == kIoOk && h;
  if (inside) {
    if (h->journal < 0) io = OpenHeldJournal(*h, fd_, path_);
    const int64_t from = std::min<int64_t>(at, st.st_size);
    if (io == kIoOk)
      io = AppendJournalEntry(h->journal, h->journalEnd, fd_, from,
                              std::min<int64_t>(static_cast<int64_t>(bytes), st.st_size - from), st.st_size);
    // Holders look at the file from here on: killed in the middle, it is put back.
    if (io == kIoOk) MovedByWrite();
  }
  if (io == kIoOk) {
    NoteChange();
    io = WriteThroughSystem(p, bytes, at);
  }
  // A failed write, or a journal that could not be written, puts back everything written
  // under the hold: the file is as it was before the operation began.
  if (inside && io != kIoOk) FailHeldOperation(io);
  ReleaseWrites();
  return io;
}

void PutHeldFileBack(const FileIdentity& id, int fd, const std::string& nativePath, int io) {
  OwnHold* h = HeldHere(id);
  if (h) {
    if (h->failed == 0) h->failed = io;
    EndJournalKeeping(*h);
  }
  std::string inTheWay;
  PutJournalBack(fd, nativePath, JournalUse::Member, inTheWay);
  MoveFileMark(id);
}

void EndHeldJournal(const FileIdentity& id) {
  if (OwnHold* h = HeldHere(id)) EndJournal(*h);
}

int RecordFile::JournalCut(int64_t size) {
  OwnHold* h = shareWrites_ ? HeldHere(id_) : nullptr;
  if (h && h->failed != 0) return h->failed;
  struct stat st;
  if (!h || ::fstat(fd_, &st) != 0 || size >= st.st_size) return kIoOk;
  // A cut that is an operation's first change of the file goes back with the operation.
  if (h->journal < 0 && operation::Active())
    if (const int io = OpenHeldJournal(*h, fd_, path_)) {
      FailHeldOperation(io);
      return io;
    }
  if (h->journal < 0) return kIoOk;
  const int io = AppendJournalEntry(h->journal, h->journalEnd, fd_, size, st.st_size - size, st.st_size);
  if (io != kIoOk) FailHeldOperation(io);
  return io;
}

}  // namespace platform
