#pragma once
// What the two file-transfer benches share: a 100 MB source that changes between
// repetitions, and nc (netcat-openbsd) moving the same bytes over loopback as the
// reference. Needs a QCoreApplication.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace benchsupport {

constexpr int64_t kTransferSize = 100LL * 1024 * 1024;

struct TransferFolder {
  std::filesystem::path path;
  std::string source;
  explicit TransferFolder(const std::string& name) {
    path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    source = (path / "source.bin").string();
  }
  ~TransferFolder() { std::filesystem::remove_all(path); }
  // A store of unchanged bytes is cheaper for some file systems, so every round differs.
  void Fill(int round) {
    std::ofstream f(source, std::ios::binary | std::ios::trunc);
    std::string chunk(1 << 20, '\0');
    for (int64_t at = 0; at < kTransferSize; at += int64_t(chunk.size())) {
      for (size_t i = 0; i < chunk.size(); i += 4096) chunk[i] = char(at / 4096 + i + round);
      f.write(chunk.data(), std::streamsize(chunk.size()));
    }
  }
  std::string Target() const { return (path / "target.bin").string(); }
};

inline std::string Netcat() {
  for (const char* p : {"/bin/nc.openbsd", "/usr/bin/nc.openbsd"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

// A listening nc writes what a sending nc reads from the source; `options` go to both.
inline void RunNetcat(benchmark::State& state, TransferFolder& f, const QStringList& options) {
  const QString nc = QString::fromStdString(Netcat());
  if (nc.isEmpty()) {
    state.SkipWithError("nc.openbsd (netcat-openbsd) is not installed");
    return;
  }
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
    listener.start(nc, options + QStringList{"-l", "127.0.0.1", QString::number(port)});
    listener.waitForStarted();
    sender.setStandardInputFile(QString::fromStdString(f.source));
    // The listener may not be up yet: try again until the connection is taken.
    for (int attempt = 0; attempt < 200; ++attempt) {
      sender.start(nc, options + QStringList{"-N", "127.0.0.1", QString::number(port)});
      sender.waitForFinished(-1);
      if (sender.exitCode() == 0) break;
      QEventLoop pause;
      QTimer::singleShot(5, &pause, &QEventLoop::quit);
      pause.exec();
    }
    listener.waitForFinished(-1);
    state.PauseTiming();
    if (std::filesystem::file_size(f.Target()) != uint64_t(kTransferSize)) {
      state.SkipWithError("nc moved other bytes");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kTransferSize);
}

}  // namespace benchsupport
