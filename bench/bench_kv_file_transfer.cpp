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
#include "bench/NetcatTransfer.h"

namespace {

using kv::communicator::FileChannel;

constexpr int64_t kSize = benchsupport::kTransferSize;
using Folder = benchsupport::TransferFolder;

Folder& Files() {
  static Folder f("bench_kv_transfer");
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

void BM_Netcat(benchmark::State& state) { benchsupport::RunNetcat(state, Files(), {"-T", "lowdelay"}); }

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
