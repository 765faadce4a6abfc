/*
 * Turns mouse events in the font editor into selections, edits and new figures of the open glyph.
 * FontMouseDown chooses an action from the view mode and ChartEdit.workMode and records its stage
 * as a number in FontMouseState; FontMouseMove and FontMouseUp read that number to carry the
 * action on, so they depend on the press having come first. Moving, scaling, rotating or skewing
 * objects and shifting guides show a frame or a copy during the drag and change the glyph on
 * release. New nodes and node drags change the figure while the mouse moves.
 */
#include "kv/editors/fontedit/FontEditorMouse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/chart/fonts/VFont.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/fontedit/FontEditor.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

// NewEllipseFigure uses this as k for the first control point of a quarter arc and 1 - k for the
// second, so both ends of the arc are shaped alike.
constexpr double kEllipseControl = 0.48672566371681414;
constexpr int32_t kSelectionColor = 0xFFA0FF;
constexpr int32_t kNewObjectColor = 0x50D050;

// Drag bookkeeping.
IPoint FontPressPoint;
IPoint FontStartCorner;
// Two conventions share this variable: moving objects stores the press minus the frame corner and
// subtracts it later, while dragging nodes and control points stores the point minus the press and
// adds it.
IPoint FontDragOffset;
IPoint FontDragAnchor;  // the last point a node drag moved the nodes to
IPoint FontCorners[4];
// Middle of one side of the pressed frame, in screen pixels, chosen by the handle. Skew angles are
// measured around it, and FinishHandle maps it to world coordinates.
IPoint FontSkewReference;
// Direction of the mouse at the press. Later directions are taken relative to it, so the selection
// does not jump by the angle at which the handle was caught.
double FontStartAngle = 0;
double FontAngleSin = 0, FontAngleCos = 1;
// True when the press on an object altered the selection. It decides whether a following drag
// moves the objects and whether a release switches HandleMode.
bool FontChangedSelection = false;
IRectObj FrameAtPress;

// The guide being dragged, its axis and the copy that follows the mouse.
TGNode* PressedGuide = nullptr;
int32_t GuideKind = kGridX;
// An owned copy of the pressed guide. Mouse moves change its position and leave the glyph's own
// guide where it is until EndGuideDrag compares the two.
std::unique_ptr<TGNode> GuideCopy;
// Work modes put aside by BeginGuideDrag and taken back by PopGuideMode, the last one first.
int32_t GuideStack[100];
int32_t GuideStackCount = 0;

int32_t Tolerance() { return PlotContext.probeTolerance; }


// Starts a frame of no size at the press point. State 1 means "a band is being drawn" in whichever
// work mode called this, and each mode gives the finished band its own meaning on release.
void BeginBand(int32_t x, int32_t y, int32_t color) {
  FontRubberBandColor = color;
  FontMouseState = 1;
  FontPressPoint = {x, y};
  FontRubberBand = std::make_unique<IRectObj>();
  InitIRect(*FontRubberBand, x, y, x, y);
  DrawFontRubberBand();
  ShowFontView();
}

void FollowBand(int32_t x, int32_t y) {
  if (!FontRubberBand) return;
  // Drawing the band a second time in the same place takes it off the view. The corners may
  // therefore change only between the two draws, or the old outline would stay behind.
  DrawFontRubberBand();
  FontRubberBand->x2 = x;
  FontRubberBand->y2 = y;
  DrawFontRubberBand();
  ShowFontView();
  ReportFontPointer(x, y, 2);
}

// The band as a normalised screen rectangle, taken away from the view.
IRectObj TakeBand() {
  // Without a band the caller gets a rectangle of zeros.
  IRectObj band{};
  if (FontRubberBand) {
    // This draw erases the outline and has to come before the reset, while the band still holds
    // the coordinates it was drawn with.
    DrawFontRubberBand();
    band = *FontRubberBand;
    FontRubberBand.reset();
  }
  // The second corner follows the mouse and may lie left of or above the first. Sorting comes
  // before the sizes are computed: a drag from x 80 to x 30 becomes 30 to 80.
  NormalizeIRect(band);
  UpdateIRectSize(band);
  return band;
}

// Makes object p, counted from 1, the single selected one. The old picks are cleared before p is
// pushed. currentFigure is borrowed from the set and is null for an object without a polygon.
void SelectOnlyPressed(int32_t p) {
  ClearAllPicks();
  PushIArray(*Selection(), p);
  ChartEdit.currentObject = p;
  ChartEdit.currentFigure = FontSet().at(p).poly.get();
  UpdateSelectionFrame();
  CentrePivot();
}

// ---- Work mode 1: objects ----

