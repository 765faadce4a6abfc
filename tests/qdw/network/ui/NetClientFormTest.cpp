// The client window, the chat window and the settings dialog, built offscreen.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTextBlock>

#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/ui/ChatForm.h"
#include "qdw/network/ui/ClientSettingsDialog.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/ui/NetClientForm.h"
#include "qdw/network/ui/NetFileForms.h"
#include "qdw/network/ui/NetOutput.h"
#include "qdw/network/ui/SecurityDialog.h"
#include "tests/qdw/network/NetworkFixture.h"
#include "tests/qdw/network/ui/OutputWindowLines.h"
#include "tests/support/QtWait.h"

namespace qdwtest {
namespace {

// Drives the client window, the private chat window, the settings and access dialogs and the
// text-list window against real client objects, then checks both the widgets and the program's
// global settings. Incoming lines reach the client either over a loopback socket from a server
// inside the test or by handing them straight to Received. The client holds a bare pointer to its
// window, so tests set client.view and clear it again before the form is destroyed. Settings, the
// access list and the window hooks are globals shared between tests, which is why they are reset
// or restored around each use.
class NetClientFormTest : public NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    qdw::ClientSettingsReset(10);
    qdw::LightServerList = qdw::NewHardStack(20, 31);
  }
  void TearDown() override {
    qdw::FreeHardStack(qdw::LightServerList);
    NetworkTest::TearDown();
  }
  // The client signs on as bob to a server of the test's own; the server's end of the
  // line, whose incoming lines are dropped, or null when the client could not connect.
  static QTcpSocket* ConnectAsBob(qdw::NetClient& client, QTcpServer& server) {
    // Port 0 lets the system pick a free port, so the real number can be read from serverPort only
    // after listen has succeeded.
    if (!server.listen(QHostAddress::LocalHost, 0)) return nullptr;
    qdw::ServerAddress = "127.0.0.1";
    qdw::ClientPort = server.serverPort();
    qdw::ConfiguredNick = "bob";
    // The address, port and nick are globals that must be set before Start, which takes no
    // arguments.
    if (!client.Start() || !server.waitForNewConnection(testsupport::kWaitMs)) return nullptr;
    QTcpSocket* peer = server.nextPendingConnection();
    // The socket belongs to the server that handed it out, so the caller must keep the server
    // alive for as long as it uses the returned pointer.
    QObject::connect(peer, &QTcpSocket::readyRead, [peer] { peer->readAll(); });
    return peer;
  }
};

TEST_F(NetClientFormTest, ShowsLinesUsersAndOfflineState) {
  qdw::NetClient client;
  qdw::TNetClientForm form(client);
  client.view = &form;
  client.AddUser("bob", "10.0.0.2");
  client.ShowChatLine("bob", "hello", 0xFFFFFF);
  // Output lines are held back and laid out in batches, so the document may lack the new line
  // until it is flushed.
  qdw::FlushNetOutput(form.RichEdit1);
  EXPECT_EQ(form.RichEdit1->document()->lastBlock().text().toStdString(), "<bob> hello");
  EXPECT_EQ(form.ListBox1->count(), 1);
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_FALSE(form.Button3->isEnabled());
  form.resize(600, 400);
  if (const char* out = getenv("GRAB_FOLDER")) form.grab().save(QString::fromLatin1(out) + "/client.png");
  // The form is declared after the client and so is destroyed first; without this the client would
  // be left pointing at a dead window.
  client.view = nullptr;
}

