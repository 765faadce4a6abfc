#pragma once
// What every part of the GIF codec shares: its exceptions, the byte streams it reads
// and writes, palettes, and the plain bitmaps frames turn into (8 bits with a palette,
// or 24 bits stored blue, green, red), with the row reader and writer all pixel
// transfers go through.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// Every failure of the codec: damaged or truncated files, impossible requests.
class GIFException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A screen or frame of more pixels than the reader takes: a picture too big for this
// program rather than a damaged one, so a window can say so with its size.
class GIFTooLarge : public GIFException {
 public:
  GIFTooLarge(int64_t w, int64_t h) : GIFException("Invalid image dimensions"), width(w), height(h) {}
  int64_t width, height;
};

inline constexpr const char* kGIFPrematureEnd = "Premature end of data";
inline constexpr const char* kGIFPixelsMissing = "Image data missing";

// What a window says of a picture whose frames lack `missing` pixels, in the
// configuration's language; the file follows.
std::string GIFDamagedText(int64_t missing);

// A reason of the codec as a person reads it, in the configuration's language: the codec
// throws in its own words (and may run on the painter's thread), the windows that catch
// it say them here. A text the codec does not have is left as it is.
std::string GIFReasonText(std::string_view reason);

// Reads a GIF from memory; files are read whole first. Positions step back freely.
class GIFInput {
 public:
  explicit GIFInput(std::string_view bytes) : data_(bytes) {}
  int64_t Position() const { return pos_; }
  int64_t Size() const { return static_cast<int64_t>(data_.size()); }
  int64_t Left() const { return Size() - pos_; }
  // Kept inside the data.
  void Seek(int64_t position) { pos_ = position < 0 ? 0 : position > Size() ? Size() : position; }
  void Skip(int64_t n) { Seek(pos_ + n); }
  // False at the end.
  bool ReadByte(uint8_t& b) {
    if (pos_ >= Size()) return false;
    b = static_cast<uint8_t>(data_[static_cast<size_t>(pos_++)]);
    return true;
  }
  // Up to n bytes; returns how many were read.
  size_t Read(void* buffer, size_t n);
  // Exactly n bytes, else "Premature end of data".
  void ReadExact(void* buffer, size_t n);
  const uint8_t* Cursor() const { return reinterpret_cast<const uint8_t*>(data_.data()) + pos_; }

 private:
  std::string_view data_;
  int64_t pos_ = 0;
};

// A GIF being written is appended to a byte string.
using GIFOutput = std::string;

inline void PutGIFByte(GIFOutput& out, uint8_t b) { out.push_back(static_cast<char>(b)); }
inline void PutGIFBytes(GIFOutput& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }
inline void PutGIFWord(GIFOutput& out, uint16_t w) {
  PutGIFByte(out, static_cast<uint8_t>(w));
  PutGIFByte(out, static_cast<uint8_t>(w >> 8));
}

// A palette entry; flags 4 keeps the entry from being merged into the system palette.
struct TPaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
  bool operator==(const TPaletteEntry&) const = default;
};
using TGIFPalette = std::vector<TPaletteEntry>;
// Whoever receives a new palette owns it; bitmaps and frames share theirs.
using TGIFPaletteHandle = std::shared_ptr<const TGIFPalette>;

// Colour values: red in bits 0-7, green 8-15, blue 16-23.
using TColor = int32_t;
inline TColor MakeTColor(uint8_t r, uint8_t g, uint8_t b) { return r | (g << 8) | (b << 16); }
inline uint8_t TColorRed(TColor c) { return static_cast<uint8_t>(c); }
inline uint8_t TColorGreen(TColor c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t TColorBlue(TColor c) { return static_cast<uint8_t>(c >> 16); }

// Pixel formats of the codec's bitmaps.
enum TGIFPixelFormat : int { pfGIF8bit = 3, pfGIF24bit = 6 };

// Rows top-down, width x bytes per pixel each, no padding.
struct TGIFBitmap {
  int32_t width = 0;
  int32_t height = 0;
  int pixelFormat = pfGIF24bit;
  TGIFPaletteHandle palette;  // 8 bits only
  std::vector<uint8_t> pixels;

  bool Empty() const { return width <= 0 || height <= 0; }
  int BytesPerPixel() const { return pixelFormat == pfGIF8bit ? 1 : 3; }
  uint8_t* Row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * width * BytesPerPixel(); }
  const uint8_t* Row(int32_t y) const { return pixels.data() + static_cast<size_t>(y) * width * BytesPerPixel(); }
  // The colour at (x, y), as a TColor; indices past the palette give black.
  TColor ColorAt(int32_t x, int32_t y) const;
};

// Gives row access in one pixel format; an 8-bit bitmap read as 24 bits is converted in
// place through its palette.
class TDIBReader {
 public:
  TDIBReader(TGIFBitmap& bitmap, int pixelFormat);
  const uint8_t* RowPointer(int32_t row) const { return bitmap_.Row(row); }

 private:
  TGIFBitmap& bitmap_;
};

// Builds the pixels of a new bitmap row by row and hands them over when finished (or
// destroyed). Formats 8 and 24 bits only.
class TDIBWriter {
 public:
  TDIBWriter(TGIFBitmap& bitmap, TGIFPaletteHandle palette, int32_t height, int32_t width, int pixelFormat);
  ~TDIBWriter();
  TDIBWriter(const TDIBWriter&) = delete;
  TDIBWriter& operator=(const TDIBWriter&) = delete;
  uint8_t* RowPointer(int32_t row);
  void Finish();

 private:
  TGIFBitmap& bitmap_;
  TGIFBitmap pending_;
  bool made_ = false;
  bool done_ = false;
};

}  // namespace kv
