#pragma once
// JPEGs of every colour kind an ordinary viewer shows, one picture of 97 x 61 each:
// ImageMagick's RGB, progressive, greyscale and CMYK (Adobe-inverted inks) versions of
// one source, and CMYK without the Adobe marker and YCCK written with libjpeg itself;
// and ImageMagick's reading of any of them, the colours ours must match.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// jpeglib.h uses size_t and FILE without declaring them.
#include <jpeglib.h>

#include "tests/support/ToolRun.h"

namespace kvtest::jpegkinds {

constexpr int32_t kWidth = 97, kHeight = 61;

struct Kind {
  const char* name;
  const char* file;
};

inline const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"baseline RGB", "rgb.jpg"},          {"progressive", "progressive.jpg"},
      {"greyscale", "grey.jpg"},            {"CMYK from convert", "cmyk.jpg"},
      {"CMYK without the Adobe marker", "plaincmyk.jpg"}, {"YCCK", "ycck.jpg"},
  };
  return kinds;
}

inline bool HaveMagick() { return testsupport::ToolOutput("command -v convert >/dev/null && echo yes") == "yes\n"; }

// Inks that change across the picture, stored inverted as print tools store them.
inline bool WriteInkedJpeg(const std::string& path, bool ycck, bool adobeMarker) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  jpeg_compress_struct c{};
  jpeg_error_mgr e{};
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  if (ycck) jpeg_set_colorspace(&c, JCS_YCCK);
  c.write_Adobe_marker = adobeMarker ? TRUE : FALSE;
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(size_t{kWidth} * 4);
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      JSAMPLE* p = &row[size_t(x) * 4];
      p[0] = JSAMPLE(255 - x * 255 / (kWidth - 1));
      p[1] = JSAMPLE(255 - y * 255 / (kHeight - 1));
      p[2] = JSAMPLE((x / 16 + y / 16) % 2 ? 255 : 40);
      p[3] = JSAMPLE(255 - (x + y) % 128);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return std::fclose(f) == 0;
}

// Writes every kind into `folder`; false when a tool failed.
inline bool MakeKinds(const std::string& folder) {
  const std::string d = "'" + folder + "/";
  const std::string made = testsupport::ToolOutput(
      "cd " + d + "' && convert -size 97x61 gradient:red-blue -fill yellow -draw 'circle 30,30 40,40' "
      "-fill green -draw 'rectangle 60,10 90,50' src.png && convert src.png rgb.jpg && "
      "convert src.png -interlace JPEG progressive.jpg && convert src.png -colorspace Gray grey.jpg && "
      "convert src.png -colorspace CMYK cmyk.jpg && echo ok");
  return made == "ok\n" && WriteInkedJpeg(folder + "/plaincmyk.jpg", false, false) &&
         WriteInkedJpeg(folder + "/ycck.jpg", true, true);
}

// ImageMagick's colours of the picture, 0xBBGGRR a pixel, rows from the top.
inline std::vector<int32_t> MagickPixels(const std::string& path) {
  const std::string rgb = testsupport::ToolOutput("convert '" + path + "' -depth 8 rgb:- 2>/dev/null");
  std::vector<int32_t> out;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    out.push_back(int32_t(uint8_t(rgb[i + 2])) << 16 | int32_t(uint8_t(rgb[i + 1])) << 8 | uint8_t(rgb[i]));
  return out;
}

// The largest difference of one colour byte between two pictures' pixels.
inline int32_t LargestByteDifference(const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  if (a.size() != b.size()) return 256;
  int32_t worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8) {
      const int32_t d = ((a[i] >> shift) & 0xFF) - ((b[i] >> shift) & 0xFF);
      worst = std::max(worst, d < 0 ? -d : d);
    }
  return worst;
}

}  // namespace kvtest::jpegkinds
