// Typed placement in the chart editor, answered in the real question dialog offscreen:
// node positions, node offsets, the selection's place, size, rotation and skew, the
// user offset; cancel changes nothing and an undo gives the chart back byte for byte.
#include "kv/editors/chartedit/ChartPlacementCommands.h"

#include <gtest/gtest.h>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/editors/chartedit/ChartChannelCommands.h"
#include "tests/kv/editors/ui/QuestionFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Types answers into the chart editor's commands and checks what they do to a small chart. The
// tests select objects or pick nodes first, because the commands work on that state. Run then
// answers the question with the typed text, and asked_ keeps the start text, caption and prompt it
// offered. Results are read back as bounds, anchors or the whole chart's bytes, which are taken
// before a command and compared after an undo, a cancel or a refusal.
class TypedCommands : public QuestionTest {
 protected:
  // UserOffset is global and would outlive the test, so it is cleared here; the offset test counts
  // on being offered "0/0" first.
  void TearDown() override {
    UserOffset = {};
    QuestionTest::TearDown();
  }
};

TEST_F(TypedCommands, TheSelectionGoesWhereTheTypedNumbersSay) {
  const struct {
    const char* word;
    // Null accepts the offered text as it stands, so the centre rows leave the square where it
    // was.
    const char* typed;
    const char* start;  // the text offered
    // A trailing "c" leaves the original and adds the moved or resized copy, hence 2.
    int32_t count;
    const char* last;   // bounds of the last object
  } cases[] = {
      {"SETOBJECTXY", "15/38 c", "100/100", 2, "15,38 65,88"},
      {"SETOBJECTXY", "15,38", "100/100", 1, "15,38 65,88"},
      {"SETOBJECTXYREL", "10/-5", "0/0", 1, "110,95 160,145"},
      {"SETOBJECTCENTER", nullptr, "125/125", 1, "100,100 150,150"},
      {"SETOBJECTCENTERXY", nullptr, "125/125", 1, "100,100 150,150"},
      {"SETOBJECTCENTERXY", "0/0", "125/125", 1, "-25,-25 25,25"},
      {"SETOBJECTXYSIZE", "102", "51/51", 1, "100,100 200,200"},
      {"SETOBJECTXYSIZE", "/102 c", "51/51", 2, "100,100 200,200"},
      {"SETOBJECTXYSIZEREL", "2/3 m", "1/1", 1, "75,50 175,200"},
      {"SETOBJECTXYSIZEREL", "x/y", "1/1", 1, "100,100 150,150"},
  };
  // Size counts both edges, 150 - 100 + 1 = 51, so typing 102 doubles the square: its span of 50
  // becomes 100, from 100 to 200. One typed side scales the other too. "2/3 m" keeps the middle at
  // 125,125, so the half spans of 25 become 50 and 75, giving 75,50 175,200.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + (c.typed ? c.typed : "as offered"));
    // A fresh chart for each row makes the square object 1 and a copy object 2.
    EmptyChart();
    AddSquare(100, 100, 150, 150);
    Select({1});
    const std::string before = ChartBytes();
    Run(c.word, c.typed);
    EXPECT_EQ(asked_.start, c.start);
    ASSERT_EQ(Set().count, c.count);
    EXPECT_EQ(Box(c.count), c.last);
    if (c.count == 2) {
      EXPECT_EQ(Box(1), "100,100 150,150") << "the copied object stays";
      EXPECT_EQ(Selection(), "2");
    }
    // This also runs after rows that changed nothing, where it must not take away the square
    // itself.
    Undo();
    EXPECT_EQ(ChartBytes(), before);
  }
}

TEST_F(TypedCommands, TheQuestionsNameTheUnitAndCancelChangesNothing) {
  AddSquare(100, 100, 150, 150);
  Select({1});
  // Cleared after the square is added, so that the 0 expected at the end speaks for the cancelled
  // commands alone.
  Set().modified = 0;
  const std::string before = ChartBytes();
  // The false cancels the question, yet its caption and prompt can still be checked.
  Run("SETOBJECTXY", "1/1", false);
  EXPECT_EQ(asked_.caption, "Enter X/Y coordinates in " + LengthLabels[0]);
  EXPECT_EQ(asked_.prompt, "Example \"15/38 c\" (the \"c\" after it means copy)");
  Run("SETOBJECTANGLE", "90", false);
  EXPECT_EQ(asked_.caption, "Turn in degrees");
  Run("SETOBJECTXYSIZE", "1/1", false);
  EXPECT_EQ(asked_.caption, "Enter the DX/DY size in " + LengthLabels[0]);
  EXPECT_EQ(ChartBytes(), before);
  EXPECT_EQ(Set().modified, 0);
  EXPECT_FALSE(ChartEdit.undoFlag);
}

