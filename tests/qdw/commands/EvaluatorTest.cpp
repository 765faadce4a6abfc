#include <gtest/gtest.h>

#include <cstdio>

#include "qdw/commands/Evaluator.h"
#include "tests/qdw/commands/CommandMachineFixture.h"

using namespace qdw;

namespace {

class EvaluatorTest : public qdwtest::CommandMachineTest {};

struct Case {
  const char* expression;
  const char* result;
};

TEST_F(EvaluatorTest, OperatorsAndPriorities) {
  const Case cases[] = {
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {"2^3^2", "64"},
      {"7 DIV 2+1", "2"},
      {"7 MOD 4*2", "7"},
      {"-7 mod 2", "-1"},
      {"-2^2", "-4"},
      {"2*(-3)", "-6"},
      {"2*(0-3)", "-6"},
      {"5-(1-3)", "7"},
      {"1.5E+03", "1500"},
      {"1 AND 0", "0"},
      {"1 and 1 or 0", "1"},
      {"3>=3", "1"},
      {"2<>2", "0"},
      {"'abc'<'abd'", "1"},
      {"'a'='A'", "0"},
      {"'A'+1", "'A1'"},
      {"'it''s'", "'it''s'"},
      {"'", "''"},  // a lone quote is the empty text
      {"(1,2,3)", "1"},
      {"(5)", "5"},
      {"PI*2", "6.28318530717959"},
      {"STRINGDELIMITER", "'''"},
      {"((((1))))+((2))", "3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

TEST_F(EvaluatorTest, GroupResultsKeepFullPrecision) {
  // Re-entering a group as 12-decimal text would give 0.999999999999.
  EXPECT_EQ(Eval("(1/3)*3"), "1");
  EXPECT_EQ(Eval("((2/3)+(1/3))=1"), "1");
}

TEST_F(EvaluatorTest, TextValuesStayDataWhateverTheyHold) {
  ASSERT_EQ(Run("Q='x'' +1 + '''"), "");
  EXPECT_EQ(Eval("Q"), "'x'' +1 + '''");
  // Through a group the text stays one value; a quote inside cannot end a literal.
  EXPECT_EQ(Eval("(Q)+'!'"), "'x'' +1 + ''!'");
  EXPECT_EQ(Eval("(Q)=Q"), "1");
  ASSERT_EQ(Run("R=')*(0'"), "");
  EXPECT_EQ(Eval("(R)+(R)"), "')*(0)*(0'");
  // Cell B3 holds "it's".
  EXPECT_EQ(Eval("(SCELL(3,2))+'!'"), "'it's!'");
  EXPECT_EQ(Eval("(SCELL(3,2))=SCELL(3,2)"), "1");
}

TEST_F(EvaluatorTest, RunErrors) {
  const Case cases[] = {
      {"2*-3", "error: Empty expression"},
      {"1.5E+3", "error: Unknown operand: 1.5E "},
      {"1AND0", "error: Unknown operand: 1AND0 "},
      {"SIZE-10", "error: Unknown operand: SIZE-10 "},  // one name: E, a sign and two digits
      {"'A'-1", "error: Operation not allowed for texts"},
      {"3+4)", "error: Unmatched \")\""},
      {"(3+4", "error: Unmatched \"(\": its \")\" is missing"},
      {"1/0", "error: Division by zero"},
      {"1 MOD 0.4", "error: Division by zero"},
      {"10^400", "error: Number overflow"},
      {"(0-2)^0.5", "error: Fractional power of a negative number"},
      {"0^0.5", "error: Power of a number not above zero"},
      {"1E300*1E300", "error: Multiplication overflow"},
      {"NOSUCH+1", "error: Unknown operand: NOSUCH "},
      {"2 3", "error: Operator expected"},
      {"", "error: Empty expression"},
      {"1E300 DIV 1", "error: Number overflow"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

// A power or product is worked wherever the double holds its result: a loan's growth
// over 30 years is no overflow, and neither is a product of 1E60.
TEST_F(EvaluatorTest, PowersAndProductsReachTheDoublesRange) {
  const Case cases[] = {
      {"1.01^90", "2.44863267464848"},
      {"(1+6.5/1200)^360", "6.99179797386725"},
      {"1E30*1E30", "1e+60"},
      {"1E300*10", "1e+301"},
      {"2^1023", "8.98846567431158e+307"},
      {"2^1024", "error: Number overflow"},
      {"1E200*1E200", "error: Multiplication overflow"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expression), c.result) << c.expression;
}

// A number past the double's range, written or computed, is refused: never an INF or
// NAN that would be stored, written into cells or read by functions as 0.
TEST_F(EvaluatorTest, NumbersOutOfRangeAreRefused) {
  WriteTable("N", {8}, {"1E400", "5"});
  for (const char* expression : {"1E400", "0-1E400", "1E308+1E308", "(0-1E308)-1E308", "1E400-1E400",
                                 "WEEK(1E400)", "N(1,1)"}) {
    EXPECT_EQ(Eval(expression), "error: Number overflow") << expression;
    PreparedExpression prepared(expression);
    prepared.Eval();
    EXPECT_EQ(TakeRunError(), "Number overflow") << expression;
  }
  EXPECT_EQ(Run("X=1E400"), "Number overflow");
  EXPECT_EQ(Run("X=1"), "");
  EXPECT_EQ(Run("X=X+1E308+1E308"), "Number overflow");
  EXPECT_EQ(Eval("X"), "1");
  EXPECT_EQ(Run("PUT (1, 2) = 1E308+1E308"), "Number overflow");
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 1, 2)), "apple");
  EXPECT_EQ(Eval("1E300+1E300"), "2e+300");
}

// What users see of a number (a cell, a variable's text) carries no binary noise.
TEST_F(EvaluatorTest, NumbersBecomeTextWithoutBinaryNoise) {
  EXPECT_EQ(Run("PUT (1, 2) = 10000.1+20000.2"), "");
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 1, 2)), "30000.3");
  EXPECT_EQ(Run("PUT (2, 2) = 123456.78*3"), "");
  EXPECT_EQ(TrimBlanks(GetTableCell(*CurrentTable, 2, 2)), "370370.3");  // cut to the column
  EXPECT_EQ(Run("X=8*7964.32"), "");
  EXPECT_EQ(Eval("''+X"), "'63714.56'");
  EXPECT_EQ(Eval("''+(0-0.1)"), "'-0.1'");
}

// A prepared expression gives what the text gives, on its first evaluation and on later
// ones (which use its plan and the variable numbers it kept).
TEST_F(EvaluatorTest, PreparedExpressionsGiveWhatTheTextGives) {
  ASSERT_EQ(Run("X=4"), "");
  ASSERT_EQ(Run("T='ab'"), "");
  ASSERT_EQ(Run("EMPTYGROUP=0"), "");
  const char* expressions[] = {
      "2+3*4", "(2+3)*4", "2^3^2", "7 DIV 2+1", "-7 mod 2", "-2^2", "2*(-3)", "5-(1-3)", "1 and 1 or 0",
      "'abc'<'abd'", "'A'+1", "'it''s'", "'", "(1,2,3)", "((((1))))+((2))", "(1/3)*3", "X*X-1", "-X+(X*2)",
      "(X)+(T)", "T+'!'", "(T)+(T)", "A2+(2,3)*C4", "(9,1)", "(X-3,2)", "B1+1", "A9", "1/0", "10^100",
      "1E30*1E30", "NOSUCH+1", "2 3", "3+4)", "(3+4", "2*-3", "'A'-1", "X+T", "PI*2", "A(1+1)", "SIN(0)+1",
      "STRINGDELIMITER", "(((X)))", "X=4 AND (X)>3", "1E18*1E19", "-1E18*1E19"};
  for (const char* text : expressions) {
    const std::string expected = Eval(text);
    qdw::PreparedExpression prepared(text);
    for (int pass = 0; pass < 2; ++pass) {
      qdw::ExprValue v = prepared.Eval();
      std::string got;
      if (qdw::RunErrorFlag) {
        got = "error: " + TakeRunError();
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v.number);
        got = v.kind == qdw::kValueText ? "'" + qdw::ExprValueText(v) + "'" : v.kind == qdw::kValueNumber ? buf : "empty";
      }
      EXPECT_EQ(got, expected) << text << " pass " << pass;
    }
  }
  // The variables made again in another order: the kept numbers are found again.
  qdw::PreparedExpression sum("X+Y");
  ASSERT_EQ(Run("Y=1"), "");
  EXPECT_EQ(sum.EvalNumber(), 5);
  ASSERT_EQ(Run("CLEARVARS"), "");
  ASSERT_EQ(Run("Y=10"), "");
  ASSERT_EQ(Run("X=20"), "");
  EXPECT_EQ(sum.EvalNumber(), 30);
  ASSERT_EQ(Run("CLEARVARS X"), "");
  EXPECT_EQ(sum.EvalNumber(), 0);
  EXPECT_EQ(TakeRunError(), "Unknown operand: X ");
}

