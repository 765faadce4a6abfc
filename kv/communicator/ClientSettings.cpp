/*
 * Converts the communicator's settings between a ClientSettings object and one fixed-size binary
 * record, and moves that record to and from disk. Saving encodes the object, scrambles the bytes
 * and replaces the file; loading reads the record, unscrambles it with the same call and decodes
 * it. Encoding and decoding repeat the same literal offsets, so a field can be moved or resized
 * only in both at once, and doing so makes existing files unreadable.
 */
#include "kv/communicator/ClientSettings.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "kv/foundation/Errors.h"
#include "kv/foundation/InterfaceTexts.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "kv/communicator/OwnTexts.h"

namespace kv::communicator {

namespace {

// Two strings of 1 + 20 bytes and one flag byte make 43; a colour entry is a string of 1 + 255
// bytes and a 4-byte number, 260.
constexpr size_t kSecEntrySize = 43;
constexpr size_t kColourEntrySize = 260;

// Red is the lowest byte: Rgb(255, 208, 128) is 255 + 53248 + 8388608 = 8441911.
int32_t Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

// Stores the low byte first whatever the machine's own order: 8205 is 0x200D and becomes 0D 20 00
// 00. Going through uint32_t keeps the shifts well defined for negative values.
void PutInt(std::string& out, size_t at, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

int32_t GetInt(std::string_view in, size_t at) {
  uint32_t u = 0;
  // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set all
  // the higher bits of the result.
  for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return static_cast<int32_t>(u);
}

// String[n]: a length byte and n bytes of room.
void PutString(std::string& out, size_t at, std::string_view s, size_t n) {
  // Longer text is cut to n bytes without notice. n must not exceed 255, or the length would not
  // fit its byte.
  const size_t len = std::min(s.size(), n);
  out[at] = static_cast<char>(len);
  std::memcpy(out.data() + at + 1, s.data(), len);
}

std::string GetString(std::string_view in, size_t at, size_t n) {
  // The limit keeps a damaged length byte from pulling in the next field: a stored 200 in a
  // String[20] reads 20 bytes.
  const size_t len = std::min<size_t>(static_cast<unsigned char>(in[at]), n);
  return std::string(in.substr(at + 1, len));
}

}  // namespace

void SetDefaultSecurity(SecurityBlock& block) { block = SecurityBlock{}; }

void SetDefaultClientSettings(ClientSettings& s, const std::function<int()>& random0to999) {
  // Starting from a fresh object also resets what is not set below, such as ports, font size and
  // window options. The nick number is not padded, so 7 gives "guest7".
  s = ClientSettings{};
  s.serverAddress = kDefaultChatServer;
  s.nick = "guest" + std::to_string(random0to999());
  s.signalServer = kDefaultSignalServer;
  s.serverName = "DaDevava";
  SetDefaultSecurity(s.security);
  const int32_t colours[6] = {Rgb(0, 0, 0),       Rgb(128, 192, 208), Rgb(208, 208, 208),
                              Rgb(255, 208, 128), Rgb(160, 128, 128), Rgb(255, 255, 128)};
  // The names are fixed in the configuration's language at this moment and saved with the colours.
  for (int i = 0; i < 6; ++i) s.colours[i] = {ChatColourRole(i), colours[i]};
}

std::string ChatColourRole(int index) {
  static constexpr const char* kRoles[6] = {"фон", "служебни съобщения", "нормални съобщения", "частни съобщения",
                                            "за грешки", "собствен текст"};
  if (index < 0 || index > 5) return {};
  return Own(kRoles[index]);
}

std::string EncodeClientSettings(const ClientSettings& s) {
  // The zero fill matters: bytes that no field covers, such as 1043 and 5358 to 5359, and the
  // unused room of each string are written as zeros.
  std::string out(kClientSettingsSize, '\0');
  PutInt(out, 0, s.chatPort);
  PutInt(out, 4, s.filePort);
  PutInt(out, 8, s.packetSize);
  PutString(out, 12, s.serverAddress, 255);
  PutString(out, 268, s.nick, 255);
  PutInt(out, 524, s.fontSize);
  out[528] = s.wideUserList;
  out[529] = s.popupPrivateWindows;
  out[530] = s.popupFileWindow;
  PutString(out, 531, s.signalServer, 255);
  PutString(out, 787, s.serverName, 255);
  const SecurityBlock& b = s.security;
  PutInt(out, 1044, b.mode);
  PutInt(out, 1048, b.count);
  // All 100 slots are written whatever the count, so the fields behind the list stay in place:
  // 1052 + 100 * 43 = 5352, where the flags begin.
  for (int i = 0; i < kMaxSecUsers; ++i) {
    const size_t at = 1052 + i * kSecEntrySize;
    PutString(out, at, b.entries[i].nick, 20);
    PutString(out, at + 21, b.entries[i].key, 20);
    out[at + 42] = b.entries[i].unlocked;
  }
  out[5352] = b.showFarCommands;
  out[5353] = b.allowAutoReceive;
  out[5354] = b.showAutoReceiveWindow;
  out[5355] = b.allowAutoSend;
  out[5356] = b.showAutoSendWindow;
  out[5357] = b.reportFileTransfer;
  for (int i = 0; i < 6; ++i) {
    // Six entries from 5360 end at 5360 + 6 * 260 = 6920, the place of the reserved byte.
    const size_t at = 5360 + i * kColourEntrySize;
    PutString(out, at, s.colours[i].name, 255);
    PutInt(out, at + 256, s.colours[i].colour);
  }
  out[6920] = static_cast<char>(s.reserved);
  return out;
}

ClientSettings DecodeClientSettings(std::string_view in) {
  ClientSettings s;
  // Input that is too short gives the plain member defaults, with empty address and nick, not the
  // values of SetDefaultClientSettings.
  if (in.size() < kClientSettingsSize) return s;
  s.chatPort = GetInt(in, 0);
  s.filePort = GetInt(in, 4);
  s.packetSize = GetInt(in, 8);
  s.serverAddress = GetString(in, 12, 255);
  s.nick = GetString(in, 268, 255);
  s.fontSize = GetInt(in, 524);
  s.wideUserList = in[528] != 0;
  s.popupPrivateWindows = in[529] != 0;
  s.popupFileWindow = in[530] != 0;
  s.signalServer = GetString(in, 531, 255);
  s.serverName = GetString(in, 787, 255);
  SecurityBlock& b = s.security;
  b.mode = GetInt(in, 1044);
  // A count outside the list would index past it everywhere the list is read.
  b.count = std::clamp(GetInt(in, 1048), 0, kMaxSecUsers);
  for (int i = 0; i < kMaxSecUsers; ++i) {
    const size_t at = 1052 + i * kSecEntrySize;
    b.entries[i].nick = GetString(in, at, 20);
    b.entries[i].key = GetString(in, at + 21, 20);
    b.entries[i].unlocked = in[at + 42] != 0;
  }
  b.showFarCommands = in[5352] != 0;
  b.allowAutoReceive = in[5353] != 0;
  b.showAutoReceiveWindow = in[5354] != 0;
  b.allowAutoSend = in[5355] != 0;
  b.showAutoSendWindow = in[5356] != 0;
  b.reportFileTransfer = in[5357] != 0;
  for (int i = 0; i < 6; ++i) {
    const size_t at = 5360 + i * kColourEntrySize;
    s.colours[i].name = GetString(in, at, 255);
    s.colours[i].colour = GetInt(in, at + 256);
  }
  s.reserved = static_cast<uint8_t>(in[6920]);
  return s;
}

void ScrambleBuffer(char* bytes, size_t count, uint8_t key) {
  // The mask depends on the position, so the buffer must be processed whole, from its first byte.
  // With key 0x5B the masks start 0x5B, 0x5E, 0x61; at i = 55 the sum is 256, whose low byte is 0,
  // and that byte stays as it is.
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(bytes[i] ^ static_cast<uint8_t>(key + 3 * i));
}

bool LoadClientSettings(ClientSettings& s, std::string_view file) {
  std::ifstream in(platform::ResolvePath(file), std::ios::binary);
  if (!in) return false;
  std::string bytes(kClientSettingsSize, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A shorter file is refused before s is touched; bytes beyond the record are ignored.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return false;
  ScrambleBuffer(bytes.data(), bytes.size(), kSettingsScrambleKey);
  s = DecodeClientSettings(bytes);
  return true;
}

bool SaveClientSettings(const ClientSettings& s, std::string_view file, std::string* why) {
  // The scrambling works on this encoded copy, so the caller's settings stay readable.
  std::string bytes = EncodeClientSettings(s);
  ScrambleBuffer(bytes.data(), bytes.size(), kSettingsScrambleKey);
  const int io = platform::WriteFileReplacing(file, bytes);
  // why is written only on failure, so a caller should test the result and not the text.
  if (io != 0 && why) *why = WriteErrorText(file, io);
  return io == 0;
}

}  // namespace kv::communicator
