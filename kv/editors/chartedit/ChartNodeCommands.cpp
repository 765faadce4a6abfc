/*
 * Edits the nodes and contours of the current figure and passes the matching requests for channels
 * on to the channel commands. The commands share the state in ChartEdit: the current object,
 * figure, contour and node, and the picked pairs of contour and node number. Contours count from
 * 1; node 0 is a contour's start point, and node n from 1 up holds the segment ending at its
 * anchor. A typical edit checks the picks, saves undo, erases the edit marks, changes the node
 * chain, refreshes contour totals and then figure bounds, and redraws. Numbers and pointers in
 * ChartEdit must be renewed whenever contours or nodes are removed or renumbered.
 */
#include "kv/editors/chartedit/ChartNodeCommands.h"

#include <algorithm>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartChannelCommands.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// Owns the last copied run of nodes as a figure with one contour. Pasting takes a copy of it, so
// the same run can be pasted repeatedly.
std::unique_ptr<TPolyObj> NodeClipboardFigure;

namespace {

TPolyObj* Figure() { return ChartEdit.currentFigure; }

// Returns null without a current figure or for a number out of range, which lets callers check
// stale picks by testing the pointer.
TContObj* FigureContour(int32_t c) {
  TPolyObj* f = Figure();
  return f && c >= 1 && c <= f->count() ? &f->contour(c) : nullptr;
}

bool CurrentIsKind(uint32_t kind) {
  const KvChartObject* o = CurrentChartObject();
  return o && o->attr.kind == kind;
}

// The closed flag is recomputed from the geometry here, so a caller that wants a contour open must
// clear the flag after this call. An open contour keeps its previous area value.
void UpdateContourTotals(TContObj& cont) {
  UpdateContourBounds(cont);
  cont.closed = IsContourClosed(cont);
  if (cont.closed) CalcContourArea(cont);
}

void PickOnly(int32_t contour, int32_t node) {
  ClearI2Array(*ChartEdit.pickedNodes);
  PushI2Array(*ChartEdit.pickedNodes, contour, node);
}

void NoCurrentNode() {
  ChartEdit.currentNodeNumber = 0;
  ChartEdit.currentNode = nullptr;
}

// Number and pointer are set together; a number out of range gives 0 and null. The current node is
// left alone, so callers reset it themselves where needed.
void SetCurrentContour(int32_t n) {
  TContObj* c = FigureContour(n);
  ChartEdit.currentContourNumber = c ? n : 0;
  ChartEdit.currentContour = c;
}

// The node commands delete the object they edit, not whatever else is selected.
void DeleteEditedObject() {
  // The number is read first, because ClearAllPicks follows the deletion and the selection is
  // replaced by this one object.
  const int32_t p = ChartEdit.currentObject;
  ClearIArray(*ChartEdit.selection);
  if (p >= 1 && p <= ChartEdit.mainSet->count) PushIArray(*ChartEdit.selection, p);
  DeleteSelectedObjects();
  ClearAllPicks();
}

// p must be a valid object number. The figure and channel pointers are borrowed from the object,
// so they must not be used once it is deleted.
void MakeCurrentObject(int32_t p) {
  ClearAllPicks();
  KvChartObject& o = ChartEdit.mainSet->at(p);
  ChartEdit.currentObject = p;
  ChartEdit.currentFigure = o.attr.kind == kKindPoly ? o.poly.get() : nullptr;
  ChartEdit.currentChanel = o.attr.kind == kKindChanel ? o.chanel.get() : nullptr;
  PushIArray(*ChartEdit.selection, p);
  UpdateSelectionFrame();
}

// Node n of the picked contour with the current contour standing for it, so the join
// rules work on the contour the node belongs to.
void KeepJoinIn(TContObj& cont, int32_t n, TNodeObj& node, int32_t side) {
  // The current contour is swapped just for the call and put back afterwards, since a picked node
  // may lie in another contour.
  TContObj* saved = ChartEdit.currentContour;
  ChartEdit.currentContour = &cont;
  KeepNodeJoin(n, node, side);
  ChartEdit.currentContour = saved;
}

// Changes the segment ending at node n and, for smooth joins, also the curve that follows it.
// Other kinds than the four handled leave the node as it is.
void ConvertNode(TContObj& cont, int32_t n, TNodeObj& node, uint8_t kind) {
  const IPoint s = GetSegmentStart(cont, n);
  // The last node has no successor in the chain, so NextNodeIndex decides what follows it. An
  // index equal to n means the node would be its own neighbour, and it is then treated as having
  // none.
  const int32_t nextIndex = n < cont.count ? n + 1 : NextNodeIndex(cont, n);
  TNodeObj* next = nextIndex > 0 && nextIndex != n ? GetContourNode(cont, nextIndex) : nullptr;
  const bool nextCurve = next && !IsLineNode(*next);
  switch (kind) {
    case kNodeStraight:
      node.flags = kNodeStraight;
      // Both control points collapse onto the ends of the segment, so no old handle survives on a
      // straight one.
      node.c2 = node.anchor;
      node.c1 = s;
      break;
    case kNodeCurve:
      // A former line gets handles at 0.3 and 0.6 of its length, which lie on the line itself. A
      // segment that is already a curve keeps the handles it has.
      if (IsLineNode(node)) {
        InterpolatePoint(s, node.anchor, node.c2, 0.6);
        InterpolatePoint(s, node.anchor, node.c1, 0.3);
      }
      node.flags = kNodeCurve;
      break;
    case kNodeSmooth:
      if (!IsLineNode(node)) {
        node.flags |= kNodeSmooth;
        KeepJoinIn(cont, n, node, kJoinSideAfter);
      }
      // A straight segment can also be smooth when a curve follows: the line is flagged, and then
      // the curve's near side is adjusted to the join.
      if (nextCurve) {
        if (IsLineNode(node)) {
          node.flags |= kNodeSmooth;
          KeepJoinIn(cont, n, node, kJoinSideAfter);
        }
        KeepJoinIn(cont, nextIndex, *next, kJoinSideBefore);
      }
      break;
    case kNodeSymmetric:
      // Symmetry needs a handle on either side of the node, so nothing changes unless both
      // segments are curves.
      if (!IsLineNode(node) && nextCurve) {
        node.flags = kNodeSymmetric;
        KeepJoinIn(cont, n, node, kJoinSideAfter);
      }
      break;
    default:
      break;
  }
}

// Two picked ends joined: another contour's start onto this one's end, or an open
// contour's end onto its own start.
void JoinPickedContourEnds() {
  TPolyObj* f = Figure();
  if (!f || PickCount() != 2) return;
  auto [ka, na] = Pick(1);
  auto [kb, nb] = Pick(2);
  TContObj* a = FigureContour(ka);
  TContObj* b = FigureContour(kb);
  if (a && b && ka != kb) {
    // The picks may come in either order. After the swap a is the contour picked at its start and
    // b the one picked at its end; two starts or two ends fail the test below and are not joined.
    if (!(na == 0 && nb == b->count) && nb == 0 && na == a->count) {
      std::swap(ka, kb);
      std::swap(na, nb);
      std::swap(a, b);
    }
    // Both contours need nodes because b's last node and a's first are linked, and the total must
    // stay within the limit. Joining 4 nodes of b with 3 of a leaves 7 in b.
    if (na == 0 && nb == b->count && b->count > 0 && a->count > 0 &&
        int64_t{a->count} + b->count <= kMaxContourNodes) {
      MoveNodeTo(*b->last, a->start.x, a->start.y);
      b->last->next = a->first;
      b->last = a->last;
      b->count += a->count;
      // The nodes now belong to b. The emptied a must let go of them before it is deleted, or the
      // deletion would reach nodes still in use.
      a->first = a->last = nullptr;
      a->count = 0;
      UpdateContourTotals(*b);
      DeletePolyContour(*f, ka);
    }
  } else if (a && ka == kb && !a->closed && a->count > 0 && std::min(na, nb) == 0 && std::max(na, nb) == a->count) {
    MoveNodeTo(*a->last, a->start.x, a->start.y);
    UpdateContourTotals(*a);
  }
  UpdatePolyBounds(*f);
  // Deleting a contour shifts the numbers after it, so the old current contour and node can no
  // longer be relied on.
  SetCurrentContour(1);
  NoCurrentNode();
}

void DeletePickedContourNodes() {
  TPolyObj* f = Figure();
  if (!f) return;
  SaveUndo();
  // This has to be asked before the loop, which removes picks as it goes.
  const bool closing = IsClosingPairPicked();
  const int32_t closingContour = closing ? Pick(1).first : 0;
  I2ArrayObj& picks = *ChartEdit.pickedNodes;
  bool removeObject = false;
  // Contours and nodes are walked from the highest number down, so a deletion does not shift the
  // numbers still to be visited.
  for (int32_t c = f->count(); c >= 1 && picks.count > 0 && !HasPendingError() && !removeObject; --c) {
    TContObj& cont = f->contour(c);
    bool removeContour = false;
    for (int32_t n = cont.count; n >= 0; --n) {
      int32_t at = 0;
      if (!FindI2ArrayPair(picks, c, n, at)) continue;
      // A contour does not lose its last node here; it goes as a whole. With 3 nodes all picked,
      // nodes 3 and 2 are deleted and node 1 then condemns the contour.
      if (cont.count < 2) {
        removeContour = true;
        break;
      }
      RemoveI2ArrayPair(picks, c, n);
      DeleteContourNode(cont, n);
    }
    UpdateContourTotals(cont);
    // Deleting the point where a closed contour begins and ends would leave it open, so a straight
    // segment from the last anchor back to the start closes it again.
    if (!removeContour && c == closingContour && cont.count > 2) {
      cont.closed = 0;
      auto node = NewNodeAt(cont.start, kNodeStraight);
      node->c1 = cont.last->anchor;
      AddContourNode(cont, node);
      UpdateContourTotals(cont);
    }
    // A single segment less than 2 units wide and high is practically a point and goes too.
    if (cont.count == 1 && cont.bounds.width < 2 && cont.bounds.height < 2) removeContour = true;
    if (!removeContour) continue;
    if (f->count() > 1) {
      DeletePolyContour(*f, c);
      RemoveI2ArrayIndex(picks, c, 0);
      // The current number follows the deletion: with contour 3 current, deleting contour 2 makes
      // it 2. Deleting contour 1 while it is current gives 0, which turns into the last contour.
      int32_t current = ChartEdit.currentContourNumber;
      if (current >= c) --current;
      if (current <= 0) current = f->count();
      SetCurrentContour(current);
    } else {
      // A figure is not left without contours; the whole object is deleted after the loop, since
      // the loop still uses the figure.
      removeObject = true;
    }
  }
  if (f->count() > 0) UpdatePolyBounds(*f);
  if (removeObject) DeleteEditedObject();
  MarkChartModified();
}

}  // namespace

