#pragma once
// LZH packing of single files: LZSS over a 4 KiB ring with adaptive Huffman coding of
// literals and match lengths (the LZHUF coding, as in LHA's -lh1- method). An archive
// file is the source size (signed 32-bit little-endian) followed by the coded stream.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qdw {

// Failures of the coder itself: memory, a damaged or short stream, a source too large.
class ElzhException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be opened, created, read or written during a transfer; carries the
// classic I/O result (2 not found, 100 read error, 101 write error, ...).
class LzhIoError : public std::runtime_error {
 public:
  LzhIoError(int ioResult, const std::string& fileName);
  int IoResult() const { return ioResult_; }
  const std::string& FileName() const { return fileName_; }

 private:
  int ioResult_;
  std::string fileName_;
};

// File transfers report to the table window through the machine hooks: the status
// line, the main progress bar and a pass of window messages.

// Byte streams for the coder, moved in chunks.
class LzhByteReader {
 public:
  virtual ~LzhByteReader() = default;
  // Up to `max` bytes into `buf`; 0 at the end of the input.
  virtual size_t Read(unsigned char* buf, size_t max) = 0;
};
class LzhByteWriter {
 public:
  virtual ~LzhByteWriter() = default;
  virtual void Write(const unsigned char* buf, size_t n) = 0;
};

// Codes everything `in` delivers; returns the number of bytes read.
uint64_t LzhEncode(LzhByteReader& in, LzhByteWriter& out);
// Writes exactly `size` bytes, or throws ElzhException when the stream ends early or
// is damaged; never writes past `size`.
void LzhDecode(uint32_t size, LzhByteReader& in, LzhByteWriter& out);

// In-memory forms of the two.
std::string LzhEncodeBytes(std::string_view data);
std::string LzhDecodeBytes(std::string_view stream, uint32_t size);

// Sources of 2 GiB or more do not fit the size field and are refused.
void CompressFileLzh(std::string_view sourceName, std::string_view archiveName);
// The target is written beside its final name and renamed over it only when the whole
// archive decoded; on any failure no partial target is left.
void UncompressFileLzh(std::string_view archiveName, std::string_view targetName);

inline constexpr const char* kLzhNoMemory = "LZH : Cannot get memory for dictionary tables";
inline constexpr const char* kLzhDamaged = "LZH : Archive stream is damaged or truncated";
inline constexpr const char* kLzhTooLarge = "LZH : File too large for an archive (2 GiB or more)";

}  // namespace qdw