void PressObjects(uint8_t shift, int32_t x, int32_t y) {
  // A new press starts without a duplicate. While this flag is set, the release takes no undo step
  // of its own and the right button makes no second copy.
  ChartEdit.duplicated = 0;
  // Handles are tested before objects and objects before guides, so a handle lying over a figure
  // still scales or turns the selection instead of picking the figure.
  if (SelectionCount() > 0 && HitSelectionHandle(x, y)) {
    FontDraggedHandle = DraggedHandle;
    FontMouseState = 5;
    FrameAtPress = SelectionFrame.screenFrame;
    FontRubberBand = std::make_unique<IRectObj>(SelectionFrame.screenFrame);
    FontRubberBandColor = kSelectionColor;
    const IRectObj& f = FrameAtPress;
    // The corners run round the frame from (x1, y1), so two neighbours in the array bound one
    // side, with 3 and 0 closing the ring.
    FontCorners[0] = {f.x1, f.y1};
    FontCorners[1] = {f.x2, f.y1};
    FontCorners[2] = {f.x2, f.y2};
    FontCorners[3] = {f.x1, f.y2};
    FontStartAngle = 0;
    FontAngleSin = 0;
    FontAngleCos = 1;
    // In HandleMode 1 even handles skew around the middle of a side and odd ones rotate around the
    // pivot. For a frame from (0, 0) to (100, 40), handle 2 takes corners 3 and 2 and gets the
    // reference (50, 40).
    if (HandleMode == 1 && FontDraggedHandle >= 1) {
      const auto mid = [](IPoint a, IPoint b) {
        IPoint m;
        GetMidPoint(a, b, m);
        return m;
      };
      switch (FontDraggedHandle) {
        case 2: FontSkewReference = mid(FontCorners[3], FontCorners[2]); break;
        case 4: FontSkewReference = mid(FontCorners[0], FontCorners[3]); break;
        case 6: FontSkewReference = mid(FontCorners[0], FontCorners[1]); break;
        case 8: FontSkewReference = mid(FontCorners[1], FontCorners[2]); break;
        default: break;
      }
      const bool skew = FontDraggedHandle % 2 == 0;
      CalcDirectionAngle(x, y, skew ? FontSkewReference : SelectionFrame.pivotScreen, FontStartAngle);
    }
    DrawFontRubberBand();
    ShowFontView();
    return;
  }
  const int32_t hit = HitTestChartObject(x, y, 1);
  if (hit > 0) {
    int32_t at = 0;
    const bool selected = FindIArrayValue(*Selection(), hit, at);
    // Pressing an object that is already selected, without Shift, leaves the selection alone.
    // FontMouseUp then reads this as a request to switch between the scaling and the turning
    // handles.
    FontChangedSelection = !selected || (shift & 1);
    if (FontChangedSelection) {
      ToggleSelection(hit, shift & 1, shift & 1);
      ChartEdit.currentObject = hit;
      UpdateSelectionFrame();
      CentrePivot();
      HandleMode = 2;
    }
    FontMouseState = 3;
    RedrawFontEditor();
    return;
  }
  if (BeginGuideDrag(x, y)) return;
  // Reached when nothing was hit. Without Shift the old selection goes at once; with Shift it
  // stays, so that the band can add to it.
  if (SelectionCount() > 0 && !(shift & 1)) ClearAllPicks();
  RedrawFontEditor();
  BeginBand(x, y, kSelectionColor);
}

void FinishObjectBand(uint8_t shift) {
  const IRectObj band = TakeBand();
  if (!(shift & 1)) ClearAllPicks();
  // A diagonal under 3 pixels counts as a click on empty space: without Shift it just deselects,
  // and no object is tested.
  if (CalcIRectDiagonal(band) >= 3) {
    // Object bounds are in world coordinates, so the band is mapped once instead of mapping every
    // object to the screen. The sorted mapping keeps the rectangle ordered even if an axis changes
    // direction.
    IRectObj world;
    MapIRectToWorldSorted(band, world);
    for (int32_t i = 1; i <= FontSet().count; ++i) {
      IRectObj b;
      ChartObjectBounds(FontSet().at(i), b);
      NormalizeIRect(b);
      if (IsIRectInside(world, b)) ToggleSelection(i, shift & 1, true);
    }
    UpdateSelectionFrame();
    CentrePivot();
  }
}

void DragHandle(int32_t x, int32_t y, uint8_t shift) {
  // Snapping comes first, so both the resized frame and the angle are worked out from the point on
  // the guide, not from the raw mouse position.
  SnapToGuides(x, y);
  DrawFontRubberBand();
  const IRectObj& f = FrameAtPress;
  if (HandleMode == 2 || FontDraggedHandle == 0) {
    // Both sides are passed on as shares of the longer one: a frame 200 wide and 100 high gives d
    // = 200, a height share of 0.5 and a width share of 1. A frame of no size gives d = 0 and is
    // not resized, which avoids dividing by zero.
    const double d = std::max(std::abs(double(f.width)), std::abs(double(f.height)));
    if (d > 0 && FontDraggedHandle >= 1)
      ResizeIRectByHandle(f, *FontRubberBand, x, y, int32_t(d), f.height / d, f.width / d, FontDraggedHandle, shift & 1);
  } else {
    const bool skew = FontDraggedHandle % 2 == 0;
    double a = 0;
    CalcDirectionAngle(x, y, skew ? FontSkewReference : SelectionFrame.pivotScreen, a);
    // Just the sine and cosine of the turn since the press are kept. Each move computes them
    // afresh from FontStartAngle, so rounding does not add up over a long drag.
    FontAngleSin = std::sin(a - FontStartAngle);
    FontAngleCos = std::cos(a - FontStartAngle);
  }
  DrawFontRubberBand();
  ShowFontView();
  // The angle is reported as dragged: past the opposite side it reads above 180.
  if (HandleMode == 1 && FontDraggedHandle >= 1 && FontWindow.setLabel) {
    const bool skew = FontDraggedHandle % 2 == 0;
    double a = 0;
    CalcDirectionAngle(x, y, skew ? FontSkewReference : SelectionFrame.pivotScreen, a);
    // Rounding hundredths of a degree and then dividing by 100 leaves two decimals: a turn of pi /
    // 6 gives 3000 and is shown as 30.
    const double degrees = RoundClampInt32((a - FontStartAngle) * 18000 / std::numbers::pi) / 100.0;
    FontWindow.setLabel(kFontCoordLabel,
                        std::string(skew ? "Skew Angle=" : "Rotate Angle=") + RealToText(degrees) + " g");
  } else if (HandleMode == 2 && FontDraggedHandle >= 1 && FontWindow.setLabel) {
    const double w0 = std::abs(double(f.width)), h0 = std::abs(double(f.height));
    const double w = double(FontRubberBand->x2) - FontRubberBand->x1, h = double(FontRubberBand->y2) - FontRubberBand->y1;
    // Percentage of the size at the press: 150 against 100 reads 150. A side that was 0 at the
    // press reads 0 instead of being divided by. The current size keeps its sign, as the band is
    // not sorted during the drag.
    const auto pc = [](double a, double b) { return b > 0 ? RealToText(RoundClampInt32(100 * a / b)) : "0"; };
    FontWindow.setLabel(kFontCoordLabel, " dx:" + pc(w, w0) + "%" + "/dy:" + pc(h, h0) + "%");
  }
}

