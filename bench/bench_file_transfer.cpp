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

namespace {

constexpr int64_t kSize = 100LL * 1024 * 1024;

struct Folder {
  std::filesystem::path path;
  std::string source;
  Folder() {
    path = std::filesystem::temp_directory_path() / ("bench_transfer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    source = (path / "source.bin").string();
  }
  ~Folder() { std::filesystem::remove_all(path); }
  // The source changes between repetitions.
  void Fill(int round) {
    std::ofstream f(source, std::ios::binary | std::ios::trunc);
    std::string chunk(1 << 20, '\0');
    for (int64_t at = 0; at < kSize; at += int64_t(chunk.size())) {
      for (size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = char(at / 4096 + i + round);
      f.write(chunk.data(), std::streamsize(chunk.size()));
    }
  }
  std::string Target() const { return (path / "target.bin").string(); }
};

Folder& Files() {
  static Folder f;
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

std::string Netcat() {
  for (const char* p : {"/bin/nc.openbsd", "/usr/bin/nc.openbsd"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

void BM_Netcat(benchmark::State& state) {
  const std::string nc = Netcat();
  if (nc.empty()) {
    state.SkipWithError("nc.openbsd (netcat-openbsd) is not installed");
    return;
  }
  Folder& f = Files();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Fill(++round);
    std::filesystem::remove(f.Target());
    quint16 port = 0;
    {
      QTcpServer probe;
      probe.listen(QHostAddress::LocalHost, 0);
      port = probe.serverPort();
    }
    state.ResumeTiming();
    QProcess listener, sender;
    listener.setStandardOutputFile(QString::fromStdString(f.Target()));
    listener.start(QString::fromStdString(nc), {"-l", "127.0.0.1", QString::number(port)});
    listener.waitForStarted();
    sender.setStandardInputFile(QString::fromStdString(f.source));
    // The listener may not be up yet: try again until the connection is taken.
    for (int attempt = 0; attempt < 200; ++attempt) {
      sender.start(QString::fromStdString(nc), {"-N", "127.0.0.1", QString::number(port)});
      sender.waitForFinished(-1);
      if (sender.exitCode() == 0) break;
      QEventLoop pause;
      QTimer::singleShot(5, &pause, &QEventLoop::quit);
      pause.exec();
    }
    listener.waitForFinished(-1);
    state.PauseTiming();
    if (std::filesystem::file_size(f.Target()) != uint64_t(kSize)) state.SkipWithError("nc moved other bytes");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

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
