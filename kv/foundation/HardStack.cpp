/*
 * Implements two bounded stacks over a shared base: HardStack holds records of one fixed size,
 * SizeStack records that each carry their own length. Every record is a separate heap block owned
 * by a slot in `items`; `count` marks the top, and slots above it may remain as null pointers.
 * Pushes and pops that cannot be done post an internal error and change nothing. HardStack also
 * reports its record bytes to the memory counter, so its records must be released through the
 * routines here, before itemSize changes. Its contents can be saved to and loaded from a file or a
 * stream.
 */
#include "kv/foundation/HardStack.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/BlockIo.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/RecordFile.h"

namespace kv {
namespace {

// A stack of capacity 0 comes out both empty and full.
void SetFlags(StackClass& s) {
  s.empty = s.count == 0;
  s.full = s.count >= s.capacity;
}

// Does not compare count with capacity, because the two loaders treat a surplus differently: the
// file loader drops it, the stream loader refuses the image.
bool ValidImage(int32_t capacity, int32_t itemSize, int32_t count) {
  return capacity >= 0 && capacity <= kMaxStackCapacity && itemSize >= 0 && count >= 0;
}

// The first word of a text read as a short string, as the word finders compare it.
std::string FirstWordOf(std::string_view text) { return SplitTextFirstWord(TrimTextSide(text, kSideRight)).head; }

// The slot a record pushed now goes to.
std::unique_ptr<uint8_t[]>& TopSlot(StackClass& s) {
  // Slots grow by one as needed, and a slot left null by an earlier pop is used again.
  if (s.items.size() <= static_cast<size_t>(s.count)) s.items.resize(static_cast<size_t>(s.count) + 1);
  return s.items[static_cast<size_t>(s.count)];
}

void ReleaseRecord(HardStack& s, int32_t index) {
  auto& p = s.items[static_cast<size_t>(index)];
  // Must count the same size that PushHardStack counted, so itemSize has to stay fixed while
  // records are held.
  if (p) CountRelease(s.itemSize);
  p.reset();
}

}  // namespace

// The blocks free themselves; only the memory counter needs telling.
HardStack::~HardStack() {
  for (const auto& p : items)
    if (p) CountRelease(itemSize);
}

// Clearing `items` here frees blocks without counting them, so callers empty the stack first.
void InitStackClass(StackClass& s, int32_t capacity) {
  s.capacity = std::clamp(capacity, 0, kMaxStackCapacity);
  // A nominal figure of 4 bytes a slot (capacity 100 gives 400), not the memory in use.
  s.arrayBytes = s.capacity * 4;
  // Slots are made as records come: 16,000 empty slots made at once cost a start page
  // after page of zeroed memory for stacks that mostly stay small.
  s.items.clear();
  s.count = 0;
  s.empty = 1;
  s.full = 0;
}

void DoneStackClass(StackClass& s) {
  s.items.clear();
  s.items.shrink_to_fit();
  s.capacity = s.count = s.arrayBytes = 0;
  s.empty = 1;
  s.full = 0;
}

void InitHardStack(HardStack& s, int32_t capacity, int32_t itemSize) {
  if (s.count > 0) ClearHardStack(s);  // keeps the memory counter right
  InitStackClass(s, capacity);
  s.itemSize = std::max(itemSize, 0);
}

void DoneHardStack(HardStack& s) {
  ClearHardStack(s);
  DoneStackClass(s);
  s.itemSize = 0;
}

// An occupied pointer is refused, not replaced, so the stack it holds keeps its records.
void NewHardStack(std::unique_ptr<HardStack>& var, int32_t capacity, int32_t itemSize) {
  if (var) {
    SetInternalError("Hard stack balance / init hs");
    return;
  }
  var = std::make_unique<HardStack>();
  InitHardStack(*var, capacity, itemSize);
}

void FreeHardStack(std::unique_ptr<HardStack>& var) {
  if (!var) {
    SetInternalError("Hard stack balance / done hs");
    return;
  }
  DoneHardStack(*var);
  var.reset();
}

void PushHardStack(HardStack& s, const void* record) {
  // Both tests are needed: after InitStackClass a stack of capacity 0 has `full` at 0, and only
  // the count stops the push.
  if (s.full || s.count >= s.capacity) {
    SetInternalError("Kv Hard stack over");
    return;
  }
  // The block starts zeroed, so a null record pushes an item of zeros.
  auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(s.itemSize));
  if (record && s.itemSize > 0) std::memcpy(block.get(), record, static_cast<size_t>(s.itemSize));
  CountAllocation(s.itemSize);
  TopSlot(s) = std::move(block);
  ++s.count;
  SetFlags(s);
}

