/*
 * Fills blocks of 32-bit integers, singly or in pairs, up to a fixed capacity. Init bounds the
 * capacity, allocates one element more and zeroes the block, Push appends at count, and Clear
 * empties the list but keeps the block. Done works out the block's size from capacity again, so
 * that field must not change in between.
 */
#include "qdw/foundation/core/IArrayObj.h"

#include <cstring>

#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"

namespace qdw {
namespace {
int32_t Bounded(int32_t capacity) { return capacity < 0 ? 0 : (capacity > 65535 ? 65535 : capacity); }
}  // namespace

void IArrayObjInit(IArrayObj& a, int32_t capacity) {
  // Done has to run before the new capacity is stored, since it computes the size to free from the
  // old one.
  if (a.slots) IArrayObjDone(a);
  a.capacity = Bounded(capacity);
  GetCountedMem(a.slots, (a.capacity + 1) * 4);
  IArrayObjClear(a);
}

void IArrayObjClear(IArrayObj& a) {
  if (a.slots) std::memset(a.slots, 0, static_cast<size_t>(a.capacity + 1) * 4);
  a.count = 0;
}

bool IArrayObjPush(IArrayObj& a, int32_t value) {
  if (!a.slots || a.count >= a.capacity) return false;
  a.slots[a.count++] = value;
  return true;
}

void IArrayObjDone(IArrayObj& a) {
  if (a.slots) FreeCountedMem(a.slots, (a.capacity + 1) * 4);
  a.count = 0;
}

void I2ArrayObjInit(I2ArrayObj& a, int32_t capacity) {
  if (a.pairs) ReportFatalError("IArray init over");
  a.capacity = Bounded(capacity);
  GetCountedMem(a.pairs, (a.capacity + 1) * 8);
  I2ArrayObjClear(a);
}

void I2ArrayObjClear(I2ArrayObj& a) {
  if (a.pairs) std::memset(a.pairs, 0, static_cast<size_t>(a.capacity + 1) * 8);
  a.count = 0;
}

bool I2ArrayObjPush(I2ArrayObj& a, int32_t x, int32_t y) {
  if (!a.pairs || a.count >= a.capacity) return false;
  // With count 2 the pair takes elements 4 and 5.
  a.pairs[2 * a.count] = x;
  a.pairs[2 * a.count + 1] = y;
  ++a.count;
  return true;
}

void I2ArrayObjDone(I2ArrayObj& a) {
  if (a.pairs) FreeCountedMem(a.pairs, (a.capacity + 1) * 8);
  a.count = 0;
}

}  // namespace qdw
