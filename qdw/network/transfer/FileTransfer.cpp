#include "qdw/network/transfer/FileTransfer.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Cp1251.h"
#include "platform/Paths.h"
#include "platform/ReceivedFile.h"
#include "platform/RecordFile.h"
#include "platform/WholeFiles.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/network/protocol/NetConnection.h"

namespace qdw {
namespace {

constexpr int64_t kChunk = 64 * 1024;
// Bytes the fast sender lets wait in the socket before it reads more of the file.
constexpr int64_t kFastInFlight = 1024 * 1024;
constexpr size_t kMaxReportLine = 64;
// A portion is a small write and its report a small read; the file is read ahead and
// written behind in blocks of about this size, not a system call per portion.
constexpr int64_t kFileBlock = 1024 * 1024;

// Names here are the program's own (in any case, "\\" or "/"); the resolver finds the file
// they stand for.
bool Exists(const std::string& name) {
  struct stat st;
  return ::lstat(platform::ResolvePath(name).c_str(), &st) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The reasons a transfer ends with reach the person's chat box and a program's run error.
std::string TransferSocketClosed() { return LanguageSays("socket closed", "връзката е затворена"); }
std::string TransferCancelled() { return LanguageSays("cancelled", "отказан"); }
std::string TransferPortionFailed() { return LanguageSays("send_file_portion", "част от файла не може да се изпрати"); }

bool SameHost(const QHostAddress& a, const QHostAddress& b) {
  return a.isEqual(b, QHostAddress::TolerantConversion);
}

std::string SocketErrorText(QAbstractSocket::SocketError e) {
  if (e == QAbstractSocket::RemoteHostClosedError) return TransferSocketClosed();
  return LanguageSays("socket err ", "грешка на сокета ") + std::to_string(SocketErrorCode(e));
}

// A closed peer ends a transfer like any other; the rest are reported as socket errors.
int32_t ReportedSocketError(QAbstractSocket::SocketError e) {
  return e == QAbstractSocket::RemoteHostClosedError ? 0 : SocketErrorCode(e);
}

// Closes a socket of a finished transfer: gracefully (after its last bytes went out) or at
// once, freeing it only when it is closed, since freeing drops what it still holds.
void CloseTransferSocket(QTcpSocket* s, bool graceful) {
  s->disconnect();
  if (graceful) {
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    QObject::connect(s, &QTcpSocket::errorOccurred, s, &QObject::deleteLater);
    s->disconnectFromHost();
    if (s->state() == QAbstractSocket::UnconnectedState) s->deleteLater();
  } else {
    s->abort();
    s->deleteLater();
  }
}

// Sends on the socket's descriptor while nothing waits in its buffer: QTcpSocket's own
// write arms and then disarms its write notifier, two more wake-ups of the event loop for
// every portion and every report. What the descriptor does not take now (or a failure)
// goes the usual way, where the socket finds and reports any error.
bool SendOnDescriptor(QTcpSocket* s, const char* p, int64_t n) {
  const qintptr fd = s->socketDescriptor();
  if (fd >= 0 && s->bytesToWrite() == 0 && s->state() == QAbstractSocket::ConnectedState) {
    while (n > 0) {
      const ssize_t w = ::send(int(fd), p, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      p += w;
      n -= w;
    }
  }
  return n == 0 || s->write(p, n) == n;
}

}  // namespace

namespace filetransfer {

// Portions mode waits for an answer after every portion, thousands of times a second. On
// a fast link the answer comes sooner than the event loop wakes, so each side first looks
// for it on the descriptor for a moment, and goes back to the event loop when it does not
// come and at least every few milliseconds, so that the windows stay live. A peer that has
// not answered that fast several times running is waited for in the event loop for a
// while before the next try.
using SpinClock = std::chrono::steady_clock;
constexpr auto kAnswerSpin = std::chrono::microseconds(150);
constexpr auto kMostSpinning = std::chrono::milliseconds(10);
constexpr int kSpinMissesToRest = 8;
constexpr int kRestingWakeUps = 64;

struct AnswerWait {
  SpinClock::time_point stopAt;
  int misses = 0, resting = 0;

  // Once per wake-up of the event loop; false while resting.
  bool Begin() {
    stopAt = SpinClock::now() + kMostSpinning;
    if (resting == 0) return true;
    --resting;
    return false;
  }
  bool Worth() const { return resting == 0; }
  // Bytes read straight into `to` (the socket's own buffer being empty); 0 when nothing
  // came in time or the spinning should end; -1 at the end or an error, which the socket
  // then finds and reports itself.
  int64_t Take(QTcpSocket* s, char* to, size_t room) {
    const qintptr fd = s->socketDescriptor();
    if (fd < 0 || room == 0 || s->bytesAvailable() > 0) return 0;
    const auto giveUp = std::min(SpinClock::now() + kAnswerSpin, stopAt);
    for (;;) {
      const ssize_t r = ::recv(int(fd), to, room, MSG_DONTWAIT);
      if (r > 0) {
        misses = 0;
        return r;
      }
      if (r == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return -1;
      sched_yield();  // on a busy machine the peer may be waiting for this very processor
      if (SpinClock::now() >= giveUp) {
        if (++misses >= kSpinMissesToRest) {
          misses = 0;
          resting = kRestingWakeUps;
        }
        return 0;
      }
    }
  }
};

// Received bytes go to the disk on a thread of their own, a block at a time, while the
// next portions come in: a write into a busy page cache can take longer than the network.
// The file is the thread's alone until Drain or Stop.
class WriteBehind {
 public:
  WriteBehind(platform::ReceivedFile& file) : file_(file), thread_([this] { Run(); }) {}
  ~WriteBehind() { Stop(); }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // Hands the first `used` bytes of `block` over and gives back an empty block of the
  // same size to fill next; false once a write failed (its I/O result in Error()).
  bool Put(std::vector<char>& block, size_t used) {
    std::unique_lock<std::mutex> lock(m_);
    written_.wait(lock, [this] { return error_ != 0 || queue_.size() < kBlocksWaiting; });
    if (error_ != 0) return false;
    std::vector<char> next = spare_.empty() ? std::vector<char>(block.size()) : std::move(spare_.back());
    if (!spare_.empty()) spare_.pop_back();
    queue_.push_back({std::move(block), used});
    block = std::move(next);
    queued_.notify_one();
    return true;
  }
  // Waits until everything handed over is on the disk; false when a write failed.
  bool Drain() {
    std::unique_lock<std::mutex> lock(m_);
    written_.wait(lock, [this] { return error_ != 0 || (queue_.empty() && !busy_); });
    return error_ == 0;
  }
  // Drops what still waits and ends the thread.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
      queue_.clear();
    }
    queued_.notify_one();
    if (thread_.joinable()) thread_.join();
  }
  // The I/O result, made again on the calling thread so that its reason (the system's
  // error, kept per thread) goes with it.
  int Error() const {
    std::lock_guard<std::mutex> lock(m_);
    return errno_ != 0 ? platform::IoResultOfErrno(errno_, true) : error_;
  }

 private:
  static constexpr size_t kBlocksWaiting = 4;
  struct Block {
    std::vector<char> bytes;
    size_t used;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Block b = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      const bool ok = file_.Write(b.bytes.data(), b.used);
      const int error = ok ? 0 : file_.IoResult() ? file_.IoResult() : platform::IoResultOfErrno(EIO, true);
      const int systemError = ok ? 0 : platform::IoResultErrno(error);
      lock.lock();
      busy_ = false;
      if (!ok && error_ == 0) {
        error_ = error;
        errno_ = systemError;
        queue_.clear();
      }
      spare_.push_back(std::move(b.bytes));
      written_.notify_all();
    }
  }

  platform::ReceivedFile& file_;
  mutable std::mutex m_;
  std::condition_variable queued_, written_;
  std::deque<Block> queue_;
  std::vector<std::vector<char>> spare_;
  bool stop_ = false, busy_ = false;
  int error_ = 0, errno_ = 0;
  std::thread thread_;
};

}  // namespace filetransfer

using filetransfer::AnswerWait;
using filetransfer::WriteBehind;

std::string SafeReceivedName(std::string_view offered) {
  const size_t cut = offered.find_last_of("\\/");
  std::string_view name = cut == std::string_view::npos ? offered : offered.substr(cut + 1);
  if (cut != std::string_view::npos && name.empty()) return {};  // "folder\" names no file
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return {};
  if (name.find(':') != std::string_view::npos) return {};  // a drive: "C:name"
  for (unsigned char c : name)
    if (c < 32 || c == 127) return {};
  if (offered[0] == '/' || offered[0] == '\\' || (offered.size() > 1 && offered[1] == ':')) return {};  // absolute
  return std::string(name);
}

std::string NumberedReceivePath(const std::string& path, int64_t n) {
  const size_t slash = path.find_last_of("\\/");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  const size_t cut = dot == std::string::npos || dot <= start ? path.size() : dot;
  return path.substr(0, cut) + std::to_string(n) + path.substr(cut);
}

std::string UniqueReceivePath(const std::string& folder, const std::string& name) {
  const std::string first = folder.empty() ? name : folder + "/" + name;
  if (!Exists(first)) return first;
  for (int64_t i = 1;; ++i) {
    const std::string p = NumberedReceivePath(first, i);
    if (!Exists(p)) return p;
  }
}

bool ParseTransferSize(std::string_view text, int64_t& size) {
  text = Trim(text);
  if (text.empty() || text.size() > 19) return false;
  int64_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < 0 || v > kMaxTransferSize) return false;
  size = v;
  return true;
}

