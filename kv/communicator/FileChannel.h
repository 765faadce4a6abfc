#pragma once
// The data side of a file transfer on its own TCP connection: the sender streams the file
// in packets and waits for the receiver's acknowledgement of each ("f <n>;", "r<n>;" for
// the last); the receiver streams the bytes into a received file (platform/ReceivedFile.h),
// which takes the target's name only when every declared byte has arrived, and then only
// where no name of any kind is yet (else "name(1).ext", "name(2).ext", ...). Neither side
// holds the file in memory.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/RecordFile.h"
#include "platform/ReceivedFile.h"
#include "platform/net/NetSockets.h"

namespace kv::communicator {

// The offers' size field is a 32-bit number.
constexpr int64_t kMaxTransferSize = INT32_MAX;

// `path` with "(n)" before the extension of its last part: "a/b.txt" gives "a/b(1).txt".
std::string NumberedPath(const std::string& path, int n);

class FileChannel {
 public:
  struct Events {
    std::function<void(int64_t done)> progress;  // after each acknowledged packet
    std::function<void()> finished;              // sender: "r" came; receiver: the file is in place
    std::function<void(const std::string& error)> failed;
  };

  explicit FileChannel(Events events) : events_(std::move(events)) {}
  ~FileChannel();
  FileChannel(const FileChannel&) = delete;
  FileChannel& operator=(const FileChannel&) = delete;

  // The socket stays the caller's; the channel reads and writes it until it ends.
  // Paths are native. False (and failed not called) when the file cannot be opened.
  // Errors name the file and the system's reason in the configuration's language.
  bool StartSending(platform::net::TcpSocket* socket, const std::string& path, int64_t size, int32_t packet, std::string& error);
  bool StartReceiving(platform::net::TcpSocket* socket, const std::string& savePath, int64_t size, int32_t packet,
                      std::string& error);
  // Once connected: the sender sends its first packet.
  void Connected();
  // Stops reading and writing; a file being received is dropped, its target untouched.
  void Abort();

  bool Active() const { return role_ != 0; }
  // The number the received file's name took, 0 for the name as given.
  int SavedNumber() const { return savedNumber_; }
  int64_t Done() const { return done_; }
  int64_t Size() const { return size_; }

  // Acknowledgement texts.
  static std::string PacketAck(int64_t n) { return "f " + std::to_string(n) + ";"; }
  static std::string LastAck(int64_t n) { return "r" + std::to_string(n) + ";"; }

 private:
  void OnReadyRead();
  void SendNext();
  void Acknowledgements();
  void Receive();
  void Fail(const std::string& error);
  void Finish();
  void Detach();

  Events events_;
  platform::net::TcpSocket* socket_ = nullptr;
  int role_ = 0;  // 1 sending, 2 receiving
  int64_t size_ = 0, done_ = 0;
  int32_t packet_ = 0;
  platform::RecordFile in_;
  std::unique_ptr<platform::ReceivedFile> out_;
  std::string savePath_;
  int savedNumber_ = 0;
  std::string acks_;
  std::string buffer_;
};

}  // namespace kv::communicator
