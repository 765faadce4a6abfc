// What a person moves between two QdW clients, beside the tools a person would use for the
// same work, in the same run:
// - a 100 MB file sent with FILEAUTO (and with SENDFAST) by a program's client through a
//   QdW server to another QdW client, which writes it to its receive folder; beside nc
//   (netcat-openbsd), a listening nc writing what a sending nc reads. Timed from the
//   command to the file complete and closed at the receiver.
// - 100,000 chat lines from one client through the QdW server to another QdW client, which
//   shows every line in its chat window; beside `ncat --broker` passing the same lines
//   to a reader. The talker is the same on both sides: a socket writing the lines in
//   batches of ten without waiting (the lines of a program's SEND_TO_ALL each wait for
//   the server's echo; BM_RelayProgramTalker times that road alone).
//
// The server and the receiving client are processes of their own, started from this
// program (`--role server|receiver`), as a person runs them; the sending client is this
// process's own program client. Both clients have their client window shown, as a
// program's CONNECTTO and a person's client have it (offscreen): its progress is part of
// what a transfer costs. Each repetition runs the QdW side and the reference in
// turn (QdW first on even repetitions); rows print the median of each side and of the
// ratios of the pairs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/NetcatTransfer.h"
#include "bench/ScratchFolder.h"
#include "platform/Paths.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientProgram.h"
#include "qdw/network/client/ClientSettings.h"
#include "qdw/network/client/NetClient.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/network/server/ServerState.h"
#include "qdw/network/ui/NetClientForm.h"
#include "qdw/network/ui/NetOutput.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRelayLines = 100000;
constexpr int kProgramLines = 10000;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Ends the run; exit, not abort, so that the server and receiver processes and the
// folders go with it.
[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "%s failed: %s\n", what.c_str(), qdw::RunErrorText.c_str());
  std::exit(1);
}

// The program folder of every QdW process here: the shipped English language files.
void StartFoundation(const std::string& folder) {
  const std::string bin = platform::ExecutableFolder() + "/../bin/";
  for (const char* f : {"qdwEng1.BSF", "qdwEng2.BSF", "qdwEng3.BSF", "qdwEng4.BSF"})
    if (!fs::exists(folder + "/" + f)) fs::copy_file(bin + f, folder + "/" + f);
  // What a process writes where it stands (the server's log) stays in its folder.
  if (::chdir(folder.c_str()) != 0) Die("chdir " + folder);
  qdw::CreateFoundationStacks();
  qdw::SetProgramFolder(folder);
  qdw::SetWorkingFolder(folder);
  qdw::InterfaceLanguage = 1;
  qdw::SetupLanguageFiles();
  qdw::ClearErrorState();
  qdw::EnsureNetWords();
  qdw::NetworkDefaults(10);
}

void StartClientSide() {
  qdw::ClientMessages = qdw::NewHardStack(qdw::kMessageListSize, 256);
  qdw::ClientSettingsReset(10);
  qdw::ResetAccessList();
  qdw::AccessList.acceptMode = qdw::kAcceptEveryone;
  qdw::AccessList.autoFileReceiving = true;
  qdw::FilePort = 0;
}

// ---- the processes ----

