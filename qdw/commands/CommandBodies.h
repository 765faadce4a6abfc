#pragma once
// The command bodies, reached only through the dispatcher by number. Each takes the
// argument text (the line after the command word, trimmed) and reports failures as the
// run error.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

struct SmallTextBufObj;

// Program flow.
void CommandIf(const std::string& args);
void CommandElse(const std::string& args);
void CommandEndIf(const std::string& args);
void CommandGoTo(const std::string& args);
void CommandCall(const std::string& args);
void CommandReturn(const std::string& args);
void CommandRun(const std::string& args);
void CommandStop(const std::string& args);
void CommandQuit(const std::string& args);
void CommandEndProgram(const std::string& args);

// An IF line's parts: a one-line IF has a THEN with a condition before it and a command
// after it (and may have an ELSE part); a block IF has no THEN.
enum class IfForm { kBlock, kOneLine, kMalformed };
struct IfLine {
  std::string condition, thenPart, elsePart;
};
IfForm SplitIfLine(const std::string& args, IfLine& parts);
// Where GOTO n leads in a program text: the place of the first line numbered n and the
// count of lines above it; false when no line is.
bool FindNumberedLine(SmallTextBufObj& text, int32_t n, uint16_t& position, int32_t& before);

// Tables, files, folders and outside programs.
void CommandOpenTable(const std::string& args);
void CommandCopyTable(const std::string& args);
void CommandDeleteTable(const std::string& args);
void CommandRenameTable(const std::string& args);
void CommandCopyFile(const std::string& args);
void CommandDeleteFile(const std::string& args);
void CommandMakeFolder(const std::string& args);
void CommandChangeFolder(const std::string& args);
void CommandRemoveFolder(const std::string& args);
void CommandCopyTree(const std::string& args);
void CommandDeleteTree(const std::string& args);
void CommandListFolder(const std::string& args);
void CommandStart(const std::string& args);
void CommandHelp(const std::string& args);

// Archives, exchange formats and IMPLODE.
void CommandArchive(const std::string& args);
void CommandExchange(const std::string& args);
void CommandImplode(const std::string& args);

// Variables, dialogs and the table window.
void CommandClearVariables(const std::string& args);
void CommandProgress(const std::string& args);
void CommandToolButton(const std::string& args);
void CommandNomenclature(const std::string& args);
void CommandStateFiles(const std::string& args);
void CommandWindowState(const std::string& args);
void CommandAsk(const std::string& args);
void CommandRecordedKeys(const std::string& args);
void CommandGridMenu(const std::string& args);
void CommandEditFile(const std::string& args);

// The command word of number n in the current language.
std::string CommandWord(int n);

// Mode 1 the name as given, mode 2 the table it names (TableFileName).
std::string ResolveFileArgument(std::string_view argument, int mode);
// The file of a table a command names: trimmed, ".BSF" added when it has no extension.
// Every command that names a table goes through this, directly or through mode 2 above.
std::string TableFileName(std::string_view name);

}  // namespace qdw
