/*
 * Turns contours and figures into plotter calls. PlotSegments walks a contour's nodes for
 * wireframes, recorded paths and hit tests alike; flags in the shared plot context, chiefly the
 * probe flag, decide what the walk does. To render a figure into a bitmap, PreparePolyFill sets
 * the colour or gradient and the fill mode, then RenderPolyFill records the closed outlines as
 * point frames, fills them row by row and strokes the line on top. The scan-line fill hands its
 * spans to FillScanSpan, which clips, probes or paints them and counts them in LastFill, from
 * which the edge smoothing then takes its strength. Nearly all of this state is global, so the
 * order of calls matters and much of it is saved and put back around a drawing.
 */
#include "kv/chart/contours/FigureDrawing.h"

#include <algorithm>
#include <cmath>

#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/foundation/Checked.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

uint8_t DrawingBreak = 0;
ChartProgressFn ChartProgressHook = nullptr;
int32_t HitContourIndex = 0;
int32_t HitNodeIndex = 0;
IPoint ProbeWorldPoint;
int32_t WireframeColor = 0xFFFFFF;
int32_t HighlightColor = 0x00FFFF;
int32_t MarkColor = 0x00FF00;
uint8_t ScreenCoordinateMode = 0;
uint8_t SmoothRendering = 0;
int32_t SmoothRenderLimit = 0;
uint8_t SmoothRenderEnabled = 0;
uint8_t SmoothChartUnits = 0;
FillStatistics LastFill;
uint8_t EdgeSmoothing = 0;
ScanSpanFn ScanSpanPainter = nullptr;

bool IsDrawingStopped() { return DrawingBreak != 0; }

namespace {

PlotContextRec& P = PlotContext;

IPoint ToScreen(IPoint world) {
  IPoint s;
  MapWorldToScreen(world, s);
  return s;
}

// A hit at node 0: the probe point lies near the start point (modes 1 and 2) or inside
// the contour (mode 5). Other modes go on to the segments.
bool ProbeStart(const TContObj& cont, bool screen) {
  if (P.probeKind == 1 || P.probeKind == 2) {
    const IPoint s = screen ? cont.start : ToScreen(cont.start);
    if (CalcPointDistance(s, P.probePoint) < P.probeTolerance) {
      P.hit = 1;
      HitNodeIndex = 0;
      return true;
    }
  } else if (P.probeKind == kProbeInside) {
    // Glyph outlines placed on the screen are tested against the screen point.
    if (IsInsideByWinding(cont, screen ? P.probePoint : ProbeWorldPoint)) {
      P.hit = 1;
      HitNodeIndex = 0;
    }
    // Mode 5 is settled here whether or not it hit: true keeps the caller from walking the
    // segments.
    return true;
  }
  return false;
}

// Whether a probe of the outline (mode 1) or of the chord ends (mode 2) can hit a
// segment: every chord of a curve lies in the box of its four points.
bool SegmentOutOfReach(IPoint a, IPoint b, IPoint c, IPoint d, bool straight) {
  if (P.probeKind != 1 && P.probeKind != 2) return false;
  int64_t x1 = std::min(a.x, d.x), x2 = std::max(a.x, d.x), y1 = std::min(a.y, d.y), y2 = std::max(a.y, d.y);
  // The control points of a straight segment are left out of the box because PlotSegments passes
  // them unmapped.
  if (!straight) {
    x1 = std::min<int64_t>({x1, b.x, c.x});
    x2 = std::max<int64_t>({x2, b.x, c.x});
    y1 = std::min<int64_t>({y1, b.y, c.y});
    y2 = std::max<int64_t>({y2, b.y, c.y});
  }
  // The reach is one pixel more than the tolerance, in 64 bits so that coordinates near the int32
  // limits cannot overflow. With tolerance 3 and a box from x = 10 to 20, probes at x 6 to 24
  // still get the exact test; 5 and 25 are skipped.
  const int64_t r = int64_t{P.probeTolerance} + 1, px = P.probePoint.x, py = P.probePoint.y;
  return px < x1 - r || px > x2 + r || py < y1 - r || py > y2 + r;
}

// Each segment starts where the one before ended, so only the new points are mapped. Segment i
// ends at node i, counted from 1, which leaves 0 for the start point. In a probe the walk ends at
// the first hit, so P.hit must be 0 on entry or the first node is reported.
void PlotSegments(const TContObj& cont, bool screen, bool breakTest) {
  int32_t i = 1;
  IPoint ss = screen ? cont.start : ToScreen(cont.start);
  for (const TNodeObj* n = cont.first; n; n = n->next, ++i) {
    const bool straight = IsLineNode(*n);
    const IPoint a = screen ? n->anchor : ToScreen(n->anchor);
    IPoint c1 = n->c1, c2 = n->c2;
    if (!screen && !straight) {
      c1 = ToScreen(c1);
      c2 = ToScreen(c2);
    }
    if (!P.probe || !SegmentOutOfReach(ss, c1, c2, a, straight)) PlotScreenBezier(ss, c1, c2, a, straight);
    ss = a;
    if (P.probe && P.hit) {
      HitNodeIndex = i;
      return;
    }
    if (breakTest && IsDrawingStopped()) return;
  }
}

// A probe changes no pen state and looks at the start point first, since PlotSegments reports only
// nodes from 1 on. A drawing uses the XOR pen, so drawing the same contour again takes it off.
void DrawContourWith(const TContObj& cont, bool screen) {
  if (P.probe) {
    if (ProbeStart(cont, screen)) return;
    PlotSegments(cont, screen, true);
    return;
  }
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotColor(WireframeColor);
  PlotSegments(cont, screen, !screen);
  PopPlotState();
}

}  // namespace

