// The main window offscreen, started from a copy of the shipped program folder: it comes
// up with its menu, buttons and chart; a menu command closes it; a "/PROG" program
// places, moves, copies and deletes scene objects and quits; a missing required file ends
// the start with code 1; a close during a program waits for the program; the scroll
// bars, rulers, view history and zoom to a rectangle move the view.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QStatusBar>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <unistd.h>

#include "kv/chart/files/ChartFile.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/archives/CabTransporter.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/LineFillStyle.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/editor/KvTextEdit.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/KvDlgForm.h"
#include "kv/language/ui/KvTextEditForm.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "kv/mainwindow/statements/ViewStatement.h"
#include "kv/mainwindow/ui/CommandPrompt.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "kv/editors/chartedit/ChartEditorCommands.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/editors/ui/VEForm.h"
#include "kv/editors/ui/VFMain.h"
#include "kv/editors/pixeledit/PixelEditor.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/TerminationEnd.h"
#include "platform/qt/QtText.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/foundation/dde/QdwProcess.h"
#include "tests/kv/foundation/ui/ShownTexts.h"
#include "tests/kv/mainwindow/CountColour.h"
#include "tests/support/TempDir.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"

namespace kvtest {
namespace {

using namespace kv;

class MainWindow : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    exitCode_ = -1;
    TForm1::endProcess = [this](int code) { exitCode_ = code; };
  }
  // The lines of every error window shown from now on.
  std::vector<std::string>& CollectErrorLines() {
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      for (const auto& l : c.memoLines) errorLines_.push_back(l);
    };
    return errorLines_;
  }
  // Shows the window on the program of the command line until its QUIT closes it.
  static bool RunUntilTheProgramCloses(int timeoutMs) {
    TForm1 form;
    form.show();
    return QTest::qWaitFor([&] { return !form.isVisible(); }, timeoutMs);
  }
  // Shows the window on the program of the command line until the program has stopped
  // with an error (CollectErrorLines collects it), then closes it.
  bool RunUntilTheProgramFails(int timeoutMs) {
    TForm1 form;
    form.show();
    const bool failed = QTest::qWaitFor([&] { return !errorLines_.empty() && !ProgramRunning; }, timeoutMs);
    form.close();
    return QTest::qWaitFor([&] { return !form.isVisible(); }, timeoutMs) && failed;
  }
  // A scene-object file with one 8 x 8 red square at (0, 0).
  void WriteShip(const std::string& name) { WriteSquares(name, {{0, 0, ""}}); }
  // 8 x 8 red squares at chart points, each with its command line.
  struct Square {
    int32_t x, y;
    std::string command;
  };
  void WriteSquares(const std::string& name, const std::vector<Square>& squares) {
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    for (const Square& q : squares) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      BMFast image;
      InitBMFast(image, 8, 8, 4);
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) SetBMFastPixel(image, x, y, 0xFF0000);
      MakeStillPicture(*o->Picture, image, -1, q.x, q.y);
      o->X = q.x;
      o->Y = q.y;
      o->CommandLine = q.command;
      InsertKvObject(set, set.Count + 1, std::move(o));
    }
    TKvStream s;
    InitKvStream(s, 100000);
    WriteKvObjSet(set, s);
    SaveKvStreamFile(s, dir_.file(name));
    DoneKvObjSet(set);
  }
  // The sample chart and scene out of the way, for a test of its own objects.
  void WithoutTheSample() {
    for (const char* f : {"KvScene.kvo", "KvSceneBG.kvo", "KvMap.kvc", "KvMapBG.kvc"}) std::filesystem::remove(dir_.file(f));
  }
  int exitCode_ = -1;
  std::vector<std::string> errorLines_;
};

// A file of the program folder as the build made it.
std::string ReadProgramFolderFile(const std::string& name) {
  std::string bytes;
  EXPECT_EQ(platform::ReadWholeFile(testsupport::BinDir() + "/" + name, bytes), 0) << name;
  return bytes;
}

QAction* FindAction(QMenuBar* bar, const QString& text) {
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

TEST_F(MainWindow, TheShippedFolderStartsAndTheExitItemCloses) {
  std::vector<std::string> errors;
  ErrorWindowHook = [&](const ErrorWindowContent& c) { errors.push_back(c.formCaption); };
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.Created());
  EXPECT_EQ(exitCode_, -1);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(form.windowTitle(), "Velka Kv");
  EXPECT_NE(FindAction(form.menuBar(), "&File"), nullptr);
  ASSERT_NE(form.findChild<QPushButton*>("b3"), nullptr);
  EXPECT_EQ(form.findChild<QPushButton*>("b3")->text(), "Exit");
  EXPECT_GT(form.ChartBox()->width(), 100);
  for (int n : {18, 19, 23}) EXPECT_EQ(ScreenCursor(n).shape(), Qt::BitmapCursor) << "cursor " << n;
  // Keys of the window go into the input queue for the input step.
  ASSERT_NE(InputQueue, nullptr);
  QTest::keyClick(&form, Qt::Key_F7);
  InputEvent key;
  ASSERT_TRUE(GetInputEvent(*InputQueue, key));
  EXPECT_EQ(key.message, 256);
  EXPECT_EQ(key.wParam, 118);
  ASSERT_TRUE(GetInputEvent(*InputQueue, key));
  EXPECT_EQ(key.message, 257);
  // With Alt held they are the system's keys, down and up.
  QTest::keyClick(&form, Qt::Key_F7, Qt::AltModifier);
  ASSERT_TRUE(GetInputEvent(*InputQueue, key));
  EXPECT_EQ(key.message, 260);
  ASSERT_TRUE(GetInputEvent(*InputQueue, key));
  EXPECT_EQ(key.message, 261);
  EXPECT_EQ(key.wParam, 118);
  const auto sceneTime = std::filesystem::last_write_time(dir_.file("KvScene.kvo"));
  QAction* exit = FindAction(form.menuBar(), "E&xit");
  ASSERT_NE(exit, nullptr);
  exit->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_EQ(ProgramClosing, 1);
  EXPECT_EQ(std::filesystem::last_write_time(dir_.file("KvScene.kvo")), sceneTime) << "an unchanged scene is not written";
}

TEST_F(MainWindow, AStartProgramPlacesMovesAndRemovesObjectsThenQuits) {
  WithoutTheSample();
  WriteShip("SHIP.KVO");
  dir_.write("PLAY.KVP",
             "MODULE PLAY: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SHIP.KVO)');\r\n"
             "  GLOBAL(1, 'SCENE(COPYREL, 1, 40, 0)');\r\n"
             "  GLOBAL(1, 'SCENE(COPYREL, 1, 80, 0)');\r\n"
             "  GLOBAL(1, 'SCENE(MOVETOXY, 1, 0, 20)');\r\n"
             "  GLOBAL(1, 'SCENE(DELETEOBJECT, 2, 0, 0)');\r\n"
             "  WAIT(1, 30);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("PLAY")};
  std::vector<std::string>& errors = CollectErrorLines();
  ASSERT_TRUE(RunUntilTheProgramCloses(10000));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(std::filesystem::exists(dir_.file("PLAY.PCC")));
  // The changed scene was saved to the configured file on the way out.
  CreateObjectSet();
  LoadObjectSetFile(dir_.file("KvScene.kvo"));
  ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  ASSERT_EQ(ObjectSet->Count, 2);
  EXPECT_EQ(ObjectSet->At(1)->X, 0);
  EXPECT_EQ(ObjectSet->At(1)->Y, 20);
  EXPECT_EQ(ObjectSet->At(2)->X, 80) << "the first copy was deleted";
  FreeObjectSet();
}

// A program's statements between two waits see the scene as they left it: a velocity
// moves the object only in the frame steps of the idle pass and of a wait.
TEST_F(MainWindow, AVelocityMovesAnObjectOnlyWhenTheProgramWaits) {
  WriteShip("SHIP.KVO");
  dir_.write("STILL.KVP",
             "MODULE STILL: TEXT;\r\n"
             "VAR N: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SHIP.KVO)');\r\n"
             "  N := GETOBJECT(0, '', 100);\r\n"  // the ship comes after whatever the scene holds
             "  OBJECT(STTOR(N), 3, '1');\r\n"
             "  OBJECT(STTOR(N), 2, '3 4');\r\n"
             "  GLOBAL(1, 'SCENE(MOVEREL, ' + N + ', 10, -5)');\r\n"
             "  GLOBAL(1, 'SCENE(PAINTMAINCHART, 0, 0, 0)');\r\n"
             "  SHOWMSG('q', GETOBJECT(STTOR(N), '', 3));\r\n"
             "  WAIT(1, 100);\r\n"
             "  SHOWMSG('q', GETOBJECT(STTOR(N), '', 3));\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("STILL")};
  std::vector<std::string>& lines = CollectErrorLines();
  ASSERT_TRUE(RunUntilTheProgramCloses(10000));
  ASSERT_EQ(lines.size(), 2u);
  std::istringstream before(lines[0]), after(lines[1]);
  int32_t x = 0, y = 0;
  before >> x >> y;
  EXPECT_EQ(x, 10) << lines[0];
  EXPECT_EQ(y, -5) << lines[0];
  after >> x >> y;
  EXPECT_GT(x, 10) << "the wait's frame steps move it on: " << lines[1];
  EXPECT_GT(y, -5) << lines[1];
}

TEST_F(MainWindow, AStartProgramNamedByItsSourceIsCompiledAndRunOnEveryStart) {
  dir_.write("HELLO.KVP",
             "MODULE HELLO: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  std::vector<std::string>& errors = CollectErrorLines();
  for (const char* given : {"HELLO.KVP", "HELLO.KVP", "hello.kvp(  )", "HELLO", "HELLO.PCC"}) {
    SCOPED_TRACE(given);
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", dir_.file(given)};
    ASSERT_TRUE(RunUntilTheProgramCloses(10000)) << (errors.empty() ? std::string() : errors.front());
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(std::filesystem::exists(dir_.file("HELLO.PCC")));
  }
}

TEST_F(MainWindow, ACompileErrorOfTheStartProgramIsShownAndTheWindowGoesOn) {
  dir_.write("BROKEN.KVP",
             "MODULE BROKEN: TEXT;\r\n"
             "BEGIN\r\n"
             "  N := ;\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("BROKEN.KVP")};
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, 10000));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("BROKEN.PCC")));
  EXPECT_FALSE(CurrentError.flag) << "nothing is left to stop the idle pass";
  // The idle pass goes on: a queued command runs.
  ASSERT_TRUE(QueueButtonCommand("QUIT", 1, 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
}

// The leftmost red column of each chart box paint while a program runs (-1: none red).
class RedPaints : public QObject {
 public:
  explicit RedPaints(TChartBox* box) : box_(box) { box->installEventFilter(this); }
  std::set<int32_t> columns;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::Paint || !ProgramRunning) return false;
    const BMFast& f = box_->Frame();
    int32_t left = -1;
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        if ((GetBMFastPixel(f, x, y) & 0xFFFFFF) == 0xFF0000 && (left < 0 || x < left)) left = x;
    if (left >= 0) columns.insert(left);
    return false;
  }

 private:
  TChartBox* box_;
};

// The scene of a "/PROG" program is drawn and shown while it waits: first as the first
// paint asked, then at each place the program moves its object to.
TEST_F(MainWindow, AStartProgramsSceneIsDrawnWhileItWaits) {
  WriteShip("SHIP.KVO");
  for (const char* mode : {"1", "2"}) {
    SCOPED_TRACE(mode);
    dir_.write("MOVE.KVP", std::string("MODULE MOVE: TEXT;\r\n"
                                       "VAR I: NUMBER;\r\n"
                                       "BEGIN\r\n"
                                       "  GLOBAL(1, 'SCENE(IMPORT, SHIP.KVO)');\r\n"
                                       "  WAIT(") + mode + ", 100);\r\n"
                                       "  I := 0;\r\n"
                                       "  WHILE I < 3 DO BEGIN\r\n"
                                       "    GLOBAL(1, 'SCENE(MOVEREL, 1, 10000, 0)');\r\n"
                                       "    GLOBAL(1, 'SCENE(PAINTMAINCHART, 0, 0, 0)');\r\n"
                                       "    WAIT(" + mode + ", 40);\r\n"
                                       "    I := I + 1;\r\n"
                                       "  END;\r\n"
                                       "  GLOBAL(1, 'QUIT');\r\n"
                                       "  RESULT 'done';\r\n"
                                       "END.\r\n");
    // Each run starts from the configured scene, which the run before saved.
    std::filesystem::remove(dir_.file("MOVE.PCC"));
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      if (TextToUpper(e.path().filename().string()) == "KVSCENE.KVO") std::filesystem::remove(e.path());
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", dir_.file("MOVE")};
    std::vector<std::string>& errors = CollectErrorLines();
    TForm1 form;
    RedPaints paints(form.ChartBox());
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(paints.columns.size(), 4u) << "the object at its start and at each of its three places";
  }
}

// A program that makes a still object move, then still again, shows it only where it is:
// its old look leaves the chart's background when its kind changes.
TEST_F(MainWindow, AnObjectsKindChangeLeavesNoOldLookOnTheScene) {
  InitChartScope();
  WriteShip("KvScene.kvo");
  dir_.write("KIND.KVP",
             "MODULE KIND: TEXT;\r\n"
             "BEGIN\r\n"
             "  WAIT(1, 100);\r\n"
             "  OBJECT(1, 3, '1');\r\n"
             "  OBJECT(1, 400, '10000 0');\r\n"
             "  WAIT(1, 200);\r\n"
             "  OBJECT(1, 3, '0');\r\n"
             "  WAIT(1, 200);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("KIND")};
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  int32_t most = 0, lastCount = 0, firstLeft = -1, lastLeft = -1;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!ProgramRunning) return;
    const BMFast& f = form.ChartBox()->Frame();
    int32_t left = -1;
    for (int32_t y = 0; y < f.height; ++y)
      for (int32_t x = 0; x < f.width; ++x)
        if ((GetBMFastPixel(f, x, y) & 0xFFFFFF) == 0xFF0000 && (left < 0 || x < left)) left = x;
    lastCount = CountColour(f, 0xFF0000);
    most = std::max(most, lastCount);
    if (firstLeft < 0) firstLeft = left;
    lastLeft = left;
  });
  watch.start(5);
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(most, 64) << "never the old square beside the new one";
  EXPECT_EQ(lastCount, 64) << "still again, it shows";
  EXPECT_GT(lastLeft, firstLeft) << "where it went, not where it was";
}

TEST_F(MainWindow, AProgramMovesTheViewAndShowsItsRunMonitor) {
  dir_.write("LOOK.KVP",
             "MODULE LOOK: TEXT;\r\n"
             "BEGIN\r\n"
             "  MONITOR('&&Looking', 1);\r\n"
             "  VIEW('abs', 1000, 2000, 0, 0);\r\n"
             "  VIEW('BACKGROUND', 255, 0, 0, 0);\r\n"
             "  WAIT(1, 50);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("LOOK")};
  std::vector<std::string>& errors = CollectErrorLines();
  QString monitorCaption;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "KvForm7" && w->isVisible()) monitorCaption = w->windowTitle();
  });
  watch.start(5);
  ASSERT_TRUE(RunUntilTheProgramCloses(10000));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(monitorCaption, "Looking");
  EXPECT_EQ(ViewOrigin, (IPoint{1000, 2000}));
  EXPECT_EQ(BackgroundColor, 255);
}

TEST_F(MainWindow, TheConfiguredSceneIsDrawnOverTheChart) {
  InitChartScope();  // the zoom the window starts with: the square shows one to one
  WriteShip("KvScene.kvo");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_NE(ObjectSet, nullptr);
  EXPECT_EQ(ObjectSet->Count, 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountColour(form.ChartBox()->Frame(), 0xFF0000) == 64; }, 5000)) << CountColour(form.ChartBox()->Frame(), 0xFF0000);
  EXPECT_EQ(CountColour(form.ChartBox()->Background(), 0xFF0000), 64) << "a still object lies in the background";
  // The square sits on the middle of the view, where the chart's origin is.
  const QImage shown = FrameImage(form.ChartBox()->Frame());
  EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2) & 0xFFFFFF, 0x0000FFu) << "Kv colours keep blue high";
  form.close();
}

