// Bezier nodes and contours: closedness, navigation, editing, measures and the stream.
#include "kv/chart/contours/Contour.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/KvStream.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Polyline;

namespace {

// Callers hand the node to AddContourNode through this pointer; a refused append leaves it with
// the caller, as the full-contour test checks.
std::unique_ptr<TNodeObj> Curve(IPoint c1, IPoint c2, IPoint a) {
  auto n = NewNodeAt(a, kNodeCurve);
  n->c1 = c1;
  n->c2 = c2;
  return n;
}

// Follows the next links and writes flags:c1/c2/anchor for each node after the start point. The
// closed flag, bounds and area are left out, so tests that care about those compare them
// separately.
std::string ContourText(const TContObj& c) {
  std::string s = std::to_string(c.start.x) + "," + std::to_string(c.start.y);
  for (const TNodeObj* n = c.first; n; n = n->next)
    s += " " + std::to_string(n->flags) + ":" + std::to_string(n->c1.x) + "," + std::to_string(n->c1.y) + "/" +
         std::to_string(n->c2.x) + "," + std::to_string(n->c2.y) + "/" + std::to_string(n->anchor.x) + "," +
         std::to_string(n->anchor.y);
  return s;
}

// A lone node that ends on the start is the unclear case: it closes the contour when its control
// points lead away and back, as in loop, but not when the whole segment is one point.
TEST(Contour, ClosednessFollowsTheLastAnchorExceptForASingleCollapsedNode) {
  TContObj collapsed;
  InitContour(collapsed, {5, 5});
  auto n = NewNodeAt({5, 5}, 0);
  AddContourNode(collapsed, n);
  EXPECT_FALSE(collapsed.closed);

  TContObj degenerateLine;
  BuildLineContour(5, 5, 5, 5, degenerateLine);
  EXPECT_FALSE(degenerateLine.closed);

  TContObj loop;
  InitContour(loop, {0, 0});
  auto c = Curve({10, 0}, {10, 10}, {0, 0});
  AddContourNode(loop, c);
  EXPECT_TRUE(loop.closed);

  TContObj empty;
  InitContour(empty, {1, 1});
  EXPECT_FALSE(empty.closed);
  EXPECT_TRUE(Polyline(kvtest::Square(0, 0, 4, 4))->closed);
  EXPECT_FALSE(Polyline({{0, 0}, {4, 0}, {4, 4}})->closed);
}

TEST(Contour, NavigationWrapsOnlyOnClosedContours) {
  // The square starts at (0,0) and has nodes 1 (10,0), 2 (10,10), 3 (0,10) and 4 (0,0). Index 0
  // means the start point, and here it coincides with node 4, so the segment arriving there begins
  // at node 3, at (0,10).
  auto closed = Polyline(kvtest::Square(0, 0, 10, 10));
  auto open = Polyline({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  EXPECT_EQ(GetSegmentStart(*closed, 0), (IPoint{0, 10}));
  EXPECT_EQ(GetSegmentStart(*open, 0), (IPoint{0, 0}));
  EXPECT_EQ(GetSegmentStart(*closed, 3), (IPoint{10, 10}));
  // The step back from node 1 goes to node 4 and not to index 0, which names the same point. On an
  // open contour -1 says that there is no neighbour.
  EXPECT_EQ(PrevNodeIndex(*closed, 1), 4);
  EXPECT_EQ(PrevNodeIndex(*open, 1), -1);
  EXPECT_EQ(NextNodeIndex(*closed, 4), 1);
  EXPECT_EQ(NextNodeIndex(*open, 3), -1);
  EXPECT_EQ(GetPrevContourNode(*closed, 1), GetContourNode(*closed, 4));
  EXPECT_EQ(GetNextContourNode(*closed, 4), closed->first);
  EXPECT_EQ(GetNextContourNode(*open, 3), nullptr);
  EXPECT_EQ(GetContourNode(*open, 0), nullptr);
  EXPECT_EQ(GetContourNode(*open, 4), nullptr);
  EXPECT_EQ(FindContourNodeIndex(*open, GetContourNode(*open, 2)), 2);
  // The lookup goes by the node's identity in the chain, so one that was never appended gives -1.
  TNodeObj stranger;
  EXPECT_EQ(FindContourNodeIndex(*open, &stranger), -1);
}

TEST(Contour, DeletingTheStartPointMakesTheFirstAnchorTheStart) {
  auto c = Polyline({{0, 0}, {5, 5}, {10, 0}, {15, 5}});
  // The start (0,0) goes and (5,5) takes its place, which leaves the nodes (10,0) and (15,5).
  DeleteContourNode(*c, 0);
  EXPECT_EQ(c->start, (IPoint{5, 5}));
  EXPECT_EQ(c->count, 2);
  // Removing (10,0) joins (5,5) to (15,5), so the remaining node must begin at (5,5), not at the
  // vanished anchor.
  DeleteContourNode(*c, 1);  // the next node takes the deleted one's first control point
  EXPECT_EQ(c->count, 1);
  EXPECT_EQ(c->first->c1, (IPoint{5, 5}));
  DeleteContourNode(*c, 1);  // needs two nodes
  EXPECT_EQ(c->count, 1);
}

TEST(Contour, ReversingTwiceGivesTheSamePointsAndFlags) {
  TContObj c;
  InitContour(c, {0, 0});
  auto a = Curve({3, -4}, {8, -4}, {10, 0});
  auto b = NewNodeAt({10, 10}, kNodeStraight);
  // NewNodeAt is given no preceding anchor, so the start of the straight segment is put into c1 by
  // hand.
  b->c1 = {10, 0};
  auto d = Curve({5, 15}, {-5, 5}, {0, 0});
  AddContourNode(c, a);
  AddContourNode(c, b);
  AddContourNode(c, d);
  const std::string before = ContourText(c);
  const double area = c.area;
  ReverseContour(c);
  // Without this check a reversal that did nothing would pass the round trip below.
  EXPECT_NE(ContourText(c), before);
  EXPECT_EQ(c.area, -area);
  ReverseContour(c);
  EXPECT_EQ(ContourText(c), before);
  EXPECT_TRUE(c.closed);
}

TEST(Contour, BoundsTakeControlPointsOfCurvesOnly) {
  TContObj c;
  InitContour(c, {0, 0});
  auto straight = NewNodeAt({10, 0}, kNodeStraight);
  // Control points far outside the segment would show at once if a straight node's were counted: x
  // must stay within 0 to 10.
  straight->c1 = {-1000, -1000};
  straight->c2 = {1000, 1000};
  AddContourNode(c, straight);
  EXPECT_EQ(c.bounds.x1, 0);
  EXPECT_EQ(c.bounds.x2, 10);
  auto curve = Curve({20, 30}, {25, -7}, {30, 0});
  AddContourNode(c, curve);
  // The limits 30 and -7 are the y values of c1 and c2. The curve itself stays inside them, so the
  // box encloses the shape without being the tightest one.
  EXPECT_EQ(c.bounds.y2, 30);
  EXPECT_EQ(c.bounds.y1, -7);
  EXPECT_EQ(c.bounds.x2, 30);
}

TEST(Contour, AreaIsThatOfTheControlPolygonWithItsSign) {
  // The corners run (0,0), (10,0), (10,10), (0,10), which is clockwise with y pointing down and
  // gives +100. Orientation is the sign of the area, hence 0 for the collinear points below.
  auto cw = Polyline(kvtest::Square(0, 0, 10, 10));
  EXPECT_EQ(cw->area, 100);
  EXPECT_EQ(cw->orientation, 1);
  ReverseContour(*cw);
  EXPECT_EQ(cw->orientation, -1);
  EXPECT_EQ(Polyline({{0, 0}, {5, 0}, {10, 0}})->orientation, 0);
}

TEST(Contour, InsertingIntoACurveKeepsItsShapeRoughly) {
  TContObj c;
  InitContour(c, {0, 0});
  auto a = Curve({0, 40}, {40, 40}, {40, 0});
  AddContourNode(c, a);
  // (20,30) is the curve's own midpoint: x = (3 * 40 + 40) / 8 and y = (3 * 40 + 3 * 40) / 8.
  // Halving the curve exactly would give the same four control points as those expected below.
  auto mid = NewNodeAt({20, 30}, kNodeCurve);
  ASSERT_TRUE(InsertContourNode(c, 1, mid));
  ASSERT_EQ(c.count, 2);
  const TNodeObj& first = *c.first;
  const TNodeObj& second = *c.first->next;
  EXPECT_EQ(first.anchor, (IPoint{20, 30}));
  EXPECT_EQ(first.c2, (IPoint{10, 30}));   // d = 40 div 4 before the anchor along c1 -> c2
  EXPECT_EQ(second.c1, (IPoint{30, 30}));  // and after it
  EXPECT_EQ(first.c1, (IPoint{0, 20}));    // half of |P c1| towards c1
  EXPECT_EQ(second.c2, (IPoint{40, 20}));  // half of |c2 A| towards A
  // With two nodes the valid positions are 1 and 2. A refusal leaves the node with the caller,
  // which is why the same pointer can be tried twice.
  auto refused = NewNodeAt({1, 1}, 0);
  EXPECT_FALSE(InsertContourNode(c, 3, refused));
  EXPECT_FALSE(InsertContourNode(c, 0, refused));
  EXPECT_NE(refused, nullptr);
}

TEST(Contour, InsertingIntoAStraightNodeMovesItsFirstControlPointToTheNewAnchor) {
  auto c = Polyline({{0, 0}, {10, 0}});
  auto mid = NewNodeAt({5, 0}, kNodeStraight);
  mid->c1 = {0, 0};
  // The old node moves to index 2 and now begins at (5,0); keeping its c1 at (0,0) would leave it
  // pointing back over the inserted segment.
  InsertContourNode(*c, 1, mid);
  EXPECT_EQ(GetContourNode(*c, 2)->c1, (IPoint{5, 0}));
}

TEST(Contour, RotatingTheStartOfAClosedContourKeepsItsPoints) {
  auto c = Polyline(kvtest::Square(0, 0, 10, 10));
  // Node 3 becomes the first, so the start moves to the anchor before it, (10,10). The last anchor
  // must land there too, or the contour would no longer be closed.
  RotateContourStart(*c, 3);
  EXPECT_EQ(c->start, (IPoint{10, 10}));
  EXPECT_EQ(c->first->anchor, (IPoint{0, 10}));
  EXPECT_EQ(c->last->anchor, (IPoint{10, 10}));
  EXPECT_TRUE(c->closed);
  auto open = Polyline({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
  // An open contour has no segment between its ends, so the request is ignored.
  RotateContourStart(*open, 2);
  EXPECT_EQ(open->start, (IPoint{0, 0}));
}

TEST(Contour, AppendingToAFullContourLeavesItUnchanged) {
  TContObj c;
  InitContour(c, {0, 0});
  for (int32_t i = 1; i <= kMaxContourNodes; ++i) {
    auto n = NewNodeAt({i, 0}, kNodeStraight);
    ASSERT_TRUE(AddContourNode(c, n));
  }
  // This anchor equals the start and would close the contour if it were linked, so the checks
  // below also show that a refusal changes neither the count nor the closed flag.
  auto extra = NewNodeAt({0, 0}, kNodeStraight);
  EXPECT_FALSE(AddContourNode(c, extra));
  EXPECT_NE(extra, nullptr);
  EXPECT_EQ(c.count, kMaxContourNodes);
  EXPECT_FALSE(c.closed);
}

TEST(Contour, SplittingStopsWhenNoChordCanBeSplit) {
  auto zero = Polyline({{3, 3}, {3, 3}, {3, 3}});
  SplitContourToCount(*zero, 10);  // every chord 0: would never finish
  EXPECT_EQ(zero->count, 2);
  // The longest chord is halved each time: 100, 10 becomes 50, 50, 10, then 25, 25, 50, 10, then
  // 25, 25, 25, 25, 10. That is five nodes, the first ending at x = 25.
  auto line = Polyline({{0, 0}, {100, 0}, {110, 0}});
  SplitContourToCount(*line, 5);
  EXPECT_EQ(line->count, 5);
  EXPECT_EQ(line->first->anchor, (IPoint{25, 0}));
  auto tiny = Polyline({{0, 0}, {1, 0}});
  SplitContourToCount(*tiny, 8);  // a chord of 1 halves onto its own ends, then stops
  EXPECT_LE(tiny->count, 8);
}

TEST(Contour, LengthCentroidAndCorners) {
  auto c = Polyline({{0, 0}, {30, 0}, {30, 40}, {0, 40}});
  IPoint p;
  RealPoint dir;
  // The open path is 30 + 40 + 30 long; the closing side is not added.
  EXPECT_EQ(MeasureContourLength(*c, 0, p, dir, 0), 100);
  // Measuring from node 1 leaves out the first 30. The reported point lies 20 down the second
  // segment, and dir is that segment's unit vector.
  EXPECT_EQ(MeasureContourLength(*c, 1, p, dir, 50), 70);
  EXPECT_EQ(p, (IPoint{30, 20}));
  EXPECT_EQ(dir, (RealPoint{0, 1}));
  IPoint centre;
  CalcContourCentroid(*c, centre);
  EXPECT_EQ(centre, (IPoint{15, 20}));
  // The counter starts at 5 because the function adds to it instead of setting it. The two other
  // results are read only after the call that finds corners.
  int32_t counter = 5, index;
  TNodeObj* node;
  CountContourCorners(*c, counter, node, index);
  EXPECT_EQ(counter, 5);  // right angles are not corners
  // The path turns back sharply at nodes 1 and 2. Both are counted, while node and index name the
  // first of them.
  auto sharp = Polyline({{0, 0}, {30, 0}, {0, 5}, {30, 10}});
  counter = 0;
  CountContourCorners(*sharp, counter, node, index);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(node, sharp->first);
}

TEST(Contour, StreamFormIs29BytesAnd25PerNode) {
  auto c = Polyline({{1, 2}, {3, 4}, {5, 6}});
  const std::string bytes = kvtest::WrittenBytes([&](TKvStream& s) { WriteContour(*c, s); });
  // Two nodes make 29 + 2 * 25 = 79 bytes.
  EXPECT_EQ(bytes.size(), size_t(kContourStreamSize + 2 * kNodeStreamSize));
  TKvStream s;
  kvtest::StreamOf(s, bytes);
  TContObj back;
  ASSERT_TRUE(ReadContour(back, s));
  EXPECT_TRUE(IsSameContour(*c, &back));
  EXPECT_EQ(ContourText(back), ContourText(*c));
  TContObj empty;
  InitContour(empty, {7, 7});
  EXPECT_EQ(kvtest::WrittenBytes([&](TKvStream& st) { WriteContour(empty, st); }).size(), 29u);
}

// The stored closed byte, bounds and totals are not trusted: a read contour holds what
// appending its nodes one by one gives.
TEST(Contour, AReadContourCountsItsOwnClosednessBoundsAndArea) {
  auto curved = Polyline({{0, 0}, {40, 0}, {40, 30}, {0, 0}});
  // These fields are changed after the append, so the bounds and area must be counted again before
  // this contour can serve as the expected result. Its box then reaches from x 0 to 70 and from y
  // -20 to 50.
  curved->first->next->flags = kNodeCurve;
  curved->first->next->c1 = {60, -20};
  curved->first->next->c2 = {70, 50};
  UpdateContourBounds(*curved);
  struct Case {
    const char* name;
    std::unique_ptr<TContObj> source;
    uint8_t storedClosed;
  } cases[] = {{"open, stored as closed", Polyline({{1, 2}, {30, 4}, {5, 60}}), 1},
               {"closed, stored as open", Polyline(kvtest::Square(-5, -5, 9, 9)), 0},
               {"with a curve", std::move(curved), 0}};
  for (Case& k : cases) {
    std::string bytes = kvtest::WrittenBytes([&](TKvStream& s) { WriteContour(*k.source, s); });
    // Each case stores the opposite of its real closedness, so a reader that copied the byte would
    // fail all three.
    bytes[28] = char(k.storedClosed);
    std::memset(bytes.data() + 8, 0, 16);  // stored bounds
    TKvStream s;
    kvtest::StreamOf(s, bytes);
    TContObj back;
    ASSERT_TRUE(ReadContour(back, s)) << k.name;
    EXPECT_EQ(back.count, k.source->count) << k.name;
    EXPECT_EQ(back.closed, k.source->closed) << k.name;
    EXPECT_EQ(back.area, k.source->area) << k.name;
    EXPECT_EQ(back.orientation, k.source->orientation) << k.name;
    EXPECT_EQ(std::vector<int32_t>({back.bounds.x1, back.bounds.y1, back.bounds.x2, back.bounds.y2, back.bounds.width,
                                    back.bounds.height}),
              std::vector<int32_t>({k.source->bounds.x1, k.source->bounds.y1, k.source->bounds.x2,
                                    k.source->bounds.y2, k.source->bounds.width, k.source->bounds.height}))
        << k.name;
    // The last pointer must be the node reached by counting, since the links are rebuilt while
    // reading.
    EXPECT_EQ(back.last, GetContourNode(back, back.count)) << k.name;
  }
}

TEST(Contour, ReadingRefusesCountsTheStreamCannotHold) {
  auto c = Polyline({{1, 2}, {3, 4}, {5, 6}});
  std::string bytes = kvtest::WrittenBytes([&](TKvStream& s) { WriteContour(*c, s); });
  struct Case {
    const char* name;
    int32_t count;
    // The data has 79 bytes. Three nodes would need 104, and 0x7FFFFFFF times 25 does not fit in
    // 32 bits, so a size check on a wrapped product would not do. Cutting 10 bytes leaves only 15
    // for the second node.
    size_t cut;
  } cases[] = {{"negative count", -1, 0}, {"more nodes than bytes", 3, 0}, {"huge", 0x7FFFFFFF, 0},
               {"cut inside a node", 2, 10}};
  for (const Case& k : cases) {
    std::string b = bytes;
    // The node count sits at offset 24, after the bounds and just before the closed byte.
    std::memcpy(b.data() + 24, &k.count, 4);
    b.resize(b.size() - k.cut);
    TKvStream s;
    kvtest::StreamOf(s, b);
    TContObj back;
    EXPECT_FALSE(ReadContour(back, s)) << k.name;
    // The failure must also stay on the stream, where a caller reading further items can see it.
    EXPECT_NE(s.flag, 0) << k.name;
  }
}

}  // namespace

namespace {

// An error waiting to be shown (an import's note) leaves no node out of the bounds the
// drawing finds the contour by.
TEST(Contour, AnAppendWhileAnErrorIsPendingCountsItsNode) {
  kvtest::ResetErrorState();
  auto c = Polyline({{0, 0}, {10, 0}});
  PushErrorText("pending");
  auto far = NewNodeAt({10, 50}, kNodeStraight);
  AddContourNode(*c, far);
  EXPECT_EQ(c->bounds.y2, 50);
  kvtest::ResetErrorState();
  // Closing the path gives the triangle (0,0), (10,0), (10,50) with area 10 * 50 / 2 = 250, which
  // comes out right only if the node added under the pending error was counted.
  auto back = NewNodeAt({0, 0}, kNodeStraight);
  AddContourNode(*c, back);
  EXPECT_EQ(c->bounds.y2, 50);
  EXPECT_EQ(c->area, 250);
  EXPECT_TRUE(c->closed);
}

}  // namespace