void FinishHandle(uint8_t shift) {
  const IRectObj band = TakeBand();
  // The undo step must hold the state before the change. If the right button duplicated the
  // selection during this drag, it has already saved one.
  if (!ChartEdit.duplicated) SaveUndo();
  if (HandleMode == 1 && FontDraggedHandle >= 1) {
    if (FontDraggedHandle % 2 == 0)
      SkewSelection(ScreenToWorld(FontSkewReference.x, FontSkewReference.y), uint8_t(FontDraggedHandle), FontAngleSin, FontAngleCos);
    else
      RotateSelection(SelectionFrame.pivot, FontAngleSin, FontAngleCos);
  } else if (FontDraggedHandle >= 1) {
    IRectObj to = band, from = FrameAtPress, worldTo, worldFrom;
    // The scaling is described by two world rectangles, the frame at the press and the frame at
    // the release. Their sizes are recomputed after mapping because the old ones were in pixels.
    MapIRectToWorld(from, worldFrom);
    MapIRectToWorld(to, worldTo);
    UpdateIRectSize(worldTo);
    UpdateIRectSize(worldFrom);
    ScaleSelection(worldFrom, worldTo, FontDraggedHandle, shift & 1);
  }
  if (FontDraggedHandle >= 1) MarkFontModified();
  UpdateSelectionFrame();
  CentrePivot();
}

// ---- Work mode 2: new figures ----

void CloseOrOpenAtStart(IPoint world) {
  // A contour needs at least two nodes before its end can meet its start.
  TContObj* c = ChartEdit.currentContour;
  TNodeObj* n = ChartEdit.currentNode;
  if (!c || !n || c->count < 2) return;
  const IPoint s = WorldToScreen(c->start), p = WorldToScreen(world);
  // The larger of the two axis distances counts, measured on the screen so that closing feels the
  // same at any zoom. With a tolerance of 5, an end 3 pixels away is pulled onto the start and
  // closes the contour, while one 5 or more away opens it again.
  const int64_t d = std::max(std::llabs(int64_t{s.x} - p.x), std::llabs(int64_t{s.y} - p.y));
  if (d < Tolerance() && d > 0) {
    n->anchor = c->start;
    // On a straight node c2 travels with the anchor, as in MoveNewNode. A curve node keeps the
    // control point the user has shaped.
    if (n->flags & kNodeStraight) n->c2 = c->start;
    c->closed = 1;
  } else if (d >= Tolerance()) {
    c->closed = 0;
  }
}

void PressNewFigure(int32_t x, int32_t y) {
  // A node added is a step; a curve's second press still shapes the same node, and a
  // press that picks a figure to go on with changes nothing.
  if (FontMouseState == 0) {
    // A press in state 0 has three outcomes: near the current node of an open contour it adds a
    // node there, on another figure it picks that figure to go on with, and elsewhere it starts a
    // new figure.
    TContObj* c = ChartEdit.currentContour;
    TNodeObj* n = ChartEdit.currentNode;
    IPoint anchor{};
    if (c && n) anchor = WorldToScreen(n->anchor);
    int32_t position = 0;
    if (c && n && !c->closed && std::llabs(int64_t{anchor.x} - x) < Tolerance() &&
        std::llabs(int64_t{anchor.y} - y) < Tolerance()) {
      // Going on from the last node.
      SaveUndo();
      auto node = NewNodeAt(n->anchor, kNodeStraight);
      // The pointer is read before AddContourNode is given the owning node.
      ChartEdit.currentNode = node.get();
      if (AddContourNode(*c, node)) ChartEdit.currentNodeNumber = c->count;
      FontMouseState = 10;
    } else if (TPolyObj* f = HitTestPoly(x, y, 1, position); f && f->count() > 0) {
      // The last node of the last contour becomes current and the state stays 0, so the next press
      // near that node continues the contour.
      SelectOnlyPressed(position);
      ChartEdit.currentContour = &f->contour(f->count());
      ChartEdit.currentContourNumber = f->count();
      ChartEdit.currentNode = ChartEdit.currentContour->last;
      ChartEdit.currentNodeNumber = ChartEdit.currentContour->count;
    } else {
      SaveUndo();
      ClearAllPicks();
      auto figure = std::make_unique<TPolyObj>();
      InitPoly(*figure);
      auto contour = std::make_unique<TContObj>();
      // The contour's start and its first node begin at the same point. The node then follows the
      // mouse, which stretches the first segment.
      InitContour(*contour, ScreenToWorld(x, y));
      AddPolyContour(*figure, contour);
      AddGlyphFigure(figure);
      // AddGlyphFigure hands the figure to the set, so from here it is reached as the last object
      // and no longer through the local pointer.
      const int32_t p = FontSet().count;
      SelectOnlyPressed(p);
      TPolyObj& f2 = *FontSet().at(p).poly;
      ChartEdit.currentContour = &f2.contour(1);
      ChartEdit.currentContourNumber = 1;
      auto node = NewNodeAt(ScreenToWorld(x, y), kNodeStraight);
      ChartEdit.currentNode = node.get();
      AddContourNode(f2.contour(1), node);
      ChartEdit.currentNodeNumber = 1;
      FontMouseState = 10;
      MarkFontModified();
    }
  }
  // A curve node takes two presses. The first leads from state 10 to 11 and its release to 12,
  // where the node follows the mouse with the button up; the second press gives 13 and its release
  // ends at 0.
  if (FontDrawKind == 1) {
    if (FontMouseState == 10 && ChartEdit.currentNode) {
      ChartEdit.currentNode->flags = kNodeCurve;
      FontMouseState = 11;
    } else if (FontMouseState == 12) {
      FontMouseState = 13;
    }
  }
  RedrawFontEditor();
}

