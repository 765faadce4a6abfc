#pragma once
// What the system notes about the mapping that holds an address: the VmFlags of
// /proc/self/smaps ("rd wr mr mw me ac hg"; "hg" is memory advised to use large pages).
// Empty when no mapping holds it.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

inline std::string MappingFlagsOf(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long from = 0, to = 0;
    // A mapping's first line starts with its range, "from-to perms ...".
    if (std::sscanf(line.c_str(), "%llx-%llx ", &from, &to) == 2 && line.find('-') < line.find(' ')) {
      inside = from <= at && at < to;
      continue;
    }
    if (inside && line.rfind("VmFlags:", 0) == 0) return line.substr(8) + " ";
  }
  return {};
}

// Whether the system has large pages that memory can be advised to use.
inline bool LargePagesOffered() { return std::filesystem::exists("/sys/kernel/mm/transparent_hugepage/enabled"); }

}  // namespace testsupport
