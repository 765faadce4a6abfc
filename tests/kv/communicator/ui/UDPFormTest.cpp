#include "kv/communicator/ui/UDPForm.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QTextBlock>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUdpSocket>

#include "tests/support/FindChild.h"
#include "tests/support/QtWait.h"

namespace kv::communicator {
namespace {

using testsupport::WaitFor;

using testsupport::Child;

TEST(UDPForm, ShowSendByHandSeeTheTrafficAndExit) {
  UdpMessaging& udp = Udp();
  InstallUdpWindow(udp);
  QUdpSocket probe;
  probe.bind(QHostAddress::AnyIPv4, 0);
  const quint16 port = probe.localPort();
  probe.close();
  QUdpSocket bob;
  ASSERT_TRUE(bob.bind(QHostAddress("127.0.0.2"), port));
  udp.SetLocalAddress("127.0.0.1");
  udp.OpenUdp(std::to_string(port));
  udp.AddUdpPeer("bob", "127.0.0.2");
  ASSERT_NE(UdpWindow(), nullptr);
  EXPECT_FALSE(UdpWindow()->isVisible());

  udp.ShowUdpWindow();
  TUDPForm& w = *UdpWindow();
  ASSERT_TRUE(w.isVisible());
  EXPECT_EQ(w.windowTitle(), "NET");
  EXPECT_EQ(Child<QLineEdit>(w, "AddressEdit")->text(), "*");
  EXPECT_EQ(Child<QLineEdit>(w, "PortEdit")->text(), QString::number(port));
  EXPECT_TRUE(Child<QLabel>(w, "StateLabel")->text().startsWith("Started on "));

  QTest::keyClicks(Child<QLineEdit>(w, "InputEdit"), "hello bob");
  QTest::mouseClick(Child<QPushButton>(w, "SendBtn"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return bob.hasPendingDatagrams(); }));
  // The first byte is the length of the text: "hello bob" has 9 characters, so 0x09 leads. The
  // replies below are built the same way, as with 0x03 before "hey".
  EXPECT_EQ(bob.receiveDatagram().data(), QByteArray("\x09hello bob"));
  EXPECT_TRUE(Child<QLineEdit>(w, "InputEdit")->text().isEmpty());

  bob.writeDatagram(QByteArray("\x03hey"), QHostAddress::LocalHost, port);
  auto* box = Child<QTextEdit>(w, "Memo1");
  ASSERT_TRUE(WaitFor([&] { return box->toPlainText().contains("bob: hey"); }));
  EXPECT_EQ(box->toPlainText(), "me:hello bob\nbob: hey");

  // An empty input line sends nothing.
  QTest::mouseClick(Child<QPushButton>(w, "SendBtn"), Qt::LeftButton);
  // Still the one datagram from "hello bob".
  EXPECT_EQ(udp.datagramsSent, 1);

  // A flood of datagrams: every line the box keeps is there, laid out in a few batches.
  int changes = 0;
  // Counts the edits made to the document, not the lines: several lines put in by one edit raise
  // it once.
  QObject::connect(box->document(), &QTextDocument::contentsChange, [&] { ++changes; });
  constexpr int kLines = 2400;
  for (int i = 0; i < kLines; i += 200) {  // what the socket's buffer surely holds
    for (int k = i; k < i + 200; ++k) {
      const QByteArray text = QByteArray::number(k);
      bob.writeDatagram(char(text.size()) + text, QHostAddress::LocalHost, port);
    }
    const std::string last = "bob: " + std::to_string(i + 199);
    // Waiting for the last line of each 200 before sending more keeps the socket's buffer from
    // overflowing, which would lose datagrams.
    ASSERT_TRUE(WaitFor([&] { return box->document()->lastBlock().text().toStdString() == last; }));
  }
  std::vector<std::string> shown;
  for (QTextBlock b = box->document()->firstBlock(); b.isValid(); b = b.next()) shown.push_back(b.text().toStdString());
  EXPECT_EQ(shown, udp.Window().lines);
  // 2400 / 20 = 120 edits at most, where one edit per line would make 2400.
  EXPECT_LT(changes, kLines / 20);

  QTest::mouseClick(Child<QPushButton>(w, "ExitBtn"), Qt::LeftButton);
  EXPECT_FALSE(w.isVisible());
  // The exit button just hides the window; UdpWindow() turns null later, with CloseUdp.
  EXPECT_FALSE(udp.Window().visible);
  udp.CloseUdp();
  EXPECT_EQ(UdpWindow(), nullptr);
  udp.SetLocalAddress("");
}

}  // namespace
}  // namespace kv::communicator
