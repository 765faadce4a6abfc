/*
 * Brings the layers below the table window up in a fixed order and takes them down again.
 * SystemStart builds stacks, paths and variables, reads the saved state over the defaults, and
 * then sets the paths a second time, because the state may change them. SystemShutdown saves the
 * state while the error stack and the global objects still exist, and frees the foundation stacks
 * last. ChooseFirstTable starts from the names SystemStart left and settles CurrentTableName.
 */
#include "qdw/tablewindow/StartUp.h"

#include <cstring>

#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/SystemVariables.h"
#include "qdw/commands/VariableCommands.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

bool StartupFailed = false;
bool FirstResizeDone = false;
int32_t WindowMode = 2;
std::array<int32_t, 4> WindowBounds{};
bool SaveStateOnExit = true;
std::string CurrentTableName;
std::string HomeFolder = "\\QdW";
std::string DefaultTableName;
std::string DeferredCommandText;
qdTableStatusObj DefaultTableStatus;
qdTableStatusObj LastTableStatus;
qdTableStatusObj RunTableStatus;
qdFileStatusObj LastFileStatus;
// Owned here; StateStacks.nomencLinks and CommandNomencLinks hold the same pointer and are cleared
// before it is deleted.
NomencStackObj* NomencLinks = nullptr;
std::array<int32_t, 4> SecondaryWindowBounds{};

namespace {

constexpr int32_t kWorkBufferSize = 33600;
void* gWorkBuffer = nullptr;

// An unset welcome table is left out of the comparison, so only the blank one counts then.
bool IsStartTable(const std::string& name) {
  const SystemPathSet& p = SystemPaths();
  const std::string full = UpcaseCyrText(ExpandFileName(name));
  return IsSameFileName(full, ExpandFileName(p.blankTable)) ||
         (!p.welcomeTable.empty() && IsSameFileName(full, ExpandFileName(p.welcomeTable)));
}

}  // namespace

void LoadWindowPlacement() {
  // A new or reset state holds no placement: the window starts maximized.
  WindowMode = SavedState.mainWindowState >= 1 && SavedState.mainWindowState <= 3 ? SavedState.mainWindowState : 2;
  // The 16 bytes are the four 32-bit bounds.
  std::memcpy(WindowBounds.data(), SavedState.mainWindowBounds.data(), 16);
  SaveStateOnExit = SavedState.section10Byte != 0;
}

void KeepWindowPlacement() {
  SavedState.mainWindowState = WindowMode;
  std::memcpy(SavedState.mainWindowBounds.data(), WindowBounds.data(), 16);
  SavedState.section10Byte = SaveStateOnExit ? 1 : 0;
}

void CreateGlobalObjects() {
  CurrentTableName = DefaultTableName;
  // Made once, so a second call keeps the links already stored; the statuses and settings below
  // are reset on each call.
  if (!NomencLinks) {
    NomencLinks = new NomencStackObj;
    NomencStackInit(*NomencLinks);
    StateStacks.nomencLinks = NomencLinks;
    CommandNomencLinks = NomencLinks;
  }
  TableStatusInit(DefaultTableStatus);
  TableStatusInit(LastTableStatus);
  TableStatusInit(RunTableStatus);
  FileStatusInit(LastFileStatus);
  // Needs ScreenFactor, which SystemStart sets as its first step.
  SecondaryWindowBounds = {ScaleByScreen(200), ScaleByScreen(80), ScaleByScreen(450),
                           ScaleByScreen(370)};
  ResetSearchSettings();
  DeferredCommandText.clear();
}

void FreeGlobalObjects() {
  if (IsServerCreated()) DestroyServer();
  // Also saves the client's state when asked to; its window still exists here.
  DestroyNetClient();
  if (NomencLinks) {
    StateStacks.nomencLinks = nullptr;
    CommandNomencLinks = nullptr;
    NomencStackDone(*NomencLinks);
    delete NomencLinks;
    NomencLinks = nullptr;
  }
}

