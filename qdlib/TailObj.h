#pragma once
// First-in-first-out ring of fixed-size items with a capacity fixed at set-up; a full
// ring refuses new items.
#include <cstdint>
#include <vector>

namespace qdlib {

class TailObj {
 public:
  // Capacity is lowered so that capacity x item size stays within 65,000 bytes.
  TailObj(uint16_t capacity, uint16_t itemSize);

  void Reset();
  bool Put(const void* item);  // false when full
  // Copies the oldest item out; an all-zero item when empty.
  void Get(void* item);

  uint16_t Capacity() const { return capacity_; }
  uint16_t Count() const { return count_; }
  uint16_t ReadIndex() const { return read_; }
  uint16_t WriteIndex() const { return write_; }
  bool IsEmpty() const { return empty_; }
  bool IsFull() const { return full_; }

 private:
  uint16_t capacity_;
  uint16_t read_ = 0;
  uint16_t write_ = 0;
  uint16_t itemSize_;
  uint16_t count_ = 0;
  bool empty_ = true;
  bool full_ = false;
  std::vector<unsigned char> block_;
};

}  // namespace qdlib
