// BMP files of BMFast: the writer keeps the bitmap's own bottom-up layout, the reader
// takes what other programs write. Every size, count and offset of a file is checked
// before it is used.
#include <algorithm>
#include <cstring>
#include <string>

#include "kv/foundation/Checked.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/LittleEndian.h"
#include "platform/RecordFile.h"
#include "platform/ReplaceFile.h"

namespace kv {
namespace {

constexpr int32_t kPixelsPerMetre = 13780;  // 350 per inch
// Widths and heights a file may claim; the block limit of BMFast still applies.
constexpr int64_t kMaxBmpSide = 32768;

[[noreturn]] void Bad(const char* why, const char* bulgarian) {
  throw BMFastFileError(ConfigurationSays("Bad BMP file: ", "Повреден файл BMP: ") + ConfigurationSays(why, bulgarian));
}

class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}
  uint32_t U16(size_t at) const { return Need(at, 2), uint32_t(Byte(at)) | uint32_t(Byte(at + 1)) << 8; }
  uint32_t U32(size_t at) const { return Need(at, 4), U16(at) | U16(at + 2) << 16; }
  int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
  uint8_t Byte(size_t at) const { return static_cast<uint8_t>(b_[at]); }
  void Need(size_t at, size_t n) const {
    if (at > b_.size() || n > b_.size() - at) Bad("truncated", "файлът е съкратен");
  }
  size_t Size() const { return b_.size(); }

 private:
  std::string_view b_;
};

int LowBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }

// A channel under a bit-field mask scaled to 0..255.
uint8_t Channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  const uint32_t bits = mask >> LowBit(mask);
  const uint32_t c = (v & mask) >> LowBit(mask);
  return static_cast<uint8_t>((uint64_t{c} * 255 + bits / 2) / bits);
}

// Uncompressed rows (and bit fields), each padded to 4 bytes.
void DecodeRows(const Reader& r, size_t dataOffset, uint32_t bits, bool fields, const uint32_t masks[4],
                const uint32_t palette[256], int64_t width, int64_t height, bool topDown, BMFast& out) {
  const int64_t stride = (width * bits + 31) / 32 * 4;
  r.Need(dataOffset, static_cast<size_t>(stride * height));
  for (int64_t row = 0; row < height; ++row) {
    const int32_t y = static_cast<int32_t>(topDown ? row : height - 1 - row);
    const size_t base = dataOffset + static_cast<size_t>(row * stride);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t color;  // TColor layout: blue << 16 | green << 8 | red, high byte transparency
      switch (bits) {
        case 1:
          color = palette[(r.Byte(base + x / 8) >> (7 - x % 8)) & 1];
          break;
        case 4:
          color = palette[(r.Byte(base + x / 2) >> (x % 2 ? 0 : 4)) & 15];
          break;
        case 8:
          color = palette[r.Byte(base + x)];
          break;
        case 24: {
          const size_t p = base + x * 3;
          color = uint32_t{r.Byte(p)} << 16 | uint32_t{r.Byte(p + 1)} << 8 | r.Byte(p + 2);
          break;
        }
        default: {
          const uint32_t v = bits == 16 ? r.U16(base + x * 2) : r.U32(base + x * 4);
          if (bits == 32 && !fields) {
            // Plain 32-bit rows hold blue, green and red; the fourth byte is no alpha
            // (other programs write 255 or 0 there), so the pixel is opaque.
            color = (v & 0xFF) << 16 | (v & 0xFF00) | ((v >> 16) & 0xFF);
          } else {
            const uint32_t alpha = masks[3] ? Channel(v, masks[3]) : 255;
            color = uint32_t{Channel(v, masks[2])} << 16 | uint32_t{Channel(v, masks[1])} << 8 |
                    Channel(v, masks[0]) | (255 - alpha) << 24;
          }
        }
      }
      PokeBMFastPixel(out, static_cast<int32_t>(x), y, static_cast<int32_t>(color));
    }
  }
}

