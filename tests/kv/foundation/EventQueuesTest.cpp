/*
 * Follows an input event from the ring queue it is put into to the global command it causes.
 * InputEvent records go into InputQueue; ProcessInputEvent takes one, updates the shared button,
 * Ctrl and chat variables, and may place a command in GlobalCommandQueue, which the tests drain.
 * The ring itself, HardTail, is tested first with plain integers. The queues are globals that
 * exist between a create and a free call, so tests pair the two. Fakes stand in for the fill bar
 * and the monitor window and record what they are told to draw or show.
 */
#include "kv/foundation/EventQueues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ErrorStateReset.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/KvMemory.h"
#include "tests/support/TempDir.h"

using namespace kv;

namespace {

struct Span {
  int32_t x0, x1;
  uint32_t color;
  bool operator==(const Span&) const = default;
};

// Keeps the drawing calls in order so a test can compare whole pictures. A width of 60 makes one
// slot of a six-slot queue 10 pixels wide.
class RecordingBar : public HardTailBar {
 public:
  int32_t BarWidth() const override { return width; }
  void FillBarSpan(int32_t x0, int32_t x1, uint32_t color) override { spans.push_back({x0, x1, color}); }
  int32_t width = 60;
  std::vector<Span> spans;
};

// The queue copies recordSize bytes from the pointer and is not told the type, so these two
// helpers fit queues set up with a record size of 4.
int32_t PutInt(HardTail& q, int32_t v) { return PutHardTail(q, &v); }
int32_t GetInt(HardTail& q) {
  // A refused get leaves the target untouched, so -1 comes back from an empty queue.
  int32_t v = -1;
  GetHardTail(q, &v);
  return v;
}

// These are the colours of a queue in good order; after an overflow the bar uses dimmer ones.
const uint32_t kFree = KvRgb(80, 176, 80);
const uint32_t kUsed = KvRgb(192, 80, 80);

}  // namespace

TEST(HardTail, HoldsOneMoreThanItsCapacityAndReportsOverAndUnderflow) {
  const int64_t memory = MemoryCounter;
  HardTail q;
  InitHardTail(q, 2, 4, nullptr);
  // Capacity 2 means three slots of 4 bytes, so the counter rises by 12.
  EXPECT_EQ(MemoryCounter - memory, 12);
  EXPECT_TRUE(q.empty);
  EXPECT_TRUE(PutInt(q, 10));
  EXPECT_TRUE(PutInt(q, 20));
  // Two records reach the stated capacity, but full is set when the extra slot is taken too.
  EXPECT_FALSE(q.full);
  EXPECT_TRUE(PutInt(q, 30));
  EXPECT_TRUE(q.full);
  EXPECT_FALSE(PutInt(q, 40));
  // The refused record changes neither the count nor the records already held, which come out
  // below in the order they went in.
  EXPECT_EQ(q.status, kTailOverflow);
  EXPECT_EQ(q.count, 3);

  EXPECT_EQ(GetInt(q), 10);
  EXPECT_EQ(GetInt(q), 20);
  EXPECT_EQ(GetInt(q), 30);
  EXPECT_EQ(q.status, kTailOverflow);  // a later success does not reset it
  int32_t untouched = 77;
  EXPECT_FALSE(GetHardTail(q, &untouched));
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(q.status, kTailUnderflow);

  DoneHardTail(q);
  EXPECT_EQ(MemoryCounter, memory);
  // Both flags set at once make a put and a get refuse alike, so the freed ring is not touched.
  EXPECT_TRUE(q.empty && q.full);
  EXPECT_FALSE(PutInt(q, 1));  // a queue that is not set up takes nothing
}

