#pragma once
// The network server's settings and their state file "QdWServerState.ini": twelve raw
// items in a fixed order, no header.
#include <cstdint>
#include <string>
#include <string_view>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/network/protocol/LogFile.h"
#include "qdw/network/protocol/NetDefaults.h"

namespace qdw {

constexpr const char* kServerStateFile = "QdWServerState.ini";
constexpr int kDirectoryListSize = 20;
constexpr int kDirectoryItemSize = 31;
constexpr int kDirectoryNameLength = 12;

// The greeting a new server starts with; while it stays, each interface language says it
// in its own words (WelcomeTextOf).
inline constexpr const char* kDefaultWelcomeText = "Welcome to Qd Server";

struct NetServerSettings {
  int32_t port = 8202;
  uint8_t showPings = 0;
  // the ping interval is PingInterval, shared with the client
  NetColourSet colours;
  std::string welcomeText = kDefaultWelcomeText;
  uint8_t saveOnExit = 0;
  LogSettings log;
  int32_t fontSize = 10;
  uint8_t signIn = 0;
  std::string loginName;  // at most 12
  std::string password;   // at most 12
  HardStack* directoryList = nullptr;  // 20 texts of 30 characters: host/port
};

extern NetServerSettings ServerSettings;

// The defaults (names of the colour set from the message table).
void ServerDefaultsReset(int32_t programFontSize);
// The greeting as the server sends and shows it: the default one in the interface language.
std::string WelcomeTextOf(const std::string& welcomeText);
// Makes and frees the directory list.
void CreateServerLists();
void FreeServerLists();

// Reads the file when it exists. A damaged or short file stops at the failing item; the
// items after it keep their values. Nothing is reported.
void LoadServerState(std::string_view fileName = kServerStateFile);
// Writes the file anew (beside it, then renamed). False, with the error posted, when it
// cannot be written; the old file is then left as it was.
bool SaveServerState(std::string_view fileName = kServerStateFile);
// The twelve items as the file holds them.
std::string ServerStateBytes();

}  // namespace qdw
