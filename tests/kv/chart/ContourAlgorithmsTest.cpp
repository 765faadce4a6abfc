// Contour algorithms: collinear drops, simplification, curving, flattening, picked runs,
// the Bezier fit and the winding angle of the inside test.
#include "kv/chart/contours/ContourAlgorithms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "kv/foundation/IntArrays.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Polyline;

namespace {

// The start point is kept in the contour and is not a node, so the result has one entry more than
// count and index 1 is the first node.
std::vector<IPoint> Anchors(const TContObj& c) {
  std::vector<IPoint> v{c.start};
  for (const TNodeObj* n = c.first; n; n = n->next) v.push_back(n->anchor);
  return v;
}

TEST(ContourAlgorithms, CollinearNodesGoButNeverBelowThreeAndNotAtOneUnitOff) {
  auto c = Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}});
  DropCollinearNodes(*c);
  // The contour has a start and five nodes, all on one line. Dropping stops at three nodes even
  // though more of them could go.
  EXPECT_EQ(c->count, 3);
  auto off = Polyline({{0, 0}, {10, 1}, {20, 0}, {30, 0}, {40, 0}, {50, 0}});
  DropCollinearNodes(*off);
  EXPECT_EQ(Anchors(*off)[1], (IPoint{10, 1}));
}

TEST(ContourAlgorithms, SimplifyingComparesRoundedDistancesWithTheTolerance) {
  struct Case {
    const char* name;
    double tolerance;
    std::vector<IPoint> result;
  } cases[] = {
      {"wide tolerance drops both inner nodes", 2, {{0, 0}, {30, 0}}},
      {"half a unit keeps the one off the line", 0.5, {{0, 0}, {20, 1}, {30, 0}}},
      {"zero tolerance keeps every node", 0, {{0, 0}, {10, 0}, {20, 1}, {30, 0}}},
      {"negative tolerance keeps every node", -1, {{0, 0}, {10, 0}, {20, 1}, {30, 0}}},
  };
  for (const Case& k : cases) {
    // A fresh contour for each case, since simplifying changes it in place. At 0.5 the node at
    // (10, 0) goes and the one a whole unit off the line stays. At zero or below nothing is
    // dropped, not even a node exactly on the line.
    auto c = Polyline({{0, 0}, {10, 0}, {20, 1}, {30, 0}});
    SimplifyContour(*c, k.tolerance);
    EXPECT_EQ(Anchors(*c), k.result) << k.name;
  }
}

TEST(ContourAlgorithms, BestSimplificationOfAnOpenContourEqualsThePlainOne) {
  const std::vector<IPoint> points{{0, 0}, {10, 3}, {20, 0}, {30, 8}, {40, 0}, {50, 1}, {60, 0}};
  auto a = Polyline(points), b = Polyline(points);
  SimplifyContour(*a, 3);
  SimplifyContourBest(*b, 3);
  // The ends of an open contour are fixed, so there is no other start to try and both routines
  // must agree.
  EXPECT_EQ(Anchors(*a), Anchors(*b));
}

TEST(ContourAlgorithms, BestSimplificationOfAClosedContourPicksTheBestStart) {
  auto c = Polyline({{0, 0}, {50, 1}, {100, 0}, {100, 100}, {0, 100}, {0, 0}});
  SimplifyContourBest(*c, 3);
  EXPECT_TRUE(c->closed);
  // Five nodes, of which only (50, 1) is within the tolerance of a side, so the four corners
  // remain and the contour is still closed.
  EXPECT_EQ(c->count, 4);
}

// The list walk the array walk replaced: it starts over after every dropped range and
// tries each start on a full copy. Kept as the reference for what the editor gave.
void ReferenceSimplifyFrom(TContObj& cont, int32_t start, int32_t& dropped, double tolerance) {
  // Start 1 is the start the contour already has, so only higher values need the rotation.
  if (start > 1) RotateContourStart(cont, start);
  dropped = 0;
  for (;;) {
    // The count of dropped nodes runs on over all passes. A pass that leaves it unchanged found
    // nothing more to drop, and that ends the loop.
    const int32_t before = dropped;
    bool stop = false;
    SimplifyContourRange(cont, 0, cont.count, dropped, stop, tolerance);
    if (dropped == before) break;
  }
}

