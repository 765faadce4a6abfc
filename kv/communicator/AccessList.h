#pragma once
// Who may ask this client for things: the access list of the settings, keys that unlock
// its entries, and the far requests of peers. Peer text is only ever data here: a far
// program command becomes a global command by name, never code, and files are served
// only from the share folder.
#include <functional>
#include <string>
#include <string_view>

#include "kv/communicator/ChatProtocol.h"
#include "kv/communicator/ClientSettings.h"

namespace kv::communicator {

// The nick rule (also used for keys). The nick is checked lower-cased; reason in cp1251.
bool CheckNick(std::string_view nick, std::string& reason);
bool CheckNickAndKey(std::string_view nick, std::string_view key, std::string& reason);

// 1-based index of the entry, searched from the last; 0 when none. Nicks compare upper-cased.
int FindSecUser(const SecurityBlock& block, std::string_view nick);
// The reason a refusal gives is in the protocol's words, for the peer (notice::Said shows
// it here).
bool MayRunFarCommand(const SecurityBlock& block, std::string_view nick, std::string& reason);
bool MayReceiveFile(const SecurityBlock& block, std::string_view nick, std::string& reason);
void LockAllSecUsers(SecurityBlock& block);
bool AddSecUser(SecurityBlock& block, std::string_view nick, std::string_view key, std::string& reason);
void DeleteSecUser(SecurityBlock& block, int index);

// A file a peer names inside the share folder: a relative name without ".." parts that
// stays inside the folder after links are followed, naming a regular file. Empty when
// refused; an empty share folder serves nothing.
std::string ResolveSharedFile(std::string_view shareFolder, std::string_view name);
// Files that opening would run rather than show.
bool LooksLikeProgram(const std::string& nativePath);

// What the requests need of the client around them.
struct FarRequestHost {
  std::function<bool(std::string_view nick)> isOnline;
  std::function<void(OutCode code, const std::string& payload)> send;
  std::function<void(const std::string& name, const std::string& text, int colour)> chatLine;
  std::function<void(int entry)> userListChanged;
  std::function<void(const std::string& nativePath)> openDocument;
  std::function<void(std::string_view nick, const std::string& nativePath)> offerFile;  // kind 2
  std::function<void(const std::string& commandText)> queueGlobal;  // by name, runs when idle
  std::function<void(const std::string& commandText)> runGlobalNow;  // far mode around it
  // The Global word number of a command text's first word (0 when none).
  std::function<int(std::string_view commandText)> globalNumber;
};

// Global commands a peer may never start: they run programs or command lines.
bool FarGlobalCommandRefused(int number);

// Codes 19 and 20: "<word> <requester>:<key>". True when granted.
bool HandleLockRequestMessage(SecurityBlock& block, int32_t code, std::string_view payload, FarRequestHost& host);
bool HandleLockRequest(SecurityBlock& block, std::string_view requester, std::string_view key, bool lock,
                       FarRequestHost& host);
void SetUserUnlocked(SecurityBlock& block, int index, std::string_view nick, bool lock, FarRequestHost& host);

// Codes 21 to 24: "<word> <nick>:<argument>".
void HandleRemoteCommand(SecurityBlock& block, std::string_view shareFolder, int32_t code, std::string_view payload,
                         FarRequestHost& host);

}  // namespace kv::communicator
