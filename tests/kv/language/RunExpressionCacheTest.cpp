// The run machine's kept layouts give what the evaluator gives: the same value, the same
// error, the same exception, on the first visit and on later ones.
#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "kv/language/run/RunExpressionCache.h"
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

  // The blob written into the code behind one leading word, as a loaded program holds it.
  static void Place(TProg& p, const std::string& blob) {
    p.code.assign(4, 0);
    p.code.insert(p.code.end(), blob.begin(), blob.end());
    p.length = static_cast<int32_t>(p.code.size());
    CodeChanged(p);
  }
  static bool Damaged() { return CurrentError.text.rfind(GetErrorMessage(kErrDamagedExpression), 0) == 0; }
  static int32_t Size(const std::string& blob) { return static_cast<int32_t>(blob.size()); }
  static std::string Compiled(const char* text) {
    std::string blob;
    int32_t type = 0;
    EXPECT_TRUE(CompileExpression(text, blob, type)) << text;
    return blob;
  }

  KvVarType local_;
  TProg program_;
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
    // Again from the evaluator's own memory of the blob.
    EXPECT_EQ(Outcome([&](std::string& t, double& x) { return EvaluateExpressionBlob(blob, t, x); }), expected)
        << text;
    // Every blob at the same place of the same program, its bytes written anew each time.
    Place(program_, blob);
    for (int round = 0; round < 2; ++round)
      EXPECT_EQ(Outcome([&](std::string& t, double& x) { return EvaluateCodeBlob(program_, 4, Size(blob), t, x); }),
                expected)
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
  EXPECT_EQ(EvaluateExpressionBlob(place, text, x), 1);
  EXPECT_EQ(x, 4);
  place.replace(0, place.size(), second);  // same buffer, other bytes
  EXPECT_EQ(EvaluateExpressionBlob(place, text, x), 1);
  EXPECT_EQ(x, 5);
}

TEST_F(RunExpressionCache, AProgramLoadedWhereAFreedOneWasIsCheckedAnew) {
  // Blobs of one size and shape whose constants differ: a layout kept from the first
  // would give the first one's value for the second.
  const std::string first = Compiled("A * 2 + 1"), second = Compiled("A * 5 + 4");
  ASSERT_EQ(first.size(), second.size());
  std::optional<TProg> place;
  std::string text;
  double x = 0;
  place.emplace();
  Place(*place, first);
  const TProg* where = &*place;
  EXPECT_EQ(EvaluateCodeBlob(*place, 4, Size(first), text, x), 1);
  EXPECT_EQ(x, 7);
  place.reset();
  place.emplace();
  ASSERT_EQ(&*place, where);
  place->code.assign(4, 0);
  place->code.insert(place->code.end(), second.begin(), second.end());
  place->length = static_cast<int32_t>(place->code.size());
  EXPECT_EQ(EvaluateCodeBlob(*place, 4, Size(second), text, x), 1);
  EXPECT_EQ(x, 19);
}

TEST_F(RunExpressionCache, ChangedBytesAreCheckedAgainEveryTime) {
  std::string blob = Compiled("A + 1");
  std::string damaged = blob;
  damaged.replace(4, 4, 4, '\0');  // the main stack's capacity 0
  std::string text;
  double x = 0;
  for (int round = 0; round < 2; ++round) {
    Place(program_, damaged);
    for (int again = 0; again < 2; ++again) {  // a damaged blob is refused each time
      EXPECT_EQ(EvaluateCodeBlob(program_, 4, Size(damaged), text, x), 0);
      EXPECT_TRUE(Damaged());
      ClearAllErrors();
      EXPECT_EQ(EvaluateExpressionBlob(damaged, text, x), 0);
      EXPECT_TRUE(Damaged());
      ClearAllErrors();
    }
    Place(program_, blob);
    EXPECT_EQ(EvaluateCodeBlob(program_, 4, Size(blob), text, x), 1);
    EXPECT_EQ(x, 4);
  }
  // The evaluator's own memory of a blob goes by its bytes at its place.
  std::string place = blob;
  EXPECT_EQ(EvaluateExpressionBlob(place, text, x), 1);
  EXPECT_EQ(x, 4);
  place.replace(0, place.size(), damaged);
  EXPECT_EQ(EvaluateExpressionBlob(place, text, x), 0);
  EXPECT_TRUE(Damaged());
  ClearAllErrors();
}

}  // namespace
}  // namespace kvtest
