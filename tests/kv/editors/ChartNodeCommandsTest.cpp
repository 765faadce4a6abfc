// The node-edit commands of the chart editor on figures, run by their words and buttons
// in work mode 3: node kinds, contour direction, splitting and joining contours,
// deleting, inserting, copying and pasting nodes; each undo gives the chart back byte
// for byte.
#include "kv/editors/chartedit/ChartNodeCommands.h"

#include <gtest/gtest.h>

#include <functional>

#include "kv/chart/contours/PolyObj.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/ScreenMetrics.h"
#include "tests/kv/editors/NodeEditFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Drives the node commands by word, button and key on small figures and compares the outcome as
// text. A test usually adds a figure, calls EditNodes to set the current contour, the current node
// and the picked nodes, runs a command, then reads contours back with Anchors or the whole chart
// with ChartBytes. The tests work on the global ChartEdit, its main set and the node clipboards.
// Figures and contours are numbered from 1; node number 0 is a contour's start. A trailing ! in an
// expected text marks a closed contour, whose last node lies on its start.
const std::vector<IPoint> kPentagon = {{0, 0}, {100, 0}, {150, 50}, {100, 100}, {0, 100}, {0, 0}};

class NodeCommands : public NodeEditTest {
 protected:
  // The node clipboards are not part of the chart, so a copy left in them would be carried into
  // the next test.
  void TearDown() override {
    FreeNodeClipboards();
    NodeEditTest::TearDown();
  }
  // Figures are appended and numbered from 1, so the count after the add is the new figure's
  // number. The check is an EXPECT because a gtest ASSERT cannot be used in a function that
  // returns a value.
  static int32_t AddFigure(const std::vector<std::vector<IPoint>>& contours) {
    auto f = Figure(contours);
    EXPECT_TRUE(ObjSetAddPoly(Set(), f));
    return Set().count;
  }
  static TNodeObj& NodeOf(int32_t p, int32_t c, int32_t n) { return *GetContourNode(Set().at(p).poly->contour(c), n); }
};

TEST_F(NodeCommands, ConversionsSetTheKindAndItsControlPoints) {
  const int32_t p = AddFigure({Square(0, 0, 100, 100)});
  EditNodes(p, 1, 1, {{1, 1}});
  ExecChartEditorCommand("CONVERTTOCURVE");
  // The reference is held across the later conversions, which works only while they change the
  // node in place and do not replace it.
  TNodeObj& n = NodeOf(p, 1, 1);
  EXPECT_EQ(n.flags, kNodeCurve);
  // The segment runs from (0, 0) to (100, 0), so the control points are expected at three and six
  // tenths of it.
  EXPECT_EQ(n.c1, (IPoint{30, 0}));
  EXPECT_EQ(n.c2, (IPoint{60, 0}));

  const std::string before = ChartBytes();
  ExecChartEditorCommand("CONVERTTOSYMMET");
  EXPECT_EQ(ChartBytes(), before) << "the node after it is straight";

  // The control point is taken off the straight line first. Smooth is then accepted although the
  // next node is straight, and its flag is added to the curve flag, not put in its place.
  n.c2 = {70, -20};
  ExecChartEditorCommand("CONVERTTOSMOOTH");
  EXPECT_EQ(n.flags, kNodeCurve | kNodeSmooth);

  ExecChartEditorCommand("CONVERTTOLINE");
  EXPECT_EQ(n.flags, kNodeStraight);
  EXPECT_EQ(n.c1, (IPoint{0, 0}));
  EXPECT_EQ(n.c2, n.anchor);

  EditNodes(p, 1, 0, {{1, 0}});
  const std::string straight = ChartBytes();
  ExecChartEditorCommand("CONVERTTOCURVE");
  EXPECT_EQ(ChartBytes(), straight) << "the start point has no kind";
}

