// Vector maths: angles, widths and segment bands.
#include "kv/chart/contours/VectorMaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kv/foundation/Checked.h"

using namespace kv;

namespace {

// Pins the sign, rounding and zero-length conventions of the vector helpers with small inputs
// whose results can be worked out by hand. Angles are compared within a tolerance because they
// pass through floating point, while band corners and split widths are integers and must match
// exactly.
constexpr double kPi = std::numbers::pi;

TEST(VectorMaths, SignedAnglesFollowTheCrossProductAndOppositeVectorsGiveZero) {
  // The sign is that of the cross product: (1, 0) with (0, 1) gives +1 and a positive angle.
  // Opposite vectors have a cross product of 0 and yield 0, not pi.
  struct Case {
    const char* name;
    RealPoint a, b;
    double angle;
  } cases[] = {
      {"quarter turn one way", {1, 0}, {0, 1}, kPi / 2},
      {"quarter turn the other way", {1, 0}, {0, -1}, -kPi / 2},
      {"opposite", {1, 0}, {-1, 0}, 0},
      {"same direction", {2, 0}, {5, 0}, 0},
      {"zero vector", {0, 0}, {1, 1}, 0},
      {"obtuse", {1, 0}, {-1, 1}, 3 * kPi / 4},
      {"acute, lengths ignored", {3, 0}, {10, 10}, kPi / 4},
  };
  for (const Case& c : cases) EXPECT_NEAR(SignedVectorAngle(c.a, c.b), c.angle, 1e-12) << c.name;
}

TEST(VectorMaths, TurnAngleIsTheBendOfThePath) {
  EXPECT_NEAR(SignedTurnAngle({0, 0}, {10, 0}, {10, 10}), kPi / 2, 1e-12);
  EXPECT_NEAR(SignedTurnAngle({0, 0}, {10, 0}, {20, 0}), 0, 1e-12);
  // The path nearly doubles back: direction (10, 0) is followed by (-10, 1), which falls short of
  // a half turn by atan(1/10).
  EXPECT_NEAR(SignedTurnAngle({0, 0}, {10, 0}, {0, 1}), kPi - std::atan(0.1), 1e-12);
}

TEST(VectorMaths, SplitWidthRoundsTheHalfTowardZero) {
  int32_t h, r;
  // The two parts add up to the input, and the second takes the odd unit: 5 splits into 2 and 3,
  // -5 into -2 and -3.
  const int32_t cases[][3] = {{5, 2, 3}, {-5, -2, -3}, {4, 2, 2}, {0, 0, 0}, {1, 0, 1}};
  for (auto& c : cases) {
    SplitWidth(c[0], h, r);
    EXPECT_EQ(h, c[1]) << c[0];
    EXPECT_EQ(r, c[2]) << c[0];
  }
}

TEST(VectorMaths, BandPutsTheOddUnitOnTheTurnedSide) {
  const SegmentBand even = CalcSegmentBand({0, 0}, {10, 0}, 4, 4);
  EXPECT_EQ(even.nSide0, (IPoint{0, -2}));
  EXPECT_EQ(even.nSide1, (IPoint{10, -2}));
  EXPECT_EQ(even.otherSide0, (IPoint{0, 2}));
  EXPECT_EQ(even.otherSide1, (IPoint{10, 2}));
  // Width 5 at the start splits into 3 and 2, width 3 at the end into 2 and 1, with the larger
  // part on nSide.
  const SegmentBand odd = CalcSegmentBand({0, 0}, {0, 10}, 5, 3);
  EXPECT_EQ(odd.nSide0, (IPoint{3, 0}));
  EXPECT_EQ(odd.otherSide0, (IPoint{-2, 0}));
  EXPECT_EQ(odd.nSide1, (IPoint{2, 10}));
  EXPECT_EQ(odd.otherSide1, (IPoint{-1, 10}));
}

TEST(VectorMaths, VectorsAddScaleRotateAndRound) {
  EXPECT_EQ(SubtractVectors({1, 2}, {4, 6}), (RealPoint{3, 4}));
  EXPECT_EQ(VectorLength({3, 4}), 5);
  EXPECT_EQ(NormalizeVector({0, 0}), (RealPoint{0, 0}));
  const RealPoint r = RotateVector({1, 0}, kPi / 2);
  EXPECT_NEAR(r.x, 0, 1e-15);
  // A positive angle turns (1, 0) to (0, -1), the opposite sense to the positive angles of
  // SignedVectorAngle.
  EXPECT_NEAR(r.y, -1, 1e-15);
  // Both halves land on the even neighbour, so 2.5 becomes 2 and not 3.
  EXPECT_EQ(RoundRealPoint({2.5, -3.5}), (IPoint{2, -4}));
  EXPECT_THROW(RoundRealPoint({3e9, 0}), RangeError);
}

}  // namespace