// A repaint of part of the box puts there what the frame shows, at the same place, and
// leaves the rest alone; a box whose frame nobody has drawn into shows black.
TEST_F(MainWindow, ARepaintOfPartOfTheChartBoxShowsTheFrameThere) {
  InitChartScope();
  WriteShip("KvScene.kvo");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  TChartBox* box = form.ChartBox();
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountColour(box->Frame(), 0xFF0000) == 64; }, 5000));
  const QImage frame = FrameImage(box->Frame());
  const QRgb untouched = qRgb(1, 2, 3);
  // Odd edges and more rows than one band, across the square in the middle.
  const QRect part(box->width() / 2 - 17, box->height() / 2 - 45, 35, 90);
  QImage shown(box->size(), QImage::Format_RGB32);
  shown.fill(untouched);
  box->render(&shown, part.topLeft(), QRegion(part), QWidget::DrawChildren);
  int32_t square = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb expected = part.contains(x, y) ? frame.pixel(x, y) : untouched;
      ASSERT_EQ(shown.pixel(x, y), expected) << x << "," << y;
      square += part.contains(x, y) && (shown.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
    }
  EXPECT_EQ(square, 64) << "the square lies inside the repainted part";
  form.close();
}

TEST(ChartBox, AFrameNobodyDrewIntoShowsBlack) {
  TChartBox box;
  box.resize(41, 37);
  box.RecreateFrameBuffer();
  QImage shown(box.size(), QImage::Format_RGB32);
  shown.fill(Qt::white);
  box.render(&shown, QPoint(), QRegion(box.rect()), QWidget::DrawChildren);
  EXPECT_EQ(shown.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(shown.pixel(40, 36), qRgb(0, 0, 0));
  // Drawn into, it shows what it holds.
  FillBMFastRect(box.Frame(), 0, 0, box.Frame().width - 1, box.Frame().height - 1, 0x0000FF);
  box.render(&shown, QPoint(), QRegion(box.rect()), QWidget::DrawChildren);
  EXPECT_EQ(shown.pixel(20, 20), qRgb(255, 0, 0));
}

TEST_F(MainWindow, AChartDrawingObjectIsRenderedByTheChartLayer) {
  InitChartScope();
  {
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    o->Picture->Kind = kPictureChart;
    o->Picture->Chart = kvtest::FigureObject(kvtest::Figure({kvtest::Square(-5000, -5000, 5000, 5000)}));
    SetChartObjectFillColor(*o->Picture->Chart, 0x00FF00);
    UpdateChartObjectBounds(*o->Picture->Chart);
    ChartObjectBounds(*o->Picture->Chart, o->Picture->Bounds);
    InsertKvObject(set, 1, std::move(o));
    TKvStream s;
    InitKvStream(s, 100000);
    WriteKvObjSet(set, s);
    SaveKvStreamFile(s, dir_.file("KvScene.kvo"));
    DoneKvObjSet(set);
  }
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(ObjectSet->Count, 1);
  ASSERT_TRUE(ObjectSet->At(1)->Picture->Chart) << "the drawing came back from the file";
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountColour(form.ChartBox()->Frame(), 0x00FF00) >= 81; }, 5000));  // about 10 x 10 pixels
  EXPECT_LE(CountColour(form.ChartBox()->Frame(), 0x00FF00), 121);
  form.close();
}

TEST_F(MainWindow, ChatTypingShowsInTheStatusBarAndTimedMessagesOverTheChart) {
  WithoutTheSample();
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  auto* panel = form.findChild<QLabel*>("stbPanel2");
  ChatTyping = 1;
  ChatLine.clear();
  QTest::keyClick(&form, Qt::Key_Backspace);
  EXPECT_EQ(ChatLine, "") << "backspace on an empty line";
  EXPECT_EQ(panel->text(), ":Chat:");
  QTest::keyClicks(&form, "hi!");
  QTest::keyClick(&form, Qt::Key_Backspace);
  EXPECT_EQ(ChatLine, "hi");
  EXPECT_EQ(panel->text(), "hi");
  ChatLine = std::string(255, 'x');
  QTest::keyClick(&form, Qt::Key_Y);
  EXPECT_EQ(ChatLine.size(), 255u);
  ChatTyping = 0;
  ChatLine.clear();

  // A message shows in its row, 25 pixels under the one before; on black, XOR gives its colour.
  BMFast& bg = form.ChartBox()->Background();
  ASSERT_EQ(CountColour(bg, 0xF0D0D0), 0);
  PushHardStackText(*TimedMessageStack, "12.03.2024 10:00:09 first");
  PushHardStackText(*TimedMessageStack, "12.03.2024 10:00:09 second");
  form.RedrawMainChart();
  auto rowsWithText = [&](int32_t y1, int32_t y2) {
    int32_t n = 0;
    for (int32_t y = y1; y <= y2; ++y)
      for (int32_t x = 0; x < bg.width; ++x)
        if ((GetBMFastPixel(bg, x, y) & 0xFFFFFF) == 0xF0D0D0) {
          ++n;
          break;
        }
    return n;
  };
  EXPECT_GT(rowsWithText(10, 34), 5);
  EXPECT_GT(rowsWithText(35, 59), 5);
  EXPECT_EQ(rowsWithText(0, 9), 0);
  EXPECT_EQ(rowsWithText(62, bg.height - 1), 0);
  // Both are long past their 20 seconds: one goes a tick, and the chart is drawn again.
  ASSERT_TRUE(QTest::qWaitFor([] { return TimedMessageStack->count == 0; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }));
  EXPECT_EQ(CountColour(bg, 0xF0D0D0), 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// The columns of the ruler's canvas that differ from the other picture.
int32_t ChangedColumns(const QImage& a, const QImage& b) {
  int32_t n = 0;
  for (int x = 0; x < std::min(a.width(), b.width()); ++x)
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
      if (a.pixel(x, y) != b.pixel(x, y)) {
        ++n;
        break;
      }
  return n;
}

TEST_F(MainWindow, ScrollBarsRulersHistoryAndZoomToARectangleMoveTheView) {
  WithoutTheSample();
  InitChartScope();
  MainOptions.viewFlags[0] = MainOptions.viewFlags[1] = 0;  // the window starts from the defaults
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));  // drawing is on once the chart has been drawn
  TPaintBox& ruler = *form.HorizontalRuler();
  QScrollBar& mhs = *form.HorizontalScrollBar();
  QScrollBar& mvs = *form.VerticalScrollBar();
  ASSERT_TRUE(ruler.isVisible());
  ASSERT_TRUE(mhs.isVisible());
  EXPECT_EQ(ruler.geometry().left(), form.ChartBox()->geometry().left());
  EXPECT_EQ(ruler.width(), form.ChartBox()->width());
  EXPECT_EQ(form.VerticalRuler()->height(), form.ChartBox()->height());
  form.CentreView(0, 0);
  const IPoint start = ViewOrigin;
  const double startZoom = ViewZoom;
  const QImage rulerAtStart = ruler.Canvas().copy();

  // The ruler cursors follow the mouse: one line, moved and not doubled.
  QTest::mouseMove(form.ChartBox(), QPoint(100, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ChangedColumns(ruler.Canvas(), rulerAtStart) == 1; }, 5000)) << ChangedColumns(ruler.Canvas(), rulerAtStart);
  QTest::mouseMove(form.ChartBox(), QPoint(140, 50));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ruler.Canvas().pixel(100, 2) == rulerAtStart.pixel(100, 2); }, 5000));
  EXPECT_EQ(ChangedColumns(ruler.Canvas(), rulerAtStart), 1);

  // Scrolling moves the origin by whole ruler steps, the bars follow, the rulers redraw.
  mhs.triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_GT(ViewOrigin.x, start.x);
  EXPECT_EQ(ViewOrigin.x % RulerStep, 0);
  EXPECT_EQ(ViewOrigin.y, start.y);
  EXPECT_EQ(mhs.value(), ViewScrollBarValues(false).position);
  EXPECT_GT(ChangedColumns(ruler.Canvas(), rulerAtStart), 10) << "the ticks moved";
  const int32_t y0 = ViewOrigin.y;
  mvs.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_LT(ViewOrigin.y, y0);
  EXPECT_EQ(mvs.value(), ViewScrollBarValues(true).position);
  form.CentreView(RulerStep * 40, -RulerStep * 30);
  EXPECT_EQ(mhs.value(), ViewScrollBarValues(false).position) << "the bars follow a view moved from code";
  EXPECT_EQ(mvs.value(), ViewScrollBarValues(true).position);

  // Two zoom changes, three back presses: the view of before the first, and nothing left.
  form.CentreView(start.x, start.y);
  auto* plus = form.findChild<QToolButton*>("MSBPlus");
  ASSERT_NE(plus, nullptr);
  plus->click();
  ASSERT_EQ(MouseTool, kToolZoom);
  const QPoint middle(form.ChartBox()->width() / 2, form.ChartBox()->height() / 2);
  QTest::mouseClick(form.ChartBox(), Qt::LeftButton, {}, middle);
  const double once = ViewZoom;
  EXPECT_GT(once, startZoom * 4);
  QTest::mouseClick(form.ChartBox(), Qt::LeftButton, {}, middle);
  EXPECT_EQ(MainViewHistory->count, 2);
  form.ViewBack();
  EXPECT_DOUBLE_EQ(ViewZoom, once);
  form.ViewBack();
  form.ViewBack();
  EXPECT_DOUBLE_EQ(ViewZoom, startZoom);
  EXPECT_EQ(ViewOrigin, start);
  EXPECT_EQ(MainViewHistory->count, 0);
  EXPECT_FALSE(InternalError.flag);
  plus->click();
  EXPECT_EQ(MouseTool, kToolSelect);

  // A quarter of the box, off centre, fills the view afterwards.
  const int w = form.ChartBox()->width(), h = form.ChartBox()->height();
  IRectObj screen, world;
  InitIRect(screen, w / 8, h / 8, w / 8 + w / 4 - 1, h / 8 + h / 4 - 1);
  MapIRectToWorldSorted(screen, world);
  form.ZoomToRect(screen, false);
  EXPECT_NEAR(ViewZoom, startZoom * 4, startZoom * 0.05);
  IRectObj shown;
  MapIRectToScreenSorted(world, shown);
  EXPECT_NEAR(shown.x1, 0, 3);
  EXPECT_NEAR(shown.x2, w - 1, 3);
  EXPECT_GE(shown.y1, -3);
  EXPECT_LE(shown.y2, h + 2);
  // Already in chart units: the same rectangle again keeps the view.
  const IPoint zoomedAt = ViewOrigin;
  form.ZoomToRect(world, true);
  EXPECT_NEAR(ViewZoom, startZoom * 4, startZoom * 0.05);
  EXPECT_NEAR(ViewOrigin.x, zoomedAt.x, 1);

  // The initial-view button returns to the view the window came up with, and leaves the
  // tool column enabled whatever had disabled it.
  QWidget* panel = form.findChild<QWidget*>("MainPanel");
  for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) c->setEnabled(false);
  auto* init = form.findChild<QToolButton*>("MSBInit");
  init->setEnabled(true);
  init->click();
  EXPECT_DOUBLE_EQ(ViewZoom, startZoom);
  for (QWidget* c : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();

  // Without rulers and scroll bars the chart box takes their room.
  const QRect withBoth = form.ChartBox()->geometry();
  MainOptions.viewFlags[0] = MainOptions.viewFlags[1] = 0;
  form.LayoutMainWindow();
  EXPECT_FALSE(ruler.isVisible());
  EXPECT_FALSE(mhs.isVisible());
  EXPECT_EQ(form.ChartBox()->geometry().top(), withBoth.top() - RulerThickness);
  EXPECT_GT(form.ChartBox()->width(), withBoth.width() + RulerThickness);
  EXPECT_GT(form.ChartBox()->height(), withBoth.height() + RulerThickness);
  form.close();
}

TEST_F(MainWindow, AnotherConfigurationReplacesMenuButtonsAndTitle) {
  dir_.write("OTHER.CFG", "CAPTION Other scene\r\nMAINMENU KvMainBG.mnu\r\nBUTTONS\r\nOne;;REDRAW;Redraw\r\nENDBLOCK\r\n");
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  GlobalCommand c;
  c.number = 14;
  c.text = "'OTHER'";
  ExecGlobalCommand(c);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form.windowTitle(), "Other scene");
  EXPECT_NE(form.findChild<QPushButton*>("b1"), nullptr);
  EXPECT_EQ(form.findChild<QPushButton*>("b2"), nullptr);
  EXPECT_EQ(FindAction(form.menuBar(), "E&xit"), nullptr) << "the Bulgarian menu";
  c.text = "'KvDefault'";
  ExecGlobalCommand(c);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_EQ(form.windowTitle(), "Velka Kv");
  EXPECT_NE(FindAction(form.menuBar(), "E&xit"), nullptr);
  c.text = "'NOSUCH'";
  ExecGlobalCommand(c);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("NOSUCH.CFG"), std::string::npos);
  form.close();
}

TEST_F(MainWindow, TheEditCommandOpensTheTextEditorInTheProcess) {
  dir_.write("NOTE.TXT", "a note\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  std::string seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TKvEditForm1* editor = OpenEditorForm();
    if (!editor || !editor->isVisible()) return;
    poll.stop();
    seen = editor->CurrentFile()->name + "|" + LineOf(*editor->CurrentFile(), 0);
    editor->close();
  });
  poll.start(5);
  ExecCommandText("EDIT 'TXT', 'NOTE.TXT'");
  EXPECT_EQ(seen, "NOTE.TXT|a note");
  EXPECT_EQ(OpenEditorForm(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("TempTextState.ini"))) << "the editor keeps its state";
}

// "Map.KVC" in the test folder: one green square of the given half side about the
// origin, written at zoom 1 with the view at the origin.
void WriteSquareChart(const testsupport::TempDir& dir, int32_t half) {
  InitChartScope();
  ObjSetType set;
  ObjSetInit(set, kMaxObjSetCapacity);
  auto f = kvtest::Figure({kvtest::Square(-half, -half, half, half)});
  SetSolidFill(*f, 0x00FF00);
  ObjSetAddPoly(set, f);
  ViewOrigin = {0, 0};
  ViewZoom = 1;
  TKvStream s;
  InitKvStream(s, 100000);
  WriteChartFileHeader(s, kChartMagic);
  ObjSetWrite(set, s);
  SaveKvStreamFile(s, dir.file("Map.KVC"));
}

// CHARTEDIT opens the chart editor in the process on a document of its own: the main
// chart and its view come back after it, and a chart saved over the main chart's file
// is shown at once.
TEST_F(MainWindow, TheChartEditCommandEditsAChartAndGivesTheMainChartBack) {
  WriteSquareChart(dir_, 5);
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ObjSetType* mainSet = ChartEdit.mainSet;
  ASSERT_EQ(mainSet->count, 1);
  const auto editWith = [](std::function<void(TVEForm&)> step) {
    QTimer* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, step] {
      TVEForm* editor = OpenChartEditorForm();
      if (!editor || !editor->isVisible() || QApplication::activeModalWidget() != editor) return;
      poll->stop();
      poll->deleteLater();
      step(*editor);
      if (OpenChartEditorForm()) {
        EditorClosing = 1;
        editor->done(0);
      }
    });
    poll->start(5);
  };
  int32_t seen = -1;
  editWith([&](TVEForm&) { seen = ChartEdit.mainSet->count; });
  ExecCommandText("CHARTEDIT 'OTHER.KVC'");
  EXPECT_EQ(seen, 0) << "a new, empty document";
  EXPECT_EQ(ChartEdit.mainSet, mainSet);
  EXPECT_EQ(mainSet->count, 1);
  EXPECT_DOUBLE_EQ(ViewZoom, 1.0);
  editWith([&](TVEForm&) {
    seen = ChartEdit.mainSet->count;
    ChartEdit.mainSet->modified = 1;
    ObjSetDelete(*ChartEdit.mainSet, 1);
    ExecChartEditorCommand("SAVE");
  });
  ExecCommandText("CHARTEDIT 'Map'");
  EXPECT_EQ(seen, 1) << "the editor loaded the main chart";
  EXPECT_EQ(ChartEdit.mainSet->count, 0) << "saved over the main chart, which is read again";
}