void FreeNodeClipboards() {
  NodeClipboardFigure.reset();
  NodeClipboardChanel.reset();
}

// On a closed contour node 0 and the last node are the same point, so picking it yields two picks.
// Callers use this to treat such a pair as one point; the order of the picks does not matter.
bool IsClosingPairPicked() {
  if (PickCount() != 2) return false;
  const auto [c1, n1] = Pick(1);
  const auto [c2, n2] = Pick(2);
  const TContObj* cont = FigureContour(c1);
  if (!cont || c1 != c2 || !cont->closed || cont->count <= 2) return false;
  return std::min(n1, n2) == 0 && std::max(n1, n2) == cont->count;
}

void ExecConvertNodes(uint8_t kind) {
  TPolyObj* f = Figure();
  if (!f || PickCount() == 0) return;
  SaveUndo();
  MarkChartModified();
  EraseEditMarks();
  for (int32_t i = 1; i <= PickCount(); ++i) {
    const auto [c, n] = Pick(i);
    TContObj* cont = FigureContour(c);
    // A start point has no segment of its own to convert, so a pick with node 0 is passed over.
    TNodeObj* node = cont && n > 0 ? GetContourNode(*cont, n) : nullptr;
    if (!node) continue;
    ConvertNode(*cont, n, *node, kind);
    UpdateContourBounds(*cont);
  }
  UpdatePolyBounds(*f);
  RedrawEditMarks();
  // A plate keeps a rendered state, which is marked invalid so that it does not outlive the
  // changed outline.
  if (KvChartObject* o = CurrentChartObject(); o && o->attr.kind == kKindPlate && o->plate)
    o->plate->renderValid = 0;
}

