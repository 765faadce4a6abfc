/*
 * Runs UDP text messaging against real sockets on loopback. The fixture works through the
 * reference that Udp() returns, opens it on a free port for each test, and afterwards closes it
 * and takes its local address and hook away again. Partner sockets bind the same port number at
 * other 127.0.0.x addresses, so the address alone decides who gets a datagram. On the wire a
 * datagram is one length byte followed by the text. Arrival needs a running event loop, so a test
 * waits with WaitFor before it looks at what came. The last two tests build their own
 * UdpMessaging.
 */
#include "kv/communicator/KvUDP.h"

#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <memory>

#include "platform/Paths.h"
#include "platform/net/NetSockets.h"
#include "tests/support/QtWait.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

using testsupport::WaitFor;

// Binding to port 0 lets the system pick a free port. The probe closes when the function returns,
// which frees the number for the caller to bind.
quint16 FreeUdpPort() {
  QUdpSocket probe;
  probe.bind(QHostAddress::AnyIPv4, 0);
  return probe.localPort();
}

// A partner machine on its own loopback address, listening on the messaging port.
struct Partner {
  QUdpSocket socket;
  std::vector<std::string> got;
  Partner(const char* address, quint16 port) {
    EXPECT_TRUE(socket.bind(QHostAddress(QString(address)), port)) << address;
    // The handler keeps a pointer to this Partner, so the object has to stay where it was built;
    // its QUdpSocket member rules out copying.
    QObject::connect(&socket, &QUdpSocket::readyRead, &socket, [this] {
      // One readyRead can stand for several datagrams, and Qt does not signal again while one is
      // left unread, so the loop empties the socket.
      while (socket.hasPendingDatagrams()) {
        const QByteArray d = socket.receiveDatagram().data();
        // Built from pointer and size, so a zero byte inside a datagram is kept.
        got.emplace_back(d.constData(), static_cast<size_t>(d.size()));
      }
    });
  }
  void Send(const std::string& datagram, quint16 port) {
    socket.writeDatagram(datagram.data(), static_cast<qint64>(datagram.size()), QHostAddress::LocalHost, port);
  }
};

class UdpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    port = FreeUdpPort();
    // Partners listen on the same port at 127.0.0.2 and 127.0.0.3.
    udp.SetLocalAddress("127.0.0.1");
    udp.OpenUdp(std::to_string(port));
    ASSERT_TRUE(udp.IsOpen());
    // Flattens each received text to "address|port|text", where the address and port are the
    // sender's, so a test can compare whole vectors.
    udp.receiveHook = [this](const std::string& a, int32_t p, const std::string& t) {
      received.push_back(a + "|" + std::to_string(p) + "|" + t);
    };
  }
  void TearDown() override {
    udp.CloseUdp();
    udp.SetLocalAddress("");
    udp.receiveHook = nullptr;
  }
  UdpMessaging& udp = Udp();
  quint16 port = 0;
  std::vector<std::string> received;
};

TEST_F(UdpTest, SendGoesToTheNamedPartnerOrToAnAddressAndNeverToANameThatIsNoAddress) {
  Partner bob("127.0.0.2", port), other("127.0.0.3", port);
  // The table holds "bob" while the send below names "BOB", so the lookup has to ignore case.
  ASSERT_TRUE(udp.AddUdpPeer("bob", "127.0.0.2"));
  udp.UdpSendText("BOB:hi", true);
  udp.UdpSendText("127.0.0.3: there ", true);
  ASSERT_TRUE(WaitFor([&] { return bob.got.size() == 1 && other.got.size() == 1; }));
  // The first byte is the length: 2 for "hi". In the next line " there " has lost the spaces at
  // both ends, which leaves 5 characters.
  EXPECT_EQ(bob.got[0], std::string("\x02hi"));
  EXPECT_EQ(other.got[0], std::string("\x05there"));
  EXPECT_EQ(udp.datagramsSent, 2);
  // The length byte counts as sent: 1 + 2 for "hi" and 1 + 5 for "there".
  EXPECT_EQ(udp.bytesSent, 3 + 6);

  // An unknown nick would read as the broadcast address; it is refused and said so.
  udp.UdpSendText("carol:hi", true);
  EXPECT_EQ(udp.datagramsSent, 2);
  EXPECT_EQ(udp.Window().lines.back(), "bad address carol");
  // No text, no colon: nothing.
  udp.UdpSendText("bob:", true);
  udp.UdpSendText("bob", true);
  EXPECT_EQ(udp.datagramsSent, 2);
}

