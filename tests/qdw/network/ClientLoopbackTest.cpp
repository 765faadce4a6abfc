// Two network clients and a server in one process on loopback: chat, private chat, far
// commands admitted or refused by the access list, lock and unlock, reconnection, files
// sent by a program and requested from a share folder.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Cp1251.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientProgram.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/server/NetServerHost.h"
#include "tests/qdw/network/NetworkFixture.h"
#include "tests/support/FileBytes.h"

namespace qdwtest {
namespace {

struct RecordingView : qdw::ClientView {
  std::vector<std::string> lines;
  void ShowLine(const std::string& from, const std::string& text, uint32_t) override {
    lines.push_back(from.empty() ? text : "<" + from + "> " + text);
  }
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  bool holdOffers = false;  // a normal offer waits, as in a window nobody answers
  bool FileOffered() override { return holdOffers; }
  std::function<void()> onFirstChange;  // once, when a transfer first changes
  void TransferChanged() override {
    if (!onFirstChange) return;
    const std::function<void()> f = std::move(onFirstChange);
    onFirstChange = nullptr;
    f();
  }
};

struct Request {
  int kind;
  std::string text, sender;
};
std::vector<Request> requests;
qdw::NetClient* replier = nullptr;
// How the peer answers, when not with "farok s#done".
std::function<void(const std::string& sender, const std::string& text)> answer;

// The table window's side of a far command: it is queued, run, and answered.
void RecordRequest(int32_t kind, const std::string& text, const std::string& sender) {
  requests.push_back({kind, text, sender});
  if (answer)
    answer(sender, text);
  else if (replier)
    replier->SendUserReply(sender, "farok s#done");
}

class ClientLoopbackTest : public NetworkTest {
 protected:
  std::unique_ptr<qdw::ServerCore> core;
  std::unique_ptr<qdw::NetServerHost> host;
  std::unique_ptr<qdw::NetClient> alice, bob;
  RecordingView aliceView, bobView;

  void SetUp() override {
    NetworkTest::SetUp();
    qdw::ClientMessages = qdw::NewHardStack(qdw::kMessageListSize, 256);
    qdw::ClientSettingsReset(10);
    qdw::ResetAccessList();
    core = std::make_unique<qdw::ServerCore>();
    core->hostName = "loop";
    core->welcomeText = "";  // the registration answer alone must register
    host = std::make_unique<qdw::NetServerHost>(*core);
    std::string error;
    ASSERT_TRUE(host->Listen(0, error)) << error;
    requests.clear();
    qdw::Hooks().NetRequestHook = &RecordRequest;
    alice = Connect("alice", aliceView);
    bob = Connect("bob", bobView);
    replier = bob.get();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alice->Users().size() == 2; }, 5000));
  }
  // The program's own client, "carl", connected through the command road and registered.
  void ConnectProgramClient() {
    qdw::CreateNetClient();
    qdw::ExprValueList args;
    qdw::SetExprValueNumber(args.items[0], 0);
    qdw::SetExprValueText(args.items[1], "");
    qdw::SetExprValueText(args.items[2], "127.0.0.1");
    qdw::SetExprValueNumber(args.items[3], host->Port());
    qdw::SetExprValueText(args.items[4], "carl");
    args.count = 5;
    qdw::ExecClientCommand(qdw::kNetConnectTo, args, "", "");
    qdw::ExprValueList wait;
    qdw::SetExprValueText(wait.items[0], "register_as");
    wait.count = 1;
    qdw::ExecClientCommand(qdw::kNetWaitFor, wait, "", "");
  }
  void TearDown() override {
    qdw::Hooks().NetRequestHook = nullptr;
    replier = nullptr;
    answer = nullptr;
    alice.reset();
    bob.reset();
    host.reset();
    core.reset();
    qdw::ResetAccessList();
    qdw::FreeHardStack(qdw::ClientMessages);
    NetworkTest::TearDown();
  }
  std::unique_ptr<qdw::NetClient> Connect(const std::string& nick, RecordingView& view) {
    auto c = std::make_unique<qdw::NetClient>();
    c->view = &view;
    qdw::ServerAddress = "127.0.0.1";
    qdw::ClientPort = host->Port();
    qdw::ConfiguredNick = nick;
    EXPECT_TRUE(c->Start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return c->ClientRegistered; }, 5000)) << nick;
    return c;
  }
  // Alice sends a far command to Bob; true when Bob's table window got it.
  bool FarCommandAdmitted(const std::string& command) {
    const size_t before = requests.size();
    alice->ReplyState = 0;
    alice->SendPrivateFromProgram("bob", "FARCOMMAND " + command, 0, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return alice->ReplyState != 0; }, 5000));
    return requests.size() > before;
  }
  // Alice asks Bob to add a user to his list; true when Bob did.
  bool AdminAdmitted(const std::string& name) {
    const size_t before = aliceView.lines.size();
    alice->SendToUserLine(qdw::kNetAdmin, "bob", qdw::EncodeKeyText("ADD " + name + " keykey", qdw::kCommandWireLength));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          for (size_t i = before; i < aliceView.lines.size(); ++i)
            if (aliceView.lines[i].rfind("<bob> ", 0) == 0) return true;
          return false;
        },
        5000));
    return qdw::FindAccessEntry(name) != 0;
  }
};

TEST_F(ClientLoopbackTest, RegistersWithAnEmptyWelcomeAndLearnsTheServerName) {
  EXPECT_TRUE(alice->ClientRegistered);
  EXPECT_EQ(qdw::ServerHostName, "loop");
  std::string address;
  EXPECT_GE(alice->FindUser("bob", address), 0);
  EXPECT_EQ(address, "127.0.0.1");
}

