// The chart view: hit tests over the main set, the selection frame and its transforms,
// saving and restoring the view.
#include "kv/chart/view/ChartView.h"

#include <gtest/gtest.h>

#include "kv/graphics/PlotPaths.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Adds a set of seven squares and a direct way to fill the selection. The tests work on the global
// edit state, so anything that depends on the selection, such as the frame or the handles, has to
// be brought up to date after Select and before it is read.
class ChartView : public kvtest::ChartFixture {
 protected:
  // Seven squares; 3 and 7 overlap around (25, 20), the others lie apart.
  void SevenObjects() {
    for (int32_t i = 1; i <= 7; ++i) {
      if (i == 3)
        Add(Figure({Square(20, 15, 30, 25)}));
      else if (i == 7)
        Add(Figure({Square(22, 12, 34, 28)}));
      else
        Add(Figure({Square(i * 2, 2, i * 2 + 1, 3)}));
    }
  }
  // Writes the positions into the selection array and does nothing more. Tests that read the frame
  // call UpdateSelectionFrame afterwards.
  void Select(std::initializer_list<int32_t> positions) {
    ClearIArray(*ChartEdit.selection);
    for (int32_t p : positions) PushIArray(*ChartEdit.selection, p);
  }
};

TEST_F(ChartView, TheLowestPositionWinsOnOutlinesAndTheTopmostInside) {
  SevenObjects();
  // The point lies on the bottom edge of square 3 (y = 25) and on the left edge of square 7 (x =
  // 22). In mode 1 the lower position is returned.
  EXPECT_EQ(HitTestChartObject(22, 25, 1), 3);  // on both outlines
  // Mode 5 tests the inside. Both squares contain (25, 20), and the one drawn last, with the
  // higher position, is returned.
  EXPECT_EQ(HitTestChartObject(25, 20, 5), 7);
  EXPECT_EQ(HitTestChartObject(21, 20, 5), 3);
  EXPECT_EQ(HitTestChartObject(38, 1, 5), 0);
  // The point is inside both squares but on neither outline, so mode 1 finds nothing.
  EXPECT_EQ(HitTestChartObject(26, 20, 1), 0);
}

TEST_F(ChartView, TheCurrentObjectIsTriedFirstInEveryMode) {
  SevenObjects();
  ChartEdit.currentObject = 7;
  // The same point gave 3 without a current object. Being current puts 7 ahead of the usual order.
  EXPECT_EQ(HitTestChartObject(22, 25, 1), 7);
  EXPECT_EQ(HitTestChartObject(22, 25, 2), 7);  // its corner (22, 28) is near
  EXPECT_EQ(HitTestChartObject(25, 20, 5), 7);
  ChartEdit.currentObject = 99;  // out of range: ignored
  EXPECT_EQ(HitTestChartObject(25, 20, 5), 7);
}

TEST_F(ChartView, HitsOfAKindGiveTheKindObject) {
  SevenObjects();
  int32_t position;
  EXPECT_EQ(HitTestPoly(25, 20, 5, position), Set().at(7).poly.get());
  EXPECT_EQ(position, 7);
  EXPECT_EQ(HitTestChartObjectKind(25, 20, 5, position, kKindGroup), nullptr);
  // The kind is checked only after the hit test, so the position still names the figure that was
  // hit although the returned pointer is null.
  EXPECT_EQ(position, 7);
}

TEST_F(ChartView, AFlatSelectionGetsAFrameSixTolerancesTall) {
  Add(Figure({{{5, 10}, {30, 10}}}));
  Select({1});
  UpdateSelectionFrame();
  const int32_t t = HandleTolerance();
  // The line is one pixel high, too low to hold handles, so the frame is made 6 * t + 1 high. Its
  // width counts both ends, 30 - 5 + 1 = 26, and is left alone.
  EXPECT_EQ(SelectionFrame.screenFrame.height, 6 * t + 1);
  EXPECT_EQ(SelectionFrame.screenFrame.width, 26);
  // A handle is centred on the edge it belongs to: this one sits on the right edge at x = 30 and
  // begins one tolerance to the left of it.
  EXPECT_EQ((*HandleRects)[5].x1, 30 - t);
}

