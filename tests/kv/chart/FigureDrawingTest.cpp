// Drawing, filling and hit-testing figures on small plot bitmaps at zoom 1.
#include "kv/chart/contours/FigureDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "kv/chart/objects/GroupObj.h"
#include "kv/graphics/Gradients.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Colours hold red in the low byte and blue in the third.
constexpr int32_t kRed = 0x0000FF;

// Renders figures into the fixture's plot bitmap and reads pixels back. Probe switches drawing to
// hit-testing through the shared PlotContext, so the tests that use it set probe back to 0 when
// they finish.
class FigureDrawing : public kvtest::ChartFixture {
 protected:
  // Filled red, no outline, rendered into the plot bitmap.
  void Fill(const std::vector<std::vector<IPoint>>& contours) {
    // With no outline, the pixels on the boundary come from the fill alone, which lets the tests
    // check its edge rules exactly.
    auto f = Figure(contours);
    SetSolidFill(*f, kRed);
    ClearLineStyle(*f);
    RenderPoly(*f);
  }
  int32_t At(int32_t x, int32_t y) { return GetBMFastPixel(Plot(), x, y); }
  // Both ends are included, one character per pixel, so a failed comparison shows the row as a
  // picture.
  std::string Row(int32_t y, int32_t x1, int32_t x2) {
    std::string s;
    for (int32_t x = x1; x <= x2; ++x) s += At(x, y) == kRed ? 'r' : '.';
    return s;
  }

  // A hit test needs the point in screen and in world coordinates. The indexes start at -1 so that
  // a 0 afterwards is known to have been written by the drawing call.
  void Probe(int32_t kind, IPoint screen) {
    PlotContext.probe = 1;
    PlotContext.probeKind = kind;
    PlotContext.probePoint = screen;
    PlotContext.hit = 0;
    MapScreenToWorld(screen, ProbeWorldPoint);
    HitContourIndex = HitNodeIndex = -1;
  }
};

// A point in the inner square lies within two contours and is left blank by the even-odd rule.
// Adding up signed windings would fill it for one of the two orientations.
TEST_F(FigureDrawing, AnInnerSquareStaysUnpaintedWhateverTheOrientations) {
  const std::vector<IPoint> inner = Square(8, 8, 14, 14);
  const std::vector<IPoint> innerReversed(inner.rbegin(), inner.rend());
  for (const auto& in : {inner, innerReversed}) {
    SetPlotTarget(1);
    Fill({Square(2, 2, 20, 20), in});
    EXPECT_EQ(At(5, 5), kRed);
    EXPECT_EQ(At(11, 11), 0);
    EXPECT_EQ(At(17, 11), kRed);
    EXPECT_EQ(At(25, 11), 0);
  }
}

TEST_F(FigureDrawing, AMonotonicVertexTogglesOnceAndAValleyNotAtAll) {
  // On row 10 the diamond has its corners (18,10) and (2,10). The edges on both sides of each
  // corner continue in the same vertical direction, so each toggles once and x 2 to 18 is filled:
  // 17 pixels.
  Fill({{{10, 2}, {18, 10}, {10, 18}, {2, 10}, {10, 2}}});
  EXPECT_EQ(Row(10, 0, 20), ".." + std::string(17, 'r') + "..");
  // The bitmap must be blank again: the diamond painted x 6 to 14 of row 6, where the next figure
  // needs a gap from 7 to 13.
  SetPlotTarget(1);
  // The notch touches row 10 at (10,10), where one edge comes down and the next goes up, so the
  // span from 2 to 18 is not broken. On row 6 its sides are at x 6 and 14.
  Fill({{{2, 18}, {2, 2}, {10, 10}, {18, 2}, {18, 18}, {2, 18}}});
  EXPECT_EQ(Row(10, 0, 20), ".." + std::string(17, 'r') + "..");
  EXPECT_EQ(Row(6, 0, 20), "..rrrrr.......rrrrr..");
}