TEST_F(ClientLoopbackTest, ChatReachesTheOtherUserAndEndsTheEchoWait) {
  EXPECT_TRUE(alice->SendToAllAndWait("hello all"));
  EXPECT_TRUE(alice->EchoFree);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobView.Has("<alice> hello all"); }, 5000));
  EXPECT_TRUE(aliceView.Has("<alice> hello all"));
}

TEST_F(ClientLoopbackTest, PrivateChatOpensThePartnersWindowWithoutTheWindowCode) {
  qdw::PrivateChat* chat = alice->chats.Open("bob", 0);
  ASSERT_NE(chat, nullptr);
  EXPECT_TRUE(alice->SendPrivateText(*chat, "just for you"));
  EXPECT_EQ(chat->transcript.back(), "<alice> just for you");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->chats.Find("ALICE") != 0; }, 5000));
  qdw::PrivateChat& got = bob->chats.At(bob->chats.Find("alice"));
  EXPECT_EQ(got.transcript.back(), "<alice> just for you");
  EXPECT_TRUE(got.wantedVisible);  // "#1" shows it
}

TEST_F(ClientLoopbackTest, FarCommandsAndAdminFollowTheAccessList) {
  struct Case {
    int32_t mode;
    bool listed, unlocked;
    int32_t level;
    bool command, admin;
  };
  const Case cases[] = {
      {0, true, true, 2, false, false},   {1, false, false, 0, false, false}, {1, true, false, 2, false, false},
      {1, true, true, 1, false, false},   {1, true, true, 2, true, true},     {2, true, true, 1, true, false},
      {2, true, false, 1, false, false},  {2, false, false, 0, false, false}, {3, false, false, 0, true, false},
      {3, true, false, 2, true, false},   {3, true, true, 1, true, false},    {3, true, true, 2, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    qdw::ResetAccessList();
    qdw::AccessList.acceptMode = c.mode;
    if (c.listed) {
      ASSERT_TRUE(qdw::AddAccessEntry("alice", "secret", c.level));
      qdw::AccessList.entries[0].unlocked = c.unlocked;
    }
    const std::string label = "mode " + std::to_string(c.mode) + " listed " + std::to_string(c.listed) +
                              " unlocked " + std::to_string(c.unlocked) + " level " + std::to_string(c.level);
    EXPECT_EQ(FarCommandAdmitted("copy a b"), c.command) << label;
    if (c.command) {
      EXPECT_EQ(requests.back().text, "FARCOMMAND copy a b");
      EXPECT_EQ(requests.back().sender, "alice");
      EXPECT_EQ(alice->ReplyText, "s#done");
    }
    EXPECT_EQ(AdminAdmitted("carol" + std::to_string(++n)), c.admin) << label;
  }
}

TEST_F(ClientLoopbackTest, UnlockAdmitsAndLockShutsAgain) {
  qdw::AccessList.acceptMode = qdw::kAcceptListed;
  ASSERT_TRUE(qdw::AddAccessEntry("Alice", "opensesame", 1));
  EXPECT_FALSE(FarCommandAdmitted("one"));
  EXPECT_EQ(alice->ReplyText, "bob -> \"you need to unlock your access\"");

  alice->SendToUserLine(qdw::kNetUnlock, "bob", qdw::EncodeKeyText("wrongkey", qdw::kKeyWireLength));
  ASSERT_TRUE(QTest::qWaitFor([&] { return aliceView.Has("<bob> :P"); }, 5000));
  alice->SendToUserLine(qdw::kNetUnlock, "bob", qdw::EncodeKeyText("opensesame", qdw::kKeyWireLength));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alice->chats.At(alice->chats.Find("bob")).locked; }, 5000));
  EXPECT_TRUE(FarCommandAdmitted("two"));

  alice->SendToUserLine(qdw::kNetLock, "bob", "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return aliceView.Has("<bob> locked"); }, 5000));
  EXPECT_FALSE(FarCommandAdmitted("three"));
  EXPECT_EQ(requests.size(), 1u);
}

TEST_F(ClientLoopbackTest, DisconnectAndReconnectLoseNothing) {
  bob->Stop();
  EXPECT_FALSE(bob->ClientConnected);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice->Users().size() == 1; }, 5000));
  bob = Connect("bob", bobView);
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice->Users().size() == 2; }, 5000));
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(alice->SendToAllAndWait("line " + std::to_string(i)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobView.Has("<alice> line 39"); }, 5000));
  std::vector<std::string> got;
  for (const std::string& l : bobView.lines)
    if (l.rfind("<alice> line ", 0) == 0) got.push_back(l);
  ASSERT_EQ(got.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], "<alice> line " + std::to_string(i));
}

TEST_F(ClientLoopbackTest, ServerGoingAwayEndsTheSessionAndLocksEveryEntry) {
  ASSERT_TRUE(qdw::AddAccessEntry("bob", "secret", 2));
  qdw::AccessList.entries[0].unlocked = true;
  host->Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !alice->ClientConnected; }, 5000));
  EXPECT_FALSE(qdw::AccessList.entries[0].unlocked);
  EXPECT_EQ(alice->ReplyText, "disconnected");
  EXPECT_EQ(alice->ReplyState, -1);
}

