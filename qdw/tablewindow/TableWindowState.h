#pragma once
// Process-wide values that the table window shares with the command machine: the edit
// lock, the status text a command leaves for the grid, the display-option preset, the
// run flags of the report window, and the run of one command line below the window.
#include <cstdint>
#include <string>
#include <vector>

namespace qdw {

extern int32_t EditLockMode;        // 2 editing allowed (every start), 1 locked
extern std::string GridStatusText;  // replaces the command line in status panel 2
extern bool DisplayOptionsChanged;  // the next shown table takes RunTableStatus
extern std::string TableDelimiterText;
extern uint8_t PurgeRemoteQueue;
extern int32_t StopState;  // 0 running, 1 stop requested, 2 stopped at a program line
extern bool LastCommandSucceeded;
extern bool RepaintedSinceCommand;
extern bool BringToFrontAfterCommand;
extern bool ReplayActive;  // recorded events are being replayed: clicks are ignored

// True when editing is allowed; otherwise error 86 is reported.
bool RequireEditUnlocked();

// The texts of the error stack, which is emptied.
std::vector<std::string> TakeErrors();

// Runs one line through the dispatcher the command machine installed; without it the
// line is refused with a plain error.
void DispatchCommandLine(const std::string& line);

}  // namespace qdw
