#pragma once
// Starting other programs: a document or address handed to the desktop, a command line
// (optionally waited for while the window stays responsive), the help viewer and the
// database manager. The help viewer and the database manager run once each: a new start
// ends the instance started before. Programs named by their Windows names go through the
// one table of outside programs (platform/OutsidePrograms.h).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kv {

// A single-instance start that the system refused (the program could not be created).
class OsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

extern uint8_t WaitForProcessMode;
extern std::string WaitForProcessMarker;
// Set at start-up to ProgramDir and "Vodex.exe"; "QdW.EXE" until StartQdW names a folder.
extern std::string HelpViewerPath;
extern std::string QdWPath;

// The desktop's handler for a file or address; a failure pushes interface text 161 and
// the code on the error stack.
void OpenWithShell(std::string_view verb, std::string_view file);
// "**" switches waiting on (a file of that name is deleted first), "" off.
void SetWaitForProcess(std::string_view marker);
// Runs the command line; in wait mode returns once the program has ended, handling
// window events meanwhile. A failure pushes error 41 " - execute " line and the reason.
void RunProcess(std::string_view commandLine);

// The instance record of a single-instance program.
struct ProcessInstance {
  int32_t counter = 0;
  int64_t pid = 0;
  uint64_t startTime = 0;
};
extern ProcessInstance HelpViewerInstance;
extern ProcessInstance QdWInstance;

// Ends the instance's earlier program, then starts the line in the folder (empty: the
// working folder). Throws OsError when the program cannot be started.
void StartProcessInDir(std::string_view commandLine, std::string_view workFolder, ProcessInstance& instance);

// The command lines (also what tests look at).
std::string HelpViewerCommandLine(std::string_view helpFile, std::string_view topic);
std::string QdWCommandLine(std::string_view arguments, std::string_view programPart);

// A program that cannot start is reported on the error stack, never thrown.
void LaunchHelpViewer(std::string_view helpFile, std::string_view topic, std::string_view workFolder);
void StartHelpViewer(std::string_view helpFile, std::string_view topic);
void StartHelpViewerInDir(std::string_view helpFile, std::string_view topic, std::string_view folder);
// Help a person asked for (a Help item, F1, a Help button): the viewer starts, or why it
// cannot (the viewer's file that is not there, a start that failed) is shown at once.
void ShowHelpFor(std::string_view helpFile, std::string_view topic);
void StartQdW(std::string_view folder, std::string_view workFolder, std::string_view arguments,
              std::string_view program);
void LaunchQdW(std::string_view arguments, std::string_view programPart, std::string_view workFolder);

}  // namespace kv