TEST_F(UdpTest, StarSendsToEveryPartnerButThisMachine) {
  Partner bob("127.0.0.2", port), ann("127.0.0.3", port);
  udp.AddUdpPeer("bob", "127.0.0.2");
  // A partner at this machine's own address. The star must pass it over, so three entries give two
  // datagrams.
  udp.AddUdpPeer("me", "127.0.0.1");
  udp.AddUdpPeer("ann", "127.0.0.3");
  EXPECT_TRUE(udp.IsOwnAddress("127.0.0.1"));
  udp.UdpSendText("*: 7 E 1", true);
  ASSERT_TRUE(WaitFor([&] { return bob.got.size() == 1 && ann.got.size() == 1; }));
  // The literal is split because a hex escape takes every hex digit that follows: "\x057" would be
  // a single escape. The space after the colon is trimmed, which leaves 5 characters.
  EXPECT_EQ(ann.got[0], std::string("\x05" "7 E 1"));
  EXPECT_EQ(udp.datagramsSent, 2);
  // Had we sent to ourselves, that datagram would arrive before this one.
  bob.Send("\x04last", port);
  ASSERT_TRUE(WaitFor([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"127.0.0.2|" + std::to_string(port) + "|last"});
}

TEST_F(UdpTest, AfterADatagramHasArrivedSendsStillGoToThePartnerNamed) {
  Partner bob("127.0.0.2", port), ann("127.0.0.3", port);
  udp.AddUdpPeer("bob", "127.0.0.2");
  ann.Send("\x05hello", port);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }));
  // The socket now remembers ann as its remote end. The next send must go to the address of the
  // nick it names, not to the remembered one.
  EXPECT_EQ(udp.Socket()->remoteAddress, "127.0.0.3");
  udp.UdpSendText("bob:for bob", true);
  ASSERT_TRUE(WaitFor([&] { return bob.got.size() == 1; }));
  // Waiting for this second datagram runs the event loop again, so one wrongly sent to ann would
  // have been read into her list before the check below.
  ann.Send("\x03" "end", port);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 2; }));
  EXPECT_TRUE(ann.got.empty());
}

// The text handed on has the smaller of the claimed length and the bytes that really follow the
// length byte. A claim of 255 with two bytes behind it gives "ab", a claim of 1 gives "a", and a
// claim of 0 gives an empty text.
TEST_F(UdpTest, ReceivedDatagramsReachTheHookBoundedByTheirOwnSize) {
  Partner ann("127.0.0.3", port), bob("127.0.0.2", port);
  udp.AddUdpPeer("bob", "127.0.0.2");
  udp.ShowUdpWindow();
  const std::string p = std::to_string(port);
  ann.Send(std::string("\xFF" "ab", 3), port);  // claims 255 characters
  ann.Send(std::string("\x01" "ab", 3), port);  // claims fewer than it holds
  ann.Send(std::string("\x05", 1), port);       // one byte: ignored, only counted
  // The explicit size of 2 keeps the leading zero byte, at which a plain literal would end.
  ann.Send(std::string("\x00" "x", 2), port);
  ann.Send("\x0b" "3 S 1;2;3;;", port);          // a state: not shown, still handed on
  bob.Send("\x02" "hi", port);
  // Six datagrams go out and five reach the hook, since the one of a single byte carries no text.
  ASSERT_TRUE(WaitFor([&] { return received.size() == 5; }));
  EXPECT_EQ(received, (std::vector<std::string>{"127.0.0.3|" + p + "|ab", "127.0.0.3|" + p + "|a",
                                                "127.0.0.3|" + p + "|", "127.0.0.3|" + p + "|3 S 1;2;3;;",
                                                "127.0.0.2|" + p + "|hi"}));
  // Whole datagrams are counted with their length bytes, the ignored one included: 24 bytes in
  // all.
  EXPECT_EQ(udp.bytesReceived, 3 + 3 + 1 + 2 + 12 + 3);
  // A sender in the partner table is shown by nick, an unknown one by address and ports. The "S"
  // text is missing here although the hook received it.
  EXPECT_EQ(udp.Window().lines, (std::vector<std::string>{"127.0.0.3/" + p + "/" + p + ":(ab)",
                                                          "127.0.0.3/" + p + "/" + p + ":(a)",
                                                          "127.0.0.3/" + p + "/" + p + ":()", "bob: hi"}));
}

