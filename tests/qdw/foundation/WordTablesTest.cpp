#include <gtest/gtest.h>

#include "qdw/foundation/language/WordTables.h"
#include "tests/qdw/foundation/CommandLanguageFixture.h"

using namespace qdw;
using qdwtest::Records;

namespace {

class WordTablesTest : public qdwtest::CommandLanguageTest {
 protected:
  void SetUp() override {
    CommandLanguageTest::SetUp();
    dir.write("qdwEng3.BSF", Records(10, {{1, "OPEN"}, {5, "DUP"}, {7, "lower"}, {70, "DUP"}, {80, "LAST"}}, 81));
    dir.write("qdwEng4.BSF", Records(10, {{1, "FILL"}, {16, "  ROUND  "}}, 17));
    LoadWordTables();
  }
};

TEST_F(WordTablesTest, FileTablesAreLookedUpByUpperCasedUntrimmedKey) {
  EXPECT_FALSE(IsErrorPending()) << Errors();
  EXPECT_EQ(LookupCommandWord("open"), 1);
  EXPECT_EQ(LookupCommandWord("LAST"), 80);
  EXPECT_EQ(LookupCommandWord("DUP"), 70);  // a word held twice is found at its higher row
  EXPECT_EQ(LookupCommandWord("OPEN "), 0);  // the key is not trimmed
  EXPECT_EQ(LookupCommandWord("lower"), 0);  // stored as read, so only upper-case rows are found
  EXPECT_EQ(LookupCommandWord("NOSUCH"), 0);
  EXPECT_EQ(LookupCommandWord(""), 79);  // an empty key meets the highest empty row
  EXPECT_EQ(LookupSubWord("round"), 16);  // rows are trimmed
  EXPECT_EQ(LookupSubWord("OPEN"), 0);

  std::string w = "kept";
  GetTableWord(1, 7, w);
  EXPECT_EQ(w, "lower");
  GetTableWord(5, 1, w);
  EXPECT_EQ(w, "lower");  // another table leaves the output alone
  GetTableWord(2, 17, w);
  EXPECT_EQ(w, "lower");  // so does a number outside the table
}

TEST_F(WordTablesTest, LookupsFollowTheNewestLoad) {
  EXPECT_EQ(LookupCommandWord("OPEN"), 1);
  dir.write("qdwEng3.BSF", Records(10, {{1, "SHUT"}, {80, "DUP"}}, 81));
  LoadWordTables();
  EXPECT_EQ(LookupCommandWord("OPEN"), 0);
  EXPECT_EQ(LookupCommandWord("shut"), 1);
  EXPECT_EQ(LookupCommandWord("DUP"), 80);
  EXPECT_EQ(LookupCommandWord("LAST"), 0);
}

TEST_F(WordTablesTest, BuiltInTables) {
  EXPECT_EQ(LookupNetWord("ping_qdw"), 10);
  EXPECT_EQ(LookupNetWord("PING_QDW "), 0);
  EXPECT_EQ(LookupNetWord("REGISTER_AS"), 1);
  EXPECT_EQ(LookupNetWord("SENDFAST"), 46);
  EXPECT_EQ(LookupEditorWord("newtext"), 1);
  EXPECT_EQ(LookupEditorWord("FONTSTYLE2I"), 39);
  EXPECT_EQ(LookupEditorWord("PRINT"), 43);
  // Every built-in word is found at its own number: no word is held twice.
  for (int table : {3, 4}) {
    for (int n = 1; n <= TableWordCount(table); ++n) {
      std::string w;
      GetTableWord(table, n, w);
      EXPECT_EQ(table == 3 ? LookupEditorWord(w) : LookupNetWord(w), n) << w;
      EXPECT_LE(w.size(), kTableWordLength);
    }
  }
}

TEST_F(WordTablesTest, SplitNetLine) {
  struct Case {
    std::string line;
    int number;
    std::string rest;
  } cases[] = {
      {"  LOCK   TABLE.BSF ", 36, "TABLE.BSF"},
      {"LOCK", 36, ""},
      {"lock a  b", 36, "a  b"},
      {"  hello there  ", 0, "hello there"},
      {"FARCOMMAND " + std::string(300, 'x'), 32, std::string(255, 'x')},
  };
  for (const Case& c : cases) {
    std::string rest = "old";
    EXPECT_EQ(SplitNetLine(c.line, rest), c.number) << c.line;
    EXPECT_EQ(rest, c.rest) << c.line;
  }
  std::string rest = "old";
  EXPECT_EQ(SplitNetLine("   ", rest), 0);
  EXPECT_EQ(rest, "old");
}

TEST_F(WordTablesTest, PendingErrorStopsTheLoad) {
  dir.write("qdwEng3.BSF", Records(10, {{1, "OTHER"}}, 81));
  ReportErrorText("earlier");
  LoadWordTables();
  EXPECT_EQ(LookupCommandWord("OPEN"), 1);
  ClearErrorState();
  LoadWordTables();
  EXPECT_EQ(LookupCommandWord("OPEN"), 0);
  EXPECT_EQ(LookupCommandWord("OTHER"), 1);
}

TEST_F(WordTablesTest, MissingLanguageTableGivesItsErrorTexts) {
  std::remove(dir.file("qdwEng4.BSF").c_str());
  LoadWordTables();
  std::string w;
  GetTableWord(2, 1, w);
  EXPECT_EQ(w, "error readin");  // the read failure text, cut to a word
  EXPECT_EQ(LookupNetWord("LOCK"), 36);  // the built-in tables still load
}

// The shipped word files: every command word and sub-word of both languages is found at
// its own row.
TEST(WordTablesShipped, BothLanguagesLoad) {
  CreateFoundationStacks();
  SetProgramFolder(testsupport::BinDir());
  for (int language : {1, 2}) {
    SetCommandWordFiles(language);
    ClearErrorState();
    LoadWordTables();
    ASSERT_FALSE(IsErrorPending());
    for (int table : {1, 2}) {
      for (int n = 1; n <= TableWordCount(table); ++n) {
        std::string w;
        GetTableWord(table, n, w);
        ASSERT_FALSE(w.empty()) << language << "/" << table << "/" << n;
        EXPECT_EQ(table == 1 ? LookupCommandWord(w) : LookupSubWord(w), n) << w;
      }
    }
  }
  std::string w;
  SetCommandWordFiles(1);
  LoadWordTables();
  GetTableWord(1, 1, w);
  EXPECT_EQ(w, "OPEN");
  FreeFoundationStacks();
}

}  // namespace
