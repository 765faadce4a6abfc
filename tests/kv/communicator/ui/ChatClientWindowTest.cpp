/*
 * Drives the chat window as a person would, with clicks and keys, against a chat server on
 * loopback. The other side is a windowless ChatClient, a hand-played peer or a raw socket. Lines
 * travel to the server and back and are drawn in batches, so a test waits for the text to appear,
 * or flushes the log, before it compares. Modal dialogs are handled by timers armed before the
 * click that opens them. The configuration menu, current folder, help viewer path and error hook
 * are shared by the whole program, so tests that change them put them back.
 */
#include "kv/communicator/ui/ChatClientWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLibraryInfo>
#include <QTranslator>
#include <stdexcept>

#include "kv/communicator/ChatProtocol.h"
#include "kv/communicator/KvNetFile.h"
#include "kv/communicator/ui/CSetForm.h"
#include "kv/communicator/ui/FileDialogs.h"
#include "kv/communicator/ui/SecurityDlg.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/OutsideProcesses.h"
#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/qt/ui/LineLog.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/kv/language/ui/WhenModal.h"
#include "tests/support/FindChild.h"
#include "tests/support/QtWait.h"
#include "tests/support/ShownTexts.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

using testsupport::WaitFor;

// Defaults with a fixed number source, so runs are alike; the nick, the loopback address and the
// port are then set by the test.
ClientSettings Settings(const std::string& nick, quint16 port) {
  ClientSettings s;
  SetDefaultClientSettings(s, [] { return 1; });
  s.nick = nick;
  s.serverAddress = "127.0.0.1";
  s.chatPort = port;
  return s;
}

using testsupport::Child;

// Follows one conversation from login to logout. The window's own lines appear when the server
// relays them back, so each line seen in a box has made the whole round trip.
TEST(ChatClientWindow, StartTypeAPublicLineGetAPrivateOneAndAnswerIt) {
  testing::TestChatServer server;
  ChatClientWindow w(Settings("ann", server.Port()));
  w.show();
  auto* start = Child<QPushButton>(w, "StartBtn");
  auto* stop = Child<QPushButton>(w, "StopBtn");
  auto* edit = Child<QLineEdit>(w, "EditSend");
  auto* send = Child<QPushButton>(w, "SendBtn");
  auto* box = Child<QTextEdit>(w, "SBox");
  auto* users = Child<QListWidget>(w, "CBox");
  EXPECT_FALSE(stop->isEnabled());
  EXPECT_FALSE(edit->isEnabled());

  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_FALSE(start->isEnabled());
  // The input line opens once the login has been answered, not on the click itself.
  ASSERT_TRUE(WaitFor([&] { return edit->isEnabled(); }));
  EXPECT_FALSE(send->isEnabled());  // nothing typed yet
  EXPECT_EQ(w.windowTitle(), "ann");

  ClientSettings bobSettings = Settings("bob", server.Port());
  // A client with an empty view: it logs in and sends but shows nothing.
  ChatClient bob(bobSettings, {});
  bob.Start();
  ASSERT_TRUE(WaitFor([&] { return users->count() == 2; }));
  EXPECT_EQ(Child<QLabel>(w, "UserLabel")->text(), QString("Members: 2"));
  // The row text pads the nick with spaces, so it is compared by its beginning.
  EXPECT_TRUE(users->item(1)->text().startsWith("bob          "));

  for (QChar ch : QString::fromUtf8("добър ден"))  // keyClicks takes Latin only
    QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  EXPECT_TRUE(send->isEnabled());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(edit->text().isEmpty());
  // The typed line goes out as code 3, and the server returns it to everyone as code 6 with the
  // nick in front.
  ASSERT_TRUE(WaitFor([&] { return box->toPlainText().contains(QString::fromUtf8("<ann> добър ден")); }));

  // The server delivers this to ann as code 8 with "from bob:" in front. The first private line
  // opens the window for that peer.
  bob.Send(OutCode::Private, "ann:psst");
  ASSERT_TRUE(WaitFor([&] { return w.PrivateWindow("bob") != nullptr; }));
  PrivateChatWindow* pw = w.PrivateWindow("bob");
  EXPECT_TRUE(pw->isVisible());
  EXPECT_EQ(pw->windowTitle(), "bob");
  ASSERT_TRUE(WaitFor([&] { return pw->Box()->toPlainText() == "<bob> psst"; }));
  QTest::keyClicks(pw->Edit(), "back");
  QTest::keyClick(pw->Edit(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return pw->Box()->toPlainText().contains("<ann> back"); }));
  // The server keeps each frame as "code|payload"; code 5 with "bob:" in front shows that the
  // reply went out as a private message.
  EXPECT_NE(std::find(server.received.begin(), server.received.end(), "5|bob:back"), server.received.end());

  // An unknown "/" word is refused, not sent.
  QTest::keyClicks(edit, "/x bob");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return box->toPlainText().endsWith(QString("Unknown command \"x bob\"")); }));
  EXPECT_TRUE(edit->text().isEmpty());

  // The peer leaving takes its private window with it.
  bob.Stop();
  ASSERT_TRUE(WaitFor([&] { return users->count() == 1; }));
  EXPECT_EQ(w.PrivateWindow("bob"), nullptr);

  QTest::mouseClick(stop, Qt::LeftButton);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_EQ(Child<QLabel>(w, "StateLabel")->text(), QString("Not connected"));
}

