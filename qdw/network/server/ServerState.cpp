/*
 * Moves one global set of server settings between memory and its state file. TransferItems walks
 * the items in file order for both directions, mode 1 reading and mode 2 writing, so the two
 * layouts cannot drift apart. Loading then replaces out-of-range values, while saving builds the
 * whole image in memory before the file is touched. The directory list has its own create and free
 * calls; while it is null, its item is left out.
 */
#include "qdw/network/server/ServerState.h"

#include <cstring>
#include <vector>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

NetServerSettings ServerSettings;

// The whole text is compared, so a greeting edited by even one character comes back unchanged in
// every language.
std::string WelcomeTextOf(const std::string& welcomeText) {
  return welcomeText == kDefaultWelcomeText ? LanguageSays(kDefaultWelcomeText, "Добре дошли в сървъра на Qd")
                                            : welcomeText;
}

namespace {

template <typename T>
void Raw(int mode, StateFile& f, T& v) {
  TransferStateField(mode, f, &v, static_cast<int32_t>(sizeof(T)));
}

void StateFlag(int mode, StateFile& f, uint8_t& v) {
  Raw(mode, f, v);
  v = v != 0;
}

// The twelve items in their order; each stops once an I/O failure is recorded.
void TransferItems(int mode, StateFile& f) {
  NetServerSettings& s = ServerSettings;
  Raw(mode, f, s.port);
  StateFlag(mode, f, s.showPings);
  Raw(mode, f, PingInterval);
  // The current colours give the buffer its length. When reading, the bytes are decoded only if no
  // error is recorded, so a short file cannot leave half-read colours.
  std::string colours = ColourSetBytes(s.colours);
  TransferStateField(mode, f, colours.data(), static_cast<int32_t>(colours.size()));
  if (mode == 1 && RecordedIoError == 0) ColourSetFromBytes(s.colours, reinterpret_cast<const unsigned char*>(colours.data()));
  TransferStateText(mode, f, s.welcomeText, 256);
  StateFlag(mode, f, s.saveOnExit);
  std::string log = LogSettingsBytes(s.log);
  TransferStateField(mode, f, log.data(), kLogSettingsBytes);
  if (mode == 1 && RecordedIoError == 0) LogSettingsFromBytes(s.log, reinterpret_cast<const unsigned char*>(log.data()));
  Raw(mode, f, s.fontSize);
  StateFlag(mode, f, s.signIn);
  TransferStateText(mode, f, s.loginName, kDirectoryNameLength + 1);
  TransferStateText(mode, f, s.password, kDirectoryNameLength + 1);
  if (s.directoryList) TransferStateStack(mode, f, *s.directoryList);
}

}  // namespace

void ServerDefaultsReset(int32_t programFontSize) {
  NetServerSettings& s = ServerSettings;
  // The assignment below nulls the pointer, so it is carried across to keep the list and its
  // contents.
  HardStack* list = s.directoryList;
  s = NetServerSettings{};
  s.directoryList = list;
  ResetColourSet(s.colours);
  s.fontSize = programFontSize;
}

void CreateServerLists() {
  if (!ServerSettings.directoryList) ServerSettings.directoryList = NewHardStack(kDirectoryListSize, kDirectoryItemSize);
  if (!ServerMessages) ServerMessages = NewHardStack(kMessageListSize, 256);
}

void FreeServerLists() {
  FreeHardStack(ServerSettings.directoryList);
  FreeHardStack(ServerMessages);
}

void LoadServerState(std::string_view fileName) {
  if (!platform::FileExists(fileName)) return;
  ErrorsAside aside;
  StateFile f;
  if (f.in.Open(fileName, platform::RecordFile::Mode::Read, 1)) TransferItems(1, f);
  f.in.Close();
  // Values that would make no sense keep the server usable.
  if (PingInterval < 0 || !(PingInterval == PingInterval)) PingInterval = 0.0005;
  // Sizes 6 and 20 are kept; 5 or 21 becomes 10.
  if (ServerSettings.fontSize < 6 || ServerSettings.fontSize > 20) ServerSettings.fontSize = 10;
}

bool SaveServerState(std::string_view fileName) {
  std::string bytes = ServerStateBytes();
  const int io = platform::WriteFileReplacing(fileName, bytes);
  if (io != 0) {
    ReportErrorText(WriteErrorText(fileName, io));
    return false;
  }
  return true;
}

std::string ServerStateBytes() {
  // An error recorded earlier would stop the items and cut the image short, so it is cleared here
  // and put back afterwards.
  const int io = RecordedIoError;
  RecordedIoError = 0;
  StateFile f;
  TransferItems(2, f);
  RecordedIoError = io;
  return f.out;
}

}  // namespace qdw
