// The main window running: the idle loop and frame clock, the start program, switching
// the configuration, keys, and the shut-down.
#include "kv/mainwindow/ui/MainWindow.h"
#include "kv/mainwindow/ui/LoadDot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>

#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/editors/ui/EditorDialogs.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/ErrorListsShown.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/AboutBox.h"
#include "kv/foundation/ui/CabForm.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/WindowUtilities.h"
#include "kv/foundation/ButtonSet.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/graphics/PixColl.h"
#include "kv/mainwindow/events/ProgramStart.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/statements/ChartStatements.h"
#include "kv/mainwindow/statements/CollectionStatements.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "kv/mainwindow/statements/ObjectQuery.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/files/ChartQuery.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/view/Locator.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/ui/ChartTextQt.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/mainwindow/ui/LocatorPanel.h"
#include "kv/mainwindow/ui/MainWindowParts.h"
#include "kv/editors/chartedit/ChartDocument.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/editors/ui/VFMain.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ui/ImageCanvas.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/scripts/ProgramCashObj.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/KvExprWindow.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/SceneDrawing.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneSearch.h"
#include "kv/mainwindow/events/SceneEvents.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "kv/mainwindow/ui/CommandPrompt.h"
#include "kv/mainwindow/ui/CommunicatorLink.h"
#include "kv/mainwindow/ui/NetFunction.h"
#include "kv/mainwindow/ui/EditOForm.h"
#include "kv/mainwindow/ui/MovieListForm.h"
#include "kv/mainwindow/ui/SearchForm.h"
#include "kv/mainwindow/ui/IdleLoop.h"
#include "kv/mainwindow/ui/SceneText.h"
#include "kv/mainwindow/ui/SoundOutput.h"
#include "kv/mainwindow/ui/MainPictureTools.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/TerminationEnd.h"
#include "platform/qt/ui/ProgramStart.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/QtText.h"

