#include "kv/mainwindow/ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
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
#include "kv/mainwindow/ChartStatements.h"
#include "kv/mainwindow/CollectionStatements.h"
#include "kv/mainwindow/ObjectCommands.h"
#include "kv/mainwindow/ObjectQuery.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/ChartView.h"
#include "kv/chart/ChartFile.h"
#include "kv/chart/ChartObject.h"
#include "kv/chart/ObjSet.h"
#include "kv/chart/VFont.h"
#include "kv/chart/ChartQuery.h"
#include "kv/chart/ChartSearch.h"
#include "kv/chart/Locator.h"
#include "kv/chart/ui/AlignDialog.h"
#include "kv/chart/ui/ChartTextQt.h"
#include "kv/chart/ui/CollectionBrowser.h"
#include "kv/mainwindow/ui/LocatorPanel.h"
#include "kv/editors/ChartDocument.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/editors/ui/VFMain.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ui/ImageCanvas.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/graphics/ui/BMFastQt.h"
#include "kv/graphics/ui/PicSelectDlg.h"
#include "kv/language/CompileDriver.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunMachine.h"
#include "kv/language/RunMonitor.h"
#include "kv/language/SystemStart.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/KvExprWindow.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "kv/mainwindow/ChartMouse.h"
#include "kv/mainwindow/ChartSubCommands.h"
#include "kv/mainwindow/SceneEvents.h"
#include "kv/mainwindow/SceneSearch.h"
#include "kv/mainwindow/GlobalCommands.h"
#include "kv/mainwindow/ObjectState.h"
#include "kv/mainwindow/SceneDrawing.h"
#include "kv/mainwindow/SceneObjects.h"
#include "kv/mainwindow/UdpExchange.h"
#include "kv/mainwindow/ViewStatement.h"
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

std::function<void(int)> TForm1::endProcess = [](int code) { std::exit(code); };
bool TForm1::endsWithStartProgram = false;

namespace {

TForm1* MainForm = nullptr;
constexpr int32_t kTimedMessageColor = 15782096;
constexpr int32_t kFrameStatisticsColor = 16777088;  // light cyan

double NowMs() { return SceneNowMs(); }

// A range or overflow error ends the event it happened in, with a message.
template <typename F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    ClearCurrentError();
    ShowMessageWindow("Error", e.what());
  }
}

void StepFrameHook() {
  if (MainForm) MainForm->StepMainChartFrame();
}

void GlobalCommandSlot(const GlobalCommand& c) { ExecGlobalCommand(c); }

// Interface text n, or the built-in wording while the texts are not loaded.
QString UiText(int n, const char* wording) {
  const std::string t = TrimText(InterfaceText(n));
  return t.empty() ? QString::fromUtf8(wording) : platform::ToQString(t);
}

// The tool column: button name, caption, hint text number and its built-in wording.
struct ToolButtonDef {
  const char* name;
  const char* caption;
  int hintText;
  const char* hint;
};
constexpr ToolButtonDef kToolButtons[] = {
    {"MSBOptions", "\u2699", 373, "Set main options"},   {"MSBOpen", "O", 374, "Open new base"},
    {"MSBNorm", "\u25B8", 375, "Start a Command"},         {"MSBPlus", "+", 84, "Zoom in"},
    {"MSBCalc", "=", 376, "Launch Express Window"},        {"MSBFind", "?", 377, "Find an object"},
    {"MSBInit", "\u2302", 378, "Set initial view"},        {"MSBNet", "@", 379, "Show net client"}};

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
  ~IdlePause() { idle_.Start(kTimerIntervalMs); }
  IdlePause(const IdlePause&) = delete;
  IdlePause& operator=(const IdlePause&) = delete;

 private:
  IdleLoop& idle_;
};

// The editors draw through the chart globals the main chart uses. A session keeps the main
// chart's view and file name aside and gives them back, with the main canvas, however the
// editor ends. An editor document given here must outlive the session: the picks are
// cleared on it.
class EditorSession {
 public:
  EditorSession(TCanvas* mainCanvas, ObjSetType* document)
      : mainCanvas_(mainCanvas), mainChartFile_(CurrentChartFileName) {
    SaveChartView(mainView_);
    if (!document) return;
    ChartEdit.mainSet = document;
    ClearAllPicks();
  }
  ~EditorSession() { End(); }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // A plot bitmap of the main chart's depth and the editor's own options.
  void OpenEditor() {
    PlotContext.bitmap = std::make_unique<BMFast>();
    InitBMFast(*PlotContext.bitmap, 10, 10, mainView_.plotBitmap ? mainView_.plotBitmap->bytesPerPixel : 4);
    ResetVEOptions(EditorOptions);
  }
  void End() {
    if (ended_) return;
    ended_ = true;
    ClearAllPicks();
    RestoreChartView(mainView_);
    PlotContext.canvas = mainCanvas_;
    CurrentChartFileName = mainChartFile_;
  }

 private:
  ChartViewState mainView_;
  TCanvas* mainCanvas_;
  std::string mainChartFile_;
  bool ended_ = false;
};

}  // namespace

// ---- The window ----

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
  MainForm = this;
  setObjectName("Form1");
  setWindowTitle("KvMain");
  BuildControls();
  if (!InitMainWindow()) return;
  NewHardStack(MainViewHistory, 100, sizeof(ViewHistoryEntry));
  CreateMarkedRects();
  DragState = kDragNone;
  MouseHeld = 0;
  MouseMoveRunning = 0;
  SetMouseTool(kToolSelect);
  DrawEnabled = false;
  mbox_->firstPaint = [this] {
    DrawEnabled = true;
    redrawRequested = true;
    idle_->Wake();
  };
  LayoutMainWindow();
  mbox_->RecreateFrameBuffer();
  created_ = true;
  Guarded([] {
    LoadObjectSet();
    if (NavigationMode) StartNavigation();
    FlushCurrentError();
  });
  if (HasPendingError()) ShowCollectedErrors();
  idle_->Start(kTimerIntervalMs);
}

