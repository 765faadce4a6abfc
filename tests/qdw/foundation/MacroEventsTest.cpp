/*
 * Tests how user events are recorded on a stack, replayed to windows and kept in files. A replay
 * call names the event sources its window accepts and hands matching events to a callback;
 * ReplayPosition, shared between calls, says where the next one goes on. The fixture resets the
 * replay state, counts refreshes of the recorder display and restores the clock that the delay
 * test swaps for a fake one.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/RecordFile.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;

namespace {

int statusCalls = 0;
// SetUp does not reset the fake time or the read count. The delay test takes both as totals from
// zero, so another test that installs FakeClock would have to reset them first.
int64_t fakeNow = 0;
int clockReads = 0;
int64_t FakeClock() {
  ++clockReads;
  return fakeNow += 100000;  // each look at the clock finds 0.1 s gone
}

class MacroTest : public qdwtest::FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    MacroRecording = MacroReplaying = 0;
    ReplayPosition = ReplayDelay = 0;
    statusCalls = 0;
    // A kind other than 0 adds 100, so an expected count such as 2 also proves that the calls were
    // made with kind 0.
    Hooks().ShowRecorderStatus = [](int kind) { statusCalls += kind == 0 ? 1 : 100; };
  }
  void TearDown() override {
    Hooks().ShowRecorderStatus = nullptr;
    WaitClockMicroseconds = saved;
    ReplayPosition = ReplayDelay = 0;
    FoundationTest::TearDown();
  }
  // Taken when the fixture is constructed, before a test body can install its own clock; TearDown
  // puts it back.
  int64_t (*saved)() = WaitClockMicroseconds;
};

EventSources Sources(std::initializer_list<int> s) {
  EventSources set;
  for (int x : s) set.set(static_cast<size_t>(x));
  return set;
}

}  // namespace

TEST_F(MacroTest, RecordedEventsAreLittleEndianAndTheDisplayFollows) {
  RecordUserEvent(31, 3, 1001);
  RecordUserEvent(11, -1, 0x01020304);
  EXPECT_EQ(statusCalls, 2);
  ASSERT_EQ(UserEventCount(), 2);
  EXPECT_EQ(UserEventAt(1).code, 0x01020304);
  EXPECT_EQ(UserEventAt(1).mode, -1);
  // Source, mode and code take four bytes each, and 1001 is 0x3E9, stored as E9 03 00 00. The
  // explicit length 12 keeps the zero bytes, at which the literal would otherwise end.
  EXPECT_EQ(EncodeUserEvent({31, 3, 1001}), std::string("\x1F\0\0\0\x03\0\0\0\xE9\x03\0\0", 12));
  // 5416 * 12 is 64,992; one more event would make 65,004.
  EXPECT_EQ(UserEventStack->capacity, 5416);  // 12-byte events in less than 65,000 bytes
}

TEST_F(MacroTest, AFullRecordingDropsFurtherEventsButStillRefreshesTheDisplay) {
  for (int i = 0; i < 5416; ++i) RecordUserEvent(11, 1, i);
  RecordUserEvent(31, 3, 1002);
  EXPECT_EQ(UserEventCount(), 5416);
  EXPECT_EQ(UserEventAt(5415).code, 5415);
  // One refresh for each of the 5416 stored events and one for the dropped event.
  EXPECT_EQ(statusCalls, 5417);
}

TEST_F(MacroTest, ReplayStopsAtAnotherWindowsEvent) {
  for (UserEvent e : {UserEvent{31, 3, 1001}, UserEvent{31, 9, 5}, UserEvent{12, 1, 2}, UserEvent{31, 3, 1018}})
    RecordUserEvent(e.source, e.mode, e.code);
  std::vector<int> seen;
  ReplayUserEvents(Sources({31}), [&](const UserEvent& e) {
    seen.push_back(e.code);
    return true;
  });
  // Matching goes by source alone, so the event with mode 9 is delivered too. The event from
  // source 12 stops the replay and stays unread at index 2 for a window that accepts it.
  EXPECT_EQ(seen, (std::vector<int>{1001, 5}));
  EXPECT_EQ(ReplayPosition, 2);
  ReplayUserEvents(Sources({11, 12}), [&](const UserEvent& e) {
    seen.push_back(e.code);
    return true;
  });
  EXPECT_EQ(ReplayPosition, 3);
}

TEST_F(MacroTest, ADialogThatClosedLeavesTheNextEventsToTheNextDialog) {
  RecordUserEvent(31, 3, 1001);
  RecordUserEvent(31, 3, 1018);
  // Returning false ends the replay. ApplyGeneralDialogEvent returns true when the event closed
  // the dialog, hence the negation.
  const auto dialog = [](const UserEvent& e) { return !ApplyGeneralDialogEvent(e); };
  ReplayUserEvents(Sources({31}), dialog);
  EXPECT_EQ(GeneralDialogAnswer, 1);
  // The event that closed the dialog counts as played, so the next dialog starts at code 1018.
  EXPECT_EQ(ReplayPosition, 1);
  ReplayUserEvents(Sources({31}), dialog);
  EXPECT_EQ(GeneralDialogAnswer, 3);
  EXPECT_EQ(ReplayPosition, 2);
}

TEST_F(MacroTest, ReplayDoesNothingOnAnEmptyStackOrWithAnErrorPendingOrForStrangeSources) {
  int calls = 0;
  const auto count = [&](const UserEvent&) { return ++calls, true; };
  ReplayUserEvents(Sources({31}), count);
  RecordUserEvent(31, 3, 1001);
  ReportErrorText("x");
  ReplayUserEvents(Sources({31}), count);
  ClearErrorState();
  ReplayPosition = -5;  // set from outside; never read before the stack
  ReplayUserEvents(Sources({31}), count);
  ReplayPosition = 0;
  HardStackClear(*UserEventStack);
  // 287 has 31 as its low byte, so a source cut down to one byte would wrongly match the window
  // here.
  RecordUserEvent(256 + 31, 3, 1001);  // a source outside 0 to 255 belongs to no window
  ReplayUserEvents(Sources({31}), count);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(ReplayPosition, 0);
}

TEST_F(MacroTest, ReplayWaitsTheDelayAfterEachEvent) {
  WaitClockMicroseconds = FakeClock;
  RecordUserEvent(31, 9, 1);
  RecordUserEvent(31, 9, 2);
  ReplayDelay = 1000;  // 0.864 s
  int64_t waited = 0;
  ReplayUserEvents(Sources({31}), [&](const UserEvent&) { return true; });
  waited = fakeNow;
  // 0.1 s per look: the start, then 9 looks until more than 0.864 s have passed.
  EXPECT_EQ(clockReads, 2 * 10);
  // A tick is 864 microseconds. Counted from the starting look, eight more give 0.8 s, which is
  // too little, and the ninth gives 0.9 s. Two events thus use 20 looks, or 2.0 s of fake time
  // against 1.728 s asked for.
  EXPECT_GT(waited, 2 * 864000);
  clockReads = 0;
  // A delay of zero or less returns without looking at the clock.
  WaitTicks(0);
  WaitTicks(-3);
  EXPECT_EQ(clockReads, 0);
}

TEST_F(MacroTest, MacroFilesRoundTripAndDamagedOnesAreRefused) {
  RecordUserEvent(31, 3, 1001);
  RecordUserEvent(11, 2, -7);
  // Mode 2 writes the stack to the file and mode 1 reads it back.
  TransferStackFile(2, "M.MAC", *UserEventStack);
  ASSERT_FALSE(IsErrorPending()) << Errors();
  const std::string image = dir.read("M.MAC");
  // A 6-byte header comes before the events. The changes below show that the event count is at
  // offset 2 and the item size at offset 4.
  EXPECT_EQ(image.size(), 6u + 24u);
  HardStackClear(*UserEventStack);
  TransferStackFile(1, "M.MAC", *UserEventStack);
  ASSERT_EQ(UserEventCount(), 2);
  EXPECT_EQ(UserEventAt(1).code, -7);

  struct Bad {
    const char* name;
    std::string bytes;
  };
  std::string wrongSize = image;
  wrongSize[4] = 8;  // items of 8 bytes
  std::string tooMany = image;
  tooMany[2] = '\xFF';  // 65,535 events
  tooMany[3] = '\xFF';
  const Bad bad[] = {{"wrong item size", wrongSize}, {"count past the block", tooMany}, {"header cut", image.substr(0, 3)}};
  for (const auto& b : bad) {
    dir.write("BAD.MAC", b.bytes);
    TransferStackFile(1, "BAD.MAC", *UserEventStack);
    EXPECT_TRUE(IsErrorPending()) << b.name;
    // Clears the error so that the next file has to raise its own.
    ClearErrorState();
  }
  dir.write("CUT.MAC", image.substr(0, 6 + 12 + 5));  // the second event cut short
  TransferStackFile(1, "CUT.MAC", *UserEventStack);
  EXPECT_TRUE(IsErrorPending());
  // The whole first event may have been kept, but the partial second one must not be counted.
  EXPECT_LE(UserEventCount(), 1);
}
