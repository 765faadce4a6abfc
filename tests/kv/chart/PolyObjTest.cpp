// The polygon figure: totals, factories, transformations, stream and constructions.
#include "kv/chart/contours/PolyObj.h"

#include <gtest/gtest.h>

#include "kv/foundation/IntArrays.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Builds small polygon figures from literal corner lists, runs one operation on each and checks
// the resulting contours, bounds and totals against hand-worked numbers. A figure holds contours,
// and a contour is a start point plus a linked list of nodes, so the tests walk from first through
// next. Contours are addressed from 1. Operations that produce a new figure write into one that
// InitPoly has prepared, while the others change their argument in place.
TEST(PolyObj, AFigureWithoutContoursHasZeroTotals) {
  TPolyObj f;
  InitPoly(f);
  EXPECT_EQ(f.bounds, IRectObj{});
  EXPECT_EQ(f.area, 0);
  EXPECT_EQ(f.nodeTotal, 0);
  EXPECT_EQ(f.lineKind, 1);
  EXPECT_EQ(f.fillKind, 2);
}

TEST(PolyObj, TotalsSumTheContours) {
  auto f = Figure({Square(0, 0, 10, 10), Square(20, 5, 30, 40)});
  EXPECT_EQ(f->nodeTotal, 8);
  // The squares measure 10 by 10 and 10 by 35, so the areas add to 100 + 350. Both contours are
  // closed with four nodes each, which gives the eight.
  EXPECT_EQ(f->area, 100 + 350);
  EXPECT_EQ(f->bounds.x1, 0);
  EXPECT_EQ(f->bounds.y2, 40);
  EXPECT_EQ(f->bounds.x2, 30);
}

TEST(PolyObj, DeletingAContourClosesTheGap) {
  auto f = Figure({Square(0, 0, 1, 1), Square(0, 0, 2, 2), Square(0, 0, 3, 3)});
  // Positions count from 1, so this removes the smallest square. The other two move down to
  // positions 1 and 2, which their right edges 2 and 3 confirm.
  DeletePolyContour(*f, 1);
  ASSERT_EQ(f->count(), 2);
  EXPECT_EQ(f->contours.size(), 2u);
  EXPECT_EQ(f->contour(1).bounds.x2, 2);
  EXPECT_EQ(f->contour(2).bounds.x2, 3);
  // With two contours left, 3 and 0 lie just outside the range at either end, and both calls must
  // leave the figure unchanged.
  DeletePolyContour(*f, 3);
  DeletePolyContour(*f, 0);
  EXPECT_EQ(f->count(), 2);
}

TEST(PolyObj, EllipseHandlesSitAtTheFactorAlongTheCorners) {
  IRectObj r;
  InitIRect(r, 0, 0, 200, 200);
  auto f = NewEllipsePoly(r, false);
  const TContObj& c = f->contour(1);
  EXPECT_EQ(c.start, (IPoint{100, 0}));
  EXPECT_EQ(c.first->anchor, (IPoint{200, 100}));
  // A node carries the handles of the segment that ends at it. Centre and radii are 100 and the
  // handle factor is about 0.55, so the handles sit at 100 + 55 = 155 and 100 - 55 = 45.
  EXPECT_EQ(c.first->c1, (IPoint{155, 0}));
  EXPECT_EQ(c.first->c2, (IPoint{200, 45}));
  EXPECT_EQ(c.count, 4);
  EXPECT_TRUE(c.closed);
}

TEST(PolyObj, RegularPolygonStartsAboveTheCentre) {
  const double savedZoom = ViewZoom;
  // The zoom is global state, so it is pinned for the factory call. It is put back before
  // ASSERT_NE, because a failing assertion leaves the test at once and would carry the value 1
  // into later tests.
  ViewZoom = 1;
  IRectObj r;
  InitIRect(r, 0, 0, 100, 100);
  auto f = NewRegularPolygonPoly(r, 4, true);
  ViewZoom = savedZoom;
  ASSERT_NE(f, nullptr);
  const TContObj& c = f->contour(1);
  EXPECT_EQ(c.start, (IPoint{50, 0}));
  EXPECT_EQ(c.count, 4);
  EXPECT_EQ(c.first->anchor, (IPoint{100, 50}));
  // The start is not counted as a node. Four corners still give four nodes because the last one
  // returns to the start and closes the outline.
  EXPECT_EQ(c.last->anchor, c.start);
  EXPECT_TRUE(c.closed);
  for (const TNodeObj* n = c.first; n; n = n->next) EXPECT_EQ(n->flags, kNodeStraight);
  EXPECT_EQ(NewRegularPolygonPoly(r, 0, true), nullptr);
  EXPECT_EQ(NewRegularPolygonPoly(r, -3, true), nullptr);
}