bool ParseFileOffer(std::string_view body, FileOffer& offer) {
  offer = {};
  const size_t star = body.find('*');
  if (star == std::string_view::npos) return false;
  offer.name = SafeReceivedName(body.substr(0, star));
  if (offer.name.empty()) return false;
  std::string_view rest = body.substr(star + 1);
  std::vector<std::string_view> fields;
  while (!rest.empty()) {
    const size_t sp = rest.find(' ');
    if (sp != 0) fields.push_back(rest.substr(0, sp));
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  if (fields.empty() || !ParseTransferSize(fields[0], offer.size)) return false;
  offer.sizeText = std::string(fields[0]);
  if (fields.size() > 1) offer.address = std::string(fields[1]);
  if (fields.size() > 2) {
    int64_t p = 0;
    if (ParseTransferSize(fields[2], p)) offer.portion = int32_t(std::min<int64_t>(p, INT32_MAX));
  }
  return true;
}

std::string BuildFileOffer(std::string_view word, std::string_view me, std::string_view peer, std::string_view name,
                           int64_t size, std::string_view address, int64_t portion) {
  std::string s(word);
  s += ' ';
  s += me;
  s += ':';
  s += peer;
  s += ':';
  s += name;
  s += '*';
  s += std::to_string(size);
  s += ' ';
  s += address;
  s += ' ';
  s += std::to_string(portion);
  return s;
}

std::string BuildAcceptReady(std::string_view peer, std::string_view me, std::string_view name,
                             std::string_view sizeText, int port) {
  std::string s = "ACCEPT_READY ";
  s += peer;
  s += ':';
  s += me;
  s += ": ";
  s += peer;
  s += " accepts file ";
  s += name;
  s += ' ';
  s += sizeText;
  s += "/0000 ";
  s += std::to_string(port);
  return s;
}

int AcceptReadyPort(std::string_view body) {
  const size_t slash = body.find('/');
  if (slash == std::string_view::npos) return 0;
  std::string_view rest = body.substr(slash + 1);
  const size_t sp = rest.find(' ');
  if (sp == std::string_view::npos) return 0;
  rest = Trim(rest.substr(sp + 1));
  int port = 0;
  const auto r = std::from_chars(rest.data(), rest.data() + rest.size(), port);
  if (r.ec != std::errc() || port <= 0 || port > 65535) return 0;
  return port;
}

int64_t FileReportCount(std::string_view line) {
  line = Trim(line);
  constexpr std::string_view word = "FILE_REPORT ";
  if (line.substr(0, word.size()) != word) return -1;
  int64_t n = 0;
  if (!ParseTransferSize(line.substr(word.size()), n)) return -1;
  return n;
}

// ---- receiving ----

struct FileReceiver::Impl {
  FileReceiver* owner = nullptr;
  QTcpServer server;
  QTcpSocket* socket = nullptr;
  QHostAddress peer;
  std::string path;
  std::unique_ptr<platform::ReceivedFile> out;
  int savedNumber = 0;  // of the name the whole file took, 0 for the path itself
  int64_t size = 0, received = 0, sinceReport = 0;
  int32_t portion = kDefaultPortionSize;
  bool fast = false, done = false;
  std::vector<char> buffer;  // received bytes not yet written, `held` of them
  size_t held = 0;
  std::unique_ptr<WriteBehind> writer;  // from the first full block on
  int32_t socketError = 0;
  AnswerWait wait;
  std::string listenError;

  void Finish(bool ok, std::string error) {
    if (done) return;
    done = true;
    server.close();
    if (writer) {
      writer->Stop();
      writer.reset();
    }
    if (out) {
      // A partial file is no file: only a whole one takes a name.
      std::string landed;
      if (ok && !out->Commit(
                    [this](int n) {
                      savedNumber = n;
                      return NumberedReceivePath(path, n);
                    },
                    landed)) {
        ok = false;
        error = WriteFailure(out->IoResult());
      }
      if (ok && landed == path) savedNumber = 0;
      if (!ok) out->Abort();
      out.reset();
    }
    if (socket) {
      socket->setParent(nullptr);
      CloseTransferSocket(socket, ok);
      socket = nullptr;
    }
    if (owner->onDone) owner->onDone(TransferResult{ok, std::move(error), received, socketError});
  }

  std::string WriteFailure(int io) const { return WriteErrorText(platform::NativeToSuiteName(path), io); }

  // The sender waits for each report: it goes out now, not when the event loop next
  // looks at the socket.
  void Report() {
    const std::string line = "FILE_REPORT " + std::to_string(received) + "\r";
    if (SendOnDescriptor(socket, line.data(), int64_t(line.size())) && socket->bytesToWrite() > 0) socket->flush();
    sinceReport = 0;
  }

  // Writes the held bytes, or hands them to the writer; the last ones wait until
  // everything is on the disk. 0, or the I/O result of a failed write.
  int WriteHeld(bool last) {
    if (!writer && !last) writer = std::make_unique<WriteBehind>(*out);
    int error = 0;
    if (writer) {
      if ((held > 0 && !writer->Put(buffer, held)) || (last && !writer->Drain())) error = writer->Error();
    } else if (!out->Write(buffer.data(), held)) {
      error = out->IoResult() ? out->IoResult() : platform::IoResultOfErrno(EIO, true);
    }
    held = 0;
    return error;
  }

  void Accept() {
    while (QTcpSocket* s = server.nextPendingConnection()) {
      if (socket || done || !SameHost(s->peerAddress(), peer)) {
        s->abort();
        s->deleteLater();
        continue;
      }
      socket = s;
      s->setSocketOption(QAbstractSocket::LowDelayOption, 1);  // reports must not wait for Nagle
      server.close();  // one connection per transfer
      out = std::make_unique<platform::ReceivedFile>();
      if (!out->Begin(path)) {
        const std::string why = WriteFailure(out->IoResult());
        out.reset();
        Finish(false, why);
        return;
      }
      QObject::connect(s, &QTcpSocket::readyRead, &server, [this] { Read(); });
      QObject::connect(s, &QTcpSocket::disconnected, &server, [this] { Closed(); });
      QObject::connect(s, &QTcpSocket::errorOccurred, &server, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError) Failed(e);
      });
      if (owner->onConnected) owner->onConnected();
      if (size == 0) {
        if (!fast) Report();
        Finish(true, {});
        return;
      }
      Read();
    }
  }

  bool MakeRoom() {
    if (held < buffer.size()) return true;
    const int error = WriteHeld(false);
    if (error == 0) return true;
    Finish(false, WriteFailure(error));
    return false;
  }

  void Read() {
    while (socket && !done && socket->bytesAvailable() > 0) {
      if (!MakeRoom()) return;
      const int64_t n = socket->read(buffer.data() + held, qint64(buffer.size() - held));
      if (n <= 0) break;
      if (!Took(n)) return;
    }
    // The rest of the portion, or after its report the next one, is on its way.
    const bool spin = wait.Begin();
    while (spin && !fast && socket && !done && received < size && wait.Worth()) {
      if (!MakeRoom()) return;
      const int64_t n = wait.Take(socket, buffer.data() + held, buffer.size() - held);
      if (n <= 0 || !Took(n)) return;
    }
  }

  // n bytes came into the buffer after the held ones; false when the transfer ended.
  bool Took(int64_t n) {
    if (n > size - received) {
      Finish(false, LanguageSays("too many bytes", "твърде много байтове"));
      return false;
    }
    received += n;
    sinceReport += n;
    held += size_t(n);
    // A report before the last one goes out before the bytes are written, so that the
    // next portion travels while they are; the last one only after, since it tells the
    // sender the file is whole. A write that fails still ends the transfer.
    const bool early = !fast && received < size && sinceReport >= portion;
    if (early) Report();
    if (held == buffer.size() || received == size) {
      const int error = WriteHeld(received == size);
      if (error != 0) {
        Finish(false, WriteFailure(error));
        return false;
      }
    }
    if (owner->onProgress) owner->onProgress(received);
    if (done) return false;  // cancelled from the progress report
    if (!fast && received == size) Report();
    if (received == size) {
      Finish(true, {});
      return false;
    }
    return socket && !done;
  }

  void Closed() {
    if (done) return;
    Read();
    if (!done) Finish(false, TransferSocketClosed());
  }

  void Failed(QAbstractSocket::SocketError e) {
    if (done) return;
    socketError = ReportedSocketError(e);
    Finish(false, SocketErrorText(e));
  }
};

