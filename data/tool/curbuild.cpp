// Turns a readable cursor source of data/ into a Windows cursor file (.CUR): one 32 x 32
// picture of two colours, kept as an XOR bitmap and an AND mask.
//
//   curbuild <source> <output>
//
// The source holds directives, comments and the 32 rows of the picture:
//   # comment
//   @hotspot x y         the pixel that is the cursor's position (required)
//   rows of 32 characters: "#" black, "o" white, "." transparent
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 32;
constexpr int kRowBytes = kSide / 8;  // one bit a pixel; 32 bits are already 4-byte aligned
constexpr int kMaskBytes = kRowBytes * kSide;
constexpr int kHeaderBytes = 40;
constexpr int kPaletteBytes = 2 * 4;
constexpr int kImageBytes = kHeaderBytes + kPaletteBytes + 2 * kMaskBytes;
constexpr int kImageOffset = 6 + 16;

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

void PutWord(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8 & 0xFF);
}

void PutLong(std::string& out, uint32_t v) {
  PutWord(out, v & 0xFFFF);
  PutWord(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("curbuild", "usage: curbuild <source> <output>");
  const std::string source = argv[1];
  std::ifstream in(source);
  if (!in) return Fail(source, "cannot read");
  int hotX = -1, hotY = -1;
  std::vector<std::string> rows;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = source + ":" + std::to_string(n);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') {
      // A row may begin with "#": only a row's length tells it from a comment.
      if (static_cast<int>(line.size()) != kSide || line.find_first_not_of("#o.") != std::string::npos) continue;
    }
    if (line[0] == '@') {
      std::istringstream words(line);
      std::string directive, rest;
      if (!(words >> directive >> hotX >> hotY) || directive != "@hotspot" || (words >> rest))
        return Fail(where, "expected @hotspot x y");
      continue;
    }
    if (static_cast<int>(line.size()) != kSide) return Fail(where, "a row must be 32 characters");
    if (line.find_first_not_of("#o.") != std::string::npos) return Fail(where, "a row holds only # o .");
    rows.push_back(line);
  }
  if (static_cast<int>(rows.size()) != kSide) return Fail(source, "the picture must be 32 rows");
  if (hotX < 0 || hotY < 0 || hotX >= kSide || hotY >= kSide) return Fail(source, "the hot spot must lie in the picture");

  std::string out;
  // Directory: reserved, type 2 (cursor), one entry.
  PutWord(out, 0);
  PutWord(out, 2);
  PutWord(out, 1);
  out += static_cast<char>(kSide);
  out += static_cast<char>(kSide);
  out += static_cast<char>(2);  // colours
  out += '\0';
  PutWord(out, static_cast<uint32_t>(hotX));
  PutWord(out, static_cast<uint32_t>(hotY));
  PutLong(out, kImageBytes);
  PutLong(out, kImageOffset);
  // The picture's header counts the XOR bitmap and the AND mask together in its height.
  PutLong(out, kHeaderBytes);
  PutLong(out, kSide);
  PutLong(out, 2 * kSide);
  PutWord(out, 1);  // planes
  PutWord(out, 1);  // bits a pixel
  PutLong(out, 0);  // no compression
  PutLong(out, 2 * kMaskBytes);
  PutLong(out, 0);
  PutLong(out, 0);
  PutLong(out, 2);
  PutLong(out, 0);
  PutLong(out, 0x000000);  // palette: black, white
  PutLong(out, 0xFFFFFF);
  // Both masks run from the bottom row up. Black is XOR 0 AND 0, white XOR 1 AND 0, and
  // transparent XOR 0 AND 1.
  for (int pass = 0; pass < 2; ++pass) {
    for (int y = kSide - 1; y >= 0; --y) {
      for (int byte = 0; byte < kRowBytes; ++byte) {
        unsigned bits = 0;
        for (int bit = 0; bit < 8; ++bit) {
          const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(byte * 8 + bit)];
          if ((pass == 0 && c == 'o') || (pass == 1 && c == '.')) bits |= 0x80u >> bit;
        }
        out += static_cast<char>(bits);
      }
    }
  }
  std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
  if (!file.write(out.data(), static_cast<std::streamsize>(out.size())) || !file.flush())
    return Fail(argv[2], "cannot write");
  return 0;
}
