/*
 * Tests the chat client in two ways: over real local sockets, where results arrive through the
 * event loop and have to be waited for, and by passing server codes straight to DispatchMessage,
 * where they can be checked at once. Probe supplies the settings and the view callbacks and
 * records what the client reports. A message may update the user list, write a line, open a
 * private window or run a handler found by its code. Peer text reaches a handler as one quoted
 * argument, and an error returned by the handler goes back to the sender.
 */
#include "kv/communicator/ChatClient.h"

#include <gtest/gtest.h>

#include <QTest>

#include <map>

#include "platform/Cp1251.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/kv/communicator/Utf8Text.h"
#include "tests/support/QtWait.h"

namespace kv::communicator {
namespace {

using kv::communicator::testing::U;
// Chat texts travel in code page 1251, so Cyrillic literals are converted before they are sent.
std::string B(const std::string& utf8) { return platform::Utf8ToCp1251(utf8); }

// A client whose view records what it is told (texts in UTF-8).
struct Probe {
  // The client works on this very object: a rename is written into it, and a flag changed later
  // takes effect at once. It is declared before client so that it is destroyed after it.
  ClientSettings settings;
  std::vector<std::string> lines, privateLines, events, runs;
  // Maps an event code to the handler that is to run for it. A code without an entry means that no
  // handler is set, and the client falls back to its own display.
  std::map<int32_t, std::string> handlers;
  // What runProgram returns. Any text in it counts as a failed handler.
  std::string programError;
  std::unique_ptr<ChatClient> client;

