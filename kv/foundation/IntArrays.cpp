/*
 * Keeps lists of one, two or three integers per entry in blocks of fixed capacity, and a byte
 * block that can be saved to and loaded from a record file. The templates do the list work, and
 * the exported functions bind them to an entry type and its capacity limit. Init has to come
 * before the first push, since a new list has capacity 0. Init, Done and the destructors report
 * block sizes to the shared memory counters.
 */
#include "kv/foundation/IntArrays.h"

#include <algorithm>

#include "kv/foundation/BlockIo.h"
#include "kv/foundation/KvMemory.h"
#include "platform/RecordFile.h"

namespace kv {
namespace {

// Calling this on a list in use uncounts the old block first. For pairs, a capacity of 40000 is
// clamped to 32500 and gives 32501 slots, because positions start at 1.
template <class List>
void InitList(List& list, int32_t capacity, int32_t max) {
  if (!list.values.empty()) CountRelease(static_cast<int64_t>(list.values.size()) * sizeof(list.values[0]));
  list.capacity = std::clamp(capacity, 0, max);
  list.count = 0;
  // Made anew at its size, so its slots are fresh zeroed memory.
  list.values = decltype(list.values)(static_cast<size_t>(list.capacity) + 1);
  CountAllocation(static_cast<int64_t>(list.values.size()) * sizeof(list.values[0]));
}

// Leaves the value block empty, so a destructor that runs later releases zero bytes and nothing is
// uncounted twice.
template <class List>
void DoneList(List& list) {
  CountRelease(static_cast<int64_t>(list.values.size()) * sizeof(list.values[0]));
  list.values.clear();
  list.values.shrink_to_fit();
  list.capacity = list.count = 0;
}

// Zeroes the slots but keeps the block and its capacity, so the memory counters need no change.
template <class List>
void ClearList(List& list) {
  std::fill(list.values.begin(), list.values.end(), typename decltype(list.values)::value_type{});
  list.count = 0;
}

template <class List, class V>
bool PushList(List& list, const V& v) {
  if (list.count >= list.capacity) return false;
  // The count is raised before it is used as index, so the first value lands in slot 1 and the
  // last in slot capacity.
  list.values[static_cast<size_t>(++list.count)] = v;
  return true;
}

// Scans upwards from position 1, so among duplicates the lowest position is found.
template <class List, class V>
bool FindList(const List& list, const V& v, int32_t& position) {
  for (int32_t i = 1; i <= list.count; ++i) {
    if (list.values[static_cast<size_t>(i)] == v) {
      position = i;
      return true;
    }
  }
  position = 0;
  return false;
}

// Needs a position within 1..count. With count 4 and position 2, slots 3 and 4 move down to 2 and
// 3, slot 4 is zeroed and the count becomes 3.
template <class List>
void RemoveAt(List& list, int32_t position) {
  auto first = list.values.begin() + position;
  std::move(first + 1, list.values.begin() + list.count + 1, first);
  list.values[static_cast<size_t>(list.count)] = {};
  --list.count;
}

template <class List, class V>
bool RemoveList(List& list, const V& v) {
  int32_t p = 0;
  if (!FindList(list, v, p)) return false;
  RemoveAt(list, p);
  return true;
}

}  // namespace

IArrayObj::~IArrayObj() { CountRelease(static_cast<int64_t>(values.size()) * sizeof(int32_t)); }
I2ArrayObj::~I2ArrayObj() { CountRelease(static_cast<int64_t>(values.size()) * sizeof(I2Pair)); }
I3ArrayObj::~I3ArrayObj() { CountRelease(static_cast<int64_t>(values.size()) * sizeof(I3Triple)); }
PByteSet::~PByteSet() { CountRelease(size); }

void InitIArray(IArrayObj& list, int32_t capacity) { InitList(list, capacity, kMaxIArrayCapacity); }
void DoneIArray(IArrayObj& list) { DoneList(list); }

void NewIArray(std::unique_ptr<IArrayObj>& var, int32_t capacity) {
  if (var) DoneIArray(*var);
  var = std::make_unique<IArrayObj>();
  InitIArray(*var, capacity);
}

void FreeIArray(std::unique_ptr<IArrayObj>& var) {
  if (var) DoneIArray(*var);
  var.reset();
}

void ClearIArray(IArrayObj& list) { ClearList(list); }
bool PushIArray(IArrayObj& list, int32_t value) { return PushList(list, value); }
bool FindIArrayValue(const IArrayObj& list, int32_t value, int32_t& position) { return FindList(list, value, position); }
bool RemoveIArrayValue(IArrayObj& list, int32_t value) { return RemoveList(list, value); }

bool CopyIArray(IArrayObj& list, const IArrayObj& source) {
  InitIArray(list, source.capacity);
  bool all = true;
  // The push stands before &&, so later values are still tried after one is refused.
  for (int32_t i = 1; i <= source.count; ++i) all = PushIArray(list, source.values[static_cast<size_t>(i)]) && all;
  return all;
}

void InitI2Array(I2ArrayObj& list, int32_t capacity) { InitList(list, capacity, kMaxI2ArrayCapacity); }
void DoneI2Array(I2ArrayObj& list) { DoneList(list); }

void NewI2Array(std::unique_ptr<I2ArrayObj>& var, int32_t capacity) {
  if (var) DoneI2Array(*var);
  var = std::make_unique<I2ArrayObj>();
  InitI2Array(*var, capacity);
}

void FreeI2Array(std::unique_ptr<I2ArrayObj>& var) {
  if (var) DoneI2Array(*var);
  var.reset();
}

void ClearI2Array(I2ArrayObj& list) { ClearList(list); }
bool PushI2Array(I2ArrayObj& list, int32_t a, int32_t b) { return PushList(list, I2Pair{a, b}); }

bool FindI2ArrayPair(const I2ArrayObj& list, int32_t a, int32_t b, int32_t& position) {
  return FindList(list, I2Pair{a, b}, position);
}

bool RemoveI2ArrayPair(I2ArrayObj& list, int32_t a, int32_t b) { return RemoveList(list, I2Pair{a, b}); }

namespace {
// Position of the first pair that FindI2ArrayPartner would match, or 0.
int32_t PartnerPosition(const I2ArrayObj& list, int32_t a, int32_t b) {
  for (int32_t i = 1; i <= list.count; ++i) {
    const I2Pair& p = list.values[static_cast<size_t>(i)];
    // Zero marks the side that is asked for: a = 7, b = 0 matches a pair whose first value is 7.
    // When both are nonzero, nothing matches.
    if ((p.first == a && b == 0) || (p.second == b && a == 0)) return i;
  }
  return 0;
}
}  // namespace

bool FindI2ArrayPartner(const I2ArrayObj& list, int32_t& a, int32_t& b) {
  const int32_t i = PartnerPosition(list, a, b);
  if (i == 0) return false;
  const I2Pair& p = list.values[static_cast<size_t>(i)];
  if (p.first == a && b == 0)
    b = p.second;
  else
    a = p.first;
  return true;
}

// Matching pairs must go before the renumbering, or a pair lowered to the removed index would be
// taken for a match. With a = 2 and b = 0, the pairs (1,5), (2,6), (3,7) become (1,5), (2,7).
void RemoveI2ArrayIndex(I2ArrayObj& list, int32_t a, int32_t b) {
  while (int32_t i = PartnerPosition(list, a, b)) RemoveAt(list, i);
  for (int32_t i = 1; i <= list.count; ++i) {
    I2Pair& p = list.values[static_cast<size_t>(i)];
    if (a > 0 && p.first > a) --p.first;
    if (b > 0 && p.second > b) --p.second;
  }
}

void InitI3Array(I3ArrayObj& list, int32_t capacity) { InitList(list, capacity, kMaxI3ArrayCapacity); }
void DoneI3Array(I3ArrayObj& list) { DoneList(list); }
void ClearI3Array(I3ArrayObj& list) { ClearList(list); }
bool PushI3Array(I3ArrayObj& list, int32_t a, int32_t b, int32_t c) { return PushList(list, I3Triple{a, b, c}); }

bool FindI3ArrayTriple(const I3ArrayObj& list, int32_t a, int32_t b, int32_t c, int32_t& position) {
  return FindList(list, I3Triple{a, b, c}, position);
}

void InitPByteSet(PByteSet& set, int32_t size) {
  // Uncounts by the old size, so it must run before the size is overwritten.
  CountRelease(set.size);
  set.size = std::max(size, 0);
  set.bytes.assign(static_cast<size_t>(set.size), 0);
  CountAllocation(set.size);
}

void DonePByteSet(PByteSet& set) {
  CountRelease(set.size);
  set.bytes.clear();
  set.bytes.shrink_to_fit();
  set.size = 0;
}

void SavePByteSet(const PByteSet& set, platform::RecordFile& file, int& err) {
  WriteBlockChecked(err, file, &set.size, 4);
  if (set.size > 0) WriteBlockChecked(err, file, set.bytes.data(), set.bytes.size());
}

void LoadPByteSet(PByteSet& set, platform::RecordFile& file, int& err) {
  int32_t size = 0;
  ReadBlockChecked(err, file, &size, 4);
  if (err != 0) return;
  // Tested before memory is asked for: a stored size of 11 with 10 bytes left ends here, with the
  // old bytes still held.
  if (size < 0 || size > file.Size() - file.Position()) {
    err = platform::kIoReadError;
    return;
  }
  DonePByteSet(set);
  InitPByteSet(set, size);
  if (size > 0) ReadBlockChecked(err, file, set.bytes.data(), set.bytes.size());
}

}  // namespace kv
