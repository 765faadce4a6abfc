#include "qdw/network/server/NetServerHost.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <climits>
#include <functional>

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Cp1251.h"

namespace qdw {

namespace {

// Flow control, per connection: a client whose own unsent lines pass kPauseAbove is not
// read from (TCP then holds it back) until they fall below kResumeBelow, and a client that
// lets more than kCutOffAbove pile up unread is cut off. Nobody else waits for it: every
// other client is read and served all the time.
constexpr qint64 kPauseAbove = 4 << 20;
constexpr qint64 kResumeBelow = 1 << 20;
constexpr qint64 kCutOffAbove = 32 << 20;
constexpr qint64 kReadBuffer = 64 << 10;

class QtConnection;

// Lines sent while a read is handled are kept once, in one arena, and every connection
// notes which stretches of it are its own; when the read is done each connection hands
// its stretches to the kernel in one call. A line to all clients thus costs one copy, not
// one per client.
struct Outbox {
  bool batching = false;
  // Called, outside the send that found it, for a connection over its limit.
  std::function<void(QTcpSocket*)> cutOff;
  std::string arena;
  std::vector<QtConnection*> dirty;

  // Adds a line with its CR to the arena; gives where it starts.
  size_t Append(std::string_view line) {
    const size_t at = arena.size();
    arena.append(line);
    arena += '\r';
    return at;
  }
};

struct Stretch {
  size_t from = 0, length = 0;
};

class QtConnection final : public NetConnection {
 public:
  QtConnection(QTcpSocket* s, Outbox& box) : socket_(s), box_(box) {
    address_ = s->peerAddress().toString().toStdString();
    // Loopback and mapped IPv4 show in dotted form, as peers expect.
    bool ok = false;
    const quint32 v4 = s->peerAddress().toIPv4Address(&ok);
    if (ok) address_ = QHostAddress(v4).toString().toStdString();
    port_ = s->peerPort();
  }
  bool Send(std::string_view line) override {
    if (!connected_) return false;
    if (!box_.batching) {
      std::string text(line);
      text += '\r';
      const iovec one{text.data(), text.size()};
      WriteOut(&one, 1);
      return true;
    }
    return Note(box_.Append(line), line.size() + 1);
  }
  // A stretch of the arena that this connection is to send.
  bool Note(size_t at, size_t length) {
    if (!connected_) return false;
    if (!stretches_.empty() && stretches_.back().from + stretches_.back().length == at)
      stretches_.back().length += length;
    else
      stretches_.push_back({at, length});
    if (!queued_) {
      queued_ = true;
      box_.dirty.push_back(this);
    }
    return true;
  }
  void Flush() {
    queued_ = false;
    if (stretches_.empty()) return;
    std::vector<iovec> iov;
    iov.reserve(stretches_.size());
    for (const Stretch& st : stretches_) iov.push_back({box_.arena.data() + st.from, st.length});
    stretches_.clear();
    WriteOut(iov.data(), iov.size());
  }
  void Close() override {
    if (!socket_) return;
    Flush();
    // Lines already written still go out; a peer that never reads them is cut off.
    socket_->disconnectFromHost();
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState) {
      QPointer<QTcpSocket> s = socket_;
      QTimer::singleShot(5000, s, [s] {
        if (s) s->abort();
      });
    }
  }
  bool IsOpen() const override { return connected_ && socket_ && socket_->state() == QAbstractSocket::ConnectedState; }
  std::string PeerAddress() const override { return address_; }
  int32_t PeerPort() const override { return port_; }
  // Kept from the socket's state changes: asked once for every line sent to every client.
  void SetConnected(bool on) { connected_ = on; }

 private:
  void WriteOut(const iovec* iov, size_t count) {
    if (!IsOpen()) return;
    if (socket_->bytesToWrite() > kCutOffAbove) {
      CutOff();
      return;
    }
    // With nothing queued in the socket, the kernel takes the text straight from where it
    // lies; what it does not take waits in the socket's buffer as usual.
    size_t sent = 0;
    if (socket_->bytesToWrite() == 0) {
      msghdr m{};
      m.msg_iov = const_cast<iovec*>(iov);
      m.msg_iovlen = std::min<size_t>(count, IOV_MAX);
      const ssize_t k = ::sendmsg(static_cast<int>(socket_->socketDescriptor()), &m, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (k > 0) sent = static_cast<size_t>(k);
    }
    for (size_t i = 0; i < count; ++i) {
      if (sent >= iov[i].iov_len) {
        sent -= iov[i].iov_len;
        continue;
      }
      const char* p = static_cast<const char*>(iov[i].iov_base) + sent;
      const qint64 n = static_cast<qint64>(iov[i].iov_len - sent);
      sent = 0;
      socket_->write(p, n);
    }
  }
  // Nothing more goes to it; the socket ends once the send under way is done, since ending
  // it reports the disconnection, which changes the client table.
  void CutOff() {
    connected_ = false;
    QPointer<QTcpSocket> s = socket_;
    QTimer::singleShot(0, s, [s, cut = box_.cutOff] {
      if (s && cut) cut(s);
    });
  }

  QPointer<QTcpSocket> socket_;
  Outbox& box_;
  std::vector<Stretch> stretches_;
  bool queued_ = false;
  bool connected_ = true;
  std::string address_;
  int32_t port_ = 0;
};

}  // namespace

struct NetServerHost::Impl final : BroadcastSink {
  ServerCore& core;
  QTcpServer server;
  QTimer timer;
  std::unordered_map<QTcpSocket*, std::unique_ptr<QtConnection>> conns;
  Outbox box;
  std::unordered_set<QTcpSocket*> paused;  // not read while their own lines back up
  explicit Impl(ServerCore& c) : core(c) {
    core.sink = this;
    box.cutOff = [this](QTcpSocket* s) { CutOff(s); };
  }
  ~Impl() override { core.sink = nullptr; }

