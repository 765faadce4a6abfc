#include "kv/foundation/KvStream.h"

#include <algorithm>
#include <cstring>

#include "kv/foundation/SmallBlocks.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {
namespace {

bool FitsIn(const TKvStream& s, size_t n, int32_t end) {
  return s.position >= 0 && s.position <= end && n <= static_cast<size_t>(end - s.position);
}

// Streams up to this size hold their whole capacity from the start; a larger one, the
// capacity of a whole file, takes memory as bytes come.
constexpr int32_t kFullSizeLimit = 1 << 22;

int32_t ReadEnd(const TKvStream& s) { return StreamReadEnd(s); }

// A stream over kFullSizeLimit takes its memory as bytes come, in doubling steps; new
// bytes are zero, as a full-size stream's are.
void Reach(TKvStream& s, size_t end) {
  if (s.buffer.size() >= end) return;
  const size_t cap = static_cast<size_t>(s.capacity);
  s.buffer.resize(std::min(cap, std::max({end, s.buffer.size() * 2, size_t{1} << 16})));
}

// A file read into a stream needs its own bytes and no more; the doubling steps are for
// streams that are being written.
void ReachForRead(TKvStream& s, size_t end) {
  if (s.buffer.size() < end) s.buffer.resize(end);
}

}  // namespace

void InitKvStream(TKvStream& s, int32_t capacity) {
  capacity = std::max(capacity, 0);
  // The capacity of a whole file is mostly never used: such a stream starts empty.
  if (capacity > kFullSizeLimit)
    s.buffer.clear();
  else
    s.buffer.assign(static_cast<size_t>(capacity), 0);
  s.capacity = capacity;
  s.limit = capacity;
  s.position = 0;
  s.flag = 0;
}

void DoneKvStream(TKvStream& s) {
  s.buffer.clear();
  s.buffer.shrink_to_fit();
  s.capacity = s.limit = s.position = 0;
}

bool WriteStreamBytes(TKvStream& s, const void* source, size_t n) {
  if (!FitsIn(s, n, s.capacity)) {
    s.flag = 1;
    return false;
  }
  Reach(s, static_cast<size_t>(s.position) + n);
  if (n > 0) std::memcpy(s.buffer.data() + s.position, source, n);
  s.position += static_cast<int32_t>(n);
  return true;
}

const uint8_t* TakeStreamBytes(TKvStream& s, size_t n) {
  if (!FitsIn(s, n, ReadEnd(s))) {
    s.flag = 1;
    return nullptr;
  }
  const uint8_t* at = s.buffer.data() + s.position;
  s.position += static_cast<int32_t>(n);
  return at;
}

void WriteStreamText(TKvStream& s, std::string_view text) {
  const std::string t = CutText(text);
  if (!FitsIn(s, t.size() + 1, s.capacity)) {
    s.flag = 1;
    return;
  }
  Reach(s, static_cast<size_t>(s.position) + t.size() + 1);
  s.buffer[static_cast<size_t>(s.position)] = static_cast<uint8_t>(t.size());
  if (!t.empty()) std::memcpy(s.buffer.data() + s.position + 1, t.data(), t.size());
  s.position += static_cast<int32_t>(t.size() + 1);
}

void ReadStreamText(TKvStream& s, std::string& text) {
  const int32_t end = ReadEnd(s);
  if (!FitsIn(s, 1, end)) {
    s.flag = 1;
    return;
  }
  const size_t n = s.buffer[static_cast<size_t>(s.position)];
  if (!FitsIn(s, n + 1, end)) {
    s.flag = 1;
    return;
  }
  text.assign(reinterpret_cast<const char*>(s.buffer.data() + s.position + 1), n);
  s.position += static_cast<int32_t>(n + 1);
}

void SaveKvStreamFile(TKvStream& s, std::string_view fileName) {
  const int32_t n = std::clamp(s.position, 0, s.capacity);
  Reach(s, static_cast<size_t>(n));
  platform::ReplaceFile f;
  if (!f.Begin(fileName) || !f.Write(&n, 4) || !f.Write(s.buffer.data(), static_cast<size_t>(n)) || !f.Commit()) {
    s.flag = f.IoResult();
    return;
  }
  s.flag = platform::kIoOk;
}

