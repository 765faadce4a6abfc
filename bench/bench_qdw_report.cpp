// What the report window costs a program line: every line reports its progress and its
// caption. A line of the command loop itself costs about 100 ns (bench_qdw_commands), so
// the window's share must stay of that order, not of a paint.
#include "qdw/tablewindow/ui/ReportWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <string>

#include "qdw/foundation/core/FoundationStacks.h"

namespace {

void BM_ReportWindowPerLine(benchmark::State& state) {
  qdw::ShowReportWindow("LOOP.PRG");
  const std::string caption;
  int32_t line = 0;
  for (auto _ : state) {
    qdw::ReportProcessProgress(line++ % 101);
    qdw::ReportStatusText(caption);
  }
  qdw::CloseReportWindow();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReportWindowPerLine)->Unit(benchmark::kNanosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  qdw::CreateFoundationStacks();
  ::benchmark::Initialize(&argc, argv);
  ::benchmark::RunSpecifiedBenchmarks();
  ::benchmark::Shutdown();
  qdw::FreeFoundationStacks();
  return 0;
}
