/*
 * Turns mouse presses, moves and releases in the chart editor into edits of nodes, control points
 * and the envelope, and runs the option dialogs of texts and plates. A press finds what lies under
 * the mouse and leaves the answer in EditorMouseState; a move reads that state and shifts the
 * picked nodes or one control point by the way gone since DragAnchor; the release goes back to
 * kMouseIdle. Picks are pairs of contour and node in ChartEdit.pickedNodes, with node 0 for a
 * contour's start, and the current contour and node are kept in step beside them.
 */
#include "kv/editors/chartedit/NodeEditTools.h"

#include <string>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/editing/SelectionEnvelope.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/Envelope.h"
#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorMouse.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/editors/chartedit/EditedChart.h"
#include "kv/editors/chartedit/EditorToolDialogs.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {

EditorToolDialogsRec EditorToolDialogs;

namespace {

// Chart points far out at the edge of the coordinate range stop there.
int32_t Diff(int32_t a, int32_t b) { return RoundClampInt32(double(a) - b); }
// The sum is formed in double, so 2147483647 + 1 reaches the clamp as 2147483648 instead of
// overflowing int32.
int32_t ClampedSum(int32_t a, int32_t b) { return RoundClampInt32(double(a) + b); }

// Moves along with each drag step, so a step applies only the distance since the one before.
IPoint DragAnchor;  // screen
// Keeps the point from jumping under the mouse: a node at (103, 50) pressed at (100, 52) gives (3,
// -2), which MoveDraggedNodes adds to each mouse position.
IPoint NodeDragOffset;  // from the press to the dragged point
// Set when a press on the envelope hits neither node nor control point; the release hands it on as
// EnvelopeReference.
IPoint EnvelopePressWorld;
// An option dialog of this press changed the object after taking the undo copy itself.
bool OptionsChanged = false;
// The drag of this press took its undo copy.
bool DragUndoTaken = false;
// The screen area the dragged object covered before this move.
IRectObj Before;

// Dereferences without a check: the press handlers and PickNode return early when there is no pick
// list, and new callers must do the same.
I2ArrayObj& Picks() { return *ChartEdit.pickedNodes; }
bool IsPicked(int32_t c, int32_t k) {
  int32_t at = 0;
  return ChartEdit.pickedNodes && FindI2ArrayPair(*ChartEdit.pickedNodes, c, k, at);
}
bool EnvelopeMode() { return ChartEdit.workMode == kModeEnvLine || ChartEdit.workMode == kModeEnvCurve; }

// Measured in pixels after mapping, so the tolerance does not depend on the chart's scale.
bool Near(IPoint world, int32_t x, int32_t y) {
  const IPoint s = WorldToScreen(world);
  return CalcXYDistance(s.x, s.y, x, y) <= HandleTolerance();
}

// The marks go before a change and come back with the redraw of what changed.
void BeginChange() {
  DrawEditorMarks();
  Before = CurrentObjectScreenBounds();
}
// Redraws the union of the old and new areas: x from 10 to 50 before and 30 to 70 after gives 10
// to 70. A rectangle with x1 > x2 counts as empty; if both are empty, or on the envelope, the
// whole editor is redrawn.
void EndChange() {
  IRectObj r = Before;
  const IRectObj after = CurrentObjectScreenBounds();
  if (after.x1 <= after.x2) {
    if (r.x1 > r.x2) r = after;
    ExtendIRectToPoint(r, {after.x1, after.y1});
    ExtendIRectToPoint(r, {after.x2, after.y2});
  }
  if (r.x1 > r.x2 || EnvelopeMode()) return RedrawChartEditor();
  RedrawChartEditorArea(r);
}

// A probe of one figure at the screen point: the hit contour and node (0 the start).
bool ProbeFigure(const TPolyObj& figure, int32_t x, int32_t y, int32_t mode, int32_t& contour, int32_t& node) {
  // Hit testing runs the normal wire drawing with the probe switched on and then reads what it
  // hit. The plot state is pushed and popped around it so that later drawing is not left in probe
  // mode.
  PushPlotState();
  PlotContext.probe = 1;
  PlotContext.probeKind = mode;
  PlotContext.probePoint = {x, y};
  PlotContext.hit = 0;
  MapScreenToWorldXY(x, y, ProbeWorldPoint.x, ProbeWorldPoint.y);
  HitContourIndex = HitNodeIndex = 0;
  DrawPolyWire(figure);
  const bool hit = PlotContext.hit != 0;
  // The hit indices are globals that the next probe overwrites, so they are copied out here.
  contour = HitContourIndex;
  node = HitNodeIndex;
  PlotContext.probe = 0;
  PlotContext.hit = 0;
  PopPlotState();
  // Callers index the figure's contours with the result directly, so a number outside 1 to count
  // is reported as no hit.
  return hit && contour >= 1 && contour <= figure.count();
}

// Works like ProbeFigure, but the hit comes back as a node name. The name is cleared first so that
// one left by an earlier probe is not taken for this hit.
bool ProbeChanelNode(TChanel& channel, int32_t x, int32_t y, std::string& name) {
  PushPlotState();
  PlotContext.probe = 1;
  PlotContext.probeKind = 2;
  PlotContext.probePoint = {x, y};
  PlotContext.hit = 0;
  HitChanNodeName.clear();
  DrawChanelWire(channel);
  const bool hit = PlotContext.hit != 0;
  name = HitChanNodeName;
  PlotContext.probe = 0;
  PlotContext.hit = 0;
  PopPlotState();
  return hit;
}

// The node's point, the start point for node 0.
IPoint NodePoint(const TContObj& c, int32_t k) {
  if (k <= 0) return c.start;
  const TNodeObj* n = GetContourNode(c, k);
  return n ? n->anchor : c.start;
}

// The anchor is the point's own screen position, not the mouse's; the gap between the two goes
// into NodeDragOffset.
void StartDragAt(IPoint screen, int32_t x, int32_t y) {
  NodeDragOffset = {screen.x - x, screen.y - y};
  DragAnchor = screen;
}

// Makes the node the only pick. It relies on currentContourNumber already naming the contour the
// node belongs to.
void SetCurrentNode(int32_t n, TNodeObj* node) {
  ClearI2Array(Picks());
  PushI2Array(Picks(), ChartEdit.currentContourNumber, n);
  ChartEdit.currentNodeNumber = n;
  ChartEdit.currentNode = node;
}

// Looks only around the current node: its own c2 and c1, then the c2 of the node before and the c1
// of the node after. Where c1 and c2 lie together, c2 wins. Node 0 and line nodes offer no control
// points, and a miss leaves the mouse state untouched.
bool HitNodeControlPoint(int32_t x, int32_t y) {
  TContObj* c = ChartEdit.currentContour;
  TNodeObj* n = ChartEdit.currentNode;
  const int32_t k = ChartEdit.currentNodeNumber;
  if (!c || !n || k < 1 || IsLineNode(*n)) return false;
  IPoint point;
  if (Near(n->c2, x, y)) {
    EditorMouseState = kMouseDragC2;
    point = n->c2;
  } else if (Near(n->c1, x, y)) {
    EditorMouseState = kMouseDragC1;
    point = n->c1;
  } else {
    const int32_t pk = PrevNodeIndex(*c, k), nk = NextNodeIndex(*c, k);
    TNodeObj* prev = pk >= 1 ? GetContourNode(*c, pk) : nullptr;
    TNodeObj* next = nk >= 1 ? GetContourNode(*c, nk) : nullptr;
    if (prev && !IsLineNode(*prev) && Near(prev->c2, x, y)) {
      // The neighbour has to become current, because MoveControlPoint moves a point of the current
      // node.
      SetCurrentNode(pk, prev);
      EditorMouseState = kMouseDragC2;
      point = prev->c2;
    } else if (next && !IsLineNode(*next) && Near(next->c1, x, y)) {
      SetCurrentNode(nk, next);
      EditorMouseState = kMouseDragC1;
      point = next->c1;
    } else {
      return false;
    }
  }
  StartDragAt(WorldToScreen(point), x, y);
  return true;
}

// On a closed contour the start and the last node are picked and dragged as one. With 5 nodes, a
// click on 0 brings in 5 and a click on 5 brings in 0.
void PickClosingNodePair(const TContObj& c, int32_t ci, int32_t node, uint8_t shift) {
  const int32_t twin = node == 0 ? c.count : 0;
  // PickNode has just changed one of the two, so both are removed before they are added again;
  // otherwise a pair could stand in the list twice. With Shift both stay out.
  RemoveI2ArrayPair(Picks(), ci, node);
  RemoveI2ArrayPair(Picks(), ci, twin);
  if (!(shift & kShiftBit)) {
    PushI2Array(Picks(), ci, node);
    PushI2Array(Picks(), ci, twin);
    // A click on the start leaves no current node; the last node steps in, so that
    // HitNodeControlPoint has a node to work from.
    if (PickCount() == 2 && !ChartEdit.currentNode) {
      ChartEdit.currentNodeNumber = c.count;
      ChartEdit.currentNode = c.last;
    }
  }
  EditorMouseState = kMouseDragClosing;
}

// Control points are tried before nodes, so one lying on top of a node can still be grabbed.
bool ClickPickFigureNode(int32_t x, int32_t y, uint8_t shift) {
  if (HitNodeControlPoint(x, y)) return true;
  TPolyObj* f = ChartEdit.currentFigure;
  if (!f) return false;
  int32_t ci = 0, k = 0;
  if (!ProbeFigure(*f, x, y, 1, ci, k)) return false;
  // A plain press on one of several picked nodes drags them all and keeps the picks; with Shift it
  // falls through and toggles that node.
  if (PickCount() > 1 && IsPicked(ci, k) && !(shift & kShiftBit)) {
    EditorMouseState = kMouseDragPicked;
    DragAnchor = {x, y};
    NodeDragOffset = {0, 0};
    return true;
  }
  TContObj& c = f->contour(ci);
  ChartEdit.currentContourNumber = ci;
  ChartEdit.currentContour = &c;
  PickNode(ci, k, shift, false);
  EditorMouseState = kMouseDragNode;
  // This replaces the single node state, so dragging a closing pair never goes through the end
  // snapping.
  if (c.closed && (k == 0 || k == c.count)) PickClosingNodePair(c, ci, k, shift);
  StartDragAt(WorldToScreen(NodePoint(c, k)), x, y);
  return true;
}

// Reads the digits after the first character: "N12" gives 12, while "N" and "N1x" give -1. The
// first character itself is not checked.
int32_t ChanNodeNumber(const std::string& name) {
  if (name.size() < 2) return -1;
  int32_t n = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    n = n * 10 + (name[i] - '0');
    // Stopping here keeps the next multiplication by 10 within int32.
    if (n > 1000000) return -1;
  }
  return n;
}