// The server as the server command starts it, with its log; prints its port.
int ServerRole(const std::string& folder) {
  StartFoundation(folder);
  qdw::ServerSettings.port = 0;
  qdw::CreateServer();
  if (!qdw::StartListening()) return 1;
  std::printf("port %d\n", qdw::Server()->host.Port());
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// The receiving client: its window shows everything, and what it received goes to
// stdout, a line per event: "file <bytes>" for each complete file, "lines <round>" when
// all lines of a round came in order.
struct ReceiverView : qdw::ClientView {
  qdw::NetClient* client = nullptr;
  qdw::ClientView* window = nullptr;
  int round = -1, next = 0, filesSeen = 0;
  void ClearChat() override { window->ClearChat(); }
  void UsersChanged() override { window->UsersChanged(); }
  void Refresh() override { window->Refresh(); }
  void Indicator(uint32_t colour) override { window->Indicator(colour); }
  bool IsActive() const override { return window->IsActive(); }
  void Beep() override { window->Beep(); }
  void SetAlertTitle(const std::string& title) override { window->SetAlertTitle(title); }
  bool FileOffered() override { return window->FileOffered(); }
  void TransferProgress() override { window->TransferProgress(); }
  void ShowLine(const std::string& from, const std::string& text, uint32_t colour) override {
    window->ShowLine(from, text, colour);
    if (from != "talker" && from != "carl") return;
    int r = -1, seq = -1;
    if (std::sscanf(text.c_str(), "B %d %d", &r, &seq) != 2) return;
    if (r != round) round = r, next = 0;
    if (seq != next) return;  // out of order or lost: the round never completes
    if (++next == (from == "carl" ? kProgramLines : kRelayLines)) {
      // Done when the window has laid out the last line, not when it came.
      if (auto* form = dynamic_cast<qdw::TNetClientForm*>(window)) qdw::FlushNetOutput(form->RichEdit1);
      std::printf("lines %d\n", r);
      std::fflush(stdout);
    }
  }
  void TransferChanged() override {
    window->TransferChanged();
    if (client->FilesReceived == filesSeen) return;
    filesSeen = client->FilesReceived;
    std::printf("file %lld\n", static_cast<long long>(client->transfer.DoneBytes));
    std::fflush(stdout);
  }
};

int ReceiverRole(const std::string& folder, int port) {
  StartFoundation(folder);
  StartClientSide();
  qdw::ReceiveFolder = folder + "/in";
  fs::create_directories(qdw::ReceiveFolder);
  qdw::ServerAddress = "127.0.0.1";
  qdw::ClientPort = port;
  qdw::ConfiguredNick = "bob";
  qdw::NetClient client;
  qdw::InstallClientWindow();
  ReceiverView view;
  view.client = &client;
  view.window = qdw::ClientWindow().create(client);
  qdw::ClientWindow().show();
  client.view = &view;
  if (!client.Start()) return 1;
  if (!qdw::NetClient::WaitWhile([&] { return !client.ClientRegistered; }, qdw::kEchoTimeout)) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}

// A process of this program in a role, its output lines read as they come.
class RoleProcess {
 public:
  RoleProcess(const QStringList& args) {
    QObject::connect(&p_, &QProcess::readyReadStandardOutput, [this] {
      while (p_.canReadLine()) lines_.push_back(p_.readLine().trimmed().toStdString());
    });
    p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p_.start(QString::fromStdString(platform::ExecutableFolder() + "/bench_qdw_transfers"), QStringList{"--role"} + args);
    if (!p_.waitForStarted()) Die("start " + args.join(' ').toStdString());
  }
  ~RoleProcess() {
    p_.kill();
    p_.waitForFinished();
  }
  // Waits (events handled) for a line beginning with `prefix`, taken from what came.
  std::string Await(const std::string& prefix, int seconds = 120) {
    const auto t0 = Clock::now();
    for (;;) {
      for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].rfind(prefix, 0) == 0) {
          std::string l = lines_[i];
          lines_.erase(lines_.begin(), lines_.begin() + static_cast<long>(i) + 1);
          return l;
        }
      if (Since(t0) > seconds || p_.state() == QProcess::NotRunning) Die("waiting for " + prefix);
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
  }

 private:
  QProcess p_;
  std::vector<std::string> lines_;
};

// ---- the bench process ----

std::string& gFolder = benchsupport::gScratchFolder;

struct Network {
  std::unique_ptr<RoleProcess> server, receiver;
  int port = 0;
};

