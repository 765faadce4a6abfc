#pragma once
// The run monitor: while a compiled program runs, a small window shows its title, a
// message and a note line, two bars the program drives and four gauges of the run-time's
// resources. The state lives here, so that runs without a display keep it; the window
// layer installs a view that shows it. Cancel stops the running program or script.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct RunMonitorState {
  std::string caption;
  std::string message;  // the message line (the run's title at opening)
  std::string note;
  int32_t progress1 = 0;  // 0..100, the base-operation bar
  int32_t progress2 = 0;  // 0..100, the script / program bar
  // Gauges, each 0..100: script nesting, cached scripts, the sub-program stack, the
  // entries of the top variable table.
  int32_t levelGauge = 0;
  int32_t cacheGauge = 0;
  int32_t subGauge = 0;
  int32_t varGauge = 0;
};

// The window as the run machine sees it; the window layer implements it.
class RunMonitorView {
 public:
  virtual ~RunMonitorView() = default;
  virtual void ShowState(const RunMonitorState& state) = 0;
  virtual void SetMonitorVisible(bool visible) = 0;
  // Lets the window system handle what is pending (a click on Cancel).
  virtual void ProcessPending() = 0;
};

// Makes the window; set by the window layer. Without it the monitor keeps its state only.
extern std::function<std::unique_ptr<RunMonitorView>()> RunMonitorFactory;

// The state while a monitor exists (between open and close), else nullptr.
const RunMonitorState* RunMonitorNow();
// Whether the window shows; kept between runs (command 8 hides it for later runs too).
extern uint8_t RunMonitorVisible;

// Creates the monitor when absent; caption and message := title; installs the progress
// hooks (the percentage hook drives bar 2, the base-operation hook bar 1).
void OpenRunMonitor(std::string_view title);
// A value outside 0..65,535 counts as 0; the bar clamps to 0..100.
void SetRunProgress1(int32_t value);
void SetRunProgress2(int32_t value);
// "&&" and a text retitles the window; anything else goes to the message line.
void SetRunMessage(std::string_view text);
void SetRunNote(std::string_view text);
void ShowRunMonitor(bool visible);
// Frees the monitor; the hooks stay and do nothing until the next open.
void CloseRunMonitor();

// Asks the running program or script to stop at its next statement (UserStopRequested):
// Cancel, the stop keys. Nothing while none runs.
void RequestRunStop();
// Set while the debugger holds the run at a line: a stop asked for then lets the run go
// on at once, so that it ends there instead of waiting for the next step.
extern std::function<void()> HeldRunWakeHook;
// The buttons: Cancel stops whatever runs; Stop only a running script, else the program;
// closing the window stops the run and is refused while one runs (false).
void RunMonitorCancel();
void RunMonitorStop();
bool RunMonitorMayClose();

}  // namespace kv
