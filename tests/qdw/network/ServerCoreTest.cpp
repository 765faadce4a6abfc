// The server's handling of lines, registrations, relays, pings and removals, driven
// through fake connections and the standing clock.
#include <gtest/gtest.h>

#include <memory>

#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

class ServerCoreTest : public NetworkTest {
 protected:
  qdw::ServerCore core;
  std::vector<std::unique_ptr<FakeConnection>> conns;
  qdw::LogFileObj log;

  void SetUp() override {
    NetworkTest::SetUp();
    core.hostName = "host";
    core.welcomeText = "";
    core.texts.Load();
  }
  void TearDown() override {
    core.CloseAllConnections();
    qdw::CloseLogFile(log);
    NetworkTest::TearDown();
  }

  FakeConnection& Connect(int port = 0) {
    auto c = std::make_unique<FakeConnection>();
    c->core = &core;
    c->port = port ? port : 1000 + static_cast<int>(conns.size());
    core.Accepted(c.get());
    conns.push_back(std::move(c));
    return *conns.back();
  }
  FakeConnection& Registered(const std::string& nick) {
    FakeConnection& c = Connect();
    core.Received(&c, "REGISTER_AS " + nick + "\r");
    c.sent.clear();
    for (auto& o : conns) o->sent.clear();
    return c;
  }
  void Line(FakeConnection& c, const std::string& line) { core.Received(&c, line + "\r"); }
};

TEST_F(ServerCoreTest, RegistrationWelcomesTheClientAndIntroducesItToTheOthers) {
  core.welcomeText = "  Hello\r\nsecond line ";
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Connect();
  Line(bob, "REGISTER_AS Bob");
  EXPECT_EQ(bob.Take(),
            "WELCOME_QDW Bob - host\nWELCOME_QDW\nWELCOME_QDW Hello\nWELCOME_QDW second line\nWELCOME_QDW\n"
            "USER_LIST Ann 10.0.0.1\nUSER_LIST Bob 10.0.0.1\n");
  EXPECT_EQ(ann.Take(), "NEW_USER Bob 10.0.0.1\n");
  EXPECT_EQ(core.Count(), 2);
}

TEST_F(ServerCoreTest, NicksAreCutTo11AndRefusedWhenTakenOrReserved) {
  struct Case {
    std::string line;
    std::string expected;
  } cases[] = {
      {"REGISTER_AS abcdefghijklmno", "WELCOME_QDW abcdefghijk - host\n"},
      {"REGISTER_AS bob", "TRY_NICK bob_2\nERROR_CON this nick(bob) already exists, please try another\n"},
      {"REGISTER_AS sErVeR", "TRY_NICK sErVeR_1\nERROR_CON this nick(sErVeR) already exists, please try another\n"},
      // Separators and control bytes would make a nick show as another.
      {"REGISTER_AS bob:x", "TRY_NICK bobx\nERROR_CON this nick(bobx) is not allowed, please try another\n"},
      {std::string("REGISTER_AS a\0b\x01" "c", 17), "TRY_NICK abc\nERROR_CON this nick(abc) is not allowed"},
      {"REGISTER_AS Bob:", "TRY_NICK Bob_2\nERROR_CON this nick(Bob) is not allowed"},
      {"REGISTER_AS abcdefghij klm", "TRY_NICK abcdefghij\n"},
      {"REGISTER_AS ::", "TRY_NICK Guest_1\n"},
      // An empty nick would name nobody: lines to it and the user list could not reach it.
      {"REGISTER_AS", "TRY_NICK Guest_1\nERROR_CON this nick() is not allowed, please try another\n"},
      {"REGISTER_AS ", "TRY_NICK Guest_1\nERROR_CON this nick() is not allowed"},
  };
  Registered("Bob");
  Registered("bob_1");
  for (const Case& c : cases) {
    FakeConnection& x = Connect();
    Line(x, c.line);
    EXPECT_EQ(x.Take().substr(0, c.expected.size()), c.expected) << c.line;
  }
  EXPECT_EQ(core.Count(), 3);
  EXPECT_EQ(core.FindClientByNick(""), 0);
}

TEST_F(ServerCoreTest, LinesFromUnknownSendersGetTheUnknownUserAnswer) {
  Registered("Bob");
  FakeConnection& stranger = Connect();
  Line(stranger, "HELLO Bob:hi");
  Line(stranger, "a_message Bob:hi");
  EXPECT_EQ(stranger.Take(),
            "ERROR_CON you are unknown user, try to register (HELLO Bob:hi)\n"
            "ERROR_CON you are unknown user, try to register (Bob:hi)\n");
}

