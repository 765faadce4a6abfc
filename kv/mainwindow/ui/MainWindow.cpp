/*
 * Creates the main window, ties its controls to their handlers and keeps the layout and buffers in
 * step with its size. The constructor builds the controls first, then starts the system, fills the
 * hooks through which commands and programs reach the window, loads menu and chart, and starts the
 * idle loop last. Most input handlers run inside Guarded, and many then wake the idle loop, which
 * does the queued work and redraws. Drawing stays off until the chart box is first painted or
 * ShowUnseen takes the place of that paint.
 */
#include "kv/mainwindow/ui/MainWindow.h"
#include "kv/mainwindow/ui/LoadDot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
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
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/FileTypes.h"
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
#include "platform/ScratchFolder.h"
#include "platform/qt/QtText.h"

namespace kv {

// Can be replaced by a function that returns, unlike std::exit; InitMainWindow therefore still
// cleans up and reports failure around the call.
std::function<void(int)> TForm1::endProcess = [](int code) { std::exit(code); };
bool TForm1::endsWithStartProgram = false;

using namespace mainparts;

namespace {

// StepFrameHook is a plain function without a captured window and finds it here. The constructor
// sets the pointer and the destructor clears it; without a window the hook does nothing.
TForm1* MainForm = nullptr;

void StepFrameHook() {
  if (MainForm) MainForm->StepWaitingFrame();
}

void GlobalCommandSlot(const GlobalCommand& c) { ExecGlobalCommand(c); }

// The tool column: button name, caption, hint text number and its built-in wording.
struct ToolButtonDef {
  const char* name;
  const char* caption;
  int hintText;
  const char* hint;
};
// The order matters: MSBNormClick receives the index, and BuildControls makes index 3, the zoom
// button, checkable. BuildControls also counts to 8, so a change in length must be made there too.
constexpr ToolButtonDef kToolButtons[] = {
    {"MSBOptions", "\u2699", 373, "Set main options"},   {"MSBOpen", "O", 374, "Open new base"},
    {"MSBNorm", "\u25B8", 375, "Start a Command"},         {"MSBPlus", "+", 84, "Zoom in"},
    {"MSBCalc", "=", 376, "Launch Express Window"},        {"MSBFind", "?", 377, "Find an object"},
    {"MSBInit", "\u2302", 378, "Set initial view"},        {"MSBNet", "@", 379, "Show net client"}};

// Adapts the hook's argument order to ChooseFileToOpen; the last argument is left unchanged.
void ChooseFileSlot(bool& accepted, std::string& name, int32_t& value, int32_t&) {
  ChooseFileToOpen(name, accepted, value);
}

void DrawSceneText(BMFast& target, int32_t x, int32_t y, std::string_view text, int32_t height, int32_t colour,
                   int32_t background) {
  DrawBMFastText(target, x, y, text, colour, background, false, false, height);
}

// No frame and no queued command runs while a modal tool is open; the clock comes back
// however the tool ends.
class IdlePause {
 public:
  explicit IdlePause(IdleLoop& idle) : idle_(idle) { idle_.Stop(); }
  // The clock is started without asking whether it ran before. Pauses must therefore not be
  // nested: the end of the inner one would restart the clock while the outer tool is still open.
  ~IdlePause() { idle_.Start(kTimerIntervalMs); }
  IdlePause(const IdlePause&) = delete;
  IdlePause& operator=(const IdlePause&) = delete;

 private:
  IdleLoop& idle_;
};

}  // namespace

// ---- The window ----

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  MainForm = this;
  setObjectName("Form1");
  setWindowTitle("KvMain");
  BuildControls();
  // After a failed start the system is already shut down and tornDown_ is set, so the destructor
  // will not do it again. created_ stays false, which keeps later resize events away from buffers
  // that were never made.
  if (!InitMainWindow()) return;
  NewHardStack(MainViewHistory, 100, sizeof(ViewHistoryEntry));
  CreateMarkedRects();
  DragState = kDragNone;
  MouseHeld = 0;
  MouseMoveRunning = 0;
  SetMouseTool(kToolSelect);
  DrawEnabled = false;
  // Until this runs, RedrawMainChart returns at once. It allows drawing, asks for the first redraw
  // and wakes the loop to make it.
  mbox_->firstPaint = [this] {
    DrawEnabled = true;
    redrawRequested = true;
    idle_->Wake();
  };
  LayoutMainWindow();
  mbox_->RecreateFrameBuffer();
  // Set once layout and frame buffer exist. Resize events before this point just place the modal
  // buttons, because RelayoutWindow relies on both.
  created_ = true;
  Guarded([] {
    LoadObjectSet();
    if (NavigationMode) StartNavigation();
    FlushCurrentError();
  });
  if (HasPendingError()) ShowCollectedErrors();
  // Started last, so no idle pass meets a window whose objects are still being loaded.
  idle_->Start(kTimerIntervalMs);
}

