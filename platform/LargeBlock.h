#pragma once
// Blocks as large as a picture (a bitmap, an editor's undo copy): zero-filled, and mapped
// from the system's 2 MB pages where it has them. The system hands a new block out page
// by page as it is first written, and in 4 KB pages the first copy into a 4096 x 4096
// picture's block spent a third of a second in those faults alone, longer than the copy
// and the drawing after it; in 2 MB pages the whole copy often took under 10 ms. Small
// blocks come from the heap.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Knows how its block was made, so that the holder never passes the size back.
struct LargeBlockFree {
  void* mapping = nullptr;  // null for a heap block
  size_t mappedBytes = 0;
  void operator()(uint8_t* p) const;
};
using LargeBlock = std::unique_ptr<uint8_t[], LargeBlockFree>;

// `bytes` zero bytes (at least one); std::bad_alloc when the system has not the memory.
LargeBlock NewLargeBlock(size_t bytes);

}  // namespace platform