TEST_F(ChartView, TheFrameIsWidenedButNeverNarrowed) {
  const int32_t t = HandleTolerance();
  for (int32_t width = 1; width <= 6 * t + 6; ++width) {
    // Clearing the set on each pass keeps the new square at position 1, which is the position
    // selected below.
    ObjSetClear(Set());
    Add(Figure({Square(2, 2, 2 + width - 1, 20)}));
    Select({1});
    UpdateSelectionFrame();
    EXPECT_GE(SelectionFrame.screenFrame.width, width) << width;
    EXPECT_GE(SelectionFrame.screenFrame.width, std::min(width, 6 * t + 1)) << width;
  }
}

TEST_F(ChartView, ScalingByAnEdgeHandleScalesOneAxisCappedAt100) {
  Add(Figure({Square(10, 10, 19, 19)}));
  Select({1});
  IRectObj from, to, huge;
  InitIRect(from, 10, 10, 19, 19);
  InitIRect(to, 10, 10, 39, 19);
  ScaleSelection(from, to, 4, false);
  // The frame grows from 10 to 30 pixels in width, a factor of 3. The left edge stays at 10 and
  // the right edge moves from 9 to 27 units away, which gives 37. The height is not touched by
  // this handle.
  EXPECT_EQ(Set().at(1).poly->bounds.x2, 37);
  EXPECT_EQ(Set().at(1).poly->bounds.y2, 19);
  EXPECT_EQ(SelectionFrame.lastScaledHandle, 4);
  ObjSetClear(Set());
  Add(Figure({Square(10, 10, 19, 19)}));
  InitIRect(huge, 10, 10, 10 + 2000 - 1, 19);
  ScaleSelection(from, huge, 4, false);
  // The frames ask for a factor of 200, which is cut to 100, so the right edge lands at 10 + 900 =
  // 910.
  EXPECT_EQ(Set().at(1).poly->bounds.x2, 10 + 9 * 100);
}

TEST_F(ChartView, CornerHandlesScaleBothAxesByTheWidthRatio) {
  Add(Figure({Square(10, 10, 19, 19)}));
  Select({1});
  IRectObj from, to;
  InitIRect(from, 10, 10, 19, 19);
  InitIRect(to, 0, 0, 19, 25);
  ScaleSelection(from, to, 1, false);  // fixed at the bottom-right corner
  // The widths give 20 / 10 = 2, and that factor is used for both axes although the heights would
  // give 2.6. From the fixed corner at 19 the opposite one goes to 19 - 9 * 2 = 1.
  EXPECT_EQ(Set().at(1).poly->bounds.x1, 1);
  EXPECT_EQ(Set().at(1).poly->bounds.y1, 1);
  EXPECT_EQ(Set().at(1).poly->bounds.x2, 19);
}

TEST_F(ChartView, DuplicatingSelectsExactlyTheClones) {
  SevenObjects();
  Select({2, 5});
  ChartEdit.currentObject = 3;
  DuplicateSelection();
  EXPECT_EQ(Set().count, 9);
  ASSERT_EQ(ChartEdit.selection->count, 2);
  // Clones are appended in selection order, so 2 and 5 become 8 and 9 and the selection moves over
  // to them.
  EXPECT_EQ(ChartEdit.selection->values[1], 8);
  EXPECT_EQ(ChartEdit.selection->values[2], 9);
  EXPECT_EQ(ChartEdit.currentObject, 3);
  EXPECT_TRUE(IsSamePoly(*Set().at(8).poly, Set().at(2).poly.get()));
  Select({4});
  DuplicateSelection();
  // With a single object duplicated the clone also becomes the current object, whereas duplicating
  // two left the current object at 3. The set held nine objects before, so the clone is at 10.
  EXPECT_EQ(ChartEdit.currentObject, 10);
  EXPECT_EQ(ChartEdit.currentFigure, Set().at(10).poly.get());
}