// Run-length coded rows (RLE8, RLE4), bottom-up; pixels no run reaches keep colour 0
// of the palette. Runs past a row's end are dropped, and the data must end before the
// file does.
void DecodeRuns(const Reader& r, size_t at, uint32_t bits, const uint32_t palette[256], int64_t width,
                int64_t height, BMFast& out) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) PokeBMFastPixel(out, x, y, static_cast<int32_t>(palette[0]));
  int64_t x = 0, row = 0;
  auto put = [&](uint32_t index) {
    if (x < width && row < height)
      PokeBMFastPixel(out, static_cast<int32_t>(x), static_cast<int32_t>(height - 1 - row),
                      static_cast<int32_t>(palette[index]));
    ++x;
  };
  auto nibble = [](uint8_t byte, int64_t i) -> uint32_t { return i % 2 == 0 ? byte >> 4 : byte & 15; };
  while (row < height) {
    r.Need(at, 2);
    const uint8_t count = r.Byte(at), value = r.Byte(at + 1);
    at += 2;
    if (count > 0) {
      for (int64_t i = 0; i < count; ++i) put(bits == 8 ? value : nibble(value, i));
    } else if (value == 0) {  // end of the row
      x = 0;
      ++row;
    } else if (value == 1) {  // end of the picture
      break;
    } else if (value == 2) {  // move right and up
      r.Need(at, 2);
      x += r.Byte(at);
      row += r.Byte(at + 1);
      at += 2;
    } else {  // `value` pixels as they stand, padded to a whole word
      const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
      r.Need(at, bytes);
      for (int64_t i = 0; i < value; ++i) put(bits == 8 ? r.Byte(at + i) : nibble(r.Byte(at + i / 2), i));
      at += bytes + bytes % 2;
    }
  }
}

}  // namespace

namespace {

bool HasTransparency(const BMFast& bitmap) {
  if (bitmap.bytesPerPixel != 4) return false;
  for (int64_t i = 3; i < bitmap.dataSize; i += 4)
    if (bitmap.pixels[i] != 0) return true;
  return false;
}

// A plain 32-bit file carries no transparency (readers take its fourth byte as unused),
// so a bitmap with transparent pixels is written as 32-bit rows under a version-4 header
// with masks for red, green, blue and alpha, alpha being 255 less the high byte.
std::string EncodeWithAlpha(const BMFast& bitmap) {
  constexpr uint32_t kHeader = 108;
  const int64_t image = int64_t{bitmap.dataSize};
  std::string s;
  s.reserve(static_cast<size_t>(14 + kHeader + image));
  s += "BM";
  PutLe32(s, static_cast<uint32_t>(14 + kHeader + image));
  PutLe32(s, 0);
  PutLe32(s, 14 + kHeader);
  PutLe32(s, kHeader);
  PutLe32(s, static_cast<uint32_t>(bitmap.width));
  PutLe32(s, static_cast<uint32_t>(bitmap.height));
  PutLe16(s, 1);
  PutLe16(s, 32);
  PutLe32(s, 3);  // bit fields
  PutLe32(s, static_cast<uint32_t>(image));
  PutLe32(s, kPixelsPerMetre);
  PutLe32(s, kPixelsPerMetre);
  PutLe32(s, 0);
  PutLe32(s, 0);
  PutLe32(s, 0x00FF0000);
  PutLe32(s, 0x0000FF00);
  PutLe32(s, 0x000000FF);
  PutLe32(s, 0xFF000000);
  PutLe32(s, 0x73524742);  // sRGB
  s.append(48, '\0');     // end points and gamma, unused with sRGB
  const size_t at = s.size();
  s.append(reinterpret_cast<const char*>(bitmap.pixels), static_cast<size_t>(image));
  for (size_t i = at + 3; i < s.size(); i += 4) s[i] = static_cast<char>(255 - static_cast<uint8_t>(s[i]));
  return s;
}

}  // namespace

