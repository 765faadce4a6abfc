#pragma once
// The managed-memory counter shown as "m:" in the error windows: bytes held in the
// counted container blocks, raised on allocation and lowered on release.
#include <cstdint>

namespace kv {

// 64 bits so that a long session can never overflow it.
extern int64_t MemoryCounter;

inline void CountAllocation(int64_t bytes) { MemoryCounter += bytes; }
inline void CountRelease(int64_t bytes) { MemoryCounter -= bytes; }

}  // namespace kv