TForm1::~TForm1() {
  if (!tornDown_) DoneMainWindow();
  // The pointer is cleared only if it still names this window, so a window created later keeps its
  // own registration.
  if (MainForm == this) MainForm = nullptr;
}

// Runs the window without putting it on the screen, in the state that MainWindowState asks for.
// The geometry is set by hand for the maximized case, and the first-paint action is called
// directly.
void TForm1::ShowUnseen() {
  // Not shown on the screen, and not painted into a buffer nobody flushes either.
  setAttribute(Qt::WA_DontShowOnScreen);
  setUpdatesEnabled(false);
  // A shown window would get these from the window system.
  if (MainWindowState == 2) {
    if (QScreen* s = screen()) setGeometry(s->availableGeometry());
    showMaximized();
  } else if (MainWindowState == 1) {
    showMinimized();
  } else {
    show();
  }
  // No paint will come to start the drawing.
  if (created_ && mbox_->firstPaint) mbox_->firstPaint();
}

// Creates the widgets and connects them; their places come later from LayoutMainWindow. Qt parents
// own them, so none is deleted by hand. The handlers rely on members that InitMainWindow fills, so
// the constructor runs that next.
void TForm1::BuildControls() {
  auto* central = new QWidget(this);
  central->setObjectName("client");
  setCentralWidget(central);
  buttonRow_ = new QWidget(central);
  buttonRow_->setObjectName("buttonRow");
  MainPanel_ = new QWidget(central);
  MainPanel_->setObjectName("MainPanel");
  auto* column = new QVBoxLayout(MainPanel_);
  column->setContentsMargins(2, 2, 2, 2);
  column->setSpacing(2);
  for (int i = 0; i < 8; ++i) {
    auto* b = new QToolButton(MainPanel_);
    b->setObjectName(kToolButtons[i].name);
    b->setText(QString::fromUtf8(kToolButtons[i].caption));
    b->setFixedSize(28, 26);
    // The buttons refuse the focus so that the keyboard stays with the window, which takes it with
    // StrongFocus below.
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(i == 3);
    // The index is captured by value, because the loop variable is gone by the time of a click.
    connect(b, &QToolButton::clicked, this, [this, i] { Guarded([&] { MSBNormClick(i); }); });
    column->addWidget(b);
  }
  TrackBar1_ = new QSlider(Qt::Vertical, MainPanel_);
  TrackBar1_->setObjectName("TrackBar1");
  TrackBar1_->setRange(1, 1000);
  TrackBar1_->setFocusPolicy(Qt::NoFocus);
  connect(TrackBar1_, &QSlider::valueChanged, this, [this](int p) { Guarded([&] { TrackBar1Change(p); }); });
  column->addWidget(TrackBar1_, 1, Qt::AlignHCenter);
  Shape1_ = new LoadDot(MainPanel_);
  Shape1_->setObjectName("Shape1");
  column->addWidget(Shape1_, 0, Qt::AlignHCenter);
  Label1_ = new QLabel("0", MainPanel_);
  Label1_->setObjectName("Label1");
  Label1_->setAlignment(Qt::AlignCenter);
  column->addWidget(Label1_);
  mbox_ = new TChartBox(central);
  mbox_->mouseMoved = [this](int32_t x, int32_t y) { Guarded([&] { ChartMouseMove(x, y); }); };
  // Offers the press to a bound program first, as 20010 for left and 20011 for right. If that
  // takes it, the return leaves just the inner function, so the idle loop is still woken.
  mbox_->mousePressed = [this](bool left, bool shift, int32_t x, int32_t y) {
    if (ProgramClosing) return;
    Guarded([&] {
      // A program bound to the press may take it over.
      if (ReportChartMouse(left ? 20010 : 20011, x, y)) return;
      left ? ChartLeftDown(shift, x, y) : ChartRightDown(x, y);
    });
    idle_->Wake();
  };
  mbox_->mouseReleased = [this](bool left, bool shift, int32_t x, int32_t y) {
    if (ProgramClosing || !left) return;
    Guarded([&] { ChartLeftUp(shift, x, y); });
    idle_->Wake();
  };
  mbox_->doubleClicked = [this] {
    if (ProgramClosing) return;
    // The double click stands for its second press: the drag or band that press began goes.
    if (MouseTool == kToolSelect && DragState != kDragCommand) {
      // Erasing comes before the reset, since DrawRubberRect needs the rectangle to restore the
      // pixels. A state of kDragCommand skips this block: the press has already chosen a command,
      // and the release is to run it.
      DrawRubberRect(dragRect_);
      DrawRubberRect(rubberRect_);
      dragRect_.reset();
      rubberRect_.reset();
      // mboxDblClick gives up unless the drag state is kDragNone, so the selection drag begun by
      // the second press has to end here.
      DragState = kDragNone;
    }
    Guarded([&] { mboxDblClick(); });
  };
  mhgbox_ = new TPaintBox(central);
  mhgbox_->setObjectName("mhgbox");
  mvgbox_ = new TPaintBox(central);
  mvgbox_->setObjectName("mvgbox");
  mvs_ = new QScrollBar(Qt::Vertical, central);
  mvs_->setObjectName("mvs");
  mhs_ = new QScrollBar(Qt::Horizontal, central);
  mhs_->setObjectName("mhs");
  for (QScrollBar* bar : {mvs_, mhs_}) {
    bar->setFocusPolicy(Qt::NoFocus);
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) { Guarded([&] { mvsScroll(bar, action); }); });
  }
  MLocBtn_ = new QToolButton(central);
  MLocBtn_->setObjectName("MLocBtn");
  MLocBtn_->setText("L");
  MLocBtn_->setFocusPolicy(Qt::NoFocus);
  connect(MLocBtn_, &QToolButton::clicked, this, [this] {
    Guarded([&] {
      if (locatorShown_)
        HideLocator();
      else
        ShowLocator();
    });
    // Takes the focus from any other widget, so that keys do not stay with it after the locator is
    // shown or hidden.
    if (QWidget* w = QApplication::focusWidget(); w && w != this) w->clearFocus();
  });
  MLocPanel_ = new TLocatorPanel(central);
  MLocPanel_->hide();
  connect(MLocPanel_->MSBLocClose, &QToolButton::clicked, this, [this] { Guarded([&] { HideLocator(); }); });
  connect(MLocPanel_->MSBLocBack, &QToolButton::clicked, this, [this] { Guarded([&] { ViewBack(); }); });
  MLocPanel_->MLocatorBox->rubberDone = [this](const IRectObj& r) { Guarded([&] { LocatorRubberDone(r); }); };
  // The locator's cache depends on the box's size, so the old one is freed and a new one made
  // before the locator is enabled again. While the locator is hidden there is nothing to rebuild.
  MLocPanel_->MLocatorBox->resized = [this] {
    if (!locatorShown_) return;
    FreeLocatorCache();
    CreateLocatorCache();
    EnableLocator();
  };
  for (int i = 0; i < 3; ++i) {
    statusPanels_[i] = new QLabel(this);
    statusPanels_[i]->setObjectName(QString("stbPanel%1").arg(i));
    // The third panel takes the spare width, as it shows the long texts: hover captions, chat and
    // selection. The second shows the mouse coordinates.
    statusBar()->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
  }
  statusBar()->setObjectName("stb");
  statusPanels_[0]->setMinimumWidth(110);
  statusPanels_[1]->setMinimumWidth(60);
  OkBtn_ = new QPushButton("Ok", central);
  OkBtn_->setObjectName("OkBtn");
  CancelBtn_ = new QPushButton("Cancel", central);
  CancelBtn_->setObjectName("CancelBtn");
  OkBtn_->hide();
  CancelBtn_->hide();
  connect(OkBtn_, &QPushButton::clicked, this, &QWidget::close);
  connect(CancelBtn_, &QPushButton::clicked, this, &QWidget::close);
  IdleLoop::Hooks hooks;
  hooks.pass = [this] { AppIdleHandler(); };
  // tornDown_ is tested first, so a late pass does not look for work in a system that is already
  // shut down.
  hooks.workRemains = [this] { return !tornDown_ && WorkRemains(); };
  hooks.frameWanted = [this] { return !tornDown_ && (redrawRequested || MainRedrawFlag || SceneMoves()); };
  // Time left until the next frame: with a previous pass at 1000, an interval of 40 and the clock
  // at 1015, it is 25. A negative result means the frame is overdue.
  hooks.frameDueIn = [this] { return clock.previousPassMs + kFrameIntervalMs - SceneNowMs(); };
  hooks.tick = [this] { Guarded([&] { Timer1Timer(); }); };
  hooks.held = [] { return ProgramRunning != 0; };
  idle_ = new IdleLoop(this, std::move(hooks));
  resize(900, 640);
  setMinimumSize(320, 240);
  setFocusPolicy(Qt::StrongFocus);
}