TEST(HardTail, IndicesAdvanceBeforeUseWrapAndReturnToZeroWhenEmpty) {
  HardTail q;
  InitHardTail(q, 2, 4, nullptr);
  PutInt(q, 1);
  EXPECT_EQ(q.writeIndex, 1);  // slot 0 is skipped at first
  PutInt(q, 2);
  EXPECT_EQ(GetInt(q), 1);
  EXPECT_EQ(GetInt(q), 2);
  // Taking the last record sets both indices back to 0, so the next put uses slot 1 again and not
  // slot 0.
  EXPECT_EQ(q.readIndex, 0);
  EXPECT_EQ(q.writeIndex, 0);
  PutInt(q, 3);
  EXPECT_EQ(q.writeIndex, 1);

  // Keep it non-empty across the end of the ring.
  PutInt(q, 4);
  PutInt(q, 5);  // slot 0 after the wrap
  // 3 is in slot 1, 4 in slot 2 and 5 in slot 0. The flag says that the write index has passed the
  // end and the read index has not, which tells the order of the two.
  EXPECT_TRUE(q.wrapped);
  EXPECT_EQ(q.writeIndex, 0);
  EXPECT_EQ(GetInt(q), 3);
  EXPECT_EQ(GetInt(q), 4);
  EXPECT_TRUE(q.wrapped);
  // The read index is at 2 and the write index at 0, so 6 goes into slot 1, already freed by
  // reading 3.
  PutInt(q, 6);
  EXPECT_EQ(GetInt(q), 5);  // the read wraps: flag cleared
  EXPECT_FALSE(q.wrapped);
  EXPECT_EQ(GetInt(q), 6);
  EXPECT_TRUE(q.empty);
}

TEST(HardTail, RefusesSizesThatCannotBeHeld) {
  HardTail q;
  InitHardTail(q, -5, 0, nullptr);
  // A negative capacity becomes 0 and a record size of 0 becomes 1, which leaves one usable slot
  // of one byte.
  EXPECT_EQ(q.capacity, 0);
  EXPECT_EQ(q.recordSize, 1);
  char c = 'x';
  EXPECT_TRUE(PutHardTail(q, &c));  // one record fits a capacity of 0
  EXPECT_FALSE(PutHardTail(q, &c));

  HardTail huge;
  // About 2,000,000,001 * 288 bytes do not fit a 32-bit size. No ring is allocated, and later puts
  // are refused as overflow.
  InitHardTail(huge, 2000000000, 288, nullptr);
  EXPECT_EQ(huge.ring, nullptr);
  EXPECT_FALSE(PutHardTail(huge, &c));
  EXPECT_EQ(huge.status, kTailOverflow);
}

TEST(HardTail, BarShowsTheUsedPartAndDimsAfterAnOverflow) {
  RecordingBar bar;
  HardTail q;
  InitHardTail(q, 5, 4, &bar);  // 6 slots, 10 pixels each
  // A drawing first fills the whole bar with a ground colour and then paints the parts over it;
  // for an empty queue both are the free colour over the full width.
  EXPECT_EQ(bar.spans, (std::vector<Span>{{0, 60, kFree}, {0, 60, kFree}}));
  PutInt(q, 1);
  PutInt(q, 2);
  bar.spans.clear();
  GetInt(q);  // read 1, write 2
  // Read index 1 and write index 2 give a used part from 1 * 10 to 2 * 10, with the rest free.
  EXPECT_EQ(bar.spans, (std::vector<Span>{{0, 60, kFree}, {10, 20, kUsed}, {20, 60, kFree}}));

  for (int i = 0; i < 4; ++i) PutInt(q, i);  // write wraps to slot 0
  ASSERT_TRUE(q.wrapped);
  bar.spans.clear();
  DrawHardTailBar(q);
  // After the wrap the picture is turned round: the ground is the used colour, and the free gap
  // runs from the write index, 0, to the read index, 1.
  EXPECT_EQ(bar.spans, (std::vector<Span>{{0, 60, kUsed}, {0, 10, kFree}, {10, 60, kUsed}}));

  // Five records are held and six fit, so the first put fills the queue and the next is refused,
  // which sets the status.
  for (int i = 0; i < 3; ++i) PutInt(q, i);  // one too many
  ASSERT_EQ(q.status, kTailOverflow);
  bar.spans.clear();
  DrawHardTailBar(q);
  EXPECT_EQ(bar.spans.front().color, KvRgb(160, 112, 112));
  EXPECT_EQ(bar.spans.size(), 2u);  // full: no free gap between the write and read index
}

