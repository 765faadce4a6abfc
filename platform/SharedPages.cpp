// The pages programs share for a file (SharedPages.h).
#include "platform/SharedPages.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr uint64_t kWordEndBits = (uint64_t{1} << 48) - 1;
// Pages no handle of this process uses any more stay mapped for a while: a program that
// opens and closes its tables again and again (each run of a program its bases) does not
// make their pages anew each time. Each keeps a file of the process open: an eighth of
// them at most.
size_t IdlePagesKept() {
  static const size_t kept = [] {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return size_t{1024};
    return std::clamp<size_t>(static_cast<size_t>(files.rlim_cur) / 8, 16, 1024);
  }();
  return kept;
}

// A folder of the machine that every user may make files in and none may take away
// another's (root's, sticky): the pages' place. /dev/shm keeps them in memory.
bool MachineFolder(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX) &&
         (st.st_mode & 0777) == 0777;
}

std::map<std::pair<uint64_t, uint64_t>, SharedPage*>& Pages();

std::mutex& PagesLock() {
  static std::mutex& m = *[] {
    auto* made = new std::mutex;
    // A child of fork shares its parent's locks of the pages (one open file description):
    // it must not take for unused a page its parent uses.
    ::pthread_atfork([] { PagesLock().lock(); }, [] { PagesLock().unlock(); },
                     [] {
                       for (auto& [key, p] : Pages()) p->inherited = true;
                       PagesLock().unlock();
                     });
    return made;
  }();
  return m;
}
// Never destroyed: a program may end while handles still use their pages.
std::map<std::pair<uint64_t, uint64_t>, SharedPage*>& Pages() {
  static auto& pages = *new std::map<std::pair<uint64_t, uint64_t>, SharedPage*>;
  return pages;
}
uint64_t gIdleTurn = 0;

std::string PagePath(const FileIdentity& id) {
  const std::string prefix = SharedPagePrefix();
  return prefix.empty() ? prefix : prefix + std::to_string(id.device) + "-" + std::to_string(id.inode);
}

bool InGroup(uid_t uid, gid_t gid) {
  if (uid == ::geteuid()) {
    if (gid == ::getegid()) return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
  }
  const passwd* pw = ::getpwuid(uid);
  if (!pw) return false;
  if (pw->pw_gid == gid) return true;
  gid_t groups[256];
  int n = 256;
  if (::getgrouplist(pw->pw_name, pw->pw_gid, groups, &n) < 0) return false;
  return std::find(groups, groups + n, gid) != groups + n;
}

// Whether this process may write a file of `owner`.
bool MayWriteFile(const FileOwner& owner) {
  const uid_t me = ::geteuid();
  if (me == 0) return true;
  if (owner.uid == me) return (owner.mode & 0200) != 0;
  if (InGroup(me, owner.gid)) return (owner.mode & 020) != 0;
  return (owner.mode & 02) != 0;
}

// A page found standing is taken only when who made it may write the file and it lets no
// one else write it: else another user could make a holder miss a change.
bool PageTrusted(const struct stat& page, const FileOwner* owner) {
  if (!S_ISREG(page.st_mode) || page.st_nlink != 1) return false;
  if (page.st_uid == ::geteuid() || page.st_uid == 0) return !owner || (page.st_mode & 0222 & ~owner->mode & ~0200u) == 0;
  if (!owner) return false;
  if ((page.st_mode & 0222 & ~owner->mode) != 0) return false;
  if (page.st_uid == owner->uid) return true;
  return (owner->mode & 020) && page.st_gid == owner->gid && InGroup(page.st_uid, page.st_gid);
}

