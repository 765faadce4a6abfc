#pragma once
// GIF pictures made in code for the codec tests: frames with their colours, pixels,
// placement, transparency and timing, and a warning log.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kv/graphics/GIFImage.h"

namespace gifsupport {

struct FrameSpec {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<kv::TColor> localColors;  // empty: the frame uses the global table
  std::vector<uint8_t> pixels;           // width x height, rows top-down
  bool interlaced = false;
  int transparent = -1;  // colour index, or -1
  int delay = -1;        // hundredths of a second; -1 writes no graphic control
  int disposal = 0;
};

// Colours spread over the whole cube, n of them.
inline std::vector<kv::TColor> SpreadColors(int n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<kv::TColor> colors;
  for (int i = 0; i < n; ++i) colors.push_back(static_cast<kv::TColor>(rng() & 0xFFFFFF));
  return colors;
}

// Runs and noise, as a drawing with some photo in it codes.
inline std::vector<uint8_t> MixedPixels(int width, int height, int colors, unsigned seed = 2) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < p.size(); ++i) {
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    p[i] = static_cast<uint8_t>(((x / 7 + y / 5) % 3 == 0 ? rng() : (x / 16 + y / 9)) % colors);
  }
  return p;
}

inline kv::TGIFSubImage& AddFrame(kv::TGIFImage& image, const FrameSpec& spec) {
  auto owned = std::make_unique<kv::TGIFSubImage>(&image);
  kv::TGIFSubImage& frame = *owned;
  frame.PlaceFrame(spec.left, spec.top, spec.width, spec.height);
  frame.Data() = spec.pixels;
  for (kv::TColor c : spec.localColors) frame.ColorMap().Add(c);
  frame.descriptorFlags = spec.interlaced ? 0x40 : 0;
  if (spec.delay >= 0 || spec.transparent >= 0) {
    auto gce = std::make_unique<kv::TGIFGraphicControlExtension>(frame);
    gce->SetDelay(static_cast<uint16_t>(spec.delay < 0 ? 0 : spec.delay));
    gce->SetDisposal(spec.disposal);
    if (spec.transparent >= 0) {
      gce->SetTransparent(true);
      gce->SetTransparentColorIndex(spec.transparent);
    }
    frame.Extensions().Add(std::move(gce));
  }
  return image.Images().Add(std::move(owned));
}

inline void AddLoop(kv::TGIFSubImage& frame, int loops) {
  auto loop = std::make_unique<kv::TGIFAppExtNSLoop>(frame);
  loop->loops = static_cast<uint16_t>(loops);
  frame.Extensions().Add(std::move(loop));
}

// The colour of BigOneColourGif's picture.
inline kv::TColor BigGifColor() { return kv::MakeTColor(0x20, 0x60, 0xC0); }

// One frame side x side pixels of BigGifColor, its last pixel white: a big picture from a
// few KB, for the roads that turn a GIF into a picture.
inline void SaveBigOneColourGif(const std::string& file, int side) {
  kv::TGIFImage image;
  image.Header().ColorMap().Add(BigGifColor());
  image.Header().ColorMap().Add(0xFFFFFF);
  FrameSpec spec;
  spec.width = spec.height = side;
  spec.pixels.assign(static_cast<size_t>(side) * side, 0);
  spec.pixels.back() = 1;
  AddFrame(image, spec);
  image.SaveToFile(file);
}

// Collects warnings as "text\n" lines.
struct WarningLog {
  std::string text;
  void Attach(kv::TGIFImage& image) {
    image.OnWarning = [this](const void*, int, const std::string& m) { text += m + "\n"; };
  }
};

}  // namespace gifsupport
