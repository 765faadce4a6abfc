#include "kv/communicator/FileChannel.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "kv/communicator/ChatProtocol.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/WholeFiles.h"

namespace kv::communicator {
namespace {

int64_t TrimmedDecimalOrZero(std::string_view text) {
  const std::string t = TrimText(text);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  return ec == std::errc() && p == t.data() + t.size() ? v : 0;
}

// A buffered socket write arms the write notifier and sends on the next pass of the event
// loop: two wake-ups of the loop for every packet and every acknowledgement. With nothing
// queued, the bytes go to the descriptor at once; what the kernel does not take waits in
// the socket's buffer, so the order holds and errors still come through the socket.
void Send(platform::net::TcpSocket* s, const char* data, int64_t size) {
  int64_t sent = 0;
  const int fd = s->Descriptor();
  if (fd != -1 && s->BytesToWrite() == 0 && s->State() == platform::net::SocketState::Connected) {
    ssize_t n;
    do n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n > 0) sent = n;
  }
  if (sent < size) s->Write(data + sent, size - sent);
}

void Write(platform::net::TcpSocket* s, const std::string& text) { Send(s, text.data(), static_cast<int64_t>(text.size())); }

std::string FileReasonText(int32_t message, const std::string& nativePath, int io) {
  const std::string name = platform::NativeToSuiteName(nativePath);
  return message == 42 ? WriteErrorText(name, io) : ReadErrorText(name, io);
}

}  // namespace

std::string NumberedPath(const std::string& path, int n) {
  const size_t slash = path.find_last_of("/\\");
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // A leading point (".profile") starts the name, not an extension.
  const size_t cut = dot == std::string::npos || dot <= start ? path.size() : dot;
  return path.substr(0, cut) + "(" + std::to_string(n) + ")" + path.substr(cut);
}

FileChannel::~FileChannel() { Detach(); }

bool FileChannel::StartSending(platform::net::TcpSocket* socket, const std::string& path, int64_t size, int32_t packet,
                               std::string& error) {
  Abort();
  // Sent as it stands at one moment: held until the transfer ends.
  if (!platform::OpenToReadWholeNative(in_, path)) {
    error = FileReasonText(34, path, in_.TakeIoResult());
    in_.Close();
    return false;
  }
  socket_ = socket;
  role_ = 1;
  size_ = size;
  done_ = 0;
  packet_ = std::max<int32_t>(packet, 1);
  buffer_.resize(static_cast<size_t>(packet_));
  socket_->SetLowDelay(true);
  socket_->onReadyRead = [this] { OnReadyRead(); };
  return true;
}

bool FileChannel::StartReceiving(platform::net::TcpSocket* socket, const std::string& savePath, int64_t size, int32_t packet,
                                 std::string& error) {
  Abort();
  out_ = std::make_unique<platform::ReceivedFile>();
  if (!out_->Begin(savePath)) {
    error = FileReasonText(42, savePath, out_->IoResult());
    out_.reset();
    return false;
  }
  savePath_ = savePath;
  savedNumber_ = 0;
  socket_ = socket;
  role_ = 2;
  size_ = size;
  done_ = 0;
  packet_ = std::max<int32_t>(packet, 1);
  buffer_.resize(64 * 1024);
  socket_->SetLowDelay(true);
  socket_->onReadyRead = [this] { OnReadyRead(); };
  return true;
}

void FileChannel::Connected() {
  if (role_ == 1) SendNext();
  // Bytes may have come with the connection itself.
  if (role_ == 2 && socket_->BytesAvailable() > 0) Receive();
}

void FileChannel::Detach() {
  if (socket_) socket_->onReadyRead = nullptr;
  socket_ = nullptr;
}

void FileChannel::Abort() {
  Detach();
  if (out_) out_->Abort();
  out_.reset();
  in_.Close();
  role_ = 0;
  acks_.clear();
}

void FileChannel::Fail(const std::string& error) {
  Abort();
  const auto failed = events_.failed;
  if (failed) failed(error);
}

void FileChannel::Finish() {
  Detach();
  in_.Close();
  out_.reset();
  role_ = 0;
  const auto finished = events_.finished;
  if (finished) finished();
}

void FileChannel::OnReadyRead() {
  // Nothing leaves the socket's slot: the transfer fails with the reason.
  try {
    if (role_ == 1) Acknowledgements();
    if (role_ == 2) Receive();
  } catch (...) {
    if (role_ != 0) Fail(DroppedEventText());
  }
}

void FileChannel::SendNext() {
  const int64_t chunk = std::min<int64_t>(packet_, size_ - done_);
  if (chunk <= 0) return;
  if (!in_.Read(buffer_.data(), static_cast<size_t>(chunk))) return Fail(FileReasonText(34, in_.NativePath(), in_.TakeIoResult()));
  Send(socket_, buffer_.data(), chunk);
  done_ += chunk;
}

void FileChannel::Acknowledgements() {
  acks_ += socket_->ReadAll();
  // An acknowledgement split over two reads waits for its ";".
  size_t end;
  while (role_ == 1 && (end = acks_.find(';')) != std::string::npos) {
    const std::string part = TrimText(std::string_view(acks_).substr(0, end));
    acks_.erase(0, end + 1);
    const TextSplit s = SplitTextFirstWord(part);
    if (s.head.empty()) continue;
    if (s.head[0] == 'f') {
      if (TrimmedDecimalOrZero(s.tail) != done_) continue;
      if (events_.progress) events_.progress(done_);
      SendNext();
    } else if (s.head[0] == 'r') {
      if (done_ != size_) return Fail(ConfigurationSays("the receiver ended at ", "получателят спря при ") + std::to_string(done_) + ConfigurationSays(" bytes", " байта"));
      return Finish();
    }
  }
  if (acks_.size() > 4096) Fail(ConfigurationSays("bad acknowledgement", "грешно потвърждение"));
}

void FileChannel::Receive() {
  while (role_ == 2 && socket_->BytesAvailable() > 0) {
    const int64_t n = socket_->Read(buffer_.data(), static_cast<int64_t>(buffer_.size()));
    if (n <= 0) return;
    if (n > size_ - done_) return Fail(ConfigurationSays("more bytes than offered", "повече байтове от предложените"));
    if (!out_->Write(buffer_.data(), static_cast<size_t>(n)))
      return Fail(FileReasonText(42, savePath_, out_->IoResult()));
    const int64_t before = done_;
    done_ += n;
    if (done_ == size_) {
      // The file is in place before the sender hears that it arrived. A name taken since
      // the offer (by a file, a folder or a link) is never replaced or written through.
      std::string landed;
      const bool whole = out_->Commit(
          [this](int n) {
            savedNumber_ = n;
            return NumberedPath(savePath_, n);
          },
          landed);
      if (!whole) return Fail(FileReasonText(42, savePath_, out_->IoResult()));
      if (landed == savePath_) savedNumber_ = 0;
      Write(socket_, LastAck(done_));
      socket_->Flush();
      return Finish();
    }
    for (int64_t k = before / packet_ + 1; k <= done_ / packet_; ++k) Write(socket_, PacketAck(k * packet_));
    if (done_ / packet_ > before / packet_ && events_.progress) events_.progress(done_);
  }
}

}  // namespace kv::communicator
