// Programs that build and change the main chart through the chart statement. Each table
// row is a program run on a chart of three rectangles a, b and c.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/contours/Contour.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/view/ChartView.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "kv/mainwindow/statements/ChartStatements.h"
#include "kv/mainwindow/statements/CollectionStatements.h"
#include "platform/Cp1251.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/kv/graphics/GIFFixture.h"
#include "tests/kv/graphics/HostileGifs.h"
#include "tests/kv/graphics/JpegKinds.h"
#include "tests/kv/language/ProgramFolderFixture.h"
#include "tests/support/ResidentPeak.h"
#include "tests/support/TempDir.h"
#include "tests/support/ToolRun.h"

namespace kvtest {
namespace {

IRectObj Bounds(int32_t n) {
  IRectObj r;
  ChartObjectBounds(ChartEdit.mainSet->at(n), r);
  return r;
}
std::string Name(int32_t n) { return GetObjAttrName(ChartEdit.mainSet->at(n).attr); }
std::string Names() {
  std::string s;
  for (int32_t i = 1; i <= ChartEdit.mainSet->count; ++i) s += Name(i) + ",";
  return s;
}

class ChartStatements : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    ChartStatementHook = ExecChartStatement;
    InitChartEditState();
    savedZoom_ = ViewZoom;
    ViewZoom = 0.001;
  }
  void TearDown() override {
    ViewZoom = savedZoom_;
    DefaultVFontFile = std::string(kDefaultVFontFile);
    MeasureRecord = {};
    DoneChartEditState();
    ProgramFolderTest::TearDown();
  }
  std::string Run(std::string_view body) {
    const std::string name = "C" + std::to_string(++counter_);
    return Program(name, "MODULE " + name + ": TEXT;\rBEGIN\r" + std::string(body) + "\rRESULT 'ok';\rEND.\r");
  }
  // A fresh chart of three rectangles, nothing selected.
  void Reset() {
    ObjSetClear(*ChartEdit.mainSet);
    ClearIArray(*ChartEdit.selection);
    ASSERT_EQ(Run("CHART('NEWRECT', 'a', 0, 0, 10, 10); CHART('NEWRECT', 'b', 100, 0, 20, 20);"
                  "CHART('NEWRECT', 'c', 0, 100, 30, 30);"),
              "ok");
  }
  double savedZoom_ = 0;
  int counter_ = 0;
};

