// Start-up of kv and qdw as whole processes, beside a bare Qt Widgets program in the
// same run: from exec to exit, (1) showing the main window on a screen and ending at once
// (kv runs a compiled program that quits, qdw a program of one QUIT; the bare program
// ends after its window's first paint), and (2) headless, on the offscreen platform,
// running an empty program. Headless, the bare program is taken two ways: making only its
// application object, and showing its 800x600 window on the offscreen platform (the programs
// build their main window there too, since programs drive it).
// The window runs need a display: run the bench under xvfb-run -a. The programs start in
// rounds, each round every configuration of a kind once; each run's wall time is an iteration time,
// and after the runs the median of each round's ratio to the bare program is printed (a
// round takes about a second, so the machine's drift weighs on both sides of a ratio alike).
// Every program stays on the processor the bench was on when it started it: a start left to
// wander between processors varied here by 15% from one run to the next. QdW
// starts maximised, so it is set beside a bare window that fills the screen too; Kv starts
// at the size its shipped configuration gives (about 860x610), beside the bare 800x600
// window. Both ratios are printed for both programs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <map>
#include <random>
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
    const int cpu = sched_getcpu();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      if (cpu >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        sched_setaffinity(0, sizeof one, &one);
      }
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

struct Config {
  const char* key;  // program + "_window" / "_headless"
  const char* what;
  bool headless;
};
constexpr Config kConfigs[] = {{"kv_window", "kv", false},
                               {"qdw_window", "qdw", false},
                               {"bare_window", "bare", false},
                               {"bare_maximised_window", "bare_maximised", false},
                               {"kv_headless", "kv", true},
                               {"qdw_headless", "qdw", true},
                               {"bare_headless", "bare", true},
                               {"bare_window_headless", "bare_window", true}};
constexpr int kRounds = 20;

std::vector<std::string> ArgsFor(const Setup& s, const Config& c) {
  const std::string what = c.what;
  if (what == "kv") return {(s.bin / "kv").string(), "/PROG", (s.dir / (c.headless ? "EMPTY.PCC" : "ENDKV.PCC")).string()};
  if (what == "qdw") return {(s.bin / "qdw").string(), "/PROG", (s.dir / "quit.prg").string()};
  if (what == "bare_maximised") return {s.bare.string(), "maximised"};
  if (what == "bare_window") return {s.bare.string(), "window"};
  return {s.bare.string(), c.headless ? "headless" : "window"};
}

// Every program's start, in rounds that take each configuration once: a machine whose
// speed drifts during the run then weighs on all of them alike. The headless rounds all
// come first: a start just after a window closed runs slower (the display server is still
// redrawing), and no headless start follows a window. Within a round the order is shuffled
// (the same way in every run), so no start always follows the same one. An empty list: it
// failed.
std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> samples = [] {
    std::map<std::string, std::vector<double>> m;
    const Setup& s = TheSetup();
    if (!s.ready) return m;
    std::map<std::string, bool> failed;
    std::mt19937 order(63);
    for (const bool headless : {true, false}) {
      if (!headless && !std::getenv("DISPLAY")) continue;
      std::vector<const Config*> phase;
      for (const Config& c : kConfigs)
        if (c.headless == headless) phase.push_back(&c);
      for (int round = 0; round < kRounds; ++round) {
        std::shuffle(phase.begin(), phase.end(), order);
        for (const Config* c : phase) {
          if (failed[c->key]) continue;
          double seconds = 0;
          if (s.Run(ArgsFor(s, *c), c->headless, &seconds) != 0) failed[c->key] = true;
          else m[c->key].push_back(seconds);
        }
      }
    }
    for (const auto& [key, bad] : failed)
      if (bad) m[key].clear();
    return m;
  }();
  return samples;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_Start(benchmark::State& state, const char* key) {
  if (!TheSetup().ready) {
    state.SkipWithError("kv could not compile the programs (is the release build complete?)");
    return;
  }
  if (std::string(key).ends_with("_window") && !std::getenv("DISPLAY")) {
    state.SkipWithError("no display: run under xvfb-run -a");
    return;
  }
  const std::vector<double>& times = Samples()[key];
  if (times.size() != static_cast<size_t>(kRounds)) {
    state.SkipWithError("the program failed");
    return;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(times[i++ % times.size()]);
}

BENCHMARK_CAPTURE(BM_Start, kv_window, "kv_window")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, qdw_window, "qdw_window")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_window, "bare_window")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_window_maximised, "bare_maximised_window")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, kv_headless, "kv_headless")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, qdw_headless, "qdw_headless")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_headless, "bare_headless")->Iterations(kRounds)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Start, bare_window_headless, "bare_window_headless")
    ->Iterations(kRounds)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
                        Pair{"_headless", "bare_headless", "bare Qt"},
                        Pair{"_headless", "bare_window_headless", "bare Qt window offscreen"}}) {
    const auto bare = Samples().find(r.bare);
    if (bare == Samples().end() || bare->second.empty()) continue;
    for (const char* program : {"kv", "qdw"}) {
      const auto p = Samples().find(program + std::string(r.mode));
      if (p == Samples().end() || p->second.size() != bare->second.size()) continue;
      std::vector<double> ratios;
      for (size_t i = 0; i < p->second.size(); ++i) ratios.push_back(p->second[i] / bare->second[i]);
      std::printf("%s%s / %s: %.2f (median of the rounds' ratios; ratio of the medians %.2f)\n", program, r.mode,
                  r.label, Median(ratios), Median(p->second) / Median(bare->second));
    }
  }
  return 0;
}