TEST_F(EvaluatorTest, PowersWithHugeWholeExponentsEndAtOnce) {
  EXPECT_EQ(Eval("1^1E15"), "1");
  EXPECT_EQ(Eval("0.5^1E15"), "0");
  EXPECT_EQ(Eval("2^1E15"), "error: Number overflow");
}

TEST_F(EvaluatorTest, GroupsAndOperandsAreLimitedToTheirRoom) {
  std::string items39 = "(1", items40 = "(1";
  for (int i = 1; i < 39; ++i) items39 += ",1";
  for (int i = 1; i < 40; ++i) items40 += ",1";
  EXPECT_EQ(Eval(items39 + ")"), "1");
  EXPECT_EQ(Eval(items40 + ")"), "error: too many indexes");
  std::string operands40 = "1", operands41 = "1";
  for (int i = 1; i < 40; ++i) operands40 += "+1";
  for (int i = 1; i < 41; ++i) operands41 += "+1";
  EXPECT_EQ(Eval(operands40), "40");
  EXPECT_EQ(Eval(operands41), "error: too many indexes");
}

TEST_F(EvaluatorTest, CellsOfTheCurrentTable) {
  // T has 3 columns and 4 rows.
  EXPECT_EQ(Eval("A2"), "2");
  EXPECT_EQ(Eval("c1*2"), "5");
  EXPECT_EQ(Eval("C2+C4"), "997");
  EXPECT_EQ(Eval("B1"), "0");  // a text cell reads as 0
  EXPECT_EQ(Eval("(2,3)"), "-3");
  EXPECT_EQ(Eval("A(1+1)"), "2");  // the index form: A(2) is A2
  EXPECT_EQ(Eval("(9,1)"), "error: Bad argument");
  // Outside the table, a name of this form is a variable.
  EXPECT_EQ(Eval("A9"), "error: Unknown operand: A9 ");
  ASSERT_EQ(Run("A9=7"), "");
  EXPECT_EQ(Eval("A9"), "7");
  EXPECT_EQ(Eval("D1"), "error: Unknown operand: D1 ");
}

