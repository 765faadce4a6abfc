#include <gtest/gtest.h>

#include "qdw/commands/StateBuilder.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

class StateBuilderTest : public qdwtest::BlockTableTest {
 protected:
  // Journal: two document texts, debit, credit, debit, credit and common sub-keys,
  // quantity, amount (keyC 3, destC 9).
  void Journal(const std::vector<std::vector<std::string>>& rows) { Open({3, 3, 4, 4, 3, 3, 3, 4, 6}, rows); }
  std::string Build(const std::string& configuration) {
    BaseFileObj config;
    OpenTableFile(config, configuration);
    EXPECT_EQ(ErrorsText(), "");
    BuildNewState(config, 1, 2, 0, 3, 9, 1, CurrentTable->rowCount, 1, 0);
    CloseTableFile(config);
    return TakeRunError();
  }
  std::string Rows(const std::string& table) {
    BaseFileObj t;
    OpenTableFile(t, table);
    std::string all;
    for (int32_t r = 1; r <= t.rowCount; ++r) {
      for (int32_t c = 1; c <= t.format->columnCount; ++c) all += TrimBlanks(GetTableCell(t, r, c)) + ",";
      all += "|";
    }
    CloseTableFile(t);
    return all;
  }
};

TEST_F(StateBuilderTest, JournalRowsPostIntoStateAndAccounts) {
  WriteTable("STATE", {4, 10, 10}, {"100"});
  WriteTable("ACC", {4, 3, 10, 10}, {"100 a", "500 x"});
  WriteTable("CONF", {8, 2}, {"STATE   0", "ACC     1"});
  Journal({{"d", "e", "100", "200", "a", "", "", "1", "5"},
           {"d", "e", "100", "300", "b", "", "", "1", "7"},
           {"d", "e", "500", "", "x", "", "", "1", "x"}});
  EXPECT_EQ(Build("CONF.BSF"), "");
  // An empty credit code is a key of its own, sorted first.
  EXPECT_EQ(Rows("STATE.BSF"), ",,0.0000,|100,12.0000,,|200,,5.0000,|300,,7.0000,|500,0.0000,,|");
  // A new sub-key lands inside its code's run; the next code's run moves down.
  EXPECT_EQ(Rows("ACC.BSF"), "100,a,5.0000,,|100,b,7.0000,,|500,x,0.0000,,|");
  WriteTable("CONF", {8, 2}, {"STATE   0", "NONE    1"});
  EXPECT_EQ(Build("CONF.BSF"), ReadMessageText(1) + " NONE.BSF");
  WriteTable("CONF", {8, 2}, {"ACC     9"});
  EXPECT_EQ(Build("CONF.BSF"), ReadMessageText(84) + " ACC.BSF");
}

// Codes that share their first 30 (or 150) characters are two accounts: each posting
// lands once, in its own code's rows.
TEST_F(StateBuilderTest, CodesThatDifferFarToTheRightAreTwoAccounts) {
  const std::string one = std::string(160, 'A') + "1", two = std::string(160, 'A') + "2";
  WriteTable("ACC", {170, 3, 10, 10}, {one + std::string(9, ' ') + "a  ", two + std::string(9, ' ') + "a  "});
  WriteTable("CONF", {8, 2}, {"ACC     1"});
  Open({3, 3, 170, 170, 3, 3, 3, 4, 6}, {{"d", "e", one, "", "a", "", "", "1", "5"},
                                          {"d", "e", two, "", "a", "", "", "1", "7"},
                                          {"d", "e", two, "", "a", "", "", "1", "100"}});
  EXPECT_EQ(Build("CONF.BSF"), "");
  EXPECT_EQ(Rows("ACC.BSF"), one + ",a,5.0000,,|" + two + ",a,107.0000,,|");
}

}  // namespace
