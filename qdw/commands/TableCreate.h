#pragma once
// New empty tables (a blank header and one blank row) from the widths of columns of an
// open table or from a list of widths. An existing table of that name is replaced, as
// the commands that create tables expect; its files are written beside it first.
#include <cstdint>
#include <string_view>
#include <vector>

namespace qdw {

struct BaseFileObj;

// Run error 30 with the table's quoted name when first..last is no column range of it.
void CreateTableFromColumns(const BaseFileObj& t, std::string_view target, int32_t first, int32_t last);
void CreateTableWithWidths(std::string_view fileName, std::string_view tableName, const std::vector<int32_t>& widths);

}  // namespace qdw
