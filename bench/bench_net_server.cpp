// The network server under load beside a minimal relay (`ncat --broker`) in the same run:
// 100 clients on loopback, each sending 10,000 broadcast lines and 1,000 private lines.
// Both servers run as processes of their own; the clients are threads here. The server
// runs as users run it: the network server of the program with its default settings, the
// log on, the one-second timer going. Reported: lines sent per second, lines delivered
// per second, p50/p99 latency from send to receipt, lines lost or duplicated (both must be
// 0 without a flood), and the server's memory (resident kB) at the start of the load and at
// its end; after the run, the ratios of the server's figures to the relay's.
//
// In the flood runs one of the 100 clients connects (and registers) with a small receive
// buffer and never reads: the others must be served as before.
//
// The relay knows no private lines: it sends every line to every other client, so it
// delivers the private lines 99 times where the server delivers them once (plus an echo).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <map>

#include "platform/Paths.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/NetServer.h"

namespace {

// The server takes 100 registered clients: with a client that never reads, 99 talk.
constexpr int kMaxClients = 100;
// BENCH_NET_DIVIDE=n sends a n-th of the lines (a quick look; figures are reported for 1).
int Divide() {
  const char* d = std::getenv("BENCH_NET_DIVIDE");
  return d && std::atoi(d) > 0 ? std::atoi(d) : 1;
}
const int kBroadcast = 10000 / Divide();
const int kPrivate = 1000 / Divide();

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long RssKb(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int FreePort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  const int port = ntohs(a.sin_port);
  close(s);
  return port;
}

int Connect(int port, int receiveBuffer = 0) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0) setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      int one = 1;
      setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return s;
    }
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

// Gives up when the peer takes nothing for 10 s (a relay held up by a client that never
// reads would otherwise hold the run up for good).
bool SendAll(int s, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    pollfd pfd{s, POLLOUT, 0};
    if (poll(&pfd, 1, 10000) <= 0) return false;
    const ssize_t n = send(s, data.data() + done, data.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string serverFolder;  // removed when the run is over

// The server in a process of its own, on the port given; it ends with SIGTERM. It is the
// program's network server as the server command starts it, in a folder of its own (its
// log, SERVER.LOG, is written there).
pid_t StartQdwServer(int& port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  char folder[] = "/tmp/bench_net_server.XXXXXX";
  if (!mkdtemp(folder)) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int argc = 1;
    char name[] = "qdw-server";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    qdw::CreateFoundationStacks();
    qdw::SetProgramFolder(folder);
    qdw::SetWorkingFolder(folder);
    qdw::EnsureNetWords();
    qdw::NetworkDefaults(10);
    qdw::ServerSettings.port = 0;  // any free port
    qdw::CreateServer();
    if (!qdw::StartListening() || !qdw::Server()->log.settings.active) _exit(1);
    const int p = qdw::Server()->host.Port();
    if (write(fds[1], &p, sizeof p) != sizeof p) _exit(1);
    close(fds[1]);
    signal(SIGTERM, [](int) { _exit(0); });
    app.exec();
    _exit(0);
  }
  close(fds[1]);
  if (read(fds[0], &port, sizeof port) != sizeof port) port = -1;
  close(fds[0]);
  serverFolder = folder;
  return pid;
}

pid_t StartNcat(int port) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string p = std::to_string(port);
    execlp("ncat", "ncat", "--broker", "--max-conns", "1000", "-l", "127.0.0.1", p.c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (!serverFolder.empty()) {
    const std::string log = serverFolder + "/SERVER.LOG";
    unlink(log.c_str());
    rmdir(serverFolder.c_str());
    serverFolder.clear();
  }
}

struct Receiver {
  // Next expected sequence number per sender, for broadcast and for private lines.
  std::vector<int> nextB, nextP;
  int64_t received = 0, expected = 0;
  int64_t duplicated = 0;
  int64_t inOrder = 0;  // lines that came once, in their sender's order
  std::vector<int64_t> latencies;  // every 64th line, in ns
  int64_t seen = 0;
  int64_t lastReceipt = 0;
};

// Lines carry "B|P sender seq time" after the protocol's own parts.
void Take(Receiver& r, const char* line, size_t n) {
  const char* end = line + n;
  const char* m = nullptr;
  for (const char* p = line; p + 2 < end; ++p)
    if ((p[0] == 'B' || p[0] == 'P') && p[1] == ' ' && (p == line || p[-1] == ':')) {
      m = p;
      break;
    }
  if (!m) return;
  // Bounded parsing: the line sits in a larger buffer without a terminator.
  int sender = -1, seq = -1;
  long long sent = 0;
  const char* p = m + 2;
  auto field = [&](auto& v) {
    const auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc()) return false;
    p = r.ptr < end ? r.ptr + 1 : r.ptr;
    return true;
  };
  if (!field(sender) || !field(seq) || !field(sent) || sender < 0 || static_cast<size_t>(sender) >= r.nextB.size()) return;
  std::vector<int>& next = m[0] == 'B' ? r.nextB : r.nextP;
  // A line mixed from two senders' bytes reads as nonsense or not at all; it counts as
  // lost through the gap it leaves.
  if (seq < 0 || seq >= (m[0] == 'B' ? kBroadcast : kPrivate)) return;
  int& want = next[static_cast<size_t>(sender)];
  if (seq < want) {
    ++r.duplicated;
    return;
  }
  want = seq + 1;
  ++r.inOrder;
  ++r.received;
  if ((++r.seen & 63) == 0) r.latencies.push_back(NowNs() - sent);
}

