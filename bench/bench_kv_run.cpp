// The run machine next to Lua 5.4 in the same run: a recursive Fibonacci number
// (fib(27), about 630,000 calls), a loop of 10,000,000 additions, a loop that builds
// texts of up to 200 characters two at a time, and a loop that writes a number into a
// base's cell and reads it back. The Kv programs are compiled once from their sources by
// the compile driver and loaded; Lua compiles its chunks once. Kv's numbers are reals, so
// Lua gets its argument as a float and keeps to floats; its variables are locals. The cell
// loop has two Lua rows: the cells in a table in memory, and the cells in a file.
//
// A program's bases are its arrays: cell pairs on the current base and on a base by name,
// a quicksort of numbers in a base and a log counted by level with five accesses by name
// a line, each beside Lua on a file (a seek and a read a read, a seek, a write and a
// flush a write) and sqlite3's prepared point statements, each write its own commit.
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
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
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

// A running sum of amounts of two decimals: each sum is worked out as decimals.
constexpr const char* kDecimalLoopSource =
    "MODULE DECLOOP(N: NUMBER): NUMBER;\r"
    "VAR I, S: NUMBER;\r"
    "BEGIN\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    S := S + 0.01;\r"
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

// The cells of a base of two columns ten wide and 1,000 rows, made by the first run and
// made current, so that the writes stay in it.
constexpr const char* kCellSource =
    "MODULE CELLS(N: NUMBER): NUMBER;\r"
    "VAR I, R, S: NUMBER;\r"
    "BEGIN\r"
    "  IF EXISTSF('BCELLS.BSF') = 0 THEN NEWBASE('BCELLS', 'BCELLS', 10, 10, 0, 0);\r"
    "  TBASE('BCELLS');\r"
    "  IF COUNTRR(0) < 1000 THEN ADDROWS(1000 - COUNTRR(0));\r"
    "  R := 1;\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    SETCELL (R, 1) := I;\r"
    "    S := S + NCELL(R, 1);\r"
    "    R := R + 1;\r"
    "    IF R > 1000 THEN R := 1;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT S;\r"
    "END.\r";

// The same pairs on a base by name while another base is current.
constexpr const char* kNamedCellSource =
    "MODULE NCELLS(N: NUMBER): NUMBER;\r"
    "VAR I, R, S: NUMBER;\r"
    "BEGIN\r"
    "  IF EXISTSF('NB.BSF') = 0 THEN NEWBASE('NB', 'NB', 10, 10, 0, 0);\r"
    "  TBASE('NB');\r"
    "  IF COUNTRR(0) < 1000 THEN ADDROWS(1000 - COUNTRR(0));\r"
    "  IF EXISTSF('BCUR.BSF') = 0 THEN NEWBASE('BCUR', 'BCUR', 10, 0, 0, 0);\r"
    "  TBASE('BCUR');\r"
    "  R := 1;\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    SETCELL NB(R, 1) := I;\r"
    "    S := S + EXNCELL('NB', R, 1);\r"
    "    R := R + 1;\r"
    "    IF R > 1000 THEN R := 1;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT S;\r"
    "END.\r";

// A quicksort of N numbers kept in column 1 of the current base, as the language guide
// writes programs: cells read with NCELL and written with SETCELL, a function that calls
// itself. The result counts the rows out of order afterwards (0).
constexpr const char* kQuicksortSource =
    "MODULE QSORT(N: NUMBER): NUMBER;\r"
    "VAR I, BAD: NUMBER;\r"
    "FUNCTION QS(L, H: NUMBER): NUMBER;\r"
    "VAR I, J, P, T: NUMBER;\r"
    "BEGIN\r"
    "  I := L;\r"
    "  J := H;\r"
    "  P := NCELL(INT((L + H) / 2), 1);\r"
    "  WHILE I <= J DO\r"
    "  BEGIN\r"
    "    WHILE NCELL(I, 1) < P DO I := I + 1;\r"
    "    WHILE NCELL(J, 1) > P DO J := J - 1;\r"
    "    IF I <= J THEN\r"
    "    BEGIN\r"
    "      T := NCELL(I, 1);\r"
    "      SETCELL (I, 1) := NCELL(J, 1);\r"
    "      SETCELL (J, 1) := T;\r"
    "      I := I + 1;\r"
    "      J := J - 1;\r"
    "    END;\r"
    "  END;\r"
    "  IF L < J THEN QS(L, J);\r"
    "  IF I < H THEN QS(I, H);\r"
    "  RESULT 0;\r"
    "END;\r"
    "BEGIN\r"
    "  IF EXISTSF('BQS.BSF') = 0 THEN NEWBASE('BQS', 'BQS', 10, 0, 0, 0);\r"
    "  TBASE('BQS');\r"
    "  IF COUNTRR(0) < N THEN ADDROWS(N - COUNTRR(0));\r"
    "  I := 1;\r"
    "  WHILE I <= N DO\r"
    "  BEGIN\r"
    "    SETCELL (I, 1) := RANDOM(1000000);\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  QS(1, N);\r"
    "  I := 1;\r"
    "  WHILE I < N DO\r"
    "  BEGIN\r"
    "    IF NCELL(I, 1) > NCELL(I + 1, 1) THEN BAD := BAD + 1;\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT BAD;\r"
    "END.\r";

