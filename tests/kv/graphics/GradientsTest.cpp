// Bezier points in matrix form and the colours of linear, radial and shape gradients.
#include "kv/graphics/Gradients.h"

#include <gtest/gtest.h>

#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/graphics/Frames.h"

using namespace kv;

namespace {

// The gradient functions read the global GradientState, so it is reset before and after each test.
// The frame buffers are freed here too, whether or not a test recorded an outline.
class Gradients : public ::testing::Test {
 protected:
  void SetUp() override { ResetGradientState(); }
  void TearDown() override {
    ResetGradientState();
    FreeFrameBuffers();
  }

  // Sets the pair in the current gradient and hands it to SetGradientColors as well, so that both
  // places agree and a test may compare a result with current.color1.
  void Colours(int32_t c1, int32_t c2) {
    GradientState.current.color1 = c1;
    GradientState.current.color2 = c2;
    SetGradientColors(c1, c2);
  }

  // One recorded contour: the square (0, 0)-(200, 200).
  void RecordSquare() {
    CreateFrameBuffers();
    FrameObj frame;
    InitFrameObj(frame, 8);
    // Only the four corners are added; the side from (0, 200) back to (0, 0) is left implicit.
    for (IPoint p : {IPoint{0, 0}, IPoint{200, 0}, IPoint{200, 200}, IPoint{0, 200}}) AddFramePoint(frame, p);
    AddPolyFrame(*RecordedFrameSet, frame);
    InitIRect(GradientState.shapeBounds, 0, 0, 200, 200);
  }
};

}  // namespace

TEST(Bezier, PointsOfTheCubic) {
  const IPoint p0{0, 0}, p1{0, 10}, p2{10, 10}, p3{10, 0};
  IPoint q;
  CalcBezierPoint(p0, p1, p2, p3, q, 0);
  EXPECT_EQ(q, p0);
  CalcBezierPoint(p0, p1, p2, p3, q, 1);
  EXPECT_EQ(q, p3);
  CalcBezierPoint(p0, p1, p2, p3, q, 0.5);
  // At 0.5 the weights are 1/8, 3/8, 3/8 and 1/8, so x is 3.75 + 1.25 = 5 and y is 3.75 + 3.75 =
  // 7.5.
  EXPECT_EQ(q, (IPoint{5, 8}));  // 7.5 rounds to 8
  CalcBezierPoint({5, 5}, {5, 5}, {5, 5}, {5, 5}, q, 0.3);  // all points alike
  EXPECT_EQ(q, (IPoint{5, 5}));
  // Beyond the curve's end, at 2, the last three weights are 6, -12 and 8. They add up to 2, so x
  // would be twice INT32_MAX and no longer fits.
  EXPECT_THROW(CalcBezierPoint({0, 0}, {INT32_MAX, 0}, {INT32_MAX, 0}, {INT32_MAX, 0}, q, 2), RangeError);
  BezierVector w;
  BuildPowerVector(w, 0.5);
  // The vector is both input and output, so the product must not overwrite entries it still has to
  // read.
  MultiplyBezierMatrix(w, BezierBasis, w);
  EXPECT_EQ(w, (BezierVector{0.125, 0.375, 0.375, 0.125}));
  EXPECT_EQ(DotProduct4(w, {8, 8, 8, 8}), 8);
}

TEST_F(Gradients, BlendsRoundHalvesToEven) {
  // A first byte of 0 switches the profile off, and the blend follows the position directly.
  uint8_t none[10] = {};
  Colours(0, 0x0000FF);
  // Half of 255 is 127.5, which goes to the even neighbour 128; half of 254 below is exactly 127.
  EXPECT_EQ(GetGradientColor(none, 0.5), 128);
  EXPECT_EQ(GetGradientColor(none, 0), 0);
  EXPECT_EQ(GetGradientColor(none, 1), 0xFF);
  Colours(0, 0x0000FE);
  EXPECT_EQ(GetGradientColor(none, 0.5), 127);
  Colours(int32_t(0x80FF0000), 0x00000000);  // the high byte blends too
  EXPECT_EQ(GetGradientColor(none, 1), 0);
  EXPECT_EQ(GetGradientColor(none, 0), int32_t(0x80FF0000));
}

TEST_F(Gradients, ProfilesShapeTheBlend) {
  Colours(0, 0xFFFFFF);
  uint8_t profile[10];
  InitGradientProfile(profile);
  EXPECT_EQ(profile[0], 0);
  EXPECT_EQ(profile[9], 255);
  // A fresh profile is switched off; a first byte of 9 makes the nine bytes after it count.
  profile[0] = 9;
  // A full byte of 255 weighs 255/256, so each channel reaches 255 * 255 / 256, about 254, or FE.
  EXPECT_EQ(GetGradientColor(profile, 1), ComposeColor(0, 255, 255, 255) & 0xFEFEFE);  // 255/256 of the way
  EXPECT_EQ(GetGradientColor(profile, 0), 0);
  uint8_t zeros[10] = {9};
  for (double t : {0.0, 0.3, 1.0}) EXPECT_EQ(GetGradientColor(zeros, t), 0);
  uint8_t step[10] = {9, 0, 0, 0, 0, 255, 255, 255, 255, 255};
  // The position maps to byte 1 + 8 * t: 0.375 gives byte 4, the last zero, and 0.4375 gives 4.5.
  EXPECT_EQ(GetGradientColor(step, 0.375) & 0xFF, 0);
  EXPECT_EQ(GetGradientColor(step, 0.4375) & 0xFF, 128);  // halfway between bytes 4 and 5
  for (double t : {-1.0, 2.0, std::nan("")}) GetGradientColor(step, t);  // clamped, no reads outside
}

