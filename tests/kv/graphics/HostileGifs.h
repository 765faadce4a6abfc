#pragma once
// GIFs that once cost Kv time or memory without bound, made in code: the tests keep them,
// and make_graphics_seeds writes them as seeds of the GIF reader's fuzzer.
#include <cstdint>
#include <memory>
#include <string>

#include "kv/graphics/GIFImage.h"

namespace hostilegif {

struct Bytes {
  std::string s;
  Bytes& Byte(int b) {
    s.push_back(static_cast<char>(b));
    return *this;
  }
  Bytes& Word(int w) { return Byte(w & 0xFF).Byte(w >> 8 & 0xFF); }
  Bytes& Text(const std::string& t) {
    s += t;
    return *this;
  }
};

// "GIF89a", the screen, and a global table of black and white.
inline Bytes Header(int width, int height) {
  Bytes b;
  b.Text("GIF89a").Word(width).Word(height).Byte(0x80).Byte(0).Byte(0);
  b.Byte(0).Byte(0).Byte(0).Byte(255).Byte(255).Byte(255);
  return b;
}

inline void Descriptor(Bytes& b, int left, int top, int width, int height) {
  b.Byte(0x2C).Word(left).Word(top).Word(width).Word(height).Byte(0);
}

// Codes clear, 1, 0, end at 3 bits: two pixels.
inline void TwoPixels(Bytes& b) { b.Byte(2).Byte(2).Byte(0x0C).Byte(0x0A).Byte(0); }

// Codes clear and end: a frame whose data holds no pixel.
inline void NoPixels(Bytes& b) { b.Byte(2).Byte(1).Byte(0x2C).Byte(0); }

// A 2 x 1 frame behind `blocks` comment blocks.
inline std::string ManyComments(int blocks) {
  Bytes b = Header(2, 1);
  for (int i = 0; i < blocks; ++i) b.Byte('!').Byte(0xFE).Byte(9).Text("a comment").Byte(0);
  Descriptor(b, 0, 0, 2, 1);
  TwoPixels(b);
  return b.Byte(';').s;
}

// `frames` frames of side x side whose data holds no pixel.
inline std::string EmptyFrames(int frames, int side) {
  Bytes b = Header(side, side);
  for (int i = 0; i < frames; ++i) {
    Descriptor(b, 0, 0, side, side);
    NoPixels(b);
  }
  return b.Byte(';').s;
}

// `frames` frames of side x side whose data holds two pixels each.
inline std::string NearlyEmptyFrames(int frames, int side) {
  Bytes b = Header(side, side);
  for (int i = 0; i < frames; ++i) {
    Descriptor(b, 0, 0, side, side);
    TwoPixels(b);
  }
  return b.Byte(';').s;
}

// A logical screen of 65535 x 65535 around a 2 x 1 frame.
inline std::string HugeScreen() {
  Bytes b = Header(65535, 65535);
  Descriptor(b, 0, 0, 2, 1);
  TwoPixels(b);
  return b.Byte(';').s;
}

// A 2 x 1 frame placed at (60000, 60000) on a small screen.
inline std::string FarFrame() {
  Bytes b = Header(2, 1);
  Descriptor(b, 60000, 60000, 2, 1);
  TwoPixels(b);
  return b.Byte(';').s;
}

// One side x side frame of white, then `small` one-pixel frames, written by our writer.
inline std::string OneBigManySmall(int side, int small) {
  kv::TGIFImage image;
  image.Header().ColorMap().Add(0x000000);
  image.Header().ColorMap().Add(0xFFFFFF);
  auto big = std::make_unique<kv::TGIFSubImage>(&image);
  big->PlaceFrame(0, 0, side, side);
  big->Data().assign(static_cast<size_t>(side) * side, 1);
  image.Images().Add(std::move(big));
  for (int i = 0; i < small; ++i) {
    auto dot = std::make_unique<kv::TGIFSubImage>(&image);
    dot->PlaceFrame(i % side, i / side % side, 1, 1);
    dot->Data().assign(1, 0);
    image.Images().Add(std::move(dot));
  }
  return image.SaveToBytes();
}

}  // namespace hostilegif
