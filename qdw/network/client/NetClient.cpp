#include "qdw/network/client/NetClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "platform/Clock.h"
#include "qdw/commands/DdeCommands.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/language/WordTables.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/ClientState.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/network/protocol/NetProtocol.h"
#include "platform/Paths.h"

namespace qdw {

std::string ServerAddress = "127.0.0.1", ServerHostName, ConfiguredNick = "Guest";
int32_t ClientPort = kDefaultServerPort, FilePort = kDefaultFilePort, ClientFontSize = 10, MaxChatLines = 1000,
        PortionSize = 16392;
bool ShowPings = false, ShowUserAddresses = false, ClientAutoSave = false, ShowClientWindow = true;
NetColourSet ClientColours;
std::string BrowserPath = "C:\\Program files\\Internet Explorer\\IExplore.exe", SearchName;
std::string ReceiveFolder, ShareFolder;
HardStack* LightServerList = nullptr;
HardStack* SearchResults = nullptr;
void (*LeaveNetInstanceText)(const std::string& text) = nullptr;

namespace {

constexpr uint32_t kGrey = Rgb(128, 128, 128);

double Now() { return platform::DateTimeNow(); }

std::unique_ptr<NetClient>& TheClient() {
  static std::unique_ptr<NetClient> c;
  return c;
}

void DrawLamps() {
  if (Hooks().DrawStatusLampsHook) Hooks().DrawStatusLampsHook();
}

bool SameNickIgnoringCase(std::string_view a, std::string_view b) { return UpcaseCyrText(a) == UpcaseCyrText(b); }

bool InEventSet(int w) {
  return w == kNetUserList || w == kNetAMessage || w == kNetNewUser || w == kNetUserExits || w == kNetWelcome ||
         w == kNetPrivate || (w >= kNetFarCommand && w <= kNetAdmin) || w == kNetSendFast;
}

// Answers of the access list that refuse a far command.
bool IsRefusal(std::string_view body) {
  return body == "you need to unlock your access" || body == "nobody can send commands/files here" ||
         body == "not in list" || body == "only second level are allowed";
}

}  // namespace

void ClientSettingsReset(int32_t programFontSize) {
  ClientDefaultsReset(programFontSize);
  ServerAddress = ClientDefaults.serverAddress;
  ServerHostName = ClientDefaults.serverHost;
  ClientPort = ClientDefaults.serverPort;
  FilePort = ClientDefaults.filePort;
  ConfiguredNick = ClientDefaults.nick;
  ClientFontSize = ClientDefaults.fontSize;
  ClientColours = ClientDefaults.colours;
  ShowPings = ShowUserAddresses = ClientAutoSave = false;
  ShowClientWindow = true;
  MaxChatLines = 1000;
  PortionSize = 16392;
  BrowserPath = "C:\\Program files\\Internet Explorer\\IExplore.exe";
  SearchName.clear();
  ReceiveFolder.clear();
  ShareFolder.clear();
  NetFileTimeLimit = NetCommandTimeLimit = kDefaultNetTimeLimit;
  DisplayFarCommands = true;
  AllowUpdateMessages = false;
  AcceptBlockControl = false;
  DisplayUpdateMessages = true;
}

// The command connection on a Qt socket.
struct NetClient::Socket final : NetConnection {
  QTcpSocket sock;
  QTimer timer;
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

NetClient::NetClient() : socket_(std::make_unique<Socket>()) {
  EnsureNetWords();
  conn_ = socket_.get();
  transfer.queueLine = [this](const std::string& line) { QueueClientLine(line); };
  transfer.ownNick = [this] { return CurrentNick; };
  transfer.ownAddress = [this] {
    if (conn_ == socket_.get()) return socket_->sock.localAddress().toString().toStdString();
    std::string address;
    FindUser(CurrentNick, address);
    return address;
  };
  transfer.admitAuto = [](const std::string& sender, std::string& refusal) {
    const AccessAnswer a = CheckCommandAccess(sender);
    refusal = a.ok ? "disabled auto receive" : a.text;
    return a.ok && AccessList.autoFileReceiving;
  };
  transfer.showLine = [this](const std::string& sender, const std::string& text) {
    ShowChatLine(sender, text, Colour(kColourSystem));
  };
  transfer.offerArrived = [this] {
    if (!view || !view->FileOffered()) transfer.Refuse();
  };
  transfer.progress = [this] {
    if (view) view->TransferProgress();
  };
  transfer.finished = [this](const TransferResult& r) {
    if (fileReceiving_) {
      if (r.ok) ++FilesReceived;
    } else {
      // The sending program's wait ends with the result; a refusal already told is kept.
      if (r.ok) {
        ReplyText = "s#";
      } else if (ReplyState != -1) {
        ReplyState = -1;
        ReplyText = r.error.rfind("s#", 0) == 0 ? r.error : "s#" + r.error;
      }
      ReplyDone = true;
    }
    if (r.socketError != 0) {
      LastSocketError = r.socketError;
      ReportSocketError(2);
    } else if (!r.ok) {
      ShowChatLine("", "file transfer: " + r.error, Colour(kColourSystem));
    }
    if (view) view->TransferChanged();
  };
  QTcpSocket* s = &socket_->sock;
  QObject::connect(s, &QTcpSocket::stateChanged, s, [this](QAbstractSocket::SocketState st) {
    if (st == QAbstractSocket::HostLookupState) ShowChatLine("", "Look up server..", Colour(kColourSystem));
    if (st == QAbstractSocket::ConnectingState) ShowChatLine("", "trying to connect..", Colour(kColourSystem));
  });
  QObject::connect(s, &QTcpSocket::connected, s, [this] {
    const std::string peer = socket_->sock.peerName().toStdString();
    const std::string address = socket_->sock.peerAddress().toString().toStdString();
    if (ServerAddress.empty()) ServerAddress = address;
    if (ServerHostName.empty() && !peer.empty() && peer != address) ServerHostName = peer;
    Connected();
  });
  QObject::connect(s, &QTcpSocket::readyRead, s, [this] {
    const QByteArray b = socket_->sock.readAll();
    Received(std::string_view(b.constData(), static_cast<size_t>(b.size())));
  });
  QObject::connect(s, &QTcpSocket::disconnected, s, [this] { Disconnected(); });
  QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
    // A server that closes the line is a disconnection, not a failure.
    if (e == QAbstractSocket::RemoteHostClosedError) return;
    SocketError(SocketErrorCode(e));
  });
  socket_->timer.setInterval(133);
  QObject::connect(&socket_->timer, &QTimer::timeout, &socket_->timer, [this] { Tick(); });
}

