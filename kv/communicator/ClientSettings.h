#pragma once
// The communicator's settings: one fixed record of 6924 bytes, kept scrambled in
// "KvNetClientSettings.ini" in the current folder.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kv::communicator {

struct SecUserEntry {
  std::string nick;  // String[20]
  std::string key;   // String[20]
  bool unlocked = false;
};

constexpr int32_t kMaxSecUsers = 100;

struct SecurityBlock {
  int32_t mode = 0;  // 0 nobody, 1 listed unlocked users, 2 everyone
  int32_t count = 0;
  std::array<SecUserEntry, kMaxSecUsers> entries;
  bool showFarCommands = true;
  bool allowAutoReceive = true;
  bool showAutoReceiveWindow = true;
  bool allowAutoSend = true;
  bool showAutoSendWindow = true;
  bool reportFileTransfer = true;
};

struct ChatColour {
  std::string name;  // cp1251
  int32_t colour = 0;  // red + 256 * green + 65536 * blue
};

enum ChatColourIndex { kBackground = 0, kServiceText, kNormalText, kPrivateText, kErrorText, kOwnText };

struct ClientSettings {
  int32_t chatPort = 8205;
  int32_t filePort = 8206;
  int32_t packetSize = 3900;
  std::string serverAddress;
  std::string nick;
  int32_t fontSize = 10;
  bool wideUserList = false;
  bool popupPrivateWindows = true;
  bool popupFileWindow = false;
  std::string signalServer;
  std::string serverName;
  SecurityBlock security;
  std::array<ChatColour, 6> colours;
  uint8_t reserved = 0;
};

constexpr size_t kClientSettingsSize = 6924;
constexpr std::string_view kClientSettingsFile = "KvNetClientSettings.ini";
// Deployment values; both are meant to be configured.
constexpr std::string_view kDefaultChatServer = "127.0.0.1";
constexpr std::string_view kDefaultSignalServer = "127.0.0.1:8201";

void SetDefaultSecurity(SecurityBlock& block);
// random0to999 gives the number in the default nick "guest<n>".
// What the chat colour `index` (0 to 5) is for, in the configuration's language: the
// settings keep a name of their own, written in the language they were made in.
std::string ChatColourRole(int index);
void SetDefaultClientSettings(ClientSettings& s, const std::function<int()>& random0to999);

std::string EncodeClientSettings(const ClientSettings& s);  // kClientSettingsSize bytes
ClientSettings DecodeClientSettings(std::string_view bytes);  // needs kClientSettingsSize bytes

// XOR of byte i with the low byte of key + 3 * i; its own inverse.
void ScrambleBuffer(char* bytes, size_t count, uint8_t key);
constexpr uint8_t kSettingsScrambleKey = 0x5B;

// Replaces s only when the whole record is read; true then.
bool LoadClientSettings(ClientSettings& s, std::string_view file = kClientSettingsFile);
// Written atomically; a failure leaves the old file, and `why` (when given) gets what to
// tell the user: the file and the system's reason.
bool SaveClientSettings(const ClientSettings& s, std::string_view file = kClientSettingsFile,
                        std::string* why = nullptr);

}  // namespace kv::communicator
