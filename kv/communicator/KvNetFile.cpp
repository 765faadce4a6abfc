/*
 * Carries out one file transfer at a time between this chat client and a peer. Chat messages reach
 * Handle and lead to StartServer or Connect; both end in OnConnected, which hands the socket to
 * the FileChannel that moves the bytes. The steps are steered by role_ (0 free, 1 sending, 2
 * receiving) and state_: SetState comes first, then Event acts on the new state by telling the
 * peer, writing a chat line or calling the view. Finished, failed and cancelled transfers pass
 * through End, which drops the connection and sets role_ back to 0.
 */
#include "kv/communicator/KvNetFile.h"

#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>

#include <cstdio>

#include "kv/communicator/AccessList.h"
#include "kv/communicator/ChatClient.h"
#include "kv/communicator/PeerNotices.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Paths.h"

namespace kv::communicator {
namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
// Whom a transfer's line in the chat box is about.
std::string FromNick(const std::string& nick) { return ConfigurationSays("from ", "от ") + nick; }
std::string ToNick(const std::string& nick) { return ConfigurationSays("to ", "към ") + nick; }

// Upper bound for the packet size a peer may name: 1 << 20 is 1048576 bytes. HandleOffer refuses a
// larger one before the value gets to the channel.
constexpr int32_t kMaxPacket = 1 << 20;

int Percent(int64_t done, int64_t total) {
  // Adding half the total rounds to the nearest percent: 2 of 3 gives (200 + 1) / 3 = 67, where
  // plain division gives 66. A total of zero gives 0 without dividing.
  return total > 0 ? static_cast<int>((done * 100 + total / 2) / total) : 0;
}

}  // namespace

// Refuses an unusable name whole and does not shorten it: "dir/a.txt" gives an empty string, not
// "a.txt". Two dots in a row are refused anywhere, so "a..b" is lost as well. HandleOffer takes
// the empty result as a rejection.
std::string OfferedFileName(std::string_view name) {
  const std::string n = TrimText(name);
  if (n.empty() || n == "." || n.find("..") != std::string::npos) return {};
  // Where char is signed, the bytes of a Cyrillic name in UTF-8 would be negative, count as below
  // 32 and make the name unusable; unsigned char prevents that.
  for (unsigned char c : n)
    if (c < 32 || c == '/' || c == '\\' || c == ':') return {};
  return n;
}

namespace {

// A name is taken by anything at it: a file, a folder, a link, a link to nothing.
bool ReceiveNameTaken(const std::string& path) {
  struct stat st;
  // lstat looks at a link itself and does not follow it. With stat, a link whose target is missing
  // would pass as a free name.
  return ::lstat(platform::ResolvePath(path).c_str(), &st) == 0;
}

}  // namespace

// Finds a free name but does not reserve it. Something may take it before the bytes are saved,
// which Event handles through the channel's SavedNumber.
std::string UniqueReceivePath(const std::string& folder, const std::string& name) {
  const std::string base = folder.empty() ? name : folder + "/" + name;
  if (!ReceiveNameTaken(base)) return base;
  for (int i = 1;; ++i) {
    const std::string path = NumberedPath(base, i);
    if (!ReceiveNameTaken(path)) return path;
  }
}

std::string TransferProgressText(int64_t startMs, int64_t nowMs, int64_t done, int64_t total) {
  char rate[32] = "";
  // When no time has passed, or the clock went back, the rate stays empty and nothing is divided
  // by zero.
  if (startMs < nowMs) {
    const int64_t span = nowMs - startMs;
    // The division is on whole numbers, so the three decimals are zeros: 5000000 bytes in 2000 ms
    // give 5001000 / 2000 = 2500, shown as 2500.000.
    std::snprintf(rate, sizeof rate, "%.3f", static_cast<double>((done + span / 2) / span));
  }
  char text[96];
  // Totals under 50000 are shown in plain bytes; from there on in thousands with a percent, so
  // 30000 of 60000 reads "30.000 kb  (50%)".
  if (total < 50000)
    std::snprintf(text, sizeof text, "%lld/%lld %s kb/s", static_cast<long long>(done), static_cast<long long>(total),
                  rate);
  else
    std::snprintf(text, sizeof text, "%5.3f kb  (%d%%) %s kb/s", static_cast<double>(done) / 1000.0,
                  Percent(done, total), rate);
  return text;
}

