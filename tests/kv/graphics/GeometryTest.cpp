// Rectangles, rings, frames and plane geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/PlaneGeometry.h"
#include "tests/kv/foundation/ErrorStateReset.h"

using namespace kv;

namespace {

IRectObj R(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  IRectObj r;
  return InitIRect(r, x1, y1, x2, y2);
}

}  // namespace

// The size is x2 - x1 + 1, so equal corners give 1, corners one step reversed give 0, and 10 to 5
// gives -4. A reversed rectangle is accepted; only a size that does not fit 32 bits throws.
TEST(IRect, SizeCountsInclusiveCorners) {
  EXPECT_EQ(R(10, 20, 10, 20).width, 1);
  EXPECT_EQ(R(10, 20, 9, 19).height, 0);
  EXPECT_EQ(R(10, 20, 5, 20).width, -4);
  EXPECT_THROW(R(INT32_MIN, 0, INT32_MAX, 0), OverflowError);
}

TEST(IRect, ScaleAboutTheCentre) {
  IRectObj r = R(0, 0, 9, 9);
  ScaleIRect(r, 1);
  EXPECT_EQ(r, R(0, 0, 9, 9));
  ScaleIRect(r, 2);
  // The width of 10 becomes 20, with 5 columns added on each side: -5 to 14 inclusive.
  EXPECT_EQ(r, R(-5, -5, 14, 14));
}

TEST(IRect, OverlapIncludesCrosses) {
  // The corners are inclusive, so rectangles sharing the single point (10, 10) overlap, while a
  // gap from 10 to 11 already separates them.
  EXPECT_TRUE(IsIRectOverlapping(R(0, 0, 10, 10), R(10, 10, 20, 20)));
  EXPECT_FALSE(IsIRectOverlapping(R(0, 0, 10, 10), R(11, 0, 20, 10)));
  // Neither bar has a corner inside the other, so a test of corners alone would miss this overlap.
  EXPECT_TRUE(IsIRectOverlapping(R(0, 4, 10, 6), R(4, 0, 6, 10)));  // a plus sign
  EXPECT_TRUE(IsIRectInside(R(0, 0, 10, 10), R(2, 2, 8, 8)));
  EXPECT_FALSE(IsIRectInside(R(0, 0, 10, 10), R(2, 2, 11, 8)));
}

TEST(IRect, ResizeByHandle) {
  IRectObj t = R(0, 0, 10, 10);
  // With the last argument true the opposite edge mirrors the dragged one: the right edge moves
  // from 10 to 12, so the left moves from 0 to -2.
  ResizeIRectByHandle(R(0, 0, 10, 10), t, 12, 0, 0, 1, 1, 4, true);
  EXPECT_EQ(t.x2, 12);
  EXPECT_EQ(t.x1, -2);
  // The call changes t in place, so the second drag needs a fresh rectangle.
  t = R(0, 0, 10, 10);
  ResizeIRectByHandle(R(0, 0, 10, 10), t, 14, 20, 11, 1.0, 0.5, 5, false);  // height leads
  EXPECT_EQ(t.x2, 20);
  EXPECT_EQ(t.y2, 10);  // 0 + round(0.5 * 20)
}

TEST(IRect, StreamFormRecomputesTheSize) {
  TKvStream s;
  InitKvStream(s, 64);
  IRectObj r = R(1, 2, 3, 4);
  r.width = 99;  // a stale size is written as it stands
  WriteIRect(r, s);
  // Writing moved the position forward; reading has to start again at the beginning.
  s.position = 0;
  IRectObj back;
  ReadIRect(back, s);
  // The stale 99 does not survive: the width is worked out again from the corners as 3 - 1 + 1 =
  // 3.
  EXPECT_EQ(back, R(1, 2, 3, 4));
}

TEST(TailObj, FifoOfFixedCapacity) {
  TailObj q;
  // Room for 3 items of 4 bytes each. Items are passed by address, so the variables handed over
  // must have exactly that size.
  InitTailObj(q, 3, 4);
  for (int32_t v : {1, 2, 3}) EXPECT_TRUE(PutTailObjItem(q, &v));
  int32_t v = 4;
  EXPECT_FALSE(PutTailObjItem(q, &v));
  int32_t out = 0;
  // Peeking leaves the item in the queue, which is why the take that follows returns 1 again.
  PeekTailObjItem(q, &out, 0);
  EXPECT_EQ(out, 1);
  TakeTailObjItem(q, &out);
  EXPECT_EQ(out, 1);
  // The take freed one place, so the value refused before now fits and comes out last, after 2 and
  // 3.
  EXPECT_TRUE(PutTailObjItem(q, &v));
  for (int32_t want : {2, 3, 4}) {
    TakeTailObjItem(q, &out);
    EXPECT_EQ(out, want);
  }
  // A nonzero value is put in first so that the zero afterwards proves the empty take wrote to it.
  out = 7;
  TakeTailObjItem(q, &out);
  EXPECT_EQ(out, 0);  // empty: zero-filled
  EXPECT_THROW(InitTailObj(q, 65536, 1), RangeError);
}

TEST(TailObj, CapacityZeroRefusesAndReadsEmpty) {
  TailObj q;
  InitTailObj(q, 0, 8);
  int64_t v = 5;
  EXPECT_FALSE(PutTailObjItem(q, &v));
  PeekTailObjItem(q, &v, 3);
  EXPECT_EQ(v, 0);
}

