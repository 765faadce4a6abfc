#include "qdw/network/server/NetServerHost.h"

#include <sys/socket.h>
#include <sys/uio.h>

#include <climits>

#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qdw {

namespace {

// Flow control. While more than kPauseAbove bytes wait to go out to all clients, the
// server reads nothing more (TCP then holds the senders back) until the backlog is below
// kResumeBelow; so a burst of messages to many clients costs bounded memory and loses
// nothing. A single client that lets more than kCutOffAbove bytes pile up unread is cut
// off, so it cannot hold up everybody else for good.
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
  qint64 backlog = 0;  // bytes in the sockets' own buffers, not yet sent
  bool batching = false;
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
      Close();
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
      if (socket_->write(p, n) == n) box_.backlog += n;
    }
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
  std::unordered_set<QTcpSocket*> paused;
  explicit Impl(ServerCore& c) : core(c) { core.sink = this; }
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
    if (box.backlog > kPauseAbove) {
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
    // Connections closed meanwhile stay alive until their sockets are deleted later.
    std::vector<QtConnection*> dirty;
    dirty.swap(box.dirty);
    for (QtConnection* c : dirty) c->Flush();
    box.arena.clear();
  }

  void Written(qint64 n) {
    box.backlog = std::max<qint64>(0, box.backlog - n);
    if (box.backlog >= kResumeBelow || paused.empty()) return;
    std::unordered_set<QTcpSocket*> waiting;
    waiting.swap(paused);
    for (QTcpSocket* s : waiting)
      if (conns.count(s)) Read(s);
  }

  void Forget(QTcpSocket* s) {
    auto it = conns.find(s);
    if (it == conns.end()) return;
    paused.erase(s);
    box.backlog = std::max<qint64>(0, box.backlog - s->bytesToWrite());
    // The wrapper may be inside its own Close right now: it ends with its socket.
    QtConnection* c = it->second.release();
    conns.erase(it);
    QObject::connect(s, &QObject::destroyed, [c] { delete c; });
    core.Disconnected(c);
    s->deleteLater();
    // Its unsent lines no longer hold the others back; resume outside this call chain.
    if (!paused.empty()) QTimer::singleShot(0, &server, [this] { Written(0); });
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
      QObject::connect(s, &QTcpSocket::bytesWritten, s, [d](qint64 n) { d->Written(n); });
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
    if (onListenError) onListenError(static_cast<int>(e), d->server.errorString().toStdString());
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
    error = d_->server.errorString().toStdString();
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
  d_->box.backlog = 0;
}

bool NetServerHost::IsListening() const { return d_->server.isListening(); }

int32_t NetServerHost::Port() const { return d_->server.serverPort(); }

void NetServerHost::StartTimer(int milliseconds) { d_->timer.start(milliseconds); }

void NetServerHost::StopTimer() { d_->timer.stop(); }

std::string LocalHostName() { return QHostInfo::localHostName().toStdString(); }

std::string ResolveHostAddress(const std::string& host) {
  const QHostInfo info = QHostInfo::fromName(QString::fromLatin1(host.data(), static_cast<qsizetype>(host.size())));
  for (const QHostAddress& a : info.addresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol) return a.toString().toStdString();
  return {};
}

}  // namespace qdw
