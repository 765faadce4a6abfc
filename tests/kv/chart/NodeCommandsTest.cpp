// Edit marks, the split and join checks, join keeping and the contour commands of node
// editing, each command with its undo copy.
#include "kv/chart/editing/NodeCommands.h"

#include <gtest/gtest.h>

#include <functional>

#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/editing/EditMarks.h"
#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

int32_t AskedAnswer = 0;
int32_t AskedCount = 0;

bool AnswerWith(std::string_view, std::string_view, int32_t& value, int32_t, int32_t) {
  ++AskedCount;
  value = AskedAnswer;
  return true;
}

class NodeCommands : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    AskChartInteger = AnswerWith;
    AskedAnswer = 3;
    AskedCount = 0;
  }
  void TearDown() override {
    AskChartInteger = nullptr;
    ChartFixture::TearDown();
  }

  // The figure becomes the one selected, current object; contour c is current.
  void Edit(std::unique_ptr<TPolyObj> f, int32_t c = 1) {
    const int32_t n = Add(std::move(f));
    ChartEdit.currentObject = n;
    ChartEdit.currentFigure = Set().at(n).poly.get();
    ChartEdit.currentContourNumber = c;
    ChartEdit.currentContour = &ChartEdit.currentFigure->contour(c);
    ClearIArray(*ChartEdit.selection);
    PushIArray(*ChartEdit.selection, n);
    ChartEdit.workMode = 3;
    SetEditMarkColors(3);
  }
  void PickNodes(std::initializer_list<int32_t> nodes, int32_t c = 1) {
    for (int32_t k : nodes) PushI2Array(*ChartEdit.pickedNodes, c, k);
  }
  void SetCurrentNode(int32_t k) {
    ChartEdit.currentNodeNumber = k;
    ChartEdit.currentNode = GetContourNode(*ChartEdit.currentContour, k);
  }
  TContObj& Cont(int32_t c = 1) { return ChartEdit.currentFigure->contour(c); }
  TNodeObj& Node(int32_t k) { return *GetContourNode(Cont(), k); }

  // An open zigzag of n nodes along x, 100 apart, alternately 0 and 10 high.
  static std::vector<IPoint> Zigzag(int32_t n) {
    std::vector<IPoint> p;
    for (int32_t i = 0; i <= n; ++i) p.push_back({i * 100, i % 2 ? 10 : 0});
    return p;
  }
  // Marks are XOR drawings on the canvas, as the editor draws them.
  std::string CanvasBytes() {
    const BMFast& b = canvasBitmap;
    return std::string(reinterpret_cast<const char*>(b.pixels), size_t(b.dataSize));
  }
};

TEST_F(NodeCommands, DrawingTheMarksTwiceLeavesThePictureAsItWas) {
  SetPlotTargetMode(0);
  for (int32_t mode : {1, 2, 3, 4, 7, 9}) {
    ObjSetClear(Set());
    ClearAllPicks();
    Edit(Figure({Square(5, 5, 30, 20), {{2, 2}, {8, 25}, {35, 3}}}));
    PickNodes({0, 2});
    SetCurrentNode(2);
    ChartEdit.workMode = mode;
    SetEditMarkColors(mode);
    UpdateSelectionFrame();
    const std::string before = CanvasBytes();
    DrawEditMarks();
    if (mode != 7) {
      EXPECT_TRUE(CanvasBytes() != before) << "mode " << mode << " draws something";
    }
    DrawEditMarks();
    EXPECT_TRUE(CanvasBytes() == before) << "mode " << mode;
  }
}

TEST_F(NodeCommands, MarkColoursFollowTheWorkMode) {
  SetEditMarkColors(1);
  EXPECT_EQ(ChartEdit.markColor, SelectionHandleColor);
  EXPECT_EQ(ChartEdit.secondMarkColor, NodeEditColor);
  SetEditMarkColors(2);
  EXPECT_EQ(ChartEdit.markColor, DrawingColor);
  EXPECT_EQ(ChartEdit.secondMarkColor, WireframeColor);
  SetEditMarkColors(5);  // unchanged
  EXPECT_EQ(ChartEdit.markColor, DrawingColor);
}

TEST_F(NodeCommands, SplitAndJoinChecks) {
  // Contour 1 closed of 4 nodes, contour 2 open of 3.
  Edit(Figure({Square(0, 0, 10, 10), {{20, 0}, {30, 0}, {30, 10}, {20, 10}}}));
  struct Case {
    std::vector<I2Pair> picks;
    bool split, unsplit;
  } cases[] = {
      {{{1, 2}}, true, false},          // an inner node
      {{{1, 0}}, false, false},         // the start point alone
      {{{1, 4}}, false, false},         // the last node alone
      {{{1, 0}, {1, 4}}, true, false},  // both ends of the closed contour
      {{{1, 4}, {1, 0}}, true, false},
      {{{2, 0}, {2, 3}}, false, true},  // both ends of the open contour
      {{{2, 3}, {1, 0}}, false, true},  // the end of one, the start of another
      {{{2, 0}, {1, 4}}, false, true},
      {{{2, 0}, {1, 2}}, false, false},
      {{{3, 0}, {1, 4}}, false, false},  // no contour 3
  };
  for (const Case& c : cases) {
    ClearI2Array(*ChartEdit.pickedNodes);
    for (I2Pair p : c.picks) PushI2Array(*ChartEdit.pickedNodes, p.first, p.second);
    EXPECT_EQ(CanSplitContour(), c.split) << c.picks[0].first << "," << c.picks[0].second;
    EXPECT_EQ(CanUnsplitContours(), c.unsplit) << c.picks[0].first << "," << c.picks[0].second;
  }
}