void ReferenceSimplifyBest(TContObj& cont, double tolerance) {
  // Beginning at -1 lets the first start be accepted even when it drops nothing. The strict
  // comparison below then keeps the lowest start when several drop equally many.
  int32_t best = -1, from = 1;
  for (int32_t n = 1; n <= cont.count; ++n) {
    // Each trial rotates and shortens the contour, so it works on a copy. Only the winning start
    // is run on the real contour, after the loop.
    TContObj copy;
    CopyContour(copy, cont);
    int32_t dropped;
    ReferenceSimplifyFrom(copy, n, dropped, tolerance);
    if (dropped > best) {
      best = dropped;
      from = n;
    }
  }
  int32_t dropped;
  ReferenceSimplifyFrom(cont, from, dropped, tolerance);
}

// Everything a written contour carries, control points and totals included.
std::string Written(const TContObj& c) {
  // Turns a contour into one string, so that a single comparison covers it and a failure prints
  // both versions in full.
  std::string s = std::to_string(c.start.x) + "," + std::to_string(c.start.y) + " n" + std::to_string(c.count) +
                  " closed" + std::to_string(c.closed) + " box" + std::to_string(c.bounds.x1) + "," +
                  std::to_string(c.bounds.y1) + "," + std::to_string(c.bounds.x2) + "," + std::to_string(c.bounds.y2) +
                  " area" + std::to_string(c.area) + " or" + std::to_string(c.orientation);
  for (const TNodeObj* n = c.first; n; n = n->next)
    for (IPoint p : {n->c1, n->c2, n->anchor}) s += " " + std::to_string(p.x) + "," + std::to_string(p.y);
  // The last pointer must lead to the end of the chain. If a walk drops the final node and forgets
  // to move it, the marker makes the strings differ even when all the points agree.
  return s + (c.last && !c.last->next ? "" : " bad last");
}

// Random anchors with curved segments whose handles differ from the neighbours, so a
// wrongly handed-on control point shows.
std::unique_ptr<TContObj> RandomContour(std::mt19937& rng, int nodes, bool closed, int spread, int collinearEvery) {
  std::uniform_int_distribution<int32_t> coord(-spread, spread);
  auto c = std::make_unique<TContObj>();
  const IPoint start{coord(rng), coord(rng)};
  InitContour(*c, start);
  IPoint previous = start;
  for (int i = 1; i <= nodes; ++i) {
    IPoint at{coord(rng), coord(rng)};
    // Steps by (7, 3) from the previous point, so that runs of nodes lie on one line, broken by a
    // random point at every collinearEvery-th node. Zero turns this off and also keeps the
    // remainder from dividing by zero.
    if (collinearEvery && i % collinearEvery != 0) at = {previous.x + 7, previous.y + 3};
    // Comes after the step above so that the last node of a closed contour returns to the start
    // whatever was chosen before.
    if (closed && i == nodes) at = start;
    auto n = NewNodeAt(at, i % 3 ? kNodeStraight : kNodeCurve);
    // The offsets depend on i, so each node has its own handles relative to its ends, and a handle
    // passed to the wrong node shows up in the written string.
    n->c1 = {previous.x + i, previous.y - i};
    n->c2 = {at.x - 2 * i, at.y + 1};
    AddContourNode(*c, n);
    previous = at;
  }
  return c;
}

