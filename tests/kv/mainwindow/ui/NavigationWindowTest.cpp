// Navigation mode in the real window: a "/PROG" program puts a movie object under the
// keyboard, the arrow keys sent to the window steer it, the view follows it and its
// frame follows the heading.
#include <gtest/gtest.h>

#include <filesystem>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/PixColl.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ObjectCommands.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class NavigationWindow : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    // The steered ship is the scene's only object, not one beside the sample's.
    std::filesystem::remove(dir_.file("KvScene.kvo"));
    TForm1::endProcess = [](int) {};
  }
  void TearDown() override {
    NavRequest = 0;
    NavIdent.clear();
    NavigationMode = 0;
    NavigationState = {};
    NavigationTimerInterval = kTimerIntervalMs;
    ShippedFolderTest::TearDown();
  }
  // A scene with one movie object per ident, each of eight 32 x 32 frames (45 degrees of
  // heading each).
  void WriteShip(const std::vector<std::string>& idents = {""}) {
    PixCollObj c;
    InitPicCollection(c, 32, 32, 4);
    AttachPicCollectionView(c);
    for (int32_t k = 0; k < 8; ++k) {
      InsertPicCollectionFrame(c, k);
      SelectPicCollectionFrame(c, k + 1);
      FillBMFastRect(*c.frameView, 0, 0, 31, 31, 0x2040FF);
      FillBMFastRect(*c.frameView, 12, 0, 19, 8, 0xFFFFFF);
    }
    SavePicCollection(c, dir_.file("SHIP.VPE"));
    TKvObjSet set;
    InitKvObjSet(set, kMainSetCapacity);
    for (const std::string& ident : idents) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      o->Ident = ident;
      ASSERT_TRUE(MakeMoviePicture(*o->Picture, dir_.file("SHIP.VPE"), 0, 0, 0, 0, 0));
      InsertKvObject(set, set.Count + 1, std::move(o));
    }
    TKvStream s;
    InitKvStream(s, 1000000);
    WriteKvObjSet(set, s);
    SaveKvStreamFile(s, dir_.file("SHIP.KVO"));
    DoneKvObjSet(set);
  }
};

