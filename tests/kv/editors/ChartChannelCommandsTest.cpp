// The node-edit commands on channel trees, run by their words and buttons in work mode
// 3: deleting and cutting out nodes, the branch that goes apart, inserting, copying and
// pasting branches, renewing names, noise and smoothing; undo gives the chart back.
#include "kv/editors/chartedit/ChartChannelCommands.h"

#include <gtest/gtest.h>

#include <functional>

#include "kv/editors/chartedit/ChartNodeCommands.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "tests/kv/editors/NodeEditFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// N2 below the root, then N3, which forks into N4 and N5.
const std::vector<ChanNodeSpec> kFork = {
    {"", "N2", 100, 0, 10}, {"N2", "N3", 200, 0, 10}, {"N3", "N4", 300, 0, 10}, {"N3", "N5", 200, 100, 10}};
// An unbranched chain with a bend.
const std::vector<ChanNodeSpec> kChain = {{"", "N2", 100, 0, 10},
                                                        {"N2", "N3", 200, 40, 10},
                                                        {"N3", "N4", 300, 0, 10},
                                                        {"N4", "N5", 400, 40, 20},
                                                        {"N5", "N6", 500, 0, 10}};

// Gives the noise commands a constant seed so that their results repeat from run to run. The seed
// function and the node clipboards are global, so TearDown puts the old function back and frees
// the clipboards before the next test can meet them.
class ChannelCommands : public NodeEditTest {
 protected:
  void SetUp() override {
    NodeEditTest::SetUp();
    savedSeed_ = ChanelNoiseSeed;
    ChanelNoiseSeed = [] { return 12345u; };
  }
  void TearDown() override {
    ChanelNoiseSeed = savedSeed_;
    FreeNodeClipboards();
    NodeEditTest::TearDown();
  }
  uint32_t (*savedSeed_)() = nullptr;
};

