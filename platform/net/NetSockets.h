#pragma once
// Sockets for code that must not link Qt Network: the sockets live in the network module
// (suitenet beside the program), opened by the first connection, so that a start does not
// load Qt Network and the libraries it brings (Kerberos, proxies, resolvers). Events come
// as callbacks from the thread's event loop. A socket may be deleted inside one of its own
// callbacks: it is closed at once and its events stop.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

// The errors callers tell apart, numbered as Qt numbers them; others come as their numbers.
enum NetError : int {
  kConnectionRefused = 0,
  kRemoteHostClosed = 1,
  kHostNotFound = 2,
  kSocketTimeout = 5,
};

enum class SocketState { Unconnected, Connecting, Connected, Closing };

// A connected byte stream: a TCP connection or a local socket.
class Stream {
 public:
  virtual ~Stream() = default;

  std::function<void()> onConnected, onReadyRead, onDisconnected;
  std::function<void(int error)> onError;

  virtual SocketState State() const = 0;
  // What the socket does not take at once is queued and sent from the event loop.
  virtual int64_t Write(const char* data, int64_t size) = 0;
  int64_t Write(std::string_view bytes) { return Write(bytes.data(), int64_t(bytes.size())); }
  virtual int64_t Read(char* data, int64_t max) = 0;
  virtual std::string ReadAll() = 0;
  virtual int64_t BytesAvailable() const = 0;
  virtual int64_t BytesToWrite() const = 0;
  // Sends what it can of the queue now, without waiting.
  virtual bool Flush() = 0;
  virtual void Abort() = 0;
  // Closes once the queue is sent.
  virtual void Disconnect() = 0;
  // Why the last operation failed, in the language Qt speaks here, in Windows-1251 as
  // every text of the suite.
  virtual std::string ErrorText() const = 0;
  // -1 while not connected.
  virtual int Descriptor() const = 0;
  // Blocking waits, for code that runs without an event loop.
  virtual bool WaitForConnected(int ms) = 0;
  virtual bool WaitForReadyRead(int ms) = 0;
  virtual bool WaitForBytesWritten(int ms) = 0;
};

class TcpSocket : public Stream {
 public:
  virtual void ConnectToHost(const std::string& host, uint16_t port) = 0;
  virtual std::string PeerAddress() const = 0;
  // Sends small writes at once rather than gathering them.
  virtual void SetLowDelay(bool on) = 0;
};

class LocalSocket : public Stream {
 public:
  virtual void ConnectToServer(const std::string& name) = 0;
};

class TcpListener {
 public:
  virtual ~TcpListener() = default;

  std::function<void()> onNewConnection;

  // `address` empty: every IPv4 interface; port 0 takes a free port.
  virtual bool Listen(const std::string& address, uint16_t port) = 0;
  virtual uint16_t Port() const = 0;
  virtual bool HasPendingConnections() const = 0;
  // Null when none waits; the socket is the caller's.
  virtual std::unique_ptr<TcpSocket> NextPendingConnection() = 0;
  virtual void Close() = 0;
  // As a socket's.
  virtual std::string ErrorText() const = 0;
};

class UdpPort {
 public:
  virtual ~UdpPort() = default;

  std::function<void()> onReadyRead;

  // `address` empty: every IPv4 interface; port 0 takes a free port.
  virtual bool Bind(const std::string& address, uint16_t port) = 0;
  // The port bound, or taken by the first send of an unbound port; 0 when none.
  virtual uint16_t LocalPort() const = 0;
  // To a dotted IPv4 address; the bytes sent, -1 on failure.
  virtual int64_t SendTo(const char* data, int64_t size, const std::string& address, uint16_t port) = 0;
  virtual bool HasPendingDatagrams() const = 0;
  // One datagram, cut to `max`; the sender as dotted IPv4 where it is one. -1 on failure.
  virtual int64_t Receive(char* data, int64_t max, std::string& fromAddress, uint16_t& fromPort) = 0;
  // QAbstractSocket::SocketError's number of the last failure.
  virtual int Error() const = 0;
};

struct InterfaceAddress {
  std::string text;
  bool loopback = false;
};

class Network {
 public:
  virtual std::unique_ptr<TcpSocket> NewTcpSocket() = 0;
  virtual std::unique_ptr<LocalSocket> NewLocalSocket() = 0;
  virtual std::unique_ptr<TcpListener> NewTcpListener() = 0;
  virtual std::unique_ptr<UdpPort> NewUdpPort() = 0;

  // The IPv4 addresses of this machine's interfaces.
  virtual std::vector<InterfaceAddress> IPv4Addresses() const = 0;
  virtual bool IsIPv4Address(const std::string& text) const = 0;
  // Both are addresses (IPv4 or IPv6) of one host.
  virtual bool SameAddress(const std::string& a, const std::string& b) const = 0;
  virtual bool IsAddress(const std::string& text) const = 0;

 protected:
  ~Network() = default;
};

// The module's network; null, with the reason in `error`, when the module cannot be
// opened. It is looked for once, beside the running program.
Network* OpenNetwork(std::string* error = nullptr);

// Looks for the module in these folders from now on (tests: a folder without it).
void SetNetModuleFolders(std::vector<std::string> folders);

// The module's entry point, checked against the interface it was built with.
constexpr int kNetInterfaceVersion = 1;
extern "C" {
using SuiteNetworkProc = Network* (*)(int interfaceVersion);
}

}  // namespace platform::net