std::string EncodeBMFastBmp(const BMFast& bitmap) {
  const int32_t d = bitmap.bytesPerPixel;
  if (d != 3 && d != 4) return {};
  if (HasTransparency(bitmap)) return EncodeWithAlpha(bitmap);
  // Rows are stored unpadded; a 3-byte row whose length is no multiple of 4 gets fill
  // bytes in the file, which every BMP reader expects.
  const int64_t row = int64_t{bitmap.width} * d;
  const int64_t fileRow = (row + 3) / 4 * 4;
  const int64_t image = fileRow * bitmap.height;
  std::string s;
  s.reserve(static_cast<size_t>(54 + image));
  s += "BM";
  PutLe32(s, static_cast<uint32_t>(image + 54));
  PutLe32(s, 0);
  PutLe32(s, 54);
  PutLe32(s, 40);
  PutLe32(s, static_cast<uint32_t>(bitmap.width));
  PutLe32(s, static_cast<uint32_t>(bitmap.height));
  PutLe16(s, 1);
  PutLe16(s, static_cast<uint32_t>(8 * d));
  PutLe32(s, 0);
  PutLe32(s, static_cast<uint32_t>(image));
  PutLe32(s, kPixelsPerMetre);
  PutLe32(s, kPixelsPerMetre);
  PutLe32(s, 0);
  PutLe32(s, 0);
  if (fileRow == row) {
    s.append(reinterpret_cast<const char*>(bitmap.pixels), static_cast<size_t>(bitmap.dataSize));
  } else {
    for (int32_t r = 0; r < bitmap.height; ++r) {
      s.append(reinterpret_cast<const char*>(bitmap.pixels + r * row), static_cast<size_t>(row));
      s.append(static_cast<size_t>(fileRow - row), '\0');
    }
  }
  return s;
}

void SaveBMFastBmp(const BMFast& bitmap, std::string_view fileName) {
  if (bitmap.bytesPerPixel != 3 && bitmap.bytesPerPixel != 4) return;
  const int io = platform::WriteFileReplacing(fileName, EncodeBMFastBmp(bitmap));
  if (io != 0)
    throw BMFastFileError(ConfigurationSays("Disk err ", "Дискова грешка ") + std::to_string(io) + " " + std::string(fileName) + " (" +
                          platform::IoResultReason(io) + ")");
}