  void SendToMany(std::string_view line, NetConnection* const* targets, size_t n) override {
    if (!box.batching) {
      for (size_t i = 0; i < n; ++i) targets[i]->Send(line);
      return;
    }
    const size_t at = box.Append(line);
    // The core holds only this host's connections.
    for (size_t i = 0; i < n; ++i) static_cast<QtConnection*>(targets[i])->Note(at, line.size() + 1);
  }

  void Read(QTcpSocket* s) {
    auto it = conns.find(s);
    if (it == conns.end()) return;
    if (s->bytesToWrite() > kPauseAbove) {
      paused.insert(s);
      return;
    }
    const QByteArray bytes = s->readAll();
    if (bytes.isEmpty()) return;
    const bool outer = !box.batching;
    box.batching = true;
    core.Received(it->second.get(), std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!outer) return;
    box.batching = false;
    // Connections closed meanwhile stay alive until their sockets are deleted later; a
    // removal announced by a flush adds lines of its own, which go out before the arena
    // is cleared.
    while (!box.dirty.empty()) {
      std::vector<QtConnection*> dirty;
      dirty.swap(box.dirty);
      for (QtConnection* c : dirty) c->Flush();
    }
    box.arena.clear();
  }

  void Written(QTcpSocket* s) {
    if (!paused.count(s) || s->bytesToWrite() >= kResumeBelow) return;
    paused.erase(s);
    // What it sent meanwhile waits in its buffer; read it outside this signal.
    QTimer::singleShot(0, s, [this, s] { Read(s); });
  }

  void CutOff(QTcpSocket* s) {
    auto it = conns.find(s);
    if (it == conns.end()) return;
    core.CutOff(it->second.get());
    s->abort();
    if (conns.count(s)) Forget(s);
  }

  void Forget(QTcpSocket* s) {
    auto it = conns.find(s);
    if (it == conns.end()) return;
    paused.erase(s);
    // The wrapper may be inside its own Close right now: it ends with its socket.
    QtConnection* c = it->second.release();
    conns.erase(it);
    QObject::connect(s, &QObject::destroyed, [c] { delete c; });
    core.Disconnected(c);
    s->deleteLater();
  }
};

NetServerHost::NetServerHost(ServerCore& core) : d_(std::make_unique<Impl>(core)) {
  Impl* d = d_.get();
  QObject::connect(&d->server, &QTcpServer::newConnection, &d->server, [d] {
    while (QTcpSocket* s = d->server.nextPendingConnection()) {
      s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      s->setReadBufferSize(kReadBuffer);
      auto conn = std::make_unique<QtConnection>(s, d->box);
      QtConnection* c = conn.get();
      d->conns.emplace(s, std::move(conn));
      QObject::connect(s, &QTcpSocket::readyRead, s, [d, s] { d->Read(s); });
      QObject::connect(s, &QTcpSocket::bytesWritten, s, [d, s] { d->Written(s); });
      QObject::connect(s, &QTcpSocket::stateChanged, s, [c](QAbstractSocket::SocketState st) {
        c->SetConnected(st == QAbstractSocket::ConnectedState);
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, [d, s] { d->Forget(s); });
      QObject::connect(s, &QTcpSocket::errorOccurred, s, [d, s, c](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError || !d->conns.count(s)) return;
        d->core.ConnectionError(c, static_cast<int>(e));
        if (s->state() == QAbstractSocket::UnconnectedState) d->Forget(s);
      });
      d->core.Accepted(c);
      if (s->bytesAvailable() > 0) d->Read(s);
    }
  });
  QObject::connect(&d->server, &QTcpServer::acceptError, &d->server, [this, d](QAbstractSocket::SocketError e) {
    if (onListenError) onListenError(static_cast<int>(e), platform::Utf8ToCp1251(d->server.errorString().toStdString()));
  });
  QObject::connect(&d->timer, &QTimer::timeout, &d->timer, [this, d] {
    d->core.Tick();
    if (afterTick) afterTick();
  });
}

NetServerHost::~NetServerHost() { Stop(); }

bool NetServerHost::Listen(int32_t port, std::string& error) {
  if (d_->server.isListening()) return true;
  if (port < 0 || port > 65535 || !d_->server.listen(QHostAddress::Any, static_cast<quint16>(port))) {
    error = platform::Utf8ToCp1251(d_->server.errorString().toStdString());
    return false;
  }
  return true;
}

void NetServerHost::Stop() {
  d_->server.close();
  d_->core.CloseAllConnections();
  // Whatever did not report its end yet goes now.
  std::vector<QTcpSocket*> left;
  for (auto& [s, c] : d_->conns) left.push_back(s);
  for (QTcpSocket* s : left) {
    s->abort();
    d_->Forget(s);
  }
}

bool NetServerHost::IsListening() const { return d_->server.isListening(); }

int32_t NetServerHost::Port() const { return d_->server.serverPort(); }

void NetServerHost::StartTimer(int milliseconds) { d_->timer.start(milliseconds); }

void NetServerHost::StopTimer() { d_->timer.stop(); }

std::string LocalHostName() { return QHostInfo::localHostName().toStdString(); }

void NetServerHost::LookUpAddress(const std::string& host, std::function<void(const std::string&)> done) {
  // A name service that is slow to answer must not hold the window up.
  QHostInfo::lookupHost(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())), &d_->server,
                        [done = std::move(done)](const QHostInfo& info) {
                          std::string address;
                          for (const QHostAddress& a : info.addresses())
                            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                              address = a.toString().toStdString();
                              break;
                            }
                          done(address);
                        });
}

}  // namespace qdw
