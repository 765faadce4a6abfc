// Paths through the plotter: polylines, rectangles, Bezier curves, markers; probes that
// answer what drawing would show; recording; the page frame.
#include "kv/graphics/PlotPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "tests/kv/graphics/PlotFixture.h"

using namespace kv;

namespace {

// Closed contours, as figures are: an open polyline leaves its last pixel unplotted,
// though a probe still reaches it.
struct Shape {
  const char* name;
  std::vector<IPoint> points;  // the last point repeats the first
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      {"rectangle", {{2, 2}, {11, 2}, {11, 8}, {2, 8}, {2, 2}}},
      {"diamond", {{7, 1}, {12, 6}, {7, 11}, {2, 6}, {7, 1}}},
      {"house", {{3, 10}, {3, 5}, {7, 1}, {11, 5}, {11, 10}, {3, 10}}},
      {"spike", {{1, 1}, {13, 1}, {1, 1}}},
  };
  return shapes;
}

// The same walk draws or probes, depending on PlotContext.probe, so both see identical segments.
// The first point is read unconditionally, so a shape needs at least one.
void Walk(const Shape& s) {
  PlotMoveTo(s.points[0]);
  for (size_t i = 1; i < s.points.size(); ++i) PlotLineTo(s.points[i]);
}

class Paths : public kvtest::PlotFixture {
 protected:
  // The base fixture sets up a 12 x 8 target, too small for these shapes: the spike reaches x = 13
  // and the diamond y = 11. Target replaces it with 14 x 12.
  void SetUp() override {
    kvtest::PlotFixture::SetUp();
    Target(14, 12);
  }
  // Recording stops before its buffers are freed, and all of it happens before the base class
  // tears down the plot context. The base fixture does not free these buffers itself.
  void TearDown() override {
    StopPointRecording();
    FreePointBuffer();
    StopFrameRecording();
    FreeFrameBuffers();
    FreeHandleRects();
    kvtest::PlotFixture::TearDown();
  }

  // Clears the previous answer and path length along with setting the question, so that probes can
  // follow one another. The tolerance, the reference point and the extreme bounds are left to the
  // caller. Plotting stays in probe mode until probe is set to 0 or Target resets the context.
  void StartProbe(int32_t kind, IPoint point) {
    PlotContext.probe = 1;
    PlotContext.probeKind = kind;
    PlotContext.probePoint = point;
    PlotContext.hit = 0;
    PlotContext.pathLength = 0;
  }
};

}  // namespace

TEST_F(Paths, HitProbesAgreeWithTheDrawnPixels) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.name);
    // A fresh bitmap for each shape, or the pixels of the one before would count as drawn.
    Target(14, 12);
    Walk(s);
    const std::string drawn = Text();
    // Set after Target, which resets the whole PlotContext. With a tolerance of 1 a probe must hit
    // exactly the lit pixels, neither missing one nor reaching its neighbour.
    PlotContext.probeTolerance = 1;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 14; ++x) {
        StartProbe(1, {x, y});
        Walk(s);
        PlotContext.probe = 0;
        EXPECT_EQ(PlotContext.hit != 0, GetBMFastPixel(Bitmap(), x, y) != 0) << x << "," << y;
      }
    EXPECT_EQ(Text(), drawn);  // probing drew nothing
  }
}

