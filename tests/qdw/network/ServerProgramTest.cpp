// The server as programs and the window drive it: the server command, the server message,
// the log viewer, the port probe, the state file and directory registration.
#include <gtest/gtest.h>

// The table engine before Qt: its headers use a name that Qt keeps as a macro.
#include "platform/Paths.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/network/server/NetServer.h"
#include "tests/qdw/network/NetworkFixture.h"
#include "tests/support/QtWait.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace qdwtest {
namespace {

// Collects what the server would show in its window. SetUp empties it before each test, so a test
// may count the messages from zero.
std::vector<std::string> shownMessages;

class ServerProgramTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    shownMessages.clear();
    qdw::ServerWindow().message = [](const std::string& t) { shownMessages.push_back(t); };
    // Port 0 lets the system pick a free port, so runs do not collide. The setting itself stays 0
    // while listening; tests read the real number from host.Port().
    qdw::ServerSettings.port = 0;
  }
  void TearDown() override {
    // The server goes first, while its window callbacks are still in place. ProgramRunning is put
    // back to 0 because one test sets it, and it decides where later failures are reported.
    qdw::DestroyServer();
    qdw::ServerWindow() = {};
    qdw::ProgramRunning = 0;
    qdw::StopTableEngine();
    NetworkTest::TearDown();
  }
  // Starts again at item 0, so one list can serve several calls. The count doubles as the write
  // index, and nothing checks it against the size of items.
  static void Args(qdw::ExprValueList& list, std::initializer_list<double> numbers) {
    list.count = 0;
    for (double n : numbers) qdw::SetExprValueNumber(list.items[list.count++], n);
  }
};

TEST_F(ServerProgramTest, TheServerCommandCreatesShowsAndListens) {
  qdw::ExprValueList none;
  // With no arguments the command creates the server and shows its window but does not start
  // listening.
  qdw::ServerControl(none);
  ASSERT_TRUE(qdw::IsServerCreated());
  EXPECT_TRUE(qdw::Server()->showWindow);
  EXPECT_FALSE(qdw::IsServerListening());

  qdw::ExprValueList args;
  // The fifth number, 1, starts listening and the first, 0, hides the window. A third number of 0
  // still leaves a usable interval of 0.0005.
  Args(args, {0, 0, 0, 0, 1});
  qdw::ServerControl(args);
  EXPECT_TRUE(qdw::IsServerListening());
  EXPECT_FALSE(qdw::Server()->showWindow);
  EXPECT_EQ(qdw::ServerSettings.port, 0);
  EXPECT_DOUBLE_EQ(qdw::PingInterval, 0.0005);

  // The third number is scaled by 100000: 100 gives 0.001. With only four numbers the listening
  // state stays as it was.
  Args(args, {1, 0, 100, 1});
  qdw::ServerControl(args);
  EXPECT_DOUBLE_EQ(qdw::PingInterval, 0.001);
  EXPECT_EQ(qdw::ServerSettings.showPings, 1);
  EXPECT_TRUE(qdw::IsServerListening());
  EXPECT_TRUE(qdw::Server()->showWindow);

  // A fifth number given as 0 stops listening, unlike one left out.
  Args(args, {1, 0, 0, 0, 0});
  qdw::ServerControl(args);
  EXPECT_FALSE(qdw::IsServerListening());
}

TEST_F(ServerProgramTest, TheServerMessageNeedsAListeningServer) {
  qdw::ExprValueList args;
  args.count = 1;
  qdw::SetExprValueText(args.items[0], "hello");
  qdw::ServerMessage(args);
  EXPECT_EQ(qdw::RunErrorText, "The server is not running");
  qdw::ClearRunError();

  ASSERT_TRUE(qdw::StartListening());
  QTcpSocket client;
  std::string got;
  // A line may arrive in several reads, so the pieces are joined and searched as a whole.
  QObject::connect(&client, &QTcpSocket::readyRead, [&] { got += client.readAll().toStdString(); });
  client.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(qdw::Server()->host.Port()));
  // The socket buffers this until the connection is made, so no wait is needed before writing.
  client.write("REGISTER_AS Ann\r");
  // The message must wait for the registration; sent earlier, it would find no registered client
  // to go to.
  ASSERT_TRUE(testsupport::WaitFor([] { return qdw::Server()->core.Count() == 1; }));
  qdw::ServerMessage(args);
  EXPECT_TRUE(testsupport::WaitFor([&] { return got.find("A_MESSAGE server:hello\r") != std::string::npos; }));
}

TEST_F(ServerProgramTest, APortInUseIsReportedAndNothingStarts) {
  // Holds the port for the whole test, so both attempts below fail for the same reason.
  QTcpServer other;
  ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
  qdw::ServerSettings.port = other.serverPort();
  EXPECT_FALSE(qdw::StartListening());
  EXPECT_FALSE(qdw::IsServerListening());
  ASSERT_EQ(shownMessages.size(), 1u);
  EXPECT_EQ(shownMessages[0], "Another Server already works on Port " + std::to_string(other.serverPort()));

  // With a program running, the same failure becomes a run error instead of a window message. Only
  // the start of the text is compared, as more may follow.
  qdw::ProgramRunning = 1;
  EXPECT_FALSE(qdw::StartListening());
  EXPECT_EQ(qdw::RunErrorText.rfind("Another Server already works on Port " + std::to_string(other.serverPort()), 0), 0u);
}

