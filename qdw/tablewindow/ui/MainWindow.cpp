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
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/EditorWindow.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"

namespace qdw {

TForm4* MainForm = nullptr;

namespace {

// An information box; without a screen nobody could close it, so the text goes to the
// standard error stream instead.
void InfoBox(const std::string& caption, const std::string& text) {
  if (QGuiApplication::platformName() == "offscreen") {
    std::fprintf(stderr, "%s %s\n", platform::Cp1251ToUtf8(caption).c_str(), platform::Cp1251ToUtf8(text).c_str());
    return;
  }
  ShowInfoDialog(caption, text);
}

// Routines installed in the hook table; each works on the one main window.
void HookAskUser(const std::string& caption, const std::string& text, int32_t kind, int32_t& result) {
  result = 0;
  switch (kind) {
    case 1: result = AskOkCancel(caption, text) ? 1 : 0; break;
    case 2:
    case 6: {
      // "heading & file": the file's lines are listed under the heading.
      std::string heading = text;
      HardStack list;
      HardStackInit(list, 100, 256);
      const size_t amp = text.find('&');
      if (amp != std::string::npos) {
        heading = TrimBlanks(std::string_view(text).substr(0, amp));
        const std::string file = TrimBlanks(std::string_view(text).substr(amp + 1));
        if (IsFilePresent(file)) LoadStackFromTextFile(list, file);
      }
      if (IsErrorPending()) {
        ShowPendingErrors();
      } else if (kind == 2) {
        ShowTextListWindow(list, heading, caption);
        result = 1;
      } else {
        result = ShowAgreeWindow(caption, heading, list);
      }
      HardStackDone(list);
      break;
    }
    case 3: InfoBox(caption, text); result = 1; break;
    case 4: CloseGeneralDialog(); result = 1; break;
    case 5: result = AskYesNoCancel(caption, text); break;
    default: break;
  }
}

void HookAskText(const std::string& caption, const std::string& prompt, std::string& text, double& ok) {
  ok = AskTextValue(caption, prompt, text) ? 1.0 : 0.0;
}

void HookQuit(const std::string&) {
  if (MainForm) MainForm->QuitProgram();
}

void HookSetWindowState(int32_t mode) {
  if (MainForm) MainForm->SetMainWindowState(mode);
}

void HookMoveGridView(int32_t row, int32_t column) {
  if (CurrentGridView) CurrentGridView->MoveGridView(row, column);
}

void HookTableCommand(const std::string& line, bool& success) {
  success = false;
  if (MainForm) MainForm->ExecuteTableCommand(line, success);
}

void HookShowRecorderStatus(int32_t mode) {
  if (!CurrentGridView) return;
  const int n = UserEventCount();
  const std::string c = std::to_string(n);
  CurrentGridView->ShowStatusMessage(mode == 0 ? "->" + c : mode == 1 ? "->(" + c + ")" : mode == 2 ? "!(" + c + ")" : c);
}

void HookPopupFileMenu(const std::string& menuFile, int32_t x, int32_t y, int32_t& chosen) {
  chosen = MainForm ? MainForm->ShowPopupFileMenu(menuFile, x, y) : 0;
}

void HookRefreshAfterKeys() {
  GridView* g = CurrentGridView;
  if (!g || !CurrentTable) return;
  CloseReportWindow();
  g->ShowTableInGrid(CurrentTable->dataFileName);
  g->EnableGridView();
  g->RedrawGrid();
  ShowReportWindow("*");
  g->ReleaseGridTable();
}

void HookLaunchProcess(const std::string& commandLine) { LaunchProcess(commandLine); }

}  // namespace

void InstallMachineHooks() {
  MachineHooks& h = Hooks();
  h.ShowProgressText = ReportStatusText;
  h.ShowProcessLine = ReportProcessLine;
  h.SetProgressPosition = ReportCommandProgress;
  h.SetProgramProgress = ReportProcessProgress;
  h.ShowReportHook = ShowReportWindow;
  h.CloseReportHook = CloseReportWindow;
  h.MatchFoundHook = nullptr;
  h.AskCommandLine = RunCommandWindow;
  h.ReportWindowCaption = ReportStatusText;
  h.ReportWindowProgressMain = ReportCommandProgress;
  h.ProcessWindowMessages = [] { QApplication::processEvents(); };
  h.IsMainWindowEnabled = [] { return MainForm ? MainForm->isEnabled() : true; };
  h.SetMainWindowEnabled = [](bool on) {
    if (MainForm) MainForm->setEnabled(on);
  };
}

// ---- Form --------------------------------------------------------------------------

TForm4::TForm4(std::vector<std::string> args, QWidget* parent) : QMainWindow(parent), args_(std::move(args)) {
  setObjectName("TForm4");
  setWindowTitle("QdW");
  MainForm = this;
  auto* centre = new QWidget(this);
  auto* v = new QVBoxLayout(centre);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  userBar_ = new UserControlBar(centre);
  userBar_->hide();
  grid_ = new GridView(centre);
  v->addWidget(userBar_);
  v->addWidget(grid_, 1);
  setCentralWidget(centre);
  grid_->runMenuCommand = [this](int32_t tag) { RunBuiltinMenuCommand(tag); };
  grid_->runUlCommand = [this](int32_t) { NotAvailable(0); };
  grid_->locatorClicked = [this] { ShowTableLocatorFromGrid(); };
  grid_->cornerClicked = [this] { NotAvailable(0); };
  grid_->stateChanged = [this] { UpdateMenuEnabling(); };
  grid_->replayEvents = [this] { ReplayGridEvents(); };
  grid_->setTitle = [this](const std::string& t) {
    setWindowTitle(platform::ToQString(t));
  };
  userBar_->runCommand = [this](const std::string& command) {
    if (ProgramRunning || commandRunning_) return;
    bool ok = false;
    ExecuteTableCommand(command, ok);
  };
  userBar_->showDropDown = [this](const MenuNode& popup, QPoint at) {
    QMenu menu(this);
    const int32_t previous = MainMenuMode;
    MainMenuMode = 3;
    FillMenu(&menu, popup, [this](int32_t tag) { ExecMainMenuCommand(tag); });
    menu.exec(at);
    MainMenuMode = previous;
  };
  endProcess = [](int code) { std::exit(code); };
  resize(800, 600);
}

TForm4::~TForm4() {
  if (StartupFailed || !started_) {
    if (MainForm == this) MainForm = nullptr;
    return;
  }
  CloseTableWindow();
  if (!ProgramRunning) RecordPlacement();
  CloseReportWindow();
  if (ErrorStack) SystemShutdown();
  MachineHooks& h = Hooks();
  h = MachineHooks{};
  if (MainForm == this) MainForm = nullptr;
}

void TForm4::InstallWindowHooks() {
  MachineHooks& h = Hooks();
  h.QuitHook = HookQuit;
  h.AskUser = HookAskUser;
  h.AskTextHook = HookAskText;
  h.SetWindowStateHook = HookSetWindowState;
  h.ShowRecorderStatus = HookShowRecorderStatus;
  h.RefreshAfterKeysHook = HookRefreshAfterKeys;
  h.MoveGridViewHook = HookMoveGridView;
  h.LaunchProcessHook = HookLaunchProcess;
  h.TableCommandHook = HookTableCommand;
  InstallEditorHooks();
}

TForm4::StartResult TForm4::StartDatabaseManager() {
  started_ = true;
  if (!args_.empty()) SetProgramFolderFromExe(args_[0]);
  InstallWindowHooks();
  StartupProgram.clear();
  const CommandLineResult cl = ParseCommandLine(args_);
  if (!cl.missingFolder.empty()) {
    InfoBox(cl.missingFolder, " does not exist");
    StartupFailed = true;
    return StartResult::EndProcess;
  }
  StartFolder = platform::NativeToSuiteName(platform::CurrentFolder());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const StartOutcome outcome = SystemStart(screen ? screen->geometry().width() : 640, InstallMachineHooks);
  if (outcome != StartOutcome::Running) {
    ShowPendingErrors();
    if (outcome == StartOutcome::FailedEarly) StartupFailed = true;
    return StartResult::EndProcess;
  }
  if (!ChooseFirstTable(cl.tableFile)) {
    ShowPendingErrors();
    return StartResult::EndProcess;
  }
  if (IsErrorPending()) ShowPendingErrors();
  OpenTableWindow(CurrentTableName);
  if (IsErrorPending()) ShowPendingErrors();
  if (!StartupProgram.empty()) QTimer::singleShot(0, this, [this] { RunStartupProgram(); });
  return StartResult::Running;
}

void TForm4::RunStartupProgram() {
  if (StartupProgram.empty() || !grid_->IsTableShown()) return;
  const std::string program = StartupProgram;
  StartupProgram.clear();
  bool ok = false;
  ExecuteTableCommand(program, ok);
  userBar_->update();
  // Without a screen nobody could close the window: the run ends with the program.
  if (QGuiApplication::platformName() == "offscreen" && isVisible()) close();
}

void TForm4::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!FirstResizeDone && !inStart_) {
    inStart_ = true;
    const StartResult r = StartDatabaseManager();
    if (r == StartResult::EndProcess) {
      endProcess(0);
      inStart_ = false;
      return;
    }
    ApplyPlacement();
    FirstResizeDone = true;
    inStart_ = false;
  }
  RecordPlacement();
}