// Chanel nodes share the pick list with figures, filed under contour 1. Number -1 stands for the
// root, which is also the drag point when no node of that name is found.
bool ClickPickChanelNode(int32_t x, int32_t y, uint8_t shift) {
  TChanel* ch = ChartEdit.currentChanel;
  if (!ch) return false;
  std::string name;
  if (!ProbeChanelNode(*ch, x, y, name)) return false;
  const int32_t number = ChanNodeNumber(name);
  if (PickCount() > 1 && IsPicked(1, number) && !(shift & kShiftBit)) {
    EditorMouseState = kMouseDragPicked;
    DragAnchor = {x, y};
    NodeDragOffset = {0, 0};
  } else {
    PickNode(1, number, shift, false);
    EditorMouseState = kMouseDragNode;
    TChanNode* node = number >= 0 ? FindChanNodeByName(*ch, name) : nullptr;
    StartDragAt(WorldToScreen(node ? node->point : ch->root), x, y);
  }
  ChartEdit.currentFigure = nullptr;
  ChartEdit.currentContour = nullptr;
  ChartEdit.currentContourNumber = 0;
  return true;
}

void SelectOnly(int32_t position) {
  ClearAllPicks();
  PushIArray(*ChartEdit.selection, position);
  ChartEdit.currentObject = position;
}

