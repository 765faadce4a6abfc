/*
 * Runs the client's session over its own Qt socket or an attached connection. Start opens the
 * socket, whose signals lead to Connected, Received, SocketError and Disconnected, while a timer
 * calls Tick to register the nick and empty the queue. Queued lines stay in out_ until
 * ClientRegistered is set. A message that needs the server's echo clears EchoFree and then handles
 * events in WaitWhile, so other handlers run in the middle of the sending methods and may change
 * the state they rely on. The single client lives from CreateNetClient to DestroyNetClient.
 */
#include "qdw/network/client/NetClient.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdlib>

#include "platform/Clock.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientShared.h"
#include "qdw/network/client/ClientState.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

namespace {

constexpr uint32_t kGrey = Rgb(128, 128, 128);

using clientdetail::DrawLamps;
using clientdetail::Now;

// The holder is made on first use and outlives the client in it, which can be destroyed and
// created again.
std::unique_ptr<NetClient>& TheClient() {
  static std::unique_ptr<NetClient> c;
  return c;
}

}  // namespace

namespace clientdetail {

double Now() { return platform::DateTimeNow(); }

bool SameNickIgnoringCase(std::string_view a, std::string_view b) { return UpcaseCyrText(a) == UpcaseCyrText(b); }

void DrawLamps() {
  if (Hooks().DrawStatusLampsHook) Hooks().DrawStatusLampsHook();
}

}  // namespace clientdetail

// The command connection on a Qt socket.
struct NetClient::Socket final : NetConnection {
  QTcpSocket sock;
  QTimer timer;
  // Adds the carriage return that ends a line. True means that Qt took the whole text for sending,
  // not that the server has it.
  bool Send(std::string_view line) override {
    if (sock.state() != QAbstractSocket::ConnectedState) return false;
    std::string text(line);
    text += '\r';
    return sock.write(text.data(), static_cast<qint64>(text.size())) == static_cast<qint64>(text.size());
  }
  void Close() override {
    if (sock.state() == QAbstractSocket::UnconnectedState) return;
    // What is written still goes out before the connection closes.
    sock.disconnectFromHost();
  }
  bool IsOpen() const override { return sock.state() == QAbstractSocket::ConnectedState; }
  std::string PeerAddress() const override { return sock.peerAddress().toString().toStdString(); }
  int32_t PeerPort() const override { return sock.peerPort(); }
};

