/*
 * Owns the program's single network server and runs its life: CreateServer builds it with its
 * lists, log, window and one-second timer, StartListening and StopListening switch listening on
 * and off in between, and DestroyServer takes it all down in a fixed order. Client traffic passes
 * through host into core, while LightSocket turns socket signals into events for directory, whose
 * steps follow the timer's ticks. Calls to the window go through hooks that may be empty. The
 * command functions work on this same server and on ServerSettings.
 */
#include "qdw/network/server/NetServer.h"

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/SystemReasons.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "qdw/network/server/ServerState.h"

// Qt after the table engine, whose headers use a name Qt keeps as a macro.
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

namespace qdw {

namespace {

// Callbacks test this pointer before using it. In reset it becomes null before the old server is
// destroyed, so signals raised during the destruction find no server.
std::unique_ptr<NetServer> server;

void DrawStatusLamps() {
  if (Hooks().DrawStatusLampsHook) Hooks().DrawStatusLampsHook();
}

void UpdateForm() {
  if (ServerWindow().update) ServerWindow().update();
}

// A failure to tell the user: the run error while a program runs, else a message box.
void ReportProblem(const std::string& text) {
  if (ProgramRunning) {
    SetRunError(text);
  } else if (ServerWindow().message) {
    ServerWindow().message(text);
  } else {
    PushServerMessage(text);
  }
}

void OpenLog(NetServer& s) {
  // A log that cannot be opened only queues a message, and the server goes on. When the file is
  // open elsewhere, that file is the one named.
  if (!OpenLogFile(s.log, ServerSettings.log)) {
    const int io = s.log.file.TakeIoResult();
    if (!s.log.openElsewhere.empty())
      PushServerMessage(WriteErrorText(platform::NativeToSuiteName(s.log.openElsewhere),
                                       platform::IoResultOfErrno(platform::kErrOpenElsewhere, true)));
    else
      PushServerMessage(WriteErrorText(s.log.fileName, io));
  }
}

}  // namespace

struct NetServer::LightSocket final : DirectorySocket {
  QTcpSocket socket;
  DirectoryRegistration& reg;
  explicit LightSocket(DirectoryRegistration& r) : reg(r) {
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [this] {
      // The host is asked for its port because with a configured port of 0 the system picks the
      // real one.
      reg.Connected(ServerSettings.loginName, ServerSettings.password,
                    server ? server->host.Port() : ServerSettings.port);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
      const QByteArray b = socket.readAll();
      reg.Read(std::string(b.constData(), static_cast<size_t>(b.size())));
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &socket, [this] { reg.Disconnected(); });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this](QAbstractSocket::SocketError e) {
      // A close by the directory arrives as this error and then as disconnected. Passing it on
      // would treat an ordinary end as a failure, with the registered mark cleared and a 400-tick
      // wait.
      if (e != QAbstractSocket::RemoteHostClosedError) reg.Error();
    });
  }
  void Open(const std::string& host, int32_t port) override {
    // Host names and addresses are plain ASCII.
    socket.connectToHost(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())), static_cast<quint16>(port));
  }
  void Close() override {
    if (socket.state() != QAbstractSocket::UnconnectedState) socket.disconnectFromHost();
  }
  // True means the socket took the whole text into its buffer, not that the directory received it.
  bool Send(const std::string& text) override {
    return socket.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  }
};

ServerWindowHooks& ServerWindow() {
  static ServerWindowHooks hooks;
  return hooks;
}

NetServer::NetServer() : light(std::make_unique<LightSocket>(directory)) { directory.socket = light.get(); }

NetServer::~NetServer() {
  // Cut first, so that no later step reaches for the socket. light is the last member declared and
  // so is destroyed first, while the directory its signals refer to still exists.
  directory.socket = nullptr;
  host.Stop();
  host.StopTimer();
}

NetServer* Server() { return server.get(); }
bool IsServerCreated() { return server != nullptr; }
bool IsServerListening() { return server && server->listening; }

