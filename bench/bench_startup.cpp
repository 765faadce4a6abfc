// Start-up of kv and qdw as whole processes, beside a bare Qt Widgets program in the
// same run: from exec to exit, (1) showing the main window on a screen and ending at once
// (kv runs a compiled program that quits, qdw a program of one QUIT; the bare program
// ends after its window's first paint), and (2) headless, on the offscreen platform,
// running an empty program (the bare program makes its application object and ends).
// The window runs need a display: run the bench under xvfb-run -a. Each run's wall time
// is the iteration time; after the runs the ratios to the bare program are printed. QdW
// starts maximised, so it is set beside a bare window that fills the screen too; Kv starts
// at the size its shipped configuration gives (about 860x610), beside the bare 800x600
// window. Both ratios are printed for both programs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Setup {
  fs::path bin, bare, dir;
  bool ready = false;
  Setup() {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    bin = self.parent_path().parent_path() / "bin";
    bare = self.parent_path() / "bench_bare_qt";
    char name[] = "/tmp/bench_startup_XXXXXX";
    if (!mkdtemp(name)) return;
    dir = name;
    std::ofstream(dir / "empty.kvp") << "MODULE EMPTY: TEXT;\nBEGIN\n  RESULT 'done';\nEND.\n";
    std::ofstream(dir / "endkv.kvp") << "MODULE ENDKV: TEXT;\nBEGIN\n  GLOBAL(1, 'QUIT');\n  RESULT 'done';\nEND.\n";
    std::ofstream(dir / "quit.prg") << "QUIT\n";
    // Compiled once, as a user's program is: the runs start from the compiled files.
    ready = Run({(bin / "kv").string(), "/PROG", (dir / "empty.kvp").string()}, true) == 0 &&
            Run({(bin / "kv").string(), "/PROG", (dir / "endkv.kvp").string()}, true) == 0 &&
            fs::exists(dir / "EMPTY.PCC") && fs::exists(dir / "ENDKV.PCC");
  }
  ~Setup() {
    if (!dir.empty()) fs::remove_all(dir);
  }
  // Exit status, -1 when the program did not end by itself.
  int Run(const std::vector<std::string>& args, bool headless, double* seconds = nullptr) const {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (headless) setenv("QT_QPA_PLATFORM", "offscreen", 1);
      else unsetenv("QT_QPA_PLATFORM");
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

Setup& TheSetup() {
  static Setup s;
  return s;
}

std::map<std::string, double>& Means() {
  static std::map<std::string, double> m;
  return m;
}

void BM_Start(benchmark::State& state, const char* name, bool headless) {
  Setup& s = TheSetup();
  if (!s.ready) {
    state.SkipWithError("kv could not compile the programs (is the release build complete?)");
    return;
  }
  if (!headless && !std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  const std::string what = name;
  std::vector<std::string> args;
  if (what == "kv") args = {(s.bin / "kv").string(), "/PROG", (s.dir / (headless ? "EMPTY.PCC" : "ENDKV.PCC")).string()};
  if (what == "qdw") args = {(s.bin / "qdw").string(), "/PROG", (s.dir / "quit.prg").string()};
  if (what == "bare") args = {s.bare.string(), headless ? "headless" : "window"};
  if (what == "bare_maximised") args = {s.bare.string(), "maximised"};
  double total = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (s.Run(args, headless, &seconds) != 0) {
      state.SkipWithError("the program failed");
      return;
    }
    state.SetIterationTime(seconds);
    total += seconds;
  }
  Means()[what + (headless ? "_headless" : "_window")] = total / static_cast<double>(state.iterations());
}

BENCHMARK_CAPTURE(BM_Start, kv_window, "kv", false)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, qdw_window, "qdw", false)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_window, "bare", false)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_window_maximised, "bare_maximised", false)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, kv_headless, "kv", true)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, qdw_headless, "qdw", true)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_headless, "bare", true)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  struct Pair {
    const char *mode, *bare, *label;
  };
  for (const Pair& r : {Pair{"_window", "bare_maximised_window", "bare Qt maximised"},
                        Pair{"_window", "bare_window", "bare Qt 800x600"},
                        Pair{"_headless", "bare_headless", "bare Qt"}}) {
    const auto bare = Means().find(r.bare);
    if (bare == Means().end()) continue;
    for (const char* program : {"kv", "qdw"}) {
      const auto p = Means().find(program + std::string(r.mode));
      if (p != Means().end()) std::printf("%s%s / %s: %.2f\n", program, r.mode, r.label, p->second / bare->second);
    }
  }
  return 0;
}