TForm1::~TForm1() {
  if (!tornDown_) DoneMainWindow();
  if (MainForm == this) MainForm = nullptr;
}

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
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(i == 3);
    connect(b, &QToolButton::clicked, this, [this, i] { Guarded([&] { MSBNormClick(i); }); });
    column->addWidget(b);
  }
  TrackBar1_ = new QSlider(Qt::Vertical, MainPanel_);
  TrackBar1_->setObjectName("TrackBar1");
  TrackBar1_->setRange(1, 1000);
  TrackBar1_->setFocusPolicy(Qt::NoFocus);
  connect(TrackBar1_, &QSlider::valueChanged, this, [this](int p) { Guarded([&] { TrackBar1Change(p); }); });
  column->addWidget(TrackBar1_, 1, Qt::AlignHCenter);
  Shape1_ = new QFrame(MainPanel_);
  Shape1_->setObjectName("Shape1");
  Shape1_->setFixedSize(12, 12);
  Shape1_->setStyleSheet("background: #2a2; border-radius: 6px;");
  column->addWidget(Shape1_, 0, Qt::AlignHCenter);
  Label1_ = new QLabel("0", MainPanel_);
  Label1_->setObjectName("Label1");
  Label1_->setAlignment(Qt::AlignCenter);
  column->addWidget(Label1_);
  mbox_ = new TChartBox(central);
  mbox_->mouseMoved = [this](int32_t x, int32_t y) { Guarded([&] { ChartMouseMove(x, y); }); };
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
      DrawRubberRect(dragRect_);
      DrawRubberRect(rubberRect_);
      dragRect_.reset();
      rubberRect_.reset();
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
    if (QWidget* w = QApplication::focusWidget(); w && w != this) w->clearFocus();
  });
  MLocPanel_ = new TLocatorPanel(central);
  MLocPanel_->hide();
  connect(MLocPanel_->MSBLocClose, &QToolButton::clicked, this, [this] { Guarded([&] { HideLocator(); }); });
  connect(MLocPanel_->MSBLocBack, &QToolButton::clicked, this, [this] { Guarded([&] { ViewBack(); }); });
  MLocPanel_->MLocatorBox->rubberDone = [this](const IRectObj& r) { Guarded([&] { LocatorRubberDone(r); }); };
  MLocPanel_->MLocatorBox->resized = [this] {
    if (!locatorShown_) return;
    FreeLocatorCache();
    CreateLocatorCache();
    EnableLocator();
  };
  for (int i = 0; i < 3; ++i) {
    statusPanels_[i] = new QLabel(this);
    statusPanels_[i]->setObjectName(QString("stbPanel%1").arg(i));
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
  hooks.workRemains = [this] { return !tornDown_ && WorkRemains(); };
  hooks.sceneMoves = [this] { return !tornDown_ && SceneMoves(); };
  hooks.tick = [this] { Guarded([&] { Timer1Timer(); }); };
  idle_ = new IdleLoop(this, std::move(hooks));
  resize(900, 640);
  setMinimumSize(320, 240);
  setFocusPolicy(Qt::StrongFocus);
}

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
  InstallRunMonitor();
  InstallDialogWindows();
  InstallExpressionWindow();
  SceneTextHook = DrawSceneText;
  InstallSceneTextHooks();
  SceneChartHook = [this](const TKvObject& o, BMFast& target) { RenderSceneChart(o, target); };
  InstallSceneSound();
  MainWindowActiveHook = [this] { return isActiveWindow(); };
  StatusPanelHook = [this] { UpdateStatusPanel(); };
  WindowActions = MainWindowActions{};
  WindowActions.quit = [this] { QTimer::singleShot(0, this, &QWidget::close); };
  WindowActions.fullRedraw = [this] { RedrawMainChart(); };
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
  WindowActions.openConfiguration = [this](std::string_view file) {
    CloseConfiguration();
    OpenConfiguration(std::string(file));
  };
  WindowActions.chooseConfiguration = [this] { ChooseConfigurationToOpen(); };
  WindowActions.enableWindow = [this](bool on) { setEnabled(on); };
  WindowActions.fontWindow = [] { ShowFontForm(); };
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
    if (name.empty()) name = "*.KVO";
    save ? ChooseFileToSave(name, chosen) : ChooseFileToOpen(name, chosen, code);
    return chosen;
  };
  SceneDialogActions.chooseAlignment = [this](int32_t& direction, int32_t& edge, int32_t& spreading) {
    return RunAlignDialog("Allign Selected", direction, edge, spreading);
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
      IdlePause paused(*idle_);
      RunMainPrintPreview();
    }
    RedrawMainChart();
  };
  // The font editor works on its own object set.
  WindowActions.fontEditor = [this](const std::string& file) {
    {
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
    const QString file = QFileDialog::getOpenFileName(this, UiText(246, "Run a program"), QString(),
                                                      UiText(247, "Kv programs") + " (*.pcc *.PCC *.kvp *.KVP)");
    return platform::FromQString(file);
  };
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
    if (chosen) CallMenuItemCommand(store, chosen, [](const std::string& t) { ExecCommandText(t); });
  };
  InstallCommunicator();
}

bool TForm1::InitMainWindow() {
  ClearAllErrors();
  // The configuration read by the system start may change the defaults.
  ResetMainOptions(MainOptions);
  StartSystem();
  TakeConfiguredNavigation();
  CreateObjectSet();
  CreateClipSet();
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
  chartCanvas_ = std::make_unique<ImageCanvas>(chartImage_);
  IRectObj box;
  InitIRect(box, 0, 0, 1, 1);
  InitChartView(box, chartCanvas_.get());
  chartViewUp_ = true;
  ChartBackColor = BackgroundColor;
  ViewOrigin = {0, 0};
  ScopeSettings scope;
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

void TForm1::DropMainMenu() {
  // The menus go when the event loop is back: a menu item may be what asked for this.
  for (QMenu* m : menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) m->deleteLater();
  menuBar()->clear();
}

void TForm1::LoadMainMenu() {
  DropMainMenu();
  ClearMainMenu(mainMenu_);
  if (MainMenuFileName.empty() || !platform::FileExists(MainMenuFileName)) return;
  ReadMenuFile(mainMenu_, mainMenuCommands_, MainMenuFileName);
  BuildMenuBar(*menuBar(), mainMenu_, [this](int32_t tag) {
    Guarded([&] {
      CallMenuItemCommand(mainMenuCommands_, tag, [](const std::string& t) { ExecCommandText(t); });
    });
    idle_->Wake();
  });
}

void TForm1::BuildButtonRow() {
  for (QObject* c : buttonRow_->children()) delete c;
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
  const int32_t tag = button->property("tag").toInt();
  if (!ButtonSet || tag < 1 || tag > static_cast<int32_t>(ButtonSet->buttons.size())) return;
  const QPoint corner = button->mapTo(this, QPoint(0, button->height()));
  QueueButtonCommand(ButtonSet->buttons[size_t(tag - 1)].command, corner.x(), corner.y());
  if (HasPendingError()) ShowCollectedErrors();
  PlaceModalButtons();
  idle_->Wake();
}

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
    SetRulerSize(*mvgbox_, 5);
    SetRulerSize(*mhgbox_, 6);
  } else {
    mvgbox_->setFixedSize(0, 0);
    mhgbox_->setFixedSize(0, 0);
  }
  mhgbox_->setVisible(rulers);
  mvgbox_->setVisible(rulers);
  const int rulerLeft = MainPanel_->isHidden() ? 3 : 36 + 1;
  const int bar = bars ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  mvs_->setVisible(bars);
  mhs_->setVisible(bars);
  const int barsLeft = bars ? w - bar : w - 5, barsTop = bars ? h - bar : h - 5;
  const int left = rulerLeft + ruler, boxTop = top + ruler;
  const int boxWidth = std::max(2, barsLeft - left - 2);
  const int boxHeight = std::max(2, bars ? barsTop - boxTop - 1 : h - boxTop - 2);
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