void ExecReverseContours(int32_t mode) {
  if (SelectedCount() == 0 && !ChartEdit.currentContour) return;
  SaveUndo();
  // With one object selected just the current contour is reversed; with several, the contours of
  // every selected figure are, and mode 1 limits that to those of negative area.
  if (SelectedCount() == 1) {
    ReverseCurrentContour();
  } else {
    for (int32_t i = 1; i <= SelectedCount(); ++i) {
      const int32_t p = ChartEdit.selection->values[size_t(i)];
      if (p < 1 || p > ChartEdit.mainSet->count) continue;
      KvChartObject& o = ChartEdit.mainSet->at(p);
      if (o.attr.kind != kKindPoly || !o.poly) continue;
      for (auto& cont : o.poly->contours) {
        if (mode == 1) {
          // The area is calculated afresh because its sign decides, and UpdateContourTotals skips
          // it for open contours.
          CalcContourArea(*cont);
          if (!(cont->area < 0)) continue;
        }
        ReverseContour(*cont);
        UpdateContourTotals(*cont);
      }
      UpdatePolyBounds(*o.poly);
    }
  }
  MarkChartModified();
  RedrawChartEditor();
}

void SelectAllNodes() {
  if (Figure() && ChartEdit.currentContour) {
    DrawPickedNodeMarks();
    ClearI2Array(*ChartEdit.pickedNodes);
    // Counting from 0 includes the start point, so a contour with 4 nodes gets five picks.
    for (int32_t i = 0; i <= ChartEdit.currentContour->count; ++i)
      PushI2Array(*ChartEdit.pickedNodes, ChartEdit.currentContourNumber, i);
    DrawPickedNodeMarks();
    RedrawChartEditor();
  }
  if (ChartEdit.currentChanel) SelectAllChanNodes();
}

