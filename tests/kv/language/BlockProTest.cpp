/*
 * Checks the operations that compute, fill, format, search, import and export cells of the current
 * base, and the deletion of bases. Most take a block as first row, first column, last row, last
 * column, counted from 1 and inclusive. Bad blocks are refused with an error, while cells that
 * cannot be computed are skipped without one, so the tests look at both the rows and CurrentError.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "kv/language/bases/KvBlockPro.h"
#include "platform/Paths.h"
#include "tests/kv/language/BaseFixture.h"

using namespace kv;
using kvtest::BaseTest;
using kvtest::Rows;

TEST_F(BaseTest, SumAndCountSkipWhatIsNoNumber) {
  MakeCurrent("T", {6}, {{"12"}, {" 3.5"}, {"abc"}, {""}});
  // 12 + 3.5 = 15.5; abc adds nothing. BlockCount gives 3 because it counts abc too and leaves out
  // just the blank cell.
  EXPECT_DOUBLE_EQ(BlockSum(1, 1, 4, 1), 15.5);
  EXPECT_EQ(BlockCount(1, 1, 4, 1), 3);
  EXPECT_FALSE(CurrentError.flag);
}

TEST_F(BaseTest, BlocksOutsideTheBaseOrWithoutABaseAreRefused) {
  // No base is current yet, which is a different error from a block outside the base.
  BlockSum(1, 1, 1, 1);
  EXPECT_EQ(CurrentError.text, Error(76));
  kvtest::ClearErrorState();
  MakeCurrent("T", {3, 3}, {{"1"}, {"2"}});
  const struct {
    int r1, c1, r2, c2;
  } bad[] = {{0, 1, 1, 1}, {1, 1, 3, 1}, {1, 1, 1, 3}, {2, 1, 1, 1}, {1, 2, 1, 1}};
  // The base is 2 by 2. The cases are row 0, row 3, column 3, and a first row or column after the
  // last.
  for (const auto& b : bad) {
    kvtest::ClearErrorState();
    FillBlock("x", b.r1, b.c1, b.r2, b.c2);
    EXPECT_EQ(CurrentError.text, Error(77)) << b.r1 << b.c1 << b.r2 << b.c2;
  }
  EXPECT_EQ(ReadRows("T"), (Rows{{"1", ""}, {"2", ""}}));
}

TEST_F(BaseTest, FillAndNumberRows) {
  MakeCurrent("T", {3, 3}, Rows(8, {"", ""}));
  FillBlock("ab", 1, 1, 2, 2);
  // '-' counts down, so rows 5 to 7 of column 2 get 3, 2, 1; '+' counts up from 1 at the first
  // row.
  NumberBlockRows('-', ")", 5, 7, 2);
  NumberBlockRows('+', ".", 5, 6, 1);
  EXPECT_EQ(ReadRows("T"), (Rows{{"ab", "ab"}, {"ab", "ab"}, {"", ""}, {"", ""},
                                 {"1.", "3)"}, {"2.", "2)"}, {"", "1)"}, {"", ""}}));
}

TEST_F(BaseTest, NumberFormats) {
  const struct {
    bool cut, pad;
    const char* expected;
  } cases[] = {{false, false, "   2.500"}, {true, false, "   2.5"}, {false, true, "0002.500"}, {true, true, "000002.5"}};
  // For 2.5 with width 8 and 3 decimals, cut drops the trailing zero digits and pad puts zeros in
  // place of the leading blanks. Cut alone leaves six characters; with pad, the number is filled
  // up to 8 again. The x in column 2 is inside the block but is no number, so it stays.
  for (const auto& c : cases) {
    MakeCurrent("T", {10, 3}, {{"2.5", "x"}});
    FormatBlockNumbers(c.cut, c.pad, 1, 1, 1, 2, 8, 3);
    EXPECT_EQ(ReadBaseCell(*CurrentBase, 1, 1), std::string(c.expected) + std::string(10 - strlen(c.expected), ' '));
    EXPECT_EQ(ReadBaseCell(*CurrentBase, 1, 2), "x  ");
    PopCurrentBase();
  }
  MakeCurrent("N", {10}, {{"-5"}});
  // The padding goes in front of the sign, so -5 at width 4 becomes 00-5.
  FormatBlockNumbers(false, true, 1, 1, 1, 1, 4, 0);
  EXPECT_EQ(ReadRows("N"), (Rows{{"00-5"}}));
}

TEST_F(BaseTest, ColumnArithmeticSkipsRowsItCannotCompute) {
  MakeCurrent("T", {6, 6, 8}, {{"6", "3", "old"}, {"1", "0", "old"}, {"x", "2", "old"}, {"1.5", "2", "old"}});
  // Columns 1 and 2 are the operands, column 3 takes the result, and 1 to 4 are the rows. A zero
  // divisor or a text operand leaves the old cell.
  ColumnArithmetic('/', 1, 2, 3, 1, 4);
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(ReadRows("T"), (Rows{{"6", "3", "2"}, {"1", "0", "old"}, {"x", "2", "old"}, {"1.5", "2", "0.75"}}));
  // An unknown operator raises no error when applied to columns, but ApplyArithmetic called
  // directly returns 0 and sets error 14.
  ColumnArithmetic('%', 1, 2, 3, 1, 1);
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_EQ(ApplyArithmetic('%', 1, 2), 0);
  EXPECT_EQ(CurrentError.text, Error(14, "%"));
}

TEST_F(BaseTest, FindColumnValueModes) {
  MakeCurrent("T", {6}, {{" abc"}, {"Abc"}, {"ab"}});
  // Case is ignored. Mode 0 matches the start of a cell, so the leading blank rules out row 1;
  // mode 2 matches anywhere; mode 1 wants the whole cell, trailing blanks aside. An unknown mode
  // finds nothing.
  EXPECT_EQ(FindColumnValue("ab", 1, 1, 0), 2);
  EXPECT_EQ(FindColumnValue("ab", 1, 1, 2), 1);
  EXPECT_EQ(FindColumnValue("AB  ", 1, 1, 1), 3);
  EXPECT_EQ(FindColumnValue("zz", 1, 1, 2), 0);
  EXPECT_EQ(FindColumnValue("ab", 1, 1, 7), 0);
  EXPECT_FALSE(CurrentError.flag);
  FindColumnValue("ab", 4, 1, 0);
  EXPECT_EQ(CurrentError.text, Error(77));
}

TEST_F(BaseTest, SearchFindsTextAnywhereInTheRecord) {
  MakeCurrent("T", {4, 4}, {{"a", "b"}, {"c", "Key"}, {"key"}});
  int32_t row = 1;
  // The text is trimmed and case is ignored. Row is both the first row to look at and the row
  // found; a start past the last row returns false.
  EXPECT_TRUE(SearchBaseText(" KEY ", row));
  EXPECT_EQ(row, 2);
  row = 3;
  EXPECT_TRUE(SearchBaseText("key", row));
  EXPECT_EQ(row, 3);
  row = 4;
  EXPECT_FALSE(SearchBaseText("key", row));
}

TEST_F(BaseTest, ExportWritesCellsWithOrWithoutSeparator) {
  MakeCurrent("T", {3, 3}, {{"a", "b"}, {"", ""}});
  // 59 is the code of the semicolon. With a separator cells are written trimmed; with 0 they keep
  // their full width and only the blanks at the line's end go.
  ExportBlockText("OUT.TXT", 1, 1, 2, 2, 59);
  EXPECT_EQ(dir.read("OUT.TXT"), "a;b\r\n;\r\n");
  ExportBlockText("OUT.TXT", 1, 1, 2, 2, 0);
  EXPECT_EQ(dir.read("OUT.TXT"), "a  b\r\n\r\n");
  EXPECT_FALSE(CurrentError.flag);
}

TEST_F(BaseTest, ImportFillsTheBlockFromLines) {
  MakeCurrent("T", {2, 2, 2, 2}, Rows(3, {"o", "o", "o", "o"}));
  dir.write("IN.TXT", "x;;z\r\n");
  // Row 1 takes x, blank, z. The file has no text for row 2, where only the first cell is blanked.
  // Column 4 is outside the block.
  ImportBlockText("IN.TXT", 1, 1, 2, 3, 59);
  EXPECT_EQ(ReadRows("T"), (Rows{{"x", "", "z", "o"}, {"", "o", "o", "o"}, {"o", "o", "o", "o"}}));
  dir.write("IN.TXT", "abcdef\n");
  // Without a separator the line is cut by column widths: ab, cd, and ef is left over, which
  // raises the error. Row 3 has no line and both its block cells are blanked.
  ImportBlockText("IN.TXT", 2, 2, 3, 3, 0);
  EXPECT_EQ(ReadRows("T"), (Rows{{"x", "", "z", "o"}, {"", "ab", "cd", "o"}, {"o", "", "", "o"}}));
  EXPECT_EQ(CurrentError.text, Error(264, "1")) << "the last column's text cut, and said";
  ClearCurrentError();
  ImportBlockText("MISSING.TXT", 1, 1, 1, 1, 0);
  EXPECT_EQ(CurrentError.text, Error(34, "MISSING.TXT (No such file or directory)"));
}

TEST_F(BaseTest, DeletingTheOpenCurrentBaseIsRefused) {
  MakeCurrent("T", {3}, {{"a"}});
  WriteBase("GONE", {3}, {{"a"}});
  // The name matches T in spite of its case, and an open current base must keep its files.
  DeleteBase("t");
  EXPECT_EQ(CurrentError.text, Error(74, "T.BSF"));
  EXPECT_EQ(ReadRows("T"), (Rows{{"a"}}));
  kvtest::ClearErrorState();
  DeleteBase("GONE");
  EXPECT_FALSE(CurrentError.flag);
  EXPECT_FALSE(platform::FileExists("GONE.BSF"));
  EXPECT_FALSE(platform::FileExists("GONE.FMT"));
  DeleteBaseFile("GONE.BSF");
  EXPECT_EQ(CurrentError.text, Error(75, "GONE.BSF"));
}
