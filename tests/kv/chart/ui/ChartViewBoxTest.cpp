// The chart view box: rendering into its image and picking by clicks.
#include "kv/chart/ui/ChartViewBox.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;

namespace {

// Draws two filled squares through the view box and checks the pixels of its image, then clicks on
// it and checks the signal and the selection. The fixture sets the global view mapping and the
// chart's main set before Redraw, since the tests read the image without redrawing it.
class Box : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    box = std::make_unique<TChartViewBox>();
    box->resize(80, 60);
    // With this zoom and origin a chart coordinate is also the box pixel: the square from 10 to 30
    // is sampled at (20, 20).
    ViewZoom = 1;
    ViewOrigin = ScreenCentre;
    SetChartViewRect(ScreenViewRect);
    auto a = kvtest::Figure({kvtest::Square(10, 10, 30, 30)});
    SetSolidFill(*a, 0x0000FF);
    ObjSetAddPoly(*ChartEdit.mainSet, a);
    auto b = kvtest::Figure({kvtest::Square(40, 10, 70, 50)});
    SetSolidFill(*b, 0x00FF00);
    ObjSetAddPoly(*ChartEdit.mainSet, b);
    box->Redraw();
  }
  void TearDown() override {
    box.reset();
    PlotContext = PlotContextRec{};
  }
  QRgb At(int x, int y) { return box->Image().pixel(x, y) & 0xFFFFFF; }

  std::unique_ptr<TChartViewBox> box;
};

TEST_F(Box, RendersTheMainSetIntoItsImage) {
  EXPECT_EQ(At(20, 20), 0xFF0000u);  // 0x0000FF is red in the chart's byte order
  EXPECT_EQ(At(55, 30), 0x00FF00u);
  // This point lies below both squares and in the gap between x 30 and 40.
  EXPECT_EQ(At(35, 55), 0u);
}

TEST_F(Box, AClickSelectsTheObjectUnderIt) {
  QSignalSpy spy(box.get(), &TChartViewBox::objectClicked);
  QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(50, 20));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
  EXPECT_EQ(ChartEdit.currentObject, 2);
  ASSERT_EQ(ChartEdit.selection->count, 1);
  QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(35, 55));
  // A click on empty ground still emits the signal, with 0 for no object, and empties the
  // selection.
  EXPECT_EQ(spy.at(1).at(0).toInt(), 0);
  EXPECT_EQ(ChartEdit.selection->count, 0);
}

}  // namespace
