#pragma once
// Two numeric services of the drawing layer: the point of a cubic Bezier segment at a
// parameter in matrix form, and the colour of a linear, radial or shape gradient at a
// screen point, read from the one shared GradientState that the chart model's fill
// set-up prepares before a gradient figure is plotted.
#include <array>
#include <cstdint>

#include "kv/graphics/IRect.h"
#include "kv/graphics/LineFillStyle.h"

namespace kv {

using BezierVector = std::array<double, 4>;
using BezierMatrix = std::array<double, 16>;  // row by row

extern const BezierMatrix BezierBasis;

void BuildPowerVector(BezierVector& out, double t);
// out[r] = the sum over c of m[r][c] x v[c].
void MultiplyBezierMatrix(const BezierVector& v, const BezierMatrix& m, BezierVector& out);
double DotProduct4(const BezierVector& a, const BezierVector& b);
// Rounded halves to even; a point beyond int32 throws RangeError.
void CalcBezierPoint(IPoint p0, IPoint p1, IPoint p2, IPoint p3, IPoint& out, double t);

struct GradientStateRec {
  GradientRec current;  // centre in screen pixels once set up
  uint8_t startRed = 0, startGreen = 0, startBlue = 0, startHigh = 0;
  int32_t diffRed = 0, diffGreen = 0, diffBlue = 0, diffHigh = 0;
  int32_t linearOriginX = 0;
  int32_t extent = 0;
  int32_t nearest = 0;
  int32_t farthest = 0;  // radial: farthest distance; shape: the half-size
  IRectObj shapeBounds;
  uint8_t shapeRectFlag = 0;  // measure to shapeRect instead of the recorded outline
  IRectObj shapeRect;
};

extern GradientStateRec GradientState;

// The chart view's defaults: linear, white to black, angle 0, no profile; rectangle
// measuring off.
void ResetGradientState();
void SetGradientColors(int32_t color1, int32_t color2);
// 0, 31, 63, ..., 255 with length 0.
void InitGradientProfile(uint8_t (&profile)[10]);
int32_t GetGradientColor(const uint8_t (&profile)[10], double t);
int32_t GetLinearGradientColor(int32_t x, int32_t y);
int32_t GetRadialGradientColor(int32_t x, int32_t y);
// Measures the distance to the contours of RecordedFrameSet (or to shapeRect).
int32_t GetShapeGradientColor(int32_t x, int32_t y);

}  // namespace kv
