// The server on loopback: real sockets, one process, port 0, waits on signals.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <memory>

#include "qdw/network/server/NetServerHost.h"
#include "tests/qdw/network/NetworkFixture.h"
#include "tests/support/QtWait.h"

namespace qdwtest {
namespace {

// A client that collects the lines it receives; bulk lines (a body starting with "~") are
// only counted.
struct TestClient {
  QTcpSocket socket;
  qdw::NetLineFramer framer;
  std::vector<std::string> lines;
  int64_t bulk = 0;

  explicit TestClient(int port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
      const QByteArray b = socket.readAll();
      std::vector<std::string> got;
      framer.Feed(std::string_view(b.constData(), static_cast<size_t>(b.size())), got);
      for (std::string& l : got)
        if (l.find(":~") != std::string::npos)
          ++bulk;
        else
          lines.push_back(std::move(l));
    });
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  }
  void Send(const std::string& raw) { socket.write(raw.data(), static_cast<qint64>(raw.size())); }
  bool WaitFor(const std::string& line) {
    return testsupport::WaitFor([&] { return std::find(lines.begin(), lines.end(), line) != lines.end(); });
  }
  bool WaitClosed() {
    return testsupport::WaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; });
  }
};

// A client on a plain socket with a small receive buffer that never reads: it writes
// without blocking whatever the kernel takes.
struct Sleeper {
  int fd = -1;
  std::string pending;
  explicit Sleeper(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  ~Sleeper() { Leave(); }
  // Queues the bytes and writes what the kernel takes; the number written.
  size_t Write(const std::string& more) {
    pending += more;
    const ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
    if (n <= 0) return 0;
    pending.erase(0, static_cast<size_t>(n));
    return static_cast<size_t>(n);
  }
  void Leave() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

std::string BulkLines(const std::string& nick, int count) {
  std::string line = "A_MESSAGE " + nick + ":~" + std::string(230, 'x') + "\r";
  std::string all;
  for (int i = 0; i < count; ++i) all += line;
  return all;
}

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
  EXPECT_TRUE(testsupport::WaitFor([&] { return core->Count() == 1 && core->ConnectionCount() == 1; }));
}

TEST_F(ServerSocketTest, TheHundredAndFirstRegistrationIsRefusedAndClosed) {
  for (int i = 0; i < qdw::kMaxClients; ++i) Client("").Send("REGISTER_AS u" + std::to_string(i) + "\r");
  ASSERT_TRUE(testsupport::WaitFor([&] { return core->Count() == qdw::kMaxClients; }));
  TestClient& late = Client("");
  late.Send("REGISTER_AS late\r");
  EXPECT_TRUE(late.WaitFor("ERROR_CON the server is full (100 users), try later"));
  EXPECT_TRUE(late.WaitClosed());
  EXPECT_EQ(core->Count(), 100);
}

TEST_F(ServerSocketTest, StoppingClosesEveryConnection) {
  TestClient& ann = Client("Ann");
  TestClient& idle = Client("");
  ASSERT_TRUE(testsupport::WaitFor([&] { return core->ConnectionCount() == 2; }));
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
  EXPECT_TRUE(testsupport::WaitFor([&] { return core->Client(1).state == qdw::kClientHeard; }));
}

// One client floods lines to all and never reads; ten others keep talking. The ten are
// served all the while, nothing they send is lost, and the flooder's leaving leaves the
// server as good as new.
TEST_F(ServerSocketTest, ANonReadingFlooderHoldsUpOnlyItself) {
  std::vector<TestClient*> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(&Client("g" + std::to_string(i)));
  Sleeper flooder(host->Port());
  flooder.Write("REGISTER_AS flooder\r");
  ASSERT_TRUE(testsupport::WaitFor([&] { return core->FindClientByNick("flooder") != 0; }));

  std::vector<std::vector<int>> next(10, std::vector<int>(10, 0));
  int round = 0;
  // Every line of every one of the ten reaches each of the ten, in order.
  auto talk = [&] {
    for (int i = 0; i < 10; ++i) ten[static_cast<size_t>(i)]->Send("A_MESSAGE g" + std::to_string(i) + ":" + std::to_string(round) + "\r");
    const bool all = testsupport::WaitFor(
        [&] {
          for (int k = 0; k < 10; ++k) {
            TestClient& c = *ten[static_cast<size_t>(k)];
            std::vector<int>& want = next[static_cast<size_t>(k)];
            for (; !c.lines.empty(); c.lines.erase(c.lines.begin())) {
              const std::string& l = c.lines.front();
              if (l.rfind("A_MESSAGE g", 0) != 0) continue;
              const int from = std::stoi(l.substr(11));
              EXPECT_EQ(l.substr(l.find(':') + 1), std::to_string(want[static_cast<size_t>(from)]++)) << l;
            }
            for (int w : want)
              if (w <= round) return false;
          }
          return true;
        });
    ++round;
    return all;
  };

  // Until the server has held the flooder back for a while: it stops taking its lines.
  int refused = 0;
  while (refused < 30) {
    ASSERT_LT(round, 3000) << "the flooder was never held back";
    refused = flooder.Write(flooder.pending.empty() ? BulkLines("flooder", 256) : std::string()) == 0 ? refused + 1 : 0;
    ASSERT_TRUE(talk()) << "the ten were not served in round " << round;
  }
  EXPECT_GT(ten[0]->bulk, 0);

  flooder.Leave();
  ASSERT_TRUE(testsupport::WaitFor([&] { return core->FindClientByNick("flooder") == 0; }));
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(talk());
  TestClient& fresh = Client("fresh");
  EXPECT_TRUE(fresh.WaitFor("USER_LIST fresh 127.0.0.1"));
}

// A client that reads nothing while another talks a lot is cut off at its own limit.
TEST_F(ServerSocketTest, AClientThatNeverReadsIsCutOff) {
  TestClient& talker = Client("talker");
  Sleeper sleeper(host->Port());
  sleeper.Write("REGISTER_AS sleeper\r");
  ASSERT_TRUE(testsupport::WaitFor([&] { return core->FindClientByNick("sleeper") != 0; }));
  const std::string chunk = BulkLines("talker", 256);
  int sent = 0;
  while (core->FindClientByNick("sleeper") != 0) {
    ASSERT_LT(sent, 1000) << "never cut off";
    talker.Send(chunk);
    ++sent;
    // The talker reads its own lines back, so it is never held up itself.
    ASSERT_TRUE(testsupport::WaitFor([&] { return talker.bulk >= int64_t{256} * sent; }));
  }
  EXPECT_TRUE(talker.WaitFor("USER_EXITS sleeper closed connection"));
  talker.Send("A_MESSAGE talker:still here\r");
  EXPECT_TRUE(talker.WaitFor("A_MESSAGE talker:still here"));
}

}  // namespace
}  // namespace qdwtest
