/*
 * Sends files between two logged-in clients, ann and bob, through a local chat server that carries
 * the offers and answers, while the bytes travel over a separate data connection. Most tests start
 * a transfer with SendFileToUser, run the event loop until both roles are 0 again, and then look
 * at the files on disk and the lines shown. Others cover refused offers, names already taken,
 * cancelling and write failures. One test drives FileChannel directly on raw sockets, and the last
 * checks the text of the progress line.
 */
#include "kv/communicator/KvNetFile.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTcpServer>
#include <QTest>

#include <filesystem>

#include "kv/communicator/ChatClient.h"
#include "kv/communicator/FileChannel.h"
#include "platform/Cp1251.h"
#include "tests/kv/communicator/TestChatServer.h"
#include "tests/kv/communicator/Utf8Text.h"
#include "tests/support/SharedTables.h"
#include "tests/support/TempDir.h"

namespace kv::communicator {
namespace {

using kv::communicator::testing::U;

// Runs the event loop while it waits; the clients and the server live in this thread and would
// stand still in a plain sleep.
bool WaitForTransfer(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

// Listening on port 0 lets the system choose a free port. The probe closes on return, which leaves
// the number for a client to listen on.
quint16 FreeTcpPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  return probe.serverPort();
}

// Bytes whose period (4099) fits no packet size, so a misplaced packet shows.
std::string Pattern(size_t n) {
  std::string block(4099, '\0');
  // The i / 7 term breaks the 256-byte cycle that i * 131 alone would have, so data shifted by 256
  // bytes does not look right by chance.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  std::string s;
  // Whole blocks are appended before the cut to n, so the text can grow past n by almost one
  // block; for n = 3900 it reaches 4099 first.
  s.reserve(n + block.size());
  while (s.size() < n) s += block;
  s.resize(n);
  return s;
}

// A logged-in client with a folder of its own; its lines are kept in UTF-8.
struct TransferPeer {
  ClientSettings settings;
  std::vector<std::string> lines;
  std::unique_ptr<ChatClient> client;
  testsupport::TempDir folder;

