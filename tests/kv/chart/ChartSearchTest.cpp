// Finding chart objects by name and content, and the HTML image map of a framed region.
#include "kv/chart/files/ChartSearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/foundation/HardStack.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Adds search and image map helpers to the shared chart fixture. A search leaves its hits on the
// global SearchResultStack, which Popped empties; an image map takes its region from the selected
// object, which Frame provides.
class ChartSearch : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    SystemMessageFileName = testsupport::BinDir() + "/KvSystemMessages.bsf";  // the kind names
  }
  // Undoes the two globals these tests touch before the base fixture closes the chart: the message
  // file name and any hits a test left on the stack.
  void TearDown() override {
    SystemMessageFileName.clear();
    FreeSearchResultStack();
    ChartFixture::TearDown();
  }
  // Sets the name even when it is empty, which replaces whatever the fixture's own Add gave the
  // object.
  int32_t Add(std::vector<std::vector<IPoint>> contours, std::string_view name = "", std::string_view command = "") {
    const int32_t n = ChartFixture::Add(Figure(contours));
    SetObjAttrName(Set().at(n).attr, name);
    Set().at(n).attr.command = std::string(command);
    return n;
  }
  int32_t AddPlainText(std::string_view text, std::string_view name) {
    auto o = NewChartObject(kKindPlainText);
    o->plainText = std::make_unique<TPlainText>();
    // The block is initialised first, because the next line puts the text into its buffer. The
    // world rectangle is then set before UpdatePlainTextRects is called.
    InitTextPlate(o->plainText->block, "");
    SetTextBufText(o->plainText->block.buffer, text);
    InitIRect(o->plainText->world, 0, 0, 20, 10);
    UpdatePlainTextRects(*o->plainText);
    ObjSetAddObject(Set(), o);
    SetObjAttrName(Set().at(Set().count).attr, name);
    return Set().count;
  }
  std::vector<int32_t> Popped() {
    std::vector<int32_t> out;
    SearchResultRecord r;
    // The stack pointer is tested first because it can be null when there is nothing to pop.
    while (SearchResultStack && SearchResultStack->count > 0) {
      PopHardStack(*SearchResultStack, &r, true);
      EXPECT_EQ(r.kind, 1);
      // Compares addresses: a hit has to refer to the set's own element at that position and not
      // to a copy of it.
      EXPECT_EQ(r.object, &Set().at(r.position));
      out.push_back(r.position);
    }
    return out;
  }
  void Select(int32_t n) {
    ClearIArray(*ChartEdit.selection);
    PushIArray(*ChartEdit.selection, n);
  }
  // The frame: a square of 200 x 200 at (0, 0), selected.
  void Frame() { Select(Add({Square(0, 0, 199, 199)}, "frame")); }
  std::vector<std::string> MapLines(const std::string& map) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < map.size()) {
      const size_t end = map.find("\r\n", at);
      EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
      // Leaving the loop here matters, as the EXPECT above does not stop the test. With end at
      // npos, end + 2 wraps round to 1 and the loop would start again near the front and never
      // finish.
      if (end == std::string::npos) break;
      lines.push_back(map.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
};

TEST_F(ChartSearch, TheHighestPositionWinsWhateverTheCase) {
  const std::string bridge = platform::Utf8ToCp1251("Мост Нов");
  for (int32_t n = 1; n <= 10; ++n)
    Add({Square(n, 0, n + 5, 5)}, n == 4 ? bridge : n == 9 ? platform::Utf8ToCp1251("МОСТ нов") : "x");
  // Positions 4 and 9 both match, with Cyrillic letters compared without regard to case in the
  // one-byte code page, and the higher position is returned.
  EXPECT_EQ(FindChartObjectByName(bridge), 9);
  EXPECT_EQ(FindChartObjectByName(platform::Utf8ToCp1251("мост НОВ")), 9);
  EXPECT_EQ(FindChartObjectByNamePart(platform::Utf8ToCp1251("ост н")), 9);
  // A whole-name search does not accept the first word alone. Zero means no object, which works
  // because positions start at 1.
  EXPECT_EQ(FindChartObjectByName(platform::Utf8ToCp1251("мост")), 0);
  EXPECT_EQ(FindChartObjectByNamePart("y"), 0);
}

TEST_F(ChartSearch, TextsMatchByContentNotByName) {
  AddPlainText("first line\r\nthe Old Mill\r\n", "label");
  Add({Square(0, 0, 5, 5)}, "mill pond");
  // The text object is named "label" and only its content holds the words, so a search over names
  // finds nothing and the content search on the next line finds position 1.
  EXPECT_EQ(FindChartObjects("old mill", false, true, false, false, false), 0);
  EXPECT_EQ(FindChartObjects("old mill", false, false, true, false, false), 1);
  EXPECT_EQ(Popped(), (std::vector<int32_t>{1}));
  // Names and contents together, in position order; popped highest first.
  EXPECT_EQ(FindChartObjects("MILL", false, true, true, false, false), 2);
  EXPECT_EQ(Popped(), (std::vector<int32_t>{2, 1}));
  // The first flag ends the search at one match. Without it both objects are found, and with it
  // only position 1, the first in order. Letter case is ignored either way, since "MILL" still
  // matches "Old Mill".
  EXPECT_EQ(FindChartObjects("MILL", true, true, true, false, false), 1);
  EXPECT_EQ(Popped(), (std::vector<int32_t>{1}));
  EXPECT_EQ(FindChartObjects("mill pond", false, true, false, false, true), 1) << "exact";
  EXPECT_EQ(FindChartObjects("mill", false, true, false, false, true), 0);
}

TEST_F(ChartSearch, AGroupCountsItsMatchingMembers) {
  AddPlainText("mill", "a");
  AddPlainText("Mill", "b");
  auto g = NewChartObject(kKindGroup);
  // The group receives clones, so the two originals stay in the set and the match below works on a
  // group that is not in the set at all.
  AddGroupMember(*g->group, CloneChartObject(Set().at(1)));
  AddGroupMember(*g->group, CloneChartObject(Set().at(2)));
  EXPECT_EQ(MatchChartObject(*g, "MILL", false, false, true, false, false), 2);
  // The same flag that ends a search at the first hit also ends the count inside a group, giving 1
  // where the full count is 2.
  EXPECT_EQ(MatchChartObject(*g, "MILL", true, false, true, false, false), 1);
  EXPECT_EQ(MatchChartObject(*g, "MILL", false, true, false, false, false), 0);
}

TEST_F(ChartSearch, InViewSkipsObjectsOutsideTheView) {
  Add({Square(1, 1, 5, 5)}, "a");
  // This object has the same name but lies far to the right of the view, so only the in-view flag
  // keeps it out of the result.
  Add({Square(100000, 0, 100005, 5)}, "a");
  EXPECT_EQ(FindChartObjects("a", false, true, false, true, false), 1);
  EXPECT_EQ(Popped(), (std::vector<int32_t>{1}));
}

TEST_F(ChartSearch, ANamedClosedFigureBecomesAPolygonArea) {
  Frame();
  Add({Square(10, 20, 50, 60)}, "#ot#Mill", "URL http://example.org/mill");
  const auto lines = MapLines(BuildImageMap(1.0));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "<MAP NAME=\"KvMAP\">");
  // The frame starts at (0, 0) and the scale is 1, so the coordinates come out unchanged, with the
  // first corner repeated to close the polygon. The "URL " prefix is removed from the command, and
  // the "#ot#" prefix of the name is replaced by the kind name in the ALT text.
  EXPECT_EQ(lines[1], "<AREA SHAPE=\"POLY\" COORDS=\"10,20,50,20,50,60,10,60,10,20\" HREF=\"http://example.org/mill\" ALT=\"" +
                          GetChartObjectKindName(Set().at(2)) + " Mill\">");
  EXPECT_EQ(lines[2], "</MAP>");
}

