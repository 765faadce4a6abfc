// The JPEG reader on arbitrary files, as picture plates and the web map's answers read
// them. A file is refused with BMFastFileError and leaves the bitmap it was to replace as
// it was, or gives a 4-byte bitmap of even width, no larger than its bytes allow, whose
// block matches its size; what it gives survives our writer and reader at the same size.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kv/graphics/BMFast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kv::BMFast b;
  kv::InitBMFast(b, 2, 1, 4);
  kv::PokeBMFastPixel(b, 1, 0, 0x123456);
  try {
    kv::DecodeBMFastJpeg(b, std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kv::BMFastFileError&) {
    if (b.width != 2 || b.height != 1 || b.dataSize != 8 || kv::PeekBMFastPixel(b, 1, 0) != 0x123456) std::abort();
    return 0;
  }
  if (b.bytesPerPixel != 4 || b.width % 2 != 0 || b.width <= 0 || b.height <= 0 ||
      int64_t{b.dataSize} != int64_t{b.width} * b.height * 4 ||
      int64_t{b.width} * b.height > kv::MaxPixelsForBytes(size) + b.height)
    std::abort();
  kv::BMFast again;
  kv::DecodeBMFastJpeg(again, kv::EncodeBMFastJpeg(b));
  if (again.width != b.width || again.height != b.height) std::abort();
  return 0;
}
