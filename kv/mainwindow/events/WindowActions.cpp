#include "kv/mainwindow/events/WindowActions.h"

namespace kv {

MainWindowActions WindowActions;
int32_t GlobalCommandNesting = 0;
std::function<void()> StatusPanelHook;

}  // namespace kv
