/*
 * Changes the nodes of the contour in ChartEdit.currentContour, and moves picked points of
 * figures, plate outlines and channels. The commands other than MovePickedNodes share one path:
 * check the contour, call SaveUndo and EraseMarks, change the nodes, clear the pick, then
 * RedrawMarks. The erase has to come before the change, because an XOR drawing disappears just
 * when it is repeated over the same geometry. The pick holds node numbers, so it is emptied
 * between the erase and the redraw, once those numbers may name other nodes. MovePickedNodes
 * itself draws nothing and saves no undo copy; that is left to its caller.
 */
#include "kv/chart/editing/NodeCommands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"
#include "platform/Cp1251.h"

namespace kv {

AskChartIntegerFn AskChartInteger = nullptr;

namespace {

// The maximum comes before the minimum here, as in AskChartIntegerFn; swapped arguments would
// still compile.
bool Ask(std::string_view caption, std::string_view prompt, int32_t& value, int32_t maximum, int32_t minimum) {
  return AskChartInteger && AskChartInteger(caption, prompt, value, maximum, minimum);
}

// Both remove what the other drew: the marks and the outlines are XOR drawings.
void EraseMarks() {
  DrawEditMarks();
  DrawSelectionWire();
}

// Runs once for each EraseMarks, on the changed contour; an extra call would wipe the marks again.
void RedrawMarks() {
  DrawSelectionWire();
  DrawEditMarks();
}

void MarkNodeSetModified() {
  if (ChartEdit.mainSet) ChartEdit.mainSet->modified = 1;
}

int32_t NodePickCount() { return ChartEdit.pickedNodes ? ChartEdit.pickedNodes->count : 0; }

// Picks are numbered from 1 and are pairs of contour number and node number, with node 0 for the
// contour's start. There is no null check, so the index must first be tested against
// NodePickCount.
I2Pair NodePick(int32_t i) { return ChartEdit.pickedNodes->values[size_t(i)]; }

// The area is recomputed for closed contours alone, so a command that may open or close the
// contour must set `closed` before calling this.
void ContourChanged(TContObj& cont) {
  UpdateContourBounds(cont);
  if (cont.closed) CalcContourArea(cont);
  if (ChartEdit.currentFigure) UpdatePolyBounds(*ChartEdit.currentFigure);
}

// The figure whose nodes work mode 3 edits: the current figure, or a plate's outline.
TPolyObj* EditedFigure(KvChartObject* o) {
  if (!o) return nullptr;
  if (o->attr.kind == kKindPoly) return o->poly.get();
  if (o->attr.kind == kKindPlate && o->plate) {
    // The outline is handed out to be changed, so the plate's render is marked stale at the
    // lookup, before any point moves.
    o->plate->renderValid = 0;
    return &o->plate->outline;
  }
  return nullptr;
}

// A channel pick of -1 is the root; any other number k is looked up as the node named "N" followed
// by k, so 4 finds "N4". A name that is not found moves nothing.
void MoveChanelPick(TChanel& ch, int32_t k, int32_t dx, int32_t dy) {
  if (k == -1) {
    MovePointBy(ch.root, dx, dy);
  } else {
    std::string name = "N" + std::to_string(k);
    if (name.size() > kMaxChanNodeName) name.resize(kMaxChanNodeName);
    if (TChanNode* node = FindChanNodeByName(ch, name)) MovePointBy(node->point, dx, dy);
  }
  UpdateChanelBounds(ch);
}

}  // namespace

// In work mode 3 each pick chooses its own contour through the pair's first number, so one drag
// can move nodes of several contours. In the other modes that number is ignored and the picks
// apply to the current contour. Picks that match no contour or node are skipped.
void MovePickedNodes(int32_t dx, int32_t dy) {
  const bool nodeMode = ChartEdit.workMode == 3;
  KvChartObject* edited = nodeMode ? CurrentChartObject() : nullptr;
  TPolyObj* figure = nodeMode ? EditedFigure(edited) : ChartEdit.currentFigure;
  TChanel* channel = edited && edited->attr.kind == kKindChanel ? edited->chanel.get() : nullptr;
  for (int32_t i = 1; i <= NodePickCount(); ++i) {
    const auto [c, k] = NodePick(i);
    if (channel) {
      MoveChanelPick(*channel, k, dx, dy);
      continue;
    }
    TContObj* cont = nullptr;
    if (nodeMode)
      cont = figure && c >= 1 && c <= figure->count() ? &figure->contour(c) : nullptr;
    else
      cont = ChartEdit.currentContour;
    if (!cont) continue;
    if (k > 0) {
      TNodeObj* node = GetContourNode(*cont, k);
      if (!node) continue;
      // The two handles beside an anchor are this node's c2 and the next node's c1. Both move by
      // the same step as the anchor, which keeps the tangents there unchanged before KeepNodeJoins
      // looks at the neighbours.
      MovePointBy(node->c2, dx, dy);
      MovePointBy(node->anchor, dx, dy);
      if (node->next) MovePointBy(node->next->c1, dx, dy);
      KeepNodeJoins(*cont, k, *node);
    } else if (k == 0) {
      MoveContourStart(*cont, dx, dy);
      // Outside mode 3 the last anchor is set to the moved start and its c2 follows by the same
      // step, so the contour ends where it starts.
      if (!nodeMode && cont->last) {
        cont->last->anchor = cont->start;
        MovePointBy(cont->last->c2, dx, dy);
      }
    }
    UpdateContourBounds(*cont);
  }
  if (figure) UpdatePolyBounds(*figure);
}

void SetContourStartAtNode() {
  TContObj* cont = ChartEdit.currentContour;
  const int32_t a = ChartEdit.currentNodeNumber;
  // Node `count` is refused because the last anchor of a closed contour is already its start.
  if (!cont || !cont->closed || a <= 0 || a >= cont->count) return;
  SaveUndo();
  EraseMarks();
  // The segment that leaves anchor a belongs to node a + 1, so that node is passed as the new
  // first one: with current node 2, node 3.
  RotateContourStart(*cont, a + 1);
  ClearNodePick();
  RedrawMarks();
  MarkNodeSetModified();
}

void ReverseCurrentContour() {
  TContObj* cont = ChartEdit.currentContour;
  if (!ChartEdit.currentFigure || !cont) return;
  SaveUndo();
  EraseMarks();
  ReverseContour(*cont);
  ContourChanged(*cont);
  ClearNodePick();
  RedrawMarks();
  MarkNodeSetModified();
}

void SmoothCurrentContour(bool bestStart, bool range) {
  TContObj* cont = ChartEdit.currentContour;
  if (!ChartEdit.currentFigure || !cont || cont->count <= 2) return;
  std::string caption = ConfigurationSays("Smooth active cont", "Изглаждане на активния контур");
  int32_t lo = 0, hi = 0;
  const bool inRange = range && NodePickCount() >= 3;
  if (inRange) {
    // A pick in another contour counts as 0, and so does the start point. Either one makes lo 0,
    // and the range test below then ends the command before any question is asked.
    auto nodeOf = [](I2Pair p) { return p.first == ChartEdit.currentContourNumber ? p.second : 0; };
    const int32_t a = nodeOf(NodePick(1)), b = nodeOf(NodePick(NodePickCount()));
    // Nodes may be picked in either direction: first pick 7 and last pick 4 give lo 4 and hi 7.
    lo = std::min(a, b);
    hi = std::max(a, b);
    caption = ConfigurationSays("Smooth pts ", "Изглаждане на точки ") + std::to_string(lo) +
              ConfigurationSays(" to ", " до ") + std::to_string(hi);
  }
  if (range && !(0 < lo && lo < hi)) return;
  int32_t v = 3;
  if (!Ask(caption, ConfigurationSays("Smooth measure", "Мярка за изглаждане"), v, 100, -32000)) return;
  // A positive measure is divided by the zoom, so its effect in chart units depends on the view; a
  // negative one is taken as chart units directly. At ViewZoom 0.5 an answer of 3 gives 6, while
  // -3 gives 3 at any zoom.
  const double tolerance = v < 0 ? -double(v) : v / ViewZoom;
  SaveUndo();
  EraseMarks();
  if (range) {
    int32_t dropped = 0;
    SimplifyContourBetween(*cont, lo, hi, dropped, tolerance);
  } else if (bestStart) {
    SimplifyContourBest(*cont, tolerance);
  } else {
    SimplifyContour(*cont, tolerance);
  }
  ContourChanged(*cont);
  ClearNodePick();
  RedrawMarks();
  MarkNodeSetModified();
}

// Replaces the picked run, and the node after it, by one fitted curve node. The replaced nodes'
// anchors are first collected in a temporary contour, from which FitBezierSegment leaves its
// result in FitP0, FitC1, FitC2 and FitP3.
void FitCurveToPickedNodes() {
  TContObj* cont = ChartEdit.currentContour;
  if (NodePickCount() == 0 || !cont) return;
  SaveUndo();
  if (!GetPickedNodeRun(*cont, ChartEdit.currentContourNumber, *ChartEdit.pickedNodes)) return;
  const int32_t first = NodePick(1).second, last = NodePick(NodePickCount()).second;
  int32_t b = std::min(first, last), e = std::max(first, last);
  if (b <= 0) {
    if (e <= 0) return;
    b = 1;
  }
  // The fitted curve ends on the anchor after the run, so a run up to the last node
  // ends one node earlier.
  e = std::min(e, cont->count - 1);
  if (e < b) return;
  EraseMarks();

  TContObj line;
  // The curve begins at the anchor before the run, which is the contour's start when the run
  // begins at node 1.
  InitContour(line, b < 2 ? cont->start : GetContourNode(*cont, b - 1)->anchor);
  for (int32_t i = b; i <= e + 1; ++i) {
    auto node = NewNodeAt(GetContourNode(*cont, i)->anchor, kNodeStraight);
    AddContourNode(line, node);
  }
  FitBezierSegment(line, 1.0);
  auto fresh = NewNodeAt(FitP3, kNodeCurve);
  fresh->c1 = FitC1;
  fresh->c2 = FitC2;

  // With no node before the run, e nodes are deleted at the front and the node left there takes
  // over the curve. For 5 nodes and a run of 1 to 3, node 4 becomes the first node and 2 nodes
  // remain.
  if (b < 2) {
    for (int32_t i = 1; i <= e; ++i) DeleteContourNode(*cont, 1);
    TNodeObj* head = cont->first;
    TNodeObj* next = head->next;
    CopyNodeData(*head, *fresh);
    // The link is put back so that the rest of the contour stays attached whatever CopyNodeData
    // does with it.
    head->next = next;
    cont->start = FitP0;
  } else {
    // The node following the replaced ones keeps its own curve: its handles are remembered here
    // and restored after the insertion. With a run of 2 to 3, nodes 2 to 4 are replaced and node 5
    // is the one preserved.
    const TNodeObj* after = GetContourNode(*cont, e + 2);
    const bool keepAfter = after && IsCurveNode(*after);
    const IPoint afterC1 = keepAfter ? after->c1 : IPoint{}, afterC2 = keepAfter ? after->c2 : IPoint{};
    // Each deletion shifts the later nodes down, so the same position b is deleted repeatedly.
    for (int32_t i = b; i <= e + 1 && cont->count >= b && cont->count >= 2; ++i) DeleteContourNode(*cont, b);
    TNodeObj* placed = nullptr;
    // If nothing is left at position b, the run reached the end of the contour and the curve is
    // appended instead.
    if (cont->count >= b) {
      InsertContourNode(*cont, b, fresh);
      placed = GetContourNode(*cont, b);
    } else if (AddContourNode(*cont, fresh)) {
      placed = cont->last;
    }
    if (placed) {
      placed->c1 = FitC1;
      placed->c2 = FitC2;
      if (keepAfter && placed->next) {
        placed->next->c1 = afterC1;
        placed->next->c2 = afterC2;
      }
    }
  }
  // Has to precede ContourChanged, which reads the flag to decide about the area.
  cont->closed = IsContourClosed(*cont);
  ContourChanged(*cont);
  ClearNodePick();
  RedrawMarks();
  MarkNodeSetModified();
}

void RoundCurrentContour() {
  TContObj* cont = ChartEdit.currentContour;
  if (!ChartEdit.currentFigure || !cont || cont->count <= 3) return;
  SaveUndo();
  EraseMarks();
  ClearNodePick();
  // This call refreshes the contour's own bounds and marks the set modified, which leaves the
  // figure's bounds to update here.
  SmoothContourByAveraging(*cont);
  UpdatePolyBounds(*ChartEdit.currentFigure);
  RedrawMarks();
}

// Replaces each anchor by the mean of itself and its two neighbours, then scales about the centre
// so the mean distance from it is as before. For a closed square from (0,0) to (30,30), corner
// (30,0) becomes (20,10); about centre (15,15) the factor is 3, which brings it back to (30,0).
// The result consists of straight nodes.
void SmoothContourByAveraging(TContObj& cont) {
  if (cont.count < 2) return;
  TContObj fresh;
  InitContour(fresh, cont.start);
  IPoint prev = cont.start, centre;
  CalcContourCentroid(cont, centre);
  // The start point of a closed contour is its last anchor again: counted twice it would
  // pull the centre, and the scaling below would move the shape toward its start.
  if (cont.closed) {
    double sx = 0, sy = 0, k = 0;
    for (const TNodeObj* n = cont.first; n; n = n->next, ++k) {
      sx += n->anchor.x;
      sy += n->anchor.y;
      if (!IsLineNode(*n)) {
        sx += double(n->c1.x) + n->c2.x;
        sy += double(n->c1.y) + n->c2.y;
        k += 2;
      }
    }
    centre = {RoundToInt32(sx / k), RoundToInt32(sy / k)};
  }
  auto mean3 = [](IPoint a, IPoint b, IPoint c) {
    return IPoint{RoundToInt32((double(a.x) + b.x + c.x) / 3), RoundToInt32((double(a.y) + b.y + c.y) / 3)};
  };
  double sum1 = 0, sum2 = 0;
  int32_t i = 1;
  for (const TNodeObj* n = cont.first; n; n = n->next, ++i) {
    const IPoint a = n->anchor;
    IPoint q;
    if (i < cont.count) {
      q = mean3(prev, a, n->next->anchor);
    } else if (cont.closed) {
      // The last anchor of a closed contour is also its start, so its neighbours are the node
      // before it and the first node. The same mean goes into fresh.start, which keeps the contour
      // closed.
      q = mean3(GetContourNode(cont, cont.count - 1)->anchor, cont.start, cont.first->anchor);
      fresh.start = q;
      if (fresh.first) fresh.first->c1 = q;
    } else {
      q = a;
    }
    auto node = NewNodeAt(q, kNodeStraight);
    node->c1 = prev;
    AddContourNode(fresh, node);
    sum1 += CalcPointDistance(a, centre);
    sum2 += CalcPointDistance(q, centre);
    // Keeps the old anchor, not the averaged one, so each mean is taken from unsmoothed points.
    prev = a;
  }
  // The sum is 0 when all the averaged points fall on the centre; scaling is then skipped to avoid
  // a division by zero.
  if (sum2 != 0) ScaleContour(fresh, centre.x, centre.y, sum1 / sum2, sum1 / sum2);
  CopyContour(cont, fresh);
  UpdateContourBounds(cont);
  cont.closed = IsContourClosed(cont);
  if (cont.closed) CalcContourArea(cont);
  MarkNodeSetModified();
}

void DropCurrentCollinearNodes() {
  TContObj* cont = ChartEdit.currentContour;
  if (!ChartEdit.currentFigure || !cont) return;
  SaveUndo();
  EraseMarks();
  ClearNodePick();
  DropCollinearNodes(*cont);
  ContourChanged(*cont);
  RedrawMarks();
}

int32_t AskFlattenSegments() {
  const double step = PlotContext.minCurveStep;
  // Proposes the count that matches the current plotting step: 0.04 gives 25. A step that is not
  // positive proposes 20.
  int32_t n = step > 0 ? RoundClampInt32(1.0 / step) : 20;
  if (!Ask(ConfigurationSays("Every curve will be turned into many straight segments",
                             "Всяка крива ще бъде превърната в много прави отсечки"),
           ConfigurationSays("Enter the number of segments (20 to 100)", "Въведете брой отсечки (от 20 до 100)"), n, 100, 20))
    return 0;
  return n;
}

void FlattenCurrentContour() {
  const int32_t n = AskFlattenSegments();
  TContObj* cont = ChartEdit.currentContour;
  if (n <= 0 || !cont || !ChartEdit.currentFigure) return;
  SaveUndo();
  EraseMarks();
  FlattenPickedNodes(*cont, ChartEdit.currentContourNumber, *ChartEdit.pickedNodes, n);
  ClearNodePick();
  MarkNodeSetModified();
  ContourChanged(*cont);
  RedrawMarks();
}

}  // namespace kv
