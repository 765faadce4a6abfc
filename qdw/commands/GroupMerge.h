#pragma once
// Collapsing runs of rows that share a key into one row with the run's sums, and merging
// tables sorted by a key column into one. Both expect sorted input; neither sorts.
#include <cstdint>
#include <string_view>

namespace qdw {

// Each run of equal keys in the key column becomes its last row carrying the sums of
// columns s1..s2; the results are packed from r1 down. The rows freed up to r2 are
// blanked in c1..c2, or with `truncate` the table ends after the last result.
void GroupRows(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key, int32_t s1, int32_t s2, int32_t truncate = 0);
// The tables named in rows first..last of the list table's name column (at most 10, all
// of one format) merged by the key column into a table that replaces the list table.
void MergeTables(std::string_view list, int32_t key, int32_t nameColumn, int32_t lastRow, int32_t firstRow);

}  // namespace qdw
