// The network command as command lines use it, against a real server and client on
// loopback: the server's words, USERMODE's wait and time limits, "@" names, the network
// link mode of table notices, and a session ended while a file transfer runs.
#include <netdb.h>

#include <gtest/gtest.h>

// The table engine before Qt: its headers use a name that Qt keeps as a macro.
#include "tests/qdw/commands/CommandMachineFixture.h"
#include "tests/support/QtWait.h"
#include "platform/Clock.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientProgram.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/NetServer.h"

#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace qdwtest {
namespace {

struct LinesView : qdw::ClientView {
  std::vector<std::string> lines;
  bool holdOffers = false;
  void ShowLine(const std::string& from, const std::string& text, uint32_t) override {
    lines.push_back(from.empty() ? text : "<" + from + "> " + text);
  }
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  bool FileOffered() override { return holdOffers; }
};

std::vector<std::string> notices;
void RecordNotice(int32_t, const std::string& text, const std::string& sender) { notices.push_back(sender + ":" + text); }

// Moves the stopped clock on by `step` at every pass of the event loop, counting the steps.
struct ClockMover {
  QTimer timer;
  int steps = 0;
  explicit ClockMover(std::chrono::milliseconds step) {
    QObject::connect(&timer, &QTimer::timeout, [this, step] {
      ++steps;
      platform::AdvanceClock(step);
    });
    timer.start(0);
  }
};

class NetCommandTest : public CommandMachineTest {
 protected:
  LinesView aliceView;

