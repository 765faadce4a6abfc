#pragma once
// How contours and figures reach the plotter: XOR wireframes and marks, rendered fills
// by an own even-odd scan-line fill of the plotted outlines, and hit tests as drawing
// runs in the plotter's probe mode (mode 5: inside a closed contour, by its winding).
#include <cstdint>
#include <string_view>
#include <vector>

#include "kv/graphics/Frames.h"
#include "kv/graphics/IRect.h"

namespace kv {

struct TContObj;
struct TNodeObj;
class TPolyObj;

// Set when the user asks a long drawing to stop; loops test it after every contour.
extern uint8_t DrawingBreak;
bool IsDrawingStopped();
// How far a long drawing or pass over the chart has come, installed by the window that
// shows it; unset, nothing is called.
using ChartProgressFn = void (*)(std::string_view text, double fraction);
extern ChartProgressFn ChartProgressHook;

// Probe results beyond the plotter's own: the hit contour (1-based, 0 none) and node
// (0 the start point), and the world point of mode 5.
constexpr int32_t kProbeInside = 5;
extern int32_t HitContourIndex;
extern int32_t HitNodeIndex;
extern IPoint ProbeWorldPoint;

extern int32_t WireframeColor;
extern int32_t HighlightColor;
extern int32_t MarkColor;
// Contours already in screen coordinates (glyph outlines placed on the screen).
extern uint8_t ScreenCoordinateMode;

// Supersampled rendering of small figures, off at start: the vector text turns it on
// around its outline with the limit at its height in pixels. With the chart-unit flag
// off the figure is taken as screen coordinates.
extern uint8_t SmoothRendering;
extern int32_t SmoothRenderLimit;
extern uint8_t SmoothRenderEnabled;
extern uint8_t SmoothChartUnits;

// Statistics of the last fill: spans, and runs of consecutive rows with crossings.
struct FillStatistics {
  int64_t pixels = 0;
  int64_t spans = 0;
  int64_t currentRun = 0;
  int64_t runSum = 0;
  int64_t runs = 0;
};
extern FillStatistics LastFill;

// Edge smoothing of rendered fills, off at start: the background under the closed
// contours is collected before the fill and their edges are blended into it afterwards.
// In screen-coordinate mode the renderer's enabling flag decides.
extern uint8_t EdgeSmoothing;
// The blend of the smoothed edges, from the last fill's mean span and row-run lengths.
double CalcEdgeSpreadFactor(const FillStatistics& stats);
void PlotPolyPathsSpread(const TPolyObj& figure);

// The span painter of the fill; null paints through the plotter's span routine.
using ScanSpanFn = void (*)(int32_t x1, int32_t x2, int32_t y);
extern ScanSpanFn ScanSpanPainter;

void DrawContour(const TContObj& cont);
void DrawContourScreen(const TContObj& cont);
void DrawContourInColour(const TContObj& cont, int32_t color, bool xorPen);
void PlotContourPath(const TContObj& cont);
void PlotContourPathScreen(const TContObj& cont);
void MarkContourStart(const TContObj& cont);
void MarkContourNodes(const TContObj& cont);
// The segment start is remembered between the two calls, as the node editor walks.
void DrawNodeHandles(const TNodeObj* previous, const TNodeObj& node, const TNodeObj* next, IPoint segmentStart);
void DrawNodeSegment(const TNodeObj& node, IPoint segmentStart);

void DrawPolyWire(const TPolyObj& figure);
void DrawPolyInColour(const TPolyObj& figure, bool xorPen);
void MarkPolyNodes(const TPolyObj& figure);
void RenderPoly(const TPolyObj& figure);
void DrawPolyCanvas(const TPolyObj& figure);
void PreparePolyFill(const TPolyObj& figure);
void RenderPolyFill(const TPolyObj& figure);
// Draws the figure four times larger into a bitmap of the region's background and
// brings it back by area averaging.
void RenderPolySmooth(const TPolyObj& figure);
void MeasurePolyFromPoint(const TPolyObj& figure, IPoint screen);
void PlotPolyPaths(const TPolyObj& figure);

// Even-odd fill of closed point rings (each ends on its first point), rows and columns
// limited to the clip rectangle.
void FillPointRings(const std::vector<std::vector<IPoint>>& rings);
void FillPolyFrames(const PolyFrameObj& frames);
void FillScanSpan(int32_t x1, int32_t x2, int32_t y);

}  // namespace kv