// Tries the nodes of the current object first, then selects another object under the mouse, and
// looks for a chanel last. False tells the caller that the press was not taken, even though an
// object may have been selected on the way.
bool NodeEditClick(int32_t x, int32_t y, uint8_t shift) {
  EditorMouseState = kMouseIdle;
  NodeDragOffset = {0, 0};
  if (ClickPickFigureNode(x, y, shift) || ClickPickChanelNode(x, y, shift)) return true;
  bool took = false;
  // Read before SelectOnly overwrites it; comparing it with the hit tells a second click on the
  // same object from a first.
  const int32_t previous = ChartEdit.currentObject;
  const int32_t hit = HitTestChartObject(x, y, 1);
  const int32_t hitContour = HitContourIndex, hitNode = HitNodeIndex;
  if (hit > 0 && MainSet()->at(hit).attr.kind != kKindChanel) {
    KvChartObject& o = MainSet()->at(hit);
    SelectOnly(hit);
    TPolyObj* figure = o.attr.kind == kKindPoly ? o.poly.get() : o.plate ? &o.plate->outline : nullptr;
    if (figure) ChartEdit.currentFigure = figure;
    if (figure && hitContour >= 1 && hitContour <= figure->count()) {
      ChartEdit.currentContourNumber = hitContour;
      ChartEdit.currentContour = &figure->contour(hitContour);
      ChartEdit.currentNodeNumber = hitNode;
      ChartEdit.currentNode = hitNode >= 1 ? GetContourNode(figure->contour(hitContour), hitNode) : nullptr;
      // The mouse state is still idle here, so this press selects the contour without starting a
      // drag.
      took = true;
    } else if (hit == previous) {
      // Reached only when no contour was hit, so a second click on a plate's outline picks the
      // contour and does not open the options.
      if (o.attr.kind == kKindRunText && o.runText) {
        ChangeRunTextOptions(*o.runText);
        took = true;
      } else if (o.attr.kind == kKindPlainText && o.plainText) {
        ChangePlainTextOptions(*o.plainText);
        took = true;
      } else if (o.attr.kind == kKindPlate && o.plate) {
        ChangePlateOptions(*o.plate);
        took = true;
      }
    }
    DragAnchor = {x, y};
    UpdateSelectionFrame();
  }
  if (took) return true;
  int32_t at = 0;
  KvChartObject* o = HitTestChartObjectKind(x, y, 1, at, kKindChanel);
  if (!o || !o->chanel) return false;
  // Copied at once, since later probes reuse the global name.
  const std::string name = HitChanNodeName;
  SelectOnly(at);
  ChartEdit.currentChanel = o->chanel.get();
  ChartEdit.currentChanNode = FindChanNodeByName(*o->chanel, name);
  DragAnchor = {x, y};
  UpdateSelectionFrame();
  return true;
}

