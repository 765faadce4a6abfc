// Global command 6 as a menu or a program sends it: lining up and spreading the selected
// scene objects, the view zoomed to a group, the object clipboard, the order of objects
// and the timed chat lines.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/mainwindow/commands/ChartSubCommands.h"
#include "kv/mainwindow/events/WindowActions.h"
#include "kv/mainwindow/mouse/ChartMouse.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/commands/SceneAlign.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "platform/Clock.h"
#include "tests/kv/language/LanguageFixture.h"

namespace kvtest {
namespace {

using namespace kv;

// Fixture that sends global command 6 through the same entry point the program uses and then reads
// the results back from global state: the object set, the selection, the view and the window
// hooks. Those globals outlive a test, so SetUp puts each one it relies on into a known state and
// TearDown releases or clears them again. Objects are numbered from 1, in the order they were
// added.
class ChartSubCommands : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    LoadBuiltCommandWords();
    QuietErrors = 1;
    CreateEventQueues();
    InitChartScope();
    ViewZoom = 1;
    ViewOrigin = {0, 0};
    ScreenCentre = {0, 0};
    // The edges are inclusive: 0 to 199 is 200 pixels. Hit rectangles count the same way, so an
    // object 10 wide at x 0 ends at 9.
    ScreenClipRect = IRectObj{0, 0, 199, 199, 200, 200};
    CreateObjectSet();
    SelectedObjects.clear();
    SceneEventHook = [this](int32_t e, int32_t n) { events_.push_back({e, n}); };
  }
  void TearDown() override {
    // The hook captures this fixture, so it is dropped before the objects are freed.
    SceneEventHook = nullptr;
    SelectedObjects.clear();
    FreeObjectSet();
    FreeClipSet();
    FreeEventQueues();
    // Tests install lambdas here that capture their own local variables. Resetting the table keeps
    // them from outliving the test that made them.
    WindowActions = MainWindowActions{};
    InitChartScope();
    LanguageTest::TearDown();
  }
  // An object whose hit rectangle starts at screen (x1, y1) with the given size.
  void Add(int32_t x1, int32_t y1, int32_t width, int32_t height) {
    // The layout decides where the hit rectangle first lands, so it is read back and the object is
    // shifted by the difference. If it starts at x 3 and 20 is wanted, the move is 17. Screen
    // pixels can serve as the move distance only while ViewZoom is 1.
    auto o = std::make_unique<TKvObject>();
    InitKvObject(*o);
    BMFast image;
    InitBMFast(image, width, height, 4);
    MakeStillPicture(*o->Picture, image, -1, 0, 0);
    LayoutObjectAtScreenPoint(*o);
    const IRectObj r = o->Picture->HitRect;
    MoveKvObject(*o, x1 - r.x1, y1 - r.y1);  // zoom 1 with the screen's y down
    // Inserting at Count + 1 appends, which makes the nth call of Add object n. Ownership passes
    // to the set.
    InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
  }
  const IRectObj& Hit(int32_t n) { return ObjectSet->At(n)->Picture->HitRect; }
  // Executes the command at once, without going through GlobalCommandQueue, so its effect can be
  // checked on the next line.
  void Run(std::string_view text) {
    GlobalCommand c;
    c.number = 6;
    c.text = std::string(text);
    ExecGlobalCommand(c);
  }
  std::vector<std::pair<int32_t, int32_t>> events_;
};

TEST_F(ChartSubCommands, EqualGapsSpreadAlongTheTopEdge) {
  Add(0, 30, 10, 10);
  Add(20, 10, 20, 10);
  Add(60, 50, 10, 10);
  ASSERT_EQ(Hit(2).x1, 20);
  ASSERT_EQ(Hit(2).y1, 10);
  Run("'SELECTALL', 0, 0, 0");
  // The span is 0 to 69, 70 pixels, and the widths add up to 40, so each gap is 15. It is added to
  // the inclusive right edge: 9 + 15 = 24, that object then ends at 43, and 43 + 15 = 58. The last
  // object therefore ends up 2 pixels left of where it began.
  Run("'ALLIGNOBJECTS', '1104'");  // horizontal line, first edge, equal gaps
  EXPECT_EQ(Hit(1).x1, 0);
  EXPECT_EQ(Hit(2).x1, 24) << "9 + a gap of (70 - 40) / 2";
  EXPECT_EQ(Hit(3).x1, 58);
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(Hit(n).y1, 10) << "all tops at the smallest top";
  EXPECT_EQ(events_.size(), 3u) << "every object reported as moved";
  EXPECT_TRUE(ObjectSet->Changed);
}

