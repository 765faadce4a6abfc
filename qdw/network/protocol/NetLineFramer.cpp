/*
 * Collects received bytes in pending_ until a CR completes a line, keeping its state between
 * calls.
 */
#include "qdw/network/protocol/NetLineFramer.h"

#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {

void NetLineFramer::Feed(std::string_view bytes, std::vector<std::string>& lines) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t cr = bytes.find('\r', pos);
    const size_t end = cr == std::string_view::npos ? bytes.size() : cr;
    std::string_view piece = bytes.substr(pos, end - pos);
    if (pending_.empty())  // leading blanks never count against the 255
      while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    if (!cut_) {
      // With 250 characters pending, a piece of 10 adds 5 and sets cut_, and further pieces are
      // skipped until the CR clears it. A blank line still yields an empty entry.
      const size_t room = kNetLineLength - pending_.size();
      pending_.append(piece.substr(0, room));
      cut_ = piece.size() >= room && !pending_.empty() && pending_.size() == kNetLineLength;
    }
    if (cr == std::string_view::npos) break;
    lines.push_back(TrimBlanksSideLong(pending_, 2));
    pending_.clear();
    cut_ = false;
    pos = cr + 1;
  }
}

void NetLineFramer::Reset() {
  pending_.clear();
  cut_ = false;
}

}  // namespace qdw
