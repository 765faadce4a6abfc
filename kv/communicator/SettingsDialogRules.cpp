/*
 * Settles what a confirmed settings dialog may change, keeping the old value where an edit is
 * unusable or a running connection depends on it.
 */
#include "kv/communicator/SettingsDialogRules.h"

#include "kv/communicator/AccessList.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/communicator/OwnTexts.h"

namespace kv::communicator {

int32_t DialogNumberOr(std::string_view text, int32_t old) {
  // Nine digits at most keep v inside int32_t without an overflow check. "0080" gives 80; "000"
  // gives old.
  if (text.empty() || text.size() > 9) return old;
  int32_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return old;
    v = v * 10 + (c - '0');
  }
  return v == 0 ? old : v;
}

void AcceptSettingsDialog(ClientSettings& live, ClientSettings working, bool active,
                          const std::function<void(const std::string& nick)>& sendNickChange,
                          const std::function<void(const std::string& line)>& errorLine) {
  if (active) {
    working.chatPort = live.chatPort;
    working.filePort = live.filePort;
    working.serverAddress = live.serverAddress;
    if (working.nick != live.nick) {
      std::string reason;
      if (CheckNick(working.nick, reason))
        sendNickChange(working.nick);
      else
        errorLine(Own("Никът не може да бъде сменен") + " / " + reason);
      // Whether asked for or refused, the new nick is not taken here; the other settings still go
      // live.
      working.nick = live.nick;
    }
  }
  live = std::move(working);
}

}  // namespace kv::communicator
