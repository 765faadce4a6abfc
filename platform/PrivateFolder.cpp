#include "platform/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"

namespace platform {
namespace {

// A folder (not a link to one) of this user that no one else may enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string FolderFromEnv(const char* name) {
  const char* v = std::getenv(name);
  return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string OwnCacheFolder() {
  std::string base = FolderFromEnv("XDG_CACHE_HOME");
  if (base.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return {};
    base = home + "/.cache";
    ::mkdir(base.c_str(), 0700);
  }
  const std::string folder = base + "/kvsuite-link";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st;
  // Our own folder with too wide a mode is narrowed; anybody else's is never used.
  if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
    ::chmod(folder.c_str(), 0700);
  return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

std::string LocalLinkFolder() {
  if (const std::string runtime = FolderFromEnv("XDG_RUNTIME_DIR"); !runtime.empty() && IsPrivateFolder(runtime))
    return runtime;
  return OwnCacheFolder();
}

}  // namespace platform
