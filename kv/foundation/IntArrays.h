#pragma once
// Integer lists with 1-based positions and a fixed capacity, and the byte block
// PByteSet. A full list refuses a push by returning false; finds give position 0.
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/foundation/ZeroedSlots.h"

namespace platform {
class RecordFile;
}

namespace kv {

constexpr int32_t kMaxIArrayCapacity = 17000000;
constexpr int32_t kMaxI2ArrayCapacity = 32500;
constexpr int32_t kMaxI3ArrayCapacity = 16250;

struct IArrayObj {
  int32_t capacity = 0;
  int32_t count = 0;
  ZeroedSlots<int32_t> values;  // capacity + 1 slots; positions 1..count in use

  IArrayObj() = default;
  ~IArrayObj();  // uncounts what is still held
  IArrayObj(const IArrayObj&) = delete;
  IArrayObj& operator=(const IArrayObj&) = delete;
};

struct I2Pair {
  int32_t first = 0;
  int32_t second = 0;
  bool operator==(const I2Pair&) const = default;
};

struct I2ArrayObj {
  int32_t capacity = 0;
  int32_t count = 0;
  ZeroedSlots<I2Pair> values;

  I2ArrayObj() = default;
  ~I2ArrayObj();  // uncounts what is still held
  I2ArrayObj(const I2ArrayObj&) = delete;
  I2ArrayObj& operator=(const I2ArrayObj&) = delete;
};

struct I3Triple {
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  bool operator==(const I3Triple&) const = default;
};

struct I3ArrayObj {
  int32_t capacity = 0;
  int32_t count = 0;
  ZeroedSlots<I3Triple> values;

  I3ArrayObj() = default;
  ~I3ArrayObj();  // uncounts what is still held
  I3ArrayObj(const I3ArrayObj&) = delete;
  I3ArrayObj& operator=(const I3ArrayObj&) = delete;
};

void InitIArray(IArrayObj& list, int32_t capacity);
void DoneIArray(IArrayObj& list);
void NewIArray(std::unique_ptr<IArrayObj>& var, int32_t capacity);
void FreeIArray(std::unique_ptr<IArrayObj>& var);
void ClearIArray(IArrayObj& list);
bool PushIArray(IArrayObj& list, int32_t value);
bool FindIArrayValue(const IArrayObj& list, int32_t value, int32_t& position);
bool RemoveIArrayValue(IArrayObj& list, int32_t value);
bool CopyIArray(IArrayObj& list, const IArrayObj& source);

void InitI2Array(I2ArrayObj& list, int32_t capacity);
void DoneI2Array(I2ArrayObj& list);
void NewI2Array(std::unique_ptr<I2ArrayObj>& var, int32_t capacity);
void FreeI2Array(std::unique_ptr<I2ArrayObj>& var);
void ClearI2Array(I2ArrayObj& list);
bool PushI2Array(I2ArrayObj& list, int32_t a, int32_t b);
bool FindI2ArrayPair(const I2ArrayObj& list, int32_t a, int32_t b, int32_t& position);
bool RemoveI2ArrayPair(I2ArrayObj& list, int32_t a, int32_t b);
// With b = 0, finds the first pair whose first value is a and gives its second in b;
// with a = 0, the first pair whose second value is b and gives its first in a.
bool FindI2ArrayPartner(const I2ArrayObj& list, int32_t& a, int32_t& b);
// Removes item index a (first values) or b (second values) from a list of links: the
// pairs that hold it go, and the higher indices close the gap.
void RemoveI2ArrayIndex(I2ArrayObj& list, int32_t a, int32_t b);

void InitI3Array(I3ArrayObj& list, int32_t capacity);
void DoneI3Array(I3ArrayObj& list);
void ClearI3Array(I3ArrayObj& list);
bool PushI3Array(I3ArrayObj& list, int32_t a, int32_t b, int32_t c);
bool FindI3ArrayTriple(const I3ArrayObj& list, int32_t a, int32_t b, int32_t c, int32_t& position);

struct PByteSet {
  int32_t size = 0;
  std::vector<uint8_t> bytes;

  PByteSet() = default;
  ~PByteSet();  // uncounts what is still held
  PByteSet(const PByteSet&) = delete;
  PByteSet& operator=(const PByteSet&) = delete;
};

void InitPByteSet(PByteSet& set, int32_t size);
void DonePByteSet(PByteSet& set);
// File form: int32 size, then the bytes.
void SavePByteSet(const PByteSet& set, platform::RecordFile& file, int& err);
// A stored size that is negative or larger than the rest of the file sets `err` and
// leaves the set alone.
void LoadPByteSet(PByteSet& set, platform::RecordFile& file, int& err);

}  // namespace kv