void SplitFigureContours() {
  TPolyObj* f = Figure();
  if (!f || f->count() <= 1) return;
  SaveUndo();
  EraseEditMarks();
  for (const auto& cont : f->contours) {
    auto figure = std::make_unique<TPolyObj>();
    InitPoly(*figure);
    auto copy = std::make_unique<TContObj>();
    CopyContour(*copy, *cont);
    AddPolyContour(*figure, copy);
    ObjSetAddPoly(*ChartEdit.mainSet, figure);
  }
  // The original goes last, since its contours are the source of the copies; f must not be used
  // after this.
  DeleteEditedObject();
  MarkChartModified();
  RedrawChartEditor();
}

void ExecApart() {
  if (Figure() && Figure()->count() > 1) SplitFigureContours();
  if (ChartEdit.currentChanel && PickCount() == 1) SplitChanelBranch();
}

void ExecUnsplit() {
  if (!Figure() || !ChartEdit.currentContour || PickCount() != 2) return;
  SaveUndo();
  EraseEditMarks();
  // The join reads the picks, so they are cleared after it.
  JoinPickedContourEnds();
  NoCurrentNode();
  ClearI2Array(*ChartEdit.pickedNodes);
  RedrawEditMarks();
  MarkChartModified();
  RedrawChartEditor();
}

