/*
 * Compares the address of the current frame with a limit worked out once per thread from that
 * thread's own stack bounds.
 */
#include "kv/language/RunNativeStack.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace kv {

namespace {

const char* ComputeStackLimit() {
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (!base || size == 0) return nullptr;
  const size_t reserve = std::max<size_t>(size / 4, 512 * 1024);
  // A stack of 512 KiB or less gets no limit, so NativeStackLow then answers false at any depth.
  if (reserve >= size) return nullptr;
  return static_cast<const char*>(base) + reserve;
}

}  // namespace

bool NativeStackLow() {
  // Set on first use without a guard: every call asks.
  thread_local const char* limit = nullptr;
  thread_local bool known = false;
  if (!known) {
    limit = ComputeStackLimit();
    known = true;
  }
  return limit && static_cast<const char*>(__builtin_frame_address(0)) < limit;
}

}  // namespace kv
