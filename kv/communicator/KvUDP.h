#pragma once
// UDP messaging between running programs, without a server: one socket on the UDP port,
// a table of partners by nick, counters the scene objects read, and the traffic the NET
// window shows. The window (ui/UDPForm) is a view of the state kept here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {
class UdpPort;
}

namespace kv::communicator {

constexpr int32_t kDefaultUdpPort = 8208;
constexpr size_t kMaxUdpPeers = 100;
constexpr size_t kUdpPeerTextMax = 20;
constexpr size_t kUdpDatagramMax = 256;
constexpr size_t kUdpBoxLines = 1000;
constexpr size_t kUdpBoxLinesDropped = 100;

struct UdpPeer {
  std::string nick;     // at most 20
  std::string address;  // at most 20
};

// What the NET window shows; it follows `changed`.
struct UdpWindowModel {
  bool visible = false;
  // The traffic box: past kUdpBoxLines - 1 lines the first kUdpBoxLinesDropped go before
  // the next one.
  std::vector<std::string> lines;
  uint32_t clears = 0;  // counts emptyings of the box
  uint64_t added = 0;   // counts every line ever added, so a window shows only the new ones
  std::string stateText;
  // What stateText says, kept so that it can be said again in another language.
  bool started = false;
  std::string where;
  int32_t portField = kDefaultUdpPort;
  std::function<void()> changed;
  std::function<void()> create;   // ask the window layer for a window
  std::function<void()> destroy;  // and to free it
};

class TKudpSocket {
 public:
  TKudpSocket();
  ~TKudpSocket();
  TKudpSocket(const TKudpSocket&) = delete;
  TKudpSocket& operator=(const TKudpSocket&) = delete;

  std::unique_ptr<platform::net::UdpPort> socket;  // null without the network module
  int32_t port = 0;
  // The first IPv4 address of this machine's interfaces (not loopback when there is one).
  std::string addressText;
  // Every IPv4 address of this machine: "*" never sends to these.
  std::vector<std::string> ownAddresses;
  // Source of the first datagram received (never this program's own): what is sent to its
  // address, or to this machine while it is on this machine, goes to its port.
  std::string remoteAddress;
  int32_t remotePort = 0;
};

class UdpMessaging {
 public:
  UdpMessaging();
  ~UdpMessaging();
  UdpMessaging(const UdpMessaging&) = delete;
  UdpMessaging& operator=(const UdpMessaging&) = delete;

  void OpenUdp(std::string_view portText);
  void CloseUdp();
  void ShowUdpWindow();
  void HideUdpWindow();
  void UdpSendText(std::string_view targetAndText, bool quiet);
  // One datagram; false when the address is not a dotted IPv4 address or the socket failed.
  // Sent on the messaging port to the sender's address, it goes where the sender sent from.
  bool UdpSendTo(std::string_view text, std::string_view address, int32_t port);
  // The Send button: to address, or to every partner but ourselves for "*"; the line is
  // written to the box. False (nothing sent) when a field is unusable.
  bool SendByHand(std::string_view address, std::string_view portText, std::string_view text);
  // False when the table is full and the nick is new.
  bool AddUdpPeer(std::string_view nick, std::string_view address);
  void SetUdpFirstReceivePrograms(std::string_view first, std::string_view second);
  void SetUdpTimeout(std::string_view text);
  void ResetUdpCounters();

  int FindUdpPeerByNick(std::string_view nick) const;
  int FindUdpPeerByAddress(std::string_view address) const;
  std::string UdpAddressOfNick(std::string_view nick) const;
  std::string UdpNickOfAddress(std::string_view address) const;
  bool IsOwnAddress(std::string_view address) const;

  // Called for each datagram as it comes from the socket; public so that a datagram can be
  // fed without a network.
  void ReceiveDatagram(const std::string& data, const std::string& ip, int32_t port);

  // The interface the socket binds at the next open; empty: all IPv4 interfaces. Several
  // programs on one machine can then share the port on loopback addresses of their own.
  void SetLocalAddress(std::string address) { localAddress_ = std::move(address); }

  bool IsOpen() const { return open_; }
  int32_t Port() const { return port_; }
  const std::vector<UdpPeer>& Peers() const { return peers_; }
  const TKudpSocket* Socket() const { return socket_.get(); }
  UdpWindowModel& Window() { return window_; }
  // The state line again, in the configuration's language.
  void SayStateAgain();
  void AddLine(std::string line);

  // Counters and exchange state read and set by the main window and the scene objects.
  int32_t datagramsSent = 0;
  int32_t bytesSent = 0;
  int32_t bytesReceived = 0;
  int32_t rateStartTick = 0;
  int32_t ratePeriod = 0;
  int32_t firstReceiveTick = 0;
  int32_t lastReceiveTick = 0;
  int32_t timeout = 0;
  // Bytes per millisecond, computed by the scene objects' exchange, shown over the frame.
  double sendRate = 0;
  double receiveRate = 0;
  std::string firstReceiveProgram;
  std::string timeoutProgram;
  uint8_t exchangeFlag = 0;
  int32_t exchangeCounter = 0;
  std::function<void(const std::string& address, int32_t port, const std::string& text)> receiveHook;

 private:
  void OnReadyRead();
  // An answer to the first sender: its address, or this machine's while the sender is on
  // it, on the messaging port, becomes the address and port the sender sent from.
  void AnswerDestination(std::string& address, int32_t& port) const;
  bool IsOwnSocket(std::string_view address, int32_t port) const;
  // A datagram to this address and port would reach this program itself.
  bool ComesBackHere(const std::string& address, int32_t port) const;

  bool open_ = false;
  int32_t port_ = kDefaultUdpPort;
  std::string localAddress_;
  std::vector<UdpPeer> peers_;
  std::unique_ptr<TKudpSocket> socket_;
  UdpWindowModel window_;
};

// The program's one UDP messaging.
UdpMessaging& Udp();

}  // namespace kv::communicator
