#pragma once
// The shape of a table: appending, inserting, deleting and cutting rows, removing blank
// rows at either end, inserting and deleting columns, splitting and joining columns in
// the format, and cutting the table down to one block with new widths. Whatever
// rewrites the table builds its new files beside the old ones (TableRebuild.h).
#include <cstdint>
#include <string_view>

namespace qdw {

struct BaseFileObj;

// n > 0 appends n blank rows, n < 0 removes -n rows from the end (never the last one).
void ResizeTableRows(BaseFileObj& t, int32_t n);
// Keeps rows 1..n; run error 25 outside 1..row count.
void TruncateTableRows(BaseFileObj& t, int32_t n);
// The current table: n blank rows before `position` (row count + 1 appends).
void InsertRows(int32_t position, int32_t n);
// The current table: -negativeCount rows from `position`; a count not below 0 does
// nothing, and a table keeps at least one row.
void DeleteTableRows(int32_t position, int32_t negativeCount);
void TrimBlankRows(int32_t leading, int32_t trailing);
void TrimTrailingBlankRows();
void TrimLeadingBlankRows();
// Mode 1 inserts a column of width b before column a (after the last when a is beyond
// it), mode 2 deletes columns a..b.
void InsertOrDeleteColumns(int32_t mode, int32_t a, int32_t b);
void SplitColumn(int32_t column, int32_t width);
void JoinColumns(int32_t column);
// Rows r1..r2 and columns c1..c2 become the whole table; the widths come from the width
// row where its cells hold 1..250.
void CutTableToBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t widthRow);

}  // namespace qdw