TEST_F(ClientLoopbackTest, ProgramFarCommandWaitsForTheReplyAndSetsSresult) {
  qdw::StartVariables();
  qdw::AddStringVariable(*qdw::GlobalVariables, "SRESULT$", "");
  ConnectProgramClient();
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  ASSERT_TRUE(qdw::Client()->ClientRegistered);
  EXPECT_EQ(qdw::UserCountQuery(), 3);

  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  qdw::ExprValueList none;
  qdw::ExecClientCommand(qdw::kNetFarCommand, none, "bob", "copy a b");
  EXPECT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  std::string result;
  EXPECT_TRUE(qdw::GetStringVariable(*qdw::GlobalVariables, "SRESULT$", result));
  EXPECT_EQ(result, "done");

  qdw::AccessList.acceptMode = qdw::kAcceptNobody;
  qdw::ExecClientCommand(qdw::kNetFarCommand, none, "bob", "copy a b");
  EXPECT_EQ(qdw::RunErrorText, "bob -> \"nobody can send commands/files here\"");
  qdw::ClearRunError();
  qdw::ExecClientCommand(qdw::kNetDisconnect, none, "", "");
  EXPECT_FALSE(qdw::Client()->ClientConnected);
  qdw::DestroyNetClient();
  qdw::StopVariables();
}

// A program's far command takes its own answer: not another peer's reply, and not the
// reply of the peer's reaction program, which follows the command's answer.
TEST_F(ClientLoopbackTest, AFarCommandTakesOnlyItsOwnAnswer) {
  qdw::StartVariables();
  qdw::AddStringVariable(*qdw::GlobalVariables, "SRESULT$", "");
  ConnectProgramClient();
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  // Bob answers as a table window whose reaction program runs for every message does: the
  // command's result, then the reaction's; alice says something meanwhile.
  answer = [&](const std::string& sender, const std::string& text) {
    alice->SendUserReply(sender, "farok r#77");
    bob->SendUserReply(sender, "farok r#" + text.substr(text.find('=') + 1));
    bob->SendUserReply(sender, "farok r#99");
  };
  qdw::ExprValueList none;
  for (const std::string n : {"1", "2", "3"}) {
    qdw::ExecClientCommand(qdw::kNetFarCommand, none, "bob", "SRESULT$=" + n);
    ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
    std::string result;
    qdw::GetStringVariable(*qdw::GlobalVariables, "SRESULT$", result);
    EXPECT_EQ(result, n);
  }
  qdw::ExecClientCommand(qdw::kNetDisconnect, none, "", "");
  qdw::DestroyNetClient();
  qdw::StopVariables();
}

using testsupport::ReadFile;

// The program's own client ("carl", the process-wide one) next to alice and bob; files
// land in in/, whose files are listed by name.
class FileLoopbackTest : public ClientLoopbackTest {
 protected:
  qdw::ExprValueList none;

  void SetUp() override {
    ClientLoopbackTest::SetUp();
    qdw::StartVariables();
    qdw::AddStringVariable(*qdw::GlobalVariables, "SRESULT$", "");
    ConnectProgramClient();
    ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->Users().size() == 3; }, 5000));
    // One access list and one set of settings serve the three clients of this process.
    qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
    qdw::AccessList.autoFileReceiving = true;
    qdw::FilePort = 0;
    qdw::ReceiveFolder = dir.file("in");
    std::filesystem::create_directories(qdw::ReceiveFolder);
  }
  void TearDown() override {
    qdw::ClearRunError();
    qdw::ExecClientCommand(qdw::kNetDisconnect, none, "", "");
    qdw::DestroyNetClient();
    qdw::StopVariables();
    qdw::ReceiveFolder.clear();
    qdw::ShareFolder.clear();
    ClientLoopbackTest::TearDown();
  }
  static std::vector<std::string> Received() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(qdw::ReceiveFolder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Alice offers bob a file the normal way; bob's window holds the offer unanswered.
  void AliceOffersBob(const std::string& src) {
    bobView.holdOffers = true;
    std::string address;
    ASSERT_GE(alice->FindUser("bob", address), 0);
    ASSERT_TRUE(alice->OfferFile("bob", address, src, qdw::kNormalSend));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->transfer.TransferState == 3; }, 5000));
  }
  static std::string Sresult() {
    std::string r;
    qdw::GetStringVariable(*qdw::GlobalVariables, "SRESULT$", r);
    return r;
  }
};

TEST_F(FileLoopbackTest, AProgramSendsFilesThatArriveWholeUnderNewNames) {
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  const std::string src = dir.write("out/data.bin", bytes);
  dir.write("in/data.bin", "older");
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", src);
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->transfer.TransferState == 0; }, 5000));
  qdw::ExecClientCommand(qdw::kNetSendFast, none, "bob", src);
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  EXPECT_EQ(Sresult(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == 2; }, 5000));
  EXPECT_EQ(Received(), (std::vector<std::string>{"data.bin", "data1.bin", "data2.bin"}));
  EXPECT_EQ(ReadFile(dir.file("in/data.bin")), "older");
  EXPECT_EQ(ReadFile(dir.file("in/data1.bin")), bytes);
  EXPECT_EQ(ReadFile(dir.file("in/data2.bin")), bytes);
  EXPECT_EQ(qdw::Client()->transfer.TransferState, 0);

  // A normal offer no window can answer is refused, and the program hears of it.
  qdw::ExecClientCommand(qdw::kNetFile, none, "bob", src);
  EXPECT_TRUE(qdw::IsRunErrorSet());
  EXPECT_EQ(qdw::Client()->transfer.TransferState, 0);
  qdw::ClearRunError();
  // Automatic receiving switched off: refused with the reason.
  qdw::AccessList.autoFileReceiving = false;
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", src);
  EXPECT_TRUE(qdw::IsRunErrorSet());
  EXPECT_EQ(Received().size(), 3u);
  qdw::ClearRunError();
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "nobody", src);
  EXPECT_EQ(qdw::RunErrorText, "invalid user nobody");
}