// A log of N lines in base BLOG (one column of 80) counted by level into base BCNT (count
// and bytes of each level): five accesses by name a line, another base current.
constexpr const char* kLogCountSource =
    "MODULE LOGCOUNT(N: NUMBER): NUMBER;\r"
    "VAR I, K, C, B: NUMBER; L: TEXT;\r"
    "BEGIN\r"
    "  IF EXISTSF('BCUR.BSF') = 0 THEN NEWBASE('BCUR', 'BCUR', 10, 0, 0, 0);\r"
    "  TBASE('BCUR');\r"
    "  K := 1;\r"
    "  WHILE K <= 5 DO\r"
    "  BEGIN\r"
    "    SETCELL BCNT(K, 1) := 0;\r"
    "    SETCELL BCNT(K, 2) := 0;\r"
    "    K := K + 1;\r"
    "  END;\r"
    "  I := 1;\r"
    "  WHILE I <= N DO\r"
    "  BEGIN\r"
    "    L := EXSCELL('BLOG', I, 1);\r"
    "    CASE SCOPY(L, 21, 5) OF\r"
    "      'INFO ': K := 1;\r"
    "      'WARN ': K := 2;\r"
    "      'ERROR': K := 3;\r"
    "      'DEBUG': K := 4;\r"
    "      ELSE K := 5;\r"
    "    END;\r"
    "    C := EXNCELL('BCNT', K, 1);\r"
    "    SETCELL BCNT(K, 1) := C + 1;\r"
    "    B := EXNCELL('BCNT', K, 2);\r"
    "    SETCELL BCNT(K, 2) := B + LENSTR(L);\r"
    "    I := I + 1;\r"
    "  END;\r"
    "  RESULT EXNCELL('BCNT', 1, 1) + EXNCELL('BCNT', 2, 1) + EXNCELL('BCNT', 3, 1) + EXNCELL('BCNT', 4, 1);\r"
    "END.\r";

constexpr const char* kLuaFib =
    "local function f(k) if k < 2 then return k else return f(k - 1) + f(k - 2) end end\n"
    "return f(...)";
constexpr const char* kLuaLoop =
    "local n = ...\n"
    "local s, i = 0.0, 0.0\n"
    "while i < n do s = s + i; i = i + 1 end\n"
    "return s";
constexpr const char* kLuaDecimalLoop =
    "local n = ...\n"
    "local s, i = 0.0, 0.0\n"
    "while i < n do s = s + 0.01; i = i + 1 end\n"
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

// The same cells as a base does it: 1,001 records of two ten-wide cells in a file made by
// every run, each write reaching the file at once (seek, write, flush) and each read
// taken from the file (seek, read), as another program may change it in between.
constexpr const char* kLuaCellFile =
    "local n, path = ...\n"
    "local format, tonumber = string.format, tonumber\n"
    "local f = assert(io.open(path, 'w+b'))\n"
    "f:write(string.rep(' ', 20 * 1001))\n"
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
    "  if r > 1000 then r = 1 end\n"
    "  i = i + 1\n"
    "end\n"
    "f:close()\n"
    "return s";

