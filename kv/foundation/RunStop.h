#pragma once
// Stopping what a person started, and keeping the windows alive while it computes. The
// run monitor's Cancel and the stop keys ask for a stop; the run machine, and any long
// loop below it, look with StopWanted(). Looking also lets the window system in (paints,
// the Cancel click, the keys) every 20 ms of computing, and between those moments costs a
// decrement, so a tight loop keeps its speed. Work that looks must stop where nothing is
// left half-written.
#include <cstdint>

#include "kv/foundation/Errors.h"

namespace kv {

// Asked by Cancel and the stop keys while a program or script runs; cleared when the
// outermost run has ended.
extern uint8_t UserStopRequested;
// The text a run stopped that way ends with, in the English configuration.
inline constexpr const char* kStoppedByUserText = "Stopped by the user";

// Handles what the window system has pending; filled by the window layer. Empty, looking
// lets nothing in.
extern void (*LetEventsInHook)();

// Looks left before the clock is read again (StopWanted's slow road).
extern int32_t StopLooksLeft;
void LookAtTheClock();

// The one check for long work: true when the person asked to stop or Kv is closing.
inline bool StopWanted() {
  if (--StopLooksLeft < 0) [[unlikely]]
    LookAtTheClock();
  return (UserStopRequested | ProgramClosing) != 0;
}

}  // namespace kv
