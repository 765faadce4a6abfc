// The 3-D surfaces through their command words: the letter prompts, which surfaces the
// set holds and in which order they apply, the slant and relief heights, the spiral
// rasters written as G-code and the triangle from three lengths.
#include "kv/editors/exchange/Surfaces.h"

#include <gtest/gtest.h>

#include <cmath>

#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/editors/exchange/GCodeFile.h"
#include "kv/graphics/BMFastDraw.h"
#include "tests/kv/editors/ExchangeFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Drives the surface commands by their words, with queued strings standing in for the user's
// typing, and checks the heights, the G-code and the chart that result. A command asks for its
// values, stores them in the global Surface and marks its kind in SurfaceSet; SurfaceHeight and
// the raster commands then work from those two. A raster therefore needs its surface set
// beforehand, and otherwise only gives a message. The pyramid and the diagram are reached through
// global hooks instead of the text prompt.
class Surfaces : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The prompt is recorded before text is overwritten, so prompts_ keeps the values the command
    // proposed. With the queue empty the hook returns false, which the command sees as a cancel.
    EditorWindow.askText = [this](std::string_view caption, std::string_view prompt, std::string& text) {
      prompts_.push_back(std::string(caption) + " | " + std::string(prompt) + " | " + text);
      if (answers_.empty()) return false;
      text = answers_.front();
      answers_.erase(answers_.begin());
      return true;
    };
  }
  // The hooks are globals and may hold lambdas that capture a test's locals, so they must not
  // outlast the test.
  void TearDown() override {
    PyramidDialogHook = nullptr;
    SurfaceDiagramHook = nullptr;
    ExchangeTest::TearDown();
  }
  std::vector<std::string> answers_;  // one per prompt; none left cancels
  std::vector<std::string> prompts_;
};

TEST_F(Surfaces, APromptProposesTheValuesAndTakesLettersInAnyOrder) {
  answers_ = {"s62, r25000, z-25000, y0, x0"};
  ExecChartEditorCommand("SPHERE");
  ASSERT_EQ(prompts_.size(), 1u);
  EXPECT_EQ(prompts_[0],
            "Spherical Center coordinates and Radius | Enter Xx,Yy,Zz,Rr,Ss-value in mm | X0, Y0, Z-25000, R25000, S62");
  EXPECT_EQ(SurfaceSet, kSurfaceSphere);
  EXPECT_EQ(SurfaceHeight(0, 0, 0), 0) << "R + cz at the centre";

  // A missing letter, a word that is no number or a cancel changes nothing.
  for (const char* answer : {"x1, y2, z3, r4", "x1, y2, z3, rfour, s5", "X7,Y8,Z9,R10,S0"}) {
    // The first answer lacks S, the second has a word for R, and the third gives a step of 0,
    // which is refused as well.
    answers_ = {answer};
    ExecChartEditorCommand("SPHERE");
    EXPECT_EQ(Surface.sphereR, 25000) << answer;
  }
  // The loop has used up its answers, so this run is a cancel.
  ExecChartEditorCommand("SPHERE");
  EXPECT_EQ(Surface.sphereR, 25000);
  answers_ = {"x1, Y2, z3, R4, s5, r99"};
  ExecChartEditorCommand("SPHERE");
  EXPECT_EQ(prompts_.back().substr(prompts_.back().rfind('|')), "| X0, Y0, Z-25000, R25000, S62");
  EXPECT_EQ(Surface.sphereR, 4) << "the first part of a letter wins";
  EXPECT_EQ(Surface.step, 5);
}