bool SamePlace(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LockPage(int fd, short kind, bool wait) {
  struct flock l = {};
  l.l_type = kind;
  l.l_whence = SEEK_SET;
  l.l_len = 1;
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// The journal a page notes still lies where it says: the page stays for an opener of
// another name of the file.
bool NotesJournal(const char* page) {
  char note[kSharedPageBytes - kJournalNoteAt];
  std::memcpy(note, page + kJournalNoteAt, sizeof note);
  note[sizeof note - 1] = 0;
  struct stat st;
  return note[0] == '/' && ::lstat(note, &st) == 0;
}

// Takes away a page no process uses (none has it locked) that notes no journal.
void TakeAwayUnused(int fd, const std::string& path, const char* page) {
  if (!LockPage(fd, F_WRLCK, false)) return;
  bool notes = false;
  if (page) {
    notes = NotesJournal(page);
  } else {
    char head[kSharedPageBytes];
    notes = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) && NotesJournal(head);
  }
  if (!notes && SamePlace(fd, path)) ::unlink(path.c_str());
}

// Takes a page's room on the disk. A file-size limit is the person's bound on the files
// they write, not on the suite's own page: it is lifted to the hard limit for this one
// step alone, under the pages' lock.
int TakePageRoom(int fd) {
  rlimit limit{};
  const bool lifted = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
                      limit.rlim_cur < limit.rlim_max && [&] {
                        rlimit wide = limit;
                        wide.rlim_cur = limit.rlim_max;
                        return ::setrlimit(RLIMIT_FSIZE, &wide) == 0;
                      }();
  const int r = ::posix_fallocate(fd, 0, static_cast<off_t>(kSharedPageBytes));
  if (lifted) ::setrlimit(RLIMIT_FSIZE, &limit);
  return r;
}

// Opens the page of `id`, made when `make`; fills `p` (why, path, fd, at) and says whether it
// is shared.
bool OpenPage(SharedPage& p, const FileOwner* owner, bool make) {
  p.path = PagePath(p.id);
  if (p.path.empty()) {
    p.why = ENOENT;
    return false;
  }
  for (int tries = 0; tries < 8; ++tries) {
    bool made = false;
    int fd = ::open(p.path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    bool writable = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = ::open(p.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT && make) {
      fd = ::open(p.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      made = writable = fd >= 0;
    }
    if (fd < 0) {
      p.why = errno;
      return false;
    }
    if (made) {
      // As the file may be reached, and by its group where that may write it.
      ::fchmod(fd, static_cast<mode_t>((owner->mode & 0666) | 0600));
      if (owner->gid != ::getegid()) [[maybe_unused]] const int r = ::fchown(fd, static_cast<uid_t>(-1), owner->gid);
    }
    struct stat st;
    const bool seen = ::fstat(fd, &st) == 0;
    // One that leaves its page takes it away when no one uses it: a page found as it went
    // is opened again, made anew, never taken for one that cannot be trusted.
    if (seen && (st.st_nlink == 0 || !SamePlace(fd, p.path))) {
      ::close(fd);
      continue;
    }
    bool trusted = seen && PageTrusted(st, made ? nullptr : owner);
    // One of this user's left by a file gone since, whose number this file has now: when no
    // process uses it, it goes and this file's own is made; when a program still keeps it
    // (idle, for the file it knew), it is narrowed to this file's mode. Another user's
    // stays refused.
    if (!trusted && seen && !made && writable && make && st.st_uid == ::geteuid()) {
      TakeAwayUnused(fd, p.path, nullptr);
      if (!SamePlace(fd, p.path)) {
        ::close(fd);
        continue;
      }
      trusted = ::fchmod(fd, static_cast<mode_t>((owner->mode & 0666) | 0600)) == 0 && ::fstat(fd, &st) == 0 &&
                PageTrusted(st, owner);
    }
    if (!trusted) {
      p.why = EACCES;
      ::close(fd);
      return false;
    }
    // Its room taken on the disk first: a page of a file with holes that the disk has no
    // room for would end the program at its first touch.
    const int room = st.st_size < static_cast<off_t>(kSharedPageBytes) ? (writable ? TakePageRoom(fd) : EACCES) : 0;
    if (room != 0) {
      // Under a file-size limit below a page the limit is the cause, not the disk.
      p.why = room == EFBIG ? EFBIG : writable ? ENOSPC : EACCES;
      ::close(fd);
      return false;
    }
    // Used while the lock stands; one who finds none takes the page away, and one who
    // locked a page taken away meanwhile opens the new one.
    if (!LockPage(fd, F_RDLCK, true) || !SamePlace(fd, p.path)) {
      ::close(fd);
      continue;
    }
    void* map = ::mmap(nullptr, kSharedPageBytes, writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      p.why = errno;
      ::close(fd);
      return false;
    }
    p.at = static_cast<char*>(map);
    p.fd = fd;
    p.writable = writable;
    p.why = writable ? 0 : EACCES;
    return true;
  }
  p.why = EBUSY;
  return false;
}

void ClosePage(SharedPage* p) {
  if (p->shared) {
    if (!p->inherited) TakeAwayUnused(p->fd, p->path, p->at);
    ::munmap(p->at, kSharedPageBytes);
    ::close(p->fd);
  } else {
    std::free(p->at);
  }
  delete p;
}

// The pages killed programs left: once a process, its own that no one uses go.
void SweepLeftPages() {
  static bool swept = false;
  if (std::exchange(swept, true)) return;
  const std::string prefix = SharedPagePrefix();
  if (prefix.empty()) return;
  const size_t slash = prefix.rfind('/');
  const std::string folder = prefix.substr(0, slash), start = prefix.substr(slash + 1);
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (std::strncmp(e->d_name, start.c_str(), start.size()) == 0) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) TakeAwayUnused(fd, path, nullptr);
    ::close(fd);
  }
}

SharedPage* FindOrOpen(const FileIdentity& id, const FileOwner* owner, bool make) {
  const std::lock_guard<std::mutex> lock(PagesLock());
  auto& pages = Pages();
  const auto key = std::make_pair(id.device, id.inode);
  if (auto it = pages.find(key); it != pages.end()) {
    SharedPage* p = it->second;
    // A page of this process's own, made when none could be shared, is tried again by a
    // handle that may make one.
    if (p->shared || p->users > 0 || !make) {
      ++p->users;
      return p;
    }
    pages.erase(it);
    ClosePage(p);
  }
  SweepLeftPages();
  auto* p = new SharedPage;
  p->id = id;
  p->shared = OpenPage(*p, owner, make);
  if (!p->shared) {
    if (!make) {
      delete p;
      return nullptr;
    }
    p->at = static_cast<char*>(std::aligned_alloc(64, kSharedPageBytes));
    std::memset(p->at, 0, kSharedPageBytes);
    p->writable = true;
  }
  p->users = 1;
  pages.emplace(key, p);
  return p;
}

}  // namespace

