#include "kv/foundation/archives/MemberNames.h"

#include "platform/Paths.h"

namespace kv {

bool HasControlCharacters(std::string_view name) {
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

std::string SafeMemberPath(std::string_view nativeFolder, std::string_view name) {
  if (HasControlCharacters(name)) return {};
  return platform::SafeChildPath(nativeFolder, name);
}

}  // namespace kv