void DecodeBMFastBmp(BMFast& bitmap, std::string_view bytes) {
  const Reader r(bytes);
  r.Need(0, 18);
  if (bytes.substr(0, 2) != "BM") Bad("no BM signature", "липсва знакът BM в началото");
  const uint32_t dataOffset = r.U32(10);
  const uint32_t headerSize = r.U32(14);
  int64_t width, height;
  uint32_t bits, compression = 0, colorsUsed = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  if (headerSize == 12) {  // OS/2 core header
    width = r.U16(18);
    height = static_cast<int16_t>(r.U16(20));
    bits = r.U16(24);
  } else if (headerSize >= 40 && headerSize <= 124) {
    r.Need(14, headerSize);
    width = r.I32(18);
    height = r.I32(22);
    bits = r.U16(28);
    compression = r.U32(30);
    colorsUsed = r.U32(46);
    if (headerSize >= 52) {
      masks[0] = r.U32(54);
      masks[1] = r.U32(58);
      masks[2] = r.U32(62);
    }
    if (headerSize >= 56) masks[3] = r.U32(66);
  } else {
    Bad("unknown header", "непознат заглавен блок");
  }
  const bool topDown = height < 0;
  height = height < 0 ? -height : height;
  if (width <= 0 || height <= 0) Bad("impossible size", "невъзможен размер");
  const int64_t evenWidth = (width + 1) / 2 * 2;
  if (width > kMaxBmpSide || height > kMaxBmpSide || evenWidth * height * 4 > kMaxBMFastBytes)
    // Not a damaged file: a size this program does not take, said with the size.
    throw BMFastTooLarge(ConfigurationSays("BMP: picture is too big: ", "BMP: картината е твърде голяма: ") +
                          std::to_string(width) + " x " + std::to_string(height), width, height);
  if (compression == 3 && headerSize == 40) {  // the masks follow the header
    r.Need(54, 12);
    masks[0] = r.U32(54);
    masks[1] = r.U32(58);
    masks[2] = r.U32(62);
  }
  const bool fields = compression == 3 || compression == 6;
  const bool runs = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  if (compression != 0 && !runs && !(fields && (bits == 16 || bits == 32))) Bad("unsupported compression", "неподдържано компресиране");
  if (runs && topDown) Bad("run-length coded rows run bottom-up", "компресираните редове вървят отгоре надолу");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) Bad("unsupported depth", "неподдържан брой битове на точка");
  if (!fields && bits == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  }

  // The palette sits between the headers and the pixels.
  uint32_t palette[256] = {};
  size_t headersEnd = 14 + size_t{headerSize} + (compression == 3 && headerSize == 40 ? 12 : 0);
  if (bits <= 8) {
    const uint32_t maxColors = 1u << bits;
    const uint32_t n = colorsUsed == 0 ? maxColors : colorsUsed;
    if (n > maxColors) Bad("palette too large", "твърде голяма палитра");
    const size_t entry = headerSize == 12 ? 3 : 4;
    const size_t at = headersEnd;
    r.Need(at, n * entry);
    for (uint32_t i = 0; i < n; ++i) {
      const size_t p = at + i * entry;
      palette[i] = uint32_t{r.Byte(p)} << 16 | uint32_t{r.Byte(p + 1)} << 8 | r.Byte(p + 2);
    }
    headersEnd = at + n * entry;
  }
  if (dataOffset < headersEnd || dataOffset >= bytes.size()) Bad("pixels outside the file's pixel part", "точките са извън частта за точки на файла");
  // The whole of the rows must be in the file before room is made for them; coded rows
  // may be shorter than the picture, but not beyond any reason.
  if (runs) {
    if (width * height > MaxPixelsForBytes(bytes.size())) Bad("too large for its data", "твърде голяма за данните си");
  } else {
    r.Need(dataOffset, static_cast<size_t>((width * bits + 31) / 32 * 4 * height));
  }

  BMFast out;
  InitBMFast(out, static_cast<int32_t>(evenWidth), static_cast<int32_t>(height), 4);
  if (evenWidth != width)
    for (int32_t y = 0; y < height; ++y) PokeBMFastPixel(out, static_cast<int32_t>(width), y, static_cast<int32_t>(0xFF000000u));
  if (runs) {
    DecodeRuns(r, dataOffset, bits, palette, width, height, out);
  } else {
    DecodeRows(r, dataOffset, bits, fields, masks, palette, width, height, topDown, out);
  }
  DoneBMFast(bitmap);
  bitmap.own = std::move(out.own);
  bitmap.pixels = bitmap.own.get();
  bitmap.width = out.width;
  bitmap.height = out.height;
  bitmap.bytesPerPixel = out.bytesPerPixel;
  bitmap.dataSize = out.dataSize;
  bitmap.valid = 1;
}

void LoadBMFastBmp(BMFast& bitmap, std::string_view fileName) {
  std::string bytes;
  // A file larger than any bitmap we take plus its headers is refused unread.
  const int io = platform::ReadWholeFile(fileName, bytes, static_cast<size_t>(kMaxBMFastBytes) + 4096);
  if (io != 0)
    throw BMFastFileError(ConfigurationSays("Disk err ", "Дискова грешка ") + std::to_string(io) + " " + std::string(fileName) + " (" +
                          platform::IoResultReason(io) + ")");
  DecodeBMFastBmp(bitmap, bytes);
}

}  // namespace kv
