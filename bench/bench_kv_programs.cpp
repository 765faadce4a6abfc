// Whole programs a person writes from the guides, in Kv and in Lua 5.4 side by side: a
// Kv program keeps its arrays in bases, the Lua program in tables. Each row runs the
// compiled Kv program headless (`kv /PROG NAME.PCC(...)`) and `lua5.4 name.lua ...` as
// processes of their own, in turn, and takes the processor time each used (user and
// system, from wait4). Kv's own start, the processor time of an empty program, is
// measured in the same run and reported apart: `kv_work` is a program's time less it, and
// `ratio` is kv_work over Lua's time. Both answers are checked against figures worked out
// beforehand in Python; a row whose answer differs fails.
//
// The programs are in bench/programs: a sieve to 1,000,000, 200,000 cell writes each read
// back, a binary heap of 100,000 numbers, the edit distance of two texts of 2,000
// letters, a product of two 100 x 100 matrices, the words of a 5 MB text counted, a
// calendar of 30 years looked up in a base of holidays, 1000! in a base of digits,
// statistics of 100,000 numbers, a payroll of 2,000 and a CSV file of 20,000 lines read.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ScratchFolder.h"

#ifndef KV_PROGRAMS_DIR
#error "KV_PROGRAMS_DIR names bench/programs"
#endif

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;      // the file names' stem: name.kvp, name.lua
  const char* kvArgs;    // what /PROG passes in the parentheses
  const char* luaArgs;   // what lua5.4 gets after the script
  const char* expected;  // the answer, as Python worked it out
};

const Program kPrograms[] = {
    {"sieve", "1000000", "1000000", "78498"},
    {"pairs", "200000", "200000", "19999900000"},
    {"heap", "100000", "100000", "108087812836 0"},
    {"editdist", "2000", "2000", "1045"},
    {"matrix", "100", "100", "10764300 107650"},
    {"words", "", "", "712013 4979 321"},
    {"calendar", "2000, 2029", "2000 2029", "7590 252 253"},
    {"bignum", "1000", "1000", "2568 10539"},
    {"stats", "100000", "100000", "4992168311 332518199434247 0 99997 49700"},
    {"payroll", "2000", "2000", "602862687 40285536 562577151"},
    {"csv", "20000", "", "20000 511638 2570484702"},
};

struct Run {
  double seconds = 0;  // processor time, user and system
  std::string out;     // what it printed, both streams
  int status = -1;
};

