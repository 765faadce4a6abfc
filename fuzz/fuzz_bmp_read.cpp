// The BMP reader on arbitrary files. A file is refused with BMFastFileError or gives a
// 4-byte bitmap of even width whose block matches its size; what it gives survives a
// round trip through our writer unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kv/graphics/BMFast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::BMFast b;
  try {
    kv::DecodeBMFastBmp(b, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kv::BMFastFileError&) {
    if (b.dataSize != 0) std::abort();  // a refused file leaves the bitmap alone
    return 0;
  }
  if (b.bytesPerPixel != 4 || b.width % 2 != 0 || b.width <= 0 || b.height <= 0 ||
      int64_t{b.dataSize} != int64_t{b.width} * b.height * 4)
    std::abort();
  kv::BMFast again;
  kv::DecodeBMFastBmp(again, kv::EncodeBMFastBmp(b));
  if (again.dataSize != b.dataSize || std::memcmp(again.pixels, b.pixels, static_cast<size_t>(b.dataSize)) != 0)
    std::abort();
  return 0;
}