void TForm1::SetButtonHints() {
  for (const ToolButtonDef& t : kToolButtons)
    if (auto* b = MainPanel_->findChild<QToolButton*>(t.name)) b->setToolTip(UiText(t.hintText, t.hint));
  TrackBar1_->setToolTip(UiText(94, "Zoom"));
  Shape1_->setToolTip(UiText(263, "Frame load"));
  Label1_->setToolTip(UiText(262, "Average frame time (ms)"));
}

void TForm1::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!created_) return PlaceModalButtons();
  Guarded([&] {
    LayoutMainWindow();
    mbox_->RecreateFrameBuffer();
    SetChartViewRect(TRect{0, 0, mbox_->width() - 1, mbox_->height() - 1});
    if (chartViewUp_) {
      IRectObj box;
      InitIRect(box, 0, 0, mbox_->width() - 1, mbox_->height() - 1);
      ChartPaintArea = box;
      ResizePlotBitmap(ScreenClipRect);
    }
    if (ObjectSet) LayoutAllObjects(*ObjectSet);
  });
  redrawRequested = true;
  idle_->Wake();
  if (!ProgramClosing && GlobalCommandNesting == 0) UpdateStatusPanel();
}

void TForm1::PlaceModalButtons() {
  if (!ModalEditFlag || !mbox_) return;
  const QRect r = mbox_->geometry();
  OkBtn_->move(r.right() - OkBtn_->width() - CancelBtn_->width() - 8, r.top() + 10);
  CancelBtn_->move(OkBtn_->geometry().right() + 4 + 1, r.top() + 10);
  const std::string ok = GetSystemMessage(1), cancel = GetSystemMessage(13);
  if (!TrimText(ok).empty()) OkBtn_->setText(platform::ToQString(TrimText(ok)));
  if (!TrimText(cancel).empty()) CancelBtn_->setText(platform::ToQString(TrimText(cancel)));
  OkBtn_->show();
  CancelBtn_->show();
  OkBtn_->raise();
  CancelBtn_->raise();
}

// ---- View ----

void TForm1::CentreView(int32_t x, int32_t y) {
  ViewOrigin = {x, y};
  SetChartViewRect(TRect{0, 0, mbox_->width() - 1, mbox_->height() - 1});
  if (ObjectSet) LayoutAllObjects(*ObjectSet);
  RedrawMainChart();
}

// The editor works on a document of its own; the main chart, its view and its bitmap come
// back as they were. A chart saved over the main chart's file is shown by reloading.
void TForm1::EditChartInEditor(const std::string& file) {
  ObjSetType document;
  ObjSetInit(document, kMaxObjSetCapacity);
  std::string ended;
  {
    EditorSession session(chartCanvas_.get(), &document);
    session.OpenEditor();
    EditorOptions.showPrintPage = MainOptions.printPage;
    EditorOptions.orientation = MainOptions.printSetting2;
    ended = RunChartEditor(file);
  }
  const auto relative = [](const std::string& name) { return TextToUpper(MakeWorkDirRelative(name)); };
  if (!ended.empty() && !MainChartFileName.empty() &&
      relative(ended) == relative(ApplyFileExtension(MainChartFileName, "KVC", false))) {
    const bool drawing = DrawEnabled;
    DrawEnabled = false;
    CloseConfiguration();
    OpenConfiguration(ConfigFileName);
    DrawEnabled = drawing;
  }
  RedrawMainChart();
}

// The drawing travels through a file centred on the chart origin, so the editor shows it
// around its own origin whatever the object's place; it comes back centred on the anchor.
bool TForm1::EditChartDrawingInEditor(TKvObject& o) {
  TObjectPicture& p = *o.Picture;
  const bool locator = locatorShown_;
  if (locator) HideLocator();
  ObjSetType document;
  ObjSetInit(document, kMaxObjSetCapacity);
  EditorSession session(chartCanvas_.get(), &document);
  const platform::ScratchFolder scratch;
  const std::string file = scratch.File("TEMPCHART.KVC");
  {
    std::unique_ptr<KvChartObject> copy = CloneChartObject(*p.Chart);
    UpdateChartObjectBounds(*copy);
    IRectObj b;
    ChartObjectBounds(*copy, b);
    MoveChartObject(*copy, -(b.x1 + b.width / 2), -(b.y1 + b.height / 2));
    UpdateChartObjectBounds(*copy);
    ObjSetAddObject(document, copy);
  }
  // The file carries the view: the editor opens on the drawing, at the main chart's zoom.
  ViewOrigin = {0, 0};
  bool changed = false;
  if (scratch.Valid() && SaveChartFile(file, 1)) {
    ObjSetClear(document);
    session.OpenEditor();
    EditorModalFlag = 1;
    EditorModalCancelled = 0;
    RunChartEditor(file);
    EditorModalFlag = 0;
    ClearAllPicks();
    // Cancel drops even what was saved meanwhile; a file the editor could not read back
    // leaves the drawing as it was.
    if (!EditorModalCancelled && platform::FileExists(file) && LoadChartIntoEditor(file) &&
        ChartEdit.mainSet->count >= 1) {
      std::unique_ptr<KvChartObject> drawing = CloneChartObject(ChartEdit.mainSet->at(1));
      UpdateChartObjectBounds(*drawing);
      IRectObj b;
      ChartObjectBounds(*drawing, b);
      MoveChartObject(*drawing, o.X - (b.x1 + b.width / 2), o.Y - (b.y1 + b.height / 2));
      UpdateChartObjectBounds(*drawing);
      ChartObjectBounds(*drawing, p.Bounds);
      p.Chart = std::move(drawing);
      changed = true;
    }
  }
  session.End();
  SetChartViewRect(TRect{0, 0, mbox_->width() - 1, mbox_->height() - 1});
  if (changed) LayoutObjectAtScreenPoint(o);
  if (locator) ShowLocator();
  RedrawMainChart();
  return changed;
}

