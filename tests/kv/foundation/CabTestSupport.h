#pragma once
// Cabinets written by libgcab directly, with member names our own writer never makes.
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

void WriteRawCabinet(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
                     bool compress);

}  // namespace kvtest