// Ties the transfer's callbacks and the socket's signals to this object. They all hold its
// address, so the client must stay where it is for its whole life.
NetClient::NetClient() : socket_(std::make_unique<Socket>()) {
  EnsureNetWords();
  conn_ = socket_.get();
  transfer.queueLine = [this](const std::string& line) { QueueClientLine(line); };
  transfer.ownNick = [this] { return CurrentNick; };
  transfer.ownAddress = [this] {
    // An attached connection has no local address to ask for, so the one the user list gives for
    // the own nick is used, or an empty text when the nick is not listed.
    if (conn_ == socket_.get()) return socket_->sock.localAddress().toString().toStdString();
    std::string address;
    FindUser(CurrentNick, address);
    return address;
  };
  transfer.admitAuto = [](const std::string& sender, std::string& refusal) {
    const AccessAnswer a = CheckCommandAccess(sender);
    // The refusal is filled in even when access is granted, because automatic receiving may still
    // be switched off; the sender is admitted only when both allow it.
    refusal = a.ok ? "disabled auto receive" : a.text;
    return a.ok && AccessList.autoFileReceiving;
  };
  transfer.showLine = [this](const std::string& sender, const std::string& text) {
    ShowChatLine(sender, text, Colour(kColourSystem));
  };
  transfer.refusedHere = [this](const std::string& sender, const std::string& why) {
    const std::string said = LanguageSays("file from ", "файлът от ") + sender + LanguageSays(" refused here: ", " е отказан тук: ") + why;
    ShowChatLine("", said, Colour(kColourSystem));
    // When a program waits for a file from this sender, the text is also left in FileRefusal for
    // it.
    if (!AwaitedFileFrom.empty() && clientdetail::SameNickIgnoringCase(sender, AwaitedFileFrom)) FileRefusal = said;
  };
  transfer.offerArrived = [this] {
    if (!view || !view->FileOffered()) transfer.Refuse();
  };
  transfer.progress = [this] {
    if (view) view->TransferProgress();
  };
  transfer.finished = [this](const TransferResult& r) {
    // The direction decides who is told: a receive counts the file or fills FileRefusal, a send
    // ends the wait on the reply fields.
    if (fileReceiving_) {
      if (r.ok) ++FilesReceived;
      else if (!AwaitedFileFrom.empty() && clientdetail::SameNickIgnoringCase(transfer.ReceiveSender, AwaitedFileFrom))
        FileRefusal = transfer.ReceiveSender + " -> " + r.error;
    } else {
      // The sending program's wait ends with the result; a refusal or far error already
      // told is kept with its text, which is what the program fails with.
      if (r.ok) {
        if (ReplyState != -1) ReplyText = "s#";
      } else if (ReplyState != -1) {
        ReplyState = -1;
        // The mark is added only where it is not yet in front: "busy" becomes "s#busy", while
        // "s#busy" stays as it is.
        ReplyText = r.error.rfind("s#", 0) == 0 ? r.error : "s#" + r.error;
      }
      ReplyDone = true;
    }
    // A socket error gets the fuller report with its code, and then the plain line is left out.
    if (r.socketError != 0) {
      LastSocketError = r.socketError;
      ReportSocketError(2);
    } else if (!r.ok) {
      ShowChatLine("", LanguageSays("file transfer: ", "пренос на файл: ") + r.error, Colour(kColourSystem));
    }
    if (view) view->TransferChanged();
  };
  QTcpSocket* s = &socket_->sock;
  QObject::connect(s, &QTcpSocket::stateChanged, s, [this](QAbstractSocket::SocketState st) {
    if (st == QAbstractSocket::HostLookupState) ShowChatLine("", LanguageSays("Look up server..", "Търси сървъра.."), Colour(kColourSystem));
    if (st == QAbstractSocket::ConnectingState) ShowChatLine("", LanguageSays("trying to connect..", "опитва да се свърже.."), Colour(kColourSystem));
  });
  QObject::connect(s, &QTcpSocket::connected, s, [this] {
    const std::string peer = socket_->sock.peerName().toStdString();
    const std::string address = socket_->sock.peerAddress().toString().toStdString();
    // Only empty fields are learnt, so what the user entered stays. A peer name that merely
    // repeats the address is not taken as a host name.
    if (ServerAddress.empty()) ServerAddress = address;
    if (ServerHostName.empty() && !peer.empty() && peer != address) ServerHostName = peer;
    Connected();
  });
  QObject::connect(s, &QTcpSocket::readyRead, s, [this] {
    const QByteArray b = socket_->sock.readAll();
    // The view points into b, so the bytes are valid only during this call.
    Received(std::string_view(b.constData(), static_cast<size_t>(b.size())));
  });
  QObject::connect(s, &QTcpSocket::disconnected, s, [this] { Disconnected(); });
  QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
    // A server that closes the line is a disconnection, not a failure.
    if (e == QAbstractSocket::RemoteHostClosedError) return;
    SocketError(SocketErrorCode(e));
  });
  // The interval is only set here; Start sets the timer going. Disconnected does not stop it, so
  // after the server ends the session the ticks still look after the indicator and the listening
  // transfer.
  socket_->timer.setInterval(133);
  QObject::connect(&socket_->timer, &QTimer::timeout, &socket_->timer, [this] { Tick(); });
}

