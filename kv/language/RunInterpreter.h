#pragma once
// The run machine's interpreter: a routine's statements decoded once and run in one
// dispatch loop, with the statement executor for what the loop leaves to it.
#include "kv/foundation/SystemUtilities.h"

namespace kv {

// Runs the body of the frame's routine from its program's position until its end, an
// EXIT, a stop request or a run error (which it marks with its line).
void RunRoutine(RunFrame& frame);

}  // namespace kv