void MoveNewNode(int32_t x, int32_t y) {
  TNodeObj* n = ChartEdit.currentNode;
  TContObj* c = ChartEdit.currentContour;
  if (!n || !c) return;
  const IPoint w = ScreenToWorld(x, y);
  // Each stage of a curve node frees fewer points: state 11 moves the anchor and both control
  // points, 12 leaves c1 behind, and 13 moves the anchor alone. A straight node moves its anchor
  // and c2 together.
  if (FontDrawKind == 1) {
    if (FontMouseState == 11) {
      n->anchor = w;
      n->c2 = w;
      n->c1 = w;
    } else if (FontMouseState == 12) {
      n->anchor = w;
      n->c2 = w;
    } else {
      n->anchor = w;
    }
  } else {
    n->anchor = w;
    n->c2 = w;
  }
  // The closing test may replace the anchor by the contour's start, so it runs after the anchor is
  // set and before the bounds are computed. Contour bounds come before those of the figure that
  // holds the contour.
  CloseOrOpenAtStart(w);
  UpdateContourBounds(*c);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
  UpdateSelectionFrame();
  RedrawFontEditor();
}

void ReleaseNewFigure() {
  if (FontDrawKind == 1) {
    if (FontMouseState == 11)
      FontMouseState = 12;
    else if (FontMouseState == 13)
      FontMouseState = 0;
  } else if (FontMouseState == 10) {
    FontMouseState = 0;
  }
  TContObj* c = ChartEdit.currentContour;
  if (c && c->count == 1) {
    UpdateContourBounds(*c);
    IRectObj b = c->bounds;
    // The start point is added to the bounds so that they cover the whole first segment. Less than
    // 2 world units in both directions means that the mouse did not really move.
    ExtendIRectToPoint(b, c->start);
    // A click without a drag makes no figure.
    if (std::llabs(int64_t{b.x2} - b.x1) < 2 && std::llabs(int64_t{b.y2} - b.y1) < 2) {
      // This removes the new figure because PressNewFigure left it as the only selected object.
      DeleteSelectedObjects();
      ClearAllPicks();
      FontMouseState = 0;
    }
  }
  RedrawFontEditor();
}

// ---- Work mode 3: nodes ----

// The node of a figure under (x, y): object, contour and node (0 the start point).
bool FindNodeAt(int32_t x, int32_t y, int32_t& object, int32_t& contour, int32_t& node) {
  // Objects are searched from the last to the first, so where nodes overlap the later object wins.
  // Contours and nodes are numbered from 1, and the output arguments are left untouched when
  // nothing is found.
  for (int32_t o = FontSet().count; o >= 1; --o) {
    const TPolyObj* f = FontSet().at(o).poly.get();
    if (!f) continue;
    for (int32_t k = 1; k <= f->count(); ++k) {
      const TContObj& c = f->contour(k);
      int32_t i = 1;
      for (const TNodeObj* n = c.first; n; n = n->next, ++i) {
        const IPoint s = WorldToScreen(n->anchor);
        if (std::llabs(int64_t{s.x} - x) < Tolerance() && std::llabs(int64_t{s.y} - y) < Tolerance()) {
          object = o;
          contour = k;
          node = i;
          return true;
        }
      }
    }
  }
  return false;
}

// A control point of the current curve node under (x, y): 23 the first, 24 the second.
int32_t HitControlPoint(int32_t x, int32_t y) {
  // The result is used directly as the new FontMouseState. Where both control points lie under the
  // mouse, the second is taken, since it is tested first.
  const TNodeObj* n = ChartEdit.currentNode;
  if (!n || !IsCurveNode(*n) || !ChartEdit.currentContour) return 0;
  const auto near = [&](IPoint w) {
    const IPoint s = WorldToScreen(w);
    return std::llabs(int64_t{s.x} - x) < Tolerance() && std::llabs(int64_t{s.y} - y) < Tolerance();
  };
  if (near(n->c2)) return 24;
  if (near(n->c1)) return 23;
  return 0;
}

// A press on a node or a handle only picks it: the undo step is taken when the drag
// first changes something, so a pick neither adds a step nor drops the redo.
bool NodeStepTaken = true;

// Call this just before the first change of a drag; further calls in the same drag do nothing.
// PressNodes arms it again by clearing NodeStepTaken.
void TakeNodeStep() {
  if (NodeStepTaken) return;
  NodeStepTaken = true;
  SaveUndo();
}

void DragControlPoint(int32_t x, int32_t y) {
  TNodeObj* n = ChartEdit.currentNode;
  TContObj* c = ChartEdit.currentContour;
  if (!n || !c) return;
  TakeNodeStep();
  // The offset keeps the point from jumping to the mouse: a point at 100 caught at 103 has the
  // offset -3, so a mouse at 110 puts it at 107. Snapping is applied to that result.
  int32_t px = x + FontDragOffset.x, py = y + FontDragOffset.y;
  SnapToGuides(px, py);
  (FontMouseState == 23 ? n->c1 : n->c2) = ScreenToWorld(px, py);
  // A smooth or symmetric join keeps its shape on the other side.
  KeepNodeJoin(ChartEdit.currentNodeNumber, *n, FontMouseState == 23 ? kJoinSideBefore : kJoinSideAfter);
  UpdateContourBounds(*c);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
  MarkFontModified();
  RedrawFontEditor();
}

