/*
 * Runs the server finder against a small TCP server on loopback that answers questions from a
 * table. AskSignalServer does not return until its dialog is answered, so each test first queues
 * its action with OnFinder. A timer then looks for the open dialog, waits for the state the test
 * needs and clicks a button in it. The result is judged from the return value, the chosen string
 * and, in the first test, the questions the server recorded.
 */
#include "kv/communicator/ui/SSFindForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <map>

namespace kv::communicator {
namespace {

// A directory of chat servers on loopback: one answer per question, then it closes.
struct DirectoryServer {
  QTcpServer server;
  std::map<std::string, std::string> answers;
  std::vector<std::string> asked;
  DirectoryServer() {
    // Port 0 lets the system pick a free port; Text() reports the one it gave.
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
      QTcpSocket* s = server.nextPendingConnection();
      QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
        const QByteArray q = s->readAll();
        asked.emplace_back(q.constData(), static_cast<size_t>(q.size()));
        // A question that is not in the table gets an empty answer, as operator[] adds an empty
        // string for it; the connection then closes with no data sent.
        const std::string a = answers[asked.back()];
        s->write(a.data(), static_cast<qint64>(a.size()));
        s->disconnectFromHost();
      });
    });
  }
  std::string Text() const { return "127.0.0.1:" + std::to_string(server.serverPort()); }
};

// Acts on the finder once `ready` holds for it.
void OnFinder(std::function<bool(TSSForm*)> ready, std::function<void(TSSForm*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
    auto* f = qobject_cast<TSSForm*>(QApplication::activeModalWidget());
    if (f && ready(f)) {
      // Stopped before `act`, so that a nested event loop started by `act` cannot run it a second
      // time.
      timer->stop();
      timer->deleteLater();
      act(f);
    }
  });
  timer->start(10);
}

TEST(SSFindForm, AllServersAreListedAndTheChosenLineIsTaken) {
  DirectoryServer directory;
  // The answer holds an empty item between its two servers. The label counts 2 and row 1 gives
  // "y:q", so the empty item takes no row.
  directory.answers["B,"] = "B,x:p,,y:q";
  std::string label;
  OnFinder([](TSSForm* f) { return f->findChild<QPushButton*>("OkBtn")->isEnabled(); },
           [&](TSSForm* f) {
             label = f->findChild<QLabel*>("Label1")->text().toStdString();
             f->findChild<QListWidget*>("ListBox1")->setCurrentRow(1);
             QTest::mouseClick(f->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
           });
  std::string chosen = "before";
  EXPECT_TRUE(AskSignalServer("", directory.Text(), chosen));
  EXPECT_EQ(chosen, "y:q");
  EXPECT_EQ(label, "Намерени сървъри 2");
  EXPECT_EQ(directory.asked, std::vector<std::string>{"B,"});
}

TEST(SSFindForm, ANamedServerThatIsNotKnownLeavesNothingToTake) {
  DirectoryServer directory;
  directory.answers["A, main"] = "A,";
  bool enabled = true;
  OnFinder([&](TSSForm* f) { return f->Finished(); },
           [&](TSSForm* f) {
             enabled = f->findChild<QPushButton*>("OkBtn")->isEnabled();
             QTest::mouseClick(f->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
           });
  // Filled beforehand to show that a cancelled search leaves the caller's string untouched.
  std::string chosen = "before";
  EXPECT_FALSE(AskSignalServer("main", directory.Text(), chosen));
  EXPECT_FALSE(enabled);
  EXPECT_EQ(chosen, "before");
}

}  // namespace
}  // namespace kv::communicator