void DrawContour(const TContObj& cont) { DrawContourWith(cont, ScreenCoordinateMode != 0); }

void DrawContourScreen(const TContObj& cont) { DrawContourWith(cont, true); }

void DrawContourInColour(const TContObj& cont, int32_t color, bool xorPen) {
  PushPlotState();
  SetPlotPenMode(xorPen ? pmXor : pmCopy);
  SetPlotColor(color);
  PlotSegments(cont, ScreenCoordinateMode != 0, true);
  PopPlotState();
}

namespace {

void PlotPath(const TContObj& cont, bool screen) {
  const IPoint s = screen ? cont.start : ToScreen(cont.start);
  // The segments that follow supply only their later points, so the start has to be given first:
  // as a recorded point while recording, otherwise as a pen move.
  if (RecordingActive)
    PlotPathPoint(s);
  else
    PlotMoveTo(s);
  PlotSegments(cont, screen, !screen);
}

}  // namespace

void PlotContourPath(const TContObj& cont) { PlotPath(cont, ScreenCoordinateMode != 0); }

void PlotContourPathScreen(const TContObj& cont) { PlotPath(cont, true); }

void MarkContourStart(const TContObj& cont) {
  PushPlotState();
  SetPlotColor(MarkColor);
  PlotXorSquare(ToScreen(cont.start), P.markerSize - 1);
  PopPlotState();
}

void MarkContourNodes(const TContObj& cont) {
  MarkContourStart(cont);
  PushPlotState();
  for (const TNodeObj* n = cont.first; n; n = n->next) PlotWorldMarker(n->anchor, MarkColor);
  PopPlotState();
}

void DrawNodeHandles(const TNodeObj* previous, const TNodeObj& node, const TNodeObj* next, IPoint segmentStart) {
  PushPlotState();
  PlotWorldMarker(node.anchor, MarkColor);
  PopPlotState();
  // A straight node has no handles, so its marker is all it gets.
  if (IsLineNode(node)) return;
  const std::array<IPoint, 4> segment{ToScreen(segmentStart), ToScreen(node.c1), ToScreen(node.c2),
                                      ToScreen(node.anchor)};
  // Of the neighbours only the handles next to this segment matter: c2 of the node before and c1
  // of the node after. A missing or straight neighbour passes an empty point that its false flag
  // marks as unused.
  const bool before = previous && !IsLineNode(*previous), after = next && !IsLineNode(*next);
  const std::array<IPoint, 2> neighbours{before ? ToScreen(previous->c2) : IPoint{},
                                         after ? ToScreen(next->c1) : IPoint{}};
  PlotCurveHandles(segment, before, after, neighbours);
}

void DrawNodeSegment(const TNodeObj& node, IPoint segmentStart) {
  PushPlotState();
  SetPlotPenMode(pmXor);
  SetPlotColor(HighlightColor);
  PlotWorldBezier(segmentStart, node.c1, node.c2, node.anchor, IsLineNode(node));
  PopPlotState();
}

// ---- Figures ----

void DrawPolyWire(const TPolyObj& figure) {
  if (!P.probe) {
    for (const auto& c : figure.contours) {
      DrawContour(*c);
      if (IsDrawingStopped()) return;
    }
    return;
  }
  HitContourIndex = 0;
  const int32_t n = figure.count();
  // The inside test goes from the last contour to the first, so where contours overlap the later
  // one wins; the other probes go forward. With three contours the order is 3, 2, 1 against 1, 2,
  // 3. HitContourIndex stays 0 when nothing is hit.
  const bool topFirst = P.probeKind == kProbeInside;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t i = topFirst ? n - k : k + 1;
    DrawContour(figure.contour(i));
    if (P.hit) {
      HitContourIndex = i;
      return;
    }
    if (IsDrawingStopped()) return;
  }
}

void DrawPolyInColour(const TPolyObj& figure, bool xorPen) {
  for (const auto& c : figure.contours) {
    // The XOR of the two colours turns a wireframe already on the screen into the highlight when
    // the pen is XOR too: over black, 0xFFFFFF ^ 0xFF0000 gives 0x00FFFF. A second such call
    // brings the wireframe back.
    DrawContourInColour(*c, HighlightColor ^ WireframeColor, xorPen);
    if (IsDrawingStopped()) return;
  }
}