TEST_F(ChartStatements, ProgramsBuildAndChangeNamedObjects) {
  struct Case {
    const char* name;
    const char* body;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"a rectangle spans its size", "CHART('NEWRECT', 'r', 10, 20, 100, 50);",
       [] {
         const IRectObj r = Bounds(4);
         EXPECT_EQ(Name(4), "r");
         EXPECT_EQ(r.x1, 10);
         EXPECT_EQ(r.x2, 109);
         EXPECT_EQ(r.y1, 20);
         EXPECT_EQ(r.y2, 69);
       }},
      {"a new object takes the place of its namesake", "CHART('NEWELLIPSE', 'b', 0, 0, 50, 50);",
       [] {
         EXPECT_EQ(Names(), "a,b,c,");
         EXPECT_EQ(Bounds(2).x2, 49);
       }},
      {"a polygon lies inside its box, whatever the zoom",
       "CHART('NEWPOLY', 'p', 0, 0, 100, 60); CHART('NEWPOLY', 'q', 0, 0, 80000, 80000);",
       [] {
         const IRectObj p = Bounds(4), q = Bounds(5);
         // Across the box's height; the corners start half a side off the axes.
         EXPECT_NEAR(p.y2 - p.y1, 59 * std::cos(std::numbers::pi / 36), 2);
         EXPECT_GE(p.x1, 0);
         EXPECT_LE(p.x2, 99);
         EXPECT_GE(p.y1, 0);
         EXPECT_LE(p.y2, 59);
         EXPECT_GE(q.x1, 0);
         EXPECT_LE(q.x2, 79999);
         EXPECT_GE(q.y1, 0);
         EXPECT_LE(q.y2, 79999);
         EXPECT_GT(q.x2 - q.x1, 79000);
         EXPECT_EQ(ChartEdit.mainSet->at(4).poly->contour(1).count, 36);
       }},
      {"a keyword in any case, as the global words", "CHART('newrect', 'low', 0, 0, 10, 10); CHART('Delete', 'a', 0, 0, 0, 0);",
       [] { EXPECT_EQ(Names(), "b,c,low,"); }},
      {"a line", "CHART('NEWLINE', 'l', 5, 6, 50, 60);",
       [] {
         const IRectObj r = Bounds(4);
         EXPECT_EQ(r.x1, 5);
         EXPECT_EQ(r.y2, 60);
       }},
      {"size and place", "CHART('SETSIZE', 'a', 40, 20, 0, 0); CHART('SETPOS', 'b', 0, 0, 0, 0);",
       [] {
         EXPECT_EQ(Bounds(1).x2 - Bounds(1).x1, 36) << "9 wide scaled by 40 / 10";
         const IRectObj b = Bounds(2);
         EXPECT_EQ(b.x1, -9) << "its centre (109, 9) on the point";
         EXPECT_EQ(b.y1, -9);
       }},
      {"a relative copy", "CHART('SETPOS', 'c', 1000, 0, 1, 1);",
       [] {
         EXPECT_EQ(Names(), "a,b,c,c_,");
         EXPECT_EQ(Bounds(4).x1, 1000);
         EXPECT_EQ(Bounds(3).x1, 0);
       }},
      {"line and fill", "CHART('SETLINE', 'a', 5, 255, 0, 0); CHART('COLORFILL', 'a', 16777216 + 65280, 511, 0, 0);",
       [] {
         StyledLineRec line;
         GetChartObjectStyledLine(ChartEdit.mainSet->at(1), line);
         EXPECT_EQ(line.width, 5);
         EXPECT_EQ(line.color, 255);
         EXPECT_EQ(line.dash, -1);
         int32_t fill = 0;
         ASSERT_TRUE(GetChartObjectFillColor(ChartEdit.mainSet->at(1), fill));
         EXPECT_EQ(static_cast<uint32_t>(fill), 0xFF00FF00u);
       }},
      {"order", "CHART('SETORDER', 'c', 0, 0, 0, 0); CHART('SETORDER', 'a', 99, 0, 0, 0);",
       [] { EXPECT_EQ(Names(), "c,b,a,"); }},
      {"delete and group", "CHART('DELETE', 'a', 0, 0, 0, 0); CHART('GROUP', 'g|b', 0, 0, 0, 0);",
       [] {
         EXPECT_EQ(Names(), "c,g,");
         EXPECT_EQ(ChartEdit.mainSet->at(2).attr.kind, kKindGroup);
       }},
      {"selection by name, or everything", "CHART('ADDSELECTION', 'b', 0, 0, 0, 0); CHART('ADDSELECTION', 'zz', 0, 0, 0, 0);",
       [] { EXPECT_EQ(ChartEdit.selection->count, 4); }},
      {"copy the selected object", "CHART('SELECT', 'b', 0, 0, 0, 0); CHART('COPY', 'b2', 500, 600, 1, 0);",
       [] {
         EXPECT_EQ(Bounds(4).x1, 500);
         EXPECT_EQ(Bounds(4).y1, 600);
         EXPECT_EQ(ChartEdit.selection->values[1], 4);
       }},
      {"a node moved", "CHART('SELECT', 'a', 1, 1, 0, 0); CHART('SETNODE', '', 3, 77, 88, 0);",
       [] {
         const TNodeObj* n = GetContourNode(ChartEdit.mainSet->at(1).poly->contour(1), 1);
         EXPECT_EQ(n->anchor.x, 77);
         EXPECT_EQ(n->anchor.y, 88);
       }},
      {"click command", "CHART('SELECT', 'c', 0, 0, 0, 0); CHART('ACTIVE', ' URL x.htm ', 0, 0, 0, 0);",
       [] {
         EXPECT_EQ(ChartEdit.mainSet->at(3).attr.command, "URL x.htm");
         EXPECT_EQ(ChartEdit.mainSet->at(3).attr.style, 1);
       }},
      {"gradient fill, then its colours and angle",
       "CHART('LINFILL', 'b', 1, 255, 65280, 90); CHART('SETLINEAR', 'b', -16711680, 7, 180, 0);",
       [] {
         GradientRec g;
         ASSERT_TRUE(GetChartObjectGradient(ChartEdit.mainSet->at(2), g));
         EXPECT_EQ(g.kind, 1);
         EXPECT_EQ(g.color1, 0xFF0000);
         EXPECT_EQ(g.color2, 7);
         EXPECT_NEAR(g.angle, std::numbers::pi, 1e-12);
       }},
      {"aligned in a column on their low edges",
       "CHART('ADDSELECTION', 'zz', 0, 0, 0, 0); CHART('DELETE', 'c', 0, 0, 0, 0); CHART('ALIGN', '', 1, 0, 0, 0);",
       [] {
         EXPECT_EQ(Bounds(1).x1, Bounds(2).x1);
         EXPECT_EQ(ChartEdit.selection->count, 2) << "the deleted object's place is dropped";
       }},
      {"texts from the text-line file",
       "CHART('TEMPTEXT', 'Hello', 0, 0, 0, 0); CHART('NEWTEXT', 'p', 0, 0, 0, 1); CHART('NEWTEXT', 'v', 0, 0, 1, 0);"
       "CHART('NEWTEXT', 'a', 0, 0, 0, 0);",
       [] {
         EXPECT_EQ(Names(), "a,b,c,p,v,");
         EXPECT_EQ(ChartEdit.mainSet->at(1).attr.kind, kKindPlainText) << "in the place of the old a";
         PlainTextOptions options;
         GetPlainTextOptions(*ChartEdit.mainSet->at(4).plainText, options);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(options.fontName + 1), options.fontName[0]), "Courier New");
         const TRunTextObj& v = *ChartEdit.mainSet->at(5).runText;
         EXPECT_EQ(v.text, "TempTextLine.txt") << "found, so its lines are shown";
         EXPECT_EQ(v.block.options.textHeight, 22000) << "22 pixels at the zoom 0.001";
       }},
      {"measure parameters", "CHART('SETMEASURE', 'k1234', 2, 0, 0, 5); CHART('SETMEASURE', 'K5', 0, 0, 0, 0);",
       [] {
         EXPECT_EQ(MeasureRecord.k[0], 2);
         EXPECT_EQ(MeasureRecord.k[1], 7) << "0 leaves a field as it was";
         EXPECT_EQ(MeasureRecord.k[3], 5);
         EXPECT_EQ(MeasureRecord.k[4], 0);
       }},
      {"a name that finds nothing", "CHART('SETPOS', 'zz', 5, 5, 1, 0); CHART('DELETE', 'zz', 1, 1, 1, 1);",
       [] { EXPECT_EQ(Names(), "a,b,c,"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    MeasureRecord = {};
    MeasureRecord.k[1] = 7;
    MeasureRecord.k[4] = 9;
    EXPECT_EQ(Run(c.body), "ok");
    c.check();
  }
}

// A program run after a mouse edit of the chart editor changes objects in place with no
// undo copy of its own: the editor's undo takes back both, to the byte.
TEST_F(ChartStatements, AnUndoAfterAProgramTakesBackTheEditAndTheProgram) {
  Reset();
  const auto written = [] { return WrittenBytes([](TKvStream& s) { ObjSetWrite(*ChartEdit.mainSet, s); }); };
  const std::string before = written();
  PushIArray(*ChartEdit.selection, 1);
  SaveUndoShared();
  MoveSelection(500, 0);
  ASSERT_EQ(Run("CHART('SELECT', 'b', 1, 1, 0, 0); CHART('SETNODE', '', 3, 77, 88, 0);"
                "CHART('SETLINE', 'c', 5, 255, 0, 0); CHART('SETPOS', 'a', 9, 9, 0, 0);"),
            "ok");
  ASSERT_NE(written(), before);
  RestoreUndo();
  EXPECT_TRUE(written() == before);
}

TEST_F(ChartStatements, WrongSelectionsAndValuesStopTheProgram) {
  const auto starts = [](const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; };
  Reset();
  EXPECT_PRED2(starts, Run("CHART('ADDSELECTION', 'a', 0, 0, 0, 0); CHART('ADDSELECTION', 'b', 0, 0, 0, 0);"
                           "CHART('COPY', 'x', 0, 0, 0, 0);"),
               "error: no source object selected");
  EXPECT_PRED2(starts, Run("CHART('SELECT', 'a', 0, 0, 0, 0); CHART('COPY', 'b', 0, 0, 0, 0);"),
               "error: the object already exists b");
  EXPECT_PRED2(starts, Run("CHART('SELECT', 'a', 5, 0, 0, 0);"), "error: invalid cont number");
  EXPECT_PRED2(starts, Run("CHART('SELECT', 'a', 1, 1, 0, 0); CHART('SETNODE', '', 4, 1, 1, 0);"),
               "error: invalid node case");
  EXPECT_PRED2(starts, Run("CHART('SETLINE', 'a', 1, -1, 0, 0);"), "error: ");
  EXPECT_PRED2(starts, Run("CHART('SETLINEAR', 'zz', 1, 1, 0, 0);"), "error: no object selected");
  EXPECT_EQ(Names(), "a,b,c,");
  // A selection left behind by a deletion names no object any more.
  EXPECT_EQ(Run("CHART('SELECT', 'c', 0, 0, 0, 0); CHART('DELETE', 'c', 0, 0, 0, 0);"
                "CHART('ACTIVE', 'URL y', 0, 0, 0, 0);"),
            "ok");
  EXPECT_PRED2(starts, Run("CHART('COPY', 'x', 0, 0, 0, 0);"), "error: no source object selected");
  EXPECT_PRED2(starts, Run("CHART('SETNODE', '', 3, 0, 0, 0);"), "error: invalid chart object selection");
}

TEST_F(ChartStatements, AChartIsSavedClearedAndOpenedAgain) {
  Reset();
  ASSERT_EQ(Run("CHART('SAVECHART', 'plan', 0, 0, 0, 0); CHART('CLEARCHART', '', 0, 0, 0, 0);"), "ok");
  EXPECT_EQ(ChartEdit.mainSet->count, 0);
  ASSERT_TRUE(std::filesystem::exists(dir_.file("plan.KvC"))) << "the name as the program gave it";
  ASSERT_EQ(Run("CHART('OPENCHART', 'plan', 0, 0, 0, 0); CHART('IMPORTCHART', 'plan', 1000, 0, 0, 0);"), "ok");
  EXPECT_EQ(Names(), "a,b,c,a,b,c,");
  EXPECT_EQ(Bounds(4).x1, 1000);
}

// A chart whose objects meet a range or overflow error as they come in stops the program
// at the statement with an error that names the file, as a file it cannot read does, and
// the main chart stays as it was: the fuzzer's
// chart (a text wider than the coordinates reach at its own zoom) and a chart moved past
// the range.
TEST_F(ChartStatements, AnImportThatOverflowsNamesTheFileAndLeavesTheChartAsItWas) {
  Reset();
  ASSERT_EQ(Run("CHART('SAVECHART', 'plan', 0, 0, 0, 0);"), "ok");
  const std::string found = testsupport::ReadFixture("kv/editors/fuzz-finds/merged-text-wider-than-the-range");
  ASSERT_FALSE(found.empty());
  dir_.write("FOUND.KVC", StreamFileBytes(found));
  const struct {
    const char* road;
    const char* body;
    const char* file;
  } cases[] = {
      {"the fuzzer's chart", "CHART('IMPORTCHART', 'FOUND', 0, 0, 0, 0);", "FOUND.KVC"},
      {"moved past the range", "CHART('IMPORTCHART', 'plan', 2147483600, 0, 0, 0);", "plan.KvC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    const double zoom = ViewZoom;
    ClearAllErrors();
    const std::string said = Run(c.body);
    EXPECT_EQ(ErrorTextStack->count, 0) << "the statement's error, not one left on the list";
    ClearAllErrors();
    EXPECT_EQ(said.rfind("error: " + GetErrorMessage(43), 0), 0u) << said;
    EXPECT_NE(said.find(std::string(c.file) + "\": Integer overflow"), std::string::npos) << said;
    EXPECT_EQ(Names(), "a,b,c,");
    EXPECT_EQ(Bounds(1).x2, 9);
    EXPECT_EQ(ViewZoom, zoom) << "the view stays";
  }
}

// A chart of a big plate (3000 x 3000 pixels keep 72 MB: the picture and the copy beside
// it) is saved whole, and opens again in the editor and as the main window's chart. One
// past what a chart file can hold is said to be too large, and the file stays.
TEST_F(ChartStatements, AChartOfABigPlateIsSavedAndOpensAgain) {
  Reset();
  {
    BMFast image;
    InitBMFast(image, 3000, 3000, 4);
    FillBMFastRect(image, 0, 0, 2999, 2999, 0x00FF00);
    PokeBMFastPixel(image, 2999, 2999, 0x0000FF);
    SaveBMFastBmp(image, dir_.file("BIG.BMP"));
  }
  std::string shown;
  ErrorWindowHook = [&shown](const ErrorWindowContent& c) {
    for (const std::string& line : c.memoLines) shown += line + "\n";
  };
  const std::string result = Run("CHART('NEWPLATE', 'p | BIG.BMP', 0, 0, 0, 0); CHART('SAVECHART', 'wide', 0, 0, 0, 0);\r"
                                 "CHART('CLEARCHART', '', 0, 0, 0, 0); CHART('OPENCHART', 'wide', 0, 0, 0, 0);");
  ErrorWindowHook = nullptr;
  ASSERT_EQ(result, "ok");
  EXPECT_EQ(shown, "");
  ASSERT_TRUE(std::filesystem::exists(dir_.file("wide.KvC")));
  const auto size = std::filesystem::file_size(dir_.file("wide.KvC"));
  EXPECT_GT(size, 72'000'000u);
  ASSERT_EQ(Names(), "a,b,c,p,");
  const auto corner = [] {
    const BMFast& b = *ChartEdit.mainSet->at(4).plate->picture.picture;
    return b.width == 3000 ? PeekBMFastPixel(b, 2999, 2999) & 0xFFFFFF : -1;
  };
  EXPECT_EQ(corner(), 0x0000FF);
  ObjSetClear(*ChartEdit.mainSet);
  ASSERT_TRUE(LoadChartFile(dir_.file("wide.KvC")));
  ASSERT_EQ(Names(), "a,b,c,p,");
  EXPECT_EQ(corner(), 0x0000FF);

  ClearAllErrors();
  EXPECT_FALSE(SaveChartFile(dir_.file("wide.KvC"), 1, 1000000));
  ASSERT_EQ(ErrorTextStack->count, 1);
  const std::string said = HardStackText(*ErrorTextStack, 0);
  EXPECT_EQ(said.find("The chart is too large to save"), 0u) << said;
  EXPECT_EQ(said.find(GetErrorMessage(35)), std::string::npos) << said;
  EXPECT_EQ(std::filesystem::file_size(dir_.file("wide.KvC")), size);
}

// A program's collection of the same plate is saved and loaded back whole.
TEST_F(ChartStatements, ACollectionOfABigPlateIsSavedAndLoadedBack) {
  Reset();
  CollectionStatementHook = ExecCollectionStatement;
  {
    BMFast image;
    InitBMFast(image, 1500, 1500, 4);
    FillBMFastRect(image, 0, 0, 1499, 1499, 0x00FF00);
    SaveBMFastBmp(image, dir_.file("BIG.BMP"));
  }
  LastErrorText.clear();
  ASSERT_EQ(Run("CHART('NEWPLATE', 'p | BIG.BMP', 0, 0, 0, 0); COLLECTION('CREATE', '', 0);\r"
                "COLLECTION('ADD', 'p', 0); COLLECTION('SAVE', 'plates', 0); COLLECTION('CREATE', '', 0);\r"
                "COLLECTION('LOAD', 'plates', 0);"),
            "ok");
  EXPECT_EQ(LastErrorText, "");
  EXPECT_FALSE(HasPendingError());
  ASSERT_NE(ProgramCollection, nullptr);
  ASSERT_EQ(ProgramCollection->count, 1);
  ASSERT_EQ(ProgramCollection->at(1).attr.kind, kKindPlate);
  EXPECT_EQ(ProgramCollection->at(1).plate->picture.picture->width, 1500);
  ProgramCollection.reset();
}

// A chart, a region, an image map, a collection or the scene saved under the name of an
// open base is refused with the base named; the base keeps what the program wrote.
TEST_F(ChartStatements, NothingIsSavedOverAnOpenBase) {
  Reset();
  CollectionStatementHook = ExecCollectionStatement;
  GlobalCommandHook = ExecGlobalCommand;
  CreateObjectSet();
  QuietErrors = 1;  // the scene's command shows its error as the window would
  ASSERT_EQ(Run("NEWBASE('OTHER', 'OTHER', 8, 0, 0, 0);"), "ok");
  const std::string refused = GetErrorMessage(74) + " TB.BSF";
  const char* const statements[] = {
      "CHART('SAVECHART', 'TB.BSF', 0, 0, 0, 0)", "CHART('EXPORTREGION', 'tb.bsf', 0, 0, 0, 0)",
      "CHART('EXPORTURL', 'TB.BSF', 2, 0, 0, 0)", "COLLECTION('CREATE', '', 0); COLLECTION('SAVE', 'TB.BSF', 0)",
      "GLOBAL(1, 'SCENE(SAVEAS, TB.BSF)')"};
  for (const char* statement : statements) {
    SCOPED_TRACE(statement);
    LastErrorText.clear();
    const std::string result = Run("NEWBASE('TB', 'TB', 8, 0, 0, 0); TBASE('TB'); SETCELL (1, 1) := 'kept';\r"
                                   "CHART('SELECT', 'a', 0, 0, 0, 0);\r" + std::string(statement) + ";");
    const std::string said = result == "ok" ? LastErrorText : result.substr(std::string("error: ").size());
    EXPECT_EQ(said.substr(0, refused.size()), refused) << result << " / " << LastErrorText;
    EXPECT_EQ(dir_.read("TB.BSF").substr(8, 8), "kept    ");
    ASSERT_EQ(Run("TBASE('OTHER'); DELETEBASE('TB');"), "ok");
  }
  QuietErrors = 0;
  FreeObjectSet();
}

// A chart that asks for more room than a set has still opens: the room is limited.
TEST_F(ChartStatements, AChartAskingForMoreThan16000SlotsOpensWithTheLimit) {
  Reset();
  ASSERT_EQ(Run("CHART('SAVECHART', 'big', 0, 0, 0, 0);"), "ok");
  std::string bytes = dir_.read("big.KvC");
  // The set starts with its capacity and count: 16000, 3.
  const int32_t head[2] = {16000, 3};
  const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(head), 8));
  ASSERT_NE(at, std::string::npos);
  const int32_t room = 20000;
  std::memcpy(bytes.data() + at, &room, 4);
  dir_.write("big.KvC", bytes);
  ASSERT_EQ(Run("CHART('CLEARCHART', '', 0, 0, 0, 0); CHART('OPENCHART', 'big', 0, 0, 0, 0);"), "ok");
  EXPECT_EQ(Names(), "a,b,c,");
  EXPECT_EQ(ChartEdit.mainSet->capacity, 16000);
}

