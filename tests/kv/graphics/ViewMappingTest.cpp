// The view transform, unit texts, rulers, the scope line and chart-file headers.
#include "kv/graphics/ViewMapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "tests/kv/foundation/ErrorStateReset.h"

using namespace kv;

namespace {

// The view, the units, the scope and the error stacks are globals, so each test begins and ends
// with them in a known state.
class ViewMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvtest::ResetErrorState();
    CreateGlobalStacks();
    // The unit base has to be set before the labels, as they are chosen by it.
    UnitBase = 1;
    SetLengthUnitLabels();
    InitChartScope();
    ScopeRect = {};
  }
  void TearDown() override {
    kvtest::ResetErrorState();
    FreeGlobalStacks();
    InitChartScope();
  }
};

// Wraps the output parameter so that a length can be compared in one expression.
std::string Length(int32_t v) {
  std::string s;
  FormatChartLength(v, s);
  return s;
}

}  // namespace

// At the starting zoom of 0.001 one pixel covers 1000 world units. World (1000, -2000) is
// therefore 1 right of and 2 above the screen centre (400, 300), and y keeps its direction.
TEST_F(ViewMappingTest, WorldAndScreenMapBothWays) {
  SetChartViewRect({0, 0, 800, 600});
  EXPECT_EQ(ScreenCentre, (IPoint{400, 300}));
  IPoint q, p;
  MapWorldToScreen({1000, -2000}, q);
  EXPECT_EQ(q, (IPoint{401, 298}));
  MapScreenToWorld(q, p);
  EXPECT_EQ(p, (IPoint{1000, -2000}));
  // 400 pixels to each side make 400000 units; the right and bottom edges are inclusive and so end
  // one short.
  EXPECT_EQ(WorldViewRect, (TRect{-400000, -300000, 399999, 299999}));
  EXPECT_EQ(ScreenClipRect.width, 800);
  // The return value is the step in pixels, RulerStep the same step in world units.
  EXPECT_EQ(UpdateRulerStep(), 10);
  EXPECT_EQ(RulerStep, 10000);
  IRectObj w, s;
  bool small = false;
  InitIRect(w, 0, 0, 2000, 2000);
  // 2000 units are about 2 pixels on the screen. The result is enlarged to 5 x 5 and the flag
  // reports that it was.
  MapIRectToScreenMin(w, s, small);
  EXPECT_TRUE(small);
  EXPECT_EQ(s.width, 5);
  EXPECT_EQ(s.height, 5);
}

TEST_F(ViewMappingTest, LengthAndAreaTexts) {
  EXPECT_EQ(Length(0), "0");
  EXPECT_EQ(Length(99), "99mm");
  EXPECT_EQ(Length(150), "15cm");
  EXPECT_EQ(Length(12500), "12.5m");
  EXPECT_EQ(Length(900000), "900m");
  // Kilometres begin just above 900000 mm, and 0.900001 is shortened to 0.9.
  EXPECT_EQ(Length(900001), "0.9km");
  std::string a;
  FormatChartArea(a, -50);
  EXPECT_EQ(a, "-50.00000000 mm2");
  UnitBase = 1000;
  SetLengthUnitLabels();
  // A unit base of 1000 needs other labels, which take effect once SetLengthUnitLabels has run.
  EXPECT_EQ(Length(150), "15dmk");
}

TEST_F(ViewMappingTest, AnImpossibleZoomIsRaisedAndReported) {
  ViewZoom = 1e-12;
  SetChartViewRect({0, 0, 8000, 600});
  EXPECT_GT(ViewZoom, 1e-12);
  // 8000 pixels at the requested zoom would span 8 x 10^15 units. The zoom is raised until the
  // width of the view fits an int32.
  EXPECT_LE(8000 / ViewZoom, 2147483647.0);
  EXPECT_GT(ErrorTextStack->count, 0);
  ViewOrigin = {2147483000, 0};  // a far origin saturates instead of wrapping
  ViewZoom = 0.001;
  SetChartViewRect({0, 0, 800, 600});
  // The origin plus half the view, 400000, lies past INT32_MAX, so the edge stops there.
  EXPECT_EQ(WorldViewRect.Right, INT32_MAX);
}

TEST_F(ViewMappingTest, RulerTicksCarryLabelsEveryTenSteps) {
  SetChartViewRect({0, 0, 800, 600});
  auto ticks = CollectRulerTicks(false);
  ASSERT_FALSE(ticks.empty());
  int labelled = 0;
  for (const auto& t : ticks)
    if (!t.label.empty()) {
      ++labelled;
      EXPECT_EQ(t.length, 5);
    }
  EXPECT_GT(labelled, 0);
  // Off to the negative side, labels still stand on multiples of ten steps.
  ViewOrigin = {-1234567, 0};
  SetChartViewRect({0, 0, 800, 600});
  int labels = 0;
  for (const auto& t : CollectRulerTicks(false)) {
    if (t.label.empty()) continue;
    ++labels;
    // The remainder is 0 for negative multiples too, so the check holds on both sides of the
    // origin.
    EXPECT_EQ(t.position % (10 * RulerStep), 0) << t.position;
  }
  EXPECT_GT(labels, 1);
  ViewOrigin = {0, 0};
  SetChartViewRect({0, 0, 800, 600});
  ticks = CollectRulerTicks(false);
  const auto zero = std::find_if(ticks.begin(), ticks.end(), [](const RulerTick& t) { return t.position == 0; });
  ASSERT_NE(zero, ticks.end());
  EXPECT_EQ(zero->label, "0");
  // Half width 400000: a scroll unit of 10^5, steps of one ruler step (at least 1) and
  // of the half width.
  ScopeRect = {-620000000, -620000000, 620000000, 620000000};
  ViewOrigin = {250000, 0};
  SetChartViewRect({0, 0, 800, 600});
  const ScrollBarValues h = ViewScrollBarValues(false);
  EXPECT_EQ(ScrollUnit, 100000);
  EXPECT_EQ(h.smallChange, 1);
  EXPECT_EQ(h.largeChange, 4);
  EXPECT_EQ(h.position, 2);  // 2.5 to even
  EXPECT_EQ(h.minimum, -6200);
  // The inner parentheses keep the comma from splitting the macro's arguments. The step is changed
  // first, and the call must then refuse it.
  EXPECT_THROW((SmallScrollStep = 40000, ViewScrollBarValues(false)), RangeError);
  // A bar position back in world units lands on the ruler's step.
  const int32_t step = RulerStep;
  ASSERT_GT(step, 1);
  for (int32_t p : {0, 3, -7, 6200}) {
    const int32_t world = ScrollPositionToWorld(p);
    EXPECT_EQ(world % step, 0) << p;
    // Rounding to the nearest ruler step moves a position by at most half a step. The difference
    // is taken in 64 bits so that the check itself cannot overflow.
    EXPECT_LE(std::abs(int64_t{world} - int64_t{p} * ScrollUnit), step / 2) << p;
  }
}

