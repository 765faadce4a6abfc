// What a program leaves on the main chart, whichever road started it ("/PROG" or a menu
// item of a configuration): a scene it set moving goes on moving.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Clock.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"

namespace kvtest {
namespace {

using namespace kv;

class ProgramEnd : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    ErrorWindowHook = [this](const ErrorWindowContent& c) {
      if (c.memoLines.empty()) lines_.push_back(c.label1);
      for (const auto& l : c.memoLines) lines_.push_back(l);
    };
    // The sample's chart and scene would be drawn too.
    for (const char* f : {"KvScene.kvo", "KvSceneBG.kvo", "KvMap.kvc", "KvMapBG.kvc"})
      std::filesystem::remove(dir_.file(f));
  }
  // A configuration of the user's own whose menu item and button run `program`.
  void WriteConfiguration(const std::string& program) {
    dir_.write("MYAPP.MNU", "MENU &Mine (1)\r\nMENU &Go (0,1) PROGRAM '" + program + "', ''\r\nMENU (0,1)\r\n");
    dir_.write("MYAPP.CFG", "CAPTION Mine\r\nMAINMENU MYAPP.MNU\r\nBUTTONS\r\nGo;;PROGRAM '" + program +
                                "', '';Run it\r\nENDBLOCK\r\n");
  }
  std::vector<std::string> lines_;
};

// Turns of the window's own loop, which blocks when its queue is empty (a test's wait that
// never blocks would hide what that loop does), until `done` or the deadline.
bool TurnTheLoopUntil(const std::function<bool()>& done, int deadlineMs) {
  const QDeadlineTimer deadline(deadlineMs);
  // A program run inside the loop may see `done` for a moment and end the loop early.
  while (!done() && !deadline.hasExpired()) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (done()) loop.quit();
    });
    // A look now and then: the turns in between are what move the test's time.
    look.start(10);
    QTimer::singleShot(std::max<qint64>(deadline.remainingTime(), 0), &loop, &QEventLoop::quit);
    loop.exec();
  }
  return done();
}

// The test's time while it lives: it stands still but for 2 ms at each turn of the event
// loop. Frames come as the loop turns, however fast the machine is, and passes that come
// back to back, a turn apart, see too little time go by for a frame.
class TurningTime {
 public:
  TurningTime() {
    platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 50)));
    QObject::connect(&turn_, &QTimer::timeout, [] { platform::AdvanceClock(std::chrono::milliseconds(2)); });
    turn_.start(0);
  }
  ~TurningTime() { platform::ResetClock(); }

 private:
  QTimer turn_;
};

QAction* ActionNamed(QMenuBar* bar, const QString& text) {
  for (QAction* a : bar->findChildren<QAction*>())
    if (a->text() == text) return a;
  return nullptr;
}

// A ship set moving by a program that waited goes on moving once the program has ended.
TEST_F(ProgramEnd, AShipAProgramSetMovingGoesOnMovingAfterItsWaitsAndItsEnd) {
  WriteStillSquareScene(dir_.file("SHIP.KVO"), 8, 0x00FF00);
  dir_.write("SAIL.KVP",
             "MODULE SAIL: TEXT;\r\n"
             "VAR N, I: NUMBER;\r\n"
             "BEGIN\r\n"
             "  GLOBAL(1, 'SCENE(IMPORT, SHIP.KVO)');\r\n"
             "  N := STTOR(GETOBJECT(0, '', 100));\r\n"
             "  OBJECT(N, 2, '300 0');\r\n"
             "  OBJECT(N, 3, '1');\r\n"
             "  I := 0;\r\n"
             "  WHILE I < 10 DO BEGIN\r\n"
             "    WAIT(1, 100);\r\n"
             "    I := I + 1;\r\n"
             "  END;\r\n"
             "  SHOWMSG('sailed', GETOBJECT(N, '', 3));\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  WriteConfiguration("SAIL.KVP");
  const std::pair<const char*, std::vector<std::string>> roads[] = {{"/PROG", {"/PROG", dir_.file("SAIL")}},
                                                                    {"a menu item", {dir_.file("MYAPP.CFG")}}};
  for (const auto& [road, arguments] : roads) {
    SCOPED_TRACE(road);
    lines_.clear();
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = arguments;
    TurningTime time;
    TForm1 form;
    form.show();
    if (road == std::string("a menu item")) {
      ASSERT_TRUE(TurnTheLoopUntil([&] { return form.isVisible() && DrawEnabled; }, 5000));
      QAction* go = ActionNamed(form.menuBar(), "&Go");
      ASSERT_NE(go, nullptr);
      QTimer::singleShot(0, go, &QAction::trigger);
    }
    ASSERT_TRUE(TurnTheLoopUntil([&] { return !lines_.empty() && !ProgramRunning; }, 30000));
    std::istringstream sailed(lines_[0]);
    int32_t x = 0;
    sailed >> x;
    EXPECT_GT(x, 300 * 20) << "it moved while the program waited: " << lines_[0];
    ASSERT_EQ(ObjectSet->Count, 1);
    EXPECT_TRUE(TurnTheLoopUntil([&] { return ObjectSet->At(1)->X >= x + 300 * 5; }, 5000))
        << "it stands at " << ObjectSet->At(1)->X << " after the program left it at " << x;
    form.close();
  }
}

}  // namespace
}  // namespace kvtest
