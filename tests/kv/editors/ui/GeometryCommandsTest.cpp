// The chart editor's geometry commands, run by their words with their questions
// answered in the real dialogs offscreen: envelope and diameter, lengths, straightening,
// joining, channels and outlines from contours, hatching, fitting along a path, adding
// nodes, flattening and sharp turns; each undo gives the chart back byte for byte.
#include "kv/editors/chartedit/ChartGeometryCommands.h"

#include <gtest/gtest.h>

#include <functional>

#include "kv/chart/contours/PolyObj.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartPlacementCommands.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "tests/kv/editors/ui/QuestionFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Base for the command tests. A test puts figures in the chart, picks objects or nodes, and runs a
// command word, through Run when a typed answer is needed and through ExecChartEditorCommand
// otherwise, then reads the chart set back. Text bound for the expression window and the message
// window is collected in shown_ and messages_, so a test can count and compare it.
class GeometryCommands : public QuestionTest {
 protected:
  void SetUp() override {
    QuestionTest::SetUp();
    // Set after the base set-up, so that these collectors replace any handlers it installed.
    EditorWindow.showExpression = [this](std::string_view t) { shown_.emplace_back(t); };
    EditorWindow.message = [this](std::string_view t) { messages_.emplace_back(t); };
  }
  // Appends one figure with a contour for each point list and returns its object number. Numbers
  // start at 1 and a new object goes last, so the number equals the count just after adding. It
  // stays valid only until a command inserts or removes objects below it.
  static int32_t AddFigure(const std::vector<std::vector<IPoint>>& contours, const std::string& name = "") {
    auto f = Figure(contours);
    EXPECT_TRUE(ObjSetAddPoly(Set(), f));
    if (!name.empty()) SetObjAttrName(Set().at(Set().count).attr, name);
    return Set().count;
  }
  static StyledLineRec LineOf(int32_t p) {
    StyledLineRec r;
    GetChartObjectStyledLine(Set().at(p), r);
    return r;
  }
  std::vector<std::string> shown_, messages_;
};

TEST_F(GeometryCommands, TheConvexEnvelopeGoesBelowTheSelection) {
  AddSquare(0, 0, 10, 10, "a");
  AddSquare(100, 0, 110, 10, "b");
  AddSquare(50, 80, 60, 90, "c");
  // Picked in descending order, so the envelope's place must come from the lowest number, 2, and
  // not from the first pick. The envelope takes number 2 and "b" moves up to 3.
  Select({3, 2});
  const std::string before = ChartBytes();
  Run("CREATECONVEXENV", "0");
  EXPECT_EQ(asked_.caption, "Convex Envelope");
  ASSERT_EQ(Set().count, 4);
  EXPECT_EQ(Name(1), "a");
  EXPECT_EQ(Name(3), "b") << "the envelope sits below the lowest selected object";
  // The box spans "b" (100..110, 0..10) and "c" (50..60, 80..90); "a" is not selected and does not
  // widen it.
  EXPECT_EQ(Box(2), "50,0 110,90");
  EXPECT_EQ(Set().at(2).poly->contour(1).closed, 1);
  EXPECT_EQ(LineOf(2).color, 0xFFFFFF);
  EXPECT_EQ(LineOf(2).dash, -1);
  Undo();
  EXPECT_EQ(ChartBytes(), before);
  Select({3, 2});
  Run("CREATECONVEXENV", "5", false);
  EXPECT_EQ(ChartBytes(), before) << "cancelled";
}

TEST_F(GeometryCommands, TheDiameterJoinsTheTwoFarthestPoints) {
  AddSquare(0, 0, 10, 10);
  AddSquare(100, 50, 110, 60);
  Select({1, 2});
  ExecChartEditorCommand("CREATEDIAMETER");
  ASSERT_EQ(Set().count, 3);
  // Of all corner pairs, 0,0 and 110,60 lie farthest apart: 110 across and 60 down, about 125.
  EXPECT_EQ(Anchors(3), "0,0 110,60");
  int32_t width = 0, colour = 0;
  GetChartObjectPixelLine(Set().at(3), width, colour);
  EXPECT_EQ(width, 1);
  EXPECT_EQ(colour, 0xFFFFFF);
  EXPECT_EQ(Set().modified, 1);
}

