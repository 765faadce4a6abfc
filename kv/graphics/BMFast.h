#pragma once
// BMFast: the raster surface of the main program, one block of pixels the program reads
// and writes directly. Rows are stored bottom-up and exactly width x depth bytes long;
// pixel (x, y), y from the top, lives at ((height - 1 - y) x width + x) x depth. Depths
// 3 and 4 hold blue, green, red (and the colour's high byte, its transparency); depths 1
// and 2 hold the colour's low byte. The window system only meets it in the ui layer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/LargeBlock.h"

namespace kv {

struct TKvStream;

// Pixel offsets never pass this byte.
constexpr int64_t kMaxBMFastBytes = 550000000;
// Pictures whose coded data may be shorter than their pixels (run-length BMPs, JPEGs)
// claim at most this many pixels for a file of `bytes` bytes: real ones stay far below.
constexpr int64_t MaxPixelsForBytes(size_t bytes) { return (int64_t{1} << 20) + 1024 * static_cast<int64_t>(bytes); }

// Failed saves and loads of bitmap files: I/O failures, damaged or unsupported files.
class BMFastFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A sound file of more pixels than a bitmap here may hold; the text names the size.
class BMFastTooLarge : public BMFastFileError {
 public:
  BMFastTooLarge(const std::string& text, int64_t w, int64_t h) : BMFastFileError(text), width(w), height(h) {}
  int64_t width, height;
};

// A large pixel block is zeroed memory the system hands out as it is touched, so a bitmap
// made and dropped unseen (a window that resizes while it opens) costs no filling.
using BMFastBlock = platform::LargeBlock;

struct BMFast {
  int32_t width = 0;  // always even
  int32_t height = 0;
  int32_t dataSize = 0;
  int32_t bytesPerPixel = 0;
  // The pixel block: its own, or a frame of a picture collection that it shows.
  uint8_t* pixels = nullptr;
  BMFastBlock own;
  uint8_t valid = 0;