TEST_F(FigureDrawing, AFigureOutsideTheClipPaintsNothing) {
  // The statistics are cleared first because blank pixels alone would not show whether spans were
  // produced and then clipped away.
  LastFill = {};
  Fill({Square(100, 100, 120, 120)});
  EXPECT_EQ(LastFill.spans, 0);
  for (int32_t y = 0; y < Plot().height; ++y)
    for (int32_t x = 0; x < Plot().width; ++x) ASSERT_EQ(At(x, y), 0);
}

TEST_F(FigureDrawing, AFigureCutByTheClipFillsOnlyTheVisiblePart) {
  Fill({Square(-50, -50, 10, 10)});
  EXPECT_EQ(At(0, 0), kRed);
  EXPECT_EQ(At(9, 9), kRed);
  EXPECT_EQ(At(12, 5), 0);
  // The visible part is 11 by 11, or 121 pixels. The whole square would be 61 by 61, so the limit
  // of 144 shows that the work itself is clipped.
  EXPECT_LE(LastFill.pixels, 12 * 12);
}

TEST_F(FigureDrawing, ALinearGradientRunsAcrossTheFigure) {
  auto f = Figure({Square(0, 0, 30, 10)});
  ClearLineStyle(*f);
  GradientRec g;
  g.kind = 1;
  g.color1 = 0x0000FF;
  g.color2 = 0xFF0000;
  g.cosine = 1;
  // The profile is filled before the record is handed to the figure.
  InitGradientProfile(g.profile);
  SetGradientFill(*f, g);
  RenderPoly(*f);
  // Just which colour dominates near each end is compared, not the exact values of the ramp.
  const int32_t left = At(1, 5), right = At(29, 5);
  EXPECT_GT(left & 0xFF, (left >> 16) & 0xFF);
  EXPECT_GT((right >> 16) & 0xFF, right & 0xFF);
}

TEST_F(FigureDrawing, InsideProbeReportsTheContourAddedLast) {
  auto f = Figure({Square(0, 0, 20, 20), Square(10, 10, 30, 25)});
  // (15,15) lies in both squares and the later one wins. (5,5) lies in the first alone and (35,5)
  // in neither, which must give contour 0 rather than the -1 set by Probe.
  Probe(kProbeInside, {15, 15});
  DrawPolyWire(*f);
  EXPECT_TRUE(PlotContext.hit);
  EXPECT_EQ(HitContourIndex, 2);
  EXPECT_EQ(HitNodeIndex, 0);
  Probe(kProbeInside, {5, 5});
  DrawPolyWire(*f);
  EXPECT_EQ(HitContourIndex, 1);
  Probe(kProbeInside, {35, 5});
  DrawPolyWire(*f);
  EXPECT_FALSE(PlotContext.hit);
  EXPECT_EQ(HitContourIndex, 0);
  PlotContext.probe = 0;
}

TEST_F(FigureDrawing, OutlineProbeNamesTheNodeOfTheSegmentOrZeroAtTheStart) {
  auto f = Figure({Square(2, 2, 30, 20)});
  // The nodes are 1 (30,2), 2 (30,20), 3 (2,20) and 4 (2,2). A hit beside the start corner is
  // reported as 0, although node 4 has the same anchor.
  Probe(1, {3, 3});
  DrawPolyWire(*f);
  EXPECT_TRUE(PlotContext.hit);
  EXPECT_EQ(HitNodeIndex, 0);
  EXPECT_EQ(HitContourIndex, 1);
  // One pixel right of the side from (30,2) to (30,20), which belongs to node 2, the node it ends
  // at.
  Probe(1, {31, 12});
  DrawPolyWire(*f);
  EXPECT_TRUE(PlotContext.hit);
  EXPECT_EQ(HitNodeIndex, 2);
  // The middle of the square is no hit for this kind, which looks at the outline.
  Probe(1, {16, 12});
  DrawPolyWire(*f);
  EXPECT_FALSE(PlotContext.hit);
  Probe(2, {31, 21});
  DrawPolyWire(*f);
  EXPECT_EQ(HitNodeIndex, 2);
  PlotContext.probe = 0;
}