TEST_F(NodeCommands, DirectionCommandsReverseTheChosenContours) {
  // With y growing downwards this order gives a positive shoelace sum, here an area of +10000, and
  // the reversed list gives -10000.
  const std::vector<IPoint> clockwise = Square(0, 0, 100, 100);
  const std::vector<IPoint> anticlockwise(clockwise.rbegin(), clockwise.rend());
  const int32_t a = AddFigure({clockwise});
  const int32_t b = AddFigure({anticlockwise, clockwise});
  const std::string cw = "0,0 100,0 100,100 0,100 0,0!", acw = "0,0 0,100 100,100 100,0 0,0!";
  Select({a, b});
  ExecChartEditorCommand("ALLRIGHTDIRECTION");
  EXPECT_EQ(Anchors(a), cw);
  EXPECT_EQ(Anchors(b, 1), cw) << "negative area";
  EXPECT_EQ(Anchors(b, 2), cw);
  EXPECT_EQ(Set().modified, 1);
  // Unlike the command before it, this one looks at no area: contours that already run clockwise
  // are turned as well.
  ExecChartEditorCommand("REVERSEALL");
  EXPECT_EQ(Anchors(a), acw);
  EXPECT_EQ(Anchors(b, 2), acw);

  // Contour 2 is anticlockwise at this point, so it would be turned too if the command still went
  // through the whole figure.
  EditNodes(b, 1, 0, {});
  ExecChartEditorCommand("ALLRIGHTDIRECTION");
  EXPECT_EQ(Anchors(b, 1), cw) << "one object: its current contour, whatever its direction";
  EXPECT_EQ(Anchors(b, 2), acw);
}

TEST_F(NodeCommands, SplittingAClosedContourAtANodeOpensItThere) {
  const int32_t p = AddFigure({kPentagon});
  EditNodes(p, 1, 2, {{1, 2}});
  EditorButtonClick(SBSplitCont, false);
  ASSERT_EQ(Set().at(p).poly->count(), 1);
  // The new end is set aside so that it does not lie on the new start. The expected shift uses the
  // same screen scaling as the editor; where ScaleSize(4) is 4 it is 6, and the end lies at
  // 156,50.
  const int32_t shift = RoundClampInt32(1.5 * ScaleSize(4));
  EXPECT_EQ(Anchors(p), "150,50 100,100 0,100 0,0 100,0 " + std::to_string(150 + shift) + ",50");
  // Picks are contour and node numbers, and the split renumbers the nodes: old node 2 is now the
  // start, number 0.
  EXPECT_EQ(PickCount(), 0);

  // Here too the end is shifted and the start stays on the split point: the first part ends beside
  // (50, 0), the second begins exactly there.
  const int32_t q = AddFigure({{{0, 0}, {50, 0}, {100, 0}}});
  EditNodes(q, 1, 1, {{1, 1}});
  EditorButtonClick(SBSplitCont, false);
  ASSERT_EQ(Set().at(q).poly->count(), 2) << "an open contour becomes two";
  EXPECT_EQ(Anchors(q, 1), "0,0 " + std::to_string(50 + shift) + ",0");
  EXPECT_EQ(Anchors(q, 2), "50,0 100,0");
}

TEST_F(NodeCommands, UnsplitJoinsPickedEnds) {
  const int32_t p = AddFigure({{{0, 0}, {50, 0}}, {{60, 0}, {100, 0}}});
  // The picks are the start of contour 2 and the end of contour 1. The joined node keeps the
  // start's place, (60, 0), and (50, 0) goes. The next join keeps the start's place as well,
  // although the start is picked second there, so the order of picks does not decide it.
  EditNodes(p, 1, 0, {{2, 0}, {1, 1}});
  EditorButtonClick(SBUnsplit, false);
  ASSERT_EQ(Set().at(p).poly->count(), 1);
  EXPECT_EQ(Anchors(p), "0,0 60,0 100,0");

  EditNodes(p, 1, 0, {{1, 2}, {1, 0}});
  EditorButtonClick(SBUnsplit, false);
  EXPECT_EQ(Anchors(p), "0,0 60,0 0,0!") << "an open contour's end onto its start";

  EditNodes(p, 1, 0, {{1, 1}, {1, 0}});
  const std::string before = ChartBytes();
  EditorButtonClick(SBUnsplit, false);
  EXPECT_EQ(ChartBytes(), before) << "not two ends";
}

