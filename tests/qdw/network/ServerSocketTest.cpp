// The server on loopback: real sockets, one process, port 0, waits on signals.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "qdw/network/server/NetServerHost.h"
#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

// A client that collects the lines it receives.
struct TestClient {
  QTcpSocket socket;
  qdw::NetLineFramer framer;
  std::vector<std::string> lines;

  explicit TestClient(int port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
      const QByteArray b = socket.readAll();
      framer.Feed(std::string_view(b.constData(), static_cast<size_t>(b.size())), lines);
    });
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  }
  void Send(const std::string& raw) { socket.write(raw.data(), static_cast<qint64>(raw.size())); }
  bool WaitFor(const std::string& line, int ms = 5000) {
    return QTest::qWaitFor([&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); }, ms);
  }
  bool WaitClosed(int ms = 5000) {
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, ms);
  }
};

class ServerSocketTest : public NetworkTest {
 protected:
  std::unique_ptr<qdw::ServerCore> core;
  std::unique_ptr<qdw::NetServerHost> host;
  std::vector<std::unique_ptr<TestClient>> clients;

  void SetUp() override {
    NetworkTest::SetUp();
    core = std::make_unique<qdw::ServerCore>();
    core->hostName = "host";
    host = std::make_unique<qdw::NetServerHost>(*core);
    std::string error;
    ASSERT_TRUE(host->Listen(0, error)) << error;
  }
  void TearDown() override {
    clients.clear();
    host.reset();
    core.reset();
    NetworkTest::TearDown();
  }
  TestClient& Client(const std::string& nick) {
    clients.push_back(std::make_unique<TestClient>(host->Port()));
    TestClient& c = *clients.back();
    if (!nick.empty()) {
      c.Send("REGISTER_AS " + nick + "\r");
      EXPECT_TRUE(c.WaitFor("WELCOME_QDW " + nick + " - host"));
    }
    return c;
  }
};

TEST_F(ServerSocketTest, LinesSplitAcrossWritesAreRelayedWhole) {
  TestClient& ann = Client("Ann");
  TestClient& bob = Client("Bob");
  const std::string stream = "A_MESSAGE Ann:one\rA_MESSAGE Ann:two\rPRIVATE Ann:Bob:three\r";
  for (char ch : stream) {
    ann.Send(std::string(1, ch));
    ann.socket.flush();
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(bob.WaitFor("PRIVATE Ann:Bob:three"));
  std::vector<std::string> got;
  for (const std::string& l : bob.lines)
    if (l.rfind("A_MESSAGE", 0) == 0 || l.rfind("PRIVATE", 0) == 0) got.push_back(l);
  EXPECT_EQ(got, (std::vector<std::string>{"A_MESSAGE Ann:one", "A_MESSAGE Ann:two", "PRIVATE Ann:Bob:three"}));
  EXPECT_TRUE(ann.WaitFor("SRVECHO PRIVATE"));
}

TEST_F(ServerSocketTest, AClosedClientIsRemovedAndAnnounced) {
  TestClient& ann = Client("Ann");
  Client("Bob");
  clients.back()->socket.abort();
  EXPECT_TRUE(ann.WaitFor("USER_EXITS Bob closed connection"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return core->Count() == 1 && core->ConnectionCount() == 1; }, 5000));
}

TEST_F(ServerSocketTest, TheHundredAndFirstRegistrationIsRefusedAndClosed) {
  for (int i = 0; i < qdw::kMaxClients; ++i) Client("").Send("REGISTER_AS u" + std::to_string(i) + "\r");
  ASSERT_TRUE(QTest::qWaitFor([&] { return core->Count() == qdw::kMaxClients; }, 10000));
  TestClient& late = Client("");
  late.Send("REGISTER_AS late\r");
  EXPECT_TRUE(late.WaitFor("ERROR_CON the server is full (100 users), try later"));
  EXPECT_TRUE(late.WaitClosed());
  EXPECT_EQ(core->Count(), 100);
}

TEST_F(ServerSocketTest, StoppingClosesEveryConnection) {
  TestClient& ann = Client("Ann");
  TestClient& idle = Client("");
  ASSERT_TRUE(QTest::qWaitFor([&] { return core->ConnectionCount() == 2; }, 5000));
  host->Stop();
  EXPECT_TRUE(ann.WaitClosed());
  EXPECT_TRUE(idle.WaitClosed());
  EXPECT_EQ(core->Count(), 0);
  EXPECT_EQ(core->ConnectionCount(), 0);
}

TEST_F(ServerSocketTest, TheTimerPingsASilentClient) {
  TestClient& ann = Client("Ann");
  host->StartTimer(10);
  Advance(44);
  EXPECT_TRUE(ann.WaitFor("PING_QDW Ann"));
  ann.Send("PONG_QDW Ann: pong\r");
  EXPECT_TRUE(QTest::qWaitFor([&] { return core->Client(1).state == qdw::kClientHeard; }, 5000));
}

}  // namespace
}  // namespace qdwtest