// Cuts the current contour at node k. An open contour falls into two; a closed one is cut and its
// parts rejoined at the old start, so it becomes one contour beginning at k. At the last node
// nothing is cut off, and the end is just moved away from the start.
void SplitContourAtNode() {
  TPolyObj* f = Figure();
  TContObj* cont = ChartEdit.currentContour;
  const int32_t k = ChartEdit.currentNodeNumber;
  if (!CurrentIsKind(kKindPoly) || !f || !cont || PickCount() < 1 || PickCount() > 2 || k < 1 || k > cont->count)
    return;
  SaveUndo();
  const bool reopen = cont->closed && k < cont->count;
  EraseEditMarks();
  if (k < cont->count && f->count() < kMaxPolyContours) {
    TNodeObj* node = GetContourNode(*cont, k);
    auto tail = std::make_unique<TContObj>();
    // The tail begins at node k's anchor and takes over the rest of the chain: of 6 nodes cut at
    // 2, the head keeps 2 and the tail gets 4. The chain must be ended at node k afterwards, or
    // both contours would own those nodes.
    InitContour(*tail, node->anchor);
    tail->first = node->next;
    tail->last = cont->last;
    tail->count = cont->count - k;
    node->next = nullptr;
    cont->last = node;
    cont->count = k;
    UpdateContourTotals(*tail);
    UpdateContourTotals(*cont);
    AddPolyContour(*f, tail);
  }
  cont->closed = 0;
  // The end is moved aside so the cut can be seen. Dividing by the zoom keeps the gap about the
  // same on screen: if ScaleSize(4) is 4, zoom 2 gives 6 / 2 = 3 units.
  const int32_t shift = RoundClampInt32(1.5 * ScaleSize(4) / (ViewZoom > 0 ? ViewZoom : 1));
  MoveNodeBy(*cont->last, shift, 0);
  UpdateContourTotals(*cont);
  // Cleared again because the totals recompute it, and at a high zoom the shift may round to 0.
  cont->closed = 0;
  UpdatePolyBounds(*f);
  NoCurrentNode();
  ClearI2Array(*ChartEdit.pickedNodes);
  if (reopen && f->count() >= 2) {
    // Picks the head's start and the end of the tail, which was added as the last contour. The
    // join then appends the head to the tail, 4 + 2 = 6 nodes in the example above.
    PushI2Array(*ChartEdit.pickedNodes, ChartEdit.currentContourNumber, 0);
    PushI2Array(*ChartEdit.pickedNodes, f->count(), f->contour(f->count()).count);
    JoinPickedContourEnds();
    ClearI2Array(*ChartEdit.pickedNodes);
    NoCurrentNode();
  }
  RedrawEditMarks();
  MarkChartModified();
  RedrawChartEditor();
}

void ExecDeleteNodes() {
  const bool figure = CurrentIsKind(kKindPoly) && Figure();
  const bool channel = CurrentIsKind(kKindChanel) && ChartEdit.currentChanel;
  if (!(figure || channel) || PickCount() == 0) return;
  DrawEditMarks();
  SaveUndo();
  if (figure)
    DeletePickedContourNodes();
  else
    DeletePickedChanNodes(0);
  ClearNodePick();
  DrawEditMarks();
  RedrawChartEditor();
}

void ExecInsertNode() {
  TContObj* cont = ChartEdit.currentContour;
  const int32_t n = ChartEdit.currentNodeNumber;
  if (Figure() && cont && n > 0 && n <= cont->count) {
    if (IsClosingPairPicked()) PickOnly(ChartEdit.currentContourNumber, n);
    if (PickCount() != 1) return;
    const TNodeObj* node = GetContourNode(*cont, n);
    // Asks for the middle of the segment. The located flag is cleared first so that a point left
    // from an earlier search is not taken for the answer.
    PlotContext.locatorT = 0.5;
    PlotContext.located = 0;
    LocateBezierPoint(GetSegmentStart(*cont, n), node->c1, node->c2, node->anchor, IsLineNode(*node));
    if (PlotContext.located) InsertContourNodeAt(PlotContext.locatedPoint.x, PlotContext.locatedPoint.y);
    return;
  }
  if (ChartEdit.currentChanel && PickCount() == 1) ExecInsertChanNode();
}

// x and y are screen coordinates. The new node takes number n and the segment's first part, and
// the old node becomes n + 1.
void InsertContourNodeAt(int32_t x, int32_t y) {
  TContObj* cont = ChartEdit.currentContour;
  const int32_t n = ChartEdit.currentNodeNumber;
  if (IsClosingPairPicked()) PickOnly(ChartEdit.currentContourNumber, n);
  if (!CurrentIsKind(kKindPoly) || !Figure() || !cont || n < 1 || n > cont->count || PickCount() != 1) return;
  if (cont->count >= kMaxContourNodes) return;
  SaveUndo();
  const TNodeObj* old = GetContourNode(*cont, n);
  IPoint world;
  MapScreenToWorld({x, y}, world);
  auto node = NewNodeAt(world, old->flags);
  node->c1 = GetSegmentStart(*cont, n);
  EraseEditMarks();
  InsertContourNode(*cont, n, node);
  UpdateContourTotals(*cont);
  UpdatePolyBounds(*Figure());
  // Pick and current node are set to the inserted node, as the old pointer now belongs to number n
  // + 1.
  PickOnly(ChartEdit.currentContourNumber, n);
  ChartEdit.currentNode = GetContourNode(*cont, n);
  RedrawEditMarks();
  MarkChartModified();
  RedrawChartEditor();
}

