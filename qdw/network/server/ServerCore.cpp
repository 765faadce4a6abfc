/*
 * Turns connection events into a table of named clients and relays text lines between them.
 * Accepted opens a ConnState, Received cuts bytes into lines and hands them to Dispatch, and
 * Register adds the ClientRecord that gives a connection a nick. Two tables are kept: conns_ for
 * accepted connections and clients_ for registered ones, with records addressed by number from 1.
 * A send or close may change both tables before it returns, so the code works on copies and looks
 * things up again afterwards. Tick drives the ping watch, which stands back while reading_ is set
 * or pingChecks_ is off.
 */
#include "qdw/network/server/ServerCore.h"

#include <algorithm>
#include <utility>

#include "platform/Clock.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/network/protocol/NetDefaults.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

std::string ClosedConnectionReason() { return LanguageSays("closed connection", "затвори връзката"); }

namespace {

double ServerNow() { return platform::DateTimeNow(); }

// Compared in upper case, so "Server" and "sErVeR" are reserved as well.
bool IsServerName(std::string_view nick) { return UpcaseCyrText(nick) == "SERVER"; }

// A nick travels as a field of lines split at ":" and blanks: it may hold neither, nor
// control bytes that a list would show as something else. An empty one names nobody:
// lines to it and the user list could not tell that client apart.
bool IsNickCharacter(unsigned char c) { return c > 32 && c != 127 && c != ':'; }

// Bytes from 128 up pass, so nicks with Cyrillic letters are accepted; a blank, a colon or a
// control byte refuses the whole nick.
bool IsUsableNick(std::string_view nick) {
  return !nick.empty() && std::all_of(nick.begin(), nick.end(), [](char c) { return IsNickCharacter(static_cast<unsigned char>(c)); });
}

// Drops the bytes a nick may not hold and keeps the rest in order: "a b:c" gives "abc". The result
// is empty when nothing usable is left, which Register has to handle.
std::string UsablePart(std::string_view nick) {
  std::string s;
  for (char c : nick)
    if (IsNickCharacter(static_cast<unsigned char>(c))) s += c;
  return s;
}

}  // namespace

void ServerTexts::Load() {
  users = ReadMessageText(105);
  to = ReadMessageText(108);
  toAll = ReadMessageText(110);
  connected = ReadMessageText(111);
}

ServerCore::ServerCore() { EnsureNetWords(); }

ServerCore::~ServerCore() = default;

void ServerCore::Show(const std::string& sender, const std::string& text, int role) {
  if (view) view->Show(sender, text, role);
}

void ServerCore::Log(std::string_view text) {
  if (log && log->settings.active) WriteLogLine(*log, text);
}

// Forgets the records without closing connections or telling anyone; conns_ is left as it is. Ping
// checks are switched back on.
void ServerCore::ResetClientTable() {
  clients_.clear();
  pingChecks_ = true;
  if (view) view->UsersChanged();
}

// Returns the record number, or 0 for nobody, which is why numbering starts at 1. Both sides are
// put in upper case, so "Ana" and "ANA" are the same client.
int32_t ServerCore::FindClientByNick(std::string_view nick) const {
  const std::string key = UpcaseCyrText(nick);
  for (int32_t i = Count(); i >= 1; --i)
    if (UpcaseCyrText(Client(i).nick) == key) return i;
  return 0;
}

int32_t ServerCore::FindClientByConnection(const NetConnection* c) const {
  for (int32_t i = Count(); i >= 1; --i)
    if (Client(i).connection == c) return i;
  return 0;
}

bool ServerCore::RenameClient(int32_t i, std::string_view text) {
  // Cut to kNickLength first and trimmed after, so a blank left at the cut does not make the nick
  // unusable.
  const std::string nick = TrimBlanks(text.substr(0, kNickLength));
  // The client's own record takes part in the search, so a change of letter case alone, "ana" to
  // "Ana", is refused as busy.
  if (IsServerName(nick) || !IsUsableNick(nick) || FindClientByNick(nick) != 0) return false;
  // A number outside the table changes nothing but still returns true: the answer then means just
  // that the nick is usable and free.
  if (i < 1 || i > Count()) return true;
  clients_[static_cast<size_t>(i - 1)].nick = nick;
  if (view) view->UsersChanged();
  return true;
}

