// Every change of the main window's layout leaves on the screen what a fresh paint of the
// window draws: the options' rulers, scroll bars and status bar, another configuration,
// and Redraw. The screen is the offscreen platform's backing store, which keeps whatever
// was painted last, stale pixels included.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <string>

#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/BMFast.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"
#include "tests/kv/mainwindow/ui/StillSquare.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// The shipped chart under a still scene of both configurations: a titled square, so that
// nothing moves between a paint and the look at it.
class MainWindowLayout : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    for (const char* scene : {"KvScene.kvo", "KvSceneBG.kvo"}) {
      TKvObjSet set;
      InitKvObjSet(set, kMainSetCapacity);
      auto o = MakeStillSquare(40, 0x00FF00);
      o->Picture->Title.Text = "Square";
      InsertKvObject(set, 1, std::move(o));
      SaveSceneFile(set, dir_.file(scene));
    }
  }
};

// The paints the window asked for are done: the backing store holds them.
void Settle(TForm1& form) {
  ASSERT_TRUE(testsupport::WaitFor([&] { return !form.redrawRequested; }));
  for (int i = 0; i < 4; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(testsupport::WaitFor([&] { return !form.redrawRequested; }));
  QCoreApplication::sendPostedEvents();
}

// Pixels where the screen differs from the window painted whole, now.
int StalePixels(TForm1& form, const std::string& shot) {
  const QImage screen = form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  const QImage fresh = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (screen.size() != fresh.size()) return -1;
  int stale = 0;
  for (int y = 0; y < fresh.height(); ++y)
    for (int x = 0; x < fresh.width(); ++x) stale += screen.pixel(x, y) != fresh.pixel(x, y);
  const QByteArray folder = qgetenv("KVSUITE_SHOTS");
  if (!folder.isEmpty()) {
    screen.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(shot) + "-screen.png");
    fresh.save(QString::fromUtf8(folder) + "/" + QString::fromStdString(shot) + "-fresh.png");
  }
  return stale;
}

// The main options dialog from its button, with one check box set and OK.
void SetOption(TForm1& form, const char* box, bool on) {
  WhenModal<QDialog>(&form, [box, on](QDialog& d) {
    d.findChild<QCheckBox*>(box)->setChecked(on);
    d.findChild<QPushButton*>("Button1")->click();
  });
  form.findChild<QToolButton*>("MSBOptions")->click();
}

TEST_F(MainWindowLayout, EveryOptionOfTheWindowLeavesNothingOfTheOldLayout) {
  for (const char* configuration : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(configuration);
    // Each start as a new run: the last one's close left the program closing.
    ProgramClosing = 0;
    CommandLineArguments = {configuration};
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
    Settle(form);
    ASSERT_EQ(StalePixels(form, std::string(configuration) + "-start"), 0);
    struct Road {
      const char* box;
      std::function<bool()> shown;
    };
    const Road roads[] = {
        {"CHBGridsVisible", [&] { return form.HorizontalRuler()->isVisible(); }},
        {"CHBScrollVisible", [&] { return form.HorizontalScrollBar()->isVisible(); }},
        {"CHBStatusVisible", [&] { return form.statusBar()->isVisible(); }},
    };
    for (const Road& road : roads) {
      for (const bool on : {false, true}) {
        const std::string name = std::string(configuration) + "-" + road.box + (on ? "-on" : "-off");
        SCOPED_TRACE(name);
        SetOption(form, road.box, on);
        EXPECT_EQ(road.shown(), on);
        Settle(form);
        EXPECT_EQ(StalePixels(form, name), 0);
        // The chart's own buffers follow the box, and the chart fills it to its right edge:
        // the sea there is the sea a few pixels to the left, not a black strip.
        const BMFast& frame = form.ChartBox()->Frame();
        EXPECT_EQ(frame.height, form.ChartBox()->height());
        EXPECT_GE(frame.width, form.ChartBox()->width());
        const int32_t right = form.ChartBox()->width() - 1, middle = frame.height / 2;
        EXPECT_EQ(GetBMFastPixel(frame, right, middle), GetBMFastPixel(frame, right - 6, middle));
      }
    }
    form.close();
  }
}

// Another configuration with other view flags (global command 14, as a menu item or a
// program gives it), and Redraw after it.
TEST_F(MainWindowLayout, AnotherConfigurationsLayoutAndRedrawLeaveNothingOfTheOldOne) {
  std::string cfg = dir_.read("KvDefault.cfg");
  cfg += "OPTIONS 0 0 1 0 1\r\n";
  dir_.write("BARE.CFG", cfg);
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  Settle(form);
  ExecCommandText("BASE 'BARE.CFG'");
  EXPECT_FALSE(form.HorizontalRuler()->isVisible());
  EXPECT_FALSE(form.statusBar()->isVisible());
  Settle(form);
  EXPECT_EQ(StalePixels(form, "bare"), 0);
  ExecCommandText("BASE 'KvDefault.cfg'");
  EXPECT_TRUE(form.HorizontalRuler()->isVisible());
  Settle(form);
  EXPECT_EQ(StalePixels(form, "default"), 0);
  ExecCommandText("REDRAW");
  Settle(form);
  EXPECT_EQ(StalePixels(form, "redraw"), 0);
  form.close();
}

}  // namespace
}  // namespace kvtest
