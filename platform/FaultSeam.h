#pragma once
// A seam for tests of what a table looks like after any one write, rename, truncation or
// removal of the file layer goes wrong. Armed only in test builds, from the environment
// of the process:
//   SUITE_FAULT_STEP=k    the k-th such step of the process (counted from 1) goes wrong
//   SUITE_FAULT_ERRNO=n   it fails with the system error n; 0 or unset: the process ends
//                         there at once (exit status kFaultExitStatus), as a kill would;
//                         -1: the process stops there (SIGSTOP) and, continued, makes the
//                         step, so that a test sees another program meet it half way
//   SUITE_FAULT_COUNT=file  nothing goes wrong; at its end the process writes the count
//                         of its steps into the file
// In every other build, and unarmed, a step costs one load of a flag.
#include <atomic>

namespace platform {

enum class FaultStep { Write, Rename, Truncate, Remove };
constexpr int kFaultExitStatus = 86;

namespace faultseam {
extern std::atomic<bool> armed;
int Next(FaultStep step);
}  // namespace faultseam

// Before a step: 0 to go on, else the error the step fails with (errno is set to it).
inline int FaultBefore(FaultStep step) {
  return faultseam::armed.load(std::memory_order_relaxed) ? faultseam::Next(step) : 0;
}

// In-process arming, for tests that run an operation in a child process of their own:
// the k-th step from now fails with `err` (0: the process ends). k 0 disarms.
void ArmFault(int k, int err);
// Steps counted since ArmFault.
int FaultStepsSeen();

}  // namespace platform