void TForm1::ApplyScope(const ScopeSettings& scope) {
  if (locatorShown_) DisableLocator();
  FreeLocatorCache();
  ScopeRect = {scope.left, scope.top, scope.right, scope.bottom};
  ScopeLocatorFlag = scope.locatorFlag;
  MinZoom = scope.minZoom;
  MaxZoom = scope.maxZoom;
  CreateLocatorCache();
  UpdateViewScrollBars(8, mvs_, mhs_);
  if (locatorShown_) EnableLocator();
}

void TForm1::LoadMainChart() {
  MarkLocatorStale();
  if (MainChartFileName.empty() || !LoadChartFile(MainChartFileName)) return;
  ScopeSettings scope;
  GetScopeSettings(scope);
  if (ParseScopeLine(SharedScopeLine, scope)) ApplyScope(scope);
}

void TForm1::ScrollViewTo(int32_t x, int32_t y) {
  if (x != ViewOrigin.x || y != ViewOrigin.y) CentreView(x, y);
}

void TForm1::mvsScroll(QScrollBar* bar, int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderMove: {
      const int32_t world = ScrollPositionToWorld(bar->sliderPosition());
      // The bar takes this position once the action is over.
      bar->setSliderPosition(world / std::max(1, ScrollUnit));
      if (bar == mvs_) ScrollViewTo(ViewOrigin.x, world);
      else ScrollViewTo(world, ViewOrigin.y);
      break;
    }
    default:
      bar->setSliderPosition(bar->value());
      break;
  }
}

void TForm1::ZoomToRect(const IRectObj& rect, bool chartUnits) {
  IRectObj r = rect;
  if (!chartUnits) MapIRectToWorldSorted(rect, r);
  const double w = double(int64_t{r.x2} - r.x1) + 1, h = double(int64_t{r.y2} - r.y1) + 1;
  const double viewW = double(int64_t{WorldViewIRect.x2} - WorldViewIRect.x1) + 1;
  const double viewH = double(int64_t{WorldViewIRect.y2} - WorldViewIRect.y1) + 1;
  double zoom = ViewZoom * std::min(viewH / h, viewW / w);
  ClampViewScale(zoom);
  ViewZoom = zoom;
  IPoint centre;
  GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, centre);
  CentreView(centre.x, centre.y);
  EnablePanelControls(MainPanel_, true);
}

void TForm1::ViewBack() {
  if (!MainViewHistory || MainViewHistory->count == 0) return;
  ViewHistoryEntry e;
  PopHardStack(*MainViewHistory, &e, true);
  ViewZoom = e.zoom;
  CentreView(e.originX, e.originY);
  EnablePanelControls(MainPanel_, true);
}

void TForm1::PlaceLocatorPanel() {
  // The panel starts near the bottom-right corner and keeps its distance to it.
  const QSize box = mbox_->size();
  if (locatorPlace_.x() < 0) {
    const QPoint p = centralWidget()->mapFrom(this, QPoint(width() - 200 - 50, height() - 150 - 106));
    locatorPlace_ = QPoint(std::max(0, p.x()), std::max(0, p.y()));
  } else if (locatorBoxSize_.isValid()) {
    locatorPlace_ += QPoint(box.width() - locatorBoxSize_.width(), box.height() - locatorBoxSize_.height());
  }
  locatorBoxSize_ = box;
  MLocPanel_->move(locatorPlace_);
  MLocPanel_->PlaceControls();
  SetLocatorBox(&MLocPanel_->MLocatorBox->Ref());
  if (!MLocPanel_->isHidden()) MLocPanel_->raise();
}

void TForm1::ShowLocator() {
  const bool wasEnabled = DrawEnabled;
  DrawEnabled = false;
  PlaceLocatorPanel();
  MLocPanel_->show();
  MLocPanel_->raise();
  CreateLocatorCache();
  locatorShown_ = true;
  EnableLocator();
  DrawEnabled = wasEnabled;
  PaintLocatorBox();
}

void TForm1::HideLocator() {
  locatorShown_ = false;
  DisableLocator();
  MLocPanel_->hide();
}

void TForm1::PaintLocatorBox() {
  if (!chartViewUp_) return;
  const uint8_t painting = Locator.paintingEnabled;
  Locator.paintingEnabled = locatorShown_;
  if (locatorShown_) {
    PaintLocator();
    MLocPanel_->MLocatorBox->update();
    MLocPanel_->ShowHistoryCount(MainViewHistory ? MainViewHistory->count : 0);
  }
  Locator.paintingEnabled = painting;
}

void TForm1::LocatorRubberDone(const IRectObj& rect) {
  PushMainViewHistory();
  const LocatorZoomTarget to = LocatorZoomFor(rect);
  ViewZoom = to.zoom;
  CentreView(to.centre.x, to.centre.y);
  EnablePanelControls(MainPanel_, true);
}

void TForm1::RememberPreviousView() {
  previousOrigin_ = ViewOrigin;
  previousZoom_ = ViewZoom;
}

void TForm1::ViewInitial() {
  ViewZoom = previousZoom_;
  CentreView(previousOrigin_.x, previousOrigin_.y);
}

void TForm1::PaintRulers() {
  if (mhgbox_->isHidden()) return;
  PaintHorizontalRuler(*mhgbox_, false);
  PaintVerticalRuler(*mvgbox_, false);
  // The fresh rulers carry no cursor lines.
  rulerCursorX_ = -1;
  rulerCursorY_ = -1;
}

