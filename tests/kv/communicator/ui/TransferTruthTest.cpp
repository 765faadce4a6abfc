// A transfer says the truth and leaves nothing behind, on each of its roads, in either
// configuration's language: what a peer refuses travels in the protocol's words and is
// read in the reader's language; a peer that never connects frees the one that waits for
// it; a file that comes stands under no name until it is whole.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "kv/communicator/ChatClient.h"
#include "kv/communicator/ChatProtocol.h"
#include "kv/communicator/KvNetFile.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/Clock.h"
#include "platform/Cp1251.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/support/FindChild.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

using testsupport::Child;
using testsupport::WaitFor;

quint16 UnusedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

ClientSettings Peer(const std::string& nick, quint16 port) {
  ClientSettings s;
  SetDefaultClientSettings(s, [] { return 1; });
  s.nick = nick;
  s.serverAddress = "127.0.0.1";
  s.chatPort = port;
  s.filePort = UnusedPort();
  s.security.mode = 2;  // files are taken from everyone
  return s;
}

std::string W(const char* utf8) { return platform::Utf8ToCp1251(utf8); }

struct Language {
  const char* menu;
  // What ann's chat box says: bob's refusal, and the end of a wait nobody connected to.
  const char *refused, *noConnection;
};
const Language kLanguages[] = {
    {"KvMain.mnu", "The file is refused \"f.txt\"", "no connection from bob"},
    {"KvMainBG.mnu", "Файлът е отказан \"f.txt\"", "няма връзка от bob"},
};

// Public: each road is a function of the fixture.
class TransferTruth : public ::testing::Test {
 public:
  void SetUp() override {
    platform::SetClock(platform::ClockTime(std::chrono::hours(24 * 20000)));
    w = std::make_unique<ChatClientWindow>(Peer("ann", server.Port()));
    w->Client().Transfer().SetReceiveFolder(folder.file("in"));
    std::filesystem::create_directories(folder.file("in"));
    w->show();
    w->Client().Start();
  }
  void TearDown() override {
    w.reset();
    SetConfigurationMainMenu("");
    platform::ResetClock();
  }
  QString Box() { return Child<QTextEdit>(*w, "SBox")->toPlainText(); }
  bool Said(const char* utf8) { return Box().contains(QString::fromUtf8(utf8)); }
  bool Sent(const std::string& frame) {
    for (const std::string& r : server.received)
      if (r == frame) return true;
    return false;
  }
  static void Grab(QWidget& shown, const std::string& name) {
    if (const char* out = getenv("GRAB_FOLDER")) shown.grab().save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
  }

  testing::TestChatServer server;
  testsupport::TempDir folder;
  std::unique_ptr<ChatClientWindow> w;
};