void CreateServer() {
  if (server) return;
  CreateServerLists();
  server = std::make_unique<NetServer>();
  NetServer& s = *server;
  if (ServerWindow().create) s.core.view = ServerWindow().create();
  // Comes before the directory list, the welcome text, the ping display and the log settings are
  // read from ServerSettings below.
  LoadServerState();
  s.directory.Load(*ServerSettings.directoryList);
  s.directory.changed = [] {
    UpdateForm();
    // The label follows the registration only while listening; an empty state text is not sent, so
    // the label then keeps what it shows.
    if (!server || !server->listening || !ServerWindow().directoryState) return;
    const std::string state = server->directory.StateText();
    if (!state.empty()) ServerWindow().directoryState(state);
  };
  s.directory.indicator = [](uint32_t c) {
    if (server && server->core.view) server->core.view->Indicator(c);
  };
  s.core.texts.Load();
  s.core.log = &s.log;
  s.core.welcomeText = WelcomeTextOf(ServerSettings.welcomeText);
  s.core.showPings = ServerSettings.showPings != 0;
  s.core.ResetClientTable();
  // Called for a failed accept on a server that listens already; a failed Listen is reported by
  // StartListening. While a program runs the server keeps listening, otherwise it stops.
  s.host.onListenError = [](int code, const std::string& text) {
    PushServerMessage(ReadMessageText(101) + std::to_string(code) + ")" + text);
    if (!ProgramRunning) StopListening();
    if (server) FlushMessages(ServerMessages, [](const std::string& t) {
      if (server->core.view) server->core.view->Show("", t, kColourPrivate);
    });
  };
  s.host.afterTick = [] {
    if (server && server->listening && ServerSettings.signIn) server->directory.Step();
  };
  // Runs for the server's whole life, listening or not, which is why afterTick tests for it. One
  // tick is a second, so a directory period of 237 lasts 237 seconds of listening with sign-in on.
  s.host.StartTimer(1000);
  OpenLog(s);
  UpdateForm();
  // An exit that skips the normal close (the display gone, a plain exit) would leave the
  // server to the global destructors, after the texts and lists it still uses are gone.
  // A handler registered now runs before any of them.
  static const bool atExit = std::atexit(LeaveServerAtExit) == 0;
  (void)atExit;
}

void LeaveServerAtExit() {
  if (!server) return;
  // The window is left to the system: Qt's own globals made after this handler may be
  // gone already, and a window freed now would reach them.
  server->core.view = nullptr;
  // With the hooks emptied, DestroyServer finds no destroy to call and does not enter the window's
  // code.
  ServerWindow() = {};
  DestroyServer();
}

bool SaveServerStateAtExit() {
  if (!server || server->stateSaved || !ServerSettings.saveOnExit) return true;
  // Set before writing, so a failed save is reported once and not tried again by DestroyServer.
  // True also covers the cases with nothing to save.
  server->stateSaved = true;
  return SaveServerState();
}

void DestroyServer() {
  if (!server) return;
  SaveServerStateAtExit();
  // The order matters from here: no tick may come during the teardown, the log stays open until
  // the connections have ended, and the lists, made before the server, are freed after it.
  server->host.StopTimer();
  server->core.view = nullptr;  // the window goes first; nothing may draw into it after
  if (ServerWindow().destroy) ServerWindow().destroy();
  server->host.Stop();
  server->listening = false;
  CloseLogFile(server->log);
  server.reset();
  FreeServerLists();
}