// A text is planned once; what its groups leave behind (an index, a call's value) is
// followed on each pass, past the few follow-ups a plan keeps.
TEST_F(EvaluatorTest, PlannedTextsFollowWhatEachPassLeaves) {
  for (int i = 1; i <= 30; ++i) ASSERT_EQ(Run("V" + std::to_string(i) + "=" + std::to_string(i * i)), "");
  dir.write("SUM.PRG", "S=0\r\nI=1\r\n10 S=S+V(I)+ABS(0-I)\r\nI=I+1\r\nIF I<=30 THEN GOTO 10\r\n");
  ASSERT_EQ(Run("SUM.PRG"), "");
  EXPECT_EQ(Eval("S"), "9920");  // the squares and the numbers of 1..30
  for (int i : {3, 29, 3, 17}) {
    ASSERT_EQ(Run("I=" + std::to_string(i)), "");
    EXPECT_EQ(Eval("V(I)-V(I-1)"), std::to_string(2 * i - 1));
  }
  ASSERT_EQ(Run("I=31"), "");
  EXPECT_EQ(Eval("V(I)-V(I-1)"), "error: Unknown operand: V31 ");
}

TEST_F(EvaluatorTest, TablesNamedByFile) {
  WriteTable("PRICES", {4, 6}, {"a   12.5", "b   7"});
  EXPECT_EQ(Eval("PRICES(2,2)*2"), "14");
  EXPECT_EQ(Eval("SCELL PRICES(1,1)+'!'"), "'a!'");
  EXPECT_EQ(Eval("PRICES(2)"), "error: Wrong number of arguments");
}

TEST_F(EvaluatorTest, BuiltInFunctionsAreCalled) {
  EXPECT_EQ(Eval("ABS(-1)+1"), "2");
  EXPECT_EQ(Eval("SIN(1,2)"), "error: Bad argument");
}

TEST_F(EvaluatorTest, ArgumentLists) {
  ExprValueList list;
  EvalArgumentList("(1+1, 'a,b', @X, (2*3))", list, ",");
  ASSERT_FALSE(RunErrorFlag) << RunErrorText;
  ASSERT_EQ(list.count, 4);
  EXPECT_EQ(list.items[0].number, 2);
  EXPECT_EQ(ExprValueText(list.items[1]), "a,b");
  EXPECT_EQ(ExprValueText(list.items[2]), "@X");
  EXPECT_EQ(list.items[3].number, 6);

  std::string text = "1 2";
  ExprValue v;
  EXPECT_TRUE(EvalNextArgument(text, v, " "));
  EXPECT_EQ(text, "2");
  text = "'open";
  EXPECT_FALSE(EvalNextArgument(text, v, ","));
  EXPECT_EQ(TakeRunError(), "Empty expression");
  text = "1),2";
  EXPECT_FALSE(EvalNextArgument(text, v, ","));
  EXPECT_EQ(TakeRunError(), "Unmatched \")\"");
  text = "(1,2";
  EXPECT_FALSE(EvalNextArgument(text, v, ","));
  EXPECT_EQ(TakeRunError(), "Unmatched \"(\": its \")\" is missing");

  std::string many = "1";
  for (int i = 1; i < 41; ++i) many += ",1";
  EvalArgumentList(many, list, ",");
  EXPECT_EQ(TakeRunError(), "too many indexes");
}

TEST_F(EvaluatorTest, ValidNames) {
  EXPECT_TRUE(IsValidName("ABC_1"));
  EXPECT_TRUE(IsValidName("1x"));
  EXPECT_TRUE(IsValidName("\xe0\xe1"));  // Cyrillic lower case upper-cases into range
  EXPECT_FALSE(IsValidName("X.Y"));
  EXPECT_FALSE(IsValidName("A$"));
}

}  // namespace