FileReceiver::FileReceiver() : d_(std::make_unique<Impl>()) {
  d_->owner = this;
  d_->server.setMaxPendingConnections(1);
  QObject::connect(&d_->server, &QTcpServer::newConnection, &d_->server, [this] { d_->Accept(); });
}

FileReceiver::~FileReceiver() {
  onDone = nullptr;
  Cancel();
}

bool FileReceiver::Listen(int port, const std::string& peerAddress, const std::string& path, int64_t size,
                          int32_t portion, bool fast) {
  Cancel();
  Impl& d = *d_;
  d.done = false;
  d.socket = nullptr;
  d.path = platform::ResolvePath(path);
  d.size = size;
  d.received = d.sinceReport = 0;
  d.savedNumber = 0;
  d.fast = fast;
  d.portion = portion > 0 ? portion : kDefaultPortionSize;
  d.peer = QHostAddress(QString::fromLatin1(peerAddress.data(), qsizetype(peerAddress.size())));
  d.buffer.assign(size_t(std::clamp<int64_t>(size, kReceiveBufferSize, kFileBlock)), 0);
  d.held = 0;
  d.listenError.clear();
  if (size < 0 || size > kMaxTransferSize || d.peer.isNull() || Exists(path)) {
    d.done = true;
    return false;
  }
  if (!d.server.listen(QHostAddress::Any, quint16(port))) {
    d.listenError = platform::Utf8ToCp1251(d.server.errorString().toStdString());
    d.done = true;
    return false;
  }
  return true;
}

