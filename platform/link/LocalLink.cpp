#include "platform/link/LocalLink.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <thread>

#include "platform/link/LinkFrames.h"

namespace platform {
namespace {

QString Name(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

void Write(QLocalSocket* s, char kind, std::string_view item, std::string_view data = {}) {
  const std::string f = EncodeLinkFrame(kind, item, data);
  s->write(f.data(), qint64(f.size()));
  s->flush();
}

// Runs events until `done` or `ms` pass; false on the deadline. Without an application
// object there is no event loop and its timers never fire, so the socket's own waits keep
// the deadline there (a peer that takes the connection and never answers must not hang us).
bool WaitFor(const std::function<bool()>& done, int ms, QLocalSocket* s = nullptr) {
  if (done()) return true;
  if (!QCoreApplication::instance()) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      const int slice = int(std::clamp<qint64>(ms - t.elapsed(), 1, 20));
      if (s && s->state() == QLocalSocket::ConnectingState)
        s->waitForConnected(slice);
      else if (s && s->state() == QLocalSocket::ConnectedState)
        s->waitForReadyRead(slice);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
    return done();
  }
  QEventLoop loop;
  QTimer poll, deadline;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(5);
  deadline.setSingleShot(true);
  deadline.start(ms);
  loop.exec();
  return done();
}

}  // namespace

// ---- server ----

struct LinkServer::Impl {
  LinkServer* owner = nullptr;
  QLocalServer server;
  std::string topic;
  struct Conv {
    LinkFrameReader reader;
    bool open = false;
  };
  std::map<QLocalSocket*, Conv> convs;

  void Accept() {
    while (QLocalSocket* s = server.nextPendingConnection()) {
      convs[s];
      QObject::connect(s, &QLocalSocket::readyRead, &server, [this, s] { Read(s); });
      QObject::connect(s, &QLocalSocket::disconnected, &server, [this, s] { Drop(s); });
    }
  }

  void Drop(QLocalSocket* s) {
    auto it = convs.find(s);
    if (it == convs.end()) return;
    const bool wasOpen = it->second.open;
    convs.erase(it);
    s->disconnect();
    s->deleteLater();
    if (wasOpen && owner->onClose) owner->onClose();
  }

  void Read(QLocalSocket* s) {
    auto it = convs.find(s);
    if (it == convs.end()) return;
    const QByteArray bytes = s->readAll();
    it->second.reader.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    LinkFrame f;
    while (true) {
      it = convs.find(s);  // a handler may run events in which the conversation ends
      if (it == convs.end()) return;
      if (!it->second.reader.Next(f)) break;
      Handle(s, it->second, f);
    }
    it = convs.find(s);
    if (it != convs.end() && it->second.reader.Broken()) {
      s->abort();
      Drop(s);
    }
  }

  void Handle(QLocalSocket* s, Conv& c, const LinkFrame& f) {
    if (f.kind == kLinkConnect) {
      if (!SameText(f.item, topic)) {
        Write(s, kLinkNack, f.item);
        return;
      }
      const bool opening = !c.open;
      c.open = true;
      Write(s, kLinkAck, f.item);
      if (opening && owner->onOpen) owner->onOpen();
      return;
    }
    if (!c.open) {
      Write(s, kLinkNack, f.item);
      return;
    }
    if (f.kind == kLinkPoke) {
      const std::string item = f.item;
      const bool ok = owner->onPoke && owner->onPoke(item, f.data);
      if (!convs.count(s)) return;
      std::string value;
      if (ok && owner->onRequest) owner->onRequest(item, value);
      Write(s, ok ? kLinkAck : kLinkNack, item, value);
    } else if (f.kind == kLinkRequest) {
      std::string value;
      const bool ok = owner->onRequest && owner->onRequest(f.item, value);
      if (!convs.count(s)) return;
      Write(s, ok ? kLinkData : kLinkNack, f.item, value);
    } else {
      Write(s, kLinkNack, f.item);
    }
  }
};

LinkServer::LinkServer() : d_(std::make_unique<Impl>()) {
  d_->owner = this;
  d_->server.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&d_->server, &QLocalServer::newConnection, &d_->server, [this] { d_->Accept(); });
}

LinkServer::~LinkServer() {
  onOpen = onClose = nullptr;
  onPoke = nullptr;
  onRequest = nullptr;
  Close();
}

