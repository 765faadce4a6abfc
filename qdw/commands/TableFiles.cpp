#include "qdw/commands/TableFiles.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "kv/foundation/Errors.h"
#include "kv/foundation/OpenBaseFiles.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/WholeFiles.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/TFileBufObj.h"

namespace qdw {

bool CommandErrors::Failing() { return IsRunErrorSet() || IsErrorPending(); }

void CommandErrors::SayFailedEnd(const std::string& nativeFile, int io) {
  SetRunWriteError(platform::NativeToSuiteName(nativeFile), io);
}

BaseFileObj* OpenCurrentTable() {
  BaseFileObj* t = CurrentTable;
  if (t) SeeTableFiles(*t);
  if (t && t->open && t->format && t->status) return t;
  SetRunErrorNumber(6);
  return nullptr;
}
namespace {

std::string DataName(std::string_view name) { return AddBsfExtension(name); }

bool IsCurrentTable(const std::string& dataName) {
  return CurrentTable && CurrentTable->open && IsSameFileName(CurrentTable->dataFileName, dataName);
}

// The object and its file: OPEN and the table operations reopen the same object under
// other names.
const BaseFileObj* handedTable = nullptr;
std::string handedFile;
const BaseFileObj* openedTable = nullptr;
std::string openedFile, openedPlace;
std::function<bool(const std::string&)> itemDeleteQuestion;

bool IsMarked(const BaseFileObj* marked, const std::string& file) {
  return marked && CurrentTable == marked && IsSameFileName(CurrentTable->dataFileName, file);
}

}  // namespace

void HandCurrentTableToLine() {
  handedTable = CurrentTable;
  handedFile = CurrentTable ? CurrentTable->dataFileName : std::string();
  openedTable = nullptr;
}

void ForgetHandedTable() {
  handedTable = openedTable = nullptr;
  handedFile.clear();
  openedFile.clear();
  openedPlace.clear();
}

void AskBeforeItemDeletes(std::function<bool(const std::string&)> ask) { itemDeleteQuestion = std::move(ask); }

void NoteTableOpenedByLine(const std::string& place) {
  if (!CurrentTable) return;
  if (CurrentTable == handedTable) handedTable = nullptr;
  openedTable = CurrentTable;
  openedFile = CurrentTable->dataFileName;
  openedPlace = place;
}

TableRelease ReleaseCurrentTableFor(const std::string& dataName, const std::string& shownFile) {
  if (!IsCurrentTable(dataName)) return TableRelease::kNotCurrent;
  const std::string& shown = shownFile.empty() ? dataName : shownFile;
  if (IsMarked(handedTable, handedFile)) {
    if (CurrentTable->rowBuffer) CloseRowBuffer(*CurrentTable);
    CloseTableFile(*CurrentTable);
    return TableRelease::kReleased;
  }
  if (IsMarked(openedTable, openedFile))
    SetRunErrorWithText(248, shown + " (" + openedPlace + ")");
  else
    SetRunErrorWithText(60, shown);
  return TableRelease::kRefused;
}

bool RefuseTableOpenedByProgram(const std::string& name) {
  const std::string data = DataName(name);
  if (!IsCurrentTable(data) || !IsMarked(openedTable, openedFile)) return false;
  SetRunErrorWithText(248, data + " (" + openedPlace + ")");
  return true;
}

bool WriteGuardingCurrentTable(const std::vector<std::string>& targets, const std::function<bool()>& write,
                               bool readsTable) {
  if (!CurrentTable || !CurrentTable->open) return write();
  const std::string table = CurrentTable->dataFileName;
  auto isTableFile = [&table](const std::string& name) {
    const std::string n = TrimBlanks(name);
    return !n.empty() && (IsSameFileName(n, table) || IsSameFileName(n, MakeFmtName(table)));
  };
  bool refused = false, ok = false;
  // The refusal names the file the command would write: the format when it was that.
  std::string shown;
  for (const std::string& t : targets) {
    if (!isTableFile(t)) continue;
    if (readsTable) {
      SetRunErrorWithText(60, TrimBlanks(t));
      return false;
    }
    if (!refused && IsSameFileName(TrimBlanks(t), MakeFmtName(table))) shown = MakeFmtName(table);
    refused = true;
  }
  if (!refused) {
    std::vector<platform::FileIdentity> noted;
    for (const std::string& f : {table, MakeFmtName(table)}) {
      platform::FileIdentity id;
      if (platform::FileIdentityOf(f, id)) {
        kv::NoteOpenBaseIdentity(id);
        noted.push_back(id);
      }
    }
    const uint32_t hits = kv::OpenBaseFileHits();
    ok = write();
    refused = kv::OpenBaseFileHits() != hits;
    for (const auto& id : noted) kv::ForgetOpenBaseIdentity(id);
    if (!refused) return ok;
    ClearRunError();
    kv::ClearAllErrors();
  }
  if (ReleaseCurrentTableFor(table, shown) != TableRelease::kReleased) return false;
  ok = write();
  const bool failed = IsRunErrorSet();
  // The handed table comes back, new when the write replaced it.
  // A table whose files the write deleted stays closed: the window shows the blank table.
  if ((!CurrentTable || !CurrentTable->open) && IsFilePresent(table)) {
    const std::string error = RunErrorText;
    ClearRunError();
    ReopenCurrentTable(table);
    MoveErrorsToRunError(table);
    if (failed) {
      ClearRunError();
      SetRunError(error);
    }
  }
  return ok;
}

void DeleteTableFiles(std::string_view name) {
  const std::string data = DataName(name);
  if (ReleaseCurrentTableFor(data) == TableRelease::kRefused) return;
  // Only the item's own line asks: the programs it runs delete their work tables unasked.
  if (itemDeleteQuestion && ProgramNesting == 0 && !itemDeleteQuestion(data)) return;
  const std::string format = MakeFmtName(data);
  // Both go as one step: a kill in between leaves no format without its rows.
  if (IsFilePresent(data) && IsFilePresent(format)) {
    RemoveFilePair(data, format);
    MoveErrorsToRunError("");
    return;
  }
  if (IsFilePresent(data)) RemoveFile(data);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  if (IsFilePresent(format)) RemoveFile(format);
  MoveErrorsToRunError("");
}

void CopyTableFiles(std::string_view source, std::string_view target) {
  const std::string from = DataName(source), to = DataName(target);
  if (IsCurrentTable(to)) {
    SetRunErrorWithText(60, to);
    return;
  }
  // Another table is never overwritten, nor half of one left behind: a table goes with
  // its format or not at all.
  if (IsFilePresent(to) || IsFilePresent(MakeFmtName(to))) {
    SetRunErrorWithText(85, IsFilePresent(to) ? to : MakeFmtName(to));
    return;
  }
  if (IsFilePresent(from) && !IsFilePresent(MakeFmtName(from))) {
    SetRunErrorWithText(1, MakeFmtName(from));
    return;
  }
  // Copies are written beside their targets and renamed, so the open source is read as
  // it stands and keeps its cursor and block. Rows and format are taken as they stand
  // together: another program's column change waits until both are copied.
  // A failure names the file it was about. Killed or failed between the two, neither
  // copy stays.
  platform::RecordFile together;
  platform::OpenToReadWhole(together, from);
  const TableOperationScope whole;
  CopyFileWithProgress(from, to);
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) return;
  CopyFileWithProgress(MakeFmtName(from), MakeFmtName(to));
  MoveErrorsToRunError("");
  if (IsRunErrorSet()) {
    RemoveFile(to);
    ClearErrorState();
  }
}