// Walks through the user menu's states: not connected, the own nick selected, a locked user, an
// unlocked one, and a mode in which there are no rights to give.
TEST(ChatClientWindow, TheUserMenuLocksAndUnlocksAnAuthorisedUser) {
  testing::TestChatServer server;
  ClientSettings settings = Settings("ann", server.Port());
  std::string reason;
  // The entry starts locked, and mode 1 makes this list decide who has rights.
  ASSERT_TRUE(AddSecUser(settings.security, "bob", "k1", reason));
  settings.security.mode = 1;
  ChatClientWindow w(settings);
  w.show();
  auto* users = Child<QListWidget>(w, "CBox");
  // The menu is prepared anew on each call, so the enabled states match the current selection and
  // connection. A text with no action gives null.
  auto action = [&](const char* text) {
    for (QAction* a : w.PrepareUserMenu()->findChildren<QAction*>())
      if (a->text() == QString::fromUtf8(text)) return a;
    return static_cast<QAction*>(nullptr);
  };
  EXPECT_FALSE(action("Open a chat window")->isEnabled());  // not connected
  QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
  ClientSettings bobSettings = Settings("bob", server.Port());
  ChatClient bob(bobSettings, {});
  bob.Start();
  ASSERT_TRUE(WaitFor([&] { return users->count() == 2; }));

  users->setCurrentRow(0);  // the own nick
  EXPECT_FALSE(action("Open a chat window")->isEnabled());
  users->setCurrentRow(1);
  EXPECT_TRUE(action("Open a chat window")->isEnabled());
  EXPECT_TRUE(action("Send a file")->isEnabled());
  EXPECT_TRUE(action("Unlock")->isEnabled());
  EXPECT_FALSE(action("Lock")->isEnabled());
  EXPECT_TRUE(users->item(1)->font().italic());

  action("Unlock")->trigger();
  // The test server only records code 7 and relays nothing, so the check looks at the last frame
  // it received. The part after "bob:" is left open.
  ASSERT_TRUE(WaitFor([&] { return !server.received.empty() && server.received.back().rfind("7|bob:", 0) == 0; }));
  EXPECT_TRUE(w.Settings().security.entries[0].unlocked);
  EXPECT_EQ(users->item(1)->foreground().color(), w.Colour(kPrivateText));
  EXPECT_TRUE(action("Lock")->isEnabled());
  action("Lock")->trigger();
  // Locking is told to the peer as well, under code 10.
  ASSERT_TRUE(WaitFor([&] { return server.received.back().rfind("10|bob:", 0) == 0; }));

  w.Settings().security.mode = 2;  // everyone: no rights to give
  EXPECT_FALSE(action("Rights")->isEnabled());
  action("Open a chat window")->trigger();
  EXPECT_NE(w.PrivateWindow("bob"), nullptr);
}

// A new own nick, set in the settings dialog, is drawn in the own colour as soon as the
// server's answer redraws the list.
TEST(ChatClientWindow, TheOwnNewNickIsDrawnInTheOwnColour) {
  testsupport::TempDir dir;
  const std::string saved = platform::CurrentFolder();
  platform::SetCurrentFolder(dir.path());  // the settings file is written where kv runs
  testing::TestChatServer server;
  {
    // The window lives in its own block, so it is gone before the current folder is changed back
    // and the temporary one removed.
    ChatClientWindow w(Settings("ann", server.Port()));
    w.show();
    auto* users = Child<QListWidget>(w, "CBox");
    QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
    ClientSettings bobSettings = Settings("bob", server.Port());
    ChatClient bob(bobSettings, {});
    bob.Start();
    ASSERT_TRUE(WaitFor([&] { return users->count() == 2; }));
    ASSERT_EQ(users->item(0)->foreground().color(), w.Colour(kOwnText));
    // A zero timer fires as soon as an event loop runs, which is the dialog's own one once the
    // click below has opened it.
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<TCSetForm*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      auto* nick = d->findChild<QLineEdit*>("NickEdit");
      nick->selectAll();
      QTest::keyClicks(nick, "annie");
      d->findChild<QPushButton*>("OkBtn")->click();
    });
    QTest::mouseClick(Child<QPushButton>(w, "SetBtn"), Qt::LeftButton);
    // The title changes after the server has answered the request with code 7, by which time the
    // list is redrawn too.
    ASSERT_TRUE(WaitFor([&] { return w.windowTitle() == "annie"; }));
    // The renamed user is searched for by the plain nick stored in the row's data, because the row
    // may have moved and its text is padded.
    int own = -1;
    for (int i = 0; i < users->count(); ++i)
      if (users->item(i)->data(Qt::UserRole).toString() == "annie") own = i;
    ASSERT_GE(own, 0);
    EXPECT_EQ(users->item(own)->foreground().color(), w.Colour(kOwnText));
    bob.Stop();
  }
  platform::SetCurrentFolder(saved);
}