  TransferPeer(const std::string& nick, quint16 port, int32_t packet = 3900) {
    SetDefaultClientSettings(settings, [] { return 7; });
    settings.nick = nick;
    settings.serverAddress = "127.0.0.1";
    settings.chatPort = port;
    // Both peers run on one machine and either may be the listening side, so each gets a file port
    // of its own.
    settings.filePort = FreeTcpPort();
    settings.packetSize = packet;
    settings.security.mode = 2;  // automatic offers are taken from everyone
    ChatClientView v;
    v.chatLine = [this](const std::string& n, const std::string& t, int) { lines.push_back(U(n) + "|" + U(t)); };
    client = std::make_unique<ChatClient>(settings, v);
    client->Transfer().SetReceiveFolder(folder.path());
  }
  FileTransfer& T() { return client->Transfer(); }
  // Matches only at the start of a line, so a test can name the speaker and the first words and
  // leave out the path that follows.
  bool Has(const std::string& prefix) const {
    for (const auto& l : lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

class FileTransferTest : public ::testing::Test {
 protected:
  void SetUp() override { LogIn(3900); }
  // Calling this again replaces both peers, which is how a test changes the packet size. A failed
  // ASSERT here leaves only this function, not a test that called it. The wait makes sure each
  // side lists the other before an offer is made.
  void LogIn(int32_t packet) {
    ann = std::make_unique<TransferPeer>("ann", server.Port(), packet);
    bob = std::make_unique<TransferPeer>("bob", server.Port(), packet);
    ann->client->Start();
    bob->client->Start();
    ASSERT_TRUE(WaitForTransfer([&] { return ann->client->Users().size() == 2 && bob->client->Users().size() == 2; }));
  }
  bool BothIdle() { return ann->T().Role() == 0 && bob->T().Role() == 0; }
  bool Received(const std::string& code) {
    // The bar after the code keeps "1" from matching a message with code 16.
    for (const auto& r : server.received)
      if (r.rfind(code + "|", 0) == 0) return true;
    return false;
  }
  // Declared before the peers so that it is destroyed after them, and the clients close while
  // their server still exists.
  testing::TestChatServer server;
  std::unique_ptr<TransferPeer> ann, bob;
};

TEST_F(FileTransferTest, FilesAroundThePacketSizeArriveWholeWithEitherSideListening) {
  for (const bool side : {false, true}) {
    // The sizes surround the packet limit: one byte under, equal and one over, exactly two packets
    // (7800), and five full packets with 500 bytes left (20000).
    for (const size_t size : {size_t{1}, size_t{3899}, size_t{3900}, size_t{3901}, size_t{7800}, size_t{20000}}) {
      SCOPED_TRACE(std::to_string(size) + (side ? " sender listens" : " receiver listens"));
      const std::string name = "f" + std::to_string(size) + (side ? "s" : "r") + ".bin";
      const std::string bytes = Pattern(size);
      ann->folder.write(name, bytes);
      ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file(name), '2', 2, side));
      ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
      EXPECT_EQ(bob->folder.read(name), bytes);
      // Without this the line of the previous file would satisfy the next wait too early.
      bob->lines.clear();
    }
  }
  // Nothing but the received files is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bob->folder.path()), {}), 12);
}

// A file a killed writer left half rewritten (a base whose sort was killed) goes as it was
// before the write: its journal is put back first.
TEST_F(FileTransferTest, AFileAKilledWriterLeftHalfRewrittenIsSentAsItWasBefore) {
  const std::string bytes = Pattern(3 * 4096);
  ann->folder.write("T.BSF", bytes);
  testsupport::LeaveRewriteCutShortAt(ann->folder.file("T.BSF"), 100, std::string(8000, 'b'), 4096);
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("T.BSF"), '2', 2, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
  // A plain comparison inside EXPECT_TRUE keeps a failure from printing 12288 bytes twice.
  EXPECT_TRUE(bob->folder.read("T.BSF") == bytes);
}

TEST_F(FileTransferTest, AHundredMegabytesArriveIntact) {
  // Packets of 65536 bytes cut the 104857600 bytes into 1600 packets; since each waits for its
  // answer, 3900-byte packets would need far more round trips.
  LogIn(64 * 1024);
  const size_t size = 100u << 20;
  const std::string bytes = Pattern(size);
  ann->folder.write("big.bin", bytes);
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("big.bin"), '2', 2, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }, 120000));
  QFile got(QString::fromStdString(bob->folder.file("big.bin")));
  ASSERT_TRUE(got.open(QIODevice::ReadOnly));
  EXPECT_EQ(got.size(), static_cast<qint64>(size));
  // Comparing digests shows two short values on failure instead of a hundred megabytes.
  EXPECT_EQ(QCryptographicHash::hash(got.readAll(), QCryptographicHash::Sha1),
            QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(size)), QCryptographicHash::Sha1));
}

TEST_F(FileTransferTest, AnEmptyOrMissingFileIsNotOffered) {
  ann->folder.write("empty.txt", "");
  EXPECT_FALSE(ann->T().SendFileToUser("bob", ann->folder.file("empty.txt"), '2', 2, false));
  EXPECT_FALSE(ann->T().SendFileToUser("bob", ann->folder.file("none.txt"), '2', 2, false));
  EXPECT_EQ(ann->lines.back(), "Error here|File not found \"" + ann->folder.file("none.txt") + "\"");
  // The empty file was tried first, so its message is the one before last.
  EXPECT_EQ(ann->lines[ann->lines.size() - 2],
            "Error here|The file is empty: nothing to send \"" + ann->folder.file("empty.txt") + "\"");
  EXPECT_FALSE(Received("6"));
  EXPECT_EQ(ann->T().Role(), 0);
}

TEST_F(FileTransferTest, OfferedNamesAndSizesThatCannotBeSavedHereAreRefused) {
  const std::string port = std::to_string(ann->settings.filePort);
  const struct {
    const char* fields;
  } cases[] = {{"../evil,10,P,20,3900"}, {"/etc/evil,10,P,20,3900"}, {"a\\b,10,P,20,3900"},
               {"C:x,10,P,20,3900"},    {"..,10,P,20,3900"},        {",10,P,20,3900"},
               {"ok,0,P,20,3900"},      {"ok,-5,P,20,3900"},        {"ok,99999999999,P,20,3900"},
               {"ok,10,P,20,0"},        {"ok,10,0,20,3900"}};
  for (const auto& c : cases) {
    std::string fields = c.fields;
    // P stands for a port that is really usable, so an offer is refused for the field under test
    // and not for its port. The last case has no P because port 0 is what it checks.
    if (const size_t at = fields.find(",P,"); at != std::string::npos) fields.replace(at, 3, "," + port + ",");
    SCOPED_TRACE(fields);
    // An answer left from the previous case would end the wait below at once.
    server.received.clear();
    // The offer is sent by the server itself, because the sending client would take the folder off
    // a name such as "../evil" before it left.
    server.SendTo("bob", 10, "from ann:" + platform::Utf8ToCp1251(fields));
    ASSERT_TRUE(WaitForTransfer([&] { return Received("9"); }));
    EXPECT_NE(server.received.back().find(platform::Utf8ToCp1251("ann:Файлът е отказан")), std::string::npos);
    EXPECT_EQ(bob->T().Role(), 0);
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bob->folder.path()), {}), 0);
}

