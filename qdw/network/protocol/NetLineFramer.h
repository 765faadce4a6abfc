#pragma once
// Cuts a TCP byte stream into the network's CR-terminated lines. Text after the last CR
// waits for the next read, so a line split anywhere arrives whole; blanks are trimmed at
// both ends and a line keeps at most 255 characters (the rest up to its CR is skipped), so
// a peer that never sends a CR costs at most 255 bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qdw {

constexpr size_t kNetLineLength = 255;

class NetLineFramer {
 public:
  // Appends every line completed by `bytes` to `lines`, in arrival order.
  void Feed(std::string_view bytes, std::vector<std::string>& lines);
  // The unfinished piece waiting for its CR (trimmed at the front only).
  const std::string& Pending() const { return pending_; }
  void Reset();

 private:
  std::string pending_;
  bool cut_ = false;  // the pending line reached 255 characters
};

}  // namespace qdw
