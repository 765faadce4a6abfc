#pragma once
// The surface diagram: a 3-D surface as an oblique wire view of three axes and rows of
// polylines over a square grid, drawn four times larger into a bitmap that the window
// shrinks smoothly. The heights come from a hook the chart editor fills with its surface.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kv/graphics/BMFast.h"

namespace kv {

// (keep surface, base height, x, y) -> height; with keep false the surface set is left
// out and the base height comes back.
using DiagramSurfaceFn = std::function<double(bool keepSurface, double base, double x, double y)>;

constexpr int32_t kDiagramScale = 4;  // bitmap pixels per window pixel
constexpr int32_t kDiagramBackground = 0xA08060;

struct DiagramLabel {
  int32_t x = 0, y = 0;  // bitmap pixels of the text's top-left corner
  std::string text;
};

struct SurfaceDiagram {
  BMFast bitmap;
  int32_t cx = 0, cy = 0;
  double k = 1;  // chart units per diagram unit
  double base = 0;
  DiagramSurfaceFn surface;
  std::vector<DiagramLabel> labels;  // drawn by the window, 14 x scale pixels high
};

// Sets the diagram up for a paint box of w x h, the visible chart width in chart units
// and the view's zoom, and draws the axes and the surface.
void DrawSurfaceDiagram(SurfaceDiagram& d, int32_t w, int32_t h, double chartWidth, double zoom);
// Screen pixel of a diagram point (x, y, z).
void ProjectDiagramPoint(const SurfaceDiagram& d, double x, double y, double z, int32_t& px, int32_t& py);

}  // namespace kv
