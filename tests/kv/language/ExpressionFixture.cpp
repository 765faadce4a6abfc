/*
 * Prepares the functions and globals for expression tests and takes an expression from text to a
 * printable outcome. Run compiles to a blob, evaluates it and names an error by number, in the
 * same form that CompileFails and RunFails build for the expected side. It clears the error it
 * reports, so one test can run many texts in a row.
 */
#include "tests/kv/language/ExpressionFixture.h"

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/ExpressionEvaluation.h"

namespace kvtest {

namespace {

// The number of the longest message the text starts with.
int32_t MessageNumberOf(const std::string& text) {
  // Error texts go on after the message, as in " (NOSUCH)", so only the start is compared. The
  // result is 0 when no message fits.
  int32_t best = 0;
  size_t bestLength = 0;
  for (int32_t n = 1; n <= 240; ++n) {
    const std::string m = kv::GetErrorMessage(n);
    if (!m.empty() && m.size() > bestLength && text.rfind(m, 0) == 0) {
      best = n;
      bestLength = m.size();
    }
  }
  return best;
}

void AddNumber(std::string_view name, double x) {
  kv::TypedValue v;
  kv::SetValueNumber(v, x);
  kv::AddVariable(kv::Globals, name, v);
}

}  // namespace

std::string CompileFails(int32_t n) { return "compile: " + std::to_string(n); }
std::string RunFails(int32_t n) { return "run: " + std::to_string(n); }

void ExpressionTest::SetUp() {
  LanguageTest::SetUp();
  kv::ClearRunTimeHooks();
  kv::PushFunctionList();
  kv::InitVarTable(kv::Globals, kv::kVarTableCapacity, "GLOBALS");
  // The order matters: a test that removes globals from the last down counts on A and B being the
  // first two.
  AddNumber("A", 3);
  AddNumber("B", 2);
  AddNumber("C", 3);
  AddNumber("D", 2);
  AddNumber("E", 2);
  kv::TypedValue t;
  kv::SetValueText(t, "abc");
  kv::AddVariable(kv::Globals, "T", t);
}

void ExpressionTest::TearDown() {
  kv::ClearCompileError();
  kv::DoneVarTable(kv::Globals);
  kv::FreeFunctionLists();
  kv::ClearRunTimeHooks();
  LanguageTest::TearDown();
}

std::string ExpressionTest::Run(std::string_view text) {
  std::string blob;
  int32_t type = 0;
  if (!kv::CompileExpression(text, blob, type)) {
    const std::string out = "compile: " + std::to_string(MessageNumberOf(kv::CompileError.text));
    // A compile error left pending would make the next CompileExpression fail.
    kv::ClearCompileError();
    return out;
  }
  std::string value;
  double number = 0;
  // Sets type anew and empties the blob.
  kv::EvaluateExpression(blob, value, number, type);
  if (kv::CurrentError.flag) {
    const std::string out = "run: " + std::to_string(MessageNumberOf(kv::CurrentError.text));
    kv::ClearCurrentError();
    return out;
  }
  if (type == kv::kTypeText) return "'" + value + "'";
  return kv::RealToText(number);
}

}  // namespace kvtest
