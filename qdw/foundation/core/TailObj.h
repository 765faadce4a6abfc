#pragma once
// First-in-first-out ring of fixed-size items in one block of at most 65,000 bytes plus
// one spare slot.
#include <cstdint>

namespace qdw {

struct TailObj {
  uint16_t capacity = 0;
  uint16_t readIndex = 0;
  uint16_t writeIndex = 0;
  uint16_t itemSize = 0;
  uint16_t count = 0;
  uint8_t empty = 1;
  uint8_t full = 0;
  unsigned char* block = nullptr;
};

void TailObjInit(TailObj& t, int32_t capacity, int32_t itemSize);
void TailObjReset(TailObj& t);
void TailObjDone(TailObj& t);
bool TailObjPut(TailObj& t, const void* item);  // false when full
void TailObjGet(TailObj& t, void* item);        // all zero bytes when empty

}  // namespace qdw
