/*
 * Holds the window's hooks and the command nesting count, and shows pending errors only while no
 * command runs.
 */
#include "kv/mainwindow/events/WindowActions.h"

#include "kv/foundation/Errors.h"

namespace kv {

MainWindowActions WindowActions;
int32_t GlobalCommandNesting = 0;
std::function<void()> StatusPanelHook;

void ShowErrorsOutsideCommands() {
  if (GlobalCommandNesting > 0) return;
  FlushCurrentError();
  if (HasPendingError()) ShowCollectedErrors();
}

}  // namespace kv
