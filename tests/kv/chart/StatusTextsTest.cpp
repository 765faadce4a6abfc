// The status-line texts of the objects being edited.
#include "kv/chart/editing/StatusTexts.h"

#include <gtest/gtest.h>

#include "kv/chart/objects/Chanel.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/chart/ChartFixture.h"
#include "tests/support/TempDir.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Checks the status-line texts by putting objects into the chart set and comparing each formatted
// string with one assembled from the same descriptions and numbered messages. The message file
// name is a global that SetUp fills after the base fixture is ready and TearDown clears before the
// base is torn down. Picked nodes, selection and current channel node are shared editing state
// that the formatters read, so a test sets them just before the call they affect.
class StatusTexts : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    SystemMessageFileName = testsupport::BinDir() + "/KvSystemMessages.bsf";
  }
  void TearDown() override {
    SystemMessageFileName.clear();
    ChartFixture::TearDown();
  }
  // Reads the set's current count, so it has to be called after the last object is added: the same
  // object reads "(1 / 1)" alone and "(1 / 2)" once a second has joined it.
  std::string Head(int32_t n) {
    return DescribeChartObject(Set().at(n)) + "(" + std::to_string(n) + " / " + std::to_string(Set().count) + ")";
  }
  static std::string M(int32_t n) { return GetSystemMessage(n); }
  // Thirteen points give a start and twelve nodes. The end (120, 0) differs from the start, so the
  // contour stays open.
  static std::vector<IPoint> Open12() {
    std::vector<IPoint> p;
    for (int32_t i = 0; i <= 12; ++i) p.push_back({i * 10, i % 3});
    return p;
  }
};

TEST_F(StatusTexts, AFigureNamesItsContourAndNode) {
  Add(Figure({Open12()}));
  // With a single contour the text goes straight from the head to the node count. The contour part
  // appears only for the second figure below, which has two.
  EXPECT_EQ(FormatPolyStatus(1, 1, 3), Head(1) + " 12 " + M(122));
  EXPECT_EQ(FormatObjectStatus(1), Head(1));

  Add(Figure({Open12(), Square(0, 0, 100, 100)}));
  std::string area;
  FormatChartArea(area, Set().at(2).poly->contour(2).area);
  const std::string contourPart = " " + M(123) + " 2/2(" + area + ")";
  EXPECT_EQ(FormatPolyStatus(2, 2, 3), Head(2) + contourPart + " 4 " + M(122));
  EXPECT_EQ(FormatPolyStatus(2, 2, 9), Head(2) + contourPart) << "no node 9";
  EXPECT_EQ(FormatPolyStatus(2, 3, 1), Head(2)) << "no contour 3";
  // Picks the pair contour 2, node 0. Node 0 stands for the contour's start, and the text then
  // ends in the word reper and the node count 4.
  PushI2Array(*ChartEdit.pickedNodes, 2, 0);
  EXPECT_EQ(FormatPolyStatus(2, 2, 0), Head(2) + contourPart + " reper /4");
}

TEST_F(StatusTexts, NodeEditingNamesTheNodesKinds) {
  Add(Figure({Open12()}));
  // The flags are set directly on node 3, so it yields two kind messages while the untouched node
  // 4 yields the single straight one.
  GetContourNode(Set().at(1).poly->contour(1), 3)->flags = kNodeCurve | kNodeSmooth;
  EXPECT_EQ(FormatNodeEditStatus(1, 1, 3), Head(1) + " " + M(120) + " 3/12 " + M(117) + " " + M(186));
  EXPECT_EQ(FormatNodeEditStatus(1, 1, 4), Head(1) + " " + M(120) + " 4/12 " + M(116));
}

