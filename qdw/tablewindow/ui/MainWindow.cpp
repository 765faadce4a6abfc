#include "qdw/tablewindow/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/DatesAndWords.h"
#include "qdw/foundation/core/ErrorStack.h"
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
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/ErrorList.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"

namespace qdw {

TForm4* MainForm = nullptr;

namespace {

// Routines installed in the hook table; each works on the one main window.
void HookAskUser(const std::string& caption, const std::string& text, int32_t kind, int32_t& result) {
  result = 0;
  switch (kind) {
    case 1: result = AskOkCancel(caption, text) ? 1 : 0; break;
    case 2:
    case 6: {
      std::string heading = text, file;
      const size_t amp = text.find('&');
      std::vector<std::string> lines;
      if (amp != std::string::npos) {
        heading = TrimBlanks(std::string_view(text).substr(0, amp));
        file = TrimBlanks(std::string_view(text).substr(amp + 1));
        std::string bytes;
        if (IsFilePresent(file) && platform::ReadWholeFile(file, bytes, 1 << 20) == 0) {
          size_t i = 0;
          while (i < bytes.size() && lines.size() < 100) {
            size_t j = bytes.find('\n', i);
            if (j == std::string::npos) j = bytes.size();
            std::string l = bytes.substr(i, j - i);
            if (!l.empty() && l.back() == '\r') l.pop_back();
            lines.push_back(ShortText(l));
            i = j + 1;
          }
        }
      }
      lines.insert(lines.begin(), heading);
      ShowErrorTexts(lines);
      result = kind == 2 ? 1 : 0;
      break;
    }
    case 3: ShowInfoDialog(caption, text); result = 1; break;
    case 4: result = 1; break;
    case 5: result = AskOkCancel(caption, text) ? 1 : 2; break;
    default: break;
  }
}

void HookAskText(const std::string& caption, const std::string& prompt, std::string& text, double& ok) {
  ok = 0.0;
  (void)caption;
  (void)prompt;
  (void)text;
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
  const int n = UserEventStack ? UserEventStack->count : 0;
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
}

TForm4::StartResult TForm4::StartDatabaseManager() {
  started_ = true;
  if (!args_.empty()) SetProgramFolderFromExe(args_[0]);
  InstallWindowHooks();
  StartupProgram.clear();
  const CommandLineResult cl = ParseCommandLine(args_);
  if (!cl.missingFolder.empty()) {
    ShowInfoDialog(cl.missingFolder, " does not exist");
    StartupFailed = true;
    return StartResult::EndProcess;
  }
  StartFolder = platform::NativeToSuiteName(platform::CurrentFolder());
  const QScreen* screen = QGuiApplication::primaryScreen();
  const StartOutcome outcome = SystemStart(screen ? screen->geometry().width() : 640, InstallMachineHooks);
  if (outcome != StartOutcome::Running) {
    ShowErrorList();
    if (outcome == StartOutcome::FailedEarly) StartupFailed = true;
    return StartResult::EndProcess;
  }
  if (!ChooseFirstTable(cl.tableFile)) {
    ShowErrorList();
    return StartResult::EndProcess;
  }
  if (IsErrorPending()) ShowErrorList();
  OpenTableWindow(CurrentTableName);
  if (IsErrorPending()) ShowErrorList();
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
    StopState = 1;
    AbortRequested = 1;
    e->ignore();
    return;
  }
  if (grid_->IsTableShown()) grid_->StoreEditBox();
  if (IsErrorPending()) ShowErrorList();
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
  if (IsErrorPending()) ShowErrorList();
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
      ShowErrorList();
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

// ---- Commands ----------------------------------------------------------------------

void TForm4::ExecuteTableCommand(const std::string& line, bool& success) {
  BringToFrontAfterCommand = false;
  success = false;
  if (commandRunning_) {
    ReportErrorText("A command line is already running: " + line);
    ShowErrorList();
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
  StopState = 0;
  AbortRequested = 0;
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
  if (!success) ShowErrorList();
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
  }
  if (IsErrorPending()) {
    success = false;
    ShowErrorList();
  }
  if (StopState == 2) {
    ShowInfoDialog(ReadMessageText(77), CurrentProgramName + " (" + CurrentLineLabel + ")");
    StopState = 0;
  }
  if (BringToFrontAfterCommand) {
    raise();
    activateWindow();
  }
}

void TForm4::NotAvailable(int32_t tag) {
  QAction* a = tag ? FindMenuItemByTag(tag) : nullptr;
  QString what = a ? a->text().remove('&') : QString("This command");
  ShowInfoDialog("QdW", platform::FromQString(what) + ": not available");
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
    default: NotAvailable(tag); break;
  }
  if (g->IsTableShown()) g->ShowEditBox();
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
  if (!grid_->IsTableShown() || commandRunning_ || ReplayActive || tag == 0) return;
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
    ShowErrorList();
    grid_->LayoutGridPanes();
    grid_->RedrawGrid();
  }
}

void TForm4::ExecUtilMenuCommand(int32_t tag) {
  if (ProgramRunning || commandRunning_ || ReplayActive || !grid_->IsTableShown()) return;
  const std::string text = TrimBlanks(GetMenuCommandText(tag, UtilMenuCommands));
  if (!text.empty() && text[0] != ':') {
    bool ok = false;
    ExecuteTableCommand(text, ok);
    if (IsErrorPending()) ShowErrorList();
  }
}

void TForm4::ExecPopupMenuCommand(int32_t tag) {
  if (ReplayActive) return;
  lastPopupChoice = tag;
  const std::string text = TrimBlanks(GetMenuCommandText(tag, PopupMenuCommands));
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
