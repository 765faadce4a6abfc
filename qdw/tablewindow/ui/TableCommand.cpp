// The one road by which the window runs a command line: the grid hands its table to the
// command machine, the report window shows the run, and the grid shows what the command
// left.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/foundation/ui/TableLocator.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/ProgramFiles.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/network/ui/NetClientForm.h"
#include "qdw/network/ui/NetServerForm.h"
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/DdeServer.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"
#include "qdw/tablewindow/ui/UserToolbar.h"

namespace qdw {

// ---- Commands ----------------------------------------------------------------------

void TForm4::ExecuteItemCommand(const std::string& line, bool& success) {
  itemLine_ = true;
  ExecuteTableCommand(line, success);
}

// Runs one line from start to finish: refuse if busy, move the grid's table and status to the
// command machine, dispatch, read back which table to show, then restore the grid. The order
// matters, because the grid gives up its table before the command and takes one again only after
// the command's table is popped.
void TForm4::ExecuteTableCommand(const std::string& line, bool& success) {
  const bool itemLine = itemLine_;
  // Cleared before any early return, so a refused item line cannot mark the next ordinary line as
  // one.
  itemLine_ = false;
  BringToFrontAfterCommand = false;
  success = false;
  // The run can process window events, so a second line may arrive before the first ends; it is
  // refused with an error, not queued.
  if (commandRunning_) {
    ReportErrorText(LanguageSays("A command line is already running: ", "Вече се изпълнява команден ред: ") + line);
    ShowPendingErrors();
    return;
  }
  // While a DDE client holds a conversation only its own requests run.
  if ((DdeMode || DdeModeActive) && !ServingDde) {
    if (QGuiApplication::platformName() == "offscreen")
      InfoBox(LanguageSays("DDE mode", "Режим DDE"), LanguageSays("Cannot accept internal commands", "Вътрешни команди не се приемат"));
    else
      AskOkCancel(LanguageSays("DDE mode", "Режим DDE"), LanguageSays("Cannot accept internal commands", "Вътрешни команди не се приемат"));
    return;
  }
  GridView* g = grid_;
  // Remembered so that only a network window opened by this very command is raised at the end.
  const bool serverWasShown = ServerForm() && ServerForm()->isVisible();
  const bool clientWasShown = ClientForm() && ClientForm()->isVisible();
  const std::string tableName = g->IsTableShown() ? g->TableName() : DefaultTableName;
  // Expanded now, because the command may change the working folder and a relative name would then
  // point elsewhere.
  const std::string fallback = ExpandFileName(tableName);
  TableStatusCopy(RunTableStatus, g->IsTableShown() ? g->Display() : DefaultTableStatus);
  DisplayOptionsChanged = false;
  commandRunning_ = true;
  ShowReportWindow(line);
  // Text still being typed in the edit box is stored before the status is copied and the table
  // released.
  if (g->IsTableShown()) g->StoreEditBox();
  qdFileStatusObj gridStatus;
  const bool hadGrid = g->IsTableShown();
  if (hadGrid) FileStatusCopy(gridStatus, g->Status());
  PushCurrentTable(tableName);
  // The cursor and the rest of the grid's status go onto the pushed table, so the command starts
  // where the user was.
  if (hadGrid && CurrentTable && CurrentTable->status) FileStatusCopy(*CurrentTable->status, gridStatus);
  if (itemLine) {
    AskBeforeItemDeletes([](const std::string& table) {
      std::string title = CaptionText(111), question = CaptionText(119), button = CaptionText(299);
      for (std::string* t : {&title, &question, &button}) std::erase(*t, '&');
      return AskOkCancel(title, question + " \"" + table + "\"?", button);
    });
  } else {
    HandCurrentTableToLine();
  }
  g->ReleaseGridTable();
  // The recent list is copied here and put back after the run, so tables the command opens do not
  // stay in it.
  HardStack recent;
  const bool keepRecent = RecentTableList != nullptr;
  if (keepRecent) {
    HardStackInit(recent, RecentTableList->capacity, RecentTableList->itemSize);
    HardStackCopy(recent, *RecentTableList);
  }
  g->DisableGridView();
  GridStatusText.clear();
  // Stop and abort marks left by an earlier run would otherwise end this one at once.
  StopRequest = 0;
  AbortFlag = 0;
  ProgramNesting = 0;
  if (CallStack) HardStackClear(*CallStack);
  UpdateTodayVariables();
  // An error raised while the table was being handed over keeps the line from running at all.
  if (!IsErrorPending()) DispatchCommandLine(line);
  // A command the person stopped says so, also when it ended without noticing (a wait,
  // the program's last line) or failed for the stop.
  if (AbortFlag != 0 && !IsStoppedRunError() && !IsErrorPending()) {
    ClearRunError();
    SetStoppedRunError();
  }
  AbortFlag = 0;  // waits after the command (the chat window's) are no longer stopped
  RepaintedSinceCommand = false;
  if (keepRecent && RecentTableList) {
    HardStackCopy(*RecentTableList, recent);
    HardStackDone(recent);
  }
  // Name and status must be taken before PopCurrentTable, while CurrentTable is still the one the
  // command left. The command may have switched tables, so this need not be the table it began
  // with.
  std::string show = CurrentTable ? CurrentTable->dataFileName : tableName;
  StartFolder = WorkingFolder();
  // The choice falls back in steps: the command's table if its file exists, then the table shown
  // before, then the blank table.
  if (!IsFilePresent(show)) show = fallback;
  // The line deleted the table it was handed: the grid shows the blank table, as a start
  // without a table does.
  if (!IsFilePresent(show) && IsFilePresent(SystemPaths().blankTable)) show = SystemPaths().blankTable;
  qdFileStatusObj after;
  if (CurrentTable && CurrentTable->status) FileStatusCopy(after, *CurrentTable->status);
  ForgetHandedTable();
  // Takes the delete question away again, so it does not reach lines that are not item lines.
  AskBeforeItemDeletes(nullptr);
  PopCurrentTable();
  ReportRunError();
  // Judged only after ReportRunError, so that a run error counts too.
  success = LastCommandSucceeded = !IsErrorPending();
  // The run's window goes before its errors are shown: left up behind them it showed a
  // run still going.
  CloseReportWindow();
  if (!success) ShowPendingErrors();
  // Cleared after the errors are shown, so a line arriving while their window is up is still
  // refused.
  commandRunning_ = false;
  // Before the window has been shown and first sized there is no grid layout to refresh, so the
  // result is reported without touching the grid.
  if (!isVisible() && !FirstResizeDone) return;
  // The saved status is applied only if the table could be shown; it would not fit another one.
  if (g->ShowTableInGrid(show)) FileStatusCopy(g->Status(), after);
  g->EnableGridView();
  if (g->IsTableShown()) {
    // The command may have removed rows or columns, so the status is brought within the table
    // before layout, scrolling and the edit box use it.
    ClampFileStatus(*g->Table());
    g->LayoutGridPanes();
    g->ShowStatusMessage(line);
    g->ShowTableSizeStatus();
    g->FindLastVisibleRow();
    g->FindLastVisibleColumn();
    g->ScrollCursorIntoView();
    g->UpdateGridScrollBars(3);
    g->PlaceEditBox(g->Status().currentRow, g->Status().currentColumn);
    g->ShowEditBox();
    g->RedrawGrid();
    UpdateMenuEnabling();
  }
  // Catches errors raised while the table was being shown, after the first check had passed.
  if (IsErrorPending()) {
    success = false;
    ShowPendingErrors();
  }
  if (StopRequest == 2) {
    InfoBox(ReadMessageText(77), CurrentProgramName + " (" + CurrentLineLabel + ")");
    StopRequest = 0;
  }
  if (success && !clientWasShown && ClientForm() && ClientForm()->isVisible()) {
    ClientForm()->raise();
    ClientForm()->activateWindow();
  }
  if (success && !serverWasShown && ServerForm() && ServerForm()->isVisible()) {
    ServerForm()->raise();
    ServerForm()->activateWindow();
  }
  // Comes last, so the main window ends in front even when a network window was just raised.
  if (BringToFrontAfterCommand) {
    raise();
    activateWindow();
  }
}

}  // namespace qdw