TEST_F(StatusTexts, TheSelectionCountsItsObjects) {
  EXPECT_EQ(FormatSelectionStatus(), "");
  for (int32_t i = 0; i < 40; ++i) Add(Figure({Square(i, 0, i + 5, 5)}));
  for (int32_t n : {4, 9, 30}) PushIArray(*ChartEdit.selection, n);
  EXPECT_EQ(FormatSelectionStatus(), "3/40 " + M(121));
  ClearIArray(*ChartEdit.selection);
  // A lone selected object switches the text from a count to a description: position 9 of 40, then
  // the fill style, with the line style after a slash only when it has a text.
  PushIArray(*ChartEdit.selection, 9);
  const TPolyObj& f = *Set().at(9).poly;
  std::string expected = DescribeChartObject(Set().at(9)) + " 9/40 " + DescribeFillStyle(f);
  if (!DescribeLineStyle(f).empty()) expected += "/" + DescribeLineStyle(f);
  EXPECT_EQ(FormatSelectionStatus(), expected);
}

TEST_F(StatusTexts, PositionsOutsideTheSetAndOtherKindsGiveNothing) {
  Add(Figure({Square(0, 0, 5, 5)}));
  auto group = NewChartObject(kKindGroup);
  ObjSetPush(Set(), group);
  // The set holds two objects, so 0 and 3 are the nearest positions outside it. Position 2 is
  // valid but holds a group, which the later checks use for the wrong kind.
  for (int32_t n : {0, 3, -1}) {
    EXPECT_EQ(FormatObjectStatus(n), "") << n;
    EXPECT_EQ(FormatPolyStatus(n, 1, 1), "") << n;
    EXPECT_EQ(FormatChanelStatus(n, "N1"), "") << n;
  }
  EXPECT_EQ(FormatPolyStatus(2, 1, 1), "");
  EXPECT_EQ(FormatNodeEditStatus(2, 1, 1), "");
  EXPECT_EQ(FormatChanelStatus(1, "N1"), "");
}

TEST_F(StatusTexts, ALongNameIsCutTo255) {
  Add(Figure({Square(0, 0, 5, 5)}));
  // The name alone fits in 255 characters, but the rest of the head takes the text past that
  // limit.
  SetObjAttrName(Set().at(1).attr, std::string(250, 'x'));
  EXPECT_EQ(FormatObjectStatus(1).size(), 255u);
}

TEST_F(StatusTexts, AChannelNamesItsNodeAndWidth) {
  auto o = NewChartObject(kKindChanel);
  o->chanel = std::make_unique<TChanel>();
  InitChanel(*o->chanel, {0, 0}, 8);
  o->chanel->rootNode = std::make_unique<TChanNode>();
  InitChanNode(*o->chanel->rootNode, {40, 10}, 6);
  auto child = std::make_unique<TChanNode>();
  InitChanNode(*child, {80, 40}, 3);
  // The insert position counts from 1, whereas the children vector is indexed from 0 when the leaf
  // is fetched below.
  InsertChanNodeChild(*o->chanel->rootNode, 1, child);
  // Node names are assigned here, so this has to run before leaf.name is used in an expected text.
  RenameChanelNodes(*o->chanel);
  UpdateChanelBounds(*o->chanel);
  ObjSetAddObject(Set(), o);
  const std::string head = Head(1) + "(0)";
  const TChanNode& leaf = *Set().at(1).chanel->rootNode->children[0];
  EXPECT_EQ(FormatChanelStatus(1, ""), head);
  EXPECT_EQ(FormatChanelStatus(1, leaf.name), head + " " + M(120) + " " + leaf.name + " w:3");
  // The fallback width is the 8 given to InitChanel, not the 6 of the root node object.
  EXPECT_EQ(FormatChanelStatus(1, "N99"), head + " " + M(120) + " N99 w:8") << "no such node: the root's width";
  PushI2Array(*ChartEdit.pickedNodes, 1, -1);
  EXPECT_EQ(FormatChanelStatus(1, "N-1"), head + " reper ");
  ChartEdit.currentChanNode = Set().at(1).chanel->rootNode.get();
  EXPECT_EQ(FormatObjectShortStatus(1), Head(1) + " node:" + ChartEdit.currentChanNode->name + " w:6");
  // The pointer refers to a node owned by the set, so it is reset before the fixture is torn down
  // and cannot outlive that node.
  ChartEdit.currentChanNode = nullptr;
}

}  // namespace
