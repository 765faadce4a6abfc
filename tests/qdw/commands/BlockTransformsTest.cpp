#include <gtest/gtest.h>

#include "platform/Cp1251.h"

#include "qdw/commands/BlockTransforms.h"
#include "qdw/commands/Evaluator.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

class BlockTransformsTest : public qdwtest::BlockTableTest {
 protected:
  void TearDown() override {
    BlockArgumentStyle = 0;
    qdwtest::BlockTableTest::TearDown();
  }
};

TEST_F(BlockTransformsTest, FillAndCarryDown) {
  Open({3, 3}, {{"A", "1"}, {"", "1"}, {"", "2"}, {"B", "2"}, {"", "1"}});
  CarryDownBlock(2, 1, 1, 5, 1);
  EXPECT_EQ(Column(1), "A|A|A|B|B");
  CarryDownBlock(3, 1, 1, 5, 2);
  EXPECT_EQ(Column(1), "A|||B|");
  EXPECT_EQ(Column(2), "1||2||1");
  CarryDownBlock(4, 1, 1, 5, 2);
  EXPECT_EQ(TakeRunError(), "Bad carry-down mode");
  FillBlock("xyz!", 2, 1, 3, 2);
  EXPECT_EQ(Column(1), "A|xyz|xyz|B|");
  FillBlock("", 1, 1, 9, 1);
  EXPECT_EQ(TakeRunError(), "Bad block");
}

TEST_F(BlockTransformsTest, NumberFormats) {
  Open({8}, {{"3.5"}, {"4"}, {"x"}});
  FormatBlockNumbers(1, 1, 3, 1, 8, 2);
  EXPECT_EQ(Cell(1, 1), "     3.5");
  EXPECT_EQ(Cell(2, 1), "       4");
  EXPECT_EQ(Cell(3, 1), "x       ");
  FormatBlockNumbers(1, 1, 2, 1, 8, 102);
  EXPECT_EQ(Cell(1, 1), "    3.50");
  EXPECT_EQ(Cell(2, 1), "    4.00");
  FormatBlockNumbers(1, 1, 1, 1, 8, 202);
  EXPECT_EQ(Cell(1, 1), "000003.5");
}

TEST_F(BlockTransformsTest, CleanUpRules) {
  struct Case {
    char rule;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {'_', "a b  c", "abc"},  {'0', "a    b", "a b"}, {'+', "   ", "0"},     {'+', "x", "x"},
      {'-', " 0.0", ""},       {'-', "0.5", "0.5"},   {',', "1.5", "1,5"},   {',', "a.b", "a.b"},
      {'.', "1,5", "1.5"},     {'.', "a,b", "a,b"},   {'/', " a b", " a b"}, {'s', " a", " a"},
  };
  for (const Case& c : cases) {
    Open({8}, {{c.before}});
    CleanBlockCells(c.rule, 1, 1, 1, 1);
    EXPECT_EQ(Column(1), c.after) << c.rule << " " << c.before;
  }
  CleanBlockCells('q', 1, 1, 1, 1);
  EXPECT_EQ(TakeRunError(), "Missing or wrong option: +/-/0/./,/_s");
}

TEST_F(BlockTransformsTest, DatesAndDayNumbers) {
  Open({12}, {{"1.1.2001"}, {"31.2.2001"}, {"bad"}, {"730486"}});
  ConvertBlockDates('+', 1, 1, 3, 1);
  EXPECT_EQ(Column(1), "730486|31.2.2001|bad|730486");
  EXPECT_TRUE(PendingErrorText.empty());
  Open({12}, {{"730486"}, {"99999999"}, {"-5"}, {"0"}, {"3652059"}, {"x"}});
  ConvertBlockDates('-', 1, 1, 6, 1);
  // Numbers without a date of four-digit years keep their cells.
  EXPECT_EQ(Column(1), "01.01.2001|99999999|-5|0|31.12.9999|x");
}

