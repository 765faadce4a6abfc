/*
 * Checks the general helpers: file names and paths, number output, colours, text shapes, the DOS
 * and Windows code pages, and file operations on a real temporary folder. The file tests read
 * their results from disk and from the error stack, where index 0 is the oldest entry, so they
 * clear the stack between steps. Two tests change global settings, the screen factor and the
 * progress hook, and put them back at the end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/core/Utilities.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;
using qdwtest::FoundationTest;

TEST(QdwFileNames, Extensions) {
  // The dot in "data.dir" belongs to a folder, so that name still counts as having no extension.
  // Without replace, an extension already there stays, as in "Table.txt". With it, "t.fmt" is left
  // alone because it matches FMT but for case, and "x." does not get a second dot.
  struct Case {
    const char* name;
    const char* ext;
    bool replace;
    const char* result;
  // A name keeps the case it was given in: it is the name a new file gets.
  } cases[] = {{"c:\\data.dir\\table", "BSF", false, "c:\\data.dir\\table.BSF"},
               {"table.txt", "FMT", true, "table.FMT"},
               {"Table.txt", "BSF", false, "Table.txt"},
               {" a/b.c/d ", "BSF", false, "a/b.c/d.BSF"},
               {"x.", "FMT", true, "x.FMT"},
               {"t.fmt", "FMT", true, "t.fmt"}};
  for (const auto& c : cases) EXPECT_EQ(SetFileExtension(c.name, c.ext, c.replace), c.result) << c.name;
  EXPECT_EQ(AddBsfExtension("QdWThreadList"), "QdWThreadList.BSF");
  EXPECT_EQ(MakeFmtName("t.bsf"), "t.FMT");
  std::string base, ext;
  // Without a dot both parts come back empty, the base too, so a caller cannot rely on the base to
  // hold the name. Otherwise the parts are trimmed and in capitals.
  SplitNameExtension("noext", base, ext);
  EXPECT_EQ(base + "|" + ext, "|");
  SplitNameExtension("dir.x\\name.bsf ", base, ext);
  EXPECT_EQ(base + "|" + ext, "DIR.X\\NAME|BSF");
}

TEST_F(FoundationTest, PathsRelativeToTheWorkingFolder) {
  SetWorkingFolder("C:\\Work\\Data");
  // The folder is matched without regard to case; the rest keeps its own.
  EXPECT_EQ(MakePathRelative("c:\\work\\data\\t.bsf"), "t.bsf");
  EXPECT_EQ(MakePathRelative("T.bsf"), "T.bsf");
  // Steps such as "sub\.." are resolved before the folder is compared.
  EXPECT_EQ(MakePathRelative("sub\\..\\x\\t.bsf"), "x\\t.bsf");
  EXPECT_EQ(MakePathRelative("c:\\work\\other\\t.bsf"), "c:\\work\\other\\t.bsf");
  // One level up lies outside the working folder, so the full path comes back.
  EXPECT_EQ(MakePathRelative("..\\t.bsf"), "C:\\Work\\t.bsf");
  // "c:\work\database" begins with the letters of "c:\work\data" but is another folder: the match
  // must end at a backslash.
  EXPECT_EQ(MakePathRelative("c:\\work\\database\\t.bsf"), "c:\\work\\database\\t.bsf");
  // Both names are expanded first, and slashes count as backslashes, so a relative and a full name
  // can meet.
  EXPECT_TRUE(IsSameFileName("t.bsf", "C:/WORK/DATA/T.BSF"));
  EXPECT_FALSE(IsSameFileName("t.bsf", "u.bsf"));
  SetWorkingFolder("relative");  // never loops
  EXPECT_EQ(ExpandFileName("a"), "\\relative\\a");
}

TEST(QdwNumbers, TextAndArithmetic) {
  // The two roundings follow each other: 99.9999999999996 has just 15 digits and survives the
  // first, then 12 decimals turn it into 100. Zeros at the end are dropped, and a value that
  // rounds to nothing prints as "0" without a sign. 1.2e17 is still written in full, while 1e18
  // takes an exponent.
  struct Case {
    double x;
    const char* text;
  } cases[] = {{5, "5"}, {0.5, "0.5"}, {0, "0"}, {-1.25, "-1.25"}, {100, "100"}, {0.1, "0.1"}, {-0.0, "0"},
               {1e-13, "0"}, {123456789.125, "123456789.125"},
               // The double's own binary error never shows: 15 significant digits, then
               // at most 12 decimals.
               {10000.1 + 20000.2, "30000.3"}, {123456.78 * 3, "370370.34"}, {8 * 7964.32, "63714.56"},
               {-(10000.1 + 20000.2), "-30000.3"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333"},
               {2.5e-7, "0.00000025"}, {99.9999999999996, "100"}, {123456789012345678.0, "123456789012346000"},
               {-999999999999999.9, "-1000000000000000"}, {1e-300, "0"},
               // Whole numbers on both sides of the 15 digits written directly.
               {-42, "-42"}, {999999999999999, "999999999999999"}, {-999999999999999, "-999999999999999"},
               {1e15, "1000000000000000"}, {-1e15 - 2, "-1000000000000000"},
               // The digits' rounding and the exponent's form, to the character.
               {1.5e-12, "0.000000000002"}, {-1e-13, "0"}, {0.99999999999995, "1"}, {-9.9999999999995, "-10"}, {0.0000123456789012345, "0.000012345679"}, {2.675, "2.675"},
               {1e18, "1.00000000000000E+18"}, {-2.5e300, "-2.50000000000000E+300"}};
  for (const auto& c : cases) EXPECT_EQ(NumberToText(c.x), c.text) << c.x;
  EXPECT_LE(NumberToText(1e300).size(), 30u);
  EXPECT_EQ(MeasureDistance(0, 0, 3, 4), 5);
  // The edges belong to the rectangle: x = 5 is inside and x = 6 is not.
  EXPECT_TRUE(IsPointInRect({1, 1, 5, 5}, 5, 1));
  EXPECT_FALSE(IsPointInRect({1, 1, 5, 5}, 6, 1));
  ScreenFactor = 1.5;
  EXPECT_EQ(ScaleByScreen(3), 4);  // 4.5 to the even neighbour
  // The factor is global, so it goes back to 1 for the tests that follow.
  ScreenFactor = 1.0;
}

TEST(QdwColours, PercentsAndScalingStayInRange) {
  const auto bytes = [](uint32_t c) {
    const ColorBytes b = SplitColorBytes(c);
    return std::to_string(b.red) + "," + std::to_string(b.green) + "," + std::to_string(b.blue) + "," +
           std::to_string(b.high);
  };
  EXPECT_EQ(bytes(PercentColor(50, 50, 50)), "128,128,128,0");
  // Halves go to the even neighbour: 30 percent of 255 is 76.5 and gives 76, 70 percent is 178.5
  // and gives 178, while the 127.5 above gives 128.
  EXPECT_EQ(bytes(PercentColor(30, 30, 70)), "76,76,178,0");
  EXPECT_EQ(bytes(PercentColor(200, -5, 100)), "255,0,255,0");
  // Red is the lowest byte, then green, then blue. The top byte is filled to show that scaling
  // drops it. At 150 percent red would be 300 and stops at 255.
  const uint32_t c = 200 + 256 * 100 + 65536 * 10 + (0x7Fu << 24);
  EXPECT_EQ(bytes(ScaleColor(c, 150)), "255,150,15,0");  // clamped, never wrapped
  EXPECT_EQ(bytes(ScaleColor(c, 50)), "100,50,5,0");
  EXPECT_EQ(bytes(ScaleColor(c, -20)), "0,0,0,0");
  EXPECT_EQ(GreatestOfThreeBytes(0x1FF, 3, 4), 255);
  EXPECT_EQ(LeastOfThreeBytes(0x105, 3, 4), 3);
}

TEST(QdwTextShapes, CentreQuotesParenthesesAndWords) {
  // Five blanks are left over; the odd one goes to the right.
  EXPECT_EQ(CenterTextInWidth("abc", 8), "  abc   ");
  EXPECT_EQ(CenterTextInWidth("abcdef", 4), "abcd");
  EXPECT_EQ(MakeCharRun('-', 3), "---");
  EXPECT_EQ(MakeCharRun('-', -1), "");
  // A run is limited to 255 characters, the length of a text.
  EXPECT_EQ(MakeCharRun('-', 999).size(), 255u);
  struct Case {
    const char* in;
    // Blanks outside the quotes go and those inside stay. An opening quote without its partner is
    // left as it is, but a lone quote becomes empty.
    const char* out;
  } quotes[] = {{"'x'", "x"}, {"'", ""}, {"'x", "'x"}, {" ' a ' ", " a "}, {"''", ""}};
  for (const auto& q : quotes) {
    std::string t = q.in;
    StripQuotes(t);
    EXPECT_EQ(t, q.out) << q.in;
  }
  std::string p = " ( a+b ) ";
  StripParentheses(p);
  EXPECT_EQ(p, "a+b");
  p = "(a";
  StripParentheses(p);
  EXPECT_EQ(p, "(a");
  p = "(1),(2)";  // two groups: nothing encloses the whole text
  StripParentheses(p);
  EXPECT_EQ(p, "(1),(2)");
  // Parentheses inside quotes must not count. If they did, the quoted ")" would bring the depth to
  // 0 before the end, and the outer pair would seem not to enclose the text.
  p = "((1),')(')";
  StripParentheses(p);
  EXPECT_EQ(p, "(1),')('");
  std::string w, r;
  SplitFirstWord("  COPY  a b ", w, r);
  EXPECT_EQ(w + "|" + r, "COPY|a b");
  EXPECT_TRUE(IsLatinText("abc \xBF"));
  // The Cyrillic letters begin at 0xC0, so 0xBF is the last byte that passes.
  EXPECT_FALSE(IsLatinText("ab\xC0"));
  EXPECT_FALSE(IsLatinText(""));
  EXPECT_TRUE(IsIdentifierText("_a1"));
  EXPECT_FALSE(IsIdentifierText("1a"));
  EXPECT_FALSE(IsIdentifierText("a-b"));
  ExprValue v;
  EXPECT_EQ(ExprValueToLiteral(v), "");
  SetExprValueText(v, "it");
  EXPECT_EQ(ExprValueToLiteral(v), "'it'");
  SetExprValueNumber(v, 2.5);
  EXPECT_EQ(ExprValueToLiteral(v), "2.5");
}

TEST(QdwCodePages, DosCyrillic) {
  EXPECT_EQ(DosToWinChar(128), 192);
  // The DOS page keeps its letters in two ranges with box drawing between them: 0x80 to 0xAF move
  // up by 64, 0xE0 to 0xEF by 16. One shift for all would turn 0xE0 into a wrong letter.
  EXPECT_EQ(DosToWinChar(0xAF), 0xEF);  // п
  EXPECT_EQ(DosToWinChar(0xE0), 0xF0);  // р, not а
  EXPECT_EQ(DosToWinChar(0xB0), 0xB0);  // box drawing stays
  EXPECT_EQ(WinToDosChar(255), 0xEF);   // я
  EXPECT_EQ(WinToDosChar(184), 0xF1);   // ё
  // All 64 letters from 192 up go there and back, which covers both ranges.
  std::string all;
  for (int c = 192; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(ConvertDosToWin(ConvertWinToDos(all)), all);
  // Only the Long form takes more than 255 characters.
  EXPECT_EQ(ConvertWinToDosLong(std::string(300, '\xC0')).size(), 300u);
  EXPECT_EQ(ConvertWinToDos(std::string(300, '\xC0')).size(), 255u);
}

namespace {
// The hook is given a plain function, so the percents it receives are gathered here.
std::vector<int> gProgress;
void RecordProgress(int p) { gProgress.push_back(p); }
}  // namespace

TEST_F(FoundationTest, FilesRemoveRenameAndCopy) {
  dir.write("a.txt", "A");
  dir.write("b.txt", "B");
  // The refused rename must leave the source in place too, as the next rename uses it.
  RenameFile(dir.file("a.txt"), dir.file("b.txt"));  // never over another file
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(dir.read("b.txt"), "B");
  ClearErrorState();
  RenameFile(dir.file("a.txt"), dir.file("c.txt"));
  EXPECT_FALSE(IsErrorPending()) << Errors();
  EXPECT_EQ(dir.read("c.txt"), "A");

  RemoveFile(dir.file("c.txt"));
  EXPECT_FALSE(IsFilePresent(dir.file("c.txt")));
  RemoveFile(dir.file("c.txt"));
  EXPECT_EQ(ErrorTextAt(0), "File not found " + dir.file("c.txt"));
  ClearErrorState();
  ::mkdir(dir.file("folder").c_str(), 0777);
  RemoveFile(dir.file("folder"));
  // The system's own reason follows the message in parentheses.
  EXPECT_EQ(ErrorTextAt(0), "Cannot erase " + dir.file("folder") + " (Is a directory)");
  EXPECT_TRUE(IsFolderPresent(dir.file("folder")));
  ClearErrorState();

  Hooks().ReportWindowProgressMain = RecordProgress;
  gProgress.clear();
  dir.write("empty", "");
  CopyFileWithProgress(dir.file("empty"), dir.file("empty2"));
  EXPECT_TRUE(IsFilePresent(dir.file("empty2")));
  // An empty file has no size to take a percent of, so the target is created without any progress
  // call.
  EXPECT_TRUE(gProgress.empty());
  std::string big(150000, 'q');
  // A different last byte shows that the short last block is copied as well.
  big[149999] = 'z';
  dir.write("big", big);
  CopyFileWithProgress(dir.file("big"), dir.file("big2"));
  EXPECT_EQ(dir.read("big2"), big);
  // The steps fit blocks of 65536 bytes with the percent cut down: 65536 of 150000 is 43.7, 131072
  // is 87.4, and the rest makes 100.
  EXPECT_EQ(gProgress, (std::vector<int>{43, 87, 100}));
  CopyFileWithProgress(dir.file("none"), dir.file("none2"));
  EXPECT_EQ(ErrorTextAt(0), "File not found " + dir.file("none"));
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(IsFilePresent(dir.file("none2")));
  ClearErrorState();
  CopyFileWithProgress(dir.file("big"), dir.file("nofolder/x"));
  EXPECT_EQ(ErrorTextAt(0), "Write error: " + dir.file("nofolder/x") + " (No such file or directory)");
  // The hook outlives the test, so it is taken out again.
  Hooks().ReportWindowProgressMain = nullptr;
}