void TForm1::MoveRulerCursors(int32_t x, int32_t y) {
  if (!DrawEnabled || mhgbox_->isHidden()) return;
  DrawRulerCursors(*mhgbox_, *mvgbox_, x, rulerCursorY_, rulerCursorX_, y);
}

void TForm1::SyncZoomSlider() {
  sliderFromCode_ = true;
  TrackBar1_->setValue(
      ZoomToSliderPosition(ViewZoom, TrackBar1_->minimum(), TrackBar1_->maximum(), MinZoom, MaxZoom));
  sliderFromCode_ = false;
  statusPanels_[0]->setText(ViewZoom > 0 ? QString("1:%1").arg(std::llround(1.0 / ViewZoom)) : QString());
}

void TForm1::TrackBar1Change(int position) {
  if (sliderFromCode_ || !DrawEnabled) return;
  double zoom = SliderPositionToZoom(position, TrackBar1_->minimum(), TrackBar1_->maximum(), MinZoom, MaxZoom);
  ClampViewScale(zoom);
  ViewZoom = zoom;
  CentreView(ViewOrigin.x, ViewOrigin.y);
}

void TForm1::EnablePanelControls(QWidget* panel, bool enabled) {
  for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) c->setEnabled(enabled);
  PlaceModalButtons();
}

// The tool column: 0 options, 1 open, 2 command, 3 zoom tool, 4 expressions, 5 find,
// 6 initial view, 7 communicator.
void TForm1::MSBNormClick(int which) {
  auto* plus = MainPanel_->findChild<QToolButton*>("MSBPlus");
  int32_t tool = 0;
  if (which == 3) tool = plus->isChecked() ? kToolZoom : kToolSelect;
  if (which == 2) tool = kToolSelect;
  if (which == 4) {
    if (ExpressionWindowHook) ExpressionWindowHook();
    else ShowMessageWindow("Kv", platform::FromQString(UiText(260, "The expression window is not available")));
  }
  if (which == 5) {
    RunSearch();
    if (HasPendingError()) ShowCollectedErrors();
  }
  if (which == 0 && ExecuteMainOptionsDlg(MainOptions)) {
    LayoutMainWindow();
    RedrawMainChart();
  }
  if (which == 7) {
    if (WindowActions.communicator) WindowActions.communicator();
    else ShowMessageWindow("Kv", platform::FromQString(UiText(259, "This tool is not available in this program")));
  }
  if (tool) SetMouseTool(tool);
  EnablePanelControls(MainPanel_, true);
  if (which == 1 && WindowActions.chooseConfiguration) WindowActions.chooseConfiguration();
  if (which == 2) RunCommandPrompt();
  if (which == 6) ViewInitial();
}

void TForm1::RunCommandPrompt() {
  std::string text;
  if (ShowCommandPrompt(GetSystemMessage(250), text)) ExecCommandText(text);
  if (ProgramClosing) return;
  FlushCurrentError();
  if (HasPendingError()) ShowCollectedErrors();
  ClearAllErrors();
  idle_->Wake();
}

void TForm1::SetMouseTool(int32_t tool) {
  MouseTool = tool;
  if (tool == kToolSelect)
    if (auto* plus = MainPanel_->findChild<QToolButton*>("MSBPlus")) plus->setChecked(false);
  SetToolCursor();
}

void TForm1::SetToolCursor() {
  mbox_->setCursor(MouseTool == kToolZoom ? ScreenCursor(18) : QCursor(Qt::ArrowCursor));
}

// ---- The chart box's mouse ----

namespace {
constexpr int32_t kRubberColour = 0xFFFFFF;
}

void TForm1::DrawRubberRect(const std::optional<IRectObj>& rect) {
  BMFast& f = mbox_->Frame();
  if (!rect || f.width <= 0) return;
  const int32_t x1 = std::min(rect->x1, rect->x2), x2 = std::max(rect->x1, rect->x2);
  const int32_t y1 = std::min(rect->y1, rect->y2), y2 = std::max(rect->y1, rect->y2);
  const auto flip = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < f.width && y < f.height)
      SetBMFastPixel(f, x, y, (GetBMFastPixel(f, x, y) ^ kRubberColour) & 0xFFFFFF);
  };
  // Every outline pixel once, so that a second pass restores the frame.
  for (int32_t x = x1; x <= x2; ++x) {
    flip(x, y1);
    if (y2 != y1) flip(x, y2);
  }
  for (int32_t y = y1 + 1; y < y2; ++y) {
    flip(x1, y);
    if (x2 != x1) flip(x2, y);
  }
  mbox_->update();
}

void TForm1::ToggleSelectionFrames(int pass) {
  // The frame is made again from the background with the new frames once the change is done.
  if (pass == 0 || !DrawEnabled || mbox_->Frame().width <= 0) return;
  CopyBMFastPixels(mbox_->Frame(), mbox_->Background());
  DrawSceneMarks();
  UpdateStatusPanel();
  mbox_->update();
  redrawRequested = true;
}

void TForm1::StartRubberBand(int32_t x, int32_t y) {
  IRectObj r;
  InitIRect(r, x, y, x, y);
  rubberRect_ = r;
  DrawRubberRect(rubberRect_);
}

void TForm1::StartSelectionDrag(int32_t x, int32_t y) {
  dragPress_ = {x, y};
  IRectObj r;
  SelectionBounds(r);
  dragRect_ = r;
  PopupPoint = {r.x1, r.y1};
  DrawRubberRect(dragRect_);
}

void TForm1::ChartLeftDown(bool shift, int32_t x, int32_t y) {
  MouseHeld = 1;
  pressPoint_ = {x, y};
  if (MouseTool == kToolZoom) {
    StartRubberBand(x, y);
    DragState = kDragZoom;
    return;
  }
  if (ObjectSet && !shift && DragState != kDragCommand) {
    PressedObject.position = HitTestObjects(x, y, "", PressedObject.title);
    const int32_t n = PressedObject.position;
    const TKvObject* o = ObjectSet->At(n);
    if (!o) {
      if (!MarkedChartCommand().empty() && MarkedRects->count == 1) {
        ChartMark mark;
        GetHardStackItem(*MarkedRects, 0, &mark);
        IRectObj r;
        ChartObjectScreenBounds(ChartEdit.mainSet->at(mark.position), r);
        if (IsXYInIRect(r, x, y)) RunObjectCommand(mark.position, kMarkKindChart, mbox_->x(), mbox_->y(), {x, y});
        if (HasPendingError()) ShowCollectedErrors();
      }
    } else if (o->Mouse == 1) {
      mboxDblClick();
    } else if (std::find(SelectedObjects.begin(), SelectedObjects.end(), n) != SelectedObjects.end()) {
      StartSelectionDrag(x, y);
      DragState = kDragSelection;
    } else {
      ToggleSelectionFrames(0);
      SelectedObjects = {n};
      ToggleSelectionFrames(1);
      StartSelectionDrag(x, y);
      DragState = kDragSelection;
    }
  }
  if (DragState == kDragNone) StartRubberBand(x, y);
}