// The channel reports back through three calls: progress, finish and failure. They read role_ to
// pick the sending or the receiving side, so role_ must stay set until Event has run; End is what
// clears it.
FileTransfer::FileTransfer(ChatClient& client)
    : client_(client),
      channel_(FileChannel::Events{
          [this](int64_t done) {
            if (view_.progress) view_.progress(Percent(done, role_ == 1 ? sendSize_ : receiveSize_));
          },
          [this] {
            SetState(role_ == 1 ? TransferState::SendDone : TransferState::ReceiveDone);
            Event(role_ == 1 ? sendSize_ : receiveSize_);
          },
          [this](const std::string& error) {
            error_ = ConfigurationSays("File transfer: ", "Файлов пренос: ") + error;
            SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
            Event(0);
          }}) {}

// alive_ goes false first, so that a Guard or an offer dialog further up the stack, holding its
// own copy of the pointer, sees that this object is gone.
FileTransfer::~FileTransfer() {
  *alive_ = false;
  // The window that watched is going too.
  view_ = {};
  End();
}

// What the transfer's sockets report never throws out of their slots: the transfer ends
// with the line that says why, as after a failed write.
template <class F>
void FileTransfer::Guard(F&& handle) {
  // The handler may destroy this object. The copied pointer keeps the flag readable afterwards, so
  // the catch block can tell whether members may still be touched.
  const std::shared_ptr<const bool> alive = alive_;
  try {
    handle();
  } catch (...) {
    if (!*alive) return;
    const std::string why = DroppedEventText();
    // With role_ 0 there is no transfer to fail and no peer to tell, so a line is enough.
    if (role_ == 0) return client_.WriteLine("", why, kErrorText);
    error_ = why;
    SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
    Event(0);
  }
}

// Waiting for the peer to connect: listening, connecting, or (the receiver) waiting for
// the sender to say it listens.
bool FileTransfer::WaitingForPeer() const {
  // ServerStarted is left out, and so is a sender whose offer has no answer yet (role 1 in Idle):
  // such an offer is not timed.
  return state_ == TransferState::ReceiverListening || state_ == TransferState::SenderListening ||
         state_ == TransferState::Connecting || (role_ == 2 && state_ == TransferState::Idle);
}

// Sets the state and runs the wait clock; the visible effects come from the Event call that
// follows it. Waiting is compared before and after the assignment, so the step from ServerStarted
// to a listening state starts the clock, and the step from there to Sending or Receiving stops it.
void FileTransfer::SetState(TransferState s) {
  const bool was = WaitingForPeer();
  state_ = s;
  const bool waiting = WaitingForPeer();
  if (waiting && !was) {
    waitingSince_ = platform::Now();
    if (!waitTick_) {
      waitTick_ = std::make_unique<QTimer>();
      QObject::connect(waitTick_.get(), &QTimer::timeout, [this] {
        if (WaitingForPeer() && platform::Now() - waitingSince_ >= std::chrono::milliseconds(kFileConnectTimeMs))
          Guard([this] { GiveUpWaiting(); });
      });
    }
    waitTick_->start(250);
  } else if (!waiting && waitTick_) {
    // Stopped, not deleted: GiveUpWaiting gets here from inside this timer's own timeout.
    waitTick_->stop();
  }
}

// A peer that never connects must not hold this side busy: it is told, as after an error,
// and the next transfer may come.
void FileTransfer::GiveUpWaiting() {
  const std::string& peer = role_ == 1 ? sendPeer_ : senderNick_;
  error_ = ConfigurationSays("no connection from ", "няма връзка от ") + peer;
  // The error state makes Event write error_, tell the peer and call End, so a wait that ran out
  // ends by the same path as a broken socket.
  SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
  Event(0);
}

// These lines depend on the user's setting. Errors and cancels in Event go to WriteLine directly
// and show whatever the setting is.
void FileTransfer::Report(int colour, const std::string& name, const std::string& text) {
  if (client_.Settings().security.reportFileTransfer) client_.WriteLine(name, text, colour);
}