TEST_F(ServerProgramTest, TheLogViewerFillsATableFromTheConfiguredLog) {
  qdw::ServerSettings.log.fileName = "SRV.LOG";
  qdw::ServerSettings.log.maxLines = 10;
  qdw::CreateServer();
  ASSERT_TRUE(qdw::StartListening());
  // Starting and stopping at once is enough to put both SERVER_ON and SERVER_OFF into the log.
  qdw::StopListening();
  // The two widths, 30 and 80, add up to the 110 blanks written to VIEW.BSF as one empty record.
  // The empty log name in the call below stands for the configured SRV.LOG.
  dir.write("VIEW.FMT", "30\r\n80\r\n");
  dir.write("VIEW.BSF", std::string(110, ' '));
  qdw::ShowServerLog("view", "");
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  const std::string table = dir.read("VIEW.BSF");
  EXPECT_NE(table.find("SERVER_ON"), std::string::npos);
  EXPECT_NE(table.find("SERVER_OFF"), std::string::npos);

  qdw::ShowServerLog("view", "NONE.LOG");
  EXPECT_EQ(qdw::RunErrorText, "File not found: NONE.LOG");
  qdw::ClearRunError();
  qdw::ShowServerLog("absent", ".");
  EXPECT_EQ(qdw::RunErrorText, "File not found: absent.BSF");
}

TEST_F(ServerProgramTest, TheStateFileKeepsTheTwelveItems) {
  qdw::ServerSettings.port = 9100;
  qdw::ServerSettings.showPings = 1;
  qdw::PingInterval = 0.002;
  qdw::ServerSettings.colours[3].colour = 0x123456;
  qdw::ServerSettings.welcomeText = "Hi there";
  qdw::ServerSettings.saveOnExit = 1;
  qdw::ServerSettings.log.fileName = "OTHER.LOG";
  qdw::ServerSettings.fontSize = 14;
  qdw::ServerSettings.signIn = 1;
  qdw::ServerSettings.loginName = "me";
  qdw::ServerSettings.password = "pw";
  qdw::HardStackPushText(*qdw::ServerSettings.directoryList, "10.0.0.9/9000");
  ASSERT_TRUE(qdw::SaveServerState());
  // One term per item, 2162 bytes in all. The list is the last: 6 bytes and then only its used
  // entries, here one of 31 out of room for 20.
  EXPECT_EQ(dir.read(qdw::kServerStateFile).size(), 4 + 1 + 8 + 1560 + 256 + 1 + 264 + 4 + 1 + 13 + 13 + 6 + 20 * 31 - 19 * 31);

  // The settings are reset before loading, so the checks below see what came from the file. The
  // ping interval and the directory list are reset on their own lines.
  qdw::NetworkDefaults(10);
  qdw::PingInterval = 0.0005;
  qdw::HardStackClear(*qdw::ServerSettings.directoryList);
  qdw::LoadServerState();
  EXPECT_EQ(qdw::ServerSettings.port, 9100);
  EXPECT_EQ(qdw::ServerSettings.showPings, 1);
  EXPECT_DOUBLE_EQ(qdw::PingInterval, 0.002);
  EXPECT_EQ(qdw::ServerSettings.colours[3].colour, 0x123456u);
  EXPECT_EQ(qdw::ServerSettings.welcomeText, "Hi there");
  EXPECT_EQ(qdw::ServerSettings.log.fileName, "OTHER.LOG");
  EXPECT_EQ(qdw::ServerSettings.fontSize, 14);
  EXPECT_EQ(qdw::ServerSettings.password, "pw");
  EXPECT_EQ(qdw::HardStackTextAt(*qdw::ServerSettings.directoryList, 0), "10.0.0.9/9000");
  EXPECT_FALSE(qdw::IsErrorPending());
}

TEST_F(ServerProgramTest, AShortStateFileStopsAtTheFailingItemSilently) {
  qdw::ServerSettings.port = 9100;
  ASSERT_TRUE(qdw::SaveServerState());
  const std::string whole = dir.read(qdw::kServerStateFile);
  // The cut leaves 113 bytes: the first three items whole (4 + 1 + 8) and 100 of the 1560 colour
  // bytes. So the port is loaded, while the welcome text, which comes after the colours, is never
  // reached.
  dir.write(qdw::kServerStateFile, whole.substr(0, 4 + 1 + 8 + 100));  // into the colour set
  qdw::ServerSettings.port = 1;
  qdw::ServerSettings.welcomeText = "unchanged";
  qdw::ReportErrorText("earlier error");
  qdw::LoadServerState();
  EXPECT_EQ(qdw::ServerSettings.port, 9100);
  EXPECT_EQ(qdw::ServerSettings.welcomeText, "unchanged");
  EXPECT_EQ(qdw::ErrorCount(), 1);  // an earlier error stays; the failure is not reported
  EXPECT_EQ(qdw::ErrorTextAt(0), "earlier error");
}

