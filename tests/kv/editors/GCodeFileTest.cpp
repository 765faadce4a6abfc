// G-code through EXPORTGCODE: the number formats, the lines of a small fixture flat and
// over a surface, the levels a click command sets, an empty selection; and the holes file.
#include "kv/editors/exchange/GCodeFile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/kv/editors/ExchangeFixture.h"
#include "tests/kv/editors/GCodeReader.h"

namespace kvtest {
namespace {

using namespace kv;

class GCode : public ExchangeTest {
 protected:
  // The lines after the nine header lines.
  std::string Body(const std::string& file) {
    std::string text = Written(file);
    for (int i = 0; i < 9; ++i) text.erase(0, text.find("\r\n") + 2);
    return text;
  }
};

TEST(GCodeNumbers, ThousandthsWithTrailingZerosCut) {
  const std::pair<double, const char*> cases[] = {
      {12500, "+12.5"}, {-3000, "-3"}, {0, "+0"}, {7, "+0.007"}, {10000, "+10"}, {-1234567, "-1234.567"},
      {0.04, "+0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(FormatGCodeNumber(v), text) << v;
  EXPECT_EQ(FormatGCodeMove(12500, 3000, true), "G1 X12.5000 Y-3.0000");
  EXPECT_EQ(FormatGCodeMove(0, -1000, false), "G0 X0.0000 Y1.0000");
}

TEST_F(GCode, AFlatSquareIsARapidMoveAPlungeFourCutsAndALift) {
  CurrentEditorFile = "SQ.KVC";
  AddSquare(1000, 2000, 3000, 4000);
  AddSquare(0, 0, 10, 10);  // not selected
  Select({1});
  Run("EXPORTGCODE", "sq");
  EXPECT_EQ(dialogs_, std::vector<std::string>{"33 save SQ.TAP"});
  EXPECT_EQ(Written("SQ.TAP"),
            "; (GCODE Exported by VVE SQ.KVC)\r\n; (#510 is upper z level)\r\n#510=2\r\n"
            "; (#511 is cutting z level)\r\n#511=-3\r\nG90\r\nF300\r\nM3\r\nG4 P8\r\n"
            "G0 X1.0000 Y-2.0000\r\nG0 Z#510\r\nG1 Z#511\r\n"
            "G1 X3.0000 Y-2.0000\r\nG1 X3.0000 Y-4.0000\r\nG1 X1.0000 Y-4.0000\r\nG1 X1.0000 Y-2.0000\r\n"
            "G0 Z#510\r\n");
  EXPECT_EQ(LastGCodeFile.substr(LastGCodeFile.size() - 6), "sq.TAP") << "the name as typed";
}

TEST_F(GCode, ClickCommandsSetTheLevelsOfThisAndLaterObjects) {
  auto line = [](int32_t x) { return std::vector<IPoint>{{x, 0}, {x + 1000, 0}}; };
  for (int32_t i = 0; i < 2; ++i) {
    auto f = Figure({line(i * 2000)});
    ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  }
  Set().at(1).attr.command = "ZDOWN=-1.5 ZUP=5";
  Select({1, 2});
  Run("EXPORTGCODE", "z.tap");
  EXPECT_EQ(Body("Z.TAP"),
            "G0 X0.0000 Y0.0000\r\nG0 Z 5\r\nG1 Z-1.5\r\nG1 X1.0000 Y0.0000\r\nG0 Z 5\r\n"
            "G0 X2.0000 Y0.0000\r\nG0 Z#510\r\nG1 Z#511\r\nG1 X3.0000 Y0.0000\r\nG0 Z#510\r\n");
  // Over a surface the base carried over cuts at its depth below the surface: #511 is
  // -3, the base -1.5.
  SurfaceSet = kSurfaceSphere;
  Surface.sphereR = 1;  // far away: adds nothing but the centre's z
  Surface.sphereX = 1e9;
  Surface.step = 400;
  Run("EXPORTGCODE", "z.tap");
  EXPECT_EQ(Body("Z.TAP"),
            "G0 X0.0000 Y0.0000\r\nG0 Z 5\r\n"
            "G1 X+0 Y+0 Z[#511+1.5]\r\nG1 X+0.4 Y+0 Z[#511+1.5]\r\nG1 X+0.8 Y+0 Z[#511+1.5]\r\n"
            "G0 Z 5\r\n"
            "G0 X2.0000 Y0.0000\r\nG0 Z#510\r\n"
            "G1 X+2 Y+0 Z[#511+1.5]\r\nG1 X+2.4 Y+0 Z[#511+1.5]\r\nG1 X+2.8 Y+0 Z[#511+1.5]\r\n"
            "G0 Z#510\r\n");
}

TEST_F(GCode, OverASurfaceEachSegmentIsSteppedWithoutItsEnd) {
  SurfaceSet = kSurfaceSlant;
  Surface.slantX = 1000;  // height -1000 at x = 1000, 0 on the y axis
  Surface.slantZ = -1000;
  Surface.step = 250;
  auto f = Figure({{{0, 0}, {1000, 0}, {1000, 100}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  Select({1});
  Run("EXPORTGCODE", "s.tap");
  EXPECT_EQ(Body("S.TAP"),
            "G0 X0.0000 Y0.0000\r\nG0 Z#510\r\n"
            "G1 X+0 Y+0 Z[#511+0]\r\nG1 X+0.25 Y+0 Z[#511-0.25]\r\nG1 X+0.5 Y+0 Z[#511-0.5]\r\n"
            "G1 X+0.75 Y+0 Z[#511-0.75]\r\n"
            "G1 X+1 Y+0 Z[#511-1]\r\n"  // the second segment, 100 long: one step
            "G0 Z#510\r\n");
}

TEST_F(GCode, OverASphereTheCutKeepsOneDepthUnderTheSurface) {
  EditorWindow.askText = [](std::string_view, std::string_view, std::string& text) {
    text = "x0, y0, z-25000, r25000, s1000";
    return true;
  };
  ExecChartEditorCommand("SPHERE");
  ASSERT_EQ(SurfaceSet, kSurfaceSphere);
  // A cut across the cap from one side to the other.
  auto f = Figure({{{-20000, 0}, {20000, 0}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  Select({1});
  Run("EXPORTGCODE", "cap.tap");
  GCodeMoves program(Written("CAP.TAP"));
  int cuts = 0;
  for (const auto& m : program.moves) {
    if (m.g != 1 || !m.hasZ) continue;
    // The sphere's surface in millimetres under the point.
    const double surface = std::sqrt(25.0 * 25.0 - m.x * m.x - m.y * m.y) - 25.0;
    EXPECT_NEAR(m.z - surface, program.vars.at(511), 0.001) << "at x " << m.x;
    ++cuts;
  }
  EXPECT_EQ(cuts, 40);
}

TEST_F(GCode, TheReliefFollowsTheRenderedChart) {
  // A red square, and a path across it that draws no line of its own.
  AddSquare(50, 50, 150, 100);
  SetChartObjectFillColor(Set().at(1), 0x0000FF);
  auto f = Figure({{{0, 75}, {200, 75}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  SetChartObjectPixelLine(Set().at(2), 0, 0);
  Select({2});
  SurfaceSet = kSurfaceRelief;
  Surface.reliefRed = 1;
  Surface.reliefZ = 1000;
  Surface.step = 40;
  Run("EXPORTGCODE", "r.tap");
  EXPECT_EQ(Body("R.TAP"),
            "G0 X0.0000 Y-0.0750\r\nG0 Z#510\r\n"
            "G1 X+0 Y-0.075 Z[#511+0]\r\nG1 X+0.04 Y-0.075 Z[#511+0]\r\nG1 X+0.08 Y-0.075 Z[#511+1]\r\n"
            "G1 X+0.12 Y-0.075 Z[#511+1]\r\nG1 X+0.16 Y-0.075 Z[#511+0]\r\n"
            "G0 Z#510\r\n");
  EXPECT_EQ(ReliefPicture, nullptr) << "the picture lives only during the export";
}

TEST_F(GCode, AnEmptySelectionWritesNothing) {
  AddSquare(0, 0, 10, 10);
  Run("EXPORTGCODE", "none.tap");
  EXPECT_FALSE(platform::FileExists(dir_.file("NONE.TAP")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("nothing was written"), std::string::npos);
}

TEST_F(GCode, HolesAreFoundBySizeOrByNamePrefix) {
  AddSquare(0, 0, 6000, 6000, "H1");
  AddSquare(10000, 0, 13000, 2000, "X2");
  Select({1, 2});
  const std::pair<int32_t, bool> bySize[] = {{6000, true}, {10000, true}, {12000, false}, {5000, false}};
  for (const auto& [size, hole] : bySize) {
    std::filesystem::remove(dir_.file("h.tap"));
    messages_.clear();
    // A size that finds no hole writes no file, and says why.
    ASSERT_EQ(ExportGCodeHoles(dir_.file("h.tap"), "*", size, true), hole) << size;
    if (!hole) {
      EXPECT_FALSE(platform::FileExists(dir_.file("h.tap"))) << size;
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_NE(messages_[0].find("nothing was written"), std::string::npos) << messages_[0];
      continue;
    }
    EXPECT_NE(Written("h.tap").find("G0 X3.000 Y-3.000\r\nG1 Z#511\r\nG0 Z#510\r\n"), std::string::npos) << size;
  }
  ASSERT_TRUE(ExportGCodeHoles(dir_.file("h.tap"), "X", 0, true));
  const std::string text = Written("h.tap");
  EXPECT_EQ(text.substr(text.find("G4 P8")), "G4 P8\r\nG0 Z#510\r\nG0 X11.500 Y-1.000\r\nG1 Z#511\r\nG0 Z#510\r\n");
  // Marker mode puts a square of half the size at each hole instead.
  ASSERT_TRUE(ExportGCodeHoles("", "H", 1000, false));
  ASSERT_EQ(Set().count, 3);
  EXPECT_EQ(Contours(3), "2750,2750>3250,2750>3250,3250>2750,3250>2750,2750");
}

}  // namespace
}  // namespace kvtest