const std::string& FileReceiver::ListenError() const { return d_->listenError; }

int FileReceiver::Port() const { return d_->server.isListening() ? d_->server.serverPort() : 0; }
bool FileReceiver::Active() const { return !d_->done && (d_->server.isListening() || d_->socket); }
int64_t FileReceiver::Received() const { return d_->received; }
const std::string& FileReceiver::Path() const { return d_->path; }
int FileReceiver::SavedNumber() const { return d_->savedNumber; }

void FileReceiver::Cancel() {
  if (!d_->done && (d_->server.isListening() || d_->socket)) d_->Finish(false, TransferCancelled());
  d_->server.close();
}

// ---- sending ----

struct FileSender::Impl {
  FileSender* owner = nullptr;
  std::unique_ptr<QTcpSocket> socket;
  // Sent as it stands at one moment: held until the transfer ends; `fd` is its handle.
  platform::RecordFile file;
  int fd = -1;
  int64_t size = 0, sent = 0, confirmed = 0;
  int32_t portion = kDefaultPortionSize;
  bool fast = false, done = true;
  std::string lineBuf;
  std::vector<char> buffer;
  size_t ahead = 0, next = 0;  // portions mode: bytes read ahead into `buffer`, the next to send
  int32_t socketError = 0;
  AnswerWait wait;