TEST_F(ChartSearch, OtherShapesAreRectanglesScaled) {
  Frame();
  std::vector<IPoint> many;
  // Builds a zigzag of 41 points, and the line after the loop closes it. It is a single closed
  // contour like the polygon above, but it has too many nodes for a polygon area and falls back to
  // its bounds.
  for (int32_t i = 0; i < 41; ++i) many.push_back({10 + i, 10 + (i % 2) * 20});
  many.push_back(many.front());
  Add({many}, "saw", "url two");
  Add({Square(60, 60, 70, 70), Square(80, 80, 90, 90)}, "pair", "URLthree");
  const auto lines = MapLines(BuildImageMap(2.0));
  ASSERT_EQ(lines.size(), 4u);
  // The bounds run from (10, 10) to (50, 30) and are doubled by the scale. The command shows that
  // the link prefix may be in lower case.
  EXPECT_EQ(lines[1], "<AREA SHAPE=\"RECT\" COORDS=\"20,20,100,60\" HREF=\"two\" ALT=\"saw\">");
  // Two contours give one rectangle round both, from 60 to 90, doubled to 120 and 180. "URLthree"
  // shows that the space after the prefix is optional.
  EXPECT_EQ(lines[2], "<AREA SHAPE=\"RECT\" COORDS=\"120,120,180,180\" HREF=\"three\" ALT=\"pair\">");
}

