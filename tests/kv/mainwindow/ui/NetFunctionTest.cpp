// The NET function from programs run in the main window, against the loopback chat
// server of the communicator tests: words that read the client, and the messages and far
// requests the programs send through it.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>

#include "kv/communicator/ChatClient.h"
#include "kv/communicator/ClientSettings.h"
#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunStop.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/ui/ScreenCursors.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/system/SystemStart.h"
#include "kv/mainwindow/ui/MainWindow.h"
#include "platform/Paths.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/support/DocBlocks.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"
#include "tests/kv/mainwindow/ui/ShippedFolder.h"

namespace kvtest {
namespace {

using namespace kv;

bool WaitForNet(const std::function<bool()>& done) { return testsupport::WaitFor(done); }

class NetFunction : public ShippedFolderTest {
 protected:
  void SetUp() override {
    ShippedFolderTest::SetUp();
    TForm1::endProcess = [](int) {};
  }
  // A program that answers NET(text, a, 0, 0), compiled and run as the window runs one.
  std::string Net(const std::string& text, int32_t a = 0) {
    const std::string name = "N" + std::to_string(++counter_);
    dir_.write(name + ".KVP", "MODULE " + name + ": TEXT;\r\nBEGIN\r\n  RESULT NET('" + text + "', " +
                                  std::to_string(a) + ", 0, 0);\r\nEND.\r\n");
    CompileProgramFile(dir_.file(name + ".KVP"));
    std::string result;
    int32_t kind = 0;
    RunProgramFile(dir_.file(name + ".PCC"), "", result, kind);
    if (CurrentError.flag) {
      result = "error: " + CurrentError.text;
      ClearAllErrors();
    }
    return result;
  }
  bool Received(const communicator::testing::TestChatServer& server, const std::string& line) {
    return std::find(server.received.begin(), server.received.end(), line) != server.received.end();
  }
  int counter_ = 0;
};

quint16 FreeTcpPort();

TEST_F(NetFunction, ProgramsAskTheClientAndSendThroughIt) {
  communicator::testing::TestChatServer server;
  communicator::ClientSettings settings;
  communicator::SetDefaultClientSettings(settings, [] { return 1; });
  settings.nick = "ann";
  settings.serverAddress = "127.0.0.1";
  settings.chatPort = server.Port();
  std::string reason;
  ASSERT_TRUE(communicator::AddSecUser(settings.security, "carl", "key1", reason)) << reason;
  ASSERT_TRUE(communicator::SaveClientSettings(settings, dir_.file("KvNetClientSettings.ini")));
  {
    TForm1 form;
    form.show();
    // Before the client runs: the settings answer, the connection words do not.
    EXPECT_EQ(Net("nick"), "ann");
    ASSERT_NE(communicator::ClientWindow(), nullptr);
    EXPECT_FALSE(communicator::ClientWindow()->isVisible());
    EXPECT_EQ(Net("INLIST carl"), "1");
    EXPECT_EQ(Net("INLIST bob"), "0");
    EXPECT_EQ(Net("SENDMESSAGE hello", 3), "not in client state");
    EXPECT_EQ(Net("SERVERIP"), "");
    EXPECT_EQ(Net(""), "");
    EXPECT_EQ(Net("NOSUCHWORD x"), "");

    communicator::ChatClient& ann = communicator::ClientWindow()->Client();
    ann.Start();
    communicator::ClientSettings bobSettings = settings;
    bobSettings.nick = "bob";
    communicator::ChatClient bob(bobSettings, {});
    bob.Start();
    ASSERT_TRUE(WaitForNet([&] { return ann.Users().size() == 2 && bob.LoggedIn(); }));

    // Any word, even one that is no word, drops a refusal the server sent earlier.
    for (const char* word : {"NICK", "NOSUCHWORD"}) {
      server.SendTo("ann", 2, "refused");
      ASSERT_TRUE(WaitForNet([&] { return ann.LastServerMessage() == "refused"; })) << word;
      Net(word);
      EXPECT_EQ(ann.LastServerMessage(), "") << word;
    }
    EXPECT_EQ(Net("SERVERIP"), "127.0.0.1");
    EXPECT_EQ(Net("UNLOCKED bob"), "0");
    EXPECT_EQ(Net("UNLOCKED nobody"), "");
    EXPECT_EQ(Net("SENDMESSAGE two  words", 3), "");
    EXPECT_EQ(Net("FARCMD bob RUN IT"), "");
    EXPECT_EQ(Net("FAROPEN bob a.txt"), "");
    ASSERT_TRUE(WaitForNet([&] {
      return Received(server, "3|two  words") && Received(server, "22|bob:RUN IT") && Received(server, "19|bob:a.txt");
    }));
    {
      // A file that will not come ends the wait at once, long before its ten minutes (a
      // guard stops it should it not): bob refuses ann, whom his list does not name; dan
      // offers his, which ann's list, naming only carl, refuses here.
      communicator::testing::HandPeer dan(server.Port(), "dan");
      ASSERT_TRUE(WaitForNet([&] { return ann.Users().size() == 3; }));
      QTimer danOffers;
      QObject::connect(&danOffers, &QTimer::timeout, [&] {
        if (dan.Heard(22).empty()) return;
        danOffers.stop();
        communicator::FileOfferSender offer;
        offer.path = "f.txt";
        offer.kind = '2';
        offer.filePort = FreeTcpPort();
        dan.Say(6, communicator::BuildFileOfferFields("ann", 7, offer));
      });
      danOffers.start(5);
      bool guarded = false;
      QTimer guard;
      guard.setSingleShot(true);
      QObject::connect(&guard, &QTimer::timeout, [&] { guarded = UserStopRequested = 1; });
      for (const char* peer : {"bob", "dan"}) {
        SCOPED_TRACE(peer);
        guard.start(20000);
        EXPECT_EQ(Net(std::string("RECV ") + peer + " f.txt", 600000), "not received");
        std::string frames;
        for (const std::string& f : server.received) frames += f + "\n";
        EXPECT_FALSE(guarded) << frames;
        UserStopRequested = 0;
      }
      EXPECT_TRUE(WaitForNet([&] { return !dan.Heard(9).empty(); })) << "ann told dan why";
    }
    EXPECT_TRUE(Received(server, "20|bob:f.txt"));
    EXPECT_EQ(Net("SEND bob nofile.txt").rfind("error: " + GetErrorMessage(40), 0), 0u);
    EXPECT_EQ(Net("SEND nobody KvDefault.cfg").rfind("error: " + GetErrorMessage(40), 0), 0u);
    form.close();
  }
  EXPECT_EQ(communicator::ClientWindow(), nullptr);
}

quint16 FreeTcpPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// The language guide's desk as printed, but for the chat server's address and ports, which
// are those of a chat server on this computer, run from a folder of the user's own: it sets
// the communicator up, connects, waits for its partner, who comes in a while later, and
// sends the partner a base, which arrives whole.
TEST_F(NetFunction, TheLanguageGuidesDeskConnectsWaitsForItsPartnerAndSendsItABase) {
  communicator::testing::TestChatServer server;
  const testsupport::DocBlock desk = testsupport::NamedDocBlock("docs/kv-language.md", "desk.kvp");
  ASSERT_EQ(desk.how, "server");
  std::string program = desk.text;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"192.168.1.10", "127.0.0.1"},
                                 {"8205", std::to_string(server.Port())},
                                 {"8206", std::to_string(FreeTcpPort())}}) {
    const size_t at = program.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    program.replace(at, from.size(), to);
  }
  testsupport::TempDir mine;
  const std::string file = mine.write("desk.kvp", program);
  dir_.write("LOANS.BSF", std::string(10, ' ') + "Ana Bell  ");
  dir_.write("LOANS.FMT", "10\r\n");

  communicator::ClientSettings partner;
  communicator::SetDefaultClientSettings(partner, [] { return 2; });
  partner.nick = "desk2";
  partner.serverAddress = "127.0.0.1";
  partner.chatPort = server.Port();
  partner.filePort = FreeTcpPort();
  partner.security.mode = 2;
  communicator::ChatClient desk2(partner, {});
  testsupport::TempDir arrived;
  desk2.Transfer().SetReceiveFolder(arrived.path());

  std::vector<std::string> shown;
  CollectShownLines(shown);
  CommandLineArguments = {"/PROG", file};
  {
    TForm1 form;
    bool ran = false, partnerCame = false;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
      ran = ran || ProgramRunning;
      // The partner comes once desk1 is in and waits.
      if (!partnerCame && Received(server, "1|desk1")) {
        partnerCame = true;
        desk2.Start();
      }
    });
    beat.start(10);
    form.show();
    EXPECT_TRUE(testsupport::WaitFor([&] { return ran && !ProgramRunning; }));
    EXPECT_TRUE(partnerCame);
    EXPECT_EQ(shown, std::vector<std::string>{""}) << "R stays '' when every step went right";
    EXPECT_TRUE(testsupport::WaitFor(
        [&] { return std::filesystem::exists(arrived.file("LOANS.BSF")) && arrived.read("LOANS.BSF") == dir_.read("LOANS.BSF"); }));
    form.close();
  }
  // The settings words are kept in the settings file.
  communicator::ClientSettings kept;
  ASSERT_TRUE(communicator::LoadClientSettings(kept, dir_.file("KvNetClientSettings.ini")));
  EXPECT_EQ(kept.serverAddress, "127.0.0.1");
  EXPECT_EQ(kept.chatPort, server.Port());
  EXPECT_EQ(kept.nick, "desk1");
  EXPECT_EQ(kept.security.mode, 2);
}

}  // namespace
}  // namespace kvtest