TEST(EventQueues, RecordsKeepTheirLayoutAndCutLongTexts) {
  CreateEventQueues();
  // The text gives capacity, count, read index, write index and the empty flag, where -1 stands
  // for true.
  EXPECT_EQ(GetHardTailStatus(), "max:100 num:0 i1:0 i2:0 empty:-1");
  EXPECT_EQ(InputQueue->recordSize, 288);
  EXPECT_EQ(AuxiliaryQueue->capacity, 5);
  EXPECT_EQ(GlobalCommandQueue->capacity, 50);
  EXPECT_EQ(GlobalCommandQueue->recordSize, 272);

  InputEvent e{256, 65, -1, 10, 20, 45000.25, std::string(300, 'a')};
  EXPECT_TRUE(PutInputEvent(*InputQueue, e));
  EXPECT_EQ(GetHardTailStatus(), "max:100 num:1 i1:0 i2:1 empty:0");
  uint8_t raw[288];
  // Slot 0 is skipped at first, so the first record starts at byte 288 of the ring.
  std::memcpy(raw, InputQueue->ring.get() + 288, 288);
  double t;
  std::memcpy(&t, raw + 24, 8);
  EXPECT_EQ(t, 45000.25);
  // The text is stored as a length byte at 32 and its characters after it. 33 + 255 = 288, so a
  // text of 300 is cut to what the record can hold.
  EXPECT_EQ(raw[32], 255);
  InputEvent back;
  ASSERT_TRUE(GetInputEvent(*InputQueue, back));
  EXPECT_EQ(back.lParam, -1);
  EXPECT_EQ(back.text, std::string(255, 'a'));
  // A record of another size never goes into a queue.
  EXPECT_FALSE(PutGlobalCommand(*InputQueue, GlobalCommand{}));

  // A capacity of 50 takes 51 commands; the next one is refused and the queue keeps the older
  // ones.
  for (int i = 0; i < 51; ++i) EXPECT_TRUE(QueueGlobalCommand(i, -i, 6, "'X'"));
  EXPECT_FALSE(QueueGlobalCommand(0, 0, 6, "dropped"));
  EXPECT_TRUE(GlobalCommandQueue->full);
  GlobalCommand c;
  ASSERT_TRUE(GetGlobalCommand(*GlobalCommandQueue, c));
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.kind, kGlobalCommandByNumber);
  EXPECT_EQ(c.number, 6);
  EXPECT_EQ(c.text, "'X'");
  FreeEventQueues();
  EXPECT_EQ(InputQueue, nullptr);
  EXPECT_FALSE(QueueGlobalCommand(0, 0, 6, "no queue"));
}

TEST(EventQueues, ResolveGlobalCommandByTheShippedWords) {
  kvtest::ResetErrorState();
  ClearCommandWords();
  const std::string savedProgramDir = ProgramDir;
  // The words are loaded from the folder of the test program. The old folder is put back straight
  // after loading, before an assertion can leave the test.
  ProgramDir = testsupport::BinDir();
  LoadCommandWords();
  ProgramDir = savedProgramDir;
  ASSERT_FALSE(HasPendingError());
  const std::string word = GetCommandWord(kGlobalWords, 8);
  ASSERT_FALSE(word.empty());

  GlobalCommand c{1, 2, kGlobalCommandByName, 0, word + " 'A.KVC'"};
  // The leading word is looked up and replaced by its number, and the kind changes to match. What
  // follows the word stays as the arguments, without the blank between them.
  ResolveGlobalCommand(c);
  EXPECT_EQ(c.number, 8);
  EXPECT_EQ(c.kind, kGlobalCommandByNumber);
  EXPECT_EQ(c.text, "'A.KVC'");

  c = GlobalCommand{0, 0, kGlobalCommandByName, 3, "NOSUCHWORD(1,2)"};
  ResolveGlobalCommand(c);
  // An unknown word sets the number to 0, even though 3 was there before; the arguments are still
  // split off.
  EXPECT_EQ(c.number, 0);
  EXPECT_EQ(c.text, "(1,2)");
  ClearCommandWords();
}