std::string SharedPagePrefix() {
  static const std::string prefix = MachineFolder("/dev/shm") ? "/dev/shm/kvsuite-"
                                    : MachineFolder("/tmp")   ? "/tmp/kvsuite-"
                                                              : "";
  return prefix;
}

SharedPage* TakeSharedPage(const FileIdentity& id, const FileOwner* owner, bool make) {
  return FindOrOpen(id, owner, make && owner && MayWriteFile(*owner));
}

SharedPage* TakeStandingPage(const FileIdentity& id) { return FindOrOpen(id, nullptr, false); }

void LeaveSharedPage(SharedPage* page) {
  if (!page) return;
  const std::lock_guard<std::mutex> lock(PagesLock());
  if (--page->users > 0) return;
  auto& pages = Pages();
  if (!page->shared) {
    pages.erase(std::make_pair(page->id.device, page->id.inode));
    ClosePage(page);
    return;
  }
  page->idleTurn = ++gIdleTurn;
  size_t idle = 0;
  SharedPage* oldest = nullptr;
  for (const auto& [key, p] : pages) {
    if (p->users > 0) continue;
    ++idle;
    if (!oldest || p->idleTurn < oldest->idleTurn) oldest = p;
  }
  if (idle <= IdlePagesKept() || !oldest) return;
  pages.erase(std::make_pair(oldest->id.device, oldest->id.inode));
  ClosePage(oldest);
}

uint64_t MachineMs() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

bool WordHeard(uint64_t word) { return word != 0 && (word & kWordEndBits) > MachineMs(); }

void AddToWord(std::atomic_ref<uint64_t> word, uint64_t endMs) {
  for (uint64_t was = word.load(std::memory_order_acquire);;) {
    const uint64_t count = was >> 48;
    const uint64_t now = (std::min<uint64_t>(count + 1, 0xFFFF) << 48) | std::max(count ? was & kWordEndBits : 0, endMs);
    if (word.compare_exchange_weak(was, now, std::memory_order_acq_rel)) return;
  }
}

void TakeFromWord(std::atomic_ref<uint64_t> word) {
  // The last one out leaves the word as it was before any came.
  for (uint64_t was = word.load(std::memory_order_acquire); (was >> 48) != 0;) {
    const uint64_t count = (was >> 48) - 1;
    if (word.compare_exchange_weak(was, count ? (count << 48) | (was & kWordEndBits) : 0, std::memory_order_acq_rel)) return;
  }
}

void BeginSystemWrite(const SharedPage* page) {
  // Heard for a second at most: a writer killed inside its write holds no reader longer.
  if (page && page->writable) AddToWord(std::atomic_ref<uint64_t>(page->Words().writing), MachineMs() + 1000);
}

void EndSystemWrite(const SharedPage* page) {
  if (page && page->writable) TakeFromWord(std::atomic_ref<uint64_t>(page->Words().writing));
}

}  // namespace platform