TEST_F(ServerCoreTest, MessagesGoToAllWithTheRegisteredSenderName) {
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Registered("Bob");
  Line(ann, "a_message Ann:hi all");
  EXPECT_EQ(bob.Take(), "A_MESSAGE Ann:hi all\n");
  EXPECT_EQ(ann.Take(), "A_MESSAGE Ann:hi all\n");
  // Ann cannot speak as Bob: her name goes in front and nothing of the text is lost.
  Line(ann, "A_MESSAGE Bob:I am Bob");
  EXPECT_EQ(bob.Take(), "A_MESSAGE Ann:Bob:I am Bob\n");
  ann.Take();
  Line(ann, "PRIVATE Bob:Ann:secret");
  EXPECT_EQ(bob.Take(), "PRIVATE Ann:Bob:Ann:secret\n");
  EXPECT_EQ(ann.Take(), "SRVECHO PRIVATE\n");
}

TEST_F(ServerCoreTest, PrivateLinesReachTheTargetAndAlwaysEchoToTheSender) {
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Registered("Bob");
  Line(ann, "PRIVATE Ann:bob:hello");
  EXPECT_EQ(bob.Take(), "PRIVATE Ann:bob:hello\n");
  EXPECT_EQ(ann.Take(), "SRVECHO PRIVATE\n");
  Line(ann, "PRIVATE Ann:Nobody:hi");
  EXPECT_EQ(ann.Take(), "SRVECHO PRIVATE\n");
  EXPECT_EQ(bob.Take(), "");
}

TEST_F(ServerCoreTest, RelaysByWord) {
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Registered("Bob");
  struct Case {
    const char* line;
    const char* toBob;
  } cases[] = {
      {"FILE Ann:Bob:a.txt*10 1.2.3.4 512", "FILE Ann:Bob:a.txt*10 1.2.3.4 512\n"},
      {"SENDFAST Ann:Bob:x", "SENDFAST Ann:Bob:x\n"},
      {"ACCEPTFBUSY Ann:Bob:whatever", "ACCEPTFBUSY Ann:Bob:User File Receiver is busy\n"},
      {"USERTOUSER Ann:Bob:farok r#5", "USERTOUSER Ann:Bob:farok r#5\n"},
      {"ACCEPT_RDY_C Ann:Bob:1", "ACCEPT_RDY_C Ann:Bob:1\n"},
      {"LOCK Ann:Bob:key1", "LOCK Ann:Bob:key1\n"},
      {"LOCK Ann:.:key1", ""},
      {"USER_LIST Ann:x", ""},
      {"FILE Ann:Nobody:x", ""},
  };
  for (const Case& c : cases) {
    Line(ann, c.line);
    EXPECT_EQ(bob.Take(), c.toBob) << c.line;
    EXPECT_EQ(ann.Take(), "") << c.line;
  }
}

TEST_F(ServerCoreTest, UnknownCommandsAreOnlyNoted) {
  FakeConnection& bob = Registered("Bob");
  std::vector<std::string> shown;
  struct View : qdw::ServerView {
    std::vector<std::string>* out;
    void Show(const std::string& s, const std::string& t, int) override { out->push_back(s + "|" + t); }
  } view;
  view.out = &shown;
  core.view = &view;
  Line(bob, "Bob:hello");
  core.view = nullptr;
  EXPECT_EQ(bob.Take(), "");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "|unknown command \"Bob:hello\""), shown.end());
}

TEST_F(ServerCoreTest, SetNickRenamesOrRefusesAsBusy) {
  FakeConnection& bob = Registered("Bob");
  FakeConnection& ann = Registered("Ann");
  Line(bob, "SETNICK bob");
  EXPECT_EQ(bob.Take(), "A_MESSAGE server: This nick \"bob\" is busy\n");
  Line(bob, "SETNICK bo:b");
  EXPECT_EQ(bob.Take(), "A_MESSAGE server: This nick \"bo:b\" is busy\n");
  for (const char* blank : {"SETNICK", "SETNICK    "}) {
    Line(bob, blank);
    EXPECT_NE(bob.Take().find("is busy"), std::string::npos) << blank;
  }
  EXPECT_EQ(core.FindClientByNick(""), 0);
  Line(bob, "SETNICK Robert_the_Great");
  EXPECT_EQ(ann.Take(), "SETNICK Bob Robert_the_\n");
  EXPECT_EQ(core.FindClientByNick("robert_the_"), 1);
}

TEST_F(ServerCoreTest, TheHundredAndFirstClientIsRefusedAndClosed) {
  for (int i = 0; i < qdw::kMaxClients; ++i) Registered("u" + std::to_string(i));
  FakeConnection& late = Connect();
  Line(late, "REGISTER_AS late");
  EXPECT_EQ(late.Take(), "ERROR_CON the server is full (100 users), try later\n");
  EXPECT_FALSE(late.open);
  EXPECT_EQ(core.Count(), 100);
  EXPECT_EQ(core.FindClientByNick("late"), 0);
}

