// Saved-state files from outside. Any bytes load without reading or writing outside a
// field or list, and what was loaded is saved and loaded back to the same file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/tables/SavedState.h"

namespace {

// Setup stores the addresses of these objects in StateStacks, so they have to live as long as the
// process, not just for one input.
qdw::HardStack recentTables, editorFiles[4];
qdw::NomencStackObj links;

std::string gFolder;
std::string In(const char* name) { return gFolder + "/" + name; }

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string ReadBytes(const std::string& name) {
  std::string out;
  // A failed read aborts here; otherwise two unreadable files would both come back empty and
  // compare as equal.
  Check(platform::ReadWholeFile(name, out) == 0);
  return out;
}

bool Setup() {
  gFolder = fuzzsupport::MakeFolder("fuzz_qdw_state");
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(gFolder);
  qdw::SetProgramFolder(gFolder);
  qdw::HardStackInit(recentTables, 32, 256);
  qdw::StateStacks.recentTables = &recentTables;
  for (int i = 0; i < 4; ++i) {
    qdw::HardStackInit(editorFiles[i], 32, 256);
    qdw::StateStacks.editorRecentFiles[static_cast<size_t>(i)] = &editorFiles[i];
  }
  qdw::NomencStackInit(links);
  qdw::StateStacks.nomencLinks = &links;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  // Most inputs get the right header, so the fuzzer spends its time in the sections.
  std::string bytes;
  // An input starting with H trades that byte for a 256-byte header: a length byte of 12, the
  // twelve characters it counts, then zeros. H followed by ten bytes thus makes a file of 266
  // bytes, with the ten at offset 256. Any other input, even an empty one, is written as it is.
  if (size > 0 && data[0] == 'H') {
    bytes.assign(256, '\0');
    bytes[0] = 12;
    bytes.replace(1, 12, "20.04/2001_1");
    bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  } else {
    bytes.assign(reinterpret_cast<const char*>(data), size);
  }
  {
    platform::RecordFile f;
    Check(f.Open(In("in.sys"), platform::RecordFile::Mode::Create, 1));
    if (!bytes.empty()) Check(f.Write(bytes.data(), bytes.size()));
    f.Close();
  }
  qdw::ClearErrorState();
  // Loading arbitrary bytes may leave an error pending, which is allowed and cleared; only a
  // recorded I/O error fails the run. From the first save on, no error is accepted.
  qdw::TransferSavedState(1, In("in.sys"));
  Check(qdw::RecordedIoError == 0);
  qdw::ClearErrorState();
  qdw::TransferSavedState(2, In("a.sys"));
  Check(!qdw::IsErrorPending());
  qdw::TransferSavedState(1, In("a.sys"));
  Check(!qdw::IsErrorPending());
  qdw::TransferSavedState(2, In("b.sys"));
  // The two saves are compared with each other and not with in.sys, because a damaged input need
  // not come back byte for byte. Equal files show that loading a.sys lost nothing that a save
  // writes.
  Check(ReadBytes(In("a.sys")) == ReadBytes(In("b.sys")));
  qdw::TransferSavedState(3, "");
  qdw::ClearErrorState();
  return 0;
}