// Tries to connect to the port on this machine: a refusal means nobody listens there, so the port
// is free. A connection, another error or five seconds without an answer all count as not free.
bool ProbeServerPort() {
  const int32_t port = ServerSettings.port;
  if (port == 0) return true;  // any free port
  int result = 0;
  std::string text;
  {
    QTcpSocket probe;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&probe, &QTcpSocket::connected, &loop, [&] {
      result = -1;
      text = LanguageSays("Another Server already works on Port ", "Друг сървър вече работи на порт ") + std::to_string(port);
      loop.quit();
    });
    QObject::connect(&probe, &QTcpSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError e) {
      // The first outcome stands; a later error does not replace it.
      if (result != 0) return;
      if (e == QAbstractSocket::ConnectionRefusedError) {
        result = 1;
        text = LanguageSays("Ok The Port is free ", "Портът е свободен ") + std::to_string(port);
      } else {
        result = -1;
        text = LanguageSays("another problem", "друг проблем");
      }
      loop.quit();
    });
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
      result = -1;
      text = LanguageSays("another problem", "друг проблем");
      loop.quit();
    });
    deadline.start(5000);
    probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    // An outcome may come already inside connectToHost, and a quit before exec has no effect, so
    // the loop runs only while the result is open.
    if (result == 0) loop.exec();
    probe.abort();
  }
  if (text.empty()) text = LanguageSays("some socket problem *", "проблем със сокета *");
  if (result != 1) ReportProblem(text);
  return result == 1;
}

bool StartListening() {
  if (!server) CreateServer();
  NetServer& s = *server;
  // The order counts: a probe made while this server listens would reach the server itself and
  // report the port as taken.
  if (s.host.IsListening() || !ProbeServerPort()) return false;
  s.hostName.clear();
  s.ipText.clear();
  if (ServerWindow().clearOutput) ServerWindow().clearOutput();
  s.core.ResetClientTable();
  std::string error;
  // Can still fail after a good probe, for instance when the port is taken in between.
  if (!s.host.Listen(ServerSettings.port, error)) {
    ReportProblem(LanguageSays("Cannot listen on Port ", "Не може да слуша на порт ") + std::to_string(ServerSettings.port) + ": " +
                  error);
    return false;
  }
  s.listening = true;
  UpdateForm();
  if (s.core.view) {
    s.core.view->Show("", LanguageSays("Turns on listening state..", "Започва да слуша.."), kColourSystem);
    s.core.view->Show("", LanguageSays("Look up name", "Търси името си"), kColourSystem);
  }
  s.hostName = LocalHostName();
  // The answer comes later, after this function has gone on; until then ipText is empty, and it
  // stays so when no IPv4 address is found.
  s.host.LookUpAddress(s.hostName, [](const std::string& address) {
    if (!server) return;
    server->ipText = address;
    UpdateForm();
  });
  s.core.hostName = s.hostName;
  if (s.core.view) s.core.view->Show("", "READY", kColourSystem);
  if (ServerWindow().clearOutput) ServerWindow().clearOutput();
  UpdateForm();
  s.core.Log("SERVER_ON");
  DrawStatusLamps();
  // Load sets current to -1, so Next moves to entry 0. With an empty list it stays -1 and Start is
  // skipped.
  s.directory.Load(*ServerSettings.directoryList);
  s.directory.Next();
  if (ServerSettings.signIn && s.directory.current >= 0) s.directory.Start();
  return true;
}

void StopListening() {
  if (!server) return;
  NetServer& s = *server;
  // Done even when the host does not listen. The server, its timer and its log remain, ready for
  // another StartListening.
  s.light->Close();
  if (s.host.IsListening()) {
    s.core.SetPingChecks(false);
    s.host.Stop();
    s.listening = false;
    UpdateForm();
    s.core.Log("SERVER_OFF");
    DrawStatusLamps();
  }
}

void ReopenServerLog() {
  if (!server) return;
  // The log object itself stays the same, so core's pointer to it remains good.
  CloseLogFile(server->log);
  OpenLog(*server);
}

void ShowServerWindow() {
  // Kept without a window too, since ServerControl takes it as the starting value of its show
  // argument.
  if (server) server->showWindow = true;
  if (ServerWindow().show) ServerWindow().show();
}

void HideServerWindow() {
  if (server) server->showWindow = false;
  if (ServerWindow().hide) ServerWindow().hide();
}

