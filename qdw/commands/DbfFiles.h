#pragma once
// Tables as dBASE III files. A table meant for export carries its field names in its
// second-to-last row and its dBASE type letters in its last row; the rows above are the
// records. Reading with the option "+" adds those two rows, so an imported table
// exports again unchanged. A date field is eight bytes of yyyymmdd in the file and a
// dd.mm.yyyy cell of ten in the table.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

struct BaseFileObj;

constexpr char kDbfImportTable[] = "JUST_CREATED_FROM_DBFILE.BSF";

// The field names the export gives the columns of a table, and the names the table gives
// them (the names row, else the title), which the export says it replaced when they differ.
std::string DbfFieldName(const BaseFileObj& t, const char* namesRecord, int32_t column);
std::string DbfGivenName(const BaseFileObj& t, const char* namesRecord, int32_t column);
// The current table; run error "disk error " + I/O code when writing fails.
void WriteDbfFile(std::string_view fileName);
// Into kDbfImportTable in the working folder; the current table stays current. Run
// error 1 + name for a missing file; a damaged or cut-off file is "disk error 100".
void ReadDbfFile(std::string_view fileName, std::string_view option);

}  // namespace qdw
