#pragma once
// Process-wide values that the table window shares with the command machine: the edit
// lock, the status text a command leaves for the grid, the display-option preset, the
// run flags of the report window, and the run of one command line below the window.
#include <cstdint>
#include <string>
#include <vector>

namespace qdw {

extern std::string GridStatusText;  // replaces the command line in status panel 2
extern bool DisplayOptionsChanged;  // the next shown table takes RunTableStatus
extern std::string TableDelimiterText;
extern uint8_t PurgeRemoteQueue;
extern bool LastCommandSucceeded;
extern bool RepaintedSinceCommand;
extern bool BringToFrontAfterCommand;

// The error list of the error stack (a window, or the standard error stream without a
// display); the stack is empty afterwards.
void ShowPendingErrors();

// Runs one line through the dispatcher the command machine installed; without it the
// line is refused with a plain error.
void DispatchCommandLine(const std::string& line);

}  // namespace qdw
