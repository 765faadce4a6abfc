/*
 * Keeps the list of users who may send commands here and answers access questions with an ok flag
 * and a reply text. The functions share the global AccessList and find users through
 * FindAccessEntry, whose index starts at 1. Keys travel in the form that EncodeKeyText builds and
 * DecodeKeyText undoes, both on top of ScrambleBytes. A correct key unlocks an entry, and a lock
 * request closes it again and may bring a new key. TransferAccessList runs one sequence of fields
 * for both loading and saving.
 */
#include "qdw/network/client/AccessList.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/network/client/ClientShared.h"

namespace qdw {

TNetSecTeam AccessList;
bool DisplayFarCommands = true, AllowUpdateMessages = false, AcceptBlockControl = false, DisplayUpdateMessages = true;
bool ShowAutoReceive = true, ShowAutoSend = true;

namespace {

// Every instance that exchanges keys uses the same offset and filler.
constexpr int32_t kStreamOffset = 0x5A;
// Used twice in the wire form: in place of a CR in the body, and as the last character.
constexpr char kWireFiller = '.';
// One length byte and 30 characters, which is kAccessNameLength.
constexpr size_t kSavedTextSize = 31;

// These texts go to the peer as replies, and IsRefusal in ClientLines.cpp compares against the
// same wording. A change here must be made there too, or a waiting program will not recognise the
// refusal.
const char* const kNotListed = "not in list";
const char* const kNeedUnlock = "you need to unlock your access";
const char* const kNobody = "nobody can send commands/files here";
const char* const kOnlyLevel2 = "only second level are allowed";

// Takes the 1-based index of FindAccessEntry. Index 0 means "none" and must be ruled out first,
// since it would wrap to a huge array index.
AccessEntry* Entry(int i) { return &AccessList.entries[static_cast<size_t>(i - 1)]; }

using clientdetail::DrawLamps;

// The listed, unlocked state of a sender, or the refusal that fits.
AccessAnswer ListedAndUnlocked(std::string_view sender, int32_t& level) {
  level = 0;
  const int i = FindAccessEntry(sender);
  if (i == 0) return {false, kNotListed};
  if (!Entry(i)->unlocked) return {false, kNeedUnlock};
  level = Entry(i)->level;
  return {true, {}};
}

}  // namespace

void SetAccessDefaults() {
  AccessList.count = 0;
  AccessList.acceptMode = kAcceptNobody;
  AccessList.allowKeyChange = true;
  AccessList.allowLevel2 = true;
  AccessList.autoFileReceiving = false;
  ShowAutoReceive = true;
  ShowAutoSend = true;
}

void ResetAccessList() {
  for (AccessEntry& e : AccessList.entries) e = AccessEntry{};
  SetAccessDefaults();
}

// The slots keep their old contents, but searches stop at count and AddAccessEntry overwrites all
// four fields of the slot it takes.
void ClearAccessList() { AccessList.count = 0; }

int FindAccessEntry(std::string_view name) {
  // Names are stored in lower case; a sender's nick may carry capitals.
  const std::string key = LowcaseCyrText(name.substr(0, std::min(name.size(), kAccessNameLength)));
  for (int i = AccessList.count; i >= 1; --i)
    if (Entry(i)->name == key) return i;
  return 0;
}

int32_t GetUnlockedLevel(std::string_view name) {
  const int i = FindAccessEntry(name);
  return i != 0 && Entry(i)->unlocked ? Entry(i)->level : 0;
}

bool AddAccessEntry(std::string_view name, std::string_view key, int32_t level) {
  const std::string n = LowcaseCyrText(name.substr(0, std::min(name.size(), kAccessNameLength)));
  // The name is already cut and lower-cased here, so the duplicate test sees exactly what would be
  // stored. A level of 0 is refused because 0 stands for "no access" in the checks.
  if (n.empty() || key.size() < kMinKeyLength || level == 0 || FindAccessEntry(n) != 0 ||
      AccessList.count >= kAccessListSize)
    return false;
  AccessEntry& e = AccessList.entries[static_cast<size_t>(AccessList.count++)];
  e.name = n;
  // Unlike the name, the key keeps its capitals; UnlockAccess compares it exactly.
  e.key = std::string(key.substr(0, kAccessNameLength));
  e.level = level;
  e.unlocked = false;
  return true;
}

bool RemoveAccessEntry(std::string_view name) {
  const int i = FindAccessEntry(name);
  if (i == 0) return false;
  // Closes the gap so that the used slots stay contiguous. Removing entry 2 of 4 copies 3 to 2 and
  // 4 to 3, then empties slot 4. Whole entries are copied, so the unlocked state moves with its
  // user.
  for (int k = i; k < AccessList.count; ++k) *Entry(k) = *Entry(k + 1);
  *Entry(AccessList.count) = AccessEntry{};
  --AccessList.count;
  return true;
}

void LockAllAccessEntries() {
  for (int i = 1; i <= AccessList.count; ++i) Entry(i)->unlocked = false;
}

AccessAnswer CheckCommandAccess(std::string_view sender) {
  const int32_t mode = AccessList.acceptMode;
  // In this mode the list is not consulted, so unlisted and locked senders pass as well.
  if (mode == kAcceptEveryone) return {true, "ok"};
  // A mode outside the known values is treated like "nobody", so a bad setting closes access
  // rather than opening it.
  if (mode != kAcceptLevel2 && mode != kAcceptListed) return {false, kNobody};
  int32_t level = 0;
  AccessAnswer a = ListedAndUnlocked(sender, level);
  if (!a.ok) return a;
  if (mode == kAcceptLevel2 && level != 2) return {false, kOnlyLevel2};
  return {level > 0, level > 0 ? "ok" : kNotListed};
}

AccessAnswer CheckAdminAccess(std::string_view sender) {
  // Changing the list always takes a listed, unlocked level-2 user, whatever the mode:
  // an open mode for commands must not hand the list itself to anyone.
  const int32_t mode = AccessList.acceptMode;
  if (mode < kAcceptLevel2 || mode > kAcceptEveryone) return {false, kNobody};
  int32_t level = 0;
  AccessAnswer a = ListedAndUnlocked(sender, level);
  if (!a.ok) return a;
  if (level != 2) return {false, kOnlyLevel2};
  if (!AccessList.allowLevel2) return {false, " second level is not allowed here"};
  return {true, "ok"};
}

AccessAnswer UnlockAccess(std::string_view sender, std::string_view encodedKey) {
  const int i = FindAccessEntry(sender);
  std::string key;
  // The test for i == 0 must come first, as it guards Entry(i). An unknown name, undecodable text
  // and a wrong key share one answer, so the reply does not tell the sender which of them it was.
  if (i == 0 || !DecodeKeyText(encodedKey, kKeyWireLength, key) || key.empty() || key != Entry(i)->key)
    return {false, ":P"};
  Entry(i)->unlocked = true;
  DrawLamps();
  // The receiving client looks for exactly "ok 1" or "ok 2" to mark the chat with this user as
  // unlocked.
  return {true, "ok " + std::to_string(Entry(i)->level)};
}

AccessAnswer LockAccess(std::string_view sender, std::string_view encodedNewKey) {
  const int i = FindAccessEntry(sender);
  if (i == 0) return {false, ":P"};
  AccessEntry& e = *Entry(i);
  if (!e.unlocked) return {false, "it was locked"};
  // Locking comes before the new key is looked at, so each return below leaves the entry locked,
  // with the old key unless the last line is reached. The ok flag is true only when the key was
  // changed; a plain "locked" carries false.
  e.unlocked = false;
  DrawLamps();
  if (encodedNewKey.empty()) return {false, "locked"};
  std::string key;
  if (!DecodeKeyText(encodedNewKey, kKeyWireLength, key)) return {false, "bad key"};
  // Sending the current key again counts as a plain lock, even where key changes are not allowed.
  if (key.empty() || key == e.key) return {false, "locked"};
  if (!AccessList.allowKeyChange) return {false, "doesn't allow change"};
  if (key.size() < kMinKeyLength) return {false, "too short key"};
  std::string message;
  int position = 0;
  if (!ValidateKeyText(key, message, position)) return {false, "bad key"};
  e.key = key.substr(0, kAccessNameLength);
  return {true, "locked new key"};
}

void ApplyAdminCommand(std::string_view encoded) {
  std::string text;
  // n = 30 also separates commands from keys: a text encoded with n = 12 fails the length or count
  // test.
  if (!DecodeKeyText(encoded, kCommandWireLength, text)) return;
  std::string word, rest;
  SplitFirstWord(text, word, rest);
  word = UpcaseCyrText(word);
  if (word == "ADD" || word == "KEY") {
    std::string name, key;
    SplitFirstWord(rest, name, key);
    key = TrimBlanks(key);
    if (word == "ADD") {
      // The level is fixed at 1 and is not taken from the command text. AddAccessEntry still
      // refuses a short key or a name already listed.
      AddAccessEntry(name, key, 1);
    } else if (const int i = FindAccessEntry(name); i != 0 && key.size() >= kMinKeyLength) {
      // An empty or short key would let anyone unlock with it.
      Entry(i)->key = key.substr(0, kAccessNameLength);
    }
  } else if (word == "REM") {
    RemoveAccessEntry(TrimBlanks(rest));
  }
}

// Gives one byte of a sine wave with period 256 in m. For m = 16 the angle is pi/8 and 256 * sin
// is 97.97, giving 98; for m = 240 it is -98, which the mask turns into 158. Both ends and old
// saved files depend on these exact values, so neither the rounding nor the mask may change.
uint8_t SineStreamByte(int32_t m) {
  constexpr double pi = std::numbers::pi;
  double x = 2.0 * static_cast<double>(m) * pi / 256.0;
  x = std::remainder(x, 2.0 * pi);  // into -pi..pi
  const double v = std::nearbyint(256.0 * std::sin(x));  // halves to even
  // The step through int32_t is needed because converting a negative double straight to an
  // unsigned byte is undefined.
  return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
}

void ScrambleBytes(unsigned char* block, size_t n) {
  // The stream depends on the block length as well as the position, so a block can be restored
  // only with the length it was scrambled with. Byte 0 of a 4-byte block uses SineStreamByte(0 + 4
  // + 90), which is 190; in a 5-byte block it uses the value for 95.
  for (size_t i = 0; i < n; ++i)
    block[i] = static_cast<unsigned char>(block[i] ^ (i & 0xFF) ^
                                          SineStreamByte(static_cast<int32_t>(i + n) + kStreamOffset));
}

// Builds n seven-bit characters, a count byte, n markers and a filler: 12 + 1 + 12 + 1 = 26 for a
// key. Text longer than n is cut, and shorter text is padded with blanks before scrambling.
std::string EncodeKeyText(std::string_view text, int n) {
  std::string body = PadWithBlanks(text.substr(0, std::min(text.size(), static_cast<size_t>(n))), static_cast<size_t>(n));
  body.resize(static_cast<size_t>(n), ' ');
  ScrambleBytes(reinterpret_cast<unsigned char*>(body.data()), body.size());
  std::string markers(static_cast<size_t>(n), '\2');
  for (size_t i = 0; i < body.size(); ++i) {
    const bool top = static_cast<unsigned char>(body[i]) & 0x80;
    body[i] = static_cast<char>(body[i] & 0x7F);
    markers[i] = top ? '\1' : '\2';
    // A CR would end the protocol line: it travels as a filler with markers 3 and 4.
    if (body[i] == '\r') {
      // A scrambled 0x8D becomes 0x0D once its top bit is removed, so it is sent as the filler
      // with marker 4. Decoding puts the CR back and then sets the top bit again.
      body[i] = kWireFiller;
      markers[i] = top ? '\4' : '\3';
    }
  }
  return body + static_cast<char>(n) + markers + kWireFiller;
}

bool DecodeKeyText(std::string_view encoded, int n, std::string& text) {
  text.clear();
  if (n <= 0 || n > 126) return false;
  const size_t un = static_cast<size_t>(n);
  const size_t full = 2 * un + 2;
  // A relay trims leading blanks of the body, so the seven-bit characters may arrive
  // short at the front; the count, markers and filler at the end are fixed.
  if (encoded.size() > full || encoded.size() < un + 2) return false;
  // With n = 12, a text of 23 characters has lost 3, so three blanks go back in front and the
  // count is again at index 12. The shortest form accepted is 14, with the whole body trimmed
  // away.
  const size_t lost = full - encoded.size();
  std::string e(lost, ' ');
  e.append(encoded);
  if (static_cast<unsigned char>(e[un]) != un) return false;
  std::string body = e.substr(0, un);
  for (size_t i = 0; i < un; ++i) {
    const char marker = e[un + 1 + i];
    if (marker < '\1' || marker > '\4') return false;
    if (static_cast<unsigned char>(body[i]) & 0x80) return false;
    // A marker above 2 means the body held a filler, which trimming blanks could not have removed.
    if (i < lost && marker > '\2') return false;  // only blanks are trimmed
    if (marker >= '\3') body[i] = '\r';
    if (marker == '\1' || marker == '\4') body[i] = static_cast<char>(body[i] | 0x80);
  }
  ScrambleBytes(reinterpret_cast<unsigned char*>(body.data()), body.size());
  text = TrimBlanksLong(body);
  return true;
}

bool ValidateKeyText(std::string_view key, std::string& message, int& position) {
  const std::string e = EncodeKeyText(key, kKeyWireLength);
  // A blank at the front of the wire form is trimmed by relays and restored on decoding,
  // but a CR anywhere ends the line.
  for (size_t p = e.size(); p >= 1; --p)
    if (e[p - 1] == '\r') {
      position = static_cast<int>(p);
      message = "invalid key symbol " + std::to_string(p) + " of \"" + std::string(key) + "\" ";
      return false;
    }
  position = 0;
  message.clear();
  return true;
}

namespace {

// Works on a copy, so saving does not scramble the live value and a failed load leaves the field
// as it was.
void ScrambledField(int mode, StateFile& f, void* field, size_t size) {
  std::vector<unsigned char> copy(size);
  std::memcpy(copy.data(), field, size);
  if (mode == 2) ScrambleBytes(copy.data(), size);
  TransferStateField(mode, f, copy.data(), static_cast<int32_t>(size));
  if (mode == 1 && RecordedIoError == 0) {
    ScrambleBytes(copy.data(), size);
    std::memcpy(field, copy.data(), size);
  }
}

void ScrambledText(int mode, StateFile& f, std::string& text) {
  // The whole block is transferred whatever the text length, so each name or key takes 31 bytes.
  // The zeros after the text are scrambled along with it.
  unsigned char b[kSavedTextSize] = {};
  const size_t n = std::min(text.size(), kSavedTextSize - 1);
  b[0] = static_cast<unsigned char>(n);
  std::memcpy(b + 1, text.data(), n);
  ScrambledField(mode, f, b, sizeof b);
  // The length byte comes from the file and is capped at 30, so a damaged one cannot read past the
  // buffer.
  if (mode == 1 && RecordedIoError == 0)
    text.assign(reinterpret_cast<const char*>(b + 1), std::min<size_t>(b[0], kSavedTextSize - 1));
}

void PlainFlag(int mode, StateFile& f, bool& flag) {
  uint8_t v = flag ? 1 : 0;
  TransferStateField(mode, f, &v, 1);
  if (mode == 1 && RecordedIoError == 0) flag = v != 0;
}

void ScrambledFlag(int mode, StateFile& f, bool& flag) {
  uint8_t v = flag ? 1 : 0;
  ScrambledField(mode, f, &v, 1);
  if (mode == 1 && RecordedIoError == 0) flag = v != 0;
}

}  // namespace

void TransferAccessList(int mode, StateFile& f) {
  // Loading goes into a copy, so a damaged file never leaves a half-read list in force.
  TNetSecTeam t = AccessList;
  if (mode == 1) t = TNetSecTeam{};
  // The order and sizes of these calls are the file layout. Loading and saving share them, so
  // moving or resizing one makes existing files unreadable.
  ScrambledField(mode, f, &t.count, 4);
  ScrambledField(mode, f, &t.acceptMode, 4);
  ScrambledFlag(mode, f, t.allowKeyChange);
  ScrambledFlag(mode, f, t.allowLevel2);
  // All 100 slots are transferred, used or not, which keeps the fields after them at a fixed
  // place: 31 + 31 + 4 bytes for each entry, 6600 together.
  for (AccessEntry& e : t.entries) {
    ScrambledText(mode, f, e.name);
    ScrambledText(mode, f, e.key);
    ScrambledField(mode, f, &e.level, 4);
  }
  PlainFlag(mode, f, DisplayFarCommands);
  PlainFlag(mode, f, AllowUpdateMessages);
  PlainFlag(mode, f, AcceptBlockControl);
  PlainFlag(mode, f, DisplayUpdateMessages);
  ScrambledFlag(mode, f, t.autoFileReceiving);
  PlainFlag(mode, f, ShowAutoReceive);
  PlainFlag(mode, f, ShowAutoSend);
  if (mode != 1 || RecordedIoError != 0) return;
  // A bad count discards the loaded list and keeps the present one, while a bad mode only falls
  // back to accepting nobody.
  if (t.count < 0 || t.count > kAccessListSize) return;
  if (t.acceptMode < kAcceptNobody || t.acceptMode > kAcceptEveryone) t.acceptMode = kAcceptNobody;
  for (AccessEntry& e : t.entries) e.unlocked = false;
  AccessList = t;
}

std::string FormatAccessLine(const AccessEntry& e) {
  return PadWithBlanks(e.name, 12) + PadWithBlanks(e.key, 12) + PadWithBlanks(std::to_string(e.level), 12);
}

AccessEntry ParseAccessLine(std::string_view line) {
  auto part = [&](size_t from) {
    // substr throws when it starts past the end, so a short line gives empty parts instead.
    return from < line.size() ? TrimBlanks(line.substr(from, 12)) : std::string();
  };
  AccessEntry e;
  e.name = part(0);
  e.key = part(12);
  int32_t level = 0;
  // A level that cannot be read stays 0, which ValidateUserEntry and AddAccessEntry both refuse.
  if (ReadIntegerText(part(24), level)) e.level = level;
  return e;
}

bool ValidateUserEntry(std::string& name, std::string& key, int32_t level) {
  // Both strings are the caller's and are changed even when the check then fails. Cutting to 12
  // matches the width of a list column and, for the key, kKeyWireLength.
  name = TrimBlanks(name.substr(0, std::min<size_t>(name.size(), 12)));
  key = TrimBlanks(key.substr(0, std::min<size_t>(key.size(), 12)));
  std::string problem;
  std::string message;
  int position = 0;
  if (name.empty())
    problem = ReadMessageText(175);
  else if (key.size() < kMinKeyLength)
    problem = ReadMessageText(176);
  else if (!ValidateKeyText(key, message, position))
    problem = message + ", try another please";
  else if (level != 1 && level != 2)
    problem = ReadMessageText(177);
  if (problem.empty()) return true;
  // Without the hook the entry is still refused, only without a message.
  if (Hooks().AskUser) {
    int32_t result = 0;
    Hooks().AskUser(CaptionText(234), problem, 3, result);
  }
  return false;
}

}  // namespace qdw