void FileTransfer::Tell(int32_t code, const std::string& nick, const std::string& text) {
  client_.Send(static_cast<OutCode>(code), AddressedPayload(nick, text));
}

bool FileTransfer::SendFileToUser(std::string_view nick, const std::string& path, char offerKind, int sendKind,
                                  bool side) {
  // An offer still unanswered gives way to the new one; bytes in flight do not.
  if (role_ == 2 || (role_ == 1 && state_ != TransferState::Idle)) {
    client_.WriteLine(ConfigurationSays("Error here", "Грешка тук"), ConfigurationSays("The file channel is busy", "Файловият канал е зает"), kErrorText);
    return false;
  }
  // FindUser counts from 1 and gives 0 for an unknown nick, hence the i - 1 below. This way out
  // writes no line.
  const int i = client_.FindUser(nick);
  if (i == 0) return false;
  const QFileInfo info(QString::fromStdString(platform::ResolvePath(path)));
  const int64_t size = info.isFile() ? info.size() : 0;
  std::string refusal;
  // Tested before the size, because size is also 0 for a folder or a missing file, which would
  // otherwise be called empty.
  if (!info.isFile()) {
    refusal = (!info.exists() ? ConfigurationSays("File not found", "Файлът не е намерен")
               : info.isDir() ? ConfigurationSays("A folder, not a file", "Папка, а не файл")
                              : ConfigurationSays("Not a plain file", "Не е обикновен файл")) +
              " " + Quoted(path);
  } else if (size == 0) {
    refusal = ConfigurationSays("The file is empty: nothing to send ", "Файлът е празен: няма какво да се прати ") +
              Quoted(path);
  } else if (size > kMaxTransferSize) {
    refusal = ConfigurationSays("The file is too large to send (over 2 GB) ",
                                "Файлът е твърде голям за пращане (над 2 GB) ") +
              Quoted(path);
  }
  if (!refusal.empty()) {
    client_.WriteLine(ConfigurationSays("Error here", "Грешка тук"), refusal, kErrorText);
    return false;
  }
  const UserEntry& user = client_.Users()[static_cast<size_t>(i - 1)];
  const ClientSettings& s = client_.Settings();
  FileOfferSender offer;
  offer.path = path;
  offer.kind = offerKind;
  offer.serverHere = side;
  offer.packet = s.packetSize;
  offer.filePort = s.filePort;
  const std::string payload = BuildFileOfferFields(user.nick, size, offer);
  // The channel later opens this resolved path, while the name the receiver's answer must repeat
  // is taken from the path as it was given.
  sendPath_ = info.filePath().toStdString();
  sendName_ = FileNameOnly(path);
  packet_ = s.packetSize;
  sendSize_ = size;
  // Copied from the user entry, since the peer may leave the list while the transfer runs. Answers
  // are compared with this spelling of the nick.
  sendPeer_ = user.nick;
  sendPeerAddress_ = user.address;
  sendKind_ = sendKind;
  side_ = side;
  error_.clear();
  client_.Send(OutCode::FileOffer, payload);
  Report(kPrivateText, ConfigurationSays("We offer a file to", "Предлагаме файл на"), payload);
  // Role 1 in Idle means an offer waiting for its answer: Handle takes a go-ahead (13 or 15) only
  // then, and a newer offer may still replace it.
  role_ = 1;
  SetState(TransferState::Idle);
  if (view_.prepared) view_.prepared(1);
  return true;
}