TEST_F(NetClientFormTest, SettingsKeepThePackSizeInBoundsAndTheLightServers) {
  // Zero selects the default of 16392 and does not count as a size below the minimum; other values
  // are pulled to the nearest bound, so 100 becomes 512 and 60000 becomes 50000.
  EXPECT_EQ(qdw::ClampPackSize(0), 16392);
  EXPECT_EQ(qdw::ClampPackSize(100), 512);
  EXPECT_EQ(qdw::ClampPackSize(60000), 50000);
  qdw::ShareFolder = "shared";
  qdw::TNetClientSettingsDlg d;
  d.Fill("host", "1.2.3.4", "8202", false, "Nick", "8203");
  EXPECT_EQ(d.ShareFolderEdit->text(), "shared");
  // The "0" passes through the same clamp when read back, which is how PortionSize ends up as
  // 16392.
  d.LabeledEdit8->setText("0");
  d.ReceiveFolderEdit->setText(" incoming ");
  d.ShareFolderEdit->clear();
  d.Memo1->setPlainText("10.0.0.1/8201\n10.0.0.2/8201");
  std::string name, address, port, nick, filePort;
  // Starts as the opposite of what Fill was given, so the later check proves that ReadBack wrote
  // it.
  bool save = true;
  // Results leave by two routes: the connection fields through these reference parameters, the
  // pack size, folders and light servers through globals.
  d.ReadBack(name, address, port, save, nick, filePort);
  EXPECT_EQ(qdw::PortionSize, 16392);
  EXPECT_EQ(qdw::ReceiveFolder, "incoming");
  EXPECT_EQ(qdw::ShareFolder, "");  // cleared: nothing is served
  EXPECT_EQ(address, "1.2.3.4");
  EXPECT_FALSE(save);
  ASSERT_EQ(qdw::LightServerList->count, 2);
  EXPECT_EQ(qdw::HardStackTextAt(*qdw::LightServerList, 1), "10.0.0.1/8201");  // the first line on top
  if (const char* out = getenv("GRAB_FOLDER")) d.grab().save(QString::fromLatin1(out) + "/settings.png");
}

TEST_F(NetClientFormTest, ChatWindowHidesOnCloseAndKeepsItsConversation) {
  qdw::InstallChatWindows();
  qdw::ChatList list;
  const int i = list.Receive("Bob", "hi", 1);
  // Chat positions count from 1, so the first conversation is 1 and not 0.
  ASSERT_EQ(i, 1);
  auto* w = dynamic_cast<qdw::TChatForm*>(list.At(1).view.get());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle().toStdString(), "Bob");
  if (const char* out = getenv("GRAB_FOLDER")) w->grab().save(QString::fromLatin1(out) + "/chat.png");
  // Closing only hides the window. The list still owns it through the chat's view, so w stays
  // valid for the checks below.
  w->close();
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(list.At(1).wantedVisible);
  // The lookup ignores case: the chat opened as "Bob" is found as "BOB".
  EXPECT_EQ(list.Find("BOB"), 1);
  // New text brings a hidden chat window back, and the transcript then holds both "hi" and
  // "again".
  list.ShowText(1, "again", 1);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(list.At(1).transcript.size(), 2u);
  // The hook is global; clearing it keeps chats made by later tests from opening windows.
  qdw::MakeChatWindowView = nullptr;
}