// A plate takes a picture file onto the chart; a plate of the same name is replaced where
// it stood, and a missing picture changes nothing.
TEST_F(ChartStatements, NewPlatePutsAPictureOnTheChart) {
  Reset();
  BMFast image;
  InitBMFast(image, 8, 6, 4);
  FillBMFastRect(image, 0, 0, 7, 5, 0x00FF00);
  SaveBMFastBmp(image, dir_.file("SIGN.BMP"));
  ASSERT_EQ(Run("CHART('NEWPLATE', 'sign | SIGN.BMP', 500, 500, 0, 0);"), "ok");
  ASSERT_EQ(Names(), "a,b,c,sign,");
  const KvChartObject& plate = ChartEdit.mainSet->at(4);
  EXPECT_EQ(plate.attr.kind, kKindPlate);
  ASSERT_TRUE(plate.plate);
  const IRectObj r = Bounds(4);
  EXPECT_GT(r.width, 0);
  EXPECT_LE(std::abs(r.x1 - 500), 1000) << "placed at the chart point, one screen pixel is 1000 units";

  // A missing picture is said and stops the program, as a plate named without one does.
  EXPECT_NE(Run("CHART('NEWPLATE', 'x|NONE.BMP', 0, 0, 0, 0);").find("NONE.BMP"), std::string::npos);
  ASSERT_EQ(Run("CHART('NEWPLATE', 'b|SIGN.BMP', 0, 0, 0, 0);"), "ok");
  EXPECT_EQ(Run("CHART('NEWPLATE', 'y', 0, 0, 0, 0);").rfind("error: " + GetErrorMessage(240) + " y/", 0), 0u);
  EXPECT_EQ(Names(), "a,b,c,sign,");
  EXPECT_EQ(ChartEdit.mainSet->at(2).attr.kind, kKindPlate);

  // A picture its reader refuses stops the program with the reason.
  dir_.write("CUT.GIF", std::string("GIF89a\x08\x00", 8));
  const std::string refused = Run("CHART('NEWPLATE', 'g|CUT.GIF', 0, 0, 0, 0);");
  EXPECT_EQ(refused.rfind("error: ", 0), 0u) << refused;
  EXPECT_NE(refused.find(": CUT.GIF"), std::string::npos) << refused;
  EXPECT_GT(refused.size(), std::string("error: : CUT.GIF").size()) << refused;
  EXPECT_EQ(Names(), "a,b,c,sign,");

  // One cut inside its image data is damaged, not a mostly black picture: said, no plate.
  BMFast photo;
  InitBMFast(photo, 40, 30, 3);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) SetBMFastPixel(photo, x, y, (x * 29 + y * 7) % 216 * 0x010203);
  const std::string gif = EncodeBMFastGif(photo);
  ASSERT_GT(gif.size(), 900u);
  dir_.write("HALF.GIF", gif.substr(0, gif.size() - 100));
  const std::string damaged = Run("CHART('NEWPLATE', 'h|HALF.GIF', 0, 0, 0, 0);");
  EXPECT_EQ(damaged.rfind("error: The picture is damaged: Image data missing (", 0), 0u) << damaged;
  EXPECT_NE(damaged.find(" pixels): HALF.GIF"), std::string::npos) << damaged;
  EXPECT_EQ(Names(), "a,b,c,sign,");
}