void RenameTableFiles(std::string_view source, std::string_view target) {
  const std::string from = DataName(source), to = DataName(target);
  const bool current = IsCurrentTable(from);
  // A format file already under the target name would be left to describe these records.
  if (!IsSameFileName(from, to) && IsFilePresent(MakeFmtName(to)) && IsFilePresent(MakeFmtName(from))) {
    SetRunErrorWithText(85, MakeFmtName(to));
    return;
  }
  if (!IsSameFileName(from, to) && IsFilePresent(from) && IsFilePresent(MakeFmtName(from)) &&
      !IsFilePresent(to) && !IsFilePresent(MakeFmtName(to))) {
    // Both as one step: a kill in between leaves no records under one name and their
    // format under the other.
    RenameFilePair(from, to, MakeFmtName(from), MakeFmtName(to));
    if (!IsErrorPending() && current) {
      CurrentTable->dataFileName = to;
      ReopenRecordFile(*CurrentTable);
    }
    MoveErrorsToRunError("");
    return;
  }
  RenameFile(from, to);
  if (!IsErrorPending()) {
    if (current) {
      CurrentTable->dataFileName = to;
      ReopenRecordFile(*CurrentTable);
    }
    if (IsFilePresent(MakeFmtName(from))) {
      RenameFile(MakeFmtName(from), MakeFmtName(to));
      if (IsErrorPending()) {
        // The records go back to the name whose format describes them; the format's
        // failure is what is said.
        const std::string said = ErrorCount() > 0 ? ErrorTextAt(ErrorCount() - 1) : std::string();
        ClearErrorState();
        RenameFile(to, from);
        ClearErrorState();
        if (current) {
          CurrentTable->dataFileName = from;
          ReopenRecordFile(*CurrentTable);
          ClearErrorState();
        }
        if (said.empty()) SetRunErrorWithText(23, MakeFmtName(from));
        else SetRunError(said);
        return;
      }
    }
  }
  MoveErrorsToRunError("");
}

}  // namespace qdw