TEST_F(Paths, ExtremeProbesSpanTheDrawnPixels) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.name);
    Target(14, 12);
    Walk(s);
    // Starting bounds outside the 14 x 12 bitmap, so the first lit pixel replaces all four.
    int32_t x1 = 99, y1 = 99, x2 = -1, y2 = -1;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 14; ++x)
        if (GetBMFastPixel(Bitmap(), x, y) != 0) {
          x1 = std::min(x1, x);
          x2 = std::max(x2, x);
          y1 = std::min(y1, y);
          y2 = std::max(y2, y);
        }
    StartProbe(3, {});
    PlotContext.reference = {5, 4};
    // Minima start at the largest integer and maxima at the smallest, so the first point reached
    // sets them. StartProbe does not do this.
    PlotContext.minDx = PlotContext.minDy = INT32_MAX;
    PlotContext.maxDx = PlotContext.maxDy = INT32_MIN;
    GradientState.nearest = INT32_MAX;
    GradientState.farthest = 0;
    Walk(s);
    // The extremes are offsets from the reference (5, 4), so adding it back gives pixels. For the
    // rectangle, x runs from 2 to 11, which makes minDx -3 and maxDx 6.
    EXPECT_EQ(PlotContext.minDx + 5, x1);
    EXPECT_EQ(PlotContext.maxDx + 5, x2);
    EXPECT_EQ(PlotContext.minDy + 4, y1);
    EXPECT_EQ(PlotContext.maxDy + 4, y2);
    EXPECT_EQ(PlotContext.hitPoint, (IPoint{5, 4}));
    EXPECT_LE(GradientState.nearest, GradientState.farthest);
  }
}

TEST_F(Paths, LengthProbesFindThePointAlongThePath) {
  struct Case {
    int32_t target;
    bool hit;
    IPoint point;
    // The expected hitLength is the path length at the end of the segment holding the hit, not the
    // target itself. Target 15 falls in the second stretch of 10, so it gives 20; target 0 is met
    // by the zero-length step and gives 0.
    double length;
  };
  for (const Case& c : std::vector<Case>{{15, true, {10, 5}, 20}, {0, true, {0, 0}, 0}, {10, true, {10, 0}, 10},
                                         {20, true, {10, 10}, 20}, {21, false, {}, 20}}) {
    SCOPED_TRACE(c.target);
    // A length probe takes its target in the x of the probe point. Target 15 uses up 10 along the
    // top and 5 downwards, which lands on (10, 5); 21 exceeds the path's 20 and finds nothing.
    StartProbe(4, {c.target, 0});
    PlotMoveToXY(0, 0);
    PlotLineToXY(0, 0);  // a zero-length step on the way
    PlotLineToXY(10, 0);
    PlotLineToXY(10, 10);
    EXPECT_EQ(PlotContext.hit != 0, c.hit);
    if (c.hit) {
      EXPECT_EQ(PlotContext.hitPoint, c.point);
      EXPECT_EQ(PlotContext.hitLength, c.length);
    }
  }
  // The probe point lies on the right side itself, yet the expected answer is the corner one pixel
  // above it, within the tolerance of 2.
  StartProbe(2, {10, 1});
  PlotContext.probeTolerance = 2;
  PlotRectXY(0, 0, 10, 10);
  EXPECT_TRUE(PlotContext.hit);
  EXPECT_EQ(PlotContext.hitPoint, (IPoint{10, 0}));
}

TEST_F(Paths, RectanglesCloseOnThemselves) {
  IRectObj r;
  InitIRect(r, 1, 1, 4, 3);
  PlotIRect(r);
  // Both corners belong to the rectangle: x 1 to 4 and y 1 to 3 light a 4 x 3 outline. A text row
  // is 14 pixels and a newline, hence 15 characters.
  EXPECT_EQ(Text().substr(0, 15 * 5), "..............\n"
                                      ".####.........\n"
                                      ".#..#.........\n"
                                      ".####.........\n"
                                      "..............\n");
  EXPECT_EQ(PlotContext.current, (IPoint{1, 1}));
}

