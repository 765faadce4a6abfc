/*
 * Keeps the queue in one byte block; Put and Get step their index round the ring before copying,
 * so equal indices mean empty or full and the flags tell which.
 */
#include "qdlib/TailObj.h"

#include <cstring>

namespace qdlib {

TailObj::TailObj(uint16_t capacity, uint16_t itemSize)
    : capacity_(capacity), itemSize_(itemSize == 0 ? 1 : itemSize) {
  // Capacity 1000 with 100-byte items becomes 650; an item above 65000 bytes leaves capacity 0,
  // and Put refuses.
  if (static_cast<uint32_t>(capacity_) * itemSize_ > 65000) capacity_ = static_cast<uint16_t>(65000 / itemSize_);
  // One slot more than the capacity: the write index runs one ahead of the last item.
  block_.assign(static_cast<size_t>(itemSize_) * (capacity_ + 1u), 0);
}

void TailObj::Reset() {
  count_ = read_ = write_ = 0;
  empty_ = true;
  full_ = false;
}

bool TailObj::Put(const void* item) {
  if (full_ || capacity_ == 0) return false;
  write_ = static_cast<uint16_t>((write_ + 1) % capacity_);
  std::memcpy(&block_[static_cast<size_t>(write_) * itemSize_], item, itemSize_);
  empty_ = false;
  // With capacity 3 the slots fill 1, 2, 0, and the third Put meets read_.
  full_ = write_ == read_;
  ++count_;
  return true;
}

void TailObj::Get(void* item) {
  if (empty_) {
    std::memset(item, 0, itemSize_);
    return;
  }
  read_ = static_cast<uint16_t>((read_ + 1) % capacity_);
  std::memcpy(item, &block_[static_cast<size_t>(read_) * itemSize_], itemSize_);
  full_ = false;
  --count_;
  if (read_ == write_) Reset();
}

}  // namespace qdlib
