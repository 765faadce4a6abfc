#pragma once
// Calls nest through the expression evaluator, and blocks of the statement executor by
// recursion, so deep nesting in a program is deep recursion of the run machine. A run
// ends with a run error well before the thread's stack does.
#include <cstddef>

namespace kv {

// Where the stack of this thread counts as low; nullptr when it is not known.
const char* NativeStackLimit();

// True once less than a quarter of the thread's stack (at least 512 KiB) is left. Every
// call asks; the limit is looked up once per thread, and only when the stack has grown
// well below where this thread first asked: finding it reads the process's memory map,
// which a program that never nests deeply need not pay for.
inline bool NativeStackLow() {
  constexpr std::ptrdiff_t kUnaskedDepth = 64 * 1024;
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  thread_local const char* const first = here;
  thread_local const char* limit = nullptr;
  thread_local bool known = false;
  if (!known) {
    if (first - here < kUnaskedDepth) return false;
    limit = NativeStackLimit();
    known = true;
  }
  return limit && here < limit;
}

}  // namespace kv