TEST_F(TypedCommands, RotationTurnsAboutTheTypedCentreOrTheFrameMiddle) {
  AddSquare(100, 100, 150, 150);
  Select({1});
  Run("SETOBJECTANGLE", "90 c X100 Y100");
  ASSERT_EQ(Set().count, 2);
  EXPECT_EQ(Box(1), "100,100 150,150");
  const IRectObj b = Bounds(2);
  EXPECT_EQ(b.x2 - b.x1, 50);
  // The typed centre is the square's own corner, so the turned copy still touches 100,100. Either
  // direction of turning passes; the next check rules out a copy that never turned.
  EXPECT_TRUE((b.x1 == 100 || b.x2 == 100) && (b.y1 == 100 || b.y2 == 100)) << Box(2);
  EXPECT_NE(Box(2), "100,100 150,150");

  // The original is selected again so that, with no centre typed, the turn is about its middle,
  // (100 + 150) / 2 = 125.
  Select({1});
  Run("SETOBJECTANGLE", "30.5 c");
  ASSERT_EQ(Set().count, 3);
  const IRectObj t = Bounds(3);
  EXPECT_NEAR((t.x1 + t.x2) / 2.0, 125, 1);
  EXPECT_NEAR((t.y1 + t.y2) / 2.0, 125, 1);
  // A side of 50 turned by 30.5 degrees spans about 50 * (0.86 + 0.51) = 68.
  EXPECT_GT(t.x2 - t.x1, 60) << "turned, so wider";

  Select({1});
  const std::string before = ChartBytes();
  Run("SETOBJECTSKEW", "20 x5");
  EXPECT_EQ(Set().count, 3) << "an option that is no number ends the options";
  EXPECT_NE(ChartBytes(), before);
  Undo();
  EXPECT_EQ(ChartBytes(), before);
  Run("SETOBJECTANGLE", "many");
  EXPECT_EQ(ChartBytes(), before) << "no angle";
}

TEST_F(TypedCommands, NodePositionsAndOffsets) {
  auto f = Figure({{{0, 0}, {100, 0}, {150, 50}, {100, 100}, {0, 100}, {0, 0}}});
  ObjSetAddPoly(Set(), f);
  const struct {
    const char* word;
    int32_t node;
    // Each pair is a contour and a node counted from 0. Nodes 0 and 5 share a place: with both
    // picked, current node 0 moves alone and opens the outline, while current node 5 takes the
    // first along.
    std::vector<std::pair<int32_t, int32_t>> picks;
    const char* typed;
    const char* start;
    const char* anchors;
  } cases[] = {
      {"SETNODEXY", 2, {{1, 2}}, "160/60", "150/50", "0,0 100,0 160,60 100,100 0,100 0,0!"},
      {"SETNODEXY", 2, {{1, 2}}, "160", "150/50", "0,0 100,0 160,50 100,100 0,100 0,0!"},
      {"SETNODEXY", 0, {{1, 0}, {1, 5}}, "10/20", "0/0", "10,20 100,0 150,50 100,100 0,100 0,0"},
      {"SETNODEXY", 5, {{1, 0}, {1, 5}}, "10/20", "0/0", "10,20 100,0 150,50 100,100 0,100 10,20!"},
      {"SETNODEXYREL", 2, {{1, 2}}, "5,-5", "0/0", "0,0 100,0 155,45 100,100 0,100 0,0!"},
      {"SETNODEXYREL", 2, {{1, 2}, {1, 3}}, "5/5", "0/0", "0,0 100,0 155,55 105,105 0,100 0,0!"},
      {"SETNODEXY", 2, {{1, 2}, {1, 3}}, "5/5", "", "0,0 100,0 150,50 100,100 0,100 0,0!"},
      {"SETNODEOFFSET", 2, {{1, 2}, {1, 3}}, "100/90", "0/0", "0,0 100,0 150,150 100,200 0,100 0,0!"},
      {"SETNODEXY", 2, {{1, 2}}, "x/1", "150/50", "0,0 100,0 150,50 100,100 0,100 0,0!"},
  };
  // "160" alone keeps the node's y of 50. SETNODEOFFSET reads a length and an angle: "100/90" adds
  // 100 to y, so 150,50 becomes 150,150.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.typed);
    EditNodes(1, 1, c.node, c.picks);
    const std::string before = ChartBytes();
    // An empty start marks the row with two separate nodes picked, where one position cannot serve
    // both: the command asks nothing and moves nothing.
    if (*c.start) {
      Run(c.word, c.typed);
      EXPECT_EQ(asked_.start, c.start);
    } else {
      ExecChartEditorCommand(c.word);  // nothing to ask
    }
    EXPECT_EQ(Anchors(1), c.anchors);
    // Undone only after a change, so each row starts from the same figure.
    if (ChartBytes() != before) {
      Undo();
      EXPECT_EQ(ChartBytes(), before);
    }
  }
  EXPECT_EQ(GetContourNode(Set().at(1).poly->contour(1), 1)->c1, (IPoint{0, 0}));
}

