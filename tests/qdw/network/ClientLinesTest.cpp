// The client's handling of received lines and its program interface, on a connection
// that records what the client sends.
#include <gtest/gtest.h>

#include <QTimer>

#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientProgram.h"
#include "qdw/network/client/NetClient.h"
#include "tests/qdw/network/NetworkFixture.h"

namespace qdwtest {
namespace {

// Plays protocol lines into a NetClient through Received and checks what it shows, what it sends
// back and which hooks it calls, without a socket or a server. Lines records the shown text and
// Conn the sent lines, while the hooks fill vectors at file level. ClientLinesTest brings its
// client to the registered state as "me" before a test body starts, and a line takes effect only
// once its CR has come. ClientProgramTest, at the end, uses the process-wide client instead,
// leaves it offline, and reads failures from the run error.
struct Lines : qdw::ClientView {
  std::vector<std::string> lines;
  void ShowLine(const std::string& from, const std::string& text, uint32_t) override {
    // A message from ann is kept as "<ann> hello" and a line without a sender as its bare text;
    // Has compares whole lines in that form.
    lines.push_back(from.empty() ? text : "<" + from + "> " + text);
  }
  bool Has(const std::string& l) const { return std::find(lines.begin(), lines.end(), l) != lines.end(); }
};

struct Reaction {
  std::string sender;
  int word;
  std::string text;
};
// The hooks fill these from lambdas without captures, so they live outside the fixture, and SetUp
// clears them because they outlast a test.
std::vector<Reaction> reactions;
std::vector<std::string> requestTexts;

class ClientLinesTest : public NetworkTest {
 protected:
  struct Conn : qdw::NetConnection {
    qdw::NetClient* client = nullptr;
    bool open = true;
    std::vector<std::string> sent;
    bool Send(std::string_view line) override {
      // Recorded even after Close, when the result is false, so finding a line with Sent does not
      // show that the connection was open.
      sent.emplace_back(line);
      return open;
    }
    void Close() override {
      if (!open) return;
      // Cleared before the client is told, so that a Close called again from within Disconnected
      // returns at once instead of recursing.
      open = false;
      client->Disconnected();
    }
    bool IsOpen() const override { return open; }
    std::string PeerAddress() const override { return "10.0.0.9"; }
    int32_t PeerPort() const override { return 8202; }
    bool Sent(const std::string& l) const { return std::find(sent.begin(), sent.end(), l) != sent.end(); }
  };

  // Declared before conn and view, so it would be destroyed after them; TearDown therefore
  // detaches and destroys it while both still exist.
  std::unique_ptr<qdw::NetClient> client;
  Conn conn;
  Lines view;