  // Port 0 serves the tests that do not connect. The callbacks capture this, so a Probe must not
  // be moved once it is built.
  explicit Probe(const std::string& nick, quint16 port = 0) {
    SetDefaultClientSettings(settings, [] { return 7; });
    settings.nick = nick;
    settings.serverAddress = "127.0.0.1";
    settings.chatPort = port;
    ChatClientView v;
    v.chatLine = [this](const std::string& n, const std::string& t, int c) {
      lines.push_back(std::to_string(c) + "|" + U(n) + "|" + U(t));
    };
    v.privateLine = [this](const std::string& w, const std::string& n, const std::string& t, int c) {
      privateLines.push_back(U(w) + "|" + std::to_string(c) + "|" + U(n) + "|" + U(t));
    };
    v.findNetEventHandler = [this](int32_t code) {
      events.push_back(std::to_string(code));
      auto it = handlers.find(code);
      return it == handlers.end() ? std::string() : it->second;
    };
    v.runProgram = [this](const std::string& h, const std::string& arg) {
      runs.push_back(h + " " + U(arg));
      return programError;
    };
    client = std::make_unique<ChatClient>(settings, v);
  }
  bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

using testsupport::WaitFor;

TEST(ChatClient, TwoClientsLogInSeeEachOtherAndTalkInPublicAndInPrivate) {
  testing::TestChatServer server;
  Probe ann("ann", server.Port()), bob("bob", server.Port());
  ann.client->Start();
  EXPECT_TRUE(ann.client->Active());
  // Login and the first user list arrive in separate steps, so the wait covers both before the
  // lines are checked.
  ASSERT_TRUE(WaitFor([&] { return ann.client->LoggedIn() && ann.client->Users().size() == 1; }));
  EXPECT_TRUE(ann.Has("1||" + U(B("Свързан към ")) + "127.0.0.1"));
  EXPECT_TRUE(ann.Has("1||welcome ann"));
  EXPECT_TRUE(ann.Has("1||Списък: ann"));
  bob.client->Start();
  ASSERT_TRUE(WaitFor([&] { return bob.client->Users().size() == 2 && ann.client->Users().size() == 2; }));
  EXPECT_TRUE(ann.Has("1||Нов участник: bob"));
  EXPECT_EQ(ann.client->UserLines()[1], "bob          127.0.0.1");

  // Public: own line in the own colour, the peer's in the normal colour.
  ann.client->Send(OutCode::Public, B("здрасти всички"));
  ASSERT_TRUE(WaitFor([&] { return bob.Has("2|ann|здрасти всички"); }));
  ASSERT_TRUE(WaitFor([&] { return ann.Has("5|ann|здрасти всички"); }));

  // Private with the pop-up flag and no handler: the sender's window on one side, the
  // own-colour echo in the peer's window on the other.
  ann.client->Send(OutCode::Private, "bob:psst");
  ASSERT_TRUE(WaitFor([&] { return bob.privateLines.size() == 1 && ann.privateLines.size() == 1; }));
  EXPECT_EQ(bob.privateLines[0], "ann|3|ann|psst");
  EXPECT_EQ(ann.privateLines[0], "bob|5|ann|psst");

  // Stop on a made connection ends it as a disconnect would: one event.
  ann.handlers[kDisconnectedEvent] = "OFF";
  // Stop reports the disconnect before it returns, so the run is checked without waiting.
  ann.client->Stop();
  EXPECT_EQ(ann.runs, std::vector<std::string>{"OFF 10001,'*:disconnected'"});
  EXPECT_FALSE(ann.client->Active());
  ASSERT_TRUE(WaitFor([&] { return bob.client->Users().size() == 1; }));

  // The server closing: one "disconnected" event, the client idle again.
  bob.handlers[kDisconnectedEvent] = "ONNET";
  server.DropAll();
  ASSERT_TRUE(WaitFor([&] { return !bob.client->Active(); }));
  EXPECT_EQ(bob.runs, std::vector<std::string>{"ONNET 10001,'*:disconnected'"});
  EXPECT_TRUE(bob.Has("1||Не е свързан"));
  EXPECT_EQ(U(bob.client->Caption()), "bob Не е свързан");
  // The server drops everyone after ann has already stopped. Her single run shows that the end of
  // a connection is not reported twice.
  EXPECT_EQ(ann.runs.size(), 1u);
}

TEST(ChatClient, ARefusedConnectionWritesTheErrorLineAndGoesIdle) {
  quint16 closedPort;
  {
    // Listening on port 0 makes the system pick a free port. The socket closes at the end of the
    // block, which leaves a port number where nobody answers.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    closedPort = s.serverPort();
  }
  Probe ann("ann", closedPort);
  ann.client->Start();
  ASSERT_TRUE(WaitFor([&] { return !ann.client->Active(); }));
  // 10061 is the Windows socket code for a refused connection, and the line shows that number on
  // whatever platform the test runs.
  EXPECT_TRUE(ann.Has("4||Connect грешка 10061 refused"));
  EXPECT_EQ(U(ann.client->StateText()), "Не е свързан");
}

TEST(ChatClient, HandlersOfTheServersCodes) {
  Probe p("me");
  ChatClient& c = *p.client;
  // The list is made of pairs, nick then address, so four words give two users.
  c.DispatchMessage(1, "a x b y");
  ASSERT_EQ(c.Users().size(), 2u);
  EXPECT_EQ(c.Users()[0].address, "x");
  EXPECT_EQ(c.Users()[1].nick, "b");
  EXPECT_TRUE(p.Has("1||Списък: a b"));
  c.DispatchMessage(4, "me z");
  // FindUser ignores case and counts from 1, leaving 0 for a nick that is not there. Users() is
  // indexed from 0, so the entry found as 3 is Users()[2].
  EXPECT_EQ(c.FindUser("ME"), 3);

  // A nick not in the list: the line and nothing else.
  c.DispatchMessage(5, "zed");
  EXPECT_TRUE(p.Has("1|zed|Напуска"));
  EXPECT_EQ(c.Users().size(), 3u);
  c.DispatchMessage(5, "a");
  EXPECT_EQ(c.FindUser("a"), 0);
  // With "a" gone the later entries move up by one, so a position must not be kept across a leave
  // message.
  EXPECT_EQ(c.FindUser("b"), 1);

  // Renaming the own nick: settings and caption follow, the entry keeps its place.
  c.DispatchMessage(7, "me:you");
  EXPECT_EQ(p.settings.nick, "you");
  EXPECT_EQ(c.Caption(), "you");
  EXPECT_EQ(c.Users()[1].nick, "you");
  EXPECT_TRUE(p.Has("1|me|Сменя ника с \"you\""));

  c.DispatchMessage(11, "from b:x");
  EXPECT_TRUE(c.Users()[0].mark);
  c.DispatchMessage(12, "from b:x");
  EXPECT_FALSE(c.Users()[0].mark);
  c.DispatchMessage(11, "from nobody:x");  // not a user: ignored
  c.DispatchMessage(8, "from nobody:x");
  EXPECT_TRUE(p.privateLines.empty());

  c.DispatchMessage(2, "bad nick");
  EXPECT_TRUE(p.Has("4|server|грешка:bad nick"));
  EXPECT_EQ(c.LastServerMessage(), "bad nick");
  c.DispatchMessage(25, "x");
  c.DispatchMessage(0, "y");
  EXPECT_TRUE(p.Has("4|грешка|Непозната команда 25 x"));
  EXPECT_TRUE(p.Has("4|грешка|Непозната команда 0 y"));

  // The list holds at most 100 users.
  c.ClearUsers();
  std::string many;
  // This makes 101 pairs, one more than the list takes. The last one is dropped and the rest stay.
  for (int i = 0; i < 101; ++i) many += "u" + std::to_string(i) + " h ";
  c.DispatchMessage(1, many);
  EXPECT_EQ(c.Users().size(), kMaxUsers);
}

TEST(ChatClient, PeerTextReachesAHandlerOnlyAsAQuotedText) {
  Probe p("me");
  ChatClient& c = *p.client;
  c.DispatchMessage(1, "ann h me h");
  // The spaces around the name are trimmed: the recorded run starts with "ONPRIV".
  p.handlers[8] = " ONPRIV ";
  p.handlers[6] = "ONPUB";

  // A handler for code 8: no pop-up, written to the chat box only with far commands shown.
  p.settings.security.showFarCommands = false;
  // The text tries to close the quoted argument and add a call of its own. Every quote in it is
  // doubled, so it's'); HALT('x becomes it''s''); HALT(''x and stays inside one string.
  c.DispatchMessage(8, "from ann:it's'); HALT('x");
  EXPECT_TRUE(p.privateLines.empty());
  EXPECT_FALSE(p.Has("3|from ann|it's'); HALT('x"));
  p.settings.security.showFarCommands = true;
  c.DispatchMessage(8, "from ann:ok");
  EXPECT_TRUE(p.Has("3|from ann|ok"));
  // Both messages ran the handler. The flag decides only whether the line is also shown in the
  // chat.
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0], "ONPRIV 8,'ann:it''s''); HALT(''x'");
  EXPECT_EQ(NetEventArgument(6, "o'k", "a'"), "6,'o''k:a'''");

