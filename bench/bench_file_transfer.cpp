// File transfer of 100 MB over loopback, in portions (each answered by a report) and in
// fast mode (one stream), beside nc (netcat-openbsd) moving the same file in the same
// run: a listening nc writes what a sending nc reads from the file. Every side reads
// the source file and writes a new file, unsynced. Reported: MB/s and the growth of the
// resident memory over the transfer (flat: it never holds the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qdw/network/transfer/FileTransfer.h"
#include "bench/NetcatTransfer.h"

namespace {

constexpr int64_t kSize = benchsupport::kTransferSize;
using Folder = benchsupport::TransferFolder;

Folder& Files() {
  static Folder f("bench_transfer");
  return f;
}

int64_t ResidentKb() {
  std::ifstream s("/proc/self/status");
  std::string line;
  while (std::getline(s, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

void Transfer(benchmark::State& state, bool fast) {
  Folder& f = Files();
  int round = 0;
  int64_t growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Fill(++round);
    std::filesystem::remove(f.Target());
    const int64_t before = ResidentKb();
    state.ResumeTiming();
    qdw::FileReceiver rx;
    qdw::FileSender tx;
    bool sent = false, received = false, ok = true;
    QEventLoop loop;
    rx.onDone = [&](const qdw::TransferResult& r) {
      received = true;
      ok = ok && r.ok;
      if (sent) loop.quit();
    };
    tx.onDone = [&](const qdw::TransferResult& r) {
      sent = true;
      ok = ok && r.ok;
      if (received) loop.quit();
    };
    rx.Listen(0, "127.0.0.1", f.Target(), kSize, qdw::kDefaultPortionSize, fast);
    tx.Start(f.source, "127.0.0.1", rx.Port(), qdw::kDefaultPortionSize, fast);
    loop.exec();
    state.PauseTiming();
    growth = std::max(growth, ResidentKb() - before);
    if (!ok || std::filesystem::file_size(f.Target()) != uint64_t(kSize)) state.SkipWithError("transfer failed");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
  state.counters["rss_growth_kB"] = double(growth);
}

void BM_TransferPortions(benchmark::State& state) { Transfer(state, false); }
void BM_TransferFast(benchmark::State& state) { Transfer(state, true); }

void BM_Netcat(benchmark::State& state) { benchsupport::RunNetcat(state, Files(), {}); }

BENCHMARK(BM_TransferPortions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TransferFast)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Netcat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
