/*
 * Drives the settings dialog through the chat window's own buttons, including the server finder
 * that opens on top of it. A modal dialog blocks the click that opens it, so each step is armed on
 * a timer beforehand and runs inside the dialog's event loop. A small local directory server
 * answers the finder. The results are read from the live settings and from the stored file.
 */
#include "kv/communicator/ui/CSetForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "kv/communicator/ui/ChatClientWindow.h"
#include "kv/communicator/ui/SSFindForm.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

// Looks every 10 ms for an active modal window of type D that also satisfies `ready`, then runs
// `act` once.
template <typename D>
void OnModalWhenReady(std::function<bool(D*)> ready, std::function<void(D*)> act) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, ready, act] {
    auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
    if (d && ready(d)) {
      // The timer stops before `act` runs, since `act` may open another modal dialog whose event
      // loop would fire it again.
      timer->stop();
      timer->deleteLater();
      act(d);
    }
  });
  timer->start(10);
}

TEST(TCSetForm, TheSettingsButtonEditsNickPortsAndAServerFoundInTheDirectory) {
  testsupport::TempDir folder(true);
  QTcpServer directory;
  directory.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&directory, &QTcpServer::newConnection, &directory, [&] {
    QTcpSocket* s = directory.nextPendingConnection();
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
      s->readAll();
      // A "B" answer lists servers as name:address:port, so "spare" is the second entry.
      s->write("B,main:10.1.2.3:8205,spare:10.9.9.9:8205");
      s->disconnectFromHost();
    });
  });
  ClientSettings s;
  SetDefaultClientSettings(s, [] { return 1; });
  ChatClientWindow w(s);
  const int32_t chatPort = w.Settings().chatPort;

  OnModalWhenReady<TCSetForm>([](TCSetForm*) { return true; }, [&](TCSetForm* f) {
    f->findChild<QLineEdit*>("NickEdit")->setText("carol");
    f->findChild<QLineEdit*>("PortEdit")->setText("abc");  // not a number: the port stays
    f->findChild<QLineEdit*>("FilePortEdit")->setText("9100");
    f->findChild<QLineEdit*>("SignalEdit")->setText("127.0.0.1:" + QString::number(directory.serverPort()));
    // Armed before FindAllBtn is clicked, because that click returns only when the finder has
    // closed. The OK button becoming enabled is the sign that the finder can be accepted.
    OnModalWhenReady<TSSForm>([](TSSForm* finder) { return finder->findChild<QPushButton*>("OkBtn")->isEnabled(); },
                     [](TSSForm* finder) {
                       // Rows count from 0, so row 1 is "spare" at 10.9.9.9.
                       finder->findChild<QListWidget*>("ListBox1")->setCurrentRow(1);
                       QTest::mouseClick(finder->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
                     });
    QTest::mouseClick(f->findChild<QPushButton*>("FindAllBtn"), Qt::LeftButton);
    EXPECT_EQ(f->findChild<QLineEdit*>("AddressEdit")->text(), "10.9.9.9");
    QTest::mouseClick(f->findChild<QPushButton*>("OkBtn"), Qt::LeftButton);
  });
  // Returns after the dialog has closed, so the settings can be checked at once.
  QTest::mouseClick(w.findChild<QPushButton*>("SetBtn"), Qt::LeftButton);
  EXPECT_EQ(w.Settings().nick, "carol");
  EXPECT_EQ(w.Settings().chatPort, chatPort);
  EXPECT_EQ(w.Settings().filePort, 9100);
  EXPECT_EQ(w.Settings().serverAddress, "10.9.9.9");
  ClientSettings saved;
  // Reads the stored settings into a fresh object, to show that OK also saved them.
  ASSERT_TRUE(LoadClientSettings(saved));
  EXPECT_EQ(saved.nick, "carol");

  // Cancel changes nothing.
  OnModalWhenReady<TCSetForm>([](TCSetForm*) { return true; }, [](TCSetForm* f) {
    f->findChild<QLineEdit*>("NickEdit")->setText("dave");
    QTest::mouseClick(f->findChild<QPushButton*>("CancelBtn"), Qt::LeftButton);
  });
  QTest::mouseClick(w.findChild<QPushButton*>("SetBtn"), Qt::LeftButton);
  EXPECT_EQ(w.Settings().nick, "carol");
}

}  // namespace
}  // namespace kv::communicator