TEST_F(FigureDrawing, CanvasRenderingOfAnOpenFigureDrawsLinesWithoutFill) {
  SetPlotTarget(0);
  auto f = Figure({{{2, 2}, {20, 2}, {20, 20}}});
  SetPixelLine(*f, 1, 0xFFFFFF);
  SetSolidFill(*f, kRed);
  RenderPoly(*f);
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, 10, 2), 0xFFFFFF);
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, 20, 10), 0xFFFFFF);
  // (15,6) lies inside the triangle that joining the two ends would make, so it would be red if
  // the open figure were filled.
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, 15, 6), 0);
}

TEST_F(FigureDrawing, CanvasRenderingOfAClosedFigureFills) {
  SetPlotTarget(0);
  auto f = Figure({Square(2, 2, 20, 20), Square(8, 8, 14, 14)});
  SetPixelLine(*f, 1, 0xFFFFFF);
  SetSolidFill(*f, kRed);
  RenderPoly(*f);
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, 5, 5), kRed);
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, 11, 11), 0);
  EXPECT_EQ(GetBMFastPixel(canvasBitmap, 2, 10), 0xFFFFFF);
}

TEST_F(FigureDrawing, MoreCanvasPointsThanTheBufferHoldsDrawWhatFits) {
  std::vector<IPoint> zigzag;
  for (int32_t i = 0; i < 40000; ++i) zigzag.push_back({i % 2 ? 30 : 2, 2 + (i % 20)});
  // Returning to the first point makes the figure closed, so the large point list also goes
  // through filling.
  zigzag.push_back(zigzag.front());
  auto f = Figure({zigzag});
  SetPlotTarget(0);
  RenderPoly(*f);
  SetPlotTarget(1);
  RenderPoly(*f);
  EXPECT_FALSE(HasPendingError());
}

TEST_F(FigureDrawing, WireframesDrawInTheWireframeColour) {
  auto f = Figure({Square(2, 2, 20, 20)});
  WireframeColor = 0x00FF00;
  DrawPolyWire(*f);
  // The colour is a global, so it is put back as soon as the drawing is done.
  WireframeColor = 0xFFFFFF;
  EXPECT_EQ(At(10, 2), 0x00FF00);
  EXPECT_EQ(At(10, 10), 0);
}

TEST_F(FigureDrawing, ADrawingBreakStopsTheFill) {
  // The flag is set before rendering starts, so not even one span may be produced. It is cleared
  // at the end for the tests that follow.
  DrawingBreak = 1;
  LastFill = {};
  Fill({Square(2, 2, 20, 20)});
  EXPECT_EQ(LastFill.spans, 0);
  DrawingBreak = 0;
}

}  // namespace

namespace {

class SmoothDrawing : public kvtest::ChartFixture {
 protected:
  // These switches are globals; left on, they would blend edges in later tests that expect pure
  // colours.
  void TearDown() override {
    SmoothRendering = SmoothRenderEnabled = SmoothChartUnits = 0;
    SmoothRenderLimit = 0;
    kvtest::ChartFixture::TearDown();
  }
};

TEST_F(SmoothDrawing, SmallFiguresAreSupersampledOnlyWhenSwitchedOn) {
  ViewZoom = 0.25;
  SetChartViewRect(ScreenViewRect);
  // At zoom 0.25 the triangle covers about 15 by 11 pixels, below the limit of 20 set later. Its
  // slanted side is where blending can show.
  auto f = Figure({{{0, 0}, {60, 0}, {0, 45}, {0, 0}}});
  SetSolidFill(*f, 0x0000FF);
  ClearLineStyle(*f);
  // Counts pixels that are neither background nor pure fill.
  auto mixed = [this] {
    int32_t n = 0;
    for (int32_t y = 0; y < Plot().height; ++y)
      for (int32_t x = 0; x < Plot().width; ++x) {
        const int32_t c = GetBMFastPixel(Plot(), x, y);
        n += c != 0 && c != 0x0000FF;
      }
    return n;
  };
  RenderPoly(*f);
  EXPECT_EQ(mixed(), 0);
  SetPlotTarget(1);
  SmoothRendering = SmoothRenderEnabled = SmoothChartUnits = 1;
  SmoothRenderLimit = 20;
  RenderPoly(*f);
  EXPECT_GT(mixed(), 0);  // the edges blend with the background
  IPoint inside;
  MapWorldToScreen({10, 10}, inside);
  EXPECT_EQ(GetBMFastPixel(Plot(), inside.x, inside.y), 0x0000FF);
  // Supersampling must leave the view as it found it: the same zoom, and a clip that still ends at
  // the last column.
  EXPECT_EQ(ViewZoom, 0.25);
  EXPECT_EQ(ScreenClipRect.x2, 39);
}

}  // namespace