StartOutcome SystemStart(int32_t screenWidth, void (*installHooks)()) {
  // Sizes are laid out for a screen 640 wide: 1280 gives a factor of 2.0, and a width of zero or
  // less gives 1.0.
  ScreenFactor = screenWidth > 0 ? screenWidth / 640.0 : 1.0;
  UpdateTodayVariables();
  CreateFoundationStacks();
  SetSystemPaths();
  DefaultTableName = SystemPaths().startTable;
  ResetColours();
  if (installHooks) installHooks();
  InstallCommandMachineHooks();
  StartVariables();
  CreateSystemVariables();
  StartTableEngine();
  if (IsErrorPending()) {
    StartupFailed = true;
    return StartOutcome::FailedEarly;
  }
  ResetPrintSettings();
  CreateGlobalObjects();
  SetupLanguageFiles();
  if (IsErrorPending()) return StartOutcome::FailedLate;
  // LoadLanguage below is given the set as it stood here, before the saved state is read.
  const LanguageFileSet checkedFiles = LanguageFiles;
  // A damaged or foreign state file never stops the start: defaults instead.
  const std::string stateFile = SystemPaths().stateFile;
  // Cleared first, since the test after the read would take an older I/O error for a damaged state
  // file.
  RecordedIoError = 0;
  if (IsFilePresent(stateFile)) {
    TransferSavedState(1, stateFile);
    if (IsErrorPending() || RecordedIoError != 0) {
      ClearErrorState();
      RecordedIoError = 0;
      TransferSavedState(3, stateFile);
    }
  } else {
    TransferSavedState(3, stateFile);
  }
  TableStatusCopy(DefaultTableStatus, SavedState.startupTableStatus);
  LoadWindowPlacement();
  // The state may name the other language: files, names and texts follow it.
  SetSystemPaths();
  DefaultTableName = SystemPaths().startTable;
  // CreateGlobalObjects set this from the paths as they were before the state was read, so it has
  // to be set anew.
  CurrentTableName = DefaultTableName;
  LoadLanguage(&checkedFiles);
  LoadWordTables();
  GetCountedMem(gWorkBuffer, kWorkBufferSize);
  StartPrograms();
  NetworkDefaults(10);
  return IsErrorPending() ? StartOutcome::FailedLate : StartOutcome::Running;
}

std::string SaveStateForNextStart() {
  if (!SaveStateOnExit || !ErrorStack) return {};
  KeepWindowPlacement();
  // Earlier errors are dropped so that the returned text holds only what the write itself
  // reported. The second clearing keeps those from staying pending through the rest of the
  // shut-down.
  ClearErrorState();
  TransferSavedState(2, SystemPaths().stateFile);
  std::string error;
  for (int i = 0; i < ErrorCount(); ++i) error += (error.empty() ? "" : " ") + ErrorTextAt(i);
  if (error.empty() && !PendingErrorText.empty()) error = PendingErrorText;
  ClearErrorState();
  return error;
}

std::string SystemShutdown() {
  StopPrograms();
  // The buffer is still null when the start ended before it was allocated. It is given back with
  // the size it was taken with.
  if (gWorkBuffer) FreeCountedMem(gWorkBuffer, kWorkBufferSize);
  const std::string notSaved = SaveStateForNextStart();
  FreeGlobalObjects();
  StopTableEngine();
  StopVariables();
  ClearRunError();
  FreeFoundationStacks();
  return notSaved;
}

bool ChooseFirstTable(const std::string& commandLineTable) {
  // A name that is given but not found leaves CurrentTableName at its earlier value.
  if (!commandLineTable.empty() && IsFilePresent(commandLineTable)) CurrentTableName = commandLineTable;
  if (!commandLineTable.empty() && !IsStartTable(CurrentTableName)) return true;
  std::string candidate = CurrentTableName;
  if (RecentTableList && RecentTableList->count > 0) {
    std::string word, rest;
    // The newest entry is the last one, and its first word is the table name.
    SplitFirstWord(HardStackTextAt(*RecentTableList, RecentTableList->count - 1), word, rest);
    if (!word.empty()) candidate = word;
  }
  if (!IsErrorPending() && !IsFilePresent(candidate)) {
    candidate = SystemPaths().blankTable;
    if (!IsFilePresent(candidate)) {
      ReportErrorWithText(1, candidate);
      return false;
    }
  }
  // With an error already pending the file checks are skipped and CurrentTableName is not replaced
  // by the candidate, yet the result is true: false means only that the blank table was needed and
  // not found.
  if (IsErrorPending()) return true;
  CurrentTableName = candidate;
  return true;
}

}  // namespace qdw
