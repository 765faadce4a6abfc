// The locator: the whole chart across its box, rendered once into the cache, with the
// frame of the part the main view shows.
#include "kv/chart/view/Locator.h"

#include <gtest/gtest.h>

#include "kv/graphics/BMFastDraw.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Each test paints the locator into a 100 by 80 pixel bitmap of its own and judges it by counting
// pixels of one colour or comparing all the bytes. SetUp gives the chart a single red figure and a
// scope rectangle ten times the box. Show attaches the box and builds the cache before it enables
// painting, because CreateLocatorCache turns painting off. Locator.renders tells a fresh rendering
// from a paint out of the cache.
constexpr int32_t kYellow = 0x00FFFF;
constexpr int32_t kWhite = 0xFFFFFF;

class LocatorView : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    InitBMFast(boxBitmap, 100, 80, 4);
    box.canvas = &boxCanvas;
    box.width = 100;
    box.height = 80;
    ScopeRect = {0, 0, 1000, 800};  // 0.1 pixels per unit across the box
    ScopeLocatorFlag = 0;
    ChartBackColor = 0x202020;
    auto f = Figure({Square(100, 100, 600, 400)});
    SetSolidFill(*f, 0x0000FF);
    Add(std::move(f));
  }
  void TearDown() override {
    // The locator was given the address of a fixture member, so it is detached before the fixture
    // is destroyed.
    SetLocatorBox(nullptr);
    FreeLocatorCache();
    Locator = LocatorState{};
    ScopeRect = {};
    ScopeLocatorFlag = 0;
    ChartBackColor = 0;
    ChartFixture::TearDown();
  }
  void Show() {
    SetLocatorBox(&box);
    CreateLocatorCache();
    EnableLocator();
  }
  // The mask drops the top byte of each pixel, so only the colour is compared.
  int32_t Count(int32_t colour) {
    int32_t n = 0;
    for (int32_t y = 0; y < boxBitmap.height; ++y)
      for (int32_t x = 0; x < boxBitmap.width; ++x) n += (GetBMFastPixel(boxBitmap, x, y) & 0xFFFFFF) == colour;
    return n;
  }
  std::string Pixels() { return std::string(reinterpret_cast<const char*>(boxBitmap.pixels), size_t(boxBitmap.dataSize)); }

  BMFast boxBitmap;
  BMFastCanvas boxCanvas{boxBitmap};
  LocatorBoxRef box;
};

TEST_F(LocatorView, NothingIsPaintedWithoutABoxOrWhileDisabled) {
  PaintLocator();
  SetLocatorBox(&box);
  CreateLocatorCache();  // leaves painting off
  PaintLocator();
  // The bitmap starts out black, so 8000 zero pixels mean that neither paint touched it.
  EXPECT_EQ(Count(0), 100 * 80);
  EXPECT_EQ(Locator.renders, 0);
}

TEST_F(LocatorView, TheChartIsRenderedOnceAndTheFrameShowsTheView) {
  ViewZoom = 0.1;  // the main view shows 400 x 300 units around its origin
  ViewOrigin = {500, 400};
  SetChartViewRect(ScreenViewRect);
  // Rendering the overview works with the main view's globals, so their values are noted here and
  // compared after painting.
  const IRectObj seen = WorldViewIRect;
  const double zoom = ViewZoom;
  Show();
  PaintLocator();
  EXPECT_EQ(Locator.renders, 1);
  // At 0.1 the figure covers about 1500 pixels; the lower bound leaves room for the outline and
  // the frame drawn over it.
  EXPECT_GT(Count(0x0000FF), 1000) << "the figure, 50 x 30 pixels";
  EXPECT_EQ(GetBMFastPixel(boxBitmap, 5, 5) & 0xFFFFFF, 0x202020);
  // The frame: black around white, a tenth of the view's 400 x 300 units.
  EXPECT_NEAR(Count(0), 2 * (40 + 30), 10);
  EXPECT_GT(Count(kWhite), 2 * (38 + 28) - 10) << "and the figure's outline";
  EXPECT_EQ(Count(kYellow), 0);
  const std::string first = Pixels();
  PaintLocator();
  EXPECT_EQ(Locator.renders, 1) << "the second paint comes from the cache";
  EXPECT_TRUE(Pixels() == first);
  EXPECT_DOUBLE_EQ(ViewZoom, zoom) << "the main view is restored";
  EXPECT_EQ(WorldViewIRect, seen);
  MarkLocatorStale();
  PaintLocator();
  EXPECT_EQ(Locator.renders, 2);
}

TEST_F(LocatorView, ASmallViewShowsAsAFivePixelSquareFramedInYellow) {
  Show();
  PaintLocator();  // the main view's 40 x 30 units are 4 x 3 pixels here
  const int32_t yellow = Count(kYellow);
  // In a 5 x 5 square the outer ring has 16 pixels and the ring inside it 8, hence the limits
  // below.
  EXPECT_GT(yellow, 3) << "the inner ring of a 5 x 5 square";
  EXPECT_LE(yellow, 8);
  EXPECT_LE(Count(0), 16 + 8) << "its black outer ring, and the black corners of nothing else";
}

TEST_F(LocatorView, TheFastViewShowsTheSameOverviewLater) {
  ScopeLocatorFlag = 1;
  Show();
  PaintLocator();
  const std::string first = Pixels();
  EXPECT_GT(Count(0x0000FF), 1000);
  // Wiping the box first means that equal pixels can only come from the second paint covering all
  // of it again.
  FillBMFastRect(boxBitmap, 0, 0, 99, 79, 0x445566);
  PaintLocator();
  EXPECT_EQ(Locator.renders, 1);
  EXPECT_TRUE(Pixels() == first);
}

}  // namespace
