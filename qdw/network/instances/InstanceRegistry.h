#pragma once
// The link between copies of the database manager running on one machine: a registry
// table in the program folder (row 1 the lock row, one row per joined instance), a lock
// that the operating system frees when its holder ends, instance messages over a local
// socket per instance (named by its process id), and the table-change notice that goes
// to the other instances (link mode 1) or over the network (link mode 2).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qdw {

extern int32_t InstanceLinkMode;  // 0 none, 1 local registry, 2 network
extern int32_t OwnThreadId;       // this instance's id in the registry: its process id
// How long a join or leave waits for the lock (4.32 s).
extern int32_t RegistryLockTimeoutMs;

struct InstanceEntry {
  int32_t threadId = 0;
  std::string joinDate, joinTime, tableFile;
};
// Rows 1 to N of the registry as last loaded (entry 0 is row 1, the lock row).
const std::vector<InstanceEntry>& InstanceEntries();

// The window's part: its current table, and the handler of received messages
// (kind 1 to 5 with their two numbers).
struct InstanceWindowHooks {
  std::function<std::string()> currentTable;
  std::function<void(int32_t kind, int32_t w, int32_t l)> message;
};
InstanceWindowHooks& InstanceWindow();

void OpenInstanceRegistry();
void CloseInstanceRegistry();
bool IsInstanceRegistryOpen();
// Starts this instance's message socket, so messages posted to it are not lost.
void EnsureMessageQueue();
// Stops it and removes its socket file.
void CloseMessageQueue();
// 1 closed or failing, 2 free, 3 held here, 4 held by another running instance.
int GetRegistryLockState();
bool AcquireRegistryLock();
bool ReleaseRegistryLock(const std::string* file = nullptr);
void LoadInstanceEntries();
void JoinInstanceRegistry();
void LeaveInstanceRegistry();
void ResetInstanceRegistry();
void QueryRegisteredInstances();
void NotifyTableChanged(int32_t kind, const std::string& file);
bool PostInstanceMessage(int32_t threadId, int32_t kind, int32_t w, int32_t l);
// Column 4 of the lock row: the table the last notice named.
std::string ChangedTableName();
// Writes "YES" into column 4 of `row` (the answer to a presence query).
void MarkInstanceAnswered(int32_t row);

// The message text and its reader (outside input: a peer's bytes).
std::string InstanceMessageText(int32_t kind, int32_t w, int32_t l);
bool ParseInstanceMessage(const std::string& text, int32_t& kind, int32_t& w, int32_t& l);

}  // namespace qdw
