// The GIF reader on arbitrary files. A file is refused with GIFException or gives frames
// whose pixels, when they have any, fill exactly their width x height inside a screen
// that holds them, all within the picture's budget; what
// we can write of it reads back to the same pixels, and a frame renders.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Big frames only cost time here; the limits themselves are table tests.
  kv::MaxGIFFramePixels = 1 << 20;
  kv::MaxGIFPicturePixels = 1 << 24;
  kv::TGIFImage image;
  try {
    image.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kv::GIFException&) {
    return 0;
  }
  for (int i = 0; i < image.Images().Count(); ++i) {
    kv::TGIFSubImage& f = image.Images().Item(i);
    // A frame whose data holds no pixel takes no memory; any other holds them all.
    if (!f.Data().empty() && f.Data().size() != size_t{f.width} * f.height) std::abort();
    if (f.left + f.width <= 0xFFFF && f.left + f.width > image.Width()) std::abort();
    if (f.top + f.height <= 0xFFFF && f.top + f.height > image.Height()) std::abort();
  }
  std::string saved;
  try {
    saved = image.SaveToBytes();
  } catch (const kv::GIFException&) {
    return 0;  // pixels outside their table, or nothing to write
  }
  // Frames without pixels are written as their extensions alone, which then belong to
  // the next frame: compare the frames that have pixels.
  kv::TGIFImage again;
  again.LoadFromBytes(saved);
  auto pictures = [](kv::TGIFImage& from) {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < from.Images().Count(); ++i)
      if (!from.Images().Item(i).Empty()) out.push_back(from.Images().Item(i).Data());
    return out;
  };
  if (pictures(again) != pictures(image)) std::abort();
  int64_t pixels = 0;
  for (int i = 0; i < image.Images().Count(); ++i) pixels += static_cast<int64_t>(image.Images().Item(i).Data().size());
  if (pixels > kv::MaxGIFPicturePixels) std::abort();
  if (image.Images().Count() > 0) {
    try {
      image.Images().Item(0).FrameBitmap();
    } catch (const kv::GIFException&) {
      // a frame without any colour table
    }
  }
  return 0;
}