void PressNodes(uint8_t shift, int32_t x, int32_t y) {
  // Control points are tried before nodes, so a handle close to an anchor can still be caught.
  if (const int32_t handle = FontMouseState == 0 ? HitControlPoint(x, y) : 0) {
    const IPoint s = WorldToScreen(handle == 23 ? ChartEdit.currentNode->c1 : ChartEdit.currentNode->c2);
    FontDragOffset = {s.x - x, s.y - y};
    FontMouseState = handle;
    NodeStepTaken = false;
    return;
  }
  int32_t o = 0, k = 0, i = 0;
  if (FontMouseState == 0 && FindNodeAt(x, y, o, k, i)) {
    // Picked nodes are stored as contour and node numbers without an object, so they make sense
    // only for the current figure. Pressing a node of another object selects that object first.
    if (ChartEdit.currentObject != o) SelectOnlyPressed(o);
    TPolyObj& f = *FontSet().at(o).poly;
    ChartEdit.currentFigure = &f;
    ChartEdit.currentContour = &f.contour(k);
    ChartEdit.currentContourNumber = k;
    ChartEdit.currentNode = GetContourNode(f.contour(k), i);
    ChartEdit.currentNodeNumber = i;
    int32_t at = 0;
    const bool picked = FindI2ArrayPair(*ChartEdit.pickedNodes, k, i, at);
    if (shift & 1) {
      if (picked)
        RemoveI2ArrayPair(*ChartEdit.pickedNodes, k, i);
      else
        PushI2Array(*ChartEdit.pickedNodes, k, i);
    } else if (!picked) {
      ClearI2Array(*ChartEdit.pickedNodes);
      PushI2Array(*ChartEdit.pickedNodes, k, i);
    }
    // The pressed node itself is the drag reference, so snapping places it on a guide.
    const IPoint s = WorldToScreen(ChartEdit.currentNode->anchor);
    FontDragOffset = {s.x - x, s.y - y};
    FontDragAnchor = ChartEdit.currentNode->anchor;
    FontMouseState = 21;
    NodeStepTaken = false;
    RedrawFontEditor();
    return;
  }
  int32_t position = 0;
  if (TPolyObj* f = HitTestPoly(x, y, 1, position); f && f->count() > 0) {
    SelectOnlyPressed(position);
    ChartEdit.currentContour = &f->contour(f->count());
    ChartEdit.currentContourNumber = f->count();
    ChartEdit.currentNode = nullptr;
    ChartEdit.currentNodeNumber = 0;
    RedrawFontEditor();
    return;
  }
  BeginBand(x, y, kSelectionColor);
}

void DragNodes(int32_t x, int32_t y) {
  int32_t px = x + FontDragOffset.x, py = y + FontDragOffset.y;
  SnapToGuides(px, py);
  const IPoint w = ScreenToWorld(px, py);
  // The shift is the distance from where the last step left the pressed node, taken in 64 bits so
  // the subtraction cannot overflow. From 100 to 104 the picked nodes move by 4, and 104 becomes
  // the next reference.
  const int64_t dx = int64_t{w.x} - FontDragAnchor.x, dy = int64_t{w.y} - FontDragAnchor.y;
  // A move that does not change the world position returns before the undo step is taken.
  if (dx == 0 && dy == 0) return;
  TakeNodeStep();
  MovePickedNodes(int32_t(dx), int32_t(dy));
  FontDragAnchor = w;
  MarkFontModified();
  RedrawFontEditor();
}

void FinishNodeBand(uint8_t shift) {
  const IRectObj band = TakeBand();
  TPolyObj* f = ChartEdit.currentFigure;
  if (!(shift & 1)) ClearI2Array(*ChartEdit.pickedNodes);
  if (f && CalcIRectDiagonal(band) >= 3) {
    for (int32_t k = 1; k <= f->count(); ++k) {
      int32_t i = 1;
      for (const TNodeObj* n = f->contour(k).first; n; n = n->next, ++i) {
        const IPoint s = WorldToScreen(n->anchor);
        int32_t at = 0;
        // Nodes are compared on the screen, as the band is in pixels. The search for the pair
        // keeps a node from being entered twice when Shift adds to earlier picks.
        if (IsXYInIRect(band, s.x, s.y) && !FindI2ArrayPair(*ChartEdit.pickedNodes, k, i, at))
          PushI2Array(*ChartEdit.pickedNodes, k, i);
      }
    }
    if (ChartEdit.pickedNodes->count > 0) {
      // The first picked pair, at index 1, becomes the current node, so the current contour and
      // node agree with the picks.
      const I2Pair p = ChartEdit.pickedNodes->values[1];
      ChartEdit.currentContour = &f->contour(p.first);
      ChartEdit.currentContourNumber = p.first;
      ChartEdit.currentNode = GetContourNode(*ChartEdit.currentContour, p.second);
      ChartEdit.currentNodeNumber = p.second;
    }
  }
}

// ---- Work mode 4: zoom to a frame ----

void ZoomToBand() {
  const IRectObj band = TakeBand();
  IRectObj world;
  MapIRectToWorldSorted(band, world);
  UpdateIRectSize(world);
  // A band without width would be divided by below. Leaving here also keeps the view history free
  // of a step that changes nothing.
  if (world.width < 1) return;
  PushEditorViewHistory();
  // The band's width fills the view, whatever its height.
  const double seen = std::abs(double(WorldViewRect.Right) - WorldViewRect.Left) + 1;
  // If 1000 world units are visible and the band covers 250, the zoom grows 4 times. A band of 50
  // would ask for 20 times and is held to 10, and the result is clamped again after that limit.
  double z = ViewZoom * seen / world.width;
  ClampViewScale(z);
  if (z / ViewZoom > 10) z = ViewZoom * 10;
  ClampViewScale(z);
  ViewZoom = z;
  IPoint centre;
  GetMidPoint({world.x1, world.y1}, {world.x2, world.y2}, centre);
  SetFontViewOrigin(centre);
}

}  // namespace

// PressedGuide is borrowed from the glyph's guide tree and must not outlive it, so it is dropped
// together with the copy and the saved work modes.
void ResetFontMouse() {
  FontMouseState = 0;
  PressedGuide = nullptr;
  GuideCopy.reset();
  GuideStackCount = 0;
  FontChangedSelection = false;
}

// ---- Guides ----

bool SnapToGuides(int32_t& x, int32_t& y) {
  if (!EditorGrid) return false;
  // Both axes are tested at the original point, so moving x onto a guide cannot change which y
  // guide is found. An X guide alters x alone and a Y guide y alone.
  const int32_t x0 = x, y0 = y;
  if (const TGNode* n = HitGNodeTree(EditorGrid->x.root, x0, y0, kGridX)) x = WorldToScreen(n->position).x;
  if (const TGNode* n = HitGNodeTree(EditorGrid->y.root, x0, y0, kGridY)) y = WorldToScreen(n->position).y;
  return x != x0 || y != y0;
}