// Connects the lower layers' hooks to this window. Many entries capture the window, so they may be
// called just while it lives. InitMainWindow calls this after StartSystem and before the menu and
// chart are loaded.
void TForm1::FillHookSlots() {
  InstallAboutBox();
  CollectionPictureHook = GetPicCollectionPicture;
  ChooseFileHook = ChooseFileSlot;
  SelectPictureHook = SelectPictureFile;
  ChooseColorHook = ChooseColorForPrograms;
  GlobalCommandHook = GlobalCommandSlot;
  CompileHook = CompileProgramFileWithLines;
  RepaintHook = StepFrameHook;
  ViewStatementHook = ExecViewStatement;
  ChartQueryHook = ChartQueryCallback;
  ObjectCommandHook = ExecObjectCommand;
  ObjectPropertyHook = QueryObjectProperty;
  MainFrameClock = &clock;
  CollectionStatementHook = ExecCollectionStatement;
  ChartStatementHook = ExecChartStatement;
  NetQueryHook = ExecNetFunction;
  InstallCollectionBrowser();
  InstallChartDialogs();
  CreateSearchResultStack();
  if (endsWithStartProgram) InstallUnseenRunMonitor();
  else InstallRunMonitor();
  InstallDialogWindows();
  InstallExpressionWindow();
  SceneTextHook = DrawSceneText;
  InstallSceneTextHooks();
  SceneChartHook = [this](const TKvObject& o, BMFast& target) { RenderSceneChart(o, target); };
  InstallSceneSound();
  MainWindowActiveHook = [this] { return isActiveWindow(); };
  StatusPanelHook = [this] { UpdateStatusPanel(); };
  // Empties the whole table first, so no action that captured an earlier window survives. It must
  // stay ahead of the assignments below.
  WindowActions = MainWindowActions{};
  // The close waits for the event loop, so the command that asked to quit can finish before the
  // window begins to go.
  WindowActions.quit = [this] { QTimer::singleShot(0, this, &QWidget::close); };
  // Redraw also paints everything around the chart again.
  WindowActions.fullRedraw = [this] {
    RedrawMainChart();
    RepaintWholeWindow();
  };
  WindowActions.redrawObject = [this](int32_t n) {
    if (ObjectSet && ObjectSet->At(n) && mbox_->Background().width > 0) {
      DrawSceneObject(*ObjectSet, *ObjectSet->At(n), mbox_->Background());
      mbox_->update();
    }
  };
  WindowActions.moveView = [this](int32_t x, int32_t y) { CentreView(x, y); };
  WindowActions.zoomToChartRect = [this](const IRectObj& r) { ZoomToRect(r, true); };
  WindowActions.animateFrame = [this] { AnimateSceneFrame(); };
  WindowActions.askYesNo = [](const std::string& caption, const std::string& text) {
    bool cancelled = false;
    // A cancelled question counts as no, whatever AskYesNo returned.
    return AskYesNo(caption, text, cancelled) && !cancelled;
  };
  WindowActions.setTitle = [this](std::string_view t) {
    MainWindowCaption = CutText(t);
    setWindowTitle(platform::ToQString(MainWindowCaption));
  };
  WindowActions.setAppTitle = [](std::string_view t) {
    ApplicationTitle = CutText(t);
    QApplication::setApplicationDisplayName(platform::ToQString(ApplicationTitle));
  };
  WindowActions.setMinHeight = [this](int32_t h) { setMinimumHeight(h); };
  WindowActions.setMinWidth = [this](int32_t w) { setMinimumWidth(w); };
  WindowActions.openConfiguration = [this](std::string_view file) { SwitchConfiguration(std::string(file)); };
  WindowActions.chooseConfiguration = [this] { ChooseConfigurationToOpen(); };
  WindowActions.enableWindow = [this](bool on) { setEnabled(on); };
  WindowActions.fontWindow = [this] { ShowFontForm(this); };
  WindowActions.cabinetTransporter = [] { ShowCabTransporter(); };
  WindowActions.sendToBack = [this] { lower(); };
  SceneDialogActions.editObject = [this](TKvObject& o) {
    IdlePause paused(*idle_);
    return EditKvObject(o, this);
  };
  SearchDialogHook = [this](SearchSettingsRec& s) { return ShowSearchDialog(s, this); };
  ApplyObjectStateHook = [](int32_t position, const std::string& state) {
    ApplyObjectState(position, state, SceneNowMs());
  };
  // Picks the editor by the picture's kind: chart drawing, pixels or movie text. The idle loop is
  // paused while an editor is open. Other kinds, and a chart picture without its chart, get the
  // message and report no change.
  SceneDialogActions.editImage = [this](TKvObject& o) {
    if (o.Picture->Kind == kPictureChart && o.Picture->Chart) {
      IdlePause paused(*idle_);
      return EditChartDrawingInEditor(o);
    }
    if (o.Picture->Kind == kPictureStill || o.Picture->Kind == kPictureMovieFrame) {
      IdlePause paused(*idle_);
      return EditObjectPixels(*ObjectSet, o);
    }
    if (o.Picture->Kind != kPictureMovieText) {
      ShowMessageWindow("Kv", platform::FromQString(UiText(259, "This tool is not available in this program")));
      return false;
    }
    IdlePause paused(*idle_);
    return EditMovieTextInEditor(*o.Picture, o.X, o.Y);
  };
  SceneDialogActions.showMovieList = [this](TKvObjSet& set, bool& changed) {
    IdlePause paused(*idle_);
    std::string chosen;
    return ShowPictureList(set, changed, chosen, this);
  };
  SceneDialogActions.chatNick = [] {
    communicator::ChatClientWindow* w = communicator::ClientWindow();
    return w ? w->Settings().nick : std::string();
  };
  SceneDialogActions.chooseObjectFile = [](std::string& name, bool save) {
    bool chosen = false;
    int32_t code = 0;
    // An empty name becomes a pattern, so the file dialog starts with object files.
    if (name.empty()) name = "*.KVO";
    save ? ChooseFileToSave(name, chosen) : ChooseFileToOpen(name, chosen, code);
    return chosen;
  };
  SceneDialogActions.chooseAlignment = [](int32_t& direction, int32_t& edge, int32_t& spreading) {
    // The align dialog's own caption, in the configuration's language.
    return RunAlignDialog(platform::FromQString(UiText(175, "Allign Selected")), direction, edge, spreading);
  };
  WindowActions.textEditor = [](std::string& name, int32_t type, bool& run, std::string& parameters) {
    return RunTextEditor(name, type, run, parameters);
  };
  WindowActions.chartEditor = [this](const std::string& file) { EditChartInEditor(file); };
  WindowActions.pixelEditor = [this](const std::string& file) {
    IdlePause paused(*idle_);
    RunMainPixelEditor(file);
  };
  WindowActions.printPreview = [this] {
    {
      // The inner block ends the pause before the redraw, so the clock is running again by then.
      // The redraw brings the chart back to the window's own view.
      IdlePause paused(*idle_);
      RunMainPrintPreview();
    }
    RedrawMainChart();
  };
  // The font editor works on its own object set.
  WindowActions.fontEditor = [this](const std::string& file) {
    {
      // The session lives in the inner block and is gone before RedrawMainChart draws the main
      // chart again.
      EditorSession session(chartCanvas_.get(), nullptr);
      session.OpenEditor();
      RunFontEditor(file);
    }
    RedrawMainChart();
  };
  WindowActions.chooseFile = [](std::string& name) {
    bool chosen = false;
    int32_t code = 0;
    ChooseFileToOpen(name, chosen, code);
    return chosen;
  };
  WindowActions.chooseProgram = [this] {
    // The person's programs are where they work: the folder scripts/run was given in, else
    // the working folder, never the program folder Qt would remember.
    const QString from = qEnvironmentVariable("SUITE_RUN_FOLDER");
    const QString folder = !from.isEmpty() && QDir(from).exists() ? from : QDir::currentPath();
    const QString file = QFileDialog::getOpenFileName(this, UiText(246, "Run a program"), folder,
                                                      UiText(247, "Kv programs") + " (*.pcc *.PCC *.kvp *.KVP)");
    return platform::FromQString(file);
  };
  // Shows a menu file at a point given in window coordinates. A file that leaves a pending error
  // shows nothing, and the caller is left to report it.
  WindowActions.popupMenu = [this](std::string_view file, int32_t x, int32_t y) {
    MenuTree tree;
    MenuCommandStore store;
    ReadPopupMenuFile(file, tree, store, 'P');
    if (HasPendingError()) return;
    QMenu menu(this);
    int32_t chosen = 0;
    BuildPopupMenu(menu, tree, [&chosen](int32_t tag) { chosen = tag; });
    const QList<QAction*> items = menu.actions();
    for (const PopupItemState& item : ObjectPopupMenuAdjustments(file, static_cast<int32_t>(items.size())))
      items[item.position]->setEnabled(item.enabled);
    menu.exec(mapToGlobal(QPoint(x, y)));
    // The command runs after exec has returned, so the menu is closed by then. A tag of 0 means
    // nothing was chosen. The local store is enough, since the menu does not outlive this call.
    if (chosen) CallMenuItemCommand(store, chosen, [](const std::string& t) { ExecCommandText(t); });
  };
  InstallCommunicator();
}