TEST(PolyObj, SnappingTheWidthScalesToAMultipleOfFour) {
  auto ten = Figure({Square(0, 0, 9, 5)});
  SnapPolyWidth(*ten);
  // Widths include both edges, so 0 to 9 is 10 units and drops to 8, the multiple of four below
  // it. The height stays at 6, since only x is scaled.
  EXPECT_EQ(ten->bounds.width, 8);
  EXPECT_EQ(ten->bounds.x1, 0);
  EXPECT_EQ(ten->bounds.height, 6);
  // From 3 to 10 is already 8 units, so the right edge must not move.
  auto eight = Figure({Square(3, 0, 10, 5)});
  SnapPolyWidth(*eight);
  EXPECT_EQ(eight->bounds.x2, 10);
  auto narrow = Figure({Square(0, 0, 2, 5)});
  SnapPolyWidth(*narrow);  // would scale to nothing: left alone
  EXPECT_EQ(narrow->bounds.width, 3);
}

TEST(PolyObj, SamenessIgnoresStyles) {
  auto a = Figure({Square(0, 0, 5, 5)}), b = Figure({Square(0, 0, 5, 5)});
  SetSolidFill(*b, 0x123456);
  ClearLineStyle(*b);
  EXPECT_TRUE(IsSamePoly(*a, b.get()));
  // One unit along x is enough to make the figures differ, so the comparison has no tolerance for
  // position.
  MovePoly(*b, 1, 0);
  EXPECT_FALSE(IsSamePoly(*a, b.get()));
  EXPECT_FALSE(IsSamePoly(*a, nullptr));
}

TEST(PolyObj, RectanglesAreRecognisedByTheirEdges) {
  EXPECT_TRUE(IsRectanglePoly(*Figure({Square(0, 0, 5, 9)})));
  // The edge from (0, 0) to (5, 1) slants, which is enough to reject the outline. The next figure
  // fails because it has a second contour, although its first would pass alone.
  EXPECT_FALSE(IsRectanglePoly(*Figure({{{0, 0}, {5, 1}, {5, 9}, {0, 9}, {0, 0}}})));
  EXPECT_FALSE(IsRectanglePoly(*Figure({Square(0, 0, 5, 9), Square(0, 0, 1, 1)})));
}

TEST(PolyObj, StreamRoundTripKeepsPointsAndStyles) {
  // A closed square and an open single segment are paired so that both contour forms pass through
  // the stream.
  auto f = Figure({Square(0, 0, 5, 9), {{1, 1}, {2, 3}}});
  SetSolidFill(*f, 0x00FF00);
  const std::string bytes = kvtest::WrittenBytes([&](TKvStream& s) { WritePoly(*f, s); });
  TKvStream s;
  kvtest::StreamOf(s, bytes);
  TPolyObj back;
  InitPoly(back);
  ASSERT_TRUE(ReadPoly(back, s));
  EXPECT_TRUE(IsSamePoly(*f, &back));
  int32_t color;
  EXPECT_TRUE(GetSolidFill(back, color));
  EXPECT_EQ(color, 0x00FF00);
  // IsSamePoly ignores styles, so equal bytes on a second write are the stricter check that what
  // was written has survived reading.
  EXPECT_EQ(kvtest::WrittenBytes([&](TKvStream& st) { WritePoly(back, st); }), bytes);
}

TEST(PolyObj, TransformationsMoveEveryPoint) {
  auto f = Figure({Square(0, 0, 10, 10)});
  ScalePoly(*f, 0, 0, 2, 3);
  EXPECT_EQ(f->bounds.x2, 20);
  EXPECT_EQ(f->bounds.y2, 30);
  // The last two arguments act as sine 1 and cosine 0, a quarter turn that takes the scaled corner
  // (20, 0) to (0, 20).
  RotatePoly(*f, {0, 0}, 1, 0);
  EXPECT_EQ(f->contour(1).first->anchor, (IPoint{0, 20}));
  MovePoly(*f, 5, 5);
  // Scaling and turning about the origin leave the start at (0, 0), so only the move shows here.
  EXPECT_EQ(f->contour(1).start, (IPoint{5, 5}));
}