// Every JPEG an ordinary viewer shows makes a plate, with ImageMagick's colours: print
// tools' CMYK and YCCK, with or without the Adobe marker, as well as RGB and grey.
TEST_F(ChartStatements, EveryKindOfJpegMakesAPlateWithTheColoursImageMagickReads) {
  namespace jk = jpegkinds;
  if (!jk::HaveMagick()) GTEST_SKIP() << "no ImageMagick";
  ASSERT_TRUE(jk::MakeKinds(dir_.path()));
  for (const jk::Kind& kind : jk::Kinds()) {
    SCOPED_TRACE(kind.name);
    ObjSetClear(*ChartEdit.mainSet);
    ASSERT_EQ(Run(std::string("CHART('NEWPLATE', 'p | ") + kind.file + "', 0, 0, 0, 0);"), "ok");
    ASSERT_EQ(Names(), "p,");
    const BMFast& b = *ChartEdit.mainSet->at(1).plate->picture.picture;
    ASSERT_GE(b.width, jk::kWidth);
    ASSERT_EQ(b.height, jk::kHeight);
    std::vector<int32_t> ours;
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < jk::kWidth; ++x) ours.push_back(PeekBMFastPixel(b, x, y) & 0xFFFFFF);
    EXPECT_LE(jk::LargestByteDifference(ours, jk::MagickPixels(dir_.file(kind.file))), 1);
  }
}

