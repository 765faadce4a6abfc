#include "qdw/tablewindow/ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/ConsoleText.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/TerminationEnd.h"
#include "platform/qt/ui/ProgramStart.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/QtLanguage.h"
#include "qdw/tablewindow/ui/OutsideRequests.h"
#include "qdw/foundation/ui/ScreenPlacement.h"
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
#include "qdw/network/server/NetServer.h"
#include "qdw/network/ui/NetServerForm.h"
#include "qdw/network/ui/NetClientForm.h"
#include "qdw/network/client/ClientProgram.h"
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/EditorWindow.h"
#include "qdw/tablewindow/ui/FixedToolbar.h"
#include "qdw/tablewindow/ui/GridSettings.h"
#include "qdw/tablewindow/ui/MenuFill.h"
#include "qdw/tablewindow/ui/PrintTextDialog.h"
#include "qdw/tablewindow/ui/RunTimeDialogs.h"
#include "qdw/tablewindow/ui/ReportWindow.h"
#include "qdw/tablewindow/ui/UserControlBar.h"
#include "qdw/tablewindow/ui/UserToolbar.h"

namespace qdw {

TForm4* MainForm = nullptr;

// An information box; without a screen nobody could close it, so the text goes to the
// standard error stream instead.
void InfoBox(const std::string& caption, const std::string& text) {
  if (QGuiApplication::platformName() == "offscreen") {
    platform::WriteErrorLine(caption + " " + text);
    return;
  }
  ShowInfoDialog(caption, text);
}

void ApplyQtLanguage() { platform::ApplyQtLanguage(InterfaceLanguage == 2); }

namespace {

std::string StateNotSavedLine(const std::string& error) {
  if (error.empty()) return {};
  return "qdw: " +
         LanguageSays("the settings for the next start (language, recent tables, window) were not saved: ",
                       "настройките за следващото стартиране (език, последни таблици, прозорец) не са записани: ") +
         error;
}

std::vector<std::string>& LateErrorTexts() {
  static std::vector<std::string> texts;
  return texts;
}

// An error that arose outside any command waits until none runs and no other error is
// pending, so it neither stops a running program nor mixes with a command's errors.
void ShowLateErrors() {
  if (!MainForm || LateErrorTexts().empty()) return;
  if (MainForm->IsCommandRunning() || ProgramRunning || IsErrorPending()) {
    QTimer::singleShot(100, MainForm, ShowLateErrors);
    return;
  }
  for (const std::string& text : std::exchange(LateErrorTexts(), {})) ReportErrorText(text);
  ShowPendingErrors();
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
  CurrentGridView->SetStatusPanel(2, mode == 0 ? "->" + c : mode == 1 ? "->(" + c + ")" : mode == 2 ? "!(" + c + ")" : c);
}

// Files for the editors and the program-to-HTML conversions; those tools come with their
// own windows, so for now a known kind answers that it is not available.
// Gives the grid back to the recorded keys in the middle of a command line, from the
// first of them, and takes it again afterwards.
void HookRefreshAfterKeys() {
  GridView* g = CurrentGridView;
  if (!g || !CurrentTable || !MainForm) return;
  CloseReportWindow();
  if (g->ShowTableInGrid(CurrentTable->dataFileName)) {
    g->Status() = *CurrentTable->status;
    g->EnableGridView();
    g->RedrawGrid();
    g->PlaceEditBox(g->Status().currentRow, g->Status().currentColumn);
    g->ShowEditBox();
    const uint8_t wasReplaying = MacroReplaying;
    MacroRecording = 0;
    MacroReplaying = 1;
    ReplayPosition = 0;
    MainForm->ReplayGridEvents();
    MacroReplaying = wasReplaying;
    *CurrentTable->status = g->Status();
  }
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
    if (!on) KeepReportWindowLive();
  };
}

// ---- Form --------------------------------------------------------------------------

namespace {

// A command line takes the table from the grid while it runs. A question it asks (replace
// this occurrence, print, the next sheet) shows over the table it asks about: the grid
// shows the line's table while the question is up and gives it back when it goes.
class AskedTableShown : public QObject {
 public:
  explicit AskedTableShown(TForm4* form) : QObject(form), form_(form) { qApp->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if ((e->type() != QEvent::Show && e->type() != QEvent::Hide) || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow() || w->windowModality() == Qt::NonModal || w == form_) return false;
    GridView* g = form_->Grid();
    if (!g) return false;
    if (e->type() == QEvent::Show) {
      if (shownFor_ || !form_->IsCommandRunning() || g->IsTableShown() || !CurrentTable || !CurrentTable->open ||
          !CurrentTable->status)
        return false;
      if (!g->ShowTableInGrid(CurrentTable->dataFileName)) return false;
      g->Status() = *CurrentTable->status;
      g->EnableGridView();
      g->RedrawGrid();
      shownFor_ = w;
      shownForAny_ = true;
    } else if (shownForAny_ && (w == shownFor_ || !shownFor_)) {
      shownFor_ = nullptr;
      shownForAny_ = false;
      g->ReleaseGridTable();
      g->DisableGridView();
    }
    return false;
  }

