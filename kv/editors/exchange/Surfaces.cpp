/*
 * Computes the height of the combined surface at a chart point from the globals SurfaceSet and
 * Surface. SurfaceHeight applies the chosen surfaces in a fixed order through SlantHeight,
 * ReliefHeight and PyramidHeight, which itself treats a face as a slant. The relief reads pixels
 * through ReliefPicture, so that pointer must be set beforehand, or the colour counts as 0. The
 * letter helpers pick values such as X10 out of separated text.
 */
#include "kv/editors/exchange/Surfaces.h"

#include <cmath>
#include <numbers>

#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/exchange/GCodeFile.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

int32_t SurfaceSet = 0;
SurfaceParameters Surface;
const BMFast* ReliefPicture = nullptr;
std::string LastGCodeFile;

namespace {


double ReliefHeight(double x, double y) {
  const SurfaceParameters& s = Surface;
  int32_t sx = 0, sy = 0;
  MapWorldToScreenXY(RoundClampInt32(x), RoundClampInt32(y), sx, sy);
  const int32_t color = ReliefPicture ? GetBMFastPixel(*ReliefPicture, sx - PlotPaintRect.x1, sy - PlotPaintRect.y1) : 0;
  uint8_t rgb[3], high = 0;
  SplitColor(color < 0 ? 0 : color, rgb[0], rgb[1], rgb[2], high);
  const double weights[3] = {s.reliefRed, s.reliefGreen, s.reliefBlue};
  double sum = 0;
  int32_t terms = 0;
  for (int i = 0; i < 3; ++i) {
    if (weights[i] == 0) continue;
    // The result is the mean over the nonzero weights: with reliefZ 10, red 255, green 0 and both
    // weighted 1, it is (10 + 0) / 2 = 5.
    sum += rgb[i] / 255.0 * s.reliefZ * weights[i];
    ++terms;
  }
  // Without a weight the relief has no height rather than 0 / 0.
  return terms ? sum / terms : 0;
}

double PyramidHeight(double x, double y) {
  const SurfaceParameters& s = Surface;
  if (s.pyramidSides < 1) return 0;
  const double dx = x - s.pyramidX, dy = y - s.pyramidY;
  double theta = 0;
  CalcDirectionAngle(RoundClampInt32(dx), RoundClampInt32(dy), {0, 0}, theta);
  theta -= std::numbers::pi / 2;
  while (theta > 2 * std::numbers::pi) theta -= 2 * std::numbers::pi;
  while (theta < 0) theta += 2 * std::numbers::pi;
  const double w = 2 * std::numbers::pi / s.pyramidSides;
  // The loop finds the sector that holds theta, and phi then becomes its middle. With four sides
  // and theta at 100 degrees, a start at 0 gives the sector 90 to 180 and the middle 135; a start
  // at -45 gives 45 to 135 and the middle 90.
  double phi = s.pyramidTopEdge ? 0 : -w / 2;
  while (phi + w < theta) phi += w;
  phi += w / 2;
  return SlantHeight(-std::sin(phi) * s.pyramidApothem, std::cos(phi) * s.pyramidApothem, s.pyramidHeight, dx, dy);
}

}  // namespace

std::unique_ptr<BMFast> RenderReliefPicture() {
  if (!PlotContext.bitmap || !ChartEdit.mainSet) return nullptr;
  SetEditorViewRect();
  SetPlotTarget(1);
  SetPlotPenMode(pmCopy);
  ObjSetRender(*ChartEdit.mainSet);
  SetPlotTargetMode(0);
  auto copy = std::make_unique<BMFast>();
  CloneBMFast(*copy, *PlotContext.bitmap);
  return copy;
}

double SlantHeight(double c, double d, double h, double x, double y) {
  const double e = std::sqrt(c * c + d * d);
  // A slant through the origin itself has no direction.
  if (e == 0) return h;
  // The slant line becomes a segment reaching a million units to either side of (c, d); within
  // that reach the distance to the segment equals the distance to the line.
  constexpr double kHalf = 1000000;
  const double ux = d / e, uy = -c / e;
  const int32_t x1 = RoundClampInt32(c - kHalf * ux), y1 = RoundClampInt32(d - kHalf * uy);
  const int32_t x2 = RoundClampInt32(c + kHalf * ux), y2 = RoundClampInt32(d + kHalf * uy);
  const int32_t px = RoundClampInt32(x), py = RoundClampInt32(y);
  double t = CalcPointSegmentDistance(px, py, x1, y1, x2, y2);
  // The origin lies on the negative side of (first end, second end).
  if (CalcTriangleCross(px, py, x1, y1, x2, y2) < 0) t = -t;
  // With c = 100, d = 0 and h = 50, x = 0 has t = -100 and height 0, x = 100 gives 50 and x = 150
  // gives 75.
  return h + h * t / e;
}

// The order matters: slant, relief, ellipsoid, cylinder and pyramid replace the height so far,
// while the sphere adds to it. A sphere therefore rides on a slant or relief, but is lost when a
// later surface is set too.
double SurfaceHeight(double h0, double x, double y) {
  const SurfaceParameters& s = Surface;
  double z = h0;
  if (SurfaceSet & kSurfaceSlant) z = SlantHeight(s.slantX, s.slantY, s.slantZ, x, y);
  if (SurfaceSet & kSurfaceRelief) z = ReliefHeight(x, y);
  if (SurfaceSet & kSurfaceSphere) {
    const double q = s.sphereR * s.sphereR - ((x - s.sphereX) * (x - s.sphereX) + (y - s.sphereY) * (y - s.sphereY));
    if (q > 0) z += s.sphereR > 0 ? std::sqrt(q) : -std::sqrt(q);
    z += s.sphereZ;
  }
  if (SurfaceSet & kSurfaceEllipsoid) {
    z = 0;
    if (s.ellipsoidA != 0 && s.ellipsoidB != 0) {
      const double ax = (x - s.sphereX) / s.ellipsoidA, by = (y - s.sphereY) / s.ellipsoidB;
      const double q = s.sphereR * s.sphereR - ax * ax - by * by;
      if (q > 0) z = std::sqrt(q);
    }
    z += s.sphereZ;
  }
  if (SurfaceSet & kSurfaceCylinder) {
    const double a = s.cylinderAngle;
    const double r = std::cos(a) * (y - s.cylinderY) - std::sin(a) * (x - s.cylinderX);
    const double q = s.cylinderR * s.cylinderR - r * r;
    z = q > 0 ? std::sqrt(q) : 0;
    if (s.cylinderR < 0) z = -z;
    z += s.cylinderZ;
  }
  if (SurfaceSet & kSurfacePyramid) z = PyramidHeight(x, y);
  return z;
}

bool FindLetterValue(std::string_view text, char separator, char letter, double& value) {
  std::string rest(text);
  while (!rest.empty()) {
    TextSplit part = SplitTextAtChar(rest, separator);
    const std::string t = TrimText(part.head);
    double v = 0;
    // A part with the right letter but no valid number is passed over and the search goes on;
    // value stays untouched until a match.
    if (!t.empty() && CharToUpper(t[0]) == CharToUpper(letter) && TryTextToReal(t.substr(1), v)) {
      value = v;
      return true;
    }
    rest = part.tail;
  }
  return false;
}

void ReadLetterValue(std::string_view text, char separator, char letter, bool& error, double& value) {
  // An earlier error sticks, so a caller can chain several reads and test error once at the end.
  if (error) return;
  if (!FindLetterValue(text, separator, letter, value)) error = true;
}

}  // namespace kv
