// Requests of network peers reach the main window one per idle pass: the window keeps
// handling its own events while a full queue drains.
#include "qdw/tablewindow/ui/MainWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/network/server/ServerState.h"
#include "qdw/tablewindow/RemoteRequests.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"
#include "qdw/tablewindow/ui/RunTimeDialogs.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"
#include "tests/support/QtWait.h"

using namespace qdw;

namespace {

class OutsideRequestsTest : public qdwtest::TableWindowTest {
 protected:
  void TearDown() override {
    CloseMessageForm();
    DestroyNetClient();
    InstanceLinkMode = 0;
    form.reset();
    RemoteNotices() = {};
    TableWindowTest::TearDown();
  }
  void Open(const std::string& table) {
    form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw"), table});
    form->endProcess = [](int) {};
    form->show();
    ASSERT_TRUE(form->Started());
  }
  std::unique_ptr<TForm4> form;
};

std::vector<std::string> gNotices;  // word and file of each table notice sent

TEST_F(OutsideRequestsTest, TableChangesAreAnnouncedOnlyWhileALinkIsOn) {
  WriteTable("T", {3, 3}, {"a  b"});
  Open("T");
  gNotices.clear();
  Hooks().SendTableNotice = [](int32_t word, const std::string& file) {
    gNotices.push_back(std::to_string(word) + " " + file.substr(file.size() - 5));
  };
  QLineEdit* edit = form->Grid()->EditBox();
  QTest::keyClicks(edit, "x");
  QTest::keyClick(edit, Qt::Key_Right);
  EXPECT_TRUE(gNotices.empty());  // no link: nobody to tell

  InstanceLinkMode = 2;
  QTest::keyClicks(edit, "y");
  QTest::keyClick(edit, Qt::Key_Return);  // stored, and a row appended from the last cell
  form->FindMenuItemByTag(201)->trigger();  // add row
  const std::vector<std::string> want = {"27 T.BSF", "28 T.BSF", "27 T.BSF"};
  EXPECT_EQ(gNotices, want);
  EXPECT_EQ(form->Grid()->Table()->rowCount, 3);
}

TEST_F(OutsideRequestsTest, QueuedRequestsWaitForARunningTransfer) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  EXPECT_FALSE(RemoteNotices().canRunQueued());  // no client
  CreateNetClient();
  Client()->ClientConnected = true;
  EXPECT_TRUE(RemoteNotices().canRunQueued());
  Client()->transfer.TransferState = 7;
  EXPECT_FALSE(RemoteNotices().canRunQueued());
  Client()->transfer.TransferState = 0;
  Client()->ClientConnected = false;
}

TEST_F(OutsideRequestsTest, BlockFaceBlocksGridAndViewerAndShowsWhoAndWhy) {
  WriteTable("T", {3}, {"a"});
  WriteTable("N", {6}, {"apple", "pear"});
  Open("T");
  std::string record(kRecordBufferSize, '\0');
  int32_t kind = 0;
  std::string text;
  bool picked = false;
  bool checked = false;
  QTimer poll;  // acts once the viewer is up
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* d = qobject_cast<TRunNomencDlg*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    poll.stop();
    RemoteNotices().blockFace(".", "bob");
    EXPECT_FALSE(form->Grid()->IsTableShown());
    EXPECT_FALSE(d->IsOpen());
    EXPECT_FALSE(d->OKBtn->isEnabled());
    ASSERT_TRUE(IsMessageFormShown());
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "TMsgForm") shown = w;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), "bob");
    EXPECT_EQ(shown->findChild<QLabel*>("Label1")->text().toStdString(), ReadMessageText(156));

    RemoteNotices().unblockFace(".");
    EXPECT_FALSE(IsMessageFormShown());
    EXPECT_TRUE(form->Grid()->IsTableShown());
    EXPECT_TRUE(d->IsOpen());
    EXPECT_TRUE(d->OKBtn->isEnabled());
    checked = true;
    QTest::keyClick(d->Editb, Qt::Key_Escape);
  });
  poll.start(0);
  RunNomenclature("N.BSF", "", record.data(), kind, text, picked);
  EXPECT_TRUE(checked);
}