// Starts the system and everything the window needs from it, and returns false if that failed. The
// order counts: options get their defaults before the configuration is read, and the chart view
// exists before its scope is set and the chart is loaded.
bool TForm1::InitMainWindow() {
  ClearAllErrors();
  // The configuration read by the system start may change the defaults.
  ResetMainOptions(MainOptions);
  StartSystem();
  TakeConfiguredNavigation();
  CreateObjectSet();
  CreateClipSet();
  // A failed start releases what was made in reverse order and sets tornDown_ before endProcess,
  // so the destructor does not release it twice if that call returns.
  if (InternalError.flag) {
    ShowInternalError();
    FreeClipSet();
    FreeObjectSet();
    StopSystem();
    tornDown_ = true;
    endProcess(1);
    return false;
  }
  FillHookSlots();
  ApplyQtLanguage();
  LoadMainMenu();
  BuildButtonRow();
  // The chart layer's view over the chart box: the chart renders into its plot bitmap,
  // which becomes the background of the scene.
  chartImage_ = QImage(1, 1, QImage::Format_RGB32);
  // The canvas starts on an image of one pixel, and the view with a tiny box. RelayoutWindow gives
  // the view and the plot bitmap their real size when the window is resized.
  chartCanvas_ = std::make_unique<ImageCanvas>(chartImage_);
  IRectObj box;
  InitIRect(box, 0, 0, 1, 1);
  InitChartView(box, chartCanvas_.get());
  chartViewUp_ = true;
  ChartBackColor = BackgroundColor;
  ViewOrigin = {0, 0};
  ScopeSettings scope;
  // The scope spans 500,000,000 units each way, so its width and height still fit a 32-bit
  // integer.
  scope.left = scope.top = -250000000;
  scope.right = scope.bottom = 250000000;
  scope.minZoom = MinZoom;
  scope.maxZoom = MaxZoom;
  ApplyScope(scope);
  InstallChartTextPainter();
  LoadMainChart();
  RememberPreviousView();
  SyncZoomSlider();
  EnablePanelControls(MainPanel_, true);
  // Cursor files that are missing leave their slots as they are.
  InstallCursorFiles();
  LoadCursorFile(18, "Cursor_Plus.cur");
  LoadCursorFile(19, "Cursor_PlusLoc.cur");
  LoadCursorFile(23, "Cursor_OneClick.cur");
  setWindowTitle(platform::ToQString(MainWindowCaption.empty() ? std::string("Velka Kv") : MainWindowCaption));
  if (!ApplicationTitle.empty()) QApplication::setApplicationDisplayName(platform::ToQString(ApplicationTitle));
  if (ModalEditFlag) PlaceModalButtons();
  if (HasPendingError()) ShowCollectedErrors();
  return true;
}

