#pragma once
// Copying a block of a table to a place shifted by rs rows and cs columns, in the same
// table or into another one (created when missing), and importing rows of another table
// by matching header texts. The source cells stay where they were.
#include <cstdint>
#include <string_view>

namespace qdw {

struct BaseFileObj;

// "." (or empty, or the current table's file name) names the current table.
void MoveBlock(std::string_view source, std::string_view target, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
               int32_t rs, int32_t cs);
// Source and target overlapping in one table copy as from an untouched source.
void MoveBlockInTable(BaseFileObj& t, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t rs, int32_t cs);
// Target rows beyond the target's end are appended.
void CopyBlockBetweenTables(BaseFileObj& source, BaseFileObj& target, int32_t r1, int32_t c1, int32_t r2, int32_t c2,
                            int32_t rs, int32_t cs);
void ImportRowsByHeaders(std::string_view other, int32_t otherHeaderRow, int32_t otherFirstRow, int32_t otherLastRow,
                         int32_t headerRow, int32_t firstRow, int32_t firstColumn, int32_t lastColumn,
                         int32_t otherFirstColumn, int32_t otherLastColumn);

}  // namespace qdw
