#include "kv/graphics/GIFBase.h"

#include <cstring>
#include <new>


namespace kv {

size_t GIFInput::Read(void* buffer, size_t n) {
  const size_t k = static_cast<size_t>(Left()) < n ? static_cast<size_t>(Left()) : n;
  if (k > 0) std::memcpy(buffer, data_.data() + pos_, k);
  pos_ += static_cast<int64_t>(k);
  return k;
}

void GIFInput::ReadExact(void* buffer, size_t n) {
  if (Read(buffer, n) != n) throw GIFException(kGIFPrematureEnd);
}

TColor TGIFBitmap::ColorAt(int32_t x, int32_t y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * BytesPerPixel();
  if (pixelFormat != pfGIF8bit) return MakeTColor(p[2], p[1], p[0]);
  if (!palette || *p >= palette->size()) return 0;
  const TPaletteEntry& e = (*palette)[*p];
  return MakeTColor(e.red, e.green, e.blue);
}

TDIBReader::TDIBReader(TGIFBitmap& bitmap, int pixelFormat) : bitmap_(bitmap) {
  if (bitmap.pixelFormat == pixelFormat || bitmap.Empty()) return;
  if (pixelFormat != pfGIF24bit) throw GIFException("Unsupported PixelFormat");
  std::vector<uint8_t> wide(static_cast<size_t>(bitmap.width) * bitmap.height * 3);
  uint8_t* d = wide.data();
  for (int32_t y = 0; y < bitmap.height; ++y)
    for (int32_t x = 0; x < bitmap.width; ++x, d += 3) {
      const TColor c = bitmap.ColorAt(x, y);
      d[0] = TColorBlue(c);
      d[1] = TColorGreen(c);
      d[2] = TColorRed(c);
    }
  bitmap.pixels = std::move(wide);
  bitmap.pixelFormat = pfGIF24bit;
  bitmap.palette.reset();
}

TDIBWriter::TDIBWriter(TGIFBitmap& bitmap, TGIFPaletteHandle palette, int32_t height, int32_t width,
                       int pixelFormat)
    : bitmap_(bitmap) {
  if (pixelFormat != pfGIF8bit && pixelFormat != pfGIF24bit) throw GIFException("Unsupported PixelFormat");
  if (width <= 0 || height <= 0) throw GIFException("Invalid image dimensions");
  pending_.width = width;
  pending_.height = height;
  pending_.pixelFormat = pixelFormat;
  if (pixelFormat == pfGIF8bit) pending_.palette = std::move(palette);
}

TDIBWriter::~TDIBWriter() { Finish(); }

uint8_t* TDIBWriter::RowPointer(int32_t row) {
  if (!made_) {
    try {
      pending_.pixels.assign(static_cast<size_t>(pending_.width) * pending_.height * pending_.BytesPerPixel(), 0);
    } catch (const std::bad_alloc&) {
      throw GIFException("Failed to allocate memory for GIF DIB");
    }
    made_ = true;
  }
  if (done_) throw GIFException("Image has no DIB");
  if (row < 0 || row >= pending_.height) throw GIFException("Scan line index out of range");
  return pending_.Row(row);
}

void TDIBWriter::Finish() {
  if (done_) return;
  done_ = true;
  if (!made_) return;
  bitmap_ = std::move(pending_);
}

}  // namespace kv