TEST_F(ViewMappingTest, ScopeLines) {
  ScopeSettings s;
  ASSERT_TRUE(ParseScopeLine("SCOPE:-100/100/-50/50/1", s));
  EXPECT_EQ(s.left, -100);
  EXPECT_EQ(s.right, 100);
  EXPECT_EQ(s.top, -50);
  EXPECT_EQ(s.bottom, 50);
  EXPECT_EQ(s.locatorFlag, 1);
  // The line has no zoom of its own, so the limit in force is used.
  EXPECT_EQ(s.minZoom, MinZoom);
  EXPECT_FALSE(ParseScopeLine("scope:-100/100/-50/50/1", s));
  EXPECT_FALSE(ParseScopeLine("SCOPE:1e30/0/0/0/0", s));  // no int32 holds it
  ClearAllErrors();
  ScopeRect = {-5, -6, 7, 8};
  ScopeLocatorFlag = 1;
  UnitBase = 1000;
  std::string line;
  BuildScopeLine(line);
  // Changed after the line was written, so the 1000 found at the end was set by ParseScopeLine,
  // which puts the unit base into the global and not into the settings.
  UnitBase = 1;
  ASSERT_TRUE(ParseScopeLine(line, s));
  EXPECT_EQ(s.left, -5);
  EXPECT_EQ(s.bottom, 8);
  EXPECT_DOUBLE_EQ(s.minZoom, MinZoom);
  EXPECT_EQ(UnitBase, 1000);
}

TEST_F(ViewMappingTest, ChartFileHeaders) {
  TKvStream st;
  InitKvStream(st, 512);
  ViewOrigin = {12, -34};
  ViewZoom = 3;  // stored as it stands, taken back as 1
  WriteChartFileHeader(st, "KVCHART");
  const int32_t end = st.position;
  st.position = 0;
  // Wipes the view, so the origin and zoom checked below must come from the stream.
  InitChartScope();
  std::string line;
  EXPECT_FALSE(ReadChartFileHeader(st, line, "KVFONT", true));
  st.position = 0;
  ASSERT_TRUE(ReadChartFileHeader(st, line, "KVCHART", true));
  // The reader has to consume exactly what the writer produced, or whatever follows the header
  // would be read from the wrong place.
  EXPECT_EQ(st.position, end);
  EXPECT_EQ(ViewOrigin, (IPoint{12, -34}));
  EXPECT_EQ(ViewZoom, 1.0);
  EXPECT_EQ(line.substr(0, 6), "SCOPE:");
  // A zoom of 0 from a file is replaced and reported; a cut header is refused.
  st.position = end - 8;
  const double zero = 0;
  WriteStreamBytes(st, &zero, 8);
  st.position = 0;
  ASSERT_TRUE(ReadChartFileHeader(st, line, "KVCHART", true));
  EXPECT_EQ(ViewZoom, MinZoom);
  EXPECT_GT(ErrorTextStack->count, 0);
  // Cuts the header in the middle of the zoom.
  st.limit = end - 4;
  st.position = 0;
  EXPECT_FALSE(ReadChartFileHeader(st, line, "KVCHART", true));
}

TEST_F(ViewMappingTest, ViewHistoryEntries) {
  HardStack h;
  // Room for four entries. With the one below and the four of the loop there are five pushes, so
  // the first, at (3, 4), has to go.
  InitHardStack(h, 4, sizeof(ViewHistoryEntry));
  ViewZoom = 0.5;
  ViewOrigin = {3, 4};
  PushViewHistory(h);
  ViewHistoryEntry e;
  GetHardStackItem(h, 0, &e);
  EXPECT_EQ(e.zoom, 0.5);
  EXPECT_EQ(e.originY, 4);
  // A full history gives up its oldest entry and stays without error.
  for (int32_t i = 5; i <= 8; ++i) {
    ViewOrigin = {i, i};
    PushViewHistory(h);
  }
  EXPECT_EQ(h.count, 4);
  EXPECT_FALSE(InternalError.flag);
  GetHardStackItem(h, 0, &e);
  // Entry 0 is the oldest one left and entry 3 the newest, so the order survives the dropping.
  EXPECT_EQ(e.originX, 5);
  GetHardStackItem(h, 3, &e);
  EXPECT_EQ(e.originX, 8);
}