// Snapping the dragged end of the current contour onto its other end closes it; the
// point to land on, when it snapped.
bool SnapToContourEnds(IPoint& p, IPoint& landing) {
  // Applies only while an end of the contour is dragged. At the tolerance or beyond, the contour
  // is opened; nearer than that it is closed and p jumps onto the other end; at distance 0 the
  // closed flag stays as it is.
  TContObj* c = ChartEdit.currentContour;
  if (!c || c->count == 0) return false;
  const uint8_t was = c->closed;
  bool snapped = false;
  const int32_t tol = HandleTolerance();
  const bool lastCurrent = ChartEdit.currentNode && ChartEdit.currentNode == c->last;
  // The start has no node object, so dragging it shows as a single pick of node 0 with no current
  // node.
  const bool startCurrent = !ChartEdit.currentNode && PickCount() == 1 &&
                            Picks().values[1].first == ChartEdit.currentContourNumber && Picks().values[1].second == 0;
  if (lastCurrent || startCurrent) {
    const IPoint other = lastCurrent ? c->start : c->last->anchor;
    const IPoint s = WorldToScreen(other);
    const int32_t d = CalcXYDistance(p.x, p.y, s.x, s.y);
    if (d >= tol) {
      c->closed = 0;
    } else if (d > 0) {
      c->closed = 1;
      p = s;
      landing = other;
      snapped = true;
    }
  }
  if (c->closed != was) DrawObjectReport();
  return snapped;
}

