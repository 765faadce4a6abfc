// The main window's roads into the communicator, offscreen from a copy of the shipped
// program folder: a "/PROG" program drives UDP messaging with global commands, partners'
// datagrams reach the scene exchange between frames, the receive time-out runs its
// program, the chat command opens the client window, a line typed on the chart once the
// client is connected is sent and shown over it, and closing the window ends both.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "kv/communicator/ChatClient.h"
#include "kv/communicator/ClientSettings.h"
#include "kv/communicator/KvUDP.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/EventQueues.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/behaviour/FrameClock.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/ui/CommunicatorLink.h"
#include "kv/mainwindow/ui/ChartBox.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/kv/mainwindow/CountColour.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

using namespace kv;
using communicator::Udp;

bool WaitForLink(const std::function<bool()>& done) { return testsupport::WaitFor(done); }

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

// Two copies of Kv on one machine, both opening one port: the second says in words that
// the port is taken and starts on a free one, and each one's answer reaches the other,
// whichever opened first. The other copy is the same messaging the test drives itself.
TEST_F(CommunicatorLink, TwoKvOnOneMachineExchangeDatagramsBothWays) {
  const std::string p = std::to_string(port_);
  // No program of an earlier run answers the first datagram.
  Udp().SetUdpFirstReceivePrograms("", "");
  Udp().SetUdpTimeout("");
  TForm1 form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
  for (const bool kvFirst : {true, false}) {
    SCOPED_TRACE(kvFirst ? "this Kv opens first" : "the other opens first");
    communicator::UdpMessaging other;
    other.SetLocalAddress("127.0.0.1");
    other.Window().visible = true;
    if (!kvFirst) other.OpenUdp(p);
    // As the person typed them at the command prompt.
    ExecCommandText("UDP 0,'OPEN " + p + "'");
    ExecCommandText("UDP 0,'SHOW'");
    if (kvFirst) other.OpenUdp(p);
    ExecCommandText("UDP 0,'ADDPLAYER other;127.0.0.1'");
    other.AddUdpPeer("kv", "127.0.0.1");
    communicator::UdpMessaging& first = kvFirst ? Udp() : other;
    communicator::UdpMessaging& second = kvFirst ? other : Udp();
    ASSERT_FALSE(second.Window().lines.empty());
    const std::string said = second.Window().lines[0];
    EXPECT_EQ(said.rfind("Port " + p + ": the port is in use by another program (error 8); started on port ", 0), 0u)
        << said;
    const std::string listening = said.substr(said.rfind(' ') + 1);
    EXPECT_EQ(second.Window().stateText, "Started on " + second.Socket()->addressText + "/" + listening);
    EXPECT_EQ(first.Window().stateText, "Started on " + first.Socket()->addressText + "/" + p);
    const auto says = [](communicator::UdpMessaging& u, const std::string& line) {
      return std::find(u.Window().lines.begin(), u.Window().lines.end(), line) != u.Window().lines.end();
    };
    // The second speaks first; the first answers the partner it names.
    if (kvFirst) other.UdpSendText("kv:hello", true);
    else ExecCommandText("UDP 0,'SEND other:hello'");
    ASSERT_TRUE(WaitForLink([&] { return says(first, (kvFirst ? "other" : "kv") + std::string(": hello")); }));
    if (kvFirst) ExecCommandText("UDP 0,'SEND other:answer'");
    else other.UdpSendText("kv:answer", true);
    ASSERT_TRUE(WaitForLink([&] { return says(second, (kvFirst ? "kv" : "other") + std::string(": answer")); }));
    EXPECT_FALSE(says(first, (kvFirst ? "other" : "kv") + std::string(": answer"))) << "not back to itself";
    ExecCommandText("UDP 0,'CLOSE'");
    other.CloseUdp();
  }
  form.close();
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

// With the communicator connected, a click on the chart, Space, "hi" and Enter: the status
// bar shows the line as it is typed, Enter hands it to the program that listens for the
// chat line, and it is drawn over the chart under the own nick.
TEST_F(CommunicatorLink, ChatTypedOnTheChartOnceConnectedIsSentAndDrawnOverIt) {
  for (const char* f : {"KvScene.kvo", "KvSceneBG.kvo", "KvMap.kvc", "KvMapBG.kvc"})
    std::filesystem::remove(dir_.file(f));
  communicator::testing::TestChatServer server;
  communicator::ClientSettings settings;
  communicator::SetDefaultClientSettings(settings, [] { return 1; });
  settings.nick = "ann";
  settings.serverAddress = "127.0.0.1";
  settings.chatPort = server.Port();
  ASSERT_TRUE(communicator::SaveClientSettings(settings, dir_.file("KvNetClientSettings.ini")));
  Program("START", "  GLOBAL(1, 'ONEVENT 20002, HEARD');\r\n");
  dir_.write("HEARD.KVP",
             "MODULE HEARD(K: NUMBER; T: TEXT): TEXT;\r\nBEGIN\r\n"
             "  GLOBAL(1, 'WINDOW TITLE ' + T);\r\n  RESULT 'done';\r\nEND.\r\n");
  CommandLineArguments = {"/PROG", dir_.file("START")};
  {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form, testsupport::kWaitMs));
    // The person opens the communicator with its tool button and starts it.
    QTest::mouseClick(form.findChild<QToolButton*>("MSBNet"), Qt::LeftButton);
    ASSERT_TRUE(WaitForLink([] { return communicator::ClientWindow() && communicator::ClientWindow()->isVisible(); }));
    communicator::ChatClientWindow& chat = *communicator::ClientWindow();
    QTest::mouseClick(chat.findChild<QPushButton*>("StartBtn"), Qt::LeftButton);
    auto* state = chat.findChild<QLabel*>("StateLabel");
    ASSERT_TRUE(WaitForLink([&] { return state->text().startsWith(QString::fromUtf8("Свързан към")); }));

    // The person brings the main window back to the front (the window system may drop the
    // first request while the communicator's own activation is under way).
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chat, testsupport::kWaitMs));
    const auto inFront = [&] {
      return testsupport::WaitFor([&] {
        if (!form.isActiveWindow()) form.activateWindow();
        return form.isActiveWindow();
      });
    };
    ASSERT_TRUE(inFront());
    // From here time is the test's: the line stays its twenty seconds, not as long as the
    // machine takes.
    struct StoppedClock {
      StoppedClock() { platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 365 * 50))); }
      ~StoppedClock() { platform::ResetClock(); }  // a failed step must not stop the tests after
    } stopped;
    QTest::mouseClick(form.ChartBox(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::keyClick(&form, Qt::Key_Space);
    auto* panel = form.findChild<QLabel*>("stbPanel2");
    ASSERT_TRUE(WaitForLink([&] { return panel->text() == ":Chat:"; })) << panel->text().toStdString();
    QTest::keyClicks(&form, "hi");
    EXPECT_EQ(panel->text(), "hi");
    ASSERT_TRUE(inFront());
    QTest::keyClick(&form, Qt::Key_Return);
    ASSERT_TRUE(WaitForLink([&] { return form.windowTitle() == "*:&P& hi"; })) << form.windowTitle().toStdString();
    EXPECT_NE(panel->text(), "hi") << "typing has ended";
    // A few ticks of the window's clock later the line is still over the chart, in its own
    // colour on the black chart.
    QSignalSpy ticks(form.findChild<QTimer*>("Timer1"), &QTimer::timeout);
    ASSERT_TRUE(WaitForLink([&] { return ticks.count() >= 3; }));
    ASSERT_EQ(TimedMessageStack->count, 1);
    EXPECT_EQ(TimedMessageText(HardStackText(*TimedMessageStack, 0)), "ann:hi");
    const auto shown = [&] { return CountColour(form.ChartBox()->Frame(), 0xF0D0D0) > 0; };
    EXPECT_TRUE(shown());
    platform::AdvanceClock(std::chrono::seconds(21));
    // Time goes on while the test waits, a frame's worth at each look.
    EXPECT_TRUE(WaitForLink([&] {
      platform::AdvanceClock(std::chrono::milliseconds(11));
      return TimedMessageStack->count == 0 && !shown();
    })) << "it goes after its time";
    form.close();
  }
  EXPECT_EQ(ChatConnected, 0) << "the communicator went with the window";
}

}  // namespace
}  // namespace kvtest
