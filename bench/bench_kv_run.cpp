// The run machine next to Lua 5.4 in the same run: a recursive Fibonacci number
// (fib(27), about 630,000 calls), a loop of 10,000,000 additions, a loop that builds
// texts of up to 200 characters two at a time, and a loop that writes a number into a
// base's cell and reads it back. The Kv programs are compiled once from their sources by
// the compile driver and loaded; Lua compiles its chunks once. Kv's numbers are reals, so
// Lua gets its argument as a float and keeps to floats; its variables are locals. The cell
// loop has two Lua rows: the cells in a table in memory, and the cells in a file.
//
// A program that computes keeps Kv's windows alive: two more rows run the loop of
// additions 100,000,000 times, once as a headless run does and once as Kv does with its
// windows up: the run monitor shows over a window of the main window's size that paints
// its picture whenever the window system asks, a 20 ms timer ticks as the main window's
// frame clock does, and the window system is let in while the loop runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kv/foundation/Errors.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/ui/RunMonitorForm.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kFibSource =
    "MODULE FIB(N: NUMBER): NUMBER;\r"
    "FUNCTION F(K: NUMBER): NUMBER;\r"
    "BEGIN\r"
    "  IF K < 2 THEN RESULT K ELSE RESULT F(K - 1) + F(K - 2);\r"
    "END;\r"
    "BEGIN\r"
    "  RESULT F(N);\r"
    "END.\r";

constexpr const char* kLoopSource =
    "MODULE LOOP(N: NUMBER): NUMBER;\r"
    "VAR I, S: NUMBER;\r"
    "BEGIN\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    S := S + I;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT S;\r"
    "END.\r";

constexpr const char* kTextSource =
    "MODULE TEXTS(N: NUMBER): NUMBER;\r"
    "VAR I, L: NUMBER; S: TEXT;\r"
    "BEGIN\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    S := S + 'ab';\r"
    "    IF LENSTR(S) >= 200 THEN\r"
    "    BEGIN\r"
    "      L := L + LENSTR(S);\r"
    "      S := '';\r"
    "    END;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT L + LENSTR(S);\r"
    "END.\r";

// A base of two columns ten wide and 100 rows, made afresh by every run.
constexpr const char* kCellSource =
    "MODULE CELLS(N: NUMBER): NUMBER;\r"
    "VAR I, R, S: NUMBER;\r"
    "BEGIN\r"
    "  NEWBASE('BCELLS', 'BCELLS', 10, 10, 0, 0);\r"
    "  ADDROWS(100);\r"
    "  R := 1;\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    SETCELL (R, 1) := I;\r"
    "    S := S + NCELL(R, 1);\r"
    "    R := R + 1;\r"
    "    IF R > 100 THEN R := 1;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT S;\r"
    "END.\r";

constexpr const char* kLuaFib =
    "local function f(k) if k < 2 then return k else return f(k - 1) + f(k - 2) end end\n"
    "return f(...)";
constexpr const char* kLuaLoop =
    "local n = ...\n"
    "local s, i = 0.0, 0.0\n"
    "while i < n do s = s + i; i = i + 1 end\n"
    "return s";
constexpr const char* kLuaText =
    "local n = ...\n"
    "local s, l, i = '', 0.0, 0.0\n"
    "while i < n do\n"
    "  s = s .. 'ab'\n"
    "  if #s >= 200 then l = l + #s; s = '' end\n"
    "  i = i + 1\n"
    "end\n"
    "return l + #s";
// The cells as fixed-width texts, written formatted and read back as numbers.
constexpr const char* kLuaCell =
    "local n = ...\n"
    "local format, tonumber = string.format, tonumber\n"
    "local cells = {}\n"
    "for r = 1, 100 do cells[r] = format('%10s', '') end\n"
    "local i, r, s = 0.0, 1, 0.0\n"
    "while i < n do\n"
    "  cells[r] = format('%10d', i)\n"
    "  s = s + tonumber(cells[r])\n"
    "  r = r + 1\n"
    "  if r > 100 then r = 1 end\n"
    "  i = i + 1\n"
    "end\n"
    "return s";

// The same cells as a base does it: 101 records of two ten-wide cells in a file made by
// every run, each write reaching the file at once (seek, write, flush) and each read
// taken from the file (seek, read), as another program may change it in between.
constexpr const char* kLuaCellFile =
    "local n, path = ...\n"
    "local format, tonumber = string.format, tonumber\n"
    "local f = assert(io.open(path, 'w+b'))\n"
    "f:write(string.rep(' ', 20 * 101))\n"
    "f:flush()\n"
    "local seek, write, flush, read = f.seek, f.write, f.flush, f.read\n"
    "local i, r, s = 0.0, 1, 0.0\n"
    "while i < n do\n"
    "  seek(f, 'set', r * 20)\n"
    "  write(f, format('%-10d', i))\n"
    "  flush(f)\n"
    "  seek(f, 'set', r * 20)\n"
    "  s = s + tonumber(read(f, 10))\n"
    "  r = r + 1\n"
    "  if r > 100 then r = 1 end\n"
    "  i = i + 1\n"
    "end\n"
    "f:close()\n"
    "return s";

