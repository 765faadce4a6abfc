// Turns a chart description of data/ into a chart file (.KVC) through the program's own
// chart writer. Run it in the program folder, beside the vector font its texts take.
//
//   chartbuild <description> <output.KVC>
//
// The description holds comments and one line a step:
//   # comment
//   @view x y zoom                 the view the chart opens with (zoom: pixels a unit)
//   @scope x1 y1 x2 y2             the chart's world, which the locator shows whole
//   fill RRGGBB | none             the fill of the figures that follow
//   line RRGGBB width              their outline
//   poly name : x y x y ...        a closed figure through the points (chart units)
//   text name height RRGGBB x y : the text     a vector text of that height
// Names and texts are UTF-8; the chart keeps them in Windows-1251.
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/files/ChartFile.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Errors.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Cp1251.h"

namespace {

int Fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", where.c_str(), what.c_str());
  return 1;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

int32_t Colour(const std::string& rgb) {
  const auto v = static_cast<int32_t>(std::stoul(rgb, nullptr, 16));
  return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);  // red in the low byte
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("chartbuild", "usage: chartbuild <description> <output.KVC>");
  std::ifstream in(argv[1]);
  if (!in) return Fail(argv[1], "cannot read");
  kv::InitChartEditState();
  kv::ObjSetType& set = *kv::ChartEdit.mainSet;
  kv::ViewZoom = 0.001;
  int32_t fill = -1, lineColour = 0, lineWidth = 0;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const std::string where = std::string(argv[1]) + ":" + std::to_string(n);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    const std::string rest = colon == std::string::npos ? std::string() : Trim(line.substr(colon + 1));
    std::istringstream words(line.substr(0, colon));
    std::string word, name;
    words >> word;
    if (word == "@view") {
      if (!(words >> kv::ViewOrigin.x >> kv::ViewOrigin.y >> kv::ViewZoom) || !(kv::ViewZoom > 0))
        return Fail(where, "x, y and a zoom above 0 expected");
    } else if (word == "@scope") {
      kv::TRect& r = kv::ScopeRect;
      if (!(words >> r.Left >> r.Top >> r.Right >> r.Bottom) || r.Right <= r.Left || r.Bottom <= r.Top)
        return Fail(where, "x1 y1 x2 y2 of a rectangle expected");
    } else if (word == "fill") {
      std::string c;
      words >> c;
      fill = c == "none" ? -1 : Colour(c);
    } else if (word == "line") {
      std::string c;
      if (!(words >> c >> lineWidth)) return Fail(where, "colour and width expected");
      lineColour = Colour(c);
    } else if (word == "poly") {
      words >> name;
      std::istringstream numbers(rest);
      std::vector<kv::IPoint> points;
      for (kv::IPoint p; numbers >> p.x >> p.y;) points.push_back(p);
      if (points.size() < 3) return Fail(where, "three points at least");
      points.push_back(points.front());
      auto c = std::make_unique<kv::TContObj>();
      kv::InitContour(*c, points.front());
      for (size_t i = 1; i < points.size(); ++i) {
        auto node = kv::NewNodeAt(points[i], kv::kNodeStraight);
        node->c1 = points[i - 1];
        kv::AddContourNode(*c, node);
      }
      auto o = kv::NewChartObject(kv::kKindPoly);
      kv::AddPolyContour(*o->poly, c);
      kv::UpdatePolyBounds(*o->poly);
      o->attr.measure = o->poly->area;
      kv::SetObjAttrName(o->attr, platform::Utf8ToCp1251(name));
      if (fill >= 0) kv::SetChartObjectFillColor(*o, fill);
      kv::SetChartObjectPixelLine(*o, lineWidth, lineColour);
      kv::ObjSetPush(set, o);
    } else if (word == "text") {
      int32_t height = 0, x = 0, y = 0;
      std::string c;
      if (!(words >> name >> height >> c >> x >> y) || rest.empty()) return Fail(where, "name, height, colour, x, y : text");
      auto o = std::make_unique<kv::KvChartObject>();
      o->attr.kind = kv::kKindRunText;
      o->runText = std::make_unique<kv::TRunTextObj>();
      kv::TRunTextObj& t = *o->runText;
      kv::InitRunText(t, platform::Utf8ToCp1251(rest), std::string(kv::kDefaultVFontFile), "");
      if (!t.font || !t.font->outline['A']) return Fail(where, "no vector font beside the chart");
      kv::TrimRunTextFont(t);
      kv::SetDefaultRunTextOptions(t.block.options);
      kv::SetRunTextHeight(t, height);
      t.position = {x, y};
      kv::SetRunTextFillColor(t, Colour(c));
      kv::UpdateRunTextBounds(t);
      kv::SetObjAttrName(o->attr, platform::Utf8ToCp1251(name));
      kv::ObjSetPush(set, o);
    } else {
      return Fail(where, "@view, @scope, fill, line, poly or text expected");
    }
  }
  if (!kv::SaveChartFile(argv[2], 1)) return Fail(argv[2], "cannot write");
  return 0;
}
