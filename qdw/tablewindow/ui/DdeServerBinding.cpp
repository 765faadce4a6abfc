/*
 * Installs callbacks on the DDE window object that capture the form by reference, then starts the
 * server. The form must therefore outlive the binding, so UnbindDdeServer has to run before it is
 * destroyed. The callbacks stay installed even when StartDdeServer returns false.
 */
#include "qdw/tablewindow/ui/DdeServerBinding.h"

// First, before Qt defines its "slots" keyword.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/qt/QtText.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/tablewindow/DdeServer.h"

namespace qdw {

bool BindDdeServer(TForm4& form) {
  DdeServerWindow& w = DdeWindow();
  w.tableShown = [&form] { return form.Grid() && form.Grid()->IsTableShown() && !form.IsCommandRunning(); };
  w.runTableCommand = [&form](const std::string& command) {
    bool ok = false;
    form.ExecuteTableCommand(command, ok);
    return ok;
  };
  w.statusText = [&form] { return form.Grid() ? platform::FromQString(form.Grid()->StatusPanel(2)) : std::string(); };
  w.setStatusText = [&form](const std::string& text) {
    if (form.Grid()) form.Grid()->SetStatusPanel(2, text);
  };
  return StartDdeServer();
}

void UnbindDdeServer() {
  StopDdeServer();
  // Replaces the callbacks with empty ones, dropping their references to the form.
  DdeWindow() = {};
}

}  // namespace qdw