  void Finish(bool ok, std::string error) {
    if (done) return;
    done = true;
    file.Close();
    fd = -1;
    if (socket) CloseTransferSocket(socket.release(), ok);
    if (owner->onDone) owner->onDone(TransferResult{ok, std::move(error), ok ? size : confirmed, socketError});
  }

  // Reads n bytes of the file and queues them on the socket.
  bool SendChunk(int64_t n) {
    if (::read(fd, buffer.data(), size_t(n)) != n || socket->write(buffer.data(), n) != n) {
      Finish(false, TransferPortionFailed());
      return false;
    }
    sent += n;
    return true;
  }

  // The receiver answers only a whole portion: it goes out now, not on the event loop's
  // next turn. A portion larger than our buffer goes as several writes; the receiver
  // counts bytes.
  void SendPortion() {
    int64_t n = std::min<int64_t>(portion, size - sent);
    while (n > 0) {
      if (next == ahead) {
        const int64_t want = std::min<int64_t>(int64_t(buffer.size()), size - sent);
        if (::read(fd, buffer.data(), size_t(want)) != want) {
          Finish(false, TransferPortionFailed());
          return;
        }
        ahead = size_t(want);
        next = 0;
      }
      const int64_t c = std::min<int64_t>(n, int64_t(ahead - next));
      if (!SendOnDescriptor(socket.get(), buffer.data() + next, c)) {
        Finish(false, TransferPortionFailed());
        return;
      }
      next += size_t(c);
      sent += c;
      n -= c;
    }
    if (socket->bytesToWrite() > 0) socket->flush();
  }

