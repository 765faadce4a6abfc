// The communicator's file transfer: 100 MB over loopback, one acknowledged packet in
// flight, at the default packet size (3900) and at 64 KiB, beside nc (netcat-openbsd)
// moving the same file in the same run, both nc sockets low-delay ("-T lowdelay"; ours
// set TCP_NODELAY). Every side reads the source file and writes a new file, unsynced; the
// source changes between repetitions.
//
// BM_KvPrograms is the road a user has: two kv programs logged in to a chat server (the
// communicator tests' loopback server, run here), the sender offering the file with
// NET('SEND ...'); timed from the offer reaching the server to the received file in
// place. Arg 1 has both programs waiting in WAIT(1, 100) loops around the transfer; arg
// 0 has them ended after the offer, the windows idle, which needs a screen (run the bench
// under xvfb-run). BM_KvTransfer is the data connection alone, in this process.
//
// BM_StopAndWait is what the acknowledged exchange itself costs: two processes in plain
// C, blocking sockets, the sender waiting for each acknowledgement before its next
// packet, reading and writing the files as the others do. With one packet in flight the
// wake-ups of both sides, not the bytes, set the pace at small packets.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kv/communicator/FileChannel.h"
#include "bench/NetcatTransfer.h"
#include "tests/kv/communicator/TestChatServer.h"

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
    platform::net::Network* net = platform::net::OpenNetwork();
    const std::unique_ptr<platform::net::TcpListener> server = net->NewTcpListener();
    server->Listen("127.0.0.1", 0);
    std::unique_ptr<platform::net::TcpSocket> accepted;
    std::string error;
    server->onNewConnection = [&] {
      accepted = server->NextPendingConnection();
      rx.StartReceiving(accepted.get(), f.Target(), kSize, packet, error);
      rx.Connected();
    };
    const std::unique_ptr<platform::net::TcpSocket> client = net->NewTcpSocket();
    client->onConnected = [&] {
      tx.StartSending(client.get(), f.source, kSize, packet, error);
      tx.Connected();
    };
    client->ConnectToHost("127.0.0.1", server->Port());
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

quint16 FreePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

void WriteProgram(const std::filesystem::path& file, const std::string& name, const std::string& body) {
  std::ofstream(file, std::ios::binary) << "MODULE " << name << ": TEXT;\r\nVAR R: TEXT;\r\n  I: NUMBER;\r\nBEGIN\r\n"
                                        << body << "  RESULT R;\r\nEND.\r\n";
}

// The admin words that log a program in as nick, taking files from anyone.
std::string Login(const std::string& nick, quint16 chatPort, quint16 filePort, int32_t packet) {
  return "  R := NET('ADMIN CONNECTADDRESS 127.0.0.1', 0, 0, 0);\r\n"
         "  R := NET('ADMIN CONNECTPORT', " + std::to_string(chatPort) + ", 0, 0);\r\n"
         "  R := NET('ADMIN FILEPORT', " + std::to_string(filePort) + ", 0, 0);\r\n"
         "  R := NET('ADMIN FILEPACKET', " + std::to_string(packet) + ", 0, 0);\r\n"
         "  R := NET('ADMIN CONNECTNICK " + nick + "', 0, 0, 0);\r\n"
         "  R := NET('ADMIN PERMIT', 2, 0, 0);\r\n"
         "  R := NET('ADMIN CONNECT', 20000, 0, 0);\r\n";
}

const char* kWaitLoop = "  I := 0;\r\n  WHILE I < 100000 DO BEGIN\r\n    WAIT(1, 100);\r\n    I := I + 1;\r\n  END;\r\n";

