// The local link: frames that survive any cut, and a server and client in one process.
#include "platform/link/LocalLink.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>

#include <QLocalSocket>
#include <QTest>

#include "platform/link/LinkFrames.h"
#include "tests/support/QtWait.h"

namespace {

using platform::LinkFrame;
using platform::LinkFrameReader;

// The process id in the name keeps two test runs on one machine from meeting at the same socket.
std::string Service(const char* what) { return platform::LocalLinkName(std::string(what) + std::to_string(::getpid())); }

// The three frames cover an item with data, an item alone and data alone.
TEST(LinkFrames, FramesArriveWholeHoweverTheStreamIsCut) {
  const std::string stream = platform::EncodeLinkFrame(platform::kLinkPoke, "QdWDDEServer", "OPEN T") +
                             platform::EncodeLinkFrame(platform::kLinkRequest, "QdWDDEServer") +
                             platform::EncodeLinkFrame(platform::kLinkData, "", std::string(70000, 'x'));
  // The frame header is seven bytes, so step 7 ends the first piece exactly between header and
  // body. Step 1 splits the length fields themselves, and the full size delivers three frames in
  // one feed.
  for (size_t step : {size_t(1), size_t(3), size_t(7), stream.size()}) {
    LinkFrameReader r;
    std::vector<LinkFrame> got;
    for (size_t i = 0; i < stream.size(); i += step) {
      r.Feed(std::string_view(stream).substr(i, step));
      // One feed may complete no frame or several, so Next is asked until it says no before more
      // bytes go in.
      LinkFrame f;
      while (r.Next(f)) got.push_back(f);
    }
    ASSERT_EQ(got.size(), 3u) << step;
    EXPECT_EQ(got[0].data, "OPEN T");
    EXPECT_EQ(got[1].kind, platform::kLinkRequest);
    EXPECT_EQ(got[2].data.size(), platform::kMaxLinkData);  // cut to the limit by the writer
  }
}

TEST(LinkFrames, LengthsOverTheLimitsOrUnknownKindsBreakTheStream) {
  // A header is the kind, two bytes of item length and four of data length, low byte first. In the
  // third case 01 00 01 00 reads as 65537, one more than 64 KB. The explicit 7 is needed because
  // the literals hold zero bytes, where a plain conversion would stop.
  const std::string cases[] = {
      std::string("P\xff\x00\x00\x00\x00\x00", 7) + std::string(300, 'i'),  // item of 255 is fine...
      std::string("P\x00\x01\x00\x00\x00\x00", 7),                          // ...of 256 is not
      std::string("D\x00\x00\x01\x00\x01\x00", 7),                          // data over 64 KB
      std::string("Z\x00\x00\x00\x00\x00\x00", 7),                          // unknown kind
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    LinkFrameReader r;
    r.Feed(cases[i]);
    LinkFrame f;
    const bool got = r.Next(f);
    // The broken cases consist of a header alone, so the reader must refuse them without waiting
    // for a body. The good one uses 255 of its 300 bytes; the other 45 stay unread because Next is
    // called once.
    EXPECT_EQ(got, i == 0) << i;
    EXPECT_EQ(r.Broken(), i != 0) << i;
  }
}

class LocalLinkTest : public ::testing::Test {
 protected:
  platform::LinkServer server;
  std::string value;
  int opened = 0, closed = 0;
  std::string service = Service("link");

