// The network module (suitenet beside the program): the sockets of NetSockets.h on Qt
// Network, loaded by the first connection a program makes.
#include <QCoreApplication>
#include <QHostAddress>
#include <QLocalSocket>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <type_traits>

#include "platform/net/NetSockets.h"
#include "platform/qt/QtText.h"

namespace platform::net {
namespace {

// A socket's reason in the language Qt speaks here, in the suite's code page. Qt's
// translations keep some of the socket's words only under its socket engine's name (the
// peer closing, for one): those are looked up there too.
std::string ReasonText(const QString& reason) {
  const QByteArray source = reason.toUtf8();
  // The source text is itself the lookup key, and translate returns it unchanged when it finds no
  // translation, so a reason already translated or unknown passes through as it is.
  return platform::FromQString(QCoreApplication::translate("QNativeSocketEngine", source.constData()));
}

// The error numbers reach onError by a plain cast from Qt's, so callers can compare them with
// NetError only while these values agree. A difference stops the build here.
static_assert(kConnectionRefused == int(QAbstractSocket::ConnectionRefusedError) &&
              kRemoteHostClosed == int(QAbstractSocket::RemoteHostClosedError) &&
              kHostNotFound == int(QAbstractSocket::HostNotFoundError) &&
              kSocketTimeout == int(QAbstractSocket::SocketTimeoutError));
// Local sockets have an error enum of their own, checked separately.
static_assert(int(QLocalSocket::ConnectionRefusedError) == kConnectionRefused &&
              int(QLocalSocket::PeerClosedError) == kRemoteHostClosed &&
              int(QLocalSocket::ServerNotFoundError) == kHostNotFound &&
              int(QLocalSocket::SocketTimeoutError) == kSocketTimeout);

// A copy runs, so a callback may delete its socket, and with it the callback itself.
void Fire(const std::function<void()>& callback) {
  if (!callback) return;
  const std::function<void()> f = callback;
  f();
}

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The Qt object outlives its wrapper until the event loop has left its signals; without
// an application object there is no loop, and no signal to leave.
void Release(QObject* o) {
  // The connected lambdas hold a pointer to the wrapper, which is being destroyed, so they are cut
  // before the object is left to the event loop.
  o->disconnect();
  if (QCoreApplication::instance())
    o->deleteLater();
  else
    delete o;
}

// Takes a plain int because QLocalSocket has its own state enum, with the same numbers as
// QAbstractSocket's. What is not named here, such as a host lookup, counts as Connecting, so a
// caller waiting for that state to end also waits through the lookup.
SocketState StateOf(int qtState) {
  switch (qtState) {
    case QAbstractSocket::ConnectedState:
      return SocketState::Connected;
    case QAbstractSocket::ClosingState:
      return SocketState::Closing;
    case QAbstractSocket::UnconnectedState:
      return SocketState::Unconnected;
    default:
      return SocketState::Connecting;
  }
}

// Puts a Qt socket of type Q behind the Stream interface, for TCP and local sockets alike. It owns
// the socket from construction on and turns its signals into the callbacks. Disconnect and the
// connecting call stay with the derived classes, as Qt names them differently for each kind.
template <class Base, class Q, class QError>
class StreamOn : public Base {
 public:
  explicit StreamOn(Q* s) : s_(s) {
    QObject::connect(s_, &Q::connected, s_, [this] { Fire(this->onConnected); });
    QObject::connect(s_, &Q::disconnected, s_, [this] { Fire(this->onDisconnected); });
    QObject::connect(s_, &Q::readyRead, s_, [this] { Fire(this->onReadyRead); });
    // Copied by hand for the same reason as in Fire, which takes no argument to pass on.
    QObject::connect(s_, &Q::errorOccurred, s_, [this](QError e) {
      if (!this->onError) return;
      const std::function<void(int)> f = this->onError;
      f(int(e));
    });
  }
  ~StreamOn() override {
    // Cut before the abort below, which may emit disconnected and would then call into a wrapper
    // already half destroyed.
    s_->disconnect();
    // A closing socket still sends its queue until the event loop frees it.
    if (s_->state() != Q::ClosingState) s_->abort();
    Release(s_);
  }

  using Base::Write;
  SocketState State() const override { return StateOf(int(s_->state())); }
  int64_t Write(const char* data, int64_t size) override { return s_->write(data, size); }
  int64_t Read(char* data, int64_t max) override { return s_->read(data, max); }
  std::string ReadAll() override {
    const QByteArray b = s_->readAll();
    // Built with its length, so zero bytes in the data are kept.
    return std::string(b.constData(), size_t(b.size()));
  }
  int64_t BytesAvailable() const override { return s_->bytesAvailable(); }
  int64_t BytesToWrite() const override { return s_->bytesToWrite(); }
  bool Flush() override { return s_->flush(); }
  void Abort() override { s_->abort(); }
  std::string ErrorText() const override { return ReasonText(s_->errorString()); }
  int Descriptor() const override { return int(s_->socketDescriptor()); }
  bool WaitForConnected(int ms) override { return s_->waitForConnected(ms); }
  bool WaitForReadyRead(int ms) override { return s_->waitForReadyRead(ms); }
  bool WaitForBytesWritten(int ms) override { return s_->waitForBytesWritten(ms); }

