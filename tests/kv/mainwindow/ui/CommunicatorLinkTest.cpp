// The main window's roads into the communicator, offscreen from a copy of the shipped
// program folder: a "/PROG" program drives UDP messaging with global commands, partners'
// datagrams reach the scene exchange between frames, the receive time-out runs its
// program, the chat command opens the client window, and closing the window ends both.
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <filesystem>

#include "kv/communicator/ChatClient.h"
#include "kv/communicator/ClientSettings.h"
#include "kv/communicator/KvUDP.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/ui/CommunicatorLink.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Paths.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/support/TempDir.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

using namespace kv;
using communicator::Udp;

bool WaitForLink(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

class CommunicatorLink : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
    QUdpSocket probe;
    probe.bind(QHostAddress::AnyIPv4, 0);
    port_ = probe.localPort();
    // Partners share the port on loopback addresses of their own.
    Udp().SetLocalAddress("127.0.0.1");
  }
  void TearDown() override {
    Udp().SetLocalAddress("");
    ShippedFolderTest::TearDown();
  }
  void Program(const std::string& name, const std::string& body) {
    dir_.write(name + ".KVP", "MODULE " + name + ": TEXT;\r\nBEGIN\r\n" + body + "  RESULT 'done';\r\nEND.\r\n");
  }
  void HandlerProgram(const std::string& name, const std::string& body) {
    dir_.write(name + ".KVP",
               "MODULE " + name + "(K: NUMBER): TEXT;\r\nBEGIN\r\n" + body + "  RESULT 'done';\r\nEND.\r\n");
  }
  quint16 port_ = 0;
};

struct Partner {
  QUdpSocket socket;
  Partner(const char* address, quint16 port) { EXPECT_TRUE(socket.bind(QHostAddress(QString(address)), port)); }
  void Send(const std::string& text, quint16 port) {
    const std::string d = std::string(1, static_cast<char>(text.size())) + text;
    socket.writeDatagram(d.data(), static_cast<qint64>(d.size()), QHostAddress::LocalHost, port);
  }
};

TEST_F(CommunicatorLink, AProgramDrivesUdpAndPartnersDatagramsAreAppliedBetweenFrames) {
  const std::string p = std::to_string(port_);
  Program("START", "  GLOBAL(1, 'UDP OPEN " + p + "');\r\n"
                   "  GLOBAL(1, 'UDP ADDPLAYER bob;127.0.0.2');\r\n"
                   "  GLOBAL(1, 'UDP ONFIRSTRECEIVE FIRST GONE');\r\n"
                   "  GLOBAL(1, 'UDP TIMEOUT 100000');\r\n"
                   "  GLOBAL(1, 'BUILD SHOUT.KVP');\r\n"
                   "  GLOBAL(1, 'UDP SEND bob:hello');\r\n");
  HandlerProgram("FIRST", "  GLOBAL(1, 'WINDOW TITLE first');\r\n");
  HandlerProgram("GONE", "  GLOBAL(1, 'WINDOW TITLE gone');\r\n");
  HandlerProgram("SHOUT", "  GLOBAL(1, 'WINDOW TITLE shout');\r\n");
  CommandLineArguments = {"/PROG", dir_.file("START")};
  Partner bob("127.0.0.2", port_), stranger("127.0.0.3", port_);
  {
    TForm1 form;
    form.show();
    ASSERT_TRUE(WaitForLink([&] { return bob.socket.hasPendingDatagrams(); }));
    EXPECT_EQ(bob.socket.receiveDatagram().data(), QByteArray("\x05hello"));
    EXPECT_EQ(Udp().timeout, 100000);
    ASSERT_TRUE(std::filesystem::exists(dir_.file("SHOUT.PCC")));

    // The first datagram runs the first-receive program; a stranger may not start one.
    stranger.Send("1 P SHOUT.PCC 7;", port_);
    bob.Send("2 E 1;", port_);
    ASSERT_TRUE(WaitForLink([&] { return Udp().exchangeFlag == 1 && PendingDatagrams() == 0; }));
    ASSERT_TRUE(WaitForLink([&] { return form.windowTitle() == "first"; }));
    bob.Send("3 P SHOUT.PCC 7;", port_);
    ASSERT_TRUE(WaitForLink([&] { return form.windowTitle() == "shout"; }));
    // A peer names no path.
    bob.Send("4 P ../SHOUT.PCC 7;", port_);
    Udp().exchangeFlag = 0;
    bob.Send("5 E 1;", port_);
    ASSERT_TRUE(WaitForLink([&] { return Udp().exchangeFlag == 1 && PendingDatagrams() == 0; }));
    EXPECT_EQ(form.windowTitle(), "shout");

    // Silence longer than the time-out runs the time-out program once.
    CheckUdpTimeout(Udp().lastReceiveTick + 100001);
    CheckUdpTimeout(Udp().lastReceiveTick + 100002);
    ASSERT_TRUE(WaitForLink([&] { return form.windowTitle() == "gone"; }));
    EXPECT_EQ(Udp().firstReceiveTick, 0);

    EXPECT_EQ(FrameStatisticsText(20).substr(0, 5), "50.0/");
    ExecCommandText("CHAT");
    ASSERT_NE(communicator::ClientWindow(), nullptr);
    EXPECT_TRUE(communicator::ClientWindow()->isVisible());
    form.close();
  }
  EXPECT_FALSE(Udp().IsOpen());
  EXPECT_EQ(communicator::ClientWindow(), nullptr);
  EXPECT_EQ(FrameStatisticsText(20), "");
}

TEST_F(CommunicatorLink, APeersPublicLineRunsTheHandlerAProgramRegistered) {
  communicator::testing::TestChatServer server;
  communicator::ClientSettings settings;
  communicator::SetDefaultClientSettings(settings, [] { return 1; });
  settings.nick = "ann";
  settings.serverAddress = "127.0.0.1";
  settings.chatPort = server.Port();
  ASSERT_TRUE(communicator::SaveClientSettings(settings, dir_.file("KvNetClientSettings.ini")));
  Program("START", "  GLOBAL(1, 'ONEVENT 6, HEARD');\r\n"
                   "  GLOBAL(1, 'CHAT');\r\n");
  dir_.write("HEARD.KVP",
             "MODULE HEARD(K: NUMBER; T: TEXT): TEXT;\r\nBEGIN\r\n"
             "  GLOBAL(1, 'WINDOW TITLE ' + T);\r\n  RESULT 'done';\r\nEND.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("START")};
  {
    TForm1 form;
    form.show();
    ASSERT_TRUE(WaitForLink([&] { return communicator::ClientWindow() != nullptr; }));
    communicator::ChatClient& ann = communicator::ClientWindow()->Client();
    EXPECT_EQ(ann.Settings().nick, "ann") << "the settings file was read";
    ann.Start();
    communicator::ClientSettings bobSettings = settings;
    bobSettings.nick = "bob";
    communicator::ChatClient bob(bobSettings, {});
    bob.Start();
    ASSERT_TRUE(WaitForLink([&] { return ann.Users().size() == 2 && bob.LoggedIn(); }));
    bob.Send(communicator::OutCode::Public, "hi all");
    ASSERT_TRUE(WaitForLink([&] { return form.windowTitle() == "bob:hi all"; }));
    EXPECT_TRUE(FarActivityText().empty());
    form.close();
  }
  EXPECT_EQ(communicator::ClientWindow(), nullptr);
}

}  // namespace
}  // namespace kvtest