struct RunResult {
  double seconds = 0;
  int64_t sent = 0, delivered = 0, lost = 0, duplicated = 0;
  double p50us = 0, p99us = 0;
  long rssStart = 0, rssEnd = 0;
};

// relay: the minimal broker (no registration, every line to every other client). flood:
// one more client that never reads.
RunResult RunLoad(int port, pid_t serverPid, bool relay, bool flood) {
  const int kClients = flood ? kMaxClients - 1 : kMaxClients;
  std::vector<int> socks(kClients);
  for (int i = 0; i < kClients; ++i) socks[static_cast<size_t>(i)] = Connect(port);
  const int sleeper = flood ? Connect(port, 4096) : -1;
  if (sleeper >= 0 && !relay) SendAll(sleeper, "REGISTER_AS sleeper\r");
  std::vector<Receiver> receivers(kClients);
  for (int i = 0; i < kClients; ++i) {
    Receiver& r = receivers[static_cast<size_t>(i)];
    r.nextB.assign(kClients, 0);
    r.nextP.assign(kClients, 0);
    r.expected = relay ? int64_t{kClients - 1} * (kBroadcast + kPrivate) : int64_t{kClients} * kBroadcast + kPrivate;
  }
  std::atomic<int> registered{0};
  std::atomic<bool> writersDone{false};
  std::vector<std::thread> readers, writers;
  for (int i = 0; i < kClients; ++i) {
    readers.emplace_back([&, i] {
      Receiver& r = receivers[static_cast<size_t>(i)];
      const int s = socks[static_cast<size_t>(i)];
      std::string buf;
      std::vector<char> chunk(1 << 16);
      bool welcomed = relay;
      if (relay) ++registered;
      while (r.inOrder < r.expected) {
        // A relay that mixes lines of two senders loses some for good: after the writers
        // are done, a quiet second ends the wait and the missing lines count as lost.
        pollfd pfd{s, POLLIN, 0};
        if (poll(&pfd, 1, writersDone ? 1000 : 200) == 0) {
          if (writersDone) break;
          continue;
        }
        const ssize_t n = recv(s, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        r.lastReceipt = NowNs();
        buf.append(chunk.data(), static_cast<size_t>(n));
        size_t start = 0;
        for (size_t cr; (cr = buf.find('\r', start)) != std::string::npos; start = cr + 1) {
          if (!welcomed && buf.compare(start, 11, "WELCOME_QDW") == 0) {
            welcomed = true;
            ++registered;
          }
          Take(r, buf.data() + start, cr - start);
        }
        buf.erase(0, start);
      }
    });
  }
  if (!relay)
    for (int i = 0; i < kClients; ++i) SendAll(socks[static_cast<size_t>(i)], "REGISTER_AS c" + std::to_string(i) + "\r");
  while (registered < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the last NEW_USER lines
  RunResult res;
  res.rssStart = RssKb(serverPid);
  const int64_t t0 = NowNs();
  for (int i = 0; i < kClients; ++i) {
    writers.emplace_back([&, i] {
      const int s = socks[static_cast<size_t>(i)];
      const std::string me = "c" + std::to_string(i);
      const std::string target = "c" + std::to_string((i + 1) % kClients);
      std::string batch;
      int b = 0, p = 0;
      while (b < kBroadcast || p < kPrivate) {
        batch.clear();
        // Ten broadcast lines, then one private line, in batches of a few lines.
        for (int k = 0; k < 11 && (b < kBroadcast || p < kPrivate); ++k) {
          const std::string stamp = std::to_string(NowNs());
          if (k < 10 && b < kBroadcast)
            batch += "A_MESSAGE " + me + ":B " + std::to_string(i) + " " + std::to_string(b++) + " " + stamp + "\r";
          else if (p < kPrivate)
            batch += "PRIVATE " + me + ":" + target + ":P " + std::to_string(i) + " " + std::to_string(p++) + " " +
                     stamp + "\r";
        }
        if (!SendAll(s, batch)) return;
      }
    });
  }
  for (auto& w : writers) w.join();
  writersDone = true;
  res.rssEnd = RssKb(serverPid);
  for (auto& r : readers) r.join();
  int64_t last = t0;
  for (const Receiver& r : receivers) last = std::max(last, r.lastReceipt);
  res.seconds = static_cast<double>(last - t0) / 1e9;
  std::vector<int64_t> lat;
  for (Receiver& r : receivers) {
    res.delivered += r.received;
    res.lost += std::max<int64_t>(0, r.expected - r.inOrder);
    res.duplicated += r.duplicated;
    lat.insert(lat.end(), r.latencies.begin(), r.latencies.end());
  }
  res.rssEnd = std::max(res.rssEnd, RssKb(serverPid));
  res.sent = int64_t{kClients} * (kBroadcast + kPrivate);
  if (!lat.empty()) {
    std::sort(lat.begin(), lat.end());
    res.p50us = static_cast<double>(lat[lat.size() / 2]) / 1000.0;
    res.p99us = static_cast<double>(lat[lat.size() * 99 / 100]) / 1000.0;
  }
  for (int s : socks) close(s);
  if (sleeper >= 0) close(sleeper);
  return res;
}

void Report(benchmark::State& state, const RunResult& r) {
  state.SetIterationTime(r.seconds);
  state.counters["lines_sent_per_s"] = static_cast<double>(r.sent) / r.seconds;
  state.counters["delivered_per_s"] = static_cast<double>(r.delivered) / r.seconds;
  state.counters["p50_us"] = r.p50us;
  state.counters["p99_us"] = r.p99us;
  state.counters["lost"] = static_cast<double>(r.lost);
  state.counters["duplicated"] = static_cast<double>(r.duplicated);
  state.counters["rss_start_kB"] = static_cast<double>(r.rssStart);
  state.counters["rss_end_kB"] = static_cast<double>(r.rssEnd);
}

// Figures by run name, for the ratios printed after the runs.
std::map<std::string, RunResult>& Results() {
  static std::map<std::string, RunResult> r;
  return r;
}

void BM_QdwServer(benchmark::State& state, bool flood) {
  for (auto _ : state) {
    int port = 0;
    const pid_t pid = StartQdwServer(port);
    const RunResult r = RunLoad(port, pid, false, flood);
    Stop(pid);
    Report(state, r);
    Results()[flood ? "qdw_flood" : "qdw"] = r;
  }
}

void BM_NcatBroker(benchmark::State& state, bool flood) {
  for (auto _ : state) {
    const int port = FreePort();
    const pid_t pid = StartNcat(port);
    const RunResult r = RunLoad(port, pid, true, flood);
    Stop(pid);
    Report(state, r);
    Results()[flood ? "ncat_flood" : "ncat"] = r;
  }
}

BENCHMARK_CAPTURE(BM_QdwServer, plain, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcatBroker, plain, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QdwServer, one_client_never_reads, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NcatBroker, one_client_never_reads, true)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The relay, one talker to one reader: 100,000 broadcast lines from the talker, in
// batches of ten as in the load above, counted in order at the reader; the talker reads
// what comes back to it (the server's echo) so nothing waits on it. Timed from the first
// send to the last line at the reader.
constexpr int kPairLines = 100000;

RunResult RunPair(int port, bool relay) {
  const int talker = Connect(port), reader = Connect(port);
  RunResult res;
  if (talker < 0 || reader < 0) return res;
  std::atomic<bool> done{false};
  std::atomic<int> welcomed{relay ? 2 : 0};
  int64_t inOrder = 0, duplicated = 0, last = 0;
  const auto lines = [&](int s, bool count) {
    std::string buf;
    std::vector<char> chunk(1 << 16);
    bool hello = relay;
    int next = 0;
    while (!(count && next >= kPairLines)) {
      pollfd pfd{s, POLLIN, 0};
      if (poll(&pfd, 1, done ? 1000 : 200) == 0) {
        if (done) break;
        continue;
      }
      const ssize_t n = recv(s, chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      buf.append(chunk.data(), static_cast<size_t>(n));
      size_t start = 0;
      for (size_t cr; (cr = buf.find('\r', start)) != std::string::npos; start = cr + 1) {
        if (!hello && buf.compare(start, 11, "WELCOME_QDW") == 0) {
          hello = true;
          ++welcomed;
        }
        if (!count) continue;
        const size_t m = buf.find(":B 0 ", start);
        if (m == std::string::npos || m > cr) continue;
        int seq = -1;
        std::from_chars(buf.data() + m + 5, buf.data() + cr, seq);
        if (seq < next) {
          ++duplicated;
          continue;
        }
        next = seq + 1;
        ++inOrder;
        last = NowNs();
      }
      buf.erase(0, start);
    }
  };
  std::thread echo([&] { lines(talker, false); });
  std::thread count([&] { lines(reader, true); });
  if (!relay) {
    SendAll(talker, "REGISTER_AS talker\r");
    SendAll(reader, "REGISTER_AS reader\r");
  }
  while (welcomed < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the NEW_USER lines
  const int64_t t0 = NowNs();
  std::string batch;
  for (int i = 0; i < kPairLines;) {
    batch.clear();
    for (int k = 0; k < 10 && i < kPairLines; ++k)
      batch += "A_MESSAGE talker:B 0 " + std::to_string(i++) + " " + std::to_string(NowNs()) + "\r";
    if (!SendAll(talker, batch)) break;
  }
  count.join();
  done = true;
  echo.join();
  close(talker);
  close(reader);
  res.seconds = static_cast<double>(std::max(last, t0) - t0) / 1e9;
  res.sent = kPairLines;
  res.delivered = inOrder;
  res.lost = kPairLines - inOrder;
  res.duplicated = duplicated;
  return res;
}

void BM_RelayPair(benchmark::State& state, bool qdw) {
  for (auto _ : state) {
    int port = 0;
    pid_t pid;
    if (qdw) {
      pid = StartQdwServer(port);
    } else {
      port = FreePort();
      pid = StartNcat(port);
    }
    const RunResult r = RunPair(port, !qdw);
    Stop(pid);
    state.SetIterationTime(r.seconds);
    state.counters["lines_per_s"] = r.seconds > 0 ? static_cast<double>(r.delivered) / r.seconds : 0;
    state.counters["lost"] = static_cast<double>(r.lost);
    state.counters["duplicated"] = static_cast<double>(r.duplicated);
    Results()[qdw ? "qdw_pair" : "ncat_pair"] = r;
  }
}

BENCHMARK_CAPTURE(BM_RelayPair, qdw, true)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RelayPair, ncat_broker, false)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void PrintRatios() {
  auto& r = Results();
  for (const char* run : {"", "_flood"}) {
    const auto q = r.find(std::string("qdw") + run), n = r.find(std::string("ncat") + run);
    if (q == r.end() || n == r.end()) continue;
    auto rate = [](const RunResult& x, int64_t lines) { return x.seconds > 0 ? static_cast<double>(lines) / x.seconds : 0.0; };
    const double sent = rate(q->second, q->second.sent) / std::max(1e-9, rate(n->second, n->second.sent));
    const double delivered =
        rate(q->second, q->second.delivered) / std::max(1e-9, rate(n->second, n->second.delivered));
    std::printf("%s: qdw/ncat lines_sent_per_s %.2f, delivered_per_s %.2f, p50 %.2f, p99 %.2f; lost %lld vs %lld\n",
                *run ? "one client never reads" : "plain", sent, delivered,
                q->second.p50us / std::max(1e-9, n->second.p50us), q->second.p99us / std::max(1e-9, n->second.p99us),
                static_cast<long long>(q->second.lost), static_cast<long long>(n->second.lost));
  }
  const auto q = r.find("qdw_pair"), n = r.find("ncat_pair");
  if (q != r.end() && n != r.end())
    std::printf("one talker, one reader: qdw/ncat time %.2f; lost %lld vs %lld\n",
                q->second.seconds / std::max(1e-9, n->second.seconds), static_cast<long long>(q->second.lost),
                static_cast<long long>(n->second.lost));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintRatios();
  return 0;
}
