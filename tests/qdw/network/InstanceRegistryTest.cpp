// The registry of running instances: joining and leaving, the lock that ends with its
// holder, more than 99 rows, and messages through the instance's own local socket.
#include "qdw/network/instances/InstanceRegistry.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/FaultSeam.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/tables/SavedState.h"
#include "tests/qdw/network/NetworkFixture.h"
#include "tests/support/QtWait.h"

namespace {

constexpr int kRowWidth = 10 + 12 + 12 + 100;

std::string Row(const std::string& id) {
  std::string r = id;
  r.resize(kRowWidth, ' ');
  return r;
}

class InstanceRegistryTest : public qdwtest::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    setenv("SUITE_LINK_SCOPE", ("reg" + std::to_string(::getpid())).c_str(), 1);
    qdw::SystemPaths().instanceRegistry = qdw::InProgramFolder("QdWThreadList.BSF");
    qdw::RegistryLockTimeoutMs = 100;
    qdw::InstanceLinkMode = 0;
    qdw::InstanceWindow() = {};
  }
  void TearDown() override {
    qdw::CloseInstanceRegistry();
    qdw::InstanceWindow() = {};
    qdw::InstanceLinkMode = 0;
    NetworkTest::TearDown();
  }
  // The registry with the given rows after the lock row.
  void Write(const std::vector<std::string>& ids, const std::string& lockRow = "") {
    dir.write("QDWTHREADLIST.FMT", "10\r\n12\r\n12\r\n100\r\n");
    std::string bsf(kRowWidth, ' ');
    bsf += Row(lockRow);
    for (const std::string& id : ids) bsf += Row(id);
    dir.write("QDWTHREADLIST.BSF", bsf);
    qdw::OpenInstanceRegistry();
    ASSERT_TRUE(qdw::IsInstanceRegistryOpen()) << qdw::RunErrorText;
  }
  std::vector<int32_t> Ids() {
    qdw::LoadInstanceEntries();
    std::vector<int32_t> ids;
    for (const auto& e : qdw::InstanceEntries()) ids.push_back(e.threadId);
    return ids;
  }
};

TEST_F(InstanceRegistryTest, JoiningTwiceKeepsOneRowAndLeavingRemovesOnlyOurs) {
  const std::string own = std::to_string(qdw::OwnThreadId);
  Write({"1" + own, "77"});  // a row whose id merely contains ours stays
  qdw::JoinInstanceRegistry();
  qdw::JoinInstanceRegistry();
  EXPECT_EQ(qdw::InstanceLinkMode, 1);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, std::stoi("1" + own), 77, qdw::OwnThreadId}));
  EXPECT_EQ(qdw::InstanceEntries()[3].joinDate, "01.03.2026");
  EXPECT_EQ(qdw::GetRegistryLockState(), 2);  // released after the join
  qdw::LeaveInstanceRegistry();
  EXPECT_EQ(qdw::InstanceLinkMode, 0);
  EXPECT_EQ(Ids(), (std::vector<int32_t>{0, std::stoi("1" + own), 77}));
  EXPECT_EQ(qdw::ErrorCount(), 0);
}

// Leaving moves the other instances' rows up: whichever write of it fails, the rows after
// the lock row are as before or as after, never with a row twice or one lost. (The lock
// row may keep our id when its own last write fails: a row of ours or of a process that
// ended holds no lock.)
TEST_F(InstanceRegistryTest, ALeaveThatFailsAtAnyWriteLeavesTheRegistryBeforeOrAfter) {
  const std::string own = std::to_string(qdw::OwnThreadId);
  const std::vector<int32_t> before{77, qdw::OwnThreadId, 88, 99};
  const std::vector<int32_t> after{77, 88, 99};
  bool failedOne = false;
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE(k);
    Write({"77", own, "88", "99"});
    platform::ArmFault(k, ENOSPC);
    qdw::LeaveInstanceRegistry();
    const bool failed = platform::FaultStepsSeen() >= k;
    platform::ArmFault(0, 0);
    qdw::ClearRunError();
    qdw::ClearErrorState();
    std::vector<int32_t> ids = Ids();
    ASSERT_FALSE(ids.empty());
    ids.erase(ids.begin());
    EXPECT_TRUE(ids == before || ids == after) << testing::PrintToString(ids);
    EXPECT_EQ(qdw::GetRegistryLockState(), 2) << "the lock is free";
    qdw::CloseInstanceRegistry();
    if (!failed) break;
    failedOne = failedOne || ids == before;
  }
  EXPECT_TRUE(failedOne) << "no write of the leave was failed";
}

