// Requests from network peers: the queue of 100 and its busy answer, the far command's
// replies, the notices acted on at once and the words that are refused.
#include "qdw/tablewindow/RemoteRequests.h"

#include <gtest/gtest.h>

#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "tests/qdw/tablewindow/TableWindowFixture.h"

using namespace qdw;

namespace {

std::vector<std::pair<std::string, std::string>> sent;  // peer, line
std::vector<std::string> ran;

class RemoteRequestsTest : public qdwtest::TableWindowTest {
 protected:
  void SetUp() override {
    TableWindowTest::SetUp();
    ASSERT_EQ(SystemStart(1280, nullptr), StartOutcome::Running);
    sent.clear();
    ran.clear();
    RemoteRequestBusy = false;
    PurgeRemoteQueue = 0;
    InstallRemoteRequests();
    Hooks().PeerSendHook = [](const std::string& peer, const std::string& text) { sent.emplace_back(peer, text); };
    Hooks().TableCommandHook = [](const std::string& line, bool& ok) {
      ran.push_back(line);
      ExecuteCommandLine(line);
      ok = !IsRunErrorSet();
      if (!ok) {
        ReportRunError();
        ShowErrorList(*ErrorStack);
      }
    };
    RemoteNotices() = {};
    RemoteNotices().canRunQueued = [] { return true; };
  }
  void TearDown() override {
    RemoteNotices() = {};
    RequestingPeer.clear();
    if (ErrorStack) SystemShutdown();
    TableWindowTest::TearDown();
  }
};

TEST_F(RemoteRequestsTest, FarCommandsAreAnsweredWithTheirResultWhenIdle) {
  HandleNetRequest(1, "FARCOMMAND SRESULT$='abc'", "ann");
  HandleNetRequest(1, "FARCOMMAND SRESULT$=42", "bob");
  EXPECT_TRUE(ran.empty());  // nothing runs inside the network handler
  EXPECT_EQ(QueuedRemoteRequests(), 2);
  QdIdleProc();  // one per idle call
  EXPECT_EQ(ran.size(), 1u);
  QdIdleProc();
  const std::vector<std::pair<std::string, std::string>> want = {{"ann", "farok s#abc"}, {"bob", "farok r#42"}};
  EXPECT_EQ(sent, want);
  EXPECT_EQ(QueuedRemoteRequests(), 0);
  EXPECT_EQ(RequestingPeer, "");
}

TEST_F(RemoteRequestsTest, AFailedFarCommandSendsOnlyItsErrors) {
  HandleNetRequest(1, "FARCOMMAND SRESULT$=1+*", "ann");
  QdIdleProc();
  ASSERT_FALSE(sent.empty());
  for (const auto& [peer, line] : sent) {
    EXPECT_EQ(peer, "ann");
    EXPECT_EQ(line.rfind("farerror ", 0), 0u) << line;
  }
}

TEST_F(RemoteRequestsTest, TheQueueHoldsAHundredAndAnswersTheNextBusy) {
  ProgramRunning = 1;  // everything that arrives meanwhile waits
  for (int i = 0; i < 101; ++i) HandleNetRequest(1, "FARCOMMAND X" + std::to_string(i) + "=1", "p" + std::to_string(i));
  ProgramRunning = 0;
  EXPECT_EQ(QueuedRemoteRequests(), 100);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_pair(std::string("p100"), std::string("farerror busy")));
  while (QueuedRemoteRequests() > 0) QdIdleProc();
  ASSERT_EQ(ran.size(), 100u);
  EXPECT_EQ(ran.front(), "X0=1");  // in arrival order
  EXPECT_EQ(ran.back(), "X99=1");
}

TEST_F(RemoteRequestsTest, APurgeDropsTheQueueAndNothingRunsWhileTheWindowCannot) {
  HandleNetRequest(2, "FARREQUEST X=1", "ann");
  RemoteNotices().canRunQueued = [] { return false; };
  QdIdleProc();
  EXPECT_TRUE(ran.empty());
  RemoteNotices().canRunQueued = [] { return true; };
  PurgeRemoteQueue = 1;
  QdIdleProc();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(QueuedRemoteRequests(), 0);
  EXPECT_FALSE(PurgeRemoteQueue);
}