void TForm4::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && FirstResizeDone) RecordPlacement();
}

void TForm4::RecordPlacement() {
  if (!FirstResizeDone) return;
  if (windowState() & Qt::WindowMinimized) {
    WindowMode = 3;
  } else if (windowState() & Qt::WindowMaximized) {
    WindowMode = 2;
  } else {
    WindowMode = 1;
    const QRect g = geometry();
    WindowBounds = {g.left(), g.top(), g.width(), g.height()};
  }
}

void TForm4::ApplyPlacement() {
  switch (WindowMode) {
    case 1:
      setWindowState(Qt::WindowNoState);
      if (WindowBounds[2] > 0 && WindowBounds[3] > 0)
        setGeometry(WindowBounds[0], WindowBounds[1], WindowBounds[2], WindowBounds[3]);
      break;
    case 2: setWindowState(Qt::WindowMaximized); break;
    case 3: setWindowState(Qt::WindowMinimized); break;
    default: break;
  }
}

void TForm4::closeEvent(QCloseEvent* e) {
  if (ProgramRunning || commandRunning_) {
    // The program stops at its next line; the user closes again afterwards.
    PurgeRemoteQueue = 1;
    StopRequest = 1;
    AbortFlag = 1;
    e->ignore();
    return;
  }
  if (grid_->IsTableShown()) grid_->StoreEditBox();
  if (IsErrorPending()) ShowPendingErrors();
  e->accept();
}