TEST_F(NavigationWindow, ArrowKeysSteerTheObjectAndTheViewFollowsIt) {
  WriteShip();
  dir_.write("STEER.KVP",
             "MODULE STEER: TEXT;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SHIP.KVO)');\r\n"
             "  OBJECT(1, 1000, '');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("STEER")};
  TForm1 form;
  form.show();
  ASSERT_TRUE(testsupport::WaitFor([] { return NavigationMode == 1; })) << CurrentError.text;
  TKvObject* o = NavigatedObject();
  ASSERT_NE(o, nullptr);
  auto* timer = form.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(testsupport::WaitFor([&] { return timer->interval() == kNavigationTimerIntervalMs; }));
  const IPoint start = ViewOrigin;
  EXPECT_EQ(o->X, start.x);
  EXPECT_EQ(o->Picture->Movie->CurrentFrame, 3) << "heading 90 of eight frames";

  // Up: it flies up the screen and the view keeps it in the middle.
  QTest::keyClick(&form, Qt::Key_Up);
  ASSERT_TRUE(testsupport::WaitFor([&] { return ViewOrigin.y <= start.y - 30000; }));
  EXPECT_EQ(ViewOrigin.x, start.x);
  EXPECT_EQ(o->X, ViewOrigin.x);
  EXPECT_EQ(o->Y, ViewOrigin.y);
  ASSERT_NE(o->Smoke, nullptr);
  EXPECT_GT(o->Smoke->Pos.y, o->Y) << "the smoke's emitter trails behind";
  EXPECT_NEAR(o->Smoke->Pos.x, o->X, 1e-6);

  // Left turns it by one frame; it heads up and left now.
  QTest::keyClick(&form, Qt::Key_Left);
  EXPECT_EQ(o->Angle, 135);
  EXPECT_EQ(o->Picture->Movie->CurrentFrame, 4);
  const IPoint turned = ViewOrigin;
  ASSERT_TRUE(testsupport::WaitFor([&] { return ViewOrigin.x <= turned.x - 20000; }));
  EXPECT_LT(ViewOrigin.y, turned.y);

  // Down takes the speed back to 0: it stays where it is.
  QTest::keyClick(&form, Qt::Key_Down);
  EXPECT_EQ(std::hypot(o->Velocity.x, o->Velocity.y), 0);
  EXPECT_EQ(o->X, ViewOrigin.x);

  // Steering leaves the window to its commands: it still closes.
  ASSERT_TRUE(QueueButtonCommand("QUIT", 1, 1));
  EXPECT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
}

// The configuration names the object to navigate: it is looked up once the scene is
// loaded, at start-up and again whenever a configuration is opened; a configuration
// without the word, or with a name no object bears, leaves navigation off.
TEST_F(NavigationWindow, TheConfigurationNamesTheObjectToNavigate) {
  WriteShip({"", ""});
  dir_.write("KvDefault.cfg", "OBJECTS SHIP\r\nSTARTOBJ 2\r\n");
  dir_.write("PLAIN.CFG", "OBJECTS SHIP\r\n");
  dir_.write("NAMED.CFG", "OBJECTS SHIP\r\nSTARTOBJ nobody\r\n");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  ASSERT_EQ(ObjectSet->Count, 2);
  EXPECT_EQ(NavigationMode, 1);
  EXPECT_EQ(NavigatedObject(), ObjectSet->At(2));
  EXPECT_EQ(ObjectSet->At(2)->SKind, 6);
  auto* timer = form.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(testsupport::WaitFor([&] { return timer->interval() == kNavigationTimerIntervalMs; }));

  struct Case {
    const char* file;
    uint8_t mode;
  } cases[] = {{"PLAIN.CFG", 0}, {"NAMED.CFG", 0}, {"KvDefault.cfg", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ExecCommandText(std::string("BASE '") + c.file + "'");
    ASSERT_NE(ObjectSet, nullptr);
    ASSERT_EQ(ObjectSet->Count, 2);
    EXPECT_EQ(NavigationMode, c.mode);
    EXPECT_EQ(NavigatedObject(), c.mode ? ObjectSet->At(2) : nullptr);
  }
  EXPECT_FALSE(HasPendingError()) << CurrentError.text;
  form.close();
}

// A button held on the chart pauses the animation, but not in navigation mode: there the
// scene goes on while the button is down. Time stands still but as the test moves it on,
// so the frames are counted exactly rather than guessed from the time that went by.
TEST_F(NavigationWindow, AHeldButtonPausesTheAnimationOnlyOutsideNavigation) {
  WriteShip();
  // A still object; made to step on every frame below, its age counts the frames.
  WriteStillSquareScene(dir_.file("STILL.KVO"), 8, 0);
  dir_.write("KvDefault.cfg", "OBJECTS SHIP\r\nSTARTOBJ 1\r\n");
  dir_.write("PLAIN.CFG", "OBJECTS SHIP\r\n");
  struct StoppedTime {
    StoppedTime() { platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 50))); }
    ~StoppedTime() { platform::ResetClock(); }
  } stopped;
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  auto* timer = form.findChild<QTimer*>("Timer1");
  ASSERT_NE(timer, nullptr);
  // Moves time on by more than a frame's interval, `turns` times, each time until the
  // window's clock has ticked thrice, by which a pass has seen the new time: one frame
  // at most is due at each turn. The frames the object stepped meanwhile.
  const auto framesOver = [&](const TKvObject& o, int turns) -> int {
    const double before = o.Age;
    for (int k = 0; k < turns; ++k) {
      platform::AdvanceClock(std::chrono::milliseconds(static_cast<int>(kFrameIntervalMs) + 1));
      QSignalSpy ticks(timer, &QTimer::timeout);
      if (!testsupport::WaitFor([&] { return ticks.count() >= 3; })) return -1;
    }
    return static_cast<int>(o.Age - before);
  };
  QWidget* box = form.ChartBox();
  const QPoint corner(3, 3);
  struct Case {
    const char* config;
    bool frames;
  } cases[] = {{"KvDefault.cfg", true}, {"PLAIN.CFG", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    ExecCommandText(std::string("BASE '") + c.config + "'");
    ASSERT_EQ(NavigationMode, c.frames ? 1 : 0);
    ASSERT_NE(ObjectSet, nullptr);
    // The scene is saved on the way to the next configuration, the still object with it.
    if (ObjectSet->Count == 1) {
      GlobalCommand import;
      import.number = 6;
      import.text = "'IMPORT','STILL.KVO'";
      ExecGlobalCommand(import);
    }
    ASSERT_EQ(ObjectSet->Count, 2);
    TKvObject* still = ObjectSet->At(2);
    SetObjectSKind(*still, 1);
    // The first frame may go to drawing the chart again.
    for (int k = 0; k < 3 && still->Age == 0; ++k) ASSERT_GE(framesOver(*still, 1), 0);
    ASSERT_GT(still->Age, 0) << "it steps while nothing is held";
    EXPECT_EQ(framesOver(*still, 2), 2) << "a frame at each frame's time";
    QTest::mousePress(box, Qt::LeftButton, {}, corner);
    ASSERT_EQ(MouseHeld, 1);
    EXPECT_EQ(framesOver(*still, 6), c.frames ? 6 : 0) << "while the button is held";
    QTest::mouseRelease(box, Qt::LeftButton, {}, corner);
    // The release may have the chart drawn again first.
    ASSERT_GE(framesOver(*still, 1), 0);
    EXPECT_EQ(framesOver(*still, 2), 2) << "it goes on after the release";
  }
  form.close();
}

}  // namespace
}  // namespace kvtest