// A message counts only if the role and the peer fit, and for 13, 15 and 16 also the Idle state;
// otherwise it is dropped without an answer. The address to connect to comes from the user list,
// not from the message.
void FileTransfer::Handle(int32_t code, const std::string& payload) {
  const PeerPayload p = SplitPeerPayload(payload);
  const int user = client_.FindUser(p.nick);
  if (code == 10 || code == 14) return HandleOffer(payload);
  if (user == 0) return;
  const std::string address = client_.Users()[static_cast<size_t>(user - 1)].address;
  // Answers count only from the peer of the transfer that waits for them.
  const bool fromReceiver = role_ == 1 && p.nick == sendPeer_;
  const bool fromSender = role_ == 2 && p.nick == senderNick_;
  switch (code) {
    case 13: {
      const FileReady ready = ParseFileReadyFields(p.rest);
      // The name ties the answer to the current offer: if b.txt has replaced an unanswered a.txt,
      // a late go-ahead for a.txt is ignored.
      if (!fromReceiver || state_ != TransferState::Idle || ready.name != sendName_) return;
      connectPort_ = ready.port;
      Report(kServiceText, FromNick(p.nick), ConfigurationSays("Takes the file ", "Приема файла ") + ready.name);
      if (view_.direction) view_.direction(">");
      return Connect(address, connectPort_, 1);
    }
    case 15:
      if (!fromReceiver || state_ != TransferState::Idle) return;
      // The receiver will open the connection this time, though the bytes still go from here to
      // there.
      return StartServer(client_.Settings().filePort, 1);
    case 16: {
      if (!fromSender || state_ != TransferState::Idle) return;
      // "<name>,<size>,<port>,r": the port the sender listens on.
      const FileOffer fields = ParseFileOfferFields(p.rest);
      // Without a usable port in the message, the one HandleOffer kept from the offer is used.
      return Connect(address, fields.filePort > 0 ? fields.filePort : connectPort_, 2);
    }
    case 17:
    case 18:
      // 17 counts from the sender and 18 from the receiver, in any state. End is called directly,
      // so the peer gets no message back about its own decision.
      if (!(code == 17 ? fromSender : fromReceiver)) return;
      Report(kErrorText, p.nick, ConfigurationSays("Refused the file", "Отказа файла"));
      return End();
    default:
      return;
  }
}

// Fields out of range are refused first, then kind 1 is put to the user and other kinds go by the
// security settings. The members are filled only for an accepted offer on a free channel, so a
// refused one leaves a running transfer untouched.
void FileTransfer::HandleOffer(const std::string& payload) {
  const PeerPayload p = SplitPeerPayload(payload);
  const int user = client_.FindUser(p.nick);
  if (user == 0) return;
  const std::string address = client_.Users()[static_cast<size_t>(user - 1)].address;
  const FileOffer offer = ParseFileOfferFields(p.rest);
  const FileOfferKind kind = ParseFileOfferKind(offer.kindSide);
  bool side = kind.serverAtSender;
  std::string name = OfferedFileName(offer.name);
  std::string status, savePath;
  bool accepted = false;
  if (name.empty()) {
    // The raw name is used for the refusal text only; savePath stays empty.
    name = offer.name;
    status = ConfigurationSays("rejected-name", "отхвърлено-име");
  } else if (offer.size < 1) {
    // The remark is added to the name, not to status, so the peer sees it too: the refusal quotes
    // "a.txt-zero size".
    name += ConfigurationSays("-zero size", "-нулев размер");
  } else if (offer.size > kMaxTransferSize || offer.packet < 1 || offer.packet > kMaxPacket || offer.filePort < 1 ||
             offer.filePort > 65535) {
    status = ConfigurationSays("rejected-size", "отхвърлено-размер");
  } else if (kind.kind == 1) {
    status = ConfigurationSays(" dialog", " диалог");
    savePath = UniqueReceivePath(receiveFolder_, name);
    const std::shared_ptr<const bool> alive = alive_;
    // The view may change savePath and side in place, so the answer also decides which end
    // listens. Without an askReceive the offer counts as refused.
    accepted = view_.askReceive && view_.askReceive(p.nick, address, savePath, side, offer.size);
    if (!*alive) return;  // the window closed while the offer was asked about
  } else {
    std::string reason;
    if (MayReceiveFile(client_.Settings().security, p.nick, reason)) {
      status = ConfigurationSays("accepted", "прието");
      savePath = UniqueReceivePath(receiveFolder_, name);
      accepted = true;
    } else {
      // The reason goes out here and the general refusal follows below, so an offer stopped by the
      // settings sends the peer two notices.
      Tell(9, p.nick, notice::Wire(notice::kFilesRefusedHere, {reason}));
      status = ConfigurationSays("rejected-", "отхвърлено-") + notice::Said(reason);
    }
  }
  Report(kPrivateText, p.nick + ConfigurationSays(" offers a file", " предлага файл"), status.empty() ? p.rest : p.rest + " " + status);
  if (!accepted || role_ != 0) client_.NoteRefusal(p.nick);
  // Checked after the question, because another transfer may have begun while the user was
  // deciding, and its members must not be overwritten.
  if (accepted && role_ != 0) {
    Tell(9, p.nick, notice::Wire(notice::kChannelBusy));
    Report(kErrorText, ToNick(p.nick), ConfigurationSays("refused-", "отказано-") + notice::Said(notice::Wire(notice::kChannelBusy)));
    return;
  }
  if (!accepted) {
    const std::string refusal = notice::Wire(notice::kFileRefused, {Quoted(name)});
    Tell(9, p.nick, refusal);
    Report(kErrorText, ToNick(p.nick), notice::Said(refusal));
    return;
  }
  senderNick_ = p.nick;
  senderAddress_ = address;
  receiveSize_ = offer.size;
  receiveKind_ = kind.kind;
  offeredName_ = name;
  savePath_ = savePath;
  packet_ = offer.packet;
  side_ = side;
  error_.clear();
  if (side_) {
    // The sender is to listen, so this side says it is ready and stays in Idle; Handle connects
    // when code 16 arrives. The offer's port is kept in case that message names none.
    connectPort_ = offer.filePort;
    role_ = 2;
    SetState(TransferState::Idle);
    if (view_.prepared) view_.prepared(2);
    Tell(13, p.nick, notice::Wire(notice::kFileComing, {Quoted(name)}));
  } else {
    // This side listens on the port named in the offer, and Event tells the sender once it is
    // open.
    StartServer(offer.filePort, 2);
  }
}