TEST_F(ChartSubCommands, ADraggedSelectionMovesWholeHoweverBigItIs) {
  for (int32_t n = 0; n < 60; ++n) Add(n * 3, 0, 2, 2);
  // Plays the part of the program's loop: it takes queued commands until none is left. Queued
  // moves have no effect before this runs.
  const auto drain = [] {
    GlobalCommand c;
    while (GetGlobalCommand(*GlobalCommandQueue, c)) ExecGlobalCommand(c);
  };
  // Two objects: their moves and the repaint wait in the queue.
  SelectedObjects = {1, 2};
  // Two moves and one repaint make the three queued commands, and nothing has moved until they are
  // drained.
  QueueSelectionMove(10, 0, 5, 5);
  EXPECT_EQ(GlobalCommandQueue->count, 3);
  EXPECT_EQ(Hit(1).x1, 0);
  drain();
  EXPECT_EQ(Hit(1).x1, 10);
  EXPECT_EQ(Hit(2).x1, 13);
  EXPECT_EQ(Hit(3).x1, 6) << "not selected";
  // Sixty objects do not fit the queue: every one moves, none is dropped.
  Run("'SELECTALL', 0, 0, 0");
  // Objects 1 and 2 were already shifted by the first move, so the starting positions are recorded
  // rather than computed from n * 3.
  std::vector<int32_t> before;
  for (int32_t n = 1; n <= 60; ++n) before.push_back(Hit(n).x1);
  QueueSelectionMove(10, 0, 5, 5);
  drain();
  for (int32_t n = 1; n <= 60; ++n) EXPECT_EQ(Hit(n).x1, before[n - 1] + 10) << n;
}

TEST_F(ChartSubCommands, RightEdgesLineUpAndCentresSpreadAtAFixedSpacing) {
  Add(0, 0, 10, 10);
  Add(50, 30, 30, 10);
  Add(20, 60, 20, 10);
  Run("'SELECTALL', 0, 0, 0");
  // The right edges are 9, 79 and 39, so the others join the furthest one, 79. Only x changes, and
  // the tops stay at 0, 30 and 60.
  Run("'ALLIGNOBJECTS', '2300'");  // vertical line, second edge, no spreading
  for (int32_t n = 1; n <= 3; ++n) EXPECT_EQ(Hit(n).x2, 79) << n;
  EXPECT_EQ(Hit(1).y1, 0);
  EXPECT_EQ(Hit(3).y1, 60);

  // With the right edges level, the centres now run 2, 3, 1 from left to right. The spacing still
  // follows the object numbers, so positions do not decide the order.
  Run("'ALLIGNOBJECTS', '1102', 100");  // centres 100 pixels apart from the first
  // Every width here is even, so each sum is odd and the division drops the same half pixel each
  // time. The differences stay exact.
  const auto centre = [&](int32_t n) { return (Hit(n).x1 + Hit(n).x2) / 2; };
  EXPECT_EQ(centre(2) - centre(1), 100);
  EXPECT_EQ(centre(3) - centre(2), 100);
}

TEST_F(ChartSubCommands, BadCodesAndEdgesMoveNothing) {
  Add(0, 0, 10, 10);
  Add(40, 30, 10, 10);
  Run("'SELECTALL', 0, 0, 0");
  Run("'ALLIGNOBJECTS', '0'");
  Run("'ALLIGNOBJECTS', '1404'");  // edge 3
  EXPECT_TRUE(events_.empty());
  // Called directly, the aligner accepts edge 3 and reports both objects with no displacement. The
  // command text with that edge produced no events, so it is turned away before any object is
  // reported.
  AlignSelectedObjects(0, 3, 0, 0);
  EXPECT_EQ(events_.size(), 2u) << "moved by nothing, reported all the same";
  EXPECT_EQ(Hit(2).x1, 40);
  EXPECT_EQ(Hit(2).y1, 30);
}