TEST_F(FileTransferTest, AFileOfTheSameNameIsKeptAndTheNewOneGetsANumber) {
  bob->folder.write("note.txt", "mine");
  bob->folder.write("note(1).txt", "also mine");
  ann->folder.write("note.txt", "yours");
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("note.txt"), '2', 2, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
  EXPECT_EQ(bob->folder.read("note.txt"), "mine");
  EXPECT_EQ(bob->folder.read("note(1).txt"), "also mine");
  // Numbers are tried in turn: the plain name and (1) are taken, so (2) is the first free one.
  EXPECT_EQ(bob->folder.read("note(2).txt"), "yours");
}

// A name taken in any form (a link to nothing, a link, a folder, a file) gets the next
// numbered name: nothing is written through a link or over what is there.
TEST_F(FileTransferTest, ANameTakenInAnyFormGetsTheNextNumberedName) {
  testsupport::TempDir elsewhere;
  const std::string nowhere = elsewhere.file("nowhere.txt");
  // A check that follows links reports this name as free, since its target does not exist, and
  // opening it for writing would create the target. The name itself has to be tested.
  std::filesystem::create_symlink(nowhere, bob->folder.file("dang.txt"));
  std::filesystem::create_symlink(elsewhere.write("kept.txt", "kept"), bob->folder.file("link.txt"));
  std::filesystem::create_directory(bob->folder.file("sub.txt"));
  bob->folder.write("file.txt", "mine");
  const struct {
    const char* offered;
    const char* saved;
  } names[] = {{"dang.txt", "dang(1).txt"}, {"link.txt", "link(1).txt"}, {"sub.txt", "sub(1).txt"},
               {"file.txt", "file(1).txt"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.offered);
    ann->folder.write(n.offered, std::string("from ann: ") + n.offered);
    ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file(n.offered), '2', 2, false));
    ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
    bob->lines.clear();
    EXPECT_EQ(bob->folder.read(n.saved), std::string("from ann: ") + n.offered);
  }
  EXPECT_FALSE(std::filesystem::exists(nowhere)) << "written through the link to nothing";
  // is_symlink looks at the link and not at its target, so this shows that the link was not
  // replaced by a file.
  EXPECT_TRUE(std::filesystem::is_symlink(bob->folder.file("dang.txt")));
  EXPECT_EQ(elsewhere.read("kept.txt"), "kept");
  EXPECT_EQ(bob->folder.read("file.txt"), "mine");
  EXPECT_TRUE(std::filesystem::is_directory(bob->folder.file("sub.txt")));
}

// A name free when the offer came but taken before the last byte (here by a link to
// nothing, made as the receiving starts) is not written through either.
TEST_F(FileTransferTest, ANameTakenWhileTheBytesComeGetsTheNextNumberedName) {
  testsupport::TempDir elsewhere;
  const std::string nowhere = elsewhere.file("nowhere.txt");
  FileTransferView v;
  v.prepared = [&](int role) {
    // Role 2 is the receiving side. The link appears after the offer was accepted, so a check of
    // the name made only at that time would miss it.
    if (role == 2) std::filesystem::create_symlink(nowhere, bob->folder.file("late.txt"));
  };
  bob->T().SetView(v);
  ann->folder.write("late.txt", "late bytes");
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("late.txt"), '2', 2, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
  EXPECT_FALSE(std::filesystem::exists(nowhere));
  EXPECT_EQ(bob->folder.read("late(1).txt"), "late bytes");
  // The line must name the file really written, not the name that was offered.
  EXPECT_TRUE(bob->Has("from ann|Received file \"" + bob->folder.file("late(1).txt") + "\"")) << bob->lines.back();
}

