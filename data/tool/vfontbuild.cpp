// Turns a dot-matrix font source of data/ into a vector-font file (.KvV) through the
// program's own font writer: every run of dots in a row becomes a bar, and bars of the
// same columns in the rows below join it, so no two contours of a glyph overlap (the
// even-odd fill would leave a hole). Guides at every dot boundary keep the bars on whole
// pixels at any height.
//
//   vfontbuild <source> <output.KvV>
//
// The source (UTF-8; letters become their Windows-1251 codes):
//   # comment
//   @cell n          glyph units a dot (the design height is the program's)
//   @glyph c [up]    the rows of c follow, from the cap line down ("up": one row higher)
//   @same c d        c draws as d
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Cp1251.h"

namespace {

constexpr int kCapRows = 7;  // rows 0..6 stand above the baseline
constexpr int kDescentRows = 2;

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

struct Glyph {
  std::vector<std::string> rows;
  int top = 0;  // the row of rows[0]; -1 for "up"
  std::string where;
};

// The glyph's bars, its ink moved to x = 0 (the advance is the ink's width).
std::unique_ptr<kv::TPolyObj> Outline(const Glyph& g, int32_t cell) {
  size_t left = std::string::npos;
  for (const auto& r : g.rows)
    if (const size_t p = r.find('#'); p < left) left = p;
  auto poly = std::make_unique<kv::TPolyObj>();
  kv::InitPoly(*poly);
  std::vector<std::string> rows = g.rows;
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < rows[y].size(); ++x) {
      if (rows[y][x] != '#') continue;
      size_t end = x;
      while (end < rows[y].size() && rows[y][end] == '#') ++end;
      // The same run below, bounded on both sides, joins this bar.
      const auto sameRun = [&](size_t r) {
        if (r >= rows.size() || rows[r].size() < end) return false;
        for (size_t i = x; i < end; ++i)
          if (rows[r][i] != '#') return false;
        return (x == 0 || rows[r][x - 1] != '#') && (end == rows[r].size() || rows[r][end] != '#');
      };
      size_t bottom = y + 1;
      while (sameRun(bottom)) ++bottom;
      for (size_t r = y; r < bottom; ++r)
        for (size_t i = x; i < end; ++i) rows[r][i] = 'x';
      kv::IRectObj rect;
      rect.x1 = int32_t(x - left) * cell;
      rect.x2 = int32_t(end - left) * cell;
      rect.y1 = (g.top + int32_t(y) - kCapRows) * cell;
      rect.y2 = (g.top + int32_t(bottom) - kCapRows) * cell;
      auto c = std::make_unique<kv::TContObj>();
      kv::BuildRectContour(rect, *c);
      kv::AddPolyContour(*poly, c);
      x = end - 1;
    }
  }
  return poly;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("vfontbuild", "usage: vfontbuild <source> <output.KvV>");
  const std::string source = argv[1];
  std::ifstream in(source);
  if (!in) return Fail(source, "cannot read");
  int32_t cell = 0;
  std::map<int, Glyph> glyphs;
  std::map<int, int> same;
  Glyph* open = nullptr;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = source + ":" + std::to_string(n);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || (line[0] == '#' && line.find_first_not_of("#.") != std::string::npos)) {
      open = nullptr;
      continue;
    }
    std::istringstream words(line);
    std::string word;
    words >> word;
    const auto code = [&](const std::string& utf8) {
      const std::string c = platform::Utf8ToCp1251(utf8);
      return c.size() == 1 ? int(uint8_t(c[0])) : -1;
    };
    if (word == "@cell") {
      if (!(words >> cell) || cell < 1 || cell * (kCapRows + 1) > kv::kDefaultDesignHeight)
        return Fail(where, "bad cell");
    } else if (word == "@glyph") {
      std::string c, up;
      words >> c >> up;
      const int k = code(c);
      if (k <= 32 || glyphs.count(k)) return Fail(where, "bad or repeated character");
      open = &glyphs[k];
      open->top = up == "up" ? -1 : 0;
      open->where = where;
    } else if (word == "@same") {
      std::string c, d;
      words >> c >> d;
      if (code(c) <= 32 || code(d) <= 32) return Fail(where, "bad character");
      same[code(c)] = code(d);
    } else if (open && line.find_first_not_of("#.") == std::string::npos) {
      open->rows.push_back(line);
    } else {
      return Fail(where, "a row outside a glyph, or not of '#' and '.'");
    }
  }
  if (cell == 0) return Fail(source, "no @cell");
  for (const auto& [k, g] : glyphs)
    if (g.rows.empty() || g.top + int(g.rows.size()) > kCapRows + kDescentRows)
      return Fail(g.where, "a glyph of no rows or too many");
  for (const auto& [c, d] : same)
    if (!glyphs.count(d)) return Fail(source, "@same names a character without a glyph");

  // Glyph units stand for pixels while the descriptors are fitted.
  kv::ViewZoom = 1.0;
  kv::TVFontObj font;
  kv::InitVFont(font);
  kv::ClearVFontSlot(font, 0);
  for (int x = 0; x <= 8; ++x) kv::AddGNodeChild(font.fontGrid->x.root, x * cell, 0, 1);
  for (int y = -kCapRows - 1; y <= kDescentRows; ++y) kv::AddGNodeChild(font.fontGrid->y.root, 0, y * cell, 1);
  auto place = [&](int k, const Glyph& g) {
    kv::NewVFontGlyph(font, k);
    kv::CopyPoly(*font.outline[size_t(k)], *Outline(g, cell));
  };
  for (const auto& [k, g] : glyphs) place(k, g);
  for (const auto& [c, d] : same) place(c, glyphs[d]);
  kv::RefitVFont(font);
  if (!kv::SaveVFontFile(font, argv[2], 32, 'A')) return Fail(argv[2], "cannot write");
  return 0;
}
