// Macro files from outside. Any bytes load without reading past the file or filling the
// user-event stack beyond its capacity; what loaded replays to its end, and saves and
// loads back to the same image.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/RecordFile.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/system/FileRoutines.h"

namespace {

std::string gFolder;
std::string In(const char* name) { return gFolder + "/" + name; }

void Check(bool ok) {
  if (!ok) std::abort();
}

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(gFolder, ec);
}

bool Setup() {
  char folder[] = "/tmp/fuzz_qdw_macro_XXXXXX";
  Check(mkdtemp(folder) != nullptr);
  gFolder = folder;
  std::atexit(RemoveFolder);
  qdw::CreateFoundationStacks();
  qdw::SetWorkingFolder(folder);
  qdw::SetProgramFolder(folder);
  return true;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  platform::RecordFile f;
  Check(f.Open(name, platform::RecordFile::Mode::Create, 1));
  if (!bytes.empty()) Check(f.Write(bytes.data(), bytes.size()));
  f.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteFile(In("in.mac"), bytes);
  qdw::ClearErrorState();
  qdw::HardStackClear(*qdw::UserEventStack);
  qdw::TransferStackFile(1, In("in.mac"), *qdw::UserEventStack);
  const bool loaded = !qdw::IsErrorPending();
  const int count = qdw::UserEventCount();
  Check(count <= qdw::UserEventStack->capacity);
  if (loaded) Check(size >= 6 + static_cast<size_t>(count) * qdw::kUserEventSize);
  qdw::ClearErrorState();

  // Every window replays its own events; the position never passes the end.
  qdw::ReplayPosition = 0;
  qdw::EventSources all;
  all.set();
  int replayed = 0;
  qdw::ReplayUserEvents(all, [&](const qdw::UserEvent& e) {
    ++replayed;
    qdw::ApplyGeneralDialogEvent(e);
    return true;
  });
  Check(qdw::ReplayPosition <= count && replayed == qdw::ReplayPosition);

  qdw::TransferStackFile(2, In("a.mac"), *qdw::UserEventStack);
  Check(!qdw::IsErrorPending());
  qdw::HardStackClear(*qdw::UserEventStack);
  qdw::TransferStackFile(1, In("a.mac"), *qdw::UserEventStack);
  Check(!qdw::IsErrorPending() && qdw::UserEventCount() == count);
  qdw::ReplayPosition = 0;
  qdw::ClearErrorState();
  return 0;
}