void FileTransfer::StartServer(int32_t port, int role) {
  // Set before anything can fail, since the error path picks the side and the peer to tell by
  // role_.
  role_ = role;
  error_.clear();
  if (view_.prepared) view_.prepared(role);
  std::string noNetwork;
  platform::net::Network* network = platform::net::OpenNetwork(&noNetwork);
  if (!network) {
    error_ = ConfigurationSays("File transfer error ", "Грешка при файлов пренос ") + noNetwork;
    SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
    return Event(0);
  }
  server_ = network->NewTcpListener();
  server_->onNewConnection = [this, network] { Guard([this, network] { Accept(*network); }); };
  if (!server_->Listen("", static_cast<uint16_t>(port))) {
    error_ = ConfigurationSays("File transfer error ", "Грешка при файлов пренос ") + server_->ErrorText();
    SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
    return Event(0);
  }
  // In this state Event sends the listener's port to the peer, so it may be entered only after
  // Listen has succeeded.
  SetState(TransferState::ServerStarted);
  Event(0);
  // If the transfer ended during Event, a listening state set now would leave a free channel
  // waiting for nobody.
  if (state_ == TransferState::ServerStarted)
    SetState(role_ == 2 ? TransferState::ReceiverListening : TransferState::SenderListening);
}

// Empties the queue of new connections. The first fitting one becomes socket_; the others are
// dropped when s goes out of scope.
void FileTransfer::Accept(const platform::net::Network& network) {
  // A connection that ends the transfer at once frees the server under this loop.
  while (std::unique_ptr<platform::net::TcpSocket> s = server_ ? server_->NextPendingConnection() : nullptr) {
    const std::string& expected = role_ == 1 ? sendPeerAddress_ : senderAddress_;
    const bool listening = state_ == TransferState::ReceiverListening || state_ == TransferState::SenderListening;
    // One connection, and only from the peer when its address is known.
    if (socket_ || !listening || (network.IsAddress(expected) && !network.SameAddress(s->PeerAddress(), expected)))
      continue;
    socket_ = std::move(s);
    Attach(socket_.get());
    // An accepted socket is connected already, so this is called directly and not through
    // onConnected.
    OnConnected();
  }
}

void FileTransfer::Connect(const std::string& address, int32_t port, int role) {
  role_ = role;
  error_.clear();
  // Must precede opening the network: OnSocketError ignores failures in Idle, and a missing
  // network would go unreported.
  SetState(TransferState::Connecting);
  std::string noNetwork;
  platform::net::Network* network = platform::net::OpenNetwork(&noNetwork);
  if (!network) return OnSocketError(ConfigurationSays("error ", "грешка ") + noNetwork + ConfigurationSays(" File transfer", " Файлов пренос"));
  socket_ = network->NewTcpSocket();
  Attach(socket_.get());
  // Set before ConnectToHost, so a connection made at once is not missed.
  socket_->onConnected = [this] { Guard([this] { OnConnected(); }); };
  socket_->ConnectToHost(address, static_cast<uint16_t>(port));
}