// Files are found whatever the case of their name, and shown as the file system names
// them: the configuration's "map" is "Map.KVC" in the caption of the editor that
// File > Edit the main chart opens.
TEST_F(MainWindow, EditingTheMainChartShowsItsNameAsItIsOnDisk) {
  WriteSquareChart(dir_, 5);
  dir_.write("KvDefault.cfg", "MAINCHART map\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QString caption;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TVEForm* editor = OpenChartEditorForm();
    if (!editor || !editor->isVisible() || QApplication::activeModalWidget() != editor) return;
    poll.stop();
    caption = editor->windowTitle();
    EditorClosing = 1;
    editor->done(0);
  });
  poll.start(5);
  QAction* item = FindAction(form.menuBar(), "Edit the &main chart");
  ASSERT_NE(item, nullptr);
  item->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !caption.isEmpty(); }, 10000));
  EXPECT_TRUE(caption == "Map.KVC" || caption.endsWith("/Map.KVC")) << caption.toStdString();
}

// Without a screen a program that is not there is named as it was typed, in folders
// spelt as they are on disk: a path that exists up to the missing file.
TEST_F(MainWindow, WithoutAScreenAMissingProgramIsNamedAsTypedInItsRealFolder) {
  std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  std::filesystem::create_directories(dir_.file("Progs"));
  struct Case {
    std::string typed, shown;
  } cases[] = {
      {"nosuch.kvp", "File not found (nosuch.kvp)"},
      {dir_.file("PROGS/NoSuch.kvp"), "File not found (" + dir_.file("Progs/NoSuch.kvp") + ")"},
      {"PROGS/NoSuch", "File not found Progs/NoSuch.PCC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    QProcess kv;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    kv.setProcessEnvironment(env);
    kv.setWorkingDirectory(QString::fromStdString(dir_.path()));
    kv.start(QString::fromStdString(dir_.file("kv")), {"/PROG", QString::fromStdString(c.typed)});
    ASSERT_TRUE(kv.waitForFinished(60000));
    const std::string err = kv.readAllStandardError().toStdString();
    EXPECT_EQ(kv.exitCode(), 2) << err;
    EXPECT_NE(err.find(c.shown), std::string::npos) << err;
  }
}

// Without a screen a run error names the files a program gave in other letters as they
// are on disk where they exist (the folder Sub, the program Errs.kvp) and as given beyond.
TEST_F(MainWindow, WithoutAScreenARunErrorNamesItsFilesAsTheyAreOnDisk) {
  std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  std::filesystem::create_directories(dir_.file("Sub"));
  struct Case {
    std::string statement, shown;
  } cases[] = {
      {"TBASE('SUB/NoSuch')", "File not found Sub/NoSuch.BSF/Errs.kvp Line 3"},
      {"NEWBASE('rows', 'rows', 8, 0, 0, 0); TBASE('rows'); IMPORTTEXT('sub/NoSuch.txt', 1, 1, 1, 1, ';')",
       "Cannot read file Sub/NoSuch.txt (No such file or directory)/Errs.kvp Line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    dir_.write("Errs.kvp", "MODULE ERRS: TEXT;\r\nBEGIN\r\n  " + c.statement + ";\r\n  RESULT 'x';\r\nEND.\r\n");
    QProcess kv;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    kv.setProcessEnvironment(env);
    kv.setWorkingDirectory(QString::fromStdString(dir_.path()));
    kv.start(QString::fromStdString(dir_.file("kv")), {"/PROG", "ERRS.KVP"});
    ASSERT_TRUE(kv.waitForFinished(60000));
    const std::string err = kv.readAllStandardError().toStdString();
    EXPECT_EQ(kv.exitCode(), 2) << err;
    EXPECT_NE(err.find(c.shown), std::string::npos) << err;
  }
}

// FONTEDIT opens the font editor in the process on a set of its own, which makes a
// missing font a new one; the main chart, its set and its view come back after it.
TEST_F(MainWindow, TheFontEditCommandOpensTheFontEditorAndGivesTheMainChartBack) {
  WriteSquareChart(dir_, 5);
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ObjSetType* mainSet = ChartEdit.mainSet;
  int32_t code = -1;
  bool ownSet = false;
  QTimer* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, &code, &ownSet, mainSet] {
    TVFMain* editor = OpenFontEditorForm();
    if (!editor || !editor->isVisible() || QApplication::activeModalWidget() != editor) return;
    poll->stop();
    poll->deleteLater();
    code = CurrentGlyphCode;
    ownSet = ChartEdit.mainSet != mainSet && ChartEdit.mainSet->count == 1;
    editor->done(0);
  });
  poll->start(5);
  ExecCommandText("FONTEDIT 'NEWFONT'");
  EXPECT_EQ(code, 48) << "a new font opens at code 48";
  EXPECT_TRUE(ownSet);
  EXPECT_EQ(ChartEdit.mainSet, mainSet);
  EXPECT_EQ(mainSet->count, 1);
  EXPECT_DOUBLE_EQ(ViewZoom, 1.0);
  EXPECT_EQ(OpenFontEditorForm(), nullptr);
}

// A termination signal closes the window as the program's end does (KvMain); an editor
// open from the menu at that moment returns, and the window ends after it, as Exit ends it.
TEST_F(MainWindow, ATerminationWhileAnEditorIsOpenEndsTheWindowAsExitDoes) {
  const struct {
    const char* item;     // of the main menu, or else the command a menu line runs
    const char* command;
  } editors[] = {
      {"&Edit a text...", nullptr},       {"Edit a &program...", nullptr}, {"Edit the &main chart", nullptr},
      {"&Vector font editor...", nullptr}, {"P&ixel editor...", nullptr},  {"&Configuration", nullptr},
      {nullptr, "EDIT 'DLG', 'NONAME.DLG'"}, {nullptr, "EDIT 'MNU', 'NONAME.MNU'"},
  };
  for (const auto& e : editors) {
    SCOPED_TRACE(e.item ? e.item : e.command);
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QString opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* editor = QApplication::activeModalWidget();
      if (!editor || !editor->isVisible()) return;
      poll.stop();
      opened = editor->metaObject()->className();
      form.close();  // what the termination signal's handler does
    });
    poll.start(5);
    if (e.item) {
      QAction* item = FindAction(form.menuBar(), e.item);
      ASSERT_NE(item, nullptr);
      item->trigger();
    } else {
      QTimer::singleShot(0, &form, [&] { ExecCommandText(e.command); });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000)) << opened.toStdString();
    EXPECT_FALSE(opened.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << opened.toStdString();
    EXPECT_EQ(ProgramClosing, 1);
    EXPECT_EQ(exitCode_, -1) << "ended as the window's own close, not by the process";
  }
}

// Ended from outside with changes in an editor, kv asks nothing (nobody may be there to
// answer, and the end must not wait): the changes go to a copy beside the document, which
// itself is left as it was, and the window ends.
TEST_F(MainWindow, ATerminationKeepsAnEditorsChangesBesideItsFileWithoutAsking) {
  WriteSquareChart(dir_, 5);
  const struct {
    const char* command;
    const char* file;  // the document, "" when it is new
    std::function<void(QWidget&)> change;
  } editors[] = {
      {"EDIT 'TXT', 'NOTE.TXT'", "NOTE.TXT", [](QWidget& w) { QTest::keyClick(&w, 'x'); }},
      {"EDIT 'KVP', 'PROG.KVP'", "PROG.KVP", [](QWidget& w) { QTest::keyClick(&w, 'x'); }},
      {"CHARTEDIT 'Map'", "Map.KVC", [](QWidget&) { ChartEdit.mainSet->modified = 1; }},
      {"FONTEDIT 'NEWFONT'", "", [](QWidget&) { FontSet().modified = 1; }},
      {"PIXELEDIT ''", "", [](QWidget&) { PixEd.coll->modified = 1; }},
  };
  for (const auto& e : editors) {
    SCOPED_TRACE(e.command);
    dir_.write("NOTE.TXT", "a note\r\n");
    dir_.write("PROG.KVP", "MODULE PROG: TEXT;\r\nBEGIN\r\nEND.\r\n");
    const std::string before = *e.file ? dir_.read(e.file) : std::string();
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    bool asked = false, ended = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || !modal->isVisible()) return;
      if (qobject_cast<QMessageBox*>(modal)) {
        asked = true;
        static_cast<QMessageBox*>(modal)->reject();
        return;
      }
      if (ended) return;
      ended = true;
      e.change(*modal);
      platform::EndAsTerminated([&form] { form.close(); });
    });
    poll.start(5);
    QTimer::singleShot(0, &form, [&] { ExecCommandText(e.command); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
    poll.stop();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(asked) << "nobody is asked";
    if (*e.file) {
      EXPECT_EQ(dir_.read(e.file), before) << "the document stays as it was";
    }
    std::vector<std::string> kept;
    for (const auto& f : std::filesystem::directory_iterator(dir_.path()))
      if (f.path().filename().string().ends_with(".save")) kept.push_back(f.path().filename().string());
    std::string names;
    for (const std::string& k : kept) names += " " + k;
    ASSERT_EQ(kept.size(), 1u) << "one copy of the changes:" << names;
    if (*e.file) {
      EXPECT_EQ(kept[0], std::string(e.file) + ".save");
    }
    if (std::string(e.file).ends_with(".TXT")) {
      EXPECT_EQ(dir_.read(kept[0]), "xa note\r\n");
    }
    std::filesystem::remove(dir_.file(kept[0]));
  }
}

TEST_F(MainWindow, TheChartTheConfigurationNamesIsLoadedWithItsView) {
  WriteSquareChart(dir_, 5);
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_NE(ChartEdit.mainSet, nullptr);
  EXPECT_EQ(ChartEdit.mainSet->count, 1);
  EXPECT_EQ(CurrentChartFileName, MainChartFileName);
  EXPECT_DOUBLE_EQ(ViewZoom, 1.0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return CountColour(form.ChartBox()->Frame(), 0x00FF00) >= 81; }, 5000))
      << CountColour(form.ChartBox()->Frame(), 0x00FF00);
  EXPECT_LE(CountColour(form.ChartBox()->Frame(), 0x00FF00), 121);
  form.close();
}

// A configured chart cut short is reported and not shown in part: a start program that
// saves the chart it was given cannot write the part back over the whole file.
TEST_F(MainWindow, ACutChartIsReportedAndNotSavedBackCut) {
  CurrentChartFileName.clear();
  InitChartScope();
  ObjSetType set;
  ObjSetInit(set, kMaxObjSetCapacity);
  for (int32_t i = 0; i < 3; ++i) {
    auto f = kvtest::Figure({kvtest::Square(i * 100, 0, i * 100 + 10, 10)});
    ObjSetAddPoly(set, f);
  }
  TKvStream s;
  InitKvStream(s, 100000);
  WriteChartFileHeader(s, kChartMagic);
  ObjSetWrite(set, s);
  // The stored length agrees with the cut: only the object part tells.
  s.position -= 12;
  SaveKvStreamFile(s, dir_.file("Map.KVC"));
  const std::string cut = dir_.read("Map.KVC");
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  dir_.write("KEEP.KVP",
             "MODULE KEEP: TEXT;\r\n"
             "BEGIN\r\n"
             "  CHART('SAVECHART', GETCHARTINFO('', 0, 0, 0), 0, 0, 0, 0);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("KEEP")};
  std::vector<std::string>& errors = CollectErrorLines();
  ASSERT_TRUE(RunUntilTheProgramCloses(10000));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("\"Map.KVC\""), std::string::npos) << "as it is on disk: " << errors.front();
  EXPECT_TRUE(CurrentChartFileName.empty());
  EXPECT_EQ(dir_.read("Map.KVC"), cut);
}

// The pixels of a chart object's box on a picture of the view that differ from `ground`.
int32_t InkedInBox(int32_t n, int32_t ground, const std::function<int32_t(int32_t, int32_t)>& pixel, int32_t width,
                   int32_t height) {
  IRectObj b;
  ChartObjectBounds(ChartEdit.mainSet->at(n), b);
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  MapWorldToScreenXY(b.x1, b.y1, x1, y1);
  MapWorldToScreenXY(b.x2, b.y2, x2, y2);
  int32_t inked = 0;
  for (int32_t y = std::max(std::min(y1, y2), 0); y <= std::min(std::max(y1, y2), height - 1); ++y)
    for (int32_t x = std::max(std::min(x1, x2), 0); x <= std::min(std::max(x1, x2), width - 1); ++x)
      inked += (pixel(x, y) & 0xFFFFFF) != (ground & 0xFFFFFF);
  return inked;
}

// Texts a program makes stand out on the ground they are made on: a plain text on the
// cleared main chart and in the chart editor's rendered look of the chart it saved, and
// a vector text on a white main chart.
TEST_F(MainWindow, TextsAProgramMakesShowOnTheChartAndInTheEditorsRenderedLook) {
  WithoutTheSample();
  dir_.write("LABELS.KVP",
             "MODULE LABELS: TEXT;\r\n"
             "BEGIN\r\n"
             "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n"
             "  CHART('TEMPTEXT', 'Plain words here', 0, 0, 0, 0);\r\n"
             "  CHART('NEWTEXT', 'note', -100000, 0, 0, 0);\r\n"
             "  CHART('SAVECHART', 'LABELS', 0, 0, 0, 0);\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  dir_.write("WHITE.KVP",
             "MODULE WHITE: TEXT;\r\n"
             "BEGIN\r\n"
             "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n"
             "  VIEW('BACKGROUND', 16777215, 0, 0, 0);\r\n"
             "  CHART('TEMPTEXT', 'Vector words', 0, 0, 0, 0);\r\n"
             "  CHART('NEWTEXT', 'vector', -100000, 0, 1, 0);\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("LABELS")};
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return platform::FileExists(dir_.file("LABELS.KVC")); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ProgramRunning && !form.redrawRequested; }, 10000));
  ASSERT_EQ(ChartEdit.mainSet->count, 1);
  form.RedrawMainChart();
  const BMFast& bg = form.ChartBox()->Background();
  const auto onChart = [&bg](int32_t x, int32_t y) { return GetBMFastPixel(bg, x, y); };
  EXPECT_GT(InkedInBox(1, BackgroundColor, onChart, bg.width, bg.height), 20) << "the words on the main chart";

  int32_t rendered = -1;
  WhenModal<TVEForm>(&form, [&](TVEForm& f) {
    ASSERT_EQ(ChartEdit.mainSet->count, 1);
    f.buttons[SBGlobal]->click();
    f.buttons[SBLook]->click();
    QApplication::processEvents();
    const QImage shot = f.cbox->grab().toImage();
    rendered = InkedInBox(1, ChartBackColor, [&shot](int32_t x, int32_t y) {
      const QRgb p = shot.pixel(x, y);
      return int32_t(qRed(p) | (qGreen(p) << 8) | (qBlue(p) << 16));
    }, shot.width(), shot.height());
    ShotOf(f, "chart-editor-program-text-rendered");
    EditorClosing = 1;
    f.done(0);
  });
  ExecCommandText("CHARTEDIT 'LABELS.KVC'");
  EXPECT_GT(rendered, 20) << "the words in the editor's rendered look";

  ExecCommandText("PROGRAM 'WHITE.KVP', ''");
  ASSERT_EQ(ChartEdit.mainSet->count, 1);
  form.RedrawMainChart();
  EXPECT_GT(InkedInBox(1, 0xFFFFFF, onChart, bg.width, bg.height), 20) << "the vector words on white";
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// The pixels of the rectangle (x, y, width, height) of a picture whose colour passes `test`.
int32_t PixelsWhere(const BMFast& b, int32_t x, int32_t y, int32_t width, int32_t height,
                    const std::function<bool(int32_t)>& test) {
  int32_t n = 0;
  for (int32_t j = std::max(y, 0); j < std::min(y + height, b.height); ++j)
    for (int32_t i = std::max(x, 0); i < std::min(x + width, b.width); ++i) n += test(GetBMFastPixel(b, i, j) & 0xFFFFFF);
  return n;
}

