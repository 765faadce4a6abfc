#pragma once
// The run error of the command machine: one pending text that stops commands and the
// program runner until the outermost command reports it. While a program runs the text
// carries the program's name and line.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

// Hidden, like all of QdW, so that the program loops reach these without the GOT.
[[gnu::visibility("hidden")]] extern uint8_t RunErrorFlag;
extern std::string RunErrorText;

// Set by the program runner; a run error set while ProgramRunning is non-zero gets
// "/" + CurrentProgramName + "(" + CurrentLineLabel + ")" appended.
[[gnu::visibility("hidden")]] extern uint8_t ProgramRunning;
extern std::string CurrentProgramName;
extern std::string CurrentLineLabel;
// While a program's lines run, the running line's label stays with the line rather than
// being copied for each: null, or what CurrentLineLabel is to be read as.
[[gnu::visibility("hidden")]] extern const std::string* RunningLineLabel;
inline const std::string& LineLabel() { return RunningLineLabel ? *RunningLineLabel : CurrentLineLabel; }
// Copies a running line's label into CurrentLineLabel, before the line may go.
inline void SettleLineLabel() {
  if (RunningLineLabel) CurrentLineLabel = *RunningLineLabel;
  RunningLineLabel = nullptr;
}

// "/NAME(#3)", how a run error names a program and its line; a name given with its
// folder from the root brings its own "/".
std::string ProgramPlaceText(std::string_view program, std::string_view label);

// Asked after nearly every step of an evaluation: inline.
inline bool IsRunErrorSet() { return RunErrorFlag != 0; }
void SetRunError(std::string_view text);
// The run error "stopped by the user", kept until cleared: later run errors do not replace it.
void SetStoppedRunError();
// The run error is the person's stop.
bool IsStoppedRunError();
void SetRunErrorWithText(int n, std::string_view text);  // message n + " " + text
void SetRunErrorNumber(int n);
// A file that could not be written or made: WriteErrorText (system/FileRoutines.h), read
// as the failed writes the error stack brings.
void SetRunWriteError(std::string_view fileName, int io);
// Empties the error stack into the run error, newest first, so the oldest error stays;
// `text` follows each error unless the error names it already.
void MoveErrorsToRunError(std::string_view text);
void ClearRunError();
// Posts a set run error on the error stack and clears it.
void ReportRunError();
// Puts a set run error aside (clearing it and the recorded I/O error) and brings it back.
void SuspendRunError();
void ResumeRunError();

}  // namespace qdw