void MarkPolyNodes(const TPolyObj& figure) {
  for (const auto& c : figure.contours) MarkContourNodes(*c);
}

// Target mode 1 paints into the plot bitmap and mode 0 onto the canvas; with another mode nothing
// is drawn. The supersampled way needs both switches on and a limit below 55.
void RenderPoly(const TPolyObj& figure) {
  if (P.targetMode == 1) {
    if (SmoothRendering && SmoothRenderLimit < 55 && SmoothRenderEnabled) {
      RenderPolySmooth(figure);
      return;
    }
    PreparePolyFill(figure);
    RenderPolyFill(figure);
  } else if (P.targetMode == 0) {
    DrawPolyCanvas(figure);
  }
}

namespace {

// A span painter is a plain function pointer without a context argument, so the canvas reaches
// CanvasSpan through this variable, which must be set before the painter is installed.
TCanvas* CanvasForSpans = nullptr;

void CanvasSpan(int32_t x1, int32_t x2, int32_t y) {
  CanvasForSpans->MoveTo(x1, y);
  // x2 belongs to the span, so the line goes one further; a span of a single pixel would otherwise
  // start and end on the same point.
  CanvasForSpans->LineTo(x2 + 1, y);
}

}  // namespace

// Records all outlines into the shared point buffer once and uses them twice, for the fill and
// then for the line. A buffer that already exists is reused and left in place; one made here is
// freed at the end.
void DrawPolyCanvas(const TPolyObj& figure) {
  TCanvas* canvas = P.canvas;
  if (!canvas || figure.contours.empty()) return;
  const bool ownBuffer = PointBuffer.empty();
  if (ownBuffer) CreatePointBuffer();
  // Points past the buffer's 32000 are dropped: what fits is drawn.
  PointCount = 0;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  StartPointRecording();
  for (const auto& c : figure.contours) {
    const int32_t from = PointCount;
    PlotContourPath(*c);
    // Ranges are half open: contours of 5 and 4 points give (0, 5) and (5, 9). A contour that
    // recorded nothing gets no range, so the front() and back() calls below have a point to read.
    if (PointCount > from) ranges.emplace_back(from, PointCount);
    if (IsDrawingStopped()) break;
  }
  StopPointRecording();
  // The last contour alone decides whether the figure is filled.
  const bool closed = figure.contours.back()->closed;
  const TPen savedPen = canvas->pen;
  const TBrush savedBrush = canvas->brush;
  if (closed) {
    ApplyFillToBrush(figure, *canvas);
    if (canvas->brush.style != bsClear) {
      std::vector<std::vector<IPoint>> rings;
      for (auto [a, b] : ranges) {
        rings.emplace_back(PointBuffer.begin() + a, PointBuffer.begin() + b);
        // The fill builds edges only between neighbouring points, so a ring must end on its first
        // point.
        if (!(rings.back().front() == rings.back().back())) rings.back().push_back(rings.back().front());
      }
      if (canvas->KeepsShapes()) {
        canvas->FillRings(rings);
      } else {
        // Spans are drawn as lines, so the pen has to take the brush's colour for the fill.
        canvas->pen = TPen{canvas->brush.color, 1, psSolid, pmCopy};
        CanvasForSpans = canvas;
        const ScanSpanFn saved = ScanSpanPainter;
        ScanSpanPainter = CanvasSpan;
        FillPointRings(rings);
        ScanSpanPainter = saved;
      }
    }
  }
  // The fill may have left the pen in the brush's colour, so the line style is applied to the
  // saved pen.
  canvas->pen = savedPen;
  canvas->pen.mode = pmCopy;
  ApplyLineToPen(figure, *canvas);
  if (canvas->pen.style != psClear && canvas->KeepsShapes()) {
    std::vector<std::vector<IPoint>> lines;
    for (auto [a, b] : ranges) lines.emplace_back(PointBuffer.begin() + a, PointBuffer.begin() + b);
    canvas->Polylines(lines);
  } else if (canvas->pen.style != psClear)
    for (auto [a, b] : ranges) {
      canvas->MoveTo(PointBuffer[size_t(a)].x, PointBuffer[size_t(a)].y);
      for (int32_t i = a + 1; i < b; ++i) canvas->LineTo(PointBuffer[size_t(i)].x, PointBuffer[size_t(i)].y);
    }
  canvas->pen = savedPen;
  canvas->brush = savedBrush;
  if (ownBuffer) FreePointBuffer();
}

namespace {

IRectObj ScreenBounds(const TPolyObj& figure) {
  IRectObj r = figure.bounds;
  if (!ScreenCoordinateMode) MapIRectToScreenSorted(figure.bounds, r);
  return r;
}

}  // namespace

