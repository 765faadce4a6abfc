#include "qdw/commands/VariableDump.h"

#include <string>

#include "qdw/commands/SystemVariables.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/tables/BaseFileObj.h"

namespace qdw {

namespace {

void PutRow(BaseFileObj& t, int32_t row, std::string_view a, std::string_view b, std::string_view c) {
  PutTableCell(t, row, 1, a);
  if (t.format->columnCount >= 2) PutTableCell(t, row, 2, b);
  if (t.format->columnCount >= 3) PutTableCell(t, row, 3, c);
  MoveErrorsToRunError(t.dataFileName);
}

void AppendRow(BaseFileObj& t, std::string_view a, std::string_view b, std::string_view c) {
  ResizeTableRows(t, 1);
  if (!IsRunErrorSet()) PutRow(t, t.rowCount, a, b, c);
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
  ResizeTableRows(*t, 2);
  if (!IsRunErrorSet()) {
    const std::string title = ProgramRunning ? CurrentProgramName : "Vari";
    PutRow(*t, t->rowCount - 1, title, std::to_string(variables.count), "");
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
    AppendRow(*t, name, marker, value);
  }
  if (!IsRunErrorSet()) AppendRow(*t, "======end========", "", "");
  if (other) PopCurrentTable();
}

}  // namespace qdw
