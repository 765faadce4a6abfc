/*
 * Turns chat messages into bytes and back: FrameMessage builds "<code> <total>\r<payload>", and
 * FrameReader::Feed cuts a stream into such frames wherever the network split it. Between calls
 * buffer_ holds an unfinished frame, and skip_ counts the bytes of an overlong one still to pass
 * over. The remaining functions build and split payload fields, where a number that can't be read
 * becomes 0 instead of an error.
 */
#include "kv/communicator/ChatProtocol.h"

#include <algorithm>
#include <exception>
#include <new>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/communicator/OwnTexts.h"

namespace kv::communicator {

namespace {

// Decimal digits only, no sign; false for anything else or a value beyond int64 range.
bool ReadDecimal(std::string_view text, int64_t& value) {
  // Every 18-digit number fits int64, so the loop below can't overflow. Leading zeros count
  // towards the limit.
  if (text.empty() || text.size() > 18) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Written only on success; after a refusal the caller's value is unchanged.
  value = v;
  return true;
}

int64_t DecimalOrZero(std::string_view text) {
  int64_t v = 0;
  return ReadDecimal(text, v) ? v : 0;
}

// 3000000000 gives 0 rather than a wrapped number.
int32_t Int32OrZero(std::string_view text) {
  const int64_t v = DecimalOrZero(text);
  return v > INT32_MAX ? 0 : static_cast<int32_t>(v);
}

}  // namespace

// 7 at width 3 gives 007; a longer number is never cut.
std::string ZeroPadNumber(int32_t value, int32_t width) {
  std::string s = std::to_string(value);
  if (static_cast<int32_t>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Code 6 with "hi" gives a total of 13: one digit, a blank, eight digits, the return and two
// bytes.
std::string FrameMessage(int32_t code, std::string_view payload) {
  const std::string c = std::to_string(code);
  // The total counts its own digits: eight, or more once it needs them, so that a
  // reader never cuts a long payload short by one.
  const int64_t rest = static_cast<int64_t>(c.size() + payload.size()) + 2;
  size_t digits = 8;
  while (std::to_string(rest + static_cast<int64_t>(digits)).size() > digits) ++digits;
  std::string t = std::to_string(rest + static_cast<int64_t>(digits));
  if (t.size() < 8) t.insert(0, 8 - t.size(), '0');
  std::string out = c;
  out += ' ';
  out += t;
  out += '\r';
  out += payload;
  return out;
}

// An unreadable header comes back empty, and Feed rejects it by its code 0.
MessageHeader ParseMessageHeader(std::string_view header) {
  const size_t blank = header.find(' ');
  if (blank == std::string_view::npos) return {};
  int64_t code = 0, total = 0;
  if (!ReadDecimal(header.substr(0, blank), code) || !ReadDecimal(header.substr(blank + 1), total) ||
      code > INT32_MAX)
    return {};
  return {static_cast<int32_t>(code), total};
}

std::vector<ChatFrame> FrameReader::Feed(std::string_view bytes) {
  bad_ = false;
  // With skip_ at 500 and 200 bytes arriving, nothing reaches the buffer and 300 stay to be
  // skipped.
  const size_t passed = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(bytes.size())));
  bytes.remove_prefix(passed);
  skip_ -= static_cast<int64_t>(passed);
  buffer_.append(bytes);
  std::vector<ChatFrame> frames;
  size_t pos = 0;
  while (pos < buffer_.size()) {
    const size_t cr = buffer_.find('\r', pos);
    if (cr == std::string::npos) {
      // Without this limit a stream with no return character would grow the buffer forever.
      if (buffer_.size() - pos > kMaxHeader) bad_ = true;
      break;
    }
    const MessageHeader h = ParseMessageHeader(std::string_view(buffer_).substr(pos, cr - pos));
    // Counts the return too, as the total does.
    const int64_t headerLength = static_cast<int64_t>(cr - pos) + 1;
    // A total of 0 or one that does not cover its own header would never advance.
    if (h.code == 0 || h.total < headerLength || h.total > kMaxTotal) {
      bad_ = true;
      break;
    }
    if (h.total > kMaxMessage) {
      // Reported as soon as its header is read, so the payload needn't be collected.
      ChatFrame dropped;
      dropped.code = h.code;
      dropped.droppedTotal = h.total;
      frames.push_back(std::move(dropped));
      const int64_t here = static_cast<int64_t>(buffer_.size() - pos);
      if (here < h.total) {
        skip_ = h.total - here;
        pos = buffer_.size();
        break;
      }
      pos += static_cast<size_t>(h.total);
      continue;
    }
    // pos stays at the header, which is parsed again when more bytes come.
    if (static_cast<int64_t>(buffer_.size() - pos) < h.total) break;  // wait for the rest
    frames.push_back({h.code, buffer_.substr(cr + 1, h.total - headerLength)});
    pos += h.total;
  }
  // After a bad header the next frame's start is unknown, so the rest is thrown away; frames
  // already cut are still returned.
  if (bad_)
    buffer_.clear();
  else
    buffer_.erase(0, pos);
  return frames;
}

std::string DroppedEventText() {
  std::string why;
  try {
    // Rethrows the exception being handled; outside a catch block this would end the program.
    throw;
  } catch (const std::bad_alloc&) {
    why = Own("няма достатъчно памет");
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
    why = Own("непозната грешка");
  }
  return Own("Съобщение от мрежата е отхвърлено: ") + why;
}

// Splitting at the colon first keeps blanks in the text out of the word and nick.
PeerPayload SplitPeerPayload(std::string_view payload) {
  const TextSplit outer = SplitTextAtChar(payload, ':');
  const TextSplit head = SplitTextAtChar(outer.head, ' ');
  return {head.head, head.tail, outer.tail};
}

std::string AddressedPayload(std::string_view nick, std::string_view rest) {
  std::string out(nick);
  out += ':';
  out += rest;
  return out;
}

// C:\a\b.txt gives b.txt, and a path ending in a separator gives an empty name.
std::string FileNameOnly(std::string_view path) {
  const size_t at = path.find_last_of("/:\\");
  return std::string(at == std::string_view::npos ? path : path.substr(at + 1));
}

// Kind and side share one field: kind 1 with the server here gives "Ann:a.txt,500,7,11,1024".
std::string BuildFileOfferFields(std::string_view nick, int64_t size, const FileOfferSender& sender) {
  std::string rest = FileNameOnly(sender.path);
  rest += ',' + std::to_string(size) + ',' + std::to_string(sender.filePort) + ',';
  rest += sender.kind;
  rest += sender.serverHere ? '1' : '0';
  rest += ',' + std::to_string(sender.packet);
  return AddressedPayload(nick, rest);
}

FileOffer ParseFileOfferFields(std::string_view rest) {
  FileOffer offer;
  TextSplit s = SplitTextAtChar(rest, ',');
  offer.name = s.head;
  s = SplitTextAtChar(s.tail, ',');
  offer.size = DecimalOrZero(s.head);
  s = SplitTextAtChar(s.tail, ',');
  offer.filePort = Int32OrZero(s.head);
  s = SplitTextAtChar(s.tail, ',');
  // Padded to two characters, so a lone "1" becomes "10", with the server not at the sender.
  offer.kindSide = s.head;
  while (offer.kindSide.size() < 2) offer.kindSide += '0';
  offer.packet = Int32OrZero(SplitTextAtChar(s.tail, ',').head);
  return offer;
}

FileOfferKind ParseFileOfferKind(std::string_view kindSide) {
  FileOfferKind k;
  if (!kindSide.empty() && kindSide[0] == '2') k.kind = 2;
  k.serverAtSender = kindSide.size() >= 2 && kindSide[1] == '1';
  return k;
}

// Reads "a.txt,7,1"; side is true for exactly "1".
FileReady ParseFileReadyFields(std::string_view rest) {
  FileReady r;
  TextSplit s = SplitTextAtChar(rest, ',');
  r.name = s.head;
  s = SplitTextAtChar(s.tail, ',');
  r.port = Int32OrZero(s.head);
  r.side = SplitTextAtChar(s.tail, ',').head == "1";
  return r;
}

}  // namespace kv::communicator