// A surface that would have no finite height somewhere on the chart would be drawn and
// milled as a flat plane: its numbers are refused like a word that is no number.
TEST_F(Surfaces, NumbersWhoseSurfaceIsNotFiniteAreRefused) {
  // Each answer parses as numbers but is too extreme to compute with: a radius of 1e200, for
  // example, squares to 1e400, while a double ends near 1.8e308.
  struct Case {
    const char* word;
    const char* answer;
  } cases[] = {
      {"SPHERE", "x0, y0, z-25000, r1e200, s62"},
      {"SPHERE", "x0, y0, z-25000, r25000, s1e200"},
      {"CYLINDER", "a0, x0, y0, z0, r1e200, s62"},
      {"ELLIPSOIDE", "a1, b1, x0, y0, z0, r1e300, s62"},
      {"SLANTSURFACE", "x1e-160, y0, z1e150, s62"},
      {"COLORSURFACERELIEF", "r1e154, g1e154, b1e154, z1e154, s62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    prompts_.clear();
    answers_ = {c.answer};
    ExecChartEditorCommand(c.word);
    EXPECT_EQ(SurfaceSet, 0);
    // This second run has no answer left and is cancelled; it serves only to record what the
    // prompt proposes after the refusal.
    ExecChartEditorCommand(c.word);
    ASSERT_EQ(prompts_.size(), 2u);
    EXPECT_EQ(prompts_[1], prompts_[0]) << "the next prompt proposes the values as they were";
  }
  answers_ = {"a1e100, b1e100, c1e100"};
  ExecChartEditorCommand("TRIANGLEBYDISTANCES");
  EXPECT_EQ(Set().count, 0);
  answers_ = {"x0, y0, z-1000000, r1e6, s62"};
  ExecChartEditorCommand("SPHERE");
  EXPECT_EQ(SurfaceSet, kSurfaceSphere) << "a large sphere is still a sphere";
}

TEST_F(Surfaces, LaterSurfacesReplaceEarlierHeightsAndThePyramidStandsAlone) {
  answers_ = {"x0, y0, z0, r100, s10", "a0, x0, y0, z-7, r5, s10"};
  ExecChartEditorCommand("SPHERE");
  ExecChartEditorCommand("CYLINDER");
  EXPECT_EQ(SurfaceSet, kSurfaceSphere | kSurfaceCylinder);
  // With angle 0 the axis runs along x, so only y = 3 counts: sqrt(25 - 9) - 7 = -3. The sphere of
  // radius 100 also covers this point, at about 86.5, and is overruled.
  EXPECT_DOUBLE_EQ(SurfaceHeight(0, 50, 3), std::sqrt(25.0 - 9.0) - 7) << "the cylinder's height, not the sphere's";
  // Here the sphere would still give about 81, so the later surface decides even where the point
  // is beyond its own radius of 5.
  EXPECT_DOUBLE_EQ(SurfaceHeight(0, 50, 30), -7) << "outside the cylinder: its level";

  // Only the height is filled in; the sides and the apothem keep what the dialog was offered,
  // which the checks for 5 and 20000 rely on.
  PyramidDialogHook = [](PyramidAnswer& a) {
    a.height = 1000;
    return true;
  };
  ExecChartEditorCommand("PYRAMID");
  EXPECT_EQ(SurfaceSet, kSurfacePyramid);
  EXPECT_EQ(Surface.pyramidSides, 5);
  EXPECT_EQ(Surface.pyramidApothem, 20000);
  EXPECT_DOUBLE_EQ(SurfaceHeight(0, 0, 0), 0) << "the pyramid's base plane passes the centre";
  ExecChartEditorCommand("FLATSURFACE");
  EXPECT_EQ(SurfaceSet, 0);
  // The first argument is the base height, and it comes back unchanged when no surface is set.
  EXPECT_EQ(SurfaceHeight(-12, 3, 4), -12);
}

TEST(SlantHeights, ZeroAtTheOriginAndTheHeightAtThePointInEveryDirection) {
  // The directions include one along each axis, where the other component is 0, and two oblique
  // ones with negative parts.
  for (const auto& [c, d] : std::vector<std::pair<double, double>>{{1000, 0}, {0, 1000}, {-700, 300}, {-20, -900}}) {
    // Distances are whole chart units: within half a unit's share of the height.
    EXPECT_NEAR(SlantHeight(c, d, -500, 0, 0), 0, 0.5) << c << "," << d;
    EXPECT_NEAR(SlantHeight(c, d, -500, c, d), -500, 0.5) << c << "," << d;
    EXPECT_NEAR(SlantHeight(c, d, -500, 2 * c, 2 * d), -1000, 2) << "linear beyond the point";
    // (c + d, d - c) is the point (c, d) moved by (d, -c), at right angles to the slope; for
    // (1000, 0) that is (1000, -1000), still at -500.
    EXPECT_NEAR(SlantHeight(c, d, -500, c + d, d - c), -500, 2) << "constant along the line";
  }
}

TEST_F(Surfaces, TheReliefReadsTheRenderedChart) {
  Surface.reliefRed = 1;
  Surface.reliefZ = 1000;
  SurfaceSet = kSurfaceRelief;
  EXPECT_EQ(SurfaceHeight(5, 10, 10), 0) << "no picture: no height";
  Surface.reliefRed = 0;
  BMFast red;
  InitBMFast(red, 200, 150, 4);
  // Red is the low byte of the colour, so this fills the picture with full red and no green or
  // blue.
  FillBMFastRect(red, 0, 0, 199, 149, 0x0000FF);
  ReliefPicture = &red;
  EXPECT_EQ(SurfaceHeight(5, 10, 10), 0) << "all weights 0: height 0, never 0 / 0";
  Surface.reliefRed = 1;
  EXPECT_DOUBLE_EQ(SurfaceHeight(5, 10, 10), 1000);
  Surface.reliefGreen = 2;
  // The sum is divided by the number of channels with a weight, not by the sum of the weights: (1
  // * 1 + 2 * 0) / 2 of 1000 is 500, where dividing by 3 would give 333.
  EXPECT_DOUBLE_EQ(SurfaceHeight(5, 10, 10), 500) << "the mean of the weighted channels";
  // The picture is a local of this test, so the global pointer has to be cleared before it goes
  // out of scope.
  ReliefPicture = nullptr;
}

TEST_F(Surfaces, TheSphereSpiralRunsFromTheRimToOneStepBelowThePole) {
  ExecChartEditorCommand("SPHERERASTER");
  EXPECT_EQ(messages_, std::vector<std::string>{"First, set spherical surface please"});
  // The first answer goes to SPHERE, the second is the angle that SPHERERASTER asks for and puts
  // into the proposed file name.
  answers_ = {"x0, y0, z-1000, r1000, s10", "30"};
  ExecChartEditorCommand("SPHERE");
  Run("SPHERERASTER", "spiral");
  EXPECT_EQ(dialogs_.back(), "33 save SPIRAL_RASTER_30.TAP");
  const std::string text = Written("SPIRAL.TAP");
  const auto lines = SplitExchangeLines(text);
  ASSERT_GT(lines.size(), 12u);
  // 1000 * sin(30°) is 500 chart units, and the file counts 1000 units as 1, hence 0.5.
  EXPECT_EQ(lines[9], "G0 X0.5000 Y0.0000") << "the rim at 30 degrees from the pole";
  EXPECT_EQ(lines[10], "G0 Z#510");
  EXPECT_EQ(lines.back(), "G0 Z#510");
  // The last cut lies within one step of the pole and on the sphere.
  const std::string last(lines[lines.size() - 2]);
  // Skips the four characters up to and including the X, reads as far as the next blank and scales
  // back to chart units. The very last line is the retreat, so the cut is the one before it.
  const double x = TextToReal(last.substr(4, last.find(' ', 4) - 4)) * 1000;
  EXPECT_LT(std::fabs(x), 2 * 2 * 3.1416 * 10);
  EXPECT_EQ(LastGCodeFile.substr(LastGCodeFile.size() - 10), "spiral.TAP");

  // Fewer than one step around the sphere: nothing is written.
  answers_ = {"x0, y0, z0, r10, s62", "45"};
  ExecChartEditorCommand("SPHERE");
  Run("SPHERERASTER", "tiny");
  EXPECT_FALSE(platform::FileExists(dir_.file("TINY.TAP")));
}

TEST_F(Surfaces, ThePyramidSpiralClimbsToItsRingAndATooShortOneIsSaidAndNotWritten) {
  ExecChartEditorCommand("PYRAMIDRASTER");
  EXPECT_EQ(messages_, std::vector<std::string>{"First, set pyramid surface, please"});
  PyramidDialogHook = [](PyramidAnswer& a) {
    a.sides = 4;
    a.apothem = 1000;
    a.step = 100;
    a.height = 1000;
    return true;
  };
  ExecChartEditorCommand("PYRAMID");
  answers_ = {"500"};
  Run("PYRAMIDRASTER", "pyr");
  EXPECT_EQ(prompts_.back(), "Spiral-like pyramid surface | Ring scope | 999");
  const std::string text = Written("PYR.TAP");
  const auto lines = SplitExchangeLines(text);
  ASSERT_GT(lines.size(), 13u);
  // The start lies 1000 units from the centre along the diagonal, 1000 * 0.7071 on each axis; the
  // corner of a square with apothem 1000 would be at 1414.
  EXPECT_EQ(lines[9], "G0 X-0.7071 Y-0.7071") << "a corner between two faces";
  EXPECT_EQ(lines.back(), "G0 Z#510");
  // The cuts rise toward the top and stop once the ring is reached.
  EXPECT_NE(lines[11].find("Z[#511-0.98"), std::string_view::npos) << lines[11];

  // n = 0: a path of no cut; no file is asked for, none is written, and the word says why.
  Surface.step = 1e9;
  answers_ = {"500"};
  // Earlier commands left entries in both lists; the checks below must see only what this run
  // adds.
  messages_.clear();
  dialogs_.clear();
  Run("PYRAMIDRASTER", "short");
  EXPECT_FALSE(platform::FileExists(dir_.file("SHORT.TAP")));
  EXPECT_TRUE(dialogs_.empty());
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("The spiral has no point", 0), 0u) << messages_[0];
}

