#pragma once
// TKvStream: a memory stream of fixed capacity that never grows. Overflow moves nothing
// and sets the flag to 1; later operations still run, so a caller tests the flag once
// after a sequence. File operations leave their I/O result in the flag.
#include <cstdint>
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
bool ReadStreamBytes(TKvStream& s, void* out, size_t n);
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

// Heap short string: one block of length + 1 bytes; nil counts as the empty text.
using HeapString = std::unique_ptr<uint8_t[]>;
void NewHeapString(HeapString& var, std::string_view text);
void FreeHeapString(HeapString& var);
std::string HeapStringText(const HeapString& var);
void WriteHeapString(const HeapString& var, TKvStream& s);
void ReadHeapString(HeapString& var, TKvStream& s);

}  // namespace kv
