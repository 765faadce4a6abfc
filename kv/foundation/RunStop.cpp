#include "kv/foundation/RunStop.h"

#include <chrono>

namespace kv {

uint8_t UserStopRequested = 0;
void (*LetEventsInHook)() = nullptr;
int32_t StopLooksLeft = 0;

namespace {

using StopClock = std::chrono::steady_clock;

// A look costs a clock reading; how many checks lie between two of them follows what a
// check costs, so that the clock is read about every half millisecond in a loop of quick
// statements and of slow ones alike.
constexpr auto kLookEvery = std::chrono::microseconds(500);
constexpr auto kLetInEvery = std::chrono::milliseconds(20);
constexpr int32_t kMostChecksPerLook = 1 << 20;

int32_t ChecksPerLook = 64;
StopClock::time_point LastLook;
StopClock::time_point LastLetIn;

}  // namespace

void LookAtTheClock() {
  const StopClock::time_point now = StopClock::now();
  const auto since = now - LastLook;
  if (since < kLookEvery / 2 && ChecksPerLook < kMostChecksPerLook) ChecksPerLook *= 2;
  else if (since > kLookEvery * 2 && ChecksPerLook > 1) ChecksPerLook /= 2;
  LastLook = now;
  StopLooksLeft = ChecksPerLook;
  if (LetEventsInHook && now - LastLetIn >= kLetInEvery) {
    LetEventsInHook();
    // What the events took (a menu, a nested program) is not computing time.
    LastLetIn = LastLook = StopClock::now();
  }
}

}  // namespace kv
