/*
 * Queues fixed-size items by copying them into and out of a circular block. Put and Get each
 * advance their own index modulo capacity and then use the slot it points to. Equal indexes can
 * mean a full ring or an empty one, so the two flags decide which it is. Reset drops the items but
 * keeps the block.
 */
#include "qdw/foundation/core/TailObj.h"

#include <cstring>

#include "qdw/foundation/core/CountedMem.h"

namespace qdw {
namespace {
int32_t BlockBytes(const TailObj& t) { return static_cast<int32_t>(t.itemSize) * (t.capacity + 1); }
}  // namespace

void TailObjInit(TailObj& t, int32_t capacity, int32_t itemSize) {
  if (t.block) TailObjDone(t);
  if (itemSize < 1) itemSize = 1;
  if (itemSize > 65000) itemSize = 65000;
  if (capacity < 0) capacity = 0;
  // The product is taken in 64 bits because it can exceed 32; capacity 20000 with 4-byte items
  // becomes 16250.
  if (static_cast<int64_t>(capacity) * itemSize > 65000) capacity = 65000 / itemSize;
  t.capacity = static_cast<uint16_t>(capacity);
  t.itemSize = static_cast<uint16_t>(itemSize);
  TailObjReset(t);
  GetCountedMem(t.block, BlockBytes(t));
}

void TailObjReset(TailObj& t) {
  t.count = 0;
  t.readIndex = t.writeIndex = 0;
  t.empty = 1;
  t.full = 0;
}

void TailObjDone(TailObj& t) {
  FreeCountedMem(t.block, BlockBytes(t));
  TailObjReset(t);
}

bool TailObjPut(TailObj& t, const void* item) {
  // A ring of capacity 0 is always full.
  if (t.full || !t.block || t.capacity == 0) return false;
  t.writeIndex = static_cast<uint16_t>((t.writeIndex + 1) % t.capacity);
  std::memcpy(t.block + static_cast<size_t>(t.writeIndex) * t.itemSize, item, t.itemSize);
  t.empty = 0;
  // With capacity 3 a fresh ring fills slots 1, 2 and 0; the third Put brings writeIndex back to
  // readIndex.
  t.full = t.writeIndex == t.readIndex;
  ++t.count;
  return true;
}

void TailObjGet(TailObj& t, void* item) {
  if (t.empty || !t.block || t.capacity == 0) {
    std::memset(item, 0, t.itemSize);
    return;
  }
  t.readIndex = static_cast<uint16_t>((t.readIndex + 1) % t.capacity);
  std::memcpy(item, t.block + static_cast<size_t>(t.readIndex) * t.itemSize, t.itemSize);
  t.full = 0;
  --t.count;
  // After a Get, equal indexes can only mean that the last item has left.
  if (t.readIndex == t.writeIndex) {
    t.empty = 1;
    t.readIndex = t.writeIndex = 0;
  }
}

}  // namespace qdw
