#pragma once
// Bounded stack of fixed-size items in one block of less than 65,000 bytes; also read by
// index and stored in files as an image (capacity, count, item size, then the items).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {
class RecordFile;
}

namespace qdw {

struct HardStack {
  int32_t itemSize = 0;
  int32_t blockSize = 0;
  uint8_t full = 0;
  uint8_t empty = 1;
  uint16_t capacity = 0;
  uint16_t count = 0;
  unsigned char* block = nullptr;
};

constexpr int32_t kHardStackBlockLimit = 65000;

// Lowers the capacity until capacity x item size < 65,000.
void HardStackInit(HardStack& s, int32_t capacity, int32_t itemSize);
void HardStackDone(HardStack& s);
// A stack of its own on the heap, and its release (the pointer becomes null).
HardStack* NewHardStack(int32_t capacity, int32_t itemSize);
void FreeHardStack(HardStack*& s);
void HardStackClear(HardStack& s);
bool HardStackIsFull(const HardStack& s);
bool HardStackIsEmpty(const HardStack& s);
void HardStackPush(HardStack& s, const void* item);
void HardStackPop(HardStack& s, void* item);
void HardStackGet(const HardStack& s, int i, void* item);  // 0 the oldest
bool HardStackDelete(HardStack& s, int i);                 // gives the new empty flag
void HardStackCopy(HardStack& target, const HardStack& source);
// 1-based position of the newest item whose first word equals the text's first word;
// only texts with a "." (file names) are looked up.
int HardStackFindFirstWord(const HardStack& s, std::string_view text);

// Items that hold a length-prefixed text (error texts, input histories).
void HardStackPushText(HardStack& s, std::string_view text);
std::string HardStackTextAt(const HardStack& s, int i);
// The newest text, taken off the stack (empty when there is none).
std::string HardStackPopText(HardStack& s);

// The file image; a failure is left in `RecordedIoError`. An image of another item size
// or an oversized count is refused with code 1 and leaves the stack as it was.
void WriteHardStackImage(const HardStack& s, platform::RecordFile& f);
void ReadHardStackImage(HardStack& s, platform::RecordFile& f);
std::string HardStackImageBytes(const HardStack& s);

// Clears the stack and pushes the lines of a text file (error 34 when it cannot be read).
void LoadStackFromTextFile(HardStack& s, std::string_view fileName);
// A file holding one image: mode 1 load, 2 save (replacing the file safely), 3 clear.
void TransferStackFile(int mode, std::string_view fileName, HardStack& s);

// Block transfer that does nothing once `error` is set, then records the I/O result.
void WriteBlockIfOk(int& error, platform::RecordFile& f, const void* buffer, int32_t count);
void ReadBlockIfOk(int& error, platform::RecordFile& f, void* buffer, int32_t count);
void WriteShortIfOk(int& error, platform::RecordFile& f, std::string_view text);
void ReadShortIfOk(int& error, platform::RecordFile& f, std::string& text);

}  // namespace qdw
