/*
 * Prints small tables to B.PRN and compares the bytes, then checks the recent tables list and work
 * record insertion. Print options are globals shared by all tests, so the fixture resets them
 * before and after each one. A test opens a table, changes options, prints and reads the file
 * back.
 */
#include <gtest/gtest.h>

#include <string>

#include "qdw/commands/RecentTables.h"
#include "qdw/commands/TablePrinting.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/HardStack.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

class PrintingTest : public qdwtest::BlockTableTest {
 protected:
  void SetUp() override {
    BlockTableTest::SetUp();
    SetPrintDefaults();
    PrintOptions.target = 2;
    PrintOptions.characterTable.clear();
    PrintOptions.convertCodePage = 0;
  }
  void TearDown() override {
    SetPrintDefaults();
    BlockTableTest::TearDown();
  }
  std::string Printed() { return dir.read("B.PRN"); }
};

TEST_F(PrintingTest, LinesCarryTheSeparatorsAndFrames) {
  Open({2, 4, 1}, {{"ab", "cdef", "g"}, {"1", "2", "3"}});
  PrintTable();
  EXPECT_EQ(ErrorsText(), "");
  EXPECT_EQ(Printed(), "|ab|cdef|g|\r\n|1 |2   |3|\r\n");
  PrintOptions.separatorKind = 4;
  PrintOptions.pitch = 1;
  PrintOptions.formFeed = 1;
  PrintTable();
  // The second print replaces B.PRN rather than adding to it. The literal is split after \x0F
  // because a following "a" would be read as another hex digit.
  EXPECT_EQ(Printed(), "\x0F" "abcdefg\r\n\x12\x0F" "1 2   3\r\n\x12\x0C");
  SetPrintDefaults();
  PrintOptions.target = 2;
  PrintOptions.characterTable.clear();
  PrintOptions.convertCodePage = 0;
  PrintFrameMode = 2;
  PrintTable();
  EXPECT_EQ(Printed(), "\xE3==T====T=+\r\n\xA2" "ab\xA2" "cdef\xA2g\xA2\r\n\xA2" "1 \xA2" "2   \xA2" "3\xA2\r\nL==\xA6====\xA6=+\r\n");
}

TEST_F(PrintingTest, PagesAreConfirmedAndCharactersTranslated) {
  Open({1}, {{"A"}, {"B"}, {"A"}});
  static int asked = 0;
  asked = 0;
  // The answer is 1 once, then 0. With one line a page, the first page prints unasked, the second
  // after the yes, and the third is refused with message 56.
  Hooks().AskUser = [](const std::string&, const std::string&, int32_t, int32_t& result) {
    result = ++asked < 2 ? 1 : 0;
  };
  PrintOptions.pageLength = 1;
  PrintTable();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(ErrorsText(), ReadMessageText(56) + "\n");
  EXPECT_EQ(Printed(), "|A|\r\n|B|\r\n");
  ClearErrorState();
  std::vector<std::string> rows(66, "");
  // Row n holds the replacement for character code n: index 64 is row 65, so "A" (65) becomes "B"
  // (66), while empty rows leave their characters alone.
  rows[64] = "66";
  WriteTable("CHARS", {3}, rows);
  PrintOptions.pageLength = 60;
  PrintOptions.characterTable = "CHARS";
  PrintTable();
  EXPECT_EQ(Printed(), "|B|\r\n|B|\r\n|B|\r\n");
  // 300 does not fit a byte, so "A" stays as it is; a missing table also changes nothing and
  // raises no error.
  rows[64] = "300";
  WriteTable("CHARS", {3}, rows);
  EXPECT_EQ(TranslatePrintCharacters("AB", "CHARS"), "AB");
  EXPECT_EQ(TranslatePrintCharacters("AB", "NONE"), "AB");
  EXPECT_EQ(ErrorsText(), "");
}

TEST_F(PrintingTest, RecentTablesFileAndWorkRecordInsertion) {
  HardStack list;
  HardStackInit(list, 32, 256);
  for (const char* e : {"A.BSF 1 2", "B.BSF 3 4", "C.BSF 5 6"}) HardStackPushText(list, e);
  WriteTableStackFile(list, "QDTABLESTACK.BSF");
  HardStackDone(list);
  EXPECT_EQ(ErrorsText(), "");
  EXPECT_EQ(Run("OPEN QDTABLESTACK"), "");
  // The last entry pushed comes first, and each is split at its first blank.
  EXPECT_EQ(Column(1), "C.BSF|B.BSF|A.BSF");
  EXPECT_EQ(Column(2), "5 6|3 4|1 2");
  Open({3}, {{"r1"}, {"r2"}, {"r3"}});
  PutRecordField(*CurrentTable, CurrentTable->workRecord.data(), 1, "new");
  InsertWorkRecordAt(2);
  EXPECT_EQ(Column(1), "r1|new|r2|r3");
  // With four rows, 5 is one past the end and appends; with five, 7 would leave a gap and is
  // refused, the row count unchanged.
  InsertWorkRecordAt(5);
  EXPECT_EQ(Column(1), "r1|new|r2|r3|new");
  InsertWorkRecordAt(7);
  EXPECT_EQ(TakeRunError(), ReadMessageText(25));
  EXPECT_EQ(CurrentTable->rowCount, 5);
}

}  // namespace
