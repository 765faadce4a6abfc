/*
 * Draws a surface as a wire view: the three axes first, then one polyline along x for each grid
 * value of y. DrawSurfaceDiagram must size the bitmap and set the centre and k before anything
 * else, because Evaluate and ProjectDiagramPoint read them. Heights pass from the surface function
 * through Evaluate, which turns them into diagram units, and then through the projection to
 * pixels. The axis captions are only collected in labels, not drawn.
 */
#include "kv/editors/exchange/SurfaceDiagram.h"

#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/graphics/BMFastDraw.h"

namespace kv {

namespace {

constexpr double kSpan = 250.0 * kDiagramScale;
constexpr double kAngleX = 0.7330382858376184;  // 42 degrees
constexpr double kAngleY = 0.3839724354387525;  // 22 degrees
constexpr int32_t kDiagramWhite = 0xFFFFFF;

// With kDiagramScale at 4, kSpan is 1000, so this is max(20, 32) = 32 bitmap pixels.
double GridStep() { return std::max(kSpan / 50, 8.0 * kDiagramScale); }

double Evaluate(const SurfaceDiagram& d, double x, double y, bool keep) {
  if (!d.surface || d.k == 0) return 0;
  const double z = d.surface(keep, d.base * d.k, x * d.k, y * d.k) / d.k;
  // A surface without a height at the point draws at the base.
  return std::isfinite(z) ? z : d.base;
}

void Axis(SurfaceDiagram& d, int32_t n) {
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
  const char* label = n == 1 ? "x=x(X,Y)" : n == 2 ? "y=y(X,Y)" : "z=z(X,Y)";
  const int axis = n - 1;
  a[axis] = -kSpan / 2;
  b[axis] = n == 3 ? 0.75 * kSpan : 1.5 * kSpan;
  if (n != 3) {
    a[2] = Evaluate(d, a[0], a[1], false);
    b[2] = Evaluate(d, b[0], b[1], false);
  }
  int32_t x1, y1, x2, y2;
  ProjectDiagramPoint(d, a[0], a[1], a[2], x1, y1);
  ProjectDiagramPoint(d, b[0], b[1], b[2], x2, y2);
  DrawBMFastLine(d.bitmap, x1, y1, x2, y2, kDiagramWhite);
  d.labels.push_back({x2 + 5 * kDiagramScale, y2, label});
}

}  // namespace

void ProjectDiagramPoint(const SurfaceDiagram& d, double x, double y, double z, int32_t& px, int32_t& py) {
  // The y axis runs down and to the left: y = 100 shifts a point about 67 pixels left and 37 down.
  const double u = x - std::sin(kAngleX) * y;
  const double v = -z + std::sin(kAngleY) * y;
  px = RoundClampInt32(u) + d.cx;
  py = RoundClampInt32(v) + d.cy;
}

void DrawSurfaceDiagram(SurfaceDiagram& d, int32_t w, int32_t h, double chartWidth, double zoom) {
  InitBMFast(d.bitmap, std::max(w, 1) * kDiagramScale, std::max(h, 1) * kDiagramScale, 4);
  FillBMFastRect(d.bitmap, 0, 0, d.bitmap.width - 1, d.bitmap.height - 1, kDiagramBackground);
  d.cx = RoundClampInt32(kDiagramScale * w / 2.0);
  d.cy = RoundClampInt32(kDiagramScale * h / 2.0);
  // A zoom of zero or less gives k = 0, which Evaluate answers with height 0 instead of dividing
  // by it.
  d.k = zoom > 0 ? (chartWidth / (kDiagramScale * 250.0)) / (zoom * 1000) : 0;
  d.labels.clear();
  for (int32_t n = 1; n <= 3; ++n) Axis(d, n);
  const double step = GridStep();
  for (double y = -kSpan / 2; y <= 1.5 * kSpan; y += step) {
    int32_t px = 0, py = 0;
    bool first = true;
    for (double x = -kSpan / 2; x <= 1.5 * kSpan; x += step) {
      int32_t qx, qy;
      ProjectDiagramPoint(d, x, y, Evaluate(d, x, y, true), qx, qy);
      if (!first) DrawBMFastLine(d.bitmap, px, py, qx, qy, kDiagramWhite);
      px = qx;
      py = qy;
      first = false;
    }
  }
}

}  // namespace kv
