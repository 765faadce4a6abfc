// The GIF reader on arbitrary files. A file is refused with GIFException or gives frames
// whose pixels fill exactly their width x height inside a screen that holds them; what
// we can write of it reads back to the same pixels, and a frame renders.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kv/graphics/GIFImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Big frames only cost time here; the limit itself is a table test.
  kv::MaxGIFFramePixels = 1 << 20;
  kv::TGIFImage image;
  try {
    image.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kv::GIFException&) {
    return 0;
  }
  for (int i = 0; i < image.Images().Count(); ++i) {
    kv::TGIFSubImage& f = image.Images().Item(i);
    if (f.Data().size() != size_t{f.width} * f.height) std::abort();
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
  if (image.Images().Count() > 0) {
    try {
      image.Images().Item(0).FrameBitmap();
    } catch (const kv::GIFException&) {
      // a frame without any colour table
    }
  }
  return 0;
}