// A server floods the client with lines: its window and a private chat window show every
// line the limit keeps, laid out in a few batches, not line by line.
TEST_F(NetClientFormTest, AFloodOfLinesFromTheServerIsLaidOutInBatches) {
  qdw::InstallChatWindows();
  const struct Case {
    const char* name;
    const char* word;  // what the server sends: word + " ann:" + rest
    const char* rest;  // before the line's number
    const char* shown;  // after the first line: the private chat's window shown
  } cases[] = {{"the client window", "A_MESSAGE", "line ", ""}, {"a private chat", "PRIVATE", "bob:line ", "#1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTcpServer server;
    qdw::NetClient client;
    qdw::TNetClientForm form(client);
    client.view = &form;
    form.show();
    QTcpSocket* peer = ConnectAsBob(client, server);
    ASSERT_NE(peer, nullptr);
    // The first line opens the chat window; the flood follows.
    peer->write(QByteArray(c.word) + " ann:" + c.rest + "first" + c.shown + "\r");
    // Stays null until the private chat exists, so the wait below tests it before touching the
    // widget.
    QTextEdit* out = nullptr;
    ASSERT_TRUE(testsupport::WaitFor([&] {
      if (c.word[0] == 'A')
        out = form.RichEdit1;
      else if (client.chats.Count() == 1)
        out = static_cast<qdw::TChatForm*>(client.chats.At(1).view.get())->RichEdit1;
      return out && out->isVisible() && out->toPlainText().endsWith("first");
    }));
    // The model starts from what the window already shows, so lines printed while signing on need
    // not be known here.
    std::vector<std::string> model = WindowLines(out);
    int changes = 0;
    // Counts edits to the document, not lines. With 5000 lines the limit checked below is 5000 /
    // 20 = 250, which laying out line by line would far exceed.
    QObject::connect(out->document(), &QTextDocument::contentsChange, [&] { ++changes; });
    constexpr int kLines = 5000;
    QByteArray flood;
    for (int i = 0; i < kLines; ++i) {
      flood += QByteArray(c.word) + " ann:" + c.rest + QByteArray::number(i) + "\r";
      ShowInModel(model, "<ann> line " + std::to_string(i));
    }
    peer->write(flood);
    // The text waited for is the last number sent, kLines - 1, written out; it has to change
    // together with kLines.
    ASSERT_TRUE(testsupport::WaitFor([&] { return out->document()->lastBlock().text() == QStringLiteral("<ann> line 4999"); }));
    EXPECT_EQ(WindowLines(out), model);
    EXPECT_LT(changes, kLines / 20);
    if (const char* grab = getenv("GRAB_FOLDER"))
      out->window()->grab().save(QString::fromLatin1(grab) + (c.word[0] == 'A' ? "/client-flood.png" : "/chat-flood.png"));
    client.view = nullptr;
    client.Stop();
  }
  qdw::MakeChatWindowView = nullptr;
}

// The program ends with the client connected and a private chat open, through the global
// destructors: the client, its window and the chat go first, without a fault.
TEST_F(NetClientFormTest, AnExitWithTheClientConnectedEndsCleanly) {
  // The threadsafe style runs the test binary afresh for the child process instead of continuing
  // from a fork of this one, whose Qt state would be carried over.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Setup failures leave through _Exit with codes 3, 4 and 5, which skips the destructors and
  // tells them apart. Only the final std::exit(0) runs the global destructors under test; it does
  // not unwind locals, so the server and its socket are still there while they run.
  EXPECT_EXIT(
      {
        qdw::InstallClientWindow();
        qdw::InstallChatWindows();
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) std::_Exit(3);
        qdw::ServerAddress = "127.0.0.1";
        qdw::ClientPort = server.serverPort();
        qdw::ConfiguredNick = "bob";
        qdw::CreateNetClient();
        qdw::ShowNetClient();
        if (!qdw::Client()->Start() || !server.waitForNewConnection(testsupport::kWaitMs)) std::_Exit(4);
        QTcpSocket* peer = server.nextPendingConnection();
        peer->write("USER_COMES ann 10.0.0.2\rPRIVATE ann:bob:hello#1\r");
        if (!testsupport::WaitFor([&] { return qdw::Client()->chats.Count() == 1; })) std::_Exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A person who scrolled back during a flood keeps the lines they read in view; at the end
// the view follows the new lines again.
TEST_F(NetClientFormTest, AFloodLeavesAScrolledBackViewWhereThePersonPutIt) {
  QTcpServer server;
  qdw::NetClient client;
  qdw::TNetClientForm form(client);
  client.view = &form;
  form.resize(600, 400);
  form.show();
  QTcpSocket* peer = ConnectAsBob(client, server);
  ASSERT_NE(peer, nullptr);
  QTextEdit* out = form.RichEdit1;
  QScrollBar* bar = out->verticalScrollBar();
  // Runs on across calls, so line texts never repeat: the three floods send 0 to 299, 300 to 599
  // and 600 to 2599. Each wait can therefore not be satisfied by a line from an earlier flood.
  int n = 0;
  auto flood = [&](int lines) {
    QByteArray b;
    for (int i = 0; i < lines; ++i, ++n) b += "A_MESSAGE ann:line " + QByteArray::number(n) + "\r";
    peer->write(b);
    const QString last = "<ann> line " + QString::number(n - 1);
    return testsupport::WaitFor([&] { return out->document()->lastBlock().text() == last; });
  };
  auto firstInView = [&] { return out->cursorForPosition(QPoint(0, 0)).block().text().toStdString(); };
  // cursorRect is measured from the top of the viewport, so the last line is in view when its
  // bottom is no lower than the viewport's height.
  auto lastInView = [&] {
    QTextCursor end(out->document());
    end.movePosition(QTextCursor::End);
    return out->cursorRect(end).bottom() <= out->viewport()->height();
  };

  ASSERT_TRUE(flood(300));
  EXPECT_TRUE(lastInView());
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  // The text of the top line is remembered, not the bar's value, because what must stay put is the
  // line being read.
  const std::string read = firstInView();
  ASSERT_TRUE(flood(300));
  EXPECT_EQ(firstInView(), read);
  EXPECT_LT(bar->value(), bar->maximum());
  bar->triggerAction(QAbstractSlider::SliderToMaximum);
  ASSERT_TRUE(flood(2000));  // trimmed on the way
  EXPECT_TRUE(lastInView());
  client.view = nullptr;
  client.Stop();
}

// Stands in for the modal entry dialog and returns true as if it had been accepted. The capitals
// in the name are there to show that it is stored in lower case.
bool FakeEntry(bool, std::string& name, std::string& key, int32_t& level, QWidget*) {
  name = "NewUser";
  key = "abcdefghijkl";
  level = 2;
  return true;
}

TEST_F(NetClientFormTest, SecurityDialogRebuildsTheListLockedAndLowerCase) {
  qdw::ResetAccessList();
  qdw::AccessList.acceptMode = 2;
  ASSERT_TRUE(qdw::AddAccessEntry("ann", "secret", 1));
  // Unlocked beforehand so that the check after Apply can show the rebuilt entry is locked again.
  qdw::AccessList.entries[0].unlocked = true;
  qdw::UserEntryDialog = &FakeEntry;
  qdw::TSecDlg d;
  d.Fill();
  EXPECT_TRUE(d.RadioGroup1[2]->isChecked());
  d.AddUser();
  ASSERT_EQ(d.ListBox1->count(), 2);
  // Resets the mode and level controls but leaves the users in the list, as the count of 2 after
  // Apply shows.
  d.AllByDefault();
  EXPECT_TRUE(d.RadioGroup1[0]->isChecked());
  EXPECT_FALSE(d.AllowLevel2->isChecked());
  d.RadioGroup1[1]->setChecked(true);
  if (const char* out = getenv("GRAB_FOLDER")) d.grab().save(QString::fromLatin1(out) + "/security.png");
  d.Apply();
  // Put back before the assertions that follow, since a failing ASSERT returns at once and would
  // leave the fake in place for other tests.
  qdw::UserEntryDialog = &qdw::RunUserEntryDialog;
  EXPECT_EQ(qdw::AccessList.acceptMode, 1);
  ASSERT_EQ(qdw::AccessList.count, 2);
  EXPECT_FALSE(qdw::AccessList.entries[0].unlocked);
  const int i = qdw::FindAccessEntry("newuser");
  // Positions from FindAccessEntry count from 1 with 0 for not found, while entries counts from 0.
  // Stopping here on 0 keeps i - 1 from wrapping to a huge index.
  ASSERT_NE(i, 0);
  EXPECT_EQ(qdw::AccessList.entries[static_cast<size_t>(i - 1)].name, "newuser");
  EXPECT_EQ(qdw::AccessList.entries[static_cast<size_t>(i - 1)].key, "abcdefghijkl");
  EXPECT_EQ(qdw::AccessList.entries[static_cast<size_t>(i - 1)].level, 2);
  qdw::ResetAccessList();
}

// A connection that keeps what the client sends.
struct KeptLines : qdw::NetConnection {
  std::vector<std::string> sent;
  bool Send(std::string_view line) override {
    // Copies the text, because a string_view need not outlive the call.
    sent.emplace_back(line);
    return true;
  }
  void Close() override {}
  bool IsOpen() const override { return true; }
  std::string PeerAddress() const override { return "127.0.0.1"; }
  int32_t PeerPort() const override { return 8202; }
};

TEST_F(NetClientFormTest, AFileOfferShowsItsWindowAndClosingItRefuses) {
  qdw::ClientMessages = qdw::NewHardStack(qdw::kMessageListSize, 256);
  qdw::ReceiveFolder = dir.path();
  qdw::NetClient client;
  qdw::TNetClientForm form(client);
  client.view = &form;
  KeptLines conn;
  client.AttachConnection(&conn);
  client.Connected();
  client.CurrentNick = "me";
  client.Received("WELCOME_QDW me - host\r");
  client.AddUser("ann", "127.0.0.1");
  // The offer names sender, receiver, file and size: "notes.txt*5" appears in the window as
  // notes.txt with a size of 5.
  client.Received("FILE ann:me:notes.txt*5 127.0.0.1 16392\r");
  ASSERT_NE(form.fileForm, nullptr);
  EXPECT_TRUE(form.fileForm->isVisible());
  EXPECT_EQ(form.fileForm->Label2->text().toStdString(), "notes.txt (5 " + qdw::ReadMessageText(125) + ")");
  EXPECT_EQ(form.LabelFSend->text().toStdString(), "req");
  EXPECT_FALSE(form.Button5->isEnabled());  // busy: no second transfer
  form.fileForm->CancelBtnClick();
  EXPECT_EQ(client.transfer.TransferState, 0);
  // The refusal goes back with the nicks turned round, from me to ann.
  EXPECT_EQ(conn.sent.back(), "CANCELFILE_R me:ann: CANCELFILE_R notes.txt");
  EXPECT_EQ(form.LabelFSend->text().toStdString(), "");
  // The connection is declared after the client and is destroyed before it, so it has to be
  // detached first.
  client.AttachConnection(nullptr);
  client.view = nullptr;
  qdw::ReceiveFolder.clear();
  qdw::FreeHardStack(qdw::ClientMessages);
}

// Records what the text-list window would show.
struct ShownLists : qdw::ErrorListView {
  std::vector<qdw::ErrorListContent> shown;
  // Returns at once instead of waiting for a person, so both searches can run one after the other
  // and be compared later.
  void RunModal(const qdw::ErrorListContent& c) override { shown.push_back(c); }
  void Refill(const qdw::ErrorListContent&) override {}
};

TEST_F(NetClientFormTest, AListSearchShowsItsServersInTheTextListWindow) {
  // The window's texts come from this message table: 210 is the title, 211 the heading when
  // servers were found and 208 the heading for an empty result.
  dir.write("qdwEng1.BSF", Records(50, {{208, "Nothing found"}, {210, "Light servers"}, {211, "Servers found"}}));
  ShownLists view;
  qdw::ErrorListWindows = &view;
  qdw::ShowServerList({"alpha: 10.0.0.1 <x>", "beta: 10.0.0.2 <y>"});
  qdw::ShowServerList({});
  // Cleared before the assertions, which may return early while the global still points at a
  // local.
  qdw::ErrorListWindows = nullptr;
  ASSERT_EQ(view.shown.size(), 2u);
  EXPECT_EQ(view.shown[0].title, "Light servers");
  EXPECT_EQ(view.shown[0].heading, "Servers found");
  EXPECT_EQ(view.shown[0].lines, (std::vector<std::string>{"alpha: 10.0.0.1 <x>", "beta: 10.0.0.2 <y>"}));
  EXPECT_EQ(view.shown[1].heading, "Nothing found");
  EXPECT_TRUE(view.shown[1].lines.empty());
}

TEST_F(NetClientFormTest, StateCodesFollowTheTable) {
  // Indexed by transfer state. State 12 has no code in either table and comes out as its own
  // number, while states that belong to the other direction give an empty text.
  const char* send[] = {"", "req", "acc", "req", "", "sn", "st", "", "", "c", "", "snd", "12"};
  const char* recv[] = {"", "", "", "", "rtr", "", "", "rcv", "rcd", "x", "c", "", "12"};
  for (int s = 0; s <= 12; ++s) {
    EXPECT_EQ(qdw::SendStateCode(s).toStdString(), send[s]) << s;
    EXPECT_EQ(qdw::ReceiveStateCode(s).toStdString(), recv[s]) << s;
  }
}

}  // namespace
}  // namespace qdwtest