// The name travels in cp1251 and lands on the disk as the same letters, so the clash
// check and the write see one file.
TEST_F(FileTransferTest, ACyrillicNameArrivesAsItsLettersAndAClashGetsANumber) {
  ann->folder.write("бележка.txt", "първа");
  // The file on disk has a UTF-8 name, while the path given to the client is in cp1251, so the
  // client must convert it to find the file.
  const std::string sent = platform::Utf8ToCp1251(ann->folder.file("бележка.txt"));
  ASSERT_TRUE(ann->T().SendFileToUser("bob", sent, '2', 2, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
  EXPECT_EQ(bob->folder.read("бележка.txt"), "първа");
  bob->lines.clear();
  ann->folder.write("бележка.txt", "втора");
  ASSERT_TRUE(ann->T().SendFileToUser("bob", sent, '2', 2, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("from ann|Received file"); }));
  EXPECT_EQ(bob->folder.read("бележка.txt"), "първа") << "the first one is kept";
  EXPECT_EQ(bob->folder.read("бележка(1).txt"), "втора");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bob->folder.path()), {}), 2);
}

TEST_F(FileTransferTest, AnOfferThatAsksGoesByTheReceiversAnswer) {
  std::vector<std::string> asked;
  bool answer = false;
  FileTransferView v;
  // path and side are references the receiver may change: it chooses where to save and which side
  // listens. They matter only when the answer is true.
  v.askReceive = [&](const std::string& sender, const std::string&, std::string& path, bool& side, int64_t size) {
    asked.push_back(sender + " " + std::to_string(size));
    path = bob->folder.file("chosen.txt");
    side = true;  // the receiver moves the file server to the sender
    return answer;
  };
  std::string shown;
  v.received = [&](const std::string& path) { shown = path; };
  bob->T().SetView(v);
  ann->folder.write("a.txt", "hello");
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("a.txt"), '1', 1, false));
  // A refusal must reach ann as a chat line and leave bob idle, with nothing created at the chosen
  // path.
  ASSERT_TRUE(WaitForTransfer([&] { return bob->T().Role() == 0 && ann->Has("from bob|The file is refused"); }));
  EXPECT_FALSE(std::filesystem::exists(bob->folder.file("chosen.txt")));

  answer = true;
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("a.txt"), '1', 1, false));
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && !shown.empty(); }));
  EXPECT_EQ(shown, bob->folder.file("chosen.txt"));
  EXPECT_EQ(bob->folder.read("chosen.txt"), "hello");
  // Each of the two offers asks once, with the size of "hello", 5 bytes.
  EXPECT_EQ(asked, (std::vector<std::string>{"ann 5", "ann 5"}));
}

TEST_F(FileTransferTest, CancelOnEitherSideEndsBothAndLeavesNoFile) {
  // At 3900 bytes a packet this takes 1076 packets, which leaves plenty to send when the first
  // percent is reported.
  ann->folder.write("big.bin", Pattern(4 << 20));
  // The receiver cancels once data flow.
  FileTransferView v;
  v.progress = [&](int percent) {
    // Cancel is called from inside the progress callback, so the transfer must bear being ended
    // there. The state check keeps a later progress call from cancelling again.
    if (percent > 0 && bob->T().State() == TransferState::Receiving) bob->T().Cancel();
  };
  bob->T().SetView(v);
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("big.bin"), '2', 2, false));
  // The sender hears it on the chat or from the closed data connection, whichever is first.
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && Received("16"); }));
  // The callback is removed so that the second transfer can end only through the sender.
  bob->T().SetView({});

  // The sender cancels before any answer.
  server.received.clear();
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("big.bin"), '2', 2, true));
  // The event loop does not run between the offer and this call, so no answer can have been
  // handled yet. The role falls to 0 at once, without waiting for bob.
  ann->T().Cancel();
  EXPECT_EQ(ann->T().Role(), 0);
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && bob->Has("ann|Refused the file"); }));
  EXPECT_TRUE(Received("15"));
  // Neither cancelled transfer may leave a partial file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bob->folder.path()), {}), 0);
}