// Removes the menus of the current bar. menuWidget is asked because menuBar would create a bar
// where none exists.
void TForm1::DropMainMenu() {
  // A window that never had a menu gets no empty menu bar here.
  auto* bar = qobject_cast<QMenuBar*>(menuWidget());
  if (!bar) return;
  // The menus go when the event loop is back: a menu item may be what asked for this.
  for (QMenu* m : bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) m->deleteLater();
  // The entries leave the bar at once, while the menus behind them wait for their deferred
  // deletion.
  bar->clear();
}

// The old menu goes first, so an unnamed or absent file leaves the window without one.
void TForm1::LoadMainMenu() {
  DropMainMenu();
  ClearMainMenu(mainMenu_);
  if (MainMenuFileName.empty() || !platform::FileExists(MainMenuFileName)) return;
  ReadMenuFile(mainMenu_, mainMenuCommands_, MainMenuFileName);
  // The menu outlives this method, so its tags are looked up in a member store, unlike those of
  // the popup menu.
  BuildMenuBar(*menuBar(), mainMenu_, [this](int32_t tag) {
    Guarded([&] {
      CallMenuItemCommand(mainMenuCommands_, tag, [](const std::string& t) { ExecCommandText(t); });
    });
    idle_->Wake();
  });
}

void TForm1::BuildButtonRow() {
  for (QObject* c : buttonRow_->children()) delete c;
  // A height of 0 tells LayoutMainWindow to fold the row away, which is the result when no buttons
  // are configured.
  buttonRowHeight_ = 0;
  if (!ButtonSet || ButtonSet->buttons.empty()) return;
  buttonRowHeight_ = ButtonLineHeight;
  // The configuration's lines as the records the shared row builder reads ("struct":
  // the run-time's configured set shares the name).
  struct ButtonSet records;
  InitButtonSet(records, kMaxButtonRecords);
  for (const ButtonDefinition& d : ButtonSet->buttons) AddButtonRecord(records, {d.caption, d.glyph, d.command, d.hint});
  ButtonRowPictures = ButtonPictures.get();
  CreateButtonRow(buttonRow_, &records, 2,
                  [this](QPushButton* b) { Guarded([&] { ButtonRowClick(b); }); }, 0, buttonRowHeight_);
}

