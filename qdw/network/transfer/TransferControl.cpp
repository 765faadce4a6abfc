/*
 * Drives one file transfer at a time by a state number: an outgoing offer goes 1 (offered), 5
 * (connecting and sending), then 6 or 10; an incoming one goes 3 (offered), 4 (listening), 7
 * (connected), then 8, 9 or 10. Received turns the peer's lines into these steps, and the
 * FileSender or FileReceiver made on the way reports back through its callbacks. Begin must run at
 * the start of each transfer, since it clears what the last one left for the windows. Finish
 * records the end, returns the state to 0 and then tells the client.
 */
#include "qdw/network/transfer/TransferControl.h"

#include <sys/stat.h>

#include "platform/Clock.h"
#include "platform/Paths.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/network/protocol/NetProtocol.h"

namespace qdw {
namespace {

std::string WordOf(int word) { return NetWordText(word); }

// Both directions of the fast mode count, so the same test serves the sender's Start and the
// receiver's closing report.
bool IsFast(int32_t mode) { return mode == kFastSend || mode == kFastReceive; }

// The reason after the file's name in a cancel (" CANCELFILE_R name: why"), or, from the
// receiver, what stands in place of the name ("refused"). The sender's cancel names its
// reason only after a colon: without one the body is the plain cancel.
std::string CancelReason(std::string_view body, std::string_view name, int word = kNetCancelFileR) {
  // Trimming comes before each comparison, because the word and the name are matched only at the
  // very start of the text.
  const auto trim = [](std::string_view t) {
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    return t;
  };
  std::string_view t = trim(body);
  const std::string text = WordOf(word);
  // With the name "a.txt", " CANCELFILE_R a.txt: disk full" becomes "a.txt: disk full", then ":
  // disk full", and gives "disk full". " CANCELFILE_R refused" does not match the name and has no
  // colon, so "refused" itself is the reason.
  if (t.substr(0, text.size()) == text) t = trim(t.substr(text.size()));
  if (!name.empty() && t.substr(0, name.size()) == name) t = trim(t.substr(name.size()));
  if (!t.empty() && t.front() == ':') return std::string(trim(t.substr(1)));
  return word == kNetCancelFileR ? std::string(t) : std::string();
}

std::string TransferEnded() { return LanguageSays("cancelled", "прекъснат"); }

}  // namespace

TransferControl::TransferControl() = default;
TransferControl::~TransferControl() = default;

// Nothing is changed until the checks have passed, so a false return leaves the summary of the
// last transfer as it was. The state becomes 1 at the end, and from then on only an answer, a
// cancel or the peer's leaving moves it.
bool TransferControl::OfferFile(const std::string& target, const std::string& targetAddress, const std::string& path,
                                int32_t mode) {
  if (TransferState != 0) return false;
  struct stat st;
  // Only a regular file can be offered: a folder or a device also passes stat, but has no fixed
  // content of st_size bytes to send.
  if (::stat(platform::ResolvePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTransferSize)
    return false;
  // Both separators count, so "in/r.txt" and "in\r.txt" both give "r.txt"; a path with neither is
  // its own name.
  const size_t cut = path.find_last_of("\\/");
  SendName = cut == std::string::npos ? path : path.substr(cut + 1);
  SendPath = path;
  SendSize = st.st_size;
  SendTarget = target;
  SendPeerAddress = targetAddress;
  Begin(mode);
  const int word = mode == kAutoSend ? kNetFileAuto : mode == kFastSend ? kNetSendFast : kNetFile;
  // A fast send goes as one portion, so the offer carries the whole file size there. That is why
  // the variable is 64-bit, while portionSize is not.
  const int64_t portion = mode == kFastSend ? SendSize : portionSize;
  if (queueLine)
    queueLine(BuildFileOffer(WordOf(word), ownNick ? ownNick() : "", target, SendName, SendSize,
                             ownAddress ? ownAddress() : "", portion));
  TransferState = 1;
  return true;
}

// Each word is acted on only in the states where it makes sense, so a late or repeated answer
// falls through without touching the current transfer.
void TransferControl::Received(int word, const std::string& sender, const std::string& body) {
  const std::string me = ownNick ? ownNick() : "";
  switch (word) {
    case kNetFile:
    case kNetFileAuto:
    case kNetSendFast: {
      FileOffer o;
      // The offer ends at the first colon; with none, find gives npos and the whole body is taken.
      // The cuts at "*" below keep just the name for the messages.
      const std::string offer = body.substr(0, body.find(':'));
      // A busy client answers and returns before any field is written, because the Receive and
      // Send fields still belong to the running transfer.
      if (TransferState != 0) {
        if (queueLine) queueLine(RelayLine(kNetAcceptFBusy, me, sender, " " + offer.substr(0, offer.find('*'))));
        if (refusedHere) refusedHere(sender, PeerTextSaid("File chanel busy ") + offer.substr(0, offer.find('*')));
        return;
      }
      if (!ParseFileOffer(offer, o)) {
        if (queueLine) queueLine(RelayLine(kNetCancelFileR, me, sender, " " + WordOf(kNetCancelFileR) + " refused"));
        if (refusedHere) refusedHere(sender, PeerTextSaid("invalid file name ") + offer.substr(0, offer.find('*')));
        return;
      }
      ReceiveSender = sender;
      ReceiveName = o.name;
      ReceiveTotal = o.size;
      ReceivePeerAddress = o.address;
      offeredPortion_ = o.portion;
      // Every received file gets a name of its own: nothing is ever replaced.
      ReceivePath = UniqueReceivePath(receiveFolder, o.name);
      // Accept works only in state 3, so the state has to be set before either road below: the
      // user's later choice, or the direct call for an automatic or fast offer.
      TransferState = 3;
      Begin(word == kNetFile ? kNormalReceive : word == kNetFileAuto ? kAutoReceive : kFastReceive);
      if (word == kNetFile) {
        if (offerArrived) offerArrived();
        return;
      }
      std::string refusal;
      if (admitAuto && !admitAuto(sender, refusal)) {
        // The state and mode are put back by hand and not through Finish, so finished is not
        // called for an offer that never started; refusedHere tells the client instead.
        TransferState = 0;
        TransferMode = kTransferNone;
        if (queueLine) {
          queueLine(RelayLine(kNetUserToUser, me, sender, refusal));
          // The sender waits for an answer to its offer: it must not stay busy.
          queueLine(RelayLine(kNetCancelFileR, me, sender, " " + WordOf(kNetCancelFileR) + " " + o.name + ": " + refusal));
        }
        if (refusedHere) refusedHere(sender, o.name + ": " + PeerTextSaid(refusal));
        return;
      }
      Accept();
      return;
    }
    case kNetAcceptReady: {
      if (TransferState != 1) return;
      const int port = AcceptReadyPort(body);
      if (port == 0) {
        // The state is still 1 here, so EndSend also queues a cancel and the receiver does not go
        // on listening.
        EndFileSend();
        return;
      }
      SendPeerPort = port;
      tx_ = std::make_unique<FileSender>();
      tx_->onProgress = [this](int64_t confirmed) {
        DoneBytes = confirmed;
        if (progress) progress();
      };
      // Finish gets the state as a copy, 6 or 10, and then sets TransferState itself back to 0.
      tx_->onDone = [this](const TransferResult& r) {
        // A send that broke, or never connected, frees the receiver, which may still be
        // listening for it.
        if (!r.ok && queueLine)
          queueLine(RelayLine(kNetCancelFileS, ownNick ? ownNick() : "", SendTarget,
                              " " + WordOf(kNetCancelFileS) + " " + SendName));
        TransferState = r.ok ? 6 : 10;
        Finish(r, TransferState);
      };
      // State 5 must be set before Start: if the file cannot be opened, EndFileSend sees 5, queues
      // the cancel to the waiting receiver and finishes with 10.
      TransferState = 5;
      StartTime = Now();
      if (!tx_->Start(SendPath, SendPeerAddress, port, portionSize, IsFast(TransferMode))) EndFileSend();
      return;
    }
    case kNetAcceptFBusy:
      if (TransferState == 1) {
        if (showLine) showLine(sender, PeerTextSaid(body));
        // The state goes to 0 first, as the refusal needs no cancel in return; the end is still
        // recorded as 10.
        TransferState = 0;
        Finish({false, body.empty() ? "s#req_busy" : body, 0}, 10);
      }
      return;
    case kNetCancelFileS:
      if (TransferState >= 3 && TransferState <= 7) {
        // State 9 tells EndReceive who ended it: no cancel is sent back to the sender, and the end
        // state stays 9. EndCause and EndReason are filled before that call, because finished runs
        // inside it.
        TransferState = 9;
        std::string said = ReceiveSender + LanguageSays(" cancelled send ", " прекъсна изпращането на ") + ReceiveName;
        const std::string reason = PeerTextSaid(CancelReason(body, ReceiveName, kNetCancelFileS));
        if (!reason.empty()) {
          said += ": " + reason;
          EndCause = kEndedSenderGaveUp;
          EndReason = reason;
        }
        if (showLine) showLine("", said);
        EndFileReceive();
      }
      return;
    case kNetCancelFileR:
      if (TransferState == 1 || TransferState == 5 || TransferState == 11) {
        // State 10 keeps EndSend from answering the receiver's cancel with another one, while it
        // still stops the sender and calls Finish.
        TransferState = 10;
        std::string said = SendTarget + LanguageSays(" cancelled recv ", " прекъсна приемането на ") + SendName;
        const std::string reason = PeerTextSaid(CancelReason(body, SendName));
        if (!reason.empty()) said += ": " + reason;
        if (showLine) showLine("", said);
        EndSend(said);
      }
      return;
    default: return;
  }
}

// Makes the receiver, hangs the callbacks on it and only then listens, so no event can come before
// they are set. True means that the client listens and the sender has been told the port; the
// transfer itself ends later, in onDone.
bool TransferControl::Accept() {
  if (TransferState != 3) return false;
  rx_ = std::make_unique<FileReceiver>();
  // The clock starts again at the connection, so the time spent waiting for the user or the sender
  // does not count in the transfer's duration.
  rx_->onConnected = [this] {
    TransferState = 7;
    DoneBytes = 0;
    StartTime = Now();
    if (progress) progress();
  };
  rx_->onProgress = [this](int64_t received) {
    DoneBytes = received;
    if (progress) progress();
  };
  rx_->onDone = [this](const TransferResult& r) {
    // A name taken while the bytes came: the file has the next free one.
    if (r.ok && rx_->SavedNumber() != 0) ReceivePath = NumberedReceivePath(ReceivePath, rx_->SavedNumber());
    // ReceivePath is already corrected at this point, so finished sees the name the file really
    // has: "in/r.txt" saved with number 2 is "in/r2.txt".
    TransferState = r.ok ? 8 : 10;
    if (r.ok && !IsFast(TransferMode) && queueLine)
      queueLine(RelayLine(kNetUserToUser, ownNick ? ownNick() : "", ReceiveSender,
                          WordOf(kNetFileReport) + " " + ReceiveName + " ok"));
    Finish(r, TransferState);
  };
  ListenPort = filePort;
  if (!rx_->Listen(filePort, ReceivePeerAddress, ReceivePath, ReceiveTotal, offeredPortion_,
                   TransferMode == kFastReceive)) {
    // Said at both ends: the sender waits for an answer to its offer. It goes in the
    // lines' own words, which each end says in its own language.
    std::string wire = "cannot start receiver";
    // The error text is copied now, because rx_ is destroyed a few lines below. EndCause names the
    // port only when Listen got as far as trying it.
    EndReason = rx_->ListenError();
    if (!EndReason.empty()) {
      EndCause = kEndedPortTaken;
      wire += " on file port " + std::to_string(filePort) + ": " + EndReason;
    }
    const std::string why = PeerTextSaid(wire);
    if (queueLine)
      queueLine(RelayLine(kNetCancelFileR, ownNick ? ownNick() : "", ReceiveSender,
                          " " + WordOf(kNetCancelFileR) + " " + ReceiveName + ": " + wire));
    // With the state at 0 the client is free again before Finish calls out; 10 is passed
    // separately as the recorded end.
    TransferState = 0;
    rx_.reset();
    Finish({false, why, 0}, 10);
    return false;
  }
  listenStart_ = Now();
  TransferState = 4;
  // The ready line must follow a successful Listen, since it carries the real port: with filePort
  // 0 the number is known only after the system has chosen one.
  if (queueLine)
    queueLine(BuildAcceptReady(ReceiveSender, ownNick ? ownNick() : "", ReceiveName, std::to_string(ReceiveTotal),
                               rx_->Port()));
  return true;
}

void TransferControl::Refuse() { EndFileReceive(); }

void TransferControl::EndFileSend() { EndSend(TransferEnded()); }

// The reason takes two forms: translated for this client's own result, and unchanged for the line
// to the peer, which translates it on arrival.
void TransferControl::GiveUpSend(const std::string& reason) {
  if (TransferState == 1 || TransferState == 5 || TransferState == 11) EndSend(PeerTextSaid(reason), reason);
}

// Takes the old state aside and clears it first; the old value then decides whether the peer must
// be told and whether there is an end to report. From state 0 or 6 Finish is not called, so an end
// already recorded is not written over.
void TransferControl::EndSend(const std::string& why, const std::string& reason) {
  const int32_t old = TransferState;
  TransferState = 0;
  if ((old == 1 || old == 5 || old == 11) && queueLine)
    queueLine(RelayLine(kNetCancelFileS, ownNick ? ownNick() : "", SendTarget,
                        " " + WordOf(kNetCancelFileS) + " " + SendName + (reason.empty() ? "" : ": " + reason)));
  if (tx_) {
    // The callback is dropped before Cancel, so that this end is reported once, by Finish below,
    // and not also by the sender's onDone.
    tx_->onDone = nullptr;
    tx_->Cancel();
  }
  if (old != 0 && old != 6) Finish({false, why, 0}, 10);
}

void TransferControl::EndFileReceive() { EndReceive(TransferEnded()); }

// The receiving twin of EndSend, used for a refusal (state 3), a stop by the user and a cancel
// from the sender. An old state of 9 passes through as the end state, any other end is 10, and 0
// or 8 reports nothing.
void TransferControl::EndReceive(const std::string& why) {
  const int32_t old = TransferState;
  TransferState = 0;
  if ((old == 3 || old == 4 || old == 7 || old == 10) && !IsFast(TransferMode) && queueLine)
    queueLine(RelayLine(kNetCancelFileR, ownNick ? ownNick() : "", ReceiveSender,
                        " " + WordOf(kNetCancelFileR) + " " + ReceiveName));
  if (rx_) {
    rx_->onDone = nullptr;
    rx_->Cancel();  // an unfinished file is removed
  }
  if (old != 0 && old != 8) Finish({false, why, 0}, old == 9 ? 9 : 10);
}

// No cancel is queued here, as there is nobody to read it. The states with a byte connection, 5
// and 7, match neither branch and end through their own onDone.
void TransferControl::PeerLeft(bool serverGone) {
  const int32_t s = TransferState;
  const auto why = [serverGone](const std::string& peer) {
    return serverGone ? LanguageSays("disconnected", "връзката със сървъра е прекъсната")
                      : peer + LanguageSays(" left", " напусна");
  };
  if (s == 3 || s == 4) {
    if (rx_) {
      rx_->onDone = nullptr;
      rx_->Cancel();
    }
    TransferState = 9;
    // Set before Finish, because finished may read the cause; Finish leaves both EndCause and
    // EndReason alone.
    EndCause = serverGone ? kEndedServerGone : kEndedPeerLeft;
    Finish({false, why(ReceiveSender), 0}, 9);
  } else if (s == 1) {
    TransferState = 10;
    EndCause = serverGone ? kEndedServerGone : kEndedPeerLeft;
    Finish({false, why(SendTarget), 0}, 10);
  }
}

void TransferControl::CheckListening(double limit) {
  // Times are in days, so a limit of two minutes is 2.0 / 1440, about 0.0014. The count starts
  // when Listen succeeded, not when the offer came.
  if (TransferState != 4 || Now() - listenStart_ < limit) return;
  EndCause = kEndedNoConnection;
  EndReceive(LanguageSays("no connection from ", "няма връзка от ") + ReceiveSender);
}

// Leaves TransferState to the caller. EndState 0 and EndMode none show the windows that a transfer
// is running and has no result yet.
void TransferControl::Begin(int32_t mode) {
  TransferMode = mode;
  DoneBytes = 0;
  StartTime = EndTime = Now();
  EndMode = kTransferNone;
  EndState = 0;
  EndCause = kEndedOtherwise;
  EndReason.clear();
}

double TransferControl::Now() const { return clock ? clock() : platform::DateTimeNow(); }

void TransferControl::Finish(const TransferResult& r, int32_t endState) {
  EndMode = TransferMode;
  EndState = endState;
  EndTime = Now();
  TransferMode = kTransferNone;
  // Only the end states are cleared; a caller that has already set 0 is unaffected. This comes
  // before finished, so the callback finds the control idle.
  if (TransferState == 6 || TransferState == 8 || TransferState == 9 || TransferState == 10) TransferState = 0;
  if (finished) finished(r);
}

}  // namespace qdw
