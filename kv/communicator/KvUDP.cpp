/*
 * Exchanges short texts with other programs over UDP and keeps the data behind a message window.
 * One shared object, reached through Udp(), holds the socket, a list of nicks with addresses, the
 * window's lines and the traffic counters. OpenUdp binds the port and hooks up OnReadyRead, which
 * passes each datagram to ReceiveDatagram; outgoing texts go through UdpSendTo. A datagram is one
 * length byte followed by the text. The first foreign sender is remembered, and AnswerDestination
 * directs later sends for it to the port it really uses.
 */
#include "kv/communicator/KvUDP.h"

#include <QCoreApplication>

#include <algorithm>
#include <charconv>

#include "kv/communicator/ChatProtocol.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/net/NetSockets.h"

namespace kv::communicator {
namespace {

// The counters are 32-bit like the fields the scene objects read; they wrap, never trap.
int32_t WrapAdd(int32_t a, size_t b) {
  // Added as unsigned because signed overflow is undefined in C++: 2147483647 plus 1 becomes
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The whole text must be a number: " 80 " gives 80, while "80x" and "+80" fail. out may have been
// written even on failure ("80x" leaves 80 in it), so callers must test the result before using
// it.
bool ReadTrimmedDecimal(std::string_view text, int64_t& out) {
  const std::string t = TrimText(text);
  if (t.empty()) return false;
  const char* end = t.data() + t.size();
  auto [p, ec] = std::from_chars(t.data(), end, out);
  return ec == std::errc() && p == end;
}

constexpr int kAddressInUse = 8;  // QAbstractSocket::AddressInUseError

// A socket's failure in words of the configuration's language, its number after them.
std::string SocketError(const platform::net::UdpPort& s) {
  // The codes are numbered as in QAbstractSocket::SocketError. Code 8 reads "the port is in use by
  // another program (error 8)"; a code without its own words keeps the general ones and can still
  // be told by its number.
  const int code = s.Error();
  const char* english = "the socket failed";
  const char* bulgarian = "сокетът отказа";
  switch (code) {
    case 3: english = "no permission for the port"; bulgarian = "няма разрешение за порта"; break;
    case 4: english = "the system has no socket to spare"; bulgarian = "системата няма свободен сокет"; break;
    case 6: english = "the datagram is too large"; bulgarian = "дейтаграмата е твърде голяма"; break;
    case 7: english = "the network cannot be reached"; bulgarian = "мрежата е недостъпна"; break;
    case kAddressInUse: english = "the port is in use by another program"; bulgarian = "портът е зает от друга програма"; break;
    case 9: english = "the address is not one of this machine"; bulgarian = "адресът не е на тази машина"; break;
    default: break;
  }
  return ConfigurationSays(english, bulgarian) + " (" + ConfigurationSays("error ", "грешка ") + std::to_string(code) + ")";
}

// Collects all IPv4 addresses for IsOwnAddress and picks one to show. The first is taken, but a
// loopback one gives way to the first that is not: from loopback, LAN, second LAN, the first LAN
// address stays.
void FillOwnAddresses(const platform::net::Network& network, TKudpSocket& s) {
  for (const platform::net::InterfaceAddress& a : network.IPv4Addresses()) {
    s.ownAddresses.push_back(a.text);
    if (s.addressText.empty() || (!a.loopback && s.addressText.rfind("127.", 0) == 0)) s.addressText = a.text;
  }
}

}  // namespace

TKudpSocket::TKudpSocket() = default;

// Closing may happen inside the socket's own read callback (a receive hook), which the
// socket allows.
TKudpSocket::~TKudpSocket() {
  // Without an application object Qt's socket machinery is gone; the process is ending.
  if (!QCoreApplication::instance()) (void)socket.release();
}

UdpMessaging::UdpMessaging() = default;
UdpMessaging::~UdpMessaging() = default;

// Created on first use and destroyed at process exit, when the application object may be gone
// already; ~TKudpSocket allows for that.
UdpMessaging& Udp() {
  static UdpMessaging udp;
  return udp;
}

void UdpMessaging::AddLine(std::string line) {
  auto& lines = window_.lines;
  // A full box loses a block of its oldest lines at once, not one per new line. window_.added
  // keeps counting and does not shrink with them.
  if (lines.size() >= kUdpBoxLines) lines.erase(lines.begin(), lines.begin() + kUdpBoxLinesDropped);
  lines.push_back(std::move(line));
  ++window_.added;
  if (window_.changed) window_.changed();
}

// A valid port closes an open socket and opens a new one, even if the number is the same. Any
// other text keeps port_; if messaging is open then, the socket and the peers stay, and only the
// lines, ticks and counters start afresh.
void UdpMessaging::OpenUdp(std::string_view portText) {
  int64_t n = 0;
  if (ReadTrimmedDecimal(portText, n) && n > 0 && n <= 65535) {
    if (open_) CloseUdp();
    port_ = static_cast<int32_t>(n);
  }
  // Emptied first, so a failing bind below stays readable.
  window_.lines.clear();
  ++window_.clears;
  bool started = false;
  if (!open_) {
    if (window_.create) window_.create();
    window_.portField = port_;
    peers_.clear();
    socket_ = std::make_unique<TKudpSocket>();
    socket_->port = port_;
    std::string noNetwork;
    if (platform::net::Network* network = platform::net::OpenNetwork(&noNetwork)) {
      FillOwnAddresses(*network, *socket_);
      socket_->socket = network->NewUdpPort();
      // Nothing leaves the socket's slot: a datagram whose handling throws is dropped, said.
      socket_->socket->onReadyRead = [this] {
        try {
          OnReadyRead();
        } catch (...) {
          AddLine(DroppedEventText());
        }
      };
      platform::net::UdpPort& s = *socket_->socket;
      const std::string port = std::to_string(port_);
      if (s.Bind(localAddress_, static_cast<uint16_t>(port_))) {
        started = true;
      } else if (s.Error() == kAddressInUse) {
        // Another program here holds the port: this one takes a free one, where the
        // answers to what it sends come back.
        const std::string why = SocketError(s);
        // Port 0 lets the system choose. port_ keeps the wanted number, since it is also the port
        // texts are sent to; LocalPort gives the one really held.
        started = s.Bind(localAddress_, 0);
        AddLine(ConfigurationSays("Port ", "Порт ") + port + ": " + why +
                (started ? ConfigurationSays("; started on port ", "; стартирано на порт ") + std::to_string(s.LocalPort())
                         : "; " + SocketError(s)));
      } else {
        AddLine(ConfigurationSays("Cannot open port ", "Не може да се отвори порт ") + port + ": " + SocketError(s));
      }
    } else {
      AddLine(noNetwork);
    }
    // Open even if binding failed, so the window can show why and CloseUdp has something to close.
    // While open_ is true, socket_ exists, which SendByHand relies on.
    open_ = true;
    const std::string where =
        socket_->addressText + "/" + std::to_string(started ? socket_->socket->LocalPort() : port_);
    window_.started = started;
    window_.where = where;
    SayStateAgain();
  }
  firstReceiveTick = 0;
  lastReceiveTick = 0;
  datagramsSent = 0;
  exchangeCounter = 1;
  exchangeFlag = 0;
  ResetUdpCounters();
  if (window_.changed) window_.changed();
}

// Rebuilds the text from the stored result, so it can be called again to say the same state in the
// configuration's current language. Before the first OpenUdp there is nothing to say.
void UdpMessaging::SayStateAgain() {
  if (window_.where.empty()) return;
  window_.stateText = window_.started ? ConfigurationSays("Started on ", "Стартирано на ") + window_.where
                                      : ConfigurationSays("Not started on ", "Не е стартирано на ") + window_.where;
}

void UdpMessaging::CloseUdp() {
  if (!open_) return;
  // Cleared first, so a window_.destroy that calls back into CloseUdp returns at once. Lines,
  // peers and port_ are kept.
  open_ = false;
  socket_.reset();
  window_.visible = false;
  if (window_.destroy) window_.destroy();
}

void UdpMessaging::ShowUdpWindow() {
  if (!open_) OpenUdp("");
  window_.visible = true;
  if (window_.changed) window_.changed();
}

void UdpMessaging::HideUdpWindow() {
  window_.visible = false;
  if (window_.changed) window_.changed();
}

// A peer may hold another port than the usual one, for example after falling back to a free one.
// With port_ 5000 and the remembered sender on 5001, a text for its address and port 5000 goes to
// 5001; a text for port 6000 is left alone. Any two addresses of this machine count as the same.
void UdpMessaging::AnswerDestination(std::string& address, int32_t& port) const {
  if (!socket_ || socket_->remotePort == 0 || port != port_) return;
  const std::string& remote = socket_->remoteAddress;
  if (address == remote || (IsOwnAddress(address) && IsOwnAddress(remote))) {
    address = remote;
    port = socket_->remotePort;
  }
}

// Compares with the port really held, not port_, so another program on this machine is not taken
// for this one.
bool UdpMessaging::IsOwnSocket(std::string_view address, int32_t port) const {
  return socket_ && socket_->socket && port == socket_->socket->LocalPort() && IsOwnAddress(address);
}

// Returns true only if the whole datagram was handed over; a failure also writes a line. The
// counters grow in both cases.
bool UdpMessaging::UdpSendTo(std::string_view text, std::string_view named, int32_t namedPort) {
  if (!socket_ || !socket_->socket || namedPort <= 0 || namedPort > 65535) return false;
  if (!platform::net::OpenNetwork()->IsIPv4Address(std::string(named))) {
    // A nick nobody added is not an address; it must not become a broadcast.
    AddLine(ConfigurationSays("bad address ", "грешен адрес ") + std::string(named));
    return false;
  }
  std::string address(named);
  int32_t port = namedPort;
  AnswerDestination(address, port);
  const std::string body = CutText(text, kUdpDatagramMax - 1);
  // "hello" leaves as 6 bytes: the value 5, then the text. The cut above keeps room for this byte.
  std::string datagram(1, static_cast<char>(body.size()));
  datagram += body;
  datagramsSent = WrapAdd(datagramsSent, 1);
  const int64_t n = socket_->socket->SendTo(datagram.data(), static_cast<int64_t>(datagram.size()), address,
                                            static_cast<uint16_t>(port));
  if (n < static_cast<int64_t>(datagram.size()))
    AddLine(ConfigurationSays("Cannot send to ", "Не може да се прати до ") + address + "/" + std::to_string(port) +
            ": " + SocketError(*socket_->socket));
  bytesSent = WrapAdd(bytesSent, datagram.size());
  return n == static_cast<int64_t>(datagram.size());
}

// Takes "target:text", where the target is a nick from the list, an address, or "*" for all peers.
// An unknown nick is passed on as an address, and UdpSendTo turns it down.
void UdpMessaging::UdpSendText(std::string_view targetAndText, bool quiet) {
  if (!open_) return;
  const TextSplit s = SplitTextAtChar(targetAndText, ':');
  std::string address = UdpAddressOfNick(s.head);
  if (address.empty()) address = s.head;
  if (port_ <= 0 || address.empty() || s.tail.empty()) return;
  if (address != "*") {
    UdpSendTo(s.tail, address, port_);
    if (window_.visible && !quiet) AddLine(s.tail);
    return;
  }
  // Copied: a failed send writes a line, and a view may run events meanwhile.
  const std::vector<UdpPeer> peers = peers_;
  for (const UdpPeer& p : peers)
    if (!ComesBackHere(p.address, port_)) UdpSendTo(s.tail, p.address, port_);
}

// Tells whether a text would reach this very socket, so that a send to all does not echo. The
// address alone is not enough: another program on this machine has the same one with a different
// port and must still get the text. Without a bound port, an own address counts as coming back.
bool UdpMessaging::ComesBackHere(const std::string& address, int32_t port) const {
  std::string to = address;
  AnswerDestination(to, port);
  return IsOwnAddress(to) && (!socket_ || !socket_->socket || port == socket_->socket->LocalPort() ||
                              socket_->socket->LocalPort() == 0);
}

// True means that the input was usable, not that it arrived: the text is added to the window even
// when a send fails, after the line about the failure.
bool UdpMessaging::SendByHand(std::string_view address, std::string_view portText, std::string_view text) {
  const std::string to = TrimText(address);
  const std::string body = TrimText(text);
  int64_t port = 0;
  if (!open_ || !ReadTrimmedDecimal(portText, port) || port <= 0 || port > 65535 || to.empty() || body.empty()) return false;
  std::string me = UdpNickOfAddress(socket_->addressText);
  if (me.empty()) me = kv::ConfigurationSays("me", "аз");
  if (to == "*") {
    const std::vector<UdpPeer> peers = peers_;
    for (const UdpPeer& p : peers)
      if (!ComesBackHere(p.address, static_cast<int32_t>(port))) UdpSendTo(body, p.address, static_cast<int32_t>(port));
  } else {
    UdpSendTo(body, to, static_cast<int32_t>(port));
  }
  AddLine(me + ":" + body);
  return true;
}

// A nick already listed, in whatever letter case, gets the new address in place, so this works
// even when the list is full; only a new nick can then be refused.
bool UdpMessaging::AddUdpPeer(std::string_view nick, std::string_view address) {
  int i = FindUdpPeerByNick(nick);
  if (i == 0) {
    if (peers_.size() >= kMaxUdpPeers) return false;
    peers_.emplace_back();
    i = static_cast<int>(peers_.size());
  }
  peers_[static_cast<size_t>(i - 1)] = {CutText(TrimText(nick), kUdpPeerTextMax),
                                        CutText(TrimText(address), kUdpPeerTextMax)};
  return true;
}

void UdpMessaging::SetUdpFirstReceivePrograms(std::string_view first, std::string_view second) {
  firstReceiveProgram = CutText(first);
  timeoutProgram = CutText(second);
}

// Unreadable text sets the timeout to 0 and does not keep the old one. The ticks and counters are
// cleared as well, so no measurement runs across the change.
void UdpMessaging::SetUdpTimeout(std::string_view text) {
  int64_t n = 0;
  // A number past 32 bits is as unreadable as a word.
  timeout = ReadTrimmedDecimal(text, n) && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
  firstReceiveTick = 0;
  lastReceiveTick = 0;
  ResetUdpCounters();
}

void UdpMessaging::ResetUdpCounters() {
  rateStartTick = 0;
  bytesSent = 0;
  bytesReceived = 0;
}

// Gives a position counted from 1, so 0 can mean not found; callers subtract 1. Both sides are
// trimmed and in upper case before comparing.
int UdpMessaging::FindUdpPeerByNick(std::string_view nick) const {
  const std::string key = TrimText(TextToUpper(CutText(nick, kUdpPeerTextMax)));
  for (size_t i = peers_.size(); i > 0; --i)
    if (TrimText(TextToUpper(peers_[i - 1].nick)) == key) return static_cast<int>(i);
  return 0;
}

// Several nicks may share an address. The search runs from the end, so the one added last names
// the sender.
int UdpMessaging::FindUdpPeerByAddress(std::string_view address) const {
  for (size_t i = peers_.size(); i > 0; --i)
    if (peers_[i - 1].address == address) return static_cast<int>(i);
  return 0;
}

std::string UdpMessaging::UdpAddressOfNick(std::string_view nick) const {
  const int i = FindUdpPeerByNick(nick);
  return i ? peers_[static_cast<size_t>(i - 1)].address : std::string();
}

std::string UdpMessaging::UdpNickOfAddress(std::string_view address) const {
  const int i = FindUdpPeerByAddress(address);
  return i ? peers_[static_cast<size_t>(i - 1)].nick : std::string();
}

bool UdpMessaging::IsOwnAddress(std::string_view address) const {
  if (!socket_) return false;
  return std::find(socket_->ownAddresses.begin(), socket_->ownAddresses.end(), address) !=
         socket_->ownAddresses.end();
}

void UdpMessaging::ReceiveDatagram(const std::string& data, const std::string& ip, int32_t port) {
  if (data.size() > 1) {
    // The length byte is the sender's word; the datagram's own size bounds it.
    const size_t n = std::min<size_t>(static_cast<uint8_t>(data[0]), data.size() - 1);
    const std::string text = data.substr(1, n);
    if (window_.visible && GetNthWord(text, 2) != "S") {
      const std::string nick = UdpNickOfAddress(ip);
      if (!nick.empty())
        AddLine(nick + ": " + text);
      else
        AddLine(ip + "/" + std::to_string(port_) + "/" + std::to_string(port) + ":(" + text + ")");
    }
    // The hook may close messaging, so socket_ is tested again below.
    if (receiveHook) receiveHook(ip, port, text);
  }
  // Counts the length byte too, and also datagrams with no text, which skip the block above but
  // can still set the sender to answer.
  bytesReceived = WrapAdd(bytesReceived, data.size());
  // The first sender is the one answers go back to; what this program sent itself is none.
  if (socket_ && socket_->remotePort == 0 && !IsOwnSocket(ip, port)) {
    socket_->remoteAddress = ip;
    socket_->remotePort = port;
  }
}

void UdpMessaging::OnReadyRead() {
  char buffer[kUdpDatagramMax];
  // Each datagram is checked for the socket again: a receive hook may close messaging.
  while (open_ && socket_ && socket_->socket && socket_->socket->HasPendingDatagrams()) {
    std::string ip;
    uint16_t fromPort = 0;
    const int64_t n = socket_->socket->Receive(buffer, sizeof buffer, ip, fromPort);
    // A failed read ends the loop with a line; n is negative here and must not become a string
    // length.
    if (n < 0) {
      AddLine(ConfigurationSays("Cannot read a datagram: ", "Не може да се прочете дейтаграма: ") +
              SocketError(*socket_->socket));
      return;
    }
    ReceiveDatagram(std::string(buffer, static_cast<size_t>(n)), ip, fromPort);
  }
}

}  // namespace kv::communicator