namespace {

class FillTransparency : public kvtest::ChartFixture {};

TEST_F(FillTransparency, TheHighByteOfTheFillColourIsItsTransparency) {
  auto f = Figure({Square(2, 2, 20, 20)});
  ClearLineStyle(*f);
  // A high byte of 0x80 is about half, so red 0xFF over black comes out near 0x7F. The bounds
  // leave room for rounding.
  SetSolidFill(*f, int32_t(0x800000FFu));
  RenderPoly(*f);
  const int32_t c = GetBMFastPixel(Plot(), 10, 10);
  EXPECT_GT(c & 0xFF, 0x60);
  EXPECT_LT(c & 0xFF, 0xA0);
  EXPECT_EQ(c & 0xFFFF00, 0);
}

}  // namespace

namespace {

class Marks : public kvtest::ChartFixture {};

TEST_F(Marks, NodeMarksSitOnEveryAnchorAndGroupsMarkInTheOutlineColour) {
  auto f = Figure({Square(10, 10, 25, 20)});
  const int32_t r = PlotContext.markerSize;
  MarkPolyNodes(*f);
  // A mark reaches markerSize pixels to each side of its anchor, so the outermost pixel is tested
  // at two of the corners.
  EXPECT_EQ(GetBMFastPixel(Plot(), 25 + r, 20), MarkColor);
  EXPECT_EQ(GetBMFastPixel(Plot(), 10 - r, 20), MarkColor);
  EXPECT_EQ(GetBMFastPixel(Plot(), 17, 15), 0);
  SetPlotTarget(1);
  auto g = NewChartObject(kKindGroup);
  AddGroupMember(*g->group, kvtest::FigureObject(std::move(f)));
  // A colour different from the wireframe's shows which one the group's marks take. The call must
  // also leave MarkColor as it was.
  MarkColor = 0x0000FF;
  MarkChartObject(*g);
  EXPECT_EQ(GetBMFastPixel(Plot(), 25 + r, 20), WireframeColor);
  EXPECT_EQ(MarkColor, 0x0000FF);
  MarkColor = 0x00FF00;
}

}  // namespace