namespace kv {

using namespace mainparts;

namespace {

constexpr int32_t kFrameStatisticsColor = 16777088;  // light cyan

double NowMs() { return SceneNowMs(); }

}  // namespace

// A redraw waits for its frame: passes at once would each find it not yet due.
bool TForm1::WorkRemains() const {
  const bool program = StartProgramDue();
  const bool queued = (GlobalCommandQueue && !GlobalCommandQueue->empty) || (InputQueue && !InputQueue->empty);
  return program || queued;
}

void TForm1::AppIdleHandler() {
  if (tornDown_) return;
  Guarded([&] {
    if (!InputQueue || CurrentError.flag) return;
    if (StartProgramDue()) RunStartProgram();
    while (InputQueue && !InputQueue->empty && !ProgramClosing) ProcessInputEvent();
    while (!ProgramClosing && GlobalCommandQueue && !GlobalCommandQueue->empty) RunNextGlobalCommand();
    if (NavigationMode) StepNavigation([this](int32_t x, int32_t y) { CentreView(x, y); });
    // Without a screen the run ends with its program: nobody would see another frame.
    if (endsWithStartProgram && startProgramEnded_) return;
    StepMainChartFrame();
  });
}

bool TForm1::SceneMoves() const {
  if (!ObjectSet || !DrawEnabled) return false;
  for (int32_t i = 1; i <= ObjectSet->Count; ++i) {
    const TKvObject& o = *ObjectSet->At(i);
    if (o.SKind != 0 || (o.Picture && !DrawnIntoBackground(o))) return true;
  }
  return false;
}

bool TForm1::StartProgramDue() const {
  // The program starts once the chart has been shown, so that its scene is drawn.
  return !startProgramRun_ && (StartProgramGiven || !StartProgram.empty()) && (DrawEnabled || isMinimized());
}

void TForm1::RunStartProgram() {
  startProgramRun_ = true;
  // No frame is drawn while the program runs: the chart it starts on is drawn first.
  if (redrawRequested || MainRedrawFlag) Guarded([&] { DrawNextFrame(); });
  std::string name, params;
  SplitStartProgram(StartProgram, name, params);
  bool ok = false;
  if (TrimText(name).empty()) {
    // "/PROG" without a name is refused like a name that finds no program.
    PushErrorNumberText(40, "/PROG ''");
  } else {
    Guarded([&] { ok = CompileAndRunProgram(name, params); });
  }
  startProgramEnded_ = true;
  const bool closing = ProgramClosing;
  if (HasPendingError() && !closing) ShowCollectedErrors();
  redrawRequested = true;
  // A close that came while the program ran happens now that it has returned.
  if (closeDeferred_) QTimer::singleShot(0, this, &QWidget::close);
  // Without a screen nobody could close the window: the run ends with the program, and
  // with the commands it queued, which this idle pass runs next; one of theirs that fails
  // (a compile or program asked for with GLOBAL(0, ...)) fails the run too.
  if (endsWithStartProgram && !closing) {
    const int32_t shown = ErrorListsShown;
    QTimer::singleShot(0, this, [this, ok, shown] {
      close();
      QCoreApplication::exit(ok && ErrorListsShown == shown ? 0 : kProgramFailedExitCode);
    });
  }
}

bool TForm1::FrameMayStep() const {
  if (ProgramClosing && !ProgramRunning) return false;
  // A gesture on the chart box draws over the frame until the button comes up; a
  // navigated object flies on whatever the mouse does.
  return !tornDown_ && !(MouseHeld && !NavigationMode) && !MouseMoveRunning;
}

void TForm1::StepMainChartFrame() {
  if (!FrameMayStep()) return;
  const bool queueEmpty = !GlobalCommandQueue || GlobalCommandQueue->empty;
  const double now = NowMs();
  if (ExpireChartMarks(now)) redrawRequested = true;
  if (clock.Pass(now, queueEmpty)) DrawNextFrame();
}

void TForm1::StepWaitingFrame() {
  if (!FrameMayStep()) return;
  const double now = NowMs();
  if (ExpireChartMarks(now)) redrawRequested = true;
  // Commands queued meanwhile wait for the program's end, so they hold no frame back;
  // the states other programs sent are the scene's own and move it now.
  ApplyPendingStates();
  clock.Pass(now, true);
  DrawNextFrame();
}

void TForm1::DrawNextFrame() {
  if (redrawRequested || MainRedrawFlag) {
    if (ObjectSet) RemoveEndedObjects(*ObjectSet);
    RedrawMainChart();
  } else {
    AnimateSceneFrame();
  }
}

void TForm1::AnimateSceneFrame() {
  if (!ObjectSet || !DrawEnabled || mbox_->Frame().width <= 0) return;
  bool changed = kv::AnimateSceneFrame(*ObjectSet, mbox_->Background(), mbox_->Frame(), NowMs());
  const std::string statistics = FrameStatisticsText(clock.averageFrameMs);
  if (!statistics.empty()) {
    BMFast& frame = mbox_->Frame();
    DrawBMFastText(frame, frame.width - 120, frame.height - 15, statistics, kFrameStatisticsColor, -1, false, false, 8);
    changed = true;
  }
  // Every frame starts again from the background, so the marks go back on even when nothing
  // moved; otherwise the next expose would show them gone before their time.
  if (ObjectSet->Ready) DrawSceneMarks();
  if (changed && ObjectSet->Ready) mbox_->update();
  // Only a scene that moves has a frame rate to show.
  if (changed) {
    clock.CountFrame(NowMs());
  } else {
    clock.Restart(NowMs());
  }
}

void TForm1::Timer1Timer() {
  if (closeDeferred_ && !ProgramRunning) {
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  const double average = std::round(clock.averageFrameMs);
  // Only changes are shown: a repaint on every tick costs a waiting window its quiet.
  const QString load = QString::number(average, 'f', 0);
  if (Label1_->text() != load) Label1_->setText(load);
  Shape1_->SetLoaded(average > 0.8 * NavigationTimerInterval);
  if (idle_->Clock()->interval() != NavigationTimerInterval) idle_->Clock()->setInterval(NavigationTimerInterval);
  if (ExpireChatMessages(platform::DateTimeNow())) redrawRequested = true;
  CheckUdpTimeout(ExchangeTick());
}

// ---- Configuration switch and shut-down ----

void TForm1::ChooseConfigurationToOpen() {
  const QString chosen = QFileDialog::getOpenFileName(
      this, UiText(248, "Open"), QString(),
      UiText(249, "Configuration") + " (*.cfg *.CFG);;" + UiText(63, "Kv Base files") + " (*.kvb *.KVB)");
  if (chosen.isEmpty()) return;
  const std::string file = platform::FromQString(chosen);
  std::string configuration;
  switch (FileTypeOfName(file)) {
    case 11:
      configuration = file;
      break;
    case 23: {
      bool valid = false;
      configuration = UnpackBase(
          file,
          [] {
            bool cancelled = false;
            return AskYesNo(ConfigurationSays("Warning", "Внимание"),
                            ConfigurationSays("The current chart and objects file will be replaced, OK to proceed",
                                              "Текущата карта и файлът на обектите ще бъдат заменени. Да продължи ли?"),
                            cancelled);
          },
          valid);
      if (!valid) ShowMessageWindow(ConfigurationSays("Not a valid file", "Невалиден файл"),
                                     "\"" + file + ConfigurationSays("\" is not a Kv Base", "\" не е база на Kv"));
      // The unpacked files must not be overwritten by the scene that is closed now.
      if (!configuration.empty() && ObjectSet) ObjectSet->Changed = 0;
      break;
    }
    default:
      ShowMessageWindow(ConfigurationSays("Cannot open file", "Файлът не може да се отвори"),
                        ConfigurationSays("This file has not a know extention", "Файлът е от непознат вид") + ": " +
                            ShownRelativeName(file));
  }
  if (configuration.empty()) return;
  SwitchConfiguration(configuration);
}

bool TForm1::SwitchConfiguration(const std::string& fileName) {
  // A running program keeps the variables it has, beside which the new ones are declared.
  if (!CheckConfigFile(fileName, ProgramRunning != 0)) {
    ShowErrorsOutsideCommands();
    return false;
  }
  CloseConfiguration();
  OpenConfiguration(fileName);
  return true;
}

// The object is looked up only once the scene is loaded: by its Ident for a name, by its
// position for a number. Either asks for navigation, or a configured number would do nothing.
void TForm1::TakeConfiguredNavigation() {
  if (StartObjectByName) {
    NavRequest = 0;
    NavIdent = StartObjectName;
    NavigationMode = 1;
  } else if (StartObjectNumber != 0) {
    NavRequest = StartObjectNumber;
    NavIdent.clear();
    NavigationMode = 1;
  }
}

void TForm1::CloseConfiguration() {
  SelectedObjects.clear();
  if (ObjectSet) {
    RemoveTempObjects(*ObjectSet);
    if (ObjectSet->Changed && !ProgramRunning) SaveObjectSet();
    DoneKvObjSet(*ObjectSet);
  }
  DropMainMenu();
  ClearMainMenu(mainMenu_);
  mainMenuCommands_.reset();
  for (QObject* c : buttonRow_->children()) delete c;
  if (ButtonSet) ButtonSet->buttons.clear();
  buttonRowHeight_ = 0;
  NavigationMode = 0;
  NavigationTimerInterval = kTimerIntervalMs;
  // The next configuration declares its variables anew; a running program keeps its own.
  if (!ProgramRunning) {
    ResetGlobals();
    InitGlobals();
  }
  RelayoutWindow();
}

void TForm1::OpenConfiguration(const std::string& fileName) {
  ResetMainOptions(MainOptions);
  ReadConfigFile(fileName);
  TakeConfiguredNavigation();
  if (!InternalError.flag) ChooseConfigurationLanguage();
  if (InternalError.flag) {
    ShowErrorsOutsideCommands();
    return;
  }
  ApplyQtLanguage();
  LoadMainMenu();
  BuildButtonRow();
  setWindowTitle(platform::ToQString(MainWindowCaption));
  LoadMainChart();
  RelayoutWindow();
  if (!ObjectSet) CreateObjectSet();
  InitKvObjSet(*ObjectSet, kMainSetCapacity);
  ObjectSet->Ready = 1;
  LoadObjectSet();
  if (NavigationMode) StartNavigation();
  ShowErrorsOutsideCommands();
  RememberPreviousView();
  CentreView(ViewOrigin.x, ViewOrigin.y);
  PlaceModalButtons();
}

// The window's keys become records of the input queue; the input step maps them to
// global commands.
void TForm1::QueueKey(QKeyEvent* e, int32_t message) {
  // What is left of a key that closed a program's form with a table (its repeats, its
  // release) is not the window's; a key pressed anew is: the form may have closed on a click.
  if (SwallowNextKey) {
    if (e->isAutoRepeat()) return;
    SwallowNextKey = 0;
    if (message == 257 || message == 261) return;
  }
  const int32_t vk = WindowKeyOf(e->key());
  if (vk == 0 || !InputQueue || !created_ || (e->isAutoRepeat() && message == 257)) return;
  // The steered object takes every key down; the key map sees none while it is steered.
  if (NavigationMode && message == 256) {
    NavigationKey(vk);
    idle_->Wake();
    return;
  }
  const QPoint at = mapFromGlobal(QCursor::pos());
  const auto put = [&at](int32_t m, int32_t key) {
    InputEvent ev;
    ev.message = m;
    ev.wParam = key;
    ev.x = at.x();
    ev.y = at.y();
    ev.time = platform::DateTimeNow();
    PutInputEvent(*InputQueue, ev);
  };
  // The key map holds Ctrl from its key's down to its up. An up this window never saw
  // (Ctrl let go in an editor a shortcut opened, or in another program) would leave it
  // held for the next key, so each key brings the Ctrl state Qt reports with it.
  const bool ctrl = (e->modifiers() & Qt::ControlModifier) != 0;
  if (vk != 17 && (message == 256 || message == 257) && ctrl != ctrlQueued_) {
    put(ctrl ? 256 : 257, 17);
    ctrlQueued_ = ctrl;
  }
  put(message, vk);
  if (vk == 17 && (message == 256 || message == 257)) ctrlQueued_ = message == 256;
  idle_->Wake();
}

// Keys held with Alt are the system's keys: 260 down and 261 up, as the key map knows them.
void TForm1::keyPressEvent(QKeyEvent* e) {
  // A key held down after it closed another window repeats here: its repeats were never
  // this window's and would start, stop or delete as if pressed anew.
  if (e->isAutoRepeat() && e->key() != pressedHere_) return;
  if (!e->isAutoRepeat()) pressedHere_ = e->key();
  // Escape stops a running program here as in the run monitor; keys the program's run
  // would queue for later mean nothing to it.
  if (e->key() == Qt::Key_Escape && (ProgramRunning || ScriptRunning)) {
    RequestRunStop();
    return;
  }
  QueueKey(e, e->modifiers() & Qt::AltModifier ? 260 : 256);
  // The chat line takes the typed characters; Enter is the key map's, which sends it.
  if (ChatTyping && e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
    if (e->key() == Qt::Key_Backspace) {
      if (!ChatLine.empty()) ChatLine.pop_back();
    } else if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
      ChatLine = CutText(ChatLine + platform::FromQString(e->text()));
    }
    UpdateStatusPanel();
  }
  QMainWindow::keyPressEvent(e);
}

void TForm1::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat() && e->key() != pressedHere_) return;
  if (!e->isAutoRepeat() && e->key() == pressedHere_) pressedHere_ = 0;
  QueueKey(e, e->modifiers() & Qt::AltModifier ? 261 : 257);
  QMainWindow::keyReleaseEvent(e);
}