// Tries "Ana_1", then "Ana_2" and so on until no record has the name. The loop ends because the
// table holds a limited number of records.
std::string ServerCore::FreeNickSuggestion(std::string_view nick) const {
  for (int n = 1;; ++n) {
    std::string s = std::string(nick) + "_" + std::to_string(n);
    if (FindClientByNick(s) == 0) return s;
  }
}

// Passing 0 as `except` leaves nobody out, since no record has that number.
void ServerCore::SendToAll(std::string_view text, int32_t except, bool show) {
  // A copy of the targets: a send that closes a connection changes the table at once.
  std::vector<NetConnection*> targets;
  targets.reserve(clients_.size());
  for (int32_t i = Count(); i >= 1; --i)
    if (i != except && Client(i).connection) targets.push_back(Client(i).connection);
  // Send refuses a closed connection itself.
  if (sink)
    sink->SendToMany(text, targets.data(), targets.size());
  else
    for (NetConnection* c : targets) c->Send(text);
  if (show) Show("", texts.toAll + ":" + std::string(text), kColourSystem);
  if (log && log->settings.active) Log("SEND_MASS /" + MaskedLine(text));
}

// The window shows the message even when no client has the target nick; the relay and the log
// entry need a match.
void ServerCore::SendPrivate(std::string_view sender, std::string_view target, std::string_view body) {
  const int32_t t = FindClientByNick(target);
  if (t != 0) {
    const std::string line = RelayLine(kNetPrivate, sender, target, body);
    if (NetConnection* c = Client(t).connection; c && c->IsOpen()) c->Send(line);
    if (log && log->settings.active) Log("SEND_TO_ONE " + line);
  }
  if (view)
    Show("", std::string(sender) + ":" + texts.to + ":" + std::string(target) + ":" + std::string(body), kColourPrivate);
}

void ServerCore::SendKeyed(int word, std::string_view sender, std::string_view target, std::string_view body) {
  // A target of "." is relayed to nobody and not logged; it still appears in the window, with the
  // body replaced by asterisks.
  if (target != ".") {
    if (const int32_t t = FindClientByNick(target); t != 0) {
      if (NetConnection* c = Client(t).connection; c && c->IsOpen()) c->Send(RelayLine(word, sender, target, body));
      // The key itself never reaches the log.
      if (log && log->settings.active) Log("SEND_UL " + RelayLine(word, sender, target, "***"));
    }
  }
  if (view) Show("", std::string(sender) + ":" + texts.to + ":" + std::string(target) + ":***", kColourPrivate);
}

void ServerCore::ForwardFileOffer(int word, std::string_view sender, std::string_view target, std::string_view body) {
  if (const int32_t t = FindClientByNick(target); t != 0) {
    const std::string line = RelayLine(word, sender, target, body);
    if (NetConnection* c = Client(t).connection; c && c->IsOpen()) c->Send(line);
    if (log && log->settings.active) Log("SEND_FR " + line);
  }
  if (view)
    Show("", std::string(sender) + ": " + NetWordText(word) + " to:" + std::string(target) + ":" + std::string(body),
         kColourPrivate);
}

void ServerCore::SendToTarget(int word, std::string_view sender, std::string_view target, std::string_view body) {
  const std::string line = RelayLine(word, sender, target, body);
  if (const int32_t t = FindClientByNick(target); t != 0) {
    if (NetConnection* c = Client(t).connection; c && c->IsOpen()) c->Send(line);
    if (log && log->settings.active) Log("SEND_SM " + line);
  }
  if (view) Show("", line, kColourPrivate);
}

void ServerCore::RemoveClient(int32_t i, std::string_view reason, bool close) {
  if (i < 1 || i > Count()) return;
  // The record goes first, so a connection already closed (or one whose close reports
  // back at once) can never keep it in the table.
  const ClientRecord r = clients_[static_cast<size_t>(i - 1)];
  // Later records move down by one here, so a number a caller holds may now mean another client.
  // After removing 3 of 5, the old 4 is 3.
  clients_.erase(clients_.begin() + (i - 1));
  // A connection this closes ends as any closed connection does, and says so.
  std::string said(reason);
  if (close && r.connection && r.connection->IsOpen()) {
    r.connection->Close();
    Log("BAN_USER " + r.nick + "(" + r.address + ")");
    // Replaces the caller's reason: the other clients read the plain closed connection text
    // whenever this call did the closing.
    said = ClosedConnectionReason();
  }
  if (view) {
    view->UsersChanged();
    view->TimesChanged();
  }
  // The record is already gone, so nobody needs to be left out. The send may itself close further
  // connections and remove more records before it returns.
  SendToAll(WordLine(kNetUserExits, r.nick + " " + said), 0, true);
}

