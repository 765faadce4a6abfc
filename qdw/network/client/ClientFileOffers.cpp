// File offers between clients as the client checks them: an offer counts only from a user
// the server introduced, and answers only from the transfer's peer.
#include "qdw/network/client/NetClient.h"

#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/client/ClientShared.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {

using clientdetail::SameNickIgnoringCase;

void NetClient::FileLine(int word, const std::string& rest, std::string& sender) {
  const SenderText st = SplitSenderText(rest);
  const TargetBody tb = SplitTargetBody(st.text);
  sender = st.sender;
  if (!SameNickIgnoringCase(tb.target, CurrentNick)) return;
  std::string body = tb.body;
  std::string address;
  const bool listed = FindUser(sender, address) >= 0;
  if (word == kNetFile || word == kNetFileAuto || word == kNetSendFast) {
    // Only the sender the server introduced may connect: its address comes from the user
    // list, never from the offer's own text.
    FileOffer o;
    const std::string offer = body.substr(0, body.find(':'));
    if (transfer.TransferState == 0 && !listed) {
      QueueClientLine(RelayLine(kNetCancelFileR, CurrentNick, sender, " " + NetWordText(kNetCancelFileR) + " refused"));
      return;
    }
    if (transfer.TransferState == 0 && ParseFileOffer(offer, o))
      body = o.name + "*" + o.sizeText + " " + address + " " + std::to_string(o.portion);
    transfer.receiveFolder = ReceiveFolder.empty() ? WorkingFolder() : ReceiveFolder;
    transfer.filePort = FilePort;
    if (transfer.TransferState == 0) fileReceiving_ = true;
  } else {
    // Answers and cancellations act only when they come from this transfer's peer.
    const std::string& peer = word == kNetCancelFileS ? transfer.ReceiveSender : transfer.SendTarget;
    if (!SameNickIgnoringCase(sender, peer)) return;
  }
  transfer.Received(word, sender, body);
  if (view) view->TransferChanged();
}

bool NetClient::AcceptOffer() {
  std::string address;
  if (transfer.TransferState == 3 && FindUser(transfer.ReceiveSender, address) < 0) {
    transfer.PeerLeft();
    if (view) view->TransferChanged();
    return false;
  }
  const bool ok = transfer.Accept();
  if (view) view->TransferChanged();
  return ok;
}

bool NetClient::OfferFile(const std::string& target, const std::string& address, const std::string& path,
                          int32_t mode) {
  if (transfer.TransferState != 0) return false;
  fileReceiving_ = false;
  const bool ok = transfer.OfferFile(target, address, path, mode);
  if (view) view->TransferChanged();
  return ok;
}

}  // namespace qdw