// Scene objects' words stand out on the chart a program cleared: the README ship's title,
// kept black in the shipped scene, on the black ground; a title and a movie text that the
// program colours as the ground, black or white. On the shipped chart the same title
// stands on the sea, where its own black shows and is kept.
TEST_F(MainWindow, TitlesAndTextsOfSceneObjectsShowOnTheGroundAProgramLeaves) {
  std::vector<std::string>& errors = CollectErrorLines();
  {
    dir_.write("SEA.KVP",
               "MODULE SEA: TEXT;\r\n"
               "VAR N: NUMBER;\r\n"
               "BEGIN\r\n"
               "  GLOBAL(1, 'SCENE(IMPORT, KvFirstShip.kvo)');\r\n"
               "  N := STTOR(GETOBJECT(0, '', 100));\r\n"
               "  OBJECT(N, 11, 'Flagship');\r\n"
               "  OBJECT(N, 401, '-300000 240000 0');\r\n"
               "  RESULT 'done';\r\n"
               "END.\r\n");
    CommandLineArguments = {"/PROG", dir_.file("SEA")};
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ObjectSet && ObjectSet->Count == 3 && !ProgramRunning && !form.redrawRequested; }, 10000));
    const TObjectTitle& title = ObjectSet->At(3)->Picture->Title;
    EXPECT_EQ(title.Colour & 0xFFFFFF, 0);
    // Smoothed black letters: pixels far darker than the sea's blue (120).
    EXPECT_GT(PixelsWhere(form.ChartBox()->Frame(), title.TextX, title.TextY, title.Extent.width, title.Extent.height,
                          [](int32_t p) { return (p >> 16) < 60; }),
              20)
        << "black words on the sea";
    ShotOf(form, "scene-words-on-the-sea");
    form.close();
  }
  {
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    MakeMovieTextPicture(*o->Picture, dir_.write("NOTE.TXT", "Plain words here\r\n"), 0, 0, 0);
    InsertKvObject(set, 1, std::move(o));
    SaveSceneFile(set, dir_.file("NOTE.KVO"));
  }
  const struct {
    const char* name;
    int32_t ground;
    const char* colour;  // the program's colour of the second title, none: as stored
  } cases[] = {{"BLACK", 0, nullptr}, {"WHITE", 0xFFFFFF, "16777215"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each window starts without a scene, not with the one the last saved at its close.
    WithoutTheSample();
    const std::string colour = c.colour ? c.colour : "0";
    dir_.write(std::string(c.name) + ".KVP",
               "MODULE " + std::string(c.name) + ": TEXT;\r\n"
               "VAR N: NUMBER;\r\n"
               "BEGIN\r\n"
               "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n"
               "  VIEW('BACKGROUND', " + std::to_string(c.ground) + ", 0, 0, 0);\r\n"
               "  GLOBAL(1, 'SCENE(IMPORT, KvFirstShip.kvo)');\r\n"
               "  N := STTOR(GETOBJECT(0, '', 100));\r\n"
               "  OBJECT(N, 11, 'Flagship');\r\n"
               "  OBJECT(N, 401, '-300000 0 0');\r\n" +
               (c.colour ? "  OBJECT(N, 24, '" + colour + "');\r\n" : std::string()) +
               "  GLOBAL(1, 'SCENE(IMPORT, NOTE.KVO)');\r\n"
               "  N := STTOR(GETOBJECT(0, '', 100));\r\n"
               "  OBJECT(N, 200, 'FONTCOLOR " + std::to_string(c.ground) + "');\r\n"
               "  OBJECT(N, 401, '300000 0 0');\r\n"
               "  RESULT 'done';\r\n"
               "END.\r\n");
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", dir_.file(c.name)};
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ObjectSet && ObjectSet->Count == 2 && !ProgramRunning && !form.redrawRequested; }, 10000));
    const TObjectTitle& title = ObjectSet->At(1)->Picture->Title;
    EXPECT_EQ(title.Colour & 0xFFFFFF, c.ground) << "the title's own colour is kept";
    ASSERT_GE(title.FontHeight, 2);
    const IRectObj& text = ObjectSet->At(2)->Picture->ScreenRect;
    const BMFast& shown = form.ChartBox()->Frame();
    const auto offGround = [&c](int32_t p) { return p != c.ground; };
    EXPECT_GT(PixelsWhere(shown, title.TextX, title.TextY, title.Extent.width, title.Extent.height, offGround), 20)
        << "the title";
    EXPECT_GT(PixelsWhere(shown, text.x1, text.y1, text.width, text.height, offGround), 20) << "the movie text";
    ShotOf(form, (std::string("scene-words-on-") + c.name).c_str());
    form.close();
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// A program that opens a chart saves it back under its own name: the chart the program
// opened is the current chart, with or without a main chart in the configuration.
TEST_F(MainWindow, AChartAProgramOpensIsSavedUnderItsOwnName) {
  for (const char* configuration : {"MAINCHART Map\r\n", ""}) {
    SCOPED_TRACE(configuration);
    ClearStartGlobals();
    ProgramClosing = 0;
    CurrentChartFileName.clear();
    WriteSquareChart(dir_, 5);
    const std::string map = dir_.read("Map.KVC");
    dir_.write("OTHER.KVC", map);
    dir_.write("KvDefault.cfg", configuration);
    dir_.write("REOPEN.KVP",
               "MODULE REOPEN: TEXT;\r\n"
               "BEGIN\r\n"
               "  CHART('OPENCHART', 'OTHER.KVC', 0, 0, 0, 0);\r\n"
               "  CHART('NEWRECT', 'added', 100, 100, 20, 20);\r\n"
               "  CHART('SAVECHART', GETCHARTINFO('', 0, 0, 0), 0, 0, 0, 0);\r\n"
               "  GLOBAL(1, 'QUIT');\r\n"
               "  RESULT 'done';\r\n"
               "END.\r\n");
    CommandLineArguments = {"/PROG", dir_.file("REOPEN")};
    std::vector<std::string>& errors = CollectErrorLines();
    ASSERT_TRUE(RunUntilTheProgramCloses(10000));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(dir_.read("Map.KVC"), map) << "the main chart's file is not touched";
    EXPECT_GT(dir_.read("OTHER.KVC").size(), map.size()) << "the opened chart was saved with its new figure";
  }
}

TEST_F(MainWindow, AMarkedFigureIsOutlinedInTheConfiguredMarkColour) {
  WriteSquareChart(dir_, 20);
  // The configuration declares MARKCOLOR: 16711680 is pure blue as a Kv colour.
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\nVARIABLES\r\nMARKCOLOR '16711680'\r\nENDBLOCK\r\n");
  dir_.write("MARK.KVP",
             "MODULE MARK: TEXT;\r\n"
             "BEGIN\r\n"
             "  VIEW('MARKONE', 1, 1, 0, 0);\r\n"
             "  GLOBAL(1, 'SCENE(PAINTMAINCHART, 0, 0, 0)');\r\n"
             "  WAIT(1, 300);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("MARK")};
  std::vector<std::string>& errors = CollectErrorLines();
  int32_t most = 0;
  TForm1 form;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    most = std::max(most, CountColour(form.ChartBox()->Frame(), 0xFF0000));
  });
  watch.start(5);
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 10000));
  EXPECT_TRUE(errors.empty()) << errors.front();
  // The outline of a 41 x 41 square: four sides of about 41 pixels.
  EXPECT_GE(most, 150);
  EXPECT_LE(most, 170);
  EXPECT_EQ(DefaultMarkColor, 16711680) << "the variable's colour stays the default";
}

TEST_F(MainWindow, OpeningAPackedBaseUnpacksItAndOpensItsConfiguration) {
  dir_.write("SRC/PACK.CFG", "CAPTION Packed base\r\n");
  dir_.write("SRC/PACK.KVO", "objects");
  dir_.write("JUNK.KVB", "not a cabinet");
  for (const auto& [name, setId] : {std::pair{"PACK.KVB", kPackedBaseSetId}, std::pair{"OTHER.KVB", 5}}) {
    HardStack files;
    InitHardStack(files, 10, 256);
    PushHardStackText(files, "SRC\\PACK.CFG");
    PushHardStackText(files, "SRC\\PACK.KVO");
    ASSERT_TRUE(CreateCabinet(files, name, setId));
    DoneHardStack(files);
  }
  std::vector<std::string> messages;
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    messages.push_back(c.formCaption + ": " + (c.memoLines.empty() ? std::string() : c.memoLines.front()));
  };
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  const QString title = form.windowTitle();
  // Picks the file in the open dialog and answers the question, if one is asked: a look at
  // the modal window every few ms, for as long as the command runs, however slow the machine.
  const auto open = [&](const std::string& name, const char* answer) {
    bool asked = false, picked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        if (picked) return;
        picked = true;
        dialog->selectFile(QString::fromStdString(dir_.file(name)));
        static_cast<QDialog*>(dialog)->accept();
      } else if (auto* yesNo = modal->findChild<QPushButton*>(answer)) {
        asked = true;
        yesNo->click();
      } else {
        ADD_FAILURE() << "an unexpected window: " << modal->windowTitle().toStdString();
        modal->close();
      }
    });
    watch.start(5);
    WindowActions.chooseConfiguration();
    watch.stop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(picked) << name;
    return asked;
  };
  EXPECT_FALSE(open("JUNK.KVB", "OKBtn"));
  EXPECT_FALSE(open("OTHER.KVB", "OKBtn")) << "a cabinet of another set is no base";
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Not a valid file: \"" + dir_.file("JUNK.KVB") + "\" is not a Kv Base");
  EXPECT_EQ(messages[1], "Not a valid file: \"" + dir_.file("OTHER.KVB") + "\" is not a Kv Base");
  EXPECT_TRUE(open("PACK.KVB", "NoBtn"));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("PACK.CFG"))) << "declined: nothing unpacked";
  EXPECT_EQ(form.windowTitle(), title);
  EXPECT_TRUE(open("PACK.KVB", "OKBtn"));
  EXPECT_EQ(dir_.read("PACK.KVO"), "objects");
  EXPECT_EQ(form.windowTitle(), "Packed base");
  EXPECT_EQ(messages.size(), 2u);
  form.close();
}

TEST_F(MainWindow, ButtonGlyphsComeFromTheConfiguredPictureCollection) {
  {
    PixCollObj pictures;
    InitPicCollection(pictures, 6, 5, 4);
    AttachPicCollectionView(pictures);
    InsertPicCollectionFrame(pictures, 0);
    SavePicCollection(pictures, dir_.file("BUTTONS.VPE"));
    ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
  }
  dir_.write("KvDefault.cfg",
             "BUTTONS\r\nPICTURES BUTTONS.VPE\r\nPic;#1;REDRAW;With a picture\r\nNone;#7;REDRAW;No such picture\r\n"
             "ENDBLOCK\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QPushButton* pic = form.findChild<QPushButton*>("b1");
  QPushButton* none = form.findChild<QPushButton*>("b2");
  ASSERT_NE(pic, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(pic->icon().isNull());
  EXPECT_EQ(pic->iconSize(), QSize(6, 5));
  EXPECT_TRUE(none->icon().isNull()) << "a number past the collection shows no picture";
  EXPECT_EQ(pic->height(), ButtonLineHeight + 2) << "the configured height";
  EXPECT_EQ(pic->toolTip(), "With a picture");
  EXPECT_GT(none->geometry().left(), pic->geometry().right());
  EXPECT_GE(form.ChartBox()->mapTo(&form, QPoint(0, 0)).y(), pic->mapTo(&form, QPoint(0, pic->height())).y());
  form.close();
}

TEST_F(MainWindow, AProgramAsksARunningQdWAndTellsWhatRanFromWhatFailed) {
  setenv("SUITE_LINK_SCOPE", ("kvdde" + std::to_string(::getpid())).c_str(), 1);
  testsupport::TempDir qdwDir;
  QProcess qdw;
  ASSERT_TRUE(kvtest::StartQdwWithLink(qdw, qdwDir.path()));
  // A table command that runs answers "OK"; one that fails answers its error, which Kv
  // says at the program's line, where the program stops, as it says the sum's value. The
  // assignment runs, and the variable's value that begins "ok" is taken. (A quote reaches
  // QdW through SCOPY: the program's literals keep a doubled quote doubled.)
  const auto ask = [&](const std::string& requests) {
    dir_.write("ASK.KVP",
               "MODULE ASK: TEXT;\r\n"
               "VAR Q: TEXT;\r\n"
               "BEGIN\r\n"
               "  Q := SCOPY('''', 1, 1);\r\n" +
                   requests +
                   "  GLOBAL(1, 'QUIT');\r\n"
                   "  RESULT 'done';\r\n"
                   "END.\r\n");
    std::filesystem::remove(dir_.file("ASK.PCC"));
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", dir_.file("ASK")};
  };
  std::vector<std::string>& errors = CollectErrorLines();
  ask("  GLOBAL(1, 'QDWCMD 0, ' + Q + 'CREATE DDET(10, 6) via dde' + Q);\r\n"
      "  GLOBAL(1, 'QDWCMD 1, SRESULT$=' + Q + 'ok ready' + Q);\r\n"
      "  GLOBAL(1, 'QDWCMD 1, DDE(1)');\r\n");
  ASSERT_TRUE(RunUntilTheProgramCloses(30000));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(std::filesystem::exists(qdwDir.file("DDET.BSF")));
  ask("  GLOBAL(1, 'QDWCMD 0, ' + Q + 'OPEN NOSUCH' + Q);\r\n");
  ASSERT_TRUE(RunUntilTheProgramFails(30000));
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind(std::string(kQdWAnswered) + "File not found: NOSUCH", 0), 0u) << errors[0];
  EXPECT_TRUE(errors[0].ends_with("/ASK.KVP Line 5")) << errors[0];
  errors.clear();
  ask("  GLOBAL(1, 'QDWCMD 6, 1+1');\r\n");
  ASSERT_TRUE(RunUntilTheProgramFails(30000));
  qdw.kill();
  qdw.waitForFinished(10000);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0], std::string(kQdWAnswered) + "2/ASK.KVP Line 5");
}