void ServerCore::CloseClient(int32_t i) {
  if (i >= 1 && i <= Count()) {
    // Kept before closing, because Close may report back through Disconnected and remove the
    // record; number i could then belong to someone else. The lookup below therefore goes by
    // connection.
    NetConnection* c = Client(i).connection;
    if (c && c->IsOpen()) c->Close();
    // Closed without a disconnection report: the record must still go.
    if (const int32_t j = FindClientByConnection(c); j != 0) RemoveClient(j, ClosedConnectionReason(), false);
  }
  if (view) view->StateChanged();
}

// Works from the end and reads Count() afresh each time, since one removal can lead to others.
// Each call erases a record before doing anything else, so the loop ends.
void ServerCore::RemoveAllClients(std::string_view reason) {
  while (Count() > 0) RemoveClient(Count(), reason, true);
}

void ServerCore::CloseAllConnections() {
  RemoveAllClients(ClosedConnectionReason());
  // Copied out because a close that reports back erases from conns_, which would break iteration
  // over the map. The count test before IsOpen skips pointers that have already been dropped.
  std::vector<NetConnection*> open;
  for (auto& [c, s] : conns_) open.push_back(c);
  for (NetConnection* c : open)
    if (conns_.count(c) && c->IsOpen()) c->Close();
  // Disconnected ignores connections missing from this map, so reports arriving later do nothing.
  conns_.clear();
}

void ServerCore::Accepted(NetConnection* c) {
  ConnState& s = conns_[c];
  // An entry may already exist under the same pointer; the reset keeps leftover input from running
  // into the new connection's first line.
  s.framer.Reset();
  // DropUnregistered measures from this moment if no registration follows.
  s.acceptedAt = ServerNow();
  const std::string address = c->PeerAddress();
  Show("", address + " " + texts.connected, kColourSystem);
  Log("CONNECTED " + address);
}

void ServerCore::Received(NetConnection* c, std::string_view bytes) {
  auto it = conns_.find(c);
  if (it == conns_.end()) return;
  // Saved and put back rather than simply cleared, so a nested read does not end the outer one's
  // protection from the ping sweep.
  const bool wasReading = reading_;
  reading_ = true;
  // The lines of one read go to the log together.
  struct Held {
    LogFileObj* log;
    ~Held() {
      if (log) ReleaseLogLines(*log);
    }
  } held{log && log->settings.active ? log : nullptr};
  if (held.log) HoldLogLines(*held.log);
  std::vector<std::string> lines;
  // All lines are taken into a local vector before any is handled. Dispatch may erase the entry
  // `it` points to, so the framer is not touched after this.
  it->second.framer.Feed(bytes, lines);
  const bool logging = log && log->settings.active;
  for (const std::string& line : lines) {
    // Parsed once: the log and the dispatch read the same parts.
    const NetLine l = ParseNetLine(line);
    if (logging && l.word != kNetPong) Log("RECEIVED_TEXT " + MaskedLine(line, l));
    Dispatch(c, l);
    if (!conns_.count(c)) break;  // the line closed its own connection
  }
  // Shows what Dispatch queued with PushServerMessage, such as unknown commands and failed echoes.
  FlushMessages(ServerMessages, [this](const std::string& t) { Show("", t, kColourPrivate); });
  reading_ = wasReading;
}

