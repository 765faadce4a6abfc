// A fast bitmap saved as a GIF picture of one frame.
#include <cstring>

#include "kv/foundation/Errors.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {

// Turns a bitmap into GIF bytes in stages: pixels are repacked from the top row down as 24-bit
// rows without padding, a TGIFImage encodes them, and the result can then go to disk.
void BMFastGifRows(const BMFast& b, TGIFBitmap& rows) {
  rows.width = b.width;
  rows.height = b.height;
  rows.pixelFormat = pfGIF24bit;
  rows.pixels.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height) * 3);
  for (int32_t y = 0; y < b.height; ++y) {
    uint8_t* out = rows.Row(y);
    const uint8_t* in = b.pixels + BMFastOffset(b, 0, y);
    if (b.bytesPerPixel == 3) {
      std::memcpy(out, in, static_cast<size_t>(b.width) * 3);
    } else if (b.bytesPerPixel == 4) {
      for (int32_t x = 0; x < b.width; ++x, in += 4, out += 3) {
        // The fourth byte is dropped, since the output has no room for it.
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
      }
    } else {
      for (int32_t x = 0; x < b.width; ++x, out += 3) {
        const int32_t c = PeekBMFastPixel(b, x, y);
        // Colour values keep red in the low byte, so blue goes first: 0x0000FF becomes 0, 0, 255.
        out[0] = static_cast<uint8_t>(c >> 16);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c);
      }
    }
  }
}

std::string EncodeBMFastGif(const BMFast& bitmap) {
  if (bitmap.bytesPerPixel != 3 && bitmap.bytesPerPixel != 4) throw GIFException("Unsupported PixelFormat");
  TGIFBitmap rows;
  BMFastGifRows(bitmap, rows);
  TGIFImage image;
  image.Assign(rows);
  return image.SaveToBytes();
}

void SaveBMFastGif(const BMFast& bitmap, std::string_view fileName) {
  // Encoding finishes before the write is called, so an exception there leaves the named file
  // untouched; a nonzero write result is thrown with its reason.
  if (const int io = platform::WriteFileReplacing(fileName, EncodeBMFastGif(bitmap)))
    throw GIFException(CreateErrorText(fileName, platform::IoResultReason(io)));
}

}  // namespace kv
