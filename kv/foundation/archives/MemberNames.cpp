#include "kv/foundation/archives/MemberNames.h"

#include <sys/stat.h>

#include "platform/Paths.h"

namespace kv {

bool HasControlCharacters(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

bool PassesThroughLink(std::string_view nativeFolder, std::string_view nativePath) {
  // Each folder between the target folder (for a relative path, the working folder) and
  // the member; the member's own place is replaced by a rename, never written through.
  while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.remove_suffix(1);
  size_t from = 0;
  if (!nativeFolder.empty() && nativePath.size() > nativeFolder.size() &&
      nativePath.compare(0, nativeFolder.size(), nativeFolder) == 0 && nativePath[nativeFolder.size()] == '/')
    from = nativeFolder.size() + 1;
  else if (!nativePath.empty() && nativePath[0] == '/')
    return false;  // not below the folder at all: not a member's path
  for (size_t slash = nativePath.find('/', from); slash != std::string_view::npos;
       slash = nativePath.find('/', slash + 1)) {
    struct stat st;
    const std::string folder(nativePath.substr(0, slash));
    if (::lstat(folder.c_str(), &st) != 0) return false;  // made fresh from here on
    if (S_ISLNK(st.st_mode)) return true;
  }
  return false;
}

std::string SafeMemberPath(std::string_view nativeFolder, std::string_view name) {
  if (HasControlCharacters(name)) return {};
  std::string path = platform::SafeChildPath(nativeFolder, name);
  if (PassesThroughLink(nativeFolder, path)) return {};
  return path;
}

}  // namespace kv