void TForm1::ButtonRowClick(QPushButton* button) {
  // Tags count from 1, so tag 3 runs buttons[2]. A button without the property gives 0 and is
  // turned away, as is a tag beyond the configured set.
  const int32_t tag = button->property("tag").toInt();
  if (!ButtonSet || tag < 1 || tag > static_cast<int32_t>(ButtonSet->buttons.size())) return;
  // The command is queued with the button's lower left corner in window coordinates.
  const QPoint corner = button->mapTo(this, QPoint(0, button->height()));
  QueueButtonCommand(ButtonSet->buttons[size_t(tag - 1)].command, corner.x(), corner.y());
  if (HasPendingError()) ShowCollectedErrors();
  PlaceModalButtons();
  idle_->Wake();
}

// Places everything from the outside in: status bar, button row, tools, rulers and scroll bars
// take their room, and the chart box gets the rest. It sets geometry alone; RelayoutWindow follows
// it with the buffers and the view.
void TForm1::LayoutMainWindow() {
  const bool rulers = MainOptions.viewFlags[0], bars = MainOptions.viewFlags[1];
  const bool tools = MainOptions.viewFlags[2], status = MainOptions.viewFlags[3];
  statusBar()->setFixedHeight(StatusBarHeight);
  QFont small = statusBar()->font();
  small.setPointSize(SmallFontSize + 1);
  statusBar()->setFont(small);
  statusBar()->setVisible(status);
  MainPanel_->setVisible(tools);
  // The client area is measured after the status bar took or gave back its room.
  if (layout()) layout()->activate();
  QWidget* client = centralWidget();
  const int w = client->width(), h = client->height();
  // The row builder makes its buttons two pixels taller than the configured height.
  buttonRow_->setGeometry(0, 0, w, buttonRowHeight_ > 0 ? buttonRowHeight_ + 2 : 0);
  const int top = buttonRowHeight_ + 3;
  const int ruler = rulers ? RulerThickness : 0;
  if (rulers) {
    // What hiding fixed at nothing grows again with the box.
    mvgbox_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    mhgbox_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    mvgbox_->setMinimumSize(0, 0);
    mhgbox_->setMinimumSize(0, 0);
    SetRulerSize(*mvgbox_, 5);
    SetRulerSize(*mhgbox_, 6);
  } else {
    mvgbox_->setFixedSize(0, 0);
    mhgbox_->setFixedSize(0, 0);
  }
  mhgbox_->setVisible(rulers);
  mvgbox_->setVisible(rulers);
  // isHidden reports the panel's own setting. isVisible would also be false while the window
  // itself is not yet shown, and the first layout would then leave no room for the panel.
  const int rulerLeft = MainPanel_->isHidden() ? 3 : 36 + 1;
  const int bar = bars ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  mvs_->setVisible(bars);
  mhs_->setVisible(bars);
  const int barsLeft = bars ? w - bar : w - 5, barsTop = bars ? h - bar : h - 5;
  const int left = rulerLeft + ruler, boxTop = top + ruler;
  // The chart is drawn in widths of four pixels; a box of another width kept a black strip
  // of up to three at its right edge.
  const int boxWidth = std::max(4, (barsLeft - left - 2) / 4 * 4);
  const int boxHeight = std::max(2, bars ? barsTop - boxTop - 1 : h - boxTop - 2);
  // With barsLeft at 800 and left at 60, the width is 738 rounded down to 736. The minimums of 4
  // and 2 keep the box from getting an empty or negative size in a very small window.
  mbox_->setGeometry(left, boxTop, boxWidth, boxHeight);
  mhgbox_->setGeometry(left, top, boxWidth, ruler);
  mvgbox_->setGeometry(rulerLeft, boxTop, ruler, boxHeight);
  MainPanel_->setGeometry(0, boxTop, 36, boxHeight);
  mvs_->setGeometry(barsLeft, boxTop, bar, boxHeight);
  mhs_->setGeometry(left, barsTop, boxWidth, bar);
  // The locator button sits in the corner between the scroll bars, on the status bar.
  const int corner = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  MLocBtn_->setGeometry(w - corner, h - corner, corner, corner);
  MLocBtn_->setVisible(MainOptions.viewFlags[4]);
  MLocBtn_->raise();
  PlaceLocatorPanel();
  SetButtonHints();
  PlaceModalButtons();
}