TEST_F(Paths, BezierCurvesFollowTheCubic) {
  Target(64, 48);
  CreatePointBuffer();
  StartPointRecording();
  const IPoint p0{2, 40}, c1{10, 0}, c2{50, 0}, p3{60, 40};
  PlotMoveTo(p0);
  PlotScreenBezier(p0, c1, c2, p3, false);
  ASSERT_GT(PointCount, 4);
  EXPECT_EQ(PointBuffer[size_t(PointCount - 1)], p3);
  for (int32_t i = 0; i < PointCount; ++i) {
    // Every recorded point is a point of the cubic.
    double bestT = 0, best = 1e9;
    // The curve is sampled at 1001 parameters and the closest sample counts. One pixel of slack
    // allows for both being rounded to whole pixels.
    for (int k = 0; k <= 1000; ++k) {
      IPoint q;
      CalcBezierPoint(p0, c1, c2, p3, q, k / 1000.0);
      const double d = CalcPointDistanceReal(q, PointBuffer[size_t(i)]);
      if (d < best) best = d, bestT = k / 1000.0;
    }
    EXPECT_LE(best, 1.0) << i << " t=" << bestT;
  }
  EXPECT_EQ(Text(), kvtest::BitmapText(Bitmap()));
  StopPointRecording();
  const int32_t recorded = PointCount;
  PlotMoveTo(p0);
  PlotScreenBezier(p0, c1, c2, p3, false);  // drawn: every chord between the recorded points
  int32_t lit = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) lit += GetBMFastPixel(Bitmap(), x, y) != 0;
  EXPECT_GE(lit, 60);  // at least one pixel per column it spans
  EXPECT_LE(lit, 120);
  // With recording stopped, drawing the same curve must not add to the point count.
  EXPECT_EQ(PointCount, recorded);
}

TEST_F(Paths, CurvesWithControlsOnTheirEndsAreOneStraightSegment) {
  Target(20, 6);
  // Each control lies on its own end, so the cubic never leaves the chord. Comparing whole bitmaps
  // demands the pixels of a single line, since several short chords could round differently.
  PlotScreenBezier({1, 1}, {1, 1}, {15, 4}, {15, 4}, false);
  const std::string curve = Text();
  Target(20, 6);
  PlotLine(1, 1, 15, 4);
  EXPECT_EQ(curve, Text());
  Target(20, 6);
  PlotScreenBezier({1, 1}, {9, 9}, {3, 3}, {15, 4}, true);  // the straight flag
  EXPECT_EQ(curve, Text());
}

TEST_F(Paths, CurvesOutsideTheViewDrawNothingButStillRecord) {
  PlotScreenBezier({100, 100}, {150, 50}, {200, 150}, {250, 100}, false);
  EXPECT_EQ(Text(), kvtest::BitmapText(Bitmap()));
  EXPECT_EQ(Text().find('#'), std::string::npos);
  CreatePointBuffer();
  StartPointRecording();
  // Clipping everything away must not cut the recording short: its last point is still the curve's
  // end, far outside the bitmap.
  PlotScreenBezier({100, 100}, {150, 50}, {200, 150}, {250, 100}, false);
  EXPECT_GT(PointCount, 1);
  EXPECT_EQ(PointBuffer[size_t(PointCount - 1)], (IPoint{250, 100}));
  EXPECT_EQ(Text().find('#'), std::string::npos);
}

