#include "platform/Paths.h"
#include "platform/RecordFile.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Cp1251.h"

namespace platform {
namespace {

std::optional<std::string> gDriveRoot;
std::mutex gNamesFolderLock;
std::string gNamesFolder;  // native; empty: the process's current folder

std::string NamesFolder() {
  std::lock_guard<std::mutex> lock(gNamesFolderLock);
  return gNamesFolder;
}

unsigned char UpperCp1251(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || c >= 224) return static_cast<unsigned char>(c - 32);
  return c;
}

bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.empty() ? "." : p.c_str(), &st) == 0;
}

std::string Join(const std::string& base, const std::string& comp) {
  if (base.empty()) return comp;
  if (base.back() == '/') return base + comp;
  return base + "/" + comp;
}

unsigned char LowerCp1251(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 192 && c <= 223)) return static_cast<unsigned char>(c + 32);
  return c;
}

// The native name in lower case (cp1251 case map).
std::string LowerNative(const std::string& utf8) {
  std::string l = Utf8ToCp1251(utf8);
  for (char& c : l) c = static_cast<char>(LowerCp1251(static_cast<unsigned char>(c)));
  return Cp1251ToUtf8(l);
}

std::string UpperName(std::string_view cp1251) {
  std::string u(cp1251);
  for (char& c : u) c = static_cast<char>(UpperCp1251(static_cast<unsigned char>(c)));
  return u;
}

// A folder's names by their upper-cased form. Programs look the same missing names up
// again and again (every command line's first word is tried as a file), so a listing is
// kept while the folder stays unchanged: same device, inode and modification time, and
// that time at least two seconds older than the listing, so that no change can have
// happened within the clock tick the listing saw.
struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  std::unordered_map<std::string, std::string> byUpper;  // the alphabetically first name
};
constexpr size_t kListingCacheSize = 64;
std::mutex gListingsLock;
std::unordered_map<std::string, Listing> gListings;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The entry of `dir` whose name equals `comp` ignoring case; the alphabetically first
// when several do, so the choice does not depend on the order of the directory.
// `known` is the folder's stat when the caller has just made it.
std::optional<std::string> FindIgnoringCase(const std::string& dir, const std::string& comp,
                                            const struct stat* known = nullptr) {
  const std::string folder = dir.empty() ? "." : dir;
  const std::string want = UpperName(Utf8ToCp1251(comp));
  struct stat st;
  if (known) st = *known;
  else if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
  {
    std::lock_guard<std::mutex> lock(gListingsLock);
    auto it = gListings.find(folder);
    if (it != gListings.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
        SameTime(it->second.mtime, st.st_mtim)) {
      auto hit = it->second.byUpper.find(want);
      if (hit == it->second.byUpper.end()) return std::nullopt;
      return hit->second;
    }
  }
  DIR* d = ::opendir(folder.c_str());
  if (!d) return std::nullopt;
  Listing listing;
  listing.dev = st.st_dev;
  listing.ino = st.st_ino;
  listing.mtime = st.st_mtim;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    auto [slot, added] = listing.byUpper.try_emplace(UpperName(Utf8ToCp1251(n)), n);
    if (!added && n < slot->second) slot->second = std::string(n);
  }
  ::closedir(d);
  std::optional<std::string> found;
  if (auto hit = listing.byUpper.find(want); hit != listing.byUpper.end()) found = hit->second;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - st.st_mtim.tv_sec >= 2) {
    std::lock_guard<std::mutex> lock(gListingsLock);
    if (gListings.size() >= kListingCacheSize) gListings.clear();
    gListings[folder] = std::move(listing);
  }
  return found;
}

// Folders already resolved, by the name as given (native form, components joined).
// Every file of a folder such as the program folder is named through its upper-cased
// path, whose walk costs two lookups per component; a kept folder costs one stat, whose
// device and inode also catch a folder renamed, removed or replaced on the way since, or
// a relative name now read from another working folder. A folder of another case made
// later beside the found one is not seen while the entry lasts; with case-blind names
// such twins are not expected.
struct ResolvedFolder {
  std::string native;
  bool asGiven = false;
  dev_t dev = 0;
  ino_t ino = 0;
};
constexpr size_t kFolderCacheSize = 64;
std::mutex gFoldersLock;
std::unordered_map<std::string, ResolvedFolder> gFolders;