namespace {

// Sets up the queues and puts the shared key, button and chat variables at 0, since routing reads
// and changes them from one event to the next.
class KeyRouting : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateEventQueues();
    CtrlDown = ChatTyping = ChatConnected = 0;
    LeftButtonState = RightButtonState = MiddleButtonState = 0;
    ChatLine.clear();
    MainWindowActiveHook = [this] { return active_; };
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be gone before the fixture is destroyed.
    MainWindowActiveHook = nullptr;
    FreeEventQueues();
    CtrlDown = ChatTyping = ChatConnected = 0;
    LeftButtonState = RightButtonState = MiddleButtonState = 0;
  }
  // Queues the event as the main window's message hook does and routes it.
  void Send(int32_t message, int32_t key = 0) {
    // The position 7, 9 is given to the event so that Commands can check that it reaches the
    // command.
    PutInputEvent(*InputQueue, InputEvent{message, key, 0, 7, 9, 0, ""});
    ProcessInputEvent();
  }
  std::vector<std::string> Commands() {
    std::vector<std::string> out;
    GlobalCommand c;
    // Emptying the queue means that a call returns just the commands caused since the previous
    // call.
    while (GetGlobalCommand(*GlobalCommandQueue, c)) {
      EXPECT_EQ(c.number, kSceneGlobalCommand);
      EXPECT_EQ(c.x, 7);
      EXPECT_EQ(c.y, 9);
      out.push_back(c.text);
    }
    return out;
  }
  bool active_ = true;
};

using Texts = std::vector<std::string>;

}  // namespace

TEST_F(KeyRouting, CtrlAWithTheMainWindowActiveSelectsAll) {
  // 256 is key down and 257 key up. Ctrl, 17, is remembered between events, so releasing it makes
  // the next A an ordinary key.
  Send(256, 17);
  Send(256, 65);
  EXPECT_EQ(Commands(), Texts{"'SELECTALL',0,0,0"});
  Send(257, 17);
  Send(256, 65);
  EXPECT_EQ(Commands(), Texts{});
  active_ = false;
  Send(256, 17);
  Send(256, 65);
  // Delete and Enter cause commands in an active window, so this shows that the check covers them
  // as well as Ctrl+A.
  Send(256, 46);
  Send(256, 13);
  EXPECT_EQ(Commands(), Texts{});
}

TEST_F(KeyRouting, EnterDeleteAndTheChatLine) {
  Send(256, 13);
  Send(256, 46);
  EXPECT_EQ(Commands(), (Texts{"'STARTSELECTED',0,0,0", "'DELETESELECTED',0,0,0"}));

  Send(256, 32);  // no chat without a connection
  EXPECT_EQ(ChatTyping, 0);
  EXPECT_EQ(Commands(), Texts{});

  ChatConnected = 1;
  ChatLine = "old";
  // With a connection, a blank opens the chat line: the old text is dropped and the selection
  // cleared. From then on Enter sends the line instead of starting the selected item.
  Send(256, 32);
  EXPECT_EQ(ChatTyping, 1);
  EXPECT_EQ(ChatLine, "");
  Send(256, 32);  // already typing: a blank of the line, no command
  Send(256, 13);
  EXPECT_EQ(ChatTyping, 0);
  EXPECT_EQ(Commands(), (Texts{"'CLEARSELECTION',0,0,0", "'SENDCHATMSG',0,0,0"}));

  // The connection went down while typing: Enter ends the line and sends nothing.
  ChatTyping = 1;
  ChatConnected = 0;
  Send(256, 13);
  EXPECT_EQ(ChatTyping, 0);
  EXPECT_EQ(Commands(), Texts{});
}

TEST_F(KeyRouting, MouseButtonsAndOtherMessages) {
  Send(513);
  Send(516);
  Send(519);
  EXPECT_EQ(LeftButtonState + RightButtonState + MiddleButtonState, 3);
  Send(514);
  Send(517);
  Send(520);
  EXPECT_EQ(LeftButtonState + RightButtonState + MiddleButtonState, 0);
  // 260 is the key down message of a system key; like a plain B it causes no command.
  Send(260, 65);
  Send(256, 66);
  EXPECT_EQ(Commands(), Texts{});
  ProcessInputEvent();  // an empty queue routes nothing
  // Routing checks for an empty queue before it reads, as a read would leave an underflow in the
  // status.
  EXPECT_EQ(InputQueue->status, kTailOk);
}