// A GIF of one big frame, 4000 x 4000 from a few KB, becomes a plate from its colour
// indices alone: the road keeps the plate's picture and the copy beside it (four bytes a
// pixel each) and the indices, and little else; it once took 23 bytes a pixel.
TEST_F(ChartStatements, APlateOfABigGifKeepsAFewBytesAPixel) {
  constexpr int32_t kSide = 4000;
  gifsupport::SaveBigOneColourGif(dir_.file("BIG.GIF"), kSide);
  Reset();
  int64_t growth = 0;
  {
    testsupport::ResidentPeak memory;
    ASSERT_TRUE(memory.Available());
    ASSERT_EQ(Run("CHART('NEWPLATE', 'p | BIG.GIF', 0, 0, 0, 0);"), "ok");
    growth = memory.Growth();
  }
  ASSERT_EQ(Names(), "a,b,c,p,");
  const BMFast& b = *ChartEdit.mainSet->at(4).plate->picture.picture;
  ASSERT_EQ(b.width, kSide);
  ASSERT_EQ(b.height, kSide);
  EXPECT_EQ(PeekBMFastPixel(b, 0, 0) & 0xFFFFFF, gifsupport::BigGifColor());
  EXPECT_EQ(PeekBMFastPixel(b, kSide - 1, kSide - 1) & 0xFFFFFF, 0xFFFFFF);
  // Nine bytes a pixel, and the sanitizer's shadow of the indices in the test build.
  EXPECT_LT(growth, int64_t{12} * kSide * kSide) << "bytes resident at the most";
}