TEST_F(ServerCoreTest, ASilentClientIsPingedThenRemoved) {
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Registered("Bob");
  Advance(43);
  core.Tick();
  EXPECT_EQ(bob.Take(), "");
  Advance(1);  // more than 43.2 s
  core.Tick();
  EXPECT_EQ(bob.Take(), "PING_QDW Bob\n");
  Line(ann, "PONG_QDW Ann: pong");
  Advance(5);
  Line(ann, "PONG_QDW pong");  // no ping outstanding for Ann since her answer
  EXPECT_EQ(core.Client(1).state, qdw::kClientHeard);
  Advance(166.5);  // 215.5 s since Bob was last heard
  core.Tick();
  EXPECT_TRUE(bob.open);
  Advance(1.5);
  core.Tick();
  EXPECT_FALSE(bob.open);
  EXPECT_EQ(core.Count(), 1);
  EXPECT_NE(ann.Take().find("USER_EXITS Bob closed connection\n"), std::string::npos);
}

TEST_F(ServerCoreTest, PongRecordsTheRoundTripOfAnOutstandingPing) {
  FakeConnection& ann = Registered("Ann");
  Advance(44);
  core.Tick();
  Advance(0.5);
  Line(ann, "PONG_QDW Ann: pong");
  EXPECT_NEAR(core.Client(1).roundTrip * 86400.0, 0.5, 0.002);
  EXPECT_EQ(core.Client(1).state, qdw::kClientHeard);
}

TEST_F(ServerCoreTest, UnregisteredConnectionsTimeOut) {
  FakeConnection& idle = Connect();
  FakeConnection& ann = Registered("Ann");
  Advance(215.5);
  Line(ann, "A_MESSAGE Ann:still here");
  core.Tick();
  EXPECT_TRUE(idle.open);
  Advance(1.5);
  core.Tick();
  EXPECT_FALSE(idle.open);
  EXPECT_EQ(core.ConnectionCount(), 1);
}

TEST_F(ServerCoreTest, ClosedConnectionsAreRemovedWithoutHanging) {
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Registered("Bob");
  FakeConnection& cid = Registered("Cid");
  // Closed without a report: the record must still go when the server bans or stops.
  bob.open = false;
  cid.open = false;
  ann.Take();
  core.RemoveAllClients("stop");
  EXPECT_EQ(core.Count(), 0);
  EXPECT_FALSE(ann.open);
  // What no close of ours ended keeps the reason it was given.
  EXPECT_EQ(ann.Take(), "USER_EXITS Cid stop\nUSER_EXITS Bob stop\n");
}

TEST_F(ServerCoreTest, DisconnectAndBanAnnounceTheExit) {
  FakeConnection& ann = Registered("Ann");
  FakeConnection& bob = Registered("Bob");
  Registered("Cid");
  Line(bob, "DISCONNECT Bob:bye");
  EXPECT_FALSE(bob.open);
  EXPECT_EQ(ann.Take(), "USER_EXITS Bob closed connection\n");
  core.RemoveClient(core.FindClientByNick("Cid"), "ban", true);
  EXPECT_EQ(ann.Take(), "USER_EXITS Cid closed connection\n");
  EXPECT_EQ(core.Count(), 1);
}

TEST_F(ServerCoreTest, ASecondRegistrationOnOneConnectionIsRefused) {
  FakeConnection& ann = Registered("Ann");
  Line(ann, "REGISTER_AS Other");
  EXPECT_EQ(ann.Take(), "ERROR_CON you are already registered as Ann\n");
  EXPECT_EQ(core.Count(), 1);
  ann.Close();
  EXPECT_EQ(core.Count(), 0);
}

TEST_F(ServerCoreTest, TheLogHoldsReceivedLinesButNeverKeysOrPongs) {
  qdw::LogSettings s;
  s.fileName = "S.LOG";
  s.maxLines = 50;
  ASSERT_TRUE(qdw::OpenLogFile(log, s));
  core.log = &log;
  FakeConnection& ann = Registered("Ann");
  Registered("Bob");
  Line(ann, "UNLOCK Ann:Bob:topsecret");
  Line(ann, "ADMIN Ann:Bob:topsecret2");
  Line(ann, "LOCK Ann:topsecret3");
  Line(ann, "UNLOCK topsecret4");
  Line(ann, "PONG_QDW Ann: pong");
  Line(ann, "A_MESSAGE Ann:hi");
  core.RemoveClient(2, "ban", true);
  const std::string all = dir.read("S.LOG");
  EXPECT_EQ(all.find("topsecret"), std::string::npos);
  EXPECT_EQ(all.find("PONG"), std::string::npos);
  EXPECT_NE(all.find("RECEIVED_TEXT UNLOCK Ann:Bob:***"), std::string::npos);
  EXPECT_NE(all.find("SEND_UL UNLOCK Ann:Bob:***"), std::string::npos);
  EXPECT_NE(all.find("RECEIVED_TEXT A_MESSAGE Ann:hi"), std::string::npos);
  EXPECT_NE(all.find("BAN_USER Bob(10.0.0.1)"), std::string::npos);
}

}  // namespace
}  // namespace qdwtest