// A far error that arrives while an automatic send still runs fails the send with that
// error's text; the file itself arrives whole.
TEST_F(FileLoopbackTest, AFarErrorDuringAnAutomaticSendFailsItWithItsText) {
  const std::string bytes(1000000, 'q');
  const std::string src = dir.write("out/big.bin", bytes);
  // Right behind bob's acceptance, before any byte moves.
  bobView.onFirstChange = [&] { bob->SendUserReply("carl", "farerror table locked"); };
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", src);
  EXPECT_TRUE(qdw::IsRunErrorSet());
  EXPECT_EQ(qdw::RunErrorText, "bob -> \"table locked\"");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == 1; }, 5000));
  EXPECT_EQ(ReadFile(dir.file("in/big.bin")), bytes);
}

TEST_F(FileLoopbackTest, WithTheDefaultSettingsAFileLandsInTheWorkingFolder) {
  qdw::ReceiveFolder.clear();
  // The working folder as start-up names it: upper-cased.
  qdw::SetWorkingFolder(qdw::UpcaseCyrText(dir.path()));
  const std::string src = dir.write("out/note.txt", "hello");
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", src);
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == 1; }, 5000));
  EXPECT_EQ(ReadFile(dir.file("note.txt")), "hello");
}

TEST_F(FileLoopbackTest, AnOfferWhileBusyIsRefusedAndTheRunningOneGoesOn) {
  ASSERT_NO_FATAL_FAILURE(AliceOffersBob(dir.write("out/a.txt", "first")));
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", dir.write("out/b.txt", "second"));
  EXPECT_TRUE(qdw::IsRunErrorSet());
  EXPECT_EQ(qdw::Client()->transfer.TransferState, 0);
  EXPECT_EQ(bob->transfer.TransferState, 3);
  ASSERT_TRUE(bob->transfer.Accept());
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == 1 && alice->transfer.TransferState == 0; }, 5000));
  EXPECT_EQ(Received(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ReadFile(dir.file("in/a.txt")), "first");
}

// A raw client of the server that speaks the protocol by hand: it signs on, sends lines
// and keeps what the server relays to it, answering nothing.
struct HandClient {
  QTcpSocket socket;
  std::string heard;
  HandClient(int port, const std::string& nick) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { heard += socket.readAll().toStdString(); });
    socket.connectToHost("127.0.0.1", static_cast<quint16>(port));
    socket.waitForConnected(5000);
    Send("REGISTER_AS " + nick);
  }
  void Send(const std::string& line) {
    socket.write((line + "\r").c_str());
    socket.flush();
  }
};

// Its clock frozen, a wait for a peer would last for ever: a while after it starts, a
// timer moves the clock past the file time, so that what went wrong fails the test
// rather than hanging it.
struct FileTimeGuard {
  QTimer timer;
  FileTimeGuard() {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [] {
      platform::AdvanceClock(std::chrono::seconds(static_cast<int64_t>(qdw::NetFileTimeLimit * 86400) + 1));
    });
    timer.start(15000);
  }
};

// An offer whose sender left the server before the receiver answered ends at the
// receiver, and leaves it free: the next file, sent by a program, arrives.
TEST_F(FileLoopbackTest, AnOfferWhoseSenderLeftEndsAndTheReceiverTakesTheNext) {
  ASSERT_NO_FATAL_FAILURE(AliceOffersBob(dir.write("out/offer.txt", "offered")));
  std::string address;
  alice.reset();  // gone without a word, as a program that ends or a machine that stops
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FindUser("alice", address) < 0; }, 5000));
  EXPECT_EQ(bob->transfer.TransferState, 0);
  EXPECT_EQ(bob->transfer.EndCause, qdw::TransferControl::kEndedPeerLeft);
  EXPECT_TRUE(bobView.Has("file transfer: alice left"));
  // Taken afterwards, it is refused on the spot: its sender is not there.
  EXPECT_FALSE(bob->AcceptOffer());
  FileTimeGuard guard;
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", dir.write("out/next.txt", "next"));
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == 1; }, 5000));
  EXPECT_EQ(Received(), std::vector<std::string>{"next.txt"});
}

