#pragma once
// A table is two files, NAME.BSF and NAME.FMT; these handle the pair together. The
// current table is closed and reopened around an operation that concerns it.
#include <string_view>

namespace qdw {

struct BaseFileObj;

// The current table when it is open with its format and status; else run error 6 and null.
BaseFileObj* OpenCurrentTable();

// Run error 60 for the open current table; a missing format file is no error.
void DeleteTableFiles(std::string_view name);
// Run error 60 when the target is the current table; the current table as source stays
// current with its cursor and block.
void CopyTableFiles(std::string_view source, std::string_view target);
// The current table as source stays open under the new name; run error 23 when the
// format file cannot follow.
void RenameTableFiles(std::string_view source, std::string_view target);

}  // namespace qdw