Network& Qdw() {
  static Network n;
  if (n.server) return n;
  char folder[] = "/tmp/bench_qdw_transfers_XXXXXX";
  if (!mkdtemp(folder)) Die("mkdtemp");
  gFolder = folder;
  for (const char* f : {"server", "receiver", "sender"}) fs::create_directories(gFolder + "/" + f);
  n.server = std::make_unique<RoleProcess>(QStringList{"server", QString::fromStdString(gFolder + "/server")});
  n.port = std::atoi(n.server->Await("port ").c_str() + 5);
  n.receiver = std::make_unique<RoleProcess>(
      QStringList{"receiver", QString::fromStdString(gFolder + "/receiver"), QString::number(n.port)});
  n.receiver->Await("ready");
  // This process is the sending program: its client connects and registers as a
  // program's CONNECTTO and WAITFOR do.
  StartFoundation(gFolder + "/sender");
  StartClientSide();
  qdw::StartVariables();
  qdw::AddStringVariable(*qdw::GlobalVariables, "SRESULT$", "");
  qdw::InstallClientWindow();
  qdw::CreateNetClient();
  qdw::ExprValueList args;
  qdw::SetExprValueNumber(args.items[0], 1);  // the client window shown
  qdw::SetExprValueText(args.items[1], "");
  qdw::SetExprValueText(args.items[2], "127.0.0.1");
  qdw::SetExprValueNumber(args.items[3], n.port);
  qdw::SetExprValueText(args.items[4], "carl");
  args.count = 5;
  qdw::ExecClientCommand(qdw::kNetConnectTo, args, "", "");
  qdw::ExprValueList wait;
  qdw::SetExprValueText(wait.items[0], "register_as");
  wait.count = 1;
  qdw::ExecClientCommand(qdw::kNetWaitFor, wait, "", "");
  if (qdw::IsRunErrorSet()) Die("connect");
  std::string address;
  if (!qdw::NetClient::WaitWhile([] {
        std::string a;
        return qdw::Client()->FindUser("bob", a) < 0;
      }, qdw::kEchoTimeout))
    Die("bob in the user list");
  return n;
}

struct Pairs {
  std::vector<double> qdw, reference, ratios;
  void Add(double q, double r) {
    qdw.push_back(q);
    reference.push_back(r);
    ratios.push_back(q / r);
  }
  static double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  void Report(benchmark::State& state, const char* reference) const {
    state.counters["qdw_ms"] = Median(qdw) * 1000;
    state.counters[std::string(reference) + "_ms"] = Median(this->reference) * 1000;
    state.counters["ratio"] = Median(ratios);
  }
};

// ---- files ----

benchsupport::TransferFolder& Files() {
  static benchsupport::TransferFolder f("bench_qdw_transfers");
  return f;
}

// The program's command, then the receiver's word that the file is whole and closed.
double QdwFile(int word) {
  Network& n = Qdw();
  const std::string source = Files().source;
  qdw::ExprValueList none;
  const auto t0 = Clock::now();
  qdw::ExecClientCommand(word, none, "bob", source);
  if (qdw::IsRunErrorSet()) Die("send");
  const std::string got = n.receiver->Await("file ");
  const double t = Since(t0);
  if (std::atoll(got.c_str() + 5) != benchsupport::kTransferSize) Die("file size " + got);
  for (const auto& e : fs::directory_iterator(gFolder + "/receiver/in")) fs::remove(e.path());
  return t;
}

