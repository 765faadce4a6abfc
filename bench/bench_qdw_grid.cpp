// The table window's grid on large tables: open a table and paint the first screen,
// page down 1,000 times, jump to the last row and back. Painting reads only the visible
// rows, so time per paint and memory stay flat as the row count grows; "rss_growth_kb"
// is the rise of the process's peak memory during the benchmark.
#include "qdw/tablewindow/ui/GridView.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>
#include <QPixmap>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/SavedState.h"

namespace {

std::string gFolder;

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// BIG<rows>.BSF of four columns, 40 bytes a row; written once per size.
std::string TableOf(int64_t rows) {
  const std::string name = "BIG" + std::to_string(rows);
  const std::string path = gFolder + "/" + name + ".BSF";
  if (!std::filesystem::exists(path)) {
    std::ofstream(gFolder + "/" + name + ".FMT") << "10\r\n10\r\n10\r\n10\r\n";
    std::ofstream out(path, std::ios::binary);
    std::string rec(40, ' ');
    out.write(rec.data(), 40);
    for (int64_t r = 1; r <= rows; ++r) {
      std::string n = std::to_string(r);
      std::string line = n + std::string(10 - n.size(), ' ') + "text      " + n + std::string(10 - n.size(), ' ') + "x         ";
      out.write(line.data(), 40);
    }
  }
  return name + ".BSF";
}

struct Grid {
  qdw::GridView view;
  Grid() {
    view.resize(1000, 700);
    view.show();
  }
  QWidget* Cells() { return view.PaneWidget(qdw::GridView::kScreenBox); }
  void Paint() { benchmark::DoNotOptimize(Cells()->grab()); }
};

void BM_OpenAndPaintFirstScreen(benchmark::State& state) {
  const std::string table = TableOf(state.range(0));
  const long before = PeakKb();
  Grid g;
  for (auto _ : state) {
    g.view.ShowTableInGrid(table);
    g.Paint();
    g.view.ReleaseGridTable();
  }
  state.counters["rss_growth_kb"] = static_cast<double>(PeakKb() - before);
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
}
BENCHMARK(BM_OpenAndPaintFirstScreen)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void BM_PageDownAndPaint(benchmark::State& state) {
  const std::string table = TableOf(state.range(0));
  const long before = PeakKb();
  Grid g;
  g.view.ShowTableInGrid(table);
  int64_t paints = 0;
  for (auto _ : state) {
    g.view.PageGrid(qdw::GridView::kUp, true);
    for (int i = 0; i < 1000; ++i) {
      g.view.PageGrid(qdw::GridView::kDown, false);
      g.Paint();
      ++paints;
    }
  }
  state.counters["paint_us"] = benchmark::Counter(static_cast<double>(paints), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["reads_per_paint"] = static_cast<double>(g.view.Model().RecordReads()) / static_cast<double>(paints);
  state.counters["rss_growth_kb"] = static_cast<double>(PeakKb() - before);
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
  g.view.ReleaseGridTable();
}
BENCHMARK(BM_PageDownAndPaint)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_JumpToLastRowAndBack(benchmark::State& state) {
  const std::string table = TableOf(state.range(0));
  const long before = PeakKb();
  Grid g;
  g.view.ShowTableInGrid(table);
  for (auto _ : state) {
    g.view.PageGrid(qdw::GridView::kDown, true);
    g.Paint();
    g.view.PageGrid(qdw::GridView::kUp, true);
    g.Paint();
  }
  state.counters["reads"] = static_cast<double>(g.view.Model().RecordReads());
  state.counters["rss_growth_kb"] = static_cast<double>(PeakKb() - before);
  state.counters["peak_kb"] = static_cast<double>(PeakKb());
  g.view.ReleaseGridTable();
}
BENCHMARK(BM_JumpToLastRowAndBack)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  gFolder = std::filesystem::temp_directory_path() / ("qdw_grid_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(gFolder);
  std::filesystem::current_path(gFolder);
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(gFolder);
  qdw::SetProgramFolder(gFolder);
  qdw::ResetColours();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  qdw::FreeFoundationStacks();
  std::filesystem::current_path("/");
  std::filesystem::remove_all(gFolder);
  return 0;
}
