#include "kv/graphics/MovieExport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kv/foundation/HardStack.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/GIFImage.h"
#include "kv/graphics/KvAviObject.h"
#include "kv/graphics/PixColl.h"

namespace kv {

namespace {

// Frame n (0-based) as a bitmap of its own. A frame block shorter than the bitmap (a
// damaged stack) leaves the rest black rather than reading past it.
std::unique_ptr<BMFast> FrameBitmap(const PixCollObj& coll, int32_t n) {
  auto b = std::make_unique<BMFast>();
  InitBMFast(*b, coll.width, coll.height, coll.depth);
  const uint8_t* item = coll.frames ? GetHardStackItemPtr(*coll.frames, n) : nullptr;
  if (item) std::memcpy(b->pixels, item, static_cast<size_t>(std::min(b->dataSize, coll.frameSize)));
  return b;
}

TGIFBitmap GifRows(const BMFast& b) {
  TGIFBitmap rows;
  rows.width = b.width;
  rows.height = b.height;
  rows.pixelFormat = pfGIF24bit;
  rows.pixels.resize(static_cast<size_t>(b.width) * static_cast<size_t>(b.height) * 3);
  for (int32_t y = 0; y < b.height; ++y) {
    uint8_t* out = rows.Row(y);
    for (int32_t x = 0; x < b.width; ++x, out += 3) {
      const int32_t c = GetBMFastPixel(b, x, y);
      out[0] = static_cast<uint8_t>(c >> 16);
      out[1] = static_cast<uint8_t>(c >> 8);
      out[2] = static_cast<uint8_t>(c);
    }
  }
  return rows;
}

}  // namespace

bool ExportMovieAvi(const PixCollObj& coll, std::string_view fileName, int32_t frameTime) {
  if (coll.depth == 3) AviPixelFormat = pf24bit;
  if (coll.depth == 4) AviPixelFormat = pf32bit;
  std::vector<std::unique_ptr<BMFast>> frames;
  for (int32_t i = 0; i < coll.frameCount; ++i) frames.push_back(FrameBitmap(coll, i));
  TAviWriter writer;
  writer.FileName = fileName;
  for (const auto& f : frames) writer.Bitmaps.push_back(f.get());
  if (!frames.empty()) {
    writer.Height = frames.back()->height;
    writer.Width = frames.back()->width;
  }
  writer.FrameTime = frameTime;
  writer.Stretch = false;
  return writer.WriteAviFile();
}

void ExportMovieGif(const PixCollObj& coll, std::string_view fileName, int32_t frameTime) {
  if (coll.frameCount < 1) throw GIFException("No frames to export");
  TGIFImage image;
  image.SetAnimate(true);
  const auto delay = static_cast<uint16_t>(std::clamp((frameTime + 5) / 10, 1, 0xFFFF));
  for (int32_t i = 0; i < coll.frameCount; ++i) {
    const auto frame = FrameBitmap(coll, i);
    if (i == 0) {
      image.SetScreenWidth(frame->width);
      image.SetScreenHeight(frame->height);
    }
    const int index = image.Add(GifRows(*frame));
    image.Images().Item(index).EnsureGraphicControl().SetDelay(delay);
  }
  image.SetStillFrame(-1);
  image.SaveToFile(fileName);
}

}  // namespace kv