  BMFast() = default;
  ~BMFast();
  BMFast(const BMFast&) = delete;
  BMFast& operator=(const BMFast&) = delete;
};

// The width is rounded down to even; the block starts zero-filled. Sizes that are
// negative or pass kMaxBMFastBytes throw RangeError.
void InitBMFast(BMFast& bitmap, int32_t width, int32_t height, int32_t bytesPerPixel);
void DoneBMFast(BMFast& bitmap);
void EnsureBMFast(std::unique_ptr<BMFast>& var, int32_t width, int32_t height);
void FreeBMFast(std::unique_ptr<BMFast>& var);
void CloneBMFast(BMFast& target, const BMFast& source);
void CopyBMFastPixels(BMFast& target, const BMFast& source);

inline int64_t BMFastOffset(const BMFast& b, int32_t x, int32_t y) {
  return ((int64_t{b.height} - 1 - y) * b.width + x) * b.bytesPerPixel;
}
inline bool IsInBMFast(const BMFast& b, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < b.width && y < b.height;
}

// Raw read and write of a pixel known to be inside; the drawing routines use these.
inline int32_t PeekBMFastPixel(const BMFast& b, int32_t x, int32_t y) {
  const uint8_t* p = b.pixels + BMFastOffset(b, x, y);
  switch (b.bytesPerPixel) {
    case 4:
      return static_cast<int32_t>((uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
    case 3:
      return static_cast<int32_t>((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
    default:
      return p[0];
  }
}
inline void PokeBMFastPixel(BMFast& b, int32_t x, int32_t y, int32_t color) {
  uint8_t* p = b.pixels + BMFastOffset(b, x, y);
  const uint32_t c = static_cast<uint32_t>(color);
  switch (b.bytesPerPixel) {
    case 4:
      p[3] = static_cast<uint8_t>(c >> 24);
      [[fallthrough]];
    case 3:
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
      break;
    default:
      p[0] = static_cast<uint8_t>(c);
  }
}

// Writes outside the bitmap are dropped; reads outside give -1.
void SetBMFastPixel(BMFast& bitmap, int32_t x, int32_t y, int32_t color);
int32_t GetBMFastPixel(const BMFast& bitmap, int32_t x, int32_t y);
// n pixels of row y (from the top) from column x, raw in storage order; x and n are
// kept inside the row.
void ReadBMFastRow(const BMFast& bitmap, int32_t y, int32_t x, void* buffer, int32_t n);

// Stream form: int32 width, height, depth, then the block. A stored size that is
// impossible or larger than what the stream holds sets the stream's flag and leaves
// the bitmap empty.
void WriteBMFast(const BMFast& bitmap, TKvStream& stream);
void ReadBMFast(BMFast& bitmap, TKvStream& stream);

// BMP files. Depths 3 and 4 only; other depths write nothing. The file replaces its
// target only when whole. Failures throw BMFastFileError.
void SaveBMFastBmp(const BMFast& bitmap, std::string_view fileName);
std::string EncodeBMFastBmp(const BMFast& bitmap);
// Reads uncompressed BMPs of 1, 4, 8, 16, 24 and 32 bits (and bit fields) into a 4-byte
// bitmap; an odd width gains a transparent column, since widths are even. Damaged,
// truncated or oversized files throw BMFastFileError and leave the bitmap alone.
void DecodeBMFastBmp(BMFast& bitmap, std::string_view bytes);
void LoadBMFastBmp(BMFast& bitmap, std::string_view fileName);

// JPEG through libjpeg-turbo at its default quality, baseline, exact DCT. Throws
// BMFastFileError.
void SaveBMFastJpeg(const BMFast& bitmap, std::string_view fileName);
// GIF of one frame in the web-safe colours (nearest, not dithered). Depths 3 and 4 only;
// failures throw GIFException.
void SaveBMFastGif(const BMFast& bitmap, std::string_view fileName);
std::string EncodeBMFastGif(const BMFast& bitmap);
// The bitmap's pixels as the GIF coder's 24-bit rows, top row first, bytes in storage
// order. Depths other than 3 and 4 give each pixel's value as a colour.
struct TGIFBitmap;
void BMFastGifRows(const BMFast& bitmap, TGIFBitmap& rows);
std::string EncodeBMFastJpeg(const BMFast& bitmap);
void DecodeBMFastJpeg(BMFast& bitmap, std::string_view bytes);
void LoadBMFastJpeg(BMFast& bitmap, std::string_view fileName);

// TMemSquare: a block cut out of a bitmap, rows top-down, each pixel the colour's low
// bytes, red first.
struct TMemSquare {
  std::unique_ptr<uint8_t[]> pixels;
  int32_t dataSize = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 0;
};

void InitMemSquare(TMemSquare& square, int32_t width, int32_t height, int32_t bytesPerPixel);
void DoneMemSquare(TMemSquare& square);
// Only the offset is tested: (width, 0) is pixel (0, 1).
void SetMemSquarePixel(TMemSquare& square, int32_t x, int32_t y, int32_t color);
int64_t GetMemSquarePixel(const TMemSquare& square, int32_t x, int32_t y);
void CopyBMFastToMemSquare(const BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TMemSquare& square);
// The first `width` columns of the bitmap, its rows closed up in place: a picture written
// from it is as wide as asked, also when that is odd (a bitmap made is even).
void KeepBMFastColumns(BMFast& bitmap, int32_t width);
// The square at (x, y) at its own size, cut where the bitmap ends.
void CopyMemSquareToBMFast(BMFast& bitmap, int32_t x, int32_t y, const TMemSquare& square);

// Shared with the ui layer's text drawing: the text-font name the main window sets and
// the height in pixels of the last text drawn.
extern std::string BMFastTextFont;
extern int32_t LastTextHeight;

}  // namespace kv