void BM_KvPrograms(benchmark::State& state) {
  const int32_t packet = static_cast<int32_t>(state.range(0));
  const bool waiting = state.range(1) != 0;
  const QString kv = QCoreApplication::applicationDirPath() + "/../bin/kv";
  if (!waiting && qEnvironmentVariableIsEmpty("DISPLAY")) {
    state.SkipWithError("idle windows need a screen: run under xvfb-run");
    return;
  }
  Folder& f = Files();
  const std::filesystem::path sendDir = f.path / "ann", recvDir = f.path / "bob";
  std::filesystem::create_directories(sendDir);
  std::filesystem::create_directories(recvDir);
  const std::filesystem::path target = recvDir / "source.bin";
  int round = 0;
  for (auto _ : state) {
    f.Fill(++round);
    std::filesystem::remove(target);
    kv::communicator::testing::TestChatServer server;
    const quint16 filePort = FreePort();
    const std::string waitLoop = waiting ? kWaitLoop : "";
    WriteProgram(recvDir / "RECV.KVP", "RECV", Login("bob", server.Port(), filePort, packet) + waitLoop);
    WriteProgram(sendDir / "SEND.KVP", "SEND",
                 Login("ann", server.Port(), filePort, packet) + "  R := NET('ADMIN WAITFORUSER bob', 20000, 0, 0);\r\n" +
                     "  R := NET('SEND bob " + f.source + "', 0, 0, 0);\r\n" + waitLoop);
    QProcess receiver, sender;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (waiting) env.insert("QT_QPA_PLATFORM", "offscreen");
    for (QProcess* p : {&receiver, &sender}) {
      p->setProcessEnvironment(env);
      p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
      p->setStandardOutputFile(QProcess::nullDevice());
    }
    receiver.setWorkingDirectory(QString::fromStdString(recvDir.string()));
    sender.setWorkingDirectory(QString::fromStdString(sendDir.string()));
    receiver.start(kv, {"/PROG", "RECV.KVP"});
    sender.start(kv, {"/PROG", "SEND.KVP"});
    using Clock = std::chrono::steady_clock;
    Clock::time_point offered{}, arrived{};
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(600);
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (offered == Clock::time_point{})
        for (const std::string& line : server.received)
          if (line.rfind("6|", 0) == 0) offered = Clock::now();
      std::error_code ec;
      if (offered != Clock::time_point{} && std::filesystem::file_size(target, ec) == uint64_t(kSize)) {
        arrived = Clock::now();
        loop.quit();
      }
      if (Clock::now() > deadline) loop.quit();
    });
    watch.start(1);
    loop.exec();
    for (QProcess* p : {&receiver, &sender}) {
      p->kill();
      p->waitForFinished(-1);
    }
    if (arrived == Clock::time_point{}) {
      state.SkipWithError("the file did not arrive");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(arrived - offered).count());
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_StopAndWait(benchmark::State& state) {
  const int64_t packet = state.range(0);
  Folder& f = Files();
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.Fill(++round);
    std::filesystem::remove(f.Target());
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    const int one = 1;
    state.ResumeTiming();
    const pid_t child = ::fork();
    if (child == 0) {
      const int s = ::socket(AF_INET, SOCK_STREAM, 0);
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      if (::connect(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) ::_exit(1);
      std::ifstream in(f.source, std::ios::binary);
      std::string buffer(static_cast<size_t>(packet), '\0');
      char ack[64];
      for (int64_t done = 0; done < kSize;) {
        const int64_t n = std::min<int64_t>(packet, kSize - done);
        in.read(buffer.data(), n);
        if (::send(s, buffer.data(), static_cast<size_t>(n), 0) != n) ::_exit(1);
        done += n;
        if (::recv(s, ack, sizeof ack, 0) <= 0) ::_exit(1);
      }
      ::_exit(0);
    }
    const int c = ::accept(listener, nullptr, nullptr);
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::ofstream out(f.Target(), std::ios::binary);
    std::string buffer(64 * 1024, '\0');
    for (int64_t done = 0; done < kSize;) {
      const ssize_t n = ::recv(c, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      out.write(buffer.data(), n);
      const int64_t before = done;
      done += n;
      if (done / packet > before / packet || done == kSize) {
        const std::string ack = (done == kSize ? "r" : "f ") + std::to_string(done) + ";";
        ::send(c, ack.data(), ack.size(), 0);
      }
    }
    out.close();
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(c);
    ::close(listener);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::filesystem::file_size(f.Target()) != uint64_t(kSize)) {
      state.SkipWithError("transfer failed");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_Netcat(benchmark::State& state) { benchsupport::RunNetcat(state, Files(), {"-T", "lowdelay"}); }

BENCHMARK(BM_KvTransfer)->Arg(3900)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_KvPrograms)
    ->Args({3900, 1})
    ->Args({64 * 1024, 1})
    ->Args({3900, 0})
    ->Args({64 * 1024, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_StopAndWait)->Arg(3900)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Netcat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