// A GIF of more pixels than a picture may have (a huge screen, or a small frame placed far
// out) is refused as too big for a plate, with its size, in the configuration's language,
// and the chart stays as it was: not as a file of invalid dimensions.
TEST_F(ChartStatements, AGifTooBigForAPlateIsSaidToBeTooBig) {
  Reset();
  dir_.write("HUGE.GIF", hostilegif::HugeScreen());
  dir_.write("FAR.GIF", hostilegif::FarFrame());
  // The error, then the program's name and line.
  const auto said = [this](const char* file) {
    const std::string error = Run(std::string("CHART('NEWPLATE', 'p | ") + file + "', 0, 0, 0, 0);");
    return error.substr(0, error.find('/'));
  };
  const std::string english = "error: The picture is too big for a plate: ";
  EXPECT_EQ(said("HUGE.GIF"), english + "65535 x 65535: HUGE.GIF");
  EXPECT_EQ(said("FAR.GIF"), english + "60002 x 60001: FAR.GIF");
  SetConfigurationMainMenu("KvMainBG.mnu");
  const std::string bulgarian = said("HUGE.GIF");
  SetConfigurationMainMenu("");
  EXPECT_EQ(bulgarian,
            "error: " + platform::Utf8ToCp1251("Картината е твърде голяма за плочка: ") + "65535 x 65535: HUGE.GIF");
  EXPECT_EQ(Names(), "a,b,c,");
}

// A sound JPEG of more pixels than a picture may hold is said to be too big, with its size,
// as a GIF is: not as a damaged file of an impossible size.
TEST_F(ChartStatements, AJpegTooBigForAPlateIsSaidToBeTooBig) {
  Reset();
  const std::string file = dir_.file("BIG.JPG");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = 12000;
    c.image_height = 12000;
    c.input_components = 1;
    c.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 10, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(12000, 200);
    for (int32_t y = 0; y < 12000; ++y) {
      JSAMPROW r = row.data();
      jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    ASSERT_EQ(std::fclose(f), 0);
  }
  const std::string error = Run("CHART('NEWPLATE', 'p | BIG.JPG', 0, 0, 0, 0);");
  EXPECT_EQ(error.substr(0, error.find('/')), "error: The picture is too big for a plate: 12000 x 12000: BIG.JPG");
  EXPECT_EQ(Names(), "a,b,c,");
}

// A plate turned, skewed or bent still shows its picture over its whole outline, as
// nearly as many pixels as upright.
TEST_F(ChartStatements, ATurnedPlateShowsItsPicture) {
  Reset();
  BMFast image;
  InitBMFast(image, 60, 40, 4);
  FillBMFastRect(image, 0, 0, 59, 39, 0xFF0000);
  SaveBMFastBmp(image, dir_.file("BLUE.BMP"));
  const auto blue = [&](const char* turn) {
    ObjSetClear(*ChartEdit.mainSet);
    ClearIArray(*ChartEdit.selection);
    EXPECT_EQ(Run("CHART('NEWPLATE', 'p | BLUE.BMP', 0, 0, 0, 0);" + std::string(turn) +
                  "CHART('EXPORTBMP', 'p', 200, 200, 0, 0);"),
              "ok");
    BMFast picture;
    LoadBMFastBmp(picture, dir_.file("SAMPLE.BMP"));
    int64_t n = 0;
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) n += (PeekBMFastPixel(picture, x, y) & 0xFFFFFF) == 0xFF0000;
    return n;
  };
  const int64_t upright = blue("");
  ASSERT_GT(upright, 1000);
  for (const char* turn : {"CHART('ROTATE', 'p', 0, 0, 20, 1);", "CHART('SKEW', 'p', 0, 0, 10, 2);",
                           "CHART('ROTATE', 'p', 0, 0, 90, 1);"}) {
    const int64_t n = blue(turn);
    EXPECT_GT(n, upright * 6 / 10) << turn << " upright " << upright;
  }
}

// A font name reaches the one selected text, or with nothing selected the texts made
// after it; a font file that is not there leaves a vector text in its font.
TEST_F(ChartStatements, FontNameChangesTheSelectedTextOrTheNextOnes) {
  Reset();
  TVFontObj font;
  ASSERT_TRUE(SaveVFontFile(font, dir_.file("OTHER.KvV"), 32, 32));
  ASSERT_EQ(Run("CHART('TEMPTEXT', 'Hello', 0, 0, 0, 0); CHART('NEWTEXT', 'p', 0, 0, 0, 1);\r"
                "CHART('NEWTEXT', 'v', 0, 0, 1, 0);"
                "CHART('SELECT', 'p', 0, 0, 0, 0); CHART('FONTNAME', 'Arial', 0, 0, 0, 0);\r"
                "CHART('SELECT', 'v', 0, 0, 0, 0); CHART('FONTNAME', 'OTHER.KvV', 0, 0, 0, 0);\r"
                "CHART('SELECT', 'a', 0, 0, 0, 0); CHART('FONTNAME', 'Arial', 0, 0, 0, 0);"),
            "ok");
  PlainTextOptions options;
  GetPlainTextOptions(*ChartEdit.mainSet->at(4).plainText, options);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(options.fontName + 1), options.fontName[0]), "Arial");
  EXPECT_EQ(FixedText(ChartEdit.mainSet->at(5).runText->block.fontFile), "OTHER.KvV");
  EXPECT_EQ(ChartEdit.mainSet->at(1).attr.kind, kKindPoly) << "a figure has no font";

  ASSERT_EQ(Run("CHART('SELECT', 'v', 0, 0, 0, 0); CHART('FONTNAME', 'NONE.KvV', 0, 0, 0, 0);\r"
                "CHART('CLEARSELECTION', '', 0, 0, 0, 0); CHART('FONTNAME', 'OTHER.KvV', 0, 0, 0, 0);\r"
                "CHART('NEWTEXT', 'w', 0, 0, 1, 0);"),
            "ok");
  EXPECT_EQ(FixedText(ChartEdit.mainSet->at(5).runText->block.fontFile), "OTHER.KvV");
  EXPECT_EQ(DefaultVFontFile, "OTHER.KvV");
  EXPECT_EQ(FixedText(ChartEdit.mainSet->at(6).runText->block.fontFile), "OTHER.KvV");
}

