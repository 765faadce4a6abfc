// Two clients' transfer control joined by a line pipe (as the server relays them) and a
// real file connection on loopback: offers, answers, cancellations and the states.
#include "qdw/network/transfer/TransferControl.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "qdw/foundation/language/WordTables.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "tests/qdw/network/NetworkFixture.h"
#include "tests/support/FileBytes.h"

namespace {

using testsupport::ReadFile;

class TransferControlTest : public qdwtest::NetworkTest {
 protected:
  qdw::TransferControl ann, bob;
  std::vector<std::string> lines;  // everything both sent, in order
  std::optional<qdw::TransferResult> annDone, bobDone;
  QObject relay;  // relayed lines still queued when a test ends die with it

  void SetUp() override {
    NetworkTest::SetUp();
    Wire(ann, bob, "ann");
    Wire(bob, ann, "bob");
    ann.finished = [this](const qdw::TransferResult& r) { annDone = r; };
    bob.finished = [this](const qdw::TransferResult& r) { bobDone = r; };
    bob.receiveFolder = dir.path() + "/in";
    std::filesystem::create_directories(bob.receiveFolder);
  }
  // Lines of `from` reach `to` as the server relays them: word, sender, the body after
  // "sender:target:".
  void Wire(qdw::TransferControl& from, qdw::TransferControl& to, const std::string& nick) {
    from.ownNick = [nick] { return nick; };
    from.ownAddress = [] { return std::string("127.0.0.1"); };
    from.queueLine = [this, &to, nick](const std::string& line) {
      lines.push_back(line);
      const size_t sp = line.find(' ');
      const std::string rest = line.substr(sp + 1);
      const size_t c1 = rest.find(':'), c2 = rest.find(':', c1 + 1);
      const int word = qdw::LookupNetWord(line.substr(0, sp));
      const std::string body = rest.substr(c2 + 1);
      QTimer::singleShot(0, &relay, [&to, word, nick, body] { to.Received(word, nick, body); });
    };
  }
  void WaitDone() {
    QEventLoop loop;
    QTimer poll, deadline;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (annDone && bobDone) loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    deadline.start(30000);
    loop.exec();
  }
};

TEST_F(TransferControlTest, ANormalOfferAcceptedArrivesUnderANewNameAndEndsIdle) {
  const std::string src = dir.write("out/report.txt", std::string(40000, 'r'));
  dir.write("in/report.txt", "older");
  bob.offerArrived = [this] { QTimer::singleShot(0, [this] { bob.Accept(); }); };
  ASSERT_TRUE(ann.OfferFile("bob", "127.0.0.1", src, qdw::kNormalSend));
  EXPECT_EQ(ann.TransferState, 1);
  EXPECT_FALSE(ann.OfferFile("bob", "127.0.0.1", src, qdw::kNormalSend));  // one at a time
  WaitDone();
  ASSERT_TRUE(annDone && bobDone);
  EXPECT_TRUE(annDone->ok) << annDone->error;
  EXPECT_TRUE(bobDone->ok) << bobDone->error;
  EXPECT_EQ(ReadFile(dir.file("in/report1.txt")), std::string(40000, 'r'));
  EXPECT_EQ(ReadFile(dir.file("in/report.txt")), "older");
  EXPECT_EQ(ann.TransferState, 0);
  EXPECT_EQ(bob.TransferState, 0);
  EXPECT_EQ(lines.front().rfind("FILE ann:bob:report.txt*40000 127.0.0.1 ", 0), 0u) << lines.front();
  EXPECT_EQ(lines.back(), "USERTOUSER bob:ann:FILE_REPORT report.txt ok");
}

TEST_F(TransferControlTest, AutomaticAndFastOffersAcceptAtOnceWhenAdmitted) {
  for (int32_t mode : {qdw::kAutoSend, qdw::kFastSend}) {
    annDone.reset();
    bobDone.reset();
    const std::string src = dir.write("out/a.bin", std::string(70000, char('a' + mode)));
    bob.admitAuto = [](const std::string&, std::string&) { return true; };
    ASSERT_TRUE(ann.OfferFile("bob", "127.0.0.1", src, mode));
    WaitDone();
    ASSERT_TRUE(bobDone && bobDone->ok) << mode;
    EXPECT_TRUE(annDone && annDone->ok) << mode;
  }
  EXPECT_EQ(ReadFile(dir.file("in/a.bin")).size(), 70000u);
  EXPECT_EQ(ReadFile(dir.file("in/a1.bin")).size(), 70000u);  // never replaced
}

TEST_F(TransferControlTest, RefusedBusyAndCancelledOffersLeaveBothIdle) {
  const std::string src = dir.write("out/x.txt", "x");
  bob.admitAuto = [](const std::string&, std::string& why) {
    why = "disabled auto receive";
    return false;
  };
  ASSERT_TRUE(ann.OfferFile("bob", "127.0.0.1", src, qdw::kAutoSend));
  // Wait for the sender to hear the refusal, not for a fixed time: a loaded machine is slow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return annDone.has_value(); }, 30000));
  EXPECT_EQ(bob.TransferState, 0);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "USERTOUSER bob:ann:disabled auto receive");
  // The sender hears the refusal as a cancel that says why, and is free again.
  EXPECT_EQ(lines.back(), "CANCELFILE_R bob:ann: CANCELFILE_R x.txt: disabled auto receive");
  EXPECT_EQ(ann.TransferState, 0);
  ASSERT_TRUE(annDone);
  EXPECT_FALSE(annDone->ok);

  // Busy: an offer while bob waits on another.
  bob.TransferState = 3;
  bob.Received(qdw::kNetFile, "cat", "y.txt*1 127.0.0.1 16392");
  EXPECT_EQ(lines.back(), "ACCEPTFBUSY bob:cat: y.txt");
  bob.TransferState = 0;

  // The user cancels a normal offer: the receiver's cancel goes back, both idle.
  ann.EndFileSend();
  annDone.reset();
  bob.offerArrived = [this] { QTimer::singleShot(0, [this] { bob.Refuse(); }); };
  ASSERT_TRUE(ann.OfferFile("bob", "127.0.0.1", src, qdw::kNormalSend));
  WaitDone();
  EXPECT_EQ(ann.TransferState, 0);
  EXPECT_EQ(bob.TransferState, 0);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CANCELFILE_R bob:ann: CANCELFILE_R x.txt"), lines.end());
}

TEST_F(TransferControlTest, AnOfferWithABadNameOrSizeIsRefused) {
  bob.Received(qdw::kNetFile, "ann", "..\\..\\etc\\*5 127.0.0.1 1");
  bob.Received(qdw::kNetFile, "ann", "a.txt*99999999999999999 127.0.0.1 1");
  EXPECT_EQ(bob.TransferState, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("CANCELFILE_R bob:ann:", 0), 0u);
}

}  // namespace