// A qdw started without a screen and without a program of its own (as QDWCMD starts it)
// says how its run ends, and ends so: on a program's QUIT.
TEST_F(MainWindow, AQdWWithoutAScreenSaysItServesUntilQuitAndEndsOnQuit) {
  setenv("SUITE_LINK_SCOPE", ("kvquit" + std::to_string(::getpid())).c_str(), 1);
  testsupport::TempDir qdwDir;
  QProcess qdw;
  ASSERT_TRUE(kvtest::StartQdwWithLink(qdw, qdwDir.path()));
  dir_.write("BYE.KVP",
             "MODULE BYE: TEXT;\r\n"
             "VAR Q: TEXT;\r\n"
             "BEGIN\r\n"
             "  Q := SCOPY('''', 1, 1);\r\n"
             "  GLOBAL(1, 'QDWCMD 0, ' + Q + 'QUIT' + Q);\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("BYE")};
  ASSERT_TRUE(RunUntilTheProgramCloses(30000));
  // It may have ended while the window ran.
  const bool ended = qdw.state() == QProcess::NotRunning || qdw.waitForFinished(30000);
  if (!ended) {
    qdw.kill();
    qdw.waitForFinished(10000);
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(qdw.exitStatus(), QProcess::NormalExit);
  const std::string err = qdw.readAllStandardError().toStdString();
  EXPECT_NE(err.find("qdw serves the programs that talk to it (Kv's QDWCMD, the network) until one of them sends QUIT"),
            std::string::npos)
      << err;
}

// A program asks QdW over DDE to insert a column into the base it has open and writes at
// once: the write is refused, not lost in the file that is gone. The clock stands still,
// so it is QdW's turn alone that makes Kv look at the base's files again.
TEST_F(MainWindow, AWriteRightAfterQdWChangedTheBaseOverDdeIsRefusedNotLost) {
  setenv("SUITE_LINK_SCOPE", ("kvturn" + std::to_string(::getpid())).c_str(), 1);
  testsupport::TempDir qdwDir;
  QProcess qdw;
  ASSERT_TRUE(kvtest::StartQdwWithLink(qdw, qdwDir.path()));
  qdwDir.write("ITEMS.FMT", "8\r\n4\r\n");
  qdwDir.write("ITEMS.BSF", std::string(12, ' ') + "pears   25  ");
  struct StoppedClock {
    ~StoppedClock() { platform::ResetClock(); }
  } stopped;
  platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 30)));
  dir_.write("TURN.KVP",
             "MODULE TURN: TEXT;\r\n"
             "VAR Q: TEXT;\r\n"
             "BEGIN\r\n"
             "  Q := SCOPY('''', 1, 1);\r\n"
             "  TBASE('" + qdwDir.file("ITEMS") + "');\r\n"
             "  SETCELL (1, 1) := 'plums';\r\n"
             "  GLOBAL(1, 'QDWCMD 0, ' + Q + 'OPEN ITEMS' + Q);\r\n"
             "  GLOBAL(1, 'QDWCMD 0, ' + Q + 'INSCOL 2, 6' + Q);\r\n"
             "  SETCELL (1, 1) := 'apples';\r\n"
             "  RESULT 'went on';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("TURN")};
  std::vector<std::string>& errors = CollectErrorLines();
  {
    TForm1 form;
    form.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, 30000));
    form.close();
  }
  qdw.kill();
  qdw.waitForFinished(10000);
  ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
  EXPECT_EQ(errors[0].rfind(GetErrorMessage(kErrBaseChanged), 0), 0u) << errors[0];
  EXPECT_EQ(qdwDir.read("ITEMS.BSF"), std::string(18, ' ') + "plums         25  ");
}

TEST_F(MainWindow, ToolHintsAndTheSelectionCountComeFromTheInterfaceTexts) {
  WithoutTheSample();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.findChild<QToolButton*>("MSBCalc")->toolTip(), "Launch Express Window");
  EXPECT_EQ(form.ZoomSlider()->toolTip(), "Zoom");
  // A message file in another language changes them.
  SetInterfaceText(376, "\xCA\xE0\xEB\xEA\xF3\xEB\xE0\xF2\xEE\xF0");  // "Калкулатор" in cp1251
  SetInterfaceText(264, "\xC8\xE7\xE1\xF0\xE0\xED\xE8:");            // "Избрани:"
  form.LayoutMainWindow();
  form.UpdateStatusPanel();
  EXPECT_EQ(form.findChild<QToolButton*>("MSBCalc")->toolTip(), QString::fromUtf8("Калкулатор"));
  EXPECT_TRUE(form.findChild<QLabel*>("stbPanel2")->text().contains(QString::fromUtf8("Избрани:0/0")));
  form.close();
}

TEST_F(MainWindow, SwitchingToTheBulgarianConfigurationSwitchesTheInterfaceTexts) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* zoomIn = form.findChild<QToolButton*>("MSBPlus");
  EXPECT_EQ(zoomIn->toolTip(), "Zoom in");
  for (const bool bulgarian : {true, false}) {
    SCOPED_TRACE(bulgarian);
    WindowActions.openConfiguration(dir_.file(bulgarian ? "KvDefaultBG.cfg" : "KvDefault.cfg"));
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    form.UpdateStatusPanel();
    EXPECT_EQ(zoomIn->toolTip(), bulgarian ? QString::fromUtf8("Увеличи") : QString("Zoom in"));
    EXPECT_TRUE(form.findChild<QLabel*>("stbPanel2")->text().contains(bulgarian ? QString::fromUtf8("Избрани:")
                                                                                   : QString("Selected:")));
  }
  form.close();
}

TEST_F(MainWindow, TheFileDialogsSpeakTheConfigurationsLanguage) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // The title and filters of the dialog the action opens; the dialog is cancelled.
  const auto dialogOf = [](const std::function<void()>& open) {
    QString seen;
    QTimer::singleShot(0, [&] {
      ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000));
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = dialog->windowTitle() + " | " + dialog->nameFilters().join(";");
      dialog->reject();
    });
    open();
    return seen;
  };
  for (const bool bulgarian : {true, false}) {
    SCOPED_TRACE(bulgarian);
    WindowActions.openConfiguration(dir_.file(bulgarian ? "KvDefaultBG.cfg" : "KvDefault.cfg"));
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    EXPECT_EQ(dialogOf([] { WindowActions.chooseProgram(); }),
              bulgarian ? QString::fromUtf8("Изпълни програма | Програми на Kv (*.pcc *.PCC *.kvp *.KVP)")
                        : QString("Run a program | Kv programs (*.pcc *.PCC *.kvp *.KVP)"));
    EXPECT_EQ(dialogOf([] { WindowActions.chooseConfiguration(); }),
              bulgarian ? QString::fromUtf8("Отвори | Конфигурация (*.cfg *.CFG);Бази Kv (*.kvb *.KVB)")
                        : QString("Open | Configuration (*.cfg *.CFG);Kv Base files (*.kvb *.KVB)"));
    // The dialog a chart is chosen in: the filters of the name's extension and of all files.
    std::string chart = "KvMap.kvc";
    const QString chooser = dialogOf([&chart] { WindowActions.chooseFile(chart); });
    EXPECT_TRUE(chooser.endsWith(bulgarian ? QString::fromUtf8(" | Файлове от вида (*.kvc *.KVC);Всички файлове (*)")
                                           : QString(" | Files of Type (*.kvc *.KVC);All files (*)")))
        << chooser.toStdString();
    // Qt's own texts in its dialogs follow.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:") != "Look in:", bulgarian);
  }
  form.close();
}

// File > Chart editor... offers the main chart by its name on disk, in a filter of the
// configuration's language: Enter opens it in the editor.
TEST_F(MainWindow, TheChartEditorItemOffersTheMainChartByItsNameOnDisk) {
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  for (const bool bulgarian : {false, true}) {
    SCOPED_TRACE(bulgarian ? "Bulgarian" : "English");
    WindowActions.openConfiguration(dir_.file(bulgarian ? "KvDefaultBG.cfg" : "KvDefault.cfg"));
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    QString offered, filter;
    bool openable = false;
    WhenModal<QDialog>(&form, [&](QDialog& d) {
      ASSERT_NE(qobject_cast<QFileDialog*>(&d), nullptr);
      filter = qobject_cast<QFileDialog*>(&d)->selectedNameFilter();
      auto* name = d.findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      offered = name->text();
      const QDialogButtonBox* buttons = d.findChild<QDialogButtonBox*>();
      openable = buttons && buttons->button(QDialogButtonBox::Open) && buttons->button(QDialogButtonBox::Open)->isEnabled();
      // Enter on a name that names no file would only ask again.
      if (openable) QTest::keyClick(name, Qt::Key_Return);
    });
    std::string edited;
    WhenModal<TVEForm>(&form, [&](TVEForm& f) {
      edited = CurrentEditorFile;
      f.close();
    });
    QAction* item = FindAction(form.menuBar(), bulgarian ? QString::fromUtf8("Редактор на &чертежи...") : "C&hart editor...");
    ASSERT_NE(item, nullptr);
    item->trigger();
    const char* chart = bulgarian ? "KvMapBG.kvc" : "KvMap.kvc";
    EXPECT_EQ(offered.toStdString(), chart);
    EXPECT_TRUE(openable) << "Open takes the name offered";
    EXPECT_EQ(filter, bulgarian ? QString::fromUtf8("Файлове от вида (*.kvc *.KVC)") : "Files of Type (*.kvc *.KVC)");
    EXPECT_EQ(std::filesystem::path(platform::ResolvePath(edited)).filename(), chart) << "the editor's chart: " << edited;
  }
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// A program brings scene objects from a table: a record whose picture file holds no
// picture of its kind, or whose place is a number that did not fit its column ("*"), is
// reported and makes no object, reading stops there, and the scene saved on the way out
// holds only the objects read before it. The program that imports stops at that line.
TEST_F(MainWindow, ATableRecordWhosePictureIsNoPictureOrWhosePlaceDidNotFitMakesNoObject) {
  const auto run = [&](const std::string& name, const std::string& statements) {
    dir_.write(name + ".KVP", "MODULE " + name + ": TEXT;\r\nBEGIN\r\n" + statements +
                                  "  GLOBAL(1, 'QUIT');\r\n  RESULT 'done';\r\nEND.\r\n");
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", dir_.file(name)};
    return RunUntilTheProgramCloses(20000);
  };
  // The sample's ship and flag as a table.
  ASSERT_TRUE(run("TOTABLE", "  GLOBAL(1, 'SCENE(SELECTALL, 0, 0, 0)');\r\n  GLOBAL(1, 'SCENE(EXPORTTOTABLE, OBJS)');\r\n"));
  ASSERT_TRUE(std::filesystem::exists(dir_.file("OBJS.BSF")));
  const std::string sample = dir_.read("KvScene.kvo");
  const std::string table = dir_.read("OBJS.BSF");
  dir_.write("JUNK.VPE", std::string(300, 'j'));
  const std::string marked = GetErrorMessage(163) + " OBJS.BSF(2, 1)";
  const struct {
    const char* kind;
    const char* file;
    const char* x;  // written over column 1 when given
    std::string said;
  } cases[] = {{"0", "KvDefault.cfg", nullptr, "Wrong file format KvDefault.cfg"},
               {"0", "KvMap.kvc", nullptr, "Wrong file format KvMap.kvc"},
               {"0", "JUNK.VPE", nullptr, "Wrong file format JUNK.VPE"},
               {"1", "KvDefault.cfg", nullptr, "Wrong file format KvDefault.cfg"},
               {"2", "JUNK.VPE", nullptr, "Wrong file format JUNK.VPE"},
               {"7", "KvFlag.VPE", nullptr, "Wrong file format KvFlag.VPE"},
               {nullptr, nullptr, "***********", marked}};
  std::vector<std::string>& errors = CollectErrorLines();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    dir_.write("OBJS.BSF", table);
    {
      BaseFileObj base;
      OpenBase(base, dir_.file("OBJS.BSF"));
      ASSERT_FALSE(CurrentError.flag) << CurrentError.text;
      ASSERT_EQ(base.rowCount, 2);
      if (c.kind) WriteBaseCell(base, 2, 5, c.kind);
      if (c.file) WriteBaseCell(base, 2, 6, c.file);
      if (c.x) WriteBaseCell(base, 2, 1, c.x);
      CloseBase(base);
    }
    dir_.write("KvScene.kvo", sample);
    errors.clear();
    dir_.write("FROMTABLE.KVP", "MODULE FROMTABLE: TEXT;\r\nBEGIN\r\n  GLOBAL(1, 'SCENE(IMPORTFROMTABLE, OBJS)');\r\n"
                                "  RESULT 'went on';\r\nEND.\r\n");
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = {"/PROG", dir_.file("FROMTABLE")};
    ASSERT_TRUE(RunUntilTheProgramFails(20000));
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.said), std::string::npos) << errors[0];
    EXPECT_TRUE(errors[0].ends_with("/FROMTABLE.KVP Line 3")) << errors[0];
    CreateObjectSet();
    LoadObjectSetFile(dir_.file("KvScene.kvo"));
    ASSERT_EQ(ObjectSet->Count, 3) << "the sample's two and the table's ship";
    for (int32_t i = 1; i <= 3; ++i) EXPECT_TRUE(ObjectSet->At(i)->Picture->Still) << "object " << i << " shows";
    FreeObjectSet();
  }
}

TEST_F(MainWindow, TheToolColumnAndStatusBarFollowTheirViewFlags) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.statusBar()->height(), StatusBarHeight) << "the configured height";
  EXPECT_EQ(form.statusBar()->font().pointSize(), SmallFontSize + 1);
  const QRect full = form.ChartBox()->geometry();
  MainOptions.viewFlags[2] = 0;
  MainOptions.viewFlags[3] = 0;
  form.LayoutMainWindow();
  EXPECT_FALSE(form.findChild<QWidget*>("MainPanel")->isVisible());
  EXPECT_FALSE(form.statusBar()->isVisible());
  EXPECT_EQ(form.VerticalRuler()->geometry().left(), 3);
  EXPECT_EQ(form.ChartBox()->geometry().left(), full.left() - 34);
  EXPECT_GE(form.ChartBox()->height(), full.height() + StatusBarHeight) << "the status bar's room goes to the chart";
  MainOptions.viewFlags[2] = 1;
  MainOptions.viewFlags[3] = 1;
  form.LayoutMainWindow();
  EXPECT_EQ(form.ChartBox()->geometry(), full);
  form.close();
}

TEST_F(MainWindow, AMainMenuFileWithTooDeepALevelIsRefusedAndKvStarts) {
  dir_.write("KvMain.mnu", "MENU &File (1)\r\nMENU Deep (0,0,0,0,0,0,0,0,0,0,0,1) QUIT\r\nMENU (0,1)\r\n");
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.Created());
  EXPECT_EQ(exitCode_, -1);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().rfind(GetErrorMessage(39), 0), 0u) << errors.back();
  EXPECT_TRUE(form.menuBar()->actions().isEmpty());
  form.close();
}

TEST_F(MainWindow, AMissingRequiredFileEndsTheStartWithCodeOne) {
  std::filesystem::remove(dir_.file("KvCommandWordsGlobal.bsf"));
  std::vector<ErrorWindowContent> shown;
  ErrorWindowHook = [&](const ErrorWindowContent& c) { shown.push_back(c); };
  TForm1 form;
  EXPECT_EQ(exitCode_, 1);
  EXPECT_FALSE(form.Created());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].label1, "Cannot continue");
  EXPECT_NE(shown[0].memoLines.at(0).find("KvCommandWordsGlobal.bsf"), std::string::npos);
}

TEST_F(MainWindow, AChangedSceneIsSavedOnCloseAndAClosingProgramStopsFirst) {
  WriteShip("KvScene.kvo");
  dir_.write("SPIN.KVP",
             "MODULE SPIN: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(MOVEREL, 1, 5, 5)');\r\n"
             "  WAIT(1, 60000);\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("SPIN")};
  const auto before = std::filesystem::last_write_time(dir_.file("KvScene.kvo"));
  std::vector<std::string>& errors = CollectErrorLines();
  bool runningAtClose = false, visibleAfterClose = false;
  {
    TForm1 form;
    form.show();
    // The close arrives once the program has moved the object and waits inside its WAIT; the
    // program's WAIT runs the events, so the check rides on a timer rather than the test's wait.
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, &form, [&] {
      if (!ProgramRunning || !ObjectSet || ObjectSet->Count != 1 || ObjectSet->At(1)->X != 5) return;
      watch.stop();
      runningAtClose = ProgramRunning;
      form.close();
      visibleAfterClose = form.isVisible();
    });
    watch.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 20000));
  }
  EXPECT_TRUE(runningAtClose);
  EXPECT_TRUE(visibleAfterClose) << "the run-time stays while the program runs";
  EXPECT_EQ(ProgramRunning, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_NE(std::filesystem::last_write_time(dir_.file("KvScene.kvo")), before) << "the moved object was saved";
}