NetClient::~NetClient() {
  view = nullptr;
  socket_->timer.stop();
  QObject::disconnect(&socket_->sock, nullptr, nullptr, nullptr);
  socket_->sock.abort();
}

uint32_t NetClient::Colour(int role) const { return ClientColours[static_cast<size_t>(role)].colour; }

bool NetClient::SocketActive() const {
  return conn_ != socket_.get() ? conn_ && conn_->IsOpen() : socket_->sock.state() != QAbstractSocket::UnconnectedState;
}

std::string NetClient::PeerAddress() const { return conn_ ? conn_->PeerAddress() : std::string(); }

void NetClient::AttachConnection(NetConnection* c) { conn_ = c ? c : socket_.get(); }

bool NetClient::Start() {
  users_.clear();
  in_.clear();
  framer_.Reset();
  if (view) view->UsersChanged();
  ConfiguredNick = ConfiguredNick.substr(0, std::min<size_t>(ConfiguredNick.size(), kNickLength));
  CurrentNick = ConfiguredNick;
  QTcpSocket& s = socket_->sock;
  if (s.state() != QAbstractSocket::UnconnectedState) s.abort();
  LastSocketError = 0;
  const bool byAddress = !ServerAddress.empty();
  const std::string host = byAddress ? ServerAddress : ServerHostName;
  if (host.empty() || ClientPort < 1 || ClientPort > 65535) {
    if (ProgramRunning) SetRunError("cannot connect");
    ShowChatLine("", "cannot connect", Colour(kColourSystem));
    return false;
  }
  conn_ = socket_.get();
  session_ = true;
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
  if (InstanceLinkMode == 0) InstanceLinkMode = 2;
  if (view) view->ClearChat();
  ClientConnected = true;
  EchoFree = true;
  FirstWelcome = true;
  ClientRegistered = false;
  InRead = false;
  RegisterSent = false;
  out_.clear();
  if (view) view->Refresh();
}

