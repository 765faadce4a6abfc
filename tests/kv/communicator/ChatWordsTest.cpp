/*
 * Drives typed chat commands and administrative words through real ChatClient objects connected to
 * a local TestChatServer. A ChatPeer bundles settings, a client and the lines that client shows,
 * so a test can compare what reached the server with what the user saw. Administrative words
 * report a failure either in their returned text or through CurrentError, and both ways are
 * checked. Words that wait need the event loop to run, because clients and server share the thread
 * of the test.
 */
#include "kv/communicator/ChatWords.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include "kv/foundation/Errors.h"
#include "platform/Cp1251.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/kv/communicator/Utf8Text.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

using kv::communicator::testing::U;

// The view callback holds the address of the peer, so a peer must stay where it was built. The
// client is declared last and is therefore destroyed first, while the lines its callback writes to
// still exist.
struct ChatPeer {
  ClientSettings settings;
  std::vector<std::string> lines;
  std::unique_ptr<ChatClient> client;
  ChatPeer(const std::string& nick, quint16 port) {
    SetDefaultClientSettings(settings, [] { return 3; });
    settings.nick = nick;
    settings.serverAddress = "127.0.0.1";
    settings.chatPort = port;
    ChatClientView v;
    v.chatLine = [this](const std::string& n, const std::string& t, int c) {
      // Lines are stored as number, nick and text, so an error without a nick reads like
      // 4||Unknown command.
      lines.push_back(std::to_string(c) + "|" + U(n) + "|" + U(t));
    };
    client = std::make_unique<ChatClient>(settings, v);
  }
};

using testsupport::WaitFor;

