/*
 * Makes, frees, copies and streams BMFast pixel blocks, and cuts TMemSquare blocks out of them and
 * pastes them back. Creation by size, cloning and stream loading all go through InitBMFast, so
 * width, dataSize and the block are set together there. The checked pixel calls wrap the raw
 * inline ones, and the square copies rest on them. Squares differ from bitmaps in row order and
 * byte order, which is why they are copied pixel by pixel and not with memcpy.
 */
#include "kv/graphics/BMFast.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"

namespace kv {

std::string BMFastTextFont = "Arial";
int32_t LastTextHeight = 0;

namespace {

// The block size of a bitmap of these dimensions; RangeError when impossible.
int32_t CheckedDataSize(int32_t width, int32_t height, int32_t bytesPerPixel) {
  if (width < 0 || height < 0 || bytesPerPixel < 0 || bytesPerPixel > 4) throw RangeError(kRangeErrorText);
  const int64_t n = int64_t{width} * height * bytesPerPixel;
  if (n > kMaxBMFastBytes) throw RangeError(kRangeErrorText);
  return static_cast<int32_t>(n);
}

}  // namespace

BMFast::~BMFast() = default;

void InitBMFast(BMFast& bitmap, int32_t width, int32_t height, int32_t bytesPerPixel) {
  // Cleared first and set last: if the size check or the allocation throws, the bitmap keeps its
  // old block and dimensions but is marked not valid.
  bitmap.valid = 0;
  // Rounded before the size is computed so both agree: 7 becomes 6, and 1 becomes 0, an empty
  // bitmap.
  width -= width % 2;
  const int32_t size = CheckedDataSize(width, height, bytesPerPixel);
  // At least one byte is requested even for an empty bitmap, while dataSize stays 0.
  bitmap.own = platform::NewLargeBlock(static_cast<size_t>(std::max(size, 1)));  // black
  bitmap.pixels = bitmap.own.get();
  bitmap.width = width;
  bitmap.height = height;
  bitmap.bytesPerPixel = bytesPerPixel;
  bitmap.dataSize = size;
  bitmap.valid = 1;
}

void DoneBMFast(BMFast& bitmap) {
  // Only the bitmap's own block is released; a collection frame it merely shows is just forgotten.
  bitmap.own.reset();
  bitmap.pixels = nullptr;
  bitmap.width = bitmap.height = bitmap.bytesPerPixel = bitmap.dataSize = 0;
  bitmap.valid = 0;
}

void EnsureBMFast(std::unique_ptr<BMFast>& var, int32_t width, int32_t height) {
  // An existing bitmap is kept whatever its size; width and height count only on first creation.
  if (var) return;
  var = std::make_unique<BMFast>();
  InitBMFast(*var, width, height, 4);
}

void FreeBMFast(std::unique_ptr<BMFast>& var) {
  if (!var) return;
  DoneBMFast(*var);
  var.reset();
}

void CloneBMFast(BMFast& target, const BMFast& source) {
  InitBMFast(target, source.width, source.height, source.bytesPerPixel);
  const int32_t n = std::min(target.dataSize, source.dataSize);
  if (n > 0) std::memcpy(target.pixels, source.pixels, static_cast<size_t>(n));
}

void CopyBMFastPixels(BMFast& target, const BMFast& source) {
  // A mismatch is silently ignored. Width and height are not compared, so 4 by 2 and 2 by 4 at one
  // depth both pass; callers must match the shapes themselves.
  if (target.dataSize != source.dataSize || target.bytesPerPixel != source.bytesPerPixel) return;
  if (target.dataSize > 0) std::memcpy(target.pixels, source.pixels, static_cast<size_t>(target.dataSize));
}

void SetBMFastPixel(BMFast& bitmap, int32_t x, int32_t y, int32_t color) {
  if (IsInBMFast(bitmap, x, y)) PokeBMFastPixel(bitmap, x, y, color);
}

int32_t GetBMFastPixel(const BMFast& bitmap, int32_t x, int32_t y) {
  // In a 4-byte bitmap a pixel whose bytes are all 255 also reads as -1, so use IsInBMFast to tell
  // the two apart.
  return IsInBMFast(bitmap, x, y) ? PeekBMFastPixel(bitmap, x, y) : -1;
}

void ReadBMFastRow(const BMFast& bitmap, int32_t y, int32_t x, void* buffer, int32_t n) {
  if (y < 0 || y >= bitmap.height) return;
  // Clamping to width, not width - 1, lets a start past the row end in a count of 0. In a row of
  // 10, x = 8 and n = 5 read 2 pixels; a negative x moves to 0 without shortening n. When nothing
  // is read, the buffer is left as it was.
  x = std::clamp(x, 0, bitmap.width);
  n = std::clamp(n, 0, bitmap.width - x);
  if (n > 0)
    std::memcpy(buffer, bitmap.pixels + BMFastOffset(bitmap, x, y), static_cast<size_t>(n) * bitmap.bytesPerPixel);
}

void WriteBMFast(const BMFast& bitmap, TKvStream& stream) {
  // ReadBMFast expects these three fields in this order.
  const int32_t head[3] = {bitmap.width, bitmap.height, bitmap.bytesPerPixel};
  WriteStreamBytes(stream, head, sizeof head);
  if (bitmap.dataSize > 0) WriteStreamBytes(stream, bitmap.pixels, static_cast<size_t>(bitmap.dataSize));
}

void ReadBMFast(BMFast& bitmap, TKvStream& stream) {
  int32_t head[3] = {};
  // A header that cannot be read leaves the bitmap as it was, unlike a refused size, which empties
  // it.
  if (!ReadStreamBytes(stream, head, sizeof head)) return;
  const auto [w, h, d] = head;
  // The product is formed only where it cannot overflow; anything larger is refused below.
  const int64_t area = w >= 0 && h >= 0 ? int64_t{w} * h : -1;
  const int64_t size = area >= 0 && area <= kMaxBMFastBytes && d >= 1 && d <= 4 ? area * d : kMaxBMFastBytes + 1;
  // With limit 100, capacity 80 and position 12, 68 bytes are left: a 4 by 4 bitmap of depth 4 (64
  // bytes) fits, a 4 by 5 one (80) is refused.
  const int64_t left = int64_t{std::min(stream.limit, stream.capacity)} - stream.position;
  // Everything is checked before anything is allocated: an odd width could not be
  // stored back, and the block must be in the stream.
  if (w < 0 || h < 0 || d < 1 || d > 4 || w % 2 != 0 || size > kMaxBMFastBytes || size > left) {
    stream.flag = 1;
    DoneBMFast(bitmap);
    return;
  }
  InitBMFast(bitmap, w, h, d);
  if (bitmap.dataSize > 0) ReadStreamBytes(stream, bitmap.pixels, static_cast<size_t>(bitmap.dataSize));
}

// ---- TMemSquare ----

void InitMemSquare(TMemSquare& square, int32_t width, int32_t height, int32_t bytesPerPixel) {
  const int64_t size = int64_t{width} * height * bytesPerPixel;
  if (size > kMaxBMFastBytes || size < INT32_MIN) throw RangeError(kRangeErrorText);
  square.width = width;
  square.height = height;
  square.bytesPerPixel = bytesPerPixel;
  square.dataSize = static_cast<int32_t>(size);
  square.pixels.reset();
  // The new block is zero-filled. With a size of zero or less there is none, and pixel writes do
  // nothing while reads give -1.
  if (size > 0) square.pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(size));
}