void TForm1::ChartLeftUp(bool shift, int32_t x, int32_t y) {
  if (MouseTool == kToolSelect && ObjectSet) {
    if (DragState == kDragNone && rubberRect_) {
      DrawRubberRect(rubberRect_);
      ToggleSelectionFrames(0);
      IRectObj r = *rubberRect_;
      rubberRect_.reset();
      NormalizeIRect(r);
      SelectObjectsInRect(shift, r);
      ToggleSelectionFrames(1);
    } else if (DragState == kDragSelection) {
      DragState = kDragNone;
      DrawRubberRect(dragRect_);
      IPoint from, to;
      MapScreenToWorld(PopupPoint, from);
      if (dragRect_) MapScreenToWorld({dragRect_->x1, dragRect_->y1}, to);
      else to = from;
      dragRect_.reset();
      QueueSelectionMove(to.x - from.x, to.y - from.y, x, y);
      redrawRequested = true;
    } else if (DragState == kDragCommand) {
      DragState = kDragNone;
      const TKvObject* o = ObjectSet->At(PressedObject.position);
      if (o && (o->SKind == 0 || o->SKind == 101))
        RunObjectCommand(PressedObject.position, kMarkKindScene, mbox_->x(), mbox_->y(), {x, y});
      if (HasPendingError()) ShowCollectedErrors();
    }
  } else if (MouseTool == kToolZoom) {
    FinishZoomRubber();
    DragState = kDragNone;
  }
  rubberRect_.reset();
  MouseHeld = 0;
}

void TForm1::FinishZoomRubber() {
  DrawRubberRect(rubberRect_);
  if (!rubberRect_) return;
  PushMainViewHistory();
  const IRectObj target = ZoomTargetRect(*rubberRect_, mbox_->width(), mbox_->height());
  rubberRect_.reset();
  ZoomToRect(target, false);
}

void TForm1::mboxDblClick() {
  if (!ObjectSet || DragState != kDragNone) return;
  int32_t n = PressedObject.position;
  const TKvObject* o = ObjectSet->At(n);
  if (!o || o->CommandLine.empty()) n = 0;
  if (n == 0) {
    std::string title;
    n = HitTestObjects(pressPoint_.x, pressPoint_.y, "COMMAND", title);
    if (n == 0) return;
  }
  DragState = kDragCommand;
  if (std::find(SelectedObjects.begin(), SelectedObjects.end(), n) == SelectedObjects.end()) {
    SelectedObjects = {n};
    RedrawMainChart();
  }
  PressedObject.position = n;
}

void TForm1::ChartRightDown(int32_t x, int32_t y) {
  if (MouseTool == kToolZoom) {
    ViewBack();
    return;
  }
  if (MarkedRects && MarkedRects->count == 1) {
    ChartMark mark;
    GetHardStackItem(*MarkedRects, 0, &mark);
    if (mark.kind == kMarkKindChart) {
      ClearHardStack(*MarkedRects);
      redrawRequested = true;
    }
  }
  if (MouseHeld) return;
  const size_t selected = SelectedObjects.size();
  const std::string name = selected == 0 ? "KVLBNEWMENU.MNU" : selected == 1 ? "KVLBEDITMENU1.MNU" : "KVLBEDITMENU2.MNU";
  std::string file = ConfigurationLanguageFile(name);
  if (!platform::FileExists(file)) file = ConfigurationLanguageFile(MakeProgramDirPath(name));
  if (platform::FileExists(file)) {
    PopupPoint = {x, y};
    if (WindowActions.popupMenu) WindowActions.popupMenu(file, mbox_->x() + x + 5, mbox_->y() + y + 40);
  } else {
    PushErrorText("cannot find file \"" + name + "\"");
    ShowCollectedErrors();
    ClearAllErrors();
    UpdateStatusPanel();
  }
}

void TForm1::ChartMouseMove(int32_t x, int32_t y) {
  if (ProgramClosing || MouseMoveRunning) return;
  MouseMoveRunning = 1;
  if (MouseHeld) {
    if ((DragState == kDragNone || DragState == kDragZoom) && rubberRect_) {
      DrawRubberRect(rubberRect_);
      rubberRect_->x2 = x;
      rubberRect_->y2 = y;
      DrawRubberRect(rubberRect_);
    } else if (DragState == kDragSelection && dragRect_) {
      DrawRubberRect(dragRect_);
      MoveIRectTo(*dragRect_, x - (dragPress_.x - PopupPoint.x), y - (dragPress_.y - PopupPoint.y));
      DrawRubberRect(dragRect_);
    }
  } else if (DragState == kDragNone && MouseTool == kToolSelect) {
    HoverChart(x, y);
  }
  if (DrawEnabled) ShowMouseCoordinates(x, y);
  MouseMoveRunning = 0;
}

void TForm1::HoverChart(int32_t x, int32_t y) {
  ChartMark previous;
  if (MarkedRects && MarkedRects->count > 0) GetHardStackItem(*MarkedRects, 0, &previous);
  std::string title;
  const TKvObject* o = ObjectSet ? ObjectSet->At(HitTestObjects(x, y, "", title)) : nullptr;
  const bool hand = o && o->Mouse == 1;
  if (hand != handCursor_) {
    handCursor_ = hand;
    if (hand) mbox_->setCursor(Qt::PointingHandCursor);
    else SetToolCursor();
  }
  const bool queueEmpty = !GlobalCommandQueue || GlobalCommandQueue->empty;
  if (!MainOptions.objectMarking || MarkClearTime != 0 || !SelectedObjects.empty() || !DrawEnabled || !queueEmpty ||
      !MarkedRects)
    return;
  ChartMark mark;
  std::string caption;
  HoverMark(x, y, mark, caption);
  if (mark.kind == kMarkKindScene && UnitReport.flag) {
    if (const TKvObject* unit = ObjectSet ? ObjectSet->At(mark.position) : nullptr) {
      DrawUnitReport(*unit, mbox_->Frame());
      mbox_->update();
    }
  }
  if (mark.position != previous.position || mark.kind != previous.kind ||
      (mark.position == 0 && previous.position == 0 && MarkedRects->count > 0)) {
    statusPanels_[2]->setText(platform::ToQString(caption));
    ClearHardStack(*MarkedRects);
    if (mark.position > 0) PushHardStack(*MarkedRects, &mark);
    redrawRequested = true;
    idle_->Wake();
  }
}