TEST_F(GeometryCommands, LengthsGoToTheExpressionWindow) {
  const int32_t p = AddFigure({Square(0, 0, 100, 100)});
  // Arguments are the figure, the contour, the current node and the picks as contour and node
  // pairs. Node 0 is the start and node 4 closes the square.
  EditNodes(p, 1, 4, {{1, 0}, {1, 4}});
  ExecChartEditorCommand("CONT_GETLENGTH1");
  EditNodes(p, 1, 2, {{1, 2}});
  ExecChartEditorCommand("CONT_GETLENGTH1");
  EditNodes(p, 1, 3, {{1, 3}, {1, 1}});
  ExecChartEditorCommand("CONT_GETLENGTH2");
  ExecChartEditorCommand("CONT_GETLENGTH1");  // two picks, not the closing pair
  // Four commands leave three entries. 400 is the whole perimeter between nodes 0 and 4, the first
  // 200 is the two sides from the start to node 2, and the second is the two sides between nodes 1
  // and 3. The last command adds nothing.
  EXPECT_EQ(shown_, (std::vector<std::string>{"400", "200", "200"}));
}

TEST_F(GeometryCommands, StraighteningPutsTheRunOnOneLine) {
  const int32_t p = AddFigure({{{0, 0}, {100, 0}, {150, 50}, {100, 100}, {0, 100}, {0, 0}}});
  EditNodes(p, 1, 0, {{1, 1}, {1, 2}, {1, 4}});
  ExecChartEditorCommand("SELECTEDTOLINE");
  // The run starts at node 0, the one before the first pick, and ends at the last pick, node 4.
  // The line from 0,0 to 0,100 is cut into four equal steps of 25, and node 3 moves as well
  // although it was not picked.
  EXPECT_EQ(Anchors(p), "0,0 0,25 0,50 0,75 0,100 0,0!");
  // Control points must follow their anchors onto the line; here c1 coincides with the anchor of
  // node 2.
  EXPECT_EQ(GetContourNode(Set().at(p).poly->contour(1), 2)->c1, (IPoint{0, 50}));
}

TEST_F(GeometryCommands, JoiningMakesOneContourOfTheFirstSelectedFigure) {
  const int32_t p = AddFigure({Square(0, 0, 10, 10), Square(20, 0, 30, 10), Square(0, 20, 10, 30)});
  Select({p});
  ExecChartEditorCommand("CONTTOONE");
  EXPECT_EQ(Set().at(p).poly->count(), 1);
}

TEST_F(GeometryCommands, ContoursBecomeChannelsOfTheTypedWidth) {
  AddFigure({{{0, 0}, {100, 0}, {100, 50}}}, "a");
  AddFigure({{{0, 100}, {50, 100}}, {{0, 200}, {50, 200}}}, "b");
  AddSquare(500, 500, 510, 510, "other");
  Select({1, 2});
  Run("CONTTOCHANEL", "20");
  EXPECT_EQ(asked_.caption, "Contout to chanel");
  EXPECT_EQ(asked_.start, "10");
  // "a" has one contour and "b" has two, which gives three channels. They are added after "other",
  // which drops to number 1 once the source figures are gone.
  ASSERT_EQ(Set().count, 4) << "both figures go, three channels come";
  EXPECT_EQ(Name(1), "other");
  EXPECT_EQ(Set().at(2).attr.kind, kKindChanel);
  // The contour's start becomes the root, and each later point a node nested in the one before it,
  // carrying the typed width 20.
  EXPECT_EQ(Tree(2), "N2(100,0)20[N3(100,50)20]");
  EXPECT_EQ(Set().at(2).chanel->root, (IPoint{0, 0}));
  EXPECT_EQ(Tree(4), "N2(50,200)20");

  std::vector<IPoint> longPath;
  // The loop makes kMaxChanTreeDepth + 2 points. The first becomes the root, so the rest would
  // nest one level deeper than the limit, and the command must refuse with one message and no
  // change.
  for (int32_t i = 0; i <= kMaxChanTreeDepth + 1; ++i) longPath.push_back({i * 10, (i % 2) * 10});
  const int32_t q = AddFigure({longPath}, "long");
  Select({q});
  const std::string before = ChartBytes();
  Run("CONTTOCHANEL", "5");
  EXPECT_EQ(ChartBytes(), before) << "a chain the chart file could not read back";
  EXPECT_EQ(messages_.size(), 1u);
  // A width of zero and an answer that is not a number both leave the chart as it was.
  for (const char* typed : {"0", "wide"}) {
    Select({q});
    Run("CONTTOCHANEL", typed);
  }
  EXPECT_EQ(ChartBytes(), before);
}

TEST_F(GeometryCommands, AnOutlineAlongAContourReplacesTheFigureInItsObject) {
  const int32_t p = AddFigure({{{0, 0}, {100, 0}, {100, 100}, {0, 100}}}, "path");
  Select({p});
  const std::string before = ChartBytes();
  Run("OUTCHANELCONT", "10");
  // The object keeps its number, name and kind; only its geometry and line change.
  ASSERT_EQ(Set().count, 1);
  EXPECT_EQ(Name(1), "path");
  EXPECT_EQ(Set().at(1).attr.kind, kKindPoly);
  EXPECT_EQ(LineOf(1).width, 10);
  EXPECT_EQ(LineOf(1).color, 0xFFFFFF);
  EXPECT_NE(ChartBytes(), before);
  Undo();
  EXPECT_EQ(ChartBytes(), before);
}

