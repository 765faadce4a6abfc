#pragma once
// Searching the current table: cell by cell for a text, forward or backward from the
// cursor, stopping at the first hit, counting hits or handing each to a replace hook;
// and the narrower searches of a column, of whole records and of a sorted column.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

// Called per hit in search modes 3 and 4; setting `mode` to 0 ends the search.
using ReplaceHook = void (*)(int32_t& mode, int32_t position, int32_t length, int32_t column, int32_t row);

// What lives from one search to the next besides the options of SetSearchOptions.
struct SearchState {
  int32_t mode = 1;  // 1 first hit, 2 count, 3 and 4 replace
  std::string replacement;
  ReplaceHook hook = nullptr;
  int32_t foundRow = 0, foundColumn = 0;
};
extern SearchState TableSearchState;

// 1 when the search stopped on a hit or counted at least one.
int SearchTable(std::string_view text, int scope, int columnMode, int caseOption, int direction, int start);
int SearchTableForward(std::string_view text, int32_t& row, int32_t& column, int32_t firstRow, int32_t lastRow,
                       int32_t firstColumn, int32_t lastColumn);
int SearchTableBackward(std::string_view text, int32_t& row, int32_t& column, int32_t firstRow, int32_t lastRow,
                        int32_t firstColumn, int32_t lastColumn);
// The default replace hook: the search text at the position becomes the replacement.
void ReplaceInCell(int32_t& mode, int32_t position, int32_t length, int32_t column, int32_t row);
// A replacement that makes a cell's text longer than its column is not cut into it: the
// cell keeps what it had, and the cells so kept are counted, the first named with the text
// it would have held, for the replace command to say once its walk is done.
struct KeptReplacements {
  int64_t count = 0;
  std::string first;  // "T.BSF(3, 2) = text"
};
KeptReplacements TakeKeptReplacements();

// The first row from `startRow` whose cell equals the text (mode >= 1) or begins with it
// (mode 0); 0 when none.
int32_t FindInColumn(std::string_view text, int32_t startRow, int32_t column, int32_t mode);
// The first row from `row` whose whole record contains the text, case-insensitively.
void FindTextInRows(std::string_view text, int32_t& row, int32_t& found);
// Binary search in a column sorted ascending: found and its row, or the row before which
// the key belongs.
void FindSortedKey(std::string_view key, int32_t& position, int32_t& found, int32_t column, int32_t firstRow,
                   int32_t lastRow);
// The run of rows sharing the key of `row`: mode 0 and 1 rows, 2 minimum and maximum of
// the next column, 3 their rows.
void KeyRunRange(int32_t column, int32_t row, double& a, int32_t mode, double& b);

}  // namespace qdw