TEST(PolyObj, HullWrapsTheOuterPoints) {
  auto f = Figure({{{0, 0}, {10, 0}, {5, 2}, {10, 10}, {0, 10}, {0, 0}}});
  TPolyObj hull;
  InitPoly(hull);
  BuildPolyHull(*f, hull, 0);
  ASSERT_EQ(hull.count(), 1);
  const TContObj& c = hull.contour(1);
  EXPECT_TRUE(c.closed);
  EXPECT_EQ(c.count, 4);  // the four corners; (5, 2) lies inside
  for (const TNodeObj* n = c.first; n; n = n->next) EXPECT_FALSE(n->anchor == (IPoint{5, 2}));
  TPolyObj pushed;
  InitPoly(pushed);
  BuildPolyHull(*f, pushed, 10);
  // The limits are deliberately loose: a distance of 10 must push the hull more than 5 units past
  // the left and right edges, and the exact corner positions are left open.
  EXPECT_LT(pushed.bounds.x1, -5);
  EXPECT_GT(pushed.bounds.x2, 15);
}

TEST(PolyObj, DiameterJoinsTheFarthestPair) {
  auto f = Figure({{{0, 0}, {3, 4}, {10, 1}}});
  TPolyObj d;
  InitPoly(d);
  // The squared distances are 25, 58 and 101, so the pair (0, 0) and (10, 1) wins over both pairs
  // that use (3, 4).
  BuildPolyDiameter(*f, d);
  ASSERT_EQ(d.count(), 1);
  EXPECT_EQ(d.contour(1).start, (IPoint{0, 0}));
  EXPECT_EQ(d.contour(1).first->anchor, (IPoint{10, 1}));
}

TEST(PolyObj, MergingReversesOnlyAPartnerOfTheSameOrientation) {
  IArrayObj bridges;
  InitIArray(bridges, 16000);
  int32_t index;
  auto opposite = Figure({Square(0, 0, 10, 10), {{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}}});
  MergePolyContours(*opposite, bridges, index);
  ASSERT_EQ(opposite->count(), 1);
  const TContObj& a = opposite->contour(1);
  // Four nodes from each contour plus two for the bridge there and back make ten.
  EXPECT_EQ(a.count, 10);
  EXPECT_TRUE(a.closed);
  EXPECT_EQ(bridges.count, 2);
  // Not reversed: the partner's own order follows the bridge.
  IPoint p = a.start;
  std::vector<IPoint> anchors;
  for (const TNodeObj* n = a.first; n; n = n->next) anchors.push_back(n->anchor);
  EXPECT_NE(std::find(anchors.begin(), anchors.end(), IPoint{20, 10}), anchors.end());
  (void)p;
  const auto at = std::find(anchors.begin(), anchors.end(), IPoint{20, 0});
  ASSERT_NE(at, anchors.end());
  EXPECT_EQ(*(at + 1), (IPoint{20, 10}));

  // Both squares now run the same way round, so the partner has to be turned before joining.
  // Unreversed, (20, 0) would be followed by (30, 0).
  auto same = Figure({Square(0, 0, 10, 10), Square(20, 0, 30, 10)});
  MergePolyContours(*same, bridges, index);
  std::vector<IPoint> merged;
  for (const TNodeObj* n = same->contour(1).first; n; n = n->next) merged.push_back(n->anchor);
  const auto start = std::find(merged.begin(), merged.end(), IPoint{20, 0});
  ASSERT_NE(start, merged.end());
  EXPECT_EQ(*(start + 1), (IPoint{20, 10}));  // reversed: down the left edge first
}

TEST(PolyObj, CopiedHandlesFollowTheTemplateScaled) {
  auto straightOnes = Figure({{{0, 0}, {20, 0}}});
  TPolyObj curved;
  InitPoly(curved);
  auto c = std::make_unique<TContObj>();
  InitContour(*c, {0, 0});
  auto n = NewNodeAt({10, 0}, kNodeCurve);
  n->c1 = {2, 4};
  n->c2 = {8, 4};
  AddContourNode(*c, n);
  AddPolyContour(curved, c);
  // The factors 2 and 1 apply to x and y separately: (2, 4) becomes (4, 4) and (8, 4) becomes (16,
  // 4), which fits a template of length 10 to a segment of length 20.
  CopyPolyHandles(*straightOnes, curved, 2, 1);
  const TNodeObj& m = *straightOnes->contour(1).first;
  EXPECT_EQ(m.c1, (IPoint{4, 4}));
  EXPECT_EQ(m.c2, (IPoint{16, 4}));
}

}  // namespace