 protected:
  Q* s_;
};

class Tcp final : public StreamOn<TcpSocket, QTcpSocket, QAbstractSocket::SocketError> {
 public:
  // Takes over either a new socket or one accepted by Listener; in both cases the wrapper frees
  // it.
  explicit Tcp(QTcpSocket* s) : StreamOn(s) {}
  void Disconnect() override { s_->disconnectFromHost(); }
  void ConnectToHost(const std::string& host, uint16_t port) override { s_->connectToHost(Text(host), port); }
  std::string PeerAddress() const override { return s_->peerAddress().toString().toStdString(); }
  void SetLowDelay(bool on) override { s_->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0); }
};

class Local final : public StreamOn<LocalSocket, QLocalSocket, QLocalSocket::LocalSocketError> {
 public:
  Local() : StreamOn(new QLocalSocket) {}
  void Disconnect() override { s_->disconnectFromServer(); }
  void ConnectToServer(const std::string& name) override { s_->connectToServer(Text(name)); }
};

// An empty text means every IPv4 interface, not IPv6 ones. Host names are not looked up: a text
// that is no address gives a null QHostAddress.
QHostAddress AddressOrAny(const std::string& address) {
  return address.empty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(Text(address));
}

class Listener final : public TcpListener {
 public:
  Listener() {
    QObject::connect(s_, &QTcpServer::newConnection, s_, [this] { Fire(onNewConnection); });
  }
  ~Listener() override {
    s_->disconnect();
    // Stops listening at once, though the server object itself may live on until the event loop
    // frees it. Connections nobody has taken are its children and go with it.
    s_->close();
    Release(s_);
  }
  bool Listen(const std::string& address, uint16_t port) override { return s_->listen(AddressOrAny(address), port); }
  uint16_t Port() const override { return s_->serverPort(); }
  bool HasPendingConnections() const override { return s_->hasPendingConnections(); }
  std::unique_ptr<TcpSocket> NextPendingConnection() override {
    QTcpSocket* s = s_->nextPendingConnection();
    if (!s) return nullptr;
    // The socket is its wrapper's, not freed with the server.
    s->setParent(nullptr);
    return std::make_unique<Tcp>(s);
  }
  void Close() override { s_->close(); }
  std::string ErrorText() const override { return ReasonText(s_->errorString()); }

 private:
  // Created before the constructor's body runs, which already connects to it. It has no parent, so
  // Release in the destructor is what frees it.
  QTcpServer* s_ = new QTcpServer;
};

class Udp final : public UdpPort {
 public:
  Udp() {
    QObject::connect(s_, &QUdpSocket::readyRead, s_, [this] { Fire(onReadyRead); });
  }
  ~Udp() override {
    s_->disconnect();
    // Gives the port back now rather than when the event loop deletes the object.
    s_->close();
    Release(s_);
  }
  bool Bind(const std::string& address, uint16_t port) override { return s_->bind(AddressOrAny(address), port); }
  uint16_t LocalPort() const override { return s_->localPort(); }
  int64_t SendTo(const char* data, int64_t size, const std::string& address, uint16_t port) override {
    return s_->writeDatagram(data, size, QHostAddress(Text(address)), port);
  }
  bool HasPendingDatagrams() const override { return s_->hasPendingDatagrams(); }
  int64_t Receive(char* data, int64_t max, std::string& fromAddress, uint16_t& fromPort) override {
    QHostAddress from;
    quint16 port = 0;
    const qint64 n = s_->readDatagram(data, max, &from, &port);
    // Only a negative count is a failure, and the sender's fields are then left alone. Zero is a
    // valid empty datagram.
    if (n < 0) return n;
    bool v4 = false;
    const quint32 a = from.toIPv4Address(&v4);
    fromAddress = (v4 ? QHostAddress(a) : from).toString().toStdString();
    fromPort = port;
    return n;
  }
  int Error() const override { return int(s_->error()); }

 private:
  QUdpSocket* s_ = new QUdpSocket;
};

class QtNetwork final : public Network {
 public:
  // Each of these hands a new object to the caller, who owns it; the network keeps no record of
  // them.
  std::unique_ptr<TcpSocket> NewTcpSocket() override { return std::make_unique<Tcp>(new QTcpSocket); }
  std::unique_ptr<LocalSocket> NewLocalSocket() override { return std::make_unique<Local>(); }
  std::unique_ptr<TcpListener> NewTcpListener() override { return std::make_unique<Listener>(); }
  std::unique_ptr<UdpPort> NewUdpPort() override { return std::make_unique<Udp>(); }

  std::vector<InterfaceAddress> IPv4Addresses() const override {
    std::vector<InterfaceAddress> out;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
      if (a.protocol() == QAbstractSocket::IPv4Protocol) out.push_back({a.toString().toStdString(), a.isLoopback()});
    return out;
  }
  bool IsIPv4Address(const std::string& text) const override {
    QHostAddress a;
    // Only parses the text, so a host name gives false without any lookup.
    return a.setAddress(Text(text)) && a.protocol() == QAbstractSocket::IPv4Protocol;
  }
  bool SameAddress(const std::string& a, const std::string& b) const override {
    const QHostAddress x(Text(a)), y(Text(b));
    return !x.isNull() && x.isEqual(y);
  }
  bool IsAddress(const std::string& text) const override { return !QHostAddress(Text(text)).isNull(); }
};

}  // namespace
}  // namespace platform::net

// Refuses a caller built against another interface number before it can make a virtual call
// through a class laid out differently: 1 gets the network, 2 gets null. The object is static and
// stays the module's, so callers must not delete it.
extern "C" Q_DECL_EXPORT platform::net::Network* SuiteNetwork(int interfaceVersion) {
  static platform::net::QtNetwork network;
  return interfaceVersion == platform::net::kNetInterfaceVersion ? &network : nullptr;
}

// The loader finds this function by name and casts an untyped pointer, so no compiler checks that
// call. This stops the build if the signature and the pointer type drift apart.
static_assert(std::is_same_v<decltype(&SuiteNetwork), platform::net::SuiteNetworkProc>);