void FileTransfer::Attach(platform::net::TcpSocket* s) {
  s->onError = [this, s](int) {
    Guard([this, s] {
      // The peer closing after its last acknowledgement is no error: read what it sent first.
      const std::shared_ptr<const bool> alive = alive_;
      if (s->BytesAvailable() > 0 && s->onReadyRead) {
        // A copy is run, because the read may finish the transfer, and End then clears
        // s->onReadyRead while it is executing.
        const std::function<void()> read = s->onReadyRead;
        read();
      }
      // If that read ended the transfer, socket_ no longer holds s and the close is not reported.
      // The flag is tested first, as socket_ is gone with the object.
      if (*alive && socket_.get() == s) OnSocketError(ConfigurationSays("error ", "грешка ") + s->ErrorText() + ConfigurationSays(" File transfer", " Файлов пренос"));
    });
  };
}

// Leaving the waiting states stops the wait clock. The channel hears Connected only after
// StartChannel has given it the socket and the file.
void FileTransfer::OnConnected() {
  SetState(role_ == 2 ? TransferState::Receiving : TransferState::Sending);
  if (!StartChannel()) return;
  if (role_ == 2) Event(0);
  channel_.Connected();
}

bool FileTransfer::StartChannel() {
  std::string error;
  // sendPath_ was resolved when the offer was made; savePath_ is kept in the form shown to the
  // user and resolved only here.
  const bool ok = role_ == 1 ? channel_.StartSending(socket_.get(), sendPath_, sendSize_, packet_, error)
                             : channel_.StartReceiving(socket_.get(), platform::ResolvePath(savePath_), receiveSize_,
                                                       packet_, error);
  if (ok) return true;
  error_ = ConfigurationSays("File transfer: ", "Файлов пренос: ") + error;
  SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
  Event(0);
  return false;
}

// Acts only while a connection is awaited, being made or in use. In the other states an error is
// ignored, so a transfer that has already ended does not get a second result.
void FileTransfer::OnSocketError(const std::string& text) {
  switch (state_) {
    case TransferState::Connecting:
    case TransferState::Sending:
    case TransferState::Receiving:
    case TransferState::ReceiverListening:
    case TransferState::SenderListening:
      error_ = text;
      SetState(role_ == 1 ? TransferState::SendError : TransferState::ReceiveError);
      return Event(0);
    default:
      return;
  }
}

// Works for an unanswered offer as well as for running bytes. With role_ 0 there is no peer to
// tell and nothing happens.
void FileTransfer::Cancel() {
  if (role_ == 0) return;
  SetState(role_ == 1 ? TransferState::SendCancelled : TransferState::ReceiveCancelled);
  Event(0);
}

// Goes straight to End without a message, as nobody is left to receive one.
void FileTransfer::PeerGone(std::string_view nick) {
  if ((role_ == 1 && nick == sendPeer_) || (role_ == 2 && nick == senderNick_)) End();
}

void FileTransfer::PeerNotice(std::string_view nick, const std::string& text) {
  if (role_ != 1 || state_ != TransferState::Idle || nick != sendPeer_) return;
  // Any other notice from the same peer leaves the offer standing.
  for (const platform::PeerPhrase* refusal : {&notice::kFilesRefusedHere, &notice::kChannelBusy, &notice::kFileRefused})
    if (platform::IsPeerPhrase(text, *refusal)) {
      Report(kErrorText, sendPeer_, notice::Said(text));
      return End();
    }
}