// The quicksort on a file of ten-byte records the same way: each read a seek and a read,
// each write a seek, a write and a flush.
constexpr const char* kLuaQuicksortFile =
    "local n, path = ...\n"
    "local format, tonumber, random, floor = string.format, tonumber, math.random, math.floor\n"
    "local f = assert(io.open(path, 'w+b'))\n"
    "f:write(string.rep(' ', 10 * (n + 1)))\n"
    "f:flush()\n"
    "local seek, write, flush, read = f.seek, f.write, f.flush, f.read\n"
    "local function get(r) seek(f, 'set', r * 10); return tonumber(read(f, 10)) end\n"
    "local function set(r, v) seek(f, 'set', r * 10); write(f, format('%-10d', v)); flush(f) end\n"
    "for i = 1, n do set(i, random(0, 999999)) end\n"
    "local function qs(l, h)\n"
    "  local i, j = l, h\n"
    "  local p = get(floor((l + h) / 2))\n"
    "  while i <= j do\n"
    "    while get(i) < p do i = i + 1 end\n"
    "    while get(j) > p do j = j - 1 end\n"
    "    if i <= j then\n"
    "      local t = get(i)\n"
    "      set(i, get(j))\n"
    "      set(j, t)\n"
    "      i, j = i + 1, j - 1\n"
    "    end\n"
    "  end\n"
    "  if l < j then qs(l, j) end\n"
    "  if i < h then qs(i, h) end\n"
    "end\n"
    "qs(1, n)\n"
    "local bad = 0\n"
    "for i = 1, n - 1 do if get(i) > get(i + 1) then bad = bad + 1 end end\n"
    "f:close()\n"
    "return bad";

// The log count on the base's own file (80-byte records, record 0 the header) and a file
// of counts beside it, five accesses a line as the Kv program makes them.
constexpr const char* kLuaLogCountFile =
    "local n, path = ...\n"
    "local format, tonumber, sub = string.format, tonumber, string.sub\n"
    "local log = assert(io.open(path .. '/BLOG.BSF', 'rb'))\n"
    "local c = assert(io.open(path .. '/LUACNT.DAT', 'w+b'))\n"
    "c:write(string.rep(' ', 20 * 6))\n"
    "c:flush()\n"
    "local seek, write, flush, read = c.seek, c.write, c.flush, c.read\n"
    "local function get(r, k) seek(c, 'set', r * 20 + k * 10 - 10); return tonumber(read(c, 10)) or 0 end\n"
    "local function set(r, k, v) seek(c, 'set', r * 20 + k * 10 - 10); write(c, format('%-10d', v)); flush(c) end\n"
    "for k = 1, 5 do set(k, 1, 0); set(k, 2, 0) end\n"
    "local levels = { ['INFO '] = 1, ['WARN '] = 2, ['ERROR'] = 3, ['DEBUG'] = 4 }\n"
    "for i = 1, n do\n"
    "  log:seek('set', i * 80)\n"
    "  local l = log:read(80):gsub(' +$', '')\n"
    "  local k = levels[sub(l, 21, 25)] or 5\n"
    "  set(k, 1, get(k, 1) + 1)\n"
    "  set(k, 2, get(k, 2) + #l)\n"
    "end\n"
    "local total = get(1, 1) + get(2, 1) + get(3, 1) + get(4, 1)\n"
    "log:close()\n"
    "c:close()\n"
    "return total";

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

// The log of the count rows: N lines of 80 bytes in BLOG (one column of 80, record 0 the
// header) and BCNT of five rows of two ten-wide columns, written once in the scratch folder.
constexpr int kLogLines = 100000;
constexpr int kLogWidth = 80;

std::string LogLine(int i, std::mt19937& rng) {
  static const char* const levels[] = {"INFO ", "INFO ", "INFO ", "WARN ", "ERROR", "DEBUG", "TRACE"};
  char line[kLogWidth + 1];
  const unsigned r = rng();
  std::snprintf(line, sizeof line, "2026-12-16 %02d:%02d:%02d %s request %u served in %u ms", i / 3600 % 24,
                i / 60 % 60, i % 60, levels[r % 7], r % 100000, (r >> 8) % 900);
  std::string s(line);
  s.resize(kLogWidth, ' ');
  return s;
}

void MakeLogBases() {
  static bool made = false;
  if (made) return;
  made = true;
  std::mt19937 rng(7);
  std::string rows(kLogWidth, ' ');
  for (int i = 1; i <= kLogLines; ++i) rows += LogLine(i, rng);
  std::ofstream(Folder() + "/BLOG.BSF", std::ios::binary) << rows;
  std::ofstream(Folder() + "/BLOG.FMT", std::ios::binary) << "80\r\n";
  std::ofstream(Folder() + "/BCNT.BSF", std::ios::binary) << std::string(20 * 6, ' ');
  std::ofstream(Folder() + "/BCNT.FMT", std::ios::binary) << "10\r\n10\r\n";
}

// ---- sqlite3: the same work through prepared point statements ----
// Each write is a statement of its own, committed at once. Write-ahead log with
// synchronous=OFF: a commit is a write() into the log, which every other connection reads
// from then on, and nothing waits for the disk, as a base's cell write does.

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, message ? message : "");
    std::abort();
  }
}