std::optional<ResolvedFolder> KeptFolder(const std::string& given, struct stat& st) {
  ResolvedFolder f;
  {
    std::lock_guard<std::mutex> lock(gFoldersLock);
    auto it = gFolders.find(given);
    if (it == gFolders.end()) return std::nullopt;
    f = it->second;
  }
  if (::stat(f.native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != f.dev || st.st_ino != f.ino) {
    std::lock_guard<std::mutex> lock(gFoldersLock);
    gFolders.erase(given);
    return std::nullopt;
  }
  return f;
}

void KeepFolder(const std::string& given, const std::string& native, bool asGiven) {
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  std::lock_guard<std::mutex> lock(gFoldersLock);
  if (gFolders.size() >= kFolderCacheSize) gFolders.clear();
  gFolders[given] = ResolvedFolder{native, asGiven, st.st_dev, st.st_ino};
}

struct Split {
  std::string base;  // "", "/" or the drive folder
  bool rooted = false;
  std::vector<std::string> comps;
};

Split SplitName(std::string_view name) {
  std::string s = Cp1251ToUtf8(name);
  std::replace(s.begin(), s.end(), '\\', '/');
  Split r;
  size_t start = 0;
  if (s.size() >= 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'))) {
    r.base = DriveRoot() + "/" + static_cast<char>(s[0] | 0x20);
    r.rooted = true;
    start = 2;
  } else if (!s.empty() && s[0] == '/') {
    r.base = "/";
    r.rooted = true;
  } else {
    r.base = NamesFolder();
  }
  size_t i = start;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    std::string comp = s.substr(i, j - i);
    if (comp.empty() || comp == ".") {
    } else if (comp == "..") {
      if (!r.comps.empty() && r.comps.back() != "..")
        r.comps.pop_back();
      else if (!r.rooted)
        r.comps.push_back(comp);
    } else {
      r.comps.push_back(std::move(comp));
    }
    i = j + 1;
  }
  return r;
}

}  // namespace

std::string DriveRoot() {
  if (gDriveRoot) return *gDriveRoot;
  if (const char* e = std::getenv("KVSUITE_DRIVES"); e && *e) return e;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/kvsuite/drives";
  const char* h = std::getenv("HOME");
  return std::string(h && *h ? h : "/tmp") + "/.local/share/kvsuite/drives";
}

void SetDriveRoot(std::string nativeFolder) { gDriveRoot = std::move(nativeFolder); }

namespace {

// `complete` tells whether every component was found.
std::string Resolve(std::string_view name, bool& complete) {
  complete = true;
  // The system reads a name up to its first NUL: a name that goes on past one would
  // reach a file other than the one every later step (a journal's name, a check of what
  // exists) takes it for. It ends there for all of them alike.
  name = name.substr(0, name.find('\0'));
  Split sp = SplitName(name);
  std::string path = sp.base;
  for (const auto& c : sp.comps) path = Join(path, c);
  if (path.empty()) return ".";
  if (Exists(path)) return path;
  complete = false;

  path = sp.base;
  bool lookup = true, asGiven = true;
  size_t i = 0;
  const size_t last = sp.comps.empty() ? 0 : sp.comps.size() - 1;
  std::string folderGiven;
  struct stat folderStat;
  bool folderStatKnown = false;
  if (last > 0) {
    folderGiven = sp.base;
    for (size_t k = 0; k < last; ++k) folderGiven = Join(folderGiven, sp.comps[k]);
    if (auto kept = KeptFolder(folderGiven, folderStat)) {
      path = std::move(kept->native);
      asGiven = kept->asGiven;
      folderStatKnown = true;
      i = last;
    }
  }
  for (; i < sp.comps.size(); ++i) {
    const std::string& c = sp.comps[i];
    if (i == last && lookup && !folderGiven.empty() && !folderStatKnown) KeepFolder(folderGiven, path, asGiven);
    if (lookup && c != "..") {
      std::string exact = Join(path, c);
      // The whole name as given is already known to be missing.
      const bool knownMissing = asGiven && i == last;
      if (!knownMissing && Exists(exact)) {
        path = exact;
        continue;
      }
      // Folders here are mostly named in lower case: an upper-cased name finds them
      // without listing their parent, which in a folder such as /tmp is long and changes
      // too often for its listing to be kept.
      if (std::string lower = LowerNative(c); lower != c && Exists(Join(path, lower))) {
        path = Join(path, lower);
        asGiven = false;
        continue;
      }
      if (auto found = FindIgnoringCase(path, c, i == last && folderStatKnown ? &folderStat : nullptr)) {
        path = Join(path, *found);
        asGiven = false;
        continue;
      }
      lookup = false;
    }
    path = Join(path, c);
  }
  complete = lookup;
  return path;
}

}  // namespace