// `argv` run in `folder` to its end.
Run RunProcess(const std::string& folder, const std::vector<std::string>& argv) {
  Run r;
  const std::string outFile = folder + "/.out.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::FILE* f = std::freopen(outFile.c_str(), "w", stdout);
    if (!f || ::dup2(::fileno(stdout), 2) < 0) ::_exit(126);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage use{};
  ::wait4(pid, &status, 0, &use);
  r.status = status;
  r.seconds = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  std::ifstream in(outFile, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  r.out = all.str();
  return r;
}

uint64_t Next(uint64_t x) { return x * 16807 % 2147483647; }

// WORDS.TXT: lines of at most 100 characters of words from a vocabulary of 5,000, about
// 5 MB; its number of lines.
int WriteWords(const std::string& path) {
  uint64_t x = 11;
  std::vector<std::string> vocabulary;
  for (int k = 0; k < 5000; ++k) {
    x = Next(x);
    const int n = 3 + int(x % 7);
    std::string w;
    for (int i = 0; i < n; ++i) {
      x = Next(x);
      w += char('a' + x % 26);
    }
    vocabulary.push_back(w);
  }
  std::string text, line;
  int lines = 0;
  while (text.size() < 5000000) {
    x = Next(x);
    const std::string& w = vocabulary[x % 5000];
    if (!line.empty() && line.size() + 1 + w.size() > 100) {
      text += line + "\r\n";
      ++lines;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  if (!line.empty()) {
    text += line + "\r\n";
    ++lines;
  }
  std::ofstream(path, std::ios::binary) << text;
  return lines;
}

// ORDERS.CSV: 20,000 lines of number;item;quantity;price.
void WriteOrders(const std::string& path) {
  uint64_t x = 5;
  std::string text;
  char line[96];
  for (int i = 1; i <= 20000; ++i) {
    x = Next(x);
    const int item = int(x % 500);
    x = Next(x);
    const int quantity = 1 + int(x % 50);
    x = Next(x);
    const int cents = 50 + int(x % 9950);
    std::snprintf(line, sizeof line, "%d;item%d;%d;%d.%02d\r\n", i, item, quantity, cents / 100, cents % 100);
    text += line;
  }
  std::ofstream(path, std::ios::binary) << text;
}

struct Setup {
  std::string folder, kv;
  int wordLines = 0;
  std::string error;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The last line a program printed (Kv's message box text, Lua's print), without the
// blanks around it.
std::string Answer(const std::string& out) {
  std::string s = out;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  s = s.substr(s.rfind('\n') == std::string::npos ? 0 : s.rfind('\n') + 1);
  return s.substr(std::min(s.size(), s.find_first_not_of(" \t")));
}

Setup& TheSetup() {
  static Setup s = [] {
    Setup s;
    char* self = ::realpath("/proc/self/exe", nullptr);
    s.kv = (fs::path(self).parent_path().parent_path() / "bin" / "kv").string();
    std::free(self);
    s.folder = (fs::temp_directory_path() / ("kv-programs-" + std::to_string(::getpid()))).string();
    benchsupport::gScratchFolder = s.folder;
    fs::create_directories(s.folder);
    for (const Program& p : kPrograms)
      for (const char* ext : {".kvp", ".lua"})
        fs::copy_file(std::string(KV_PROGRAMS_DIR) + "/" + p.name + ext, s.folder + "/" + p.name + ext);
    std::ofstream(s.folder + "/empty.kvp", std::ios::binary) << "MODULE EMPTY: TEXT;\r\nBEGIN\r\n  RESULT '';\r\nEND.\r\n";
    s.wordLines = WriteWords(s.folder + "/WORDS.TXT");
    WriteOrders(s.folder + "/ORDERS.CSV");
    // Compiled once, as a person's application is: the rows run compiled programs.
    const Run empty = RunProcess(s.folder, {s.kv, "/PROG", "empty.kvp"});
    if (empty.status != 0) s.error = "kv cannot run an empty program: " + empty.out;
    return s;
  }();
  return s;
}

void KvBesideLua(benchmark::State& state, const Program& p) {
  Setup& s = TheSetup();
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  const std::string kvArgs = std::string(p.name) == "words" ? std::to_string(s.wordLines) : p.kvArgs;
  const std::string stem = p.name;
  // The first run compiles the source; the rows time the compiled program.
  const std::string source = std::string(p.name) + ".kvp(" + kvArgs + ")";
  const Run first = RunProcess(s.folder, {s.kv, "/PROG", source});
  if (first.status != 0 || Answer(first.out) != p.expected) {
    state.SkipWithError(("kv " + source + " answered: " + first.out).c_str());
    return;
  }
  std::vector<std::string> luaLine = {"lua5.4", std::string(p.name) + ".lua"};
  std::istringstream words(p.luaArgs);
  for (std::string w; words >> w;) luaLine.push_back(w);
  // Each round runs an empty program, the Kv program and the Lua program, so that the
  // machine's drift weighs on all three alike; the medians of the rounds are reported.
  std::vector<double> starts, kvs, luas;
  for (auto _ : state) {
    const Run e = RunProcess(s.folder, {s.kv, "/PROG", "empty.PCC"});
    const Run k = RunProcess(s.folder, {s.kv, "/PROG", stem + ".PCC(" + kvArgs + ")"});
    const Run l = RunProcess(s.folder, luaLine);
    if (k.status != 0 || Answer(k.out) != p.expected) {
      state.SkipWithError(("kv answered: " + k.out).c_str());
      return;
    }
    if (l.status != 0 || Answer(l.out) != p.expected) {
      state.SkipWithError(("lua5.4 answered: " + l.out).c_str());
      return;
    }
    starts.push_back(e.seconds);
    kvs.push_back(k.seconds);
    luas.push_back(l.seconds);
    state.SetIterationTime(k.seconds);
  }
  const double start = Median(starts), kv = Median(kvs), lua = Median(luas);
  state.counters["kv_s"] = kv;
  state.counters["kv_start_s"] = start;
  state.counters["kv_work_s"] = kv - start;
  state.counters["lua_s"] = lua;
  state.counters["ratio"] = (kv - start) / lua;
}

const bool kRegistered = [] {
  for (const Program& p : kPrograms)
    benchmark::RegisterBenchmark((std::string("KvBesideLua/") + p.name).c_str(), KvBesideLua, p)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
