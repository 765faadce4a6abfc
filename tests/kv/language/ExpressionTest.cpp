#include <cstring>
#include <string>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/compiler/ExpressionScanner.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "tests/kv/language/ExpressionFixture.h"

using namespace kv;
using kvtest::CompileFails;
using kvtest::RunFails;

namespace {

using Expressions = kvtest::ExpressionTest;

struct ExpressionCase {
  const char* text;
  std::string expected;  // a number as RealToText, a text in quotes, or an error
};

// Priorities, grouping, the leading sign and DIV/MOD as a program computes them.
TEST_F(Expressions, ComputeWithTheLanguagesPriorities) {
  const std::vector<ExpressionCase> cases = {
      {"1+2*3", "7"},
      {"(1+2)*3", "9"},
      {"2^3^2", "64"},
      {"8-3-2", "3"},
      {"7 DIV 2 * 2", "6"},
      {"7 div 2", "3"},
      {"7 + 5 DIV 2", "9"},
      {"-2^2", "-4"},
      {"-A^2", "-9"},
      {"-3", "-3"},
      {"(-3)*2", "-6"},
      {"2*(-3)", "-6"},
      {"-2+3", "1"},
      {"-2*3+1", "-5"},
      {"1-2^2", "-3"},
      {"2-3*4-5", "-15"},
      {"-2^2*3", "-12"},
      {"-(2)^2", "-4"},
      {"-(A+B)", "-5"},
      {"-1<2", "1"},
      {"1 < 2 AND 3 > 2", "1"},
      {"1 = 2 OR 2 >= 2", "1"},
      {"2 <> 2", "0"},
      {"A*B+C/D-E", "5.5"},
      {"((((1))))", "1"},
      {"1.5 * 2", "3"},
      {"  4  ", "4"},
      {"0^0", "1"},
      {"4^0.5 * 4^0.5", "4"},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
}

TEST_F(Expressions, DivAndModRoundHalfToEvenAndTruncateTowardZero) {
  const std::vector<ExpressionCase> cases = {
      {"7 MOD (-2)", "1"},
      {"-7 MOD 2", "-1"},
      {"(-7) MOD 2", "-1"},
      {"7.6 DIV 2.4", "4"},
      {"2.5 DIV 1", "2"},
      {"3.5 DIV 1", "4"},
      {"-7 DIV 2", "-3"},
      {"1 DIV 0.4", RunFails(19)},
      {"1 MOD 0", RunFails(19)},
      {"1 / 0", RunFails(19)},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
}

TEST_F(Expressions, PowersAndProductsRefuseWhatWouldOverflow) {
  const std::vector<ExpressionCase> cases = {
      {"0^-1", CompileFails(14)},  // two operator characters in a row
      {"0^(-1)", RunFails(19)},
      {"(-8)^(1/3)", RunFails(17)},  // a fraction of an exponent has no real value below zero
      {"(-2)^3", "-8"},
      {"(-1.5)^2", "2.25"},
      {"(-2)^(-1)", "-0.5"},
      {"2^1024", RunFails(16)},  // past the real's range
      {"2^89", RealToText(std::pow(2.0, 89))},
      {"1E30 * 1E30", CompileFails(229)},  // no exponent form in the language: said so
      {"A^400 * A^400", RunFails(18)},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
  // A range error, not a wrong quotient, for whole numbers beyond int64.
  std::string blob;
  int32_t type = 0;
  ASSERT_TRUE(CompileExpression("A^40 DIV 3", blob, type));
  std::string text;
  double number = 0;
  EXPECT_THROW(EvaluateExpression(blob, text, number, type), RangeError);
  EXPECT_TRUE(blob.empty());
}

TEST_F(Expressions, TextsJoinCompareAndMixWithNumbers) {
  const std::vector<ExpressionCase> cases = {
      {"'abc' < 'abd'", "1"},
      {"'ab' < 'abc'", "1"},
      {"'b' > 'abc'", "1"},
      {"'\xE0' > 'z'", "1"},  // bytes compare unsigned
      {"'a' + 5", "'a5'"},
      {"5 + 'a'", "'5a'"},
      {"'ab' + 'cd'", "'abcd'"},
      {"T + '!'", "'abc!'"},
      {"'it''s'", "'it''s'"},
      {"'a,b(c)' + 'd'", "'a,b(c)d'"},
      {"'x' = 'x'", "1"},
      {"'' + ''", "''"},
      {"'a' = 1", CompileFails(20)},
      {"'a' * 2", CompileFails(20)},
      {"'a' - 'b'", CompileFails(20)},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
  std::string long1(200, 'x'), long2(100, 'y');
  SetVarValue(Globals, FindVarIndex(Globals, "T"), long1, 0);
  EXPECT_EQ(Run("T + T"), "'" + std::string(255, 'x') + "'");
}

TEST_F(Expressions, ScannerRefusesWhatIsNoOperandOrOperator) {
  const std::vector<ExpressionCase> cases = {
      {"2*-3", CompileFails(14)},
      {"2*(-3)", "-6"},
      {"12AB + 1", CompileFails(14)},
      {".5 + 1", "1.5"},
      {"NOSUCH + 1", CompileFails(32)},
      {"1 +", CompileFails(25)},
      {"", CompileFails(25)},
      {"+3", CompileFails(14)},
      {"(1", CompileFails(23)},
      {"1)", CompileFails(23)},
      {"'open", CompileFails(8)},
      {"1 2", CompileFails(14)},
      {"A ANDB", CompileFails(14)},
      {"1.2.3", CompileFails(14)},
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
}

TEST_F(Expressions, CallsAndCellsResolveAgainstTheFunctionList) {
  const std::vector<ExpressionCase> cases = {
      {"SIN(0) + 1", "1"},
      {"sin(0)", "0"},
      {"ABS(-(3))", "3"},
      {"ABS(1-4)", "3"},
      {"ROUND(ABS(-2.5) + INT(1.5))", "4"},
      {"LENSTR('a,b)')", "4"},
      {"SCOPY('abcdef', 2, 3)", "'bcd'"},
      {"NOFUNC(1)", CompileFails(38)},
      {"A(1)", CompileFails(38)},  // a variable before a group is read as a function
      {"SIN('x')", CompileFails(28)},
      {"SIN(1, 2)", CompileFails(28)},
      {"SIN()", "0"},  // empty parentheses pass the number 0
  };
  for (const ExpressionCase& c : cases) EXPECT_EQ(Run(c.text), c.expected) << c.text;
}

// Calls in the arguments of calls, each level deeper than any call before it: every level
// keeps its argument line while the levels inside it are evaluated.
TEST_F(Expressions, CallsNestedInArgumentsKeepEveryLevelsArguments) {
  std::string text = "'abcdefghijklmnop'";
  for (int length = 15; length >= 4; --length) text = "SCOPY(" + text + ", 1, " + std::to_string(length) + ")";
  EXPECT_EQ(Run(text), "'abcd'");
  EXPECT_EQ(Run("LENSTR(" + text + ") * 2"), "8");
}

TEST_F(Expressions, ANamelessPairOfNumbersIsACell) {
  std::string blob;
  int32_t type = 0;
  ASSERT_TRUE(CompileExpression("1 + (2, 3)", blob, type));
  ExpressionState s;
  ASSERT_TRUE(BlobToExpression(blob, s));
  // Main: the chain "+1 +F42 ,B2 ,B1" and the final line.
  ASSERT_EQ(s.main->count(), 2);
  const RunElLine& chain = *s.main->lines[0];
  ASSERT_EQ(chain.count(), 4);
  EXPECT_EQ(chain.items[1]->kind, kElFunction);
  EXPECT_EQ(chain.items[1]->index, 42);
  EXPECT_EQ(chain.items[2]->kind, kElSubStack);
  EXPECT_EQ(chain.items[2]->op, kOpArgument);
  // Arguments are compiled from the right: the left one is the newer slot.
  EXPECT_EQ(chain.items[2]->index, 2);
  EXPECT_EQ(chain.items[3]->index, 1);
  EXPECT_EQ(s.subCount, 2);
  FreeExpressionState(s);
  EXPECT_TRUE(CompileExpression("A AND (2, 3)", blob, type));
  EXPECT_EQ(Run("('a', 3)"), CompileFails(28));
  EXPECT_EQ(Run("(1, 2, 3)"), CompileFails(22));
}

TEST_F(Expressions, LimitsOfOneExpressionAreCompileErrors) {
  std::string chain = "1", groups = "(1", longText = "1";
  for (int i = 0; i < 99; ++i) chain += "+1";
  for (int i = 0; i < 99; ++i) groups += ",1";
  while (longText.size() < 256) longText += "+1";
  EXPECT_EQ(Run(chain), "100");  // 100 operands fill one line
  EXPECT_EQ(Run(chain + "+1"), CompileFails(12));
  EXPECT_EQ(Run(groups + ")"), CompileFails(12));  // 100 arguments, 99 sub-expression slots
  EXPECT_EQ(Run(longText), CompileFails(25));
}

TEST_F(Expressions, OneConstantIsOneLineOfOneElement) {
  std::string blob;
  int32_t type = 0;
  ASSERT_TRUE(CompileExpression("'it''s'", blob, type));
  EXPECT_EQ(type, kTypeText);
  int32_t total = 0;
  std::memcpy(&total, blob.data(), 4);
  EXPECT_EQ(static_cast<size_t>(total), blob.size());
  ExpressionState s;
  ASSERT_TRUE(BlobToExpression(blob, s));
  ASSERT_EQ(s.main->count(), 1);
  ASSERT_EQ(s.main->lines[0]->count(), 1);
  EXPECT_EQ(s.main->lines[0]->items[0]->text, "it''s");
  EXPECT_EQ(s.subCount, 0);
  FreeExpressionState(s);
}

TEST_F(Expressions, VariablesResolveLocalFirstAndReportTheirType) {
  KvVarType local;
  InitVarTable(local, 10, "SUB");
  TypedValue v;
  SetValueText(v, "local");
  AddVariable(local, "A", v);
  LocalVarTable = &local;
  EXPECT_EQ(Run("A + '!'"), "'local!'");
  EXPECT_EQ(Run("A * 2"), CompileFails(20));
  EXPECT_EQ(Run("B * 2"), "4");
  LocalVarTable = nullptr;
  DoneVarTable(local);
}

TEST_F(Expressions, EvaluatingConsumesTheBlob) {
  std::string blob;
  int32_t type = 0;
  ASSERT_TRUE(CompileExpression("A + 1", blob, type));
  std::string copy = blob;
  std::string text;
  double number = 0;
  EvaluateExpression(copy, text, number, type);
  EXPECT_TRUE(copy.empty());
  EXPECT_EQ(number, 4);
  EvaluateExpression(copy, text, number, type);  // nothing left to evaluate
  EXPECT_EQ(type, 0);
  EXPECT_EQ(CurrentError.text.rfind(GetErrorMessage(kErrDamagedExpression), 0), 0u);
  ClearCurrentError();
  // The stored blob is unchanged and evaluates again.
  EXPECT_EQ(EvaluateExpressionBlob(blob, text, number), kTypeNumber);
  EXPECT_EQ(number, 4);
}

// A blob evaluated again keeps what it learnt of itself, but not of the tables: once they
// hold fewer variables than it reads, it reports the missing one rather than reading past
// their end.
TEST_F(Expressions, AKeptExpressionFindsItsVariablesGoneAfterTheTablesShrink) {
  KvVarType local;
  InitVarTable(local, 10, "SUB");
  TypedValue v;
  SetValueNumber(v, 4);
  AddVariable(local, "L", v);
  LocalVarTable = &local;
  const std::vector<ExpressionCase> cases = {
      {"A*B+C/D-E", "5.5"},
      {"-(A+B)*C^2", "-45"},
      {"L*L-A", "13"},
      {"T + '!' + L", "'abc!4'"},
      {"(T + 'x') = 'abcx'", "1"},
  };
  std::vector<std::string> blobs;
  for (const ExpressionCase& c : cases) {
    int32_t type = 0;
    ASSERT_TRUE(CompileExpression(c.text, blobs.emplace_back(), type)) << c.text;
  }
  const auto evaluate = [&](const std::string& blob) {
    std::string text;
    double number = 0;
    const int32_t type = EvaluateExpressionBlob(blob, text, number);
    std::string out = type == kTypeText ? "'" + text + "'" : RealToText(number);
    if (CurrentError.flag) out = CurrentError.text.rfind(GetErrorMessage(kErrNoVariable), 0) == 0 ? "gone" : "other";
    ClearCurrentError();
    return out;
  };
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(evaluate(blobs[i]), cases[i].expected) << cases[i].text;
  // The tables lose all but their first two variables (the globals A and B, in the order
  // they were added), the last first; C is the first variable read that is gone.
  RemoveVariable(local, 1);
  for (int32_t n = Globals.count; n > 2; --n) RemoveVariable(Globals, n);
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(evaluate(blobs[i]), "gone") << cases[i].text;
  LocalVarTable = nullptr;
  DoneVarTable(local);
}

TEST_F(Expressions, CompileErrorsStopAtTheFirstAndLeaveTheStateAsItWas) {
  SaveExpressionState();
  ResetExpressionState();
  RunElLine* marker = nullptr;
  {
    auto line = std::make_unique<RunElLine>();
    marker = line.get();
    PushRunElLine(*Expression.main, line);
  }
  std::string blob;
  int32_t type = 0;
  EXPECT_FALSE(CompileExpression("1 + NOSUCH", blob, type));
  EXPECT_TRUE(blob.empty());
  const std::string first = CompileError.text;
  EXPECT_FALSE(CompileExpression("1 + 1", blob, type));  // pending compile error
  EXPECT_EQ(CompileError.text, first);
  EXPECT_EQ(first, GetErrorMessage(32) + " (NOSUCH)");
  ClearCompileError();
  EXPECT_FALSE(CompileExpression("SIN(1) 2", blob, type));
  EXPECT_EQ(CompileError.text, GetErrorMessage(14) + " (SIN(1) 2)");  // as written, no markers
  ASSERT_EQ(Expression.main->count(), 1);
  EXPECT_EQ(Expression.main->lines[0].get(), marker);
  ClearCompileError();
  FreeExpressionState();
  RestoreExpressionState();
}

TEST_F(Expressions, OperatorRoutinesRefuseUnknownCodes) {
  EXPECT_EQ(NumericOp('?', 1, 2), 0);
  EXPECT_EQ(CurrentError.text, GetErrorMessage(14) + " /?/");
  ClearCurrentError();
  EXPECT_EQ(TextCompare("a", "b", '+'), 0);
  EXPECT_EQ(CurrentError.text, GetErrorMessage(14) + "  /+/");
  ClearCurrentError();
  EXPECT_EQ(NumericOp(kOpTextPlus, 1, 2), 3);
  EXPECT_EQ(NumericOp(kOpTextMinus, 1, 2), -1);
}

TEST_F(Expressions, ScannerTakesQuotedStretchesAndMarkersAsOneToken) {
  std::string text = "'a b+c' + X1";
  Scanner = {1, 1, static_cast<int32_t>(text.size())};
  std::string operand;
  ASSERT_TRUE(ScanOperand(text, kScanRight, operand));
  EXPECT_EQ(operand, "'a b+c'");
  uint8_t code = 0;
  ASSERT_TRUE(ScanPairRight(text, code, operand));
  EXPECT_EQ(code, kOpPlus);
  EXPECT_EQ(operand, "X1");
  // Leftward from the end: the name, then the operator.
  Scanner.position = static_cast<int32_t>(text.size());
  ASSERT_TRUE(ScanOperand(text, kScanLeft, operand));
  EXPECT_EQ(operand, "X1");
  ASSERT_TRUE(ScanOperator(text, kScanLeft, code));
  EXPECT_EQ(code, kOpPlus);
  EXPECT_EQ(CheckBrackets("(')')"), 0);
  EXPECT_EQ(CheckBrackets(")("), 1);
  EXPECT_EQ(CheckBrackets("'a"), 2);
}

}  // namespace