TEST(FrameObj, BoundsAndClosing) {
  FrameObj f;
  InitFrameObj(f, 3);
  // A frame without points cannot be closed.
  EXPECT_FALSE(CloseFrame(f));
  AddFramePoint(f, {0, 0});
  EXPECT_EQ(f.bounds, R(0, 0, 0, 0));
  AddFramePoint(f, {5, -3});
  EXPECT_EQ(f.bounds, R(0, -3, 5, 0));
  AddFramePoint(f, {2, 2});
  EXPECT_FALSE(CloseFrame(f));  // full, and the ends differ
  FrameObj g;
  InitFrameObj(g, 4);
  for (IPoint p : {IPoint{1, 1}, IPoint{2, 1}, IPoint{1, 1}}) AddFramePoint(g, p);
  // The first and last points are already equal, so the frame counts as closed and no point is
  // added, although there is room for a fourth.
  EXPECT_TRUE(CloseFrame(g));
  EXPECT_EQ(g.count, 3);
}

TEST(PolyFrameObj, TooManyFramesIsPosted) {
  kvtest::ResetErrorState();
  // The error is posted to ErrorTextStack and not thrown, so the stacks must exist before the
  // limit is hit and be freed only after the text has been read.
  CreateGlobalStacks();
  PolyFrameObj set;
  InitPolyFrameObj(set, kMaxPolyFrames);
  FrameObj f;
  for (int i = 0; i < kMaxPolyFrames; ++i) {
    // AddPolyFrame leaves f empty after taking its points, so f is set up anew for each round.
    InitFrameObj(f, 2);
    AddFramePoint(f, {i, i});
    AddPolyFrame(set, f);
  }
  EXPECT_EQ(set.count, kMaxPolyFrames);
  EXPECT_EQ(FramePoint(*set.frames[3999], 0), (IPoint{3999, 3999}));
  EXPECT_TRUE(f.empty);
  AddPolyFrame(set, f);
  EXPECT_EQ(set.count, kMaxPolyFrames);
  EXPECT_EQ(HardStackText(*ErrorTextStack, ErrorTextStack->count - 1), "Too many frames");
  kvtest::ResetErrorState();
  FreeGlobalStacks();
}

TEST(PlaneGeometry, SegmentClipping) {
  IPoint a{-5, 5}, b{5, 5};
  EXPECT_TRUE(ClipSegmentToIRect(R(0, 0, 10, 10), a, b));
  EXPECT_EQ(a, (IPoint{0, 5}));
  EXPECT_EQ(b, (IPoint{5, 5}));
  IPoint c{-5, -5}, d{-1, 20};
  EXPECT_FALSE(ClipSegmentToIRect(R(0, 0, 10, 10), c, d));
  // A segment that misses the rectangle keeps its ends; they are moved only when some part of it
  // lies inside.
  EXPECT_EQ(c, (IPoint{-5, -5}));
  IPoint e{-10, 5}, f{20, 5};  // both ends outside
  EXPECT_TRUE(ClipSegmentToIRect(R(0, 0, 10, 10), e, f));
  EXPECT_EQ(e, (IPoint{0, 5}));
  EXPECT_EQ(f, (IPoint{10, 5}));
}

TEST(PlaneGeometry, AnglesDistancesAndCrossings) {
  const double pi = std::numbers::pi;
  double a;
  CalcDirectionAngle(-3, 0, {0, 0}, a);
  // The direction straight to the left is given as -pi, not pi.
  EXPECT_DOUBLE_EQ(a, -pi);
  CalcDirectionAngle(0, 5, {0, 0}, a);
  EXPECT_DOUBLE_EQ(a, pi / 2);
  CalcDirectionAngle(-1, 1, {0, 0}, a);
  EXPECT_DOUBLE_EQ(a, 3 * pi / 4);
  EXPECT_EQ(CalcPointSegmentDistance(0, 5, 0, 0, 10, 0), 5);
  // The foot of the perpendicular falls before the segment, so the distance is measured to the end
  // (0, 0): the root of 9 + 16 is 5, while the endless line is only 4 away.
  EXPECT_EQ(CalcPointSegmentDistance(-3, 4, 0, 0, 10, 0), 5);
  IPoint out;
  CalcLineIntersection({0, 0}, {10, 0}, {5, -1}, {5, 100}, out);
  EXPECT_EQ(out, (IPoint{5, 0}));
  // The lines are parallel and have no crossing; the result is then (10, 0), the second point of
  // the first line.
  CalcLineIntersection({0, 0}, {10, 0}, {0, 1}, {10, 1}, out);
  EXPECT_EQ(out, (IPoint{10, 0}));
  EXPECT_TRUE(IsRealPointNull({1, -1}));
  RealPoint n;
  // The zero vector has no direction and stays zero, so no division by its length may reach the
  // result.
  NormalizeRealPoint({0, 0}, n);
  EXPECT_EQ(n, (RealPoint{0, 0}));
  IPoint p{7, 9};
  SkewPointAbout(p, {1, 2}, 1, 1, 1);
  EXPECT_EQ(p, (IPoint{1, 2}));
  // This is the cross product, 10 * 10 = 100, which is twice the triangle's area.
  EXPECT_EQ(CalcTriangleCross(0, 0, 10, 0, 0, 10), 100);
}
