#pragma once
// One file transfer between two chat clients: the offer, the answers and a cancel travel
// as chat messages; the bytes on a connection of their own (FileChannel). Either side may
// listen for that connection: the sender proposes, the receiver may change it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QTimer;

#include "kv/communicator/FileChannel.h"
#include "platform/Clock.h"
#include "platform/net/NetSockets.h"

namespace kv::communicator {

class ChatClient;

// How long a transfer waits for its peer's file connection (an accepted offer whose sender
// never connects, a listening sender nobody reaches) before it gives up and is free again.
constexpr int64_t kFileConnectTimeMs = 172800;

enum class TransferState : int32_t {
  Idle = 0,
  ReceiverListening = 1,
  Connecting = 2,
  Sending = 3,
  SendDone = 4,
  SendError = 5,
  Receiving = 6,
  ReceiveDone = 7,
  ServerStarted = 8,
  ReceiveError = 9,
  SenderListening = 10,
  SendCancelled = 11,
  ReceiveCancelled = 12,
};

// What a window shows of a transfer; every member may be empty.
struct FileTransferView {
  // An offer that asks: true accepts; the save path and the side flag may be changed.
  std::function<bool(const std::string& sender, const std::string& address, std::string& savePath, bool& side,
                     int64_t size)>
      askReceive;
  std::function<void(int percent)> progress;
  std::function<void(const std::string& mark)> direction;  // ">", "<", "ok"
  std::function<void(const std::string& path)> sent;      // the send kind was 1
  std::function<void(const std::string& path)> received;  // the receive kind was 1
  std::function<void(int role)> prepared;                 // a transfer window is due
  std::function<void()> ended;
};

// The transfer window's progress line: bytes per millisecond shown as kb/s.
std::string TransferProgressText(int64_t startMs, int64_t nowMs, int64_t done, int64_t total);

// A name a peer offers, usable as a file name here: its last part only, no "..", no
// control characters; empty when nothing usable is left.
std::string OfferedFileName(std::string_view name);
// folder/name, or name(1).ext, name(2).ext, ... when anything has that name already: a
// file, a folder, a link, a link to nothing.
std::string UniqueReceivePath(const std::string& folder, const std::string& name);

class FileTransfer {
 public:
  explicit FileTransfer(ChatClient& client);
  ~FileTransfer();
  FileTransfer(const FileTransfer&) = delete;
  FileTransfer& operator=(const FileTransfer&) = delete;

  void SetView(FileTransferView view) { view_ = std::move(view); }
  // Where offered files are saved (empty: the current folder).
  void SetReceiveFolder(std::string folder) { receiveFolder_ = std::move(folder); }

  // Offers the file at path to nick. offerKind '1' asks the receiver, '2' may be taken
  // without asking; sendKind 1 when the user chose the file in the dialog. False with a
  // line written when nothing was offered.
  bool SendFileToUser(std::string_view nick, const std::string& path, char offerKind, int sendKind, bool side);
  // Cancel in any state: the peer is told and the transfer ends here.
  void Cancel();
  // The peer has left the user list.
  void PeerGone(std::string_view nick);
  // A notice from a peer (wire form): the receiver of an offer that waits for its answer
  // refusing the file ends the offer.
  void PeerNotice(std::string_view nick, const std::string& text);

  // Chat messages of the transfer (incoming codes 10, 13 to 18).
  void Handle(int32_t code, const std::string& payload);

  TransferState State() const { return state_; }
  int Role() const { return role_; }
  const std::string& SavePath() const { return savePath_; }
  const std::string& LastError() const { return error_; }
  int64_t Done() const { return channel_.Done(); }
  int SendKind() const { return sendKind_; }
  int ReceiveKind() const { return receiveKind_; }
  const std::string& SendPath() const { return sendPath_; }
  const std::string& SendPeer() const { return sendPeer_; }
  const std::string& SendPeerAddress() const { return sendPeerAddress_; }
  int64_t SendSize() const { return sendSize_; }
  const std::string& SenderNick() const { return senderNick_; }
  const std::string& SenderAddress() const { return senderAddress_; }
  int64_t ReceiveSize() const { return receiveSize_; }

 private:
  void HandleOffer(const std::string& payload);
  void StartServer(int32_t port, int role);
  void Accept(const platform::net::Network& network);
  void Connect(const std::string& address, int32_t port, int role);
  void Attach(platform::net::TcpSocket* socket);
  void OnConnected();
  void OnSocketError(const std::string& text);
  bool StartChannel();
  void Event(int64_t value);
  void SetState(TransferState s);
  bool WaitingForPeer() const;
  void GiveUpWaiting();
  void End();
  void Report(int colour, const std::string& name, const std::string& text);
  void Tell(int32_t code, const std::string& nick, const std::string& text);
  template <class F>
  void Guard(F&& handle);

  ChatClient& client_;
  FileTransferView view_;
  FileChannel channel_;
  std::unique_ptr<platform::net::TcpListener> server_;
  std::unique_ptr<platform::net::TcpSocket> socket_;
  TransferState state_ = TransferState::Idle;
  int role_ = 0;  // 1 sending, 2 receiving
  int sendKind_ = 1, receiveKind_ = 1;
  bool side_ = false;  // the file server listens at the sender
  std::string sendPath_, sendName_, sendPeer_, sendPeerAddress_;
  int64_t sendSize_ = 0;
  int32_t packet_ = 0;
  std::string offeredName_, savePath_, senderNick_, senderAddress_;
  int64_t receiveSize_ = 0;
  int32_t connectPort_ = 0;
  std::string receiveFolder_;
  std::string error_;
  // While the transfer waits for its peer's connection: since when, on the suite's clock,
  // and the tick that looks at it.
  platform::ClockTime waitingSince_{};
  std::unique_ptr<QTimer> waitTick_;
  // False once the transfer is gone: a dialog it waits on may outlive its window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kv::communicator
