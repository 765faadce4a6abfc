/*
 * Checks the text helpers on single-byte Cyrillic and Latin text: trimming, splitting, bracket
 * groups, case, padding, code page shifts, hexadecimal forms and name rules. The tests are
 * independent of each other and mostly compare a call with a literal. Many cases sit on a
 * boundary, such as an empty text, a width of zero, an unknown side or the 255-character limit of
 * short texts, because that is where similar routines differ.
 */
#include "kv/foundation/TextRoutines.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(TextRoutines, TrimOnlyRemovesBlanks) {
  EXPECT_EQ(TrimText("  A B  "), "A B");
  EXPECT_EQ(TrimText("    "), "");
  // Only the blank character is trimmed; tabs stay.
  EXPECT_EQ(TrimText("\tA\t"), "\tA\t");
  EXPECT_EQ(TrimTextSide("  A  ", kSideLeft), "A  ");
  EXPECT_EQ(TrimTextSide("  A  ", kSideRight), "  A");
  // A side that is neither left nor right leaves the text unchanged.
  EXPECT_EQ(TrimTextSide("  A  ", 7), "  A  ");
}

TEST(TextRoutines, Splitting) {
  // Both parts come back trimmed. A command word ends at a blank, "(" or "=", and the bracket or
  // sign stays in the tail. A leading blank ends the word at once, so " WORD " has an empty head.
  struct Case {
    TextSplit got;
    const char* head;
    const char* tail;
  } cases[] = {
      {SplitTextAtChar("A,B,C", ','), "A", "B,C"},
      {SplitTextAtChar("ABC", ','), "ABC", ""},
      {SplitTextAtChar(" A , B ", ','), "A", "B"},
      {SplitTextFirstWord("LINE  5 6"), "LINE", "5 6"},
      {SplitTextCommandWord("PRINT(1,2)"), "PRINT", "(1,2)"},
      {SplitTextCommandWord("X = 5"), "X", "= 5"},
      {SplitTextCommandWord("X=5"), "X", "=5"},
      {SplitTextCommandWord(" WORD "), "", "WORD"},
      {SplitTextCommandWord("WORD"), "WORD", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.head, c.head);
    EXPECT_EQ(c.got.tail, c.tail) << c.head;
  }
  // Both parts of a long line come back as short texts.
  const TextSplit longSplit = SplitLongCommandWord(std::string(300, 'A') + " B");
  EXPECT_EQ(longSplit.head, std::string(255, 'A'));
  EXPECT_EQ(longSplit.tail, "B");
}

TEST(TextRoutines, NthWord) {
  EXPECT_EQ(GetNthWord("ONE TWO  THREE", 2), "TWO");
  EXPECT_EQ(GetNthWord("ONE TWO  THREE", 3), "THREE");
  // Word 0 is treated like word 1, and a run of blanks counts as one separator.
  EXPECT_EQ(GetNthWord("ONE TWO", 0), "ONE");
  EXPECT_EQ(GetNthWord("ONE TWO", 5), "");
  EXPECT_EQ(GetNthWord("ONE TWO", INT32_MAX), "");  // stops at the last word
}

TEST(TextRoutines, ParenGroups) {
  ParenGroup g = ParseParenGroup("F(A(B)) REST");
  EXPECT_EQ(g.head, "F");
  EXPECT_EQ(g.inside, "A(B)");
  EXPECT_EQ(g.rest, "REST");
  EXPECT_EQ(g.error, 0);

  // A closing bracket without an opening one is error 23. An opening one that is never closed is
  // not an error: the whole text comes back in rest.
  g = ParseParenGroup(" A)B ");
  EXPECT_EQ(g.error, 23);
  EXPECT_EQ(g.rest, "A)B");
  EXPECT_EQ(g.head, "");

  g = ParseParenGroup("F(A");
  EXPECT_EQ(g.error, 0);
  EXPECT_EQ(g.rest, "F(A");
  EXPECT_EQ(g.inside, "");

  g = ParseParenGroup("( X )");
  EXPECT_EQ(g.head, "");
  EXPECT_EQ(g.inside, "X");
  EXPECT_EQ(g.rest, "");
}

TEST(TextRoutines, StripPairs) {
  std::string t = "  ( (A) )  ";
  // One outer pair goes, together with the blanks around and inside it. Quotes, below, keep the
  // blanks inside them.
  StripTextParentheses(t);
  EXPECT_EQ(t, "(A)");
  t = "(A)+(B)";  // only the outer characters are looked at
  StripLongParentheses(t);
  EXPECT_EQ(t, "A)+(B");
  t = " ' A ' ";
  StripTextQuotes(t);
  EXPECT_EQ(t, " A ");
  t = "'";
  // A lone quote is not a pair and must not be taken as both ends.
  StripTextQuotes(t);
  EXPECT_EQ(t, "'");
}