double NetcatFile() {
  benchsupport::TransferFolder& f = Files();
  const QString nc = QString::fromStdString(benchsupport::Netcat());
  if (nc.isEmpty()) Die("nc.openbsd");
  fs::remove(f.Target());
  quint16 port = 0;
  {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    port = probe.serverPort();
  }
  const auto t0 = Clock::now();
  QProcess listener, sender;
  listener.setStandardOutputFile(QString::fromStdString(f.Target()));
  listener.start(nc, QStringList{"-l", "127.0.0.1", QString::number(port)});
  listener.waitForStarted();
  sender.setStandardInputFile(QString::fromStdString(f.source));
  for (int attempt = 0; attempt < 200; ++attempt) {
    sender.start(nc, QStringList{"-N", "127.0.0.1", QString::number(port)});
    sender.waitForFinished(-1);
    if (sender.exitCode() == 0) break;
    QEventLoop pause;
    QTimer::singleShot(5, &pause, &QEventLoop::quit);
    pause.exec();
  }
  listener.waitForFinished(-1);
  const double t = Since(t0);
  if (fs::file_size(f.Target()) != uint64_t(benchsupport::kTransferSize)) Die("nc moved other bytes");
  return t;
}

void FileRow(benchmark::State& state, int word) {
  Pairs p;
  int round = 0;
  for (auto _ : state) {
    Files().Fill(++round);  // other bytes every time
    double q = 0, r = 0;
    if (round % 2) {
      q = QdwFile(word);
      r = NetcatFile();
    } else {
      r = NetcatFile();
      q = QdwFile(word);
    }
    state.SetIterationTime(q);
    p.Add(q, r);
  }
  p.Report(state, "nc");
  state.SetBytesProcessed(state.iterations() * benchsupport::kTransferSize);
}

void BM_FileAuto(benchmark::State& state) { FileRow(state, qdw::kNetFileAuto); }
void BM_SendFast(benchmark::State& state) { FileRow(state, qdw::kNetSendFast); }

// ---- lines ----

int ConnectTo(int port) {
  for (int attempt = 0; attempt < 500; ++attempt) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      int one = 1;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      return s;
    }
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Die("connect");
}

