// The main window's locator: the L button shows the whole chart with the visible part
// framed, a band drawn in it zooms the main view, the back button goes back through the
// view history; and the chart query reached by a start program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <filesystem>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/files/ChartQuery.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/ui/LocatorPanel.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Paths.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/mainwindow/CountColour.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

using namespace kv;

class Locator : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    WriteChart();
    dir_.write("KvDefault.cfg", "MAINCHART Map\r\n");
  }
  // "Map.KVC": a green square of 40000 units about the origin, named "tower", in a
  // scope of 200000 units, seen at zoom 0.01.
  void WriteChart() {
    InitChartScope();
    ObjSetType set;
    ObjSetInit(set, kMaxObjSetCapacity);
    auto f = Figure({Square(-20000, -20000, 20000, 20000)});
    SetSolidFill(*f, 0x00FF00);
    ObjSetAddPoly(set, f);
    SetObjAttrName(set.at(1).attr, "tower");
    set.at(1).attr.style = 1;  // an active object keeps its command
    set.at(1).attr.command = "URL tower.htm";
    ScopeRect = {-100000, -100000, 100000, 100000};
    ViewOrigin = {0, 0};
    ViewZoom = 0.01;
    TKvStream s;
    InitKvStream(s, 100000);
    WriteChartFileHeader(s, kChartMagic);
    ObjSetWrite(set, s);
    SaveKvStreamFile(s, dir_.file("Map.KVC"));
    ScopeRect = {};
  }
  static void Drawn(TForm1& form) {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form.redrawRequested; }));
  }
  static void Band(TLocatorBox* box, QPoint from, QPoint to) {
    QTest::mousePress(box, Qt::LeftButton, {}, from);
    QTest::mouseMove(box, to);
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(box->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(box, &move);
    QTest::mouseRelease(box, Qt::LeftButton, {}, to);
  }

};

TEST_F(Locator, TheButtonShowsTheWholeChartAndABandZoomsIn) {
  TForm1 form;
  Drawn(form);
  QToolButton* button = form.LocatorButton();
  TLocatorPanel* panel = form.LocatorPanel();
  ASSERT_TRUE(button->isVisible());
  EXPECT_FALSE(panel->isVisible());
  EXPECT_DOUBLE_EQ(ViewZoom, 0.01);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->size(), QSize(200, 150));
  TLocatorBox* box = panel->MLocatorBox;
  EXPECT_EQ(box->width(), 194);
  // 200000 units across 194 pixels: the square is about 39 pixels wide.
  const int32_t green = CountColour(box->Image(), 0x00FF00);
  EXPECT_GT(green, 30 * 30);
  EXPECT_LT(green, 41 * 41);
  EXPECT_GT(CountColour(box->Image(), 0xFFFFFF), 100) << "the frame of the visible part";
  EXPECT_FALSE(panel->MSBLocBack->isEnabled());
  EXPECT_TRUE(panel->MSBLocBack->text().isEmpty());
  QImage shot = form.grab().toImage();
  EXPECT_FALSE(shot.isNull());

  // A band of 10 pixels is about 10300 units: the view of about 80000 units zooms in.
  const QPoint c(97, box->height() / 2);
  const double before = ViewZoom;
  Band(box, c - QPoint(5, 5), c + QPoint(5, 5));
  EXPECT_GT(ViewZoom, before * 6);
  EXPECT_LT(ViewZoom, before * 10);
  EXPECT_NEAR(ViewOrigin.x, 0, 1100);
  EXPECT_EQ(MainViewHistory->count, 1);
  EXPECT_TRUE(panel->MSBLocBack->isEnabled());
  EXPECT_EQ(panel->MSBLocBack->text(), "1");

  // The back button returns; the history is empty again.
  QTest::mouseClick(panel->MSBLocBack, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(ViewZoom, before);
  EXPECT_FALSE(panel->MSBLocBack->isEnabled());

  // A band a tenth as wide as the visible part or less zooms in ten times at most.
  Band(box, c, c + QPoint(2, 2));
  EXPECT_DOUBLE_EQ(ViewZoom, before * 10);
  // A band without width keeps the zoom and centres the view on it.
  const double zoomed = ViewZoom;
  Band(box, c + QPoint(30, 0), c + QPoint(30, 0));
  EXPECT_DOUBLE_EQ(ViewZoom, zoomed);
  EXPECT_GT(ViewOrigin.x, 25000);

  // The panel keeps its distance to the bottom-right corner when the window grows.
  const QPoint placed = panel->pos();
  const QSize chart = form.ChartBox()->size();
  form.resize(form.width() + 100, form.height() + 60);
  ASSERT_TRUE(testsupport::WaitFor([&] { return form.ChartBox()->size() != chart; }));
  const QSize grown = form.ChartBox()->size() - chart;
  EXPECT_EQ(panel->pos(), placed + QPoint(grown.width(), grown.height()));

  QTest::mouseClick(panel->MSBLocClose, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(panel->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  form.close();
}

// The shipped sample chart in both languages: the L button shows its island in the sea
// (the island's green, the same whichever way round red and blue are read).
class SampleLocator : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
  }
};

TEST_F(SampleLocator, TheButtonShowsTheSampleIsland) {
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  for (const char* config : {"KvDefault.cfg", "KvDefaultBG.cfg"}) {
    SCOPED_TRACE(config);
    WindowActions.openConfiguration(dir_.file(config));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form.redrawRequested; }));
    QTest::mouseClick(form.LocatorButton(), Qt::LeftButton);
    ASSERT_TRUE(form.LocatorPanel()->isVisible());
    const BMFast& overview = form.LocatorPanel()->MLocatorBox->Image();
    EXPECT_GT(CountColour(overview, 0x4C9A4C), 1000) << "the island";
    QTest::mouseClick(form.LocatorButton(), Qt::LeftButton);
  }
  form.close();
}

TEST_F(Locator, TheButtonFollowsTheStatusBarAndItsViewFlag) {
  TForm1 form;
  Drawn(form);
  QToolButton* button = form.LocatorButton();
  const int y = button->mapTo(&form, QPoint(0, 0)).y();
  const int bar = form.statusBar()->height();
  MainOptions.viewFlags[3] = 0;
  form.LayoutMainWindow();
  EXPECT_EQ(button->mapTo(&form, QPoint(0, 0)).y(), y + bar);
  MainOptions.viewFlags[4] = 0;
  form.LayoutMainWindow();
  EXPECT_FALSE(button->isVisible());
  MainOptions.viewFlags[3] = MainOptions.viewFlags[4] = 1;
  form.close();
}

TEST_F(Locator, AStartProgramQueriesTheChart) {
  dir_.write("ASK.KVP",
             "MODULE ASK: TEXT;\r\n"
             "BEGIN\r\n"
             "  SHOWMSG('q', GETCHARTINFO('TOWER', 1, 0, 0) + '|' + GETCHARTINFO('', 2, 1, 1) + '|' +\r\n"
             "    GETCHARTINFO('', 7, 1, 1));\r\n"
             "  GLOBAL(1, 'QUIT');\r\n"
             "  RESULT 'done';\r\n"
             "END.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("ASK")};
  std::vector<std::string> lines;
  ErrorWindowHook = [&](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) lines.push_back(l);
  };
  {
    TForm1 form;
    EXPECT_EQ(ChartQueryHook, &ChartQueryCallback);
    form.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !form.isVisible(); }));
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "1|-20000 -20000 40001 40001|URL tower.htm");
}

}  // namespace
}  // namespace kvtest