void MoveDraggedNodes(int32_t x, int32_t y) {
  IPoint p{x + NodeDragOffset.x, y + NodeDragOffset.y};
  IPoint landing;
  bool snapped = false;
  if (EditorMouseState == kMouseDragNode && ChartEdit.workMode == kModeEdit) snapped = SnapToContourEnds(p, landing);
  ShowMouseFeedback(p.x, p.y, 1);
  // Each step starts from the world point where the last one ended, so rounding does not add up
  // over a long drag.
  const IPoint a = ScreenToWorld(p), b = ScreenToWorld(DragAnchor);
  MovePickedNodes(Diff(a.x, b.x), Diff(a.y, b.y));
  if (snapped) {
    // Screen pixels are coarser than chart units: the closing node lands exactly.
    TContObj* c = ChartEdit.currentContour;
    TNodeObj* n = ChartEdit.currentNode;
    if (n) {
      // Measured from where MovePickedNodes has just put the node, so only the remaining
      // difference is added.
      MoveNodeBy(*n, Diff(landing.x, n->anchor.x), Diff(landing.y, n->anchor.y));
    } else {
      MoveContourStart(*c, Diff(landing.x, c->start.x), Diff(landing.y, c->start.y));
    }
    UpdateContourBounds(*c);
    if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
  }
  // The anchor takes the snapped position while NodeDragOffset stays, so the node returns to the
  // mouse once it leaves the tolerance.
  DragAnchor = p;
}

// NodeDragOffset is not used here: the anchor starts on the control point, so the first move
// brings the point to the mouse itself.
void MoveControlPoint(int32_t x, int32_t y) {
  TNodeObj* n = ChartEdit.currentNode;
  if (!n) return;
  ShowMouseFeedback(x, y, 1);
  const IPoint a = ScreenToWorld({x, y}), b = ScreenToWorld(DragAnchor);
  const int32_t dx = Diff(a.x, b.x), dy = Diff(a.y, b.y);
  IPoint& c = EditorMouseState == kMouseDragC1 ? n->c1 : n->c2;
  c = {ClampedSum(c.x, dx), ClampedSum(c.y, dy)};
  // Runs after the point has moved; the mouse state tells it which of the two control points that
  // was.
  KeepNodeJoin(ChartEdit.currentNodeNumber, *n, EditorMouseState);
  if (ChartEdit.currentContour) UpdateContourBounds(*ChartEdit.currentContour);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
  if (KvChartObject* o = CurrentChartObject(); o && o->attr.kind == kKindPlate && o->plate) {
    // The outline has changed shape, so the map and rendering made for the old one no longer
    // count.
    o->plate->mapValid = 0;
    o->plate->renderValid = 0;
  }
  DragAnchor = {x, y};
}

// Without Shift the band replaces the picks; with Shift it toggles each node inside, so nodes
// already picked drop out.
void FinishNodeBandSelection(uint8_t shift) {
  if (!(shift & kShiftBit)) ClearNodePick();
  IRectObj band = *RubberBand;
  NormalizeIRect(band);
  UpdateIRectSize(band);
  // A diagonal of 2 or less counts as a click, which without Shift just clears the picks.
  if (CalcIRectDiagonal(band) > 2) {
    IRectObj world;
    MapIRectToWorldSorted(band, world);
    const uint8_t fromBand = shift & kShiftBit;
    if (TPolyObj* f = ChartEdit.currentFigure) {
      for (int32_t ci = 1; ci <= f->count(); ++ci) {
        const TContObj& c = f->contour(ci);
        if (IsPointInIRect(world, c.start)) PickNode(ci, 0, fromBand, true);
        int32_t k = 1;
        for (const TNodeObj* n = c.first; n; n = n->next, ++k)
          if (IsPointInIRect(world, n->anchor)) PickNode(ci, k, fromBand, true);
      }
    }
    if (TChanel* ch = ChartEdit.currentChanel) {
      I2ArrayObj found;
      InitI2Array(found, kMaxI2ArrayCapacity);
      PickChanNodesInRect(*ch, &world, found);
      for (int32_t i = 1; i <= found.count; ++i) PickNode(1, found.values[size_t(i)].second, fromBand, true);
    }
    UpdateSelectionFrame();
    CentrePivot();
  }
  // A start and last node picked together leave one of them current, depending on pick order. On a
  // closed contour with 4 nodes, picks 0 then 4 make node 4 current; 4 then 0 make the start
  // current.
  if (PickCount() == 2 && ChartEdit.currentFigure) {
    const auto [c1, k1] = Picks().values[1];
    const auto [c2, k2] = Picks().values[2];
    TPolyObj& f = *ChartEdit.currentFigure;
    if (c1 == c2 && c1 >= 1 && c1 <= f.count()) {
      TContObj& c = f.contour(c1);
      ChartEdit.currentContourNumber = c1;
      ChartEdit.currentContour = &c;
      if (c.closed && k1 == 0 && k2 == c.count) {
        ChartEdit.currentNodeNumber = c.count;
        ChartEdit.currentNode = c.last;
      } else if (k1 == c.count && k2 == 0) {
        ChartEdit.currentNodeNumber = 0;
        ChartEdit.currentNode = nullptr;
      }
    }
  }
}

