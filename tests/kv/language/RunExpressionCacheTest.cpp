// The run machine's decoded chains give what the evaluator gives: the same value, the
// same error, the same exception, for chains and for everything it hands on.
#include <gtest/gtest.h>

#include <random>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/language/ExpressionCompiler.h"
#include "kv/language/ExpressionEvaluation.h"
#include "kv/language/FunctionList.h"
#include "kv/language/KvVarType.h"
#include "kv/language/RunEl.h"
#include "kv/language/RunExpressionCache.h"
#include "tests/kv/language/LanguageFixture.h"

namespace kvtest {
namespace {

using namespace kv;

class RunExpressionCache : public LanguageTest {
 protected:
  void SetUp() override {
    LanguageTest::SetUp();
    PushFunctionList();
    InitVarTable(Globals, kVarTableCapacity, "GLOBALS");
    InitVarTable(local_, kVarTableCapacity, "LOCAL");
    Number(Globals, "A", 3);
    Number(Globals, "B", -2.5);
    Number(Globals, "Z", 0);
    Number(Globals, "BIG", 1e300);
    Text(Globals, "T", "abc");
    Text(Globals, "U", "");
    Number(local_, "L", 7);
    Text(local_, "S", "xyz");
    LocalVarTable = &local_;
    ClearRunExpressionCache();
  }
  void TearDown() override {
    LocalVarTable = nullptr;
    DoneVarTable(local_);
    DoneVarTable(Globals);
    FreeFunctionLists();
    ClearRunExpressionCache();
    LanguageTest::TearDown();
  }
  static void Number(KvVarType& t, const char* name, double x) {
    TypedValue v;
    SetValueNumber(v, x);
    AddVariable(t, name, v);
  }
  static void Text(KvVarType& t, const char* name, const char* s) {
    TypedValue v;
    SetValueText(v, s);
    AddVariable(t, name, v);
  }
  // The outcome of one evaluation as text.
  template <typename F>
  static std::string Outcome(F evaluate) {
    std::string text;
    double number = 0.0;
    std::string out;
    try {
      const int32_t type = evaluate(text, number);
      out = type == 1 ? "n " + RealToText(number) : type == 2 ? "t " + text : "none";
    } catch (const RangeError&) {
      out = "range";
    } catch (const OverflowError&) {
      out = "overflow";
    }
    if (CurrentError.flag) out += " error " + CurrentError.text;
    ClearAllErrors();
    return out;
  }

  KvVarType local_;
};

TEST_F(RunExpressionCache, ChainsAndEverythingElseGiveWhatTheEvaluatorGives) {
  const char* operands[] = {"A", "B", "Z", "BIG", "T", "U", "L", "S", "0", "1", "2.5", "1E30", "'q'", "''"};
  const char* operators[] = {"+", "-", "*", "/", "^", "<", ">", "=", "<>", "<=", ">=", "AND", "OR", "DIV", "MOD"};
  const char* extras[] = {"(A + L) * 2", "ROUND(B)", "-A ^ 2", "LENSTR(T + S)", "(T + 'x') = 'abcx'"};
  std::mt19937 random(1234);
  int compiled = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string text = random() % 5 == 0 ? "-" : "";
    const int n = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < n; ++k) {
      if (k > 0) text += std::string(" ") + operators[random() % std::size(operators)] + " ";
      text += random() % 12 == 0 ? extras[random() % std::size(extras)] : operands[random() % std::size(operands)];
    }
    std::string blob;
    int32_t type = 0;
    if (!CompileExpression(text, blob, type)) {
      ClearCompileError();
      continue;
    }
    ++compiled;
    const std::string expected =
        Outcome([&](std::string& t, double& x) { return EvaluateExpressionBlob(blob, t, x); });
    for (int round = 0; round < 2; ++round)  // decoded first, then from the cache
      EXPECT_EQ(Outcome([&](std::string& t, double& x) { return EvaluateRunExpression(blob, t, x); }), expected)
          << text;
  }
  EXPECT_GT(compiled, 1000);
}

TEST_F(RunExpressionCache, NewBytesAtTheSamePlaceAreDecodedAnew) {
  std::string first, second;
  int32_t type = 0;
  ASSERT_TRUE(CompileExpression("A + 1", first, type));
  ASSERT_TRUE(CompileExpression("A + 2", second, type));
  ASSERT_EQ(first.size(), second.size());
  std::string place = first;
  std::string text;
  double x = 0;
  EXPECT_EQ(EvaluateRunExpression(place, text, x), 1);
  EXPECT_EQ(x, 4);
  place.replace(0, place.size(), second);  // same buffer, other bytes
  EXPECT_EQ(EvaluateRunExpression(place, text, x), 1);
  EXPECT_EQ(x, 5);
}

}  // namespace
}  // namespace kvtest
