#pragma once
// The chat connection's framing: "<code> <total:8+ digits>\r<payload>", Windows-1251
// text, several frames back to back; and the small payload formats the handlers share.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/foundation/TextRoutines.h"

namespace kv::communicator {

// What the client sends.
enum class OutCode : int32_t {
  Login = 1,
  Public = 3,
  NickChange = 4,
  Private = 5,
  FileOffer = 6,
  Unlocked = 7,
  Notice = 9,
  Locked = 10,
  ReceiverListens = 11,
  ReceiverAccepts = 13,
  SenderListens = 14,
  SenderCancelled = 15,
  ReceiverCancelled = 16,
  LockRequest = 17,
  UnlockRequest = 18,
  FarOpen = 19,
  FarGetFile = 20,
  FarDirectory = 21,
  FarCommand = 22,
};

// What the server sends.
enum class InCode : int32_t {
  UserList = 1,
  ServerError = 2,
  LoginAccepted = 3,
  UserJoined = 4,
  UserLeft = 5,
  Public = 6,
  NickChanged = 7,
  Private = 8,
  Notice = 9,
  FileOffer = 10,
  SetMark = 11,
  ClearMark = 12,
  ReceiverReady = 13,
  FileOffer2 = 14,
  AcceptedServeHere = 15,
  SenderReady = 16,
  SenderCancelled = 17,
  ReceiverCancelled = 18,
  LockRequest = 19,
  UnlockRequest = 20,
  FarOpen = 21,
  FarGetFile = 22,
  FarDirectory = 23,
  FarCommand = 24,
};
constexpr int32_t kLastInCode = 24;

constexpr size_t kNickMax = 20;

std::string ZeroPadNumber(int32_t value, int32_t width);
std::string FrameMessage(int32_t code, std::string_view payload);
inline std::string FrameMessage(OutCode code, std::string_view payload) {
  return FrameMessage(static_cast<int32_t>(code), payload);
}

struct MessageHeader {
  int32_t code = 0;  // 0: the header does not read
  int64_t total = 0;
};
MessageHeader ParseMessageHeader(std::string_view header);

struct ChatFrame {
  int32_t code = 0;
  std::string payload;
  // A message too long to take: its bytes were passed over, and only its code and its
  // total are here.
  int64_t droppedTotal = 0;
};

// Splits the byte stream of one chat connection into frames. Unlike a split per read,
// a frame that arrives in pieces is held until it is whole.
class FrameReader {
 public:
  // Frames completed by these bytes, in order. A header that cannot be read, or a total
  // that cannot hold its own header, sets BadFrame() and drops everything buffered. A
  // frame longer than kMaxMessage is passed over as its bytes come, never held, and
  // given as a dropped frame.
  std::vector<ChatFrame> Feed(std::string_view bytes);
  // Set by the last Feed; the window shows "Лош команден код/размер" once per read.
  bool BadFrame() const { return bad_; }
  size_t Buffered() const { return buffer_.size(); }
  void Reset() {
    buffer_.clear();
    bad_ = false;
    skip_ = 0;
  }

  // A header longer than this without its carriage return cannot be a header.
  static constexpr size_t kMaxHeader = 32;
  // A larger total is refused rather than buffered without end.
  static constexpr int64_t kMaxTotal = 64 << 20;
  // The longest message taken: a line typed in a client is at most 32,767 characters, a
  // user list of 100 users a few kilobytes. A window lays a longer line out for seconds
  // to hours.
  static constexpr int64_t kMaxMessage = 64 << 10;

 private:
  std::string buffer_;
  bool bad_ = false;
  int64_t skip_ = 0;  // bytes of a dropped frame still to come
};

// A network event is handled inside a socket's slot, where an exception would end Kv:
// whatever its handling throws drops the event instead. For the catch block: the line
// that says so, and why, in the configuration's language.
std::string DroppedEventText();

// Payloads are split with SplitTextAtChar (first occurrence, both parts trimmed of
// blanks) and cut with CutText only where a handler stores them.

// "<word> <nick>:<rest>" from the server.
struct PeerPayload {
  std::string word, nick, rest;
};
PeerPayload SplitPeerPayload(std::string_view payload);

// "<nick>:<rest>" to the server.
std::string AddressedPayload(std::string_view nick, std::string_view rest);

// The part after the last "/", ":" or "\".
std::string FileNameOnly(std::string_view path);

// "<name>,<size>,<fileport>,<kind><side>,<packet>", the rest of file offers.
struct FileOffer {
  std::string name;
  int64_t size = 0;
  int32_t filePort = 0;
  std::string kindSide;  // completed with "0" to two characters
  int32_t packet = 0;
};
struct FileOfferSender {
  std::string path;      // the name offered is its last part
  char kind = '1';       // '0', '1' asked, '2' may be accepted without asking
  bool serverHere = false;  // the listening socket stays at the sender
  int32_t packet = 3900;
  int32_t filePort = 8206;
};
std::string BuildFileOfferFields(std::string_view nick, int64_t size, const FileOfferSender& sender);
FileOffer ParseFileOfferFields(std::string_view rest);

struct FileOfferKind {
  int kind = 1;  // 1 or 2
  bool serverAtSender = false;
};
FileOfferKind ParseFileOfferKind(std::string_view kindSide);

struct FileReady {
  std::string name;
  int32_t port = 0;
  bool side = false;
};
FileReady ParseFileReadyFields(std::string_view rest);

}  // namespace kv::communicator
