/*
 * Runs the text checks on short literal inputs and compares the answers with fixed ones: check
 * digits, character sets, hex output, HTML tags and the text of search options. Larger sets of
 * cases stand in a table and go through one loop, which prints the input of a case that fails. The
 * search option test also writes into the shared SavedState, so it resets those settings before
 * and after its own checks.
 */
#include <gtest/gtest.h>

#include <array>

#include "qdw/foundation/checks/TextChecks.h"
#include "qdw/foundation/tables/SavedState.h"

using namespace qdw;

namespace {

struct DigitCase {
  const char* text;
  bool valid;
};

}  // namespace

TEST(CheckDigits, PersonalNumbers) {
  // The first two pairs differ in the last digit alone, so the nine digits before it decide which
  // last digit passes.
  const DigitCase cases[] = {
      {"7501020018", true},
      {"7501020017", false},
      {"2000000010", true},   // remainder 10 asks for 0
      {"2000000011", false},
      {"750102001", false},   // too short
      {"75010200A8", false},  // letters are not a number
      {"ABCDEFGHIJ", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidEgn(c.text), c.valid) << c.text;
}

TEST(CheckDigits, TenDigitCodes) {
  const DigitCase cases[] = {
      {"1000000007", true},  {"1000000006", false},
      {"1200000001", true},  // remainder 10 asks for 1
      {"0000000005", true},  // remainder 0 takes any last digit
      {"100000007", false},  {"10000000070", false},
      {"10000A0007", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidTenDigitCode(c.text), c.valid) << c.text;
}

TEST(CheckDigits, CompanyNumbers) {
  // For 050000000 the weights 1 to 8 give 5*2 = 10, which is no digit, so the weights 3 to 10 take
  // over: 5*4 = 20 leaves 9 modulo 11. For 100000001 the first pass gives 1*1 = 1 and settles it;
  // the second weights would have asked for 3.
  const DigitCase cases[] = {
      {"831826092", true},   // first weights give the check digit directly
      {"831826091", false},
      {"100000001", true},
      {"100000003", false},  // matches the second weights only, which do not apply here
      {"050000009", true},   // first remainder 10: the second weights decide
      {"050000000", false},
      {"1000000000001", true},
      {"1000000000002", false},
      {"12345678", false},   // no check digit at all
      {"83182609X", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidBulstat(c.text), c.valid) << c.text;
}

TEST(CheckDigits, WeightedSumAndOnePass) {
  const std::array<int, 3> w{1, 2, 3};
  EXPECT_EQ(WeightedDigitSumMod11(w, "999", 3), (9 + 18 + 27) % 11);
  EXPECT_EQ(WeightedDigitSumMod11(w, "99", 3), 27 % 11);  // stops at the text's end
  // A character that is no digit, or an empty text, gives -1, a value no remainder can have, so a
  // caller can tell it from a sum of 0.
  EXPECT_EQ(WeightedDigitSumMod11(w, "9x9", 3), -1);
  EXPECT_EQ(WeightedDigitSumMod11(w, "99x", 2), 27 % 11);  // only the counted characters
  EXPECT_EQ(WeightedDigitSumMod11(w, "", 3), -1);
  EXPECT_TRUE(CheckDigitPass(w, "555", 2, false, 3) == false);
  EXPECT_TRUE(CheckDigitPass(w, "4", 1, false, 2) == false);  // no character at the position
  // The 1 in the text times the weight 10 leaves 10. With the flag set this matches the 0 that
  // follows; without it no single digit can match.
  EXPECT_TRUE(CheckDigitPass(std::array<int, 1>{10}, "10", 1, true, 2));  // 10 counts as 0
  EXPECT_FALSE(CheckDigitPass(std::array<int, 1>{10}, "10", 1, false, 2));
}

TEST(CharSets, ContainsAndConsists) {
  const CharSet digits = MakeCharSet("0123456789");
  EXPECT_TRUE(ConsistsOfChars("", digits));
  EXPECT_FALSE(ContainsCharOf("", digits));
  EXPECT_TRUE(ConsistsOfChars("2024", digits));
  EXPECT_FALSE(ConsistsOfChars("20 24", digits));
  EXPECT_TRUE(ContainsCharOf("abc7", digits));
  // Where char is signed these bytes are negative, so the set must index them as unsigned values.
  const CharSet cyr = MakeCharSet("\xE0\xFF");  // cp1251 bytes above 127
  EXPECT_TRUE(ContainsCharOf("x\xFF", cyr));
}

TEST(Hex, DigitsBytesAndColours) {
  EXPECT_EQ(HexDigit(9), '9');
  EXPECT_EQ(HexDigit(10), 'A');
  EXPECT_EQ(HexDigit(15), 'F');
  EXPECT_EQ(ByteToHex(0x0F), "0F");
  EXPECT_EQ(ByteToHex(0xA5), "A5");
  EXPECT_EQ(ColorToHex6(16744448), "FF8000");
  // 16777216 is 2 to the 24th, one bit above the three colour bytes, and must not reach the six
  // digits.
  EXPECT_EQ(ColorToHex6(16777216 + 255), "0000FF");
}

TEST(HtmlTags, CollapseBlanks) {
  std::string t = "a  b     c ";
  CollapseBlanksLong(t);
  EXPECT_EQ(t, "a b c ");
  std::string longText(600, ' ');
  CollapseBlanksLong(longText);
  EXPECT_EQ(longText, " ");
}

TEST(HtmlTags, TagStartsAndWords) {
  // The result is a number that tells which entry matched, and 0 means none. Leading blanks and
  // the case of the letters do not matter, and a closing tag has a number of its own.
  EXPECT_EQ(IsAllowedTagStart("a href=x>"), 1);
  EXPECT_EQ(IsAllowedTagStart("  b>"), 13);
  EXPECT_EQ(IsAllowedTagStart("/B>"), 25);
  EXPECT_EQ(IsAllowedTagStart("P>"), 0);
  EXPECT_EQ(ContainsDisallowedWord("a <script>"), 1);
  EXPECT_EQ(ContainsDisallowedWord("javascript:x"), 1);  // SCRIPT comes first
  EXPECT_EQ(ContainsDisallowedWord("a java b"), 10);
  EXPECT_EQ(ContainsDisallowedWord("<applet code=x>"), 12);
  EXPECT_EQ(ContainsDisallowedWord("<iframe src=x>"), 13);
  EXPECT_EQ(ContainsDisallowedWord("plain words"), 0);
  EXPECT_TRUE(ContainsEventAttribute("IMG SRC=x onerror=alert(1)"));
  EXPECT_TRUE(ContainsEventAttribute("img src=x ONLOAD = y"));
  // A quote mark ends the word before it just as a blank does, so the attribute is found without a
  // blank in front.
  EXPECT_TRUE(ContainsEventAttribute("font\"onmouseover=y"));
  EXPECT_FALSE(ContainsEventAttribute("upon=3"));     // inside a word
  EXPECT_FALSE(ContainsEventAttribute("on=3"));       // no event name
  EXPECT_FALSE(ContainsEventAttribute("one two"));    // no "="
}

TEST(HtmlTags, CheckTexts) {
  struct Case {
    const char* text;
    int levelBefore;
    const char* message;
    int levelAfter;
  };
  // The level counts tags still open and is carried from text to text. An error leaves it as it
  // stood, mostly 1 for the tag being read. The iframe case reports its begin tag although the
  // word is disallowed too, so the tag's start is judged first. Once a text has a tag, a
  // disallowed word counts outside the brackets as well, as in "see script".
  const Case cases[] = {
      {"Hello <B>world</B>", 0, "", 0},
      {"<P>text", 0, "bad begin tag", 1},
      {"<B>see script</B>", 0, "disallowed tag", 1},
      {"script without tags", 0, "", 0},
      {"a > b", 0, "negative tag level", -1},
      {"<IMG SRC=\"x.gif\" onerror=\"go()\">", 0, "disallowed tag", 1},
      {"<iframe src=x></iframe>", 0, "bad begin tag", 1},
      {"<A HREF=\"x\"><applet></A>", 0, "disallowed tag", 1},
      {"width=3>text", 1, "", 0},  // ends a tag opened by the text before
      {"  <B>   bold</B>  ", 0, "", 0},
  };
  for (const auto& c : cases) {
    // The check rewrites its text, so each case needs a string of its own.
    std::string text = c.text, message;
    int level = c.levelBefore;
    CheckHtmlTags(text, level, message);
    EXPECT_EQ(message, c.message) << c.text;
    EXPECT_EQ(level, c.levelAfter) << c.text;
  }
  std::string shaped = "  <B>   bold</B>  ", message;
  int level = 0;
  CheckHtmlTags(shaped, level, message);
  // Outer blanks go and inner runs shrink to one blank, even when no error is found.
  EXPECT_EQ(shaped, "<B> bold</B>");
}

TEST(SearchOptions, OptionText) {
  ResetSearchSettings();
  Text256 replace{};
  Text256Set(replace, "xyz");
  // The replacement text is not an argument: it is taken from the second 256 bytes of tableSearch,
  // so it is put there directly.
  std::copy(replace.begin(), replace.end(), SavedState.tableSearch.begin() + 256);
  EXPECT_EQ(BuildSearchOptionText("abc", true, false, false, false, false, true), "(abc, &U-, &Rxyz)");
  EXPECT_EQ(BuildSearchOptionText("abc", false, true, true, true, true, false), "(abc, &C+, &F-, &S-, &D-)");
  EXPECT_EQ(BuildSearchOptionText("", false, false, false, false, false, false), "()");
  ResetSearchSettings();
}
