#pragma once
// Expression tests: the built-in function list and a few globals (A 3, B 2, C 3, D 2,
// E 2, T 'abc'); `Run` compiles and evaluates a text and describes the outcome.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/kv/language/LanguageFixture.h"

namespace kvtest {

// The outcome of a compile error or run error n, as `Run` describes it.
std::string CompileFails(int32_t n);
std::string RunFails(int32_t n);

class ExpressionTest : public LanguageTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A number as RealToText, a text between single quotes, or "compile: n" / "run: n"
  // with the number of the error message the error text starts with.
  static std::string Run(std::string_view text);
};

}  // namespace kvtest
