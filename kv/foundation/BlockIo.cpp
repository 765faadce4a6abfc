/*
 * Moves raw bytes and length-prefixed texts to and from files or bounded memory blocks. The text
 * routines are built on the byte routines and pass the same error variable through, so a failed
 * length also stops the characters after it.
 */
#include "kv/foundation/BlockIo.h"

#include <cstring>

#include "kv/foundation/KvMemory.h"
#include "kv/foundation/TextRoutines.h"
#include "platform/RecordFile.h"

namespace kv {

int64_t MemoryCounter = 0;
int64_t AllocationCounter = 0;

namespace {

// The sum is taken in 64 bits: position 2147483647 plus 1 would overflow an int32 and could pass
// the test.
bool Fits(int32_t n, int32_t capacity, int32_t position) {
  return n >= 0 && position >= 0 && static_cast<int64_t>(position) + n <= capacity;
}

}  // namespace

void WriteBlockChecked(int& err, platform::RecordFile& file, const void* data, size_t n) {
  if (err != 0) return;
  // Since n counts bytes, a file with another record size is refused with an error code before
  // anything is written.
  if (file.RecordSize() != 1) {
    err = platform::kIoDiskFull;
    return;
  }
  err = file.Write(data, n) ? 0 : file.IoResult();
}

void ReadBlockChecked(int& err, platform::RecordFile& file, void* buffer, size_t n) {
  if (err != 0) return;
  if (file.RecordSize() != 1) {
    err = platform::kIoReadError;
    return;
  }
  err = file.Read(buffer, n) ? 0 : file.IoResult();
}

void WriteFileText32(int& err, platform::RecordFile& file, std::string_view text) {
  const int32_t n = static_cast<int32_t>(text.size());
  WriteBlockChecked(err, file, &n, 4);
  if (n > 0) WriteBlockChecked(err, file, text.data(), text.size());
}

void WriteFileText(int& err, platform::RecordFile& file, std::string_view text) {
  const std::string t = CutText(text);
  const auto n = static_cast<uint8_t>(t.size());
  WriteBlockChecked(err, file, &n, 1);
  if (n > 0) WriteBlockChecked(err, file, t.data(), t.size());
}

// If the length cannot be read, text keeps its old value. If the characters fail, it has already
// been resized and its old content is lost.
void ReadFileText(int& err, platform::RecordFile& file, std::string& text) {
  uint8_t n = 0;
  ReadBlockChecked(err, file, &n, 1);
  if (err != 0) return;
  text.assign(n, ' ');
  if (n > 0) ReadBlockChecked(err, file, text.data(), n);
}

void PutBufferBytes(int& err, const void* source, int32_t n, int32_t capacity, int32_t& position,
                    uint8_t* block) {
  if (err != 0) return;
  if (!Fits(n, capacity, position)) {
    err = 1;
    return;
  }
  if (n > 0) std::memcpy(block + position, source, static_cast<size_t>(n));
  position += n;
}

void GetBufferBytes(int& err, void* destination, int32_t n, int32_t capacity, int32_t& position,
                    const uint8_t* block) {
  if (err != 0) return;
  if (!Fits(n, capacity, position)) {
    err = 1;
    return;
  }
  if (n > 0) std::memcpy(destination, block + position, static_cast<size_t>(n));
  position += n;
}

void PutBufferText(int& err, std::string_view text, int32_t capacity, int32_t& position, uint8_t* block) {
  const std::string t = CutText(text);
  const int32_t n = static_cast<int32_t>(t.size());
  // Length and characters are tested together: at position 2 of a 10-byte block, a text of 5 needs
  // 9 bytes and is refused whole.
  if (err == 0 && !Fits(4 + n, capacity, position)) {
    err = 1;  // neither the length nor the characters go in alone
    return;
  }
  PutBufferBytes(err, &n, 4, capacity, position, block);
  PutBufferBytes(err, t.data(), n, capacity, position, block);
}

void GetBufferText(int& err, std::string& text, int32_t capacity, int32_t& position, const uint8_t* block) {
  if (err != 0) return;
  // Reading advances a local copy, so the caller's position moves only once the characters are
  // known to fit.
  int32_t p = position;
  int32_t n = 0;
  GetBufferBytes(err, &n, 4, capacity, p, block);
  if (err != 0) return;
  if (n < 0 || n > static_cast<int32_t>(kShortTextMax) || !Fits(n, capacity, p)) {
    err = 1;
    return;
  }
  text.assign(reinterpret_cast<const char*>(block + p), static_cast<size_t>(n));
  position = p + n;
}

}  // namespace kv
