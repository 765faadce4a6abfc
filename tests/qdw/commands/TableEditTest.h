#pragma once
// Tables made from cells for the table operations, and a write limit that makes every
// file grow past a size fail.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/qdw/commands/BlockTableTest.h"

namespace qdwtest {

class TableEditTest : public BlockTableTest {
 protected:
  // Another table NAME from cells row by row.
  void Make(const std::string& name, const std::vector<int>& widths, const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::string> lines;
    for (const auto& row : rows) {
      std::string line;
      for (size_t c = 0; c < row.size(); ++c) {
        std::string cell = row[c];
        cell.resize(static_cast<size_t>(widths[c]), ' ');
        line += cell;
      }
      lines.push_back(line);
    }
    WriteTable(name, widths, lines);
  }

  // The right-trimmed cells of a column of table NAME, joined by "|".
  static std::string ColumnOf(const std::string& name, int c) {
    qdw::BaseFileObj t;
    qdw::OpenTableFile(t, name + ".BSF");
    std::string all;
    for (int r = 1; r <= t.rowCount; ++r)
      all += std::string(r > 1 ? "|" : "") + qdw::TrimBlanksSide(qdw::GetTableCell(t, r, c), 2);
    qdw::CloseTableFile(t);
    return all;
  }

  // Rows of the current table as their right-trimmed records, joined by "|".
  static std::string Rows() {
    std::string all;
    char record[qdw::kRecordBufferSize];
    for (int r = 1; r <= qdw::CurrentTable->rowCount; ++r) {
      qdw::ReadTableRecord(*qdw::CurrentTable, r, record);
      all += std::string(r > 1 ? "|" : "") +
             qdw::TrimBlanksSide(std::string(record, static_cast<size_t>(qdw::CurrentTable->format->recordSize)), 2);
    }
    return all;
  }

  int FileCount() const {
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
    return files;
  }

  // Runs `step` while no file may grow past `bytes`.
  template <class Step>
  static void WithFileLimit(rlim_t bytes, Step step) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    step();
    setrlimit(RLIMIT_FSIZE, &old);
  }
};

}  // namespace qdwtest
