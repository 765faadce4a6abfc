// The byte side of file transfers on loopback: names from peers, unique targets, both
// modes over the sizes that sit on the portion and buffer edges, short transfers and
// connections from the wrong peer.
#include "qdw/network/transfer/FileTransfer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/FileBytes.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"

namespace {

using qdw::TransferResult;

// Makes bytes that show a misplaced block. i * 131 alone repeats every 256 bytes, and i / 977
// shifts that pattern by one every 977 bytes, so the whole repeats after 977 * 256 = 250112. Byte
// 0 is 0 while byte 16384 is 16 (16384 / 977), so a 16 KiB block at the wrong offset is seen.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + i / 977) & 0xFF);
  return s;
}

using testsupport::ReadFile;

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// An empty kept name means the offer holds no usable one. Relative paths with either separator
// lose their folders, but a leading separator, a drive letter or a newline empties the whole name
// instead of being cut off.
TEST(FileTransferNames, OnlyTheBaseNameOfAnOfferedNameIsKept) {
  struct Case {
    const char* offered;
    const char* kept;
  } cases[] = {
      {"report.txt", "report.txt"},       {"C:\\DATA\\report.txt", ""},  {"..\\..\\etc\\passwd", "passwd"},
      {"a/b/../c.bsf", "c.bsf"},          {"/etc/passwd", ""},           {"..", ""},
      {".", ""},                          {"", ""},                      {"dir\\", ""},
      {"C:boot.ini", ""},                 {"bad\nname", ""},             {"\\\\server\\share\\x.fmt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(qdw::SafeReceivedName(c.offered), c.kept) << c.offered;
}

// Numbers count up from the original name, so with a.txt and a1.txt taken the answer is a2.txt,
// not a11.txt. A leading dot starts no extension: .hidden becomes .hidden1.
TEST(FileTransferNames, ASecondFileOfOneNameGetsANumberBeforeItsExtension) {
  testsupport::TempDir dir;
  EXPECT_EQ(qdw::UniqueReceivePath(dir.path(), "a.txt"), dir.file("a.txt"));
  dir.write("a.txt", "x");
  EXPECT_EQ(qdw::UniqueReceivePath(dir.path(), "a.txt"), dir.file("a1.txt"));
  dir.write("a1.txt", "x");
  EXPECT_EQ(qdw::UniqueReceivePath(dir.path(), "a.txt"), dir.file("a2.txt"));
  dir.write("noext", "x");
  EXPECT_EQ(qdw::UniqueReceivePath(dir.path(), "noext"), dir.file("noext1"));
  dir.write(".hidden", "x");
  EXPECT_EQ(qdw::UniqueReceivePath(dir.path(), ".hidden"), dir.file(".hidden1"));
}

TEST(FileTransferLines, OffersAndAnswersRoundTripAndBadOnesAreRefused) {
  const std::string line = qdw::BuildFileOffer("FILE", "ann", "bob", "r.txt", 5000000000LL, "10.0.0.2", 16392);
  EXPECT_EQ(line, "FILE ann:bob:r.txt*5000000000 10.0.0.2 16392");
  qdw::FileOffer o;
  ASSERT_TRUE(qdw::ParseFileOffer("r.txt*5000000000 10.0.0.2 16392", o));
  EXPECT_EQ(o.name, "r.txt");
  EXPECT_EQ(o.size, 5000000000LL);
  EXPECT_EQ(o.address, "10.0.0.2");
  EXPECT_EQ(o.portion, 16392);
  // In turn: a negative size, one above the accepted limit, trailing letters, a name of only dots,
  // no star, no size, and an absolute path.
  for (const char* bad : {"r.txt*-1 a 1", "r.txt*2000000000000 a 1", "r.txt*12x a 1", "..*5 a 1", "noStar 5",
                          "r.txt* a 1", "/etc/passwd*5 a 1"})
    EXPECT_FALSE(qdw::ParseFileOffer(bad, o)) << bad;

  const std::string ready = qdw::BuildAcceptReady("ann", "bob", "r.txt", "12", 4567);
  EXPECT_EQ(ready, "ACCEPT_READY ann:bob: ann accepts file r.txt 12/0000 4567");
  EXPECT_EQ(qdw::AcceptReadyPort("ann accepts file r.txt 12/0000 4567"), 4567);
  // 0 stands for no usable port: either the slash that comes before the port is missing, or the
  // number is above 65535.
  EXPECT_EQ(qdw::AcceptReadyPort("no slash"), 0);
  EXPECT_EQ(qdw::AcceptReadyPort("x/0000 99999"), 0);
  EXPECT_EQ(qdw::FileReportCount("FILE_REPORT 16392\r"), 16392);
  EXPECT_EQ(qdw::FileReportCount("FILE_REPORT -3"), -1);
  EXPECT_EQ(qdw::FileReportCount("OTHER 3"), -1);
}

struct Outcome {
  // Each stays empty until that side's onDone has run, so a test checks it before reading through
  // it.
  std::optional<TransferResult> sent, received;
};

// Sends `bytes` from a file through a receiver that expects `declared` bytes.
Outcome Transfer(testsupport::TempDir& dir, const std::string& bytes, int64_t declared, bool fast,
                 int32_t portion = qdw::kDefaultPortionSize, const std::function<void()>& written = {}) {
  const std::string src = dir.write("out/source.bin", bytes);
  // The hook runs with the source whole on disk and before either side starts, so what it changes
  // (the file, a process limit) meets the transfer but not the writing of the source.
  if (written) written();
  const std::string target = dir.file("in.bin");
  qdw::FileReceiver rx;
  qdw::FileSender tx;
  Outcome out;
  // An event loop, not qWaitFor: its pauses between polls would dominate the portions.
  QEventLoop loop;
  rx.onDone = [&](const TransferResult& r) {
    out.received = r;
    if (out.sent) loop.quit();
  };
  tx.onDone = [&](const TransferResult& r) {
    out.sent = r;
    if (out.received) loop.quit();
  };
  // Port 0 lets the system choose a free port, so Listen has to come before Start is given
  // rx.Port().
  EXPECT_TRUE(rx.Listen(0, "127.0.0.1", target, declared, portion, fast));
  EXPECT_TRUE(tx.Start(src, "127.0.0.1", rx.Port(), portion, fast));
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  // A quit() on a loop that is not running is not remembered: had both sides finished before this
  // point, exec() would sit out the 60 seconds.
  if (!(out.sent && out.received)) loop.exec();
  EXPECT_TRUE(out.sent && out.received);
  return out;
}

TEST(FileTransferLoopback, EveryEdgeSizeArrivesWholeInBothModes) {
  // One byte under, at and over both 16384 (16 KiB) and 16392, the portion size other tests pass
  // by hand, plus nothing at all, a single byte and 10 MiB.
  const size_t sizes[] = {0, 1, 16383, 16384, 16385, 16391, 16392, 16393, 10 * 1024 * 1024};
  for (bool fast : {false, true}) {
    for (size_t n : sizes) {
      // A fresh folder each time, because a receive refuses a target that exists and in.bin would
      // be there from the size before.
      testsupport::TempDir dir;
      const std::string bytes = Pattern(n);
      const Outcome o = Transfer(dir, bytes, int64_t(n), fast);
      ASSERT_TRUE(o.sent && o.received) << n << (fast ? " fast" : " portions");
      EXPECT_TRUE(o.sent->ok) << o.sent->error << " " << n;
      EXPECT_TRUE(o.received->ok) << o.received->error << " " << n;
      EXPECT_EQ(o.received->bytes, int64_t(n));
      EXPECT_TRUE(ReadFile(dir.file("in.bin")) == bytes) << n << (fast ? " fast" : " portions");
    }
  }
}

// A file a killed writer left half rewritten (a table whose sort was killed) goes as it was
// before the write: its journal is put back first.
TEST(FileTransferLoopback, AFileAKilledWriterLeftHalfRewrittenIsSentAsItWasBefore) {
  testsupport::TempDir dir;
  const std::string bytes = Pattern(3 * 4096);
  // The size declared and the bytes expected are both those of the 12288 byte original, taken
  // before the hook damages the file.
  const Outcome o = Transfer(dir, bytes, int64_t(bytes.size()), false, qdw::kDefaultPortionSize, [&] {
    testsupport::LeaveRewriteCutShortAt(dir.file("out/source.bin"), 100, std::string(8000, 'b'), 4096);
  });
  ASSERT_TRUE(o.sent && o.received);
  EXPECT_TRUE(o.sent->ok) << o.sent->error;
  EXPECT_TRUE(ReadFile(dir.file("in.bin")) == bytes);
}

TEST(FileTransferLoopback, APortionLargerThanTheBuffersStillWaitsForItsReport) {
  testsupport::TempDir dir;
  const std::string bytes = Pattern(300000);
  const Outcome o = Transfer(dir, bytes, 300000, false, 100000);
  ASSERT_TRUE(o.received && o.received->ok);
  EXPECT_TRUE(ReadFile(dir.file("in.bin")) == bytes);
}

TEST(FileTransferLoopback, FewerBytesThanDeclaredFailAndLeaveNoFile) {
  testsupport::TempDir dir;
  // Fast mode with 1000 bytes of a promised 5000: the connection closing 4000 bytes early is what
  // fails the receive.
  const Outcome o = Transfer(dir, Pattern(1000), 5000, true);
  ASSERT_TRUE(o.received);
  EXPECT_FALSE(o.received->ok);
  EXPECT_EQ(o.received->error, "socket closed");
  EXPECT_FALSE(Exists(dir.file("in.bin")));
}

// Past the first blocks the disk is written on a thread of its own: a write that fails
// there still fails the receive, in both modes, and leaves no file.
TEST(FileTransferLoopback, ADiskWriteThatFailsBehindTheWireFailsTheReceive) {
  for (bool fast : {false, true}) {
    testsupport::TempDir dir;
    const std::string bytes = Pattern(5 * 1024 * 1024);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto old = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    const Outcome o = Transfer(dir, bytes, int64_t(bytes.size()), fast, qdw::kDefaultPortionSize, [] {
      // The 5 MiB source is already written, so the 3 MiB limit hits the received file. Just the
      // soft limit drops, as an unprivileged process could not raise a lowered hard limit again.
      rlimit small{3 * 1024 * 1024, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &small);
    });
    // The limit and the signal handler belong to the whole process, and a failed ASSERT returns at
    // once, so both are put back before the results are checked.
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, old);
    ASSERT_TRUE(o.received) << fast;
    EXPECT_FALSE(o.received->ok) << fast;
    const std::string said = "in.bin (" + std::string(std::strerror(EFBIG)) + ")";
    EXPECT_TRUE(o.received->error.ends_with(said)) << o.received->error << fast;
    EXPECT_FALSE(Exists(dir.file("in.bin"))) << fast;
  }
}

TEST(FileTransferLoopback, MoreBytesThanDeclaredFailAndLeaveNoFile) {
  testsupport::TempDir dir;
  // The receiver may not stop at its 1000 bytes and call the file whole: the surplus has to fail
  // it.
  const Outcome o = Transfer(dir, Pattern(5000), 1000, true);
  ASSERT_TRUE(o.received);
  EXPECT_FALSE(o.received->ok);
  EXPECT_FALSE(Exists(dir.file("in.bin")));
}

TEST(FileTransferLoopback, AReceiveNeverReplacesAnExistingFile) {
  testsupport::TempDir dir;
  const std::string target = dir.write("in.bin", "keep");
  qdw::FileReceiver rx;
  EXPECT_FALSE(rx.Listen(0, "127.0.0.1", target, 10, 10, false));
  EXPECT_EQ(ReadFile(target), "keep");
}

// While the bytes come nothing stands under the file's name, only a hidden file beside it
// (a receiver killed leaves that alone, for the next writer into the folder to sweep); a
// name taken meanwhile gives the whole file the next numbered one.
TEST(FileTransferLoopback, AFileTakesANameOnlyWhenWhole) {
  for (bool takenMeanwhile : {false, true}) {
    SCOPED_TRACE(takenMeanwhile);
    testsupport::TempDir dir;
    const std::string bytes = Pattern(3 * 1024 * 1024);
    const std::string src = dir.write("out/s.bin", bytes);
    std::filesystem::create_directories(dir.file("in"));
    qdw::FileReceiver rx;
    qdw::FileSender tx;
    std::optional<TransferResult> received;
    bool looked = false;
    size_t beside = 0;
    // Looks once, at the first report short of the full size, since at the full size the file may
    // already carry its name. `looked` is checked below, so a run that never looked fails.
    rx.onProgress = [&](int64_t n) {
      if (looked || n >= int64_t(bytes.size())) return;
      looked = true;
      EXPECT_FALSE(Exists(dir.file("in/s.bin")));
      for (const auto& e : std::filesystem::directory_iterator(dir.file("in")))
        if (e.path().filename().string().rfind(".s.bin.tmp", 0) == 0) ++beside;
      // The name was free when Listen checked it and is taken before the end, so the received file
      // has to become s1.bin.
      if (takenMeanwhile) dir.write("in/s.bin", "mine");
    };
    rx.onDone = [&](const TransferResult& r) { received = r; };
    ASSERT_TRUE(rx.Listen(0, "127.0.0.1", dir.file("in/s.bin"), int64_t(bytes.size()), 16392, true));
    ASSERT_TRUE(tx.Start(src, "127.0.0.1", rx.Port(), 16392, true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 30000));
    EXPECT_TRUE(received->ok) << received->error;
    EXPECT_TRUE(looked);
    EXPECT_EQ(beside, 1u);
    EXPECT_EQ(rx.SavedNumber(), takenMeanwhile ? 1 : 0);
    EXPECT_TRUE(ReadFile(dir.file(takenMeanwhile ? "in/s1.bin" : "in/s.bin")) == bytes);
    // Counts what is left: the received file, plus "mine" when the name was taken, so a hidden
    // file left behind would show.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("in")), {}), takenMeanwhile ? 2 : 1);
  }
}

TEST(FileTransferLoopback, OnlyOneConnectionFromTheOfferingPeerIsAccepted) {
  testsupport::TempDir dir;
  const std::string target = dir.file("in.bin");
  qdw::FileReceiver rx;
  std::optional<TransferResult> done;
  rx.onDone = [&](const TransferResult& r) { done = r; };
  // The second argument is the peer allowed to connect, not the address listened on: the sockets
  // below reach the receiver at 127.0.0.1.
  ASSERT_TRUE(rx.Listen(0, "127.0.0.2", target, 3, 3, true));
  const quint16 port = quint16(rx.Port());

  QTcpSocket stranger;  // from 127.0.0.1: dropped, the receiver keeps waiting
  stranger.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(QTest::qWaitFor([&] { return stranger.state() == QAbstractSocket::UnconnectedState; }, 10000));
  EXPECT_TRUE(rx.Active());
  EXPECT_FALSE(Exists(target));

  QTcpSocket peer;
  ASSERT_TRUE(peer.bind(QHostAddress("127.0.0.2"), 0));
  peer.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(peer.waitForConnected(10000));
  QTcpSocket late;  // the listening socket closed with the first connection
  late.connectToHost(QHostAddress::LocalHost, port);
  peer.write("abc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 10000));
  EXPECT_TRUE(done->ok) << done->error;
  EXPECT_EQ(ReadFile(target), "abc");
  ASSERT_TRUE(QTest::qWaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }, 10000));
}

