// Kv's DDE client against a running qdw: the wrapped and plain exchanges, the start of
// qdw when none runs, and the texts of the failures.
#include "kv/foundation/QdWDdeLink.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>

#include "tests/kv/foundation/dde/QdwProcess.h"
#include "tests/support/TempDir.h"

namespace {

TEST(QdWDdeLink, TrimDdeReplyCutsTheItemsLineEnd) {
  EXPECT_EQ(kv::TrimDdeReply("OK\r\n"), "OK");
  EXPECT_EQ(kv::TrimDdeReply("7"), "7");
  EXPECT_EQ(kv::TrimDdeReply("  2\r\n  "), "2");
  EXPECT_EQ(kv::TrimDdeReply(""), "");
}

TEST(QdWDdeLink, WithoutQdWNothingIsSentAndTheErrorsSaySo) {
  setenv("SUITE_LINK_SCOPE", ("none" + std::to_string(::getpid())).c_str(), 1);
  kv::QdWDdeLink link;
  link.program = "/nonexistent/qdw";
  std::string reply, error;
  kv::SendDdeRequest(link, 5, "SUM(A)", reply, error);
  EXPECT_EQ(error, "could not establish connection");
  EXPECT_FALSE(kv::RequestQdW("DDE(3)", link, reply, error));
  EXPECT_EQ(error, "DDE is not open");
}

// One qdw for the exchanges, with its own link names and folder.
class QdWDdeExchange : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  QProcess qdw;
  std::string scope = "dde" + std::to_string(::getpid());

  void SetUp() override {
    setenv("SUITE_LINK_SCOPE", scope.c_str(), 1);
    ASSERT_TRUE(kvtest::StartQdwWithLink(qdw, dir.path()));
  }
  void TearDown() override {
    qdw.kill();
    qdw.waitForFinished(10000);
  }
};

TEST_F(QdWDdeExchange, AKvProgramsCommandRunsInQdWAndItsAnswerComesBack) {
  kv::QdWDdeLink link;
  std::string reply, error;
  // Wrapped: DDE(3), the request, dde (6,'...'), DDE(4).
  kv::SendDdeRequest(link, 6, "1+1", reply, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(reply, "OK") << "DDE(3) ran";
  EXPECT_EQ(kv::TrimDdeReply(link.answer), "2");
  kv::SendDdeRequest(link, 6, "'ab'+'c'", reply, error);
  EXPECT_EQ(kv::TrimDdeReply(link.answer), "'abc'");
  // A line runs in QdW and leaves its state there.
  kv::SendDdeRequest(link, 5, "X=7", reply, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(kv::TrimDdeReply(link.answer), "OK");
  kv::SendDdeRequest(link, 6, "X*6", reply, error);
  EXPECT_EQ(kv::TrimDdeReply(link.answer), "42");
  // A failing evaluation's error text is the answer.
  kv::SendDdeRequest(link, 6, "1+*", reply, error);
  EXPECT_EQ(error, "");
  EXPECT_NE(kv::TrimDdeReply(link.answer), "");
  // Plain: the line alone. One that runs answers "OK", one that fails its error, and an
  // empty one runs nothing and answers nothing.
  kv::SendDdeRequest(link, 1, "A=1", reply, error);
  EXPECT_EQ(kv::TrimDdeReply(link.answer), "OK");
  kv::SendDdeRequest(link, 1, "OPEN NOSUCH", reply, error);
  EXPECT_EQ(kv::TrimDdeReply(link.answer).rfind("File not found: NOSUCH", 0), 0u) << link.answer;
  kv::SendDdeRequest(link, 1, "", reply, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(link.answer, "");
  kv::CloseQdWDdeLink(link);
  EXPECT_EQ(kv::QdWDdeOpen, 0);
}

TEST(QdWDdeStart, AClientThatFindsNoQdWStartsItAndTalks) {
  setenv("SUITE_LINK_SCOPE", ("start" + std::to_string(::getpid())).c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testsupport::TempDir dir(true);
  kv::QdWDdeLink link;
  link.program = testsupport::BinDir() + "/qdw";
  std::string reply, error;
  kv::SendDdeRequest(link, 6, "2*3", reply, error);
  const int64_t pid = link.conversation->StartedPid();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(kv::TrimDdeReply(link.answer), "6");
  kv::CloseQdWDdeLink(link);
  if (pid > 0) ::kill(pid_t(pid), SIGKILL);
}

}  // namespace
