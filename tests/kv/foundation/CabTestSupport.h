#pragma once
// The cabinet tests' helpers: a quiet shell, and cabinets written by libgcab directly, with
// member names our own writer never makes.
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// Runs a command line with its output thrown away; its exit status.
inline int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

void WriteRawCabinet(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
                     bool compress);

}  // namespace kvtest