TEST_F(GeometryCommands, HatchLinesCrossFiguresOfOneContour) {
  AddSquare(0, 0, 100, 100, "square");
  AddFigure({Square(200, 0, 300, 100), Square(220, 20, 280, 80)}, "ring");
  // Like the first square this is a single closed contour, so only its name can keep it from being
  // hatched. The ring is left out for having two contours.
  AddSquare(400, 0, 500, 100, "leading topline");
  Select({1, 2, 3});
  const std::string before = ChartBytes();
  Run("RASTERINPOLY", "10");
  EXPECT_EQ(asked_.caption, "Make Raster");
  // Hatch lines are appended after the three figures, so they start at number 4 and the selected
  // numbers stay valid.
  std::vector<std::string> lines;
  for (int32_t i = 4; i <= Set().count; ++i) {
    lines.push_back(Anchors(i));
    EXPECT_EQ(LineOf(i).width, 10);
  }
  // Step 10 in a square of height 100 gives rows at 10, 20 and so on up to 90. They are searched
  // for, so their order is left open.
  for (int32_t y = 10; y <= 90; y += 10) {
    const std::string line = "0," + std::to_string(y) + " 100," + std::to_string(y);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  // A line across the ring would start at x 200 and one across the third square at 400.
  for (const auto& l : lines) EXPECT_EQ(l.rfind("0,", 0), 0u) << "only the square: " << l;
  EXPECT_EQ(Selection(), "1,2,3") << "the lines are not selected";
  Undo();
  EXPECT_EQ(ChartBytes(), before);

  Select({1});
  Run("RASTERINPOLY", "0");
  EXPECT_EQ(ChartBytes(), before) << "a step of 0 makes nothing and ends";
}

TEST_F(GeometryCommands, FittingToAPathPlacesTheObjectsAlongIt) {
  AddSquare(1000, 1000, 1010, 1010);
  AddSquare(2000, 2000, 2010, 2010);
  const int32_t path = AddFigure({{{0, 0}, {300, 0}}});
  Select({1, 2, path});
  ExecChartEditorCommand("FITTOPATH2");
  auto centre = [](int32_t p) {
    const IRectObj b = Bounds(p);
    return IPoint{(b.x1 + b.x2) / 2, (b.y1 + b.y2) / 2};
  };
  // The path of length 300 is shared by two objects, a step of 150, so the centres land at 0 and
  // 150 and the far end stays free.
  EXPECT_EQ(centre(1), (IPoint{0, 0}));
  EXPECT_EQ(centre(2), (IPoint{150, 0}));
  const std::string before = ChartBytes();
  ExecChartEditorCommand("FITTOPATH1");
  // The squares are 10 high, hence 5. The absolute value leaves open which side of the path they
  // go to.
  EXPECT_EQ(std::abs(centre(1).y), 5) << "moved off the path by half its height";
  Undo();
  EXPECT_EQ(ChartBytes(), before);

  const int32_t dot = AddFigure({{{7, 7}, {7, 7}}});
  Select({1, dot});
  ExecChartEditorCommand("FITTOPATH2");
  EXPECT_EQ(centre(1), (IPoint{7, 7})) << "a path of no length";
}

TEST_F(GeometryCommands, NodesAreAddedUpToTheTypedCount) {
  const int32_t p = AddFigure({Square(0, 0, 100, 100)});
  EditNodes(p, 1, 1, {{1, 1}});
  Run("INSERTNODESTONUM", "8");
  EXPECT_EQ(asked_.start, "4");
  // Going from 4 nodes to 8 halves each side of 100 at 50. Old node 1 at 100,0 is now node 2, so
  // picks made by number would point at other nodes, and they are dropped.
  EXPECT_EQ(Anchors(p), "0,0 50,0 100,0 100,50 100,100 50,100 0,100 0,50 0,0!");
  EXPECT_EQ(PickCount(), 0);

  const int32_t q = AddFigure({{{5, 5}, {5, 5}, {5, 5}}});
  EditNodes(q, 1, 0, {});
  Run("INSERTNODESTONUM", "16000");
  // The count leaves out the start, so three equal points give 2. Even a request for 16000 must
  // end with nothing added.
  EXPECT_EQ(Set().at(q).poly->contour(1).count, 2) << "chords of no length are not split";
}

TEST_F(GeometryCommands, FlatteningTurnsTheCurvesOfEverySelectedFigureIntoChords) {
  const int32_t p = AddFigure({{{0, 0}, {100, 0}}});
  TNodeObj& n = *Set().at(p).poly->contour(1).first;
  n.flags = kNodeCurve;
  n.c1 = {30, 60};
  n.c2 = {70, 60};
  Select({p});
  Run("ALL_CURVETOLINES", "20");
  // The contour is read anew after the command, which may have replaced its nodes; n is not used
  // again.
  const TContObj& c = Set().at(p).poly->contour(1);
  EXPECT_GT(c.count, 5);
  for (const TNodeObj* x = c.first; x; x = x->next) EXPECT_EQ(x->flags & kNodeCurve, 0);
}

TEST_F(GeometryCommands, TheFirstSharpTurnBecomesTheCurrentNode) {
  AddFigure({{{0, 0}, {100, 0}, {200, 0}}});
  // Node 1 is a right angle and does not count as sharp. Nodes 2 and 3 both fold back to about 48
  // degrees, and the first of them wins. The straight figure 1 has no such turn, so the search
  // goes on to the next selected figure.
  const int32_t p = AddFigure({{{0, 0}, {100, 0}, {100, 100}, {0, 10}, {0, 200}}});
  Select({1, p});
  ExecChartEditorCommand("CONFLICTPOINTS1");
  EXPECT_EQ(ChartEdit.currentObject, p);
  EXPECT_EQ(ChartEdit.currentNodeNumber, 2);
  ASSERT_EQ(PickCount(), 1);
  EXPECT_EQ(Pick(1), (I2Pair{1, 2}));
}

TEST_F(GeometryCommands, KeyOneFitsOneCurveToALoneFigure) {
  AddFigure({{{0, 0}, {50, 40}, {100, 50}, {150, 40}, {200, 0}}});
  EXPECT_TRUE(EditorKeyDown('1', 0));
  ASSERT_EQ(Set().count, 2);
  const TContObj& c = Set().at(2).poly->contour(1);
  // Five points become one node running from the first point to the last. The result is a new
  // object, and the source figure stays.
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(c.start, (IPoint{0, 0}));
  EXPECT_EQ(c.first->anchor, (IPoint{200, 0}));
  EXPECT_EQ(ChartEdit.currentNode, c.first);
  EditorKeyDown('1', 0);
  EXPECT_EQ(Set().count, 2) << "two objects now";
}

TEST_F(GeometryCommands, ASilhouetteClickOutlinesTheWhiteAreaAroundThePoint) {
  const int32_t ring = AddFigure({Square(20, 20, 180, 130), Square(60, 40, 140, 110)}, "ring");
  Select({ring});
  // A known mode is set first, so that its return after the click can be checked.
  SetWorkMode(kModeEdit);
  const std::string before = ChartBytes();
  ExecChartEditorCommand("SILHOUETTE");
  EXPECT_EQ(ChartEdit.workMode, kModeSilhouette);
  int32_t x = 0, y = 0;
  // The mouse handlers take screen positions, so the middle of the ring's hole, 100,75, is mapped
  // first. The second click below reuses the result.
  MapWorldToScreenXY(100, 75, x, y);
  EditorMouseDown(0, x, y);
  EditorMouseUp(0, x, y);
  EXPECT_EQ(ChartEdit.workMode, kModeEdit) << "the click gives back the mode";
  EXPECT_EQ(EditorViewMode, 1);
  ASSERT_EQ(Set().count, 2);
  const IRectObj b = Bounds(2);
  // The hole is 60..140 by 40..110. The outline is traced from pixels, so its edges are only held
  // to within 2 units.
  EXPECT_NEAR(b.x1, 60, 2);
  EXPECT_NEAR(b.x2, 140, 2);
  EXPECT_NEAR(b.y1, 40, 2);
  EXPECT_NEAR(b.y2, 110, 2);
  EXPECT_LE(Set().at(2).poly->contour(1).count, 12) << "the staircase of pixels is simplified";
  EXPECT_GT(Set().at(2).poly->contour(1).area, 0);
  Undo();
  EXPECT_EQ(ChartBytes(), before);

  UserOffset = {1000, 0, false};
  Select({ring});
  ExecChartEditorCommand("SILHOUETTE");
  EditorMouseDown(0, x, y);
  // Cleared before the assertion, which leaves the test when it fails and would otherwise carry
  // the offset into later tests.
  UserOffset = {};
  ASSERT_EQ(Set().count, 2);
  EXPECT_NEAR(Bounds(2).x1, 1060, 2) << "moved by the user offset";
}

}  // namespace
}  // namespace kvtest