TEST(ChatCommandLine, WordsTargetsAndRefusals) {
  testing::TestChatServer server;
  ChatPeer ann("ann", server.Port()), bob("bob", server.Port());
  EXPECT_FALSE(ParseChatCommandLine(*ann.client, "hello", ""));  // not active: kept
  ann.client->Start();
  bob.client->Start();
  // Commands are checked against the user list, so ann must see bob before a command to him can
  // pass.
  ASSERT_TRUE(WaitFor([&] { return ann.client->Users().size() == 2; }));
  // False means the line was not taken, as with an inactive client or empty text. A command that
  // ends in an error line still returns true below.
  EXPECT_FALSE(ParseChatCommandLine(*ann.client, "", ""));

  struct Case {
    const char* typed;
    const char* prefix;
    const char* sent;   // "" when nothing goes out
    const char* error;  // "" when no error line
  } cases[] = {
      {"/w bob hello", "", "5|bob:hello", ""},
      {"/W BOB hi", "", "5|BOB:hi", ""},
      {"again", "/w bob ", "5|bob:again", ""},
      {"hello /w", "", "3|hello /w", ""},
      {"/lock bob k1", "", "17|bob:k1", ""},
      {"/UNLOCK bob k1", "", "18|bob:k1", ""},
      {"/open bob a.txt", "", "19|bob:a.txt", ""},
      {"/recv bob a.txt", "", "20|bob:a.txt", ""},
      {"/dir bob", "", "21|bob:", ""},
      {"/kvcmd bob REDRAW 1", "", "22|bob:REDRAW 1", ""},
      {"/x bob", "", "", "4||Unknown command \"x bob\""},
      {"/w zed hi", "", "", "4||No such nick \"zed\""},
      {"/w ANN hi there", "", "", "4||You cannot send commands to yourself \"hi there\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const size_t before = server.received.size(), linesBefore = ann.lines.size();
    EXPECT_TRUE(ParseChatCommandLine(*ann.client, c.typed, c.prefix));
    if (*c.sent) {
      // Waiting for each message before the next case makes received.back() belong to this case.
      ASSERT_TRUE(WaitFor([&] { return server.received.size() > before; }));
      EXPECT_EQ(server.received.back(), c.sent);
    } else {
      ASSERT_EQ(ann.lines.size(), linesBefore + 1);
      EXPECT_EQ(ann.lines.back(), c.error);
    }
  }
  EXPECT_EQ(FindChatWord("KvCmd"), 8);
  // The whole word must match; a known word with an extra letter gives 0, the value for no match.
  EXPECT_EQ(FindChatWord("kvcmdx"), 0);
}

TEST(AdminWords, SettingsWordsSaveAndAFailedAddDoesNot) {
  testsupport::TempDir dir;
  ChatPeer p("ann", 1);
  ChatClient& c = *p.client;
  c.SetSettingsFile(dir.file("chat.ini"));
  // A mode of 3 is stored as 0, while 1 further down is kept as given.
  EXPECT_EQ(ExecAdminCommand(c, "PERMIT", "", 3), "");
  EXPECT_EQ(c.Settings().security.mode, 0);
  EXPECT_EQ(dir.read("chat.ini").size(), kClientSettingsSize);
  EXPECT_EQ(ExecAdminCommand(c, "ADD", "bob key1", 0), "");
  EXPECT_EQ(ExecAdminCommand(c, "PERMIT", "", 1), "");
  // Port 0 is not stored, so the earlier port 1 stays.
  EXPECT_EQ(ExecAdminCommand(c, "CONNECTPORT", "", 0), "");
  EXPECT_EQ(c.Settings().chatPort, 1);
  EXPECT_EQ(ExecAdminCommand(c, "CONNECTNICK", "Ann2", 0), "");
  ClientSettings saved;
  ASSERT_TRUE(LoadClientSettings(saved, dir.file("chat.ini")));
  EXPECT_EQ(saved.security.mode, 1);
  EXPECT_EQ(saved.security.count, 1);
  EXPECT_EQ(saved.nick, "Ann2");
  const std::string before = dir.read("chat.ini");
  EXPECT_EQ(ExecAdminCommand(c, "ADD", "9bob key", 0), "cannot add 9bob key");
  // Changing the nick only in memory makes an unwanted save visible: if the failed ADD wrote the
  // file, its bytes would differ from the copy taken before.
  c.Settings().nick = "changed";
  EXPECT_EQ(ExecAdminCommand(c, "ADD", "bob k-y", 0), "cannot add bob k-y");
  EXPECT_EQ(dir.read("chat.ini"), before);
  EXPECT_EQ(ExecAdminCommand(c, "FROB", "", 0), "unknown admin command FROB");

  // Words that need a connection raise an error without one.
  ClearCurrentError();
  // The returned text is empty here, so a caller has to look at CurrentError to notice the
  // failure.
  EXPECT_EQ(ExecAdminCommand(c, "USERSTATE", "bob", 0), "");
  EXPECT_EQ(CurrentError.text, "not in client statebob");
  ClearCurrentError();
  ExecAdminCommand(c, "CLEAR", "", 0);
  // CLEAR brings back the defaults, which empties the access list and returns the port from 1 to
  // 8205.
  EXPECT_EQ(c.Settings().security.count, 0);
  EXPECT_EQ(c.Settings().chatPort, 8205);
}

TEST(AdminWords, ConnectWaitsAndUserState) {
  testsupport::TempDir dir;
  testing::TestChatServer server;
  ChatPeer ann("ann", server.Port()), bob("bob", server.Port()), bob2("bob", server.Port());
  ann.client->SetSettingsFile(dir.file("a.ini"));
  bool opened = false;
  EXPECT_EQ(ExecAdminCommand(*ann.client, "CONNECT", "", 5000, {[&] { opened = true; }, {}}), "");
  EXPECT_TRUE(opened);
  EXPECT_EQ(ann.client->FindUser("ANN"), 1);
  // A wait time of 0 is refused. WAITFORUSER returns the message, whereas WAITFORREGISTER raises
  // it as the current error and returns an empty text.
  EXPECT_EQ(ExecAdminCommand(*ann.client, "WAITFORUSER", "bob", 0), "Bad entry bob");
  ClearCurrentError();
  EXPECT_EQ(ExecAdminCommand(*ann.client, "WAITFORREGISTER", "x", 0), "");
  EXPECT_EQ(CurrentError.text, "Bad entry x");
  ClearCurrentError();

  // A user who joins during the wait ends it; an online user returns at once.
  QTimer::singleShot(0, [&] { bob.client->Start(); });
  EXPECT_EQ(ExecAdminCommand(*ann.client, "WAITFORUSER", "Bob", 5000), "");
  EXPECT_EQ(ExecAdminCommand(*ann.client, "WAITFORUSER", "bob", 1), "");
  EXPECT_EQ(ExecAdminCommand(*ann.client, "WAITFORUSER", "zed", 1), "user not found ZED");

  // The server's refusal ends a registration wait with its text.
  EXPECT_EQ(ExecAdminCommand(*bob2.client, "CONNECT", "", 5000), "nick taken");

  ann.client->Settings().security.mode = 1;
  std::string reason;
  ASSERT_TRUE(AddSecUser(ann.client->Settings().security, "bob", "k1", reason));
  EXPECT_EQ(ExecAdminCommand(*ann.client, "USERSTATE", "bob", 0), "1100");
  // Only the last digit changes with the unlocked flag: "1100" becomes "1101".
  ann.client->Settings().security.entries[0].unlocked = true;
  EXPECT_EQ(ExecAdminCommand(*ann.client, "USERSTATE", "BOB", 0), "1101");
  EXPECT_EQ(ExecAdminCommand(*ann.client, "USERSTATE", "zed", 0), "0000");

  EXPECT_EQ(ExecAdminCommand(*ann.client, "UNLOCK", "zed k", 0), "Not in list zed");
  // The entry is locked again so that UNLOCK starts from a locked user, not from the state set for
  // the USERSTATE check.
  ann.client->Settings().security.entries[0].unlocked = false;
  const size_t before = server.received.size();
  EXPECT_EQ(ExecAdminCommand(*ann.client, "UNLOCK", "bob k1", 0), "");
  ASSERT_TRUE(WaitFor([&] { return server.received.size() > before; }));
  EXPECT_EQ(server.received.back(), "18|bob:k1");

  EXPECT_EQ(ExecAdminCommand(*ann.client, "DISCONNECT", "", 0), "");
  EXPECT_FALSE(ann.client->Active());
}

}  // namespace
}  // namespace kv::communicator
