// IGES through EXPORTIGES: the columns of each section for a small fixture, texts taken
// from named text objects, long parameter lists, the number formats, sections beyond
// 8,000 lines, an empty selection; and files that Open CASCADE's reader loads.
#include "kv/editors/exchange/IgesFile.h"

#include <gtest/gtest.h>

#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/editors/exchange/ExchangeFiles.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Clock.h"
#include "tests/kv/editors/ExchangeFixture.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture for the IGES tests. It fixes the clock so that dates in the output can be compared as
// text, and takes a written file apart by the section letter in column 73 of each line.
class Iges : public ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    // The clock is set as milliseconds since its epoch. Both date values are local times, counted
    // in days, so their difference times 86,400,000 gives the milliseconds. The global section
    // then shows 7 March 2024, 09:05:01 as 240307.090501.
    platform::LocalDateTime t;
    t.year = 2024, t.month = 3, t.day = 7, t.hour = 9, t.minute = 5, t.second = 1;
    platform::SetClock(platform::ClockTime(std::chrono::milliseconds(
        int64_t((platform::ToDateTime(t) - platform::ToDateTime(platform::ToLocal({}))) * 86400000.0))));
  }
  void TearDown() override {
    // The clock is process-wide, so the fixed time must be given back or later tests would run
    // with it.
    platform::ResetClock();
    ExchangeTest::TearDown();
  }
  // The lines of one section, without their letter and sequence columns.
  std::vector<std::string> Section(const std::string& file, char letter) {
    std::vector<std::string> lines;
    const std::string text = Written(file);
    for (std::string_view l : SplitExchangeLines(text)) {
      // Every line is checked for 80 columns, whichever section was asked for. A failed EXPECT
      // does not stop the loop, so the size is tested again before column 73 is read.
      EXPECT_EQ(l.size(), 80u) << l;
      if (l.size() == 80 && l[72] == letter) lines.emplace_back(l.substr(0, 72));
    }
    return lines;
  }
  // Parameters of the global section run on from one line to the next, so the 72-column pieces are
  // joined before a search; otherwise a text cut at a line's end would not be found.
  std::string Global(const std::string& file) {
    std::string g;
    for (const auto& l : Section(file, 'G')) g += l;
    return g;
  }
  // Returns the new object's 1-based place in the set, ready for Select. The name is given only
  // after the push, to the object as the set holds it.
  int32_t AddText(uint32_t kind, const std::string& name, const std::string& text) {
    auto o = NewChartObject(kind);
    if (kind == kKindRunText) {
      o->runText = std::make_unique<TRunTextObj>();
      o->runText->text = text;
    } else {
      o->plainText = std::make_unique<TPlainText>();
      o->plainText->block.buffer.block = text;
    }
    EXPECT_TRUE(ObjSetPush(Set(), o));
    SetObjAttrName(Set().at(Set().count).attr, name);
    return Set().count;
  }
};

// A weight step is 2000 chart units: 3000 gives 1.5, which rounds to 2, and 100000 gives 50, which
// is held at 2. A negative value that rounds to zero loses its sign, and only positive fractions
// drop the zero before the point.
TEST(IgesNumbers, RealsWeightsAndColours) {
  EXPECT_EQ(FormatIgesReal(0.001), ".001");
  EXPECT_EQ(FormatIgesReal(1), "1.000");
  EXPECT_EQ(FormatIgesReal(-0.5), "-0.500");
  EXPECT_EQ(FormatIgesReal(-0.0001), ".000");
  EXPECT_EQ(IgesLineWeight(3000), 2);
  EXPECT_EQ(IgesLineWeight(1000), 0) << "0.5 rounds to even";
  EXPECT_EQ(IgesLineWeight(100000), 2);
  EXPECT_EQ(IgesColorNumber(0), 1);
  EXPECT_EQ(IgesColorNumber(0x00FF00), 3);
  EXPECT_EQ(IgesColorNumber(0x123456), 8);
}