TEST(FileTransferLoopback, CancellingTheSenderFailsTheReceiveAndRemovesThePart) {
  testsupport::TempDir dir;
  const std::string src = dir.write("out/s.bin", Pattern(200000));
  qdw::FileReceiver rx;
  qdw::FileSender tx;
  std::optional<TransferResult> received;
  rx.onDone = [&](const TransferResult& r) { received = r; };
  tx.onProgress = [&](int64_t n) {
    // Cancels from inside the sender's own progress call, once at least one portion of the 200000
    // bytes is counted, so the transfer breaks off midway.
    if (n >= 16392) tx.Cancel();
  };
  ASSERT_TRUE(rx.Listen(0, "127.0.0.1", dir.file("in.bin"), 200000, 16392, false));
  ASSERT_TRUE(tx.Start(src, "127.0.0.1", rx.Port(), 16392, false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return received.has_value(); }, 10000));
  EXPECT_FALSE(received->ok);
  EXPECT_FALSE(Exists(dir.file("in.bin")));
}

// Peers of every age answer a portion only when exactly that many bytes came since their
// last report: the sender must never send past a portion before its report, however
// quickly the reports come.
TEST(FileTransferLoopback, TheSenderWaitsForEachReportBeforeTheNextPortion) {
  // 70 full portions and a rest of 100 bytes, 1147540 in all, which takes 71 reports.
  constexpr int64_t kPortion = 16392, kSize = 70 * kPortion + 100;
  testsupport::TempDir dir;
  const std::string src = dir.write("out/s.bin", Pattern(size_t(kSize)));
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  qdw::FileSender tx;
  std::optional<TransferResult> sent;
  QEventLoop loop;  // not qWaitFor: its pauses would dominate the portions
  tx.onDone = [&](const TransferResult& r) {
    sent = r;
    loop.quit();
  };
  ASSERT_TRUE(tx.Start(src, "127.0.0.1", server.serverPort(), int32_t(kPortion), false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }, 10000));
  QTcpSocket* peer = server.nextPendingConnection();
  peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  QByteArray got;
  int64_t sinceReport = 0, most = 0;
  QObject::connect(peer, &QTcpSocket::readyRead, [&] {
    const QByteArray b = peer->readAll();
    got += b;
    sinceReport += b.size();
    most = std::max(most, sinceReport);
    // An exact match, as in those peers: a sender that overran a portion could get no report and
    // stall until the timer. The second condition answers the last 100 bytes, which never fill a
    // portion.
    if (sinceReport == kPortion || got.size() == kSize) {
      // The report carries the running total, 16392 and then 32784, not the size of the portion.
      peer->write("FILE_REPORT " + QByteArray::number(got.size()) + "\r");
      sinceReport = 0;
    }
  });
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  if (!sent) loop.exec();
  ASSERT_TRUE(sent.has_value());
  EXPECT_TRUE(sent->ok) << sent->error;
  EXPECT_EQ(most, kPortion);
  EXPECT_TRUE(got.toStdString() == ReadFile(src));
}

}  // namespace
