#pragma once
// Calls from the foundation up to the table window. The table window fills these at
// start-up; until then (and in tests) each does nothing.
#include <string>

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
  // The network server: the table window redraws its status lamps when the server starts
  // or stops, and runs a command line as if typed (the server's log view opens its table).
  void (*DrawStatusLampsHook)() = nullptr;
  void (*TableCommandHook)(const std::string& commandLine, bool& success) = nullptr;
};

MachineHooks& Hooks();

// Callers go through these, so an empty slot is harmless.
void ReportWindowCaption(const std::string& text);
void ReportWindowProgressMain(int percent);
void ProcessWindowMessages();

// Screen width / 640, set by the table window at start-up.
extern double ScreenFactor;

}  // namespace qdw
