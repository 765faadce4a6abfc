/*
 * Drives the file transfer dialogs through real widgets and loopback sockets, with both ends of a
 * transfer living in one process. The first two tests connect a windowed client and a bare client
 * to a chat server, wait until both see two users, then run transfers and check the forms and the
 * files on disk. The last test plays the server itself over a raw socket and destroys the window
 * during message handling. Modal dialogs block their caller, so the code that answers one is armed
 * before the step that opens it.
 */
#include "kv/communicator/ui/FileDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "kv/communicator/ui/ChatClientWindow.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

bool WaitForTransfer(const std::function<bool()>& done) { return testsupport::WaitFor(done); }

// Listening on port 0 makes the system pick an unused port. The probe closes when it goes out of
// scope, so the number is free again for the caller to bind.
quint16 FreeTcpPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

ClientSettings SettingsWithFilePort(const std::string& nick, quint16 port) {
  ClientSettings s;
  // Defaults go in first so that the assignments below override them. Each client gets its own
  // file port because both share one address.
  SetDefaultClientSettings(s, [] { return 1; });
  s.nick = nick;
  s.serverAddress = "127.0.0.1";
  s.chatPort = port;
  s.filePort = FreeTcpPort();
  return s;
}

// Answers the next modal dialog of type D once it is up.
template <typename D>
void OnNextModal(std::function<void(D*)> act) {
  auto* timer = new QTimer;
  // A modal dialog runs a nested event loop, so this poll still fires while the caller is blocked.
  // A modal of another type leaves the timer running. It stops before act runs, so events
  // processed inside act cannot trigger it again, and deletion is deferred because the timer is
  // still emitting its signal.
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start(10);
}