TEST_F(ChannelCommands, DeletingAndCuttingNodes) {
  const struct {
    const char* name;
    // Each pick is a pair whose second number names the node: 4 is N4 and -1 is the root. The
    // first number is not an index into the chart, as it is 1 here although the channel is the
    // second object.
    std::vector<std::pair<int32_t, int32_t>> picks;
    // Written as name, point, width, then the children in brackets. The child added last comes
    // first, so N5 stands before N4.
    const char* tree;  // "gone" when the channel object went
  } cases[] = {
      {"one child takes the node's place", {{1, 2}}, "N3(200,0)10[N5(200,100)10 N4(300,0)10]"},
      {"two children go with the node", {{1, 3}}, "N2(100,0)10"},
      {"a leaf", {{1, 5}}, "N2(100,0)10[N3(200,0)10[N4(300,0)10]]"},
      {"two picks", {{1, 4}, {1, 2}}, "N3(200,0)10[N5(200,100)10]"},
      {"a name not in the tree", {{1, 9}}, "N2(100,0)10[N3(200,0)10[N5(200,100)10 N4(300,0)10]]"},
      {"the root", {{1, 4}, {1, -1}}, "gone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyChart();
    // A second object that must survive, so the case where the whole channel goes can be told from
    // an emptied chart.
    AddSquare(500, 500, 510, 510, "other");
    const int32_t p = AddChannel(kFork);
    EditNodes(p, 0, 0, c.picks);
    // Taken after the picks are set and before the command, so the bytes after Undo can be
    // compared exactly.
    const std::string before = ChartBytes();
    ExecChartEditorCommand("DELETECHANNODE");
    if (std::string(c.tree) == "gone") {
      EXPECT_EQ(Names(), "other");
    } else {
      ASSERT_EQ(Set().count, 2);
      EXPECT_EQ(Tree(p), c.tree);
    }
    // The picks are dropped in each case, even when the picked name was not found and the tree
    // stayed as it was.
    EXPECT_EQ(PickCount(), 0);
    Undo();
    EXPECT_EQ(ChartBytes(), before);
  }
}

TEST_F(ChannelCommands, ApartMovesABranchIntoANewChannelRootedAtItsParent) {
  const int32_t p = AddChannel(kChain);
  EditNodes(p, 0, 0, {{1, 4}});
  const std::string before = ChartBytes();
  EditorButtonClick(SBApart, false);
  ASSERT_EQ(Set().count, 2);
  EXPECT_EQ(Tree(1), "N2(100,0)10[N3(200,40)10]");
  EXPECT_EQ(Tree(2), "N4(300,0)10[N5(400,40)20[N6(500,0)10]]");
  // The new root takes the point of N3, the parent of the picked N4. N3 itself stays in the old
  // channel as its last node.
  EXPECT_EQ(Set().at(2).chanel->root, (IPoint{200, 40}));
  EXPECT_EQ(Set().at(2).chanel->rootWidth, 10);
  Undo();
  EXPECT_EQ(ChartBytes(), before);

  EditNodes(p, 0, 0, {{1, 2}});
  EditorButtonClick(SBApart, false);
  EXPECT_EQ(ChartBytes(), before) << "the top node hangs from the root, not from a node";
}

TEST_F(ChannelCommands, InsertPutsANodeHalfwayToTheParent) {
  const int32_t p = AddChannel(kFork);
  EditNodes(p, 0, 0, {{1, 3}});
  const std::string before = ChartBytes();
  ExecChartEditorCommand("INSERTCHANNODE");
  // N3 at x 200 hangs from N2 at x 100, so the new node lands at (100 + 200) / 2 = 150. It gets
  // N6, the first number after N5, and takes over N3 with its whole branch.
  EXPECT_EQ(Tree(p), "N2(100,0)10[N6(150,0)10[N3(200,0)10[N5(200,100)10 N4(300,0)10]]]");
  EXPECT_EQ(Set().modified, 1);
  Undo();
  EXPECT_EQ(ChartBytes(), before);
  EditNodes(p, 0, 0, {{1, 2}});
  ExecChartEditorCommand("INSERTCHANNODE");
  EXPECT_EQ(Tree(p), "N6(50,0)10[N2(100,0)10[N3(200,0)10[N5(200,100)10 N4(300,0)10]]]") << "below the root";
}

TEST_F(ChannelCommands, PastingOntoANodeReplacesItsBranchAndElseAddsAChannel) {
  const int32_t p = AddChannel(kFork);
  EditNodes(p, 0, 0, {{1, 3}});
  EditorButtonClick(SBCopyNodes, false);
  ASSERT_NE(NodeClipboardChanel, nullptr);
  // The clipboard's root is the point of N2, the parent of the copied N3, so the copied branch
  // keeps the segment that led to it.
  EXPECT_EQ(NodeClipboardChanel->root, (IPoint{100, 0}));

  EditNodes(p, 0, 0, {});
  ExecChartEditorCommand("PASTECHANNODE");
  ExecChartEditorCommand("PASTECHANNODE");
  ASSERT_EQ(Set().count, 3) << "no pick: a new channel, the clipboard stays";
  EXPECT_EQ(Tree(3), "N3(200,0)10[N5(200,100)10 N4(300,0)10]");
  EXPECT_EQ(Selection(), "3");

  // From here the target is a node: N5 at (200,100), a leaf of the first channel.
  EditNodes(p, 0, 0, {{1, 5}});
  const std::string before = ChartBytes();
  ExecChartEditorCommand("PASTECHANNODE");
  // The copied N3 is moved from (200,0) onto the target at (200,100), a shift of 100 in y. Its
  // children move along, from (200,100) to (200,200) and from (300,0) to (300,100). The tree is
  // then numbered from N2 depth first, which turns the old N4 into N7.
  EXPECT_EQ(Tree(p), "N2(100,0)10[N3(200,0)10[N4(200,100)10[N5(200,200)10 N6(300,100)10] N7(300,0)10]]");
  EXPECT_EQ(NodeClipboardChanel, nullptr) << "pasted onto a node, the clipboard is used up";
  ASSERT_EQ(PickCount(), 1);
  // The target was picked as 5 and is now called N4, so the pick has to follow the new name.
  EXPECT_EQ(Pick(1), (I2Pair{1, 4})) << "the names are renewed";
  Undo();
  EXPECT_EQ(ChartBytes(), before);
}

TEST_F(ChannelCommands, ClearNamesNumbersTheTreeAfresh) {
  const int32_t p = AddChannel({{"", "N7", 100, 0, 10}, {"N7", "N40", 200, 0, 10}, {"N40", "N3", 300, 0, 10}});
  EditNodes(p, 0, 0, {{1, 7}});
  ExecChartEditorCommand("CLEARCHANNAMES");
  // Numbering starts at N2 and goes down from the top node, whatever the old numbers were: N7,
  // N40, N3 become N2, N3, N4.
  EXPECT_EQ(Tree(p), "N2(100,0)10[N3(200,0)10[N4(300,0)10]]");
  EXPECT_EQ(PickCount(), 0);
}

TEST_F(ChannelCommands, NoiseAddsNodesOnlyToASegmentLongerThanItsWidths) {
  const struct {
    const char* name;
    int32_t width;
    // Nodes expected between N2 and N3, which lie 100 apart. At width 10 the step scale is 1.6 *
    // 10 = 16, or 0.16 of the length, and nodes fit; at width 100 it is 160, more than the
    // segment.
    int32_t added;
  } cases[] = {
      {"100 long, widths 10: t0 = 0.16", 10, 5},
      {"shorter than 1.6 mean widths", 100, 0},
      {"widths 0 give no scale", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EmptyChart();
    const int32_t p = AddChannel({{"", "N2", 100, 0, c.width}, {"N2", "N3", 200, 0, c.width}});
    Set().at(p).chanel->rootWidth = c.width;
    EditNodes(p, 0, 0, {{1, 3}});
    const std::string before = ChartBytes();
    ExecChartEditorCommand("NOISECHANNODE");
    I2ArrayObj all;
    InitI2Array(all, 100);
    // A null rectangle sets no bounds, so the root, N2 and N3 are collected too; these are the 3
    // in the next check.
    PickChanNodesInRect(*Set().at(p).chanel, nullptr, all);
    EXPECT_EQ(all.count, 3 + c.added);
    if (c.added == 0) {
      EXPECT_EQ(ChartBytes(), before);
      // Nothing was changed, so there is no step to undo.
      continue;
    }
    EXPECT_EQ(PickCount(), c.added) << "the new nodes are picked";
    // rootNode is N2, so this starts at the first of the five new nodes. Each turn checks the next
    // node and moves on to it; after five turns `n` stands at N3.
    const TChanNode* n = Set().at(p).chanel->rootNode->children.front().get();
    for (int32_t x = 100, i = 0; i < c.added; ++i, n = n->children.front().get()) {
      EXPECT_GT(n->children.front()->point.x, x) << "in order along the segment";
      x = n->children.front()->point.x;
      EXPECT_LT(std::abs(n->children.front()->point.y), 15);
    }
    EXPECT_EQ(n->name, "N3");
    Undo();
    EXPECT_EQ(ChartBytes(), before);
  }
}

TEST_F(ChannelCommands, ChainNoiseAndSmoothingWorkOnlyOnAnUnbranchedChain) {
  const int32_t fork = AddChannel(kFork);
  // The way from N2 to N4 passes through N3, which has two children, so neither command may touch
  // the tree.
  EditNodes(fork, 0, 0, {{1, 2}, {1, 4}});
  const std::string forked = ChartBytes();
  ExecChartEditorCommand("SMOOTHCHANNODE");
  ExecChartEditorCommand("NOISECHANNEL");
  EXPECT_EQ(ChartBytes(), forked) << "N3 forks on the way";

  const int32_t p = AddChannel(kChain);
  EditNodes(p, 0, 0, {{1, 2}, {1, 6}});
  const std::string before = ChartBytes();
  ExecChartEditorCommand("NOISECHANNEL");
  const TChanel& ch = *Set().at(p).chanel;
  const TChanNode* n2 = ch.rootNode.get();
  // Four steps down from N2, through N3, N4 and N5. This relies on the chain noise moving nodes
  // without adding any along the way.
  const TChanNode* n6 = n2->children[0]->children[0]->children[0]->children[0].get();
  EXPECT_EQ(n2->point, (IPoint{100, 0})) << "the ends stay";
  EXPECT_EQ(n6->point, (IPoint{500, 0}));
  EXPECT_NE(ChartBytes(), before);
  Undo();
  EXPECT_EQ(ChartBytes(), before);

  // Picked again after the Undo, so smoothing starts from the same chain as the noise did.
  EditNodes(p, 0, 0, {{1, 2}, {1, 6}});
  ExecChartEditorCommand("SMOOTHCHANNODE");
  // Read from the chart anew; the node pointers taken before the Undo are not used after it.
  const TChanNode* x = Set().at(p).chanel->rootNode.get();
  ASSERT_EQ(x->point, (IPoint{100, 0}));
  int32_t nodes = 1;
  for (; x->count() == 1; x = x->children.front().get(), ++nodes) {
    // Neighbours in kChain differ by 40 in y, so a limit of 30 fails on the unsmoothed chain.
    EXPECT_LT(std::abs(x->children.front()->point.y - x->point.y), 30) << "no bend left";
  }
  EXPECT_GT(nodes, 2);
  EXPECT_NEAR(x->point.x, 500, 2) << "ends where the chain ended";
  // The end keeps the width of N6, although N5 before it was 20 wide.
  EXPECT_EQ(x->width, 10);
  EXPECT_EQ(Set().at(p).chanel->rootNode->children.front()->width, 10);
  Undo();
  EXPECT_EQ(ChartBytes(), before);
}

TEST_F(ChannelCommands, SmoothingKeepsWhatHangsBelowTheChainAndSurvivesAPointChain) {
  const int32_t p = AddChannel({{"", "N2", 100, 0, 10},
                                {"N2", "N3", 200, 50, 10},
                                {"N3", "N4", 300, 0, 10},
                                {"N4", "N5", 300, 100, 10},
                                {"N4", "N6", 400, 0, 10}});
  // The chain runs from the root (-1) to N4. N4 forks, but it is the end of the chain and not a
  // node on the way, so smoothing is allowed.
  EditNodes(p, 0, 0, {{1, -1}, {1, 4}});
  ExecChartEditorCommand("SMOOTHCHANNODE");
  const TChanNode* x = Set().at(p).chanel->rootNode.get();
  while (x->count() == 1) x = x->children.front().get();
  ASSERT_EQ(x->count(), 2) << "both branches of the chain's end";
  // N6 was added last and so comes first. Neither branch moves when the chain above is replaced.
  EXPECT_EQ(x->children[0]->point, (IPoint{400, 0}));
  EXPECT_EQ(x->children[1]->point, (IPoint{300, 100}));

  const int32_t q = AddChannel({{"", "N2", 0, 0, 10}, {"N2", "N3", 0, 0, 30}, {"N3", "N4", 0, 0, 10}});
  // Together with the nodes at (0,0), a root width of 0 leaves the commands neither a length nor a
  // width at the top to scale by.
  Set().at(q).chanel->rootWidth = 0;
  EditNodes(q, 0, 0, {{1, 2}, {1, 4}});
  ExecChartEditorCommand("SMOOTHCHANNODE");
  ExecChartEditorCommand("NOISECHANNEL");
  // NOISECHANNODE works on the segment above a picked node, so one pick is enough, unlike the two
  // ends the chain commands were given.
  EditNodes(q, 0, 0, {{1, 2}});
  ExecChartEditorCommand("NOISECHANNODE");
  EXPECT_TRUE(Set().at(q).chanel->rootNode != nullptr) << "all in one point: no division by a length of 0";
}

TEST_F(ChannelCommands, SelectAllPicksTheRootAndEveryNode) {
  const int32_t p = AddChannel(kFork);
  EditNodes(p, 0, 0, {});
  EditorButtonClick(SBSelectAN, false);
  // The root and N2 to N5 make 5; the root comes first in the list, under the number -1.
  EXPECT_EQ(PickCount(), 5);
  EXPECT_EQ(Pick(1), (I2Pair{1, -1}));
}

}  // namespace
}  // namespace kvtest
