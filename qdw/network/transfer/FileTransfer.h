#pragma once
// The byte side of a network file transfer: the receiving client listens for one direct
// connection from the offering peer and writes the bytes to a new file in its receive
// folder; the sending client connects and sends the file in portions, each answered by a
// "FILE_REPORT n" line, or (fast mode) as one stream without reports. Both sides stream
// in chunks: memory never grows with the file, and a size a peer declares is a limit,
// never an allocation. The offer and answer lines travel over the command connection.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qdw {

// Largest file a transfer accepts (1 TiB): sizes are 64-bit, but a peer never makes us
// promise more than that.
constexpr int64_t kMaxTransferSize = int64_t(1) << 40;
constexpr int32_t kDefaultPortionSize = 16392;
constexpr int32_t kReceiveBufferSize = 50000;

// The name part of an offered name (after the last "\" or "/"); empty when refused: an
// empty name, ".", "..", a drive or an absolute path, or control characters.
std::string SafeReceivedName(std::string_view offered);

// folder + "/" + name, with 1, 2, 3... inserted before the last "." (or appended when
// the name has none) while a file of that path exists.
std::string UniqueReceivePath(const std::string& folder, const std::string& name);
// `path` with n before the extension of its last part: "in/r.txt" gives "in/r2.txt".
std::string NumberedReceivePath(const std::string& path, int64_t n);

// A decimal size of 0 to kMaxTransferSize; false for anything else.
bool ParseTransferSize(std::string_view text, int64_t& size);

// The body of an offer after "me:peer:", "name*size address portion".
struct FileOffer {
  std::string name, sizeText, address;
  int64_t size = 0;
  int32_t portion = 0;  // the portion size, or the file size in fast mode (0: unknown)
};
// False when the name is refused or the size is not a valid one.
bool ParseFileOffer(std::string_view body, FileOffer& offer);
// "FILE me:peer:name*size address portion" (word FILE, FILEAUTO or SENDFAST).
std::string BuildFileOffer(std::string_view word, std::string_view me, std::string_view peer, std::string_view name,
                           int64_t size, std::string_view address, int64_t portion);
// "ACCEPT_READY peer:me: peer accepts file name size/0000 port".
std::string BuildAcceptReady(std::string_view peer, std::string_view me, std::string_view name,
                             std::string_view sizeText, int port);
// The port of an ACCEPT_READY body: the first number after the first "/" and a blank;
// 0 when there is none or it is out of range.
int AcceptReadyPort(std::string_view body);
// The number of a "FILE_REPORT n" line; -1 when the line is not a report.
int64_t FileReportCount(std::string_view line);

struct TransferResult {
  bool ok = false;
  std::string error;  // "socket closed", "socket err n", "Disk IO", ... when not ok
  int64_t bytes = 0;
  int32_t socketError = 0;  // the file socket's error code (SocketErrorCode), 0 for none
};

// The receiving side. The bytes go to a received file (platform/ReceivedFile.h): nothing
// stands under the file's name until it is whole. Callbacks run on the thread's event
// loop.
class FileReceiver {
 public:
  FileReceiver();
  ~FileReceiver();  // a receive not complete is cancelled and its file removed
  FileReceiver(const FileReceiver&) = delete;
  FileReceiver& operator=(const FileReceiver&) = delete;

  std::function<void(int64_t received)> onProgress;
  std::function<void()> onConnected;
  std::function<void(const TransferResult&)> onDone;

  // Listens on `port` (0: any free one) for one connection from `peerAddress`; the
  // bytes go to `path`, or to its next numbered name when something took it meanwhile
  // (never over an existing file). `portion` is the
  // sender's portion size; `fast` means no reports.
  bool Listen(int port, const std::string& peerAddress, const std::string& path, int64_t size, int32_t portion,
              bool fast);
  int Port() const;
  bool Active() const;
  // Why the last Listen failed: the system's words for a port that is taken, say; empty
  // when it did not get as far as the port.
  const std::string& ListenError() const;
  // Stops listening or receiving; the unfinished file is removed.
  void Cancel();
  int64_t Received() const;
  const std::string& Path() const;
  // The number the whole file's name took (NumberedReceivePath), 0 for the path itself.
  int SavedNumber() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The sending side.
class FileSender {
 public:
  FileSender();
  ~FileSender();
  FileSender(const FileSender&) = delete;
  FileSender& operator=(const FileSender&) = delete;

  std::function<void(int64_t confirmed)> onProgress;
  std::function<void(const TransferResult&)> onDone;

  // Opens `path` and connects to address:port; false when the file cannot be opened.
  bool Start(const std::string& path, const std::string& address, int port, int32_t portion, bool fast);
  void Cancel();
  bool Active() const;
  int64_t Size() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace qdw