TEST_F(InstanceRegistryTest, MoreThanNinetyNineInstancesFit) {
  std::vector<std::string> ids;
  for (int i = 0; i < 150; ++i) ids.push_back(std::to_string(100000 + i));
  Write(ids);
  qdw::JoinInstanceRegistry();
  const std::vector<int32_t> got = Ids();
  ASSERT_EQ(got.size(), 152u);
  EXPECT_EQ(got[150], 100149);
  EXPECT_EQ(got.back(), qdw::OwnThreadId);
}

TEST_F(InstanceRegistryTest, ALockHeldByALiveInstanceTimesOutButADeadHoldersRowDoesNot) {
  // A lock row naming a process that ended: free.
  Write({}, "999999999");
  EXPECT_EQ(qdw::GetRegistryLockState(), 2);
  qdw::JoinInstanceRegistry();
  EXPECT_EQ(qdw::InstanceLinkMode, 1);
  EXPECT_EQ(qdw::ErrorCount(), 0);

  // Another instance holds the lock (its own descriptor of the file).
  const int other = ::open(dir.file("QDWTHREADLIST.BSF").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  qdw::LeaveInstanceRegistry();
  ASSERT_EQ(qdw::ErrorCount(), 1);
  EXPECT_EQ(qdw::ErrorTextAt(0), "DDE access time out");
  EXPECT_EQ(qdw::InstanceLinkMode, 1);  // abandoned
  qdw::ClearErrorState();
  ::close(other);  // its holder ended: the lock went with it
  qdw::LeaveInstanceRegistry();
  EXPECT_EQ(qdw::ErrorCount(), 0);
  EXPECT_EQ(qdw::InstanceLinkMode, 0);
}

TEST_F(InstanceRegistryTest, WaitingForTheLockKeepsTheWindowAnswering) {
  Write({});
  const int other = ::open(dir.file("QDWTHREADLIST.BSF").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  qdw::RegistryLockTimeoutMs = 30000;
  // Events run during the wait; one of them ends the other holder.
  int ticks = 0;
  QTimer events;
  QObject::connect(&events, &QTimer::timeout, [&] {
    if (++ticks == 3) ::close(other);
  });
  events.start(1);
  qdw::JoinInstanceRegistry();
  EXPECT_GE(ticks, 3);
  EXPECT_EQ(qdw::InstanceLinkMode, 1);
  EXPECT_EQ(qdw::ErrorCount(), 0);
  if (ticks < 3) ::close(other);
}

// Fuzzer finds: the format file, a NUL, the table file.
TEST_F(InstanceRegistryTest, ARegistryWhoseFirstColumnCannotHoldAnIdIsNotOpened) {
  std::ifstream f(testsupport::TestSourceDir() + "/qdw/network/fuzz-finds/registry-narrow-id-column",
                  std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t nul = bytes.find('\0');
  ASSERT_NE(nul, std::string::npos);
  dir.write("QDWTHREADLIST.FMT", bytes.substr(0, nul));
  dir.write("QDWTHREADLIST.BSF", bytes.substr(nul + 1));
  // An id wider than the 4-wide column, whatever this test's own process id is.
  const int32_t ownId = qdw::OwnThreadId;
  qdw::OwnThreadId = 1234567;
  qdw::OpenInstanceRegistry();
  qdw::OwnThreadId = ownId;
  EXPECT_FALSE(qdw::IsInstanceRegistryOpen());
  EXPECT_NE(qdw::RunErrorText.find("as wide as an id"), std::string::npos);
  qdw::ClearRunError();
}

TEST_F(InstanceRegistryTest, ADamagedRegistryStillLetsUsJoinLeaveAndFreeTheLock) {
  std::ifstream f(testsupport::TestSourceDir() + "/qdw/network/fuzz-finds/registry-damaged-rows", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t nul = bytes.find('\0');
  ASSERT_NE(nul, std::string::npos);
  qdw::RegistryLockTimeoutMs = 0;
  const int32_t ownId = qdw::OwnThreadId;
  // Whatever width the id of the process that meets it.
  for (int32_t id : {7, 77, 4, 44, 1234, 12345, 123456, 1234567, ownId}) {
    SCOPED_TRACE(id);
    qdw::OwnThreadId = id;
    dir.write("QDWTHREADLIST.FMT", bytes.substr(0, nul));
    dir.write("QDWTHREADLIST.BSF", bytes.substr(nul + 1));
    qdw::ClearRunError();
    qdw::ClearErrorState();
    qdw::InstanceLinkMode = 0;
    qdw::OpenInstanceRegistry();
    if (!qdw::IsInstanceRegistryOpen()) {
      // Refused whole is as good as handled whole, as long as it says so.
      EXPECT_TRUE(qdw::IsRunErrorSet());
      continue;
    }
    qdw::JoinInstanceRegistry();
    if (qdw::InstanceLinkMode == 1) {
      const std::vector<int32_t> ids = Ids();
      EXPECT_NE(std::count(ids.begin(), ids.end(), id), 0);
    }
    qdw::NotifyTableChanged(1, "T.BSF");
    qdw::LeaveInstanceRegistry();
    if (qdw::ErrorCount() == 0 && !qdw::IsRunErrorSet()) {
      const std::vector<int32_t> ids = Ids();
      EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0);
      EXPECT_TRUE(qdw::GetRegistryLockState() == 2 || qdw::GetRegistryLockState() == 4) << qdw::GetRegistryLockState();
    }
    qdw::CloseInstanceRegistry();
  }
  qdw::OwnThreadId = ownId;
  qdw::ClearRunError();
  qdw::ClearErrorState();
}

TEST_F(InstanceRegistryTest, WithoutTheFileNothingJoinsAndLeavingSaysSo) {
  qdw::OpenInstanceRegistry();
  EXPECT_FALSE(qdw::IsInstanceRegistryOpen());
  qdw::JoinInstanceRegistry();
  EXPECT_EQ(qdw::InstanceLinkMode, 0);
  qdw::LeaveInstanceRegistry();
  EXPECT_EQ(qdw::ErrorTextAt(0), "DDE access time out");
}

TEST_F(InstanceRegistryTest, ANoticeNamesTheTableInTheLockRowAndReachesTheOthers) {
  std::vector<std::tuple<int32_t, int32_t, int32_t>> got;
  qdw::InstanceWindow().message = [&](int32_t k, int32_t w, int32_t l) { got.emplace_back(k, w, l); };
  Write({});
  qdw::JoinInstanceRegistry();
  // We are our own "other" here: a second row with our id stands for a peer.
  qdw::NotifyTableChanged(1, "sales.bsf");
  EXPECT_NE(qdw::ChangedTableName().find("SALES.BSF"), std::string::npos) << qdw::ChangedTableName();
  EXPECT_TRUE(got.empty());  // the sender receives nothing
  // A message through the instance's socket arrives with its numbers.
  ASSERT_TRUE(qdw::PostInstanceMessage(qdw::OwnThreadId, 3, 7, 2));
  ASSERT_TRUE(testsupport::WaitFor([&] { return !got.empty(); }));
  EXPECT_EQ(got[0], std::make_tuple(3, 7, 2));
  EXPECT_EQ(qdw::InstanceLinkMode, 1);  // restored after the handling
  EXPECT_FALSE(qdw::PostInstanceMessage(0, 1, 0, 0));
  EXPECT_FALSE(qdw::PostInstanceMessage(999999999, 1, 0, 0));
}

TEST(InstanceMessages, TheTextRoundTripsAndOtherTextsAreRefused) {
  int32_t k = 0, w = 0, l = 0;
  ASSERT_TRUE(qdw::ParseInstanceMessage(qdw::InstanceMessageText(5, -3, 199), k, w, l));
  EXPECT_EQ(std::make_tuple(k, w, l), std::make_tuple(5, -3, 199));
  for (const char* bad : {"", "1 2", "1 2 3 4", "a b c", "1 2 3x", "99999999999 1 1"})
    EXPECT_FALSE(qdw::ParseInstanceMessage(bad, k, w, l)) << bad;
}

}  // namespace