void NetClient::Disconnected() {
  if (!session_) return;
  session_ = false;
  ClientConnected = false;
  ShowChatLine("SYSTEM message", "DISCONNECTED FROM SERVER", Colour(kColourSystem));
  const std::string note = ReadMessageText(112) + " /SYSTEM message";
  for (int i = 1; i <= chats.Count(); ++i) {
    chats.ShowText(i, note, 0);
    chats.At(i).locked = true;
  }
  LockAllAccessEntries();
  ClientRegistered = false;
  RegisterSent = false;
  if (InstanceLinkMode == 2) InstanceLinkMode = 0;
  ReplyState = -1;
  ReplyDone = true;
  ReplyText = "disconnected";
  if (view) view->Refresh();
  DrawLamps();
}

void NetClient::SocketError(int code) {
  LastSocketError = code;
  ReportSocketError(1);
  if (conn_ == socket_.get() && socket_->sock.state() == QAbstractSocket::UnconnectedState) Disconnected();
}

void NetClient::ReportSocketError(int kind) {
  const std::string text =
      std::string(kind == 1 ? "User" : "File") + " socket Error (code:" + std::to_string(LastSocketError) + ")";
  std::vector<std::string> advice;
  switch (LastSocketError) {
    case 10053: advice = {"connection aborted"}; break;
    case 10054:
      advice = {"Possible reason 1: Disconnected by remote side,", "", "Possible reason 2: Remote program has stopped",
                "", "Possible reason 3: Line is broken up,", "reset the connection, then try again,"};
      break;
    case 10055: advice = {"buffer too big"}; break;
    case 10060:
    case 10061:
    case 11001:
      advice = {"",
                "Possible reason 1: The server cannot be found,",
                "if you are not sure in the server name,",
                "try to find it by address,",
                "in this case the server name must be empty",
                "",
                "Possible reason 2: if you use a net guard, tell it that",
                "we need to use port 8201/2/3",
                "for client/server internet access"};
      break;
    default: break;
  }
  if (!ProgramRunning)
    for (auto it = advice.rbegin(); it != advice.rend(); ++it) PushClientMessage(*it);
  PushClientMessage(text);
  FlushMessages(ClientMessages, [this](const std::string& t) { ShowChatLine("", t, Colour(kColourSystem)); });
  if (view) view->Refresh();
}

