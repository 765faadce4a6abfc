#pragma once
// The two text interfaces of the communicator: the chat command line typed into the input
// lines, and the admin words the user's programs hand over.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kv/communicator/ChatClient.h"

namespace kv::communicator {

// 1 w, 2 send, 3 lock, 4 unlock, 5 open, 6 recv, 7 dir, 8 kvcmd; 0 for any other word.
int FindChatWord(std::string_view word);

// A typed line with its prefix ("/w <nick> " in a private window). False when nothing
// was done and the line stays in the input line (client not active or nothing typed).
bool ParseChatCommandLine(ChatClient& client, std::string_view typed, std::string_view prefix);

struct AdminHooks {
  std::function<void()> openWindow;  // CONNECT: the client window exists, hidden
  std::function<bool()> stopWanted;  // ends the waits at once (empty: as WaitForNet)
};

// word is upper case. Returns the result text; errors the caller must raise are set as
// the current error.
std::string ExecAdminCommand(ChatClient& client, std::string_view word, std::string_view text, int32_t number,
                             const AdminHooks& hooks = {});

}  // namespace kv::communicator