// A vector text's smoothing option smooths the slanted edges of its glyphs where it is
// drawn into a picture; without it every pixel is the text's colour or the background.
TEST_F(ChartStatements, AVectorTextsSmoothingOptionSmoothsItsEdges) {
  Reset();
  TVFontObj font;
  InitVFont(font);
  ClearVFontSlot(font, 0);
  NewVFontGlyph(font, 'A');
  CopyPoly(*font.outline['A'], *Figure({{{0, 0}, {300000, 0}, {150000, -400000}, {0, 0}}}));
  AddGNodeChild(font.fontGrid->x.root, 300000, 0, 1);
  RefitVFont(font);
  ASSERT_TRUE(SaveVFontFile(font, dir_.file(std::string(kDefaultVFontFile)), 32, 'A'));
  ASSERT_EQ(Run("CHART('TEMPTEXT', 'A', 0, 0, 0, 0); CHART('NEWTEXT', 'v', 0, 0, 1, 0);"
                "CHART('FONT', 'v', 200000, 255, 0, 0);"),
            "ok");
  const int32_t v = FindChartObjectByName("v");
  ASSERT_GT(v, 0);
  ASSERT_EQ(ChartEdit.mainSet->at(v).attr.kind, kKindRunText);
  std::map<int, int> mixed;
  for (const uint8_t smooth : {0, 1}) {
    ChartEdit.mainSet->at(v).runText->block.options.smooth = smooth;
    ASSERT_EQ(Run("CHART('EXPORTBMP', 'v', 120, 160, 16777215, 0);"), "ok");
    BMFast picture;
    LoadBMFastBmp(picture, dir_.file("SAMPLE.BMP"));
    for (int32_t y = 0; y < picture.height; ++y)
      for (int32_t x = 0; x < picture.width; ++x) {
        const int32_t c = PeekBMFastPixel(picture, x, y) & 0xFFFFFF;
        mixed[smooth] += c != 0xFFFFFF && c != 0x0000FF;
      }
  }
  EXPECT_EQ(mixed[0], 0);
  EXPECT_GT(mixed[1], 20);
}

// Size, colour and style of texts; a figure is left as it is.
TEST_F(ChartStatements, FontSizesColoursAndStylesTexts) {
  Reset();
  // The folder's default vector font: one square glyph at "A".
  TVFontObj font;
  InitVFont(font);
  ClearVFontSlot(font, 0);
  NewVFontGlyph(font, 'A');
  CopyPoly(*font.outline['A'], *Figure({Square(0, -400000, 300000, 0)}));
  AddGNodeChild(font.fontGrid->x.root, 300000, 0, 1);
  RefitVFont(font);
  ASSERT_TRUE(SaveVFontFile(font, dir_.file(std::string(kDefaultVFontFile)), 32, 'A'));
  ASSERT_EQ(Run("CHART('TEMPTEXT', 'AAA', 0, 0, 0, 0); CHART('NEWTEXT', 'p', 0, 0, 0, 1);\r"
                "CHART('NEWTEXT', 'v', 0, 0, 1, 0);"),
            "ok");
  const TPlainText& p = *ChartEdit.mainSet->at(4).plainText;
  const TRunTextObj& v = *ChartEdit.mainSet->at(5).runText;
  const int32_t plainWidth = p.world.width;
  ASSERT_GT(p.fontHeight, 0);
  const double plainFactor = 44.0 / p.fontHeight;
  ASSERT_EQ(Run("CHART('FONT', 'v', 50000, 65280, 0, 0);"), "ok");
  EXPECT_NEAR(v.bounds.height, 50000, 1000) << "the new height in chart units, to a pixel";
  ASSERT_EQ(Run("CHART('FONT', 'p', 44, 255, 1, 0); CHART('FONT', 'p', 0, -1, 3, 0);\r"
                "CHART('FONT', 'v', 0, 3, 15, 150);\r"
                "CHART('FONT', 'a', 500, 1, 1, 1);"),
            "ok");
  EXPECT_NEAR(p.world.width, plainWidth * plainFactor, 2);
  EXPECT_EQ(p.block.color, 255);
  EXPECT_EQ(p.block.bold, 1);
  EXPECT_EQ(p.block.italic, 1);
  EXPECT_EQ(v.block.options.italicAngle, 15);
  EXPECT_EQ(v.block.options.width, 150.0);
  EXPECT_EQ(v.block.options.glyphSpacing, 12) << "a4 = 3 chose the width";
  EXPECT_EQ(Bounds(1).width, 10);
}