// A program's offer that nobody answered within the file time is withdrawn as the program
// fails: the receiver is told why, in its configuration's language, and freed, and cannot
// take the file afterwards. The reason travels as the protocol's "time out".
TEST_F(FileLoopbackTest, AProgramsOfferThatTimesOutIsWithdrawnAtTheReceiver) {
  const struct {
    int language;
    const char *runError, *receiverSays;
  } languages[] = {{1, "file time out ", "carl cancelled send late.txt: time out"},
                   {2, "изтече времето за файла ", "carl прекъсна изпращането на late.txt: изтече времето"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    qdw::InterfaceLanguage = l.language;
    bobView.lines.clear();
    std::filesystem::remove_all(qdw::ReceiveFolder);
    std::filesystem::create_directories(qdw::ReceiveFolder);
    bobView.holdOffers = true;
    const std::string src = dir.write("out/late.txt", "late");
    // The clock jumps past the file time once bob holds the offer.
    QTimer jump;
    QObject::connect(&jump, &QTimer::timeout, [&] {
      if (bob->transfer.TransferState != 3) return;
      jump.stop();
      Advance(qdw::NetFileTimeLimit * 86400 + 1);
    });
    jump.start(1);
    qdw::ProgramRunning = 1;  // as the line of a program
    qdw::CurrentProgramName = "send.prg";
    qdw::CurrentLineLabel = "#1";
    qdw::ExecClientCommand(qdw::kNetFile, none, "bob", src);
    qdw::ProgramRunning = 0;
    jump.stop();
    ASSERT_TRUE(qdw::IsRunErrorSet());
    EXPECT_EQ(qdw::RunErrorText, platform::Utf8ToCp1251(l.runError) + src + "/send.prg(#1)");
    EXPECT_EQ(qdw::Client()->transfer.TransferState, 0);
    qdw::ClearRunError();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->transfer.TransferState == 0; }, 5000));
    EXPECT_EQ(bob->transfer.EndCause, qdw::TransferControl::kEndedSenderGaveUp);
    EXPECT_TRUE(bobView.Has(platform::Utf8ToCp1251(l.receiverSays))) << platform::Cp1251ToUtf8(bobView.lines.back());
    EXPECT_FALSE(bob->AcceptOffer());
    // Free again: the next file arrives, and only it.
    const int32_t before = bob->FilesReceived;
    FileTimeGuard guard;
    qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", dir.write("out/next.txt", "next"));
    ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == before + 1; }, 5000));
    EXPECT_EQ(Received(), std::vector<std::string>{"next.txt"});
  }
  qdw::InterfaceLanguage = 1;
}

// An offer waiting for an answer ends with the server too: nobody could answer it.
TEST_F(FileLoopbackTest, AnOfferWaitingWhenTheServerGoesEndsWithIt) {
  ASSERT_NO_FATAL_FAILURE(AliceOffersBob(dir.write("out/offer.txt", "offered")));
  host->Stop();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bob->ClientConnected && !alice->ClientConnected; }, 5000));
  EXPECT_EQ(bob->transfer.TransferState, 0);
  EXPECT_EQ(bob->transfer.EndCause, qdw::TransferControl::kEndedServerGone);
  EXPECT_EQ(alice->transfer.TransferState, 0);
}

// A sender that never connects after the receiver took its offer is given up when the
// file time has passed on the receiver's clock, and told so.
TEST_F(FileLoopbackTest, AnAcceptanceNobodyConnectsToEndsAfterTheFileTime) {
  HandClient dave(host->Port(), "dave");
  bobView.holdOffers = true;
  std::string address;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FindUser("dave", address) >= 0; }, 5000));
  dave.Send("FILE dave:bob:x.txt*5 127.0.0.1 16392");
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->transfer.TransferState == 3; }, 5000));
  ASSERT_TRUE(bob->AcceptOffer());
  ASSERT_TRUE(QTest::qWaitFor([&] { return dave.heard.find("ACCEPT_READY") != std::string::npos; }, 5000));
  Advance(qdw::NetFileTimeLimit * 86400 - 1);
  QTest::qWait(300);  // two of the client's ticks, before the time
  EXPECT_EQ(bob->transfer.TransferState, 4);
  Advance(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->transfer.TransferState == 0; }, 5000));
  EXPECT_EQ(bob->transfer.EndCause, qdw::TransferControl::kEndedNoConnection);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dave.heard.find("CANCELFILE_R") != std::string::npos; }, 5000));
  EXPECT_NE(dave.heard.find("CANCELFILE_R bob:dave:CANCELFILE_R x.txt"), std::string::npos) << dave.heard;
  EXPECT_TRUE(Received().empty());
}

// A file port another program holds is said at both ends at once: the sending program
// fails with the receiver's reason, and the receiver's window names the port.
TEST_F(FileLoopbackTest, ATakenFilePortIsSaidAtBothEndsAtOnce) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  qdw::FilePort = holder.serverPort();
  const std::string port = std::to_string(holder.serverPort());
  FileTimeGuard guard;
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", dir.write("out/a.txt", "a"));
  ASSERT_TRUE(qdw::IsRunErrorSet());
  EXPECT_EQ(qdw::RunErrorText.rfind("bob cancelled recv a.txt: cannot start receiver on file port " + port + ": ", 0), 0u)
      << qdw::RunErrorText;
  EXPECT_EQ(bob->transfer.EndCause, qdw::TransferControl::kEndedPortTaken);
  EXPECT_EQ(bob->transfer.ListenPort, holder.serverPort());
  EXPECT_FALSE(bob->transfer.EndReason.empty());
  EXPECT_EQ(bob->transfer.TransferState, 0);
  qdw::ClearRunError();
  // With the port free again, the next file goes through.
  holder.close();
  qdw::ExecClientCommand(qdw::kNetFileAuto, none, "bob", dir.write("out/b.txt", "b"));
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  ASSERT_TRUE(QTest::qWaitFor([&] { return bob->FilesReceived == 1; }, 5000));
}

// A send whose connection to the receiver fails frees the receiver: it is told at once.
TEST_F(FileLoopbackTest, ASendThatCannotConnectTellsTheReceiver) {
  HandClient erin(host->Port(), "erin");
  std::string address;
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice->FindUser("erin", address) >= 0; }, 5000));
  QTcpServer closed;  // a port that nobody listens on any more
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 nowhere = closed.serverPort();
  closed.close();
  const std::string src = dir.write("out/c.txt", "c");
  ASSERT_TRUE(alice->OfferFile("erin", address, src, qdw::kAutoSend));
  ASSERT_TRUE(QTest::qWaitFor([&] { return erin.heard.find("FILEAUTO alice:erin:c.txt*1") != std::string::npos; }, 5000));
  erin.Send("ACCEPT_READY erin:alice: erin accepts file c.txt 1/0000 " + std::to_string(nowhere));
  ASSERT_TRUE(QTest::qWaitFor([&] { return alice->transfer.TransferState == 0; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return erin.heard.find("CANCELFILE_S") != std::string::npos; }, 5000));
  EXPECT_NE(erin.heard.find("CANCELFILE_S alice:erin:CANCELFILE_S c.txt"), std::string::npos) << erin.heard;
}

