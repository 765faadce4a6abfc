// Turns a readable picture source of data/ into a picture collection (VPE) through the
// collection writer of the program itself.
//
//   picbuild <source> <output>
//
// The source holds directives, comments and frames:
//   # comment
//   @size 32 32          frame width and height (required, first)
//   @colour c RRGGBB     the colour of character c
//   @frame               starts a frame; its rows follow, one character a pixel
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kv/foundation/Errors.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PixColl.h"

namespace {

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("picbuild", "usage: picbuild <source> <output>");
  const std::string source = argv[1];
  std::ifstream in(source);
  if (!in) return Fail(source, "cannot read");
  int32_t width = 0, height = 0;
  std::map<char, int32_t> colours;
  std::vector<std::vector<std::string>> frames;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = source + ":" + std::to_string(n);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "@size") {
      if (!(words >> width >> height) || width < 1 || height < 1 || width > 1024 || height > 1024)
        return Fail(where, "bad size");
    } else if (word == "@colour") {
      std::string c, rgb;
      if (!(words >> c >> rgb) || c.size() != 1 || rgb.size() != 6) return Fail(where, "bad colour");
      const auto v = static_cast<int32_t>(std::stoul(rgb, nullptr, 16));
      // Kept in the program's colour layout: red in the low byte.
      colours[c[0]] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    } else if (word == "@frame") {
      if (width == 0) return Fail(where, "@size must come first");
      frames.emplace_back();
    } else {
      if (frames.empty()) return Fail(where, "a row outside a frame");
      if (static_cast<int32_t>(line.size()) != width) return Fail(where, "row width is not the frame's");
      for (char c : line)
        if (!colours.count(c)) return Fail(where, std::string("no colour for '") + c + "'");
      frames.back().push_back(line);
    }
  }
  if (frames.empty()) return Fail(source, "no frame");
  for (const auto& f : frames)
    if (static_cast<int32_t>(f.size()) != height) return Fail(source, "a frame of the wrong height");

  kv::PixCollObj coll;
  kv::InitPicCollection(coll, width, height, 4);
  // The collection is named after its file, as the picture selector and the pixel editor
  // show it: "KvFlag" rather than a new collection's "noname".
  std::string name = argv[2];
  name = name.substr(name.find_last_of('/') + 1);
  coll.name = name.substr(0, name.rfind('.'));
  kv::AttachPicCollectionView(coll);
  for (size_t k = 0; k < frames.size(); ++k) {
    kv::InsertPicCollectionFrame(coll, static_cast<int32_t>(k));
    kv::SelectPicCollectionFrame(coll, static_cast<int32_t>(k + 1));
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x)
        kv::SetBMFastPixel(*coll.frameView, x, y, colours[frames[k][static_cast<size_t>(y)][static_cast<size_t>(x)]]);
  }
  kv::SavePicCollection(coll, argv[2]);
  if (kv::IoErrorCode != 0 || coll.modified) return Fail(argv[2], "cannot write");
  return 0;
}