void LoadKvStreamFile(TKvStream& s, std::string_view fileName) {
  s.position = 0;
  s.limit = 0;
  platform::RecordFile f;
  int32_t n = 0;
  if (!f.Open(fileName, platform::RecordFile::Mode::Read, 1) || !f.Read(&n, 4)) {
    s.flag = f.IoResult();
    return;
  }
  s.flag = 0;
  if (n < 0 || n > s.capacity) {
    s.flag = 1;  // the stored length does not fit this stream
    return;
  }
  // A count the file cannot hold asks for no memory: the stream may be as large as the
  // file format allows.
  const int64_t size = f.Size();
  if (size < 0 || n > size - 4) {
    s.flag = platform::kIoReadError;
    return;
  }
  size_t done = 0;
  ReachForRead(s, static_cast<size_t>(n));
  if (!f.ReadSome(s.buffer.data(), static_cast<size_t>(n), done)) {
    s.flag = f.IoResult();
  } else if (done < static_cast<size_t>(n)) {
    s.flag = platform::kIoReadError;  // the file is shorter than it says
  }
  s.limit = static_cast<int32_t>(done);
}

void SaveKvStreamRaw(TKvStream& s, std::string_view fileName) {
  const int32_t n = std::clamp(s.position, 0, s.capacity);
  Reach(s, static_cast<size_t>(n));
  s.flag = platform::WriteFileReplacing(
      fileName, std::string_view(reinterpret_cast<const char*>(s.buffer.data()), static_cast<size_t>(n)));
}

void LoadKvStreamRaw(TKvStream& s, std::string_view fileName) {
  s.position = 0;
  s.limit = 0;
  platform::RecordFile f;
  if (!f.Open(fileName, platform::RecordFile::Mode::Read, 1)) {
    s.flag = f.IoResult();
    return;
  }
  const int64_t size = f.Size();
  if (size < 0) {
    s.flag = f.IoResult();
    return;
  }
  size_t done = 0;
  const size_t want = static_cast<size_t>(std::min<int64_t>(size, s.capacity));
  ReachForRead(s, want);
  if (!f.ReadSome(s.buffer.data(), want, done)) {
    s.flag = f.IoResult();
    return;
  }
  s.limit = static_cast<int32_t>(done);
  s.flag = size > s.capacity ? 1 : 0;  // a file longer than the stream is cut and flagged
}

namespace {

// The size class of a string block holding `bytes` bytes, up to 256.
template <typename F>
auto WithHeapStringClass(size_t bytes, F f) {
  if (bytes <= 16) return f(SmallBlocks<16, 8>{});
  if (bytes <= 32) return f(SmallBlocks<32, 8>{});
  if (bytes <= 64) return f(SmallBlocks<64, 8>{});
  if (bytes <= 128) return f(SmallBlocks<128, 8>{});
  return f(SmallBlocks<256, 8>{});
}

}  // namespace

void GiveHeapString::operator()(uint8_t* block) const noexcept {
  // The length byte names the class the block came from.
  if (block) WithHeapStringClass(size_t{block[0]} + 1, [block](auto pool) { decltype(pool)::Give(block); });
}

void NewHeapString(HeapString& var, std::string_view text) {
  const std::string t = CutText(text);
  var.reset(WithHeapStringClass(t.size() + 1, [](auto pool) { return static_cast<uint8_t*>(decltype(pool)::Take()); }));
  var[0] = static_cast<uint8_t>(t.size());
  if (!t.empty()) std::memcpy(var.get() + 1, t.data(), t.size());
}

void FreeHeapString(HeapString& var) { var.reset(); }

std::string HeapStringText(const HeapString& var) {
  if (!var) return {};
  return std::string(reinterpret_cast<const char*>(var.get() + 1), var[0]);
}

void WriteHeapString(const HeapString& var, TKvStream& s) {
  uint8_t block[256];
  const size_t n = var ? var[0] : 0;
  block[0] = static_cast<uint8_t>(n);
  if (n > 0) std::memcpy(block + 1, var.get() + 1, n);
  // One transfer, so an overflow never leaves half a string behind.
  WriteStreamBytes(s, block, n + 1);
}

void ReadHeapString(HeapString& var, TKvStream& s) {
  std::string text;
  ReadStreamText(s, text);
  NewHeapString(var, text);
}

}  // namespace kv