TEST_F(Paths, DegenerateCurvesEndAtOnce) {
  struct Case {
    double length, minimumStep;
    uint8_t screenInput;
  };
  // Zero, negative, huge and NaN lengths are paired with steps that cannot be relied on to
  // advance. Returning at all is part of what is tested.
  for (const Case& c : std::vector<Case>{{0, 0.05, 0},
                                         {std::nan(""), 0.05, 0},
                                         {-5, 0, 1},
                                         {1e12, 0, 0},
                                         {1e12, std::nan(""), 1},
                                         {50, -1, 0}}) {
    PlotContext.minCurveStep = c.minimumStep;
    PlotContext.screenInput = c.screenInput;
    PlotBezierCurve({1, 1}, {12, 10}, {5, 0}, {0, -5}, c.length);
    // A value no parameter can have, so the check below fails if the search leaves t unwritten.
    double t = -1;
    IPoint a, b;
    const double d = FindNearestBezierPoint({1, 1}, {12, 10}, {5, 0}, {0, -5}, c.length, {6, 6}, t, a, b);
    EXPECT_LE(d, 4);
    EXPECT_GE(t, 0);
    FindBezierParameterPoint({1, 1}, {12, 10}, {5, 0}, {0, -5}, c.length);
  }
  // A curve collapsed to a point draws nothing, also when a zoom of 0 or no number
  // collapses it.
  Target(14, 12);
  PlotScreenBezier({5, 5}, {5, 5}, {5, 5}, {5, 5}, false);
  ScreenCentre = {6, 6};
  ViewOrigin = {0, 0};
  for (double zoom : {0.0, std::nan("")}) {
    ViewZoom = zoom;
    PlotWorldBezier({0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, false);
    PlotContext.locatorT = 0.5;
    LocateBezierPoint({0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, false);
  }
  EXPECT_EQ(Text().find('#'), std::string::npos);
}

// An error that was waiting before the curve (a file that could not be opened, shown
// after the redraw) leaves the curve whole.
TEST_F(Paths, AnErrorWaitingBeforeACurveLeavesItWhole) {
  CreatePointBuffer();
  StartPointRecording();
  PlotScreenBezier({0, 0}, {100, 0}, {100, 100}, {0, 100}, false);
  const int32_t whole = PointCount;
  ASSERT_GT(whole, 10);
  // Recording is still on; resetting the count lets the second curve be compared with the first
  // from zero.
  PointCount = 0;
  PushErrorText("waiting");
  PlotScreenBezier({0, 0}, {100, 0}, {100, 100}, {0, 100}, false);
  EXPECT_EQ(PointCount, whole);
}

TEST_F(Paths, NearestPointsAndParametersOnACurve) {
  // Here a and c are offsets from their own ends, not positions: p3 + c is (100, 60), the second
  // control passed to CalcBezierPoint below. At t = 0.5 that gives q = (50, 45).
  const IPoint p0{0, 0}, p3{100, 0}, a{0, 60}, c{0, 60};  // an arch above y = 0
  IPoint q;
  CalcBezierPoint(p0, {0, 60}, {100, 60}, p3, q, 0.5);
  double t = -1;
  IPoint s1, s2;
  const double d = FindNearestBezierPoint(p0, p3, a, c, 220, q, t, s1, s2);
  EXPECT_LE(d, 1);
  EXPECT_NEAR(t, 0.5, 0.05);
  PlotContext.locatorT = 0.5;
  FindBezierParameterPoint(p0, p3, a, c, 220);
  EXPECT_TRUE(PlotContext.located);
  EXPECT_LE(CalcPointDistanceReal(PlotContext.locatedPoint, q), 8);
  PlotContext.locatorT = 1;  // never passed
  FindBezierParameterPoint(p0, p3, a, c, 220);
  // The search before this one set located, so a search that finds nothing must clear it.
  EXPECT_FALSE(PlotContext.located);
  // Zoom 1 with origin and centre at zero makes world and screen coordinates equal. The fixture
  // restores only the zoom, so tests set the other two themselves.
  ViewZoom = 1;
  ViewOrigin = {0, 0};
  ScreenCentre = {0, 0};
  PlotContext.locatorT = 0.25;
  // The straight flag makes the parameter a plain fraction of the chord: a quarter of (40, 20) is
  // (10, 5). The cubic with these controls would still be within a pixel of the start.
  LocateBezierPoint({0, 0}, {0, 0}, {0, 0}, {40, 20}, true);
  EXPECT_TRUE(PlotContext.located);
  EXPECT_EQ(PlotContext.locatedPoint, (IPoint{10, 5}));
}

TEST_F(Paths, MarkersAreXorSquaresInsideTheWorldView) {
  ViewZoom = 1;
  ViewOrigin = {0, 0};
  ScreenCentre = {0, 0};
  InitIRect(WorldViewIRect, 0, 0, 13, 11);
  PlotContext.markerSize = 2;
  // A size 2 square around x = 14 would reach back to x = 12, inside the bitmap, so the marker is
  // judged by its centre.
  PlotWorldMarker({14, 5}, 0xFF);  // just outside
  EXPECT_EQ(Text().find('r'), std::string::npos);
  PlotWorldMarker({4, 4}, 0xFF);
  EXPECT_EQ(PlotContext.penMode, pmXor);
  // Size 2 reaches two pixels each way from (4, 4), so the outline covers 2 to 6. Xor on black
  // leaves the colour itself.
  EXPECT_EQ(Text().substr(15 * 2, 15 * 5), "..rrrrr.......\n"
                                           "..r...r.......\n"
                                           "..r...r.......\n"
                                           "..r...r.......\n"
                                           "..rrrrr.......\n");
  PlotNodeMarker({10, 9});
  EXPECT_EQ(GetBMFastPixel(Bitmap(), 9, 8), 0x00FF00);
  EXPECT_EQ(GetBMFastPixel(Bitmap(), 10, 9), 0);
}

TEST_F(Paths, CurveHandlesDrawOnACanvasAndLeaveTheStateAlone) {
  Target(20, 12);
  BMFast shown;
  InitBMFast(shown, 20, 12, 4);
  BMFastCanvas canvas(shown);
  PlotContext.canvas = &canvas;
  SetPlotTarget(0);
  SetPlotPenMode(pmCopy);
  // An arbitrary colour and pmCopy, both compared afterwards: unlike PlotWorldMarker, which leaves
  // pmXor behind, the handles must put the pen back.
  SetPlotColor(0x123456);
  PlotContext.markerSize = 2;
  const std::array<IPoint, 4> segment = {IPoint{2, 9}, IPoint{5, 2}, IPoint{13, 2}, IPoint{17, 9}};
  const std::array<IPoint, 2> neighbours = {IPoint{1, 1}, IPoint{18, 2}};
  PlotCurveHandles(segment, true, true, neighbours);
  EXPECT_EQ(GetPlotColor(), 0x123456);
  EXPECT_EQ(PlotContext.penMode, pmCopy);
  // Handles are checked one pixel up and left of their centres, (5, 2) and (18, 2); the tangent is
  // checked at the segment's first point.
  EXPECT_EQ(canvas.Pixel(4, 1), ControlHandleColor);
  EXPECT_EQ(canvas.Pixel(2, 9), TangentLineColor);
  EXPECT_EQ(canvas.Pixel(17, 1), NeighbourHandleColor);
}

TEST_F(Paths, HandleRectanglesAndThePageFrame) {
  CreateHandleRects();
  ASSERT_TRUE(HandleRects);
  EXPECT_EQ(HandleMode, 2);
  FreeHandleRects();
  EXPECT_FALSE(HandleRects);

  ViewZoom = 1;
  ViewOrigin = {0, 0};
  ScreenCentre = {0, 0};
  ScreenViewRect = {0, 0, 1600, 1000};
  SetPageFrame(0);  // (0, 0, 672, 950), centred
  // Centring gives (1600 - 672) / 2 = 464 and (1000 - 950) / 2 = 25. The last two fields are width
  // and height with both edges counted, hence 673 and 951.
  EXPECT_EQ(*PageFrame, (IRectObj{464, 25, 464 + 672, 25 + 950, 673, 951}));
  SetPageFrame(1);
  EXPECT_EQ(PageFrame->y2 - PageFrame->y1, 950);
  // Kind 1 is twice as wide as kind 0, 2 x 672, at the same height; kind 2 shrinks to a point.
  EXPECT_EQ(PageFrame->x2 - PageFrame->x1, 1344);
  SetPageFrame(2);
  EXPECT_EQ(PageFrame->x1, PageFrame->x2);
  EXPECT_EQ(PageFrame->y1, PageFrame->y2);
  ScreenViewRect = {0, 0, 0, 0};
  ViewZoom = 0;
  SetPageFrame(0);  // no view, no zoom: a frame, no failure
}
