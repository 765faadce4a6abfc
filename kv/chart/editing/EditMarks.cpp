/*
 * Draws the editing marks for the current work mode, tells whether picked nodes can be split or
 * joined, and keeps handles aligned where segments meet. All of it works on the shared ChartEdit
 * state. DrawEditMarks switches to XOR and dispatches by mode, so the same call shows the marks
 * and removes them again. The join functions go from a changed node to its neighbours and turn
 * their handles to suit.
 */
#include "kv/chart/editing/EditMarks.h"

#include <string>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/SelectionEnvelope.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/LineFillStyle.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"

namespace kv {

int32_t NodeEditColor = 0xFF00FF;
int32_t CurrentNodeColor = 0x0000FF;
int32_t StartPointColor = 0x00FF00;
int32_t ContourHighlightColor = 0xFFFF00;
int32_t ChanNodeColor = 0x00FFFF;
// Start of the segment whose handles were last drawn for the picked node; DrawPickedNodeMarks sets
// it.
IPoint SegmentStartPoint;

namespace {

int32_t PickCount() { return ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0; }

// A pick is a contour number and a node number, where node 0 means the start point. Positions
// count from 1 and must not exceed PickCount, as nothing is checked here.
I2Pair Pick(int32_t i) { return ChartEdit.pickedNodes->values[size_t(i)]; }

TContObj* FigureContour(int32_t c) {
  TPolyObj* f = ChartEdit.currentFigure;
  return f && c >= 1 && c <= f->count() ? &f->contour(c) : nullptr;
}

// Node k's anchor, or the start point for k = 0.
bool PickedPoint(const TContObj& cont, int32_t k, IPoint& p) {
  if (k == 0) {
    p = cont.start;
    return true;
  }
  const TNodeObj* n = GetContourNode(cont, k);
  if (!n) return false;
  p = n->anchor;
  return true;
}

}  // namespace

// Modes other than 1 to 3 keep the colours already set.
void SetEditMarkColors(int32_t workMode) {
  switch (workMode) {
    case 1:
      ChartEdit.markColor = SelectionHandleColor;
      ChartEdit.secondMarkColor = NodeEditColor;
      break;
    case 2:
      ChartEdit.markColor = DrawingColor;
      ChartEdit.secondMarkColor = WireframeColor;
      break;
    case 3:
      ChartEdit.markColor = NodeEditColor;
      ChartEdit.secondMarkColor = NodeEditColor;
      break;
    default:
      break;
  }
}

// A second call erases the marks only if mode, picks, colours and geometry are the same as at the
// first. Code that changes any of these calls it once before and once after. Pushing and popping
// the plot state keeps XOR from leaking into later drawing.
void DrawEditMarks() {
  PushPlotState();
  SetPlotPenMode(pmXor);
  switch (ChartEdit.workMode) {
    case 1:
    case 4:
    case 9:
      DrawSelectionXor();
      DrawSelectionHandles();
      break;
    case 2:
      DrawSelectedMarks(ChartEdit.markColor);
      DrawCurrentNodeMarks();
      break;
    case 3:
      DrawSelectedMarks(NodeEditColor);
      DrawCurrentContourMark();
      DrawPickedNodeMarks();
      break;
    case 7:
    case 8:
      DrawSelectionEnvelope();
      break;
    default:
      break;
  }
  PopPlotState();
}

void DrawSelectedMarks(int32_t color) {
  // The start point is saved round the marking below and put back, so the value left by
  // DrawPickedNodeMarks survives.
  const IPoint kept = SegmentStartPoint;
  const IArrayObj* sel = ChartEdit.selection.get();
  const ObjSetType* set = ChartEdit.mainSet;
  // Marks appear for a single selected object; with several selected nothing is drawn.
  if (sel && set && sel->count == 1) {
    const int32_t n = sel->values[1];
    if (n >= 1 && n <= set->count) {
      const int32_t saved = MarkColor;
      MarkColor = color;
      MarkChartObject(set->at(n));
      MarkColor = saved;
    }
  }
  SegmentStartPoint = kept;
}

void DrawCurrentNodeMarks() {
  if (ChartEdit.currentNode) PlotWorldMarker(ChartEdit.currentNode->anchor, CurrentNodeColor);
  if (ChartEdit.currentChanNode) PlotWorldMarker(ChartEdit.currentChanNode->point, ChanNodeColor);
}

void DrawCurrentNodeAltMark() {
  if (ChartEdit.currentNode) PlotWorldMarker(ChartEdit.currentNode->anchor, NodeEditColor);
}

// The contour already carries markColor in XOR, so adding markColor ^ highlight leaves the
// highlight: 0xFF00FF ^ 0xFFFF00 is 0x00FFFF, and 0xFF00FF ^ 0x00FFFF is 0xFFFF00 again.
void DrawCurrentContourMark() {
  if (ChartEdit.currentContour)
    DrawContourInColour(*ChartEdit.currentContour, ChartEdit.markColor ^ ContourHighlightColor, true);
}

// Besides drawing, this updates state: with one pick and a current node, the contour of that pick
// becomes the current contour, and SegmentStartPoint is set.
void DrawPickedNodeMarks() {
  const int32_t picks = PickCount();
  const int32_t mark = ChartEdit.markColor;
  if (ChartEdit.currentFigure) {
    for (int32_t i = 1; i <= picks; ++i) {
      const auto [c, k] = Pick(i);
      const TContObj* cont = FigureContour(c);
      IPoint p;
      if (!cont || !PickedPoint(*cont, k, p)) continue;
      PlotWorldMarker(p, (k > 0 ? CurrentNodeColor : StartPointColor) ^ mark);
    }
    TContObj* last = picks > 0 ? FigureContour(Pick(picks).first) : nullptr;
    const bool one = picks == 1 && ChartEdit.currentNode;
    // The start and the last node of a closed contour picked together act as one node.
    const bool joined = picks == 2 && ChartEdit.currentContour && ChartEdit.currentContour->closed &&
                        ChartEdit.currentNode && ChartEdit.currentNodeNumber == ChartEdit.currentContour->count;
    if ((one || joined) && last) {
      if (one) {
        ChartEdit.currentContour = last;
        ChartEdit.currentContourNumber = Pick(picks).first;
      }
      TContObj& cont = *ChartEdit.currentContour;
      const int32_t n = ChartEdit.currentNodeNumber;
      SegmentStartPoint = GetSegmentStart(cont, n);
      DrawNodeHandles(GetPrevContourNode(cont, n), *ChartEdit.currentNode, GetNextContourNode(cont, n),
                      SegmentStartPoint);
    }
  }
  if (TChanel* ch = ChartEdit.currentChanel) {
    for (int32_t i = 1; i <= picks; ++i) {
      const int32_t k = Pick(i).second;
      // For a channel, -1 stands for the root, and other numbers are looked up by name, 7 as "N7".
      // A pick with no such node is passed over.
      if (k == -1) {
        PlotWorldMarker(ch->root, StartPointColor ^ mark);
      } else if (const TChanNode* node = FindChanNodeByName(*ch, "N" + std::to_string(k))) {
        PlotWorldMarker(node->point, CurrentNodeColor ^ mark);
      }
    }
  }
}

// ---- Enabling checks ----

bool CanUnsplitContours() {
  TPolyObj* f = ChartEdit.currentFigure;
  if (!f || PickCount() != 2) return false;
  const auto [c1, k1] = Pick(1);
  const auto [c2, k2] = Pick(2);
  if (c1 < 1 || c1 > f->count() || c2 < 1 || c2 > f->count()) return false;
  auto startOf = [](int32_t k) { return k == 0; };
  // A contour without nodes has no last node; k > 0 keeps its start point from counting as one.
  auto lastOf = [&](int32_t c, int32_t k) { return k > 0 && k == f->contour(c).count; };
  if (c1 != c2) return (startOf(k1) && lastOf(c2, k2)) || (startOf(k2) && lastOf(c1, k1));
  return !f->contour(c1).closed && ((startOf(k1) && lastOf(c1, k2)) || (startOf(k2) && lastOf(c1, k1)));
}

bool CanSplitContour() {
  TPolyObj* f = ChartEdit.currentFigure;
  if (!IsCurrentObjectPoly() || !f) return false;
  const int32_t picks = PickCount();
  if (picks == 1) {
    const auto [c, k] = Pick(1);
    // A single pick must lie strictly inside the contour, since a cut at either end would leave
    // one part without segments.
    return c >= 1 && c <= f->count() && k > 0 && k < f->contour(c).count;
  }
  if (picks != 2) return false;
  const auto [c1, k1] = Pick(1);
  const auto [c2, k2] = Pick(2);
  if (c1 != c2 || c1 < 1 || c1 > f->count()) return false;
  const TContObj& cont = f->contour(c1);
  // On a closed contour the start and the last node share one place, so picking both means opening
  // it there.
  return cont.closed && ((k1 == 0 && k2 == cont.count) || (k2 == 0 && k1 == cont.count));
}

// ---- Joins ----

namespace {

// Q opposite R through A, keeping the length L.
void PutOpposite(IPoint& q, IPoint r, IPoint a, int32_t length) {
  const int32_t d = CalcPointDistance(r, a);
  // The negative factor leads to the far side of a: with a (0, 0), r (10, 0) and length 5 it is
  // -0.5, and q becomes (-5, 0). If r lies on a there is no direction, and q stays.
  if (d != 0) InterpolatePoint(a, r, q, -double(length) / d);
}

void PutOppositeKeeping(IPoint& q, IPoint r, IPoint a) { PutOpposite(q, r, a, CalcPointDistance(q, a)); }

IPoint Mirror(IPoint p, IPoint about) {
  IPoint q;
  InterpolatePoint(about, p, q, -1.0);
  return q;
}

// The node whose anchor is the meeting point decides the kind of join: the previous node on the
// side before, x itself on the side after. A symmetric join mirrors the handle with its length; a
// smooth one turns it and keeps its length.
void KeepJoinOn(TContObj& cont, int32_t n, TNodeObj& x, int32_t side) {
  if (side == kJoinSideBefore) {
    TNodeObj* p = GetPrevContourNode(cont, n);
    if (!p) return;
    if (IsSymmetricNode(*p) && !IsLineNode(*p)) p->c2 = Mirror(x.c1, p->anchor);
    if (IsSmoothNode(*p)) {
      if (IsCurveNode(*p))
        PutOppositeKeeping(p->c2, x.c1, p->anchor);
      else if (IsLineNode(*p))
        PutOppositeKeeping(x.c1, p->c1, p->anchor);
    }
  } else if (side == kJoinSideAfter) {
    TNodeObj* nx = GetNextContourNode(cont, n);
    if (!nx) return;
    if (IsSymmetricNode(x) && !IsLineNode(x)) nx->c1 = Mirror(x.c2, x.anchor);
    if (IsSmoothNode(x) && IsCurveNode(x)) {
      PutOppositeKeeping(nx->c1, x.c2, x.anchor);
      if (IsLineNode(*nx)) PutOppositeKeeping(x.c2, nx->anchor, x.anchor);
    }
  }
}

}  // namespace

void KeepNodeJoin(int32_t n, TNodeObj& node, int32_t side) {
  if (ChartEdit.currentContour) KeepJoinOn(*ChartEdit.currentContour, n, node, side);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
}

// Adjusts the joins around the node and then moves on while straight nodes follow that need the
// same treatment. It refreshes the contour's own bounds; the figure's totals are left to the
// caller.
void KeepNodeJoins(TContObj& contour, int32_t n, TNodeObj& node) {
  // A run of smooth straight nodes passes the adjustment on; on a closed contour it
  // could come round for ever, so it stops after one lap.
  TNodeObj* x = &node;
  for (int32_t steps = 0; x && steps <= contour.count; ++steps) {
    TNodeObj* following = nullptr;
    int32_t followingIndex = -1;
    if (IsLineNode(*x)) {
      const int32_t ni = NextNodeIndex(contour, n);
      TNodeObj* nx = ni > 0 ? GetContourNode(contour, ni) : nullptr;
      if (nx) {
        // A curve after a smooth straight node starts in the direction of the straight segment,
        // and the run ends there. If the next node is smooth but not a curve, it is visited next.
        if (IsSmoothNode(*x) && IsCurveNode(*nx))
          PutOppositeKeeping(nx->c1, x->c1, x->anchor);
        else if (IsSmoothNode(*nx))
          following = nx, followingIndex = ni;
      }
      // The curve before a straight segment is turned as well, so that it arrives in line with the
      // segment.
      if (TNodeObj* p = GetPrevContourNode(contour, n); p && IsCurveNode(*p) && IsSmoothNode(*p))
        PutOppositeKeeping(p->c2, x->anchor, p->anchor);
    } else {
      KeepJoinOn(contour, n, *x, kJoinSideAfter);
      const int32_t ni = NextNodeIndex(contour, n);
      TNodeObj* nx = ni > 0 ? GetContourNode(contour, ni) : nullptr;
      if (nx && IsLineNode(*nx)) following = nx, followingIndex = ni;
    }
    x = following;
    n = followingIndex;
  }
  UpdateContourBounds(contour);
}

}  // namespace kv