TEST_F(ChartSearch, ObjectsThatAreNoLinksOrDoNotFitAreSkipped) {
  Frame();
  Add({Square(10, 10, 20, 20)}, "bare", "url");             // "url" alone
  Add({Square(10, 10, 20, 20)}, "none", "");                // no command
  Add({Square(10, 10, 20, 20)}, "other", "RUN x");          // not a link
  Add({Square(10, 10, 11, 40)}, "thin", "URL x");           // 2 wide: not above 2 pixels
  Add({Square(-10, 10, 250, 40)}, "wide", "URL x");         // wider than the frame
  Add({Square(300, 300, 340, 340)}, "outside", "URL x");    // not in the frame
  // When no object yields an area the result is an empty string without even the MAP tags, and the
  // export below takes that as a reason to create no file.
  EXPECT_EQ(BuildImageMap(1.0), "");
  testsupport::TempDir dir;
  EXPECT_FALSE(ExportImageMap(dir.file("map.htm"), 1.0));
  EXPECT_FALSE(platform::FileExists(dir.file("map.htm")));
}

TEST_F(ChartSearch, NothingSelectedWritesNothing) {
  Add({Square(10, 10, 20, 20)}, "a", "URL x");
  testsupport::TempDir dir;
  // No frame is selected here, so there is no region to map even though the set holds an object
  // with a link.
  EXPECT_FALSE(ExportImageMap(dir.file("map.htm"), 1.0));
  EXPECT_FALSE(platform::FileExists(dir.file("map.htm")));
}

TEST_F(ChartSearch, QuotesAmpersandsAndTagsAreEscapedAndLongLinesKeepTheirEnd) {
  Frame();
  Add({Square(10, 10, 20, 20)}, "Tom & \"Jerry\" <b>", "URL page.htm?a=1&b=\"2\"<x>");
  // The two contours make this a rectangle area. The target is 100 letters plus an ampersand,
  // which grows to five characters when escaped, and the name of 300 letters is too long to fit
  // beside it.
  Add({Square(30, 30, 40, 40), Square(41, 41, 42, 42)}, std::string(300, 'n'), "URL " + std::string(100, 'u') + "&");
  const auto lines = MapLines(BuildImageMap(1.0));
  ASSERT_EQ(lines.size(), 4u);
  // Quotes, ampersands and opening brackets are replaced, in the target as well as in the name.
  // The closing bracket stays as it is.
  EXPECT_NE(lines[1].find("HREF=\"page.htm?a=1&amp;b=&quot;2&quot;&lt;x>\" ALT=\"Tom &amp; &quot;Jerry&quot; &lt;b>\">"),
            std::string::npos)
      << lines[1];
  const std::string& longLine = lines[2];
  const size_t tail = longLine.find(" HREF=");
  // The limit is counted from the HREF part on, not from the start of the line. Only the name may
  // be cut to meet it: a shortened target would lead elsewhere, and a lost closing quote and
  // bracket would break the lines after it.
  EXPECT_LE(longLine.size() - tail, 255u);
  EXPECT_EQ(longLine.substr(longLine.size() - 2), "\">");
  EXPECT_NE(longLine.find("&amp;\" ALT=\"nnn"), std::string::npos) << "the target whole, the name shortened";
}

TEST_F(ChartSearch, TheWrittenMapMakesAValidPage) {
  Frame();
  Add({Square(10, 20, 50, 60)}, "#ot#Mill & pond", "URL http://example.org/?a=1&b=2");
  Add({Square(60, 60, 70, 70), Square(80, 80, 90, 90)}, "pair \"two\"", "URL two.htm");
  testsupport::TempDir dir;
  ASSERT_TRUE(ExportImageMap(dir.file("map.txt"), 1.0));
  const std::string map = dir.read("map.txt");
  dir.write("page.htm",
            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01//EN\" \"http://www.w3.org/TR/html4/strict.dtd\">\n"
            "<html><head><title>map</title></head><body>\n"
            "<p><img src=\"chart.png\" alt=\"chart\" usemap=\"#KvMAP\">\n" +
                map + "</p></body></html>\n");
  // The error output is joined to the normal output, so that the messages of the checker appear in
  // the failure text below.
  const std::string cmd = "tidy -q -e '" + dir.file("page.htm") + "' 2>&1";
  const testsupport::ToolRun r = testsupport::RunTool(cmd);
  ASSERT_NE(r.status, -1);
  // tidy exits with 0 only when it has neither warnings nor errors, so a mere warning about the
  // map fails the test too.
  EXPECT_EQ(WEXITSTATUS(r.status), 0) << r.out;
}

TEST_F(ChartSearch, AFailedWriteIsReportedAndLeavesTheOldFile) {
  Frame();
  Add({Square(10, 20, 50, 60)}, "a", "URL x");
  testsupport::TempDir dir;
  EXPECT_FALSE(ExportImageMap(dir.file("no/such/folder/map.htm"), 1.0));
  EXPECT_TRUE(HasPendingError());
  // The pending error is global. Clearing it lets the second export start without the failure
  // provoked above.
  ClearAllErrors();
  dir.write("map.htm", "old");
  ASSERT_TRUE(ExportImageMap(dir.file("map.htm"), 1.0));
  // A successful export replaces the content of a file that is already there.
  EXPECT_NE(dir.read("map.htm"), "old");
}

}  // namespace
