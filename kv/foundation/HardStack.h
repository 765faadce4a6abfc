#pragma once
// Bounded stacks. HardStack holds records of one fixed size, SizeStack records of any
// size. A full or empty stack posts an internal error and leaves its contents unchanged;
// nothing here throws or touches memory outside a record.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class RecordFile;
}

namespace kv {

struct TKvStream;

// Record indices run 0..16000.
constexpr int32_t kMaxStackCapacity = 16001;

struct StackClass {
  int32_t count = 0;
  int32_t capacity = 0;
  int32_t arrayBytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>> items;  // index 0 the oldest record
  uint8_t full = 0;
  uint8_t empty = 1;
};

struct HardStack : StackClass {
  int32_t itemSize = 0;

  HardStack() = default;
  // Records still held are released and uncounted, so a stack that goes out of scope
  // without DoneHardStack leaves the memory counter right.
  ~HardStack();
  HardStack(const HardStack&) = delete;
  HardStack& operator=(const HardStack&) = delete;
};

// Records are blocks of an int32 total length (n + 4) followed by n data bytes.
struct SizeStack : StackClass {};

void InitStackClass(StackClass& s, int32_t capacity);
void DoneStackClass(StackClass& s);

void InitHardStack(HardStack& s, int32_t capacity, int32_t itemSize);
void DoneHardStack(HardStack& s);
void NewHardStack(std::unique_ptr<HardStack>& var, int32_t capacity, int32_t itemSize);
void FreeHardStack(std::unique_ptr<HardStack>& var);
// Copies itemSize bytes from `record`.
void PushHardStack(HardStack& s, const void* record);
// Copies the newest record into `out` (itemSize bytes) when `copy` is set.
void PopHardStack(HardStack& s, void* out, bool copy);
void ClearHardStack(HardStack& s);
void GetHardStackItem(const HardStack& s, int32_t index, void* out);
uint8_t* GetHardStackItemPtr(HardStack& s, int32_t index);  // nullptr when not held
void DeleteHardStackItem(HardStack& s, int32_t index);
// 0-based index of the newest record whose first n bytes equal the key's (n = 0 or
// n >= itemSize: whole records); -1 when none, or when the key is shorter than that.
int32_t FindHardStackBytes(const HardStack& s, std::string_view key, int32_t n);
int32_t FindHardStackWord(const HardStack& s, std::string_view key);
int32_t FindHardStackFileWord(const HardStack& s, std::string_view key);
void CopyHardStack(HardStack& s, const HardStack& source);

// Records that hold short strings (length byte and characters).
void PushHardStackText(HardStack& s, std::string_view text);
std::string HardStackText(const HardStack& s, int32_t index);

// File image: capacity, count, item size, records. Stream image: capacity, item size,
// count, records.
void SaveHardStackFile(const HardStack& s, platform::RecordFile& file, int& err);
void LoadHardStackFile(HardStack& s, platform::RecordFile& file, int& err);
void WriteHardStack(const HardStack& s, TKvStream& stream);
void ReadHardStack(HardStack& s, TKvStream& stream);

void InitSizeStack(SizeStack& s, int32_t capacity);
void DoneSizeStack(SizeStack& s);
void NewSizeStack(std::unique_ptr<SizeStack>& var, int32_t capacity);
void FreeSizeStack(std::unique_ptr<SizeStack>& var);
void PushSizeStack(SizeStack& s, const void* data, int32_t n);
// Removes the newest record; `length` gets its stored total (n + 4) and, when `data` is
// given, the n data bytes.
void PopSizeStack(SizeStack& s, std::string* data, int32_t* length);
std::string_view GetSizeStackData(const SizeStack& s, int32_t index);
void ClearSizeStack(SizeStack& s);

}  // namespace kv
