#include "kv/language/run/TextExpression.h"

#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/builtins/BuiltinFunctions.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "tests/kv/language/ExpressionFixture.h"

using namespace kv;
using kvtest::CompileFails;
using kvtest::RunFails;

namespace {

// A base of 9 rows and 9 columns whose cell (r, c) holds r * 10 + c.
bool SampleCell(int32_t row, int32_t column, std::string& text) {
  if (row < 1 || row > 9 || column < 1 || column > 9) return false;
  text = "  " + std::to_string(row * 10 + column) + " ";
  return true;
}

void SampleNCell(RunElLine& args, RunElType& result) {
  std::string text;
  if (SampleCell(ArgWhole(args, 1), ArgWhole(args, 2), text)) SetResultNumber(result, TextToReal(text));
}

class TextExpressions : public kvtest::ExpressionTest {
 protected:
  void TearDown() override {
    CurrentBaseCellHook = nullptr;
    SetBuiltinFunction(42, nullptr);
    kvtest::ExpressionTest::TearDown();
  }
  static std::string Eval(std::string_view text) {
    TypedValue v;
    EvalExpression(text, v);
    if (CurrentError.flag) {
      std::string out;
      for (int32_t n = 1; n <= 60 && out.empty(); ++n)
        if (CurrentError.text.rfind(GetErrorMessage(n), 0) == 0 && !GetErrorMessage(n).empty()) out = RunFails(n);
      if (out.empty()) out = "run: " + CurrentError.text;
      ClearCurrentError();
      return out;
    }
    if (v.kind == kValueText) return "'" + ValueText(v) + "'";
    if (v.kind == kValueNumber) return RealToText(v.number);
    return "none";
  }
};

struct TextCase {
  const char* text;
  std::string expected;
};

// The one priority on which the calculator and compiled programs differ, side by side.
TEST_F(TextExpressions, DivAndModBindLessTightlyThanInPrograms) {
  const struct {
    const char* text;
    const char* calculator;
    const char* program;
  } cases[] = {
      {"7 + 5 DIV 2", "6", "9"},
      {"7 + 5 MOD 2", "0", "8"},
      {"2 * 5 DIV 3", "3", "3"},
      {"1 + 2 * 3", "7", "7"},
      {"2 ^ 3 * 2", "16", "16"},
      {"8 - 3 - 2", "3", "3"},
      {"-3 + 5", "2", "2"},
      {"7 div 2", "3", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Eval(c.text), c.calculator) << c.text;
    EXPECT_EQ(Run(c.text), c.program) << c.text;
  }
}

TEST_F(TextExpressions, ComputesNumbersTextsAndCalls) {
  const std::vector<TextCase> cases = {
      {"1E+05 + 1", "100001"},
      {"2.5e-01 * 4", "1"},
      {"2.5e-1", RunFails(32)},  // an exponent sign needs two digits after it
      {"(1 + (2 * 3)) * 2", "14"},
      {"2 = 2 AND 1 < 2", "1"},
      {"1 <> 1 OR 2 >= 3", "0"},
      {"SIN(0) + 1", "1"},
      {"sin(0)", "0"},
      {"'ab' + 'cd'", "'abcd'"},
      {"'ab' + 1", "'ab1'"},
      {"1 + 'ab'", "'1ab'"},
      {"'a-b' + 'c'", "'a-bc'"},
      {"'ab' < 'abc'", "1"},
      {"'x' + SCOPY('abc', 2, 1)", "'xb'"},
      {"A * B", "6"},
      {"T", "'abc'"},
      {"7 MOD -2", RunFails(14)},
      {"2 * -3", RunFails(14)},
      {"1 2", RunFails(14)},
      {"", RunFails(24)},
      {"( )", RunFails(24)},
      {"(1", RunFails(23)},
      {"1)", RunFails(23)},
      {"NOSUCH", RunFails(32)},
      {"B(1)", RunFails(32)},
      {"'a' * 2", RunFails(15)},
      {"1 / 0", RunFails(19)},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Eval(c.text), c.expected) << c.text;
}

// Found by fuzzing: a group whose text value holds a quote shifts the quoting of the rest,
// and a value that uncovers a group of itself again reduced without end.
TEST_F(TextExpressions, AQuotedValueThatUncoversParenthesesEnds) {
  TypedValue v;
  SetValueText(v, "'(Q)");
  AddVariable(Globals, "Q", v);
  EXPECT_EQ(Eval("'' + (Q)"), RunFails(23));
}

TEST_F(TextExpressions, CellsNeedACurrentBaseElseTheyAreVariables) {
  TypedValue v;
  SetValueNumber(v, 7);
  AddVariable(Globals, "A2", v);
  EXPECT_EQ(Eval("A2 + 1"), "8");
  EXPECT_EQ(Eval("(2, 3)").substr(0, 4), "run:");  // no bases: the cell function is not available
  CurrentBaseCellHook = SampleCell;
  SetBuiltinFunction(42, SampleNCell);
  EXPECT_EQ(Eval("A2 + 1"), "22");   // row 2, column 1
  EXPECT_EQ(Eval("c9 * 2"), "186");  // row 9, column 3
  EXPECT_EQ(Eval("(2, 3)"), "23");   // NCELL of row 2, column 3
  EXPECT_EQ(Eval("A99"), RunFails(32));  // outside the base, and no variable
}

TEST_F(TextExpressions, OperatorsAreMarkedOutsideQuotesOnly) {
  std::string t = "1E+05 + 'a+b' - 2 and 3 div 4";
  MarkOperators(t);
  EXPECT_EQ(t, std::string("1E+05 \x0D 'a+b' \x0E 2\x01    3\x04    4"));
  EXPECT_EQ(FindNameBeforeGroup("1+.SIN(", 7), "SIN");
  EXPECT_EQ(FindNameBeforeGroup("(", 1), "");
}

}  // namespace
