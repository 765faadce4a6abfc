#pragma once
// Calls from the foundation up to the table window. The table window fills these at
// start-up; until then (and in tests) each does nothing.
#include <string>
#include <string_view>

#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

struct MachineHooks {
  // Status line of the report window; processes pending window messages.
  void (*ReportWindowCaption)(const std::string& text) = nullptr;
  void (*ReportWindowProgressMain)(int percent) = nullptr;
  // One pass of pending window messages (waits that keep the window alive).
  void (*ProcessWindowMessages)() = nullptr;
  // The main window's enabled state, around a modal wait for an outside program.
  bool (*IsMainWindowEnabled)() = nullptr;
  void (*SetMainWindowEnabled)(bool enabled) = nullptr;
  // The shell's "open" and "explore" through the desktop; the table window puts the
  // desktop services here. Returns false with a reason.
  bool (*OpenWithDesktop)(const std::string& nativePathOrUrl, std::string& error) = nullptr;

  // The command machine. Its own entries (evaluator, dispatcher, program cache) are
  // filled by InstallCommandMachineHooks; the table window fills the rest.
  void (*EvalNumberInto)(const std::string& text, double& x) = nullptr;
  void (*EvalValueInto)(const std::string& text, ExprValue& v) = nullptr;
  void (*EvalArgumentList)(std::string_view text, ExprValueList& list, std::string_view delimiters) = nullptr;
  void (*ExecuteCommandLine)(std::string_view line) = nullptr;
  void (*ClearProgramCache)() = nullptr;
  // "&&" + text sets the report window's caption; other texts its process line.
  void (*ReportWindowLine)(const std::string& text) = nullptr;
  void (*ReportWindowProgress)(int percent) = nullptr;
  void (*ShowReportWindow)(const std::string& commandLine) = nullptr;
  void (*CloseReportWindow)() = nullptr;
  // Kind 1 OK/Cancel (result 1 on OK), 2 text list, 3 information, 4 close the general
  // dialog, 5 Yes/No/Cancel, 6 choose a line.
  void (*MessageDialogHook)(const std::string& caption, const std::string& text, int kind, int& result) = nullptr;
  // Set only while a main window exists; closing it ends the program.
  void (*CloseMainWindow)() = nullptr;
  // The network client's live values: empty and 0 while it is not connected.
  std::string (*ConnectedServerAddress)() = nullptr;
  int (*ConnectedUserCount)() = nullptr;

  // Macro recorder display, table locator and network answers.
  // The number of recorded events in the status bar (kind 0, 1 or 2).
  void (*ShowRecorderStatus)(int kind) = nullptr;
  // Makes the row the top row and the column the left column of the table view.
  void (*SetTableViewOrigin)(int row, int column) = nullptr;
  // Sends a text to a network peer while the client is connected.
  void (*SendReplyToPeer)(const std::string& peer, const std::string& text) = nullptr;
};

MachineHooks& Hooks();

// Callers go through these, so an empty slot is harmless.
void ReportWindowCaption(const std::string& text);
void ReportWindowProgressMain(int percent);
void ProcessWindowMessages();

// Screen width / 640, set by the table window at start-up.
extern double ScreenFactor;

}  // namespace qdw
