// GETCHARTINFO through a compiled program, with the chart query in the run machine's
// hook as the main window installs it.
#include "kv/chart/files/ChartQuery.h"

#include <gtest/gtest.h>

#include "kv/chart/files/ChartFile.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/graphics/LineFillStyle.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/language/ProgramFolderFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Gives each test a chart view of 40 by 30 pixels on a memory bitmap, on top of the program folder
// that the base fixture sets up. Tests change the chart directly through Set and Select, then read
// it back through a compiled one-line program.
class ChartQuery : public kvtest::ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    InitBMFast(bitmap_, 40, 30, 4);
    canvas_ = std::make_unique<BMFastCanvas>(bitmap_);
    IRectObj screen;
    InitIRect(screen, 0, 0, 39, 29);
    InitChartView(screen, canvas_.get());
    // The GETCHARTINFO calls of a compiled program reach the chart through this hook, so it has to
    // be in place before the first Query.
    ChartQueryHook = ChartQueryCallback;
  }
  // The view is closed while canvas_ and bitmap_ still exist, as members outlive this call. The
  // plot context and the file name are globals, so they are reset here to keep one test from
  // seeing the chart of another.
  void TearDown() override {
    FreeSearchResultStack();
    DoneChartView();
    PlotContext = PlotContextRec{};
    CurrentChartFileName.clear();
    ProgramFolderTest::TearDown();
  }
  ObjSetType& Set() { return *ChartEdit.mainSet; }
  // Positions count from 1, so the object just added sits at position count, which is also the
  // value returned.
  int32_t Add(std::vector<std::vector<IPoint>> contours, std::string_view name = "") {
    auto f = Figure(contours);
    ObjSetAddPoly(Set(), f);
    if (!name.empty()) SetObjAttrName(Set().at(Set().count).attr, name);
    return Set().count;
  }
  void Select(std::initializer_list<int32_t> positions) {
    ClearIArray(*ChartEdit.selection);
    for (int32_t p : positions) PushIArray(*ChartEdit.selection, p);
  }
  // GETCHARTINFO with the arguments as the program writes them.
  std::string Query(std::string_view args) {
    // The arguments are pasted into the source unchanged, so quotes inside them belong to the
    // program's language. Run-time failures come back as text that begins with "error:", which the
    // tests below rely on.
    return Program("Q", "MODULE Q: TEXT;\rBEGIN\rRESULT GETCHARTINFO(" + std::string(args) + ");\rEND.\r");
  }

  BMFast bitmap_;
  std::unique_ptr<BMFastCanvas> canvas_;
};

TEST_F(ChartQuery, NamesGiveThePositionsHighestFirst) {
  for (int32_t n = 1; n <= 12; ++n) {
    // Positions 2, 5 and 11 carry the whole name in different letter cases, and 7 only contains
    // it. Task 1 therefore gives 11 5 2, while task 6, which accepts a part of the name, adds the
    // 7.
    const char* name = n == 2 ? "bridge" : n == 5 ? "BRIDGE" : n == 11 ? "Bridge" : n == 7 ? "old bridge" : "x";
    Add({Square(n, 0, n + 5, 5)}, name);
  }
  EXPECT_EQ(Query("'Bridge', 1, 0, 0"), "11 5 2");
  EXPECT_EQ(Query("'bridge', 6, 0, 0"), "11 7 5 2");
  EXPECT_EQ(Query("'river', 1, 0, 0"), "");
  EXPECT_EQ(Query("'', 8, 0, 0"), "") << "no task 8";
  EXPECT_EQ(Query("'', -1, 0, 0"), "");
}

TEST_F(ChartQuery, BoundsAndCommandsOfAnObjectByPosition) {
  Add({Square(10, 20, 40, 25)});
  Set().at(1).attr.command = "URL http://example.org/";
  // The reply is left, top, width and height, with both edges counted: 40 - 10 + 1 = 31 and 25 -
  // 20 + 1 = 6.
  EXPECT_EQ(Query("'', 2, 1, 1"), "10 20 31 6");
  EXPECT_EQ(Query("'', 2, 0, 1"), "") << "A must be 1";
  EXPECT_EQ(Query("'', 2, 1, 2"), "") << "no object 2";
  EXPECT_EQ(Query("'', 7, 1, 1"), "URL http://example.org/");
  EXPECT_EQ(Query("'', 7, 1, 0"), "");
  CurrentChartFileName = "MAP.KVC";
  EXPECT_EQ(Query("'', 0, 0, 0"), "MAP.KVC");
}

TEST_F(ChartQuery, PointsOfTheOneSelectedFigure) {
  Add({Square(0, 0, 10, 10), {{100, 200}, {150, 250}}});
  Add({Square(50, 50, 60, 60)});
  // Moves the first control point away from the anchor at (150, 250), so that an answer to P1
  // cannot be confused with an answer to P3.
  GetContourNode(Set().at(1).poly->contour(2), 1)->c1 = {110, 210};
  Select({1, 2});
  EXPECT_EQ(Query("'P3', 3, 2, 1"), "") << "two selected: nothing, no error";
  Select({1});
  EXPECT_EQ(Query("'P3', 3, 2, 1"), "150 250");
  EXPECT_EQ(Query("'P1', 3, 2, 1"), "110 210");
  EXPECT_EQ(Query("'P3', 3, 2, 5"), "") << "no node 5: no error";
  // Task 5 gives the start point of the contour, here the second one, and node index 0 is accepted
  // because no node is asked for.
  EXPECT_EQ(Query("'', 5, 2, 0"), "100 200");
  // Comparing rfind(text, 0) with 0 tests only the beginning of the reply, so the rest of the
  // error message may change freely.
  EXPECT_EQ(Query("'P4', 3, 2, 1").rfind("error: invalid task", 0), 0u);
  EXPECT_EQ(Query("'P3', 3, 3, 1").rfind("error: invalid cont index", 0), 0u);
  EXPECT_EQ(Query("'', 5, 0, 0").rfind("error: invalid cont index", 0), 0u);
}

TEST_F(ChartQuery, TheGradientOfTheSelectedObject) {
  Add({Square(0, 0, 10, 10)});
  Select({1});
  SetSolidFill(*Set().at(1).poly, 0x123456);
  // A solid fill is not a gradient, so the query reports an error here and does not return an
  // empty answer.
  EXPECT_EQ(Query("'', 4, 0, 0").rfind("error: cannot find linearrec", 0), 0u);
  GradientRec g;
  g.kind = 1;
  g.color1 = 255;
  g.color2 = 65280;
  // The record holds the angle in radians and the reply gives degrees, so pi / 2 comes back as 90.
  g.angle = 3.14159265358979323846 / 2;
  SetChartObjectGradient(Set().at(1), g);
  EXPECT_EQ(Query("'', 4, 0, 0"), "255 65280 90");
}

}  // namespace
