// The server side of the local link, on Qt Network: QdW serves its conversations from
// every start, so nothing is gained by opening it later.
#include <sys/stat.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/link/LinkFrames.h"
#include "platform/link/LocalLink.h"

namespace platform {
namespace {

QString Name(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The sizes are compared first because this form of std::equal takes no end for `b` and would read
// past a shorter one. The casts are needed too: toupper is undefined for a negative char.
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

}  // namespace

struct LinkServer::Impl {
  LinkServer* owner = nullptr;
  QLocalServer server;
  std::string topic;
  struct Conv {
    LinkFrameReader reader;
    bool open = false;
  };
  // An entry here means the conversation is alive. Whatever may run events looks the socket up
  // again afterwards instead of trusting an earlier iterator or reference.
  std::map<QLocalSocket*, Conv> convs;

  void Accept() {
    while (QLocalSocket* s = server.nextPendingConnection()) {
      // The entry must exist before the signals are connected, since Read and Drop ignore a socket
      // that has none.
      convs[s];
      QObject::connect(s, &QLocalSocket::readyRead, &server, [this, s] { Read(s); });
      QObject::connect(s, &QLocalSocket::disconnected, &server, [this, s] { Drop(s); });
    }
  }

  void Drop(QLocalSocket* s) {
    auto it = convs.find(s);
    if (it == convs.end()) return;
    const bool wasOpen = it->second.open;
    // Erased before anything else happens, so a second Drop for the same socket returns at the top
    // and onClose runs once, and only for a conversation whose connect was acknowledged.
    convs.erase(it);
    // This is QObject's disconnect: it cuts the signals, not the connection. Deletion waits for
    // the event loop because Drop may be running inside one of the socket's own signals.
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
      // The abort may already have dropped the entry through the disconnected signal; this call
      // then does nothing.
      Drop(s);
    }
  }

  // `c` may be gone once a handler of the owner has returned, so it is not touched after one, and
  // `s` is written to only after `convs` is checked again.
  void Handle(QLocalSocket* s, Conv& c, const LinkFrame& f) {
    if (f.kind == kLinkConnect) {
      if (!SameText(f.item, topic)) {
        Write(s, kLinkNack, f.item);
        return;
      }
      // A repeated connect is acknowledged again but does not report a second opening.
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
      // Asked after the poke has acted, so the answer shows its effect. The result is ignored: a
      // poke that succeeded is acknowledged even when the item gives no value.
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
  // Has to be set before listen, which creates the socket with these access rights.
  d_->server.setSocketOptions(QLocalServer::UserAccessOption);
  QObject::connect(&d_->server, &QLocalServer::newConnection, &d_->server, [this] { d_->Accept(); });
}

LinkServer::~LinkServer() {
  // Cleared before Close, which would otherwise call onClose while the owner is being torn down.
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
  // lstat looks at the name itself, so even a link that points nowhere counts as taken.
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
  // Takes the first entry afresh each round, because the abort can erase it through Drop and leave
  // an iterator invalid.
  while (!d_->convs.empty()) {
    QLocalSocket* s = d_->convs.begin()->first;
    s->abort();
    d_->Drop(s);
  }
}

// Leaves out sockets that have connected but have not yet had a connect frame accepted.
int LinkServer::Conversations() const {
  return int(std::count_if(d_->convs.begin(), d_->convs.end(), [](const auto& c) { return c.second.open; }));
}

std::string LinkServer::FullName() const { return d_->server.fullServerName().toStdString(); }

}  // namespace platform
