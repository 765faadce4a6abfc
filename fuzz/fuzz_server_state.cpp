// Server state files from outside. Any bytes load into settings within their limits, and
// what was loaded is saved and loaded back to the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/NetworkFuzzSeeds.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/server/ServerState.h"

namespace {

// Setup fills this once and nothing changes it afterwards. Name and the exit handler both read it,
// so neither may run before Setup has stored the folder.
std::string gFolder;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Name() { return gFolder + "/S.ini"; }

// Returns true only so that a function-local static can call it: the folder and the stacks are
// then made once per process, on the first input. The seed branch calls it directly and exits, so
// the two uses never meet.
bool Setup() {
  // Must be a writable array, since mkdtemp replaces the X's in place.
  char folder[] = "/tmp/fuzz_server_state_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  gFolder = folder;
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  qdw::CreateServerLists();
  // The file goes first because rmdir removes only empty folders. The lambda captures nothing, as
  // atexit requires, and so finds the folder through the global.
  std::atexit([] {
    unlink(Name().c_str());
    rmdir(gFolder.c_str());
  });
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (getenv("FUZZ_WRITE_SEEDS")) {
    Setup();
    qdw::NetworkDefaults(10);
    // Taken before any text is set, which makes the seeds a default state, a filled state and the
    // default cut to at most 100 bytes.
    std::string a = qdw::ServerStateBytes();
    qdw::ServerSettings.welcomeText = "Hello\rthere";
    qdw::ServerSettings.loginName = "name";
    qdw::HardStackPushText(*qdw::ServerSettings.directoryList, "10.0.0.1/9000");
    qdw::HardStackPushText(*qdw::ServerSettings.directoryList, "dir.example");
    fuzzseeds::WriteSeeds({a, qdw::ServerStateBytes(), a.substr(0, 100)});
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  // Settings are global and outlive a run. Resetting them and emptying the directory list makes
  // the outcome depend on this input alone.
  qdw::NetworkDefaults(10);
  qdw::HardStackClear(*qdw::ServerSettings.directoryList);
  Check(platform::WriteFileReplacing(Name(), std::string_view(reinterpret_cast<const char*>(data), size)) == 0);
  qdw::LoadServerState(Name());
  const qdw::NetServerSettings& s = qdw::ServerSettings;
  Check(s.welcomeText.size() <= 255 && s.loginName.size() <= 12 && s.password.size() <= 12);
  Check(s.log.fileName.size() <= 255 && s.directoryList->count <= 20);
  Check(s.fontSize >= 6 && s.fontSize <= 20);
  // The reference is the state after loading, not the input: arbitrary bytes need not come back
  // unchanged, but what was accepted from them must.
  const std::string saved = qdw::ServerStateBytes();
  Check(qdw::SaveServerState(Name()));
  qdw::LoadServerState(Name());
  Check(qdw::ServerStateBytes() == saved);
  Check(!qdw::IsErrorPending());
  return 0;
}