// Regions: the objects inside one go (the region found by a part of its name, or by its
// place), and the selected object's region is written as a region file or an image map.
TEST_F(ChartStatements, RegionsAreDeletedAndExported) {
  Reset();
  ViewZoom = 1;
  ASSERT_EQ(Run("CHART('NEWRECT', 'zone', -5, -5, 50, 50); CHART('SELECT', 'a', 0, 0, 0, 0);\r"
                "CHART('ACTIVE', 'URL a.htm', 0, 0, 0, 0); CHART('SELECT', 'zone', 0, 0, 0, 0);\r"
                "CHART('EXPORTREGION', 'part.reg', 0, 0, 0, 0); CHART('EXPORTURL', 'map.txt', 2, 0, 0, 0);\r"
                "CHART('CLEARSELECTION', '', 0, 0, 0, 0);"),
            "ok");
  // Without a selected object there is no region: said, and nothing is written.
  const std::string noRegion = "error: no chart object selected/";
  EXPECT_EQ(Run("CHART('EXPORTREGION', 'none.reg', 0, 0, 0, 0);").rfind(noRegion, 0), 0u);
  EXPECT_EQ(Run("CHART('EXPORTURL', 'none.txt', 1, 0, 0, 0);").rfind(noRegion, 0), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("part.reg"))) << "no extension added";
  ASSERT_TRUE(std::filesystem::exists(dir_.file("map.txt")));
  EXPECT_NE(dir_.read("map.txt").find("a.htm"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none.reg")));
  EXPECT_FALSE(std::filesystem::exists(dir_.file("none.txt")));

  ASSERT_EQ(Run("CHART('DELETEINTERREGION', 'zon', 0, 1, 0, 0);"), "ok");
  EXPECT_EQ(Names(), "b,c,zone,") << "a lay inside; the region stays";
  ASSERT_EQ(Run("CHART('NEWRECT', 'd', 0, 0, 5, 5); CHART('DELETEALLREGION', '', 3, 0, 0, 0);\r"
                "CHART('DELETEALLREGION', '', 99, 0, 0, 0);"),
            "ok");
  EXPECT_EQ(Names(), "b,c,") << "the region goes too; a place that names nothing does nothing";
}

// A placeholder naming a chart file, inside the selected region, becomes that chart's
// objects; without a selected region nothing is imported, and that is said.
TEST_F(ChartStatements, ImportRegionOpensTheChartsItsPlaceholdersName) {
  Reset();
  ViewZoom = 1;
  ASSERT_EQ(Run("CHART('SAVECHART', 'inner', 0, 0, 0, 0); CHART('CLEARCHART', '', 0, 0, 0, 0);\r"
                "CHART('NEWRECT', 'region', -1000, -1000, 3000, 3000);\r"
                "CHART('NEWRECT', 'place', 0, 0, 500, 500); CHART('SELECT', 'place', 0, 0, 0, 0);\r"
                "CHART('ACTIVE', '#INNER.KvC', 0, 0, 0, 0); CHART('CLEARSELECTION', '', 0, 0, 0, 0);"),
            "ok");
  EXPECT_EQ(Run("CHART('IMPORTREGION', '', 0, 0, 0, 0);").rfind("error: no chart object selected/", 0), 0u);
  EXPECT_EQ(Names(), "region,place,");
  ASSERT_EQ(Run("CHART('SELECT', 'region', 0, 0, 0, 0); CHART('IMPORTREGION', '', 2, 0, 0, 0);"), "ok");
  EXPECT_EQ(Names(), "region,a,b,c,");
}

// A dimension at a node of a figure, from the shared measure settings; other objects,
// missing nodes and a position 0 make none, and a position past the set's limit is a
// range error.
TEST_F(ChartStatements, NewMeasureDimensionsANodeOfAFigure) {
  Reset();
  ASSERT_EQ(Run("CHART('SETMEASURE', 'K1234', 2, 0, 0, 0); CHART('NEWMEASURE', 'ten', 1, 1, 1, 3);\r"
                "CHART('NEWMEASURE', 'none', 1, 1, 99, 0); CHART('NEWMEASURE', 'none', 0, 1, 1, 0);\r"
                "CHART('NEWMEASURE', 'none', 8, 1, 1, 0);"),
            "ok");
  ObjSetType& set = *ChartEdit.mainSet;
  ASSERT_EQ(set.count, 3 + 5) << "lines, two arrowheads, plate and text";
  ASSERT_EQ(set.at(8).attr.kind, kKindRunText);
  EXPECT_EQ(set.at(8).runText->text, "ten");
  // K1 = 2: the dimension line lies half the segment's length away.
  const TContObj& side = set.at(1).poly->contour(1);
  const TContObj& extension = set.at(4).poly->contour(1);
  const double length = std::hypot(double(side.first->anchor.x) - side.start.x, double(side.first->anchor.y) - side.start.y);
  EXPECT_EQ(extension.start, side.start);
  EXPECT_NEAR(std::hypot(double(extension.first->anchor.x) - extension.start.x,
                         double(extension.first->anchor.y) - extension.start.y),
              length / 2, 1);
  ASSERT_EQ(Run("CHART('NEWLINE', 'z', 5, 5, 5, 5); CHART('NEWMEASURE', 'zero', 9, 1, 1, 0);"), "ok");
  EXPECT_EQ(set.count, 9) << "a segment of no length has no direction to measure";
  EXPECT_NE(Run("CHART('NEWMEASURE', 'far', 16001, 1, 1, 0);"), "ok");
}

// FONT with a6 = -1 turns a vector text into a figure of its outline under its name.
TEST_F(ChartStatements, FontMinusOneTurnsAVectorTextIntoAFigure) {
  Reset();
  TVFontObj font;
  InitVFont(font);
  ClearVFontSlot(font, 0);
  NewVFontGlyph(font, 'A');
  CopyPoly(*font.outline['A'], *Figure({Square(0, -400000, 300000, 0)}));
  AddGNodeChild(font.fontGrid->x.root, 300000, 0, 1);
  RefitVFont(font);
  ASSERT_TRUE(SaveVFontFile(font, dir_.file(std::string(kDefaultVFontFile)), 32, 'A'));
  ASSERT_EQ(Run("CHART('TEMPTEXT', 'AAA', 0, 0, 0, 0); CHART('NEWTEXT', 'v', 0, 0, 1, 0);\r"
                "CHART('FONT', 'v', 0, -1, 0, -1);"),
            "ok");
  const KvChartObject& o = ChartEdit.mainSet->at(4);
  ASSERT_EQ(o.attr.kind, kKindPoly);
  EXPECT_EQ(GetObjAttrName(o.attr), "v");
  ASSERT_NE(o.poly, nullptr);
  EXPECT_EQ(o.poly->count(), 3) << "one contour per glyph";
  EXPECT_EQ(o.runText, nullptr);
}

}  // namespace
}  // namespace kvtest

namespace kvtest {
namespace {

// A named object's area as a picture file of the size asked, odd widths too, on white
// for a negative background; ImageMagick reads the files back.
TEST_F(ChartStatements, ExportBmpAndJpgWriteTheObjectsAreaAsAPicture) {
  Reset();
  ASSERT_EQ(Run("CHART('NEWELLIPSE', 'e', 0, 300, 40, 40); CHART('COLORFILL', 'e', 255, 0, 0, 0);"
                "CHART('EXPORTBMP', 'e', 401, 321, -1, 0); CHART('EXPORTJPG', 'c', 61, 49, -1, 0);"),
            "ok");
  const std::string bmp = dir_.file("SAMPLE.BMP"), jpg = dir_.file("SAMPLE.JPG");
  EXPECT_EQ(testsupport::ToolOutput("identify -format '%m %w %h' " + bmp), "BMP3 401 321");
  EXPECT_EQ(testsupport::ToolOutput("identify -format '%m %w %h' " + jpg), "JPEG 61 49");
  const std::string px =
      testsupport::ToolOutput("convert " + bmp + " -format '%[pixel:p{0,0}] %[pixel:p{200,160}]' info:");
  EXPECT_EQ(px, "srgb(255,255,255) srgb(255,0,0)") << "white outside the ellipse, its red fill inside";
}

}  // namespace
}  // namespace kvtest