void NetClient::Tick() {
  if (view && view->IsActive()) {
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
      SendRaw(WordLine(kNetRegisterAs, CurrentNick));
    }
    FlushClientQueue();
  }
  if (Unseen) {
    ++TickCount;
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

bool NetClient::WaitWhile(const std::function<bool()>& keepWaiting, double limit) {
  const double start = Now();
  QTimer wake;  // looks at the clock between events
  wake.start(20);
  while (keepWaiting()) {
    if (Now() - start >= limit) return false;
    if (WaitAbortFlag && *WaitAbortFlag != 0) return false;
    if (!QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool NetClient::WaitForEcho(const std::string& text) {
  if (WaitWhile([this] { return !EchoFree && ClientConnected; }, kEchoTimeout)) return EchoFree;
  ShowChatLine("error", "time out message \"" + text + "\"", Colour(kColourPrivate));
  EchoFree = true;
  EchoText.clear();
  if (ProgramRunning) SetRunError("time out " + text);
  return false;
}

bool NetClient::SendToAllAndWait(const std::string& text) {
  EchoText = TrimBlanksLong(text);
  EchoWord = NetWordText(kNetAMessage);
  EchoFree = false;
  QueueClientLine(WordLine(kNetAMessage, CurrentNick + ":" + text));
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
  if (i == 0 && chats.Open(target, 0)) i = chats.Count();
  if (i != 0 && word == kNetLock) chats.At(i).locked = true;
}

bool NetClient::SendPrivateText(PrivateChat& chat, const std::string& typed) {
  std::string shown;
  const std::string line = PrivateLineFor(CurrentNick, chat.nick, typed, shown);
  if (!ClientConnected) return false;
  WaitWhile([this] { return !EchoFree && ClientConnected; }, kEchoTimeout);
  EchoWord = NetWordText(kNetPrivate);
  EchoText.clear();
  EchoFree = false;
  QueueClientLine(line);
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
  if (code == 1) c.wantedVisible = true;
  if (code == 2) c.wantedVisible = false;
  std::string suffix = "#" + std::to_string(number);
  suffix = suffix.substr(0, 12);
  const bool sent = SendPrivateText(c, text + suffix);
  c.ApplyVisibility();
  return sent;
}

void NetClient::ShowChatLine(const std::string& from, const std::string& text, uint32_t colour) {
  if (view) view->ShowLine(from, text, colour);
}

void NetClient::AddUser(const std::string& nick, const std::string& address) {
  const std::string entry = PadWithBlanks(nick, kUserNickWidth) + address;
  if (std::find(users_.begin(), users_.end(), entry) != users_.end()) return;
  users_.insert(std::upper_bound(users_.begin(), users_.end(), entry), entry);
  if (view) view->UsersChanged();
}

int NetClient::FindUser(const std::string& nick, std::string& address) const {
  for (int i = static_cast<int>(users_.size()) - 1; i >= 0; --i) {
    std::string n, a;
    SplitLongAtChar(users_[static_cast<size_t>(i)], ' ', n, a);
    if (n == nick) {
      address = a;
      return i;
    }
  }
  address.clear();
  return -1;
}

void NetClient::RemoveUser(const std::string& nick) {
  if (const int a = FindAccessEntry(nick)) AccessList.entries[static_cast<size_t>(a - 1)].unlocked = false;
  std::string address;
  const int i = FindUser(nick, address);
  if (i >= 0) users_.erase(users_.begin() + i);
  if (const int c = chats.Find(nick)) {
    chats.ShowText(c, "LEAVES (system message)", 0);
    chats.At(c).locked = true;
  }
  if (view) view->UsersChanged();
}

void NetClient::RenameUser(const std::string& oldNick, const std::string& newNick) {
  if (const int a = FindAccessEntry(oldNick)) AccessList.entries[static_cast<size_t>(a - 1)].unlocked = false;
  std::string address;
  const int i = FindUser(oldNick, address);
  if (i >= 0) {
    users_.erase(users_.begin() + i);
    const std::string entry = PadWithBlanks(newNick, kUserNickWidth) + address;
    users_.insert(std::upper_bound(users_.begin(), users_.end(), entry), entry);
  }
  if (const int c = chats.Find(oldNick)) {
    chats.ShowText(c, "RENAMES to \"" + newNick + "\"", 0);
    PrivateChat& chat = chats.At(c);
    chat.nick = TrimBlanks(newNick);
    chat.locked = true;
    if (chat.view) chat.view->SetTitle(chat.nick);
  }
  if (view) view->UsersChanged();
}

void NetClient::Received(std::string_view bytes) {
  InRead = true;
  LastReceiveTime = Now();
  std::vector<std::string> lines;
  framer_.Feed(bytes, lines);
  for (std::string& l : lines) in_.push_back(std::move(l));
  // A nested wait inside a dispatched line may read again; both take from the same queue.
  while (!in_.empty() && ClientConnected) {
    const std::string line = std::move(in_.front());
    in_.pop_front();
    Dispatch(line);
  }
  InRead = false;
}

void NetClient::FlushClientErrors() {
  FlushMessages(ClientMessages, [this](const std::string& t) { ShowChatLine("client error", t, Colour(kColourPrivate)); });
}

void NetClient::Dispatch(const std::string& line) {
  const NetLine l = ParseNetLine(line);
  const uint32_t system = Colour(kColourSystem);
  std::string sender;
  std::string eventText = l.rest;
  switch (l.word) {
    case kNetUserList:
    case kNetNewUser: {
      ShowChatLine("", line, system);
      std::string nick, address;
      SplitLongAtChar(l.rest, ' ', nick, address);
      AddUser(nick, address);
      break;
    }
    case kNetAMessage: Message(l.rest, sender, eventText); break;
    case kNetDisconnect:
      ShowChatLine("", "DISCONNECTED FROM SERVER/" + l.rest, system);
      if (view) view->Refresh();
      break;
    case kNetUserExits: {
      ShowChatLine("", line, system);
      std::string nick, reason;
      SplitFirstWord(l.rest, nick, reason);
      RemoveUser(nick);
      break;
    }
    case kNetErrorCon:
      ShowChatLine("", line, system);
      if (conn_) conn_->Close();
      break;
    case kNetWelcome: Welcome(line, l.rest, sender); break;
    case kNetPing:
      if (ShowPings) ShowChatLine("", line, Colour(kColourPing));
      if (view) view->Indicator(kIndicatorColour2);
      LastPingTime = Now();
      QueueClientLine(WordLine(kNetPong, CurrentNick + ": pong"));
      break;
    case kNetTryNick:
      ShowChatLine("", line, system);
      SuggestedNick = l.rest.substr(0, std::min<size_t>(l.rest.size(), kNickLength));
      break;
    case kNetSetNick: {
      std::string oldNick, newNick;
      SplitLongAtChar(l.rest, ' ', oldNick, newNick);
      LockAccess(oldNick, "");
      ShowChatLine(oldNick, "changes nick to \"" + newNick + "\"", system);
      RenameUser(oldNick, newNick);
      break;
    }
    case kNetPrivate: Private(l.rest, sender, eventText); break;
    case kNetFile:
    case kNetFileAuto:
    case kNetSendFast:
      if (DisplayFarCommands || l.word == kNetFile) ShowChatLine("", MaskedLine(line), system);
      FileLine(l.word, l.rest, sender);
      break;
    case kNetAcceptFBusy:
    case kNetAcceptReady:
    case kNetCancelFileS:
    case kNetCancelFileR:
      ShowChatLine("", line, system);
      FileLine(l.word, l.rest, sender);
      break;
    case kNetUpdateTable:
    case kNetReopenTable:
    case kNetBlockFace:
    case kNetUnblockFace: {
      ShowChatLine("", line, system);
      std::string text;
      if (l.word <= kNetReopenTable) {
        GetTableWord(1, 1, text);
        text += " .";
      } else {
        text = NetWordText(l.word);
      }
      if (LeaveNetInstanceText) LeaveNetInstanceText(text);
      break;
    }
    case kNetSrvEcho:
      if (!EchoFree && l.rest == EchoWord) {
        EchoFree = true;
        EchoWord.clear();
        EchoText.clear();
      }
      break;
    case kNetUnlock:
    case kNetUserToUser:
    case kNetLock:
    case kNetAdmin: Addressed(l.word, l.rest, sender, eventText); break;
    default: PushClientMessage("Unknown net command \"" + line); break;
  }
  if (ClientMessages && ClientMessages->count == 0 && !IsRunErrorSet() && InEventSet(l.word) &&
      Hooks().NetReactionHook)
    Hooks().NetReactionHook(sender, l.word, eventText);
  FlushClientErrors();
}

void NetClient::Welcome(const std::string& line, const std::string& rest, std::string& sender) {
  std::string shown = rest;
  if (FirstWelcome) {
    std::string head, tail;
    SplitLongAtChar(line, '-', head, tail);
    if (!tail.empty()) {
      ServerHostName = tail.substr(0, std::min(tail.size(), kMaxText));
      shown = head;
      sender = ServerHostName;
    } else {
      shown = line;
    }
    ShowChatLine("", shown, Colour(kColourSystem));
  } else {
    ShowChatLine("", rest, Colour(kColourInput));
  }
  // The registration answer itself registers: a server with an empty welcome text sends
  // nothing after it.
  ClientRegistered = true;
  FirstWelcome = false;
  SuggestedNick.clear();
  if (view) view->Refresh();
  DrawLamps();
  FlushClientQueue();
}

void NetClient::Message(const std::string& rest, std::string& sender, std::string& eventText) {
  const SenderText st = SplitSenderText(rest);
  sender = st.sender;
  eventText = st.text;
  bool display = true;
  uint32_t colour = Colour(kColourInput);
  if (st.sender != CurrentNick) {
    if (!DispatchRequestText(st.sender, st.text, display)) {
      display = true;
      if (view && !view->IsActive()) {
        if (!Unseen) BeepPending = true;
        Unseen = true;
        LastSender = st.sender;
      }
    }
  } else {
    colour = Colour(kColourOwn);
    if (!EchoFree && st.text == EchoText) {
      EchoText.clear();
      EchoWord.clear();
      EchoFree = true;
    }
  }
  if (display) ShowChatLine(st.sender, st.text, colour);
}

void NetClient::Private(const std::string& rest, std::string& sender, std::string& eventText) {
  const SenderText st = SplitSenderText(rest);
  const TargetBody tb = SplitTargetBody(st.text);
  sender = st.sender;
  eventText = tb.body;
  if (!SameNickIgnoringCase(tb.target, CurrentNick)) return;
  int code = 0;
  const std::string text = ParseModeSuffix(tb.body, code);
  bool display = false;
  if (!DispatchRequestText(st.sender, text, display))
    chats.Receive(st.sender, text, code);
  else if (display)
    ShowChatLine(st.sender, tb.body, Colour(kColourPrivate));
}

bool NetClient::DispatchRequestText(const std::string& sender, const std::string& text, bool& display) {
  std::string word, rest;
  SplitFirstWord(text, word, rest);
  const int w = LookupNetWord(word);
  display = false;
  auto request = [&](int kind) {
    if (Hooks().NetRequestHook) Hooks().NetRequestHook(kind, WordLine(w, rest), sender);
  };
  switch (w) {
    case kNetUpdateTable:
    case kNetReopenTable:
    case kNetBlockFace:
    case kNetUnblockFace: {
      const bool on = w <= kNetReopenTable ? AllowUpdateMessages : AcceptBlockControl;
      if (!on) return true;
      if (sender != CurrentNick) {
        request(1);
        display = DisplayUpdateMessages;
      }
      return true;
    }
    case kNetFarCommand:
    case kNetFarRequest:
      if (sender != CurrentNick) {
        // The access list decides; the text itself only ever travels to the table window's
        // request queue, which runs it as one command line.
        const AccessAnswer a = CheckCommandAccess(sender);
        if (a.ok)
          request(w == kNetFarCommand ? 1 : 2);
        else
          SendUserReply(sender, a.text);
      }
      display = DisplayFarCommands;
      return true;
    case kNetGetFile: {
      if (sender == CurrentNick) return false;
      display = DisplayFarCommands;
      const AccessAnswer a = CheckCommandAccess(sender);
      if (!a.ok) {
        SendUserReply(sender, a.text);
        return true;
      }
      std::string path, more;
      SplitFirstWord(rest, path, more);
      ServeFileRequest(sender, path);
      return false;
    }
    default: return false;
  }
}

void NetClient::FileLine(int word, const std::string& rest, std::string& sender) {
  const SenderText st = SplitSenderText(rest);
  const TargetBody tb = SplitTargetBody(st.text);
  sender = st.sender;
  if (!SameNickIgnoringCase(tb.target, CurrentNick)) return;
  std::string body = tb.body;
  std::string address;
  const bool listed = FindUser(sender, address) >= 0;
  if (word == kNetFile || word == kNetFileAuto || word == kNetSendFast) {
    // Only the sender the server introduced may connect: its address comes from the user
    // list, never from the offer's own text.
    FileOffer o;
    const std::string offer = body.substr(0, body.find(':'));
    if (transfer.TransferState == 0 && !listed) {
      QueueClientLine(RelayLine(kNetCancelFileR, CurrentNick, sender, " " + NetWordText(kNetCancelFileR) + " refused"));
      return;
    }
    if (transfer.TransferState == 0 && ParseFileOffer(offer, o))
      body = o.name + "*" + o.sizeText + " " + address + " " + std::to_string(o.portion);
    transfer.receiveFolder = ReceiveFolder.empty() ? WorkingFolder() : ReceiveFolder;
    transfer.filePort = FilePort;
    if (transfer.TransferState == 0) fileReceiving_ = true;
  } else {
    // Answers and cancellations act only when they come from this transfer's peer.
    const std::string& peer = word == kNetCancelFileS ? transfer.ReceiveSender : transfer.SendTarget;
    if (!SameNickIgnoringCase(sender, peer)) return;
  }
  transfer.Received(word, sender, body);
  if (view) view->TransferChanged();
}

void NetClient::ServeFileRequest(const std::string& sender, const std::string& name) {
  // Only a plain name of a file inside the share folder is served: no path, no "..".
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string share = TrimBlanks(ShareFolder);
  if (share.empty()) return SendUserReply(sender, "farerror no shared files");
  if (name.empty() || SafeReceivedName(name) != name || name.find_first_of("/\\:") != std::string::npos)
    return SendUserReply(sender, "farerror invalid file name " + name);
  const fs::path root = fs::canonical(share, ec);
  const fs::path file = ec ? fs::path() : fs::weakly_canonical(root / name, ec);
  if (ec || root.empty() || file.parent_path() != root || !platform::FileExists(file.string()))
    return SendUserReply(sender, "farerror " + ReadMessageText(1) + " " + name);
  if (transfer.TransferState != 0) return SendUserReply(sender, "farerror File chanel busy " + name);
  std::string address;
  if (FindUser(sender, address) < 0) return;
  OfferFile(sender, address, file.string(), kAutoSend);
}

bool NetClient::OfferFile(const std::string& target, const std::string& address, const std::string& path,
                          int32_t mode) {
  if (transfer.TransferState != 0) return false;
  fileReceiving_ = false;
  const bool ok = transfer.OfferFile(target, address, path, mode);
  if (view) view->TransferChanged();
  return ok;
}

void NetClient::Addressed(int word, const std::string& rest, std::string& sender, std::string& eventText) {
  const SenderText st = SplitSenderText(rest);
  const TargetBody tb = SplitTargetBody(st.text);
  sender = st.sender;
  // Keys and access-list commands never reach the reaction program.
  eventText = word == kNetUserToUser ? tb.body : std::string();
  if (!SameNickIgnoringCase(tb.target, CurrentNick)) return;
  const uint32_t system = Colour(kColourSystem);
  switch (word) {
    case kNetUserToUser: {
      ShowChatLine(sender, tb.body, Colour(kColourPrivate));
      std::string first, r;
      SplitFirstWord(tb.body, first, r);
      if (first == "farok") {
        if (!WaitFileReply) ReplyState = 1;
      } else if (first == "farerror") {
        ReplyState = -1;
        r = sender + " -> \"" + r + "\"";
        ReplyDone = true;
      } else if (IsRefusal(tb.body) || tb.body == ":P") {
        // A refusal is the whole answer: the waiting program must not wait it out.
        ReplyState = -1;
        r = sender + " -> \"" + tb.body + "\"";
        ReplyDone = true;
      } else if (first == "ok" && (r == "1" || r == "2")) {
        int c = chats.Find(sender);
        if (c == 0 && chats.Open(sender, 0)) c = chats.Count();
        if (c != 0) chats.At(c).locked = false;
        ReplyState = 1;
        if (view) view->UsersChanged();
      }
      ReplyText = r;
      if (first == "FILE_REPORT") ReplyDone = true;
      break;
    }
    case kNetUnlock: {
      ShowChatLine("", sender + " tries to unlock", system);
      const AccessAnswer a = UnlockAccess(sender, tb.body);
      SendUserReply(sender, a.text);
      if (CheckCommandAccess(sender).ok) {
        ShowChatLine("", sender + " unlocked " + a.text, system);
        if (view) view->UsersChanged();
      }
      break;
    }
    case kNetLock: {
      const AccessAnswer a = LockAccess(sender, tb.body);
      SendUserReply(sender, a.text);
      ShowChatLine("", sender + " " + a.text, system);
      if (view) view->UsersChanged();
      break;
    }
    case kNetAdmin:
      if (sender != CurrentNick) {
        const AccessAnswer a = CheckAdminAccess(sender);
        if (a.ok) ApplyAdminCommand(tb.body);
        SendUserReply(sender, a.text);
      }
      break;
    default: break;
  }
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
  if (!LightServerList) LightServerList = NewHardStack(20, 31);
  if (!SearchResults) SearchResults = NewHardStack(100, 151);
  TheClient() = std::make_unique<NetClient>();
  // Table notices go to the network peers from now on.
  InstanceLinkMode = 2;
  SetAccessDefaults();
  LoadClientState();
  if (ClientWindow().create) TheClient()->view = ClientWindow().create(*TheClient());
  if (TheClient()->view) TheClient()->view->Refresh();
  DrawLamps();
}

void DestroyNetClient() {
  InstanceLinkMode = 0;
  if (!TheClient()) return;
  if (ClientAutoSave) SaveClientState();
  ClearAccessList();
  TheClient()->chats.CloseAll();
  TheClient()->Stop();
  if (ClientWindow().destroy) ClientWindow().destroy();
  TheClient()->view = nullptr;
  TheClient().reset();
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