void WriteTextFileOf(TRunTextObj& text, const std::string& file) {
  if (file.empty()) return;
  if (!text.buffer.block.empty())
    SaveTextBufFile(text.buffer, file);
  else
    WriteTextToFile(text.text + "\r\n", file);
}


}  // namespace

// A plain click replaces the picks, and Shift or a band toggles one node. Ctrl fills the range
// from a single earlier pick on the same contour: 2 then 5 gives 2, 3, 4, 5, and 5 then 2 runs
// downwards. In other cases Ctrl changes nothing.
void PickNode(int32_t contour, int32_t node, uint8_t shift, bool band) {
  if (!ChartEdit.pickedNodes) return;
  I2ArrayObj& p = Picks();
  const bool sh = shift & kShiftBit, ctrl = shift & kCtrlBit;
  if (!sh && !ctrl && !band) {
    ClearI2Array(p);
    PushI2Array(p, contour, node);
  } else if (sh || band) {
    if (!RemoveI2ArrayPair(p, contour, node)) PushI2Array(p, contour, node);
  } else if (p.count == 1 && p.values[1].first == contour && p.values[1].second != node) {
    const int32_t from = p.values[1].second, step = from < node ? 1 : -1;
    ClearI2Array(p);
    for (int32_t k = from;; k += step) {
      PushI2Array(p, contour, k);
      if (k == node) break;
    }
  }
  // The current contour and node follow only a single pick in edit mode; the envelope handler sets
  // them itself.
  if (p.count != 1 || ChartEdit.workMode != kModeEdit) return;
  const auto [c, k] = p.values[1];
  if (TPolyObj* f = ChartEdit.currentFigure; f && c >= 1 && c <= f->count()) {
    ChartEdit.currentContourNumber = c;
    ChartEdit.currentContour = &f->contour(c);
    ChartEdit.currentNodeNumber = k;
    ChartEdit.currentNode = k >= 1 ? GetContourNode(f->contour(c), k) : nullptr;
  } else if (TChanel* ch = ChartEdit.currentChanel) {
    // Turns the number back into a name, the reverse of ChanNodeNumber, with a negative number
    // meaning the root.
    ChartEdit.currentChanNode = k >= 0 ? FindChanNodeByName(*ch, "N" + std::to_string(k)) : ch->rootNode.get();
  }
}

bool NodeEditMouseDown(int32_t x, int32_t y, uint8_t shift) {
  if (EditorMouseState != kMouseIdle || !MainSet() || !ChartEdit.selection || !ChartEdit.pickedNodes) return false;
  DrawEditorMarks();
  OptionsChanged = false;
  DragUndoTaken = false;
  const bool took = NodeEditClick(x, y, shift);
  // A dialog that changed the object calls for a full redraw; otherwise only the marks need to
  // come back.
  if (OptionsChanged)
    RedrawChartEditor();
  else
    DrawEditorMarks();
  RefreshEditorReports();
  return took;
}

