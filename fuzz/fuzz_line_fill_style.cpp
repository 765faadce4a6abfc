// The line and fill style reader on arbitrary streams, style after style as a chart file
// holds them. Each read either refuses a fill kind beyond a byte with RangeError, or
// gives kinds whose data blocks have exactly their sizes; a style read whole is written
// back to the very bytes it came from; nothing stays counted once the styles are gone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kv/foundation/Checked.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/LineFillStyle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const int64_t memoryBefore = kv::MemoryCounter;
  kv::TKvStream in;
  kv::InitKvStream(in, static_cast<int32_t>(size));
  if (size > 0) std::memcpy(in.buffer.data(), data, size);
  in.limit = static_cast<int32_t>(size);
  while (in.position < in.limit) {
    const int32_t start = in.position;
    kv::TFillObj fill;
    try {
      kv::ReadLineFillStyle(fill, in);
    } catch (const kv::RangeError&) {
      break;
    }
    if ((fill.lineData != nullptr) != (kv::GetLineDataSize(fill.lineKind) > 0)) std::abort();
    if (in.flag != 0) break;
    if ((fill.fillData != nullptr) != (kv::GetFillDataSize(fill.fillKind) > 0)) std::abort();
    kv::TKvStream out;
    kv::InitKvStream(out, 128);
    kv::WriteLineFillStyle(fill, out);
    if (out.flag != 0 || out.position != in.position - start ||
        std::memcmp(out.buffer.data(), data + start, static_cast<size_t>(out.position)) != 0)
      std::abort();
  }
  if (kv::MemoryCounter != memoryBefore) std::abort();
  return 0;
}
