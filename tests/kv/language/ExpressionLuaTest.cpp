// Random arithmetic expressions computed by the compiled-expression road and by Lua 5.4:
// the same text is valid in both where powers are parenthesised (Lua's "^" runs right to
// left) and a unary minus only opens an expression or a group.
#include <lua.hpp>

#include <cmath>
#include <random>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/run/ExpressionEvaluation.h"
#include "tests/kv/language/ExpressionFixture.h"

namespace {

class LuaAgreement : public kvtest::ExpressionTest {};

std::string Operand(std::mt19937& random, int depth);

std::string RandomExpression(std::mt19937& random, int depth) {
  static const char* kOperators[] = {" + ", " - ", " * ", " / "};
  std::string text = random() % 4 == 0 ? "-" : "";
  const int terms = 1 + static_cast<int>(random() % 4);
  text += Operand(random, depth);
  for (int i = 1; i < terms; ++i) text += kOperators[random() % 4] + Operand(random, depth);
  return text;
}

std::string Operand(std::mt19937& random, int depth) {
  static const char* kNames[] = {"A", "B", "C", "D", "E"};
  switch (depth > 2 ? random() % 3 : random() % 5) {
    case 0:
      return std::to_string(random() % 20) + "." + std::to_string(random() % 10);
    case 1:
    case 2:
      return kNames[random() % 5];
    case 3:
      return "(" + RandomExpression(random, depth + 1) + ")";
    default:
      // A negative base is an error here, so bases are names and constants (all positive).
      return "(" + Operand(random, 3) + "^" + std::to_string(random() % 4) + ")";
  }
}

TEST_F(LuaAgreement, CompiledArithmeticMatchesLua) {
  lua_State* L = luaL_newstate();
  const double values[] = {3, 2, 3, 2, 2};
  const char* names[] = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) {
    lua_pushnumber(L, values[i]);
    lua_setglobal(L, names[i]);
  }
  std::mt19937 random(20261212);
  int compared = 0;
  for (int n = 0; n < 3000; ++n) {
    const std::string text = RandomExpression(random, 0);
    if (text.size() > 255) continue;
    std::string blob, result;
    int32_t type = 0;
    ASSERT_TRUE(kv::CompileExpression(text, blob, type)) << text << ": " << kv::CompileError.text;
    double ours = 0;
    kv::EvaluateExpression(blob, result, ours, type);
    const bool failed = kv::CurrentError.flag != 0;
    // Powers have positive bases and values stay small: only a division by zero fails.
    if (failed) {
      EXPECT_EQ(kv::CurrentError.text, kv::GetErrorMessage(kv::kErrDivisionByZero)) << text;
    }
    kv::ClearCurrentError();
    ASSERT_EQ(luaL_dostring(L, ("return " + text).c_str()), LUA_OK) << text;
    const double theirs = lua_tonumber(L, -1);
    lua_pop(L, 1);
    // A division by zero is an error here and an infinity there, which later steps may
    // turn into any number.
    if (failed) continue;
    EXPECT_NEAR(ours, theirs, 1e-9 * std::max(1.0, std::fabs(theirs))) << text;
    ++compared;
  }
  EXPECT_GT(compared, 2500);
  lua_close(L);
}

}  // namespace