TEST_F(FileLoopbackTest, GetFileIsServedOnlyFromTheShareFolder) {
  dir.write("share/book.txt", "chapter one");
  dir.write("secret.txt", "keep out");
  qdw::ExprValueList wait;
  qdw::SetExprValueText(wait.items[0], "getfile");
  qdw::SetExprValueText(wait.items[1], dir.file("in/book.txt"));
  wait.count = 2;
  // No share folder: farerror.
  qdw::ExecClientCommand(qdw::kNetGetFile, none, "bob", "book.txt");
  qdw::ExecClientCommand(qdw::kNetWaitFor, wait, "", "");
  EXPECT_EQ(qdw::RunErrorText, "bob -> \"no shared files\"");
  qdw::ClearRunError();

  qdw::ShareFolder = dir.file("share");
  qdw::ExecClientCommand(qdw::kNetGetFile, none, "bob", "../secret.txt");
  qdw::ExecClientCommand(qdw::kNetWaitFor, wait, "", "");
  EXPECT_EQ(qdw::RunErrorText, "bob -> \"invalid file name ../secret.txt\"");
  qdw::ClearRunError();

  qdw::ExecClientCommand(qdw::kNetGetFile, none, "bob", "book.txt");
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  qdw::ExecClientCommand(qdw::kNetWaitFor, wait, "", "");
  ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
  EXPECT_EQ(ReadFile(dir.file("in/book.txt")), "chapter one");
  EXPECT_EQ(Received(), std::vector<std::string>{"book.txt"});
}

// The words that ask for and wait on a file take the plain form FILE takes ("word user
// name"), with the name bare or quoted, beside the form with arguments.
TEST_F(FileLoopbackTest, GetFileAndItsWaitTakeThePlainFormAsFileDoes) {
  dir.write("share/SH.TXT", "shared");
  qdw::ShareFolder = dir.file("share");
  qdw::InstallClientHooks();  // the command line's road to the client
  const std::string lines[] = {"GETFILE bob SH.TXT", "GETFILE bob 'SH.TXT'", "GETFILE 'bob' SH.TXT"};
  int received = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    qdw::CommandNet(line);
    ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
    qdw::CommandNet("WAITFOR GETFILE " + dir.file("in/nothing.txt"));
    ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
    EXPECT_EQ(qdw::Client()->FilesReceived, ++received);
  }
  EXPECT_EQ(Received(), (std::vector<std::string>{"SH.TXT", "SH1.TXT", "SH2.TXT"}));
  EXPECT_EQ(ReadFile(dir.file("in/SH2.TXT")), "shared");
  qdw::CommandNet("GETFILE nobody SH.TXT");
  EXPECT_EQ(qdw::RunErrorText, "invalid user nobody");
  qdw::Hooks() = qdw::MachineHooks{};
}

// A file a program asked for that will not come is said at once with why, on each road
// it fails by, here or at the peer, before its wait began or during it; a session the
// server refuses says the server's reason, in the configuration's language, while the
// server's line keeps its one form. The clock stands still: a wait that ran out its time
// would show as the guard's time-out.
TEST_F(FileLoopbackTest, EveryRoadOfAFileThatWillNotComeSaysWhyAtOnce) {
  dir.write("share/book.txt", "chapter one");
  QTcpServer holder;  // a file port another program holds
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  const std::string held = std::to_string(holder.serverPort());
  const struct Road {
    const char* name;
    std::function<void()> set;
    bool refusedBeforeTheWait;
    std::string said;
  } roads[] = {
      {"refused by the own access list", [] { qdw::AccessList.autoFileReceiving = false; }, false,
       "file from bob refused here: book.txt: disabled auto receive"},
      {"refused by the own access list before the wait", [] { qdw::AccessList.autoFileReceiving = false; }, true,
       "file from bob refused here: book.txt: disabled auto receive"},
      {"refused by the peer before the wait", [] { qdw::ShareFolder.clear(); }, true, "bob -> \"no shared files\""},
      {"a receive that cannot start here", [&] { qdw::FilePort = holder.serverPort(); }, false,
       "bob -> cannot start receiver on file port " + held + ": "},
  };
  qdw::ExprValueList wait;
  qdw::SetExprValueText(wait.items[0], "getfile");
  qdw::SetExprValueText(wait.items[1], dir.file("in/book.txt"));
  wait.count = 2;
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    qdw::ShareFolder = dir.file("share");
    qdw::AccessList.autoFileReceiving = true;
    qdw::FilePort = 0;
    road.set();
    FileTimeGuard guard;
    qdw::ExecClientCommand(qdw::kNetGetFile, none, "bob", "book.txt");
    ASSERT_FALSE(qdw::IsRunErrorSet()) << qdw::RunErrorText;
    if (road.refusedBeforeTheWait)
      ASSERT_TRUE(QTest::qWaitFor([] { return !qdw::Client()->FileRefusal.empty(); }, 10000));
    qdw::ExecClientCommand(qdw::kNetWaitFor, wait, "", "");
    EXPECT_EQ(qdw::RunErrorText.substr(0, road.said.size()), road.said) << qdw::RunErrorText;
    EXPECT_TRUE(Received().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return qdw::Client()->transfer.TransferState == 0 && bob->transfer.TransferState == 0; }, 10000));
    qdw::ClearRunError();
  }
  qdw::FilePort = 0;

  // A nick already on the server: the program's wait for its registration ends with the
  // server's reason in the configuration's language; the line itself is the same in both.
  const struct {
    int language;
    const char* said;
  } languages[] = {{1, "this nick(alice) already exists, please try another"},
                   {2, "името (alice) вече е заето, опитайте друго"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    qdw::InterfaceLanguage = l.language;
    qdw::Client()->SuggestedNick.clear();  // as a QdW started anew: the server's suggestion is not kept
    HandClient second(host->Port(), "alice");
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.heard.find("ERROR_CON") != std::string::npos; }, 5000));
    EXPECT_NE(second.heard.find("ERROR_CON this nick(alice) already exists, please try another\r"), std::string::npos)
        << second.heard;
    qdw::ExprValueList args;
    qdw::SetExprValueNumber(args.items[0], 0);
    qdw::SetExprValueText(args.items[1], "");
    qdw::SetExprValueText(args.items[2], "127.0.0.1");
    qdw::SetExprValueNumber(args.items[3], host->Port());
    qdw::SetExprValueText(args.items[4], "alice");
    args.count = 5;
    FileTimeGuard guard;
    qdw::ExecClientCommand(qdw::kNetConnectTo, args, "", "");
    qdw::ExprValueList registered;
    qdw::SetExprValueText(registered.items[0], "register_as");
    registered.count = 1;
    qdw::ExecClientCommand(qdw::kNetWaitFor, registered, "", "");
    EXPECT_EQ(platform::Cp1251ToUtf8(qdw::RunErrorText), l.said);
    qdw::ClearRunError();
  }
  qdw::InterfaceLanguage = 1;
}