NetClient::~NetClient() {
  view = nullptr;
  socket_->timer.stop();
  // Cut before the abort, whose disconnected signal would otherwise run the whole end-of-session
  // handling from the destructor.
  QObject::disconnect(&socket_->sock, nullptr, nullptr, nullptr);
  socket_->sock.abort();
}

// The role is used as an index unchecked, so it must be one that ClientColours has.
uint32_t NetClient::Colour(int role) const { return ClientColours[static_cast<size_t>(role)].colour; }

// The own socket counts as active from the host lookup until it is fully closed, an attached
// connection only while it is open.
bool NetClient::SocketActive() const {
  return conn_ != socket_.get() ? conn_ && conn_->IsOpen() : socket_->sock.state() != QAbstractSocket::UnconnectedState;
}

std::string NetClient::PeerAddress() const { return conn_ ? conn_->PeerAddress() : std::string(); }

// The connection is not owned: the caller keeps it alive while it is attached. Null goes back to
// the own socket.
void NetClient::AttachConnection(NetConnection* c) { conn_ = c ? c : socket_.get(); }

// Clears what an earlier session left, checks the target and begins to connect. True means only
// that the attempt has begun; success or failure comes later through the socket's signals.
bool NetClient::Start() {
  users_.clear();
  in_.clear();
  framer_.Reset();
  if (view) view->UsersChanged();
  ConfiguredNick = ConfiguredNick.substr(0, std::min<size_t>(ConfiguredNick.size(), kNickLength));
  CurrentNick = ConfiguredNick;
  QTcpSocket& s = socket_->sock;
  // Done before session_ is set below, so that whatever the abort sets off belongs to the old
  // session.
  if (s.state() != QAbstractSocket::UnconnectedState) s.abort();
  LastSocketError = 0;
  // The address wins when both fields are filled; the host name is used only without one.
  const bool byAddress = !ServerAddress.empty();
  const std::string host = byAddress ? ServerAddress : ServerHostName;
  if (host.empty() || ClientPort < 1 || ClientPort > 65535) {
    if (ProgramRunning) SetRunError(LanguageSays("cannot connect", "не може да се свърже"));
    ShowChatLine("", LanguageSays("cannot connect", "не може да се свърже"), Colour(kColourSystem));
    return false;
  }
  conn_ = socket_.get();
  // Set before connecting, so that a failed attempt also passes the test at the top of
  // Disconnected and is cleaned up there.
  session_ = true;
  ServerRefusal.clear();
  s.connectToHost(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())), static_cast<quint16>(ClientPort));
  socket_->timer.start();
  // The other field is learnt from the connection and from the registration answer.
  if (byAddress)
    ServerHostName.clear();
  else
    ServerAddress.clear();
  if (view) view->Refresh();
  return true;
}

// The order matters: the transfer's end and the farewell are queued and flushed while the
// connection is open, and only then is it closed. Disconnected is called directly; when the
// socket's own signal follows, it finds session_ false and does nothing.
void NetClient::Stop() {
  if (!SocketActive()) return;
  // A transfer's own connection must not outlive the session; the peer hears of it
  // before the disconnection.
  if (transfer.TransferState != 0) fileReceiving_ ? transfer.EndFileReceive() : transfer.EndFileSend();
  SendDisconnect("leaves");
  socket_->timer.stop();
  FlushClientQueue();
  ClientConnected = false;
  conn_->Close();
  Disconnected();
}

void NetClient::Connected() {
  session_ = true;
  // Only 0 is raised to 2, and Disconnected takes back only 2, so another mode set elsewhere
  // survives the session.
  if (InstanceLinkMode == 0) InstanceLinkMode = 2;
  if (view) view->ClearChat();
  ClientConnected = true;
  EchoFree = true;
  FirstWelcome = true;
  ClientRegistered = false;
  InRead = false;
  // With this false and ClientRegistered false, the next Tick sends the registration.
  RegisterSent = false;
  // Lines left over from an earlier session must not reach the new server.
  out_.clear();
  if (view) view->Refresh();
}

