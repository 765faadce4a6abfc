/*
 * Keeps fixed-size items in one block, where the count marks the end of the valid bytes and the
 * empty and full flags mirror it. Text items are built on the raw push and read by index, with a
 * length byte in front. Images and text files are loaded through the same pushes, so the capacity
 * limits them too. The block transfers share one error variable: after a failure they do nothing
 * until someone sets it back to 0, which lets a caller chain them and test once at the end.
 */
#include "qdw/foundation/core/HardStack.h"

#include <algorithm>
#include <cstring>

#include "platform/Paths.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"
#include "qdw/foundation/core/CountedMem.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"

namespace qdw {
namespace {

// Messages of a stack file that failed.
constexpr int kMessageFileNotFound = 1;
constexpr int kMessageCannotOpen = 31;
constexpr int kMessageReadError = 34;

// With capacity 0 both flags are set.
void SetFlags(HardStack& s) {
  s.empty = s.count == 0;
  s.full = s.count >= s.capacity;
}

std::string ItemFirstWord(std::string_view text) {
  std::string head, tail;
  SplitAtChar(TrimBlanksSide(text, 2), ' ', head, tail);
  return head;
}

// Low byte first, as ReadHardStackImage puts the words together again: 260 is written as the bytes
// 4 and 1.
void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

// Frees a block the stack already holds, so `s` must be a constructed HardStack, never raw memory.
// An item size of 65,000 or more ends with capacity 0, and pushes are then ignored.
void HardStackInit(HardStack& s, int32_t capacity, int32_t itemSize) {
  if (s.block) FreeCountedMem(s.block, s.blockSize);
  if (itemSize < 1) itemSize = 1;
  if (capacity < 0) capacity = 0;
  if (capacity > 65535) capacity = 65535;
  while (capacity > 0 && static_cast<int64_t>(capacity) * itemSize >= kHardStackBlockLimit) --capacity;
  s.capacity = static_cast<uint16_t>(capacity);
  s.itemSize = itemSize;
  s.blockSize = capacity * itemSize;
  s.count = 0;
  SetFlags(s);
  GetCountedMem(s.block, s.blockSize);
}

void HardStackDone(HardStack& s) {
  HardStackClear(s);
  FreeCountedMem(s.block, s.blockSize);
}

HardStack* NewHardStack(int32_t capacity, int32_t itemSize) {
  auto* s = new HardStack;
  HardStackInit(*s, capacity, itemSize);
  return s;
}

void FreeHardStack(HardStack*& s) {
  if (!s) return;
  HardStackDone(*s);
  delete s;
  s = nullptr;
}

// Resets only the count and flags; the old bytes stay in the block, out of reach of the index
// checks.
void HardStackClear(HardStack& s) {
  s.count = 0;
  s.empty = 1;
  s.full = 0;
}

bool HardStackIsFull(const HardStack& s) { return s.full != 0; }
bool HardStackIsEmpty(const HardStack& s) { return s.empty != 0; }

void HardStackPush(HardStack& s, const void* item) {
  // The count test is needed beside the flag: HardStackClear lowers `full` even when the capacity
  // is 0.
  if (s.full || !s.block || s.count >= s.capacity) return;
  std::memcpy(s.block + static_cast<size_t>(s.count) * s.itemSize, item, static_cast<size_t>(s.itemSize));
  ++s.count;
  s.full = s.count == s.capacity;
  s.empty = 0;
}

void HardStackPop(HardStack& s, void* item) {
  // An empty stack leaves the caller's buffer untouched, so a caller that must tell the difference
  // tests for empty first.
  if (s.empty || s.count == 0) return;
  --s.count;
  std::memcpy(item, s.block + static_cast<size_t>(s.count) * s.itemSize, static_cast<size_t>(s.itemSize));
  s.empty = s.count == 0;
  s.full = 0;
}

void HardStackGet(const HardStack& s, int i, void* item) {
  if (i < 0 || i >= s.count) return;
  std::memcpy(item, s.block + static_cast<size_t>(i) * s.itemSize, static_cast<size_t>(s.itemSize));
}

bool HardStackDelete(HardStack& s, int i) {
  if (i < 0 || i >= s.count) return s.empty != 0;
  const size_t at = static_cast<size_t>(i) * s.itemSize;
  // The items above the gap move down one place: with 5 items, deleting index 1 moves 3. The
  // ranges overlap, hence memmove.
  const size_t moved = static_cast<size_t>(s.count - i - 1) * s.itemSize;
  std::memmove(s.block + at, s.block + at + s.itemSize, moved);
  --s.count;
  s.full = 0;
  s.empty = s.count == 0;
  return s.empty != 0;
}

void HardStackCopy(HardStack& target, const HardStack& source) {
  if (&target == &source) return;
  // A block of the same shape is reused: nothing reads past the count.
  if (!target.block || target.capacity != source.capacity || target.itemSize != source.itemSize) {
    HardStackDone(target);
    HardStackInit(target, source.capacity, source.itemSize);
  }
  target.count = source.count < target.capacity ? source.count : target.capacity;
  if (source.block && target.count)
    std::memcpy(target.block, source.block, static_cast<size_t>(target.count) * target.itemSize);
  SetFlags(target);
}

// Searches from the newest item down. The result is one more than the index HardStackTextAt takes,
// which leaves 0 free for "not found".
int HardStackFindFirstWord(const HardStack& s, std::string_view text) {
  if (text.find('.') == std::string_view::npos) return 0;
  const std::string key = ItemFirstWord(text);
  for (int i = s.count; i >= 1; --i) {
    if (ItemFirstWord(HardStackTextAt(s, i - 1)) == key) return i;
  }
  return 0;
}

void HardStackPushText(HardStack& s, std::string_view text) {
  if (s.itemSize < 1) return;
  // HardStackPush copies the full item size, so the buffer must be that long. The zero fill keeps
  // the bytes after the text defined, also in file images.
  std::string item(static_cast<size_t>(s.itemSize), '\0');
  const size_t n = std::min<size_t>({text.size(), kMaxText, static_cast<size_t>(s.itemSize - 1)});
  item[0] = static_cast<char>(n);
  std::memcpy(item.data() + 1, text.data(), n);
  HardStackPush(s, item.data());
}

std::string HardStackTextAt(const HardStack& s, int i) {
  if (i < 0 || i >= s.count || s.itemSize < 1) return {};
  const auto* p = s.block + static_cast<size_t>(i) * s.itemSize;
  // The length byte may come from a file image, so it is limited to the item: a 12-byte item
  // claiming 200 characters gives 11.
  const size_t n = std::min<size_t>(p[0], static_cast<size_t>(s.itemSize - 1));
  return std::string(reinterpret_cast<const char*>(p + 1), n);
}

std::string HardStackPopText(HardStack& s) {
  if (s.count == 0 || s.itemSize < 1) return {};
  std::string t = HardStackTextAt(s, s.count - 1);
  // HardStackPop writes a whole item, so it needs a scratch buffer of that size although the text
  // has already been taken.
  std::string item(static_cast<size_t>(s.itemSize), '\0');
  HardStackPop(s, item.data());
  return t;
}

// Holds only the items in use: 3 items of 256 bytes give 6 + 768 = 774 bytes.
std::string HardStackImageBytes(const HardStack& s) {
  std::string out;
  PutU16(out, s.capacity);
  PutU16(out, s.count);
  PutU16(out, static_cast<uint32_t>(s.itemSize));
  if (s.block) out.append(reinterpret_cast<const char*>(s.block), static_cast<size_t>(s.count) * s.itemSize);
  return out;
}

void WriteHardStackImage(const HardStack& s, platform::RecordFile& f) {
  const std::string bytes = HardStackImageBytes(s);
  WriteBlockIfOk(RecordedIoError, f, bytes.data(), static_cast<int32_t>(bytes.size()));
}

// The item size must match the stack's own, while the capacity in the image is read but not
// applied. An image of 40 items loaded into a stack of 32 keeps the 32 oldest, as the further
// pushes are ignored.
void ReadHardStackImage(HardStack& s, platform::RecordFile& f) {
  unsigned char w[2];
  uint16_t words[3] = {0, 0, 0};
  bool readFailed = false;
  for (uint16_t& word : words) {
    if (RecordedIoError != 0) {
      readFailed = true;
      continue;
    }
    // Cleared each time, so that a short read cannot leave bytes of the previous word behind.
    w[0] = w[1] = 0;
    ReadBlockIfOk(RecordedIoError, f, w, 2);
    if (RecordedIoError != 0) readFailed = true;
    word = static_cast<uint16_t>(w[0] | (w[1] << 8));
  }
  const int32_t count = words[1], itemSize = words[2];
  // If the first or second word could not be read, the item size is still 0 here, and an
  // initialised stack refuses the image with code 1.
  if (itemSize != s.itemSize || static_cast<int64_t>(count) * itemSize >= kHardStackBlockLimit) {
    RecordedIoError = 1;
    return;
  }
  // The block is kept (the shape is the same): nothing reads past the count.
  if (s.block) HardStackClear(s);
  else HardStackInit(s, s.capacity, itemSize);
  if (readFailed) return;
  std::string item(static_cast<size_t>(itemSize), '\0');
  // A failure part-way stops the loop and keeps the items already pushed.
  for (int32_t i = 0; i < count && RecordedIoError == 0; ++i) {
    ReadBlockIfOk(RecordedIoError, f, item.data(), itemSize);
    if (RecordedIoError == 0) HardStackPush(s, item.data());
  }
}

// The stack is cleared before the file is read, so an unreadable file leaves it empty. Lines
// beyond the capacity are ignored.
void LoadStackFromTextFile(HardStack& s, std::string_view fileName) {
  HardStackClear(s);
  std::string bytes;
  const int io = platform::ReadWholeFile(fileName, bytes);
  if (io != 0) {
    ReportErrorWithText(34, fileName);
    RecordedIoError = 0;
    return;
  }
  // Byte 26 is the old DOS end-of-file mark and would otherwise become part of the last line.
  if (!bytes.empty() && bytes.back() == 26) bytes.pop_back();
  size_t i = 0;
  while (i < bytes.size() && !HardStackIsFull(s)) {
    size_t j = bytes.find_first_of("\r\n", i);
    if (j == std::string::npos) j = bytes.size();
    HardStackPushText(s, ShortText(std::string_view(bytes).substr(i, j - i)));
    // CR LF counts as one line end, a lone CR or LF also as one. "a", CR LF, CR LF, "b" gives
    // three items: a, an empty text and b.
    if (j < bytes.size() && bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') ++j;
    i = j + 1;
  }
  RecordedIoError = 0;
}

void TransferStackFile(int mode, std::string_view fileName, HardStack& s) {
  if (mode == 3) {
    HardStackClear(s);
    return;
  }
  // The I/O code says what failed; the message says it in words.
  int message = 0;
  if (mode == 1) {
    platform::RecordFile f;
    if (!f.Open(fileName, platform::RecordFile::Mode::Read, 1)) {
      if (RecordedIoError == 0) RecordedIoError = f.IoResult();
      message = platform::FileExists(fileName) ? kMessageCannotOpen : kMessageFileNotFound;
    } else {
      // A file that is there but holds no whole image of this stack is damaged.
      ReadHardStackImage(s, f);
      f.Close();
      // Set even when the read worked; it is posted below only if an I/O code is recorded.
      message = kMessageReadError;
    }
  } else if (mode == 2) {
    // This branch posts its own text, which carries the system's reason, and returns before the
    // shared report below.
    if (const int io = platform::WriteFileReplacing(fileName, HardStackImageBytes(s))) {
      ReportErrorText(WriteErrorText(fileName, io));
      RecordedIoError = 0;
      return;
    }
  }
  if (RecordedIoError != 0) {
    ReportErrorWithText(message, fileName);
    // The failure now waits on the error stack; a code left here would make later block transfers
    // do nothing.
    RecordedIoError = 0;
  }
}

void WriteBlockIfOk(int& error, platform::RecordFile& f, const void* buffer, int32_t count) {
  if (error != 0 || count <= 0) return;
  f.Write(buffer, static_cast<size_t>(count));
  error = f.TakeIoResult();
}

void ReadBlockIfOk(int& error, platform::RecordFile& f, void* buffer, int32_t count) {
  if (error != 0 || count <= 0) return;
  f.Read(buffer, static_cast<size_t>(count));
  error = f.TakeIoResult();
}

// Writes a length byte and then the text, cut to kMaxText: "abc" takes 4 bytes.
void WriteShortIfOk(int& error, platform::RecordFile& f, std::string_view text) {
  std::string bytes(1, static_cast<char>(std::min<size_t>(text.size(), kMaxText)));
  bytes.append(text.substr(0, kMaxText));
  WriteBlockIfOk(error, f, bytes.data(), static_cast<int32_t>(bytes.size()));
}

void ReadShortIfOk(int& error, platform::RecordFile& f, std::string& text) {
  unsigned char n = 0;
  ReadBlockIfOk(error, f, &n, 1);
  if (error != 0) return;
  std::string t(n, '\0');
  ReadBlockIfOk(error, f, t.data(), n);
  // `text` changes only when both reads succeed. Length 0 skips the second read and gives an empty
  // text.
  if (error == 0) text = std::move(t);
}

}  // namespace qdw