TEST_F(UdpTest, OpenWithANewPortStartsAfreshAndOpenWithoutOneKeepsThePartners) {
  udp.AddUdpPeer("bob", "127.0.0.2");
  // Values other than the fresh ones, so that the checks after reopening can tell a reset from a
  // field left alone.
  udp.datagramsSent = 5;
  udp.firstReceiveTick = 10;
  udp.exchangeFlag = 1;
  // An empty port text reopens on the port already in use: the partners stay while the counters
  // start again.
  udp.OpenUdp("");
  EXPECT_EQ(udp.Port(), port);
  EXPECT_EQ(udp.Peers().size(), 1u);
  EXPECT_EQ(udp.datagramsSent, 0);
  EXPECT_EQ(udp.firstReceiveTick, 0);
  EXPECT_EQ(udp.exchangeFlag, 0);
  EXPECT_EQ(udp.exchangeCounter, 1);

  const quint16 other = FreeUdpPort();
  // The leading space is accepted. A different port also empties the partner table.
  udp.OpenUdp(" " + std::to_string(other));
  EXPECT_TRUE(udp.IsOpen());
  EXPECT_EQ(udp.Port(), other);
  EXPECT_TRUE(udp.Peers().empty());
  EXPECT_EQ(udp.Window().stateText, "Started on " + udp.Socket()->addressText + "/" + std::to_string(other));
  // A datagram to the new port proves that the socket really moved and that the hook outlived the
  // reopening.
  Partner ann("127.0.0.3", other);
  ann.Send("\x01x", other);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }));

  // Neither a word nor a port past 65535 moves it.
  udp.OpenUdp("abc");
  udp.OpenUdp("70000");
  EXPECT_EQ(udp.Port(), other);
}

// The port held by another program is said in words, and messaging starts on a free
// port instead, where answers reach it; the state line names the port it listens on.
TEST_F(UdpTest, APortAnotherProgramHoldsIsSaidInWordsAndAFreeOneTaken) {
  QUdpSocket holder;
  // DontShareAddress makes the hold exclusive, so a second bind to this port fails.
  ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QAbstractSocket::DontShareAddress));
  const std::string held = std::to_string(holder.localPort());
  udp.OpenUdp(held);
  ASSERT_EQ(udp.Window().lines.size(), 1u);
  const std::string said = udp.Window().lines[0];
  // Calling rfind with position 0 and comparing with 0 tests that the line begins with this text;
  // the port that follows differs from run to run.
  EXPECT_EQ(said.rfind("Port " + held + ": the port is in use by another program (error 8); started on port ", 0), 0u)
      << said;
  // The port taken instead is the last word of the line, so everything after the last space is its
  // number.
  const std::string listening = said.substr(said.rfind(' ') + 1);
  EXPECT_NE(listening, held);
  EXPECT_EQ(udp.Window().stateText, "Started on " + udp.Socket()->addressText + "/" + listening);
  EXPECT_EQ(udp.Port(), holder.localPort()) << "datagrams still go to the port asked for";
}

// An answer to the first sender goes where it sent from: to its port when the sender's
// address is named, or this machine's while the sender is on it; other partners get theirs
// on the messaging port.
TEST_F(UdpTest, AnAnswerToTheSenderGoesToThePortItSentFrom) {
  QUdpSocket sender;
  // Port 0 gives the sender a port other than the messaging one, so an answer sent to the
  // messaging port would not arrive here.
  ASSERT_TRUE(sender.bind(QHostAddress("127.0.0.1"), 0));
  Partner bob("127.0.0.2", port);
  udp.AddUdpPeer("sender", "127.0.0.1");
  udp.AddUdpPeer("bob", "127.0.0.2");
  sender.writeDatagram(QByteArray("\x02hi"), QHostAddress::LocalHost, port);
  ASSERT_TRUE(WaitFor([&] { return received.size() == 1; }));
  EXPECT_EQ(udp.Socket()->remotePort, sender.localPort());
  udp.UdpSendText("sender:back", true);
  udp.UdpSendText("*:all", true);
  std::vector<QByteArray> got;
  // This socket has no readyRead handler, so the wait condition itself collects what has arrived.
  ASSERT_TRUE(WaitFor([&] {
    while (sender.hasPendingDatagrams()) got.push_back(sender.receiveDatagram().data());
    return got.size() == 2 && bob.got.size() == 1;
  }));
  EXPECT_EQ(got, (std::vector<QByteArray>{"\x04" "back", "\x03" "all"}));
  EXPECT_EQ(bob.got[0], std::string("\x03" "all"));
}