void ServerCore::Dispatch(NetConnection* c, const NetLine& l) {
  // Ping checks are off while a line is handled, so a Tick arriving in between cannot remove
  // clients. Restore puts the earlier value back on every return path.
  const bool checks = pingChecks_;
  pingChecks_ = false;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{pingChecks_, checks};

  if (l.word == kNetRegisterAs) return Register(c, l.rest);
  const SenderText st = SplitSenderText(l.rest);
  std::string sender = st.sender, text = st.text;
  int32_t i = 0;
  if (l.word != 0) {
    i = FindClientByConnection(c);
    // A line never speaks for another client: what it claims as sender stays in its text.
    if (i != 0 && sender != Client(i).nick) {
      // If Ana's connection sends a line claiming sender "Bob" with text "hi", the relay carries
      // sender "Ana" and the full "Bob:hi" as text.
      sender = Client(i).nick;
      text = l.rest;
    }
  } else {
    i = FindClientByNick(st.sender);
  }
  if (i == 0) {
    c->Send(WordLine(kNetErrorCon, "you are unknown user, try to register (" + l.rest + ")"));
    return;
  }
  // This reference points into clients_ and is good only until a send or close that may remove
  // records. The copies in sender and text outlive that.
  ClientRecord& r = clients_[static_cast<size_t>(i - 1)];
  // The state is overwritten just below, and the pong case has to know whether a ping was
  // outstanding.
  const int32_t before = r.state;
  r.lastHeard = ServerNow();
  // Closed and silent records keep their state even when a line arrives, so the next sweep still
  // removes them.
  if (r.state == kClientNew || r.state == kClientPinged) r.state = kClientHeard;

  switch (l.word) {
    case kNetAMessage:
      Show(st.sender, st.text, kColourInput);
      if (sender == st.sender)
        SendToAll(WordLine(kNetAMessage, l.rest), 0, false);
      else
        SendToAll(WordLine(kNetAMessage, sender + ":" + text), 0, false);
      break;
    case kNetDisconnect:
      CloseClient(i);
      break;
    case kNetPong:
      // A pong without an outstanding ping still refreshes lastHeard, but gives no round trip, as
      // pingSent would be stale.
      if (before == kClientPinged) {
        r.roundTrip = r.lastHeard - r.pingSent;
        if (showPings) Show("", l.rest + " " + PingTimeText(r.roundTrip), kColourPing);
        if (view) view->Indicator(0);
      }
      break;
    case kNetSetNick: {
      std::string first, remainder;
      SplitFirstWord(l.rest, first, remainder);
      Show(first, remainder, kColourSystem);
      const std::string oldNick = r.nick;
      if (RenameClient(i, l.rest)) {
        // Clients learn the nick the server keeps, not a longer one they could not use.
        const std::string message = WordLine(kNetSetNick, oldNick + " " + Client(i).nick);
        Show("", message, kColourInput);
        SendToAll(message, 0, false);
      } else {
        Show("", WordLine(kNetSetNick, oldNick + " " + l.rest), kColourInput);
        c->Send(WordLine(kNetAMessage, "server: This nick \"" + l.rest + "\" is busy"));
      }
      break;
    }
    case kNetPrivate: {
      const TargetBody tb = SplitTargetBody(text);
      SendPrivate(sender, tb.target, tb.body);
      // The echo confirms that the server handled the line, not that the target got it; it goes
      // out even when nobody has that nick.
      if (!c->Send(SrvEchoText())) PushServerMessage(LanguageSays("cannot send echo to ", "ехото не може да се изпрати на ") + sender);
      break;
    }
    case kNetFile:
    case kNetFileAuto:
    case kNetGetFile:
    case kNetSendFast: {
      const TargetBody tb = SplitTargetBody(text);
      ForwardFileOffer(l.word, sender, tb.target, tb.body);
      break;
    }
    case kNetAcceptFBusy: {
      const TargetBody tb = SplitTargetBody(text);
      // Whatever body the client sent is dropped in favour of this fixed text.
      SendToTarget(l.word, sender, tb.target, "User File Receiver is busy");
      break;
    }
    case kNetAcceptReady:
    case kNetAcceptRdyC:
    case kNetStartSend:
    case kNetCancelFileS:
    case kNetCancelFileR:
    case kNetUserToUser: {
      const TargetBody tb = SplitTargetBody(text);
      SendToTarget(l.word, sender, tb.target, tb.body);
      break;
    }
    case kNetUnlock:
    case kNetLock:
    case kNetAdmin: {
      const TargetBody tb = SplitTargetBody(text);
      SendKeyed(l.word, sender, tb.target, tb.body);
      break;
    }
    default:
      PushServerMessage(LanguageSays("unknown command \"", "непозната команда \"") + l.rest + "\"");
      break;
  }
}