namespace {

// The scan-line fill as first written: every edge visited on every row, rounding by the
// library. The fill in use must paint exactly its pixels.
namespace reference {

int32_t Sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Adds what one edge contributes to row y. The argument previous is the direction of the last edge
// that was not horizontal, which decides how a shared vertex counts.
void Crossings(IPoint p0, IPoint p1, int32_t y, int32_t previous, std::vector<int32_t>& crossings,
               std::vector<std::array<int32_t, 3>>& spans) {
  const int64_t dy = int64_t{p1.y} - p0.y, dx = int64_t{p1.x} - p0.x;
  const int32_t d = dy == 0 ? previous : Sign(dy);
  if (y < std::min(p0.y, p1.y) || y > std::max(p0.y, p1.y)) return;
  if (dy == 0) {
    spans.push_back({p0.x, p1.x, y});
    return;
  }
  // The edge is walked in s steps along its longer axis, so each step moves one pixel there and at
  // most one on the other. Step n is the one that reaches row y.
  const int64_t s = std::max(std::abs(dx), std::abs(dy));
  const double stepY = double(dy) / double(s), stepX = double(dx) / double(s);
  const int64_t n = dx == 0 ? std::abs(int64_t{y} - p0.y) : int64_t(std::nearbyint((y - double(p0.y)) / stepY));
  auto xAt = [&](int64_t m) { return int32_t(p0.x + int64_t(std::nearbyint(double(m) * stepX))); };
  auto rowAt = [&](int64_t m) { return int64_t(p0.y + int64_t(std::nearbyint(double(m) * stepY))); };
  // A shallow edge covers several pixels of a row. From (0,0) to (10,4), row 2 is reached at step
  // 5, but steps 4 to 6 all round to it, so x 4 to 6 is painted as well as the crossing at 5.
  if (std::abs(dy) < std::abs(dx)) {
    int64_t m1 = n, m2 = n;
    while (m1 > 0 && rowAt(m1 - 1) == y) --m1;
    while (m2 < s && rowAt(m2 + 1) == y) ++m2;
    if (xAt(m1) != xAt(m2)) spans.push_back({xAt(m1), xAt(m2), y});
  }
  // The end of an edge adds two crossings, which keeps the parity and still paints the vertex. The
  // next edge starts there and adds a third if it goes on in the same direction, or none at a peak
  // or valley.
  if (n >= s) {
    crossings.insert(crossings.end(), {xAt(n), xAt(n)});
  } else if (!(n < 1 && d != previous)) {
    crossings.push_back(xAt(n));
  }
}

std::vector<std::array<int32_t, 3>> Spans(const std::vector<std::vector<IPoint>>& rings, int32_t rows) {
  std::vector<std::array<int32_t, 3>> spans;
  for (int32_t y = 0; y < rows; ++y) {
    std::vector<int32_t> crossings;
    for (const auto& r : rings) {
      int32_t direction = 0;
      // The first edge of a closed ring follows the last one, so the starting direction is looked
      // up backwards past horizontal edges. It stays 0 for a ring that is entirely flat.
      for (size_t i = r.size(); i-- > 1 && direction == 0;) direction = Sign(int64_t{r[i].y} - r[i - 1].y);
      for (size_t i = 0; i + 1 < r.size(); ++i) {
        Crossings(r[i], r[i + 1], y, direction, crossings, spans);
        // Horizontal edges leave the direction alone, so a flat top or step is judged by the edges
        // on either side of it.
        if (r[i + 1].y != r[i].y) direction = Sign(int64_t{r[i + 1].y} - r[i].y);
      }
    }
    std::sort(crossings.begin(), crossings.end());
    // For the diamond's row 10 the sorted crossings are 2, 2, 2, 18, 18, 18, and the pairs give
    // 2-2, 2-18 and 18-18.
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) spans.push_back({crossings[i], crossings[i + 1], y});
  }
  return spans;
}

}  // namespace reference

// RecordSpan is a plain function without state of its own, so it finds its list through this
// pointer.
std::vector<std::array<int32_t, 3>>* RecordedSpans = nullptr;

void RecordSpan(int32_t x1, int32_t x2, int32_t y) { RecordedSpans->push_back({x1, x2, y}); }

// The pixels a list of spans covers inside a w x h view.
std::vector<bool> Coverage(const std::vector<std::array<int32_t, 3>>& spans, int32_t w, int32_t h) {
  std::vector<bool> covered(size_t(w * h));
  for (auto [x1, x2, y] : spans) {
    // Spans of horizontal edges keep the edge's direction and can run from right to left.
    if (x1 > x2) std::swap(x1, x2);
    if (y < 0 || y >= h) continue;
    for (int32_t x = std::max(x1, 0); x <= std::min(x2, w - 1); ++x) covered[size_t(y * w + x)] = true;
  }
  return covered;
}

class ScanFill : public kvtest::ChartFixture {};