// Runs `act` once the next modal window of type D shows.
template <typename D>
void WhenModalShows(std::function<void(D*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
      // Stopped first, because `act` may open a further dialog, and a timer still running would
      // fire again inside it.
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start(10);
}

// Settings > Security as a person goes there: `inSecurity` acts in the security dialog,
// whose OK, then the settings' OK, are pressed.
void ChooseSecurity(ChatClientWindow& w, std::function<void(TKvNetSecurityForm*)> inSecurity) {
  // The steps are nested in the order the dialogs open, each armed before the click that opens the
  // next. A click on a button that opens a dialog returns after that dialog has closed, so the
  // settings' OK is pressed last.
  WhenModalShows<TCSetForm>([inSecurity](TCSetForm* settings) {
    WhenModalShows<TKvNetSecurityForm>([inSecurity](TKvNetSecurityForm* f) {
      inSecurity(f);
      QTest::mouseClick(f->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
    });
    QTest::mouseClick(settings->findChild<QPushButton*>("SecurityBtn"), Qt::LeftButton);
    QTest::mouseClick(settings->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
  });
  QTest::mouseClick(Child<QPushButton>(w, "SetBtn"), Qt::LeftButton);
}

// "Named nicks" chosen before an Add stays chosen: a peer on the list but still locked
// is refused a far request and an automatic file, and the settings file keeps the mode.
// The far request's line is in the configuration's language.
TEST(ChatClientWindow, ASecurityModeChosenBeforeAnAddIsStoredAndALockedPeerIsRefused) {
  testsupport::TempDir dir;
  const std::string saved = platform::CurrentFolder();
  platform::SetCurrentFolder(dir.path());
  // The menu file's name selects the language of the chat lines, here Bulgarian. It holds for the
  // whole program, so the end of the test clears it.
  SetConfigurationMainMenu("KvMainBG.mnu");
  testing::TestChatServer server;
  {
    ChatClientWindow w(Settings("ann", server.Port()));
    w.show();
    // Stores mode 2 first, so that the choice of mode 1 below is a real change.
    ChooseSecurity(w, [](TKvNetSecurityForm* f) { f->findChild<QRadioButton*>("Mode2")->setChecked(true); });
    ASSERT_EQ(w.Settings().security.mode, 2);
    ChooseSecurity(w, [](TKvNetSecurityForm* f) {
      // The mode is chosen before Add opens its dialog. If adding a user redrew the form from the
      // stored settings, the choice would fall back to 2.
      f->findChild<QRadioButton*>("Mode1")->setChecked(true);
      WhenModalShows<TKvNSUserDlg>([](TKvNSUserDlg* d) {
        d->findChild<QLineEdit*>("NickEdit")->setText("bob");
        d->findChild<QLineEdit*>("KeyEdit")->setText("key");
        QTest::mouseClick(d->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
      });
      QTest::mouseClick(f->findChild<QPushButton*>("AddBtn"), Qt::LeftButton);
      kvtest::ShotOf(*f, "security-named-nicks-after-add");
    });
    const SecurityBlock& sec = w.Settings().security;
    EXPECT_EQ(sec.mode, 1);
    ASSERT_EQ(sec.count, 1);
    EXPECT_EQ(sec.entries[0].nick, "bob");
    // A user just added has no rights until unlocked, and the refusals below rest on that.
    EXPECT_FALSE(sec.entries[0].unlocked);
    ClientSettings stored;
    // The defaults are filled in first, then the file is read over them, so the mode checked is
    // the one on disk.
    SetDefaultClientSettings(stored, [] { return 1; });
    ASSERT_TRUE(LoadClientSettings(stored));
    EXPECT_EQ(stored.security.mode, 1);

    QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
    ClientSettings bobSettings = Settings("bob", server.Port());
    std::vector<std::string> bobLines;
    ChatClientView bobView;
    bobView.chatLine = [&](const std::string& n, const std::string& t, int) {
      bobLines.push_back(platform::Cp1251ToUtf8(n + "|" + t));
    };
    ChatClient bob(bobSettings, bobView);
    bob.Start();
    // Both sides must know each other before the requests below, which name users by nick.
    ASSERT_TRUE(WaitFor([&] { return w.Client().Users().size() == 2 && bob.Users().size() == 2; }));

    // Written by the server as if bob had asked for a file, so the window's answer can be tested
    // without bob's client taking part.
    server.SendTo("ann", 22, "from bob:nothing.txt");
    // The refusal goes back to bob as code 9, saying in Bulgarian that he is locked. Exactly one
    // such answer is expected.
    const std::string refused = platform::Utf8ToCp1251("9|bob:Заключен");
    EXPECT_TRUE(WaitFor([&] { return std::count(server.received.begin(), server.received.end(), refused) == 1; }));
    auto* box = Child<QTextEdit>(w, "SBox");
    EXPECT_TRUE(WaitFor([&] {
      return box->toPlainText().contains(QString::fromUtf8("<от bob отдалечено вземане на файл> nothing.txt/отказано"));
    })) << box->toPlainText().toStdString();

    kvtest::ShotOf(w, "chat-far-request-line");
    dir.write("sent.txt", "from bob");
    // A real offer from bob's client. Its refusal comes back to bob as a chat line, which the view
    // collects in UTF-8.
    ASSERT_TRUE(bob.Transfer().SendFileToUser("ann", dir.file("sent.txt"), '2', 2, false));
    EXPECT_TRUE(WaitFor([&] {
      return std::any_of(bobLines.begin(), bobLines.end(),
                         [](const std::string& l) { return l.find("Файлът е отказан") != std::string::npos; });
    }));
    // Role 0 means no transfer is under way, so the refused offer has left nothing open in ann's
    // window.
    EXPECT_EQ(w.Client().Transfer().Role(), 0);
    bob.Stop();
  }
  SetConfigurationMainMenu("");
  platform::SetCurrentFolder(saved);
}

// The limit is tested before a line is added. With 1000 lines the next one simply makes 1001; the
// one after that finds more than 1000, drops the first 100 and is added, which gives 1001 - 100 +
// 1 = 902. Port 1 is not dialled, since Start is not pressed.
TEST(ChatClientWindow, TheChatBoxKeepsAThousandLinesThenDropsTheFirstHundred) {
  ChatClientWindow w(Settings("ann", 1));
  auto* box = Child<QTextEdit>(w, "SBox");
  for (int i = 1; i <= 1000; ++i) w.WriteChatLine(box, "", std::to_string(i), kServiceText);
  // Lines are gathered and laid out together, so the document has to be brought up to date before
  // its blocks are counted.
  platform::FlushLogLines(box);
  EXPECT_EQ(box->document()->blockCount(), 1000);
  w.WriteChatLine(box, "", "1001", kServiceText);
  platform::FlushLogLines(box);
  EXPECT_EQ(box->document()->blockCount(), 1001);
  EXPECT_EQ(box->document()->firstBlock().text(), "1");
  // With a nick the line reads "<x> 1002"; the empty nick used above gives the bare text.
  w.WriteChatLine(box, "x", "1002", kOwnText);
  platform::FlushLogLines(box);
  EXPECT_EQ(box->document()->blockCount(), 902);
  EXPECT_EQ(box->document()->firstBlock().text(), "101");
  EXPECT_EQ(box->document()->lastBlock().text(), "<x> 1002");
  // The colour is read from the first fragment of the last line, which shows that trimming did not
  // disturb the new line's format.
  const QTextCharFormat f = box->document()->lastBlock().begin().fragment().charFormat();
  EXPECT_EQ(f.foreground().color(), w.Colour(kOwnText));
}

// What the chat box should hold after one more line: past 1000 lines the first 100 go.
void ShowInChatModel(std::vector<std::string>& lines, const std::string& line) {
  // Tests the size before adding, as the box does, so the model also reaches 1001 lines before it
  // loses any.
  if (lines.size() > 1000) lines.erase(lines.begin(), lines.begin() + 100);
  lines.push_back(line);
}

// Each text block of the document is one chat line, so walking the blocks gives the lines in
// order.
std::vector<std::string> BoxLines(QTextEdit* box) {
  std::vector<std::string> lines;
  for (QTextBlock b = box->document()->firstBlock(); b.isValid(); b = b.next()) lines.push_back(b.text().toStdString());
  return lines;
}

// A talker floods the common chat and a private chat through the server: every line the
// limit keeps is there, in the talker's colour and the font size, laid out in a few
// batches, not line by line.
TEST(ChatClientWindow, AFloodOfLinesIsLaidOutInBatches) {
  const struct Case {
    const char* name;
    OutCode code;
    const char* to;  // before the text
    int colour;
  } cases[] = {{"the common chat", OutCode::Public, "", kNormalText},
               {"a private chat", OutCode::Private, "ann:", kPrivateText}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestChatServer server;
    ChatClientWindow w(Settings("ann", server.Port()));
    w.show();
    QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
    ClientSettings bobSettings = Settings("bob", server.Port());
    ChatClient bob(bobSettings, {});
    bob.Start();
    ASSERT_TRUE(WaitFor([&] { return Child<QListWidget>(w, "CBox")->count() == 2; }));
    // One line goes ahead of the flood because the private window does not exist until a message
    // arrives.
    bob.Send(c.code, std::string(c.to) + "first");
    QTextEdit* box = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      // Looked up again at each poll, because the private window may not be there yet; null keeps
      // the wait going.
      box = c.code == OutCode::Public ? Child<QTextEdit>(w, "SBox") : w.PrivateWindow("bob") ? w.PrivateWindow("bob")->Box() : nullptr;
      return box && box->toPlainText().endsWith("<bob> first");
    }));
    // The model starts from what the box already holds, service lines included, so that both reach
    // the limit at the same line.
    std::vector<std::string> model = BoxLines(box);
    int changes = 0;
    // Counts the changes to the document. Lines laid out one by one would give thousands of them.
    QObject::connect(box->document(), &QTextDocument::contentsChange, [&] { ++changes; });
    constexpr int kLines = 3000;
    for (int i = 0; i < kLines; ++i) {
      bob.Send(c.code, std::string(c.to) + "line " + std::to_string(i));
      ShowInChatModel(model, "<bob> line " + std::to_string(i));
    }
    // The flood needs more time than a single line, hence the longer limit of 20 seconds.
    ASSERT_TRUE(WaitFor([&] { return box->document()->lastBlock().text() == QStringLiteral("<bob> line 2999"); }, 20000));
    EXPECT_EQ(BoxLines(box), model);
    // Fewer than 150 changes for 3000 lines, so on average more than 20 lines go into a batch.
    EXPECT_LT(changes, kLines / 20);
    const QTextCharFormat f = box->document()->lastBlock().begin().fragment().charFormat();
    EXPECT_EQ(f.foreground().color(), w.Colour(c.colour));
    EXPECT_EQ(f.fontPointSize(), w.Settings().fontSize);
    // With GRAB_FOLDER set in the environment, a picture of the window is saved there; the checks
    // do not depend on it.
    if (const char* grab = getenv("GRAB_FOLDER"))
      box->window()->grab().save(QString::fromLatin1(grab) + (c.code == OutCode::Public ? "/kv-chat-flood.png" : "/kv-private-flood.png"));
    bob.Stop();
    QTest::mouseClick(Child<QPushButton>(w, "StopBtn"), Qt::LeftButton);
  }
}

// "/send" typed in the input line names why a file is not offered, in the configuration's
// language, and offers nothing.
TEST(ChatClientWindow, SendTypedForAFileThatCannotGoSaysWhy) {
  testing::TestChatServer server;
  testsupport::TempDir folder;
  folder.write("empty.txt", "");
  {
    // Beyond what a transfer takes, without the disk to hold it.
    QFile huge(QString::fromStdString(folder.file("huge.bin")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // 2^31 bytes is 2147483648, one more than a signed 32-bit size can hold.
    ASSERT_TRUE(huge.resize(qint64{1} << 31));
  }
  ChatClientWindow w(Settings("ann", server.Port()));
  w.show();
  QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
  ClientSettings bobSettings = Settings("bob", server.Port());
  ChatClient bob(bobSettings, {});
  bob.Start();
  auto* edit = Child<QLineEdit>(w, "EditSend");
  auto* box = Child<QTextEdit>(w, "SBox");
  // The peer must be in the user list and the input line open before a command naming bob is
  // typed.
  ASSERT_TRUE(WaitFor([&] { return w.Client().Users().size() == 2 && edit->isEnabled(); }));
  const struct {
    const char* menu;
    const char* file;
    const char* said;
  } cases[] = {
      {"KvMain.mnu", "empty.txt", "The file is empty: nothing to send"},
      {"KvMainBG.mnu", "empty.txt", "Файлът е празен: няма какво да се прати"},
      {"KvMain.mnu", "huge.bin", "The file is too large to send (over 2 GB)"},
      {"KvMainBG.mnu", "huge.bin", "Файлът е твърде голям за пращане (над 2 GB)"},
      {"KvMain.mnu", "none.txt", "File not found"},
      {"KvMainBG.mnu", "none.txt", "Файлът не е намерен"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.menu) + " " + c.file);
    SetConfigurationMainMenu(c.menu);
    QTest::keyClicks(edit, QString::fromStdString("/send bob " + folder.file(c.file)));
    QTest::keyClick(edit, Qt::Key_Return);
    const char* here = std::string(c.menu) == "KvMainBG.mnu" ? "<Грешка тук>" : "<Error here>";
    // The expected line ends with the full path in quotes. Since the path and reason differ
    // between cases, the end of the box cannot match a line left by the case before.
    const QString line = QString::fromUtf8("%1 %2 \"%3\"")
                             .arg(QString::fromUtf8(here), QString::fromUtf8(c.said), QString::fromStdString(folder.file(c.file)));
    EXPECT_TRUE(WaitFor([&] { return box->toPlainText().endsWith(line); })) << box->toPlainText().toStdString();
  }
  SetConfigurationMainMenu("");
  // An offer reaches the server as code 6, so finding none shows that each file was refused before
  // anything was sent.
  EXPECT_EQ(std::count_if(server.received.begin(), server.received.end(),
                          [](const std::string& r) { return r.rfind("6|", 0) == 0; }),
            0)
      << "nothing was offered";
  bob.Stop();
}

// A server the test starts sends what no client would: a line of megabytes, which the
// window would lay out for hours; a message whose handling throws; a message cut short
// by the connection's end. Each is dropped with a line in the configuration's language,
// and the window takes the next one.
TEST(ChatClientWindow, HostileMessagesAreDroppedWithAWordAndTheWindowGoesOn) {
  QTcpServer raw;
  raw.listen(QHostAddress::LocalHost, 0);
  ChatClientView programs;
  // Code 6, a public line, is given a handler program. The handler throws when its text contains
  // "throw", which stands for any fault during the handling of a message.
  programs.findNetEventHandler = [](int32_t code) { return code == 6 ? std::string("ONLINE") : std::string(); };
  programs.runProgram = [](const std::string&, const std::string& argument) -> std::string {
    if (argument.find("throw") != std::string::npos) throw std::length_error("basic_string::_M_create");
    return {};
  };
  ChatClientWindow w(Settings("ann", raw.serverPort()), programs);
  w.show();
  QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return raw.hasPendingConnections(); }));
  QTcpSocket* s = raw.nextPendingConnection();
  // Bytes are written as they are, so one call can carry several frames or part of one.
  auto send = [&](const std::string& bytes) {
    s->write(bytes.data(), static_cast<qint64>(bytes.size()));
    s->flush();
  };
  // The login is answered by hand: code 3 greets and code 1 gives the user list.
  send(FrameMessage(3, "welcome") + FrameMessage(1, "ann 127.0.0.1 bob 127.0.0.2"));
  auto* box = Child<QTextEdit>(w, "SBox");
  // Waits until the box ends with the given text, so lines in the wrong order or with something
  // between them fail as well.
  auto shows = [&](const std::string& line) {
    return WaitFor([&] { return box->toPlainText().endsWith(QString::fromUtf8(line.c_str())); }, 20000);
  };
  const struct {
    const char* menu;
    const char* tooLong;
    const char* dropped;
  } languages[] = {
      {"KvMain.mnu", "A message too long to take was dropped: 8388623 bytes, code 6",
       "A message from the network was dropped: basic_string::_M_create"},
      {"KvMainBG.mnu", "Твърде дълго съобщение е отхвърлено: 8388623 байта, код 6",
       "Съобщение от мрежата е отхвърлено: basic_string::_M_create"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.menu);
    SetConfigurationMainMenu(l.menu);
    // Sent in pieces, as a network hands a long message on.
    const std::string huge = FrameMessage(6, "bob:" + std::string(8 << 20, 'x'));
    // Steps of 1048576 bytes: eight full pieces and a short rest.
    for (size_t at = 0; at < huge.size(); at += 1 << 20) send(huge.substr(at, 1 << 20));
    // This line appears only if the reader skipped exactly the long message and found the start of
    // the next.
    send(FrameMessage(6, "bob:after the long one"));
    EXPECT_TRUE(shows(l.tooLong + std::string("\n<bob> after the long one"))) << box->toPlainText().right(300).toStdString();
    // Both frames go out in one write, so the fault in the first must not cost the second. The
    // first line is still shown, since it is written before its handler fails.
    send(FrameMessage(6, "bob:throw") + FrameMessage(6, "bob:after the fault"));
    EXPECT_TRUE(shows("<bob> throw\n" + std::string(l.dropped) + "\n<bob> after the fault"))
        << box->toPlainText().right(300).toStdString();
    if (const char* grab = getenv("GRAB_FOLDER"))
      w.grab().save(QString::fromLatin1(grab) + "/kv-chat-dropped-" + QString::fromLatin1(l.menu) + ".png");
  }
  SetConfigurationMainMenu("");
  // Cut short: the rest of the message never comes.
  send(FrameMessage(6, "bob:a message cut short").substr(0, 20));
  // Closing ends the client's session, so the wait below is for the window to become inactive.
  s->disconnectFromHost();
  EXPECT_TRUE(WaitFor([&] { return !w.Client().Active(); }));
  EXPECT_TRUE(Child<QPushButton>(w, "StartBtn")->isEnabled());
  EXPECT_EQ(box->toPlainText().indexOf("cut short"), -1);
}