// Without a screen kv ends with its start program: 0 after a clean end, 2 after a compile
// or run error, whose list goes to standard error; without one, 1 at once, said.
TEST_F(MainWindow, WithoutAScreenTheStartProgramsEndEndsKvWithItsCode) {
  std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  struct Case {
    const char* name;
    const char* body;  // none: the arguments name no program of ours
    int code;
    const char* error;
    QStringList args;
  };
  const Case cases[] = {
      {"CLEAN", "  RESULT 'done';\r\n", 0, "", {}},
      {"BADLINE", "  N := ;\r\n", 2, "BADLINE.KVP LINE 3", {}},
      {"RANGE", "  RESULT SCOPY('abc', 10000000000, 10000000000);\r\n", 2, "NUMBER TOO LARGE FOR AN INTEGER/RANGE.KVP LINE", {}},
      {"a missing program", nullptr, 2, "FILE NOT FOUND NOSUCH.PCC\n", {"/PROG", "NOSUCH"}},
      // Only the file is named: it has no line.
      {"a missing source", nullptr, 2, "FILE NOT FOUND (NOSUCH.KVP)\n", {"/PROG", "nosuch.kvp"}},
      {"an empty name", nullptr, 2, "/PROG", {"/PROG", ""}},
      {"no name at all", nullptr, 2, "/PROG", {"/PROG"}},
      {"no program at all", nullptr, 1, "KV RUNS THE PROGRAM NAMED WITH /PROG AND ENDS WITH IT; NONE WAS NAMED", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.body)
      dir_.write(std::string(c.name) + ".KVP", std::string("MODULE ") + c.name + ": TEXT;\r\nBEGIN\r\n" + c.body +
                                                   "  RESULT 'end';\r\nEND.\r\n");
    QProcess kv;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    kv.setProcessEnvironment(env);
    kv.setWorkingDirectory(QString::fromStdString(dir_.path()));
    kv.start(QString::fromStdString(dir_.file("kv")), c.body ? QStringList{"/PROG", QString(c.name) + ".KVP"} : c.args);
    ASSERT_TRUE(kv.waitForFinished(60000));
    const std::string err = kv.readAllStandardError().toStdString();
    EXPECT_EQ(kv.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(kv.exitCode(), c.code) << err;
    if (*c.error) EXPECT_NE(TextToUpper(err).find(c.error), std::string::npos) << err;
    else EXPECT_EQ(err.find("[Errors]"), std::string::npos) << err;
  }
}

// A growth past the file-size limit is refused as one past a full disk is: the program
// stops with the file, the limit's reason, what it needed and what was left, and kv ends
// with its code; the system does not end it.
TEST_F(MainWindow, WithoutAScreenAWritePastTheFileSizeLimitStopsTheProgramWithAMessage) {
  std::filesystem::copy_file(testsupport::BinDir() + "/kv", dir_.file("kv"));
  dir_.write("GROW.KVP", "MODULE GROW: TEXT;\r\nBEGIN\r\n  NEWBASE('BIG', 'BIG', 100, 0, 0, 0);\r\n"
                         "  TBASE('BIG');\r\n  ADDROWS(20000);\r\n  RESULT 'grown';\r\nEND.\r\n");
  QProcess kv;
  kv.setChildProcessModifier([] {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  kv.setProcessEnvironment(env);
  kv.setWorkingDirectory(QString::fromStdString(dir_.path()));
  kv.start(QString::fromStdString(dir_.file("kv")), {"/PROG", "GROW.KVP"});
  ASSERT_TRUE(kv.waitForFinished(60000));
  const std::string err = kv.readAllStandardError().toStdString();
  EXPECT_EQ(kv.exitStatus(), QProcess::NormalExit) << "not ended by the system: " << err;
  EXPECT_EQ(kv.exitCode(), 2) << err;
  // The growth is weighed against the limit before a byte of it is written.
  EXPECT_NE(err.find("Cannot write file BIG.BSF (File too large), bytes needed, left: "), std::string::npos) << err;
  EXPECT_NE(err.find("/GROW.KVP Line 5"), std::string::npos) << err;
  EXPECT_EQ(std::filesystem::file_size(dir_.file("BIG.BSF")), 200u) << "its one row, no part of the rows that failed";
}

// The middle of object n's hit rectangle on the chart box.
QPoint ObjectCentre(int32_t n) {
  const IRectObj& r = ObjectSet->At(n)->Picture->HitRect;
  return QPoint((r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2);
}

// A double click as the window gets it: press, release, press, double click, release.
void DoubleClick(QWidget* w, QPoint at) {
  QTest::mouseClick(w, Qt::LeftButton, {}, at);
  QTest::mousePress(w, Qt::LeftButton, {}, at);
  QTest::mouseDClick(w, Qt::LeftButton, {}, at);
  QTest::mouseRelease(w, Qt::LeftButton, {}, at);
}

// The queued global commands' texts, taken out of the queue.
std::vector<GlobalCommand> TakeQueuedCommands() {
  std::vector<GlobalCommand> out;
  GlobalCommand c;
  while (GetGlobalCommand(*GlobalCommandQueue, c)) out.push_back(c);
  return out;
}

TEST_F(MainWindow, TheMouseSelectsByClickAndRubberBandAndADragQueuesTheMoves) {
  InitChartScope();
  WriteSquares("KvScene.kvo", {{0, 0, ""}, {40000, 0, ""}, {120000, 0, ""}});
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  ASSERT_EQ(ObjectSet->Count, 3);
  const QPoint a = ObjectCentre(1), b = ObjectCentre(2), c = ObjectCentre(3);

  // A click on an object selects it alone; released where it was pressed, nothing is queued.
  QTest::mouseClick(box, Qt::LeftButton, {}, a);
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{1});
  EXPECT_TRUE(GlobalCommandQueue->empty);
  EXPECT_EQ(MouseHeld, 0);
  EXPECT_EQ(form.findChild<QLabel*>("stbPanel2")->text().right(2).toStdString(), "1 ") << "the status panel";

  // A rubber band from empty space over the first two: drawn in XOR while held, gone after.
  const QPoint from(a.x() - 20, a.y() - 20), to(b.x() + 20, b.y() + 20);
  QTest::mousePress(box, Qt::LeftButton, {}, from);
  QTest::mouseMove(box, to);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return (GetBMFastPixel(box->Frame(), to.x(), a.y()) & 0xFFFFFF) ==
           ((GetBMFastPixel(box->Background(), to.x(), a.y()) ^ 0xFFFFFF) & 0xFFFFFF);
  }, 5000)) << "the band's right edge";
  EXPECT_TRUE(SelectedObjects.empty() || SelectedObjects == std::vector<int32_t>{1});
  QTest::mouseRelease(box, Qt::LeftButton, {}, to);
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(GetBMFastPixel(box->Frame(), to.x(), a.y()) & 0xFFFFFF,
            GetBMFastPixel(box->Background(), to.x(), a.y()) & 0xFFFFFF);

  // With Shift a press on an object starts a band too; it toggles what lies inside it.
  const IRectObj& hb = ObjectSet->At(2)->Picture->HitRect;
  QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(hb.x2, hb.y1));
  QTest::mouseMove(box, QPoint(c.x() + 20, c.y() + 20));
  QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(c.x() + 20, c.y() + 20));
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1, 2, 3})) << "the second only partly inside";
  EXPECT_TRUE(GlobalCommandQueue->empty);
  QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(b.x() - 20, b.y() - 20));
  QTest::mouseMove(box, QPoint(b.x() + 20, b.y() + 20));
  QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(b.x() + 20, b.y() + 20));
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1, 3}));

  // Dragging a selected object moves the whole selection: one move each, then a repaint.
  const int32_t d = static_cast<int32_t>(std::lround(10 / ViewZoom));  // 10 pixels in chart units
  const int32_t x1 = ObjectSet->At(1)->X, x3 = ObjectSet->At(3)->X, y1 = ObjectSet->At(1)->Y;
  QTest::mousePress(box, Qt::LeftButton, {}, a);
  QTest::mouseMove(box, a + QPoint(10, 0));
  QTest::qWait(0);
  QTest::mouseRelease(box, Qt::LeftButton, {}, a + QPoint(10, 0));
  const std::vector<GlobalCommand> queued = TakeQueuedCommands();
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[0].number, 6);
  EXPECT_EQ(queued[0].text, "0,'MOVEREL',1," + std::to_string(d) + ",0");
  EXPECT_EQ(queued[1].text, "0,'MOVEREL',3," + std::to_string(d) + ",0");
  EXPECT_EQ(queued[2].text, "'PAINTMAINCHART',0,0,0");
  for (const GlobalCommand& q : queued) ExecGlobalCommand(q);
  EXPECT_EQ(ObjectSet->At(1)->X, x1 + d);
  EXPECT_EQ(ObjectSet->At(1)->Y, y1);
  EXPECT_EQ(ObjectSet->At(3)->X, x3 + d);
  EXPECT_EQ(ObjectSet->At(2)->X, 40000);
  EXPECT_EQ(PopupPoint.x, ObjectSet->At(1)->Picture->HitRect.x1 - 10) << "the drag's first corner";
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// The chart's keys as a person presses them: Ctrl+A selects every object. A Ctrl let go
// where the window did not see it (in an editor a Ctrl shortcut opened) holds nothing
// for the next A.
TEST_F(MainWindow, CtrlASelectsEveryObjectAndACtrlLetGoElsewhereHoldsNothing) {
  InitChartScope();
  WriteSquares("KvScene.kvo", {{0, 0, ""}, {40000, 0, ""}, {120000, 0, ""}});
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  const auto settled = [] { return InputQueue->empty && GlobalCommandQueue->empty; };

  QTest::keyClick(&form, Qt::Key_A, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1, 2, 3}));

  SelectedObjects.clear();
  QTest::keyPress(&form, Qt::Key_Control);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_EQ(CtrlDown, 1);
  // ... and its release goes to another window: a plain A follows.
  QTest::keyClick(&form, Qt::Key_A);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_TRUE(SelectedObjects.empty());
  EXPECT_EQ(CtrlDown, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// A program's form with a table that the person closes with a click: the first key
// pressed in the main window afterwards is the window's. Only what is left of a key that
// closed the form (its release, its repeat) is not.
TEST_F(MainWindow, TheFirstKeyAfterAFormWithATableClosedByAClickReachesTheWindow) {
  dir_.write("TB.FMT", "10\r\n");
  dir_.write("TB.BSF", std::string(10, ' ') + "one       ");
  dir_.write("TB.DLG",
             "FORM ('T', 50, 50, 300, 200)\r\nTABLE (10, 10, 260, 100, 'TB')\r\n"
             "BUTTON (10, 130, 80, 25, 'OK', 1, '')\r\nSHOW\r\n");
  dir_.write("TBFORM.KVP", "MODULE TBFORM: NUMBER;\r\nBEGIN\r\n  RESULT DIALOG('TB', '');\r\nEND.\r\n");
  std::vector<std::string>& errors = CollectErrorLines();
  CommandLineArguments = {"/PROG", dir_.file("TBFORM")};
  TForm1 form;
  bool clicked = false;
  WhenModal<TKvDForm>(&form, [&](TKvDForm& f) {
    for (QPushButton* b : f.findChildren<QPushButton*>())
      if (b->text() == "OK") {
        clicked = true;
        b->click();
      }
  });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return clicked && !ProgramRunning; }, 10000));
  const auto settled = [] { return InputQueue->empty && GlobalCommandQueue->empty; };
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  QTest::keyPress(&form, Qt::Key_Control);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_EQ(CtrlDown, 1) << "the key was swallowed";
  QTest::keyRelease(&form, Qt::Key_Control);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_EQ(CtrlDown, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// A program's form closed from the keyboard: whatever is left of the closing key (its
// repeats while held, its release) reaches the main window and must start nothing there,
// with or without a table on the form; the next key pressed anew is the window's.
struct ClosingKey {
  const char* name;
  bool table;
  Qt::Key key;
  Qt::KeyboardModifiers held;
};

class MainWindowClosingKey : public MainWindow, public ::testing::WithParamInterface<ClosingKey> {};

INSTANTIATE_TEST_SUITE_P(Keys, MainWindowClosingKey,
                         ::testing::Values(ClosingKey{"EnterTable", true, Qt::Key_Return, {}},
                                           ClosingKey{"EnterNoTable", false, Qt::Key_Return, {}},
                                           ClosingKey{"EscapeTable", true, Qt::Key_Escape, {}},
                                           ClosingKey{"AltOTable", true, Qt::Key_O, Qt::AltModifier}),
                         [](const ::testing::TestParamInfo<ClosingKey>& i) { return std::string(i.param.name); });

TEST_P(MainWindowClosingKey, WhatIsLeftOfTheKeyThatClosedAFormStaysOutOfTheWindow) {
  const ClosingKey& c = GetParam();
  dir_.write("TB.FMT", "10\r\n");
  dir_.write("TB.BSF", std::string(10, ' ') + "one       ");
  dir_.write("TK.DLG", std::string("FORM ('T', 50, 50, 300, 200)\r\n") +
                           (c.table ? "TABLE (10, 10, 260, 100, 'TB')\r\n" : "") +
                           "BUTTON (10, 130, 80, 25, '&OK', 1, '')\r\nBUTTON (100, 130, 80, 25, 'Cancel', 2, '')\r\n"
                           "SHOW\r\n");
  dir_.write("TKFORM.KVP", "MODULE TKFORM: NUMBER;\r\nBEGIN\r\n  RESULT DIALOG('TK', '');\r\nEND.\r\n");
  std::vector<std::string>& errors = CollectErrorLines();
  CommandLineArguments = {"/PROG", dir_.file("TKFORM")};
  TForm1 form;
  bool closed = false;
  WhenModal<TKvDForm>(&form, [&](TKvDForm& f) {
    closed = true;
    QTest::keyPress(&f, c.key, c.held);
  });
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return closed && !ProgramRunning; }, 10000));
  const auto settled = [] { return InputQueue->empty && GlobalCommandQueue->empty; };
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  const auto send = [&](QEvent::Type type, bool repeat) {
    QKeyEvent e(type, c.key, c.held, QString(), repeat);
    QApplication::sendEvent(&form, &e);
    return InputQueue->empty;
  };
  EXPECT_TRUE(send(QEvent::KeyRelease, true)) << "a repeat of the held key came in";
  EXPECT_TRUE(send(QEvent::KeyPress, true)) << "a repeat of the held key came in";
  EXPECT_TRUE(send(QEvent::KeyRelease, true)) << "a repeat of the held key came in";
  EXPECT_TRUE(send(QEvent::KeyPress, true)) << "a repeat of the held key came in";
  if (c.table) EXPECT_TRUE(send(QEvent::KeyRelease, false)) << "the closing key's release came in";
  else send(QEvent::KeyRelease, false);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  QTest::keyPress(&form, Qt::Key_Control);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_EQ(CtrlDown, 1) << "the next key was swallowed";
  QTest::keyRelease(&form, Qt::Key_Control);
  ASSERT_TRUE(QTest::qWaitFor(settled, 5000));
  EXPECT_EQ(CtrlDown, 0);
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