TEST(ContourAlgorithms, ArrayWalkGivesWhatTheListWalkGave) {
  // A fixed seed repeats the same contours on every run, so the shape, round and tolerance in a
  // failure message are enough to find the case again.
  std::mt19937 rng(20261212);
  struct Shape {
    const char* name;
    int nodes;
    bool closed;
    int spread;
    int collinearEvery;
  } shapes[] = {
      {"one node", 1, false, 50, 0},          {"two nodes", 2, false, 50, 0},
      {"closed triangle", 3, true, 50, 0},    {"random open", 40, false, 100, 0},
      {"random closed", 40, true, 100, 0},    {"closed, collinear runs", 45, true, 200, 5},
      {"open, collinear runs", 30, false, 200, 4}, {"tight cluster", 50, true, 3, 0},
  };
  // The values run from those that drop nothing, through distances within the shapes, to 1000,
  // which is larger than any shape used here.
  const double tolerances[] = {-1, 0, 0.5, 3, 20, 60, 1000};
  for (const Shape& shape : shapes)
    for (int round = 0; round < 4; ++round) {
      const auto source = RandomContour(rng, shape.nodes, shape.closed, shape.spread, shape.collinearEvery);
      for (double tolerance : tolerances) {
        const std::string what = std::string(shape.name) + " #" + std::to_string(round) + " at " +
                                 std::to_string(tolerance);
        // Four separate copies, because each of the four calls changes its contour. All start from
        // the same source, so the results can be compared in pairs.
        TContObj expected, plain, best, bestExpected;
        CopyContour(expected, *source);
        CopyContour(plain, *source);
        CopyContour(best, *source);
        CopyContour(bestExpected, *source);
        int32_t droppedExpected, dropped;
        ReferenceSimplifyFrom(expected, 1, droppedExpected, tolerance);
        SimplifyContourFrom(plain, 1, dropped, tolerance);
        // The number of dropped nodes is compared as well as the contour, since callers get it as
        // a result of its own.
        EXPECT_EQ(dropped, droppedExpected) << what;
        EXPECT_EQ(Written(plain), Written(expected)) << what;
        ReferenceSimplifyBest(bestExpected, tolerance);
        SimplifyContourBest(best, tolerance);
        // This comparison also settles ties between equally good starts: the array walk has to
        // choose the same start as the reference, not merely one that drops as many nodes.
        EXPECT_EQ(Written(best), Written(bestExpected)) << what;
      }
    }
}

// What smoothing between two picked nodes did: the list walk over the range, started
// over after every dropped run.
int32_t ReferenceSimplifyBetween(TContObj& cont, int32_t a, int32_t b, double tolerance) {
  int32_t total = 0;
  bool stop = false;
  do {
    int32_t dropped = 0;
    stop = false;
    SimplifyContourRange(cont, a, b, dropped, stop, tolerance);
    // The end of the range moves down with the nodes removed before it. If 4 nodes go from the
    // range 5 to 41, the next pass covers 5 to 37; without this it would reach into nodes that
    // were not picked.
    b -= dropped;
    total += dropped;
  } while (stop);
  return total;
}

TEST(ContourAlgorithms, ArrayWalkBetweenTwoNodesGivesWhatTheListWalkGave) {
  std::mt19937 rng(20261213);
  const double tolerances[] = {-1, 0, 0.5, 3, 20, 1000};
  for (bool closed : {false, true})
    for (int round = 0; round < 6; ++round) {
      // Rounds alternate between a small and a large spread, and every third one contains runs on
      // a line, so dense and sparse ranges are both covered.
      const auto source = RandomContour(rng, 60, closed, round % 2 ? 200 : 40, round % 3 == 2 ? 4 : 0);
      // Whole, inner, touching either end, neighbours and one apart; past the end too.
      const std::pair<int32_t, int32_t> ranges[] = {{0, 60}, {1, 60}, {5, 41}, {17, 18}, {17, 19}, {30, 59}, {40, 63}};
      for (const auto& [a, b] : ranges)
        for (double tolerance : tolerances) {
          const std::string what = std::string(closed ? "closed" : "open") + " #" + std::to_string(round) + " " +
                                   std::to_string(a) + ".." + std::to_string(b) + " at " + std::to_string(tolerance);
          TContObj expected, got;
          CopyContour(expected, *source);
          CopyContour(got, *source);
          const int32_t droppedExpected = ReferenceSimplifyBetween(expected, a, b, tolerance);
          // Starts at -1, a count that cannot occur, so that a call which never sets it would be
          // noticed.
          int32_t dropped = -1;
          SimplifyContourBetween(got, a, b, dropped, tolerance);
          EXPECT_EQ(dropped, droppedExpected) << what;
          EXPECT_EQ(Written(got), Written(expected)) << what;
        }
    }
}