void InsertNodeAtPoint(int32_t x, int32_t y) {
  if (!(CurrentIsKind(kKindPoly) || CurrentIsKind(kKindChanel))) return;
  if (Figure() && ChartEdit.currentContour && ChartEdit.currentNodeNumber > 0 && PickCount() > 0)
    InsertContourNodeAt(x, y);
  else if (ChartEdit.currentChanel && PickCount() > 0)
    InsertChanNodeAt(x, y);
}

// Builds a new contour through the picked nodes in the order they were picked: the first gives the
// start, and each later one adds a segment. The clipboard is emptied first, so a copy that finds
// no valid pick leaves it empty.
void ExecCopyNodes() {
  TPolyObj* f = Figure();
  if (f && PickCount() >= 2) {
    NodeClipboardFigure.reset();
    auto cont = std::make_unique<TContObj>();
    IPoint p;
    uint8_t kind = kNodeStraight;
    bool started = false;
    for (int32_t i = 1; i <= PickCount(); ++i) {
      const auto [c, n] = Pick(i);
      const TContObj* from = FigureContour(c);
      const TNodeObj* node = from && n > 0 ? GetContourNode(*from, n) : nullptr;
      if (!from || (n > 0 && !node)) continue;
      if (!started) {
        p = node ? node->anchor : from->start;
        kind = node ? node->flags : kNodeStraight;
        InitContour(*cont, p);
        started = true;
        continue;
      }
      std::unique_ptr<TNodeObj> fresh;
      if (node) {
        fresh = std::make_unique<TNodeObj>();
        CopyNodeData(*fresh, *node);
        fresh->next = nullptr;
        // The previous pick need not be the node's real predecessor, so a line's first control
        // point is moved to the point the copy has reached.
        if (IsLineNode(*fresh)) fresh->c1 = p;
        kind = node->flags;
      } else {
        // A start point picked later closes the copy: the segment runs back to the copy's own
        // start and takes the kind of the node before it. Picks 2, 3, 0 give a contour from 2 to 3
        // and back.
        fresh = NewNodeAt(cont->start, kind);
        fresh->c1 = p;
      }
      p = fresh->anchor;
      AddContourNode(*cont, fresh);
      cont->closed = IsContourClosed(*cont);
    }
    if (!started) return;
    UpdateContourTotals(*cont);
    NodeClipboardFigure = std::make_unique<TPolyObj>();
    InitPoly(*NodeClipboardFigure);
    AddPolyContour(*NodeClipboardFigure, cont);
    RedrawChartEditor();
    return;
  }
  if (ChartEdit.currentChanel && PickCount() == 1) CopyChanBranch();
}

void ExecPasteNodes() {
  if (NodeClipboardFigure && !ChartEdit.currentChanel) {
    EraseEditMarks();
    SaveUndo();
    auto copy = std::make_unique<TPolyObj>();
    InitPoly(*copy);
    CopyPoly(*copy, *NodeClipboardFigure);
    if (ObjSetAddPoly(*ChartEdit.mainSet, copy)) {
      // The added object is the last of the set, so the count is its number. It becomes current
      // with its first contour, ready for further node edits.
      MakeCurrentObject(ChartEdit.mainSet->count);
      SetCurrentContour(1);
    }
    RedrawEditMarks();
    MarkChartModified();
    RedrawChartEditor();
    return;
  }
  if (NodeClipboardChanel && ChartEdit.currentChanel) PasteChanBranch();
}

void NodeButtonClick(int32_t button) {
  switch (button) {
    case SBInsNode: ExecInsertNode(); break;
    case SBDelNode: ExecDeleteNodes(); break;
    case SBApart: ExecApart(); break;
    case SBSplitCont: SplitContourAtNode(); break;
    case SBUnsplit: ExecUnsplit(); break;
    case SBReverse: ExecReverseContours(0); break;
    case SBSelectAN: SelectAllNodes(); break;
    case SBCopyNodes: ExecCopyNodes(); break;
    case SBPasteNodes: ExecPasteNodes(); break;
    default: break;
  }
}

}  // namespace kv
