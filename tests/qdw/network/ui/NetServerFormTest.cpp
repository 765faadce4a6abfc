// The server window over the real language tables: captions in both languages, Listen,
// bans, the settings dialog's Cancel and the output window's limit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTcpSocket>
#include <QTest>
#include <QLayout>
#include <QTextBlock>
#include <QTimer>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/network/ui/NetOutput.h"
#include "qdw/network/ui/NetServerForm.h"
#include "qdw/network/ui/ServerSettingsDialog.h"
#include "tests/qdw/network/ui/OutputWindowLines.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace {

// Runs the server window on fresh global state for each test: a set clock, new foundation stacks,
// a temporary working folder, language 1 and a server that has been created but is not yet
// listening. Tests drive it as a user would, by clicking the form's buttons, then look at the
// widgets and at the server behind them. Almost all of that state is global, so whatever a test
// changes must be set again in SetUp or put back in TearDown.
class NetServerFormTest : public ::testing::Test {
 protected:
  // A member rather than a local of SetUp, so the folder outlives TearDown and is still there
  // while the server is being destroyed.
  testsupport::TempDir dir{true};

  void SetUp() override {
    // Set to one given moment, so that times shown in the window do not depend on when the test
    // runs.
    platform::SetClock(platform::ClockTime(std::chrono::seconds(1772366400)));
    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(testsupport::BinDir());
    qdw::SetWorkingFolder(dir.path());
    Language(1);
    qdw::EnsureNetWords();
    qdw::NetworkDefaults(10);
    // Port 0 lets the system pick a free port, so runs side by side do not collide; tests read the
    // real one from host.Port() after Listen. It is set after NetworkDefaults so that the defaults
    // cannot replace it.
    qdw::ServerSettings.port = 0;
    qdw::InstallServerWindow();
    qdw::CreateServer();
  }
  void TearDown() override {
    // The server goes first, while its window hooks, the captions and the stacks are still in
    // place; the hooks are emptied only after that.
    qdw::DestroyServer();
    qdw::ServerWindow() = {};
    // The settings test swaps in a chooser with a fixed answer. This one gives back the colour it
    // was handed, so a later test gets no change and no real dialog.
    qdw::ChooseColour = [](const QColor& c, QWidget*) { return c; };
    qdw::ClearRunError();
    qdw::ClearErrorState();
    qdw::FreeFoundationStacks();
    platform::ResetClock();
  }
  // Reloads the tables for language n. A form that already exists keeps its old texts until
  // SetServerCaptions is called, as the caption test does. Errors raised by the loading are
  // dropped so they do not reach the test.
  static void Language(int n) {
    qdw::InterfaceLanguage = n;
    qdw::SetupLanguageFiles();
    qdw::LoadInterfaceCaptions();
    qdw::ClearErrorState();
  }
  static qdw::TNetServerForm& Form() { return *qdw::ServerForm(); }
  // Saves what a user sees when QDW_GRAB_DIR names a folder.
  static void Grab(QWidget* w, const char* name) {
    if (const char* d = getenv("QDW_GRAB_DIR")) w->grab().save(QString::fromUtf8(d) + "/" + name + ".png");
  }
  // Runs `act` on the modal dialog that the next call opens.
  template <typename F>
  static void OnModal(F act) {
    // The timer fires only when an event loop runs, and the next one to run is the modal dialog's
    // own, inside the click that opens it. So OnModal must come before that click, and `act` must
    // close the dialog or the click never returns.
    QTimer::singleShot(0, [act] {
      QWidget* w = QApplication::activeModalWidget();
      ASSERT_NE(w, nullptr);
      act(w);
    });
  }
};

TEST_F(NetServerFormTest, CaptionsComeFromTheLanguageTables) {
  struct Case {
    int language;
    const char* listen;
    const char* stopped;
  } cases[] = {{1, "Listen", "Server is not listening"}, {2, "Слушай", "Сървърът не слуша"}};
  for (const Case& c : cases) {
    Language(c.language);
    Form().SetServerCaptions();
    Form().UpdateServerForm();
    EXPECT_EQ(Form().Button1->text(), QString::fromUtf8(c.listen));
    EXPECT_EQ(Form().windowTitle(), QString::fromUtf8(c.stopped));
    Form().show();
    // Captions differ in length between the languages; a form narrower than its layout's minimum
    // would cut them off.
    EXPECT_GE(Form().width(), Form().layout()->minimumSize().width());
    Grab(&Form(), c.language == 1 ? "server-stopped-en" : "server-stopped-bg");
    qdw::TNetServerSettingsDlg settings;
    settings.Fill("8202", "50", false);
    EXPECT_EQ(settings.windowTitle(), QString::fromUtf8(c.language == 1 ? "Settings" : "Настройки"));
    Grab(&settings, c.language == 1 ? "settings-en" : "settings-bg");
  }
}

