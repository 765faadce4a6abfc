// What a program leaves on the main chart, whichever road started it ("/PROG", a menu
// item or a button of a configuration, File > Run a program): the chart it drew is
// painted while it waits and when it ends, and a scene it set moving goes on moving.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/graphics/BMFast.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/ChartBox.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Clock.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/kv/mainwindow/CountColour.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// Kv's colour numbers (blue-green-red), as the programs write them and the chart box holds them.
constexpr int32_t kHouseRed = 255, kDoorBlue = 0xFF0000;

class ProgramEnd : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    CollectShownLines(lines_);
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

// Whether the chart box's picture held a colour while a program ran, looked at each turn
// of the event loop (the program's waits turn it).
class ShownWhileRunning {
 public:
  ShownWhileRunning(TChartBox* box, int32_t colour) {
    QObject::connect(&look_, &QTimer::timeout, [this, box, colour] {
      if (ProgramRunning && !seen && CountColour(box->Frame(), colour) > 0) seen = true;
    });
    look_.start(0);
  }
  bool seen = false;

 private:
  QTimer look_;
};

// A red house, a wait, then a blue door: both must be seen, the house while the program
// waits and the door once it has ended.
constexpr const char* kHouse =
    "MODULE HOUSE: TEXT;\r\n"
    "BEGIN\r\n"
    "  CHART('CLEARCHART', '', 0, 0, 0, 0);\r\n"
    "  CHART('NEWRECT', 'house', -100000, -80000, 200000, 140000);\r\n"
    "  CHART('COLORFILL', 'house', 255, 0, 0, 0);\r\n"
    "  WAIT(1, 1000);\r\n"
    "  CHART('NEWRECT', 'door', -20000, 0, 40000, 60000);\r\n"
    "  CHART('COLORFILL', 'door', 16711680, 0, 0, 0);\r\n"
    "  RESULT 'done';\r\n"
    "END.\r\n";

TEST_F(ProgramEnd, AChartAProgramDrawsIsPaintedWhileItWaitsAndWhenItEndsOnEveryRoad) {
  dir_.write("HOUSE.KVP", kHouse);
  WriteConfiguration("HOUSE.KVP");
  struct Road {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(TForm1&)> start;
  };
  const Road roads[] = {
      {"/PROG", {"/PROG", dir_.file("HOUSE")}, nullptr},
      {"a menu item", {dir_.file("MYAPP.CFG")},
       [](TForm1& form) {
         QAction* go = ActionNamed(form.menuBar(), "&Go");
         ASSERT_NE(go, nullptr);
         go->trigger();
       }},
      {"a button", {dir_.file("MYAPP.CFG")},
       [](TForm1& form) {
         auto* go = form.findChild<QPushButton*>("b1");
         ASSERT_NE(go, nullptr);
         QTest::mouseClick(go, Qt::LeftButton);
       }},
      {"File > Run a program (F5)", {},
       [this](TForm1& form) {
         const std::string file = dir_.file("HOUSE.KVP");
         // The program's name in the dialog, then Enter.
         WhenModal<QDialog>(&form, [file](QDialog& d) {
           ASSERT_NE(qobject_cast<QFileDialog*>(&d), nullptr);
           auto* name = d.findChild<QLineEdit*>("fileNameEdit");
           ASSERT_NE(name, nullptr);
           name->setText(QString::fromStdString(file));
           QTest::keyClick(name, Qt::Key_Return);
         });
         QTest::keyClick(&form, Qt::Key_F5);
       }},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    lines_.clear();
    ClearStartGlobals();
    ProgramClosing = 0;
    CommandLineArguments = road.arguments;
    TForm1 form;
    ShownWhileRunning house(form.ChartBox(), kHouseRed);
    form.show();
    if (road.start) {
      ASSERT_TRUE(testsupport::WaitFor([&] { return DrawEnabled && !form.redrawRequested && !MainRedrawFlag; }));
      road.start(form);
    }
    ASSERT_TRUE(testsupport::WaitFor([&] { return CountColour(form.ChartBox()->Frame(), kDoorBlue) > 0; }))
        << "the door is painted once the program has ended";
    EXPECT_GT(CountColour(form.ChartBox()->Frame(), kHouseRed), 0);
    EXPECT_TRUE(house.seen) << "the house is painted while the program waits";
    EXPECT_TRUE(lines_.empty()) << lines_.front();
    form.close();
  }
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
      ASSERT_TRUE(TurnTheLoopUntil([&] { return form.isVisible() && DrawEnabled; }, testsupport::kWaitMs));
      QAction* go = ActionNamed(form.menuBar(), "&Go");
      ASSERT_NE(go, nullptr);
      QTimer::singleShot(0, go, &QAction::trigger);
    }
    ASSERT_TRUE(TurnTheLoopUntil([&] { return !lines_.empty() && !ProgramRunning; }, testsupport::kWaitMs));
    std::istringstream sailed(lines_[0]);
    int32_t x = 0;
    sailed >> x;
    EXPECT_GT(x, 300 * 20) << "it moved while the program waited: " << lines_[0];
    ASSERT_EQ(ObjectSet->Count, 1);
    EXPECT_TRUE(TurnTheLoopUntil([&] { return ObjectSet->At(1)->X >= x + 300 * 5; }, testsupport::kWaitMs))
        << "it stands at " << ObjectSet->At(1)->X << " after the program left it at " << x;
    form.close();
  }
}

}  // namespace
}  // namespace kvtest
