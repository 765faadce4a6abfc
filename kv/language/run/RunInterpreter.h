#pragma once
// The run machine's interpreter: a routine's statements decoded once and run in one
// dispatch loop, with the statement executor for what the loop leaves to it.
#include "kv/foundation/SystemUtilities.h"

namespace kv {

struct RunDecodedCode;
struct RunInstruction;
struct TProg;

// Runs the body of the frame's routine from its program's position until its end, an
// EXIT, a stop request or a run error (which it marks with its line).
void RunRoutine(RunFrame& frame);

// The decoded statement at code position `at`, the markers before it passed over;
// nullptr where no statement stands (a damaged jump). Decoded as the routine's own
// tables are in use: the caller makes them so.
const RunInstruction* DecodedStatement(RunDecodedCode& code, const TProg& p, int32_t at);

}  // namespace kv