void SnapBandToGuides(IRectObj& band) {
  UpdateIRectSize(band);
  const int32_t w = band.x2 - band.x1, h = band.y2 - band.y1;
  // Moves the whole band so that the given corner lands on its guide; ox and oy lead from that
  // corner back to the first one. With a width of 50 and the right side snapped from 60 to 63, the
  // left side goes to 13.
  const auto corner = [&](int32_t cx, int32_t cy, int32_t ox, int32_t oy) {
    int32_t x = cx, y = cy;
    if (SnapToGuides(x, y)) MoveIRectTo(band, x - ox, y - oy);
  };
  // The corners are read from the band as it stands at each call, so a later corner starts from
  // the place an earlier one snapped to, and the last corner to snap decides.
  corner(band.x1, band.y1, 0, 0);
  corner(band.x2, band.y1, w, 0);
  corner(band.x1, band.y2, 0, h);
  corner(band.x2, band.y2, w, h);
}

bool BeginGuideDrag(int32_t x, int32_t y) {
  if (!EditorGrid) return false;
  int32_t kind = 0;
  const TGNode* hit = HitGComp(*EditorGrid, x, y, kind);
  if (!hit) return false;
  // The current work mode is saved, then replaced by a guide mode. That switch is what sends the
  // following moves, the release and the right button to the guide code.
  if (GuideStackCount < 100) GuideStack[GuideStackCount++] = ChartEdit.workMode;
  ChartEdit.workMode = kind == kGridX ? kModeGuideX : kModeGuideY;
  GuideKind = kind;
  PressedGuide = const_cast<TGNode*>(hit);
  GuideCopy = std::make_unique<TGNode>();
  CopyGNodeTree(*GuideCopy, *PressedGuide);
  // Parent and index are set by hand so the copy stands at the same place in the tree as the guide
  // it was made from.
  GuideCopy->parent = PressedGuide->parent;
  GuideCopy->index = PressedGuide->index;
  DrawGNodeGuide(*GuideCopy, GuideKind);
  RefreshFontReports();
  ShowFontView();
  return true;
}

namespace {

void PopGuideMode() {
  // With nothing saved, the editor falls back to work mode 1.
  ChartEdit.workMode = GuideStackCount > 0 ? GuideStack[--GuideStackCount] : 1;
  FontMouseState = 0;
}

}  // namespace

void EndGuideDrag() {
  if (!PressedGuide || !GuideCopy) return PopGuideMode();
  PopGuideMode();
  // A guide without a parent is the root of its tree and stays put; its copy is just thrown away.
  if (PressedGuide->parent) {
    // The shift is the copy's position minus the guide's, along the guide's own axis: an X guide
    // at 200 dropped at 230 gives dx = 30 and dy = 0.
    const int32_t dx = GuideKind == kGridX ? CheckedSub(GuideCopy->position.x, PressedGuide->position.x) : 0;
    const int32_t dy = GuideKind == kGridY ? CheckedSub(GuideCopy->position.y, PressedGuide->position.y) : 0;
    if (dx != 0 || dy != 0) {
      ShiftGNodeTree(*PressedGuide, dx, dy);
      MarkFontModified();
    }
  }
  GuideCopy.reset();
  PressedGuide = nullptr;
  RedrawFontEditor();
}

void SplitGuide() {
  if (!PressedGuide || !GuideCopy) return;
  // The new guide gets level 2 in skeleton mode or when the dragged guide already has level 2, and
  // level 1 otherwise.
  const int32_t level = FontSkeleton || GuideCopy->level == 2 ? 2 : 1;
  const int32_t before = PressedGuide->count();
  if (GuideKind == kGridX)
    AddGNodeChild(*PressedGuide, GuideCopy->position.x, PressedGuide->position.y, level);
  else
    AddGNodeChild(*PressedGuide, PressedGuide->position.x, GuideCopy->position.y, level);
  // An unchanged number of children means that no guide was added, and the drag simply goes on
  // with the old one.
  if (PressedGuide->count() == before) return;
  MarkFontModified();
  // The drag passes to the new child, while the guide pressed at first stays at its old place. The
  // full redraw removes the old copy's line before the new one is drawn.
  PressedGuide = PressedGuide->children.back().get();
  GuideCopy = std::make_unique<TGNode>();
  CopyGNodeTree(*GuideCopy, *PressedGuide);
  GuideCopy->parent = PressedGuide->parent;
  GuideCopy->index = PressedGuide->index;
  RedrawFontEditor();
  DrawGNodeGuide(*GuideCopy, GuideKind);
  ShowFontView();
  RefreshFontReports();
}

void DeleteGuide() {
  // The root guide cannot be deleted.
  if (!PressedGuide || !PressedGuide->parent) return;
  TGNode* parent = PressedGuide->parent;
  // Renumbering comes first because the next line finds the child by its index.
  RenumberGNodeTree(*parent);
  DeleteGNodeChild(*parent, PressedGuide->index);
  MarkFontModified();
  GuideCopy.reset();
  // The deleted guide must not be reached again, so the pointer is cleared before the redraw.
  PressedGuide = nullptr;
  PopGuideMode();
  RedrawFontEditor();
}

// ---- New figures ----

void AddGlyphFigure(std::unique_ptr<TPolyObj>& figure) {
  ObjSetType& set = FontSet();
  // A glyph without contours gives its place to the first figure drawn in it.
  if (set.count == 1 && set.at(1).poly && set.at(1).poly->count() == 0) {
    // The picks refer to the object about to be removed, so they are cleared before the set is
    // emptied.
    ClearAllPicks();
    ObjSetClear(set);
  }
  SetSolidFill(*figure, GetPlotColor());
  SetPixelLine(*figure, 0, 0);
  UpdatePolyBounds(*figure);
  // The set receives the figure here, with style and bounds already filled in. Callers find it
  // afterwards at FontSet().count.
  ObjSetAddPoly(set, figure);
  MarkFontModified();
}

namespace {

void MakeCurrentNewFigure() {
  const int32_t p = FontSet().count;
  SelectOnlyPressed(p);
  TPolyObj& f = *FontSet().at(p).poly;
  if (f.count() > 0) {
    ChartEdit.currentContour = &f.contour(1);
    ChartEdit.currentContourNumber = 1;
  }
}

}  // namespace

