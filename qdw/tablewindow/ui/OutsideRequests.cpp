#include "qdw/tablewindow/ui/OutsideRequests.h"

// First, before Qt defines its "slots" keyword.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/DdeServer.h"
#include "qdw/tablewindow/NomencViewerState.h"
#include "qdw/tablewindow/RemoteRequests.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"
#include "qdw/tablewindow/ui/RunTimeDialogs.h"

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

// The open nomenclature viewer, when its table is `file` ("*" never names it).
TRunNomencDlg* ViewerOf(const std::string& file) {
  TRunNomencDlg* v = CurrentNomencViewer;
  if (!v || NomencFileName.empty() || file == "*") return nullptr;
  return IsSameFileName(ExpandFileName(file), ExpandFileName(NomencFileName)) ? v : nullptr;
}

void PlaceViewerEditBox(TRunNomencDlg& v) {
  if (v.IsOpen()) v.PlaceNomencEditBox(v.Status().currentRow, v.Status().currentColumn);
}

void UpdateViewer(TRunNomencDlg& v) {
  if (!v.IsOpen()) return;
  v.Model().ForgetRows();  // the rows the notice speaks of are read again
  v.RedrawNomencGrid();
  PlaceViewerEditBox(v);
  v.ShowNomencSizeLabel();
}

void ReopenViewer(TRunNomencDlg& v) {
  if (!v.IsOpen()) return;
  PlaceViewerEditBox(v);
  v.CloseNomencTable();
  if (v.OpenNomencTable(NomencFileName)) v.LayoutNomencViewer();
  v.RedrawNomencGrid();
  PlaceViewerEditBox(v);
}

// A message from another instance (what the window's message handler does for them).
void InstanceMessage(TForm4& form, int32_t kind, int32_t w, int32_t l) {
  switch (kind) {
    case 1:
    case 2: {
      const std::string changed = ChangedTableName();
      if (changed.empty()) break;
      // The viewer takes the notice; the grid is left alone even when it shows the same table.
      if (TRunNomencDlg* v = ViewerOf(changed)) {
        kind == 1 ? UpdateViewer(*v) : ReopenViewer(*v);
        break;
      }
      RemoteNoticeWindow& n = RemoteNotices();
      if (kind == 1 && n.updateTable) n.updateTable(changed);
      if (kind == 2 && n.reopenTable) n.reopenTable(changed);
      break;
    }
    case 3:
      PostInstanceMessage(w, 4, OwnThreadId, l);
      if (form.Grid()) form.Grid()->ShowStatusMark("q" + std::to_string(w));
      break;
    case 4: MarkInstanceAnswered(l); break;
    case 5:
      InstanceSender = w;
      if (form.Grid()) form.Grid()->ShowStatusMark("u" + std::to_string(w));
      InstanceText = FindStoredCommandText(l);
      break;
    default: break;
  }
}

void InstallInstanceLink(TForm4& form) {
  InstanceWindow().currentTable = [] { return CurrentTableName; };
  InstanceWindow().message = [&form](int32_t kind, int32_t w, int32_t l) { InstanceMessage(form, kind, w, l); };
  InstanceLinkHooks& h = InstanceLink();
  h.Join = JoinInstanceRegistry;
  h.Leave = LeaveInstanceRegistry;
  h.ReleaseLock = ResetInstanceRegistry;  // clears a lock and the rows left behind
  h.EnsureQueue = EnsureMessageQueue;
  h.Announce = QueryRegisteredInstances;
  h.Post = PostInstanceMessage;
  h.OwnId = [] { return OwnThreadId; };
  h.SenderId = [] { return InstanceSender; };
  if (!form.property("instanceLink").toBool()) {
    form.setProperty("instanceLink", true);
    // Once the start is complete; shut-down leaves the registry.
    QTimer::singleShot(0, &form, [] {
      OpenInstanceRegistry();
      ReportRunError();
    });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &form, [] {
      if (InstanceLinkMode == 1) LeaveInstanceRegistry();
    });
    QObject::connect(&form, &QObject::destroyed, [] { EndOutsideRequests(); });
  }
}

}  // namespace

void EndOutsideRequests() {
  CloseInstanceRegistry();
  // Its socket file would stay behind after a process that is not torn down piece by piece.
  CloseMessageQueue();
  InstanceWindow() = {};
  InstanceLink() = {};
}

void InstallOutsideRequests(TForm4& form) {
  InstallInstanceLink(form);
  InstallRemoteRequests();
  Hooks().CopyDdeLinkHook = [] { QGuiApplication::clipboard()->setText(platform::ToQString(DdeLinkText())); };
  RemoteNoticeWindow& w = RemoteNotices();
  // Queued requests wait for a running file transfer to end.
  w.canRunQueued = [] { return IsClientCreated() && Client()->ClientConnected && Client()->transfer.TransferState == 0; };
  w.updateTable = [&form](const std::string& file) {
    GridView* g = form.Grid();
    // The rows the notice speaks of are read again, not shown from what was read before.
    if (Shows(g, file)) g->RereadTable();
    if (TRunNomencDlg* v = ViewerOf(file)) UpdateViewer(*v);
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
    if (TRunNomencDlg* v = ViewerOf(file)) ReopenViewer(*v);
    if (g && g->IsTableShown()) form.UpdateMenuEnabling();
  };
  w.blockFace = [&form](const std::string& rest, const std::string& sender) {
    GridView* g = form.Grid();
    if (!g || !g->IsTableShown()) return;
    const size_t hash = rest.find('#');
    const std::string file = hash == std::string::npos ? rest : rest.substr(hash + 1);
    std::string reason = hash == std::string::npos ? std::string() : TrimBlanks(rest.substr(0, hash));
    TRunNomencDlg* v = rest == "." ? CurrentNomencViewer : ViewerOf(file);
    if (rest == "." || Shows(g, file)) {
      blockedTable() = g->TableName();
      g->ReleaseGridTable();
      g->DisableGridView();
    }
    if (v && v->IsOpen()) {
      v->CloseNomencTable();
      v->BlockNomencViewer();
    }
    if (reason.empty()) reason = ReadMessageText(156);
    ShowMessageForm(sender, reason);
  };
  w.unblockFace = [&form](const std::string& file) {
    GridView* g = form.Grid();
    if (!g || g->IsTableShown() || blockedTable().empty()) return;
    if (file == "." || file == "*" || IsSameFileName(ExpandFileName(file), ExpandFileName(blockedTable()))) {
      CloseMessageForm();
      g->EnableGridView();
      g->ShowTableInGrid(blockedTable());
      g->RedrawGrid();
      blockedTable().clear();
      if (TRunNomencDlg* v = CurrentNomencViewer; v && !v->IsOpen() && !NomencFileName.empty()) {
        if (v->OpenNomencTable(NomencFileName)) v->LayoutNomencViewer();
        v->UnblockNomencViewer();
        v->RedrawNomencGrid();
      }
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