// Chart units are thousandths of a millimetre and y is turned over, so the point 1000,2000 is
// written as 1.000,-2.000. Form 11 in the directory entry marks an open path.
TEST_F(Iges, AnOpenContourIsOneEntityInFiveSections) {
  auto f = Figure({{{1000, 2000}, {3000, 2000}}});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  Select({1});
  Run("EXPORTIGES", "one");
  EXPECT_EQ(dialogs_, std::vector<std::string>{"34 save noname.IGS"});
  EXPECT_EQ(Section("ONE.IGS", 'S'), std::vector<std::string>{"begin of file" + std::string(59, ' ')});
  // Strings carry their length before an H: "one.IGS" has seven characters, hence 7Hone.IGS.
  EXPECT_EQ(Global("ONE.IGS").substr(0, 105),
            "1H,,1H;,6Hdetail,7Hone.IGS,7HVELKAKV,3HVVE,32,38,11,38,15,6Hdetail,1.000,2,2HMM,5,2.000,13H240307.090501,");
  // With no named texts the defaults "author" and "company" stand. The 3.000 is the largest
  // coordinate, from x 3000.
  EXPECT_NE(Global("ONE.IGS").find(",.001,3.000,6Hauthor,7Hcompany,11,0,13H240307.090501,3HKVC;"), std::string::npos)
      << Global("ONE.IGS");
  const std::string p = "106,1,2,0.,1.000,-2.000,3.000,-2.000;";
  // Parameter data fills 64 columns; the next eight point back to the entity's first directory
  // line, here 1.
  EXPECT_EQ(Section("ONE.IGS", 'P'), std::vector<std::string>{p + std::string(64 - p.size(), ' ') + "       1"});
  // The default figure line is one screen pixel, 1 chart unit at zoom 1: weight 0.
  EXPECT_EQ(Section("ONE.IGS", 'D'),
            (std::vector<std::string>{"     106       1       0       0       0       0       0       0       1",
                                      "     106       0       8       1      11                               0"}));
  // The last 82 bytes are the 80-column terminate line and its CR LF. It repeats the line count of
  // each section before it.
  const std::string text = Written("ONE.IGS");
  EXPECT_EQ(text.substr(text.size() - 82),
            "S      1G      3D      2P      1" + std::string(40, ' ') + "T      1\r\n");
}

// Names match in either case and may have more characters after the word, as Author1 and DETAILS
// do. Only a text's first line is used, so "second line" must not appear.
TEST_F(Iges, NamedTextsGiveAuthorCompanyAndProduct) {
  AddSquare(0, 0, 10, 10);
  const int32_t a = AddText(kKindRunText, "Author1", "Team 7\r\nsecond line");
  const int32_t c = AddText(kKindPlainText, "company", "Firm");
  const int32_t d = AddText(kKindRunText, "DETAILS", "Part 9");
  const int32_t other = AddSquare(0, 0, 5, 5, "AUTHOR2");  // not a text
  Select({1, a, c, d, other});
  Run("EXPORTIGES", "t.igs");
  const std::string g = Global("T.IGS");
  EXPECT_NE(g.find("1H,,1H;,6HPart 9,"), std::string::npos) << g;
  EXPECT_NE(g.find(",6HTeam 7,4HFirm,11,"), std::string::npos) << g;
  EXPECT_EQ(Section("T.IGS", 'D').size(), 4u) << "only the figures are entities";
}