TEST_F(TypedCommands, TheUserOffsetKeepsItsNumbersAndCopyFlag) {
  Run("SETVEUSEROFFSETXY", "1500/3800 c");
  EXPECT_EQ(asked_.start, "0/0");
  EXPECT_EQ(asked_.caption, "XY offset " + LengthLabels[0]);
  EXPECT_EQ(UserOffset.dx, 1500);
  EXPECT_EQ(UserOffset.dy, 3800);
  EXPECT_TRUE(UserOffset.copy);
  Run("SETVEUSEROFFSETXY", "none");
  // The offered text is rebuilt from the stored numbers and the copy flag.
  EXPECT_EQ(asked_.start, "1500/3800 c");
  EXPECT_EQ(UserOffset.dx, 1500) << "no number: nothing changes";
  ResetErrorState();
  // An accepted text replaces the whole offset: the missing x becomes 0 instead of staying 1500,
  // and without "c" the copy flag goes off.
  Run("SETVEUSEROFFSETXY", "/7");
  EXPECT_EQ(UserOffset.dx, 0);
  EXPECT_EQ(UserOffset.dy, 7);
  EXPECT_FALSE(UserOffset.copy);
}

TEST_F(TypedCommands, ChannelWidthsAreTypedInTheIntegerQuestion) {
  const int32_t p = AddChannel({{"", "N2", 100, 0, 10}, {"N2", "N3", 200, 0, 10}, {"N3", "N4", 300, 0, 10}});
  EditNodes(p, 0, 0, {{1, 3}, {1, -1}});
  const std::string before = ChartBytes();
  // One answer sets both picks, N3 and the root, and a single undo takes both back.
  Run("EDITCHANNODE", "44");
  EXPECT_EQ(asked_.start, "10");
  EXPECT_EQ(Tree(p), "N2(100,0)10[N3(200,0)44[N4(300,0)10]]");
  EXPECT_EQ(Set().at(p).chanel->rootWidth, 44) << "the root's pick";
  EXPECT_EQ(Set().modified, 1);
  Undo();
  EXPECT_EQ(ChartBytes(), before);
}

// A text that holds no number where a coordinate, a size, an angle or a count goes is
// refused with a word: the chart, its modified flag and the undo copy stay as they were
// (a text with numbers keeps its reading: a left-out coordinate is 0, see above).
TEST_F(TypedCommands, TextsWithoutTheirNumbersAreRefusedWithAWordAndChangeNothing) {
  const struct {
    const char* word;
    const char* typed;
    bool nodes;  // asked in node editing
  } cases[] = {
      {"SETOBJECTXY", "abc/xyz", false},       {"SETOBJECTXY", "15/xyz", false},
      {"SETOBJECTXY", "abc c", false},         {"SETOBJECTCENTERXY", "centre", false},
      {"SETOBJECTCENTER", "", false},          {"SETOBJECTXYREL", "left/up", false},
      {"SETOBJECTXYSIZE", "wide/5", false},    {"SETOBJECTXYSIZEREL", "x/y", false},
      {"SETOBJECTANGLE", "many c", false},     {"SETOBJECTSKEW", "steep", false},
      {"SETNODEXY", "x/1", true},              {"SETNODEXYREL", "3/y", true},
      {"SETNODEOFFSET", "far/away", true},     {"INSERTNODESTONUM", "many", true},
  };
  auto f = Figure({{{0, 0}, {100, 0}, {150, 50}, {100, 100}, {0, 100}, {0, 0}}});
  ObjSetAddPoly(Set(), f);
  // One bad part refuses the whole text: "15/xyz" does not move x to 15.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " \"" + c.typed + "\"");
    if (c.nodes)
      EditNodes(1, 1, 2, {{1, 2}});
    else
      Select({1});
    // Undo copy, modified flag and errors are cleared for each row, so the checks below see only
    // this command's effect.
    DropUndo();
    Set().modified = 0;
    ResetErrorState();
    const std::string before = ChartBytes();
    Run(c.word, c.typed);
    EXPECT_EQ(ChartBytes(), before);
    EXPECT_EQ(Set().count, 1) << "no copy";
    EXPECT_EQ(Set().modified, 0);
    EXPECT_FALSE(ChartEdit.undoFlag);
    EXPECT_EQ(Errors(), "\"" + std::string(c.typed) + "\" is not a number this command can use: nothing was changed\n");
  }
  // A valid offset is stored first, so the refusal has numbers to preserve.
  Run("SETVEUSEROFFSETXY", "1500/3800 c");
  ResetErrorState();
  Run("SETVEUSEROFFSETXY", "none");
  EXPECT_EQ(UserOffset.dx, 1500);
  EXPECT_EQ(UserOffset.dy, 3800);
  EXPECT_EQ(Errors(), "\"none\" is not a number this command can use: nothing was changed\n");
}

}  // namespace
}  // namespace kvtest
