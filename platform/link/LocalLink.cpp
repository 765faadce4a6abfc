/*
 * Holds the client's end of a conversation, with one question in flight at a time. Open connects
 * to the service, starting its program if it has to, and then sends a connect frame that must be
 * acknowledged before Poke and Request will work. Both go through Impl::Transact, which writes a
 * frame and sits in WaitFor while the socket's callback, Impl::Read, leaves the answer in shared
 * fields. That wait can run events, so other code of the caller may run in the middle of it.
 */
#include "platform/link/LocalLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/Paths.h"
#include "platform/link/LinkFrames.h"
#include "platform/net/NetSockets.h"

namespace platform {
namespace {

using net::SocketState;

QString Name(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

void Write(net::Stream* s, char kind, std::string_view item, std::string_view data = {}) {
  s->Write(EncodeLinkFrame(kind, item, data));
  s->Flush();
}

// Runs events until `done` or `ms` pass; false on the deadline. Without an application
// object there is no event loop and its timers never fire, so the socket's own waits keep
// the deadline there (a peer that takes the connection and never answers must not hang us).
bool WaitFor(const std::function<bool()>& done, int ms, net::Stream* s = nullptr) {
  if (done()) return true;
  if (!QCoreApplication::instance()) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
      // At most 20 ms, so `done` is looked at often, and at least 1. With ms 2000 and 1993 elapsed
      // the slice is 7; if time runs out between the two readings, the 0 left becomes 1.
      const int slice = int(std::clamp<qint64>(ms - t.elapsed(), 1, 20));
      if (s && s->State() == SocketState::Connecting)
        s->WaitForConnected(slice);
      else if (s && s->State() == SocketState::Connected)
        s->WaitForReadyRead(slice);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(slice));
    }
    return done();
  }
  QEventLoop loop;
  QTimer poll, deadline;
  // `done` is polled every 5 ms, so it may depend on anything, not just on a signal that could end
  // the loop.
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(5);
  deadline.setSingleShot(true);
  deadline.start(ms);
  loop.exec();
  // Asked once more, so an answer that came in together with the deadline still counts.
  return done();
}

}  // namespace

struct LinkClient::Impl {
  std::unique_ptr<net::LocalSocket> socket;
  std::string error;
  LinkFrameReader reader;
  // `waiting` is set while Transact waits and turns away a call made from an event handled during
  // that wait.
  bool open = false, waiting = false;
  qint64 started = 0;
  bool answered = false;
  LinkFrame answer;

  void Read() {
    reader.Feed(socket->ReadAll());
    LinkFrame f;
    while (reader.Next(f)) {
      // Each frame overwrites the one before, so the last one read is the answer.
      answer = f;
      answered = true;
    }
    if (reader.Broken()) socket->Abort();
  }

  bool Connect(const std::string& service) {
    socket.reset();
    if (!IsOwnLocalSocket(service)) return false;  // none yet, or not ours to talk to
    socket = net::OpenNetwork()->NewLocalSocket();
    net::LocalSocket* s = socket.get();
    s->onReadyRead = [this] { Read(); };
    s->onDisconnected = [this] { open = false; };
    s->ConnectToServer(service);
    WaitFor([s] { return s->State() != SocketState::Connecting; }, 2000, s);
    return s->State() == SocketState::Connected;
  }

  // True means that some answer came, be it a refusal; the callers check its kind.
  bool Transact(char kind, const std::string& item, const std::string& data, int ms) {
    if (!socket || socket->State() != SocketState::Connected || waiting) return false;
    // Cleared before the write, so a frame read earlier is not taken for this answer.
    answered = false;
    waiting = true;
    Write(socket.get(), kind, item, data);
    net::LocalSocket* s = socket.get();
    // A lost connection ends the wait at once instead of using up the whole timeout.
    WaitFor([this, s] { return answered || s->State() != SocketState::Connected; }, ms, s);
    waiting = false;
    return answered;
  }
};

LinkClient::LinkClient() : d_(std::make_unique<Impl>()) {}
LinkClient::~LinkClient() { Close(); }

bool LinkClient::Open(const std::string& service, const std::string& topic, const std::string& program,
                      int startMs) {
  Close();
  d_->started = 0;
  d_->error.clear();
  // Checked first because Connect uses the network without testing it for null.
  if (!net::OpenNetwork(&d_->error)) return false;
  bool up = d_->Connect(service);
  if (!up && !program.empty() && QProcess::startDetached(Name(program), {}, QString::fromStdString(WorkingFolderForNames()), &d_->started)) {
    QElapsedTimer t;
    t.start();
    // The new program needs time to create its socket, so each round pauses 100 ms and tries
    // again. The time is checked only between rounds, and an attempt may itself take 2 seconds, so
    // the total can run past startMs.
    while (!up && t.elapsed() < startMs) {
      WaitFor([] { return false; }, 100);
      up = d_->Connect(service);
    }
  }
  if (!up) {
    d_->socket.reset();
    return false;
  }
  // A connected socket is not yet a conversation: the server must accept the topic within 10
  // seconds, or the socket is given up.
  d_->open = d_->Transact(kLinkConnect, topic, {}, 10000) && d_->answer.kind == kLinkAck;
  if (!d_->open) d_->socket.reset();
  return d_->open;
}

void LinkClient::Close() {
  d_->open = false;
  if (d_->socket) {
    // The callbacks go first, so that closing does not call back into this object.
    d_->socket->onReadyRead = d_->socket->onDisconnected = nullptr;
    d_->socket->Disconnect();
    d_->socket.reset();
  }
}

bool LinkClient::IsOpen() const { return d_->open && d_->socket && d_->socket->State() == SocketState::Connected; }
bool LinkClient::Busy() const { return d_->waiting; }
int64_t LinkClient::StartedPid() const { return d_->started; }
const std::string& LinkClient::Error() const { return d_->error; }

bool LinkClient::Poke(const std::string& item, const std::string& data, std::string* value, int timeoutMs) {
  // False covers a closed conversation, another transaction in progress, a timeout and a refusal
  // alike; `value` is then left as it was.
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
