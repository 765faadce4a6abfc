#pragma once
// TKvStream: a memory stream of fixed capacity that never grows. Overflow moves nothing
// and sets the flag to 1; later operations still run, so a caller tests the flag once
// after a sequence. File operations leave their I/O result in the flag.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kv {

struct TKvStream {
  std::vector<uint8_t> buffer;
  int32_t capacity = 0;
  int32_t position = 0;
  int32_t flag = 0;
  // End of the readable bytes: the capacity, or what a load brought in, so reading past
  // the end of a loaded file is an overflow rather than a read of stale bytes.
  int32_t limit = 0;
};

void InitKvStream(TKvStream& s, int32_t capacity);
void DoneKvStream(TKvStream& s);

bool WriteStreamBytes(TKvStream& s, const void* source, size_t n);
// The end of what may be read: a growing stream holds no bytes past what it was given.
inline int32_t StreamReadEnd(const TKvStream& s) {
  return std::min({s.limit, s.capacity, static_cast<int32_t>(std::min<size_t>(s.buffer.size(), INT32_MAX))});
}
// Inline: a chart is read value by value, a few hundred thousand of them.
inline bool ReadStreamBytes(TKvStream& s, void* out, size_t n) {
  const int32_t end = StreamReadEnd(s);
  if (s.position < 0 || s.position > end || n > static_cast<size_t>(end - s.position)) {
    s.flag = 1;
    return false;
  }
  if (n > 0) std::memcpy(out, s.buffer.data() + s.position, n);
  s.position += static_cast<int32_t>(n);
  return true;
}
// The next n readable bytes in place, the position moved past them; null, with the flag
// set, when fewer are there.
const uint8_t* TakeStreamBytes(TKvStream& s, size_t n);
// One plain value as its native bytes.
template <typename T>
void WriteStreamValue(TKvStream& s, const T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  WriteStreamBytes(s, &v, sizeof v);
}
template <typename T>
bool ReadStreamValue(TKvStream& s, T& v) {
  static_assert(std::is_trivially_copyable_v<T>);
  return ReadStreamBytes(s, &v, sizeof v);
}
// Length byte and characters (cut to 255); a text that does not fit moves nothing and
// sets the flag.
void WriteStreamText(TKvStream& s, std::string_view text);
// A text whose length byte or characters are not there leaves `text` and the position
// alone and sets the flag.
void ReadStreamText(TKvStream& s, std::string& text);

// The stream file form (int32 used length, then the bytes) and the raw form.
void SaveKvStreamFile(TKvStream& s, std::string_view fileName);
void LoadKvStreamFile(TKvStream& s, std::string_view fileName);
void SaveKvStreamRaw(TKvStream& s, std::string_view fileName);
void LoadKvStreamRaw(TKvStream& s, std::string_view fileName);

// Heap short string: one block of length + 1 bytes; nil counts as the empty text. Every
// chart object holds one, so the blocks come from size classes rather than the heap.
struct GiveHeapString {
  void operator()(uint8_t* block) const noexcept;
};
using HeapString = std::unique_ptr<uint8_t[], GiveHeapString>;
void NewHeapString(HeapString& var, std::string_view text);
void FreeHeapString(HeapString& var);
std::string HeapStringText(const HeapString& var);
void WriteHeapString(const HeapString& var, TKvStream& s);
void ReadHeapString(HeapString& var, TKvStream& s);

}  // namespace kv