TEST_F(NodeCommands, MovingAPickedNodeTakesItsHandlesAndKeepsASmoothJoin) {
  Edit(Figure({Zigzag(6)}));
  PickNodes({3});
  const IPoint a3 = Node(3).anchor, c2 = Node(3).c2, next = Node(4).c1;
  MovePickedNodes(5, 0);
  EXPECT_EQ(Node(3).anchor, (IPoint{a3.x + 5, a3.y}));
  EXPECT_EQ(Node(3).c2, (IPoint{c2.x + 5, c2.y}));
  EXPECT_EQ(Node(4).c1, (IPoint{next.x + 5, next.y}));

  // Node 3 smooth and curved, node 4 curved: node 4's first handle turns to stay opposite
  // node 3's second one, keeping its length.
  ObjSetClear(Set());
  ClearAllPicks();
  Edit(Figure({Zigzag(6)}));
  Node(3).flags = kNodeCurve | kNodeSmooth;
  Node(3).c2 = {250, 0};  // anchor (300, 10)
  Node(4).flags = kNodeCurve;
  Node(4).c1 = {350, 20};
  PickNodes({3});
  // Node 4's first handle moves with node 3 first, to (355, 20).
  const int32_t length = CalcPointDistance({355, 20}, {305, 10});
  MovePickedNodes(5, 0);
  const TNodeObj& x = Node(3);
  EXPECT_EQ(x.anchor, (IPoint{305, 10}));
  EXPECT_EQ(x.c2, (IPoint{255, 0}));
  const IPoint q = Node(4).c1;
  EXPECT_NEAR(CalcPointDistanceReal(q, x.anchor), length, 1.0);
  // Opposite: the handles and the anchor on one line, on both sides of it.
  EXPECT_NEAR(TriangleArea(x.anchor, x.c2, q), 0, length);
  EXPECT_LT((int64_t{q.x} - x.anchor.x) * (int64_t{x.c2.x} - x.anchor.x), 0);
}

TEST_F(NodeCommands, AClosedRunOfSmoothStraightNodesEndsAfterOneLap) {
  Edit(Figure({Square(0, 0, 100, 100)}));
  for (TNodeObj* n = Cont().first; n; n = n->next) n->flags = kNodeStraight | kNodeSmooth;
  PickNodes({2});
  MovePickedNodes(3, 3);
  EXPECT_EQ(Node(2).anchor, (IPoint{103, 103}));
}

TEST_F(NodeCommands, TheStartMovesToTheCurrentNodeOfAClosedContourOnly) {
  Edit(Figure({Square(0, 0, 100, 100)}));
  const std::string before = SetBytes();
  SetCurrentNode(4);  // the node count: nothing
  SetContourStartAtNode();
  EXPECT_TRUE(SetBytes() == before);
  SetCurrentNode(2);
  SetContourStartAtNode();
  EXPECT_EQ(Cont().start, (IPoint{100, 100}));
  EXPECT_EQ(Cont().last->anchor, (IPoint{100, 100}));
  EXPECT_EQ(Cont().count, 4);
  EXPECT_EQ(ChartEdit.undoFlag, 1) << "the new start is a step of its own, taken back by one Undo";
}

TEST_F(NodeCommands, EachCommandIsUndoneToTheBytesBeforeIt) {
  struct Case {
    const char* name;
    std::function<void()> run;
  } cases[] = {
      {"reverse", [] { ReverseCurrentContour(); }},
      {"smooth", [] { SmoothCurrentContour(false, false); }},
      {"smooth best start", [] { SmoothCurrentContour(true, false); }},
      {"smooth range",
       [] {
         for (int32_t k : {2, 5, 8}) PushI2Array(*ChartEdit.pickedNodes, 1, k);
         SmoothCurrentContour(false, true);
       }},
      {"fit",
       [] {
         for (int32_t k : {3, 4, 5}) PushI2Array(*ChartEdit.pickedNodes, 1, k);
         FitCurveToPickedNodes();
       }},
      {"round", [] { RoundCurrentContour(); }},
      {"drop collinear", [] { DropCurrentCollinearNodes(); }},
      {"flatten",
       [] {
         PushI2Array(*ChartEdit.pickedNodes, 1, 1);
         FlattenCurrentContour();
       }},
  };
  for (const Case& c : cases) {
    ObjSetClear(Set());
    ClearAllPicks();
    DropUndo();
    AskedAnswer = c.name == std::string("flatten") ? 20 : -20;
    // A zigzag with two collinear runs: every command finds something to change.
    std::vector<IPoint> p = Zigzag(10);
    p[4].y = 5;
    p[5] = {500, 10};
    p[6] = {600, 10};
    Edit(Figure({p}));
    // Node 1 curved: something for the flattening to do.
    GetContourNode(Cont(), 1)->c1 = {20, 30};
    GetContourNode(Cont(), 1)->flags = kNodeCurve;
    UpdateContourBounds(Cont());
    UpdatePolyBounds(*ChartEdit.currentFigure);
    const std::string before = SetBytes();
    c.run();
    EXPECT_TRUE(SetBytes() != before) << c.name << " changed nothing";
    EXPECT_EQ(Set().modified, 1) << c.name;
    RestoreUndo();
    EXPECT_TRUE(SetBytes() == before) << c.name;
  }
}

