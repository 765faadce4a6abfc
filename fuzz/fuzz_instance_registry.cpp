// The registry of running instances as another instance (or anyone) may have left it,
// and the instance messages that arrive on our socket. Joining, notices and leaving on
// any registry file end cleanly: our own row is there after a join and gone after the
// leave, and the lock is free afterwards.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "fuzz/FuzzFolder.h"
#include "fuzz/NetworkFuzzSeeds.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/network/instances/InstanceRegistry.h"

// After the table engine: Qt defines "slots".
#include <QCoreApplication>

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string folder;

bool Setup() {
  static int argc = 1;
  static char name[] = "fuzz_instance_registry";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);  // the instance's message socket needs one
  folder = fuzzsupport::MakeFolder("fuzz_instance_registry");
  qdw::CreateFoundationStacks();
  qdw::SetProgramFolder(folder);
  qdw::SetWorkingFolder(folder);
  qdw::StartTableEngine();
  qdw::SystemPaths().instanceRegistry = qdw::InProgramFolder("QDWTHREADLIST.BSF");
  qdw::RegistryLockTimeoutMs = 0;
  return true;
}

void Put(const std::string& name, std::string_view bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool HasOwnRow() {
  qdw::LoadInstanceEntries();
  const auto& e = qdw::InstanceEntries();
  for (size_t i = 1; i < e.size(); ++i)
    if (e[i].threadId == qdw::OwnThreadId) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string row = [] {
    std::string r = "1234";
    r.resize(134, ' ');
    return r;
  }();
  if (fuzzseeds::WriteSeeds({std::string("10\r\n12\r\n12\r\n100\r\n") + '\0' + std::string(134, ' ') + row,
                             std::string("10\r\n12\r\n12\r\n100\r\n") + '\0' + std::string(268, ' '),
                             std::string("4\r\n4\r\n4\r\n4\r\n") + '\0' + std::string(16, ' ') + "77  x   y   z   "}))
    std::exit(0);
  return 0;
}

// The input: the format file, a NUL, the table file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  if (nul == std::string_view::npos) return 0;
  Put("QDWTHREADLIST.FMT", all.substr(0, nul));
  Put("QDWTHREADLIST.BSF", all.substr(nul + 1));
  qdw::ClearRunError();
  qdw::ClearErrorState();
  qdw::InstanceLinkMode = 0;
  qdw::OpenInstanceRegistry();
  if (qdw::IsInstanceRegistryOpen()) {
    qdw::JoinInstanceRegistry();
    if (qdw::InstanceLinkMode == 1) Check(HasOwnRow());
    qdw::NotifyTableChanged(1, "T.BSF");
    qdw::LeaveInstanceRegistry();
    if (qdw::ErrorCount() == 0 && !qdw::IsRunErrorSet()) {
      Check(!HasOwnRow());
      Check(qdw::GetRegistryLockState() == 2 || qdw::GetRegistryLockState() == 4);
    }
  }
  qdw::CloseInstanceRegistry();
  int32_t k = 0, w = 0, l = 0;
  if (qdw::ParseInstanceMessage(std::string(all.substr(nul + 1, 40)), k, w, l))
    Check(qdw::InstanceMessageText(k, w, l).size() <= 40);
  qdw::ClearRunError();
  qdw::ClearErrorState();
  return 0;
}
