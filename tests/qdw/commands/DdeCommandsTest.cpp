// The DDE command: its mode, the requests it runs for a DDE client with their answers,
// the texts other instances may run, and the network command's own words.
#include "qdw/commands/DdeCommands.h"

#include <gtest/gtest.h>

#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

class DdeCommandsTest : public qdwtest::CommandMachineTest {
 protected:
  void TearDown() override {
    DdeMode = ServingDde = 0;
    DdeReply.clear();
    InstanceCommandTexts.clear();
    InstanceLink() = {};
    CommandMachineTest::TearDown();
  }
  // Runs a line as the DDE server does and gives the answer.
  std::string Serve(const std::string& line) {
    DdeReply.clear();
    ServingDde = 1;
    ExecuteCommandLine(line);
    ServingDde = 0;
    EXPECT_EQ(TakeRunError(), "") << line;
    return DdeReply;
  }
};

TEST_F(DdeCommandsTest, RequestsAnswerOnlyInDdeMode) {
  EXPECT_EQ(Run("T='ab'"), "");
  EXPECT_EQ(Serve("DDE(6,'1+1')"), "");  // outside DDE mode: nothing
  EXPECT_EQ(Serve("DDE(3)"), "");
  EXPECT_EQ(DdeMode, 1);
  EXPECT_EQ(Serve("DDE(6,'1+1')"), "2");
  EXPECT_EQ(Serve("DDE(6,'T')"), "'ab'");  // a text answers in quotes
  EXPECT_EQ(Serve("DDE(5)"), "DDE missing command");
  EXPECT_EQ(Serve("DDE(5,'Q=4')"), "");
  EXPECT_EQ(Number("Q"), 4);
  // A failing line leaves its error in the answer and no run error.
  EXPECT_NE(Serve("DDE(5,'X.Y=1')").find("Unknown command or word"), std::string::npos);
  EXPECT_NE(Serve("DDE(6,'1+')"), "");
  EXPECT_EQ(Serve("DDE(4)"), "");
  EXPECT_EQ(DdeMode, 0);
}

TEST_F(DdeCommandsTest, StoredTextsTheNewestOfANumberWinsUntilEmptied) {
  EXPECT_EQ(Run("DDE(201,7,'A=1')"), "");
  EXPECT_EQ(Run("DDE(201,7,'A=2')"), "");
  EXPECT_EQ(FindStoredCommandText(7), "A=2");
  EXPECT_EQ(FindStoredCommandText(8), "");
  EXPECT_NE(Run("DDE(201,200,'B=1')"), "");  // numbers are 1 to 199
  EXPECT_EQ(Run("DDE(202)"), "");
  EXPECT_EQ(FindStoredCommandText(7), "");
}

TEST_F(DdeCommandsTest, PostingAMessageWithFourValuesSendsOneAndOne) {
  static std::vector<std::array<int32_t, 4>> posts;
  posts.clear();
  InstanceLink().Post = [](int32_t t, int32_t k, int32_t w, int32_t l) {
    posts.push_back({t, k, w, l});
    return true;
  };
  InstanceLink().OwnId = [] { return 55; };
  EXPECT_EQ(Run("DDE(110,1234,2,9)"), "");
  EXPECT_EQ(Run("DDE(110,1234,2,9,8)"), "");
  EXPECT_EQ(Run("DDE(203,1234,7)"), "");
  const std::vector<std::array<int32_t, 4>> want = {{1234, 2, 1, 1}, {1234, 2, 9, 8}, {1234, 5, 55, 7}};
  EXPECT_EQ(posts, want);
  EXPECT_EQ(Run("DDE(204)"), "");
  EXPECT_EQ(Number("SRESULT$"), 55);
}

TEST_F(DdeCommandsTest, NetworkWordsOfTheCommandItself) {
  EXPECT_EQ(Run("NET REACTION('RUN.PRG',3)"), "");
  EXPECT_EQ(NetReactionText, "RUN.PRG");
  EXPECT_EQ(NetReactionNumber, 3);
  EXPECT_NE(Run("NET REACTION(1)"), "");
  EXPECT_EQ(Run("NET USERMODE('FILETIME',60000)"), "");
  EXPECT_DOUBLE_EQ(NetFileTimeLimit, 60000 / 86400000.0);
  EXPECT_NE(Run("NET USERMODE('OTHER',1)").find("wait/filetime/commandtime"), std::string::npos);
  EXPECT_EQ(Run("NET USER_LIST"), "Unknown command or word: USER_LIST");
}

}  // namespace