TEST_F(ChartSubCommands, TheAnchorBoundsAndTheGroupZoom) {
  Add(0, 0, 10, 10);
  auto& o = *ObjectSet->At(1);
  MoveKvObject(o, 50 - o.X, 80 - o.Y);
  SelectedObjects = {1};
  // The bounds cover the anchor points, not the pictures. One anchor has no extent, so width is 0
  // and the inclusive right edge, x1 + width - 1, falls one below x1: 50 and 49.
  const IRectObj one = SelectedObjectsBounds();
  EXPECT_EQ((std::vector<int32_t>{one.x1, one.y1, one.x2, one.y2, one.width, one.height}),
            (std::vector<int32_t>{50, 80, 49, 79, 0, 0}));
  SelectedObjects.clear();
  EXPECT_EQ(SelectedObjectsBounds().width, 1) << "nothing selected";

  Add(0, 0, 10, 10);
  auto& p = *ObjectSet->At(2);
  MoveKvObject(p, 250 - p.X, 280 - p.Y);
  IRectObj zoomed;
  WindowActions.zoomToChartRect = [&](const IRectObj& r) { zoomed = r; };
  Run("'SELECTALL', 0, 0, 0");
  // The anchors lie at (50, 80) and (250, 280), 200 apart both ways, and 200 * 1.5 = 300.
  Run("'SETGROUPSCALE', 0, 0, 0");
  EXPECT_EQ(zoomed.width, 300) << "the span of the anchors grown 1.5 times";
  EXPECT_EQ(zoomed.height, 300);

  IPoint centre{-1, -1};
  WindowActions.moveView = [&](int32_t x, int32_t y) { centre = {x, y}; };
  p.Picture->Scale = 0.25;
  Run("'SELECTONE', '2'");
  // The zoom takes the value of the selected picture's scale, and the view is centred on that
  // object's anchor.
  Run("'SETOBJSCALE', 0, 0, 0");
  EXPECT_EQ(ViewZoom, 0.25) << "the picture's pixels one to one";
  EXPECT_EQ(centre.x, 250);
  EXPECT_EQ(centre.y, 280);
}

TEST_F(ChartSubCommands, CopyAndPasteReplaceTheSelectionWithMovedCopies) {
  Add(0, 0, 10, 10);
  Add(40, 20, 10, 10);
  Add(90, 90, 10, 10);
  const int32_t x1 = ObjectSet->At(1)->X, y1 = ObjectSet->At(1)->Y;
  Run("'ADDSELECTION', '1'");
  Run("'ADDSELECTION', '2'");
  Run("'COPY', 0, 0, 0");
  // A paste replaces whatever is selected, so without this the two originals would be replaced
  // instead of kept.
  SelectedObjects.clear();
  int32_t sx = 0, sy = 0;
  // PopupPoint is in screen coordinates, while the expected anchor is given in world ones. The
  // first copy lands on that point and the second keeps its offset from the first.
  MapWorldToScreenXY(x1 + 50, y1 - 20, sx, sy);
  PopupPoint = {sx, sy};
  Run("'PASTE', 0, 0, 0");
  ASSERT_EQ(ObjectSet->Count, 5);
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{4, 5})) << "the pasted objects are selected";
  EXPECT_EQ(ObjectSet->At(4)->X, x1 + 50);
  EXPECT_EQ(ObjectSet->At(4)->Y, y1 - 20);
  EXPECT_EQ(ObjectSet->At(5)->X - ObjectSet->At(4)->X, ObjectSet->At(2)->X - x1);

  Run("'PASTE', 0, 0, 0");  // over the selection: it is replaced, in its place
  EXPECT_EQ(ObjectSet->Count, 5);
  EXPECT_EQ(ObjectSet->At(4)->X, x1 + 50);

  ClearKvObjSet(*ClipSet);
  // Emptied so that the text found below can only come from this paste.
  LastErrorText.clear();
  Run("'PASTE', 0, 0, 0");
  EXPECT_NE(LastErrorText.find("cannot paste this object"), std::string::npos);
}