  // The echo of an own message runs nothing; "to" words run nothing.
  c.DispatchMessage(6, "me:mine");
  c.DispatchMessage(8, "to ann:sent");
  EXPECT_EQ(p.runs.size(), 2u);
  c.DispatchMessage(6, "ann:hi");
  EXPECT_EQ(p.runs.back(), "ONPUB 6,'ann:hi'");

  // A failing handler tells nobody while not connected.
  p.programError = "boom";
  // The handler runs here too, which makes four runs, but its error has no connection to go back
  // over.
  c.DispatchMessage(6, "ann:again");
  EXPECT_EQ(p.runs.size(), 4u);
}

TEST(ChatClient, AHandlersErrorIsSentBackToThePeer) {
  testing::TestChatServer server;
  Probe ann("ann", server.Port()), bob("bob", server.Port());
  ann.client->Start();
  ASSERT_TRUE(WaitFor([&] { return ann.client->LoggedIn(); }));
  bob.client->Start();
  ASSERT_TRUE(WaitFor([&] { return ann.client->Users().size() == 2; }));
  ann.handlers[8] = "ONPRIV";
  ann.programError = "Division by zero";
  bob.client->Send(OutCode::Private, "ann:1/0");
  ASSERT_TRUE(WaitFor([&] { return bob.Has("3|from ann|Грешка \"Division by zero\""); }));
  // Exactly one run: the error sent back to bob does not set off ann's handler again.
  EXPECT_EQ(ann.runs, std::vector<std::string>{"ONPRIV 8,'bob:1/0'"});
}

TEST(ChatClient, ABadFrameWritesOneLineAndTheConnectionStays) {
  QTcpServer raw;
  raw.listen(QHostAddress::LocalHost, 0);
  Probe ann("ann", raw.serverPort());
  ann.client->Start();
  ASSERT_TRUE(WaitFor([&] { return raw.hasPendingConnections(); }));
  QTcpSocket* s = raw.nextPendingConnection();
  const std::string good = FrameMessage(4, "bob h");
  // Only the first five bytes go out now. The wait that follows lets the client run before the
  // rest is sent, so it has to keep the unfinished frame.
  s->write((good.substr(0, 5)).c_str());
  s->flush();
  ASSERT_TRUE(WaitFor([&] { return ann.Has("1||" + U(B("Свързан към ")) + "127.0.0.1"); }));
  // The rest of the good frame and the bad bytes are sent in one write, so the client must finish
  // the first before it reports the second.
  s->write((good.substr(5) + "x y\rzz").c_str());
  ASSERT_TRUE(WaitFor([&] { return ann.Has("4||Лош команден код/размер"); }));
  EXPECT_EQ(ann.client->FindUser("bob"), 1);  // the frame split across reads is whole
  EXPECT_TRUE(ann.client->Active());
}

}  // namespace
}  // namespace kv::communicator