void TForm1::ShowMouseCoordinates(int32_t x, int32_t y) {
  if (!MainOptions.realCoordinates) {
    statusPanels_[1]->clear();
    return;
  }
  int32_t wx = 0, wy = 0;
  MapScreenToWorldXY(x, y, wx, wy);
  std::string a, b;
  FormatChartLength(wx, a);
  FormatChartLength(wy, b);
  statusPanels_[1]->setText(platform::ToQString(a + "/" + b));
  MoveRulerCursors(x, y);
}

void TForm1::RenderMainChart() {
  BMFast& bg = mbox_->Background();
  if (bg.width <= 0) return;
  FillBMFastRect(bg, 0, 0, bg.width - 1, bg.height - 1, BackgroundColor);
  if (chartViewUp_ && ChartEdit.mainSet && PlotContext.bitmap) {
    ChartBackColor = BackgroundColor;
    SetPlotTarget(1);
    ObjSetRender(*ChartEdit.mainSet);
    SetPlotTargetMode(0);
    const BMFast& plot = *PlotContext.bitmap;
    if (plot.width == bg.width && plot.height == bg.height && plot.bytesPerPixel == bg.bytesPerPixel) {
      CopyBMFastPixels(bg, plot);
    } else {
      for (int32_t y = 0; y < std::min(plot.height, bg.height); ++y)
        for (int32_t x = 0; x < std::min(plot.width, bg.width); ++x) PokeBMFastPixel(bg, x, y, PeekBMFastPixel(plot, x, y));
    }
  }
  if (ObjectSet) DrawSceneObjects(*ObjectSet, bg);
  DrawTimedMessages(bg);
}

// The chat messages over the chart, XORed so that they show on any background.
void TForm1::DrawTimedMessages(BMFast& target) {
  if (!TimedMessageStack || TimedMessageStack->count == 0 || target.width <= 0) return;
  BMFast text;
  InitBMFast(text, target.width, target.height, 4);
  const int32_t height = ScaleSize(18);
  int32_t bottom = 0;
  for (int32_t a = 0; a < TimedMessageStack->count; ++a) {
    const int32_t y = ScaleSize(10 + a * 25);
    DrawBMFastText(text, ScaleSize(10), y, TimedMessageText(HardStackText(*TimedMessageStack, a)), kTimedMessageColor,
                   -1, false, false, height);
    bottom = y + 2 * height;
  }
  for (int32_t y = 0; y < std::min(bottom, target.height); ++y)
    for (int32_t x = 0; x < target.width; ++x)
      if (const uint32_t t = GetBMFastPixel(text, x, y) & 0xFFFFFF)
        SetBMFastPixel(target, x, y, (GetBMFastPixel(target, x, y) ^ t) & 0xFFFFFF);
}

// A chart drawing renders into the plot bitmap: the target takes its place meanwhile.
void TForm1::RenderSceneChart(const TKvObject& o, BMFast& target) {
  if (!chartViewUp_ || !o.Picture || !o.Picture->Chart) return;
  std::unique_ptr<BMFast>& owner = &target == &mbox_->Frame() ? mbox_->FrameOwner() : mbox_->BackgroundOwner();
  std::swap(PlotContext.bitmap, owner);
  PushPlotState();
  SetPlotTargetMode(1);
  RenderChartObject(*o.Picture->Chart);
  PopPlotState();
  std::swap(PlotContext.bitmap, owner);
}

void TForm1::DrawSceneMarks() {
  if (ObjectSet) DrawSelectionFrames(*ObjectSet, mbox_->Frame());
  // Frames start from the background: the report of the marked unit goes on again.
  if (const TKvObject* unit = ReportedUnit()) DrawUnitReport(*unit, mbox_->Frame());
  if (!chartViewUp_ || !MarkedRects || MarkedRects->count == 0) return;
  std::swap(PlotContext.bitmap, mbox_->FrameOwner());
  PushPlotState();
  SetPlotTargetMode(1);
  DrawChartMarks(true, 1);
  PopPlotState();
  std::swap(PlotContext.bitmap, mbox_->FrameOwner());
}

void TForm1::RedrawMainChart() {
  if (!DrawEnabled) return;
  RenderMainChart();
  BMFast& frame = mbox_->Frame();
  CopyBMFastPixels(frame, mbox_->Background());
  if (ObjectSet) kv::DrawSceneFrame(*ObjectSet, mbox_->Background(), frame);
  DrawSceneMarks();
  SyncZoomSlider();
  UpdateViewScrollBars(8, mvs_, mhs_);
  PaintRulers();
  PaintLocatorBox();
  mbox_->update();
  redrawRequested = false;
  MainRedrawFlag = 0;
}

void TForm1::UpdateStatusPanel() {
  statusPanels_[2]->clear();
  if (!ObjectSet) return;
  if (ChatTyping) {
    statusPanels_[2]->setText(ChatLine.empty() ? QString(":Chat:") : platform::ToQString(ChatLine));
    return;
  }
  QString c;
  if (SelectedObjects.size() == 1 && ObjectSet->At(SelectedObjects[0])) {
    const TKvObject& o = *ObjectSet->At(SelectedObjects[0]);
    c = QString::number(SelectedObjects[0]) + " " +
        platform::ToQString(o.Picture ? o.Picture->Title.Text : std::string());
  }
  const QString b = UiText(264, "Selected:") + QString("%1/%2").arg(SelectedObjects.size()).arg(ObjectSet->Count);
  // A peer's handler at work: "far" and who asked.
  if (QuietErrors && !FarActivityText().empty()) {
    statusPanels_[2]->setText("far " + platform::ToQString(GetNthWord(FarActivityText(), 1)));
    return;
  }
  statusPanels_[2]->setText((QuietErrors ? QString("far ") : QString(" ")) + b + " " + c);
}

