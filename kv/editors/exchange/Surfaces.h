#pragma once
// The 3-D milling surfaces over the chart plane: a bit set of sphere, colour relief,
// cylinder, ellipsoid, slant and pyramid with their parameters, the height of the set at
// a chart point, the prompts that enter each surface, the spiral rasters written as
// G-code and the triangle built from three side lengths. Everything here lives for the
// whole program run; nothing stores it in a file.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

struct BMFast;
struct TContObj;

enum SurfaceBit : int32_t {
  kSurfaceSphere = 1,
  kSurfaceRelief = 2,
  kSurfaceCylinder = 4,
  kSurfaceEllipsoid = 8,
  kSurfaceSlant = 16,
  kSurfacePyramid = 32,
};

struct SurfaceParameters {
  double sphereR = 0, sphereX = 0, sphereY = 0, sphereZ = 0;
  double step = 62;  // the raster step S
  double reliefRed = 0, reliefGreen = 0, reliefBlue = 0, reliefZ = 0;
  double cylinderR = 0, cylinderX = 0, cylinderY = 0, cylinderAngle = 0, cylinderZ = 0;
  double ellipsoidA = 0, ellipsoidB = 0, ellipsoidC = 1;
  double slantX = 0, slantY = 0, slantZ = 0;
  double pyramidX = 0, pyramidY = 0, pyramidHeight = 0, pyramidApothem = 0, pyramidRing = 0;
  int32_t pyramidSides = 0;
  uint8_t pyramidTopEdge = 0;
  double scopeAngle = 0;  // of the sphere raster, degrees
};

extern int32_t SurfaceSet;
extern SurfaceParameters Surface;
// The rendered chart whose colours the relief reads; set only while an export or the
// diagram needs it.
extern const BMFast* ReliefPicture;
// The name of the last G-code file written whole.
extern std::string LastGCodeFile;

// The document rendered at the editor's view, for the relief to read while it is set;
// null without a plot bitmap.
std::unique_ptr<BMFast> RenderReliefPicture();

// The height of the current set at (x, y), starting from h0.
double SurfaceHeight(double h0, double x, double y);
// 0 on the line through the origin parallel to the line through (c, d) across the
// direction of (c, d), h on that line, linear in between and beyond.
double SlantHeight(double c, double d, double h, double x, double y);

// The value of the first part of `text` (split at `separator`) whose first character,
// upper-cased, is `letter` and whose rest is a number.
bool FindLetterValue(std::string_view text, char separator, char letter, double& value);
void ReadLetterValue(std::string_view text, char separator, char letter, bool& error, double& value);

// The command words.
void SetSphereSurface();
void SetColourReliefSurface();
void SetCylinderSurface();
void SetEllipsoidSurface();
void SetSlantSurface();
void SetPyramidSurface();
void FlatSurfaceCommand();
void SphereRasterCommand();
void PyramidRasterCommand();
void TriangleByDistances();
void ViewSurfaceCommand();

// Mode 1 a spiral over the sphere cap, 32 over the pyramid; false when nothing was
// written (the surface is not set or the file failed, which is reported).
bool WriteSurfaceRaster(std::string_view fileName, int32_t mode);
struct RealPoint2 {
  double x = 0, y = 0;
};
RealPoint2 ThirdTriangleVertex(double a, double b, double c);

// What the polygon dialog answers for the pyramid; set by the window.
struct PyramidAnswer {
  int32_t sides = 0, apothem = 0, step = 0;
  bool topEdge = false;
  double centreX = 0, centreY = 0, height = 0;
};
extern std::function<bool(PyramidAnswer& answer)> PyramidDialogHook;
// Shows the diagram window of the surface; set by the window.
extern std::function<void()> SurfaceDiagramHook;
// The height the diagram's axes lie at.
extern double DiagramBaseHeight;
// The surface's height for the diagram: with `keepSurface` false the set is left out.
double DiagramSurfaceHook(bool keepSurface, double h0, double x, double y);
// The pyramid's base, kept for display.
extern std::unique_ptr<TContObj> PyramidContour;

}  // namespace kv