void ServerCore::Register(NetConnection* c, const std::string& rest) {
  const std::string nick = rest.substr(0, std::min<size_t>(rest.size(), kNickLength));
  if (const int32_t already = FindClientByConnection(c); already != 0) {
    // One connection is one client: a second record would outlive the connection.
    c->Send(WordLine(kNetErrorCon, "you are already registered as " + Client(already).nick));
    return;
  }
  if (!IsUsableNick(nick)) {
    // Refused as a taken nick is, with a nick that would do in its place.
    const std::string usable = UsablePart(nick);
    // "a b" is offered as "ab" if that is free, otherwise as "ab_1". A nick with nothing usable,
    // such as "::", leads to "Guest_1" or the next free number.
    const bool free = !usable.empty() && !IsServerName(usable) && FindClientByNick(usable) == 0;
    c->Send(WordLine(kNetTryNick, free ? usable : FreeNickSuggestion(usable.empty() ? "Guest" : usable)));
    c->Send(WordLine(kNetErrorCon, "this nick(" + usable + ") is not allowed, please try another"));
    return;
  }
  if (FindClientByNick(nick) != 0 || IsServerName(nick)) {
    c->Send(WordLine(kNetTryNick, FreeNickSuggestion(nick)));
    c->Send(WordLine(kNetErrorCon, "this nick(" + nick + ") already exists, please try another"));
    return;
  }
  if (Count() >= kMaxClients) {
    // Refused plainly: the client must not believe it is registered.
    c->Send(WordLine(kNetErrorCon, "the server is full (" + std::to_string(kMaxClients) + " users), try later"));
    Log("SERVER_FULL " + c->PeerAddress());
    c->Close();
    return;
  }
  ClientRecord r;
  r.nick = nick;
  r.address = c->PeerAddress();
  r.port = c->PeerPort();
  r.connectTime = r.lastHeard = ServerNow();
  r.connection = c;
  clients_.push_back(r);
  if (view) {
    view->UsersChanged();
    view->TimesChanged();
  }
  c->Send(WordLine(kNetWelcome, nick + " - " + hostName));
  std::string welcome = TrimBlanksLong(welcomeText);
  if (!welcome.empty()) {
    c->Send(NetWordText(kNetWelcome));
    // Splits at carriage returns and drops a line feed that follows one: "Hi\r\nBye" is sent as
    // "Hi" and "Bye". Blank lines go out as empty pieces, and the bare welcome word before and
    // after marks the block.
    while (!welcome.empty()) {
      const size_t cr = welcome.find('\r');
      std::string piece = welcome.substr(0, cr);
      if (!piece.empty() && piece.front() == '\n') piece.erase(0, 1);
      c->Send(WordLine(kNetWelcome, piece));
      welcome = cr == std::string::npos ? std::string() : welcome.substr(cr + 1);
    }
    c->Send(NetWordText(kNetWelcome));
  }
  // The new record was appended last, so the count is its number. The others get the newcomer's
  // line, while the newcomer gets the full list, itself included.
  const int32_t self = Count();
  SendToAll(WordLine(kNetNewUser, nick + " " + r.address), self, false);
  for (int32_t k = 1; k <= Count(); ++k) c->Send(WordLine(kNetUserList, Client(k).nick + " " + Client(k).address));
  Show("", texts.connected + " " + nick, kColourSystem);
  if (view) view->StateChanged();
}

void ServerCore::Disconnected(NetConnection* c) {
  if (!conns_.count(c)) return;
  Show("", c->PeerAddress() + LanguageSays(" disconnected", " прекъсна връзката"), kColourSystem);
  // Erased before the records go, so a second report for this connection stops at the check above,
  // and Received sees that it must drop the remaining lines.
  conns_.erase(c);
  // Every record of the connection goes; none may keep a pointer to it.
  while (const int32_t i = FindClientByConnection(c)) RemoveClient(i, ClosedConnectionReason(), false);
}