TEST_F(NetServerFormTest, ListenShowsHostPortAndUsersAndBanClosesTheClient) {
  Form().show();
  QTest::mouseClick(Form().Button1, Qt::LeftButton);
  ASSERT_TRUE(qdw::IsServerListening());
  // Read only after listening has started, because the configured port is 0.
  const int port = qdw::Server()->host.Port();
  EXPECT_TRUE(Form().windowTitle().startsWith("Server: "));
  EXPECT_TRUE(Form().windowTitle().endsWith(")"));
  EXPECT_EQ(Form().Label2->text(), "Port:" + QString::number(port));
  EXPECT_FALSE(Form().Button4->isEnabled());

  QTcpSocket ann, bob;
  QByteArray annGot;
  QObject::connect(&ann, &QTcpSocket::readyRead, [&] { annGot += ann.readAll(); });
  // The registrations are written without waiting for the connection: a QTcpSocket that is still
  // connecting buffers them and sends them once it is connected.
  for (auto* s : {&ann, &bob}) s->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  ann.write("REGISTER_AS Ann\r");
  bob.write("REGISTER_AS Bob\r");
  // The sockets make progress only while this thread handles events, so each result is waited for
  // with a condition instead of being checked straight after the write.
  ASSERT_TRUE(testsupport::WaitFor([&] { return Form().ListBox1->count() == 2; }));
  EXPECT_EQ(Form().ListBox2->item(0)->text(), "00:00");
  ann.write("A_MESSAGE Ann:hello all\r");
  ASSERT_TRUE(testsupport::WaitFor([&] { return Form().RichEdit1->toPlainText().contains("<Ann> hello all"); }));
  Grab(&Form(), "server-listening-en");

  // The later checks expect row 1 to be Bob, and Button5 to be enabled once a user is selected.
  Form().ListBox1->item(1)->setSelected(true);
  ASSERT_TRUE(Form().Button5->isEnabled());
  QTest::mouseClick(Form().Button5, Qt::LeftButton);
  EXPECT_TRUE(testsupport::WaitFor([&] { return bob.state() == QAbstractSocket::UnconnectedState; }));
  // Searched for with contains, since Ann has received other messages by then and TCP may deliver
  // them in pieces of any size.
  EXPECT_TRUE(testsupport::WaitFor([&] { return annGot.contains("USER_EXITS Bob closed connection\r"); }));
  EXPECT_EQ(Form().ListBox1->count(), 1);
  QTest::mouseClick(Form().Button2, Qt::LeftButton);
  EXPECT_FALSE(qdw::IsServerListening());
  EXPECT_EQ(Form().windowTitle(), "Server is not listening");
}

TEST_F(NetServerFormTest, TheDirectoryStateShowsEntryLinesRegistrationAndCountdown) {
  Form().show();
  QTest::mouseClick(Form().Button1, Qt::LeftButton);
  ASSERT_TRUE(qdw::IsServerListening());
  // The caption word alone, taken before there are directory entries; the state is expected
  // straight after it.
  const QString word = Form().Label1->text();
  qdw::DirectoryRegistration& d = qdw::Server()->directory;
  d.entries.resize(2);
  // Counted from 0 here and from 1 on the label: current 1 of 2 entries shows as 2/2. Then come +
  // for registered or - for not, and countdown/period, giving "2/2+3/55".
  d.current = 1;
  d.entries[1].registered = 1;
  d.entries[1].countdown = 3;
  d.entries[1].period = 55;
  // The fields were set directly, so the notification that redraws the label has to be called by
  // hand.
  d.changed();
  EXPECT_EQ(Form().Label1->text(), word + "2/2+3/55");
  d.entries[1].registered = 0;
  d.changed();
  EXPECT_EQ(Form().Label1->text(), word + "2/2-3/55");
  QTest::mouseClick(Form().Button2, Qt::LeftButton);
  // Takes the made-up entries out again, so that TearDown destroys a server with an empty list and
  // no current entry.
  d.entries.clear();
  d.current = -1;
}