TEST_F(TransferTruth, EveryRoadSaysTheTruthAndLeavesNothingBehind) {
  const struct Road {
    const char* name;
    std::function<void(TransferTruth&, const Language&)> run;
  } roads[] = {
      // Bob's Kv takes no file without asking and refuses ann's: the refusal goes in the
      // protocol's words whatever either side's language, and ann reads it in hers; her
      // offer ends, so her next one may go.
      {"a refused offer",
       [](TransferTruth& t, const Language& l) {
         ClientSettings s = Peer("bob", t.server.Port());
         s.security.mode = 1;
         s.security.allowAutoReceive = false;
         ChatClient bob(s, {});
         bob.Start();
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Users().size() == 2 && bob.LoggedIn(); }));
         const std::string file = t.folder.write("f.txt", "offered");
         ASSERT_TRUE(t.w->Client().Transfer().SendFileToUser("bob", file, '2', 2, false));
         ASSERT_TRUE(WaitFor([&] { return t.Said(l.refused) && t.w->Client().Transfer().Role() == 0; }))
             << t.Box().toStdString();
         EXPECT_TRUE(t.Sent("9|ann:" + W("Не можете да пращате файлове тук Забранен е автоматичен прием на файлове")));
         EXPECT_TRUE(t.Sent("9|ann:" + W("Файлът е отказан \"f.txt\"")));
         Grab(*t.w, std::string("kv-refused-") + l.menu);
         bob.Stop();
       }},
      // Bob offers a file and never connects to where ann listens: after the file time
      // ann gives up, tells bob, and takes the next offer.
      {"an accepted offer nobody connects to",
       [](TransferTruth& t, const Language& l) {
         testing::HandPeer bob(t.server.Port());
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Users().size() == 2; }));
         FileOfferSender offer;
         offer.path = "late.bin";
         offer.kind = '2';
         offer.filePort = UnusedPort();
         bob.Say(6, BuildFileOfferFields("ann", 1000, offer));
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().State() == TransferState::ReceiverListening; }));
         platform::AdvanceClock(std::chrono::milliseconds(kFileConnectTimeMs));
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().Role() == 0 && !bob.Heard(18).empty(); }));
         EXPECT_EQ(bob.Heard(18), "from ann:" + W("Файлът е прекъснат от ann"));
         EXPECT_TRUE(t.Said(l.noConnection)) << t.Box().toStdString();
         EXPECT_EQ(Child<QProgressBar>(*t.w, "ProgressBar1")->value(), 0);
         EXPECT_TRUE(std::filesystem::is_empty(t.folder.file("in")));
         bob.heard.clear();
         bob.Say(6, BuildFileOfferFields("ann", 1000, offer));
         ASSERT_TRUE(WaitFor([&] { return !bob.Heard(13).empty(); })) << "free again: the offer is taken";
         t.w->Client().Transfer().Cancel();
       }},
      // Ann offers a file and keeps its server; bob takes it and never connects.
      {"a listening sender nobody reaches",
       [](TransferTruth& t, const Language& l) {
         testing::HandPeer bob(t.server.Port());
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Users().size() == 2 && !bob.Heard(3).empty(); }));
         const std::string file = t.folder.write("f.txt", "offered");
         ASSERT_TRUE(t.w->Client().Transfer().SendFileToUser("bob", file, '2', 2, true));
         ASSERT_TRUE(WaitFor([&] { return !bob.Heard(10).empty(); }));
         bob.Say(13, "ann:" + W("Файл \"f.txt\""));
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().State() == TransferState::SenderListening; }));
         platform::AdvanceClock(std::chrono::milliseconds(kFileConnectTimeMs));
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().Role() == 0 && !bob.Heard(17).empty(); }));
         EXPECT_EQ(bob.Heard(17), "from ann:" + W("Файлът е прекъснат от ann"));
         EXPECT_TRUE(t.Said(l.noConnection)) << t.Box().toStdString();
       }},
      // Bob sends half of what he offered: nothing stands under the name while the bytes
      // come, and nothing is left when he hangs up.
      {"a file that comes",
       [](TransferTruth& t, const Language&) {
         testing::HandPeer bob(t.server.Port());
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Users().size() == 2; }));
         FileOfferSender offer;
         offer.path = "half.bin";
         offer.kind = '2';
         offer.filePort = UnusedPort();
         bob.Say(6, BuildFileOfferFields("ann", 100000, offer));
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().State() == TransferState::ReceiverListening; }));
         QTcpSocket data;
         data.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(offer.filePort));
         ASSERT_TRUE(data.waitForConnected(5000));
         data.write(QByteArray(50000, 'h'));
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().Done() == 50000; }));
         EXPECT_FALSE(std::filesystem::exists(t.folder.file("in/half.bin")));
         data.abort();
         ASSERT_TRUE(WaitFor([&] { return t.w->Client().Transfer().Role() == 0; }));
         EXPECT_TRUE(std::filesystem::is_empty(t.folder.file("in")));
       }},
  };
  for (const Language& l : kLanguages) {
    SetConfigurationMainMenu(l.menu);
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.name) + " " + l.menu);
      server.received.clear();
      road.run(*this, l);
      ASSERT_TRUE(WaitFor([&] { return server.Count() == 1 && w->Client().Users().size() == 1; })) << "the peer left";
    }
  }
}

}  // namespace
}  // namespace kv::communicator
