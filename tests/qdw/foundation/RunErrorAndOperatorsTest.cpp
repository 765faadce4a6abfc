/*
 * Tests the run error of the command language and the operators that can set it. A run error is a
 * single text, separate from the error stack, and the first tests move it to and from that stack
 * and put it aside for a while. The operator tests go through tables of operands and expect both a
 * result and an error text, and the last one formats values as text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/Operators.h"
#include "tests/qdw/foundation/CommandLanguageFixture.h"

using namespace qdw;

namespace {

using RunErrorTest = qdwtest::CommandLanguageTest;
using OperatorTest = qdwtest::CommandLanguageTest;

TEST_F(RunErrorTest, CarriesTheProgramPlaceAndIsCutTo255) {
  RecordedIoError = 103;
  SetRunErrorWithText(40, "x");
  EXPECT_TRUE(IsRunErrorSet());
  EXPECT_EQ(RunErrorText, "m40 x");
  // Setting a run error also clears the recorded I/O error.
  EXPECT_EQ(RecordedIoError, 0);
  SetRunErrorNumber(37);  // a later error replaces the earlier
  EXPECT_EQ(RunErrorText, "m37");

  ProgramRunning = 1;
  CurrentProgramName = "P.PRG";
  CurrentLineLabel = "#12";
  SetRunError("bad");
  // While a program runs, its name and line label are added after the text.
  EXPECT_EQ(RunErrorText, "bad/P.PRG(#12)");
  SetRunError(std::string(300, 'z'));
  // The cut to 255 comes after the place is added, so a long text pushes the place out entirely.
  EXPECT_EQ(RunErrorText, std::string(255, 'z'));
}

TEST_F(RunErrorTest, MoveErrorsLeavesTheOldestAndAnEmptyStack) {
  ReportErrorText("first");
  ReportErrorText("second");
  ReportErrorText("third");
  ProgramRunning = 1;
  CurrentProgramName = "P";
  CurrentLineLabel = "100";
  MoveErrorsToRunError("arg");
  // The oldest error is the one kept, followed by the argument and the program place; the two
  // later errors are dropped.
  EXPECT_EQ(RunErrorText, "first arg/P(100)");
  EXPECT_EQ(ErrorCount(), 0);
}

TEST_F(RunErrorTest, ReportSuspendAndResume) {
  ResumeRunError();  // nothing was put aside: no empty error appears
  EXPECT_FALSE(IsRunErrorSet());

  SetRunError("kept");
  SuspendRunError();
  EXPECT_FALSE(IsRunErrorSet());
  // Suspending empties the current error, so code run in between can set and clear its own without
  // touching the one put aside.
  EXPECT_EQ(RunErrorText, "");
  SetRunError("inner");
  ClearRunError();
  ResumeRunError();
  EXPECT_EQ(RunErrorText, "kept");
  // The slot is already empty, and this call must not wipe the error that is now current.
  ResumeRunError();  // brought back once only
  ReportRunError();
  EXPECT_FALSE(IsRunErrorSet());
  ASSERT_EQ(ErrorCount(), 1);
  EXPECT_EQ(ErrorTextAt(0), "kept");
  ReportRunError();  // nothing set: nothing posted
  EXPECT_EQ(ErrorCount(), 1);
}

// A row that expects an error also expects the result 0. In the DIV rows 7.6 and 2.5 become 8 and
// 2, giving 4, while 0.4 becomes 0 and counts as division by zero. An operand outside the 64-bit
// range, or one that is not a number, gives m37.
TEST_F(OperatorTest, NumberOperators) {
  struct Case {
    int code;
    double left, right, result;
    const char* error;
  } cases[] = {
      {10, 3, 4, 0, ""},  {11, 3, 4, 3, ""},  {12, 3, 4, 4, ""},   {13, 3, 4, 7, ""},    {14, 3, 4, -1, ""},
      {15, 4, 4, 1, ""},  {15, 3, 4, 0, ""},  {16, 4, 4, 1, ""},   {17, 4, 4, 0, ""},    {18, 2, 0, 0, ""},
      {18, 2, -1, 1, ""}, {19, 0, 0, 0, ""},  {19, 0, 3, 1, ""},   {'<', 3, 4, 1, ""},   {'=', 3, 3, 1, ""},
      {'>', 3, 4, 0, ""}, {'*', 3, 4, 12, ""}, {'*', 0, 1e300, 0, ""}, {'*', 1e30, 1e30, 1e30 * 1e30, ""}, {'*', 1e200, 1e200, 0, "m39"},
      {'/', 1, 4, 0.25, ""}, {'/', 1, 0, 0, "m40"},
      // DIV and MOD round both operands, halves to even, and truncate toward zero.
      {20, 7.6, 2.5, 4, ""}, {20, 7, 0.4, 0, "m40"}, {20, -7, 2, -3, ""}, {21, -7, 2, -1, ""}, {21, 7, -2, 1, ""},
      {20, 5.5, 1, 6, ""}, {20, 4.5, 1, 4, ""},
      // Beyond the 64-bit range, and the one quotient that does not fit back.
      {20, 1e19, 3, 0, "m37"}, {21, 3, -1e19, 0, "m37"}, {20, NAN, 3, 0, "m37"},
      {20, -9223372036854775808.0, -1, 9223372036854775808.0, ""}, {21, -9223372036854775808.0, -1, 0, ""},
      {'?', 1, 2, 0, "m41 /?/"},
  };
  for (const Case& c : cases) {
    const double r = ApplyNumberOperator(c.code, c.left, c.right);
    EXPECT_EQ(TakeRunError(), c.error) << c.code << " " << c.left << " " << c.right;
    // Exact comparison works because each expected value is either exact or, like 1e30 * 1e30,
    // computed by the same operation.
    EXPECT_EQ(r, c.result) << c.code << " " << c.left << " " << c.right;
  }
}

// A negative base with a fractional exponent gives m310, zero to a negative power m38, and a
// result too large or an infinite exponent m37, even for base 1. A result too small to represent,
// as in 0.5 to the power 1e18, is simply 0 without an error.
TEST_F(OperatorTest, Power) {
  struct Case {
    double left, right, result;
    const char* error;
  } cases[] = {
      {2, 10, 1024, ""}, {-2, 3, -8, ""},     {5, 0, 1, ""},    {0, 0, 1, ""},        {0, 5, 0, ""},
      {4, 0.5, 2, ""},   {2, -1, 0.5, ""},    {-8, 1.0 / 3, 0, "m310"}, {0, -1, 0, "m38"}, {-2, -2, 0.25, ""},
      {10, 400, 0, "m37"}, {10, 38, 1e38, ""}, {1e200, 2, 0, "m37"}, {1e19, 2, 1e38, ""}, {100, 200.5, 0, "m37"},
      {1, 1e9, 1, ""},   {-1, 1e9 + 1, -1, ""}, {-1, 1e300, 1, ""}, {0.5, 1e18, 0, ""}, {1, INFINITY, 0, "m37"},
      {2, INFINITY, 0, "m37"},
  };
  // Whole exponents must not cost one multiplication each: the huge ones would never end.
  for (const Case& c : cases) {
    const double r = ApplyNumberOperator('^', c.left, c.right);
    EXPECT_EQ(TakeRunError(), c.error) << c.left << " ^ " << c.right;
    // The tolerance scales with the expected value, so where 0 is expected the result must be
    // exactly 0.
    EXPECT_NEAR(r, c.result, std::fabs(c.result) * 1e-12) << c.left << " ^ " << c.right;
  }
}

// Texts are compared byte by byte and with case: "a" is 0x61 and "B" is 0x42, so "a" is not less.
// A text that is the start of another is the smaller one.
TEST_F(OperatorTest, TextOperators) {
  struct Case {
    int code;
    const char *left, *right;
    double result;
  } cases[] = {
      {'<', "ABC", "ABD", 1}, {'<', "AB", "ABC", 1}, {'<', "a", "B", 0},   {'>', "\xE0", "z", 1},  // unsigned bytes
      {'=', "ab", "ab", 1},   {'=', "ab", "AB", 0},  {17, "ab", "AB", 1},  {15, "b", "b", 1},
      {15, "a", "b", 0},      {16, "a", "b", 1},     {16, "b", "a", 0},    {'>', "", "", 0},
  };
  for (const Case& c : cases) {
    const ExprValue v = ApplyStringOperator(c.code, c.left, c.right);
    EXPECT_FALSE(IsRunErrorSet());
    EXPECT_EQ(v.kind, kValueNumber);
    EXPECT_EQ(v.number, c.result) << c.left << " " << static_cast<char>(c.code) << " " << c.right;
  }

  const ExprValue joined = ApplyStringOperator(13, std::string(200, 'a'), std::string(200, 'b'));
  ASSERT_EQ(joined.kind, kValueText);
  // A joined text is cut at 255 characters, which leaves room for only 55 of the second 200.
  EXPECT_EQ(ExprValueText(joined), std::string(200, 'a') + std::string(55, 'b'));

  const ExprValue bad = ApplyStringOperator('*', "a", "b");
  EXPECT_EQ(TakeRunError(), "m82");
  // An operator that texts do not support returns an empty value along with the error.
  EXPECT_EQ(bad.kind, kValueEmpty);
}

TEST_F(OperatorTest, ValueTexts) {
  // Item 3 is never set. It and the text value without a text both print as nothing but keep their
  // commas, so the five places stay countable.
  ExprValueList list;
  SetExprValueNumber(list.items[0], -1.25);
  SetExprValueText(list.items[1], "it");
  list.items[2].kind = kValueText;  // a text value without its text
  SetExprValueNumber(list.items[4], 100);
  list.count = 5;
  EXPECT_EQ(FormatValueText(list.items[1]), "'it'");
  EXPECT_EQ(FormatValueListText(list), "-1.25,'it',,,100");
  list.count = 0;
  // The count alone decides what is printed; the items still hold their values here.
  EXPECT_EQ(FormatValueListText(list), "");
}

}  // namespace
