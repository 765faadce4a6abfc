/*
 * Warps polygons and channels from a rectangle into a contour of four nodes, and draws and probes
 * that contour. An envelope starts as the contour of its rectangle. The Distort functions
 * overwrite each point with its image through MapEnvelopePoint, which picks one of three mappings,
 * and then rebuild the bounds. The stretch mapping ignores the contour and reads the global
 * reference points at the moment of the call, so these must be set beforehand.
 */
#include "kv/chart/objects/Envelope.h"

#include <array>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/foundation/Checked.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

uint8_t EnvelopeStretchMode = 0;
IPoint EnvelopeReference;
IPoint EnvelopeMovedReference;

namespace {

// The four anchors Q0..Q3 and each side's nodes; a contour that lost its shape reads as
// its start point everywhere.
const TNodeObj* NodeAt(const TContObj& c, int32_t n) { return GetContourNode(c, n); }

IPoint Anchor(const TContObj& c, int32_t n) {
  const TNodeObj* node = NodeAt(c, n);
  return node ? node->anchor : c.start;
}

using Grid = std::array<std::array<IPoint, 4>, 4>;

// Fills the rim of a 4 by 4 Bezier control grid from the contour. The contour runs round the
// shape, Q3, Q0, Q1, Q2 and back, so sides 3 and 4 are read backwards, c2 before c1; opposite rims
// then run the same way and can be blended. The four inner cells are not filled.
void GetEnvelopeFrame(const TContObj& c, Grid& g) {
  const auto ctl = [&](int32_t n, int32_t which) {
    const TNodeObj* node = NodeAt(c, n);
    if (!node) return c.start;
    return which == 1 ? node->c1 : node->c2;
  };
  const IPoint q0 = Anchor(c, 1), q1 = Anchor(c, 2), q2 = Anchor(c, 3), q3 = c.start;
  g[0] = {q3, ctl(1, 1), ctl(1, 2), q0};  // row 0
  g[3] = {q2, ctl(3, 2), ctl(3, 1), q1};  // row 3
  g[1][3] = ctl(2, 1);
  g[2][3] = ctl(2, 2);
  g[1][0] = ctl(4, 2);
  g[2][0] = ctl(4, 1);
}

std::array<IPoint, 4> GetEnvelopeEdge(const Grid& g, int32_t k, bool column) {
  if (column) return {g[0][k], g[1][k], g[2][k], g[3][k]};
  return g[size_t(k)];
}

// Adds the fraction f of the vector from `from` to `to` onto base. The difference is taken in
// double, so far points cannot overflow it.
IPoint Offset(IPoint base, IPoint from, IPoint to, double f) {
  return {RoundToInt32(base.x + f * (double(to.x) - from.x)), RoundToInt32(base.y + f * (double(to.y) - from.y))};
}

}  // namespace

void InitEnvelope(TEnvObj& envelope, const IRectObj& rect) {
  envelope.contour = std::make_unique<TContObj>();
  BuildRectContour(rect, *envelope.contour);
}

void DoneEnvelope(TEnvObj& envelope) { envelope.contour.reset(); }

void DrawEnvelope(const TEnvObj& envelope) {
  if (envelope.contour) DrawContour(*envelope.contour);
}

void DrawEnvelopeHandles(const TEnvObj& envelope) {
  if (!envelope.contour) return;
  PushPlotState();
  // In XOR mode a second identical call takes the handles off the screen again.
  SetPlotPenMode(pmXor);
  IPoint start = envelope.contour->start;
  for (const TNodeObj* n = envelope.contour->first; n; n = n->next) {
    if (!IsLineNode(*n)) {
      SetPlotLinePattern(int32_t(0xEEEEEEEE), 0);
      IPoint s, c1, c2, a;
      MapWorldToScreen(start, s);
      MapWorldToScreen(n->c1, c1);
      MapWorldToScreen(n->c2, c2);
      MapWorldToScreen(n->anchor, a);
      SetPlotColor(ControlHandleColor);
      PlotXorSquare(c1, PlotContext.markerSize - 1);
      PlotXorSquare(c2, PlotContext.markerSize - 1);
      PlotSegment(s, c1);
      PlotSegment(c2, a);
    }
    // One marker for each segment, at its start. The last anchor falls on the contour's start,
    // where a second XOR marker would wipe out the first.
    PlotNodeMarker(start);
    start = n->anchor;
  }
  PopPlotState();
}

// Hit testing reuses the drawing code: with the probe set, DrawContour leaves its findings in
// PlotContext.hit and the Hit globals.
int32_t HitEnvelopeNode(const TEnvObj& envelope, int32_t x, int32_t y) {
  if (!envelope.contour) return -1;
  PushPlotState();
  PlotContext.probe = 1;
  PlotContext.probeKind = 2;
  PlotContext.probePoint = {x, y};
  PlotContext.hit = 0;
  HitContourIndex = 0;
  HitNodeIndex = -1;
  DrawContour(*envelope.contour);
  // The result has to be taken before the probe fields are cleared below.
  const int32_t node = PlotContext.hit ? HitNodeIndex : -1;
  PlotContext.probe = 0;
  PlotContext.hit = 0;
  PopPlotState();
  return node == 4 ? 0 : node;
}