// Runs with each layout, so the hints are read from the interface texts again each time. A tool
// button that cannot be found by its object name is passed over.
void TForm1::SetButtonHints() {
  for (const ToolButtonDef& t : kToolButtons)
    if (auto* b = MainPanel_->findChild<QToolButton*>(t.name)) b->setToolTip(UiText(t.hintText, t.hint));
  TrackBar1_->setToolTip(UiText(94, "Zoom"));
  Shape1_->setToolTip(UiText(263, "Frame load"));
  Label1_->setToolTip(UiText(262, "Average frame time (ms)"));
}

// Before the window is complete a resize places just the modal buttons. Afterwards it rebuilds the
// layout, and the status text is refreshed unless a global command is running or the program is
// closing.
void TForm1::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!created_) return PlaceModalButtons();
  Guarded([&] { RelayoutWindow(); });
  if (!ProgramClosing && GlobalCommandNesting == 0) UpdateStatusPanel();
}

// The chart box's buffers, the view and the scene take the box's new size, and the whole
// window is painted again: a part the box grew over or a control gave up keeps nothing
// of the old layout.
void TForm1::RelayoutWindow() {
  if (!created_) return PlaceModalButtons();
  LayoutMainWindow();
  mbox_->RecreateFrameBuffer();
  // The view's corners are inclusive, so a box 736 pixels wide runs from 0 to 735.
  SetChartViewRect(TRect{0, 0, mbox_->width() - 1, mbox_->height() - 1});
  if (chartViewUp_) {
    IRectObj box;
    InitIRect(box, 0, 0, mbox_->width() - 1, mbox_->height() - 1);
    ChartPaintArea = box;
    ResizePlotBitmap(ScreenClipRect);
  }
  // The objects are laid out after the view has its new size, since their places on the screen
  // follow from it.
  if (ObjectSet) LayoutAllObjects(*ObjectSet);
  redrawRequested = true;
  RepaintWholeWindow();
  idle_->Wake();
}