TEST_F(ServerProgramTest, AStateFileThatCannotBeWrittenIsReported) {
  platform::CreateFolder(qdw::kServerStateFile);  // a folder in the way
  EXPECT_FALSE(qdw::SaveServerState());
  ASSERT_EQ(qdw::ErrorCount(), 1);
  EXPECT_EQ(qdw::ErrorTextAt(0).rfind("Write error: QdWServerState.ini", 0), 0u) << qdw::ErrorTextAt(0);
}

// Records each call as a line of text and opens no connection. The test plays the network by
// calling Connected, Read, Disconnected and Error itself.
struct FakeDirectorySocket : qdw::DirectorySocket {
  std::string log;
  void Open(const std::string& host, int32_t port) override { log += "open " + host + "/" + std::to_string(port) + "\n"; }
  void Close() override { log += "close\n"; }
  bool Send(const std::string& text) override {
    log += "send " + text + "\n";
    return true;
  }
};

TEST_F(ServerProgramTest, DirectoryEntriesRegisterInTurnAndFollowTheAnswer) {
  qdw::HardStack list{};
  qdw::HardStackInit(list, 20, 31);
  qdw::HardStackPushText(list, "10.0.0.5/9000");
  qdw::HardStackPushText(list, "dir.example");
  FakeDirectorySocket sock;
  qdw::DirectoryRegistration reg;
  reg.socket = &sock;
  // A fixed random value makes the periods predictable, which the exact step counts below rely on.
  reg.random = [] { return 0; };
  reg.Load(list);
  EXPECT_EQ(reg.entries[0].port, 9000);
  // An entry without a port after the slash gets 8201.
  EXPECT_EQ(reg.entries[1].port, 8201);
  EXPECT_EQ(reg.entries[1].period, 190);
  reg.Next();
  reg.Start();
  // The step takes the entries in turn, so the first one is due at its period and its
  // turn comes one tick later.
  for (int i = 0; i < 150; ++i) reg.Step();
  EXPECT_EQ(sock.log, "");
  reg.Step();
  EXPECT_EQ(sock.log, "close\nopen 10.0.0.5/9000\n");
  sock.log.clear();
  reg.Connected("me", "pw", 8202);
  EXPECT_EQ(sock.log, "send 1, me, pw , #DIRECTORY/8202;\n");
  // The answer 1,3 sets the period to 165, and the disconnection then restarts the countdown from
  // it. The answer 2,3 further down leaves the period alone.
  reg.Read("1,3");
  EXPECT_EQ(reg.entries[0].period, 165);
  reg.Disconnected();
  EXPECT_EQ(reg.entries[0].state, qdw::kDirectoryWaiting);
  EXPECT_EQ(reg.entries[0].countdown, 165);
  EXPECT_EQ(reg.StateText(), "1/2+165/165");
  reg.Read("2,3");
  EXPECT_EQ(reg.entries[0].period, 165);
  // An error drops the registration and lengthens the period to 400.
  reg.Error();
  EXPECT_EQ(reg.entries[0].period, 400);
  EXPECT_EQ(reg.entries[0].registered, 0);
  qdw::HardStackDone(list);
}

TEST_F(ServerProgramTest, TheServerRegistersWithADirectoryServerOnLoopback) {
  QTcpServer directory;
  ASSERT_TRUE(directory.listen(QHostAddress::LocalHost, 0));
  std::string received;
  QObject::connect(&directory, &QTcpServer::newConnection, [&] {
    QTcpSocket* s = directory.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, [&received, s] {
      received += s->readAll().toStdString();
      s->write("1,3");
      // Qt sends the pending answer before it closes the connection.
      s->disconnectFromHost();
    });
  });
  qdw::CreateServer();
  qdw::HardStackPushText(*qdw::ServerSettings.directoryList, "127.0.0.1/" + std::to_string(directory.serverPort()));
  qdw::ServerSettings.signIn = 1;
  qdw::ServerSettings.loginName = "me";
  qdw::ServerSettings.password = "pw";
  ASSERT_TRUE(qdw::StartListening());
  qdw::DirectoryRegistration& reg = qdw::Server()->directory;
  // Makes the entry due at the next step instead of after a whole period.
  reg.entries[0].countdown = 1;
  reg.Step();
  // The period may already read 165 before the answer, so wait for the line itself too.
  ASSERT_TRUE(testsupport::WaitFor([&] { return !received.empty() && reg.entries[0].period == 165; }));
  EXPECT_EQ(received, "1, me, pw , #DIRECTORY/" + std::to_string(qdw::Server()->host.Port()) + ";");
  // The entry goes back to waiting only once the connection has closed, which may be after the
  // answer is read.
  EXPECT_TRUE(testsupport::WaitFor([&] { return reg.entries[0].state == qdw::kDirectoryWaiting; }));
  EXPECT_EQ(reg.entries[0].registered, 1);
}

}  // namespace
}  // namespace qdwtest