TEST_F(RemoteRequestsTest, NoticesActAtOnceAndUnknownWordsAreErrors) {
  std::string updated, blocked;
  RemoteNotices().updateTable = [&](const std::string& f) { updated = f; };
  RemoteNotices().blockFace = [&](const std::string& rest, const std::string& sender) { blocked = sender + ":" + rest; };
  HandleNetRequest(1, "UPDATE_TABLE C:\\T.BSF", "ann");
  HandleNetRequest(1, "BLOCK_FACE why#*", "bob");
  EXPECT_EQ(updated, "C:\\T.BSF");
  EXPECT_EQ(blocked, "bob:why#*");
  HandleNetRequest(1, "PING x", "ann");
  ASSERT_TRUE(IsRunErrorSet());
  EXPECT_NE(RunErrorText.find("unknown by the net \"PING x\""), std::string::npos) << RunErrorText;
  ClearRunError();
  HandleNetRequest(2, "FARCOMMAND x", "ann");
  EXPECT_NE(RunErrorText.find("unrecognized onidle by the net"), std::string::npos) << RunErrorText;
  ClearRunError();
  EXPECT_EQ(QueuedRemoteRequests(), 0);
}

// The sender of a far command takes the first reply after it as the command's answer, and a
// reaction's reply looks the same: a reaction's replies go out behind the answer of a
// command its sender has waiting, and the reactions to a command answer right behind it,
// errors too.
TEST_F(RemoteRequestsTest, ReactionRepliesFollowTheAnswerOfTheirSendersCommand) {
  dir.write("REACT.PRG", "SRESULT$=99\r\n");
  NetReactionText = "REACT.PRG";
  NetReactionNumber = 0;
  Hooks().NetReactionHook("ann", 18, "hello");           // a message to react to,
  HandleNetRequest(1, "FARCOMMAND SRESULT$=1", "ann");  // then a command
  NetReactionText = "NOSUCH";                            // whose reaction fails
  Hooks().NetReactionHook("ann", 18, NetWordText(32) + " SRESULT$=1");
  NetReactionText = "REACT.PRG";
  Hooks().NetReactionHook("cid", 18, "hi");  // no command of cid's waits
  QdIdleProc();
  EXPECT_TRUE(sent.empty());  // ann's command waits: the reaction's reply with it
  QdIdleProc();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent.front(), std::make_pair(std::string("ann"), std::string("farok r#1")));
  EXPECT_EQ(sent[1].second.rfind("farerror ", 0), 0u) << sent[1].second;
  EXPECT_EQ(sent.back(), std::make_pair(std::string("ann"), std::string("farok r#99")));
  for (const auto& [peer, line] : sent) EXPECT_EQ(peer, "ann") << line;
  sent.clear();
  QdIdleProc();
  const std::vector<std::pair<std::string, std::string>> cid = {{"cid", "farok r#99"}};
  EXPECT_EQ(sent, cid);
  EXPECT_EQ(QueuedRemoteRequests(), 0);
  NetReactionText.clear();
}

TEST_F(RemoteRequestsTest, AnInstanceTextRunsOnce) {
  InstanceText = "FARREQUEST Y=2";
  QdIdleProc();
  QdIdleProc();
  EXPECT_EQ(ran, std::vector<std::string>{"Y=2"});
  EXPECT_TRUE(InstanceText.empty());
}

TEST_F(RemoteRequestsTest, TheWaitProgramIsQueuedForItsFilterAndForPrivateMessages) {
  ASSERT_TRUE(Hooks().NetReactionHook);
  NetReactionText = "REACT";
  NetReactionNumber = 5;
  const std::string w5 = NetWordText(5), w7 = NetWordText(7), priv = NetWordText(18);
  Hooks().NetReactionHook("ann", 5, w5 + " hello");
  Hooks().NetReactionHook("bob", 18, priv + " x:y");
  Hooks().NetReactionHook("cid", 7, w7 + " other");  // filtered out
  Hooks().NetReactionHook("", 5, w5 + " nobody");      // no sender
  Hooks().NetReactionHook("dan", 5, "plain text");     // no word: the message number stands in
  NetReactionNumber = 0;
  Hooks().NetReactionHook("eve", 7, w7 + " any");
  Hooks().NetReactionHook("fay", 0, "plain");  // number 0 is never a reaction
  NetReactionText.clear();
  Hooks().NetReactionHook("gus", 7, w7 + " unset");
  while (QueuedRemoteRequests() > 0) QdIdleProc();
  const std::vector<std::string> want = {"REACT(5,'hello','ann')", "REACT(18,'x:y','bob')",
                                         "REACT(5,'plain text','dan')", "REACT(7,'any','eve')"};
  EXPECT_EQ(ran, want);
  NetReactionNumber = 0;
}

}  // namespace