// "dave" registers with a bare socket and answers nothing: what is addressed to him waits
// for nobody but him. He leaves, or lets time run out, once a line for him arrives.
class SilentPeerTest : public FileLoopbackTest {
 protected:
  QTcpSocket dave;
  enum class OnLine { kLeave, kLetTimeRunOut } onLine = OnLine::kLeave;
  bool reached = false;  // a line for dave arrived
  QByteArray leaveOn = ":dave:";  // what marks a line for him
  QTimer clock;          // once it has, half a minute passes at every tick

  void SetUp() override {
    FileLoopbackTest::SetUp();
    // The shipped messages: the texts the waits end with.
    std::filesystem::copy_file(testsupport::BinDir() + "/qdwEng1.BSF", dir.file("qdwEng1.BSF"),
                               std::filesystem::copy_options::overwrite_existing);
    dave.connectToHost("127.0.0.1", static_cast<quint16>(host->Port()));
    ASSERT_TRUE(dave.waitForConnected(5000));
    dave.write("REGISTER_AS dave\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return qdw::Client()->IsOnServer("dave"); }, 5000));
    dave.readAll();
    QObject::connect(&dave, &QTcpSocket::readyRead, [this] {
      if (dave.readAll().indexOf(leaveOn) < 0 || reached) return;
      reached = true;
      if (onLine == OnLine::kLeave) dave.abort();
      else clock.start(5);
    });
    QObject::connect(&clock, &QTimer::timeout, [] { Advance(30); });
  }
  void TearDown() override {
    clock.stop();
    FileLoopbackTest::TearDown();
  }
  qdw::ExprValueList Args(std::initializer_list<const char*> texts) {
    qdw::ExprValueList a;
    for (const char* t : texts) qdw::SetExprValueText(a.items[a.count++], t);
    return a;
  }
  // The word, then WAITFOR with `condition` when one is given.
  void Run(int32_t word, const std::string& target, const std::string& text, const char* condition) {
    qdw::ExecClientCommand(word, none, target, text);
    if (condition && !qdw::IsRunErrorSet())
      qdw::ExecClientCommand(qdw::kNetWaitFor, Args({condition, "in/x.txt"}), "", "");
  }
};

// Every word addressed to one user fails at once for a user the server does not list, as
// FILE always did: the line would go nowhere, and a wait for its answer would last until
// the time limit. A wait that ran anyway would show here as the guard's time-out.
TEST_F(SilentPeerTest, EveryWordToAUserNobodyListsIsRefusedAtOnce) {
  QTimer guard;  // moves the clock past every limit should anything wait
  QObject::connect(&guard, &QTimer::timeout, [] { Advance(86400); });
  guard.start(2000);
  dir.write("out.txt", "x");
  const struct {
    int32_t word;
    const char* text;
  } words[] = {{qdw::kNetFarCommand, "SRESULT$=6*7"}, {qdw::kNetFarRequest, "x"},   {qdw::kNetUpdateTable, "T.BSF"},
               {qdw::kNetReopenTable, "T.BSF"},        {qdw::kNetBlockFace, "x"},   {qdw::kNetUnblockFace, "x"},
               {qdw::kNetLock, "key"},                 {qdw::kNetUnlock, "key"},    {qdw::kNetAdmin, "rem x"},
               {qdw::kNetFile, "out.txt"},             {qdw::kNetFileAuto, "out.txt"}, {qdw::kNetSendFast, "out.txt"},
               {qdw::kNetGetFile, "x.txt"}};
  for (const auto& w : words) {
    SCOPED_TRACE(qdw::NetWordText(w.word));
    qdw::ClearRunError();
    qdw::ExecClientCommand(w.word, none, "nobody", w.text);
    EXPECT_EQ(qdw::RunErrorText, "invalid user nobody");
  }
  qdw::ClearRunError();
  qdw::ExecClientCommand(qdw::kNetPrivate, Args({"nobody", "hello"}), "", "");
  EXPECT_EQ(qdw::RunErrorText, "invalid user nobody");
  EXPECT_FALSE(reached);
}

// A wait for one peer's answer ends when that peer leaves the server, and says so; a peer
// that stays silent ends it at the time limit, which the text names.
TEST_F(SilentPeerTest, AWaitOnAPeerEndsWhenItLeavesAndSaysWhyOtherwiseAtTheTimeLimit) {
  const struct {
    const char* name;
    int32_t word;
    const char* text;
    const char* condition;
    const char* timeOut;
  } waits[] = {
      {"far command", qdw::kNetFarCommand, "SRESULT$=6*7", nullptr, "time out dave:FARCOMMAND SRESULT$=6*7"},
      {"unlock", qdw::kNetUnlock, "key", "unlock", "time out waiting for unlock"},
      {"requested file", qdw::kNetGetFile, "x.txt", "getfile", "0/time out waiting for file"},
  };
  qdw::ProgramRunning = 1;  // a time-out is a run error of a program only
  for (const auto& w : waits) {
    SCOPED_TRACE(w.name);
    qdw::ClearRunError();
    onLine = OnLine::kLetTimeRunOut;
    reached = false;
    Run(w.word, "dave", w.text, w.condition);
    clock.stop();
    EXPECT_TRUE(reached);
    EXPECT_EQ(qdw::RunErrorText.rfind(std::string(w.timeOut) + "/", 0), 0u) << qdw::RunErrorText;
  }
  qdw::ProgramRunning = 0;
  for (const auto& w : waits) {
    SCOPED_TRACE(w.name);
    qdw::ClearRunError();
    if (!qdw::Client()->IsOnServer("dave")) {  // dave comes back for the next wait
      dave.abort();
      dave.connectToHost("127.0.0.1", static_cast<quint16>(host->Port()));
      ASSERT_TRUE(dave.waitForConnected(5000));
      dave.write("REGISTER_AS dave\r");
      ASSERT_TRUE(QTest::qWaitFor([&] { return qdw::Client()->IsOnServer("dave"); }, 5000));
    }
    onLine = OnLine::kLeave;
    reached = false;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] { Advance(86400); });
    guard.start(5000);
    Run(w.word, "dave", w.text, w.condition);
    EXPECT_TRUE(reached);
    EXPECT_EQ(qdw::RunErrorText, "dave " + qdw::ReadMessageText(251));
  }
}

