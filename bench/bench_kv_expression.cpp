// Compiling and evaluating the language's expressions, next to Lua 5.4 doing the same in
// the same run: a numeric expression over five variables (A*B+C/D-E) and a text
// expression that joins and compares (S + 'xyz' = T). Both sides compile once for the
// evaluation rows, change a variable before every evaluation (so no result can be kept)
// and read the result back as a number. Kv reads its variables by index, so Lua's are
// upvalues of the evaluated function, set through lua_setupvalue, and its numbers floats.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdlib>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/ValueList.h"
#include "kv/language/compiler/ExpressionCompiler.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/run/ExpressionEvaluation.h"

namespace {

constexpr const char* kNumeric = "A*B+C/D-E";
constexpr const char* kLuaNumeric = "return a*b+c/d-e";
// The evaluated function with its variables as upvalues: a..e are upvalues 1..5.
constexpr const char* kLuaNumericClosure =
    "local a, b, c, d, e = 2.0, 2.0, 2.0, 2.0, 2.0\n"
    "return function() return a*b+c/d-e end";
constexpr const char* kText = "S + 'xyz' = T";
constexpr const char* kLuaText = "return (s .. 'xyz') == t";
// s and t are upvalues 1 and 2.
constexpr const char* kLuaTextClosure =
    "local s, t = 'abc', 'abcxyz'\n"
    "return function() return (s .. 'xyz') == t end";
const std::string kTexts[2] = {"abc", "abd"};

void SetUpKv() {
  static bool done = false;
  if (done) return;
  done = true;
  kv::PushFunctionList();
  kv::InitVarTable(kv::Globals, kv::kVarTableCapacity, "GLOBALS");
  kv::TypedValue v;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    kv::SetValueNumber(v, 2);
    kv::AddVariable(kv::Globals, name, v);
  }
  kv::SetValueText(v, "abc");
  kv::AddVariable(kv::Globals, "S", v);
  kv::SetValueText(v, "abcxyz");
  kv::AddVariable(kv::Globals, "T", v);
}

std::string Compiled(const char* text) {
  SetUpKv();
  std::string blob;
  int32_t type = 0;
  if (!kv::CompileExpression(text, blob, type)) std::abort();
  return blob;
}

lua_State* NewLua() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  return L;
}

void KvCompile(benchmark::State& state, const char* text) {
  SetUpKv();
  std::string blob;
  int32_t type = 0;
  for (auto _ : state) {
    kv::CompileExpression(text, blob, type);
    benchmark::DoNotOptimize(blob.data());
  }
}

void LuaCompile(benchmark::State& state, const char* text) {
  lua_State* L = NewLua();
  for (auto _ : state) {
    luaL_loadstring(L, text);
    benchmark::DoNotOptimize(lua_topointer(L, -1));
    lua_pop(L, 1);
  }
  lua_close(L);
}

void BM_KvCompileNumeric(benchmark::State& state) { KvCompile(state, kNumeric); }
void BM_LuaCompileNumeric(benchmark::State& state) { LuaCompile(state, kLuaNumeric); }
void BM_KvCompileText(benchmark::State& state) { KvCompile(state, kText); }
void BM_LuaCompileText(benchmark::State& state) { LuaCompile(state, kLuaText); }

// The run machine's road: the blob evaluated where the code stream holds it.
void BM_KvEvaluateNumeric(benchmark::State& state) {
  const std::string blob = Compiled(kNumeric);
  std::string text;
  double number = 0, sum = 0, a = 0;
  for (auto _ : state) {
    kv::SetVarValue(kv::Globals, 1, {}, a);
    a += 1;
    kv::EvaluateExpressionBlob(blob, text, number);
    sum += number;
  }
  benchmark::DoNotOptimize(sum);
}

// The same through the consuming entry, on a fresh copy of the blob each time.
void BM_KvEvaluateNumericCopy(benchmark::State& state) {
  const std::string blob = Compiled(kNumeric);
  std::string text;
  double number = 0, sum = 0, a = 0;
  int32_t type = 0;
  for (auto _ : state) {
    kv::SetVarValue(kv::Globals, 1, {}, a);
    a += 1;
    std::string copy = blob;
    kv::EvaluateExpression(copy, text, number, type);
    sum += number;
  }
  benchmark::DoNotOptimize(sum);
}

// The closure a chunk hands back, left on the stack.
void PushClosure(lua_State* L, const char* chunk) {
  if (luaL_loadstring(L, chunk) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) std::abort();
}

void BM_LuaEvaluateNumeric(benchmark::State& state) {
  lua_State* L = NewLua();
  PushClosure(L, kLuaNumericClosure);
  const int f = lua_gettop(L);
  double sum = 0, a = 0;
  for (auto _ : state) {
    lua_pushnumber(L, a);
    lua_setupvalue(L, f, 1);
    a += 1;
    lua_pushvalue(L, f);
    lua_call(L, 0, 1);
    sum += lua_tonumber(L, -1);
    lua_pop(L, 1);
  }
  benchmark::DoNotOptimize(sum);
  lua_close(L);
}

void BM_KvEvaluateText(benchmark::State& state) {
  const std::string blob = Compiled(kText);
  std::string text;
  double number = 0, sum = 0;
  size_t i = 0;
  for (auto _ : state) {
    kv::SetVarValue(kv::Globals, 6, kTexts[i++ & 1], 0);
    kv::EvaluateExpressionBlob(blob, text, number);
    sum += number;
  }
  benchmark::DoNotOptimize(sum);
}

void BM_LuaEvaluateText(benchmark::State& state) {
  lua_State* L = NewLua();
  PushClosure(L, kLuaTextClosure);
  const int f = lua_gettop(L);
  double sum = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& s = kTexts[i++ & 1];
    lua_pushlstring(L, s.data(), s.size());
    lua_setupvalue(L, f, 1);
    lua_pushvalue(L, f);
    lua_call(L, 0, 1);
    sum += lua_toboolean(L, -1);
    lua_pop(L, 1);
  }
  benchmark::DoNotOptimize(sum);
  lua_close(L);
}

constexpr int64_t kMillion = 1000000;

}  // namespace

BENCHMARK(BM_KvCompileNumeric)->Iterations(kMillion);
BENCHMARK(BM_LuaCompileNumeric)->Iterations(kMillion);
BENCHMARK(BM_KvCompileText)->Iterations(kMillion);
BENCHMARK(BM_LuaCompileText)->Iterations(kMillion);
BENCHMARK(BM_KvEvaluateNumeric)->Iterations(kMillion);
BENCHMARK(BM_KvEvaluateNumericCopy)->Iterations(kMillion);
BENCHMARK(BM_LuaEvaluateNumeric)->Iterations(kMillion);
BENCHMARK(BM_KvEvaluateText)->Iterations(kMillion);
BENCHMARK(BM_LuaEvaluateText)->Iterations(kMillion);

BENCHMARK_MAIN();
