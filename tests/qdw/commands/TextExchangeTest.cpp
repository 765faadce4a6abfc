#include <gtest/gtest.h>

#include "platform/Cp1251.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "tests/qdw/commands/BlockTableTest.h"

using namespace qdw;

namespace {

class TextExchangeTest : public qdwtest::BlockTableTest {};

TEST_F(TextExchangeTest, ExportWritesFixedOrDelimitedLines) {
  Open({5, 3, 2}, {{"ab", "c", "z"}, {"", "", ""}, {"x y", "1", "2"}});
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,3,2) OUT.TXT"), "");
  EXPECT_EQ(dir.read("OUT.TXT"), "ab   c\r\n\r\nx y  1\r\n");
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,3,3) _C_OUT.TXT"), "");
  EXPECT_EQ(dir.read("OUT.TXT"), "ab,c,z\r\n,,\r\nx y,1,2\r\n");
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,1,2) _T__F_OUT.TXT"), "");
  EXPECT_EQ(dir.read("OUT.TXT"), "ab\tc");
  // Prefixes are tested once each in a fixed order: one out of order stays in the name.
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,1,2) _W__C_OUT.TXT"), "");
  EXPECT_EQ(dir.read("_C_OUT.TXT"), "ab   c\r\n");
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,1,2) "), ReadMessageText(3) + " ");
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,9,2) OUT.TXT"), "Bad block");
}

// A Cyrillic name is a name like any other: the export writes the file the import reads.
TEST_F(TextExchangeTest, ACyrillicFileNameIsWrittenAndReadBack) {
  Open({5, 3}, {{"ab", "c"}, {"x", "y"}});
  const std::string name = platform::Utf8ToCp1251("данни.txt");
  EXPECT_EQ(Run("BLOCK EXPORT (1, 1, 2, 2) _T_" + name), "");
  EXPECT_EQ(dir.read("данни.txt"), "ab\tc\r\nx\ty\r\n");
  EXPECT_EQ(Run("BLOCK IMPORT (2, 1, 2, 2) _T_" + name), "");
  EXPECT_EQ(Column(1), "ab|ab");
}

TEST_F(TextExchangeTest, ImportCutsLongLinesAndBlanksRowsPastTheEnd) {
  Open({3, 2, 4}, {{"aaa", "bb", "keep"}, {"aaa", "bb", "keep"}, {"aaa", "bb", "keep"}});
  dir.write("IN.TXT", "1234567890\r\nx\n");
  EXPECT_EQ(Run("BLOCK IMPORT(1,1,3,2) IN.TXT"), "");
  EXPECT_EQ(Column(1), "123|x|");
  EXPECT_EQ(Column(2), "45||");
  EXPECT_EQ(Column(3), "keep|keep|keep");  // never written past the block
  dir.write("IN.TXT", "x,y,z\r\n,q\r\n");
  EXPECT_EQ(Run("BLOCK IMPORT(1,1,2,2) _C_IN.TXT"), "");
  EXPECT_EQ(Column(1), "x||");
  EXPECT_EQ(Column(2), "y|q|");
  EXPECT_EQ(Column(3), "keep|keep|keep");
  // A line of fewer fields than the block's columns stops where its text does.
  dir.write("IN.TXT", "m\r\nn,o\r\n");
  EXPECT_EQ(Run("BLOCK IMPORT(1,1,2,3) _C_IN.TXT"), "");
  EXPECT_EQ(Column(1), "m|n|");
  EXPECT_EQ(Column(2), "y|o|");
  EXPECT_EQ(Column(3), "keep|keep|keep");
  EXPECT_EQ(Run("BLOCK IMPORT(1,1,2,2) NONE.TXT"), ReadMessageText(1) + " NONE.TXT");
}

// Each field is cut to its own column, not the line to the block: the delimiters take no
// room, and the fields that lost text are counted in the run error.
TEST_F(TextExchangeTest, DelimitedImportCutsEachFieldToItsColumnAndSaysHowManyWereCut) {
  Open({3, 4, 2}, {{"", "", "k"}, {"", "", "k"}, {"", "", "k"}});
  dir.write("IN.TSV", "abc\t1234\r\nAustralia\t1110\r\nxy  \t12345\r\n");
  EXPECT_EQ(Run("BLOCK IMPORT (1,1,3,2) _T_IN.TSV"), ReadMessageText(220) + " 2");
  EXPECT_EQ(Column(1), "abc|Aus|xy");
  EXPECT_EQ(Column(2), "1234|1110|1234");
  EXPECT_EQ(Column(3), "k|k|k");
  dir.write("IN.TSV", "abc\t1234\r\nab \t1\r\n");
  EXPECT_EQ(Run("BLOCK IMPORT (1,1,2,2) _T_IN.TSV"), "");  // blanks past the width are no loss
}

TEST_F(TextExchangeTest, DosAndWindowsFilesGiveTheSameCells) {
  // "Жёлтый ряд" in Windows-1251 and in the DOS code page.
  const std::string win = "\xC6\xB8\xEB\xF2\xFB\xE9 \xF0\xFF\xE4";
  const std::string dos = "\x86\xF1\xAB\xE2\xEB\xA9 \xE0\xEF\xA4";
  Open({12}, {{""}, {""}});
  dir.write("WIN.TXT", win + "\r\n");
  dir.write("DOS.TXT", dos + "\r\n");
  EXPECT_EQ(Run("BLOCK IMPORT(1,1,1,1) WIN.TXT"), "");
  EXPECT_EQ(Run("BLOCK IMPORT(2,1,2,1) _W_DOS.TXT"), "");
  EXPECT_EQ(Column(1), win + "|" + win);
  EXPECT_EQ(Run("BLOCK EXPORT(1,1,1,1) _D_BACK.TXT"), "");
  EXPECT_EQ(dir.read("BACK.TXT"), dos + "\r\n");
}

}  // namespace
