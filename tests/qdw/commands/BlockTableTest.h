#pragma once
// The command machine with a table B made current from cells given row by row.
#include <string>
#include <vector>

#include "qdw/foundation/core/TextRoutines.h"
#include "tests/qdw/commands/CommandMachineFixture.h"

namespace qdwtest {

class BlockTableTest : public CommandMachineTest {
 protected:
  void Open(const std::vector<int>& widths, const std::vector<std::vector<std::string>>& rows) {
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
    WriteTable("B", widths, lines);
    ASSERT_EQ(Run("OPEN B"), "");
  }

  // The right-trimmed cells of a column, joined by "|".
  static std::string Column(int c) {
    std::string all;
    for (int r = 1; r <= qdw::CurrentTable->rowCount; ++r)
      all += std::string(r > 1 ? "|" : "") + qdw::TrimBlanksSide(qdw::GetTableCell(*qdw::CurrentTable, r, c), 2);
    return all;
  }

  static std::string Cell(int r, int c) { return qdw::GetTableCell(*qdw::CurrentTable, r, c); }

  // Rows beyond the end of the file: every walk over them fails to read.
  static void PretendMissingRows(int n) { qdw::CurrentTable->rowCount += n; }

  std::string FileBytes() const { return dir.read("B.BSF"); }
};

}  // namespace qdwtest
