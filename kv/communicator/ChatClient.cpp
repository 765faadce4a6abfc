/*
 * Runs one connection to the chat server: socket callbacks come in through Guard, OnRead cuts the
 * bytes into frames, and Handle passes each code to the user list, the view, the file transfer or
 * the far-request functions. Start drops the former connection before opening another, and
 * EndConnection is the common way back to the idle state. A view callback or handler program may
 * destroy the client while its code is still on the stack, so Guard, OnRead and the event
 * functions hold a copy of alive_. The two waits share awaitedNick_ with UserListMessage, which
 * clears it from inside the event loop.
 */
#include "kv/communicator/ChatClient.h"

#include "kv/communicator/NetWait.h"
#include "kv/communicator/PeerNotices.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"

namespace kv::communicator {
namespace {

std::string DoubleApostrophes(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// Changes A to Z alone, so Cyrillic bytes pass untouched whatever the locale.
std::string LowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

// Code 6 from Ann with the text it's gives 6,'Ann:it''s'.
std::string NetEventArgument(int32_t code, std::string_view nick, std::string_view text) {
  return std::to_string(code) + ",'" + DoubleApostrophes(nick) + ":" + DoubleApostrophes(text) + "'";
}

// The copied pointer keeps the flag readable even when the handler destroyed the client; a dead
// client reports nothing, since Line would use its members.
template <class F>
void ChatClient::Guard(F&& handle) {
  const std::shared_ptr<const bool> alive = alive_;
  try {
    handle();
  } catch (...) {
    // DroppedEventText rethrows the current exception to learn its kind, so it has to be called
    // inside this catch.
    if (*alive) Line("", DroppedEventText(), kErrorText);
  }
}

// The settings are held by reference and must outlive the client. The far_ callbacks capture this,
// which is one reason the client can't be copied.
ChatClient::ChatClient(ClientSettings& settings, ChatClientView view) : settings_(settings), view_(std::move(view)) {
  stateText_ = ConfigurationSays("Not connected", "Не е свързан");
  caption_ = settings_.nick;
  far_.isOnline = [this](std::string_view n) { return FindUser(n) > 0; };
  far_.send = [this](OutCode c, const std::string& p) { Send(c, p); };
  far_.chatLine = [this](const std::string& n, const std::string& t, int c) { Line(n, t, c); };
  far_.userListChanged = [this](int) { UsersChanged(); };
  // Until a host sets them, far requests open, offer and run nothing.
  far_.openDocument = [](const std::string&) {};
  transfer_ = std::make_unique<FileTransfer>(*this);
  // A far get-file offers the shared file without asking anybody here.
  far_.offerFile = [this](std::string_view nick, const std::string& path) {
    // When the offer can't be made, the asker gets a notice, as nobody here was asked and nobody
    // here would tell them.
    if (!transfer_->SendFileToUser(nick, path, '2', 2, false))
      Send(OutCode::Notice, AddressedPayload(nick, notice::Wire(notice::kNotPossible)));
  };
  far_.queueGlobal = [](const std::string&) {};
  far_.runGlobalNow = [](const std::string&) {};
  far_.globalNumber = [](std::string_view) { return 0; };
}

ChatClient::~ChatClient() {
  *alive_ = false;
  // The transfer was built with a reference to this client, so it goes while the socket still
  // exists; plain member destruction would take the socket first.
  transfer_.reset();
  socket_.reset();
}

void ChatClient::Line(const std::string& name, const std::string& text, int colour) {
  if (view_.chatLine) view_.chatLine(name, text, colour);
}
void ChatClient::UsersChanged() {
  if (view_.usersChanged) view_.usersChanged();
}
void ChatClient::StateChanged() {
  if (view_.stateChanged) view_.stateChanged();
}

// connected_ is tested first because active_ is true as well during a connection. The view isn't
// told, so the caller has to redraw.
void ChatClient::SayStateAgain() {
  if (connected_ && socket_)
    stateText_ = ConfigurationSays("Connected to ", "Свързан към ") + socket_->PeerAddress();
  else if (active_)
    stateText_ = ConfigurationSays("Start...", "Старт...");
  else
    stateText_ = ConfigurationSays("Not connected", "Не е свързан");
}

// May be called during a running connection: the old socket is dropped without a "disconnected"
// event, and its users leave one by one through RemoveUser.
void ChatClient::Start() {
  lastServerMessage_.clear();
  stateText_ = ConfigurationSays("Start...", "Старт...");
  ClearUsers();
  socket_.reset();
  // Half a frame left from the former connection would otherwise be read as the start of the new
  // stream.
  reader_.Reset();
  std::string noNetwork;
  platform::net::Network* network = platform::net::OpenNetwork(&noNetwork);
  if (!network) {
    Line("", noNetwork, kErrorText);
    lastServerMessage_ = noNetwork;  // a wait for the login ends with the reason
    // active_ and connected_ may still be set from a former connection; this clears them and
    // delivers no event.
    return EndConnection(false);
  }
  socket_ = network->NewTcpSocket();
  // The callbacks are in place before ConnectToHost, so even a result that comes at once finds
  // them.
  socket_->onConnected = [this] { Guard([this] { OnConnected(); }); };
  socket_->onDisconnected = [this] { Guard([this] { OnDisconnected(); }); };
  socket_->onReadyRead = [this] { Guard([this] { OnRead(); }); };
  socket_->onError = [this](int e) { Guard([this, e] { OnError(e); }); };
  LockAllSecUsers(settings_.security);
  UsersChanged();
  // active_ without connected_ is the starting state. The flags are set before ConnectToHost, so a
  // callback from it can't be overwritten by them.
  active_ = true;
  loggedIn_ = false;
  connected_ = false;
  StateChanged();
  socket_->ConnectToHost(settings_.serverAddress, static_cast<uint16_t>(settings_.chatPort));
}

// Stopping while still connecting passes false, so the programs hear of no disconnection from a
// connection that never was.
void ChatClient::Stop() { EndConnection(connected_); }

// Closing a connection that was made ends it as the peer's closing would: one
// "disconnected" event for the programs.
void ChatClient::EndConnection(bool deliverEvent) {
  // Read before the flags are cleared. A second call finds active_ false and delivers nothing, so
  // an error followed by a disconnect gives one event. The user list stays as it is until Start
  // empties it.
  const bool wasActive = active_;
  // OnDisconnected and OnError come here from the socket's own callbacks, so the socket has to
  // bear being destroyed inside them.
  socket_.reset();
  reader_.Reset();
  active_ = false;
  loggedIn_ = false;
  connected_ = false;
  stateText_ = ConfigurationSays("Not connected", "Не е свързан");
  if (deliverEvent && wasActive) {
    caption_ = settings_.nick + " " + ConfigurationSays("Not connected", "Не е свързан");
    Line("", ConfigurationSays("Not connected", "Не е свързан"), kServiceText);
  }
  StateChanged();
  // Comes last because the handler program may destroy this client or start a new connection;
  // nothing after it touches a member.
  if (deliverEvent && wasActive) DeliverNetEvent(kDisconnectedEvent, "*", "disconnected");
}

void ChatClient::OnConnected() {
  // Set before the login goes out, since Send drops everything while connected_ is false.
  // loggedIn_ waits for code 3.
  connected_ = true;
  const std::string text = ConfigurationSays("Connected to ", "Свързан към ") + socket_->PeerAddress();
  Line("", text, kServiceText);
  stateText_ = text;
  caption_ = settings_.nick;
  StateChanged();
  Send(OutCode::Login, settings_.nick);
}

void ChatClient::OnDisconnected() { EndConnection(true); }

void ChatClient::OnError(int error) {
  using namespace platform::net;
  // The peer closing is not an error; the disconnect handles it.
  if (error == kRemoteHostClosed) return;
  // connected_ tells a failed attempt from a broken connection, here and in the call at the end,
  // so it must be read before EndConnection clears it.
  const std::string event = connected_ ? ConfigurationSays("General", "Обща") : ConfigurationSays("Connect", "Свързване:");
  int code = error;
  std::string what = ConfigurationSays("Unknown code", "непознат код");
  if (error == kConnectionRefused) {
    // Refusals and timeouts are shown under their Winsock numbers, other errors under the number
    // the socket gave.
    code = 10061;
    what = ConfigurationSays("refused", "отказана");
  } else if (error == kSocketTimeout) {
    code = 10060;
    what = ConfigurationSays("time out", "изтече времето");
  }
  Line("", event + ConfigurationSays(" error ", " грешка ") + std::to_string(code) + " " + what, kErrorText);
  EndConnection(connected_);
}

void ChatClient::OnRead() {
  if (!socket_) return;
  const std::string bytes = socket_->ReadAll();
  // Kept only for comparing: once a handler has called Stop or Start, socket_ differs and the
  // remaining frames of the old connection are left unhandled.
  const platform::net::TcpSocket* reading = socket_.get();
  const std::shared_ptr<const bool> alive = alive_;
  // The loop owns the vector Feed returns, so the frames stay valid when a handler resets reader_
  // or destroys the client.
  for (const ChatFrame& f : reader_.Feed(bytes)) {
    if (f.droppedTotal > 0)
      Line("", ConfigurationSays("A message too long to take was dropped: ", "Твърде дълго съобщение е отхвърлено: ") +
                   std::to_string(f.droppedTotal) + ConfigurationSays(" bytes, code ", " байта, код ") +
                   std::to_string(f.code),
           kErrorText);
    else
      Guard([&] { DispatchMessage(f.code, f.payload); });
    // A handler closed the window, and this client with it, or ended the connection.
    if (!*alive || socket_.get() != reading) return;
  }
  // The good frames ahead of the bad bytes have been handled by now. The connection stays open,
  // and the next bytes are read as a new header.
  if (reader_.BadFrame()) Line("", ConfigurationSays("Bad command code/size", "Лош команден код/размер"), kErrorText);
}

// Without a connection the message is dropped silently, so handlers may call this after the
// connection has ended.
void ChatClient::Send(OutCode code, std::string_view payload) {
  if (!socket_ || !connected_) return;
  socket_->Write(FrameMessage(code, payload));
}

// Searching from the end lets the newest entry win when a nick is listed twice. The index holds
// only until the list changes.
int ChatClient::FindUser(std::string_view nick) const {
  const std::string up = TextToUpper(nick);
  for (size_t i = users_.size(); i > 0; --i)
    if (TextToUpper(users_[i - 1].nick) == up) return static_cast<int>(i);
  return 0;
}

// Doesn't look for duplicates and doesn't tell the view; callers follow a batch with UsersChanged.
bool ChatClient::AddUser(std::string_view nick, std::string_view address) {
  if (users_.size() >= kMaxUsers) return false;
  users_.push_back({CutText(nick, kNickMax), CutText(address, 20), false});
  return true;
}

void ChatClient::RemoveUser(int index) {
  if (index < 1 || index > static_cast<int>(users_.size())) return;
  // Copied, because erase destroys the entry and the name is still needed below.
  const std::string nick = users_[static_cast<size_t>(index - 1)].nick;
  SecurityBlock& sec = settings_.security;
  const int s = FindSecUser(sec, nick);
  // An unlock ends with the user's stay, so whoever comes next under this nick has to unlock the
  // entry again.
  if (s > 0) sec.entries[static_cast<size_t>(s - 1)].unlocked = false;
  // Erased before the transfer and the view are told, so a search from there no longer finds this
  // entry. Later users move down by one.
  users_.erase(users_.begin() + (index - 1));
  if (transfer_) transfer_->PeerGone(nick);
  if (view_.userRemoved) view_.userRemoved(nick);
}

// Goes through RemoveUser so that each user's unlock, transfers and private window end too; taking
// the last one first shifts no indexes.
void ChatClient::ClearUsers() {
  while (!users_.empty()) RemoveUser(static_cast<int>(users_.size()));
}

// A nick of 3 bytes gets 10 blanks; one of 13 or more gets none.
std::vector<std::string> ChatClient::UserLines() const {
  std::vector<std::string> out;
  for (const UserEntry& u : users_) {
    std::string line = u.nick;
    if (line.size() < 13) line.append(13 - line.size(), ' ');
    out.push_back(line + u.address);
  }
  return out;
}

// Takes the same path as a frame from the socket but without Guard, so exceptions reach the
// caller.
void ChatClient::DispatchMessage(int32_t code, const std::string& payload) { Handle(code, payload); }

NetWaitEnd ChatClient::WaitUntil(const std::function<bool()>& done, int32_t timeoutMs, const std::function<bool()>& stop) {
  return WaitForNet(done, timeoutMs, stop);
}

// Returns an empty text when the nick is registered or the wait was stopped. UserListMessage ends
// the wait by clearing awaitedNick_, code 2 by filling lastServerMessage_; a server message
// already there before the call counts too.
std::string ChatClient::WaitForRegister(int32_t timeoutMs, const std::function<bool()>& stop) {
  const std::string own = TextToUpper(settings_.nick);
  std::string result;
  if (FindUser(own) > 0) return result;
  awaitedNick_ = own;
  const NetWaitEnd end =
      WaitUntil([this] { return awaitedNick_.empty() || !lastServerMessage_.empty(); }, timeoutMs, stop);
  // A stopped wait says nothing of its own: the run ends as the person asked.
  if (!lastServerMessage_.empty()) result = lastServerMessage_;
  else if (end == NetWaitEnd::TimeUp || (end == NetWaitEnd::Done && !awaitedNick_.empty())) result = "not registered " + own;
  awaitedNick_.clear();
  // The message has been handed over; left here, it would end the next wait at once.
  lastServerMessage_.clear();
  return result;
}

// Only a timeout gives a text; a found user and a stopped wait both return empty. Server messages
// don't end this wait.
std::string ChatClient::WaitForUser(std::string_view nick, int32_t timeoutMs, const std::function<bool()>& stop) {
  const std::string up = TextToUpper(CutText(nick));
  std::string result;
  if (FindUser(up) > 0) return result;
  awaitedNick_ = up;
  if (WaitUntil([this] { return awaitedNick_.empty(); }, timeoutMs, stop) == NetWaitEnd::TimeUp)
    result = "user not found " + up;
  awaitedNick_.clear();
  return result;
}

void ChatClient::Handle(int32_t code, const std::string& payload) {
  switch (code) {
    case 1:
    case 4:
      UserListMessage(code, payload);
      return;
    case 2:
      Line("server", ConfigurationSays("error:", "грешка:") + payload, kErrorText);
      // Kept for WaitForRegister, which ends on it and returns it.
      lastServerMessage_ = CutText(payload);
      return;
    case 3:
      Line("", payload, kServiceText);
      loggedIn_ = true;
      StateChanged();
      return;
    case 5: {
      // Cut as AddUser cuts it, so that an overlong nick still matches its entry.
      const std::string nick = CutText(TrimText(payload), kNickMax);
      Line(nick, ConfigurationSays("Leaves", "Напуска"), kServiceText);
      if (const int i = FindUser(nick)) RemoveUser(i);
      UsersChanged();
      // The leaver travels in the text and "*" stands in the nick's place: Ann leaving gives
      // 5,'*:Ann'.
      DeliverNetEvent(5, "*", nick);
      return;
    }
    case 6: {
      const auto [nick, text] = SplitTextAtChar(payload, ':');
      // A line under the own nick gets its own colour here and runs no program in DeliverNetEvent.
      Line(nick, text, nick == settings_.nick ? kOwnText : kNormalText);
      DeliverNetEvent(6, nick, text);
      return;
    }
    case 7: {
      const auto [oldNick, newNick] = SplitTextAtChar(payload, ':');
      Line(oldNick, ConfigurationSays("Changes the nick to \"", "Сменя ника с \"") + newNick + "\"", kServiceText);
      const std::string cut = CutText(newNick, kNickMax);
      // Renamed in place, so the address, the mark and the position stay.
      if (const int i = FindUser(oldNick)) users_[static_cast<size_t>(i - 1)].nick = cut;
      if (view_.nickChanged) view_.nickChanged(oldNick, cut);
      // The own nick changes first, so the redrawn list knows the new one as its own.
      const bool own = oldNick == settings_.nick;
      if (own) {
        settings_.nick = cut;
        caption_ = cut;
      }
      UsersChanged();
      if (own) StateChanged();
      return;
    }
    case 8:
    case 9:
    case 11:
    case 12:
      PeerMessage(code, payload);
      return;
    case 10:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
      transfer_->Handle(code, payload);
      return;
    case 19:
    case 20:
      HandleLockRequestMessage(settings_.security, code, payload, far_);
      return;
    case 21:
    case 22:
    case 23:
    case 24:
      HandleRemoteCommand(settings_.security, shareFolder_, code, payload, far_);
      return;
    default:
      Line(ConfigurationSays("error", "грешка"), ConfigurationSays("Unknown command ", "Непозната команда ") + std::to_string(code) + " " + payload, kErrorText);
  }
}

// Reads pairs of nick and address: "Ann a1 Bob a2" adds two users and delivers the event for Bob,
// the last. Each turn takes at least one word, so the loop ends. Users beyond kMaxUsers are named
// in the line but not kept.
void ChatClient::UserListMessage(int32_t code, const std::string& payload) {
  std::string line = code == 1 ? ConfigurationSays("List:", "Списък:") : ConfigurationSays("New member:", "Нов участник:");
  std::string rest = TrimText(payload), last;
  while (!rest.empty()) {
    const auto [nick, afterNick] = SplitTextFirstWord(rest);
    const auto [address, afterAddress] = SplitTextFirstWord(afterNick);
    line += " " + nick;
    AddUser(nick, address);
    last = CutText(nick, kNickMax);
    rest = TrimText(afterAddress);
  }
  Line("", line, kServiceText);
  UsersChanged();
  const std::shared_ptr<const bool> alive = alive_;
  DeliverNetEvent(code, last, last);
  // Done after the handler program has run, so a waiting program goes on only then.
  if (*alive && !awaitedNick_.empty() && TextToUpper(last) == awaitedNick_) awaitedNick_.clear();
}

// Takes codes 8, 9, 11 and 12. For "from Ann:hi" the word is from, the nick Ann and the text hi; a
// nick that isn't in the user list is ignored.
void ChatClient::PeerMessage(int32_t code, const std::string& payload) {
  const PeerPayload p = SplitPeerPayload(payload);
  const int index = FindUser(p.nick);
  if (index == 0) return;
  const std::string text = CutText(p.rest);
  // A person reads a peer's notice in this configuration's language; its program reads
  // the words as they came.
  const std::string shown = code == 8 ? text : notice::Said(text);
  const bool other = p.nick != settings_.nick;
  const std::string handler = view_.findNetEventHandler ? TrimText(view_.findNetEventHandler(code)) : "";
  bool popup = code == 8;
  // A handler program takes over another user's private message: no private window opens, and the
  // line shows only if far commands are shown.
  if (!handler.empty() && other) popup = false;
  if (settings_.popupPrivateWindows && popup) {
    const std::string word = LowerAscii(p.word);
    std::string name = p.word + " " + p.nick;
    int colour = kPrivateText;
    // "to" marks what was sent from here, so the line bears the own nick, though it goes to the
    // other user's window.
    if (word == "to") {
      name = settings_.nick;
      colour = kOwnText;
    } else if (word == "from") {
      name = p.nick;
    }
    // Uses the list's spelling of the nick, so a difference in case doesn't lead to a second
    // window.
    if (view_.privateLine) view_.privateLine(users_[static_cast<size_t>(index - 1)].nick, name, text, colour);
  } else if (popup || settings_.security.showFarCommands) {
    Line(p.word + " " + p.nick, shown, kPrivateText);
  }
  if (code == 11 || code == 12) {
    users_[static_cast<size_t>(index - 1)].mark = code == 11;
    UsersChanged();
  }
  if (code == 9 && other) {
    NoteRefusal(users_[static_cast<size_t>(index - 1)].nick);
    // Gets the words as they came, not the translated ones that were shown.
    transfer_->PeerNotice(users_[static_cast<size_t>(index - 1)].nick, text);
  }
  // Last, as the program may destroy the client.
  if (!handler.empty() && other && p.word == "from") RunNetEventHandler(p.nick, handler, text, code);
}

// Reports the activity before the program runs and clears it with an empty text afterwards. For
// the own nick the activity shows but no program runs.
void ChatClient::DeliverNetEvent(int32_t code, std::string_view nick, std::string_view text) {
  const std::string handler = view_.findNetEventHandler ? TrimText(view_.findNetEventHandler(code)) : "";
  if (handler.empty()) return;
  if (view_.farActivity) view_.farActivity(std::string(nick) + " " + std::string(text));
  const std::shared_ptr<const bool> alive = alive_;
  if (nick != settings_.nick) RunNetEventHandler(nick, handler, text, code);
  if (*alive && view_.farActivity) view_.farActivity("");
}

void ChatClient::RunNetEventHandler(std::string_view nick, const std::string& handler, std::string_view text,
                                    int32_t code) {
  // Skipping the own nick keeps a program from being started by messages it caused itself.
  if (handler.empty() || nick == settings_.nick || !view_.runProgram) return;
  // The handler may close the window, and this client with it.
  const std::shared_ptr<const bool> alive = alive_;
  const std::string error = view_.runProgram(handler, NetEventArgument(code, nick, text));
  // The alive flag is tested before connected_, which is a member and may be gone. The program's
  // error text goes back to the peer.
  if (*alive && !error.empty() && connected_) Send(OutCode::Notice, AddressedPayload(nick, notice::Wire(notice::kProgramError, {error})));
}

}  // namespace kv::communicator