TEST_F(ChartSubCommands, OrderSwapAndDeleteWorkOnTheSelection) {
  for (int32_t k = 0; k < 3; ++k) Add(k * 20, 0, 10, 10);
  // The identifiers are kept because an object's number changes with its place in the list.
  const std::string a = ObjectSet->At(1)->Ident, b = ObjectSet->At(2)->Ident, c = ObjectSet->At(3)->Ident;
  const auto order = [&] {
    std::string s;
    for (int32_t i = 1; i <= ObjectSet->Count; ++i) s += ObjectSet->At(i)->Ident + " ";
    return s;
  };
  Run("'SELECTONE', '1'");
  // The front is the end of the list. The selection follows the object to its new number, so
  // BRINGTOBACK below acts on the same one.
  Run("'BRINGTOFRONT', 0, 0, 0");
  EXPECT_EQ(order(), b + " " + c + " " + a + " ");
  EXPECT_EQ(SelectedObjects, (std::vector<int32_t>{3}));
  Run("'BRINGTOBACK', 0, 0, 0");
  EXPECT_EQ(order(), a + " " + b + " " + c + " ");
  Run("'SELECTALL', 0, 0, 0");
  Run("'SWAP', 0, 0, 0");  // three selected: nothing
  EXPECT_EQ(order(), a + " " + b + " " + c + " ");
  SelectedObjects = {1, 3};
  Run("'SWAP', 0, 0, 0");
  EXPECT_EQ(order(), c + " " + b + " " + a + " ");

  bool asked = false;
  // Records that the question was put and returns false, the answer No.
  WindowActions.askYesNo = [&](const std::string&, const std::string&) { return !(asked = true); };
  Run("'DELETESELECTED', '0'");
  EXPECT_TRUE(asked);
  EXPECT_EQ(ObjectSet->Count, 3) << "answered No";
  asked = false;
  // The argument 1 deletes without asking. The selection {1, 3} survived the refusal, so both ends
  // go and only the middle object remains.
  Run("'DELETESELECTED', '1'");
  EXPECT_FALSE(asked);
  EXPECT_EQ(order(), b + " ");
}

TEST_F(ChartSubCommands, The26thChatLineDropsTheOldest) {
  // The stack holds 25 lines, so the 26th push has to make room. Entry 0 is the oldest, and the
  // full stack must not raise an internal error.
  NewHardStack(TimedMessageStack, 25, 256);
  for (int32_t k = 1; k <= 26; ++k) Run("0, 'PUSHCHATMSG', 'line " + std::to_string(k) + "'");
  ASSERT_EQ(TimedMessageStack->count, 25);
  EXPECT_NE(HardStackText(*TimedMessageStack, 0).find("line 2"), std::string::npos);
  EXPECT_NE(HardStackText(*TimedMessageStack, 24).find("line 26"), std::string::npos);
  EXPECT_FALSE(InternalError.flag);
  FreeHardStack(TimedMessageStack);
}

// A line is stamped with the clock as it is pushed, and stays over the chart its twenty
// seconds.
TEST_F(ChartSubCommands, AChatLineStaysItsTwentySeconds) {
  NewHardStack(TimedMessageStack, 25, 256);
  // The clock is set before the push because the stamp is taken then. The checks fall 19 and 21
  // seconds later, on either side of the limit, without any real waiting.
  platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 50)));
  Run("0, 'PUSHCHATMSG', 'hello'");
  platform::AdvanceClock(std::chrono::seconds(19));
  EXPECT_FALSE(ExpireChatMessages(platform::DateTimeNow())) << HardStackText(*TimedMessageStack, 0);
  platform::AdvanceClock(std::chrono::seconds(2));
  EXPECT_TRUE(ExpireChatMessages(platform::DateTimeNow()));
  platform::ResetClock();
  FreeHardStack(TimedMessageStack);
}

}  // namespace
}  // namespace kvtest
