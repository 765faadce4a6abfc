#include "qdw/commands/VariableDump.h"

#include <string>

#include "qdw/commands/SystemVariables.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

namespace {

// Column `number` (2 or 3, 0 for none) holds a number: one wider than its column is
// marked, never cut to another.
void PutRow(BaseFileObj& t, int32_t row, std::string_view a, std::string_view b, std::string_view c, int number = 0) {
  auto put = [&](int32_t column, std::string_view text) {
    if (column == number)
      PutNumberCell(t, row, column, text);
    else
      PutTableCell(t, row, column, text);
  };
  put(1, a);
  if (t.format->columnCount >= 2) put(2, b);
  if (t.format->columnCount >= 3) put(3, c);
  MoveErrorsToRunError(t.dataFileName);
}

void AppendRow(BaseFileObj& t, std::string_view a, std::string_view b, std::string_view c, int number = 0) {
  ResizeTableRows(t, 1);
  if (!IsRunErrorSet()) PutRow(t, t.rowCount, a, b, c, number);
}

void DumpInto(const VarObj& variables, BaseFileObj& table) {
  BaseFileObj* t = &table;
  ResizeTableRows(*t, 2);
  if (!IsRunErrorSet()) {
    const std::string title = ProgramRunning ? CurrentProgramName : "Vari";
    PutRow(*t, t->rowCount - 1, title, std::to_string(variables.count), "", 2);
    if (!IsRunErrorSet()) PutRow(*t, t->rowCount, "***", "", "");
  }
  for (int i = variables.count; i >= 1 && !IsRunErrorSet(); --i) {
    const VarEntry* e = VariableAt(variables, i);
    if (!e) continue;
    std::string marker = e->type == kVarNumber ? "r" : e->type == kVarText ? "s" : " ";
    if (i <= kSystemVariableCount) marker += "/i";
    const std::string value = e->type == kVarNumber ? NumberToText(e->number) : VariableText(*e);
    std::string name = VariableName(*e);
    if (name.empty()) name = std::to_string(i);
    AppendRow(*t, name, marker, value, e->type == kVarNumber ? 3 : 0);
  }
  if (!IsRunErrorSet()) AppendRow(*t, "======end========", "", "");
}

}  // namespace

void DumpVariables(const VarObj& variables, std::string_view tableName) {
  const bool other = !tableName.empty() && tableName != ".";
  if (other) {
    PushCurrentTable(tableName);
    MoveErrorsToRunError(tableName);
    if (IsRunErrorSet()) return;
  }
  BaseFileObj* t = CurrentTable;
  if (!t || !t->open || !t->format) return SetRunErrorNumber(6);
  {
    // The listing is one operation on the table: killed or failed part way, it takes back
    // the rows it added. The hold ends before the table another was made current for goes.
    const TableWriteHold hold(*t);
    if (!hold) MoveErrorsToRunError(t->dataFileName);
    else DumpInto(variables, *t);
  }
  if (other) PopCurrentTable();
}

}  // namespace qdw