void TForm4::QuitProgram() {
  ProgramRunning = 0;
  commandRunning_ = false;
  close();
}

void TForm4::SetMainWindowState(int32_t mode) {
  switch (mode) {
    case 1: setWindowState(Qt::WindowNoState); WindowMode = 1; break;
    case 2: setWindowState(Qt::WindowMaximized); WindowMode = 2; break;
    case 3: setWindowState(Qt::WindowMinimized); WindowMode = 3; break;
    case 4: BringToFrontAfterCommand = true; break;
    default: break;
  }
}

// ---- Grid and menus ----------------------------------------------------------------

void TForm4::OpenTableWindow(const std::string& fileName) {
  BuildMainMenu(SavedState.viewSwitches[0] == 2 ? 2 : 1);
  userBar_->Rebuild(LanguageFiles.tableMenu.empty() ? std::string() : InProgramFolder(InterfaceLanguage == 1 ? "QdWUtilMenuE.mnu" : "QdWUtilMenuL.mnu"));
  userBar_->setFixedHeight(ScaleByScreen(26));
  userBar_->setVisible(SavedState.viewSwitches[1] != 0);
  if (IsErrorPending()) ShowPendingErrors();
  grid_->ShowTableInGrid(fileName);
  Hooks().ShowPopupFileMenuHook = HookPopupFileMenu;
}

void TForm4::CloseTableWindow() {
  FreeMenuCommands(MainMenuCommands);
  FreeMenuCommands(PopupMenuCommands);
  FreeMenuCommands(UtilMenuCommands);
  grid_->ReleaseGridTable();
}