TEST_F(MainWindow, TheZoomToolZoomsByBandOrFiveTimesOnAClickAndTheRightButtonGoesBack) {
  InitChartScope();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  form.findChild<QToolButton*>("MSBPlus")->click();
  ASSERT_EQ(MouseTool, kToolZoom);
  const double startZoom = ViewZoom;
  const IPoint startOrigin = ViewOrigin;
  const int w = box->width(), h = box->height();
  const QPoint at(w / 3, h / 3);
  IPoint clicked;
  MapScreenToWorld({at.x(), at.y()}, clicked);
  QTest::mouseClick(box, Qt::LeftButton, {}, at);
  // A fifth of the view (plus its edge pixel) fills it now, around the clicked point.
  const double fit = std::min(double(w) / (w / 5), double(h) / (h / 5));
  EXPECT_NEAR(ViewZoom, startZoom * fit, startZoom * fit * 0.02);
  EXPECT_NEAR(ViewOrigin.x, clicked.x, 2 / startZoom);
  EXPECT_NEAR(ViewOrigin.y, clicked.y, 2 / startZoom);
  EXPECT_EQ(MainViewHistory->count, 1);
  // The right button goes back and opens no menu.
  QTest::mouseClick(box, Qt::RightButton, {}, at);
  EXPECT_DOUBLE_EQ(ViewZoom, startZoom);
  EXPECT_EQ(ViewOrigin, startOrigin);
  // A band of a quarter of the width fills the width.
  QTest::mousePress(box, Qt::LeftButton, {}, QPoint(0, 0));
  QTest::mouseMove(box, QPoint(w / 4 - 1, h / 4 - 1));
  QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(w / 4 - 1, h / 4 - 1));
  EXPECT_NEAR(ViewZoom, startZoom * 4, startZoom * 0.1);
  EXPECT_EQ(DragState, kDragNone);
  form.findChild<QToolButton*>("MSBPlus")->click();
  EXPECT_EQ(MouseTool, kToolSelect);
  form.close();
}

// A program's unit report: hovering a unit of the reported team shows its health bar at
// the report's place, and it stays on the frames while the unit is marked.
TEST_F(MainWindow, HoveringAUnitShowsItsReportWhileItIsMarked) {
  InitChartScope();
  WriteSquares("KvScene.kvo", {{0, 0, ""}});
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  // Away from the object, so that nothing is drawn over the bar.
  int32_t rx = 0, ry = 0;
  MapScreenToWorldXY(10, 30, rx, ry);
  UnitReport = {1, rx, ry, 0};
  const auto bar = [&] { return CountColour(box->Frame(), 0x8080D0); };
  QTest::mouseMove(box, ObjectCentre(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 1; }, 5000));
  // 161 x 16 pixels, less those under the unit's name and damage written over it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar() > 161 * 16 * 3 / 4; }, 5000)) << bar();
  const int32_t shown = bar();
  EXPECT_LE(shown, 161 * 16);
  form.redrawRequested = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  EXPECT_EQ(bar(), shown) << "a full redraw keeps it";
  QTest::mouseMove(box, ObjectCentre(1) + QPoint(0, 60));
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 0; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar() == 0; }, 5000)) << "gone with the mark";
  UnitReport = {};
  form.close();
}

TEST_F(MainWindow, HoverMarksObjectsAndClicksRunTheirCommands) {
  InitChartScope();
  WriteSquares("KvScene.kvo", {{0, 0, "SCENE 0,'MOVEREL',3,5,0"}, {40000, 0, "NOSUCHWORD 1"}, {120000, 0, ""}});
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  auto* panel = form.findChild<QLabel*>("stbPanel2");
  const QPoint a = ObjectCentre(1), b = ObjectCentre(2), c = ObjectCentre(3);
  const int32_t x3 = ObjectSet->At(3)->X;

  // Hovering marks the object under the mouse and names it; off every object the mark goes.
  QTest::mouseMove(box, c);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 1; }, 5000));
  ChartMark mark;
  GetHardStackItem(*MarkedRects, 0, &mark);
  EXPECT_EQ(mark.kind, kMarkKindScene);
  EXPECT_EQ(mark.position, 3);
  EXPECT_EQ(panel->text().left(4), "o:3 ");
  QTest::mouseMove(box, c + QPoint(0, 60));
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 0; }, 5000));

  // A double click queues the object's command, which runs in the idle handler.
  DoubleClick(box, a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ObjectSet->At(3)->X == x3 + 5; }, 5000));
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{1});
  EXPECT_EQ(DragState, kDragNone);
  EXPECT_TRUE(errors.empty()) << errors.front();

  // An object that answers single clicks runs it on one; a unit (SKind 1) never does.
  ObjectSet->At(1)->Mouse = 1;
  QTest::mouseClick(box, Qt::LeftButton, {}, a);
  ASSERT_TRUE(QTest::qWaitFor([&] { return ObjectSet->At(3)->X == x3 + 10; }, 5000));
  ObjectSet->At(1)->Mouse = 0;
  ObjectSet->At(1)->SKind = 1;
  DoubleClick(box, a);
  EXPECT_TRUE(GlobalCommandQueue->empty);
  // A command queued behind the clicks has run once the idle handler took everything before it.
  const int32_t y3 = ObjectSet->At(3)->Y;
  ASSERT_TRUE(QueueButtonCommand("SCENE 0,'MOVEREL',3,0,5", 1, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ObjectSet->At(3)->Y == y3 + 5; }, 5000));
  EXPECT_EQ(ObjectSet->At(3)->X, x3 + 10);
  ObjectSet->At(1)->SKind = 0;

  // A word that is no command is reported with the object's command.
  DoubleClick(box, b);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("NOSUCHWORD 1"), std::string::npos) << errors.back();
  EXPECT_TRUE(GlobalCommandQueue->empty);

  // While the left button is held no context menu is looked for.
  errors.clear();
  QTest::mousePress(box, Qt::LeftButton, {}, c + QPoint(0, 60));
  QTest::mouseClick(box, Qt::RightButton, {}, c + QPoint(0, 60));
  QTest::mouseRelease(box, Qt::LeftButton, {}, c + QPoint(0, 60));
  EXPECT_TRUE(errors.empty()) << errors.front();
  EXPECT_TRUE(SelectedObjects.empty()) << "the band over nothing";
  form.close();
}

// The popup the next right click opens: its items as "caption" or "caption (off)", and the
// item with `choose` as its caption chosen (none: the popup is closed).
struct PopupSeen {
  std::vector<std::string> items;
};
void WhenPopup(PopupSeen& seen, const QString& choose, int index = -1) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(0);
  QObject::connect(timer, &QTimer::timeout, [timer, &seen, choose, index] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    timer->stop();
    timer->deleteLater();
    seen.items.clear();
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
      seen.items.push_back(platform::FromQString(a->text()) + (a->isEnabled() ? "" : " (off)"));
      if ((!choose.isEmpty() && a->text() == choose) || int(seen.items.size()) - 1 == index) chosen = a;
    }
    static int shot = 0;
    ShotOf(*menu, ("popup" + std::to_string(++shot)).c_str());
    if (chosen && chosen->isEnabled()) chosen->trigger();
    menu->close();
  });
  timer->start();
}

// The three popups of the main chart follow the selection, in the configuration's
// language, and their items run: select all, swap two, copy one and paste it.
TEST_F(MainWindow, TheMainChartPopupsFollowTheSelectionAndRunTheirItems) {
  WithoutTheSample();
  InitChartScope();
  WriteSquares("KvScene.kvo", {{0, 0, "REDRAW"}, {40000, 0, ""}});
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  const QPoint a = ObjectCentre(1), empty = ObjectCentre(2) + QPoint(0, 80);
  PopupSeen seen;
  const auto rightClick = [&](QPoint at, const char* choose) {
    WhenPopup(seen, QString::fromUtf8(choose));
    QTest::mouseClick(box, Qt::RightButton, {}, at);
    QTest::qWait(0);
  };

  rightClick(empty, "Select a&ll");
  EXPECT_EQ(seen.items, (std::vector<std::string>{"&New object here...", "&Paste here (off)", "Select a&ll",
                                                  "&Movie list...", "&Find an object...", "&Save the scene",
                                                  "Save the scene &as...", "&Open a scene...", "&Redraw"}));
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{1, 2}));
  const int32_t x1 = ObjectSet->At(1)->X, x2 = ObjectSet->At(2)->X;
  rightClick(a, "S&wap the two");
  ASSERT_EQ(seen.items.size(), 7u);
  EXPECT_EQ(seen.items[4], "S&wap the two") << "two are selected";
  EXPECT_EQ(ObjectSet->At(1)->X, x2);
  EXPECT_EQ(ObjectSet->At(2)->X, x1);

  // One selected: its command, the clipboard and its place in the order decide.
  QTest::mouseClick(box, Qt::LeftButton, {}, empty);
  QTest::mouseClick(box, Qt::LeftButton, {}, ObjectCentre(2));
  ASSERT_EQ(SelectedObjects, std::vector<int32_t>{2});
  rightClick(ObjectCentre(2), "&Copy");
  ASSERT_EQ(seen.items.size(), 11u);
  EXPECT_EQ(seen.items[0], "&Start its command") << "the object has a command";
  EXPECT_EQ(seen.items[3], "&Paste in its place (off)");
  EXPECT_EQ(seen.items[8], "Bring to &front (off)") << "it is the last";
  EXPECT_EQ(seen.items[9], "Send to &back");
  ASSERT_EQ(ClipSet->Count, 1);
  QTest::mouseClick(box, Qt::LeftButton, {}, empty);
  ASSERT_TRUE(SelectedObjects.empty());
  rightClick(empty, "&Paste here");
  EXPECT_EQ(seen.items[1], "&Paste here");
  EXPECT_EQ(ObjectSet->Count, 3);
  EXPECT_TRUE(errors.empty()) << errors.front();

  // The Bulgarian configuration has its own copies.
  WindowActions.openConfiguration(dir_.file("KvDefaultBG.cfg"));
  ASSERT_FALSE(InternalError.flag) << InternalError.text;
  SelectedObjects.clear();
  rightClick(empty, "");
  ASSERT_FALSE(seen.items.empty());
  EXPECT_EQ(seen.items[0], platform::Utf8ToCp1251("&Нов обект тук..."));
  SelectedObjects = {1};
  rightClick(empty, "");
  EXPECT_EQ(seen.items[1], platform::Utf8ToCp1251("&Редактирай обекта..."));
  SelectedObjects = {1, 2};
  rightClick(empty, "");
  EXPECT_EQ(seen.items[2], platform::Utf8ToCp1251("&Подравни..."));
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// Closes every modal window that opens while it lives (a user's Cancel or Esc), keeping
// the texts of the message boxes it closed and what each window showed.
class ModalCloser {
 public:
  ModalCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w || !w->isVisible()) return;
      if (auto* box = qobject_cast<QMessageBox*>(w)) texts.push_back(platform::FromQString(box->text()));
      for (const std::string& t : ShownTexts(*w)) shown.push_back(t);
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
      else w->close();
    });
    timer_.start();
  }
  std::vector<std::string> texts;
  std::vector<std::string> shown;

 private:
  QTimer timer_;
};

// What a person must never meet after choosing an item.
void ExpectCleanRun(const std::vector<std::string>& lines, const std::string& item) {
  for (const std::string& l : lines) {
    const std::string upper = TextToUpper(l);
    for (const char* bad : {"CANNOT FIND FILE", "NOT AVAILABLE", "UNKNOWN COMMAND", "UNKNOWN GLOBAL COMMAND",
                            "GLOBAL COMMAND EXPECTED"})
      EXPECT_EQ(upper.find(bad), std::string::npos) << item << ": " << l;
  }
}

// Every item of the main menu and of the main chart's three popups, in both languages,
// from the shipped defaults and their sample scene; dialogs and editors the items open
// are cancelled or closed as a person would. No window an item opens in Bulgarian shows
// a text it showed in English.
TEST_F(MainWindow, EveryShippedMenuAndPopupItemRunsCleanlyInBothLanguages) {
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ModalCloser closer;
  TChartBox* box = form.ChartBox();
  // The texts each item's windows showed in English, by the item's place.
  std::map<std::string, std::set<std::string>> english;
  const auto compare = [&](const std::string& key, bool bulgarian) {
    // Windows left open beside the main window (the bitmap font window) are read and closed.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w == &form || !w->isVisible() || w->isModal() || qobject_cast<QMenu*>(w) || w->windowTitle().isEmpty())
        continue;
      for (const std::string& t : ShownTexts(*w)) closer.shown.push_back(t);
      w->close();
    }
    if (!bulgarian) {
      english[key].insert(closer.shown.begin(), closer.shown.end());
      return;
    }
    for (const std::string& t : closer.shown)
      EXPECT_FALSE(HasForeignWords(t)) << key << " opens a window that shows English: " << t;
  };
  for (const bool bulgarian : {false, true}) {
    SCOPED_TRACE(bulgarian ? "Bulgarian" : "English");
    WindowActions.openConfiguration(dir_.file(bulgarian ? "KvDefaultBG.cfg" : "KvDefault.cfg"));
    ASSERT_FALSE(InternalError.flag) << InternalError.text;
    ASSERT_GE(ObjectSet->Count, 2) << "the sample scene";
    // The menu is made anew by items that open a configuration: each item is found again
    // by its place.
    const auto leaves = [&form] {
      std::vector<QAction*> items;
      std::function<void(QMenu*)> collect = [&](QMenu* m) {
        for (QAction* a : m->actions()) {
          if (a->menu()) collect(a->menu());
          else if (!a->isSeparator() && a->text() != "E&xit" && a->text() != QString::fromUtf8("&Изход"))
            items.push_back(a);
        }
      };
      for (QAction* top : form.menuBar()->actions())
        if (top->menu()) collect(top->menu());
      return items;
    };
    const size_t count = leaves().size();
    ASSERT_GE(count, 15u);
    for (size_t i = 0; i < count; ++i) {
      QAction* a = leaves().at(i);
      const std::string name = platform::FromQString(a->text());
      errors.clear();
      closer.texts.clear();
      closer.shown.clear();
      a->trigger();
      QTest::qWait(20);
      ExpectCleanRun(errors, name);
      ExpectCleanRun(closer.texts, name);
      compare("menu item " + std::to_string(i), bulgarian);
    }
    // The popups over none, one and two selected objects, every item in turn.
    for (const size_t selected : {size_t(0), size_t(1), size_t(2)}) {
      for (int item = 0;; ++item) {
        ASSERT_GE(ObjectSet->Count, 2);
        SelectedObjects.clear();
        for (size_t k = 1; k <= selected; ++k) SelectedObjects.push_back(int32_t(k));
        errors.clear();
        closer.texts.clear();
        closer.shown.clear();
        PopupSeen seen;
        WhenPopup(seen, QString(), item);
        QTest::mouseClick(box, Qt::RightButton, {}, QPoint(5, 5));
        QTest::qWait(20);
        ASSERT_FALSE(seen.items.empty()) << "popup over " << selected;
        const std::string name = std::to_string(selected) + ": " + (item < int(seen.items.size()) ? seen.items[size_t(item)] : "");
        ExpectCleanRun(errors, name);
        ExpectCleanRun(closer.texts, name);
        compare("popup " + std::to_string(selected) + ":" + std::to_string(item), bulgarian);
        if (item + 1 >= int(seen.items.size())) break;
      }
    }
    while (ObjectSet->Count > 2) DeleteKvObject(*ObjectSet, ObjectSet->Count);
  }
  form.close();
}

