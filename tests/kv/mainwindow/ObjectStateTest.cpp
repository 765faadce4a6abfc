// The state text running copies of the program exchange: how an object's state is written,
// and what a received state does to the local copy of the object.
#include <gtest/gtest.h>


#include <string>

#include "kv/foundation/EventQueues.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/TempDir.h"

namespace kvtest {
namespace {

using namespace kv;

class ObjectState : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    InitChartScope();
    CreateObjectSet();
    for (int i = 0; i < 2; ++i) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    }
    SceneEventHook = [this](int32_t e, int32_t n) { events_.push_back({e, n}); };
  }
  void TearDown() override {
    SceneEventHook = nullptr;
    MirrorSquare[0] = 0;
    FreeObjectSet();
    LanguageTest::TearDown();
  }
  TKvObject& O(int32_t n) { return *ObjectSet->At(n); }
  // The state text of object n without its leading " S " and Ident field.
  std::string Sent(int32_t n) {
    const std::string t = FormatObjectState(MakeObjectState(O(n)));
    return t.substr(t.find(';') + 1);
  }
  std::vector<std::pair<int32_t, int32_t>> events_;
};

TEST_F(ObjectState, TheTextHasEighteenFieldsWithOneDecimal) {
  TKvObject& o = O(1);
  o.Ident = "A7";
  o.RealPos = {100, -20.26};
  o.Velocity = {0, 0};
  o.Goal = {100, -20.26};
  o.Living = 1;
  o.Age = 3;
  o.Life = 0;
  o.Health = 1;
  o.Angle = 0;
  o.Team = 12;
  EXPECT_EQ(FormatObjectState(MakeObjectState(o)),
            " S A7;;100.0/-20.3;0.0/0.0;100.0/-20.3;-1;3.0;0.0;1.0;0.0;0.0;0.0;0.0;0;0;0;0;12;");
}

TEST_F(ObjectState, AReceivedStateIsTakenOverAndMirroredOnRequest) {
  O(1).RealPos = {50, 60};
  O(1).Velocity = {1, 2};
  O(1).Goal = {-5, 7.5};
  O(1).Age = 4;
  O(1).Angle = 90;
  O(1).State = 3;
  O(1).SKind = 1;
  O(1).Team = 2;
  O(1).TargetIdent = "B2";
  ApplyObjectState(2, Sent(1), 0);
  EXPECT_EQ(Sent(2), Sent(1));
  EXPECT_EQ(O(2).RealPos.x, 50);
  EXPECT_EQ(O(2).RealPos.y, 60);

  MirrorSquare[0] = 1;
  ApplyObjectState(2, Sent(1), 0);
  EXPECT_EQ(O(2).RealPos.x, -50);
  EXPECT_EQ(O(2).RealPos.y, -60);
  EXPECT_EQ(O(2).Goal.x, 5);
  EXPECT_EQ(O(2).Velocity.y, -2);

  // An object that sends its own state takes none.
  MirrorSquare[0] = 0;
  O(2).UdpState = 1;
  O(1).RealPos = {1, 1};
  ApplyObjectState(2, Sent(1), 0);
  EXPECT_EQ(O(2).RealPos.x, -50);
}

TEST_F(ObjectState, ATeamOfZeroKillsOnlyAnObjectOfATeamAboveTen) {
  struct Case {
    int32_t team;
    bool killed;
  } cases[] = {{12, true}, {5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    events_.clear();
    O(2).Living = 1;
    O(2).Team = c.team;
    O(1).Team = 0;
    ApplyObjectState(2, Sent(1), 0);
    EXPECT_EQ(O(2).Team, 0);
    EXPECT_EQ(!O(2).Living, c.killed);
    EXPECT_EQ(events_.size(), c.killed ? 1u : 0u);
  }
}

TEST_F(ObjectState, ALowerHealthIsAHit) {
  O(2).Health = 1;
  O(1).Health = 0.5;
  ApplyObjectState(2, Sent(1), 0);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].first, 20012);
  EXPECT_EQ(O(2).Health, 0.5);
}