 private:
  TForm4* form_;
  QPointer<QWidget> shownFor_;
  bool shownForAny_ = false;
};

}  // namespace

TForm4::TForm4(std::vector<std::string> args, QWidget* parent) : QMainWindow(parent), args_(std::move(args)) {
  setObjectName("TForm4");
  setWindowTitle("QdW");
  MainForm = this;
  KeepWindowsInsideScreen();
  auto* centre = new QWidget(this);
  auto* v = new QVBoxLayout(centre);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  fixedBar_ = new FixedToolbar(centre);
  fixedBar_->hide();
  toolbar_ = new UserToolbar(centre);
  toolbar_->hide();
  userBar_ = new UserControlBar(centre);
  userBar_->hide();
  grid_ = new GridView(centre);
  v->addWidget(fixedBar_);
  v->addWidget(toolbar_);
  v->addWidget(userBar_);
  v->addWidget(grid_, 1);
  setCentralWidget(centre);
  grid_->runMenuCommand = [this](int32_t tag) { RunBuiltinMenuCommand(tag); };
  new AskedTableShown(this);
  grid_->runUlCommand = [this](int32_t code) { RunGridMenuCommand(*this, code, 0, 0); };
  grid_->locatorClicked = [this] { ShowTableLocatorFromGrid(); };
  grid_->cornerClicked = [this] {
    const QPoint at = grid_->mapToGlobal(QPoint(grid_->PaneWidget(GridView::kScreenBox)->x(), 0));
    ShowGridPopupMenu(*this, at.x(), at.y());
  };
  grid_->stateChanged = [this] { UpdateMenuEnabling(); };
  grid_->replayEvents = [this] { ReplayGridEvents(); };
  grid_->runDeferred = [this](const std::string& line) {
    if (commandRunning_) return false;  // it waits for the next release
    bool ok = false;
    ExecuteTableCommand(line, ok);
    return true;
  };
  grid_->setTitle = [this](const std::string& t) { setWindowTitle(platform::ToQString(t)); };
  // The fixed buttons are the built-in items, also while the menu comes from a file.
  fixedBar_->runItem = [this](int32_t tag) {
    const int32_t mode = MainMenuMode;
    MainMenuMode = 1;
    ExecMainMenuCommand(tag);
    if (MainMenuMode == 1) MainMenuMode = mode;
  };
  // The bars and the edit box make their controls when first needed; Tab still goes
  // round them in the order they stand in the window.
  const auto orderFocusRing = [this] {
    std::vector<QWidget*> ring = fixedBar_->MadeButtons();
    for (const auto& more : {toolbar_->MadeButtons(), grid_->FocusControls()}) ring.insert(ring.end(), more.begin(), more.end());
    QWidget* before = nullptr;
    for (QWidget* w : ring) {
      if (w->focusPolicy() == Qt::NoFocus) continue;
      if (before) setTabOrder(before, w);
      before = w;
    }
  };
  fixedBar_->madeButtons = orderFocusRing;
  toolbar_->madeButtons = orderFocusRing;
  grid_->editBoxMade = orderFocusRing;
  toolbar_->runButton = [this](int32_t number) { ExecToolButton(number); };
  toolbar_->runPopupItem = [this](int32_t tag) { ExecPopupMenuCommand(tag); };
  userBar_->runCommand = [this](const std::string& command) {
    if (ProgramRunning || commandRunning_) return;
    bool ok = false;
    ExecuteItemCommand(command, ok);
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

TForm4::~TForm4() { EndDatabaseManager(); }

void TForm4::EndDatabaseManager() {
  if (ended_) return;
  ended_ = true;
  if (StartupFailed || !started_) {
    if (MainForm == this) MainForm = nullptr;
    return;
  }
  toolbar_->KeepToolbarSettings();
  CloseTableWindow();
  if (!ProgramRunning) RecordPlacement();
  CloseReportWindow();
  if (ErrorStack) stateNotSaved = StateNotSavedLine(SystemShutdown());
  MachineHooks& h = Hooks();
  h = MachineHooks{};
  EndOutsideRequests();
  if (MainForm == this) MainForm = nullptr;
}

void TForm4::InstallWindowHooks() {
  InstallServerWindow();
  InstallClientWindow();
  InstallClientHooks();
  MachineHooks& h = Hooks();
  h.QuitHook = HookQuit;
  h.RunRuntimeMenuHook = RunRuntimeMenu;
  h.RunInputDialogHook = RunInputDialog;
  h.RunUlCommandHook = [](int32_t command, int32_t a, int32_t b) {
    return !MainForm || RunGridMenuCommand(*MainForm, command, a, b);
  };
  h.AskUser = HookAskUser;
  h.AskTextHook = HookAskText;
  h.SetWindowStateHook = HookSetWindowState;
  h.TitleOptionHook = [](int32_t k, const std::string& text) {
    if (k == 1 || k == 2) SavedState.tableWindowSwitch = k == 1 ? 1 : 0;
    if (k >= 3) GridStatusText = text;  // shown once the command line has ended
  };
  h.StateFileHook = [](int32_t mode, const std::string& name) {
    if (MainForm) RunStateFileCommand(*MainForm, mode, name);
  };
  h.ShowRecorderStatus = HookShowRecorderStatus;
  h.RefreshAfterKeysHook = HookRefreshAfterKeys;
  h.MoveGridViewHook = HookMoveGridView;
  h.LaunchProcessHook = HookLaunchProcess;
  InstallEditorHooks();
  h.ShowHelpText = [](const std::string& file, const std::string& topic) {
    // A run without a screen: nobody could read or close the window, so the text is named
    // where it can be found.
    if (MainForm && MainForm->testAttribute(Qt::WA_DontShowOnScreen)) {
      std::string help = CaptionText(108);
      help.erase(std::remove(help.begin(), help.end(), '&'), help.end());
      platform::WriteErrorLine(TrimBlanks(help) + ": " + ShownFileName(ExpandFileName(file)));
      return;
    }
    ShowHelpText(file, topic);
  };
  InstallPrintHooks();
  h.TableCommandHook = HookTableCommand;
  InstallOutsideRequests(*this);
  h.DefineToolbarButton = [](const std::string& command, const std::string& hint, const std::string& picture,
                             const std::string& caption, const std::string& key) {
    if (MainForm) MainForm->Toolbar()->DefineToolbarButton(command, hint, picture, caption, key);
  };
  h.DrawStatusLampsHook = [] {
    if (CurrentGridView) CurrentGridView->DrawStatusLamps();
  };
  h.ShowLateError = [](const std::string& text) {
    if (!MainForm) {  // no window to wait for: the error is the next one shown
      ReportErrorText(text);
      return;
    }
    LateErrorTexts().push_back(text);
    if (LateErrorTexts().size() == 1) QTimer::singleShot(0, MainForm, ShowLateErrors);
  };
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
  ApplyQtLanguage();
  if (outcome != StartOutcome::Running) {
    ShowPendingErrors();
    if (outcome == StartOutcome::FailedEarly) StartupFailed = true;
    return StartResult::EndProcess;
  }
  if (withoutScreen && StartupProgram.empty() && !WindowlessStartHasWork(cl)) return StartResult::EndProcess;
  if (!ChooseFirstTable(cl.tableFile)) {
    ShowPendingErrors();
    return StartResult::EndProcess;
  }
  if (IsErrorPending()) ShowPendingErrors();
  OpenTableWindow(CurrentTableName);
  // A table the last run left damaged gives way to the blank table, and what was wrong
  // with it is said once the window is whole: a box opened in the middle of the start
  // would leave the window half laid out. A /PROG program still runs and ends.
  if (!grid_->IsTableShown() && !IsSameFileName(CurrentTableName, SystemPaths().blankTable)) {
    std::vector<std::string> said;
    for (int i = 0; i < ErrorCount(); ++i) said.push_back(ErrorTextAt(i));
    if (said.empty() && !PendingErrorText.empty()) said.push_back(PendingErrorText);
    ClearErrorState();
    grid_->ShowTableInGrid(SystemPaths().blankTable);
    // "Cannot open" alone leaves the person wondering what the window now shows.
    if (grid_->IsTableShown() && !said.empty())
      said.back() += LanguageSays(" - the blank table is shown in its place", " - на нейно място е показана празната таблица");
    for (const std::string& text : said) Hooks().ShowLateError(text);
  }
  if (IsErrorPending()) ShowPendingErrors();
  if (!grid_->IsTableShown()) return StartResult::EndProcess;
  if (!StartupProgram.empty()) QTimer::singleShot(0, this, [this] { RunStartupProgram(); });
  // An end that skips the close (the display gone: Qt ends the process at once) still
  // keeps what the close keeps.
  static const bool atExit = std::atexit(SaveStateAtExit) == 0;
  (void)atExit;
  return StartResult::Running;
}

bool TForm4::WindowlessStartHasWork(const CommandLineResult& commandLine) {
  const std::string runs = LanguageSays(" Without a screen qdw runs the program named after /PROG and ends with it.",
                                         " Без екран qdw изпълнява програмата, посочена след /PROG, и завършва с нея.");
  if (commandLine.programSwitch) {
    platform::WriteErrorLine("qdw: " + LanguageSays("/PROG names no program.", "след /PROG няма име на програма.") +
                             runs);
    return false;
  }
  if (!commandLine.missingTable.empty()) {
    platform::WriteErrorLine("qdw: " + commandLine.missingTable +
                             LanguageSays(": no such table, and no program named with /PROG.",
                                           ": няма такава таблица, нито програма, посочена с /PROG.") +
                             runs);
    return false;
  }
  // Started by Kv (its QDWCMD opens the link and starts qdw) or by a user as a server.
  platform::WriteErrorLine(
      "qdw: " + LanguageSays("without a screen and without /PROG, qdw serves the programs that talk to it (Kv's "
                              "QDWCMD, the network) until one of them sends QUIT or qdw is stopped (Ctrl+C).",
                              "без екран и без /PROG qdw обслужва програмите, които се обръщат към него (QDWCMD на "
                              "Kv, мрежата), докато някоя от тях не изпрати ЗАТВОРИ (QUIT) или qdw не бъде спрян "
                              "(Ctrl+C)."));
  return true;
}

// The saved state as the close would write it, where the window is only read: Qt and
// its windows may be half gone already.
void TForm4::SaveStateAtExit() {
  TForm4* form = MainForm;
  if (!form || form->ended_ || !form->started_ || StartupFailed || !ErrorStack) return;
  form->ended_ = true;
  form->toolbar_->KeepToolbarSettings();
  form->grid_->KeepTableForNextStart();
  const std::string line = StateNotSavedLine(SaveStateForNextStart());
  if (!line.empty()) platform::WriteErrorLine(line);
}

void TForm4::RunStartupProgram() {
  if (StartupProgram.empty() || !grid_->IsTableShown()) return;
  const std::string program = StartupProgram;
  StartupProgram.clear();
  bool ok = false;
  // "/PROG" names a program: one that is not there is a file not found, never a word the
  // language does not know.
  const std::string missing = MissingProgramFile(program);
  if (missing.empty()) {
    ExecuteTableCommand(program, ok);
  } else {
    SetRunErrorWithText(1, missing);
    ReportRunError();
    LastCommandSucceeded = false;
    ShowPendingErrors();
  }
  userBar_->update();
  // Without a screen nobody could close the window: the run ends with the program, and
  // its exit code tells whether it ended with errors.
  if (QGuiApplication::platformName() == "offscreen") {
    if (!ok) headlessExitCode = 1;
    if (isVisible()) close();
  }
}

void TForm4::paintEvent(QPaintEvent* e) {
  QMainWindow::paintEvent(e);
  BringChatWindowsToFront();
}

void TForm4::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!FirstResizeDone && !inStart_) {
    inStart_ = true;
    const StartResult r = StartDatabaseManager();
    if (r == StartResult::EndProcess) {
      // Nothing the user asked for ran: a script that starts QdW must be able to tell.
      endProcess(1);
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
    case 2:
      // Without a window manager (a virtual display) maximizing is only a wish: the
      // window takes the screen's free area itself.
      if (const QScreen* sc = screen()) setGeometry(sc->availableGeometry());
      setWindowState(Qt::WindowMaximized);
      break;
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
    if (NetClient* client = Client(); client && client->ClientConnected) {
      if (TNetClientForm* form = ClientForm()) form->Button2Click();
      else client->Stop();
    }
    if (IsServerListening()) {
      if (TNetServerForm* server = ServerForm()) server->Button2Click();
      else StopListening();
    }
    e->ignore();
    return;
  }
  if (grid_->IsTableShown()) grid_->StoreEditBox();
  SaveServerStateAtExit();
  if (IsErrorPending()) ShowPendingErrors();
  e->accept();
  if (closed) closed();
}

void TForm4::QuitProgram() {
  ProgramRunning = 0;
  commandRunning_ = false;
  // The application's end closes every window: the report window of the command that
  // quits must not hold it up as a person's close would be.
  LetReportWindowClose();
  close();
}

void QuitOnTermination(TForm4& form) {
  platform::EndOnTermination([f = &form] { f->QuitProgram(); });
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

}  // namespace qdw
