#pragma once
// A base of many rows written straight to its files: row r holds r in its first column.
#include <cstdio>
#include <fstream>
#include <string>

namespace kvtest {

inline void WriteNumberedBase(const std::string& path, int rows) {
  std::ofstream(path + ".FMT") << "8\r\n4\r\n";
  std::ofstream out(path + ".BSF", std::ios::binary);
  std::string block(12, ' ');
  char record[32];
  for (int r = 1; r <= rows; ++r) {
    std::snprintf(record, sizeof record, "%-8d%-4d", r, r % 10000);
    block.append(record, 12);
    if (block.size() > (1u << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
}

}  // namespace kvtest
