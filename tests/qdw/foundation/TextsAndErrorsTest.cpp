/*
 * Checks the basic text routines, integer reading, the error stack with its numbered messages, and
 * the counted memory behind expression values. Tests that need a working error stack or message
 * files use the FoundationTest fixture; the others are plain tests, and two of them remove or
 * create the stacks themselves. Many expected sizes are 255 because a text holds no more than
 * that, and a text in counted memory takes a fixed block of 256 bytes whatever its length.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "tests/qdw/foundation/FoundationFixture.h"

using namespace qdw;
using qdwtest::FoundationTest;

// A-Z, А-Я and the other letters of Windows-1251, Ё among them.
TEST(QdwTexts, CaseMapsTakeEveryLetterOfTheCodePage) {
  EXPECT_EQ(UpcaseCyrChar('a'), 'A');
  EXPECT_EQ(UpcaseCyrChar('c'), 'C');
  // The small letters 224 to 255 lie 32 above their capitals, but 184 lies only 16 above 168, so
  // that pair needs a rule of its own.
  EXPECT_EQ(UpcaseCyrChar(224), 192);
  EXPECT_EQ(UpcaseCyrChar(255), 223);
  EXPECT_EQ(UpcaseCyrChar(184), 168);
  EXPECT_EQ(UpcaseCyrChar(185), 185);  // the No sign is no letter
  EXPECT_EQ(LowcaseCyrChar('Z'), 'z');
  EXPECT_EQ(LowcaseCyrChar(223), 255);
  EXPECT_EQ(UpcaseCyrText("ab\xE0\xB8-1"), "AB\xC0\xA8-1");
  EXPECT_EQ(UpcaseCyrText(std::string(300, 'a')), std::string(255, 'A'));
}

TEST(QdwTexts, TrimsOnlyBlanks) {
  EXPECT_EQ(TrimBlanksSide("  a  ", 1), "a  ");
  EXPECT_EQ(TrimBlanksSide("  a  ", 2), "  a");
  // Side 1 trims the front and side 2 the end; 3 does not mean both but leaves the text alone.
  EXPECT_EQ(TrimBlanksSide("  a  ", 3), "  a  ");
  EXPECT_EQ(TrimBlanks("\t a \t"), "\t a \t");
  EXPECT_EQ(TrimBlanks("   "), "");
  EXPECT_EQ(PadWithBlanks("ab", 4), "ab  ");
  // Padding only lengthens: a text wider than the width comes back whole.
  EXPECT_EQ(PadWithBlanks("abcdef", 4), "abcdef");
}

TEST(QdwTexts, Splits) {
  std::string head, tail;
  // Only the first comma splits; both parts are trimmed and the comma itself is dropped.
  SplitAtChar("  a , b ,c ", ',', head, tail);
  EXPECT_EQ(head, "a");
  EXPECT_EQ(tail, "b ,c");
  SplitAtChar(" none ", ',', head, tail);
  EXPECT_EQ(head, "none");
  // Without the separator the tail must be emptied, as it still holds "b ,c" from the call before.
  EXPECT_EQ(tail, "");

  struct Case {
    const char* text;
    const char* word;
    const char* rest;
  } cases[] = {{"SUM(1,2)", "SUM", "(1,2)"}, {"X = 5", "X", "= 5"}, {"  PLAIN  ", "PLAIN", ""}, {"X=5", "X", "=5"}};
  // The word ends at the first character that cannot belong to it, and that character stays at the
  // front of the rest, unlike the separator of SplitAtChar.
  for (const auto& c : cases) {
    SplitCommandWord(c.text, head, tail);
    EXPECT_EQ(head, c.word) << c.text;
    EXPECT_EQ(tail, c.rest) << c.text;
  }

  // Network lines are longer than a text: the head is cut, the tail kept whole.
  const std::string line = std::string(300, 'h') + " : " + std::string(400, 't');
  SplitLongAtChar(line, ':', head, tail);
  EXPECT_EQ(head.size(), 255u);
  EXPECT_EQ(tail.size(), 400u);
}

TEST(QdwTexts, IntegerReading) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"  42", true, 42},     {"-7", true, -7},         {"$FF", true, 255}, {"0x10", true, 16},
               {"x1f", true, 31},      {"12ab", false, 12},      {"", false, 0},     {"abc", false, 0},
               {"2147483647", true, 2147483647}, {"99999999999", false, 999999999}, {"$FFFFFFFF", true, -1}};
  for (const auto& c : cases) {
    // The start value -99 shows that a failed read writes its result too: the number read up to
    // the point of failure. "12ab" leaves 12, and "99999999999" stops at nine digits, since a
    // tenth would pass 2147483647. Hex digits fill all 32 bits, so $FFFFFFFF reads as -1.
    int32_t v = -99;
    EXPECT_EQ(ReadIntegerText(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST_F(FoundationTest, ErrorStackKeepsTheFirstHundred) {
  EXPECT_FALSE(IsErrorPending());
  // One report more than the stack holds: the newest is dropped and the oldest stay, so the first
  // cause of a failure is still there to read.
  for (int i = 1; i <= 101; ++i) ReportErrorText("e" + std::to_string(i));
  EXPECT_EQ(ErrorCount(), 100);
  EXPECT_EQ(ErrorTextAt(0), "e1");
  EXPECT_EQ(ErrorTextAt(99), "e100");
  ClearErrorState();
  EXPECT_FALSE(IsErrorPending());
  // A pending text counts as an error by itself, with nothing on the stack.
  PendingErrorText = "bad date";
  EXPECT_TRUE(IsErrorPending());
}

TEST(QdwErrors, PendingWhileTheStackDoesNotExist) {
  FreeFoundationStacks();
  // A missing stack answers as if an error were pending, so code that asks too early does not take
  // it for success.
  EXPECT_TRUE(IsErrorPending());
  ReportErrorText("lost quietly");  // must not crash before start-up
}

TEST_F(FoundationTest, NumberedMessagesAndTheirFailureText) {
  ReportErrorWithText(1, "T.BSF");
  EXPECT_EQ(ErrorTextAt(0), "File not found T.BSF");
  EXPECT_EQ(ReadMessageText(5), "Cannot erase");
  // The code at the end tells the failures apart: 100 for a row outside the table, on either side,
  // and 2 for a file that is not there.
  EXPECT_EQ(ReadMessageText(500), "error reading message file - index 100");
  EXPECT_EQ(ReadMessageText(-1), "error reading message file - index 100");
  EXPECT_EQ(ReadTableRowText(dir.file("missing.bsf"), 50, 1), "error reading message file - index 2");
  EXPECT_EQ(ReadLanguageText(7, 1), "?????");
  // Rows read in one go come out as each read alone would, failures included.
  EXPECT_EQ(ReadTableRowTexts(MessageTableFile(), 50, 4, 3),
            (std::vector<std::string>{ReadMessageText(4), "Cannot erase", ReadMessageText(6)}));
  EXPECT_EQ(ReadTableRowTexts(MessageTableFile(), 50, 499, 2),
            std::vector<std::string>(2, "error reading message file - index 100"));
  EXPECT_EQ(ReadTableRowTexts(dir.file("missing.bsf"), 50, 1, 2),
            std::vector<std::string>(2, "error reading message file - index 2"));
  EXPECT_EQ(ReadLanguageTexts(7, 1, 2), std::vector<std::string>(2, "?????"));
  ReportErrorWithText(1, std::string(400, 'x'));
  // The limit covers message and detail together. The entry sits at index 1, right after the first
  // report, so the failed reads in between put nothing on the stack.
  EXPECT_EQ(ErrorTextAt(1).size(), 255u);
}

TEST(QdwFatal, SecondI2ArraySetUpEndsTheProgram) {
  // The statement runs in a child process, so only the child exits; the text is matched against
  // what it writes to the error stream. The stacks are created inside because another test may
  // have freed them.
  EXPECT_EXIT(
      {
        CreateFoundationStacks();
        I2ArrayObj a;
        I2ArrayObjInit(a, 4);
        I2ArrayObjInit(a, 4);
      },
      ::testing::ExitedWithCode(1), "IArray init over");
}

TEST(QdwExprValue, CopiesOwnTheirTextsAndTheCountFollows) {
  // Other counted blocks may be alive already, so the sizes are compared with this start and not
  // with 0.
  const int32_t base = CountedMemBytes();
  {
    ExprValue a, b;
    SetExprValueText(a, "hello");
    EXPECT_EQ(CountedMemBytes(), base + 256);
    CopyExprValue(a, b);
    // Two blocks of 256: the copy has its own text, which is why clearing b leaves a readable.
    EXPECT_EQ(CountedMemBytes(), base + 512);
    ClearExprValue(b);
    EXPECT_EQ(CountedMemBytes(), base + 256);
    EXPECT_EQ(ExprValueText(a), "hello");
    EXPECT_EQ(b.kind, kValueEmpty);
    SetExprValueText(a, "again");  // replacing a text frees the old block
    EXPECT_EQ(CountedMemBytes(), base + 256);
    SetExprValueNumber(b, 2.5);
    // The source comes first. Here a held a text, and its block must be freed as the number
    // replaces it.
    CopyExprValue(b, a);
    EXPECT_EQ(a.kind, kValueNumber);
    EXPECT_EQ(a.number, 2.5);
    EXPECT_EQ(CountedMemBytes(), base);
  }
  ExprValueList list;
  for (int i = 0; i < 5; ++i) SetExprValueText(list.items[i], "v");
  // Filling the items directly does not change the count, so it is set by hand before the list is
  // cut.
  list.count = 5;
  TruncateExprValues(list, 2);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(list.items[4].kind, kValueEmpty);
  // Of five blocks, 1280 bytes, the two items kept hold 512; the items cut off are emptied and
  // their blocks freed.
  EXPECT_EQ(CountedMemBytes(), base + 512);
  TruncateExprValues(list, 0);
  EXPECT_EQ(CountedMemBytes(), base);
}