void SendServerText(std::string_view text) {
  if (!server || !server->listening) return;
  server->core.SetPingChecks(false);
  // Clients get the fixed name: "hi" travels as "server:hi" after the network word. Only the own
  // window shows the name in the user's language.
  server->core.SendToAll(WordLine(kNetAMessage, "server:" + std::string(text)), 0, false);
  if (server->core.view) server->core.view->Show(LanguageSays("server", "сървър"), std::string(text), kColourOwn);
  server->core.SetPingChecks(true);
}

void ServerControl(const ExprValueList& args) {
  if (!server) CreateServer();
  NetServer& s = *server;
  // Each value starts from the present state, so an argument that sets nothing changes nothing.
  // Nothing is applied until all five have been read without a run error.
  uint8_t show = s.showWindow ? 1 : 0;
  uint8_t listen = s.listening ? 1 : 0;
  int32_t port = ServerSettings.port;
  double interval = PingInterval;
  uint8_t showPings = ServerSettings.showPings;
  GetArgBool(args, show, 1);
  GetArgInt(args, port, 2);
  GetArgNumber(args, interval, 3);
  GetArgBool(args, showPings, 4);
  GetArgBool(args, listen, 5);
  if (IsRunErrorSet()) return;
  ServerSettings.port = port;
  // A new interval is stored divided by 100000, so 60 becomes 0.0006. A value equal to the present
  // one is left alone, since it is in stored form already and would be divided again.
  if (interval != PingInterval) PingInterval = interval / 100000.0;
  ServerSettings.showPings = showPings;
  s.core.showPings = showPings != 0;
  if (show)
    ShowServerWindow();
  else
    HideServerWindow();
  // Last, because StartListening reads the port set above. A server already listening keeps its
  // port until it is started again.
  if (listen && !s.listening)
    StartListening();
  else if (!listen && s.listening)
    StopListening();
}

void ServerMessage(const ExprValueList& args) {
  if (!IsServerListening()) {
    SetRunErrorNumber(155);
    return;
  }
  // Only a first argument of text kind is sent; anything else is passed over without an error.
  if (args.count >= 1 && args.items[0].kind == kValueText) SendServerText(ExprValueText(args.items[0]));
}

void ShowServerLog(std::string_view table, std::string_view logName) {
  const std::string tableName = AddBsfExtension(table);
  std::string name = TrimBlanks(logName);
  if (name.empty()) name = ".";
  if (name == ".") name = ServerSettings.log.fileName;
  if (!platform::FileExists(name)) {
    SetRunErrorWithText(1, name);
    return;
  }
  LogFileObj l;
  // A copy, so the changes below do not touch the settings of the server's own log.
  LogSettings settings = ServerSettings.log;
  settings.fileName = name;
  settings.timeStamped = 0;
  settings.rewrite = 0;  // the file is only read
  if (!OpenLogFile(l, settings)) {
    // The file's own result is taken and dropped; run error 34 with the name is reported in its
    // place.
    l.file.TakeIoResult();
    SetRunErrorWithText(34, name);
    return;
  }
  if (platform::FileExists(tableName)) {
    if (!LogToTable(l, tableName)) MoveErrorsToRunError(tableName);
  } else {
    SetRunErrorWithText(1, tableName);
  }
  CloseLogFile(l);
}

void ViewServerLogFile() {
  constexpr const char* kLogTable = "SERVER_LOG_TABLE.BSF";
  IArrayObj widths;
  IArrayObjInit(widths, 2);
  IArrayObjPush(widths, 30);
  IArrayObjPush(widths, 80);
  BaseFileObj t;
  CreateTableFile(t, kLogTable, "SERVER LOG", widths);
  // Closed again at once: ShowServerLog takes the table by name and needs only that its file
  // exists.
  if (t.open) CloseTableFile(t);
  IArrayObjDone(widths);
  if (IsErrorPending()) return;
  ShowServerLog(kLogTable, ".");
  if (IsRunErrorSet()) {
    ReportRunError();
    return;
  }
  std::string word;
  GetTableWord(1, 1, word);
  bool ok = false;
  if (Hooks().TableCommandHook) Hooks().TableCommandHook(word + " " + kLogTable, ok);
}

}  // namespace qdw
