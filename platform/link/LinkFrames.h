#pragma once
// The frames of the local link that carries conversations between the suite's programs
// on one machine (what DDE did between Windows programs): a kind byte, the item name's
// length (2 bytes) and the data's length (4 bytes), both little-endian, then the item
// name and the data. The reader trusts no length: frames over the limits break the
// stream, and a broken stream stays broken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum LinkKind : char {
  kLinkConnect = 'C',  // item: the topic
  kLinkPoke = 'P',     // item and data
  kLinkRequest = 'R',  // item
  kLinkData = 'D',     // answer: the item's value
  kLinkAck = 'A',      // answer: done (a poke's answer carries the item's new value)
  kLinkNack = 'N',     // answer: refused
};

constexpr size_t kMaxLinkItem = 255;
constexpr size_t kMaxLinkData = 64 * 1024;

struct LinkFrame {
  char kind = 0;
  std::string item, data;
};

std::string EncodeLinkFrame(char kind, std::string_view item, std::string_view data = {});

class LinkFrameReader {
 public:
  void Feed(std::string_view bytes);
  // The next whole frame; false when none is complete (or the stream is broken).
  bool Next(LinkFrame& frame);
  bool Broken() const { return broken_; }

 private:
  std::string buf_;
  size_t pos_ = 0;
  bool broken_ = false;
};

// The local socket of a service for this user: its path in LocalLinkFolder (empty, so
// that nothing listens or connects, without one). SUITE_LINK_SCOPE, when set, is added so
// that tests running side by side never meet.
std::string LocalLinkName(std::string_view service);

// The socket at `path` exists and belongs to this user: anything else is never connected
// to nor removed.
bool IsOwnLocalSocket(const std::string& path);

}  // namespace platform