void NetClient::Disconnected() {
  // Stop, SocketError and the socket's signal can each lead here for the same session; only the
  // first gets through.
  if (!session_) return;
  session_ = false;
  ClientConnected = false;
  const std::string system = LanguageSays("SYSTEM message", "СИСТЕМНО съобщение");
  std::string said = LanguageSays("DISCONNECTED FROM SERVER", "ВРЪЗКАТА СЪС СЪРВЪРА Е ПРЕКЪСНАТА");
  if (!ServerRefusal.empty()) said += ": " + ServerRefusal;
  ShowChatLine(system, said, Colour(kColourSystem));
  const std::string note = ReadMessageText(112) + " /" + system;
  // Chats are numbered from 1, as Find gives 0 for none.
  for (int i = 1; i <= chats.Count(); ++i) {
    chats.ShowText(i, note, 0);
    chats.At(i).locked = true;
  }
  LockAllAccessEntries();
  // An offer that waits for its peer's answer can get none without the server.
  const int32_t waiting = transfer.TransferState;
  // In other states the transfer is left to run, as it has a connection of its own.
  if (waiting == 1 || waiting == 3 || waiting == 4) {
    transfer.PeerLeft(true);
    if (view) view->TransferChanged();
  }
  ClientRegistered = false;
  RegisterSent = false;
  if (InstanceLinkMode == 2) InstanceLinkMode = 0;
  // Ends a program's wait for a reply with a failure and its reason. Waits for an echo end by
  // themselves, since they also look at ClientConnected.
  ReplyState = -1;
  ReplyDone = true;
  ReplyText = !ServerRefusal.empty() ? ServerRefusal : LanguageSays("disconnected", "връзката със сървъра е прекъсната");
  if (view) view->Refresh();
  DrawLamps();
}

void NetClient::SocketError(int code) {
  LastSocketError = code;
  ReportSocketError(1);
  // An attempt that fails before the connection stands brings no disconnected signal from Qt, so
  // the session is ended here. While the socket is still in use the error is only reported.
  if (conn_ == socket_.get() && socket_->sock.state() == QAbstractSocket::UnconnectedState) Disconnected();
}

// Reads LastSocketError, which the caller must have set. Kind 1 names the command connection, any
// other the file connection.
void NetClient::ReportSocketError(int kind) {
  std::string text = kind == 1 ? LanguageSays("User socket Error (code:", "Грешка на сокета на потребителя (код:")
                                : LanguageSays("File socket Error (code:", "Грешка на сокета за файлове (код:");
  text += std::to_string(LastSocketError) + ")";
  std::vector<std::string> advice;
  switch (LastSocketError) {
    case 10053: advice = {LanguageSays("connection aborted", "връзката е прекъсната")}; break;
    case 10054:
      advice = {LanguageSays("Possible reason 1: Disconnected by remote side,",
                             "Възможна причина 1: другата страна прекъсна връзката,"),
                "",
                LanguageSays("Possible reason 2: Remote program has stopped", "Възможна причина 2: отсрещната програма спря"),
                "",
                LanguageSays("Possible reason 3: Line is broken up,", "Възможна причина 3: линията е прекъсната,"),
                LanguageSays("reset the connection, then try again,", "свържете се отново и опитайте пак,")};
      break;
    case 10055: advice = {LanguageSays("buffer too big", "буферът е твърде голям")}; break;
    case 10060:
    case 10061:
    case 11001:
      advice = {"",
                LanguageSays("Possible reason 1: The server cannot be found,", "Възможна причина 1: сървърът не е намерен,"),
                LanguageSays("if you are not sure in the server name,", "ако не сте сигурни в името на сървъра,"),
                LanguageSays("try to find it by address,", "опитайте да го намерите по адрес,"),
                LanguageSays("in this case the server name must be empty", "тогава името на сървъра трябва да е празно"),
                "",
                LanguageSays("Possible reason 2: if you use a net guard, tell it that",
                             "Възможна причина 2: ако ползвате мрежова защита, разрешете в нея"),
                LanguageSays("we need to use port 8201/2/3", "портовете 8201/2/3"),
                LanguageSays("for client/server internet access", "за достъп на клиента и сървъра до интернет")};
      break;
    default: break;
  }
  // Pushed from the last line to the first and the headline after them, so that on the stack the
  // headline lies on top with the advice below it in reading order. While a program runs only the
  // headline is shown.
  if (!ProgramRunning)
    for (auto it = advice.rbegin(); it != advice.rend(); ++it) PushClientMessage(*it);
  PushClientMessage(text);
  FlushMessages(ClientMessages, [this](const std::string& t) { ShowChatLine("", t, Colour(kColourSystem)); });
  if (view) view->Refresh();
}

