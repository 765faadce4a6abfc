#pragma once
// Ordering the rows of a block of the current table by up to three key columns. Only
// the block's columns move between rows; the other columns stay in their rows.
#include <cstdint>
#include <string_view>

namespace qdw {

// "+" texts ascending, "-" descending, ">" numbers ascending, "<" descending, "/" dates
// ascending, "\" descending. Key columns 2 and 3 are 0 when not given; the number and
// date orders take one key column. A failed transfer is run error 8, and the table is
// then as it was before the sort.
void SortBlock(char order, int32_t r1, int32_t c1, int32_t r2, int32_t c2, int32_t key1, int32_t key2 = 0,
               int32_t key3 = 0);

// The sort key of a date text "d.m.y": day + 100 x month + 10,000 x year; 0 without a day
// and a month.
int64_t DateSortKey(std::string_view text);

}  // namespace qdw
