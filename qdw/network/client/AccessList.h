#pragma once
// The network client's access list: who may send remote commands, automatic files and
// access-list commands here, the unlock and lock exchanges with a user's key, and the
// wire form that hides keys. The wire form is obfuscation against casual reading, not
// secrecy: anyone with this program can decode it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

struct StateFile;

constexpr int kAccessListSize = 100;
constexpr size_t kAccessNameLength = 30;
constexpr size_t kMinKeyLength = 5;
constexpr int kKeyWireLength = 12;      // keys: 26 characters on the wire
constexpr int kCommandWireLength = 30;  // access-list commands: 62 characters

enum AcceptMode : int32_t { kAcceptNobody = 0, kAcceptLevel2 = 1, kAcceptListed = 2, kAcceptEveryone = 3 };

struct AccessEntry {
  std::string name;  // lower case, at most 30
  std::string key;   // at most 30
  int32_t level = 0;
  bool unlocked = false;  // never saved
};

struct AccessAnswer {
  bool ok = false;
  std::string text;
};

// TNetSecTeam: one process-wide list, owned by the network client.
struct TNetSecTeam {
  int32_t count = 0;
  int32_t acceptMode = kAcceptNobody;
  bool allowKeyChange = true;
  bool allowLevel2 = true;
  bool autoFileReceiving = false;
  std::array<AccessEntry, kAccessListSize> entries;  // 0..count-1 in use
};
extern TNetSecTeam AccessList;

// Client options saved with the list.
extern bool DisplayFarCommands, AllowUpdateMessages, AcceptBlockControl, DisplayUpdateMessages;
extern bool ShowAutoReceive, ShowAutoSend;

void SetAccessDefaults();
void ResetAccessList();  // defaults and every slot emptied
void ClearAccessList();  // count 0 only

// 1-based index of the entry of that name (lower-cased, last one wins); 0 when none.
int FindAccessEntry(std::string_view name);
int32_t GetUnlockedLevel(std::string_view name);
bool AddAccessEntry(std::string_view name, std::string_view key, int32_t level);
bool RemoveAccessEntry(std::string_view name);
void LockAllAccessEntries();

AccessAnswer CheckCommandAccess(std::string_view sender);
AccessAnswer CheckAdminAccess(std::string_view sender);
AccessAnswer UnlockAccess(std::string_view sender, std::string_view encodedKey);
AccessAnswer LockAccess(std::string_view sender, std::string_view encodedNewKey);
// ADD, REM or KEY in the wire form of n = 30; anything malformed changes nothing.
void ApplyAdminCommand(std::string_view encoded);

// The wire form: 2n + 2 characters, never a CR among them. Decoding refuses (false) a
// text that is too short, carries another n or holds a marker other than 1 to 4; it never
// reads past the end.
std::string EncodeKeyText(std::string_view text, int n);
bool DecodeKeyText(std::string_view encoded, int n, std::string& text);
// A key whose wire form would hold a CR breaks a protocol line.
bool ValidateKeyText(std::string_view key, std::string& message, int& position);

// The byte stream behind the scrambling, and the scrambling itself (its own inverse).
uint8_t SineStreamByte(int32_t m);
void ScrambleBytes(unsigned char* block, size_t n);

// The saved form of the list and its options (mode 1 load, 2 save); loading locks every
// entry and refuses counts outside 0..100.
void TransferAccessList(int mode, StateFile& f);

// The security dialog's list lines: name, key and level, 12 characters each.
std::string FormatAccessLine(const AccessEntry& e);
AccessEntry ParseAccessLine(std::string_view line);
// Name and key cut to 12 and trimmed; on a failure its message is shown (AskUser kind 3)
// and the result is false.
bool ValidateUserEntry(std::string& name, std::string& key, int32_t level);

}  // namespace qdw
