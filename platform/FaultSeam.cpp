#include "platform/FaultSeam.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace faultseam {

namespace {

std::atomic<int> stepAt{0}, stepErr{0}, seen{0};

#ifdef SUITE_FAULT_SEAM
// The steps a whole run took, written at its end to the file SUITE_FAULT_COUNT names.
void WriteStepCount() {
  const char* path = std::getenv("SUITE_FAULT_COUNT");
  if (std::FILE* f = path ? std::fopen(path, "w") : nullptr) {
    std::fprintf(f, "%d\n", seen.load());
    std::fclose(f);
  }
}
#endif

bool ArmFromEnvironment() {
#ifdef SUITE_FAULT_SEAM
  if (std::getenv("SUITE_FAULT_COUNT")) {
    std::atexit(WriteStepCount);
    return true;  // counts, and no step goes wrong
  }
  const char* step = std::getenv("SUITE_FAULT_STEP");
  if (!step || std::atoi(step) <= 0) return false;
  const char* err = std::getenv("SUITE_FAULT_ERRNO");
  stepAt.store(std::atoi(step));
  stepErr.store(err ? std::atoi(err) : 0);
  return true;
#else
  return false;
#endif
}

}  // namespace

std::atomic<bool> armed{ArmFromEnvironment()};

int Next(FaultStep) {
  const int n = seen.fetch_add(1) + 1;
  if (n != stepAt.load()) return 0;
  const int err = stepErr.load();
  if (err == 0) ::_exit(kFaultExitStatus);
  errno = err;
  return err;
}

}  // namespace faultseam

void ArmFault(int k, int err) {
  faultseam::seen.store(0);
  faultseam::stepAt.store(k);
  faultseam::stepErr.store(err);
  faultseam::armed.store(k > 0);
}

int FaultStepsSeen() { return faultseam::seen.load(); }

}  // namespace platform