void NetClient::Tick() {
  if (view && view->IsActive()) {
    // Once the last ping is older than an eighth of PingInterval, the indicator goes back to its
    // resting colour, or to grey without a connection.
    if (Now() - LastPingTime > PingInterval / 8) view->Indicator(ClientConnected ? kIndicatorColour1 : kGrey);
    if (Unseen) view->SetAlertTitle("");
    Unseen = false;
  }
  if (ClientConnected) {
    if (!ClientRegistered && !RegisterSent) {
      out_.clear();  // nothing may go out before the nick is registered
      if (!SuggestedNick.empty()) CurrentNick = SuggestedNick;
      RegisterSent = true;
      if (view) view->Refresh();
      // Goes round the queue, which holds everything back until the registration has succeeded.
      // RegisterSent keeps later ticks from sending it again.
      SendRaw(WordLine(kNetRegisterAs, CurrentNick));
    }
    FlushClientQueue();
  }
  transfer.CheckListening(NetFileTimeLimit);
  if (Unseen) {
    ++TickCount;
    // The title changes at every tenth tick, about 1.33 s apart: at 10 it shows the sender, at 20
    // the normal title, at 30 the sender again.
    if (TickCount % 10 == 0 && view) view->SetAlertTitle(TickCount % 20 != 0 ? "! " + LastSender : "");
    if (BeepPending) {
      if (view) view->Beep();
      BeepPending = false;
    }
  }
}

void NetClient::SendRaw(const std::string& line) {
  if (conn_ && conn_->IsOpen()) conn_->Send(line);
}

void NetClient::QueueClientLine(const std::string& line) {
  // With 200 lines waiting a new one is dropped without a message. A registered client sends at
  // once, so the queue fills up only before registration.
  if (out_.size() >= kOutQueueSize) return;
  out_.push_back(line);
  FlushClientQueue();
}

void NetClient::FlushClientQueue() {
  if (!ClientRegistered) return;
  while (!out_.empty()) {
    SendRaw(out_.front());
    out_.pop_front();
  }
}