void TForm1::changeEvent(QEvent* e) {
  // A key pressed here whose release another window took is no longer held for this one.
  if (e->type() == QEvent::ActivationChange && !isActiveWindow()) pressedHere_ = 0;
  QMainWindow::changeEvent(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
  // A close that comes inside an editor's or a question's own event loop (a termination
  // signal does) must not take the run-time from under the command that opened it: the
  // windows are closed so that their loops return, and the close follows the command.
  const bool insideCommand = GlobalCommandNesting > 0 || QApplication::activeModalWidget();
  if (insideCommand) CloseOpenedWindows();
  if (ProgramRunning) {
    // The run-time stays until the running program has returned; the close follows then.
    SetCurrentError("close");
    RunState.stopFlag = 1;
    ProgramClosing = 1;
    closeDeferred_ = true;
    e->ignore();
    return;
  }
  if (insideCommand) {
    closeDeferred_ = true;
    e->ignore();
    return;
  }
  FinishClose();
  e->accept();
}

void TForm1::FinishClose() {
  idle_->Stop();
  DrawEnabled = false;
  DoneMainWindow();
}

// Every other window of the program was opened from this one (the bitmap font, the
// communicator's, a peer's message): left open, it would keep the program running without
// its main window, on the run-time this window is about to stop.
void TForm1::CloseOpenedWindows() {
  QList<QPointer<QWidget>> opened;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != this && w->isVisible()) opened.append(w);
  for (const QPointer<QWidget>& w : opened)
    if (w && w->isVisible() && !w->close()) w->hide();
}