TEST_F(NodeCommands, TheSmoothingToleranceIsInPixelsOrInChartUnitsWhenNegative) {
  // Node 2 stands 3000 units off the chord from the start to node 4.
  auto run = [this](int32_t answer, double zoom) {
    ObjSetClear(Set());
    ClearAllPicks();
    DropUndo();
    Edit(Figure({{{0, 0}, {10000, 0}, {20000, 3000}, {30000, 0}, {40000, 0}}}));
    AskedAnswer = answer;
    ViewZoom = zoom;
    SmoothCurrentContour(false, false);
    ViewZoom = 1;
    return Cont().count;
  };
  EXPECT_EQ(run(-4, 1), 4) << "4 chart units keep node 2";
  EXPECT_EQ(run(4, 0.001), 1) << "4 pixels at zoom 0.001 are 4000 units";
  EXPECT_EQ(run(-4000, 1), 1);
  AskChartInteger = nullptr;  // cancelled
  EXPECT_EQ(run(4, 0.001), 4);
  EXPECT_EQ(ChartEdit.undoFlag, 0);
}

TEST_F(NodeCommands, AFittedCurveReplacesThePickedRun) {
  Edit(Figure({Zigzag(10)}));
  const IPoint a2 = Node(2).anchor, a6 = Node(6).anchor, a7 = Node(7).anchor;
  PickNodes({4, 3, 5});
  FitCurveToPickedNodes();
  ASSERT_EQ(Cont().count, 7);
  EXPECT_EQ(Node(2).anchor, a2);
  EXPECT_TRUE(IsCurveNode(Node(3)));
  EXPECT_EQ(Node(3).anchor, a6);
  EXPECT_EQ(Node(4).anchor, a7);
  EXPECT_EQ(ChartEdit.pickedNodes->count, 0);

  // A run from the start point: the curve starts there.
  ObjSetClear(Set());
  ClearAllPicks();
  Edit(Figure({Zigzag(10)}));
  const IPoint a3 = Node(3).anchor;
  PickNodes({0, 1, 2});
  FitCurveToPickedNodes();
  ASSERT_EQ(Cont().count, 8);
  EXPECT_EQ(Cont().start, (IPoint{0, 0}));
  EXPECT_EQ(Node(1).anchor, a3);
  EXPECT_TRUE(IsCurveNode(Node(1)));

  // The last node picked: the run ends one node earlier instead of past the end.
  ObjSetClear(Set());
  ClearAllPicks();
  Edit(Figure({Zigzag(5)}));
  PickNodes({4, 5});
  FitCurveToPickedNodes();
  EXPECT_EQ(Cont().count, 4);
  EXPECT_EQ(Cont().last->anchor, (IPoint{500, 10}));
}

TEST_F(NodeCommands, RoundingASquareKeepsItsCentroid) {
  Edit(Figure({Square(1000, 2000, 5000, 6000)}));
  RoundCurrentContour();
  const IRectObj& b = Cont().bounds;
  EXPECT_NEAR((b.x1 + b.x2) / 2.0, 3000, 1);
  EXPECT_NEAR((b.y1 + b.y2) / 2.0, 4000, 1);
  EXPECT_TRUE(Cont().closed);
  EXPECT_EQ(Cont().count, 4);
}

TEST_F(NodeCommands, FlatteningAsksFor20To100SegmentsFromThePlotStep) {
  int32_t asked = 0, low = 0, high = 0;
  AskChartInteger = [](std::string_view, std::string_view, int32_t& v, int32_t max, int32_t min) {
    AskedAnswer = v;
    AskedCount = max * 1000 + min;
    return false;
  };
  PlotContext.minCurveStep = 0.05;
  EXPECT_EQ(AskFlattenSegments(), 0) << "cancelled";
  asked = AskedAnswer;
  high = AskedCount / 1000;
  low = AskedCount % 1000;
  EXPECT_EQ(asked, 20);
  EXPECT_EQ(high, 100);
  EXPECT_EQ(low, 20);
}

}  // namespace