// Capital and small letters lie 32 apart in the ranges C0 to DF and E0 to FF. The literals are
// split before "1" because a hex escape would otherwise take the digit in.
TEST(TextRoutines, CaseMapsFollowTheCodePage) {
  // я -> Я, ё (184) and Ё (168) stay, digits and punctuation stay.
  EXPECT_EQ(TextToUpper("az\xFF\xB8" "1,"), "AZ\xDF\xB8" "1,");
  EXPECT_EQ(TextToLower("AZ\xC0\xDF\xA8" "1,"), "az\xE0\xFF\xA8" "1,");
  EXPECT_EQ(CharToUpper('\xE0'), '\xC0');
  EXPECT_EQ(CharToLower('\xBF'), '\xBF');
  EXPECT_EQ(LongTextToUpper(std::string(400, 'q')), std::string(400, 'Q'));
}

TEST(TextRoutines, FillingAndCentring) {
  EXPECT_EQ(CharRun('W', 3), "WWW");
  // CharRun gives at least one character, whereas CharString may be empty and stops at 255.
  EXPECT_EQ(CharRun(' ', 0), " ");
  EXPECT_EQ(CharString('x', 0), "");
  EXPECT_EQ(CharString('x', -4), "");
  EXPECT_EQ(CharString('x', 1000).size(), 255u);
  EXPECT_EQ(PadText("7", '0', 3, kSideLeft), "007");
  EXPECT_EQ(PadText("7", '.', 3, kSideRight), "7..");
  EXPECT_EQ(PadText("7", '.', 3, 5), "7");
  EXPECT_EQ(PadText("1234", '.', 3, kSideLeft), "1234");
  // Three blanks are left over; the odd one goes to the right. A text wider than the field is cut.
  EXPECT_EQ(CenterText("AB", 5), " AB  ");
  EXPECT_EQ(CenterText("ABCDEF", 4), "ABCD");
  EXPECT_EQ(CenterText("AB", -3), "");
  EXPECT_EQ(HollerithText("ABC"), "3HABC");
  EXPECT_EQ(HollerithText(""), "0H");
}

TEST(TextRoutines, DosShiftMovesOnlyItsRanges) {
  // Bytes 192 to 255 move down by 64, so FF becomes BF. An existing BF stays as it is, so two
  // inputs share one result, and the round trip below is tried only on the range that moves.
  EXPECT_EQ(WinToDosText("A\xC0\xFF\xBF"), "A\x80\xBF\xBF");
  EXPECT_EQ(DosToWinText("A\x80\xBF\xC0"), "A\xC0\xFF\xC0");
  const std::string all = [] {
    std::string s;
    for (int c = 192; c < 256; ++c) s += static_cast<char>(c);
    return s;
  }();
  EXPECT_EQ(DosToWinLongText(WinToDosLongText(all)), all);
}

TEST(TextRoutines, Hex) {
  EXPECT_EQ(HexDigit(0), '0');
  EXPECT_EQ(HexDigit(15), 'F');
  EXPECT_EQ(FormatHex2(0xA5), "A5");
  EXPECT_EQ(FormatHex8(255), "000000FF");
  EXPECT_EQ(FormatHex8(0x12345678), "12345678");
  EXPECT_EQ(FormatHex6(255), "0000FF");
  // Only the low 24 bits are written, so the leading FF is dropped.
  EXPECT_EQ(FormatHex6(0xFF123456), "123456");
}

TEST(TextRoutines, NameTests) {
  struct Case {
    const char* text;
    // The three rules do not contain one another: an empty text passes only as a plain name, a
    // path with "/" only as a file name and a Cyrillic word only as an identifier.
    bool plain, file, ident;
  } cases[] = {
      {"", true, false, false},
      {"_A", true, false, false},
      {"A1.TXT", true, true, false},
      {"C:\\DIR\\F.TXT", true, true, false},
      {"1ABC", false, false, false},
      {"A B", false, false, false},
      {"\xC8\xCC\xC5" "1", false, false, true},  // ИМЕ1
      {"a_b9", true, true, true},
      {"A-B", false, false, false},
      {"A\xA8", false, false, false},  // Ё is in 128..191
      {"dir/f.txt", false, true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPlainName(c.text), c.plain) << c.text;
    EXPECT_EQ(IsValidFileName(c.text), c.file) << c.text;
    EXPECT_EQ(IsValidIdentifier(c.text), c.ident) << c.text;
  }
}

TEST(TextRoutines, CommentAndStringTracking) {
  // Marks which characters of a line are inside a comment or a string.
  auto trace = [](std::string_view line) {
    CommentState st;
    ResetCommentState(st);
    std::string out;
    for (char c : line) {
      TrackCommentState(c, st);
      // The state is read after the character has been tracked, so an opening mark counts as
      // inside and the closing one as outside. In the first trace the brace within the string
      // opens no comment; in the second the quote within the comment opens no string.
      out += st.InComment() ? 'c' : st.InString() ? 's' : '.';
    }
    return out;
  };
  EXPECT_EQ(trace("a'{x}'b"), ".ssss..");
  EXPECT_EQ(trace("{a'b}c'd'"), "cccc..ss.");
  CommentState st;
  // Dirties a byte of the state to show that the reset clears it.
  st.bytes[4] = 9;
  ResetCommentState(st);
  EXPECT_EQ(st.bytes[4], 0);
}