TEST_F(ChartView, DeletingTheSelectionLeavesTheOthers) {
  for (int32_t i = 0; i < 6; ++i) Add(Figure({Square(i, 0, i + 1, 1)}));
  // The positions are selected in falling order on purpose. Each removal shifts the objects behind
  // it, and the result must not depend on the order of the selection.
  Select({5, 2});
  DeleteSelectedObjects();
  EXPECT_EQ(Set().count, 4);
  EXPECT_EQ(ChartEdit.selection->count, 0);
  // With 2 and 5 gone, the objects named c1, c3, c4 and c6 remain, so c3 moves up to position 2
  // and c6 to position 4.
  EXPECT_EQ(GetObjAttrName(Set().at(2).attr), "c3");
  EXPECT_EQ(GetObjAttrName(Set().at(4).attr), "c6");
}

TEST_F(ChartView, MovingTheSelectionTakesThePivotAlong) {
  Add(Figure({Square(10, 10, 20, 20)}));
  Select({1});
  UpdateSelectionFrame();
  CentrePivot();
  // Copied by value before the move, because MoveSelection changes the pivot in place.
  const IPoint pivot = SelectionFrame.pivot;
  MoveSelection(3, 4);
  EXPECT_EQ(SelectionFrame.pivot, (IPoint{pivot.x + 3, pivot.y + 4}));
  EXPECT_EQ(Set().at(1).poly->bounds.x1, 13);
}

TEST_F(ChartView, SavingAndRestoringTheViewBringsBackZoomOriginAndSet) {
  ChartViewState state;
  SaveChartView(state);
  ObjSetType other;
  ObjSetInit(other, 10);
  // The main set now points at a local object. The restore has to switch it back to the owned set,
  // or the pointer would dangle once this test returns.
  ChartEdit.mainSet = &other;
  ViewZoom = 0.25;
  ViewOrigin = {1000, 1000};
  SetChartViewRect(ScreenViewRect);
  RestoreChartView(state);
  EXPECT_EQ(ViewZoom, 1);
  EXPECT_EQ(ViewOrigin, ScreenCentre);
  EXPECT_EQ(ChartEdit.mainSet, ChartEdit.ownedMainSet.get());
  ASSERT_NE(PlotContext.bitmap, nullptr);
  EXPECT_EQ(PlotContext.bitmap->width, 40);
}

TEST_F(ChartView, HandlesAreDrawnInScaleAndRotateModes) {
  Add(Figure({Square(10, 10, 20, 20)}));
  Select({1});
  UpdateSelectionFrame();
  SetPlotTarget(0);
  // Counts the pixels that are not zero, which serves as a measure of how much the handles cover.
  auto lit = [this] {
    int32_t n = 0;
    for (int32_t y = 0; y < canvasBitmap.height; ++y)
      for (int32_t x = 0; x < canvasBitmap.width; ++x) n += GetBMFastPixel(canvasBitmap, x, y) != 0;
    return n;
  };
  const IRectObj& corner = (*HandleRects)[1];
  DrawSelectionHandles();
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, corner.x1 + 1, corner.y1 + 1), SelectionHandleColor);
  const int32_t squares = lit();
  DrawSelectionHandles();  // XOR: drawn twice, gone
  EXPECT_EQ(lit(), 0);
  HandleMode = 1;
  DrawSelectionHandles();
  EXPECT_GT(lit(), 0);
  // The other handle mode draws smaller shapes into the same places, so it lights fewer pixels
  // than the full squares did.
  EXPECT_LT(lit(), squares);
  // The mode is a global, so it is set back for the tests that follow.
  HandleMode = 2;
}

}  // namespace