TEST_F(ObjectState, ShortOrBadFieldsReadAsNothing) {
  O(2).RealPos = {5, 5};
  O(2).Health = 1;
  O(2).Team = 3;
  ApplyObjectState(2, "T9; nan/1e400 ;x/;", 0);
  EXPECT_EQ(O(2).TargetIdent, "T9");
  EXPECT_EQ(O(2).RealPos.x, 0) << "not a number";
  EXPECT_EQ(O(2).RealPos.y, 0) << "no place on any chart";
  EXPECT_EQ(O(2).Health, 0) << "missing";
  EXPECT_EQ(O(2).Team, 0);
  for (const char* text : {"", ";;;;", "////;;/;", ";;1e308/-1e308;"}) ApplyObjectState(2, text, 0);
  EXPECT_EQ(O(2).RealPos.x, 0);
}

// What one object sends, another takes to the same state: a state received over the
// network (a datagram, applied by global command 30) is sent on as it was taken, and a
// fresh object that takes that sends the same. The target is the state's one text; the
// fuzzer's find is a target of over 255 bytes whose cut ended among blanks.
TEST_F(ObjectState, AReceivedStateIsSentOnAsItWasTakenOnEveryRoadOfItsText) {
  const std::string found = testsupport::ReadFixture("kv/mainwindow/state-fuzz-finds/target-cut-among-blanks");
  ASSERT_FALSE(found.empty());
  const struct {
    const char* road;
    std::string state;  // the fields after the Ident, the last with its ";"
  } cases[] = {
      {"the fuzzer's find", found + ";"},
      {"a long target cut among blanks", std::string(250, 'T') + std::string(10, ' ') + "x;1.0/2.0;"},
      {"blanks around the target", "   B2   ;1.0/2.0;"},
      {"a target of 255 bytes", std::string(255, 'T') + ";1.0/2.0;"},
  };
  CreateEventQueues();
  ApplyObjectStateHook = [](int32_t n, const std::string& state) { ApplyObjectState(n, state, 0); };
  const auto receive = [](const std::string& ident, const std::string& state) {
    ReceiveObjectDatagram("127.0.0.2", 0, "1 S " + ident + ";" + state);
    while (!GlobalCommandQueue->empty) RunNextGlobalCommand();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.road);
    O(1).Ident = "A1";
    O(2).Ident = "B2";
    receive("A1", c.state);
    ASSERT_LE(O(1).TargetIdent.size(), 255u);
    O(2).Health = O(1).Health;
    O(2).Team = 0;
    receive("B2", Sent(1));
    EXPECT_EQ(Sent(2), Sent(1));
  }
  ApplyObjectStateHook = nullptr;
  ClearPendingDatagrams();
  FreeEventQueues();
}

TEST_F(ObjectState, AClockTakesAHigherCounterOnce) {
  TKvObject& clock = O(2);
  MakeMovieTextPicture(*clock.Picture, "NOFILE.TXT", 0, 0, 0);
  ASSERT_TRUE(clock.Picture->Text);
  clock.State = kClockState;
  clock.Picture->Text->Counter = 5;
  O(1).State = kClockState;
  O(1).Age = 0;
  // The sender's counter goes as its age field.
  const std::string sent = ";0.0/0.0;0.0/0.0;0.0/0.0;-1;9.0;0.0;1.0;0.0;0.0;0.0;0.0;101;0;0;0;0;";
  ApplyObjectState(2, sent, 0);
  EXPECT_EQ(clock.Picture->Text->Counter, 9);
  EXPECT_EQ(clock.Team, -1);
  // Its team is no longer 0: a second overtake is not taken.
  ApplyObjectState(2, ";0.0/0.0;0.0/0.0;0.0/0.0;-1;20.0;0.0;1.0;0.0;0.0;0.0;0.0;101;0;0;0;0;", 0);
  EXPECT_EQ(clock.Picture->Text->Counter, 9);
}

}  // namespace
}  // namespace kvtest