std::string Folder() {
  static const std::string folder = [] {
    auto f = std::filesystem::temp_directory_path() / ("kvbench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(f);
    return f.string();
  }();
  return folder;
}

void StartKv() {
  static bool started = false;
  if (started) return;
  started = true;
  // The program folder of this build: bin beside bench-bin.
  kv::ExecutablePath = platform::ExecutableFolder() + "/../bin/kv";
  kv::StartSystem();
  if (kv::InternalError.flag) {
    std::fprintf(stderr, "%s\n", kv::InternalError.text.c_str());
    std::abort();
  }
  kv::CompileHook = kv::CompileProgramFile;
  // The cell bench's base lands beside the programs.
  std::filesystem::current_path(Folder());
}

std::unique_ptr<kv::TProg> Compiled(const char* name, const char* source) {
  StartKv();
  const std::string path = Folder() + "/" + name + ".KVP";
  std::ofstream(path, std::ios::binary) << source;
  kv::CompileProgramFile(path);
  if (kv::CompileError.flag) {
    std::fprintf(stderr, "%s\n", kv::CompileError.text.c_str());
    std::abort();
  }
  kv::CompilerProcessType handle;
  kv::LoadCompiledProgram(handle, Folder() + "/" + name + ".PCC");
  if (!handle.program) std::abort();
  return std::move(handle.program);
}

void KvRun(benchmark::State& state, const char* name, const char* source) {
  auto program = Compiled(name, source);
  const std::string args = std::to_string(state.range(0));
  std::string result;
  int32_t kind = 0;
  for (auto _ : state) {
    kv::RunProgram(program.get(), name, args, kind, result);
    if (kv::CurrentError.flag) {
      state.SkipWithError(kv::CurrentError.text.c_str());
      break;
    }
    benchmark::DoNotOptimize(result.data());
  }
  state.SetLabel(result);
}

void LuaRun(benchmark::State& state, const char* chunk, const std::string& path = {}) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  if (luaL_loadstring(L, chunk) != LUA_OK) std::abort();
  const int function = luaL_ref(L, LUA_REGISTRYINDEX);
  double result = 0;
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_pushnumber(L, static_cast<lua_Number>(state.range(0)));
    lua_pushstring(L, path.c_str());
    lua_call(L, 2, 1);
    result = lua_tonumber(L, -1);
    lua_pop(L, 1);
    benchmark::DoNotOptimize(result);
  }
  state.SetLabel(std::to_string(static_cast<long long>(result)));
  lua_close(L);
}

// A window of the main window's size that paints a picture of itself, as the main chart
// copies its frame.
class PaintedWindow : public QWidget {
 public:
  PaintedWindow() : picture_(900, 640, QImage::Format_RGB32) {
    picture_.fill(Qt::darkBlue);
    resize(900, 640);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, picture_); }

 private:
  QImage picture_;
};

void KvLongLoop(benchmark::State& state) {
  kv::LetEventsInHook = nullptr;
  kv::RunMonitorFactory = nullptr;
  KvRun(state, "LOOP", kLoopSource);
}

void KvLongLoopWithWindows(benchmark::State& state) {
  PaintedWindow window;
  window.show();
  int ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, &window, [&] { benchmark::DoNotOptimize(++ticks); });
  clock.start(20);
  kv::InstallRunMonitor();
  kv::RunMonitorVisible = 1;
  QApplication::processEvents();
  KvRun(state, "LOOP", kLoopSource);
  kv::LetEventsInHook = nullptr;
  kv::RunMonitorFactory = nullptr;
}

void KvFib(benchmark::State& state) { KvRun(state, "FIB", kFibSource); }
void LuaFib(benchmark::State& state) { LuaRun(state, kLuaFib); }
void KvLoop(benchmark::State& state) { KvRun(state, "LOOP", kLoopSource); }
void LuaLoop(benchmark::State& state) { LuaRun(state, kLuaLoop); }
void KvText(benchmark::State& state) { KvRun(state, "TEXTS", kTextSource); }
void LuaText(benchmark::State& state) { LuaRun(state, kLuaText); }
void KvCell(benchmark::State& state) { KvRun(state, "CELLS", kCellSource); }
void LuaCell(benchmark::State& state) { LuaRun(state, kLuaCell); }
void LuaCellFile(benchmark::State& state) { LuaRun(state, kLuaCellFile, Folder() + "/LUACELLS.DAT"); }

BENCHMARK(KvFib)->Arg(27)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaFib)->Arg(27)->Unit(benchmark::kMillisecond);
BENCHMARK(KvLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvLongLoop)->Arg(100000000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(KvLongLoopWithWindows)->Arg(100000000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(KvText)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaText)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvCell)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaCell)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaCellFile)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Without a screen the windows are drawn off screen, painted all the same.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