// Lowering count first makes it the index of the top record. With `copy` false or `out` null the
// record is just discarded; on an empty stack `out` is left untouched.
void PopHardStack(HardStack& s, void* out, bool copy) {
  if (s.empty || s.count <= 0) {
    SetInternalError("Kv Hard Stack under zero");
    return;
  }
  --s.count;
  const auto& p = s.items[static_cast<size_t>(s.count)];
  if (copy && out && p && s.itemSize > 0) std::memcpy(out, p.get(), static_cast<size_t>(s.itemSize));
  ReleaseRecord(s, s.count);
  SetFlags(s);
}

// Relies on `empty` agreeing with `count`: a pop refused because of a stale flag would not lower
// count, and the loop would not end.
void ClearHardStack(HardStack& s) {
  while (s.count > 0) PopHardStack(s, nullptr, false);
  SetFlags(s);
}

void GetHardStackItem(const HardStack& s, int32_t index, void* out) {
  if (index < 0 || index >= s.count || !out) return;
  const auto& p = s.items[static_cast<size_t>(index)];
  if (p && s.itemSize > 0) std::memcpy(out, p.get(), static_cast<size_t>(s.itemSize));
}

// The pointer stays good while its record is on the stack: growing `items` moves the owning
// pointers, not the blocks.
uint8_t* GetHardStackItemPtr(HardStack& s, int32_t index) {
  if (index < 0 || index >= s.count) return nullptr;
  return s.items[static_cast<size_t>(index)].get();
}

void DeleteHardStackItem(HardStack& s, int32_t index) {
  if (index < 0 || index >= s.count) return;
  ReleaseRecord(s, index);
  auto first = s.items.begin() + index;
  // Moves the emptied slot up to the old top without copying record bytes: deleting index 1 of a,
  // b, c, d leaves a, c, d and a null slot, with count 3.
  std::rotate(first, first + 1, s.items.begin() + s.count);
  --s.count;
  SetFlags(s);
}

// Searches from the top down and returns a zero-based index, or -1. An n of 0 or less, or of at
// least itemSize, compares whole records; a key shorter than the compared length matches nothing.
int32_t FindHardStackBytes(const HardStack& s, std::string_view key, int32_t n) {
  const size_t len = static_cast<size_t>(n <= 0 || n >= s.itemSize ? s.itemSize : n);
  if (key.size() < len) return -1;
  for (int32_t i = s.count - 1; i >= 0; --i) {
    const auto& p = s.items[static_cast<size_t>(i)];
    if (p && (len == 0 || std::memcmp(p.get(), key.data(), len) == 0)) return i;
  }
  return -1;
}

// Unlike FindHardStackBytes, the result counts from 1 and 0 means not found: a match in the bottom
// record gives 1.
int32_t FindHardStackWord(const HardStack& s, std::string_view key) {
  const std::string word = FirstWordOf(key);
  for (int32_t i = s.count - 1; i >= 0; --i)
    if (FirstWordOf(HardStackText(s, i)) == word) return i + 1;
  return 0;
}

// A key with no dot anywhere is not searched for at all.
int32_t FindHardStackFileWord(const HardStack& s, std::string_view key) {
  if (key.find('.') == std::string_view::npos) return 0;
  return FindHardStackWord(s, key);
}

// The old contents of s go first, so s and source must be different stacks.
void CopyHardStack(HardStack& s, const HardStack& source) {
  InitHardStack(s, source.capacity, source.itemSize);
  for (int32_t i = 0; i < source.count; ++i) PushHardStack(s, source.items[static_cast<size_t>(i)].get());
}