TEST_F(ScanFill, RandomRingsCoverExactlyThePixelsOfTheReferenceFill) {
  constexpr int32_t kW = 40, kH = 30;
  uint32_t seed = 12345;
  // A fixed seed makes a failing trial repeatable. The low eight bits are dropped because they
  // repeat after short periods in such a generator.
  auto next = [&seed](int32_t range) {
    seed = seed * 1103515245u + 12345u;
    return int32_t((seed >> 8) % uint32_t(range));
  };
  std::vector<std::array<int32_t, 3>> spans;
  RecordedSpans = &spans;
  ScanSpanPainter = RecordSpan;
  for (int trial = 0; trial < 400; ++trial) {
    // Coarse grids give horizontal edges, peaks and shared rows; wide ones long shallow
    // edges; some points fall outside the view.
    const int32_t grid = 1 + trial % 6, ringCount = 1 + trial % 3;
    std::vector<std::vector<IPoint>> rings;
    for (int32_t r = 0; r < ringCount; ++r) {
      std::vector<IPoint> ring;
      // At least three points are drawn, with x from -15 to 54 and y from -10 to 39 before
      // snapping to the grid. The view is 40 by 30, so rings can leave it on all sides.
      const int32_t points = 3 + next(8);
      for (int32_t i = 0; i < points; ++i)
        ring.push_back({(next(70) - 15) / grid * grid, (next(50) - 10) / grid * grid});
      ring.push_back(ring.front());
      rings.push_back(ring);
    }
    spans.clear();
    FillPointRings(rings);
    const auto expected = reference::Spans(rings, kH);
    // Covered pixels are compared, not span lists, since two fills may cut the same row into
    // different or overlapping pieces.
    ASSERT_EQ(Coverage(spans, kW, kH), Coverage(expected, kW, kH)) << "trial " << trial;
  }
  ScanSpanPainter = nullptr;
  RecordedSpans = nullptr;
}

}  // namespace

namespace {

// Edge smoothing blends a slanted edge into the background; without it every pixel is
// either the fill or the background.
TEST_F(FigureDrawing, EdgeSmoothingBlendsSlantedEdgesIntoTheBackground) {
  auto f = kvtest::Figure({{{2, 2}, {30, 8}, {6, 26}, {2, 2}}});
  kv::ClearLineStyle(*f);
  kv::SetSolidFill(*f, 0x0000FF);
  kv::UpdatePolyBounds(*f);
  int32_t steps = 0;
  kv::ChartProgressHook = [](std::string_view, double) {};
  for (uint8_t smooth : {0, 1}) {
    // Both passes must start from black, or the first one's pixels would be counted or blended in
    // the second.
    for (int32_t y = 0; y < Plot().height; ++y)
      for (int32_t x = 0; x < Plot().width; ++x) kv::PokeBMFastPixel(Plot(), x, y, 0);
    kv::EdgeSmoothing = smooth;
    kv::RenderPoly(*f);
    int32_t mixed = 0;
    for (int32_t y = 0; y < Plot().height; ++y)
      for (int32_t x = 0; x < Plot().width; ++x) {
        const int32_t c = kv::PeekBMFastPixel(Plot(), x, y) & 0xFFFFFF;
        mixed += c != 0 && c != 0x0000FF;
      }
    if (smooth)
      EXPECT_GT(mixed, 10);
    else
      EXPECT_EQ(mixed, 0);
    steps += kv::LastFill.runs;
  }
  kv::EdgeSmoothing = 0;
  kv::ChartProgressHook = nullptr;
  EXPECT_EQ(steps, 2);  // one run of rows each time
  // The mean span of 40 / 4 = 10 gives (0.1 + 1) / 2 = 0.55. Empty statistics must not divide by
  // zero; their 0.505 equals (0.01 + 1) / 2.
  kv::FillStatistics s;
  s.pixels = 40;
  s.spans = 4;  // mean span 10: (1/10 + 1) / 2
  s.runSum = 20;
  s.runs = 1;   // mean run 20
  EXPECT_DOUBLE_EQ(kv::CalcEdgeSpreadFactor(s), 0.55);
  EXPECT_DOUBLE_EQ(kv::CalcEdgeSpreadFactor(kv::FillStatistics{}), 0.505);
}

}  // namespace