void NewRectFigure(const IRectObj& band) {
  ClearAllPicks();
  auto f = NewRectPolyFromScreen(band);
  // No figure means nothing is added, though the earlier picks are already gone.
  if (!f) return;
  AddGlyphFigure(f);
  MakeCurrentNewFigure();
}

void NewEllipseFigure(const IRectObj& band) {
  const IPoint a = ScreenToWorld(band.x1, band.y1), c = ScreenToWorld(band.x2, band.y2);
  const IPoint b{c.x, a.y}, d{a.x, c.y};
  const auto mid = [](IPoint p, IPoint q) {
    IPoint m;
    GetMidPoint(p, q, m);
    return m;
  };
  // The ellipse touches the frame at the middles of its sides. For world corners (0, 0) and (200,
  // 100) these are (100, 0), (200, 50), (100, 100) and (0, 50).
  const IPoint m[4] = {mid(a, b), mid(b, c), mid(c, d), mid(d, a)};
  const IPoint corner[4] = {b, c, d, a};
  auto contour = std::make_unique<TContObj>();
  InitContour(*contour, m[0]);
  for (int32_t i = 0; i < 4; ++i) {
    // Each arc runs from one middle to the next and bends towards the corner between them. The
    // remainder by 4 brings the last arc back to m[0], where the contour started.
    const IPoint from = m[i], to = m[(i + 1) % 4], p = corner[i];
    auto node = NewNodeAt(to, kNodeCurve);
    InterpolatePoint(from, p, node->c1, kEllipseControl);
    InterpolatePoint(p, to, node->c2, 1 - kEllipseControl);
    AddContourNode(*contour, node);
  }
  contour->closed = IsContourClosed(*contour) ? 1 : 0;
  UpdateContourBounds(*contour);
  auto f = std::make_unique<TPolyObj>();
  InitPoly(*f);
  AddPolyContour(*f, contour);
  ClearAllPicks();
  AddGlyphFigure(f);
  MakeCurrentNewFigure();
}

// ---- The mouse ----

void FontMouseDown(uint8_t shift, int32_t x, int32_t y) {
  FontDragOffset = {0, 0};
  FontPressPoint = {x, y};
  // The ladder view takes no part in dragging, and the look view draws a band whatever the work
  // mode.
  if (FontViewMode == kFontViewLadder) return;
  if (FontViewMode == kFontViewLook) return BeginBand(x, y, kSelectionColor);
  switch (ChartEdit.workMode) {
    case 1: return PressObjects(shift, x, y);
    case 2:
      // Kinds up to 2 are drawn node by node; the others are spanned by a band and built on
      // release.
      if (FontDrawKind <= 2) return PressNewFigure(x, y);
      ClearAllPicks();
      RedrawFontEditor();
      return BeginBand(x, y, kNewObjectColor);
    case 3: return PressNodes(shift, x, y);
    case 4: return BeginBand(x, y, kSelectionColor);
    default: return;
  }
}

void FontMouseMove(uint8_t shift, int32_t x, int32_t y) {
  if (FontViewMode == kFontViewLadder) return;
  // kind tells the last line whether a plain pointer report is still due. Branches that already
  // reported their own drag set it to another value or return early.
  int32_t kind = 1;
  if (FontViewMode == kFontViewLook || ChartEdit.workMode == 4) {
    if (FontMouseState == 1) {
      FollowBand(x, y);
      kind = 2;
    }
  } else {
    switch (ChartEdit.workMode) {
      case 1:
        if (FontMouseState == 1) {
          FollowBand(x, y);
          kind = 2;
        } else if (FontMouseState == 3 && (x != FontPressPoint.x || y != FontPressPoint.y)) {
          // Only a press that changed the selection moves it.
          if (FontChangedSelection) {
            FontMouseState = 4;
            FrameAtPress = SelectionFrame.screenFrame;
            FontRubberBand = std::make_unique<IRectObj>(SelectionFrame.screenFrame);
            NormalizeIRect(*FontRubberBand);
            FontRubberBandColor = kSelectionColor;
            FontStartCorner = {FontRubberBand->x1, FontRubberBand->y1};
            // A press at (130, 80) with the frame corner at (100, 60) gives the offset (30, 20),
            // so a mouse at (150, 90) puts the corner at (120, 70).
            FontDragOffset = {FontPressPoint.x - FontStartCorner.x, FontPressPoint.y - FontStartCorner.y};
            DrawFontRubberBand();
          }
        }
        // This is a separate test, not an else, so the move that starts the drag also shifts the
        // frame.
        if (FontMouseState == 4 && FontRubberBand) {
          DrawFontRubberBand();
          MoveIRectTo(*FontRubberBand, x - FontDragOffset.x, y - FontDragOffset.y);
          SnapBandToGuides(*FontRubberBand);
          DrawFontRubberBand();
          ShowFontView();
          ReportFontPointer(x, y, 4, FontStartCorner);
          kind = 4;
        } else if (FontMouseState == 5 && FontRubberBand) {
          DragHandle(x, y, shift);
          return;
        }
        break;
      case 2: {
        int32_t sx = x, sy = y;
        SnapToGuides(sx, sy);
        ReportFontPointer(sx, sy, 1);
        // For a curve any state other than 0 moves the node, including state 12 with no button
        // held. A straight node follows in state 10.
        if (FontDrawKind <= 2 && ((FontDrawKind == 1 && FontMouseState != 0) || FontMouseState == 10))
          MoveNewNode(sx, sy);
        else if (FontMouseState == 1)
          FollowBand(x, y);
        return;
      }
      case 3:
        if (FontMouseState == 21) {
          DragNodes(x, y);
        } else if (FontMouseState == 23 || FontMouseState == 24) {
          DragControlPoint(x, y);
        } else if (FontMouseState == 1) {
          FollowBand(x, y);
          kind = 2;
        }
        break;
      case kModeGuideX:
      case kModeGuideY:
        if (GuideCopy) {
          // The guide is drawn once at the old place to erase it and once at the new one, with the
          // change of position in between.
          DrawGNodeGuide(*GuideCopy, GuideKind);
          const IPoint w = ScreenToWorld(x, y);
          (GuideKind == kGridX ? GuideCopy->position.x : GuideCopy->position.y) = GuideKind == kGridX ? w.x : w.y;
          DrawGNodeGuide(*GuideCopy, GuideKind);
          ShowFontView();
        }
        ReportFontPointer(x, y, GuideKind == kGridX ? 5 : 6);
        return;
      default: break;
    }
  }
  if (kind == 1) ReportFontPointer(x, y, 1);
}