void EnvelopeMouseDown(int32_t x, int32_t y, uint8_t shift) {
  EditorMouseState = kMouseIdle;
  if (!SelectionEnvelope || !SelectionEnvelope->contour || !ChartEdit.pickedNodes) return;
  DrawEditorMarks();
  TContObj& env = *SelectionEnvelope->contour;
  ChartEdit.currentFigure = nullptr;
  ChartEdit.currentContour = &env;
  ChartEdit.currentContourNumber = 1;
  bool hit = false;
  int32_t k = 1;
  // HitNodeControlPoint looks only at the current node, so each envelope node is made current in
  // turn until one hits.
  for (TNodeObj* n = env.first; n && !hit; n = n->next, ++k) {
    ChartEdit.currentNodeNumber = k;
    ChartEdit.currentNode = n;
    hit = HitNodeControlPoint(x, y);
  }
  if (!hit) {
    const int32_t node = HitEnvelopeNode(*SelectionEnvelope, x, y);
    if (node >= 0) {
      if (PickCount() > 1 && IsPicked(1, node) && !(shift & kShiftBit)) {
        EditorMouseState = kMouseDragPicked;
        DragAnchor = {x, y};
        NodeDragOffset = {0, 0};
      } else {
        PickNode(1, node, shift, false);
        ChartEdit.currentNodeNumber = node;
        ChartEdit.currentNode = node >= 1 ? GetContourNode(env, node) : nullptr;
        EditorMouseState = kMouseDragNode;
        StartDragAt(WorldToScreen(NodePoint(env, node)), x, y);
      }
    }
  }
  if (EditorMouseState == kMouseIdle) {
    EditorMouseState = kMouseDragEnvelope;
    EnvelopePressWorld = ScreenToWorld({x, y});
  }
  // Taken at the press, because the move handler skips its own undo copy in the envelope modes.
  SaveUndo();
  DrawEditorMarks();
  RefreshEditorReports();
}

void NodeEditMouseMove(int32_t x, int32_t y) {
  // A press that only picks changes nothing: the undo copy waits for the drag, so that
  // picking a node keeps the undo of the edit before it.
  const auto takeUndo = [] {
    if (DragUndoTaken || EnvelopeMode()) return;
    SaveUndo();
    DragUndoTaken = true;
  };
  switch (EditorMouseState) {
    case kMouseDragNode:
    case kMouseDragPicked:
    case kMouseDragClosing:
      takeUndo();
      BeginChange();
      MoveDraggedNodes(x, y);
      break;
    case kMouseDragC1:
    case kMouseDragC2:
      takeUndo();
      BeginChange();
      MoveControlPoint(x, y);
      break;
    default:
      return;
  }
  MainSet()->modified = 1;
  // On the envelope only the marks follow the mouse; the objects are distorted once, at the
  // release.
  if (EnvelopeMode())
    DrawEditorMarks();
  else
    EndChange();
  ShowEditorView();
}

void NodeEditMouseUp(int32_t x, int32_t y, uint8_t shift) {
  const int32_t state = EditorMouseState;
  if (state == kMouseBand) {
    if (RubberBand) {
      // The band and the marks come off before the picks change, and the marks go back on with the
      // new picks.
      DrawRubberBand();
      DrawEditorMarks();
      FinishNodeBandSelection(shift);
      DrawEditorMarks();
    }
    PopMouseState();
    RubberBand.reset();
  } else if ((state >= kMouseDragNode && state <= kMouseDragC2) || state == kMouseDragEnvelope) {
    if (EnvelopeMode() && EnvelopeCopies && SelectionEnvelope) {
      EnvelopeReference = EnvelopePressWorld;
      EnvelopeMovedReference = ScreenToWorld({x, y});
      DistortSelection(state);
      RedrawChartEditor();
    }
  }
  EditorMouseState = kMouseIdle;
  RefreshEditorReports();
  ShowEditorView();
}

// ---- Options of the current object ----