  void SetUp() override {
    NetworkTest::SetUp();
    qdw::ClientMessages = qdw::NewHardStack(qdw::kMessageListSize, 256);
    qdw::ClientSettingsReset(10);
    qdw::ResetAccessList();
    reactions.clear();
    requestTexts.clear();
    qdw::Hooks().NetReactionHook = [](const std::string& s, int32_t w, const std::string& t) {
      reactions.push_back({s, w, t});
    };
    qdw::Hooks().NetRequestHook = [](int32_t, const std::string& t, const std::string&) { requestTexts.push_back(t); };
    client = std::make_unique<qdw::NetClient>();
    client->view = &view;
    // Close reports back through this pointer, so it is set before the connection is attached.
    conn.client = client.get();
    client->AttachConnection(&conn);
    client->Connected();
    client->CurrentNick = "me";
    // This answer registers the client: "me" is the nick and the part after " - " becomes
    // ServerHostName. The tests below address their lines to that nick.
    client->Received("WELCOME_QDW me - host\r");
  }
  void TearDown() override {
    qdw::Hooks().NetReactionHook = nullptr;
    qdw::Hooks().NetRequestHook = nullptr;
    client->AttachConnection(nullptr);
    client.reset();
    qdw::ResetAccessList();
    qdw::FreeHardStack(qdw::ClientMessages);
    NetworkTest::TearDown();
  }
};

TEST_F(ClientLinesTest, TheRegistrationAnswerRegistersAndNamesTheServer) {
  EXPECT_TRUE(client->ClientRegistered);
  EXPECT_EQ(qdw::ServerHostName, "host");
  // The shown line stops before " - host".
  EXPECT_TRUE(view.Has("WELCOME_QDW me"));
}

TEST_F(ClientLinesTest, TextWithoutCrWaitsForTheNextRead) {
  // Without a CR this stays buffered. The second read adds "lo" and the CR, and the message comes
  // out once as "hello".
  client->Received("A_MESSAGE ann:hel");
  EXPECT_FALSE(view.Has("<ann> hel"));
  client->Received("lo\r");
  EXPECT_TRUE(view.Has("<ann> hello"));
  ASSERT_FALSE(reactions.empty());
  EXPECT_EQ(reactions.back().sender, "ann");
  EXPECT_EQ(reactions.back().word, qdw::kNetAMessage);
  EXPECT_EQ(reactions.back().text, "hello");
}

TEST_F(ClientLinesTest, WordsOfTheServerSideAreClientErrors) {
  client->Received("REGISTER_AS x\rSEND_TO_ALL y\rno word at all\r");
  // The shown text has an opening quote and no closing one, and Has needs the exact line.
  EXPECT_TRUE(view.Has("<client error> Unknown net command \"REGISTER_AS x"));
  EXPECT_TRUE(view.Has("<client error> Unknown net command \"SEND_TO_ALL y"));
  EXPECT_TRUE(view.Has("<client error> Unknown net command \"no word at all"));
  EXPECT_EQ(qdw::ClientMessages->count, 0);
}

std::vector<std::string> leftTexts;

TEST_F(ClientLinesTest, NoticesAsLinesOfTheirOwnLeaveARequestForTheIdleHandler) {
  // A process-wide hook, put back to null straight after the lines are handled so that later tests
  // do not reach it.
  qdw::LeaveNetInstanceText = [](const std::string& t) { leftTexts.push_back(t); };
  client->Received("UPDATE_TABLE C:\\A.TBL\rREOPEN_TABLE x\rBLOCK_FACE why\rUNBLOCK_FACE\r");
  qdw::LeaveNetInstanceText = nullptr;
  std::string first;
  // The expected word is looked up in the word table, not spelled out here. Both table notices
  // leave that word and " .", without the table's name, and BLOCK_FACE loses its reason "why".
  qdw::GetTableWord(1, 1, first);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(leftTexts, (std::vector<std::string>{first + " .", first + " .", "BLOCK_FACE", "UNBLOCK_FACE"}));
  EXPECT_TRUE(requestTexts.empty());  // nothing runs from here
}

struct CountedChatView : qdw::ChatWindowView {
  // Points to a counter the test owns, because the chat list owns the view itself.
  int* raised;
  explicit CountedChatView(int* r) : raised(r) {}
  void AddLine(const std::string&, const std::string&, uint32_t) override {}
  void SetShown(bool) override {}
  void SetTitle(const std::string&) override {}
  void BringToFront() override {}
  void KeepInFront() override { ++*raised; }
};

TEST_F(ClientLinesTest, OnlyVisibleChatWindowsAreKeptInFront) {
  // Declared before the list, so the counters outlive the views that point to them.
  int raised[2] = {0, 0};
  qdw::ChatList list;
  list.Open("shown", 1)->view = std::make_unique<CountedChatView>(&raised[0]);
  list.Open("hidden", 0)->view = std::make_unique<CountedChatView>(&raised[1]);
  list.KeepVisibleInFront();
  EXPECT_EQ(raised[0], 1);
  EXPECT_EQ(raised[1], 0);
}

TEST_F(ClientLinesTest, PrivateTextWithCodeOneOpensTheWindowWithoutTheCode) {
  // "#1" at the end is the window code: it makes the chat visible and is cut from the transcript.
  // "ME" matches the nick "me" and "ANN" finds the chat with ann, so case does not count.
  client->Received("PRIVATE ann:ME:see you#1\r");
  const int i = client->chats.Find("ANN");
  ASSERT_NE(i, 0);
  EXPECT_EQ(client->chats.At(i).transcript.back(), "<ann> see you");
  EXPECT_TRUE(client->chats.At(i).wantedVisible);
  client->Received("PRIVATE ann:someone:not mine#1\r");
  // A private line addressed to another nick adds nothing, even though its sender already has a
  // chat here.
  EXPECT_EQ(client->chats.At(i).transcript.size(), 1u);
}

TEST_F(ClientLinesTest, RefusedFarCommandIsAnsweredAndNotPassedOn) {
  // The list was just reset, and in that state far commands are refused. The sender gets the
  // reason as a USERTOUSER line and the request hook is not called.
  client->Received("PRIVATE ann:me:FARCOMMAND erase all#0\r");
  EXPECT_TRUE(requestTexts.empty());
  EXPECT_TRUE(conn.Sent("USERTOUSER me:ann:nobody can send commands/files here"));
  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  client->Received("PRIVATE ann:me:farcommand copy x#0\r");
  ASSERT_EQ(requestTexts.size(), 1u);
  // The command word arrives in capitals whatever the sender typed, and the window code "#0" is
  // gone.
  EXPECT_EQ(requestTexts[0], "FARCOMMAND copy x");
}

TEST_F(ClientLinesTest, GetFileServesOnlyPlainNamesInTheShareFolder) {
  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  // Both files exist, so the refusals of a.txt and secret.txt come from the missing share folder
  // and from the form of the name, not from a failed search.
  dir.write("share/a.txt", "a");
  dir.write("secret.txt", "s");
  struct Case {
    std::string share, name, answer;
  } cases[] = {
      {"", "a.txt", "farerror no shared files"},
      {dir.file("share"), "../secret.txt", "farerror invalid file name ../secret.txt"},
      {dir.file("share"), "..", "farerror invalid file name .."},
      {dir.file("share"), dir.file("secret.txt"), "farerror invalid file name " + dir.file("secret.txt")},
      {dir.file("share"), "sub\\a.txt", "farerror invalid file name sub\\a.txt"},
      {dir.file("share"), "nofile.txt", "farerror File not found: nofile.txt"},
  };
  for (const Case& c : cases) {
    qdw::ShareFolder = c.share;
    client->Received("PRIVATE ann:me:GETFILE " + c.name + " 1.2.3.4#0\r");
    EXPECT_TRUE(conn.Sent("USERTOUSER me:ann:" + c.answer)) << c.name;
    // A refusal leaves the transfer idle, so the next case starts from the same state.
    EXPECT_EQ(client->transfer.TransferState, 0);
  }
  qdw::ShareFolder.clear();
  const int i = client->chats.Find("ann");
  ASSERT_NE(i, 0);
  // Refused requests still enter the chat transcript, with the peer's address but without the
  // window code.
  EXPECT_EQ(client->chats.At(i).transcript.back(), "<ann> GETFILE nofile.txt 1.2.3.4");
}

TEST_F(ClientLinesTest, AFileOfferFromSomeoneNotInTheUserListIsRefused) {
  // No user was added, so "ghost" is unknown here; the offer is answered with a cancel and no
  // transfer begins.
  client->Received("FILEAUTO ghost:me:a.txt*5 127.0.0.1 16392\r");
  EXPECT_TRUE(conn.Sent("CANCELFILE_R me:ghost: CANCELFILE_R refused"));
  EXPECT_EQ(client->transfer.TransferState, 0);
}

TEST_F(ClientLinesTest, RepliesOfFarPeersLandInTheReplyState) {
  client->Received("USERTOUSER ann:me:farok r#12\r");
  // ReplyState is 1 after farok and -1 after farerror. The text of a farok is kept as sent, while
  // an error gains the sender's name and quotes.
  EXPECT_EQ(client->ReplyState, 1);
  EXPECT_EQ(client->ReplyText, "r#12");
  client->Received("USERTOUSER ann:me:farerror bad line\r");
  EXPECT_EQ(client->ReplyState, -1);
  EXPECT_EQ(client->ReplyText, "ann -> \"bad line\"");
  EXPECT_TRUE(client->ReplyDone);
}

TEST_F(ClientLinesTest, KeysNeverReachTheReactionProgram) {
  ASSERT_TRUE(qdw::AddAccessEntry("ann", "secret", 1));
  // RelayLine builds the line as it would reach "me" from ann, with the key in its wire form.
  client->Received(qdw::RelayLine(qdw::kNetUnlock, "ann", "me", qdw::EncodeKeyText("secret", 12)) + "\r");
  EXPECT_EQ(qdw::GetUnlockedLevel("ann"), 1);
  EXPECT_TRUE(conn.Sent("USERTOUSER me:ann:ok 1"));
  ASSERT_FALSE(reactions.empty());
  EXPECT_EQ(reactions.back().word, qdw::kNetUnlock);
  // The reaction program still learns that an unlock came and from whom, but gets an empty text in
  // place of the key.
  EXPECT_EQ(reactions.back().text, "");
  // A nick change locks the old name's access.
  client->AddUser("ann", "10.0.0.2");
  // The rename carries the address over to "annie", and the access unlocked as "ann" does not stay
  // open.
  client->Received("SETNICK ann annie\r");
  EXPECT_EQ(qdw::GetUnlockedLevel("ann"), 0);
  std::string address;
  EXPECT_GE(client->FindUser("annie", address), 0);
  EXPECT_EQ(address, "10.0.0.2");
}

TEST_F(ClientLinesTest, PingIsAnsweredAndOwnEchoEndsTheWait) {
  client->Received("PING_QDW me\r");
  EXPECT_TRUE(conn.Sent("PONG_QDW me: pong"));
  // Sets up by hand the state of a client waiting for its own "hi" to come back from the server.
  client->EchoFree = false;
  client->EchoText = "hi";
  client->Received("A_MESSAGE me:hi\r");
  EXPECT_TRUE(client->EchoFree);
}

TEST_F(ClientLinesTest, AnEchoThatNeverComesEndsAfterTheTimeOut) {
  // The wait below blocks, so the timer has to be armed first. It fires from inside that wait and
  // moves the test clock 44 seconds on, past the limit.
  QTimer::singleShot(30, [] { Advance(44); });
  EXPECT_FALSE(client->SendToAllAndWait("lost"));
  EXPECT_TRUE(conn.Sent("A_MESSAGE me:lost"));
  EXPECT_TRUE(view.Has("<error> time out message \"lost\""));
  EXPECT_TRUE(client->EchoFree);
}

TEST_F(ClientLinesTest, LinesQueuedBeforeRegistrationAreDropped) {
  qdw::NetClient fresh;
  Conn c2;
  c2.client = &fresh;
  fresh.AttachConnection(&c2);
  fresh.Connected();
  fresh.CurrentNick = "newbie";
  // Queued before the server has answered the registration, so Tick drops it.
  fresh.QueueClientLine("A_MESSAGE newbie:too early");
  fresh.Tick();
  // The nick was set after Connected, yet the registration carries it, so that line goes out with
  // the tick and not on connecting.
  EXPECT_EQ(c2.sent, std::vector<std::string>{"REGISTER_AS newbie"});
  // c2 is declared after fresh and is destroyed first, so the client has to let go of it here.
  fresh.AttachConnection(nullptr);
}

TEST_F(ClientLinesTest, ConnectionRefusedShowsTheTextThenTheAdviceInOrder) {
  // SetUp already left the welcome line in the view; the positions below count from the start of
  // the report.
  view.lines.clear();
  client->LastSocketError = 10061;
  client->ReportSocketError(1);
  ASSERT_GE(view.lines.size(), 3u);
  EXPECT_EQ(view.lines[0], "User socket Error (code:10061)");
  EXPECT_EQ(view.lines[1], "");
  EXPECT_EQ(view.lines[2], "Possible reason 1: The server cannot be found,");
  EXPECT_EQ(view.lines.back(), "for client/server internet access");
}

TEST_F(ClientLinesTest, ErrorConClosesAndLocksEverything) {
  ASSERT_TRUE(qdw::AddAccessEntry("ann", "secret", 1));
  // Opens the entry and the chat by hand, so that the checks below can tell that the lost session
  // locked both.
  qdw::AccessList.entries[0].unlocked = true;
  client->chats.Open("ann", 0)->locked = false;
  client->Received("ERROR_CON go away\r");
  EXPECT_FALSE(client->ClientConnected);
  EXPECT_FALSE(qdw::AccessList.entries[0].unlocked);
  // Chats count from 1, so this is the one opened above.
  EXPECT_TRUE(client->chats.At(1).locked);
}

TEST_F(ClientLinesTest, LongNicksAreCutToElevenAtStart) {
  qdw::ConfiguredNick = "abcdefghijklmnop";
  qdw::ClientPort = 0;  // refused before any connection is tried
  EXPECT_FALSE(client->Start());
  // The nick is cut before the port is checked: 16 letters become the first 11 although Start
  // fails.
  EXPECT_EQ(client->CurrentNick, "abcdefghijk");
}

class ClientProgramTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    qdw::ClientSettingsReset(10);
    qdw::ResetAccessList();
    qdw::CreateNetClient();
  }
  void TearDown() override {
    // One test switches automatic saving on; it goes off first so that the client is destroyed
    // without it.
    qdw::ClientAutoSave = false;
    qdw::DestroyNetClient();
    qdw::ResetAccessList();
    NetworkTest::TearDown();
  }
  // Issues a command as a program line would, with an empty argument list, so everything is in the
  // target and the text.
  static void Run(int word, const std::string& target, const std::string& text) {
    qdw::ExprValueList none;
    qdw::ExecClientCommand(word, none, target, text);
  }
};

