/*
 * Makes writes fail for tests in two ways: a real tmpfs that can be filled or remounted read-only,
 * and replacements for the C library's write calls that refuse chosen ones. The replacements take
 * the place of the library's functions for the program, ask one shared counter whether the call is
 * to fail, and otherwise forward it. The counter is armed and reset by FailFileWrites and ignored
 * after StopFailingWrites.
 */
#include "tests/qdw/commands/FailingDisks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qdwtest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFiller = ".filler";

long gSeen = 0, gFirst = 0, gCount = 0;
bool gArmed = false;

bool FailThisWrite(int fd) {
  // Calls made while disarmed, or on descriptors 0 to 2, are not counted, so test output neither
  // fails nor shifts the numbering.
  if (!gArmed || fd <= 2) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const long n = ++gSeen;
  // With gFirst 3 and gCount 2, writes 3 and 4 fail and write 5 passes. Subtracting avoids the
  // overflow that gFirst + gCount could meet with a huge count.
  return n >= gFirst && n - gFirst < gCount;
}

}  // namespace

ScratchDisk::~ScratchDisk() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

bool ScratchDisk::Mount(const std::string& folder, size_t bytes) {
  // Mounts stay in this process: a namespace of its own whose mounts never propagate.
  static const bool own =
      ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  // The static result is settled once per process, so after a first refusal each later Mount
  // returns false too.
  if (!own) return false;
  fs::create_directories(folder);
  folder_ = folder;
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  return mounted_;
}

void ScratchDisk::Fill() {
  const int fd = ::open((folder_ + "/" + kFiller).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  // A whole block may no longer fit where single bytes still do, so these use up the rest.
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

void ScratchDisk::Unfill() { ::unlink((folder_ + "/" + kFiller).c_str()); }

// The kernel refuses this remount while a file there is open for writing.
bool ScratchDisk::ReadOnly() {
  return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

bool ScratchDisk::Writable() { return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT, nullptr) == 0; }

std::map<std::string, std::string> ScratchDisk::Files() const {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder_)) {
    const std::string name = e.path().filename().string();
    if (name == kFiller) continue;
    std::ifstream in(e.path(), std::ios::binary);
    files[name] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

void ScratchDisk::PutBack(const std::map<std::string, std::string>& files) const {
  // Removal comes first: the filler is never in a map from Files, so it goes here and frees room
  // for the rewriting below.
  for (const auto& e : fs::directory_iterator(folder_))
    if (!files.count(e.path().filename().string())) fs::remove(e.path());
  for (const auto& [name, bytes] : files) std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
}

void FailFileWrites(long first, long count) {
  gSeen = 0, gFirst = first, gCount = count;
  gArmed = true;
}

void StopFailingWrites() { gArmed = false; }

}  // namespace qdwtest

// The process's own write and pwrite, passing every call on unless it is to fail.
extern "C" ssize_t write(int fd, const void* buffer, size_t n) {
  using Write = ssize_t (*)(int, const void*, size_t);
  // RTLD_NEXT finds the definition after this one; calling write by name would recurse.
  static const auto next = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
  if (qdwtest::FailThisWrite(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, buffer, n);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
  using PWrite = ssize_t (*)(int, const void*, size_t, off_t);
  static const auto next = reinterpret_cast<PWrite>(::dlsym(RTLD_NEXT, "pwrite"));
  if (qdwtest::FailThisWrite(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return next(fd, buffer, n, offset);
}

// A copy the kernel makes writes to its target as well.
extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t n, unsigned flags) {
  using Copy = ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned);
  static const auto next = reinterpret_cast<Copy>(::dlsym(RTLD_NEXT, "copy_file_range"));
  if (qdwtest::FailThisWrite(out)) {
    errno = ENOSPC;
    return -1;
  }
  return next(in, inOffset, out, outOffset, n, flags);
}