// Must run before RenderPolyFill, which fills with the colour, gradient state and fill mode left
// here. A figure with neither a solid nor a gradient fill leaves all of them as they were.
void PreparePolyFill(const TPolyObj& figure) {
  int32_t color = 0;
  GradientRec g;
  if (GetSolidFill(figure, color)) {
    SetPlotColor(color);
    P.fillMode = 2;
    return;
  }
  if (!GetGradientFill(figure, g)) return;
  GradientStateRec& s = GradientState;
  s.current = g;
  SetGradientColors(g.color1, g.color2);
  const IRectObj bounds = ScreenBounds(figure);
  IPoint centre;
  GetMidPoint({bounds.x1, bounds.y1}, {bounds.x2, bounds.y2}, centre);
  s.current.centreX = centre.x;
  s.current.centreY = centre.y;
  if (figure.fillKind == 4) {
    IRectObj r = bounds;
    if (g.angle != 0) {
      // The extent of a turned gradient is measured on a copy rotated about the middle of the
      // figure's bounds; the figure itself stays as it is. A resulting width of 101 gives an
      // extent of 100.
      TPolyObj copy;
      CopyPoly(copy, figure);
      IPoint worldCentre;
      GetMidPoint({figure.bounds.x1, figure.bounds.y1}, {figure.bounds.x2, figure.bounds.y2}, worldCentre);
      RotatePoly(copy, worldCentre, g.sine, g.cosine);
      r = ScreenBounds(copy);
    }
    s.linearOriginX = r.x1;
    s.extent = std::abs(r.width - 1);
    P.fillMode = 4;
  } else if (figure.fillKind == 5) {
    // The gradient's centre is an offset from the middle in percent of the bounds: 25 with a width
    // of 200 moves it 50 pixels to the right.
    const IPoint c{CheckedInt32(centre.x + int64_t(RoundHalfEven(bounds.width * g.centreX / 100.0))),
                   CheckedInt32(centre.y + int64_t(RoundHalfEven(bounds.height * g.centreY / 100.0)))};
    s.current.centreX = c.x;
    s.current.centreY = c.y;
    MeasurePolyFromPoint(figure, c);
    // With the centre within the bounds the gradient starts right at it; outside, it starts at the
    // nearest outline point. Distances of 20 and 120 then give an extent of 100. If nothing was
    // measured, nearest is still INT32_MAX and the negative difference becomes 0.
    if (IsXYInIRect(bounds, c.x, c.y)) s.nearest = 0;
    s.extent = std::max(s.farthest - s.nearest, 0);
    P.fillMode = 5;
  } else if (figure.fillKind == 6) {
    s.shapeBounds = bounds;
    s.shapeRectFlag = 0;
    // Half the shorter side, but at least 1: bounds of 80 by 50 give 25.
    s.extent = std::max(std::min(bounds.width / 2, bounds.height / 2), 1);
    P.fillMode = 6;
  }
}

// Turns each closed contour into one frame of the recorded set. The frame buffers must exist and
// frame recording must be on, or nothing is collected.
void PlotPolyPaths(const TPolyObj& figure) {
  if (!RecordFrame || !RecordedFrameSet) return;
  for (const auto& c : figure.contours) {
    if (!c->closed) continue;
    PlotContourPath(*c);
    if (CloseFrame(*RecordFrame))
      AddPolyFrame(*RecordedFrameSet, *RecordFrame);
    // Emptied whether or not the frame was taken over, or the next contour's points would be added
    // to this one's.
    while (!RecordFrame->empty) {
      IPoint dropped;
      TakeTailObjItem(*RecordFrame, &dropped);
    }
    if (IsDrawingStopped()) return;
  }
}

namespace {

// True while RenderPolySmooth fills its enlarged copy; RenderPolyFill then leaves out edge
// smoothing, as the step down already softens the edges.
bool Supersampling = false;

// The closed contours, each plotted so that its inside lies on the same side.
template <typename F>
void ForEachClosedContourOriented(const TPolyObj& figure, F plot) {
  for (const auto& c : figure.contours) {
    if (!c->closed) continue;
    if (c->orientation >= 0) {
      plot(*c);
    } else {
      // The turned copy lives only for the call, so `plot` must not keep a reference to its
      // argument. The figure keeps its own orientation.
      TContObj reversed;
      CopyContour(reversed, *c);
      ReverseContour(reversed);
      plot(reversed);
    }
  }
}

void PlotOriented(const TPolyObj& figure, bool progress) {
  int32_t n = 0, i = 0;
  // Only closed contours are counted, as only they are plotted: four of them report 0.25, 0.5,
  // 0.75 and 1.
  for (const auto& c : figure.contours) n += c->closed ? 1 : 0;
  ForEachClosedContourOriented(figure, [&](const TContObj& c) {
    if (ScreenCoordinateMode)
      PlotContourPathScreen(c);
    else
      PlotContourPath(c);
    ++i;
    if (progress && ChartProgressHook) ChartProgressHook("", double(i) / n);
  });
}

// Set when a smoothing pass had no view's pixel stack to work in and made its own.
bool OwnPixelStack = false;

// The edge-collect pass: the background along the edges, before the fill covers it.
void CollectPolyEdges(const TPolyObj& figure) {
  // Remembered until PlotPolyPathsSpread, which frees the stack, so the two calls belong together.
  // Both reset the step counter and plot the same contours in the same order.
  OwnPixelStack = !P.pixelStack;
  if (OwnPixelStack)
    CreatePlotPixelStack();
  else
    ClearHardStack(*P.pixelStack);
  P.smoothing = 1;
  P.savingPixels = 1;
  P.stepCounter = 0;
  PlotOriented(figure, true);
  P.savingPixels = 0;
  P.smoothing = 0;
}

}  // namespace