TEST_F(ClientProgramTest, LocalAdministrationWhileOffline) {
  // The target "*" means this client itself, which is why these commands work without a
  // connection.
  Run(qdw::kNetAdmin, "*", "clientautosave 1");
  EXPECT_TRUE(qdw::ClientAutoSave);
  Run(qdw::kNetAdmin, "*", "rate 2");
  EXPECT_EQ(qdw::AccessList.acceptMode, 2);
  Run(qdw::kNetAdmin, "*", "add Ann secret 2");
  ASSERT_NE(qdw::FindAccessEntry("ann"), 0);
  EXPECT_FALSE(qdw::IsRunErrorSet());
  Run(qdw::kNetAdmin, "*", "add bob abc 1");
  // The key "abc" is shorter than the five characters an entry needs, and the run error names the
  // entry as name/key/level.
  EXPECT_EQ(qdw::RunErrorText, "invalid entry bob/abc/1");
  qdw::ClearRunError();
  Run(qdw::kNetAdmin, "*", "rem ann");
  EXPECT_EQ(qdw::FindAccessEntry("ann"), 0);
}

TEST_F(ClientProgramTest, OnlineWordsNeedAConnection) {
  Run(qdw::kNetFarCommand, "bob", "copy a b");
  EXPECT_TRUE(qdw::IsRunErrorSet());
  qdw::ClearRunError();
  qdw::ExprValueList args;
  qdw::SetExprValueText(args.items[0], "nosuchword");
  // Filling an item does not count it, so the number of arguments is set separately.
  args.count = 1;
  qdw::ExecClientCommand(qdw::kNetWaitFor, args, "", "");
  EXPECT_TRUE(qdw::IsRunErrorSet());
  qdw::ClearRunError();
  int32_t mode = 0;
  // Offline, the queries give an empty text or 0 and leave mode at 0.
  EXPECT_EQ(qdw::UserStatusQuery("bob", mode), "");
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(qdw::UserCountQuery(), 0);
  EXPECT_EQ(qdw::ServerAddressQuery(), "");
}

}  // namespace
}  // namespace qdwtest