TEST_F(NodeCommands, DeletingNodes) {
  // In each case contour 1 is edited, node is the current node, and a pick is a pair of contour
  // and node number. In the closing pair case nodes 5 and 0 are the same point, so removing both
  // moves the start to (100, 0), and the contour must close there again.
  const struct {
    const char* name;
    std::vector<std::vector<IPoint>> figure;
    int32_t node;
    std::vector<std::pair<int32_t, int32_t>> picks;
    int32_t objectsLeft;
    const char* anchors;  // of the first contour left
  } cases[] = {
      {"inner node", {kPentagon}, 2, {{1, 2}}, 1, "0,0 100,0 100,100 0,100 0,0!"},
      {"the closing pair stays closed", {kPentagon}, 5, {{1, 5}, {1, 0}}, 1, "100,0 150,50 100,100 0,100 100,0!"},
      {"the only node of the only contour", {{{0, 0}, {50, 0}}}, 1, {{1, 1}}, 0, ""},
      {"a contour of its last node goes, the figure stays",
       {{{0, 0}, {50, 0}}, Square(0, 0, 10, 10)}, 1, {{1, 1}}, 1, "0,0 10,0 10,10 0,10 0,0!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyChart();
    const int32_t p = AddFigure(c.figure);
    EditNodes(p, 1, c.node, c.picks);
    const std::string before = ChartBytes();
    EditorButtonClick(SBDelNode, false);
    ASSERT_EQ(Set().count, c.objectsLeft);
    // With no object left there is no figure 1 to read.
    if (c.objectsLeft) {
      EXPECT_EQ(Anchors(1), c.anchors);
    }
    EXPECT_EQ(Set().modified, 1);
    Undo();
    EXPECT_EQ(ChartBytes(), before);
  }
}

TEST_F(NodeCommands, DeleteInNodeModeDeletesThePickedNodesNotTheObject) {
  const int32_t p = AddFigure({kPentagon});
  // The two picks are neighbours, which shows up any deletion by stale numbers: removing 2 first
  // and then whatever is numbered 3 would take (0, 100) and leave (100, 100).
  EditNodes(p, 1, 2, {{1, 2}, {1, 3}});
  EXPECT_TRUE(EditorKeyDown(46, 0));
  ASSERT_EQ(Set().count, 1);
  EXPECT_EQ(Anchors(p), "0,0 100,0 0,100 0,0!");
}

TEST_F(NodeCommands, InsertingPutsANodeInTheMiddleOfTheCurrentSegment) {
  const int32_t p = AddFigure({Square(0, 0, 100, 100)});
  // A node's segment is the one that ends at it, so node 1 stands for (0, 0) to (100, 0). The new
  // node takes number 1, and the old node 1 becomes 2.
  EditNodes(p, 1, 1, {{1, 1}});
  ExecChartEditorCommand("INSERTCHANNODE");
  EXPECT_EQ(Anchors(p), "0,0 50,0 100,0 100,100 0,100 0,0!");
  EXPECT_EQ(ChartEdit.currentNode, GetContourNode(Set().at(p).poly->contour(1), 1));
  ASSERT_EQ(PickCount(), 1);
  EXPECT_EQ(Pick(1), (I2Pair{1, 1}));

  EditNodes(p, 1, 5, {{1, 5}, {1, 0}});
  ExecChartEditorCommand("INSERTCHANNODE");
  EXPECT_EQ(Anchors(p), "0,0 50,0 100,0 100,100 0,100 0,50 0,0!") << "the closing pair is its last node";

  EditNodes(p, 1, 4, {{1, 4}});
  int32_t x = 0, y = 0;
  // The insertion takes screen pixels, so the world point is mapped first. At x = 30 it differs
  // from the segment's middle, 50, which tells this insertion from the one by command.
  MapWorldToScreenXY(30, 100, x, y);
  InsertNodeAtPoint(x, y);
  EXPECT_EQ(Anchors(p), "0,0 50,0 100,0 100,100 30,100 0,100 0,50 0,0!") << "the Insert key at the mouse";
}

TEST_F(NodeCommands, CopiedNodesPasteAsANewFigure) {
  const int32_t p = AddFigure({Square(0, 0, 100, 100)});
  EditNodes(p, 1, 1, {{1, 1}, {1, 2}, {1, 3}});
  EditorButtonClick(SBCopyNodes, false);
  ASSERT_NE(NodeClipboardFigure, nullptr);
  EXPECT_EQ(Set().count, 1);
  ExecChartEditorCommand("PASTECHANNODE");
  ExecChartEditorCommand("PASTECHANNODE");
  ASSERT_EQ(Set().count, 3) << "the clipboard stays";
  EXPECT_EQ(Anchors(3), "100,0 100,100 0,100");
  EXPECT_EQ(Selection(), "3");
  EXPECT_EQ(ChartEdit.currentFigure, Set().at(3).poly.get());
  EXPECT_EQ(ChartEdit.currentContourNumber, 1);

  // The paste made its own figure current, so the first figure has to be chosen again before its
  // nodes can be copied.
  EditNodes(p, 1, 3, {{1, 3}, {1, 4}, {1, 0}});
  ExecChartEditorCommand("COPYCHANNODE");
  ExecChartEditorCommand("PASTECHANNODE");
  EXPECT_EQ(Anchors(4), "0,100 0,0 0,100!") << "a start point picked later closes on the copy's start";
}

TEST_F(NodeCommands, ApartMakesOneFigureOfEachContour) {
  // A figure in front of the divided one shows that its number and name are left alone.
  AddSquare(500, 500, 510, 510, "other");
  const int32_t p = AddFigure({Square(0, 0, 10, 10), Square(20, 0, 30, 10)});
  EditNodes(p, 1, 0, {});
  const std::string before = ChartBytes();
  EditorButtonClick(SBApart, false);
  ASSERT_EQ(Set().count, 3);
  EXPECT_EQ(Name(1), "other");
  EXPECT_EQ(Anchors(2), "0,0 10,0 10,10 0,10 0,0!");
  EXPECT_EQ(Anchors(3), "20,0 30,0 30,10 20,10 20,0!");
  Undo();
  EXPECT_EQ(ChartBytes(), before);
}

TEST_F(NodeCommands, SelectAllPicksEveryNodeOfTheCurrentContour) {
  const int32_t p = AddFigure({Square(0, 0, 10, 10), Square(20, 0, 30, 10)});
  EditNodes(p, 2, 0, {});
  EditorButtonClick(SBSelectAN, false);
  // A square has its start and four nodes, and the last node is picked along with the start
  // although both lie on one point.
  ASSERT_EQ(PickCount(), 5);
  EXPECT_EQ(Pick(1), (I2Pair{2, 0}));
  EXPECT_EQ(Pick(5), (I2Pair{2, 4}));
}

// Every command that takes the undo copy gives the written chart back exactly.
TEST_F(NodeCommands, UndoAfterEachCommandGivesTheChartBackByteForByte) {
  // The word only labels the case in a failure; run carries out the command, and the paste case
  // needs its copy first to fill the clipboard.
  const struct {
    const char* word;
    int32_t node;
    std::vector<std::pair<int32_t, int32_t>> picks;
    std::function<void()> run;
  } cases[] = {
      {"CONT_CHANGEDIR", 0, {}, [] { ExecChartEditorCommand("CONT_CHANGEDIR"); }},
      {"split", 3, {{1, 3}}, [] { EditorButtonClick(SBSplitCont, false); }},
      {"delete key", 2, {{1, 2}}, [] { EditorKeyDown(46, 0); }},
      {"insert", 3, {{1, 3}}, [] { ExecChartEditorCommand("INSERTCHANNODE"); }},
      {"paste", 3, {{1, 3}, {1, 4}}, [] {
         ExecChartEditorCommand("COPYCHANNODE");
         ExecChartEditorCommand("PASTECHANNODE");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EmptyChart();
    AddFigure({kPentagon});
    EditNodes(1, 1, c.node, c.picks);
    const std::string before = ChartBytes();
    c.run();
    // Without this check a command that did nothing would pass, as the chart would equal the
    // earlier bytes anyway.
    EXPECT_NE(ChartBytes(), before);
    Undo();
    EXPECT_EQ(ChartBytes(), before);
  }
}

}  // namespace
}  // namespace kvtest
