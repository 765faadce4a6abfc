/*
 * Turns a list of column widths into a new table on disk: the column version checks its range,
 * gathers the widths from first to last and hands them on with an empty title, and an error from
 * the creation ends up as the run error.
 */
#include "qdw/commands/TableCreate.h"

#include <string>

#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

void CreateTableWithWidths(std::string_view fileName, std::string_view tableName, const std::vector<int32_t>& widths) {
  IArrayObj list;
  IArrayObjInit(list, kMaxColumns + 1);
  // Widths keep their order; the first one the list refuses ends the loop and leaves out the rest.
  for (int32_t w : widths)
    if (!IArrayObjPush(list, w)) break;
  BaseFileObj t;
  CreateTableFile(t, fileName, tableName, list);
  IArrayObjDone(list);
  // Refused widths name the table's title; a failed write has named its file.
  MoveErrorsToRunError(t.dataFileName.empty() ? fileName : std::string_view());
}

void CreateTableFromColumns(const BaseFileObj& t, std::string_view target, int32_t first, int32_t last) {
  if (!t.format || !IsColumnRangeValid(*t.format, first, last)) {
    SetRunErrorWithText(30, "\"" + t.dataFileName + "\"");
    return;
  }
  std::vector<int32_t> widths;
  for (int32_t c = first; c <= last; ++c) widths.push_back(t.format->columns[static_cast<size_t>(c)].width);
  CreateTableWithWidths(target, "", widths);
}

}  // namespace qdw