TEST(ContourAlgorithms, BestSimplificationOfABigContourFinishesAndKeepsItsShape) {
  // Past a few thousand nodes trying every start used to freeze the editor for minutes.
  constexpr int kNodes = 6000;
  auto at = [](int i) {
    // A circle with a ripple of 40 units, which is less than the tolerance of 60 used below. The
    // ripple may therefore be smoothed away while the circle itself has to survive.
    const double a = 2 * std::numbers::pi * i / kNodes, r = 100000 + 40 * std::sin(i * 0.7);
    return IPoint{int32_t(std::lround(r * std::cos(a))), int32_t(std::lround(r * std::sin(a)))};
  };
  std::vector<IPoint> points;
  // The last index wraps to 0 and repeats the first point exactly, which is what makes the contour
  // closed.
  for (int i = 0; i <= kNodes; ++i) points.push_back(at(i % kNodes));
  auto c = Polyline(points);
  ASSERT_TRUE(c->closed);
  SimplifyContourBest(*c, 60);
  EXPECT_TRUE(c->closed);
  EXPECT_LT(c->count, kNodes / 2);
  // The upper limit shows that much was dropped, and this lower one that the circle did not
  // collapse into a few chords.
  EXPECT_GT(c->count, 20);
  const std::vector<IPoint> left = Anchors(*c);
  // Simplifying may only remove nodes. An anchor that is not among the original points would mean
  // one had been moved or made up.
  for (IPoint p : left) EXPECT_NE(std::find(points.begin(), points.end(), p), points.end());
}

TEST(ContourAlgorithms, CurvingAStraightNodePutsHandlesAtThirds) {
  auto c = Polyline({{0, 0}, {30, 60}});
  CurveContourSegments(*c);
  EXPECT_EQ(c->first->flags, kNodeCurve);
  // The segment runs from (0, 0) to (30, 60), so the handles fall at one third and two thirds of
  // it. They stay on the line, and the curve keeps the shape of the straight segment.
  EXPECT_EQ(c->first->c1, (IPoint{10, 20}));
  EXPECT_EQ(c->first->c2, (IPoint{20, 40}));
}

TEST(ContourAlgorithms, NodeRangesMeasureEuclideanOrChebyshev) {
  auto c = Polyline({{0, 0}, {3, 4}, {3, 10}, {13, 10}});
  // The three segments are 5 (from 3 and 4), 6 and 10 long, together 21. Mode 1 takes the larger
  // of the two differences, which makes the first one 4 and the total 20.
  EXPECT_EQ(MeasureNodeRange(*c, 0, 3, 0), 21);
  EXPECT_EQ(MeasureNodeRange(*c, 0, 3, 1), 20);
  EXPECT_EQ(MeasureNodeRange(*c, 1, 2, 0), 6);
  // A mode that is neither 0 nor 1 gives a length of zero.
  EXPECT_EQ(MeasureNodeRange(*c, 0, 3, 7), 0);
}

TEST(ContourAlgorithms, WindingAngleIsAFullTurnInsideAndNothingOutside) {
  const double turn = 2 * std::numbers::pi;
  auto square = Polyline(kvtest::Square(0, 0, 100, 100));
  // The same square walked the other way round. The angle must keep its sign, so that the inside
  // test does not depend on the direction in which a contour was drawn.
  auto reversed = Polyline({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}});
  auto flat = Polyline({{0, 0}, {100, 0}, {0, 0}});
  struct Case {
    const char* name;
    const TContObj* contour;
    IPoint p;
    double angle;
  } cases[] = {
      {"centre", square.get(), {50, 50}, turn},
      {"other orientation, same sign", reversed.get(), {50, 50}, turn},
      {"just inside an edge", square.get(), {1, 50}, turn},
      {"a hair from an edge", square.get(), {99, 99}, turn},
      {"outside the bounds", square.get(), {150, 50}, 0},
      {"on a corner", square.get(), {100, 100}, turn / 4},
      {"zero area", flat.get(), {50, 0}, 0},
  };
  // From a corner the square fills a quarter of the view, hence the quarter turn. Rounding in the
  // summed angles is the reason for the small tolerance.
  for (const Case& k : cases) EXPECT_NEAR(CalcWindingAngle(*k.contour, k.p), k.angle, 1e-9) << k.name;
  // A quarter turn is too little to count as inside, so a corner point belongs to the outside.
  EXPECT_FALSE(IsInsideByWinding(*square, {100, 100}));
  EXPECT_TRUE(IsInsideByWinding(*square, {0 + 1, 1}));
}