  void Pump() {  // fast mode: keep about kFastInFlight bytes in the socket
    while (!done && sent < size && socket->bytesToWrite() < kFastInFlight)
      if (!SendChunk(std::min<int64_t>(int64_t(buffer.size()), size - sent))) return;
    if (!done && sent == size && socket->bytesToWrite() == 0) {
      confirmed = size;
      if (owner->onProgress) owner->onProgress(size);
      Finish(true, {});
    }
  }

  void Connected() {
    if (fast) {
      Pump();
      return;
    }
    SendPortion();
  }

  void Read() {
    char got[256];
    while (socket && !done && socket->bytesAvailable() > 0) {
      const int64_t n = socket->read(got, sizeof got);
      if (n <= 0) break;
      if (!Take(got, size_t(n))) return;
    }
    // After a portion its report is on its way.
    const bool spin = wait.Begin();
    while (spin && !fast && socket && !done && sent > confirmed && wait.Worth()) {
      const int64_t n = wait.Take(socket.get(), got, sizeof got);
      if (n <= 0 || !Take(got, size_t(n))) return;
    }
  }

  // Report bytes; false when the transfer ended.
  bool Take(const char* p, size_t count) {
    for (size_t i = 0; i < count && socket && !done; ++i) {
      const char c = p[i];
      if (c != '\r' && c != '\n') {
        if (lineBuf.size() < kMaxReportLine) lineBuf += c;
        continue;
      }
      const std::string line = std::move(lineBuf);
      lineBuf.clear();
      const int64_t n = FileReportCount(line);
      if (n < 0 || fast) continue;
      if (n > sent) {
        Finish(false, LanguageSays("bad report", "грешен отчет за приетото"));
        return false;
      }
      confirmed = n;
      if (owner->onProgress) owner->onProgress(n);
      if (done) return false;  // cancelled from the progress report
      if (n == size) {
        Finish(true, {});
        return false;
      }
      if (n == sent) SendPortion();  // the portion is all in: the next one
    }
    return socket && !done;
  }
};