TEST_F(UdpTest, PartnersAreFoundByNickInAnyCaseAndTheTableHoldsAHundred) {
  EXPECT_TRUE(udp.AddUdpPeer("bob", "10.0.0.1"));
  EXPECT_TRUE(udp.AddUdpPeer("BOB", "10.0.0.2"));  // the same partner moved
  EXPECT_EQ(udp.Peers().size(), 1u);
  EXPECT_EQ(udp.UdpAddressOfNick("Bob"), "10.0.0.2");
  EXPECT_EQ(udp.UdpNickOfAddress("10.0.0.2"), "BOB");
  EXPECT_EQ(udp.UdpNickOfAddress("10.0.0.1"), "");
  EXPECT_TRUE(udp.AddUdpPeer("a-very-long-nick-of-thirty", "10.0.0.3"));
  // The stored nick has 26 characters and the one asked for has 30, yet they match, so only a
  // limited front part is compared. Positions count from one: "bob" is 1 and this partner 2.
  EXPECT_EQ(udp.FindUdpPeerByNick("a-very-long-nick-of-thirty-two"), 2);
  // Adds 98 partners to the two already there, which fills the table to 100.
  for (int i = 3; i <= 100; ++i) EXPECT_TRUE(udp.AddUdpPeer("p" + std::to_string(i), "10.0.1.1"));
  EXPECT_FALSE(udp.AddUdpPeer("one-too-many", "10.0.2.1"));
  // A full table refuses a new nick but still takes a new address for one it holds.
  EXPECT_TRUE(udp.AddUdpPeer("p50", "10.0.2.2"));
  EXPECT_EQ(udp.Peers().size(), 100u);
}

TEST_F(UdpTest, TimeoutReadsADecimalNumberAndResetsTheReceiveSpan) {
  const struct {
    // A text that is no number, or one too large for 32 bits such as 99999999999, gives 0. Spaces
    // around the number are accepted.
    const char* text;
    int32_t timeout;
  } cases[] = {{"250", 250}, {" 1000 ", 1000}, {"x", 0}, {"", 0}, {"99999999999", 0}};
  for (const auto& c : cases) {
    // The span fields are set anew for each case, so every call has to clear them itself, even
    // when the text is refused.
    udp.firstReceiveTick = 1;
    udp.lastReceiveTick = 2;
    udp.bytesReceived = 3;
    udp.SetUdpTimeout(c.text);
    EXPECT_EQ(udp.timeout, c.timeout) << c.text;
    EXPECT_EQ(udp.firstReceiveTick + udp.lastReceiveTick + udp.bytesReceived, 0) << c.text;
  }
}

TEST(Udp, SendsWhileClosedAreIgnored) {
  UdpMessaging udp;
  udp.UdpSendText("127.0.0.1:hi", false);
  // A direct send reports the closed state by returning false, and neither path raises the
  // counter.
  EXPECT_FALSE(udp.UdpSendTo("hi", "127.0.0.1", 8208));
  EXPECT_EQ(udp.datagramsSent, 0);
}

TEST(Udp, WithoutTheNetworkModuleTheWindowSaysWhyAndNothingIsSent) {
  testsupport::TempDir empty;
  // Pointing the module search at an empty folder makes loading fail. The setting belongs to no
  // object, so the end of the test puts the program's own folder back.
  platform::net::SetNetModuleFolders({empty.path()});
  UdpMessaging udp;
  udp.OpenUdp(std::to_string(FreeUdpPort()));
  // Messaging counts as open even without the module; the failure shows in the window line and in
  // the refused send.
  EXPECT_TRUE(udp.IsOpen());
  ASSERT_EQ(udp.Window().lines.size(), 1u);
  EXPECT_EQ(udp.Window().lines[0].rfind("no network: the network module cannot be opened", 0), 0u);
  EXPECT_FALSE(udp.UdpSendTo("hi", "127.0.0.1", 8208));
  udp.CloseUdp();
  platform::net::SetNetModuleFolders({platform::ExecutableFolder()});
}

}  // namespace
}  // namespace kv::communicator