TEST(ContourAlgorithms, WindingOutsideAConcaveContourWithinItsBoundsIsZero) {
  // A U shape whose notch lies between x = 10 and x = 20. The point (15, 20) is in the notch, so
  // it passes a test against the bounds and only the angles, which cancel out, show that it is
  // outside. The point (5, 20) is in the left arm.
  auto u = Polyline({{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}, {0, 0}});
  EXPECT_NEAR(CalcWindingAngle(*u, {15, 20}), 0, 1e-9);
  EXPECT_TRUE(IsInsideByWinding(*u, {5, 20}));
}

TEST(ContourAlgorithms, IntegratedChordAngleApproachesTheExactOne) {
  // The ends of the chord are seen at 45 degrees above and below the x axis, so the exact angle is
  // a right angle.
  const double exact = std::atan2(10.0, 10.0) - std::atan2(-10.0, 10.0);
  EXPECT_NEAR(IntegrateSegmentAngle({0, 0}, {10, -10}, {10, 10}, 2001), exact, 1e-5);
  // With no steps there is nothing to add up, and the result is a plain zero.
  EXPECT_EQ(IntegrateSegmentAngle({0, 0}, {10, -10}, {10, 10}, 0), 0);
}

TEST(ContourAlgorithms, PickedRunsOfOtherContoursAreDroppedNotLoopedOn) {
  I2ArrayObj picks;
  InitI2Array(picks, 100);
  auto c = Polyline(kvtest::Square(0, 0, 10, 10));
  // Each pair is a contour number and a node number. Picks of contour 2 are mixed in, and the
  // nodes of contour 1 come in falling order, so the call has to filter and sort as well.
  PushI2Array(picks, 2, 3);
  PushI2Array(picks, 1, 2);
  PushI2Array(picks, 2, 1);
  PushI2Array(picks, 1, 1);
  EXPECT_TRUE(GetPickedNodeRun(*c, 1, picks));
  ASSERT_EQ(picks.count, 2);
  EXPECT_EQ(picks.values[1], (I2Pair{1, 1}));
  EXPECT_EQ(picks.values[2], (I2Pair{1, 2}));
  ClearI2Array(picks);
  PushI2Array(picks, 2, 2);
  // No pick belongs to contour 1, so there is no run to work on and the call says so by returning
  // false.
  EXPECT_FALSE(GetPickedNodeRun(*c, 1, picks));
}

TEST(ContourAlgorithms, APickedRunThatWrapsIsRotatedToTheFront) {
  I2ArrayObj picks;
  InitI2Array(picks, 100);
  auto c = Polyline({{0, 0}, {10, 0}, {20, 0}, {20, 10}, {10, 10}, {0, 10}, {0, 0}});
  // The picks 5, 6, 0 and 1 pass over the start of the contour. On a closed contour 0 and 6 are
  // the same point, so the run has three nodes, and after the rotation 5, 6 and 1 become 1, 2 and
  // 3.
  for (int32_t n : {6, 1, 0, 5}) PushI2Array(picks, 1, n);
  ASSERT_TRUE(GetPickedNodeRun(*c, 1, picks));
  EXPECT_EQ(c->start, (IPoint{10, 10}));  // the anchor before node 5
  ASSERT_EQ(picks.count, 3);
  EXPECT_EQ(picks.values[3], (I2Pair{1, 3}));
  EXPECT_TRUE(c->closed);
}

// The chart fixture is needed because these routines work with the global view: the zoom is
// checked after flattening, and the fit leaves its results in globals.
class Flattening : public kvtest::ChartFixture {};

