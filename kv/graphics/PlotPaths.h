#pragma once
// Paths on top of the plotter: polylines through a current point, rectangles, cubic
// Bezier segments and markers. The same walk can draw a path, record it (into
// PointBuffer or RecordFrame) or probe it (hit tests, distance extremes, the point at a
// path length) without drawing. Also points on a Bezier segment, curve handles, and the
// A4 page frame of the print preview.
#include <array>
#include <cstdint>
#include <memory>

#include "kv/graphics/IRect.h"

namespace kv {

// Chart colours of the handles and markers.
extern int32_t TangentLineColor;
extern int32_t ControlHandleColor;
extern int32_t NodeMarkerColor;
extern int32_t NeighbourHandleColor;

// 0 the pivot, 1..8 the corners and edge midpoints, then three more shared rectangles.
constexpr int32_t kHandleRectCount = 12;
extern std::unique_ptr<std::array<IRectObj, kHandleRectCount>> HandleRects;
extern int32_t HandleMode;
// The print preview's page in world coordinates.
extern std::unique_ptr<IRectObj> PageFrame;

void PlotSegment(IPoint p1, IPoint p2);
void PlotMoveTo(IPoint p);
void PlotMoveToXY(int32_t x, int32_t y);
void PlotLineTo(IPoint p);
void PlotLineToXY(int32_t x, int32_t y);
void PlotPathPoint(IPoint p);
void PlotPathSegment(IPoint p1, IPoint p2);
void PlotRectXY(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void PlotIRect(const IRectObj& rect);

int32_t CalcControlPolygonLength(IPoint p0, IPoint c1, IPoint c2, IPoint p3);
// a = C1 - P0, c = C2 - P3; length is the control polygon's, in pixels.
void PlotBezierCurve(IPoint p0, IPoint p3, IPoint a, IPoint c, double length);
void PlotWorldBezier(IPoint p0, IPoint c1, IPoint c2, IPoint p3, bool straight);
void PlotScreenBezier(IPoint p0, IPoint c1, IPoint c2, IPoint p3, bool straight);
// The screen point at PlotContext.locatorT; PlotContext.located tells whether one was found.
void LocateBezierPoint(IPoint p0, IPoint c1, IPoint c2, IPoint p3, bool straight);
void FindBezierParameterPoint(IPoint p0, IPoint p3, IPoint a, IPoint c, double length);
// The least distance from the probe point to the chords of the curve, with the
// parameter and the chord where it was found.
double FindNearestBezierPoint(IPoint p0, IPoint p3, IPoint a, IPoint c, double length, IPoint probe, double& t,
                              IPoint& segmentStart, IPoint& segmentEnd);

void PlotXorSquare(IPoint p, int32_t r);
void PlotWorldMarker(IPoint world, int32_t color);
void PlotNodeMarker(IPoint world);
// segment: start, first control, second control, end (screen); neighbours: the previous
// segment's second control and the next segment's first control.
void PlotCurveHandles(const std::array<IPoint, 4>& segment, bool previousHandle, bool nextHandle,
                      const std::array<IPoint, 2>& neighbours);
void CreateHandleRects();
void FreeHandleRects();

// 0 portrait, 1 landscape, else empty; centred in ScreenViewRect.
void SetPageFrame(int32_t orientation);

}  // namespace kv
