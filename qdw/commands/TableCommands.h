#pragma once
// The command bodies that edit the current table: rows and columns, tables built from
// tables, cells, the held record, the cursor, column and key operations, and the block
// command. Reached only through the dispatcher by number; failures are the run error.
#include <string>

namespace qdw {

// Words left after a command's last operand are named (run error 41) and true, never
// dropped unsaid.
bool RefuseWordsAfter(const std::string& tail);

void CommandAddRows(const std::string& args);        // 3
void CommandTruncate(const std::string& args);       // 4
void CommandBlock(const std::string& args);          // 5 (and 28 through it)
void CommandInsertRows(const std::string& args);     // 6
void CommandInsertColumn(const std::string& args);   // 7
void CommandDeleteColumns(const std::string& args);  // 8
void CommandCreateTable(const std::string& args);    // 9
void CommandColumnOps(const std::string& args);      // 10
void CommandMoveBlock(const std::string& args);      // 11
void CommandSplitColumn(const std::string& args);    // 12
void CommandJoinColumns(const std::string& args);    // 13
void CommandCutBlock(const std::string& args);       // 14
void CommandExtract(const std::string& args);        // 15
void CommandSelect(const std::string& args);         // 16
void CommandGroup(const std::string& args);          // 17
void CommandColumnCalc(const std::string& args);     // 18
void CommandRowCalc(const std::string& args);        // 19
void CommandPutCell(const std::string& args);        // 22
void CommandWriteText(const std::string& args);      // 36
void CommandTitle(const std::string& args);          // 42
void CommandPutDate(const std::string& args);        // 47
void CommandPutTime(const std::string& args);        // 48
void CommandInWords(const std::string& args);        // 54
void CommandKeyRange(const std::string& args);       // 55
void CommandMerge(const std::string& args);          // 29
void CommandLookup(const std::string& args);         // 30
void CommandCursorRow(const std::string& args);      // 39
void CommandCursorColumn(const std::string& args);   // 40
void CommandPutName(const std::string& args);        // 43
void CommandTrimRows(const std::string& args);       // 50
void CommandGetRecord(const std::string& args);      // 61
void CommandSetRecord(const std::string& args);      // 62
void CommandExplode(const std::string& args);        // 67
void CommandImportByHeaders(const std::string& args);  // 74

}  // namespace qdw
