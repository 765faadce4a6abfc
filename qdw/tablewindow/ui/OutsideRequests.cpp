#include "qdw/tablewindow/ui/OutsideRequests.h"

// First, before Qt defines its "slots" keyword.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "platform/qt/QtText.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/tablewindow/DdeServer.h"
#include "qdw/tablewindow/RemoteRequests.h"

namespace qdw {
namespace {

// The table a peer's BLOCK_FACE took out of the grid, until its UNBLOCK_FACE.
std::string& blockedTable() {
  static std::string name;
  return name;
}

// The grid shows `file` (a name as the peer wrote it, "*" the current table).
bool Shows(GridView* g, const std::string& file) {
  if (!g || !g->IsTableShown()) return false;
  return file == "*" || IsSameFileName(ExpandFileName(file), ExpandFileName(g->TableName()));
}

}  // namespace

void InstallOutsideRequests(TForm4& form) {
  InstallRemoteRequests();
  Hooks().CopyDdeLinkHook = [] { QGuiApplication::clipboard()->setText(platform::ToQString(DdeLinkText())); };
  RemoteNoticeWindow& w = RemoteNotices();
  w.canRunQueued = [] { return IsClientCreated() && Client()->ClientConnected; };
  w.updateTable = [&form](const std::string& file) {
    GridView* g = form.Grid();
    if (Shows(g, file)) {
      g->RedrawGrid();
      g->ShowTableSizeStatus();
    }
    if (g && g->IsTableShown()) form.UpdateMenuEnabling();
  };
  w.reopenTable = [&form](const std::string& file) {
    GridView* g = form.Grid();
    if (Shows(g, file)) {
      const std::string name = g->TableName();
      g->ReleaseGridTable();
      g->ShowTableInGrid(name);
      g->RedrawGrid();
    }
    if (g && g->IsTableShown()) form.UpdateMenuEnabling();
  };
  w.blockFace = [&form](const std::string& rest, const std::string&) {
    GridView* g = form.Grid();
    if (!g || !g->IsTableShown()) return;
    const size_t hash = rest.find('#');
    const std::string file = hash == std::string::npos ? rest : rest.substr(hash + 1);
    if (rest == "." || Shows(g, file)) {
      blockedTable() = g->TableName();
      g->ReleaseGridTable();
      g->DisableGridView();
    }
  };
  w.unblockFace = [&form](const std::string& file) {
    GridView* g = form.Grid();
    if (!g || g->IsTableShown() || blockedTable().empty()) return;
    if (file == "." || file == "*" || IsSameFileName(ExpandFileName(file), ExpandFileName(blockedTable()))) {
      g->EnableGridView();
      g->ShowTableInGrid(blockedTable());
      g->RedrawGrid();
      blockedTable().clear();
      form.UpdateMenuEnabling();
    }
  };
  // The idle handler: once the event queue has emptied, what waits runs, one request
  // at a time and never inside a running command line.
  if (!form.property("outsideIdle").toBool()) {
    form.setProperty("outsideIdle", true);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &form, [&form] {
      if (form.IsCommandRunning() || RemoteRequestBusy) return;
      if (QueuedRemoteRequests() == 0 && InstanceText.empty() && NetInstanceText.empty() && !PurgeRemoteQueue) return;
      QTimer::singleShot(0, &form, [] { QdIdleProc(); });
    });
  }
}

}  // namespace qdw
