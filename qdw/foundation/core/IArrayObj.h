#pragma once
// Bounded arrays of 32-bit integers and of integer pairs.
#include <cstdint>

namespace qdw {

struct IArrayObj {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t* slots = nullptr;  // capacity + 1, the last a spare that stays 0
};

void IArrayObjInit(IArrayObj& a, int32_t capacity);  // capacity up to 65,535
void IArrayObjClear(IArrayObj& a);
bool IArrayObjPush(IArrayObj& a, int32_t value);  // false when full
void IArrayObjDone(IArrayObj& a);

struct I2ArrayObj {
  int32_t capacity = 0;
  int32_t count = 0;
  int32_t* pairs = nullptr;  // (capacity + 1) x 2
};

// A second set-up without Done is an internal fault that ends the program.
void I2ArrayObjInit(I2ArrayObj& a, int32_t capacity);
void I2ArrayObjClear(I2ArrayObj& a);
bool I2ArrayObjPush(I2ArrayObj& a, int32_t x, int32_t y);
void I2ArrayObjDone(I2ArrayObj& a);

}  // namespace qdw
