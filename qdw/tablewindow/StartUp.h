#pragma once
// The machine below the table window: its start (folders, error stack, colours, run
// objects, the first current table, language files, the saved state) and its stop, the
// window's process-wide values, and the choice of the first table to show.
#include <array>
#include <cstdint>
#include <string>

#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/core/StatusObjects.h"

namespace qdw {

extern bool StartupFailed;
extern bool FirstResizeDone;
extern int32_t WindowMode;  // 1 normal, 2 maximized, 3 minimized
extern std::array<int32_t, 4> WindowBounds;  // left, top, width, height
extern bool SaveStateOnExit;
extern std::string CurrentTableName;
extern std::string HomeFolder;
extern std::string DefaultTableName;
extern std::string DeferredCommandText;
extern qdTableStatusObj DefaultTableStatus;  // what a table opens with
extern qdTableStatusObj LastTableStatus;     // the display settings last shown
extern qdTableStatusObj RunTableStatus;      // display options while a command runs
extern qdFileStatusObj LastFileStatus;
extern NomencStackObj* NomencLinks;
extern std::array<int32_t, 4> SecondaryWindowBounds;

enum class StartOutcome {
  Running,
  FailedEarly,  // first stage: no shut-down (StartupFailed set)
  FailedLate,   // second stage: the shut-down still runs
};

// screenWidth gives the scale of every scaled size. installHooks fills the slots that
// lead to the run-time windows; it may be empty (tests). Errors that end the start are
// left on the error stack for the caller to show.
StartOutcome SystemStart(int32_t screenWidth, void (*installHooks)());
// Both return what SaveStateForNextStart returns.
std::string SystemShutdown();
// Writes the saved state (placement included) when SaveStateOnExit is set. The error that
// kept it from being written; empty when it was written or was not to be.
std::string SaveStateForNextStart();
void CreateGlobalObjects();
void FreeGlobalObjects();

// The first table: a command-line table that is neither the welcome nor the blank
// table, else the newest recent table, else DefaultTableName; a missing one falls back
// to the blank table. False when not even that exists (message 1 pending).
bool ChooseFirstTable(const std::string& commandLineTable);

// Window placement kept in the saved state.
void LoadWindowPlacement();
void KeepWindowPlacement();

}  // namespace qdw
