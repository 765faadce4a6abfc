#pragma once
// Starting outside programs and documents, and the outside help viewer.
#include <string>
#include <string_view>

namespace qdw {

// Set by the command that starts a program modally; LaunchProcess clears it after
// every call.
extern bool LaunchWaitFlag;

// "open", "print" or "explore" on a file, folder or address. A failure posts caption
// 234 + " " + a code (2 not found, 31 no handler) + the reason.
void RunShellVerb(std::string_view verb, std::string_view file);
// Starts a Windows-style command line ("QdW.EXE /PROG X"); with LaunchWaitFlag set, waits
// for the program with the main window disabled, keeping its messages flowing.
void LaunchProcess(std::string_view commandLine);

// The viewer's command line text: full name, language option, " /F " file, " /S " topic.
std::string HelpViewerCommandLine(std::string_view helpFile, std::string_view topic);
void StartHelpViewerProcess(std::string_view helpFile, std::string_view topic, std::string_view folder);
void ShowHelpTopic(std::string_view helpFile, std::string_view topic);
void ShowHelpFileTopic(std::string_view helpFile, std::string_view topic, std::string_view folder);
// Whether the viewer started last still runs; ends it (tests, shut-down).
bool IsHelpViewerRunning();
void EndHelpViewer();

}  // namespace qdw
