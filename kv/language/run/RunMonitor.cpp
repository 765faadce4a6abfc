/*
 * Keeps one monitor's state and optional view, and turns stop requests into the flags the running
 * code looks at. Opening creates the monitor, or reuses an existing one and resets its texts and
 * bars. The setters store a value and then go through one refresh, which recomputes the gauges and
 * shows the state when the window is visible. Without a monitor the setters return at once, while
 * stop requests still work.
 */
#include "kv/language/run/RunMonitor.h"

#include <algorithm>

#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/scripts/ProgramCashObj.h"

namespace kv {

std::function<std::unique_ptr<RunMonitorView>()> RunMonitorFactory;
uint8_t RunMonitorVisible = 1;

namespace {

struct Monitor {
  RunMonitorState state;
  std::unique_ptr<RunMonitorView> view;
};
std::unique_ptr<Monitor> TheMonitor;

// Percentage in 64 bits, so the product has room: 5 of 20 gives 25, 30 of 20 is held at 100.
int32_t Gauge(int64_t count, int64_t capacity) {
  if (capacity <= 0) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(count * 100 / capacity, 0, 100));
}

// Reads TheMonitor unchecked, so callers must make sure it exists.
void Refresh() {
  RunMonitorState& s = TheMonitor->state;
  s.levelGauge = Gauge(ScriptDepth, 20);
  s.cacheGauge = Gauge(ProgramCacheCount, kProgramCacheCapacity);
  s.subGauge = Gauge(SubProgramStack ? SubProgramStack->count : 0, 20);
  const KvVarType& top = CurrentTopTable();
  s.varGauge = Gauge(top.count, top.capacity);
  if (TheMonitor->view && RunMonitorVisible) TheMonitor->view->ShowState(s);
}

// 150 becomes 100, but 70000 and -1 become 0.
int32_t BarValue(int32_t v) {
  if (v < 0 || v > 65535) v = 0;
  return std::min(v, 100);
}

}  // namespace

const RunMonitorState* RunMonitorNow() { return TheMonitor ? &TheMonitor->state : nullptr; }

void OpenRunMonitor(std::string_view title) {
  if (!TheMonitor) {
    TheMonitor = std::make_unique<Monitor>();
    if (RunMonitorFactory) TheMonitor->view = RunMonitorFactory();
  }
  RunMonitorState& s = TheMonitor->state;
  s.caption = CutText(title);
  s.message = s.caption;
  s.note.clear();
  s.progress1 = s.progress2 = 0;
  if (TheMonitor->view) TheMonitor->view->SetMonitorVisible(RunMonitorVisible != 0);
  Refresh();
  PercentProgressHook = SetRunProgress2;
  BaseProgressHook = SetRunProgress1;
}

void SetRunProgress1(int32_t value) {
  if (!TheMonitor) return;
  TheMonitor->state.progress1 = BarValue(value);
  Refresh();
  // Comes after the new value is stored and shown; bar 2 does not let pending events in.
  if (TheMonitor->view) TheMonitor->view->ProcessPending();
}

void SetRunProgress2(int32_t value) {
  if (!TheMonitor) return;
  TheMonitor->state.progress2 = BarValue(value);
  Refresh();
}

void SetRunMessage(std::string_view text) {
  if (!TheMonitor) return;
  if (text.substr(0, 2) == "&&") TheMonitor->state.caption = TrimText(text.substr(2));
  else TheMonitor->state.message = CutText(text);
  Refresh();
}

void SetRunNote(std::string_view text) {
  if (!TheMonitor) return;
  TheMonitor->state.note = CutText(text);
  Refresh();
}

void ShowRunMonitor(bool visible) {
  // Stored before the check, so a call without a monitor still decides how the next one opens.
  RunMonitorVisible = visible ? 1 : 0;
  if (!TheMonitor || !TheMonitor->view) return;
  TheMonitor->view->SetMonitorVisible(visible);
  if (visible) TheMonitor->view->ShowState(TheMonitor->state);
  TheMonitor->view->ProcessPending();
}

void CloseRunMonitor() {
  if (!TheMonitor) return;
  if (TheMonitor->view) TheMonitor->view->SetMonitorVisible(false);
  TheMonitor.reset();
}

std::function<void()> HeldRunWakeHook;

void RequestRunStop() {
  if (ScriptRunning) ScriptStopCode = kScriptInterrupted;
  // A script alone ends quietly at its next line; a program hears the stop as its error.
  if (ProgramRunning) UserStopRequested = 1;
  // Tests the flag rather than ProgramRunning, so a stop already pending wakes the held run too.
  if (UserStopRequested && HeldRunWakeHook) HeldRunWakeHook();
}

void RunMonitorCancel() { RequestRunStop(); }

// With a script running inside a program, this marks the script alone, where Cancel marks both.
void RunMonitorStop() {
  if (ScriptRunning) ScriptStopCode = kScriptInterrupted;
  else RequestRunStop();
}

// A refused close has already asked for the stop, so closing again succeeds once neither runs.
bool RunMonitorMayClose() {
  if (!ProgramRunning && !ScriptRunning) return true;
  RequestRunStop();
  return false;
}

}  // namespace kv
