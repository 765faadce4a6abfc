#pragma once
// Names read from archives (cabinets, bags) are untrusted. A name is taken only when it
// stays inside the folder it is unpacked to, also on disk (no link among the folders
// below it leads elsewhere), and holds no control characters (a zero byte would cut the
// name short on its way to the file system).
#include <string>
#include <string_view>

namespace kv {

bool HasControlCharacters(std::string_view name);
// True when a folder of `nativePath` below `nativeFolder` (of a relative path: any of
// its folders) is a link.
bool PassesThroughLink(std::string_view nativeFolder, std::string_view nativePath);
// Native path of `name` inside `nativeFolder`, or empty when the name is refused.
std::string SafeMemberPath(std::string_view nativeFolder, std::string_view name);

}  // namespace kv