TEST_F(NetServerFormTest, CancelInTheSettingsKeepsTheLogButNotAChosenColour) {
  qdw::ServerSettings.log.fileName = "KEEP.LOG";
  // The file name was changed directly in the settings, so the log has to be reopened before the
  // next line can go to KEEP.LOG.
  qdw::ReopenServerLog();
  qdw::Server()->core.Log("before settings");
  qdw::ChooseColour = [](const QColor&, QWidget*) { return QColor(10, 20, 30); };
  OnModal([](QWidget* w) {
    auto* dlg = static_cast<qdw::TNetServerSettingsDlg*>(w);
    Grab(dlg, "server-settings-en");
    dlg->colourNames->setCurrentIndex(0);
    // The click asks ChooseColour, which answers at once with the fixed colour. It is stored in
    // the settings right then, which is why the reject below does not take it back.
    dlg->swatch->click();
    dlg->pingEdit->setText("100");
    dlg->reject();
  });
  QTest::mouseClick(Form().Button4, Qt::LeftButton);
  EXPECT_NE(dir.read("KEEP.LOG").find("before settings"), std::string::npos);
  EXPECT_EQ(qdw::ServerSettings.colours[0].colour, qdw::Rgb(10, 20, 30));
  // The interval is the text divided by 100000: "100" gives 0.001 further down, so 0.0005 stands
  // for "50" and shows that the typed "100" was dropped.
  EXPECT_DOUBLE_EQ(qdw::PingInterval, 0.0005);  // a cancelled dialog gives back the old text

  OnModal([](QWidget* w) {
    auto* dlg = static_cast<qdw::TNetServerSettingsDlg*>(w);
    dlg->pingEdit->setText("100");
    dlg->welcomeEdit->setPlainText("line one\nline two");
    dlg->accept();
  });
  QTest::mouseClick(Form().Button4, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(qdw::PingInterval, 0.001);
  // The edit control separates lines with '\n' while the settings keep '\r', the byte that also
  // ends each message the clients send.
  EXPECT_EQ(qdw::ServerSettings.welcomeText, "line one\rline two");
  EXPECT_NE(dir.read("KEEP.LOG").find("before settings"), std::string::npos);

  OnModal([](QWidget* w) {
    auto* dlg = static_cast<qdw::TNetServerSettingsDlg*>(w);
    // Not a number: accepting it must leave the interval at 0.001 rather than turn it into 0.
    dlg->pingEdit->setText("fast");
    dlg->accept();
  });
  QTest::mouseClick(Form().Button4, Qt::LeftButton);
  EXPECT_DOUBLE_EQ(qdw::PingInterval, 0.001);
}

TEST_F(NetServerFormTest, TheOutputWindowDropsItsOldestTenthPastTheLimit) {
  QTextEdit out;
  // The limit is tested before a line is added. The 1001st line finds 1000 in the window, which is
  // not past the limit, so all 1001 stay.
  for (int i = 0; i < 1001; ++i) qdw::ShowNetOutput(&out, "", "line " + std::to_string(i), 0xFFFFFF, 10);
  qdw::FlushNetOutput(&out);
  ASSERT_EQ(out.document()->blockCount(), 1001);
  qdw::ShowNetOutput(&out, "server", "last", 0x00FFFF, 10);
  qdw::FlushNetOutput(&out);
  EXPECT_EQ(out.document()->blockCount(), 901);
  EXPECT_EQ(out.document()->firstBlock().text(), "line 101");
  EXPECT_EQ(out.document()->lastBlock().text(), "<server> last");
  // Colour numbers hold red in the low byte, so 0x00FFFF is red 255, green 255 and blue 0.
  EXPECT_EQ(out.document()->lastBlock().begin().fragment().charFormat().foreground().color(), QColor(255, 255, 0));
}

// The program ends while the server listens with a user on it, through the global
// destructors (the display went away, or a plain exit): the server goes while the texts
// its window asks for still exist.
TEST_F(NetServerFormTest, AnExitWithTheServerRunningEndsCleanly) {
  // Makes the child process start the test program anew and run this test from SetUp, instead of
  // forking a process in which Qt is already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs the global destructors but neither TearDown nor the destructors of locals, so
  // the server is still listening when they start. A crash there changes the exit code.
  // std::_Exit(3) skips the destructors, so a user who never registered shows up as code 3.
  EXPECT_EXIT(
      {
        Form().show();
        QTest::mouseClick(Form().Button1, Qt::LeftButton);
        QTcpSocket ann;
        ann.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(qdw::Server()->host.Port()));
        ann.write("REGISTER_AS Ann\r");
        if (!testsupport::WaitFor([&] { return Form().ListBox1->count() == 1; })) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// Lines shown in batches of any size end as they would one by one: the same lines, in
// order, trimmed by the same rule, whether the cut falls in the old lines or the new.
TEST_F(NetServerFormTest, BatchesOfLinesEndAsLinesShownOneByOne) {
  // Each number is a count of lines shown before one flush. In 999, 3, 1200 the second batch ends
  // at 901 lines after one cut in the old ones; the third makes eleven cuts of 101, which take
  // those 901 and 210 of its own lines.
  const struct Case {
    const char* name;
    std::vector<int> batches;
  } cases[] = {
      {"one line at a time", {1, 1, 1}},      {"a flood in one batch", {3500}},
      {"the cut across old and new", {999, 3, 1200, 1, 140}}, {"an empty first line", {0, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTextEdit out;
    std::vector<std::string> model;
    int n = 0;
    for (int size : c.batches) {
      if (size == 0) {  // a line with nothing in it, into the empty window
        qdw::ShowNetOutput(&out, "", "", 0xFFFFFF, 10);
        qdwtest::ShowInModel(model, "");
      }
      for (int i = 0; i < size; ++i, ++n) {
        const std::string text = "line " + std::to_string(n);
        qdw::ShowNetOutput(&out, n % 3 ? "" : "ann", text, 0xFFFFFF, 10);
        qdwtest::ShowInModel(model, n % 3 ? text : "<ann> " + text);
      }
      qdw::FlushNetOutput(&out);
      ASSERT_EQ(qdwtest::WindowLines(&out), model);
    }
  }
}

// A client floods the server with messages: the window shows every one the limit keeps,
// laid out in a few batches, not line by line.
TEST_F(NetServerFormTest, AFloodOfMessagesIsLaidOutInBatches) {
  Form().show();
  QTest::mouseClick(Form().Button1, Qt::LeftButton);
  ASSERT_TRUE(qdw::IsServerListening());
  QTcpSocket ann;
  QObject::connect(&ann, &QTcpSocket::readyRead, [&] { ann.readAll(); });
  ann.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(qdw::Server()->host.Port()));
  ann.write("REGISTER_AS Ann\r");
  ASSERT_TRUE(testsupport::WaitFor([&] { return Form().ListBox1->count() == 1; }));
  // Brings in lines still waiting from the registration; otherwise they would reach the window
  // after the model was copied and the two would differ.
  qdw::FlushNetOutput(Form().RichEdit1);
  // The model starts from what is already shown, because those lines count towards the limit too.
  std::vector<std::string> model = qdwtest::WindowLines(Form().RichEdit1);
  int changes = 0;
  QObject::connect(Form().RichEdit1->document(), &QTextDocument::contentsChange, [&] { ++changes; });
  constexpr int kLines = 3000;
  QByteArray flood;
  for (int i = 0; i < kLines; ++i) {
    flood += "A_MESSAGE Ann:line " + QByteArray::number(i) + "\r";
    qdwtest::ShowInModel(model, "<Ann> line " + std::to_string(i));
  }
  ann.write(flood);
  // Messages keep their order, so once the last one is at the end, all those before it have been
  // through the window.
  ASSERT_TRUE(testsupport::WaitFor(
      [&] { return Form().RichEdit1->document()->lastBlock().text() == QStringLiteral("<Ann> line 2999"); }));
  EXPECT_EQ(qdwtest::WindowLines(Form().RichEdit1), model);
  // Laying out line by line would give at least one change per message, 3000 in all; the flood has
  // to stay under 150.
  EXPECT_LT(changes, kLines / 20);
  QTest::mouseClick(Form().Button2, Qt::LeftButton);
}

}  // namespace
