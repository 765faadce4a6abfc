#pragma once
// The variables of the command language appended to a table as readable rows: a title
// row, "***", one row per variable (newest first: name, type marker, value) and an end
// row.
#include <string_view>

namespace qdw {

struct VarObj;

// An empty name or "." is the current table; another table is opened for the dump.
void DumpVariables(const VarObj& variables, std::string_view tableName);

}  // namespace qdw