// The thinner of the two mean sizes decides, as it gives the larger factor. 1000 pixels in 100
// spans have a mean of 10 and give (1/10 + 1) / 2 = 0.55; 40 rows in 2 runs give 0.525; the result
// is 0.55. Means of 1 or less give 1, large ones approach 0.5. Without spans or runs a mean of 100
// is assumed.
double CalcEdgeSpreadFactor(const FillStatistics& stats) {
  const double m1 = stats.spans > 0 ? double(stats.pixels) / double(stats.spans) : 100;
  const double m2 = stats.runs > 0 ? double(stats.runSum) / double(stats.runs) : 100;
  const auto f = [](double m) { return m > 1 ? (1 / m + 1) / 2 : 1.0; };
  return std::min(std::max(f(m1), f(m2)), 1.0);
}

void PlotPolyPathsSpread(const TPolyObj& figure) {
  P.smoothOpacity = CalcEdgeSpreadFactor(LastFill);
  P.smoothing = 1;
  P.stepCounter = 0;
  PlotOriented(figure, false);
  P.smoothing = 0;
  // The view's stack stays for the next figure; only one made here goes.
  if (OwnPixelStack)
    FreePlotPixelStack();
  else if (P.pixelStack)
    ClearHardStack(*P.pixelStack);
  OwnPixelStack = false;
}

// The fill comes first and the line is stroked over it. Only closed contours are filled, while the
// line follows open ones too. Frame buffers already present are used and kept; otherwise they
// exist just for this call.
void RenderPolyFill(const TPolyObj& figure) {
  const int32_t savedFillMode = P.fillMode, savedWidth = P.penWidth;
  P.penWidth = 1;
  SetPlotPenMode(pmCopy);
  if (figure.fillKind != 0) {
    const bool ownBuffers = !RecordFrame;
    if (ownBuffers) CreateFrameBuffers();
    StartFrameRecording();
    PlotPolyPaths(figure);
    StopFrameRecording();
    // Outlines placed on the screen (a vector text's glyphs) are smoothed as their own
    // smoothing option says; other figures when the switch is on.
    const bool smooth = !Supersampling && (ScreenCoordinateMode ? SmoothRenderEnabled != 0 : EdgeSmoothing != 0);
    if (smooth) CollectPolyEdges(figure);
    // Cleared before the fill so that the smoothing strength comes from this figure alone.
    LastFill = {};
    FillPolyFrames(*RecordedFrameSet);
    ClearPolyFrameObj(*RecordedFrameSet);
    if (smooth) PlotPolyPathsSpread(figure);
    if (ownBuffers) FreeFrameBuffers();
  }
  P.fillMode = savedFillMode;
  int32_t width = 0, color = 0;
  StyledLineRec styled;
  if (GetPixelLine(figure, width, color) && figure.lineKind == 1 && width == 1) {
    SetPlotColor(color);
    SetPlotLinePattern(-1, 0);
    for (const auto& c : figure.contours) PlotContourPath(*c);
  } else if (GetStyledLine(figure, styled) && styled.width >= 1) {
    SetPlotColor(styled.color & 0x7FFFFFFF);  // bit 31 of a styled colour is not drawn
    SetPlotLinePattern(styled.dash, 0);
    // The width follows the zoom but never vanishes: 4 at zoom 0.5 gives 2, and 1 at zoom 0.25
    // still gives 1.
    P.penWidth = std::max(RoundClampInt32(styled.width * ViewZoom), 1);
    for (const auto& c : figure.contours) PlotContourPath(*c);
    SetPlotLinePattern(-1, 0);
  }
  P.penWidth = savedWidth;
}