// A file transfer the peer breaks off halfway ends with the reason Qt gives, in the
// configuration's language and readable, on the side that receives and on the side that
// sends: Kv's window speaks Qt's Bulgarian, as the program does in a Bulgarian
// configuration.
TEST(ChatClientWindow, ATransferThePeerBreaksOffSaysWhyInTheConfigurationsLanguage) {
  testing::TestChatServer server;
  testsupport::TempDir folder;
  // Four megabytes leave plenty still to send when bob breaks off at the first bytes he gets.
  const std::string bytes(4 << 20, 'k');
  folder.write("big.bin", bytes);
  ClientSettings settings = Settings("ann", server.Port());
  settings.security.mode = 2;  // files are taken from everyone
  ChatClientWindow w(settings);
  w.Client().Transfer().SetReceiveFolder(folder.file("in"));
  // Made up front and kept apart from the source file, so the test can end by checking that it is
  // empty.
  std::filesystem::create_directories(folder.file("in"));
  w.show();
  QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
  // Bob is played by hand, so the test decides when he accepts, sends and breaks off.
  testing::HandPeer bob(server.Port());
  auto* edit = Child<QLineEdit>(w, "EditSend");
  auto* box = Child<QTextEdit>(w, "SBox");
  ASSERT_TRUE(WaitFor([&] { return w.Client().Users().size() == 2 && edit->isEnabled(); }));
  // The reason for a broken connection is Qt's own text, so Qt's Bulgarian translation is needed
  // as well. It is loaded once and installed for the Bulgarian round.
  QTranslator bulgarianQt;
  ASSERT_TRUE(bulgarianQt.load("qtbase_bg", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  const struct {
    const char* menu;
    const char* reason;
  } languages[] = {
      {"KvMain.mnu", "The remote host closed the connection"},
      {"KvMainBG.mnu", "Отдалечената страна преустанови връзката"},
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.menu);
    const bool bulgarian = std::string(l.menu) == "KvMainBG.mnu";
    SetConfigurationMainMenu(l.menu);
    if (bulgarian) QCoreApplication::installTranslator(&bulgarianQt);
    // What the English round said is not this round's to judge.
    if (bulgarian) platform::ClearLogLines(box);
    for (const bool annSends : {false, true}) {
      SCOPED_TRACE(annSends ? "ann sends" : "ann receives");
      // Heard returns the first frame of a code, so a frame left from the round before would end
      // the waits too early.
      bob.heard.clear();
      QTcpServer bobListens;
      ASSERT_TRUE(bobListens.listen(QHostAddress::LocalHost, 0));
      QTcpSocket* data = nullptr;
      QTcpSocket bobConnects;
      const QString side = bulgarian ? QString::fromUtf8(annSends ? "<Файлов предавател>" : "<файлов приемник>")
                                     : QString(annSends ? "<File sender>" : "<file receiver>");
      // The same label may already stand in the box from the other direction, so the wait below
      // looks for one more than this count.
      const int saidBefore = static_cast<int>(box->toPlainText().count(side));
      if (annSends) {
        // The person sends; bob takes the offer and listens for the bytes.
        QTest::keyClicks(edit, QString::fromStdString("/send bob " + folder.file("big.bin")));
        QTest::keyClick(edit, Qt::Key_Return);
        // Ann's offer leaves as code 6, and the server hands it to bob as code 10.
        ASSERT_TRUE(WaitFor([&] { return !bob.Heard(10).empty(); }));
        // Bob accepts by naming the file and the port where he listens; the server relays code 11
        // to ann as 13.
        bob.Say(11, "ann:big.bin," + std::to_string(bobListens.serverPort()) + ",0");
        ASSERT_TRUE(WaitFor([&] { return bobListens.hasPendingConnections(); }));
        data = bobListens.nextPendingConnection();
        // Breaking off makes sense after some bytes have come, so the wait ends with the first of
        // them.
        ASSERT_TRUE(WaitFor([&] { return data->bytesAvailable() > 0 || data->waitForReadyRead(10); }));
      } else {
        // Bob offers a file and sends part of it to where ann listens.
        const quint16 port = bobListens.serverPort();
        // The listener served to find a free port. It closes before the offer goes out, because
        // ann is to listen on that port.
        bobListens.close();
        FileOfferSender offer;
        offer.path = "part.bin";
        offer.kind = '2';
        offer.filePort = port;
        // Offers 1048576 bytes, of which 3900 are sent below, so the transfer is certain to be
        // incomplete.
        bob.Say(6, BuildFileOfferFields("ann", int64_t{1} << 20, offer));
        // Ann's acceptance is the sign that she is ready for the connection that follows.
        ASSERT_TRUE(WaitFor([&] { return !bob.Heard(13).empty(); }));
        bobConnects.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(bobConnects.waitForConnected(5000));
        const std::string part(3900, 'p');
        bobConnects.write(part.data(), static_cast<qint64>(part.size()));
        bobConnects.flush();
        data = &bobConnects;
        // The break must hit a running transfer, so the test waits until the window is receiving.
        ASSERT_TRUE(WaitFor([&] { return w.Client().Transfer().State() == TransferState::Receiving; }));
      }
      // Drops the connection at once instead of closing it in good order.
      data->abort();
      const QString said = QString::fromUtf8(l.reason);
      // Waits both for the new line and for role 0, so the next round starts with no transfer
      // open.
      ASSERT_TRUE(WaitFor([&] { return box->toPlainText().count(side) > saidBefore && w.Client().Transfer().Role() == 0; }))
          << box->toPlainText().right(400).toStdString();
      const QString text = box->toPlainText();
      // Takes the text from the last label to the end of its line, which is the message of this
      // round.
      const QString line = text.mid(text.lastIndexOf(side)).section('\n', 0, 0);
      EXPECT_TRUE(line.contains(said)) << line.toStdString();
      // Nothing else the transfer shows is English either: its lines, its bar, the lists.
      // (The window's own captions were set in the language it was opened in.)
      if (bulgarian) {
        // The two nicks are Latin in any language and do not count as foreign.
        const auto nicks = [](std::string_view word) { return word == "ann" || word == "bob"; };
        std::string foreign;
        QStringList shown = box->toPlainText().split('\n');
        shown << Child<QLabel>(w, "SRLabel")->text();
        auto* users = Child<QListWidget>(w, "CBox");
        for (int i = 0; i < users->count(); ++i) shown << users->item(i)->text();
        // Collects each foreign word together with the text it stands in, so a failure shows where
        // it was found.
        for (const QString& t : shown)
          for (const std::string& f : testsupport::ForeignWords(platform::FromQString(t), nicks))
            foreign += platform::FromQString(t).empty() ? "" : platform::Cp1251ToUtf8(platform::FromQString(t)) + ": " + f + "\n";
        EXPECT_TRUE(foreign.empty()) << foreign;
      }
      if (const char* grab = getenv("GRAB_FOLDER"))
        w.grab().save(QString::fromLatin1(grab) + "/kv-transfer-broken-" + (annSends ? "send-" : "receive-") +
                      QString::fromLatin1(l.menu) + ".png");
    }
    // Taken out before the translator object goes out of scope, and so that later tests see Qt's
    // own texts.
    if (bulgarian) QCoreApplication::removeTranslator(&bulgarianQt);
  }
  SetConfigurationMainMenu("");
  EXPECT_TRUE(std::filesystem::is_empty(folder.file("in"))) << "no part of a broken file stays";
}

// Start with no server at the address: the chat box says the connection was refused, in
// the configuration's language.
TEST(ChatClientWindow, ARefusedConnectionIsSaidInTheConfigurationsLanguage) {
  // The probe listens on a port chosen by the system and closes when the lambda ends, so nothing
  // accepts connections there.
  const quint16 closedPort = [] {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  }();
  const struct {
    const char* menu;
    const char* said;
  } languages[] = {{"KvMain.mnu", "Connect error 10061 refused"}, {"KvMainBG.mnu", "Свързване: грешка 10061 отказана"}};
  for (const auto& l : languages) {
    SCOPED_TRACE(l.menu);
    SetConfigurationMainMenu(l.menu);
    // A new window for each language, so the box cannot still hold the other language's line.
    ChatClientWindow w(Settings("ann", closedPort));
    w.show();
    QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
    auto* box = Child<QTextEdit>(w, "SBox");
    EXPECT_TRUE(WaitFor([&] { return box->toPlainText().contains(QString::fromUtf8(l.said)); }))
        << box->toPlainText().toStdString();
  }
  SetConfigurationMainMenu("");
}

// However a transfer ends, the window's bar comes to rest at 0 and its direction mark goes
// (a finished one says "ok"): the peer sends 600,000 of 1,000,000 bytes and hangs up, the
// person cancels a receive, the receiver cancels a send, a send ends whole.
TEST(ChatClientWindow, ATransferThatEndsInAnyWayLeavesTheBarAtRest) {
  // Plays four endings of a transfer and checks the same resting state after each. In the first
  // two the window receives as "bob", and in the other two it sends as "ann"; the peer takes the
  // other name.
  testing::TestChatServer server;
  testsupport::TempDir folder;
  const auto freePort = [] {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
  };
  enum class Road { SenderHangsUp, PersonCancels, ReceiverCancels, SendDone };
  const struct {
    const char* name;
    Road road;
  } roads[] = {{"the sender hangs up", Road::SenderHangsUp},
               {"the person cancels the receive", Road::PersonCancels},
               {"the receiver cancels the send", Road::ReceiverCancels},
               {"the send ends whole", Road::SendDone}};
  for (const auto& c : roads) {
    SCOPED_TRACE(c.name);
    const bool windowReceives = c.road == Road::SenderHangsUp || c.road == Road::PersonCancels;
    ClientSettings mine = Settings(windowReceives ? "bob" : "ann", server.Port());
    mine.security.mode = 2;  // automatic offers are taken from everyone
    // Both clients run on one machine, so each gets a file port of its own.
    mine.filePort = freePort();
    mine.popupFileWindow = true;  // the transfer window shows, with its Cancel
    ChatClientWindow w(mine);
    w.show();
    w.Client().Transfer().SetReceiveFolder(folder.path());
    QTest::mouseClick(Child<QPushButton>(w, "StartBtn"), Qt::LeftButton);
    ClientSettings peerSettings = Settings(windowReceives ? "ann" : "bob", server.Port());
    peerSettings.security.mode = 2;
    peerSettings.filePort = freePort();
    ChatClient peer(peerSettings, {});
    peer.Transfer().SetReceiveFolder(folder.path());
    peer.Start();
    ASSERT_TRUE(WaitFor([&] { return w.Client().Users().size() == 2 && peer.Users().size() == 2; }));
    auto* bar = Child<QProgressBar>(w, "ProgressBar1");
    auto* mark = Child<QLabel>(w, "SRLabel");
    const auto shot = [&w](const char* name, const char* when) {
      if (const char* grab = getenv("GRAB_FOLDER"))
        w.grab().save(QString::fromLatin1(grab) + "/kv-transfer-" + name + "-" + when + ".png");
    };
    if (windowReceives) {
      // The peer offers a million bytes on a port of its choice, where the window listens.
      const quint16 port = freePort();
      FileOfferSender offer;
      offer.path = "big.bin";
      offer.kind = '2';
      offer.packet = 100000;
      offer.filePort = port;
      peer.Send(OutCode::FileOffer, BuildFileOfferFields("bob", 1000000, offer));
      // The mark "<" stands for a receive, and its appearance shows that the offer was taken.
      ASSERT_TRUE(WaitFor([&] { return mark->text() == "<"; }));
      QTcpSocket data;
      data.connectToHost(QHostAddress::LocalHost, port);
      ASSERT_TRUE(data.waitForConnected(5000));
      const QByteArray part(600000, 'x');
      data.write(part);
      // 600000 of 1000000 bytes is 60 percent. Reaching it proves that the part arrived before the
      // transfer is ended.
      ASSERT_TRUE(WaitFor([&] { return bar->value() == 60; })) << bar->value();
      shot(c.name, "during");
      if (c.road == Road::SenderHangsUp) {
        data.abort();
      } else {
        // The transfer window is found as a child of the chat window and must be visible before
        // its Cancel can be clicked.
        ASSERT_TRUE(WaitFor([&] { return w.findChild<TKvFileForm*>() && w.findChild<TKvFileForm*>()->isVisible(); }));
        QTest::mouseClick(Child<QPushButton>(*w.findChild<TKvFileForm*>(), "CancelBtn"), Qt::LeftButton);
      }
      ASSERT_TRUE(WaitFor([&] { return w.Client().Transfer().Role() == 0; }));
      EXPECT_FALSE(std::filesystem::exists(folder.file("big.bin"))) << "nothing is saved";
      // When the sender hangs up, the person has to be told. The cancelled receive is not checked
      // for such a line.
      if (c.road == Road::SenderHangsUp) {
        auto* box = Child<QTextEdit>(w, "SBox");
        EXPECT_TRUE(WaitFor([&] { return box->toPlainText().contains(QString("file receiver")); }))
            << "the chat box says the receive failed";
      }
    } else {
      folder.write("out.bin", std::string(400000, 'y'));
      if (c.road == Road::ReceiverCancels) {
        FileTransferView v;
        // Cancels from within the progress report, at the first percentage above 0. The state is
        // tested first, so later reports do not cancel again.
        v.progress = [&](int percent) {
          if (percent > 0 && peer.Transfer().State() == TransferState::Receiving) peer.Transfer().Cancel();
        };
        peer.Transfer().SetView(v);
      }
      auto* edit = Child<QLineEdit>(w, "EditSend");
      ASSERT_TRUE(WaitFor([&] { return edit->isEnabled(); }));
      QTest::keyClicks(edit, QString::fromStdString("/send bob " + folder.file("out.bin")));
      QTest::keyClick(edit, Qt::Key_Return);
      // Role 1 means sending. It is awaited first because role 0 is also the state before the
      // start, and the wait for the end would otherwise pass at once.
      ASSERT_TRUE(WaitFor([&] { return w.Client().Transfer().Role() == 1; }));
      // The whole file crosses the loopback first: a loaded machine takes longer than a look.
      ASSERT_TRUE(WaitFor([&] { return w.Client().Transfer().Role() == 0 && peer.Transfer().Role() == 0; }, 60000));
    }
    shot(c.name, "after");
    EXPECT_EQ(bar->value(), 0);
    // A whole send leaves "ok" as the mark; the three broken transfers leave it empty.
    EXPECT_EQ(mark->text(), c.road == Road::SendDone ? "ok" : "");
    EXPECT_FALSE(w.findChild<TKvFileForm*>()->isVisible());
    // Both clients log out before the next ending, since the same server is used again and refuses
    // a nick still in use.
    peer.Stop();
    w.Client().Stop();
  }
}

TEST(ChatClientWindow, ClosingOnlyHides) {
  ChatClientWindow w(Settings("ann", 1));
  w.show();
  // close() returns false because the window turns the close down, yet it is hidden afterwards and
  // the object lives on.
  EXPECT_FALSE(w.close());
  EXPECT_FALSE(w.isVisible());
}

// The Help button and F1 open the help, or say why they cannot: here the viewer is not
// there, and the message names it.
TEST(ChatClientWindow, HelpAndF1OpenTheHelpOrSayWhyNot) {
  std::vector<std::string> said;
  // Catches the error window's content in place of showing it. The hook refers to a local list, so
  // it is cleared before the test ends.
  ErrorWindowHook = [&said](const ErrorWindowContent& c) {
    for (const auto& l : c.memoLines) said.push_back(l);
    // A message without memo lines carries its text in the first label, so one entry is kept
    // either way.
    if (c.memoLines.empty()) said.push_back(c.label1);
  };
  const std::string viewer = HelpViewerPath;
  // A path with nothing behind it makes starting the viewer fail; the old path is put back at the
  // end.
  HelpViewerPath = "/no/such/folder/kvhelp";
  ChatClientWindow w(Settings("ann", 1));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const std::vector<std::pair<const char*, std::function<void()>>> roads = {
      {"Help", [&] { QTest::mouseClick(Child<QPushButton>(w, "HelpBtn"), Qt::LeftButton); }},
      {"F1", [&] {
         // A key press counts as a shortcut in the active window, so the window is activated
         // first. A failed ASSERT leaves just this lambda, and the size check below then fails
         // too.
         w.activateWindow();
         ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
         QTest::keyClick(&w, Qt::Key_F1);
       }},
  };
  for (const auto& [road, press] : roads) {
    SCOPED_TRACE(road);
    said.clear();
    press();
    // Exactly one message for each press: a second one would mean that two handlers answered.
    ASSERT_EQ(said.size(), 1u) << "said once";
    EXPECT_NE(said[0].find(HelpViewerPath), std::string::npos) << said[0];
  }
  HelpViewerPath = viewer;
  ErrorWindowHook = nullptr;
}

}  // namespace
}  // namespace kv::communicator
