// Aligning and spreading the selection, through the align command with its dialog.
#include "kv/chart/editing/AlignObjects.h"

#include <gtest/gtest.h>

#include "tests/kv/chart/ChartFixture.h"

using namespace kv;
using kvtest::Figure;
using kvtest::Square;

namespace {

// Runs the align command on small figures and checks where their bounds end up, with a fake dialog
// answering for the user. A test adds objects, selects them and calls Run, which puts three
// choices into the shared Answer; the command then calls the hook, and FakeAlignDialog hands those
// choices over and counts the call. The fixture resets Answer and sets the hook before each test,
// so choices and counts don't carry over from one test to the next.
struct DialogAnswer {
  bool ok = true;
  int32_t direction = 0, edge = 0, spreading = 0;
  int32_t calls = 0;
  std::string prompt;
} Answer;

bool FakeAlignDialog(std::string_view prompt, int32_t& direction, int32_t& edge, int32_t& spreading) {
  ++Answer.calls;
  Answer.prompt = std::string(prompt);
  direction = Answer.direction;
  edge = Answer.edge;
  spreading = Answer.spreading;
  return Answer.ok;
}

class Align : public kvtest::ChartFixture {
 protected:
  void SetUp() override {
    ChartFixture::SetUp();
    Answer = DialogAnswer{};
    RunAlignDialogHook = FakeAlignDialog;
  }
  void TearDown() override {
    RunAlignDialogHook = nullptr;
    ChartFixture::TearDown();
  }
  // Object numbers start at 1. The old selection is emptied first, so a second call doesn't list
  // an object twice.
  void SelectAll() {
    ClearIArray(*ChartEdit.selection);
    for (int32_t i = 1; i <= Set().count; ++i) PushIArray(*ChartEdit.selection, i);
    UpdateSelectionFrame();
  }
  IRectObj Bounds(int32_t n) {
    IRectObj r;
    ChartObjectBounds(Set().at(n), r);
    return r;
  }
  void Run(int32_t direction, int32_t edge, int32_t spreading) {
    Answer.direction = direction;
    Answer.edge = edge;
    Answer.spreading = spreading;
    ExecAlignObjects();
  }
};

TEST_F(Align, CentresInARowShareTheUnionsMiddleAndKeepTheirX) {
  Add(Figure({Square(0, 0, 9, 9)}));
  Add(Figure({Square(20, 10, 29, 29)}));
  Add(Figure({Square(40, 5, 45, 6)}));
  SelectAll();
  Run(0, 1, 0);
  for (int32_t n = 1; n <= 3; ++n) {
    const IRectObj b = Bounds(n);
    // The union spans y 0..29, and (0 + 29) / 2 is 14 in whole numbers.
    EXPECT_EQ((b.y1 + b.y2) / 2, 14) << n;
  }
  EXPECT_EQ(Bounds(2).x1, 20);
  EXPECT_EQ(Bounds(3).x1, 40);
}

TEST_F(Align, EdgesOfAColumnTakeTheUnionsSides) {
  Add(Figure({Square(0, 0, 9, 9)}));
  Add(Figure({Square(20, 30, 39, 39)}));
  SelectAll();
  Run(1, 2, 0);
  EXPECT_EQ(Bounds(1).x2, 39);
  EXPECT_EQ(Bounds(2).x2, 39);
  EXPECT_EQ(Bounds(1).y1, 0);
  // The union is now x 20..39, so the low side is 20 and no longer the 0 it was at the start.
  Run(1, 0, 0);  // object 1 now stands at 30..39
  EXPECT_EQ(Bounds(1).x1, 20);
  EXPECT_EQ(Bounds(2).x1, 20);
}

TEST_F(Align, TwoObjectsHaveNoStepAndBothTakeTheFirstsLowEdge) {
  Add(Figure({Square(10, 0, 19, 9)}));
  Add(Figure({Square(50, 0, 59, 9)}));
  SelectAll();
  // Spreading 2 puts the second object on the first one's low edge, 10, rather than leaving it at
  // 50.
  Run(0, 0, 2);
  EXPECT_EQ(Bounds(1).x1, 10);
  EXPECT_EQ(Bounds(2).x1, 10);
}

TEST_F(Align, EqualGapsPutEachLowEdgeAfterThePreviousHighEdge) {
  Add(Figure({Square(0, 0, 9, 9)}));
  Add(Figure({Square(30, 0, 49, 9)}));
  Add(Figure({Square(70, 0, 99, 9)}));
  SelectAll();
  double gx, gy;
  CalcDistributeGaps(gx, gy);
  // The frame is 100 wide and the objects cover 10 + 20 + 30 = 60, which leaves 40 for two gaps.
  EXPECT_DOUBLE_EQ(gx, 20);
  Run(0, 0, 4);
  EXPECT_EQ(Bounds(1).x1, 0);
  // 9 + 20 = 29; the second object then ends at 48, and 48 + 20 = 68 for the third.
  EXPECT_EQ(Bounds(2).x1, 29);
  EXPECT_EQ(Bounds(3).x1, 68);
}

TEST_F(Align, EqualStepsDivideTheFrameByTheCount) {
  for (int32_t i = 0; i < 3; ++i) Add(Figure({Square(i * 10, 0, i * 10 + 4, 4)}));
  Add(Figure({Square(84, 0, 89, 4)}));
  SelectAll();  // frame 0..89: 90 wide, 4 objects: step 22
  Run(0, 0, 1);
  // 90 / 4 is cut to 22 before it is multiplied: 0, 22, 44, 66. With the fraction kept, the fourth
  // would stand at 67.
  for (int32_t n = 1; n <= 4; ++n) EXPECT_EQ(Bounds(n).x1, (n - 1) * 22) << n;
}

TEST_F(Align, CancelOrASingleObjectChangesNothingAndTakesNoUndo) {
  Add(Figure({Square(0, 0, 9, 9)}));
  Add(Figure({Square(20, 30, 39, 39)}));
  SelectAll();
  const std::string before = SetBytes();
  Answer.ok = false;
  Run(0, 1, 0);
  EXPECT_EQ(Answer.calls, 1);
  EXPECT_TRUE(SetBytes() == before);
  EXPECT_EQ(ChartEdit.undoFlag, 0);

  Answer.ok = true;
  ClearIArray(*ChartEdit.selection);
  PushIArray(*ChartEdit.selection, 2);
  Run(0, 1, 0);
  EXPECT_EQ(Answer.calls, 1) << "one object: no dialog";
  EXPECT_TRUE(SetBytes() == before);
}

TEST_F(Align, TheCommandIsUndoneToTheBytesBeforeIt) {
  Add(Figure({Square(0, 0, 9, 9)}));
  Add(Figure({Square(20, 30, 39, 39)}));
  Add(Figure({Square(70, 3, 99, 9)}));
  SelectAll();
  const std::string before = SetBytes();
  Run(1, 1, 4);
  // Three objects are selected, and the prompt carries that count.
  EXPECT_NE(Answer.prompt.find(":3"), std::string::npos) << Answer.prompt;
  EXPECT_TRUE(SetBytes() != before);
  EXPECT_EQ(Set().modified, 1);
  RestoreUndo();
  EXPECT_TRUE(SetBytes() == before);
}

}  // namespace
