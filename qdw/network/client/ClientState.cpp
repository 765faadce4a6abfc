/*
 * Moves the client's settings between the globals and the state file. One routine,
 * TransferClientState, walks the fields for both directions, with mode 1 reading from f.in and
 * mode 2 collecting bytes in f.out, so the order of its calls is the file format. RecordedIoError
 * links the steps: once it is set, the numbers, flags and colours keep the values they had.
 */
#include "qdw/network/client/ClientState.h"

#include <cstring>
#include <vector>

#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/network/client/AccessList.h"
#include "qdw/network/client/NetClient.h"

namespace qdw {

namespace {

// The field is read into a copy, so a read that records an error leaves the setting untouched.
void Int(int mode, StateFile& f, int32_t& v) {
  int32_t x = v;
  TransferStateField(mode, f, &x, 4);
  if (mode == 1 && RecordedIoError == 0) v = x;
}

void Flag(int mode, StateFile& f, bool& v) {
  uint8_t x = v ? 1 : 0;
  TransferStateField(mode, f, &x, 1);
  if (mode == 1 && RecordedIoError == 0) v = x != 0;
}

// A field put in the middle would shift all that follow it in files already written; new ones
// belong after the folders, behind an end-of-file test of their own.
void TransferClientState(int mode, StateFile& f) {
  TransferStateText(mode, f, ServerAddress, 256);
  TransferStateText(mode, f, ServerHostName, 256);
  Int(mode, f, ClientPort);
  Int(mode, f, FilePort);
  TransferStateText(mode, f, ConfiguredNick, 256);
  Flag(mode, f, ShowPings);
  std::string colours = ColourSetBytes(ClientColours);
  // The byte count comes from the current colour set, in reading as in writing.
  TransferStateField(mode, f, colours.data(), static_cast<int32_t>(colours.size()));
  if (mode == 1 && RecordedIoError == 0)
    ColourSetFromBytes(ClientColours, reinterpret_cast<const unsigned char*>(colours.data()));
  Flag(mode, f, ClientAutoSave);
  if (RecordedIoError != 0) return;
  TransferAccessList(mode, f);
  Flag(mode, f, ShowUserAddresses);
  Int(mode, f, ClientFontSize);
  TransferStateText(mode, f, BrowserPath, 256);
  Int(mode, f, PortionSize);
  TransferStateText(mode, f, SearchName, 13);
  if (LightServerList) TransferStateStack(mode, f, *LightServerList);
  // A trailing section added later: a file written before it ends here and leaves the
  // transfer folders as they are.
  if (RecordedIoError != 0 || (mode == 1 && f.in.Eof())) return;
  TransferStateText(mode, f, ReceiveFolder, 256);
  TransferStateText(mode, f, ShareFolder, 256);
}

}  // namespace

void LoadClientState(std::string_view fileName) {
  if (!platform::FileExists(fileName)) return;
  ErrorsAside aside;
  StateFile f;
  if (f.in.Open(fileName, platform::RecordFile::Mode::Read, 1)) TransferClientState(1, f);
  f.in.Close();
  // Values a damaged file could bring that would make the client unusable.
  if (ClientFontSize < 6 || ClientFontSize > 72) ClientFontSize = 10;
  // Both bounds are accepted: 512 stays, 511 becomes 16392.
  if (PortionSize < 512 || PortionSize > 50000) PortionSize = 16392;
}

bool SaveClientState(std::string_view fileName) {
  // The whole content is built in memory before the file is touched.
  const std::string bytes = ClientStateBytes();
  const int io = platform::WriteFileReplacing(fileName, bytes);
  if (io != 0) ReportErrorText(WriteErrorText(fileName, io));
  return io == 0;
}

std::string ClientStateBytes() {
  ErrorsAside aside;
  StateFile f;
  TransferClientState(2, f);
  return f.out;
}

}  // namespace qdw