FileSender::FileSender() : d_(std::make_unique<Impl>()) { d_->owner = this; }

FileSender::~FileSender() {
  onDone = nullptr;
  Cancel();
}

bool FileSender::Start(const std::string& path, const std::string& address, int port, int32_t portion, bool fast) {
  Cancel();
  Impl& d = *d_;
  if (!platform::OpenToReadWhole(d.file, path)) {
    d.file.Close();
    return false;
  }
  d.fd = d.file.NativeHandle();
  struct stat st;
  if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTransferSize) {
    d.file.Close();
    d.fd = -1;
    return false;
  }
  d.size = st.st_size;
  d.sent = d.confirmed = 0;
  d.portion = portion > 0 ? portion : kDefaultPortionSize;
  d.fast = fast;
  d.done = false;
  d.lineBuf.clear();
  // Read ahead in whole portions, so that each goes out in one write.
  const int64_t ahead = d.portion >= kFileBlock ? kChunk : kFileBlock / d.portion * d.portion;
  d.buffer.assign(size_t(fast ? kChunk : std::min<int64_t>(ahead, std::max<int64_t>(d.size, 1))), 0);
  d.ahead = d.next = 0;
  d.socket = std::make_unique<QTcpSocket>();
  QTcpSocket* s = d.socket.get();
  QObject::connect(s, &QTcpSocket::connected, s, [this] {
    d_->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    d_->Connected();
  });
  QObject::connect(s, &QTcpSocket::readyRead, s, [this] { d_->Read(); });
  QObject::connect(s, &QTcpSocket::bytesWritten, s, [this] {
    if (d_->fast && !d_->done) d_->Pump();
  });
  QObject::connect(s, &QTcpSocket::disconnected, s, [this] {
    d_->Read();  // the final report may come with the close
    if (!d_->done) d_->Finish(false, TransferSocketClosed());
  });
  QObject::connect(s, &QTcpSocket::errorOccurred, s, [this](QAbstractSocket::SocketError e) {
    if (e == QAbstractSocket::RemoteHostClosedError) d_->Read();
    if (d_->done) return;
    d_->socketError = ReportedSocketError(e);
    d_->Finish(false, SocketErrorText(e));
  });
  s->connectToHost(QString::fromLatin1(address.data(), qsizetype(address.size())), quint16(port));
  return true;
}

void FileSender::Cancel() {
  if (!d_->done) d_->Finish(false, TransferCancelled());
}

bool FileSender::Active() const { return !d_->done; }
int64_t FileSender::Size() const { return d_->size; }

}  // namespace qdw