// A fresh start shows the sample scene; a double click on the flag brings the
// tanks of the sample battle, units of two teams whose shells fly trailing smoke. The
// scene names its pictures relative to the program folder. Every tank drives at its
// enemy, so that the first shell flies within a few seconds of steps, and it is drawn
// in the window.
TEST_F(MainWindow, TheSampleSceneStartsABattleWhoseShellsTrailSmoke) {
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  ASSERT_EQ(ObjectSet->Count, 2) << "the ship and the flag";
  EXPECT_EQ(ObjectSet->At(1)->Picture->FileName, "KvFirstShip.VPE");
  EXPECT_FALSE(ObjectSet->At(2)->CommandLine.empty());
  DoubleClick(form.ChartBox(), ObjectCentre(2));
  ASSERT_TRUE(QTest::qWaitFor([&] { return ObjectSet->Count >= 6; }, 20000)) << (errors.empty() ? "" : errors.front());
  std::vector<std::pair<int32_t, int32_t>> starts;
  for (int32_t i = 3; i <= 6; ++i) {
    EXPECT_EQ(ObjectSet->At(i)->SKind, 101) << "a unit";
    starts.emplace_back(ObjectSet->At(i)->X, ObjectSet->At(i)->Y);
  }
  const TKvObject* shell = nullptr;
  const auto smoking = [&] {
    for (int32_t i = 1; i <= ObjectSet->Count; ++i)
      if (const TKvObject* o = ObjectSet->At(i); o->SKind == 102 && o->Smoke && o->Smoke->Count > 0) shell = o;
    return shell != nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor(smoking, 60000)) << "a shell trailing smoke";
  const QImage seen = form.ChartBox()->grab().toImage();
  for (int32_t i = 3; i <= 6; ++i) {
    const TKvObject& tank = *ObjectSet->At(i);
    SCOPED_TRACE(tank.Ident);
    EXPECT_LE(tank.Age, 40) << "steps before the first shell";
    EXPECT_NE(std::make_pair(tank.X, tank.Y), starts[size_t(i - 3)]) << "each tank drives at its enemy";
  }
  // The shell's glow, where the shell is.
  const IRectObj& r = shell->Picture->ScreenRect;
  int glowing = 0;
  for (int y = r.y1 - 4; y <= r.y2 + 4; ++y)
    for (int x = r.x1 - 4; x <= r.x2 + 4; ++x)
      if (seen.valid(x, y) && (seen.pixel(x, y) & 0xFFFFFF) == 0xFFFFA0) ++glowing;
  EXPECT_GT(glowing, 0) << "shell at " << r.x1 << "," << r.y1;
  EXPECT_TRUE(errors.empty()) << errors.front();
  ShotOf(form, "sample-battle");
  // The battle ends with the session: Exit leaves the sample as shipped, and the next
  // start shows the ship and the flag alone.
  QAction* exit = FindAction(form.menuBar(), "E&xit");
  ASSERT_NE(exit, nullptr);
  exit->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_TRUE(dir_.read("KvScene.kvo") == ReadProgramFolderFile("KvScene.kvo")) << "the sample scene was changed";
  ClearStartGlobals();
  ProgramClosing = 0;
  TForm1 again;
  again.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
  EXPECT_EQ(ObjectSet->Count, 2);
  again.close();
}

// The README's first program, run in the window from the shipped defaults, brings its
// ship and takes it away again: Exit leaves the sample scene as shipped.
TEST_F(MainWindow, TheReadmesFirstProgramLeavesTheSampleAsShipped) {
  std::string readme;
  ASSERT_EQ(platform::ReadWholeFile(testsupport::TestSourceDir() + "/../README.md", readme), 0);
  const size_t start = readme.find("```kvp\n");
  ASSERT_NE(start, std::string::npos);
  const size_t body = start + 7;
  dir_.write("first.kvp", readme.substr(body, readme.find("```", body) - body));
  CommandLineArguments = {"/PROG", dir_.file("first.kvp")};
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  // The program runs in the window's own loops: a timer sees the ship while it sails.
  int32_t most = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&most] {
    if (ObjectSet) most = std::max(most, ObjectSet->Count);
  });
  watch.start(5);
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return most == 3 && ObjectSet->Count == 2 && !ProgramRunning; }, 20000))
      << "the ship came and went: " << (errors.empty() ? "" : errors.front());
  EXPECT_TRUE(errors.empty()) << errors.front();
  FindAction(form.menuBar(), "E&xit")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_TRUE(dir_.read("KvScene.kvo") == ReadProgramFolderFile("KvScene.kvo")) << "the sample scene was changed";
}

TEST_F(MainWindow, TheCommandPromptRunsATypedCommandAndKeepsItsHistory) {
  InitChartScope();
  WriteShip("KvScene.kvo");
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* button = form.findChild<QToolButton*>("MSBNorm");
  // What the dialog does once it shows: a step of the test's own.
  std::function<void(TKvForm5*)> onPrompt;
  std::vector<std::string> seenInFileDialog;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      seenInFileDialog.push_back(platform::FromQString(files->nameFilters().join(";;")));
      files->reject();
    } else if (auto* prompt = qobject_cast<TKvForm5*>(modal)) {
      if (onPrompt) std::exchange(onPrompt, nullptr)(prompt);
    }
  });
  poll.start(5);
  onPrompt = [](TKvForm5* p) {
    p->ComboBox1()->setEditText("SCENE 'SELECTALL',0,0,0");
    QTest::keyClick(p->ComboBox1(), Qt::Key_Return);
  };
  button->click();
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{1});
  EXPECT_EQ(CommandHistoryStack->count, 1);
  // The next prompt offers it again; Escape runs nothing.
  std::string offered;
  onPrompt = [&](TKvForm5* p) {
    offered = platform::FromQString(p->ComboBox1()->itemText(0));
    p->ComboBox1()->setEditText("SCENE 'CLEARSELECTION',0,0,0");
    QTest::keyClick(p, Qt::Key_Escape);
  };
  button->click();
  EXPECT_EQ(offered, "SCENE 'SELECTALL',0,0,0");
  EXPECT_EQ(SelectedObjects, std::vector<int32_t>{1});
  // Ok on an empty text browses for a file instead of closing.
  bool stillOpen = false;
  onPrompt = [&](TKvForm5* p) {
    p->ComboBox1()->setEditText("");
    // Out of the poll, which has to see the file dialog.
    QTimer::singleShot(0, p, [&, p] {
      p->findChild<QPushButton*>("Button1")->click();
      stillOpen = p->isVisible();
      p->reject();
    });
  };
  button->click();
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(seenInFileDialog.size(), 1u);
  EXPECT_NE(seenInFileDialog[0].find("*.PCC"), std::string::npos) << seenInFileDialog[0];
  EXPECT_TRUE(errors.empty()) << errors.front();
  form.close();
}

// A help viewer there by name but unable to start used to end the program from the
// button's click; now it is reported and the prompt stays.
TEST_F(MainWindow, ThePromptsHelpWithAViewerThatCannotStartIsReported) {
  dir_.write("Vodex.exe", "");
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  bool open = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* prompt = qobject_cast<TKvForm5*>(QApplication::activeModalWidget());
    if (!prompt) return;
    poll.stop();
    prompt->findChild<QPushButton*>("HelpBtn")->click();
    open = prompt->isVisible();
    prompt->reject();
  });
  poll.start(5);
  form.findChild<QToolButton*>("MSBNorm")->click();
  EXPECT_TRUE(open);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.front().find("Vodex.exe"), std::string::npos) << errors.front();
  form.close();
}

TEST_F(MainWindow, AnActiveChartObjectIsMarkedOnHoverAndRunsItsClickCommand) {
  InitChartScope();
  {
    ObjSetType set;
    ObjSetInit(set, kMaxObjSetCapacity);
    auto f = kvtest::Figure({kvtest::Square(-20, -20, 20, 20)});
    SetSolidFill(*f, 0x00FF00);
    ObjSetAddPoly(set, f);
    set.at(1).attr.style = 1;
    set.at(1).attr.command = "QUIT";
    ViewOrigin = {0, 0};
    ViewZoom = 1;
    TKvStream s;
    InitKvStream(s, 100000);
    WriteChartFileHeader(s, kChartMagic);
    ObjSetWrite(set, s);
    SaveKvStreamFile(s, dir_.file("Map.KVC"));
  }
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  std::vector<std::string>& errors = CollectErrorLines();
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  const QPoint middle(box->width() / 2, box->height() / 2);
  QTest::mouseMove(box, middle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 1; }, 5000));
  ChartMark mark;
  GetHardStackItem(*MarkedRects, 0, &mark);
  EXPECT_EQ(mark.kind, kMarkKindChart);
  const std::string caption = platform::FromQString(form.findChild<QLabel*>("stbPanel2")->text());
  EXPECT_EQ(caption.rfind("c:1 ", 0), 0u) << caption;
  EXPECT_NE(caption.find(" QUIT"), std::string::npos) << caption;
  // A right click drops the chart object's mark and pops up the menu of no selection.
  PopupSeen seen;
  WhenPopup(seen, QString());
  QTest::mouseClick(box, Qt::RightButton, {}, middle);
  EXPECT_EQ(MarkedRects->count, 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.items.empty(); }, 5000));
  EXPECT_EQ(seen.items.front(), "&New object here...");
  EXPECT_TRUE(errors.empty()) << errors.front();
  // Marked again, a click inside it runs its command: the window closes.
  QTest::mouseMove(box, middle + QPoint(1, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 1; }, 5000));
  QTest::mouseClick(box, Qt::LeftButton, {}, middle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 5000));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Hovering an active object tests the chart for a hit; a radial gradient drawn afterwards
// is measured from its centre round its whole outline, as before the hover. The outline
// starts halfway along a side, nearer the centre than its corners, so a walk cut short
// after its first point gives other shades.
TEST_F(MainWindow, ARadialGradientDrawnAfterAHoverKeepsItsShades) {
  InitChartScope();
  {
    ObjSetType set;
    ObjSetInit(set, kMaxObjSetCapacity);
    auto active = kvtest::Figure({kvtest::Square(-20, -20, 20, 20)});
    SetSolidFill(*active, 0x00FF00);
    ObjSetAddPoly(set, active);
    set.at(1).attr.style = 1;
    auto round = kvtest::Figure({{{60, 0}, {60, -40}, {140, -40}, {140, 40}, {60, 40}, {60, 0}}});
    ClearLineStyle(*round);
    GradientRec g;
    g.kind = 2;
    g.color1 = 0x0000FF;
    g.color2 = 0xFF0000;
    InitGradientProfile(g.profile);
    SetGradientFill(*round, g);
    ObjSetAddPoly(set, round);
    ViewOrigin = {0, 0};
    ViewZoom = 1;
    TKvStream s;
    InitKvStream(s, 100000);
    WriteChartFileHeader(s, kChartMagic);
    ObjSetWrite(set, s);
    SaveKvStreamFile(s, dir_.file("Map.KVC"));
  }
  dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested; }, 5000));
  TChartBox* box = form.ChartBox();
  const QPoint middle(box->width() / 2, box->height() / 2);
  const auto figurePixels = [&] {
    std::vector<int32_t> pixels;
    for (int y = middle.y() - 36; y <= middle.y() + 36; ++y)
      for (int x = middle.x() + 64; x <= middle.x() + 136; ++x)
        pixels.push_back(GetBMFastPixel(box->Background(), x, y) & 0xFFFFFF);
    return pixels;
  };
  const std::vector<int32_t> before = figurePixels();
  EXPECT_GT(std::set<int32_t>(before.begin(), before.end()).size(), 10u) << "shaded";
  QTest::mouseMove(box, middle);
  ASSERT_TRUE(QTest::qWaitFor([&] { return MarkedRects->count == 1; }, 5000));
  form.RedrawMainChart();
  const std::vector<int32_t> after = figurePixels();
  size_t changed = 0;
  for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  EXPECT_EQ(changed, 0u);
}


// Exit, the window's close button and a program's QUIT end the main window with every
// window it opened beside it, in both languages: kv's loop ends, and none of its windows
// stays. The bitmap font window once kept kv running alone after Exit.
TEST_F(MainWindow, EveryRoadThatEndsTheMainWindowEndsKvWithTheWindowsItOpened) {
  dir_.write("BYE.KVP",
             "MODULE BYE: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'BITMAPFONT');\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  struct Language {
    const char* configuration;
    const char* font;
    const char* communicator;
    const char* exit;
  };
  const Language languages[] = {{"KvDefault.cfg", "&Bitmap font...", "&Communicator...", "E&xit"},
                                {"KvDefaultBG.cfg", "Растерен &шрифт...", "Ко&муникатор...", "&Изход"}};
  enum Road { kExitItem, kCloseButton, kProgramQuit };
  for (const Language& language : languages) {
    for (const Road road : {kExitItem, kCloseButton, kProgramQuit}) {
      SCOPED_TRACE(std::string(language.configuration) + " road " + std::to_string(road));
      ClearStartGlobals();
      ClearAllErrors();
      ProgramClosing = 0;
      CommandLineArguments = {dir_.file(language.configuration)};
      if (road == kProgramQuit) CommandLineArguments.insert(CommandLineArguments.end(), {"/PROG", dir_.file("BYE")});
      TForm1 form;
      form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
      if (road != kProgramQuit) {
        for (const char* item : {language.font, language.communicator}) {
          QAction* a = FindAction(form.menuBar(), QString::fromUtf8(item));
          ASSERT_NE(a, nullptr) << item;
          a->trigger();
        }
      }
      ASSERT_TRUE(QTest::qWaitFor(
          [] {
            for (QWidget* w : QApplication::topLevelWidgets())
              if (qobject_cast<TBFontForm*>(w) && w->isVisible()) return true;
            return false;
          },
          10000))
          << "the bitmap font window";
      QTimer::singleShot(0, &form, [&form, &language, road] {
        if (road == kExitItem) FindAction(form.menuBar(), QString::fromUtf8(language.exit))->trigger();
        if (road == kCloseButton) form.close();
      });
      // Only a loop that would never end meets this.
      QTimer stuck;
      stuck.setSingleShot(true);
      QObject::connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(99); });
      stuck.start(15000);
      EXPECT_EQ(QApplication::exec(), 0) << "kv's loop ended by itself";
      stuck.stop();
      EXPECT_FALSE(form.isVisible());
      for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << "left open: " << w->metaObject()->className() << " "
                                     << platform::FromQString(w->windowTitle());
      // A window the test sees still open is closed here, not left to the next road.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &form) w->close();
    }
  }
}

// A program's import that leaves out a record (a picture of a kind this program does not
// know) says so in an error list; the chart the window paints while the list is shown,
// with the note still waiting, is the whole chart with its fills, texts and the objects'
// titles, as Redraw paints it. It was outlines on black until Redraw.
TEST_F(MainWindow, AChartPaintedWhileAnImportsNoteWaitsIsTheWholeChart) {
  std::filesystem::remove(dir_.file("KvScene.kvo"));
  {
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    for (const int32_t kind : {kPictureStill, 7}) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      BMFast image;
      InitBMFast(image, 8, 8, 4);
      for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) SetBMFastPixel(image, x, y, 0xFF0000);
      MakeStillPicture(*o->Picture, image, -1, 0, 0);
      o->Picture->Title.Text = "sign";
      o->Picture->Kind = kind;
      InsertKvObject(set, set.Count + 1, std::move(o));
    }
    TKvStream s;
    InitKvStream(s, 100000);
    WriteKvObjSet(set, s);
    SaveKvStreamFile(s, dir_.file("ODD.KVO"));
  }
  dir_.write("ODD.KVP",
             "MODULE ODD: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, ODD.KVO)');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("ODD")};
  TForm1 form;
  QImage painted;
  std::vector<std::string> shown;
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) shown.push_back(l);
    // The list is modal: the window goes on with its frames while it is up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested && !MainRedrawFlag; }, 5000));
    painted = form.ChartBox()->grab().toImage();
    ShotOf(form, "import-note-shown");
  };
  form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.isNull() && !ProgramRunning; }, 20000));
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.front().find("ODD.KVO: object 2 left out"), std::string::npos) << shown.front();
  FindAction(form.menuBar(), "&Redraw")->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !form.redrawRequested && !MainRedrawFlag; }, 5000));
  const QImage redrawn = form.ChartBox()->grab().toImage();
  ShotOf(form, "import-note-redrawn");
  ASSERT_EQ(painted.size(), redrawn.size());
  int differ = 0;
  for (int y = 0; y < painted.height(); ++y)
    for (int x = 0; x < painted.width(); ++x) differ += painted.pixel(x, y) != redrawn.pixel(x, y);
  EXPECT_EQ(differ, 0) << "pixels the waiting note changed";
  form.close();
}
}  // namespace
}  // namespace kvtest
