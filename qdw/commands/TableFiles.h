#pragma once
// A table is two files, NAME.BSF and NAME.FMT; these handle the pair together. The
// current table is closed and reopened around an operation that concerns it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/TableOperation.h"

namespace qdw {

// A command that writes several tables or files in one step (a state posting, a block
// moved into a new table, an explosion, an implosion, an archive unpacked, a folder
// copied) as one operation of the platform layer (platform/TableOperation.h): killed or
// failed at any write, every file it writes is as before or every one as after.
struct CommandErrors {
  // The run error is set or an error is pending.
  static bool Failing();
  // The write error of the first file the command wrote.
  static void SayFailedEnd(const std::string& nativeFile, int io);
};
using TableOperationScope = platform::CommandOperation<CommandErrors>;

struct BaseFileObj;

// The current table when it is open with its format and status; else run error 6 and null.
BaseFileObj* OpenCurrentTable();

// The table the window hands a command line as its current table (the one it shows, or
// the one reopened from the last run at start) is no table the line chose: the line may
// replace or delete it, and runs the same whichever table the window showed. A table the
// line opened itself (OPEN) is the line's own and is not replaced under it.
void HandCurrentTableToLine();  // the window, once its table is current
void ForgetHandedTable();       // the window, at the line's end
// The window, around a line a person started from a menu or button item: the table it
// shows is not handed (the line is refused on it as on a table it opened elsewhere), and
// the item's own DELTABLE of another table deletes only when `ask` says yes. Empty ends it.
void AskBeforeItemDeletes(std::function<bool(const std::string&)> ask);
// OPEN made the current table the line's own; `place` says where (word, name, program).
void NoteTableOpenedByLine(const std::string& place);
enum class TableRelease { kNotCurrent, kReleased, kRefused };
// Before the files of table `dataName` (its .BSF name) are replaced or deleted: kReleased
// when it was the handed current table, now closed (reopen it once its new files are
// there); kRefused with the run error (message 248 naming the OPEN, or 60) when it is
// another open current table. The refusal names `shownFile` when given (the table's format).
TableRelease ReleaseCurrentTableFor(const std::string& dataName, const std::string& shownFile = {});
// True, with the refusal said, when `name` is the table the running program opened
// itself: it keeps working on it by that name.
bool RefuseTableOpenedByProgram(const std::string& name);

// A command that writes over, deletes or replaces files, some named (`targets`), some
// learnt on the way (a bag's or a cabinet's members): when one is the current table's
// records or format, the handed table gives way and is opened again once the write is
// done, and a table the line opened refuses the write as DELTABLE does. The writers below
// turn back from the current table's files by kv's open-base check. Returns the write's
// result; false when refused. A write that reads the current table (an export) never
// goes onto its files: run error 60.
bool WriteGuardingCurrentTable(const std::vector<std::string>& targets, const std::function<bool()>& write,
                               bool readsTable = false);

// The handed current table is closed first; run error for the line's own open current
// table; a missing format file is no error.
void DeleteTableFiles(std::string_view name);
// Run error 60 when the target is the current table; the current table as source stays
// current with its cursor and block.
void CopyTableFiles(std::string_view source, std::string_view target);
// The current table as source stays open under the new name; run error 23 when the
// format file cannot follow.
void RenameTableFiles(std::string_view source, std::string_view target);

}  // namespace qdw
