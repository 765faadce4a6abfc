/*
 * Turns the calling thread's stack bounds, asked of pthread, into the address where its stack
 * counts as low.
 */
#include "kv/language/run/RunNativeStack.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace kv {

const char* NativeStackLimit() {
  pthread_attr_t attr;
  void* base = nullptr;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return nullptr;
  pthread_attr_getstack(&attr, &base, &size);
  pthread_attr_destroy(&attr);
  if (!base || size == 0) return nullptr;
  // 8 MiB reserves 2 MiB, 1 MiB reserves 512 KiB.
  const size_t reserve = std::max<size_t>(size / 4, 512 * 1024);
  if (reserve >= size) return nullptr;
  return static_cast<const char*>(base) + reserve;
}

}  // namespace kv