void TForm1::DoneMainWindow() {
  if (tornDown_) return;
  tornDown_ = true;
  idle_->Stop();
  CloseOpenedWindows();
  Guarded([] {
    if (ObjectSet && ObjectSet->Changed) {
      RemoveTempObjects(*ObjectSet);
      SaveObjectSet();
      if (CurrentError.flag) {
        FlushCurrentError();
        ShowCollectedErrors();
      }
    }
  });
  created_ = false;
  CloseCommunicator();
  FreeClipSet();
  FreeObjectSet();
  FreeHardStack(MainViewHistory);
  FreeMarkedRects();
  SetLocatorBox(nullptr);
  FreeLocatorCache();
  FreeSearchResultStack();
  if (chartViewUp_) DoneChartView();
  chartViewUp_ = false;
  StopSystem();
  ButtonRowPictures = nullptr;
  GlobalCommandHook = nullptr;
  RepaintHook = nullptr;
  ViewStatementHook = nullptr;
  ChartQueryHook = nullptr;
  ObjectCommandHook = nullptr;
  ObjectPropertyHook = nullptr;
  MainFrameClock = nullptr;
  CollectionStatementHook = nullptr;
  ChartStatementHook = nullptr;
  NetQueryHook = nullptr;
  BrowseCollectionHook = nullptr;
  RunMonitorFactory = nullptr;
  LetEventsInHook = nullptr;
  SceneTextHook = nullptr;
  SceneChartHook = nullptr;
  RemoveSceneSound();
  MainWindowActiveHook = nullptr;
  StatusPanelHook = nullptr;
  WindowActions = MainWindowActions{};
  SceneDialogActions = SceneDialogs{};
  SearchDialogHook = nullptr;
  ApplyObjectStateHook = nullptr;
  ProgramClosing = 1;
}

void CloseOnTermination(TForm1& form) {
  platform::EndOnTermination([&form] { form.close(); });
}

}  // namespace kv