TEST_F(Gradients, LinearRunsFromTheOriginAcrossTheExtent) {
  Colours(0, 0xFF);
  GradientState.linearOriginX = 10;
  GradientState.extent = 100;
  EXPECT_EQ(GetLinearGradientColor(0, 0), 0);
  // The blend is (60 - 10) / 100 = 0.5, and y plays no part without rotation. At x = 0 it would be
  // -0.1 and at 500 it would be 4.9; both are clamped to the end colours.
  EXPECT_EQ(GetLinearGradientColor(60, 7), 128);
  EXPECT_EQ(GetLinearGradientColor(500, 0), 0xFF);
  // Angle, sine and cosine are separate fields and are set together. After the quarter turn y = 60
  // gives the colour that x = 60 gave before.
  GradientState.current.angle = 1.5707963267948966;  // a quarter turn about (0, 0)
  GradientState.current.sine = 1;
  GradientState.current.cosine = 0;
  EXPECT_EQ(GetLinearGradientColor(0, 60), 128);
  GradientState.extent = 0;  // a figure one pixel wide
  // With no extent there is nothing to divide by, and the first colour is used.
  EXPECT_EQ(GetLinearGradientColor(60, 0), GradientState.current.color1);
}

TEST_F(Gradients, RadialMeasuresFromTheCentre) {
  Colours(0, 0xFF);
  GradientState.current.centreX = 100;
  GradientState.current.centreY = 100;
  GradientState.nearest = 10;
  GradientState.extent = 40;
  EXPECT_EQ(GetRadialGradientColor(100, 100), 0);
  // The distance is 30, so the blend is (30 - 10) / 40 = 0.5. The centre lies nearer than 10 and
  // is clamped to the first colour.
  EXPECT_EQ(GetRadialGradientColor(130, 100), 128);
  EXPECT_EQ(GetRadialGradientColor(100, 300), 0xFF);
  GradientState.extent = 0;
  EXPECT_EQ(GetRadialGradientColor(130, 100), 0);
}

TEST_F(Gradients, ShapeBlendsFromTheOutlineInward) {
  Colours(0, 0xFF);  // colour 2 on the outline, colour 1 inside
  GradientState.current.kind = 3;
  GradientState.current.centreX = 0;  // edge factor 0
  // The recorded outline has to be tried first: shapeRectFlag stays set once the second round has
  // run. Both forms describe the same square and must give the same colours.
  for (bool rect : {false, true}) {
    SCOPED_TRACE(rect);
    if (rect) {
      GradientState.shapeRectFlag = 1;
      InitIRect(GradientState.shapeRect, 0, 0, 200, 200);
    } else {
      RecordSquare();
    }
    // This point lies on the left side, which closes the recorded square, so that side counts as
    // outline too.
    EXPECT_EQ(GetShapeGradientColor(0, 100), 0xFF);
    EXPECT_EQ(GradientState.farthest, 100);
    // Half the square's size is 100 and the point is 50 from the outline, so the blend is halfway.
    EXPECT_EQ(GetShapeGradientColor(50, 100), 128);
    // nearest holds the distance found for the pixel just asked about, so it is read before the
    // next call.
    EXPECT_EQ(GradientState.nearest, 50);
    EXPECT_EQ(GetShapeGradientColor(100, 100), 0);
    EXPECT_EQ(GetShapeGradientColor(150, 150), 128);
  }
  // A wider edge factor narrows the band.
  GradientState.current.centreX = 255;
  // With the factor at 255 a pixel one step inside the outline already has the inner colour, where
  // a factor of 0 spreads the blend over 100 pixels.
  EXPECT_EQ(GetShapeGradientColor(1, 100), 0);
}

TEST_F(Gradients, ShapeWithoutOutlineOrFarAwayStaysInRange) {
  Colours(0, 0xFF);
  InitIRect(GradientState.shapeBounds, 0, 0, 0, 0);  // half-size at least 1
  EXPECT_EQ(GetShapeGradientColor(5, 5), 0);         // nothing recorded: deep inside
  RecordSquare();
  // The differences between these coordinates and the square's do not fit 32 bits, so the distance
  // has to be worked out in a wider type.
  EXPECT_EQ(GetShapeGradientColor(INT32_MAX, INT32_MIN), 0);  // no overflow far off
}