// Points the plotter's bitmap, zoom, origin and view at an enlarged bitmap, runs the ordinary fill
// there and puts everything back before the result is drawn into the real one. New view state that
// the fill reads must join the values saved here.
void RenderPolySmooth(const TPolyObj& figure) {
  if (!P.bitmap || P.bitmap->width <= 0 || figure.contours.empty()) return;
  const double zoom = ViewZoom;
  const IPoint origin = ViewOrigin;
  const TRect view = ScreenViewRect;
  const IRectObj clip = ScreenClipRect;
  const uint8_t screenMode = ScreenCoordinateMode;
  TPolyObj copy;
  CopyPoly(copy, figure);
  // The enlarged zoom stops at 1: zoom 0.1 becomes 0.4, but 0.5 becomes 1 and not 2.
  const double fine = std::min(zoom * 4, 1.0);
  IPoint mid;
  GetMidPoint({copy.bounds.x1, copy.bounds.y1}, {copy.bounds.x2, copy.bounds.y2}, mid);
  // In screen units the region is these bounds as they are, so it has to be taken before the copy
  // is scaled.
  IRectObj region = copy.bounds;
  if (SmoothChartUnits)
    MapIRectToScreenSorted(copy.bounds, region);
  else
    ScalePoly(copy, mid.x, mid.y, 1 / fine, 1 / fine);
  // The region is small by its use; a huge one is not worth a bitmap of its own.
  constexpr double kLargest = 4096;
  const double w = copy.bounds.width * fine + 10, h = copy.bounds.height * fine + 10;
  // Written as a negated <= so that a size that is not a number also takes the ordinary way.
  if (!(w <= kLargest && h <= kLargest) || region.width <= 0 || region.height <= 0) {
    PreparePolyFill(figure);
    RenderPolyFill(figure);
    return;
  }
  auto fineBitmap = std::make_unique<BMFast>();
  InitBMFast(*fineBitmap, RoundClampInt32(w), RoundClampInt32(h), P.bitmap->bytesPerPixel);
  StretchBMFastRegion(*P.bitmap, *fineBitmap, region.x1, region.y1, region.x2, region.y2);
  int32_t color;
  // Black equals the transparent colour 0 of the step down and would disappear, so the copy is
  // filled with 0x010101 instead.
  if (GetSolidFill(copy, color) && (color & 0xFFFFFF) == 0) SetSolidFill(copy, int32_t(uint32_t(color) | 0x010101u));
  std::unique_ptr<BMFast> target = std::move(P.bitmap);
  P.bitmap = std::move(fineBitmap);
  ViewZoom = fine;
  ViewOrigin = mid;
  SetChartViewRect({0, 0, P.bitmap->width - 1, P.bitmap->height - 1});
  ScreenCoordinateMode = 0;
  Supersampling = true;
  PreparePolyFill(copy);
  RenderPolyFill(copy);
  Supersampling = false;
  // The real bitmap has to be back in place before the final step, which draws into P.bitmap.
  fineBitmap = std::move(P.bitmap);
  P.bitmap = std::move(target);
  ScreenCoordinateMode = screenMode;
  ViewZoom = zoom;
  ViewOrigin = origin;
  SetChartViewRect(view);
  ScreenClipRect = clip;
  // 0 is the transparent colour of the step down.
  SmoothStretchDrawBMFast(*fineBitmap, *P.bitmap, region.x1, region.y1, region.width, region.height, 0, 0);
}

// Plots the outline in probe mode 3, which leaves the smallest and largest distance from `screen`
// in GradientState. That mode is not narrowed by SegmentOutOfReach, so far segments are measured
// as well. The probe state of the caller is put back.
void MeasurePolyFromPoint(const TPolyObj& figure, IPoint screen) {
  const uint8_t savedProbe = P.probe, savedHit = P.hit;
  const int32_t savedKind = P.probeKind;
  const IPoint savedReference = P.reference;
  GradientState.nearest = INT32_MAX;
  GradientState.farthest = 0;
  P.probe = 1;
  P.probeKind = 3;
  P.reference = screen;
  // A hit left by an earlier hit test would stop the walk after its first segment.
  P.hit = 0;
  for (const auto& c : figure.contours) PlotContourPath(*c);
  P.probe = savedProbe;
  P.hit = savedHit;
  P.probeKind = savedKind;
  P.reference = savedReference;
}

// ---- Scan-line fill ----

void FillScanSpan(int32_t x1, int32_t x2, int32_t y) {
  if (x1 > x2) std::swap(x1, x2);
  const IRectObj& c = ScreenClipRect;
  x1 = std::max(x1, c.x1);
  x2 = std::min(x2, c.x2);
  if (x1 > x2 || y < c.y1 || y > c.y2) return;
  if (P.probe) {
    if (y == P.probePoint.y && P.probePoint.x >= x1 && P.probePoint.x <= x2) P.hit = 1;
    return;
  }
  if (ScanSpanPainter)
    ScanSpanPainter(x1, x2, y);
  else if (P.writeSpan)
    P.writeSpan(x1, x2, y);
  LastFill.pixels += int64_t{x2} - x1 + 1;
  ++LastFill.spans;
}