std::string ResolvePath(std::string_view name) {
  bool found = false;
  return Resolve(name, found);
}

std::string NativeToSuiteName(std::string_view nativePath) { return Utf8ToCp1251(nativePath); }

std::string OnDiskName(std::string_view name) {
  if (name.empty()) return {};
  std::string native = ResolvePath(name);
  // A relative name stays relative to the working folder it was taken from.
  const std::string base = NamesFolder();
  const bool rooted = (name.size() >= 2 && name[1] == ':') || name[0] == '/' || name[0] == '\\';
  if (!rooted && !base.empty()) {
    const std::string prefix = base.back() == '/' ? base : base + "/";
    if (native.compare(0, prefix.size(), prefix) == 0) native.erase(0, prefix.size());
  }
  return NativeToSuiteName(native);
}

bool FileExists(std::string_view name) {
  NoteOutsideLook();
  bool found = false;
  const std::string path = Resolve(name, found);
  struct stat st;
  return found && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileModifiedTime(std::string_view name) {
  NoteOutsideLook();
  const std::string path = ResolvePath(name);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool FolderExists(std::string_view name) {
  NoteOutsideLook();
  bool found = false;
  const std::string path = Resolve(name, found);
  struct stat st;
  return found && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RemovalMismatch(std::string_view name, bool folder) {
  bool found = false;
  const std::string path = Resolve(name, found);
  struct stat st;
  if (!found || ::lstat(path.c_str(), &st) != 0) return ENOENT;
  if (S_ISDIR(st.st_mode)) return folder ? 0 : EISDIR;
  return folder ? ENOTDIR : 0;
}

bool CreateFolder(std::string_view name) {
  const std::string p = ResolvePath(name);
  for (size_t i = 1; i <= p.size(); ++i) {
    if (i == p.size() || p[i] == '/') {
      const std::string part = p.substr(0, i);
      if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
  }
  struct stat st;
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (!::getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
  return {};
}

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  const std::string exe(buf.data(), static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : exe.substr(0, slash);
}

namespace {
std::atomic<uint64_t> gFolderChanges{0};
}  // namespace

uint64_t FolderChanges() { return gFolderChanges.load(std::memory_order_relaxed); }

bool SetCurrentFolder(std::string_view name) {
  gFolderChanges.fetch_add(1, std::memory_order_relaxed);
  return ::chdir(ResolvePath(name).c_str()) == 0;
}

void SetWorkingFolderForNames(std::string nativeFolder) {
  gFolderChanges.fetch_add(1, std::memory_order_relaxed);
  while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.pop_back();
  std::lock_guard<std::mutex> lock(gNamesFolderLock);
  gNamesFolder = std::move(nativeFolder);
}

std::string WorkingFolderForNames() {
  std::string folder = NamesFolder();
  return folder.empty() ? CurrentFolder() : folder;
}

std::string SafeChildPath(std::string_view nativeFolder, std::string_view relative) {
  std::string s = Cp1251ToUtf8(relative);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (s.empty() || s[0] == '/' || (s.size() >= 2 && s[1] == ':') || s.find('\0') != std::string::npos) return {};
  std::string out(nativeFolder);
  size_t i = 0;
  bool any = false;
  while (i <= s.size()) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    const std::string comp = s.substr(i, j - i);
    if (comp == "..") return {};
    if (!comp.empty() && comp != ".") {
      out = Join(out, comp);
      any = true;
    }
    i = j + 1;
  }
  return any ? out : std::string{};
}

}  // namespace platform