TEST_F(Surfaces, ATriangleFromThreeLengthsLiesOnItsFirstSide) {
  // The first side runs from the origin along x, the second length is measured from the origin and
  // the third from the first side's far end: x = (9 + 16 - 25) / 6 = 0.
  EXPECT_EQ(ThirdTriangleVertex(3, 4, 5).x, 0) << "a right angle at the origin";
  EXPECT_EQ(ThirdTriangleVertex(3, 4, 5).y, 4);
  const RealPoint2 v = ThirdTriangleVertex(4, 3, 3);
  EXPECT_NEAR(v.x, 2, 1e-9);
  EXPECT_NEAR(v.y, std::sqrt(5.0), 1e-9);
  const RealPoint2 impossible = ThirdTriangleVertex(1, 1, 5);
  EXPECT_EQ(impossible.x, 0) << "impossible lengths: the origin";
  EXPECT_EQ(impossible.y, 0);
  // A first side of 0 is the divisor in that formula and has to give a finite result too.
  EXPECT_EQ(ThirdTriangleVertex(0, 1, 1).y, 0);

  answers_ = {"a4000, b3000, c3000"};
  ExecChartEditorCommand("TRIANGLEBYDISTANCES");
  EXPECT_EQ(prompts_[0].substr(prompts_[0].rfind('|')), "| A10000, B10000, C10000");
  ASSERT_EQ(Set().count, 1);
  // x = 4000² / (2 * 4000) = 2000 and y = sqrt(3000² - 2000²) = 2236.07, rounded to whole units;
  // the last point closes the contour.
  EXPECT_EQ(Contours(1), "0,0>4000,0>2000,2236>0,0");
  EditorButtonClick(SBUndo, false);
  EXPECT_EQ(Set().count, 0);
}

TEST_F(Surfaces, ViewSurfaceShowsTheDiagramWithTheBaseAtZero) {
  int shown = 0;
  SurfaceDiagramHook = [&] { ++shown; };
  // A value other than 0, so that the check below proves the command resets it.
  DiagramBaseHeight = 7;
  SurfaceSet = kSurfaceSlant;
  Surface.slantX = 1000;
  Surface.slantZ = -1000;
  ExecChartEditorCommand("VIEWSURFACE");
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(DiagramBaseHeight, 0);
  // The flag chooses between the base height passed in and the surface's height at the same point.
  EXPECT_EQ(DiagramSurfaceHook(false, 3, 1000, 0), 3) << "without the surface: the base";
  EXPECT_DOUBLE_EQ(DiagramSurfaceHook(true, 3, 1000, 0), -1000);
  EXPECT_EQ(SurfaceSet, kSurfaceSlant);
}

}  // namespace
}  // namespace kvtest