namespace {

int32_t Sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// std::nearbyint in the default rounding mode without the library call baseline x86-64
// makes of it: adding and taking off 1.5 * 2^52 rounds a double below 2^51 half to even.
inline double NearbyInt(double v) {
  // Depends on strict floating-point evaluation: a build that may reorder sums could fold this to
  // v itself. 2.5 gives 2 and 3.5 gives 4.
  constexpr double kShift = 6755399441055744.0;
  if (std::abs(v) < 2251799813685248.0) return (v + kShift) - kShift;
  return std::nearbyint(v);
}

struct RingEdge {
  IPoint p0, p1;
  int32_t lo, hi;
  size_t order;
  // An edge is walked in s steps, the larger of its width and height, so one of the step sizes is
  // 1 or -1. From (0, 0) to (4, 2) s is 4, stepX 1 and stepY 0.5. Flat edges leave all three at 0.
  int64_t s;
  double stepX, stepY;
  bool flat, shallow, steepOrVertical, peakStart;
};

// Rings as one run of points with the end of each; reused between figures, so the fill
// of a figure allocates nothing once the largest one has been seen.
struct RingScratch {
  std::vector<IPoint> points;
  std::vector<size_t> ends;
  std::vector<RingEdge> edges;
  // These point into `edges`, which must not grow or be sorted again while rows are being filled.
  std::vector<const RingEdge*> active;
  std::vector<int32_t> crossings;
};

RingScratch SharedScratch;
bool SharedScratchBusy = false;

// Closes a block of consecutive rows with crossings: rows 5 to 9 followed by an empty row add 5 to
// runSum and 1 to runs. Without an open block it does nothing.
void EndRowRun() {
  if (LastFill.currentRun == 0) return;
  LastFill.runSum += LastFill.currentRun;
  ++LastFill.runs;
  LastFill.currentRun = 0;
}

// Looks back from the ring's end for the last edge that is not horizontal and returns 1 for
// growing y, -1 for falling y. A ring that is all flat or has a single point gives 0.
int32_t ClosingDirection(const IPoint* ring, size_t size) {
  for (size_t i = size; i-- > 1;) {
    const int32_t d = Sign(int64_t{ring[i].y} - ring[i - 1].y);
    if (d != 0) return d;
  }
  return 0;
}

// The crossings of edge p0 -> p1 with row y, lo <= y <= hi; flat runs and horizontal
// edges on the row are painted at once. A vertex passed monotonically adds three
// crossings, a peak two.
void AddEdgeCrossings(const RingEdge& e, int32_t y, std::vector<int32_t>& crossings) {
  if (e.flat) {
    FillScanSpan(e.p0.x, e.p1.x, y);
    return;
  }
  const IPoint p0 = e.p0;
  const int64_t s = e.s;
  const double stepY = e.stepY, stepX = e.stepX;
  // A steep edge steps one row at a time, so the division is exact: its step count is the row distance.
  const int64_t n = e.steepOrVertical ? std::abs(int64_t{y} - p0.y) : int64_t(NearbyInt((y - double(p0.y)) / stepY));
  auto xAt = [&](int64_t m) { return int32_t(p0.x + int64_t(NearbyInt(double(m) * stepX))); };
  auto rowAt = [&](int64_t m) { return int64_t(p0.y + int64_t(NearbyInt(double(m) * stepY))); };
  const int32_t x = xAt(n);
  // A shallow edge covers several pixels of a row, so the run around step n is painted too. From
  // (0, 0) to (9, 3), row 1 has n = 3 and steps 2 to 4 round to it, which paints x 2 to 4.
  if (e.shallow) {
    int64_t m1 = n, m2 = n;
    while (m1 > 0 && rowAt(m1 - 1) == y) --m1;
    while (m2 < s && rowAt(m2 + 1) == y) ++m2;
    const int32_t x1 = xAt(m1), x2 = xAt(m2);
    if (x1 != x2) FillScanSpan(x1, x2, y);
  }
  // An edge's end counts twice and its start once, or not at all at a peak, so that the pairing
  // stays right. In the triangle (0, 0), (4, 4), (0, 8), row 4 gets 4, 4 from the first edge, 4
  // from the second and 0 from the third: spans 0 to 4 and 4 to 4. Row 0 gets just 0, 0, its
  // single point.
  if (n >= s) {
    crossings.push_back(x);
    crossings.push_back(x);
  } else if (n < 1 && e.peakStart) {
    // a peak or valley: the end of the edge before already counted twice
  } else {
    crossings.push_back(x);
  }
}

void FillRings(RingScratch& w) {
  if (w.ends.empty()) return;
  int32_t top = INT32_MAX, bottom = INT32_MIN, left = INT32_MAX, right = INT32_MIN;
  for (IPoint p : w.points) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
    left = std::min(left, p.x);
    right = std::max(right, p.x);
  }
  const IRectObj& clip = ScreenClipRect;
  if (top > clip.y2 || bottom < clip.y1 || left > clip.x2 || right < clip.x1) return;
  int32_t y1 = std::max(top, clip.y1), y2 = std::min(bottom, clip.y2);
  // A probe needs only the row of its point, so the loop below runs once.
  if (P.probe) {
    if (P.probePoint.y < y1 || P.probePoint.y > y2) return;
    y1 = y2 = P.probePoint.y;
  }
  // The direction before an edge is that of the last edge before it, in ring order, that
  // is not horizontal (the ring's closing direction for the first ones): fixed per edge,
  // so each row visits only the edges that reach it.
  w.edges.clear();
  size_t begin = 0;
  for (size_t end : w.ends) {
    const IPoint* r = w.points.data() + begin;
    const size_t size = end - begin;
    begin = end;
    int32_t direction = ClosingDirection(r, size);
    for (size_t i = 0; i + 1 < size; ++i) {
      const IPoint p0 = r[i], p1 = r[i + 1];
      RingEdge e{p0, p1, std::min(p0.y, p1.y), std::max(p0.y, p1.y), w.edges.size(), 0, 0, 0, false, false, false,
                 false};
      const int64_t dy = int64_t{p1.y} - p0.y, dx = int64_t{p1.x} - p0.x;
      e.flat = dy == 0;
      if (!e.flat) {
        e.s = std::max(std::abs(dx), std::abs(dy));
        e.stepY = double(dy) / double(e.s);
        e.stepX = double(dx) / double(e.s);
        e.shallow = std::abs(dy) < std::abs(dx);
        e.steepOrVertical = !e.shallow || dx == 0;
        e.peakStart = Sign(dy) != direction;
        direction = Sign(dy);
      }
      w.edges.push_back(e);
    }
  }
  // Sorting by first row lets the row loop take edges in with a single forward pass; the ring
  // order settles ties, so edges are visited in a fixed order.
  std::sort(w.edges.begin(), w.edges.end(),
            [](const RingEdge& a, const RingEdge& b) { return a.lo != b.lo ? a.lo < b.lo : a.order < b.order; });
  w.active.clear();
  size_t next = 0;
  for (int32_t y = y1; y <= y2 && !IsDrawingStopped(); ++y) {
    // On the first row this passes over all edges that start above the clip and keeps those still
    // reaching it: with y1 = 10, an edge over rows 2 to 15 enters and one over 2 to 6 does not.
    for (; next < w.edges.size() && w.edges[next].lo <= y; ++next)
      if (w.edges[next].hi >= y) w.active.push_back(&w.edges[next]);
    std::erase_if(w.active, [y](const RingEdge* e) { return e->hi < y; });
    w.crossings.clear();
    for (const RingEdge* e : w.active) AddEdgeCrossings(*e, y, w.crossings);
    if (w.crossings.size() >= 2) {
      std::sort(w.crossings.begin(), w.crossings.end());
      // Even-odd rule: the sorted crossings are taken in pairs, and what lies between two pairs
      // stays unpainted. A last one without a partner paints nothing.
      for (size_t i = 0; i + 1 < w.crossings.size(); i += 2) FillScanSpan(w.crossings[i], w.crossings[i + 1], y);
      ++LastFill.currentRun;
    } else {
      EndRowRun();
    }
    // Leaves before ++y would overflow.
    if (y == INT32_MAX) break;
  }
  EndRowRun();
}

