#pragma once
// The course of one file transfer between two clients: the offer, the answers and the
// cancellations over the command connection, the states both sides go through, and the
// byte side (FileTransfer.h) underneath. At most one transfer, in either direction, runs
// at a time. The client supplies the lines' road and the checks through the callbacks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qdw/network/transfer/FileTransfer.h"

namespace qdw {

enum TransferModeValue : int32_t {
  kTransferNone = 0,
  kNormalSend = 1,
  kNormalReceive = 2,
  kAutoSend = 3,
  kAutoReceive = 4,
  kFastSend = 5,
  kFastReceive = 6,
};

class TransferControl {
 public:
  TransferControl();
  ~TransferControl();

  // The client's part.
  std::function<void(const std::string& line)> queueLine;               // over the command connection
  std::function<std::string()> ownNick, ownAddress;                      // CurrentNick, local address
  std::function<bool(const std::string& sender, std::string& refusal)> admitAuto;  // access list
  std::function<void(const std::string& sender, const std::string& text)> showLine;
  // A normal offer waits for the user: the window shows it and calls Accept or Refuse.
  std::function<void()> offerArrived;
  // An offer refused here at once (busy, unreadable, or not admitted by the access list),
  // with why, in this configuration's language.
  std::function<void(const std::string& sender, const std::string& why)> refusedHere;
  std::function<void(const TransferResult&)> finished;
  // Bytes received, or confirmed by the receiver, while a transfer runs.
  std::function<void()> progress;
  std::function<double()> clock;  // days; the platform clock when not set

  std::string receiveFolder;
  int32_t portionSize = kDefaultPortionSize;
  int filePort = 0;  // 0: any free port

  int32_t TransferState = 0;
  int32_t TransferMode = kTransferNone;
  std::string SendTarget, SendPath, SendName, ReceiveSender, ReceiveName, ReceivePath, ReceivePeerAddress;
  int64_t SendSize = 0, ReceiveTotal = 0;
  std::string SendPeerAddress;
  int SendPeerPort = 0;  // the receiver's file port from its ACCEPT_READY
  // The running or last transfer, for the windows' progress and summary texts: its bytes
  // so far, its clock at the start and at the end (days), the mode it ran in and the
  // state it ended in (6 sent, 8 received, 9 cancelled by the sender, 10 cancelled here
  // or by the receiver; 0 while it runs).
  int64_t DoneBytes = 0;
  double StartTime = 0, EndTime = 0;
  int32_t EndMode = kTransferNone, EndState = 0;
  // Why the last transfer ended when neither side chose to: its peer left the server,
  // the file port could not be listened on (EndReason the system's words), the sender
  // never connected, the server went, or the sender gave its offer up (EndReason its
  // words).
  enum EndCause : int32_t {
    kEndedOtherwise = 0,
    kEndedPeerLeft,
    kEndedPortTaken,
    kEndedNoConnection,
    kEndedServerGone,
    kEndedSenderGaveUp
  };
  int32_t EndCause = kEndedOtherwise;
  std::string EndReason;
  int ListenPort = 0;  // the file port asked for by the last acceptance

  // Offers the file at `path` to `target` (its address from the user list); false when a
  // transfer runs or the file cannot be read.
  bool OfferFile(const std::string& target, const std::string& targetAddress, const std::string& path,
                 int32_t mode);
  // A received word with its body after "sender:target:".
  void Received(int word, const std::string& sender, const std::string& body);
  bool Accept();
  void Refuse();
  void EndFileSend();
  // The sender gives up its offer or its send (a program that waited its time): the
  // receiver is told why, so that it neither takes the file nor stays busy. Nothing
  // happens while no send runs.
  void GiveUpSend(const std::string& reason);
  void EndFileReceive();
  // The transfer's peer left the server, or this client lost the server: an offer or an
  // acceptance that waits for the peer ends, and the client is free for the next
  // transfer. A running byte connection is left to end by itself.
  void PeerLeft(bool serverGone = false);
  // An acceptance whose sender has not connected within `limit` days is given up, and
  // the sender told.
  void CheckListening(double limit);
  double Now() const;  // days, on `clock`

 private:
  void Begin(int32_t mode);
  void Finish(const TransferResult& r, int32_t endState);
  void EndSend(const std::string& why, const std::string& reason = std::string());
  void EndReceive(const std::string& why);
  std::unique_ptr<FileReceiver> rx_;
  std::unique_ptr<FileSender> tx_;
  int32_t offeredPortion_ = 0;
  double listenStart_ = 0;
};

}  // namespace qdw
