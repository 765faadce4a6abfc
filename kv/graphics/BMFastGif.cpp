// A fast bitmap saved as a GIF picture of one frame.
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"
#include "platform/ReplaceFile.h"

namespace kv {

std::string EncodeBMFastGif(const BMFast& bitmap) {
  if (bitmap.bytesPerPixel != 3 && bitmap.bytesPerPixel != 4) throw GIFException("Unsupported PixelFormat");
  TGIFBitmap rows;
  rows.width = bitmap.width;
  rows.height = bitmap.height;
  rows.pixelFormat = pfGIF24bit;
  rows.pixels.resize(static_cast<size_t>(bitmap.width) * bitmap.height * 3);
  for (int32_t y = 0; y < bitmap.height; ++y) {
    uint8_t* out = rows.Row(y);
    for (int32_t x = 0; x < bitmap.width; ++x) {
      const uint8_t* p = bitmap.pixels + BMFastOffset(bitmap, x, y);
      out[3 * x] = p[0];
      out[3 * x + 1] = p[1];
      out[3 * x + 2] = p[2];
    }
  }
  TGIFImage image;
  image.Assign(rows);
  return image.SaveToBytes();
}

void SaveBMFastGif(const BMFast& bitmap, std::string_view fileName) {
  if (platform::WriteFileReplacing(fileName, EncodeBMFastGif(bitmap)) != 0)
    throw GIFException("Cannot create file " + std::string(fileName));
}

}  // namespace kv