// The condition is tested before the clock, so one already met gives true even with a limit of 0.
// False comes from the time limit, from a stop by the user or when there is no Qt application to
// bring events. The limit is in days: 0.0005 is 43.2 s. Handlers run during the wait, so callers
// must look again at what they knew before it.
bool NetClient::WaitWhile(const std::function<bool()>& keepWaiting, double limit) {
  const double start = Now();
  QTimer wake;  // looks at the clock between events
  wake.start(20);
  while (keepWaiting()) {
    if (Now() - start >= limit) return false;
    if (WaitAbortFlag && *WaitAbortFlag != 0) {
      // Said as what it is, never as a time-out.
      if (!IsRunErrorSet()) SetStoppedRunError();
      return false;
    }
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// First step of a far command: armed here, sent in FarLineQueued, opened for the answer by
// EchoArrived. An empty peer takes the answer of anyone.
void NetClient::AwaitFarReply(const std::string& peer) {
  far_ = FarReply::kArmed;
  farPeer_ = peer;
}

void NetClient::EndFarReply() {
  far_ = FarReply::kNone;
  farPeer_.clear();
}

void NetClient::FarLineQueued() {
  // Lines sent while no command is armed leave the state alone.
  if (far_ == FarReply::kArmed) far_ = FarReply::kSent;
}

// The server sends the echo before it passes the line on, so nothing the peer sent for the
// command can come before it; what came before answers something else.
void NetClient::EchoArrived() {
  if (far_ != FarReply::kSent) return;
  far_ = FarReply::kOpen;
  // Wipes what an earlier reply left, so that only an answer arriving from now on counts.
  ReplyState = 0;
  ReplyText.clear();
}

bool NetClient::WaitForEcho(const std::string& text) {
  // The wait also ends when the connection is lost; EchoFree is then still false, and so is the
  // result.
  if (WaitWhile([this] { return !EchoFree && ClientConnected; }, kEchoTimeout)) return EchoFree;
  // A wait the person stopped ran out of no time.
  if (!IsRunErrorSet())
    ShowChatLine(LanguageSays("error", "грешка"),
                 LanguageSays("time out message \"", "изтече времето за съобщението \"") + text + "\"",
                 Colour(kColourPrivate));
  // Without this the next message would wait its full time for an echo already given up.
  EchoFree = true;
  EchoArrived();  // without its echo, any later answer is the command's
  EchoText.clear();
  if (ProgramRunning) SetRunError(LanguageSays("time out ", "изтече времето за ") + text);
  return false;
}

bool NetClient::SendToAllAndWait(const std::string& text) {
  // The expected echo is set before the line is queued, because queueing may send it at once.
  EchoText = TrimBlanksLong(text);
  EchoWord = NetWordText(kNetAMessage);
  EchoFree = false;
  QueueClientLine(WordLine(kNetAMessage, CurrentNick + ":" + text));
  // Has to come before the wait: EchoArrived opens the answer only for a command marked as sent.
  FarLineQueued();
  return WaitForEcho(text);
}

void NetClient::SendInput(const std::string& text) {
  if (!ClientConnected) return;
  // One message to all at a time: the echo tells which one the server took.
  WaitWhile([this] { return !EchoFree && ClientConnected; }, kEchoTimeout);
  SendToAllAndWait(text);
}

void NetClient::SendDisconnect(const std::string& text) {
  if (SocketActive()) QueueClientLine(WordLine(kNetDisconnect, CurrentNick + ":" + text));
}

void NetClient::SendUserReply(const std::string& target, const std::string& text) {
  QueueClientLine(RelayLine(kNetUserToUser, CurrentNick, target, text));
  ShowChatLine("", RelayLine(kNetUserToUser, CurrentNick, target, text), Colour(kColourPrivate));
}

void NetClient::SendToUserLine(int word, const std::string& target, const std::string& text) {
  QueueClientLine(RelayLine(word, CurrentNick, target, text));
  int i = chats.Find(target);
  // A newly opened chat is the last in the list, so the count is its number.
  if (i == 0 && chats.Open(target, 0)) i = chats.Count();
  if (i != 0 && word == kNetLock) chats.At(i).locked = true;
}

// The chat is used again after two waits, so it must stay alive while events are handled. The text
// is added to it even when no echo came; only the result tells the difference.
bool NetClient::SendPrivateText(PrivateChat& chat, const std::string& typed) {
  std::string shown;
  const std::string line = PrivateLineFor(CurrentNick, chat.nick, typed, shown);
  if (!ClientConnected) return false;
  WaitWhile([this] { return !EchoFree && ClientConnected; }, kEchoTimeout);
  EchoWord = NetWordText(kNetPrivate);
  EchoText.clear();
  EchoFree = false;
  QueueClientLine(line);
  FarLineQueued();
  const bool echoed = WaitForEcho(typed);
  chat.AddLine(CurrentNick, shown, Rgb(255, 255, 0));
  return echoed;
}

bool NetClient::SendPrivateFromProgram(const std::string& nick, const std::string& text, int32_t number, int code) {
  int i = chats.Find(nick);
  if (i == 0) {
    if (!chats.Open(nick, 0)) return false;
    i = chats.Count();
  }
  PrivateChat& c = chats.At(i);
  // Any other code leaves the window's wish as it was.
  if (code == 1) c.wantedVisible = true;
  if (code == 2) c.wantedVisible = false;
  std::string suffix = "#" + std::to_string(number);
  // Twelve characters hold any number: the longest, -2147483648, has 11 and the "#" makes 12.
  suffix = suffix.substr(0, 12);
  const bool sent = SendPrivateText(c, text + suffix);
  // Applied after sending, so a window that appears already holds the new line.
  c.ApplyVisibility();
  return sent;
}

void NetClient::ShowChatLine(const std::string& from, const std::string& text, uint32_t colour) {
  if (view) view->ShowLine(from, text, colour);
}

NetClient* Client() { return TheClient().get(); }

bool IsClientCreated() { return TheClient() != nullptr; }

ClientWindowHooks& ClientWindow() {
  static ClientWindowHooks hooks;
  return hooks;
}

void CreateNetClient() {
  if (TheClient()) return;
  if (!ClientMessages) ClientMessages = NewHardStack(kMessageListSize, 256);
  // Must exist before LoadClientState: the state file's server list is read only into an existing
  // stack, and without it the fields after the list would be read from the wrong place.
  if (!LightServerList) LightServerList = NewHardStack(20, 31);
  if (!SearchResults) SearchResults = NewHardStack(100, 151);
  TheClient() = std::make_unique<NetClient>();
  // Table notices go to the network peers from now on.
  InstanceLinkMode = 2;
  // Defaults come before loading, so that the file's values replace them and not the other way
  // round.
  SetAccessDefaults();
  LoadClientState();
  // The window is made last and so finds the loaded settings.
  if (ClientWindow().create) TheClient()->view = ClientWindow().create(*TheClient());
  if (TheClient()->view) TheClient()->view->Refresh();
  DrawLamps();
  // The client and its chats go before the globals they use, however the program ends
  // (see CreateServer).
  static const bool atExit = std::atexit(LeaveNetClientAtExit) == 0;
  (void)atExit;
}

void LeaveNetClientAtExit() {
  if (!TheClient()) return;
  // The windows are left to the system: Qt's own globals made after this handler may be
  // gone already, and a window freed now would reach them.
  TheClient()->view = nullptr;
  // Together with the emptied hooks below, this keeps DestroyNetClient from touching a window.
  TheClient()->chats.LeaveWindows();
  ClientWindow() = {};
  DestroyNetClient();
}

void DestroyNetClient() {
  InstanceLinkMode = 0;
  if (!TheClient()) return;
  // Saved before the access list is cleared, since the list is part of the file.
  if (ClientAutoSave) SaveClientState();
  ClearAccessList();
  TheClient()->chats.CloseAll();
  // Stopped while the window is still there, so the view can show the end of the session.
  TheClient()->Stop();
  if (ClientWindow().destroy) ClientWindow().destroy();
  TheClient()->view = nullptr;
  TheClient().reset();
  // The stacks go after the client, which still writes its messages through them.
  FreeHardStack(ClientMessages);
  FreeHardStack(LightServerList);
  FreeHardStack(SearchResults);
}

void ShowNetClient() {
  if (ClientWindow().show) ClientWindow().show();
}

void BringChatWindowsToFront() {
  if (NetClient* c = Client(); c && c->ClientConnected) c->chats.KeepVisibleInFront();
}

void HideNetClient() {
  if (ClientWindow().hide) ClientWindow().hide();
}

}  // namespace qdw