TEST_F(Flattening, ACurveBecomesStraightChordsOnItsOutline) {
  TContObj c;
  InitContour(c, {0, 0});
  auto n = NewNodeAt({30, 0}, kNodeCurve);
  n->c1 = {0, 20};
  n->c2 = {30, 20};
  AddContourNode(c, n);
  FlattenContour(c, 0);
  EXPECT_GT(c.count, 3);
  for (const TNodeObj* k = c.first; k; k = k->next) {
    EXPECT_EQ(k->flags, kNodeStraight);
    EXPECT_GE(k->anchor.y, 0);
    // With both handles at 20 the curve rises to three quarters of that, 15, so 16 leaves one unit
    // for rounding. A chord point above it would lie off the curve.
    EXPECT_LE(k->anchor.y, 16);
  }
  EXPECT_EQ(c.start, (IPoint{0, 0}));
  EXPECT_EQ(c.last->anchor, (IPoint{30, 0}));
  // The zoom has to have its old value after the call, because everything drawn later depends on
  // it.
  EXPECT_EQ(ViewZoom, 1);
}

TEST_F(Flattening, APickedRunIsFlattenedInPlace) {
  I2ArrayObj picks;
  InitI2Array(picks, 100);
  TContObj c;
  InitContour(c, {0, 0});
  auto a = NewNodeAt({10, 0}, kNodeStraight);
  auto curve = NewNodeAt({30, 0}, kNodeCurve);
  curve->c1 = {10, 20};
  curve->c2 = {30, 20};
  auto b = NewNodeAt({30, 10}, kNodeStraight);
  AddContourNode(c, a);
  AddContourNode(c, curve);
  AddContourNode(c, b);
  // Picks node 2 of contour 1, the only curve, with a straight node on either side.
  PushI2Array(picks, 1, 2);
  FlattenPickedNodes(c, 1, picks, 0);
  // More than four nodes from the original three means the curve was split into several chords.
  // The next two checks show that its neighbours kept their places at both ends.
  EXPECT_GT(c.count, 4);
  EXPECT_EQ(c.first->anchor, (IPoint{10, 0}));
  EXPECT_EQ(c.last->anchor, (IPoint{30, 10}));
  for (const TNodeObj* k = c.first; k; k = k->next) EXPECT_TRUE(IsLineNode(*k));
}

TEST_F(Flattening, FittingIsRepeatableAndCloseToTheData) {
  auto data = Polyline({{0, 0}, {5, 8}, {10, 12}, {15, 12}, {20, 8}, {25, 0}});
  FitBezierSegment(*data, 1.0);
  // The results are globals that the second fit overwrites, so they are copied first. Equal values
  // afterwards show that nothing from the first fit leaks into the next.
  const IPoint c1 = FitC1, c2 = FitC2;
  EXPECT_EQ(FitP0, (IPoint{0, 0}));
  EXPECT_EQ(FitP3, (IPoint{25, 0}));
  // The data bulges upward, so both handles must be lifted clearly off the base line between the
  // end points.
  EXPECT_GT(c1.y, 5);
  EXPECT_GT(c2.y, 5);
  FitBezierSegment(*data, 1.0);
  EXPECT_EQ(FitC1, c1);
  EXPECT_EQ(FitC2, c2);
}

TEST_F(Flattening, FittingAStraightLineStopsAtOnce) {
  auto data = Polyline({{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  FitBezierSegment(*data, 1.0);
  EXPECT_LT(FitError, 30);
  // All the points have y = 0, so a handle away from that line would bend a curve that should be
  // straight.
  EXPECT_EQ(FitC1.y, 0);
  EXPECT_EQ(FitC2.y, 0);
}

}  // namespace

namespace {

class FarFit : public kvtest::ChartFixture {};

TEST_F(FarFit, FittingDataFarBeyondTheViewVisitsOnlyWhatTheViewShows) {
  // Three points are enough to span a huge distance. The cost to watch is the number of pixels
  // visited along the polyline and not the number of nodes.
  auto data = Polyline({{0, 0}, {50000000, 80000000}, {100000000, 0}});
  FitBezierSegment(*data, 1.0);  // at zoom 1 the polyline is 200,000,000 pixels long
  // The end point must still be exact, so leaving out what the view does not show may not shorten
  // the data. There is no time check; a walk over every pixel would show only as a very slow run.
  EXPECT_EQ(FitP3, (IPoint{100000000, 0}));
}

}  // namespace