TEST_F(BlockTransformsTest, CaseAndCodePage) {
  // "Абв", "ря", "Ёё": the last two pairs lie outside a fixed shift of 64.
  Open({6, 4, 4}, {{"\xC0\xE1\xE2z", "ab", "\xF0\xFF\xA8\xB8"}});
  ConvertBlockText('D', 1, 1, 1, 1);
  EXPECT_EQ(Column(1), "\x80\xA1\xA2z");
  EXPECT_EQ(Column(2), "ab");
  ConvertBlockText('W', 1, 1, 1, 1);
  EXPECT_EQ(Column(1), "\xC0\xE1\xE2z");
  // The command takes the same table as the text exchange, both ways.
  EXPECT_EQ(Run("BLOCK CODEPAGE(1, 3, 1, 3-)"), "");
  EXPECT_EQ(Column(3), "\xE0\xEF\xF0\xF1");
  EXPECT_EQ(Run("BLOCK CODEPAGE(1, 3, 1, 3+)"), "");
  EXPECT_EQ(Column(3), "\xF0\xFF\xA8\xB8");
  ConvertBlockText('U', 1, 1, 1, 2);
  EXPECT_EQ(Column(1), "\xC0\xC1\xC2Z");
  EXPECT_EQ(Column(2), "AB");
  ConvertBlockText('L', 1, 2, 1, 2);
  EXPECT_EQ(Column(2), "ab");
  ConvertBlockText('Q', 1, 1, 1, 1);
  EXPECT_EQ(TakeRunError(), "Missing or wrong option: ULWD");
}

// Every letter pair Windows-1251 has changes case, Ё, Ґ and the Serbian, Macedonian,
// Ukrainian and Belarusian letters as well as A-Z and А-Я.
TEST_F(BlockTransformsTest, CaseTakesEveryLetterOfTheCodePage) {
  const std::string upper = platform::Utf8ToCp1251("ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁЂЃЄЅІЇЈЉЊЋЌЎЏҐ");
  const std::string lower = platform::Utf8ToCp1251("abcdefghijklmnopqrstuvwxyzабвгдежзийклмнопрстуфхцчшщъыьэюяёђѓєѕіїјљњћќўџґ");
  ASSERT_EQ(upper.size(), 73u);
  ASSERT_EQ(lower.size(), 73u);
  Open({80, 20}, {{lower, "1.5 \xB9 \xA7 \xB5"}, {upper, ""}});
  EXPECT_EQ(Run("BLOCK CASE(1, 1, 1, 2+)"), "");
  EXPECT_EQ(Column(1), upper + "|" + upper);
  EXPECT_EQ(Run("BLOCK CASE(1, 1, 2, 2-)"), "");
  EXPECT_EQ(Column(1), lower + "|" + lower);
  EXPECT_EQ(Column(2), "1.5 \xB9 \xA7 \xB5|");  // No, section and micro signs are no letters
}

TEST_F(BlockTransformsTest, FunctionsTakeTheCellAsAValue) {
  Open({12}, {{"-3"}, {"x"}, {"1)+(100"}, {"2.5"}, {""}});
  ApplyToBlockCells(0, 8, "", 1, 1, 5, 1);  // ABS
  EXPECT_EQ(TakeRunError(), "");
  // A cell that is no number stays: its text never becomes part of the expression.
  EXPECT_EQ(Column(1), "3|x|1)+(100|2.5|");
  ApplyToBlockCells(0, 7, "*2", 4, 1, 4, 1);  // ROUND(cell)*2
  EXPECT_EQ(Column(1), "3|x|1)+(100|4|");

  Open({12}, {{"it's"}, {"a'+'b"}, {"x"}});
  BlockArgumentStyle = 1;
  ApplyToBlockCells(0, 47, "", 1, 1, 3, 1);  // LENSTR
  EXPECT_EQ(Column(1), "4|5|1");
  Open({12}, {{"it's"}, {"a'+'b"}});
  ApplyToBlockCells(0, 62, "-()", 1, 1, 2, 1);  // SCOPY without its other arguments fails
  EXPECT_EQ(Column(1), "it's|a'+'b");
  EXPECT_EQ(TakeRunError(), "");
}

