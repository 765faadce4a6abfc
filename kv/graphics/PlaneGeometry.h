#pragma once
// Plane geometry on values, for picking, clipping, dragging and shaping: segment against
// rectangle, points about a centre, direction angles, triangle measures, line crossings
// and vectors of reals. No state.
#include <cstdint>

#include "kv/graphics/IRect.h"

namespace kv {

struct RealPoint {
  double x = 0.0;
  double y = 0.0;
  bool operator==(const RealPoint&) const = default;
};

constexpr int32_t kVerticalEdge = 5;
constexpr int32_t kHorizontalEdge = 6;

// 0 when the segment p1-p2 does not cross the edge e0-e1; +1 when p1 is the outer end,
// -1 when p2 is.
int32_t GetSegmentEdgeCrossing(IPoint e0, IPoint e1, int32_t kind, IPoint p1, IPoint p2);
void CalcEdgeCrossingPoint(IPoint e0, int32_t kind, IPoint p1, IPoint p2, IPoint& out);
// For a normalised rectangle; false (ends unchanged) when no part lies inside.
bool ClipSegmentToIRect(const IRectObj& rect, IPoint& p1, IPoint& p2);

void StepPointInDirection(IPoint start, IPoint p1, IPoint p2, int32_t d, IPoint& out);
void RotatePointAbout(IPoint& p, IPoint centre, double s, double c);
void ScalePointAbout(int32_t cx, int32_t cy, IPoint& p, double fx, double fy);
void SkewPointAbout(IPoint& p, IPoint centre, double a, double b, int32_t handle);
// In -pi..pi; the negative x axis gives -pi.
void CalcDirectionAngle(int32_t x, int32_t y, IPoint origin, double& angle);

int64_t CalcTriangleCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
double CalcTriangleArea(double x1, double y1, double x2, double y2, double x3, double y3);
int32_t CalcPointSegmentDistance(int32_t px, int32_t py, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Parallel lines give p2.
void CalcLineIntersection(IPoint p1, IPoint p2, IPoint p3, IPoint p4, IPoint& out);

void ScaleRealPoint(RealPoint a, RealPoint& out, double f);
bool IsRealPointNull(RealPoint a);
double CalcRealPointLength(RealPoint a);
void NormalizeRealPoint(RealPoint a, RealPoint& out);
void CalcRealVector(RealPoint a, RealPoint b, RealPoint& out);
void AddRealPoints(RealPoint a, RealPoint b, RealPoint& out);
void PointToRealPoint(IPoint p, RealPoint& out);
void RealPointToPoint(RealPoint a, IPoint& out);
double CalcRealDotProduct(RealPoint a, RealPoint b);
double CalcRealVectorCos(RealPoint a, RealPoint b);
double CalcVertexCos(IPoint v, IPoint a, IPoint b);
void SetRealPointPolar(RealPoint& out, double angle, double r);
void CalcUnitDirection(IPoint p1, IPoint p2, RealPoint& out);

}  // namespace kv