void ReapplyRunTextOptions(const RunTextOptions& options, TRunTextObj& text, std::string_view file) {
  const std::string relative = MakeWorkDirRelative(file);
  const IPoint position = text.position;
  UpdateRunTextBounds(text);
  // Measured before the rebuild, because the text is scaled back to this size at the end.
  const IRectObj old = text.bounds;
  const std::string font = text.font ? FixedText(text.block.fontFile) : std::string();
  // Setting it up again gives it a new text's colours; the person's stay.
  TFillObj style;
  CopyLineFillStyle(style, text.outline);
  text.frozenOutline.reset();
  text.frozen = 0;
  ClearRunText(text);
  InitRunText(text, relative, font.empty() ? std::string(DefaultVFontFile) : font, relative);
  CopyLineFillStyle(text.outline, style);
  TrimRunTextFont(text);
  text.position = position;
  text.block.options = options;
  // The assignment above also replaced the file name, so the relative one is set again.
  SetFixedText(text.block.options.textFile, relative);
  UpdateRunTextBounds(text);
  const IRectObj now = text.bounds;
  const double ow = double(old.x2) - old.x1, oh = double(old.y2) - old.y1;
  const double nw = double(now.x2) - now.x1, nh = double(now.y2) - now.y1;
  // Stretches the rebuilt text to its old size: 300 wide before and 150 now gives a factor of 2.
  // Empty bounds are skipped, which also avoids dividing by zero.
  if (ow > 0 && oh > 0 && nw > 0 && nh > 0) {
    ScaleRunText(text, 0, 0, ow / nw, oh / nh);
    text.position = position;
    UpdateRunTextBounds(text);
  }
  UpdateSelectionFrame();
  CentrePivot();
}

void ChangeRunTextOptions(TRunTextObj& text) {
  if (!EditorToolDialogs.runTextOptions) return;
  RunTextOptions options = text.block.options;
  std::string file = FixedText(options.textFile);
  if (file.empty() || file == "-") file = std::string(kTempTextFile);
  // Written before the dialog opens, so the file holds the text even when the dialog is cancelled.
  WriteTextFileOf(text, file);
  std::string font = FixedText(text.block.fontFile);
  // The dialog shows the height at the current zoom: 40 at zoom 2.5 appears as 100 and is divided
  // back to 40 afterwards.
  options.textHeight = RoundClampInt32(options.textHeight * ViewZoom);
  if (!EditorToolDialogs.runTextOptions(options, font)) return;
  options.textHeight = ViewZoom > 0 ? RoundClampInt32(options.textHeight / ViewZoom) : options.textHeight;
  // The undo copy waits until the dialog is accepted, so cancelling keeps the earlier undo.
  SaveUndo();
  OptionsChanged = true;
  SetFixedText(text.block.fontFile, font);
  ReapplyRunTextOptions(options, text, FixedText(options.textFile).empty() ? file : FixedText(options.textFile));
  MainSet()->modified = 1;
}

void ChangePlainTextOptions(TPlainText& text) {
  if (!EditorToolDialogs.plainTextOptions) return;
  PlainTextOptions options;
  GetPlainTextOptions(text, options);
  if (FixedText(options.textFile) == kTempTextFile) SaveTextBufFile(text.block.buffer, kTempTextFile);
  if (!EditorToolDialogs.plainTextOptions(options)) return;
  SaveUndo();
  OptionsChanged = true;
  SetPlainTextOptions(text, options);
  UpdateSelectionFrame();
  CentrePivot();
  MainSet()->modified = 1;
}

void ChangePlateOptions(TPlateType& plate) {
  if (!EditorToolDialogs.plateOptions) return;
  PlateOptions options;
  GetPlateOptions(plate, options);
  if (!EditorToolDialogs.plateOptions(options)) return;
  const std::string picture = FixedText(options.pictureFile), textFile = FixedText(options.textFile);
  const bool hasPicture = !picture.empty() && platform::FileExists(picture);
  const bool hasText = !textFile.empty() && platform::FileExists(textFile);
  // With neither file on disk there is nothing to build from, so the plate stays as it was and no
  // undo is taken.
  if (!hasPicture && !hasText) return;
  SaveUndo();
  OptionsChanged = true;
  // The old top left corner places the new plate where the old one stood.
  IPoint s = WorldToScreen({plate.outline.bounds.x1, plate.outline.bounds.y1});
  TPlateType fresh;
  if (hasPicture && LoadPlatePicture(fresh, s.x, s.y, picture)) {
    if (hasText) {
      fresh.text = std::make_unique<TTextPlate>();
      InitTextPlate(*fresh.text, textFile);
    }
  } else {
    // A picture that fails to load is not reported; a plate with text only takes its place.
    FlushCurrentError();
    InitTextOnlyPlate(fresh, s.x, s.y, options);
  }
  DonePlate(plate);
  CopyPlate(plate, fresh);
  DonePlate(fresh);
  UpdateSelectionFrame();
  MainSet()->modified = 1;
}

}  // namespace kv