bool SendAll(int s, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::send(s, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads lines until `until` says the last one came; `take` sees each line.
void ReadLines(int s, const std::function<bool(std::string_view)>& take, const std::atomic<bool>& stop) {
  std::string buf;
  std::vector<char> chunk(1 << 16);
  for (;;) {
    pollfd pfd{s, POLLIN, 0};
    if (::poll(&pfd, 1, 200) == 0) {
      if (stop) return;
      continue;
    }
    const ssize_t n = ::recv(s, chunk.data(), chunk.size(), 0);
    if (n <= 0) return;
    buf.append(chunk.data(), static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; (end = buf.find_first_of("\r\n", start)) != std::string::npos; start = end + 1)
      if (end > start && take(std::string_view(buf).substr(start, end - start))) return;
    buf.erase(0, start);
  }
}

// The talker: kRelayLines lines of round r in batches of ten, as fast as the socket takes
// them; `line` makes each line's text.
void Talk(int s, int round, const std::function<std::string(int round, int seq)>& line) {
  std::string batch;
  for (int i = 0; i < kRelayLines;) {
    batch.clear();
    for (int k = 0; k < 10 && i < kRelayLines; ++k) batch += line(round, i++);
    if (!SendAll(s, batch)) Die("talk");
  }
}

// The talker registers and drains what comes back to it (the echoes and notices), so
// that nothing waits on it.
struct QdwTalker {
  int s = -1;
  std::atomic<bool> stop{false};
  std::thread drain;
  explicit QdwTalker(int port) {
    s = ConnectTo(port);
    SendAll(s, "REGISTER_AS talker\r");
    drain = std::thread([this] { ReadLines(s, [](std::string_view) { return false; }, stop); });
  }
  ~QdwTalker() {
    stop = true;
    ::shutdown(s, SHUT_RDWR);
    drain.join();
    ::close(s);
  }
};

double QdwRelay(int round) {
  Network& n = Qdw();
  static QdwTalker talker(n.port);
  static bool welcomed = false;
  if (!welcomed) {  // the receiver hears of the talker before the first round
    QEventLoop pause;
    QTimer::singleShot(300, &pause, &QEventLoop::quit);
    pause.exec();
    welcomed = true;
  }
  const auto t0 = Clock::now();
  std::thread talk([&] {
    Talk(talker.s, round, [](int r, int i) { return "A_MESSAGE talker:B " + std::to_string(r) + " " + std::to_string(i) + "\r"; });
  });
  // Until the receiving window has the last line in.
  n.receiver->Await("lines " + std::to_string(round), 600);
  const double t = Since(t0);
  talk.join();
  return t;
}

double NcatRelay(int round) {
  const int port = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
  }();
  QProcess broker;
  broker.start("ncat", QStringList{"--broker", "-l", "127.0.0.1", QString::number(port)});
  if (!broker.waitForStarted()) Die("ncat");
  const int talker = ConnectTo(port), reader = ConnectTo(port);
  // The broker takes a connection when it next looks: a line through shows both are in.
  std::atomic<bool> stop{false};
  std::atomic<int> next{-1};
  std::thread read([&] {
    ReadLines(reader, [&](std::string_view l) {
      int r = -1, seq = -1;
      const size_t b = l.find("B ");
      if (b == std::string_view::npos) return false;
      const char* p = l.data() + b + 2;
      const char* end = l.data() + l.size();
      auto x = std::from_chars(p, end, r);
      if (x.ec != std::errc() || x.ptr == end) return false;
      std::from_chars(x.ptr + 1, end, seq);
      if (r == -1) {
        next = 0;
        return false;
      }
      if (r != round || seq != next) return false;
      next = seq + 1;
      return next == kRelayLines;
    }, stop);
  });
  while (next < 0) {
    SendAll(talker, "hello B -1 0\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto t0 = Clock::now();
  Talk(talker, round, [](int r, int i) { return "A_MESSAGE talker:B " + std::to_string(r) + " " + std::to_string(i) + "\r"; });
  read.join();
  const double t = Since(t0);
  if (next != kRelayLines) Die("ncat relay lost lines");
  ::close(talker);
  ::close(reader);
  broker.kill();
  broker.waitForFinished();
  return t;
}

void BM_Relay(benchmark::State& state) {
  Pairs p;
  int round = 0;
  for (auto _ : state) {
    ++round;
    double q = 0, r = 0;
    if (round % 2) {
      q = QdwRelay(round);
      r = NcatRelay(round);
    } else {
      r = NcatRelay(round);
      q = QdwRelay(round);
    }
    state.SetIterationTime(q);
    p.Add(q, r);
  }
  p.Report(state, "ncat_broker");
  state.counters["lines_per_s"] = kRelayLines / Pairs::Median(p.qdw);
}

// A program's own road: SEND_TO_ALL line after line, each waiting for the server's echo,
// to the receiving client. No reference: nothing else waits for an echo.
void BM_RelayProgramTalker(benchmark::State& state) {
  Network& n = Qdw();
  int round = 1000;
  std::vector<double> times;
  for (auto _ : state) {
    ++round;
    const auto t0 = Clock::now();
    for (int i = 0; i < kProgramLines; ++i) {
      qdw::ExprValueList args;
      qdw::SetExprValueText(args.items[0], "B " + std::to_string(round) + " " + std::to_string(i));
      args.count = 1;
      qdw::ExecClientCommand(qdw::kNetSendToAll, args, "", "");
      if (qdw::IsRunErrorSet()) Die("send to all");
    }
    n.receiver->Await("lines " + std::to_string(round));
    times.push_back(Since(t0));
    state.SetIterationTime(times.back());
  }
  state.counters["lines_per_s"] = kProgramLines / Pairs::Median(times);
}

}  // namespace

BENCHMARK(BM_FileAuto)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendFast)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Relay)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelayProgramTalker)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == "--role") {
    const std::string role = argv[2];
    if (role == "server" && argc == 4) return ServerRole(argv[3]);
    if (role == "receiver" && argc == 5) return ReceiverRole(argv[3], std::atoi(argv[4]));
    return 2;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