// The shared scratch, or a fresh one should a span painter fill again from within a fill.
template <typename Gather>
void FillGathered(Gather gather) {
  RingScratch own;
  RingScratch& w = SharedScratchBusy ? own : SharedScratch;
  const bool shared = &w == &SharedScratch;
  w.points.clear();
  w.ends.clear();
  gather(w);
  if (shared) SharedScratchBusy = true;
  // The busy flag must be cleared on an exception as well, or later fills would each allocate a
  // scratch of their own.
  try {
    FillRings(w);
  } catch (...) {
    if (shared) SharedScratchBusy = false;
    throw;
  }
  if (shared) SharedScratchBusy = false;
}

}  // namespace

void FillPointRings(const std::vector<std::vector<IPoint>>& rings) {
  FillGathered([&rings](RingScratch& w) {
    for (const auto& r : rings) {
      if (r.empty()) continue;
      w.points.insert(w.points.end(), r.begin(), r.end());
      w.ends.push_back(w.points.size());
    }
  });
}

void FillPolyFrames(const PolyFrameObj& frames) {
  FillGathered([&frames](RingScratch& w) {
    for (size_t f = 0; f < frames.count && f < frames.frames.size(); ++f) {
      // Missing and empty frames add no entry to `ends`, so each ring passed on has at least one
      // point.
      if (!frames.frames[f] || frames.frames[f]->count <= 0) continue;
      const FrameObj& frame = *frames.frames[f];
      for (int32_t i = 0; i < frame.count; ++i) w.points.push_back(FramePoint(frame, i));
      w.ends.push_back(w.points.size());
    }
  });
}

}  // namespace kv