// Does what the current state calls for; value matters only in Sending and Receiving, where it is
// a percent. The final states call End, which resets members, so what is needed after it is copied
// first.
void FileTransfer::Event(int64_t value) {
  const std::string own = client_.Settings().nick;
  switch (state_) {
    case TransferState::Sending:
    case TransferState::Receiving:
      if (view_.progress) view_.progress(static_cast<int>(value));
      return;
    case TransferState::SendDone: {
      const std::string path = sendPath_;
      // End puts sendKind_ back to 1; read after it, a send of another kind would call view_.sent
      // too.
      const int kind = sendKind_;
      End();
      // End blanks the direction mark, so "ok" has to come after it.
      if (view_.direction) view_.direction("ok");
      if (kind == 1 && view_.sent) view_.sent(path);
      return;
    }
    case TransferState::ReceiveDone: {
      // The name was taken while the bytes came: the file has the next free one.
      const std::string path = channel_.SavedNumber() ? NumberedPath(savePath_, channel_.SavedNumber()) : savePath_;
      const int kind = receiveKind_;
      End();
      Report(kServiceText, FromNick(senderNick_), ConfigurationSays("Received file ", "Приет файл ") + Quoted(path));
      if (kind == 1 && view_.received) view_.received(path);
      if (view_.direction) view_.direction("ok");
      return;
    }
    case TransferState::SendError:
      client_.WriteLine(ConfigurationSays("File sender", "Файлов предавател"), error_, kErrorText);
      // The peer would otherwise wait for packets that never come.
      Tell(15, sendPeer_, notice::Wire(notice::kBrokenOffBy, {own}));
      return End();
    case TransferState::ReceiveError:
      client_.WriteLine(ConfigurationSays("file receiver", "файлов приемник"), error_, kErrorText);
      Tell(16, senderNick_, notice::Wire(notice::kBrokenOffBy, {own}));
      return End();
    case TransferState::ServerStarted: {
      const std::string port = std::to_string(server_->Port());
      if (role_ == 1) {
        // A file a.txt of 500 bytes with the listener on port 7000 gives "a.txt,500,7000,r".
        const std::string payload = sendName_ + "," + std::to_string(sendSize_) + "," + port + ",r";
        Tell(14, sendPeer_, payload);
        Report(kPrivateText, ToNick(AddressedPayload(sendPeer_, payload)), own + ConfigurationSays(":Turns the direction", ":Обръща посоката"));
        if (view_.direction) view_.direction(">");
      } else {
        // Gives "a.txt,7000,0"; the name lets the sender match the answer to its offer.
        Tell(11, senderNick_, offeredName_ + "," + port + ",0");
        Report(kServiceText, ToNick(senderNick_), ConfigurationSays("We take the file ", "Приемаме файла ") + savePath_);
        if (view_.direction) view_.direction("<");
      }
      return;
    }
    case TransferState::SendCancelled:
      Tell(15, sendPeer_, notice::Wire(notice::kBrokenOffBy, {own}));
      client_.WriteLine(ConfigurationSays("The file was broken off here", "Файлът е прекъснат от тук"), error_, kErrorText);
      return End();
    case TransferState::ReceiveCancelled:
      Tell(16, senderNick_, notice::Wire(notice::kBrokenOffBy, {own}));
      client_.WriteLine(ConfigurationSays("The file was broken off here", "Файлът е прекъснат от тук"), error_, kErrorText);
      return End();
    default:
      return;
  }
}

// Frees the object from any point, also when nothing runs, as from the destructor; the view hears
// of it only if there was a transfer. Names, paths and sizes stay, because Event still writes
// senderNick_ after End and the getters return them.
void FileTransfer::End() {
  channel_.Abort();
  if (socket_) {
    // What is queued still leaves: the last acknowledgement may be in it.
    std::unique_ptr<platform::net::TcpSocket> s = std::move(socket_);
    // socket_ is empty by now and the callbacks are cleared before Disconnect, so closing cannot
    // come back into the transfer as a new error.
    s->onConnected = s->onReadyRead = s->onDisconnected = nullptr;
    s->onError = nullptr;
    s->Disconnect();
  }
  server_.reset();
  const bool was = role_ != 0;
  // Cleared before SetState: Idle with role 2 counts as waiting, and the tick would keep running.
  role_ = 0;
  SetState(TransferState::Idle);
  sendKind_ = 1;
  receiveKind_ = 1;
  if (!was) return;
  // However it ended, nothing of it shows as running: a finished transfer says "ok" after this.
  if (view_.progress) view_.progress(0);
  if (view_.direction) view_.direction("");
  if (view_.ended) view_.ended();
}

}  // namespace kv::communicator
