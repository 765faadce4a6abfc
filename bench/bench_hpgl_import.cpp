// HPGL import of a plotter file of 100,000 commands (1,000 pen-up moves, each followed by
// 99 pen-down moves, absolute and relative) into the chart editor's set, next to hp2xx
// reading the same file and writing it out again as plain HPGL.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/exchange/HpglFile.h"

namespace {

namespace fs = std::filesystem;

// Writes a plot file from a fixed seed and times its import against hp2xx reading the same file.
// Files also owns the object set that ChartEdit.mainSet points to, through which the benchmark
// clears and counts the imported figures. F() builds it on first use and both benchmarks share it.
// Its destructor clears the global pointer before it frees the set, then removes the folder.
struct Files {
  fs::path dir, plot;
  int64_t bytes = 0;
  kv::ObjSetType set;
  Files() {
    dir = fs::temp_directory_path() / ("bench-hpgl-" + std::to_string(getpid()));
    fs::create_directories(dir);
    plot = dir / "PLOT.PLT";
    std::mt19937 rng(7);
    std::string text = "IN;SP1;\n";
    char buf[64];
    for (int c = 0; c < 1000; ++c) {
      // Odd figures switch to relative moves. The PA at the head of each figure returns to
      // absolute coordinates, so its pen-up move is absolute even after a relative figure.
      const bool relative = c % 2 == 1;
      std::snprintf(buf, sizeof buf, "PA;PU%u,%u;%s\n", unsigned(rng() % 30000), unsigned(rng() % 20000),
                    relative ? "PR;" : "");
      text += buf;
      for (int k = 0; k < 99; ++k) {
        // Relative steps run from -100 to 100 on each axis.
        if (relative)
          std::snprintf(buf, sizeof buf, "PD%d,%d;\n", int(rng() % 201) - 100, int(rng() % 201) - 100);
        else
          std::snprintf(buf, sizeof buf, "PD%u,%u;\n", unsigned(rng() % 30000), unsigned(rng() % 20000));
        text += buf;
      }
    }
    text += "PU;SP0;\n";
    std::ofstream(plot, std::ios::binary) << text;
    bytes = int64_t(text.size());
    // The editor's document: the set the import adds to.
    kv::ObjSetInit(set, kv::kMaxObjSetCapacity);
    kv::ChartEdit.mainSet = &set;
  }
  ~Files() {
    kv::ChartEdit.mainSet = nullptr;
    kv::ObjSetFree(set);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Files& F() {
  static Files f;
  return f;
}

void BM_KvImportHpgl(benchmark::State& state) {
  // F() has to be called before mainSet is used, since it creates the set.
  const std::string plot = F().plot.string();
  for (auto _ : state) {
    // Emptying the set is not timed. It also makes the count after the loop that of the last
    // import alone: one figure per pen-up move.
    state.PauseTiming();
    kv::ObjSetClear(*kv::ChartEdit.mainSet);
    state.ResumeTiming();
    kv::ImportHPGL(plot);
  }
  if (kv::ChartEdit.mainSet->count != 1000) state.SkipWithError("the import did not give 1,000 figures");
  state.SetBytesProcessed(state.iterations() * F().bytes);
  // 1,000 figures of one pen-up and 99 pen-down moves; the mode and pen selection commands are not
  // counted.
  state.counters["commands"] = 100000;
}
BENCHMARK(BM_KvImportHpgl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void BM_Hp2xxConvertHpgl(benchmark::State& state) {
  const std::string cmd =
      "hp2xx -q -m hpgl -f '" + (F().dir / "OUT.PLT").string() + "' '" + F().plot.string() + "' </dev/null >/dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
  state.SetBytesProcessed(state.iterations() * F().bytes);
  state.counters["commands"] = 100000;
}
// hp2xx runs in a child process, whose work is missing from this process's CPU time, so real time
// is measured.
BENCHMARK(BM_Hp2xxConvertHpgl)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