void FontMouseUp(uint8_t shift, int32_t x, int32_t y) {
  if (FontViewMode == kFontViewLadder) return;
  if (FontViewMode == kFontViewLook) {
    if (ChartEdit.workMode == 4 && FontRubberBand) {
      ZoomToBand();
    } else if (FontRubberBand) {
      IRectObj band = *FontRubberBand;
      NormalizeIRect(band);
      UpdateIRectSize(band);
      // Set before the popup so that an unanswered popup counts as refused. A result above 0
      // leaves the frame on the view.
      FontPopupResult = -1;
      if (band.width > 1 && band.height > 1 && FontWindow.regionPopup) FontWindow.regionPopup(x, y);
      if (FontPopupResult <= 0) TakeBand();
    }
    FontMouseState = 0;
    return;
  }
  switch (ChartEdit.workMode) {
    case 1:
      if (FontMouseState == 1) {
        FinishObjectBand(shift);
      } else if (FontMouseState == 3) {
        // A click on an object that was already selected switches its handles between scaling and
        // turning.
        if (!FontChangedSelection) HandleMode = HandleMode == 1 ? 2 : 1;
      } else if (FontMouseState == 4 && FontRubberBand) {
        const IRectObj band = TakeBand();
        // Both corners are mapped to world coordinates before subtracting, so the shift follows
        // the view's scale and axis direction. A frame brought back to its start gives 0 and takes
        // no undo step.
        const IPoint a = ScreenToWorld(band.x1, band.y1), b = ScreenToWorld(FontStartCorner.x, FontStartCorner.y);
        const int64_t dx = int64_t{a.x} - b.x, dy = int64_t{a.y} - b.y;
        if (dx != 0 || dy != 0) {
          if (!ChartEdit.duplicated) SaveUndo();
          MoveSelection(int32_t(dx), int32_t(dy));
          MarkFontModified();
        }
        UpdateSelectionFrame();
        CentrePivot();
      } else if (FontMouseState == 5) {
        FinishHandle(shift);
      }
      // A click on an object ends in state 2, which starts nothing on the next moves; the other
      // actions of this mode end in 0.
      FontMouseState = FontMouseState == 3 ? 2 : 0;
      FontChangedSelection = false;
      RedrawFontEditor();
      break;
    case 2:
      if (FontDrawKind <= 2) return ReleaseNewFigure();
      if (FontMouseState == 1) {
        const IRectObj band = TakeBand();
        FontMouseState = 0;
        // Frames with an area of 4 or less count as slips and make no figure. The product is taken
        // in 64 bits so it cannot overflow.
        if (int64_t{band.width} * band.height > 4) {
          SaveUndo();
          if (FontDrawKind == 3)
            NewRectFigure(band);
          else
            NewEllipseFigure(band);
        }
        RedrawFontEditor();
      }
      break;
    case 3:
      if (FontMouseState == 1) FinishNodeBand(shift);
      FontMouseState = 0;
      RedrawFontEditor();
      break;
    case 4:
      if (FontRubberBand) ZoomToBand();
      FontMouseState = 0;
      break;
    case kModeGuideX:
    case kModeGuideY: EndGuideDrag(); break;
    default: break;
  }
  RefreshFontReports();
}

void FontRightMouseDown(int32_t x, int32_t y) {
  const int32_t mode = ChartEdit.workMode;
  // A right press during a left-button drag leaves a copy of the selection. It saves the undo step
  // itself, and the release then relies on that one.
  if (mode == 1 && (FontMouseState == 4 || FontMouseState == 5) && !ChartEdit.duplicated) {
    SaveUndo();
    DuplicateSelection();
    MarkFontModified();
    RefreshFontReports();
  } else if (mode == 3 && FontMouseState == 0 && ChartEdit.currentContour && ChartEdit.pickedNodes &&
             ChartEdit.pickedNodes->count > 0) {
    if (FontWindow.nodePopup) FontWindow.nodePopup(x, y);
  } else if (mode == kModeGuideX || mode == kModeGuideY) {
    SplitGuide();
  }
}

void FontRightMouseUp(int32_t x, int32_t y) {
  if (FontViewMode != kFontViewLook) return;
  // A click in a frame still drawn opens the popup on that frame; elsewhere the frame goes
  // and the selection's frame is taken, if any.
  if (FontRubberBand) {
    NormalizeIRect(*FontRubberBand);
    UpdateIRectSize(*FontRubberBand);
    const IRectObj& b = *FontRubberBand;
    if (!(x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2)) TakeBand();
  }
  // True both when no frame existed and when the click outside has just removed it.
  if (!FontRubberBand) {
    if (SelectionCount() == 0) return;
    UpdateSelectionFrame();
    FontRubberBand = std::make_unique<IRectObj>(SelectionFrame.screenFrame);
    NormalizeIRect(*FontRubberBand);
    UpdateIRectSize(*FontRubberBand);
    DrawFontRubberBand();
  }
  // Here 0 means that the popup gave no answer and the frame is taken away; another result keeps
  // it.
  FontPopupResult = 0;
  if (FontRubberBand->width > 1 && FontRubberBand->height > 1 && FontWindow.regionPopup)
    FontWindow.regionPopup(x, y);
  if (FontPopupResult == 0 && FontRubberBand) TakeBand();
  ShowFontView();
}

}  // namespace kv
