#pragma once
// Small bitmaps as text: one character per pixel, rows from the top. '.' is black (0),
// '#' white (0xFFFFFF), 'r' red (0x0000FF), 'b' blue (0xFF0000); any other colour '?'.
#include <fstream>
#include <sstream>
#include <string>

#include "kv/graphics/BMFast.h"
#include "tests/support/TempDir.h"

namespace kvtest {

inline char PixelChar(int32_t c) {
  switch (c) {
    case 0: return '.';
    case 0xFFFFFF: return '#';
    case 0x0000FF: return 'r';
    case 0xFF0000: return 'b';
    default: return '?';
  }
}

inline int32_t CharPixel(char c) {
  switch (c) {
    case '#': return 0xFFFFFF;
    case 'r': return 0x0000FF;
    case 'b': return 0xFF0000;
    default: return 0;
  }
}

inline std::string BitmapText(const kv::BMFast& b) {
  std::string s;
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x) s += PixelChar(kv::GetBMFastPixel(b, x, y));
    s += '\n';
  }
  return s;
}

// A bitmap of the text's size (the width must be even), depth 4.
inline void BitmapFromText(kv::BMFast& b, const std::string& text, int32_t depth = 4) {
  std::istringstream in(text);
  std::string line;
  int32_t h = 0, w = 0;
  while (std::getline(in, line)) {
    w = static_cast<int32_t>(line.size());
    ++h;
  }
  kv::InitBMFast(b, w, h, depth);
  std::istringstream again(text);
  for (int32_t y = 0; std::getline(again, line); ++y)
    for (int32_t x = 0; x < w; ++x) kv::SetBMFastPixel(b, x, y, CharPixel(line[static_cast<size_t>(x)]));
}

// A fixture of tests/kv/graphics/fixtures.
inline std::string Fixture(const std::string& name) {
  std::ifstream f(testsupport::TestSourceDir() + "/kv/graphics/fixtures/" + name, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace kvtest
