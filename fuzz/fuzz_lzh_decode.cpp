// The LZH decoder on arbitrary archives: the first four bytes are the size field, the
// rest the stream. It must write exactly the size or throw ElzhException, and never
// more. The input also makes a round trip through the encoder.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qdw/foundation/lzh/Lzh.h"

namespace {

class Reader : public qdw::LzhByteReader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  size_t Read(unsigned char* buf, size_t max) override {
    // Small, uneven chunks exercise the refill at every boundary.
    const size_t n = std::min({max, left_, static_cast<size_t>(1 + (left_ % 7) * 100)});
    std::memcpy(buf, data_, n);
    data_ += n;
    left_ -= n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

class Writer : public qdw::LzhByteWriter {
 public:
  void Write(const unsigned char*, size_t n) override { written += n; }
  size_t written = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t declared = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                      (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  declared &= 0xFFFFF;  // up to 1 MiB of output keeps each run short
  Reader in(data + 4, size - 4);
  Writer out;
  try {
    qdw::LzhDecode(declared, in, out);
    if (out.written != declared) std::abort();
  } catch (const qdw::ElzhException&) {
    if (out.written > declared) std::abort();
  }

  const std::string original(reinterpret_cast<const char*>(data), size);
  const std::string stream = qdw::LzhEncodeBytes(original);
  if (qdw::LzhDecodeBytes(stream, static_cast<uint32_t>(size)) != original) std::abort();
  return 0;
}