TEST_F(OutsideRequestsTest, TheGridStaysResponsiveWhileAHundredRequestsRun) {
  form = std::make_unique<TForm4>(std::vector<std::string>{dir.file("qdw")});
  form->endProcess = [](int) {};
  form->show();
  ASSERT_TRUE(form->Started());
  RemoteNotices().canRunQueued = [] { return true; };  // as when connected
  for (int i = 0; i < 100; ++i) Hooks().NetRequestHook(2, "FARREQUEST N" + std::to_string(i) + "=" + std::to_string(i), "ann");
  EXPECT_EQ(QueuedRemoteRequests(), 100);
  // A real event loop: the idle run comes when the loop is about to wait.
  int ticks = 0, seenWhileQueued = 0;
  QEventLoop loop;
  QTimer tick, deadline;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    ++ticks;
    if (QueuedRemoteRequests() > 0) ++seenWhileQueued;
    if (QueuedRemoteRequests() == 0) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  tick.start(1);
  deadline.start(60000);
  loop.exec();
  EXPECT_EQ(QueuedRemoteRequests(), 0);
  EXPECT_GE(seenWhileQueued, 10);  // the window's own events ran between the requests
}

// Two programs talking: ana's, in a qdw of its own, runs commands in bob's QdW (this one),
// whose reaction program answers every message as well. Each command gets its own answer,
// never the reaction's.
TEST_F(OutsideRequestsTest, FarCommandsGetTheirOwnAnswersBesideAReactionProgram) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  dir.write("REACT.PRG", "SRESULT$=99\r\n");
  struct Restore {
    int32_t port = ServerSettings.port;
    ~Restore() {
      NetReactionText.clear();
      NetReactionNumber = 0;
      DestroyServer();
      ServerSettings.port = port;
    }
  } restore;
  ServerSettings.port = 0;  // a free port, which ana is told
  bool ok = false;
  form->ExecuteTableCommand("NET SERVER(0, 0, 0, 0, 1)", ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Server());
  const std::string port = std::to_string(Server()->host.Port());
  const std::vector<std::string> bob = {"NET ADMIN * rate 3", "NET CONNECTTO(0, '', '127.0.0.1', " + port + ", 'bob')",
                                        "NET WAITFOR('REGISTER_AS')", "NET REACTION('REACT.PRG', 0)"};
  for (const std::string& line : bob) {
    form->ExecuteTableCommand(line, ok);
    ASSERT_TRUE(ok) << line;
  }
  dir.write("ANA.PRG", "NET CONNECTTO(0, '', '127.0.0.1', " + port +
                           ", 'ana')\r\nNET WAITFOR('REGISTER_AS')\r\n"
                           "CREATE ANSWER(4) Answers\r\nOPEN ANSWER\r\nADDROWS 2\r\n"
                           "NET FARCOMMAND bob SRESULT$=1\r\nPUT ANSWER(1, 1) = SRESULT$\r\n"
                           "NET FARCOMMAND bob SRESULT$=2\r\nPUT ANSWER(2, 1) = SRESULT$\r\n"
                           "NET FARCOMMAND bob SRESULT$=3\r\nPUT ANSWER(3, 1) = SRESULT$\r\n");
  std::filesystem::copy_file(testsupport::BinDir() + "/qdw", dir.file("qdw"));
  QProcess ana;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SUITE_LINK_SCOPE", QString::fromStdString("ana" + std::to_string(QCoreApplication::applicationPid())));
  ana.setProcessEnvironment(env);
  ana.setWorkingDirectory(QString::fromStdString(dir.path()));
  ana.start(QString::fromStdString(dir.file("qdw")), {"/PROG", "ANA.PRG"});
  ASSERT_TRUE(ana.waitForStarted(testsupport::kWaitMs));
  // This QdW answers from a real event loop meanwhile: its idle runs come when the loop
  // is about to wait.
  QEventLoop loop;
  QTimer deadline;
  QObject::connect(&ana, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(120000);
  if (ana.state() != QProcess::NotRunning) loop.exec();
  const bool ended = ana.state() == QProcess::NotRunning;
  if (!ended) {
    ana.kill();
    ana.waitForFinished();
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(ana.exitCode(), 0) << ana.readAllStandardError().toStdString();
  const std::string rows = dir.read("ANSWER.BSF");
  ASSERT_GE(rows.size(), 12u);
  EXPECT_EQ(rows.substr(rows.size() - 12), "1   2   3   ");
}

// A far command to someone the server does not list fails at once ("invalid user"), and
// one whose peer leaves before answering ends when it leaves, saying so: ana's program, in
// a qdw of its own, talks to bob, this QdW, through the server bob started.
TEST_F(OutsideRequestsTest, AFarCommandToNobodyOrToAPeerThatLeavesEndsAtOnceAndSaysWhy) {
  WriteTable("T", {3}, {"a"});
  Open("T");
  dir.write("LEAVE.PRG", "NET DISCONNECT\r\n");
  struct Restore {
    int32_t port = ServerSettings.port;
    ~Restore() {
      DestroyServer();
      ServerSettings.port = port;
    }
  } restore;
  ServerSettings.port = 0;
  bool ok = false;
  form->ExecuteTableCommand("NET SERVER(0, 0, 0, 0, 1)", ok);
  ASSERT_TRUE(ok);
  const std::string port = std::to_string(Server()->host.Port());
  const std::vector<std::string> bob = {"NET ADMIN * rate 3", "NET CONNECTTO(0, '', '127.0.0.1', " + port + ", 'bob')",
                                        "NET WAITFOR('REGISTER_AS')"};
  for (const std::string& line : bob) {
    form->ExecuteTableCommand(line, ok);
    ASSERT_TRUE(ok) << line;
  }
  std::filesystem::copy_file(testsupport::BinDir() + "/qdw", dir.file("qdw"));
  const auto ana = [&](const std::string& command, std::string& err) {
    dir.write("ANA.PRG", "NET CONNECTTO(0, '', '127.0.0.1', " + port + ", 'ana')\r\nNET WAITFOR('REGISTER_AS')\r\n" +
                             command + "\r\n");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SUITE_LINK_SCOPE", QString::fromStdString("ana" + std::to_string(QCoreApplication::applicationPid())));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QString::fromStdString(dir.path()));
    p.start(QString::fromStdString(dir.file("qdw")), {"/PROG", "ANA.PRG"});
    EXPECT_TRUE(p.waitForStarted(testsupport::kWaitMs));
    // This QdW answers from a real event loop meanwhile. Far less than the three minutes
    // of the command's time limit is allowed.
    QEventLoop loop;
    QTimer deadline;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(60000);
    if (p.state() != QProcess::NotRunning) loop.exec();
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished();
      err = "still waiting after a minute";
      return -1;
    }
    err = p.readAllStandardError().toStdString();
    return p.exitCode();
  };
  std::string err;
  EXPECT_EQ(ana("NET FARCOMMAND nobody SRESULT$=6*7", err), 1) << err;
  EXPECT_NE(err.find("invalid user nobody/ANA.PRG(#3)"), std::string::npos) << err;
  EXPECT_EQ(ana("NET FARCOMMAND bob LEAVE.PRG", err), 1) << err;
  EXPECT_NE(err.find("bob " + ReadMessageText(251) + "/ANA.PRG(#3)"), std::string::npos) << err;
  EXPECT_FALSE(Client()->ClientConnected);  // bob ran LEAVE.PRG
}

}  // namespace