// Stores a length byte, the characters, and zeros up to itemSize. An item size of 4 leaves room
// for 3 characters, so "ABCDE" is kept as 3, A, B, C.
void PushHardStackText(HardStack& s, std::string_view text) {
  std::vector<uint8_t> record(static_cast<size_t>(s.itemSize), 0);
  if (!record.empty()) {
    const std::string t = CutText(text, std::min<size_t>(kShortTextMax, record.size() - 1));
    record[0] = static_cast<uint8_t>(t.size());
    std::memcpy(record.data() + 1, t.data(), t.size());
  }
  PushHardStack(s, record.data());
}

std::string HardStackText(const HardStack& s, int32_t index) {
  if (index < 0 || index >= s.count || s.itemSize < 1) return {};
  const uint8_t* p = s.items[static_cast<size_t>(index)].get();
  if (!p) return {};
  // The stored length is capped at the bytes that follow it, so a record not written as text
  // cannot cause a read past its block.
  const size_t n = std::min<size_t>(p[0], static_cast<size_t>(s.itemSize - 1));
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

// The header is capacity, count, itemSize, 4 bytes each; WriteHardStack puts itemSize before
// count, so the two images are not interchangeable.
void SaveHardStackFile(const HardStack& s, platform::RecordFile& file, int& err) {
  WriteBlockChecked(err, file, &s.capacity, 4);
  WriteBlockChecked(err, file, &s.count, 4);
  WriteBlockChecked(err, file, &s.itemSize, 4);
  for (int32_t i = 0; i < s.count && err == 0; ++i)
    WriteBlockChecked(err, file, s.items[static_cast<size_t>(i)].get(), static_cast<size_t>(s.itemSize));
}

void LoadHardStackFile(HardStack& s, platform::RecordFile& file, int& err) {
  int32_t capacity = 0, count = 0, itemSize = 0;
  ReadBlockChecked(err, file, &capacity, 4);
  ReadBlockChecked(err, file, &count, 4);
  ReadBlockChecked(err, file, &itemSize, 4);
  if (err != 0) return;
  // The whole image must be in the file before anything is allocated or changed.
  const int64_t left = file.Size() - file.Position();
  // The product is taken in 64 bits, as two valid 32-bit values can overflow 32. On refusal s
  // still has its old contents.
  if (!ValidImage(capacity, itemSize, count) || static_cast<int64_t>(count) * itemSize > left) {
    err = platform::kIoReadError;
    return;
  }
  DoneHardStack(s);
  InitHardStack(s, capacity, itemSize);
  std::vector<uint8_t> record(static_cast<size_t>(itemSize));
  const int32_t kept = std::min(count, capacity);
  for (int32_t i = 0; i < kept && err == 0; ++i) {
    ReadBlockChecked(err, file, record.data(), record.size());
    if (err == 0) PushHardStack(s, record.data());
  }
  // With capacity 10 and count 12, ten records are kept, this push onto the full stack posts the
  // overflow, and the seek skips the other two.
  if (err == 0 && count > capacity) {
    // Records beyond the capacity are dropped, and the file moves past them.
    PushHardStack(s, record.data());
    if (!file.Seek(file.Position() + static_cast<int64_t>(count - capacity) * itemSize)) err = file.IoResult();
  }
}

void WriteHardStack(const HardStack& s, TKvStream& stream) {
  WriteStreamBytes(stream, &s.capacity, 4);
  WriteStreamBytes(stream, &s.itemSize, 4);
  WriteStreamBytes(stream, &s.count, 4);
  for (int32_t i = 0; i < s.count; ++i)
    WriteStreamBytes(stream, s.items[static_cast<size_t>(i)].get(), static_cast<size_t>(s.itemSize));
}

// Unlike the file loader, this resets s even when the image is refused; stream.flag then tells the
// caller, and the stack is left empty.
void ReadHardStack(HardStack& s, TKvStream& stream) {
  int32_t capacity = 0, itemSize = 0, count = 0;
  const bool read = ReadStreamBytes(stream, &capacity, 4) && ReadStreamBytes(stream, &itemSize, 4) &&
                    ReadStreamBytes(stream, &count, 4);
  const bool valid = read && ValidImage(capacity, itemSize, count);
  InitHardStack(s, valid ? capacity : 0, valid ? itemSize : 0);
  if (!valid || count > capacity) {
    stream.flag = 1;
    return;
  }
  const int64_t left = static_cast<int64_t>(std::min(stream.limit, stream.capacity)) - stream.position;
  // Checking the whole length up front keeps a bad count from causing large allocations and lets
  // the loop read without testing each result.
  if (static_cast<int64_t>(count) * itemSize > left) {
    stream.flag = 1;
    return;
  }
  s.items.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(itemSize));
    ReadStreamBytes(stream, block.get(), static_cast<size_t>(itemSize));
    CountAllocation(itemSize);
    s.items[static_cast<size_t>(i)] = std::move(block);
  }
  // Set only after all slots are filled, so count never covers a null slot.
  s.count = count;
  SetFlags(s);
}