struct SqliteCells {
  sqlite3* db = nullptr;
  sqlite3_stmt* get = nullptr;
  sqlite3_stmt* set = nullptr;
  // A table `name` of `rows` rows of two texts (`a`, `b`), made afresh.
  SqliteCells(const std::string& file, int rows, const char* extraColumns = "") {
    std::remove(file.c_str());
    std::remove((file + "-wal").c_str());
    std::remove((file + "-shm").c_str());
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    Exec(db, "PRAGMA journal_mode=WAL");
    Exec(db, "PRAGMA synchronous=OFF");
    Exec(db, (std::string("CREATE TABLE t(id INTEGER PRIMARY KEY, a TEXT, b TEXT") + extraColumns + ")").c_str());
    Exec(db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(id, a, b) VALUES(?, '', '')", -1, &insert, nullptr);
    for (int r = 1; r <= rows; ++r) {
      sqlite3_bind_int(insert, 1, r);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(db, "COMMIT");
    sqlite3_prepare_v2(db, "SELECT a FROM t WHERE id = ?", -1, &get, nullptr);
    sqlite3_prepare_v2(db, "UPDATE t SET a = ?2 WHERE id = ?1", -1, &set, nullptr);
  }
  ~SqliteCells() {
    sqlite3_finalize(get);
    sqlite3_finalize(set);
    sqlite3_close(db);
  }
  double Get(int row) {
    sqlite3_bind_int(get, 1, row);
    double v = 0;
    if (sqlite3_step(get) == SQLITE_ROW) v = sqlite3_column_double(get, 0);
    sqlite3_reset(get);
    return v;
  }
  void Set(int row, double v) {
    sqlite3_bind_int(set, 1, row);
    sqlite3_bind_double(set, 2, v);
    if (sqlite3_step(set) != SQLITE_DONE) std::abort();
    sqlite3_reset(set);
  }
};

void SqliteCellPairs(benchmark::State& state) {
  SqliteCells cells(Folder() + "/cells.db", 1000);
  double s = 0;
  for (auto _ : state) {
    s = 0;
    int r = 1;
    for (int64_t i = 0; i < state.range(0); ++i) {
      cells.Set(r, static_cast<double>(i));
      s += cells.Get(r);
      if (++r > 1000) r = 1;
    }
  }
  state.SetLabel(std::to_string(static_cast<long long>(s)));
}

void SqliteQs(SqliteCells& c, int l, int h) {
  int i = l, j = h;
  const double p = c.Get((l + h) / 2);
  while (i <= j) {
    while (c.Get(i) < p) ++i;
    while (c.Get(j) > p) --j;
    if (i <= j) {
      const double t = c.Get(i);
      c.Set(i, c.Get(j));
      c.Set(j, t);
      ++i, --j;
    }
  }
  if (l < j) SqliteQs(c, l, j);
  if (i < h) SqliteQs(c, i, h);
}

void SqliteQuicksort(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  SqliteCells cells(Folder() + "/qs.db", n);
  std::mt19937 rng(3);
  int bad = 0;
  for (auto _ : state) {
    for (int i = 1; i <= n; ++i) cells.Set(i, static_cast<double>(rng() % 1000000));
    SqliteQs(cells, 1, n);
    bad = 0;
    for (int i = 1; i < n; ++i) bad += cells.Get(i) > cells.Get(i + 1);
  }
  state.SetLabel(std::to_string(bad));
}

void SqliteLogCount(benchmark::State& state) {
  MakeLogBases();
  const int n = static_cast<int>(state.range(0));
  // The log's lines in a table of their own, the counts in another.
  SqliteCells counts(Folder() + "/log.db", 5);
  Exec(counts.db, "CREATE TABLE log(id INTEGER PRIMARY KEY, line TEXT)");
  {
    std::mt19937 rng(7);
    Exec(counts.db, "BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(counts.db, "INSERT INTO log VALUES(?, ?)", -1, &insert, nullptr);
    for (int i = 1; i <= kLogLines; ++i) {
      std::string line = LogLine(i, rng);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_text(insert, 2, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec(counts.db, "COMMIT");
  }
  sqlite3_stmt* line = nullptr;
  sqlite3_stmt* getB = nullptr;
  sqlite3_stmt* setB = nullptr;
  sqlite3_prepare_v2(counts.db, "SELECT line FROM log WHERE id = ?", -1, &line, nullptr);
  sqlite3_prepare_v2(counts.db, "SELECT b FROM t WHERE id = ?", -1, &getB, nullptr);
  sqlite3_prepare_v2(counts.db, "UPDATE t SET b = ?2 WHERE id = ?1", -1, &setB, nullptr);
  double total = 0;
  for (auto _ : state) {
    for (int k = 1; k <= 5; ++k) {
      counts.Set(k, 0);
      sqlite3_bind_int(setB, 1, k);
      sqlite3_bind_double(setB, 2, 0);
      sqlite3_step(setB);
      sqlite3_reset(setB);
    }
    for (int i = 1; i <= n; ++i) {
      sqlite3_bind_int(line, 1, i);
      std::string l;
      if (sqlite3_step(line) == SQLITE_ROW) l = reinterpret_cast<const char*>(sqlite3_column_text(line, 0));
      sqlite3_reset(line);
      const std::string level = l.size() >= 25 ? l.substr(20, 5) : std::string();
      const int k = level == "INFO " ? 1 : level == "WARN " ? 2 : level == "ERROR" ? 3 : level == "DEBUG" ? 4 : 5;
      counts.Set(k, counts.Get(k) + 1);
      sqlite3_bind_int(getB, 1, k);
      double b = 0;
      if (sqlite3_step(getB) == SQLITE_ROW) b = sqlite3_column_double(getB, 0);
      sqlite3_reset(getB);
      sqlite3_bind_int(setB, 1, k);
      sqlite3_bind_double(setB, 2, b + static_cast<double>(l.size()));
      if (sqlite3_step(setB) != SQLITE_DONE) std::abort();
      sqlite3_reset(setB);
    }
    total = counts.Get(1) + counts.Get(2) + counts.Get(3) + counts.Get(4);
  }
  sqlite3_finalize(line);
  sqlite3_finalize(getB);
  sqlite3_finalize(setB);
  state.SetLabel(std::to_string(static_cast<long long>(total)));
}

void KvFib(benchmark::State& state) { KvRun(state, "FIB", kFibSource); }
void LuaFib(benchmark::State& state) { LuaRun(state, kLuaFib); }
void KvLoop(benchmark::State& state) { KvRun(state, "LOOP", kLoopSource); }
void LuaLoop(benchmark::State& state) { LuaRun(state, kLuaLoop); }
void KvDecimalLoop(benchmark::State& state) { KvRun(state, "DECLOOP", kDecimalLoopSource); }
void LuaDecimalLoop(benchmark::State& state) { LuaRun(state, kLuaDecimalLoop); }
void KvText(benchmark::State& state) { KvRun(state, "TEXTS", kTextSource); }
void LuaText(benchmark::State& state) { LuaRun(state, kLuaText); }
void KvCell(benchmark::State& state) { KvRun(state, "CELLS", kCellSource); }
void LuaCell(benchmark::State& state) { LuaRun(state, kLuaCell); }
void LuaCellFile(benchmark::State& state) { LuaRun(state, kLuaCellFile, Folder() + "/LUACELLS.DAT"); }
void KvNamedCell(benchmark::State& state) { KvRun(state, "NCELLS", kNamedCellSource); }
void KvQuicksort(benchmark::State& state) { KvRun(state, "QSORT", kQuicksortSource); }
void LuaQuicksortFile(benchmark::State& state) { LuaRun(state, kLuaQuicksortFile, Folder() + "/LUAQS.DAT"); }
void KvLogCount(benchmark::State& state) {
  MakeLogBases();
  KvRun(state, "LOGCOUNT", kLogCountSource);
}
void LuaLogCountFile(benchmark::State& state) {
  MakeLogBases();
  LuaRun(state, kLuaLogCountFile, Folder());
}

BENCHMARK(KvFib)->Arg(27)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaFib)->Arg(27)->Unit(benchmark::kMillisecond);
BENCHMARK(KvLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvDecimalLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaDecimalLoop)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvLongLoop)->Arg(100000000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(KvLongLoopWithWindows)->Arg(100000000)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(KvText)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaText)->Arg(1000000)->Unit(benchmark::kMillisecond);
// A cell written and read back: the current base, a base by name (another current), Lua's
// cells in memory and in a file, sqlite3's point statements.
BENCHMARK(KvCell)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvNamedCell)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvNamedCell)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaCell)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(LuaCellFile)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteCellPairs)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(KvQuicksort)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LuaQuicksortFile)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SqliteQuicksort)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(KvLogCount)->Arg(kLogLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(LuaLogCountFile)->Arg(kLogLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SqliteLogCount)->Arg(kLogLines)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Without a screen the windows are drawn off screen, painted all the same.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  return 0;
}
