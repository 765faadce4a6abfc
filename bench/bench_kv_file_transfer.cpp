// The communicator's file transfer: 100 MB over loopback on its data connection, one
// acknowledged packet in flight, at the default packet size (3900) and at 64 KiB, beside
// nc (netcat-openbsd) moving the same file in the same run, both nc sockets low-delay
// ("-T lowdelay"; ours set TCP_NODELAY). Every side reads the source file and writes a new
// file, unsynced; the source changes between repetitions.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kv/communicator/FileChannel.h"

namespace {

using kv::communicator::FileChannel;

constexpr int64_t kSize = 100LL * 1024 * 1024;

struct Folder {
  std::filesystem::path path;
  std::string source;
  Folder() {
    path = std::filesystem::temp_directory_path() / ("bench_kv_transfer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    source = (path / "source.bin").string();
  }
  ~Folder() { std::filesystem::remove_all(path); }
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

void BM_KvTransfer(benchmark::State& state) {
  const int32_t packet = static_cast<int32_t>(state.range(0));
  Folder& f = Files();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Fill(++round);
    std::filesystem::remove(f.Target());
    state.ResumeTiming();
    QEventLoop loop;
    bool sent = false, received = false, ok = true;
    auto done = [&](bool& flag) {
      flag = true;
      if (sent && received) loop.quit();
    };
    FileChannel tx({nullptr, [&] { done(sent); }, [&](const std::string&) { ok = false, done(sent), done(received); }});
    FileChannel rx({nullptr, [&] { done(received); }, [&](const std::string&) { ok = false, done(sent), done(received); }});
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    std::unique_ptr<QTcpSocket> accepted;
    std::string error;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
      accepted.reset(server.nextPendingConnection());
      rx.StartReceiving(accepted.get(), f.Target(), kSize, packet, error);
      rx.Connected();
    });
    QTcpSocket client;
    QObject::connect(&client, &QTcpSocket::connected, [&] {
      tx.StartSending(&client, f.source, kSize, packet, error);
      tx.Connected();
    });
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    loop.exec();
    state.PauseTiming();
    if (!ok || std::filesystem::file_size(f.Target()) != uint64_t(kSize)) {
      state.SkipWithError("transfer failed");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

std::string Netcat() {
  for (const char* p : {"/bin/nc.openbsd", "/usr/bin/nc.openbsd"})
    if (::access(p, X_OK) == 0) return p;
  return {};
}

void BM_Netcat(benchmark::State& state) {
  const QString nc = QString::fromStdString(Netcat());
  if (nc.isEmpty()) {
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
    listener.start(nc, {"-T", "lowdelay", "-l", "127.0.0.1", QString::number(port)});
    listener.waitForStarted();
    sender.setStandardInputFile(QString::fromStdString(f.source));
    // The listener may not be up yet: try again until the connection is taken.
    for (int attempt = 0; attempt < 200; ++attempt) {
      sender.start(nc, {"-T", "lowdelay", "-N", "127.0.0.1", QString::number(port)});
      sender.waitForFinished(-1);
      if (sender.exitCode() == 0) break;
      QEventLoop pause;
      QTimer::singleShot(5, &pause, &QEventLoop::quit);
      pause.exec();
    }
    listener.waitForFinished(-1);
    state.PauseTiming();
    if (std::filesystem::file_size(f.Target()) != uint64_t(kSize)) {
      state.SkipWithError("nc moved other bytes");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK(BM_KvTransfer)->Arg(3900)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Netcat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