  void SetUp() override {
    server.onOpen = [this] { ++opened; };
    server.onClose = [this] { ++closed; };
    // The handler can accept or refuse but has no place for an answer, so it leaves the text in
    // value, where onRequest finds it: poking SUM(A) makes later requests give "did SUM(A)".
    server.onPoke = [this](const std::string& item, const std::string& data) {
      if (item != "ITEM") return false;
      value = "did " + data;
      return true;
    };
    server.onRequest = [this](const std::string& item, std::string& v) {
      v = value;
      return item == "ITEM";
    };
    ASSERT_TRUE(server.Listen(service, "Topic"));
  }
};

TEST_F(LocalLinkTest, APokeRunsOnTheServerAndItsAnswerAndRequestsCarryTheItem) {
  platform::LinkClient c;
  // The server listens on "Topic", so this also shows that the case of a topic does not matter.
  ASSERT_TRUE(c.Open(service, "TOPIC"));
  ASSERT_TRUE(testsupport::WaitFor([&] { return opened == 1; }));
  std::string answer;
  ASSERT_TRUE(c.Poke("ITEM", "SUM(A)", &answer));
  EXPECT_EQ(answer, "did SUM(A)");
  std::string v;
  ASSERT_TRUE(c.Request("ITEM", v));
  EXPECT_EQ(v, "did SUM(A)");
  EXPECT_FALSE(c.Poke("OTHER", "x"));
  EXPECT_FALSE(c.Request("OTHER", v));
  c.Close();
  EXPECT_TRUE(testsupport::WaitFor([&] { return closed == 1; }));
}

// A wrong topic on a live service and a service nobody offers both fail in Open, and onOpen must
// not run for a client that was turned away.
TEST_F(LocalLinkTest, AnotherTopicOrServiceIsNoConversation) {
  platform::LinkClient c;
  EXPECT_FALSE(c.Open(service, "Other"));
  EXPECT_FALSE(c.Open(Service("nobody"), "Topic"));
  EXPECT_EQ(opened, 0);
}

TEST_F(LocalLinkTest, OnlyTheSameUserMayReachTheSocket) {
  struct stat st;
  ASSERT_EQ(::stat(server.FullName().c_str(), &st), 0);
  // The mask 077 keeps the group and other bits: mode 0600 gives 0, while 0660 would give 060.
  EXPECT_EQ(st.st_mode & 077, 0u);
}

TEST_F(LocalLinkTest, TheSocketLivesInAFolderOnlyTheUserMayEnter) {
  const std::string path = server.FullName();
  const std::string folder = path.substr(0, path.rfind('/'));
  struct stat st;
  // lstat reports a symbolic link as itself, so a link put in place of the folder fails the
  // directory check instead of passing for its target.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u) << folder;
}

TEST_F(LocalLinkTest, ASocketOfAnotherUserIsNeitherTalkedToNorTakenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a socket to another user";
  // A live server whose socket another user owns, and a name another user took first.
  ASSERT_EQ(::chown(server.FullName().c_str(), 65534, 65534), 0);
  // The server still listens and the service and topic are right; the owner of the socket file is
  // what makes Open refuse.
  platform::LinkClient c;
  EXPECT_FALSE(c.Open(service, "Topic"));
  EXPECT_EQ(opened, 0);
  const std::string squatted = Service("squat");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", squatted.c_str());
  // bind creates the socket file, and closing the descriptor does not remove it. What remains
  // looks like the name of a dead server, except for its owner.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(fd);
  ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
  platform::LinkServer second;
  EXPECT_FALSE(second.Listen(squatted, "Topic"));
  struct stat st;
  // The file must still be there with its foreign owner, which shows that Listen neither removed
  // nor replaced it.
  ASSERT_EQ(::lstat(squatted.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  ::unlink(squatted.c_str());
}

TEST_F(LocalLinkTest, AStreamOfGarbageEndsOnlyThatConversation) {
  // A bare socket gets round the framing of LinkClient. Read as a header, the text has "ar" for
  // its item length, 0x7261 or 29281, far over the limit of 255.
  QLocalSocket raw;
  raw.connectToServer(QString::fromStdString(service));
  ASSERT_TRUE(raw.waitForConnected(testsupport::kWaitMs));
  raw.write("garbage that is no frame");
  raw.flush();
  ASSERT_TRUE(testsupport::WaitFor([&] { return raw.state() == QLocalSocket::UnconnectedState; }));
  // A new client must still be served after the bad conversation was cut off.
  platform::LinkClient c;
  ASSERT_TRUE(c.Open(service, "Topic"));
  EXPECT_TRUE(c.Poke("ITEM", "x"));
}

TEST_F(LocalLinkTest, ASecondServerOfOneServiceIsRefusedButADeadOnesNameIsTaken) {
  platform::LinkServer second;
  EXPECT_FALSE(second.Listen(service, "Topic"));
  server.Close();
  // The same object that was refused above succeeds once the name is free, so a failed Listen
  // leaves a server usable.
  EXPECT_TRUE(second.Listen(service, "Topic"));
}

}  // namespace
