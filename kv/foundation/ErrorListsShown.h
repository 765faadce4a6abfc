#pragma once
// How many lists of collected errors were shown (ShowCollectedErrors, not while errors are
// quiet). A run without a screen that showed one after its program ended, such as for a
// command the program queued, did not end clean.
#include <cstdint>

namespace kv {

extern int32_t ErrorListsShown;

}  // namespace kv
