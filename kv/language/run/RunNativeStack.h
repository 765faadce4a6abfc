#pragma once
// Calls nest through the expression evaluator, and blocks of the statement executor by
// recursion, so deep nesting in a program is deep recursion of the run machine. A run
// ends with a run error well before the thread's stack does.
namespace kv {

// Where the stack of this thread counts as low; nullptr when it is not known.
const char* NativeStackLimit();

// True once less than a quarter of the thread's stack (at least 512 KiB) is left. Every
// call asks, so the limit is found once per thread.
inline bool NativeStackLow() {
  thread_local const char* const limit = NativeStackLimit();
  return limit && static_cast<const char*>(__builtin_frame_address(0)) < limit;
}

}  // namespace kv