void DoneMemSquare(TMemSquare& square) {
  square.pixels.reset();
  square.dataSize = square.width = square.height = square.bytesPerPixel = 0;
}

void SetMemSquarePixel(TMemSquare& square, int32_t x, int32_t y, int32_t color) {
  const int64_t off = (int64_t{y} * square.width + x) * square.bytesPerPixel;
  if (off < 0 || off >= square.dataSize || !square.pixels) return;
  const uint32_t c = static_cast<uint32_t>(color);
  // A pixel that starts inside but would run past the block keeps to the block.
  const int64_t n = std::min<int64_t>(square.bytesPerPixel, square.dataSize - off);
  // Lowest byte first: 0x112233 at depth 3 is stored as 33 22 11, where a bitmap holds 11 22 33.
  for (int64_t i = 0; i < n; ++i) square.pixels[off + i] = static_cast<uint8_t>(c >> (8 * i));
}

// The 64-bit result keeps a pixel of four 255 bytes, 4294967295, distinct from the -1 for no
// pixel.
int64_t GetMemSquarePixel(const TMemSquare& square, int32_t x, int32_t y) {
  const int64_t off = (int64_t{y} * square.width + x) * square.bytesPerPixel;
  if (off < 0 || off >= square.dataSize || !square.pixels) return -1;
  const int64_t n = std::min<int64_t>(square.bytesPerPixel, square.dataSize - off);
  uint32_t v = 0;
  for (int64_t i = 0; i < n; ++i) v |= uint32_t{square.pixels[off + i]} << (8 * i);
  return v;
}

void CopyBMFastToMemSquare(const BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           TMemSquare& square) {
  DoneMemSquare(square);
  // Both corners are included, so columns 3 to 5 give a width of 3. Parts off the bitmap read as
  // -1 and are stored as 255 bytes.
  InitMemSquare(square, CheckedInt32(int64_t{x2} - x1 + 1), CheckedInt32(int64_t{y2} - y1 + 1),
                bitmap.bytesPerPixel);
  for (int32_t j = y1; j <= y2; ++j)
    for (int32_t i = x1; i <= x2; ++i) SetMemSquarePixel(square, i - x1, j - y1, GetBMFastPixel(bitmap, i, j));
}

void KeepBMFastColumns(BMFast& b, int32_t width) {
  if (width <= 0 || width >= b.width) return;
  const size_t from = size_t(b.width) * size_t(b.bytesPerPixel), to = size_t(width) * size_t(b.bytesPerPixel);
  // Row 0 is already in place, and going upwards overwrites only rows already moved. Cutting 10
  // columns to 7 at depth 3 moves row 2 from byte 60 to byte 42; the ranges overlap, hence
  // memmove.
  for (int32_t row = 1; row < b.height; ++row) std::memmove(b.pixels + row * to, b.pixels + row * from, to);
  b.width = width;
  b.dataSize = int32_t(to * size_t(b.height));
}

void CopyMemSquareToBMFast(BMFast& bitmap, int32_t x, int32_t y, const TMemSquare& square) {
  // The square lies as it was taken, its first pixel at (x, y); only what falls on the
  // bitmap is written, and nothing around it.
  const int64_t ya = std::max<int64_t>(y, 0), yb = std::min<int64_t>(int64_t{y} + square.height, bitmap.height);
  // The end is exclusive: at x = -2 a square 5 wide gives xa = 0 and xb = 3, so its columns 2 to 4
  // land on 0 to 2.
  const int64_t xa = std::max<int64_t>(x, 0), xb = std::min<int64_t>(int64_t{x} + square.width, bitmap.width);
  for (int64_t j = ya; j < yb; ++j)
    for (int64_t i = xa; i < xb; ++i) {
      const int64_t v = GetMemSquarePixel(square, int32_t(i - x), int32_t(j - y));
      if (v >= 0) SetBMFastPixel(bitmap, int32_t(i), int32_t(j), static_cast<int32_t>(v));
    }
}

}  // namespace kv