  void SetUp() override {
    CommandMachineTest::SetUp();
    platform::SetClock(platform::ClockTime(std::chrono::seconds(1772366400)));
    qdw::EnsureNetWords();
    qdw::CreateServerLists();
    qdw::NetworkDefaults(10);
    qdw::ClientSettingsReset(10);
    qdw::ResetAccessList();
    qdw::InstallClientHooks();
    qdw::ServerSettings.port = 0;
    qdw::InstanceLinkMode = 0;
    notices.clear();
  }
  void TearDown() override {
    qdw::DestroyNetClient();
    qdw::DestroyServer();
    qdw::FreeServerLists();
    qdw::ResetAccessList();
    qdw::ClientSettingsReset(10);
    qdw::InstanceLinkMode = 0;
    platform::ResetClock();
    CommandMachineTest::TearDown();
  }
  int32_t ListeningPort() {
    EXPECT_EQ(Run("NET SERVER(0,0,0,0,1)"), "");
    EXPECT_TRUE(qdw::IsServerListening());
    return qdw::Server()->host.Port();
  }
  // The program's own client, connected and registered as alice.
  void ConnectAlice(int32_t port) {
    qdw::CreateNetClient();
    qdw::Client()->view = &aliceView;
    EXPECT_EQ(Run("NET CONNECTTO(0,'','127.0.0.1'," + std::to_string(port) + ",'alice')"), "");
    EXPECT_EQ(Run("NET WAITFOR('REGISTER_AS')"), "");
    EXPECT_TRUE(qdw::Client()->ClientRegistered);
  }
  std::unique_ptr<qdw::NetClient> Peer(const std::string& nick, int32_t port, LinesView& view) {
    auto c = std::make_unique<qdw::NetClient>();
    c->view = &view;
    qdw::ServerAddress = "127.0.0.1";
    qdw::ClientPort = port;
    qdw::ConfiguredNick = nick;
    EXPECT_TRUE(c->Start());
    EXPECT_TRUE(testsupport::WaitFor([&] { return c->ClientRegistered; }));
    EXPECT_TRUE(testsupport::WaitFor([&] { return qdw::Client()->Users().size() == 2; }));
    return c;
  }
};

TEST_F(NetCommandTest, TheServerWordsReachTheServer) {
  EXPECT_NE(Run("NET SRVMESSAGE('too early')"), "");  // not listening yet
  const int32_t port = ListeningPort();
  ConnectAlice(port);
  EXPECT_EQ(Run("NET SRVMESSAGE('hello all')"), "");
  EXPECT_TRUE(testsupport::WaitFor([&] { return aliceView.Has("<server> hello all"); }));
  EXPECT_EQ(Run("NET VIEWSRVLOG LOGT nolog.txt"), "File not found: nolog.txt");
  EXPECT_EQ(Run("NET SERVER(0,0,0,0,0)"), "");
  EXPECT_FALSE(qdw::IsServerListening());
}

TEST_F(NetCommandTest, ListeningDoesNotWaitForTheHostNameLookup) {
  ListeningPort();
  // The address comes later, from the event loop.
  EXPECT_EQ(qdw::Server()->ipText, "");
  addrinfo hints{}, *found = nullptr;
  hints.ai_family = AF_INET;
  if (::getaddrinfo(qdw::Server()->hostName.c_str(), nullptr, &hints, &found) == 0) {
    ::freeaddrinfo(found);
    EXPECT_TRUE(testsupport::WaitFor([] { return !qdw::Server()->ipText.empty(); }));
  }
}

TEST_F(NetCommandTest, UsermodeWaitLastsItsMillisecondsOnTheClock) {
  ClockMover mover(std::chrono::milliseconds(300));
  EXPECT_EQ(Run("NET USERMODE('WAIT',500)"), "");
  EXPECT_GE(mover.steps, 2);
  EXPECT_LE(mover.steps, 4);
}

TEST_F(NetCommandTest, UsermodeTimeLimitsEndTheClientsWaits) {
  ConnectAlice(ListeningPort());
  struct Case {
    const char* limit;
    const char* wait;
    const char* shown;
  };
  for (const Case& c : {Case{"COMMANDTIME", "NET WAITFOR('UNLOCK')", "<error> time out waiting for unlock"},
                        Case{"FILETIME", "NET WAITFOR('GETFILE','nofile.txt')", "<error> time out waiting for file"}}) {
    EXPECT_EQ(Run(std::string("NET USERMODE('") + c.limit + "',2000)"), "");
    // Each step is a second: the default limit (172.8 s) would take well over a hundred.
    ClockMover mover(std::chrono::seconds(1));
    EXPECT_EQ(Run(c.wait), "") << c.limit;
    EXPECT_GE(mover.steps, 2) << c.limit;
    EXPECT_LE(mover.steps, 4) << c.limit;
    EXPECT_TRUE(aliceView.Has(c.shown)) << c.limit;
  }
}

TEST_F(NetCommandTest, AtNamesInTheTargetAndFirstWordAreStringVariables) {
  EXPECT_EQ(Run("STAR='*'"), "");
  EXPECT_EQ(Run("SUB='showautosend'"), "");
  qdw::ShowAutoSend = false;
  EXPECT_EQ(Run("NET ADMIN @STAR @SUB 1"), "");
  EXPECT_TRUE(qdw::ShowAutoSend);
  // A word with no blank after it stays as written: LOCK reads its own "@" key.
  const int32_t port = ListeningPort();
  ConnectAlice(port);
  LinesView bobView;
  const std::unique_ptr<qdw::NetClient> bob = Peer("bob", port, bobView);
  EXPECT_EQ(Run("WHO='bob'"), "");
  EXPECT_EQ(Run("NET LOCK @WHO secretkey"), "");
  EXPECT_NE(qdw::Client()->chats.Find("bob"), 0);
  EXPECT_EQ(qdw::Client()->chats.Find("@WHO"), 0);
}

TEST_F(NetCommandTest, AdminBeforeTheClientExistsIsKeptOrRefusedPlainly) {
  ASSERT_FALSE(qdw::IsClientCreated());
  // Far administration needs a connection, and says so.
  EXPECT_NE(Run("NET ADMIN bob allowautoreceive 1"), "");
  EXPECT_EQ(Run("NET ADMIN * add bob bobkey42 1"), "");
  EXPECT_EQ(Run("NET ADMIN * allowautoreceive 1"), "");
  ConnectAlice(ListeningPort());
  EXPECT_NE(qdw::FindAccessEntry("bob"), 0);
  EXPECT_TRUE(qdw::AccessList.autoFileReceiving);
}

// Every setting of the local administration is a known word with a number; a word it
// does not have, or a value that is no number, stops the line naming it and sets nothing.
TEST_F(NetCommandTest, AnAdminWordOrValueThatIsWrongIsNamedAndSetsNothing) {
  const struct {
    const char* line;
    std::string error;
  } cases[] = {{"NET ADMIN * alowautoreceive 1", qdw::ReadMessageText(41) + " alowautoreceive"},
               {"NET ADMIN * rate abc", qdw::ReadMessageText(70) + " rate abc"},
               {"NET ADMIN * allowautoreceive yes", qdw::ReadMessageText(70) + " allowautoreceive yes"},
               {"NET ADMIN * showautosend", qdw::ReadMessageText(70) + " showautosend"}};
  const int32_t mode = qdw::AccessList.acceptMode;
  for (const auto& c : cases) EXPECT_EQ(Run(c.line), c.error) << c.line;
  EXPECT_EQ(qdw::AccessList.acceptMode, mode);
  EXPECT_FALSE(qdw::AccessList.autoFileReceiving);
  EXPECT_EQ(Run("NET ADMIN * rate 3"), "");
  EXPECT_EQ(qdw::AccessList.acceptMode, 3);
}

TEST_F(NetCommandTest, TableNoticesGoToPeersWhileTheClientIsConnected) {
  const int32_t port = ListeningPort();
  ConnectAlice(port);
  EXPECT_EQ(qdw::InstanceLinkMode, 2);
  LinesView bobView;
  auto bob = Peer("bob", port, bobView);
  qdw::AllowUpdateMessages = true;
  qdw::Hooks().NetRequestHook = &RecordNotice;
  qdw::NotifyTableChanged(1, "T.BSF");
  ASSERT_TRUE(testsupport::WaitFor([] { return !notices.empty(); }));
  // The full upper-cased name travels.
  EXPECT_EQ(notices[0].substr(0, 19), "alice:UPDATE_TABLE ");
  EXPECT_EQ(notices[0].substr(notices[0].size() - 6), "\\T.BSF");

  EXPECT_EQ(Run("NET DISCONNECT"), "");
  EXPECT_EQ(qdw::InstanceLinkMode, 0);
  EXPECT_EQ(Run("NET CONNECTTO(0,'','127.0.0.1'," + std::to_string(port) + ",'alice')"), "");
  EXPECT_EQ(Run("NET WAITFOR('REGISTER_AS')"), "");
  EXPECT_EQ(qdw::InstanceLinkMode, 2);
  bob.reset();
  qdw::DestroyNetClient();
  EXPECT_EQ(qdw::InstanceLinkMode, 0);
}

TEST_F(NetCommandTest, StoppingTheClientEndsARunningTransfer) {
  const int32_t port = ListeningPort();
  ConnectAlice(port);
  LinesView bobView;
  bobView.holdOffers = true;  // the offer waits for bob's answer
  auto bob = Peer("bob", port, bobView);
  const std::string path = dir.write("offer.txt", "some bytes");
  std::string address;
  qdw::Client()->FindUser("bob", address);
  ASSERT_TRUE(qdw::Client()->OfferFile("bob", address, path, qdw::kNormalSend));
  ASSERT_TRUE(testsupport::WaitFor([&] { return bob->transfer.TransferState == 3; }));
  EXPECT_EQ(Run("NET DISCONNECT"), "");
  EXPECT_EQ(qdw::Client()->transfer.TransferState, 0);
  // The peer heard of it before the disconnection.
  EXPECT_TRUE(testsupport::WaitFor([&] { return bob->transfer.TransferState == 0; }));
  EXPECT_TRUE(bobView.Has("alice cancelled send offer.txt"));
}

TEST_F(NetCommandTest, AFileSocketErrorIsReportedWithItsAdvice) {
  ConnectAlice(ListeningPort());
  int closedPort = 0;
  {
    QTcpServer probe;  // a port nobody listens on once it is closed
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  const std::string path = dir.write("offer.txt", "some bytes");
  ASSERT_TRUE(qdw::Client()->OfferFile("bob", "127.0.0.1", path, qdw::kAutoSend));
  // The receiver's answer names a port where nothing listens.
  qdw::Client()->Received("ACCEPT_READY bob:alice: bob accepts file offer.txt 10/0000 " + std::to_string(closedPort) +
                          "\r");
  ASSERT_TRUE(testsupport::WaitFor([&] { return aliceView.Has("File socket Error (code:10061)"); }));
  EXPECT_TRUE(aliceView.Has("Possible reason 1: The server cannot be found,"));
  EXPECT_EQ(qdw::Client()->transfer.TransferState, 0);
}

}  // namespace
}  // namespace qdwtest