TEST_F(Iges, ClosedContoursHaveForm63AndLongListsBreakAfterACommma) {
  std::vector<IPoint> zigzag;
  for (int32_t i = 0; i < 40; ++i) zigzag.push_back({i * 12345, (i % 2) * 67890});
  auto f = Figure({Square(0, 0, 1000, 1000), zigzag});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  Select({1});
  Run("EXPORTIGES", "z.igs");
  const auto d = Section("Z.IGS", 'D');
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[1].substr(32, 8), "      63");
  EXPECT_EQ(d[3].substr(32, 8), "      11") << "an open contour after a closed one stays open";
  const auto p = Section("Z.IGS", 'P');
  // Columns 9 to 16 of an entity's first directory line hold the 1-based number of its first
  // parameter line; columns 25 to 32 of the second hold how many it has. The zigzag is the last
  // entity, so its lines run to the section's end.
  const size_t first = std::stoul(TrimText(d[2].substr(8, 8)));
  EXPECT_EQ(std::to_string(p.size() + 1 - first), TrimText(d[3].substr(24, 8)));
  std::string joined;
  for (size_t i = first - 1; i < p.size(); ++i) {
    const std::string data = TrimText(p[i].substr(0, 64));
    EXPECT_EQ(p[i].substr(64), "       3") << "pointer to the entity's first directory line";
    if (i + 1 < p.size()) {
      EXPECT_EQ(data.back(), ',') << data;
    }
    joined += data;
  }
  EXPECT_EQ(joined.substr(0, 24), "106,1,40,0.,.000,.000,12");
  // The last point is i = 39: 39 * 12345 = 481455, and an odd i gives y 67890.
  EXPECT_EQ(joined.substr(joined.size() - 16), "481.455,-67.890;");
}

// Each figure takes two directory lines and one parameter line, so 4,100 figures give 8,200 and
// 4,100.
TEST_F(Iges, SectionsGrowPastEightThousandLines) {
  for (int32_t i = 0; i < 4100; ++i) {
    auto f = Figure({{{i, 0}, {i, 10}}});
    ASSERT_TRUE(ObjSetAddPoly(Set(), f));
    PushIArray(*ChartEdit.selection, Set().count);
  }
  Run("EXPORTIGES", "big.igs");
  EXPECT_EQ(Section("BIG.IGS", 'D').size(), 8200u);
  const std::string text = Written("BIG.IGS");
  EXPECT_EQ(text.substr(text.size() - 82, 32), "S      1G      3D   8200P   4100");
}

TEST_F(Iges, AnEmptySelectionWritesNothing) {
  AddSquare(0, 0, 10, 10);
  Run("EXPORTIGES", "e.igs");
  EXPECT_FALSE(platform::FileExists(dir_.file("E.IGS")));
  ASSERT_EQ(messages_.size(), 1u);
}

// Open CASCADE's IGES reader loads every contour we write as one entity, and every
// segment of it as one edge.
TEST_F(Iges, OpenCascadeReadsEveryEntity) {
  if (testsupport::RunTool("command -v occt-draw >/dev/null").status != 0) GTEST_SKIP() << "occt-draw not installed";
  std::vector<IPoint> zigzag;
  for (int32_t i = 0; i < 30; ++i) zigzag.push_back({i * 1000, (i % 2) * 2000});
  auto f = Figure({Square(0, 0, 5000, 5000), zigzag, Square(100, 100, 200, 300)});
  ASSERT_TRUE(ObjSetAddPoly(Set(), f));
  AddSquare(-7000, -7000, -1000, -2000);
  Select({1, 2});
  Run("EXPORTIGES", "occ.igs");
  WriteFile("read.tcl", "pload XSDRAW\nigesread " + dir_.file("occ.igs") +
                            " shape *\nputs \"EDGES [llength [explode shape e]]\"\nexit\n");
  // The reader's plugin is loaded by its unversioned name, which only the -dev package links.
  const std::string libs = dir_.file("lib");
  // Links each libTK library under its name without the ending .7 in a folder of the test's own,
  // which the next command puts on the library path.
  testsupport::RunTool("mkdir -p " + libs + " && for f in $(ldconfig -p | awk '/libTK.*\\.so\\.7 /{print $NF}'); do ln -sf $f " +
                       libs + "/$(basename $f .7); done");
  const std::string out = testsupport::ToolOutput("cd " + dir_.path() + " && LD_LIBRARY_PATH=" + libs +
                                                  " occt-draw -b -f " + dir_.file("read.tcl") + " 2>&1");
  // Four entities are the first figure's three contours and the separate square. The edges are 29
  // for the open 30-point zigzag and 4 for each of three squares: 29 + 12 = 41.
  EXPECT_NE(out.find("Total number of loaded entities 4."), std::string::npos) << out;
  EXPECT_NE(out.find("EDGES 41"), std::string::npos) << out;
}

}  // namespace
}  // namespace kvtest