void TForm4::FillMenu(QMenu* menu, const MenuNode& node, std::function<void(int32_t)> handler) {
  for (const auto& child : node.children) {
    if (child->caption == "-") {
      menu->addSeparator();
      continue;
    }
    const QString caption = platform::ToQString(child->caption);
    if (!child->children.empty()) {
      QMenu* sub = menu->addMenu(caption);
      sub->setObjectName(platform::ToQString(child->name));
      FillMenu(sub, *child, handler);
      continue;
    }
    QAction* a = menu->addAction(caption);
    a->setObjectName(platform::ToQString(child->name));
    a->setData(child->tag);
    const std::string keys = ShortcutText(child->key, child->shiftState);
    if (!keys.empty()) a->setShortcut(QKeySequence(QString::fromStdString(keys)));
    a->setShortcutContext(Qt::WindowShortcut);
    if (child->tag != 0) {
      const int32_t tag = child->tag;
      connect(a, &QAction::triggered, this, [handler, tag] { handler(tag); });
    }
  }
}

void TForm4::BuildMainMenu(int mode) {
  FreeMenuCommands(MainMenuCommands);
  MainMenuMode = 0;
  QMenuBar* bar = new QMenuBar(this);
  bar->setObjectName("MainMenu1");
  std::vector<std::unique_ptr<MenuNode>> tree;
  if (mode == 2) {
    ReadMainMenuFile(LanguageFiles.tableMenu.empty() ? "" : InProgramFolder(LanguageFiles.tableMenu), tree,
                     MainMenuCommands);
    if (IsErrorPending()) {
      ShowPendingErrors();
      tree.clear();
    } else {
      MainMenuMode = 2;
    }
  }
  if (mode == 1 || (mode == 2 && MainMenuMode != 2)) {
    MainMenuMode = 1;
    tree = BuildBuiltinMenu();
  }
  for (const auto& heading : tree) {
    QMenu* m = bar->addMenu(platform::ToQString(heading->caption));
    m->setObjectName(platform::ToQString(heading->name));
    FillMenu(m, *heading, [this](int32_t tag) { ExecMainMenuCommand(tag); });
  }
  if (mode != 0) setMenuBar(bar);
  else setMenuBar(new QMenuBar(this));
}

QAction* TForm4::FindMenuItemByTag(int32_t tag) const {
  if (!menuBar()) return nullptr;
  for (QAction* a : menuBar()->findChildren<QAction*>())
    if (a->data().toInt() == tag && tag != 0) return a;
  return nullptr;
}

void TForm4::SetMenuItemState(int32_t tag, bool enabled) {
  if (QAction* a = FindMenuItemByTag(tag)) a->setEnabled(enabled);
}

void TForm4::UpdateRowEnabling() {
  if (!grid_->IsTableShown()) return;
  const BaseFileObj& t = *grid_->Table();
  const qdFileStatusObj& st = grid_->Status();
  SetMenuItemState(204, st.currentRow < t.rowCount);
  const int32_t c = st.currentColumn;
  SetMenuItemState(208, c < t.format->columnCount &&
                            t.format->columns[static_cast<size_t>(c)].width + t.format->columns[static_cast<size_t>(c) + 1].width < 251);
}

void TForm4::UpdateBlockEnabling() {
  if (!grid_->IsTableShown()) return;
  const BaseFileObj& t = *grid_->Table();
  const qdFileStatusObj& st = grid_->Status();
  const bool b = IsBlockSet(t);
  for (int32_t tag : {304, 401, 404, 405, 406, 408, 4090, 4120, 4150, 423, 411, 4210, 305, 4240, 4430, 412, 1431, 309, 707})
    SetMenuItemState(tag, b);
  SetMenuItemState(402, b && st.blockLastRow < t.rowCount);
  SetMenuItemState(403, b && (st.currentColumn < st.blockFirstColumn || st.currentColumn > st.blockLastColumn));
  SetMenuItemState(306, IsFilePresent(SystemPaths().tempBlockTable));
  const bool clip = QApplication::clipboard() && !QApplication::clipboard()->text().isEmpty();
  SetMenuItemState(310, b && clip);
  SetMenuItemState(708, b && clip);
}

void TForm4::UpdateMenuEnabling() {
  UpdateRowEnabling();
  UpdateBlockEnabling();
}

