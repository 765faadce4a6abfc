// The scene objects' state exchange between two running copies on loopback: this copy's
// socket at 127.0.0.1 and a partner's at 127.0.0.2 on the same port.
#include <gtest/gtest.h>

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <functional>
#include <string>
#include <vector>

#include "kv/communicator/KvUDP.h"
#include "kv/foundation/EventQueues.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/ObjectState.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/commands/GlobalCommands.h"
#include "kv/mainwindow/events/UdpExchange.h"
#include "kv/mainwindow/objects/SceneObjects.h"
#include "tests/kv/language/LanguageFixture.h"
#include "tests/support/QtWait.h"

namespace kvtest {
namespace {

using namespace kv;

// Gives each test an object set holding two freshly initialised objects on top of what
// LanguageTest prepares. Teardown frees the set before the language state beneath it.
class StateExchange : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    InitChartScope();
    CreateObjectSet();
    for (int i = 0; i < 2; ++i) {
      auto o = std::make_unique<TKvObject>();
      InitKvObject(*o);
      // Inserting at Count + 1 appends, so the two objects get the numbers 1 and 2 by which O()
      // fetches them.
      InsertKvObject(*ObjectSet, ObjectSet->Count + 1, std::move(o));
    }
  }
  void TearDown() override {
    FreeObjectSet();
    LanguageTest::TearDown();
  }
  TKvObject& O(int32_t n) { return *ObjectSet->At(n); }
};

// Waits on the event loop for what a socket brings, with a deadline.
using testsupport::WaitFor;

TEST_F(StateExchange, TwoCopiesExchangeStatesOnceTheyAgreedToOverLoopback) {
  communicator::UdpMessaging& udp = communicator::Udp();
  QUdpSocket probe;
  // Binding to port 0 lets the system choose a free port. The probe is closed before the two sides
  // bind that port, which they can share because their loopback addresses differ.
  probe.bind(QHostAddress::AnyIPv4, 0);
  const quint16 port = probe.localPort();
  probe.close();
  udp.SetLocalAddress("127.0.0.1");
  udp.OpenUdp(std::to_string(port));
  ASSERT_TRUE(udp.IsOpen());
  udp.AddUdpPeer("bob", "127.0.0.2");
  udp.SetUdpFirstReceivePrograms("", "");
  udp.receiveHook = ReceiveObjectDatagram;
  ApplyObjectStateHook = [](int32_t n, const std::string& state) { ApplyObjectState(n, state, 0); };
  CreateEventQueues();
  QUdpSocket bob;
  ASSERT_TRUE(bob.bind(QHostAddress("127.0.0.2"), port));
  std::vector<std::string> got;
  QObject::connect(&bob, &QUdpSocket::readyRead, &bob, [&] {
    while (bob.hasPendingDatagrams()) {
      const QByteArray d = bob.receiveDatagram().data();
      // The first byte is dropped because a datagram starts with a length byte, as the one built
      // further down does, and the checks compare the text only.
      if (!d.isEmpty()) got.emplace_back(d.constData() + 1, size_t(d.size() - 1));
    }
  });
  // A fixed draw keeps chance out of what OfferObjectState does, so each call below can be
  // expected to send.
  SceneRandomHook = [](int32_t) { return 0; };
  TKvObject& a = O(1);
  a.UdpState = 1;
  a.Ident = "A1";
  a.RealPos = {100, -20.26};
  // With the flag at 0 the call sends only the offer "0 E 1". With it at 1 the same call sends the
  // state itself.
  udp.exchangeFlag = 0;
  OfferObjectState(a);
  ASSERT_TRUE(WaitFor([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0], "0 E 1") << "an offer to exchange first";
  udp.exchangeFlag = 1;
  OfferObjectState(a);
  ASSERT_TRUE(WaitFor([&] { return got.size() == 2; }));
  // rfind with position 0 matches only at the start, so the rest of the state is left unchecked.
  // The y of -20.26 travels with one decimal, as -20.3.
  EXPECT_EQ(got[1].rfind("1 S A1;;100.0/-20.3;", 0), 0u) << got[1];

  // Bob's state of our object 2 comes back and is applied between frames.
  O(2).Ident = "B2";
  const std::string state = "7 S B2;;50.0/60.0;0.0/0.0;50.0/60.0;-1;3.0;0.0;1.0;0.0;0.0;0.0;0.0;0;0;0;0;0;";
  const std::string datagram = std::string(1, char(state.size())) + state;
  bob.writeDatagram(datagram.data(), qint64(datagram.size()), QHostAddress("127.0.0.1"), port);
  // Arrival alone does not change the object: the datagram becomes a queued global command, and
  // the new position shows only once the loop below has run the queue empty.
  ASSERT_TRUE(WaitFor([&] { return !GlobalCommandQueue->empty; }));
  while (!GlobalCommandQueue->empty) RunNextGlobalCommand();
  EXPECT_EQ(O(2).RealPos.x, 50);
  EXPECT_EQ(O(2).RealPos.y, 60);
  // While UDP messaging is closed, nothing is sent and no draw is made.
  udp.CloseUdp();
  int32_t draws = 0;
  SceneRandomHook = [&](int32_t) { return ++draws, 0; };
  OfferObjectState(a);
  EXPECT_EQ(draws, 0);
  // The hooks outlive this test, and the one for random draws refers to the local `draws`, so they
  // are cleared before the function returns.
  udp.SetLocalAddress("");
  udp.receiveHook = nullptr;
  ApplyObjectStateHook = nullptr;
  SceneRandomHook = nullptr;
  ClearPendingDatagrams();
  FreeEventQueues();
}

}  // namespace
}  // namespace kvtest