TEST_F(FileTransferTest, AFileThatCannotBeWrittenIsReportedNotReceived) {
  bob->T().SetReceiveFolder(bob->folder.file("no/such/folder"));
  ann->folder.write("a.txt", "hello");
  ASSERT_TRUE(ann->T().SendFileToUser("bob", ann->folder.file("a.txt"), '2', 2, false));
  // The receiver reports a write failure with code 16, the same code as when it cancels, so the
  // sender stops as well.
  ASSERT_TRUE(WaitForTransfer([&] { return BothIdle() && Received("16"); }));
  EXPECT_TRUE(bob->Has("file receiver|"));
  EXPECT_FALSE(bob->Has("from ann|Received file"));
}

// Each packet waits for the answer to the one before, so a packet or an acknowledgement
// that sat in the socket's buffer until the next pass of the event loop cost every
// packet a wake-up. The far ends here wait on their own sockets, with no loop running.
TEST(FileChannelWire, APacketAndItsAcknowledgementLeaveWithoutAPassOfTheEventLoop) {
  using platform::net::SocketState;
  using platform::net::TcpSocket;
  testsupport::TempDir folder;
  const std::string bytes = Pattern(10000);
  const std::string source = folder.write("in.bin", bytes);
  platform::net::Network* net = platform::net::OpenNetwork();
  ASSERT_TRUE(net);
  const std::unique_ptr<platform::net::TcpListener> server = net->NewTcpListener();
  ASSERT_TRUE(server->Listen("127.0.0.1", 0));
  // Only one connection is pending at a time, so the accepted socket is the far end of near. The
  // event loop is used here just to connect, before anything is measured.
  const auto pair = [&](std::unique_ptr<TcpSocket>& near, std::unique_ptr<TcpSocket>& far) {
    near = net->NewTcpSocket();
    near->ConnectToHost("127.0.0.1", server->Port());
    ASSERT_TRUE(WaitForTransfer([&] { return near->State() == SocketState::Connected && server->HasPendingConnections(); }));
    far = server->NextPendingConnection();
  };
  // TCP may deliver a packet in pieces, so reading goes on until n bytes are there or 5 seconds
  // pass without data. The result can be longer than n if more arrived.
  const auto readUpTo = [](TcpSocket& s, size_t n) {
    std::string got;
    while (got.size() < n && s.WaitForReadyRead(5000)) got += s.ReadAll();
    return got;
  };
  std::string error;

  std::unique_ptr<TcpSocket> senderSide, peer;
  pair(senderSide, peer);
  FileChannel tx({});
  // The channel gets a plain pointer while the test keeps ownership; the socket is declared first
  // and so outlives the channel.
  ASSERT_TRUE(tx.StartSending(senderSide.get(), source, 10000, 3900, error));
  // The socket was connected before the channel got it, so the test has to tell the channel
  // itself.
  tx.Connected();
  const std::string got = readUpTo(*peer, 3900);
  // Exactly one packet: the other 6100 bytes must wait until this one is acknowledged.
  ASSERT_EQ(got.size(), 3900u);
  EXPECT_TRUE(got == bytes.substr(0, 3900));

  std::unique_ptr<TcpSocket> talker, receiverSide;
  pair(talker, receiverSide);
  FileChannel rx({});
  ASSERT_TRUE(rx.StartReceiving(receiverSide.get(), folder.file("out.bin"), 10000, 3900, error));
  talker->Write(bytes.data(), 3900);
  ASSERT_TRUE(talker->WaitForBytesWritten(5000));
  // This wait on the socket lets the channel take in the packet and write its answer, though no
  // event loop runs.
  ASSERT_TRUE(receiverSide->WaitForReadyRead(5000));
  EXPECT_EQ(readUpTo(*talker, 7), FileChannel::PacketAck(3900));
}

TEST(FileTransferProgress, TheProgressLineShowsBytesOrKilobytesAndTheRate) {
  // 25000 bytes in 5000 ms are 5.000 kb/s, with 1000 bytes to a kb. A total of 40000 is shown in
  // bytes, while 120000 below is shown in kb with a percentage.
  EXPECT_EQ(TransferProgressText(1000, 6000, 25000, 40000), "25000/40000 5.000 kb/s");
  EXPECT_EQ(TransferProgressText(0, 10000, 60000, 120000), "60.000 kb  (50%) 6.000 kb/s");
  // No time has passed, so the rate is left blank instead of dividing by zero.
  EXPECT_EQ(TransferProgressText(5000, 5000, 10, 40000), "10/40000  kb/s");
}

}  // namespace
}  // namespace kv::communicator