// Only reports; the closing is left to the caller. For an unregistered connection the name part is
// empty and just the address in brackets is shown.
void ServerCore::CutOff(NetConnection* c) {
  const int32_t i = FindClientByConnection(c);
  const std::string who = (i != 0 ? Client(i).nick : std::string()) + "(" + c->PeerAddress() + ")";
  Show(LanguageSays("server", "сървър"),
       who + LanguageSays(" does not read what it is sent, cut off", " не чете изпратеното и е изключен"), kColourSystem);
  Log("CUT_OFF " + who);
}

void ServerCore::ConnectionError(NetConnection* c, int code) {
  const std::string text = "Client Error (code:" + std::to_string(code) + ")";
  // The record is not removed here: that happens when the close is reported to Disconnected, or in
  // a later ping sweep that finds the connection not open.
  if (c->IsOpen()) c->Close();
  Show(LanguageSays("server", "сървър"),
       LanguageSays("Client Error (code:", "Грешка на клиента (код:") + std::to_string(code) + ")", kColourSystem);
  Log(text);
}

// Moves one record along heard, pinged, silent, without removing it. Time counts from lastHeard,
// not from the ping: with an interval of 10 and a tolerance of 3, the ping goes out past 10 and
// the client turns silent past 30.
void ServerCore::CheckClientPing(int32_t i, double now) {
  ClientRecord& r = clients_[static_cast<size_t>(i - 1)];
  const double elapsed = now - r.lastHeard;
  if (elapsed <= PingInterval) return;
  if (r.state == kClientHeard || r.state == kClientNew) {
    r.pingSent = now;
    r.roundTrip = 0;
    if (r.connection && r.connection->IsOpen()) {
      r.connection->Send(WordLine(kNetPing, r.nick));
      r.state = kClientPinged;
    } else {
      r.state = kClientClosed;
    }
  } else if (r.state == kClientPinged) {
    // With an interval of 0 the limit would be 0 too; the second test keeps clients from being
    // marked silent at once.
    if (elapsed > PingTolerance * PingInterval && PingInterval > 0) r.state = kClientSilent;
  } else if (r.state != 2 && r.state != kClientClosed && r.state != kClientSilent) {
    r.state = kClientClosed;
  }
}

void ServerCore::PingSweep() {
  const double now = ServerNow();
  // First pass marks, second removes. Both run downwards, because a removal shifts just the higher
  // numbers, and both check the number against Count() again, since a send or close can shrink the
  // table by more than one.
  for (int32_t i = Count(); i >= 1 && !reading_ && pingChecks_; --i)
    if (i <= Count()) CheckClientPing(i, now);
  for (int32_t i = Count(); i >= 1 && !reading_ && pingChecks_; --i) {
    if (i > Count()) continue;
    const int32_t s = Client(i).state;
    if (s == kClientClosed || s == kClientSilent) RemoveClient(i, ClosedConnectionReason(), true);
  }
  if (!reading_ && view) view->Indicator(kIndicatorColour1);
}

void ServerCore::DropUnregistered(double now) {
  // A connection that never registers is never pinged; it may stay as long as a silent
  // client would.
  const double limit = PingTolerance * PingInterval;
  // A zero interval or tolerance turns this check off instead of closing everything at once.
  if (limit <= 0) return;
  // Collected first, because closing changes conns_. Each pointer is looked up again before use,
  // as an earlier close may have dropped it.
  std::vector<NetConnection*> stale;
  for (auto& [c, s] : conns_)
    if (now - s.acceptedAt > limit && FindClientByConnection(c) == 0) stale.push_back(c);
  for (NetConnection* c : stale) {
    if (!conns_.count(c)) continue;
    const std::string address = c->PeerAddress();
    Show("", address + LanguageSays(" unregistered, closed", " не се регистрира, затворена"), kColourSystem);
    Log("UNREGISTERED " + address);
    // Erased before the close, so the report that follows finds no entry and the window gets no
    // second line about it.
    conns_.erase(c);
    c->Close();
  }
}

void ServerCore::Tick() {
  ++ticks_;
  if (pingChecks_) {
    PingSweep();
    // Asked again after the sweep, whose sends and closes may have changed what is going on.
    if (!reading_) DropUnregistered(ServerNow());
  }
  // Ticks count even with ping checks off. At the default one-second timer the connected times
  // refresh every 20 seconds.
  if (ticks_ % 20 == 0 && view) view->TimesChanged();
}

}  // namespace qdw