bool LinkServer::Listen(const std::string& service, const std::string& topic) {
  Close();
  d_->topic = topic;
  if (service.empty()) return false;
  struct stat st;
  if (::lstat(service.c_str(), &st) == 0) {
    // Somebody else's file in our place is never taken over.
    if (!IsOwnLocalSocket(service)) return false;
    QLocalSocket probe;  // a live server keeps its name; a dead one's socket is replaced
    probe.connectToServer(Name(service));
    if (probe.waitForConnected(500)) return false;
    QLocalServer::removeServer(Name(service));
  }
  return d_->server.listen(Name(service));
}

void LinkServer::Close() {
  d_->server.close();
  while (!d_->convs.empty()) {
    QLocalSocket* s = d_->convs.begin()->first;
    s->abort();
    d_->Drop(s);
  }
}

int LinkServer::Conversations() const {
  return int(std::count_if(d_->convs.begin(), d_->convs.end(), [](const auto& c) { return c.second.open; }));
}

std::string LinkServer::FullName() const { return d_->server.fullServerName().toStdString(); }

// ---- client ----

struct LinkClient::Impl {
  std::unique_ptr<QLocalSocket> socket;
  LinkFrameReader reader;
  bool open = false, waiting = false;
  qint64 started = 0;
  bool answered = false;
  LinkFrame answer;

  void Read() {
    const QByteArray bytes = socket->readAll();
    reader.Feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    LinkFrame f;
    while (reader.Next(f)) {
      answer = f;
      answered = true;
    }
    if (reader.Broken()) socket->abort();
  }

  bool Connect(const std::string& service) {
    socket.reset();
    if (!IsOwnLocalSocket(service)) return false;  // none yet, or not ours to talk to
    socket = std::make_unique<QLocalSocket>();
    QLocalSocket* s = socket.get();
    QObject::connect(s, &QLocalSocket::readyRead, s, [this] { Read(); });
    QObject::connect(s, &QLocalSocket::disconnected, s, [this] { open = false; });
    s->connectToServer(Name(service));
    WaitFor([s] { return s->state() != QLocalSocket::ConnectingState; }, 2000, s);
    return s->state() == QLocalSocket::ConnectedState;
  }

  bool Transact(char kind, const std::string& item, const std::string& data, int ms) {
    if (!socket || socket->state() != QLocalSocket::ConnectedState || waiting) return false;
    answered = false;
    waiting = true;
    Write(socket.get(), kind, item, data);
    QLocalSocket* s = socket.get();
    WaitFor([this, s] { return answered || s->state() != QLocalSocket::ConnectedState; }, ms, s);
    waiting = false;
    return answered;
  }
};

LinkClient::LinkClient() : d_(std::make_unique<Impl>()) {}
LinkClient::~LinkClient() { Close(); }

bool LinkClient::Open(const std::string& service, const std::string& topic, const std::string& program,
                      int startMs) {
  Close();
  bool up = d_->Connect(service);
  d_->started = 0;
  if (!up && !program.empty() && QProcess::startDetached(Name(program), {}, {}, &d_->started)) {
    QElapsedTimer t;
    t.start();
    while (!up && t.elapsed() < startMs) {
      WaitFor([] { return false; }, 100);
      up = d_->Connect(service);
    }
  }
  if (!up) {
    d_->socket.reset();
    return false;
  }
  d_->open = d_->Transact(kLinkConnect, topic, {}, 10000) && d_->answer.kind == kLinkAck;
  if (!d_->open) d_->socket.reset();
  return d_->open;
}

void LinkClient::Close() {
  d_->open = false;
  if (d_->socket) {
    d_->socket->disconnect();
    d_->socket->disconnectFromServer();
    d_->socket.reset();
  }
}

bool LinkClient::IsOpen() const { return d_->open && d_->socket && d_->socket->state() == QLocalSocket::ConnectedState; }
bool LinkClient::Busy() const { return d_->waiting; }
int64_t LinkClient::StartedPid() const { return d_->started; }

bool LinkClient::Poke(const std::string& item, const std::string& data, std::string* value, int timeoutMs) {
  if (!IsOpen() || !d_->Transact(kLinkPoke, item, data, timeoutMs) || d_->answer.kind != kLinkAck) return false;
  if (value) *value = d_->answer.data;
  return true;
}

bool LinkClient::Request(const std::string& item, std::string& value, int timeoutMs) {
  if (!IsOpen() || !d_->Transact(kLinkRequest, item, {}, timeoutMs) || d_->answer.kind != kLinkData) return false;
  value = d_->answer.data;
  return true;
}

}  // namespace platform