void TForm4::ShowTableLocatorFromGrid() {
  GridView* g = grid_;
  BaseFileObj* table = ProgramRunning && CurrentTable ? CurrentTable : g->Table();
  if (!table || !table->status) return;
  const int32_t top = table->status->topRow, left = table->status->leftColumn;
  QWidget* cells = g->PaneWidget(GridView::kScreenBox);
  const QPoint anchor = cells->mapToGlobal(QPoint(cells->width(), cells->height()));
  const bool ok = ShowTableLocator(*table, g->RowsPerPage(), cells->width() / std::max(1, g->CharWidth()), g->RowHeight(),
                                   g->CharWidth(), anchor);
  if (!ok && (table->status->topRow != top || table->status->leftColumn != left)) {
    table->status->topRow = table->status->leftColumn = 0;  // MoveGridView redraws only on a change
    g->MoveGridView(top, left);
  }
  g->ShowEditBox();
}

// ---- Commands ----------------------------------------------------------------------

void TForm4::ExecuteTableCommand(const std::string& line, bool& success) {
  BringToFrontAfterCommand = false;
  success = false;
  if (commandRunning_) {
    ReportErrorText("A command line is already running: " + line);
    ShowPendingErrors();
    return;
  }
  GridView* g = grid_;
  const std::string tableName = g->IsTableShown() ? g->TableName() : DefaultTableName;
  const std::string fallback = ExpandFileName(tableName);
  TableStatusCopy(RunTableStatus, g->IsTableShown() ? g->Display() : DefaultTableStatus);
  DisplayOptionsChanged = false;
  commandRunning_ = true;
  ShowReportWindow(line);
  if (g->IsTableShown()) g->StoreEditBox();
  qdFileStatusObj gridStatus;
  const bool hadGrid = g->IsTableShown();
  if (hadGrid) FileStatusCopy(gridStatus, g->Status());
  PushCurrentTable(tableName);
  if (hadGrid && CurrentTable && CurrentTable->status) FileStatusCopy(*CurrentTable->status, gridStatus);
  g->ReleaseGridTable();
  HardStack recent;
  const bool keepRecent = RecentTableList != nullptr;
  if (keepRecent) {
    HardStackInit(recent, RecentTableList->capacity, RecentTableList->itemSize);
    HardStackCopy(recent, *RecentTableList);
  }
  g->DisableGridView();
  GridStatusText.clear();
  StopRequest = 0;
  AbortFlag = 0;
  ProgramNesting = 0;
  if (CallStack) HardStackClear(*CallStack);
  UpdateTodayVariables();
  if (!IsErrorPending()) DispatchCommandLine(line);
  RepaintedSinceCommand = false;
  if (keepRecent && RecentTableList) {
    HardStackCopy(*RecentTableList, recent);
    HardStackDone(recent);
  }
  std::string show = CurrentTable ? CurrentTable->dataFileName : tableName;
  StartFolder = platform::NativeToSuiteName(platform::CurrentFolder());
  if (!IsFilePresent(show)) show = fallback;
  qdFileStatusObj after;
  if (CurrentTable && CurrentTable->status) FileStatusCopy(after, *CurrentTable->status);
  PopCurrentTable();
  ReportRunError();
  success = LastCommandSucceeded = !IsErrorPending();
  if (!success) ShowPendingErrors();
  CloseReportWindow();
  commandRunning_ = false;
  if (!isVisible() && !FirstResizeDone) return;
  if (g->ShowTableInGrid(show)) FileStatusCopy(g->Status(), after);
  g->EnableGridView();
  if (g->IsTableShown()) {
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
  if (IsErrorPending()) {
    success = false;
    ShowPendingErrors();
  }
  if (StopRequest == 2) {
    InfoBox(ReadMessageText(77), CurrentProgramName + " (" + CurrentLineLabel + ")");
    StopRequest = 0;
  }
  if (BringToFrontAfterCommand) {
    raise();
    activateWindow();
  }
}

void TForm4::NotAvailable(int32_t tag) {
  QAction* a = tag ? FindMenuItemByTag(tag) : nullptr;
  const QString what = a ? a->text().remove('&') : QString("This command");
  ReportErrorText(platform::FromQString(what) + ": not available");
  ShowPendingErrors();
}

void TForm4::RunBuiltinMenuCommand(int32_t tag) {
  GridView* g = grid_;
  switch (tag) {
    case 102: {
      std::string name;
      if (chooseTableFile) {
        name = chooseTableFile();
      } else {
        const QString file = QFileDialog::getOpenFileName(this, platform::ToQString(CaptionText(29)).remove('&'),
                                                          QString(), "QdW tables (*.bsf *.BSF)");
        if (!file.isEmpty()) name = platform::NativeToSuiteName(platform::FromQString(file));
      }
      if (!name.empty()) g->SwitchGridTable(name);
      break;
    }
    case 103: {
      if (!RecentTableList || RecentTableList->count == 0) break;
      QMenu menu(this);
      for (int i = RecentTableList->count - 1; i >= 0; --i) {
        std::string word, rest;
        SplitFirstWord(HardStackTextAt(*RecentTableList, i), word, rest);
        QAction* a = menu.addAction(platform::ToQString(word));
        a->setData(platform::ToQString(word));
      }
      if (QAction* chosen = menu.exec(mapToGlobal(QPoint(40, 40))))
        g->SwitchGridTable(platform::FromQString(chosen->data().toString()));
      break;
    }
    case 109: close(); break;
    case 301: if (g->IsTableShown()) g->SetBlockStart(g->Status().currentRow, g->Status().currentColumn); break;
    case 302: if (g->IsTableShown()) g->SetBlockEnd(g->Status().currentRow, g->Status().currentColumn); break;
    case 303:
      if (g->IsTableShown()) {
        g->SetBlockStart(1, 1);
        g->SetBlockEnd(g->Table()->rowCount, g->Table()->format->columnCount);
      }
      break;
    case 304: if (g->IsTableShown()) g->ClearBlock(); break;
    case 601: RunCommandFromWindow(); break;
    case 211:
    case 700:
    case 702:
    case 703:
      RunEditorMenuCommand(tag, CurrentTableName, [this](const std::string& line) {
        bool ok = false;
        ExecuteTableCommand(line, ok);
      });
      break;
    default: NotAvailable(tag); break;
  }
  if (g->IsTableShown()) {
    g->ShowEditBox();
    UpdateMenuEnabling();
  }
}

void TForm4::RunCommandFromWindow() {
  std::string command = lastCommand_;
  bool accepted = false;
  if (Hooks().AskCommandLine) Hooks().AskCommandLine(CaptionText(22), command, accepted, 1);
  if (!accepted) return;
  lastCommand_ = command;
  bool ok = false;
  ExecuteTableCommand(command, ok);
}

void TForm4::ExecMainMenuCommand(int32_t tag) {
  if (!grid_->IsTableShown() || commandRunning_ || MacroReplaying || tag == 0) return;
  if (MacroRecording) RecordUserEvent(kEventMainMenu, MainMenuMode, tag);
  grid_->StoreEditBox();
  if (MainMenuMode == 0 || MainMenuMode == 1) {
    RunBuiltinMenuCommand(tag);
  } else {
    const std::string text = GetMenuCommandText(tag, MainMenuMode == 2 ? MainMenuCommands : UtilMenuCommands);
    if (!text.empty()) {
      bool ok = false;
      ExecuteTableCommand(text, ok);
    }
  }
  if (IsErrorPending()) {
    ShowPendingErrors();
    grid_->LayoutGridPanes();
    grid_->RedrawGrid();
  }
}

void TForm4::ExecUtilMenuCommand(int32_t tag) {
  if (ProgramRunning || commandRunning_ || MacroReplaying || !grid_->IsTableShown()) return;
  if (MacroRecording) RecordUserEvent(kEventToolMenu, 1, tag);
  const std::string text = TrimBlanks(GetMenuCommandText(tag, UtilMenuCommands));
  if (!text.empty() && text[0] != ':') {
    bool ok = false;
    ExecuteTableCommand(text, ok);
    if (IsErrorPending()) ShowPendingErrors();
  }
}

void TForm4::ExecPopupMenuCommand(int32_t tag) {
  if (MacroReplaying) return;
  lastPopupChoice = tag;
  const std::string text = TrimBlanks(GetMenuCommandText(tag, PopupMenuCommands));
  if (MacroRecording) RecordUserEvent(kEventPopupMenu, 0, tag);
  if (text.empty() || text[0] == ':') return;
  if (ProgramRunning) {
    ShowReportWindow(text);
    DispatchCommandLine(text);
    CloseReportWindow();
  } else {
    bool ok = false;
    ExecuteTableCommand(text, ok);
  }
}

void TForm4::ReplayGridEvents() {
  EventSources sources;
  for (int32_t s : {kEventGrid, kEventMainMenu, kEventToolMenu, kEventPopupMenu}) sources.set(static_cast<size_t>(s));
  ReplayUserEvents(sources, [this](const UserEvent& e) { return ReplayEventHandler(e); });
  GridView* g = grid_;
  if (g->replayTyping) {  // typing that ended the recording
    g->StoreEditBoxAt(g->typingRow, g->typingColumn);
    g->replayTyping = false;
  }
}

bool TForm4::ReplayEventHandler(const UserEvent& e) {
  GridView* g = grid_;
  const bool typedKey = e.source == kEventGrid && e.mode == 5;
  if (g->replayTyping && !typedKey) {
    g->StoreEditBoxAt(g->typingRow, g->typingColumn);
  } else if (!g->replayTyping && typedKey) {
    g->EditBox()->selectAll();
  }
  if (!typedKey) g->replayTyping = false;
  const auto runText = [this](const std::string& text) {
    bool ok = false;
    if (!text.empty() && text[0] != ':') ExecuteTableCommand(text, ok);
  };
  switch (e.source) {
    case kEventGrid:
      if (e.mode == 1) RunBuiltinMenuCommand(e.code);
      else if (e.mode == 3) g->RunGridCommand(e.code);
      else if (e.mode == 4) NotAvailable(0);
      else if (e.mode == 5) g->ReplayEditKey(e.code);
      break;
    case kEventMainMenu:
      if (e.mode == 1) {
        RunBuiltinMenuCommand(e.code);
      } else if (e.mode == 2 || e.mode == 3) {
        runText(GetMenuCommandText(e.code, e.mode == 2 ? MainMenuCommands : UtilMenuCommands));
        if (IsErrorPending()) ShowPendingErrors();
        g->LayoutGridPanes();
        g->RedrawGrid();
      }
      break;
    case kEventToolMenu:
      if (e.mode == 1) runText(TrimBlanks(GetMenuCommandText(e.code, UtilMenuCommands)));
      break;
    case kEventPopupMenu: {
      const std::string text = TrimBlanks(GetMenuCommandText(e.code, PopupMenuCommands));
      if (text.empty() || text[0] == ':') break;
      if (ProgramRunning) DispatchCommandLine(text);
      else runText(text);
      break;
    }
    default: break;
  }
  return true;
}

int32_t TForm4::ShowPopupFileMenu(const std::string& menuFile, int32_t x, int32_t y) {
  if (!IsFilePresent(menuFile)) {
    SetRunErrorWithText(1, menuFile);
    return 0;
  }
  TForm7* report = ReportWindow();
  if (ProgramRunning && report) report->hide();
  HardStack* saved = PopupMenuCommands;
  PopupMenuCommands = nullptr;
  MenuNode root;
  ReadPopupMenuSection(menuFile, root, PopupMenuCommands, 'U');
  int32_t chosen = 0;
  if (IsErrorPending()) {
    MoveErrorsToRunError("popup " + menuFile);
  } else {
    lastPopupChoice = 0;
    QMenu menu(this);
    menu.setObjectName("URMenu");
    FillMenu(&menu, root, [this](int32_t tag) { ExecPopupMenuCommand(tag); });
    menu.exec(QPoint(geometry().left() + ScaleByScreen(x), geometry().top() + ScaleByScreen(y)));
    QApplication::processEvents();
    chosen = lastPopupChoice;
  }
  FreeMenuCommands(PopupMenuCommands);
  PopupMenuCommands = saved;
  if (ProgramRunning && ReportWindow()) ReportWindow()->show();
  return chosen;
}

}  // namespace qdw