void InitSizeStack(SizeStack& s, int32_t capacity) {
  ClearSizeStack(s);
  InitStackClass(s, capacity);
}

void DoneSizeStack(SizeStack& s) {
  ClearSizeStack(s);
  DoneStackClass(s);
}

void NewSizeStack(std::unique_ptr<SizeStack>& var, int32_t capacity) {
  if (var) {
    SetInternalError("Hard stack balance / init ss");
    return;
  }
  var = std::make_unique<SizeStack>();
  InitSizeStack(*var, capacity);
}

void FreeSizeStack(std::unique_ptr<SizeStack>& var) {
  if (!var) {
    SetInternalError("Hard stack balance / done ss");
    return;
  }
  DoneSizeStack(*var);
  var.reset();
}

// A record is a 4-byte total, which includes itself, and then the data: 10 bytes are stored as 14
// with 14 in front.
void PushSizeStack(SizeStack& s, const void* data, int32_t n) {
  if (s.full || s.count >= s.capacity) {
    SetInternalError("Size Stack over /push ss");
    return;
  }
  // The upper bound keeps n + 4 within 32 bits.
  n = std::clamp(n, 0, INT32_MAX - 4);
  if (!data) n = 0;
  const int32_t total = n + 4;
  auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(total));
  std::memcpy(block.get(), &total, 4);
  if (n > 0) std::memcpy(block.get() + 4, data, static_cast<size_t>(n));
  TopSlot(s) = std::move(block);
  ++s.count;
  SetFlags(s);
}

// `length` receives the stored total, header included, while `data` gets only the contents: 14 and
// 10 bytes for a push of 10. On an empty stack neither is written.
void PopSizeStack(SizeStack& s, std::string* data, int32_t* length) {
  if (s.empty || s.count <= 0) {
    SetInternalError("Kv Size stack empty /pop ss");
    return;
  }
  --s.count;
  auto& p = s.items[static_cast<size_t>(s.count)];
  int32_t total = 0;
  std::memcpy(&total, p.get(), 4);
  if (length) *length = total;
  if (data) data->assign(reinterpret_cast<const char*>(p.get() + 4), static_cast<size_t>(total - 4));
  p.reset();
  SetFlags(s);
}

// The view points into the stack's own block and ends with the record; copy it before popping.
std::string_view GetSizeStackData(const SizeStack& s, int32_t index) {
  if (index < 0 || index >= s.count) return {};
  const uint8_t* p = s.items[static_cast<size_t>(index)].get();
  int32_t total = 0;
  std::memcpy(&total, p, 4);
  return std::string_view(reinterpret_cast<const char*>(p + 4), static_cast<size_t>(total - 4));
}

// Leaves `full` at 0 even for capacity 0, which is why PushSizeStack also compares the count.
void ClearSizeStack(SizeStack& s) {
  while (s.count > 0) PopSizeStack(s, nullptr, nullptr);
  s.empty = 1;
  s.full = 0;
}

}  // namespace kv