// ---- Idle loop and frame clock ----

bool TForm1::WorkRemains() const {
  const bool program = StartProgramDue();
  const bool queued = (GlobalCommandQueue && !GlobalCommandQueue->empty) || (InputQueue && !InputQueue->empty);
  return program || queued || redrawRequested || MainRedrawFlag;
}

void TForm1::AppIdleHandler() {
  if (tornDown_) return;
  Guarded([&] {
    if (!InputQueue || CurrentError.flag) return;
    if (StartProgramDue()) RunStartProgram();
    while (InputQueue && !InputQueue->empty && !ProgramClosing) ProcessInputEvent();
    while (!ProgramClosing && GlobalCommandQueue && !GlobalCommandQueue->empty) RunNextGlobalCommand();
    if (NavigationMode) StepNavigation([this](int32_t x, int32_t y) { CentreView(x, y); });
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
  std::string name, params;
  SplitStartProgram(StartProgram, name, params);
  bool ok = false;
  if (TrimText(name).empty()) {
    // "/PROG" without a name is refused like a name that finds no program.
    PushErrorNumberText(40, "/PROG ''");
  } else {
    Guarded([&] { ok = CompileAndRunProgram(name, params); });
  }
  const bool closing = ProgramClosing;
  if (HasPendingError() && !closing) ShowCollectedErrors();
  redrawRequested = true;
  // A close that came while the program ran happens now that it has returned.
  if (closeDeferred_) QTimer::singleShot(0, this, &QWidget::close);
  // Without a screen nobody could close the window: the run ends with the program.
  if (endsWithStartProgram && !closing) {
    QTimer::singleShot(0, this, [this, ok] {
      close();
      QCoreApplication::exit(ok ? 0 : kProgramFailedExitCode);
    });
  }
}

void TForm1::StepMainChartFrame() {
  if (ProgramClosing && !ProgramRunning) return;
  // A gesture on the chart box draws over the frame until the button comes up; a
  // navigated object flies on whatever the mouse does.
  if (tornDown_ || (MouseHeld && !NavigationMode) || MouseMoveRunning) return;
  const bool queueEmpty = !GlobalCommandQueue || GlobalCommandQueue->empty;
  const double now = NowMs();
  if (ExpireChartMarks(now)) redrawRequested = true;
  if (clock.Pass(now, queueEmpty)) {
    if (redrawRequested || MainRedrawFlag) {
      if (ObjectSet) RemoveEndedObjects(*ObjectSet);
      RedrawMainChart();
    } else {
      AnimateSceneFrame();
    }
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
  // Only changes are shown: a style set on every tick costs a waiting window its quiet.
  const QString load = QString::number(average, 'f', 0);
  if (Label1_->text() != load) Label1_->setText(load);
  const bool loaded = average > 0.8 * NavigationTimerInterval;
  if (loaded != shapeShowsLoad_) {
    shapeShowsLoad_ = loaded;
    Shape1_->setStyleSheet(loaded ? "background: #c22; border-radius: 6px;" : "background: #2a2; border-radius: 6px;");
  }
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
            return AskYesNo("Warning", "The current chart and objects file will be replaced, OK to proceed",
                            cancelled);
          },
          valid);
      if (!valid) ShowMessageWindow("Not a valid file", "\"" + file + "\" is not a Kv Base");
      // The unpacked files must not be overwritten by the scene that is closed now.
      if (!configuration.empty() && ObjectSet) ObjectSet->Changed = 0;
      break;
    }
    default:
      ShowMessageWindow("Cannot open file", "This file has not a know extention");
  }
  if (configuration.empty()) return;
  CloseConfiguration();
  OpenConfiguration(configuration);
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
  LayoutMainWindow();
}

void TForm1::OpenConfiguration(const std::string& fileName) {
  ResetMainOptions(MainOptions);
  ReadConfigFile(fileName);
  TakeConfiguredNavigation();
  if (!InternalError.flag) ChooseConfigurationLanguage();
  if (InternalError.flag) {
    ShowCollectedErrors();
    return;
  }
  ApplyQtLanguage();
  LoadMainMenu();
  BuildButtonRow();
  setWindowTitle(platform::ToQString(MainWindowCaption));
  LoadMainChart();
  LayoutMainWindow();
  mbox_->RecreateFrameBuffer();
  if (!ObjectSet) CreateObjectSet();
  InitKvObjSet(*ObjectSet, kMainSetCapacity);
  ObjectSet->Ready = 1;
  LoadObjectSet();
  if (NavigationMode) StartNavigation();
  FlushCurrentError();
  if (HasPendingError()) ShowCollectedErrors();
  RememberPreviousView();
  CentreView(ViewOrigin.x, ViewOrigin.y);
  PlaceModalButtons();
}

// The window's keys become records of the input queue; the input step maps them to
// global commands.
void TForm1::QueueKey(QKeyEvent* e, int32_t message) {
  if (SwallowNextKey) {
    SwallowNextKey = 0;
    return;
  }
  const int32_t vk = VirtualKeyOf(e->key());
  if (vk == 0 || !InputQueue || !created_ || (e->isAutoRepeat() && message == 257)) return;
  // The steered object takes every key down; the key map sees none while it is steered.
  if (NavigationMode && message == 256) {
    NavigationKey(vk);
    idle_->Wake();
    return;
  }
  InputEvent ev;
  ev.message = message;
  ev.wParam = vk;
  const QPoint at = mapFromGlobal(QCursor::pos());
  ev.x = at.x();
  ev.y = at.y();
  ev.time = platform::DateTimeNow();
  PutInputEvent(*InputQueue, ev);
  idle_->Wake();
}

// Keys held with Alt are the system's keys: 260 down and 261 up, as the key map knows them.
void TForm1::keyPressEvent(QKeyEvent* e) {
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
  QueueKey(e, e->modifiers() & Qt::AltModifier ? 261 : 257);
  QMainWindow::keyReleaseEvent(e);
}

void TForm1::closeEvent(QCloseEvent* e) {
  if (ProgramRunning) {
    // The run-time stays until the running program has returned; the close follows then.
    SetCurrentError("close");
    RunState.stopFlag = 1;
    ProgramClosing = 1;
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

void TForm1::DoneMainWindow() {
  if (tornDown_) return;
  tornDown_ = true;
  idle_->Stop();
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

}  // namespace kv