TEST(FileDialogs, AnOfferIsAcceptedInTheDialogAndAFileIsOfferedFromTheUserMenu) {
  testing::TestChatServer server;
  testsupport::TempDir folder;
  ChatClientWindow bobWindow(SettingsWithFilePort("bob", server.Port()));
  ChatClient& bob = bobWindow.Client();
  bob.Transfer().SetReceiveFolder(folder.path());
  ClientSettings annSettings = SettingsWithFilePort("ann", server.Port());
  ChatClient ann(annSettings, {});
  FileTransferView annView;
  // Accepts at once and leaves the suggested path alone, so the receiving side picks the file
  // name.
  annView.askReceive = [](const std::string&, const std::string&, std::string&, bool&, int64_t) { return true; };
  ann.Transfer().SetView(annView);
  ann.Transfer().SetReceiveFolder(folder.path());
  bobWindow.show();
  bob.Start();
  ann.Start();
  ASSERT_TRUE(WaitForTransfer([&] { return bob.Users().size() == 2 && ann.Users().size() == 2; }));

  // ann offers; bob's dialog names the file and where it goes, and "Да" takes it.
  const std::string source = folder.write("from-ann.txt", "hello bob");
  std::string title;
  OnNextModal<TKvOkToGetFileForm>([&](TKvOkToGetFileForm* d) {
    title = d->windowTitle().toStdString();
    // Overrides the proposed path, which proves that the edited text decides where the file lands.
    d->findChild<QLineEdit*>("PathEdit")->setText(QString::fromStdString(folder.file("kept.txt")));
    QTest::mouseClick(d->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
  });
  ASSERT_TRUE(ann.Transfer().SendFileToUser("bob", source, '1', 1, false));
  ASSERT_TRUE(WaitForTransfer([&] { return MessageForm()->isVisible(); }));
  EXPECT_EQ(title, "Предложение за файл от ann (127.0.0.1)");
  EXPECT_EQ(folder.read("kept.txt"), "hello bob");
  EXPECT_EQ(MessageForm()->windowTitle(), "Получен");
  EXPECT_EQ(bobWindow.findChild<QProgressBar*>("ProgressBar1")->value(), 0);
  // A form left open would still be visible when the second transfer is awaited.
  MessageForm()->close();

  // bob offers from the user list's menu, keeping the file server at his side.
  const std::string mine = folder.write("from-bob.txt", "hello ann");
  auto* list = bobWindow.findChild<QListWidget*>("CBox");
  // Rows are matched by prefix, and the row has to be current before the menu is prepared for that
  // user.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->text().startsWith("ann")) list->setCurrentRow(i);
  QMenu* menu = bobWindow.PrepareUserMenu();
  QAction* send = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Изпраща файл") send = a;
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(send->isEnabled());
  OnNextModal<TKvSendFileForm>([&](TKvSendFileForm* d) {
    d->findChild<QLineEdit*>("PathEdit")->setText(QString::fromStdString(mine));
    d->findChild<QCheckBox*>("SideBox")->setChecked(true);
    QTest::mouseClick(d->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
  });
  send->trigger();
  ASSERT_TRUE(WaitForTransfer([&] { return MessageForm()->isVisible() && MessageForm()->windowTitle() == "Изпратен"; }));
  // Ann receives into the folder that already holds the source from-bob.txt, so her copy is stored
  // as from-bob(1).txt.
  EXPECT_EQ(folder.read("from-bob(1).txt"), "hello ann");
  MessageForm()->close();
}

TEST(FileDialogs, TheTransferWindowShowsTheProgressAndItsCancelEndsBothSides) {
  testing::TestChatServer server;
  // Separate folders keep the source from colliding with the received big.bin, so the last check
  // sees only the received copy.
  testsupport::TempDir folder, mine;
  ClientSettings bobSettings = SettingsWithFilePort("bob", server.Port());
  bobSettings.popupFileWindow = true;
  bobSettings.security.mode = 2;
  ChatClientWindow bobWindow(bobSettings);
  ChatClient& bob = bobWindow.Client();
  bob.Transfer().SetReceiveFolder(folder.path());
  ClientSettings annSettings = SettingsWithFilePort("ann", server.Port());
  ChatClient ann(annSettings, {});
  bob.Start();
  ann.Start();
  ASSERT_TRUE(WaitForTransfer([&] { return bob.Users().size() == 2 && ann.Users().size() == 2; }));

  // 8 << 20 is 8388608 bytes, enough to leave time to press cancel before the transfer finishes.
  const std::string source = mine.write("big.bin", std::string(8 << 20, 'x'));
  ASSERT_TRUE(ann.Transfer().SendFileToUser("bob", source, '2', 2, false));
  auto* form = bobWindow.findChild<QWidget*>("TKvFileForm");
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(WaitForTransfer([&] {
    return form->isVisible() && form->findChild<QLabel*>("StateLabel")->text().startsWith("Получен ");
  }));
  EXPECT_EQ(form->windowTitle().toStdString(), "Приема файл \"" + folder.file("big.bin") + "\"");
  QTest::mouseClick(form->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  // Bob's side must be idle as soon as the click returns, while ann learns of it over the network
  // and has to be waited for.
  EXPECT_EQ(bob.Transfer().Role(), 0);
  ASSERT_TRUE(WaitForTransfer([&] { return ann.Transfer().Role() == 0; }));
  EXPECT_FALSE(std::filesystem::exists(folder.file("big.bin")));
}

// The window closes (as the main window's end closes it) while its client is still in the
// middle of a peer's message: a program run for the message closes it, or it goes while
// the offer's dialog is up. Nothing of the client is touched after, and the peer is let go.
TEST(FileDialogs, AWindowClosedWhileItsClientHandlesAMessageIsNotTouchedAfter) {
  const struct {
    const char* name;
    std::string frames;
    bool offer;
  } cases[] = {
      {"by the handler of a line", FrameMessage(6, "bob:first") + FrameMessage(6, "bob:second"), false},
      {"while the offer's dialog is up",
       FrameMessage(10, "from bob:notes.txt,9,8206,10,3900") + FrameMessage(6, "bob:second"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A plain socket server lets the test choose the exact frames the client gets.
    QTcpServer raw;
    raw.listen(QHostAddress::LocalHost, 0);
    // Held outside the hooks: a hook that closes the window frees itself with it.
    static ChatClientWindow* w;
    ChatClientView programs;
    programs.findNetEventHandler = [](int32_t code) { return code == 6 ? std::string("ONLINE") : std::string(); };
    // Runs inside the client's own message handling, so the deletion happens with client code
    // still on the call stack.
    programs.runProgram = [](const std::string&, const std::string&) {
      delete w;
      w = nullptr;
      return std::string();
    };
    w = new ChatClientWindow(SettingsWithFilePort("ann", raw.serverPort()), programs);
    w->show();
    w->Client().Start();
    ASSERT_TRUE(WaitForTransfer([&] { return raw.hasPendingConnections(); }));
    QTcpSocket* peer = raw.nextPendingConnection();
    if (c.offer)
      OnNextModal<TKvOkToGetFileForm>([](TKvOkToGetFileForm* d) {
        delete w;
        w = nullptr;
        // The dialog is still up after its window is gone; pressing OK lets the blocked offer code
        // resume without its client.
        QTest::mouseClick(d->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
      });
    // One write sends the greeting, the user list and the case's frames together, so a further
    // message can already be waiting when the window goes.
    const std::string bytes = FrameMessage(3, "welcome") + FrameMessage(1, "ann 127.0.0.1 bob 127.0.0.1") + c.frames;
    peer->write(bytes.data(), static_cast<qint64>(bytes.size()));
    EXPECT_TRUE(WaitForTransfer([] { return w == nullptr; }));
    // The client went with its window: its end of the connection is closed.
    EXPECT_TRUE(WaitForTransfer([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    // Frees the window if the wait above failed; otherwise w is null and this does nothing.
    delete w;
  }
}

}  // namespace
}  // namespace kv::communicator