// The block command reads its function word as an expression reads a name before a
// group: a program file, also named through a string variable with "@".
TEST_F(BlockTransformsTest, ProgramFilesCalledAsFunctions) {
  dir.write("TWICE.PRG", "SRESULT$=FPARAM(1)*2\r\n");
  dir.write("SQ.PRG", "SRESULT$=FPARAM(1)*FPARAM(1)\r\n");
  Open({8}, {{"21"}, {"x"}, {"3"}});
  EXPECT_EQ(Run("BLOCK TWICE.PRG(1,1,2,1) +1"), "");
  EXPECT_EQ(Column(1), "43|1|3");  // a text argument counts 0 in FPARAM
  EXPECT_EQ(Run("BLOCK SQ.PRG(3,1,3,1)"), "");
  EXPECT_EQ(Column(1), "43|1|9");
  EXPECT_EQ(Run("P='sq.prg'"), "");
  EXPECT_EQ(Run("BLOCK @P(3,1,3,1)"), "");
  EXPECT_EQ(Column(1), "43|1|81");
  EXPECT_EQ(Eval("@P(5)+TWICE.PRG(1)"), "27");
  // No such file: no function, and said so; nothing is done.
  EXPECT_EQ(Run("BLOCK NONE.PRG(1,1,1,1)"), ReadMessageText(58) + " NONE.PRG");
  EXPECT_EQ(Column(1), "43|1|81");
}

TEST_F(BlockTransformsTest, ScrambleTwiceRestores) {
  Open({6, 5}, {{"secret", "a"}, {"text", "bb"}});
  const std::string before = FileBytes();
  BlockArgumentStyle = 2;
  ApplyToBlockCells(0, 0, "+77", 1, 1, 2, 2);
  EXPECT_NE(FileBytes(), before);
  ApplyToBlockCells(0, 0, "+77", 1, 1, 2, 2);
  EXPECT_EQ(FileBytes(), before);
}

TEST_F(BlockTransformsTest, HoursAndMinutes) {
  Open({6}, {{"1.5"}, {"1.3"}, {"x"}});
  ApplyToBlockCells(6, 0, "", 1, 1, 1, 1);
  ApplyToBlockCells(5, 0, "", 2, 1, 3, 1);
  EXPECT_EQ(Cell(1, 1), " 1.30 ");
  EXPECT_EQ(Cell(2, 1), " 1.50 ");
  EXPECT_EQ(Cell(3, 1), "x     ");  // text is no hours
  ApplyToBlockCells(9, 0, "", 1, 1, 1, 1);
  EXPECT_EQ(TakeRunError(), "Missing or wrong option:");
}

TEST_F(BlockTransformsTest, TransposeSquareBlocksOnly) {
  Open({2, 2, 2, 2}, {{"a", "b", "c", "z"}, {"d", "e", "f", "z"}, {"g", "h", "i", "z"}});
  TransposeBlock(1, 1, 3, 3);
  EXPECT_EQ(Column(1), "a|b|c");
  EXPECT_EQ(Column(2), "d|e|f");
  EXPECT_EQ(Column(3), "g|h|i");
  EXPECT_EQ(Column(4), "z|z|z");
  const std::string before = FileBytes();
  TransposeBlock(1, 1, 3, 2);
  EXPECT_EQ(TakeRunError(), "Bad block");
  TransposeBlock(1, 1, 2, 4);
  EXPECT_EQ(TakeRunError(), "Bad block");
  EXPECT_EQ(FileBytes(), before);
}

}  // namespace
