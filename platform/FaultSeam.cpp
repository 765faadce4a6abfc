#include "platform/FaultSeam.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace faultseam {

namespace {

std::atomic<int> stepAt{0}, stepErr{0}, seen{0};

// The file SUITE_FAULT_COUNT names, which holds the steps taken so far: kept at each step,
// as the programs end with _Exit and no handler at exit would run.
int countFd = -1;

bool ArmFromEnvironment() {
#ifdef SUITE_FAULT_SEAM
  if (const char* path = std::getenv("SUITE_FAULT_COUNT")) {
    countFd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return countFd >= 0;  // counts, and no step goes wrong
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
  if (countFd >= 0) {
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", n);
    // A count that could not be written is short: the harness then looks for the last step.
    [[maybe_unused]] const ssize_t written = ::pwrite(countFd, text, static_cast<size_t>(length), 0);
    return 0;
  }
  if (n != stepAt.load()) return 0;
  const int err = stepErr.load();
  if (err == 0) ::_exit(kFaultExitStatus);
  if (err < 0) {
    ::raise(SIGSTOP);
    return 0;
  }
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