void TForm1::RepaintWholeWindow() {
  update();
  for (QWidget* w : findChildren<QWidget*>()) w->update();
}

// Shows Ok and Cancel over the chart's upper right corner while ModalEditFlag is set. It can be
// called at any time, even before the chart box exists, and is repeated after each layout because
// the box may have moved.
void TForm1::PlaceModalButtons() {
  if (!ModalEditFlag || !mbox_) return;
  const QRect r = mbox_->geometry();
  // With the box ending at 799 and both buttons 80 wide, Ok starts at 631 and ends at 710, so
  // Cancel starts at 715 and ends at 794.
  OkBtn_->move(r.right() - OkBtn_->width() - CancelBtn_->width() - 8, r.top() + 10);
  CancelBtn_->move(OkBtn_->geometry().right() + 4 + 1, r.top() + 10);
  const std::string ok = GetSystemMessage(1), cancel = GetSystemMessage(13);
  // A blank system message leaves the button with the text it already has.
  if (!TrimText(ok).empty()) OkBtn_->setText(platform::ToQString(TrimText(ok)));
  if (!TrimText(cancel).empty()) CancelBtn_->setText(platform::ToQString(TrimText(cancel)));
  OkBtn_->show();
  CancelBtn_->show();
  // The buttons overlap the chart box, so they are raised above it.
  OkBtn_->raise();
  CancelBtn_->raise();
}

}  // namespace kv
