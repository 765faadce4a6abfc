#pragma once
// The managed-memory counters: bytes held in the counted container blocks (shown as "m:"
// in the error windows) and how many blocks, raised on allocation and lowered on release.
#include <cstdint>

namespace kv {

// 64 bits so that a long session can never overflow it.
extern int64_t MemoryCounter;
// The counted blocks held: an empty block is neither counted nor released.
extern int64_t AllocationCounter;

inline void CountAllocation(int64_t bytes) {
  MemoryCounter += bytes;
  if (bytes > 0) ++AllocationCounter;
}
inline void CountRelease(int64_t bytes) {
  MemoryCounter -= bytes;
  if (bytes > 0) --AllocationCounter;
}

}  // namespace kv