TEST(EventMonitorTexts, LinesForEachMessage) {
  // The first five values of an event are its message, two parameters and the mouse position. The
  // parameters are printed as eight hex digits, so -1 becomes $FFFFFFFF. A short mouse position is
  // padded to keep the columns in line, while a long one is printed whole and pushes the digits
  // right.
  const struct {
    InputEvent e;
    const char* line;
  } cases[] = {
      {{80, 0x41, 0x1E0001, 0, 0, 0, ""}, "key80 Up $00000041 $001E0001"},
      {{256, 13, 0, 0, 0, 0, ""}, "key down $0000000D $00000000"},
      {{257, 13, 0, 0, 0, 0, ""}, "key up   $0000000D $00000000"},
      {{260, 18, 0, 0, 0, 0, ""}, "key 260d $00000012 $00000000"},
      {{261, 18, -1, 0, 0, 0, ""}, "keyUp261 $00000012 $FFFFFFFF"},
      {{512, 1, 2, 15, -3, 0, ""}, "mouse move 15/-3    $00000001 $00000002"},
      {{512, 0, 0, 123456789, 123456789, 0, ""}, "mouse move 123456789/123456789$00000000 $00000000"},
      {{515, 0, 0, 0, 0, 0, ""}, "l button double click"},
      {{518, 0, 0, 0, 0, 0, ""}, "r button double click"},
      {{520, 0, 0, 0, 0, 0, ""}, "m mouse up"},
      {{522, 0x00780000, 0, 0, 0, 0, ""}, "mouse wheels $00000000 DOWN"},
      {{522, static_cast<int32_t>(0xFF880000u), 0, 0, 0, 0, ""}, "mouse wheels $FF000000 UP"},
      {{999, 0, 0, 0, 0, 0, ""}, "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(EventLine(c.e), c.line);
}

namespace {

// Writes into a list owned by the test, because the monitor is destroyed by FreeEventMonitor; the
// list must outlive it. The bar belongs to the monitor, and the input queue keeps a plain pointer
// to it.
class FakeMonitor : public EventMonitorView {
 public:
  explicit FakeMonitor(std::vector<EventMonitorTexts>* shown) : shown_(shown) {}
  bool MonitorVisible() const override { return visible; }
  void ShowEventTexts(const EventMonitorTexts& t) override { shown_->push_back(t); }
  HardTailBar* MonitorFillBar() override { return &bar; }
  bool visible = false;
  RecordingBar bar;

 private:
  std::vector<EventMonitorTexts>* shown_;
};

}  // namespace

TEST(EventMonitor, ShowsRoutedEventsOnlyWhileVisible) {
  std::vector<EventMonitorTexts> shown;
  int made = 0;
  EventMonitorFactory = [&] {
    ++made;
    return std::make_unique<FakeMonitor>(&shown);
  };
  CreateEventMonitor();
  CreateEventMonitor();  // the window is made once; the queues again
  EXPECT_EQ(made, 1);
  // The cast holds because the factory above makes no other type.
  auto* monitor = static_cast<FakeMonitor*>(EventMonitor.get());
  EXPECT_EQ(InputQueue->bar, &monitor->bar);
  EXPECT_FALSE(monitor->bar.spans.empty());

  PutInputEvent(*InputQueue, InputEvent{513, 0, 0, 0, 0, 0, ""});
  ProcessInputEvent();
  // The hidden monitor gets no texts, but the event is still routed: label4 below shows the left
  // button as down.
  EXPECT_TRUE(shown.empty());
  monitor->visible = true;
  PutInputEvent(*InputQueue, InputEvent{516, 0, 0, 0, 0, 0, ""});
  PutInputEvent(*InputQueue, InputEvent{256, 65, 0, 0, 0, 0, ""});
  ProcessInputEvent();
  ASSERT_EQ(shown.size(), 1u);
  // The earlier event emptied the queue and reset its indices, so these two took slots 1 and 2.
  // One has been read, which leaves one record, read index 1 and write index 2.
  EXPECT_EQ(shown[0].label1, "max:100 num:1 i1:1 i2:2 empty:0");
  EXPECT_EQ(shown[0].label2, "r mouse down");
  EXPECT_EQ(shown[0].label3, "");
  EXPECT_EQ(shown[0].label4, "Left Button DOWN");
  EXPECT_EQ(shown[0].label5, "Right Button DOWN");
  EXPECT_EQ(shown[0].label6, "Middle Button Up");

  FreeEventMonitor();
  EXPECT_EQ(EventMonitor, nullptr);
  EXPECT_EQ(InputQueue, nullptr);
  // The factory refers to local variables of this test, so it must not stay behind.
  EventMonitorFactory = nullptr;
  LeftButtonState = RightButtonState = 0;
}