// A far command to everyone (".") waits for an answer only another user can give: it ends
// when the last other user leaves, and is refused at once when nobody else is there.
TEST_F(SilentPeerTest, AFarCommandToEveryoneEndsWhenNobodyElseIsLeft) {
  replier = nullptr;
  alice.reset();
  bob.reset();
  ASSERT_TRUE(QTest::qWaitFor([] { return qdw::Client()->Users().size() == 2; }, 5000));  // carl and dave
  leaveOn = "FARCOMMAND";  // the line to everyone reaches dave too, and he leaves
  qdw::ProgramRunning = 1;  // a time-out is a run error of a program only
  QTimer guard;  // a wait that outlives dave ends at the time limit, which the text would name
  QObject::connect(&guard, &QTimer::timeout, [] { Advance(86400); });
  guard.start(5000);
  qdw::ExecClientCommand(qdw::kNetFarCommand, none, ".", "SRESULT$=6*7");
  EXPECT_TRUE(reached);
  EXPECT_EQ(qdw::RunErrorText.rfind(qdw::ReadMessageText(249) + "/", 0), 0u) << qdw::RunErrorText;
  ASSERT_TRUE(QTest::qWaitFor([] { return qdw::Client()->Users().size() == 1; }, 5000));
  qdw::ClearRunError();
  qdw::ExecClientCommand(qdw::kNetFarCommand, none, ".", "SRESULT$=6*7");
  EXPECT_EQ(qdw::RunErrorText.rfind(qdw::ReadMessageText(249) + "/", 0), 0u) << qdw::RunErrorText;
  qdw::ProgramRunning = 0;
}

// A person's stop (the report window's Cancel) ends a wait as stopped, never as a time-out.
TEST_F(SilentPeerTest, AStoppedWaitSaysItWasStopped) {
  qdw::ProgramRunning = 1;
  QObject::connect(&dave, &QTcpSocket::readyRead, [] { qdw::AbortFlag = 1; });
  onLine = OnLine::kLetTimeRunOut;
  qdw::NetCommandTimeLimit = 1;  // a day: only the stop can end it
  QTimer guard;  // or the test fails with a time-out instead of waiting a day
  QObject::connect(&guard, &QTimer::timeout, [] { Advance(2 * 86400); });
  guard.start(5000);
  qdw::ExecClientCommand(qdw::kNetFarCommand, none, "dave", "SRESULT$=6*7");
  qdw::AbortFlag = 0;
  qdw::ProgramRunning = 0;
  qdw::NetCommandTimeLimit = qdw::kDefaultNetTimeLimit;
  EXPECT_EQ(qdw::RunErrorText.rfind(qdw::ReadMessageText(247) + "/", 0), 0u) << qdw::RunErrorText;
}

}  // namespace
}  // namespace qdwtest
