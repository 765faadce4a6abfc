#pragma once
// Calls from the foundation up to the table window. The table window fills these at
// start-up; until then (and in tests) each does nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/language/ExprValue.h"

namespace qdw {

struct ExprValue;
struct ExprValueList;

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
  // A help text (an existing file) in the table window's own read-only text window, at
  // the topic when the text holds it.
  void (*ShowHelpText)(const std::string& file, const std::string& topic) = nullptr;
  // An error that arises outside any command (an outside program that failed after its
  // start): the table window shows it once no command runs.
  void (*ShowLateError)(const std::string& text) = nullptr;

  // The command machine's own entries besides those of the table window's record below,
  // filled by InstallCommandMachineHooks.
  void (*EvalNumberInto)(const std::string& text, double& x) = nullptr;
  // The network client's live values: empty and 0 while it is not connected.
  std::string (*ConnectedServerAddress)() = nullptr;
  int (*ConnectedUserCount)() = nullptr;
  // Table window: the report and command windows, the dispatcher and the window's own
  // services. Filled at start-up; a slot whose window is not built stays empty and its
  // callers test it.
  void (*ShowProgressText)(const std::string& text) = nullptr;
  void (*ShowProcessLine)(const std::string& text) = nullptr;  // "&&" + name: the caption
  void (*SetProgressPosition)(int32_t position) = nullptr;     // 0..65535, else 0
  void (*SetProgramProgress)(int32_t position) = nullptr;
  void (*MatchFoundHook)(const char* record, int32_t a, int32_t b, int32_t c, int32_t d) = nullptr;
  void (*AskUser)(const std::string& caption, const std::string& text, int32_t kind, int32_t& result) = nullptr;
  void (*AskCommandLine)(const std::string& prompt, std::string& command, bool& confirmed, int32_t mode) = nullptr;
  void (*EvalValueHook)(const std::string& expression, ExprValue& value) = nullptr;
  void (*ExecuteCommandHook)(const std::string& line) = nullptr;
  void (*EvalArgumentsHook)(const std::string& text, ExprValueList& list, const std::string& delimiters) = nullptr;
  void (*DefineToolbarButton)(const std::string& command, const std::string& hint, const std::string& picture,
                              const std::string& caption, const std::string& key) = nullptr;
  int32_t (*RunRuntimeMenuHook)(int32_t& chosen) = nullptr;
  // Prints the current table as text after the print dialog; `blockOnly` limits that
  // print to the table's block, the setting restored afterwards.
  void (*PrintTableHook)(bool blockOnly) = nullptr;
  void (*ShowPopupFileMenuHook)(const std::string& menuFile, int32_t x, int32_t y, int32_t& chosen) = nullptr;
  void (*StateFileHook)(int32_t mode, const std::string& fileName) = nullptr;
  void (*SetWindowStateHook)(int32_t mode) = nullptr;
  // The title command's window options: 1 sets and 2 clears the table-window switch that
  // the state keeps, 3 and above show the text in place of the command line.
  void (*TitleOptionHook)(int32_t k, const std::string& text) = nullptr;
  void (*AskTextHook)(const std::string& caption, const std::string& prompt, std::string& text, double& ok) = nullptr;
  void (*ShowReportHook)(const std::string& text) = nullptr;
  void (*CloseReportHook)() = nullptr;
  void (*ClearProgramCacheHook)() = nullptr;
  void (*RunInputDialogHook)(const std::string& caption, const std::string& title, const std::string& help,
                             double& result, int32_t count, std::string* labels, std::string* values) = nullptr;
  void (*ShowRecorderStatus)(int32_t mode) = nullptr;
  void (*RefreshAfterKeysHook)() = nullptr;
  // A grid-menu command by number; false for a number the grid does not have.
  bool (*RunUlCommandHook)(int32_t command, int32_t a, int32_t b) = nullptr;
  void (*MoveGridViewHook)(int32_t row, int32_t column) = nullptr;
  void (*OpenFileToolHook)(int32_t kind, const std::string& fileText, const std::string& extra) = nullptr;
  void (*NetRequestHook)(int32_t kind, const std::string& request, const std::string& sender) = nullptr;
  void (*LaunchProcessHook)(const std::string& commandLine) = nullptr;
  void (*TableCommandHook)(const std::string& line, bool& success) = nullptr;
  void (*NetReactionHook)(const std::string& sender, int32_t number, const std::string& text) = nullptr;
  void (*DrawStatusLampsHook)() = nullptr;
  void (*QuitHook)(const std::string& text) = nullptr;
  void (*PeerSendHook)(const std::string& peer, const std::string& text) = nullptr;
  void (*CopyDdeLinkHook)() = nullptr;
  // The network client's program interface, for the network command and the instance
  // link below it; filled by InstallClientHooks.
  void (*ExecClientCommand)(int32_t word, const ExprValueList& args, const std::string& target,
                            const std::string& text) = nullptr;
  void (*SendTableNotice)(int32_t word, const std::string& file) = nullptr;
};

MachineHooks& Hooks();

// Callers go through these, so an empty slot is harmless.
void ReportWindowCaption(const std::string& text);
void ReportWindowProgressMain(int percent);
void ProcessWindowMessages();

// Screen width / 640, set by the table window at start-up.
extern double ScreenFactor;

}  // namespace qdw