// Marks the same fractions u and v on opposite sides and takes the crossing of the two joining
// lines. Sides 2 and 3 end the loop in the opposite direction, hence 1 - u and 1 - v. With Q3
// (0,0), Q0 (100,0), Q1 (100,100), Q2 (0,100), u 0.25 and v 0.5 the lines x = 25 and y = 50 meet
// at (25,50).
void MapPointBilinear(IPoint& p, const IRectObj& rect, const TContObj& c) {
  double u, v;
  CalcIRectRelativePos(p, rect, u, v);
  const IPoint q0 = Anchor(c, 1), q1 = Anchor(c, 2), q2 = Anchor(c, 3), q3 = c.start;
  IPoint x1, x2, x3, x4;
  InterpolatePoint(q3, q0, x1, u);
  InterpolatePoint(q0, q1, x2, v);
  InterpolatePoint(q1, q2, x3, 1 - u);
  InterpolatePoint(q2, q3, x4, 1 - v);
  CalcLineIntersection(x1, x3, x2, x4, p);
}

// Finds the points l and r at height v on the left and right sides, then joins them by a Bezier
// curve whose control arms blend those of the top and bottom sides by 1 - v and v. At v = 0 this
// curve is exactly row 0, at v = 1 row 3, so the rim is kept.
void MapPointCoons(IPoint& p, const IRectObj& rect, const TContObj& c) {
  double u, v;
  CalcIRectRelativePos(p, rect, u, v);
  Grid g;
  GetEnvelopeFrame(c, g);
  const auto col0 = GetEnvelopeEdge(g, 0, true), col3 = GetEnvelopeEdge(g, 3, true);
  const auto row0 = GetEnvelopeEdge(g, 0, false), row3 = GetEnvelopeEdge(g, 3, false);
  IPoint l, r;
  CalcBezierPoint(col0[0], col0[1], col0[2], col0[3], l, v);
  CalcBezierPoint(col3[0], col3[1], col3[2], col3[3], r, v);
  IPoint c1 = Offset(l, row0[0], row0[1], 1 - v);
  c1 = Offset(c1, row3[0], row3[1], v);
  IPoint c2 = Offset(r, row0[3], row0[2], 1 - v);
  c2 = Offset(c2, row3[3], row3[2], v);
  CalcBezierPoint(l, c1, c2, r, p, u);
}

// Scales each axis linearly between the reference and the edge on the point's side, which stays
// fixed. With edges 0 and 100 and the reference moved from 40 to 60, 20 becomes 30 and 70 becomes
// 80.
void MapPointStretch(IPoint& p, const IRectObj& rect) {
  const auto axis = [](int32_t& q, int32_t c, int32_t moved, int32_t nearEdge, int32_t farEdge) {
    const int32_t e = q > c ? farEdge : nearEdge;
    // A reference lying on that edge would divide by zero, so the coordinate is left as it is.
    if (c == e) return;
    q = CheckedInt32(int64_t{e} + RoundClampInt64((double(q) - e) * (double(moved) - e) / (double(c) - e)));
  };
  axis(p.x, EnvelopeReference.x, EnvelopeMovedReference.x, rect.x1, rect.x2);
  axis(p.y, EnvelopeReference.y, EnvelopeMovedReference.y, rect.y1, rect.y2);
}

void MapEnvelopePoint(IPoint& p, bool curved, const IRectObj& rect, const TContObj& contour) {
  if (EnvelopeStretchMode)
    MapPointStretch(p, rect);
  else if (curved)
    MapPointCoons(p, rect, contour);
  else
    MapPointBilinear(p, rect, contour);
}

namespace {

bool IsCurvedEnvelope(const TContObj& c) { return c.first && !IsLineNode(*c.first); }

}  // namespace

void DistortPoly(TPolyObj& figure, const IRectObj& rect, const TContObj& contour) {
  const bool curved = IsCurvedEnvelope(contour);
  // A line node keeps only its ends under the mapping and would stay straight, so segments become
  // curves before their points are moved.
  if (curved) CurvePolySegments(figure);
  for (auto& cont : figure.contours) {
    MapEnvelopePoint(cont->start, curved, rect, contour);
    for (TNodeObj* n = cont->first; n; n = n->next) {
      MapEnvelopePoint(n->c1, curved, rect, contour);
      MapEnvelopePoint(n->c2, curved, rect, contour);
      MapEnvelopePoint(n->anchor, curved, rect, contour);
    }
    UpdateContourBounds(*cont);
  }
  UpdatePolyBounds(figure);
}

// Leaves the bounds alone; DistortChanel updates them once after the whole tree.
void DistortChanNodeTree(TChanNode& node, const IRectObj& rect, const TContObj& contour, bool curved) {
  MapEnvelopePoint(node.point, curved, rect, contour);
  for (auto& c : node.children) DistortChanNodeTree(*c, rect, contour, curved);
}

void DistortChanel(TChanel& channel, const IRectObj& rect, const TContObj& contour) {
  const bool curved = IsCurvedEnvelope(contour);
  MapEnvelopePoint(channel.root, curved, rect, contour);
  if (channel.rootNode) DistortChanNodeTree(*channel.rootNode, rect, contour, curved);
  UpdateChanelBounds(channel);
}

}  // namespace kv
