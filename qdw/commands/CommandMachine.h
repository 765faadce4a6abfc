#pragma once
// The dispatcher of the command language: one command line at a time, from menus, the
// command window, programs, DDE and the network. The first word is looked up among the
// command words; a word that is no command is a program file when one of that name
// exists, else the target of an assignment.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "qdw/foundation/tables/NumberCells.h"

namespace qdw {

// Process-wide state of the command machine.
// Hidden, like all of QdW, so that the program loops reach these without the GOT.
[[gnu::visibility("hidden")]] extern uint8_t DdeMode;          // only commands from the DDE server run while set
[[gnu::visibility("hidden")]] extern uint8_t ServingDde;       // set by the DDE server while it runs a received line
[[gnu::visibility("hidden")]] extern int32_t StopRequest;      // not 0: programs and evaluations end
extern int32_t AbortFlag;        // set by the report window's stop button
extern std::string LastCommandTime;
extern uint8_t VariableCreated;  // an assignment created a variable, or all were cleared
extern std::string DdeReply;     // the newest error of a line run for the DDE server
extern bool DdeReplyGiven;       // the line answered the DDE server: an error or a value

// Runs one line (at most 255 characters); results are the run error, the error stack,
// variables and tables.
void ExecuteCommandLine(std::string_view line);

// The boundary every line runs within, for work that runs outside a line (the calculator):
// whatever `work` throws ends it as run error 237 (no memory) or 238 (another fault, named
// by the exception's text, else by `what`), never the program. False when it threw.
void EndLineOnException(std::string_view what);  // inside a catch block only
template <class Work>
bool RunWithinLineBoundary(std::string_view what, Work&& work) {
  try {
    work();
    return true;
  } catch (...) {
    EndLineOnException(what);
    return false;
  }
}

// A program line's parts, worked out when the line first runs and kept with the program
// text, so that a line passed again in a loop is not read again. What the parts depend on
// beyond the line's text (the word tables, files, the variables) is checked on each run.
struct LinePlan;
struct LinePlanDeleter {
  void operator()(LinePlan* plan) const;
};
using LinePlanPtr = std::unique_ptr<LinePlan, LinePlanDeleter>;

// ExecuteCommandLine for a line that runs again and again; `plan` is made on the first run
// and belongs to this line's text.
void ExecutePlannedLine(const std::string& line, LinePlanPtr& plan);

// The program file that `line` calls when that file is missing: its first word, when that
// is no command word and no variable, is not assigned to ("=" follows) and names no file;
// empty otherwise. Such a line would be taken as an unknown word, where a line that can
// only name a program (the start-up program) has a file that was not found.
std::string MissingProgramFile(std::string_view line);

// Makes the next lines look again whether their first words name files; for whatever
// may have made files.
void ForgetMissingFiles();

// A number the line (or, outside lines, the function) that just ran wrote as "*", or a
// "*" cell it read as a number, becomes its run error (222, 223) unless it failed
// otherwise; the notes go.
void ReportNumberCells();
inline void ReportAnyNumberCells() {
  if (NumberCellNotes != 0) ReportNumberCells();
}

// True while a command line runs.
bool RunningCommandLine();

// Fills the machine hooks with the evaluator, the dispatcher and the program cache.
void InstallCommandMachineHooks();

// The assignment that the dispatcher falls back to: false when the word is no variable
// and no valid name.
bool RunAssignment(std::string_view word, std::string_view rest);

}  // namespace qdw
