/*
 * Carries out the chart editor's geometry commands: new figures derived from the selection,
 * conversions between contours and channels, node edits on the current contour, and a silhouette
 * traced from a rendered picture. A command usually reads the selected positions, asks for its
 * number, calls SaveUndo, erases the XOR marks, changes the geometry, recomputes contour and then
 * figure totals, marks the chart modified and redraws. The commands share ChartEdit, whose current
 * figure, contour and node are raw pointers into the objects of the main set. A step that replaces
 * contours or renumbers nodes therefore has to reset those pointers and the picks along with it.
 */
#include "kv/editors/chartedit/ChartGeometryCommands.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/editing/NodeCommands.h"
#include "kv/chart/files/ChartSearch.h"
#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/editors/chartedit/ChartNodeCommands.h"
#include "kv/editors/chartedit/ChartPlacementCommands.h"
#include "kv/editors/chartedit/EditCommandSupport.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/BMFast.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/LineFillStyle.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

constexpr int32_t kWhite = 0xFFFFFF;

// The main set has to exist before any command here runs, since it is dereferenced without a test.
// Positions given to at() count from 1.
ObjSetType& EditedSet() { return *ChartEdit.mainSet; }

// The selected positions that still hold an object, in selection order.
std::vector<int32_t> SelectedPositions() {
  // Positions outside 1..count are left out, so the result can be shorter than SelectedCount().
  // FitToPath compares the two sizes for that reason.
  std::vector<int32_t> out;
  for (int32_t i = 1; i <= SelectedCount(); ++i) {
    const int32_t p = ChartEdit.selection->values[size_t(i)];
    if (p >= 1 && p <= EditedSet().count) out.push_back(p);
  }
  return out;
}

// The result is always above zero, because callers divide by it to turn pixels into chart units.
double Zoom() { return ViewZoom > 0 ? ViewZoom : 1; }

void SetStyledLine(KvChartObject& o, int32_t width) {
  StyledLineRec rec;
  rec.color = kWhite;
  rec.width = width;
  rec.dash = -1;
  SetChartObjectStyledLine(o, rec);
}

std::unique_ptr<KvChartObject> FigureObject(std::unique_ptr<TPolyObj> figure) {
  auto o = NewChartObject(kKindPoly);
  o->poly = std::move(figure);
  return o;
}

std::unique_ptr<TPolyObj> NewFigure() {
  auto f = std::make_unique<TPolyObj>();
  InitPoly(*f);
  return f;
}

// Appends the object and moves it to position n, so it is drawn below what was there.
bool InsertObjectAt(std::unique_ptr<KvChartObject>& o, int32_t n) {
  // With four objects a b c d and n = 2, the set becomes a b c d X after the append and a X b c d
  // after the rotation. Objects from n on move up one place, so positions noted before the call no
  // longer fit them. When n is the new last position or out of range, the object stays at the end.
  ObjSetType& set = EditedSet();
  if (!ObjSetAddObject(set, o)) return false;
  if (n >= 1 && n < set.count) std::rotate(set.items.begin() + (n - 1), set.items.end() - 1, set.items.end());
  return true;
}

// To be called after anchors change. The area is computed only for a closed contour, so an open
// one keeps whatever value it had.
void ContourTotals(TContObj& cont) {
  UpdateContourBounds(cont);
  cont.closed = IsContourClosed(cont);
  if (cont.closed) CalcContourArea(cont);
}

// The chart file reads channel trees back only to a bounded depth: a contour of more
// nodes cannot become a channel.
bool FitsAsChannel(const TContObj& cont) { return cont.count >= 1 && cont.count <= kMaxChanTreeDepth; }

// Turns the contour into a chain: each node becomes the only child of the node before it, so the
// tree is as deep as the contour has nodes, which is what FitsAsChannel limits. Only anchors are
// carried over, so curves become straight runs between them. The start point belongs to the
// channel itself, and the numbering begins at N2 for the first node.
std::unique_ptr<TChanel> BuildChanelFromContour(const TContObj& cont, int32_t width, const TPolyObj& figure) {
  auto ch = std::make_unique<TChanel>();
  InitChanel(*ch, cont.start, width);
  CopyLineFillStyle(*ch, figure);
  TChanNode* tail = nullptr;
  int32_t k = 1;
  for (const TNodeObj* n = cont.first; n; n = n->next) {
    auto node = std::make_unique<TChanNode>();
    InitChanNode(*node, n->anchor, width);
    node->name = "N" + std::to_string(++k);
    // Taken before the move below. The node stays at the same address when its ownership passes to
    // the parent, so the pointer can serve as the next tail.
    TChanNode* raw = node.get();
    if (tail)
      tail->children.push_back(std::move(node));
    else
      ch->rootNode = std::move(node);
    tail = raw;
  }
  UpdateChanelBounds(*ch);
  return ch;
}

bool AppendChannel(std::unique_ptr<TChanel> ch) {
  auto o = NewChartObject(kKindChanel);
  o->chanel = std::move(ch);
  return ObjSetAddObject(EditedSet(), o);
}

// A width typed for the channel commands; false when cancelled or not a number other than 0.
bool AskChannelWidth(int32_t& width) {
  // The suggested width is ten screen pixels in chart units, for example 20 at zoom 0.5. `width`
  // is written only when the answer is accepted.
  std::string text = RealToText(10 / Zoom());
  if (!AskEditorText(ConfigurationSays("Contout to chanel", "Контур към канал"),
                     ConfigurationSays("Enter Real width in ", "Въведете реалната ширина в ") + EditorUnitName(), text)) return false;
  double w = 0;
  if (!ReadPromptReal(text, w) || w == 0 || !std::isfinite(w)) {
    RefuseTypedAnswer(text);
    return false;
  }
  width = RoundClampInt32(w);
  return true;
}

// Opens a command that edits the selected figures in place: takes the undo copy and erases
// the marks. With `width`, asks the channel width first. Empty when the command stops.
std::vector<int32_t> BeginSelectionEdit(int32_t* width = nullptr) {
  // The question comes before SaveUndo and the erasing, so a cancelled command leaves both the
  // undo copy and the screen as they were. The marks are XOR-drawn, so they must be erased while
  // the geometry still matches what was drawn; after an edit the second drawing would fall
  // elsewhere and leave traces.
  std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return {};
  if (width && !AskChannelWidth(*width)) return {};
  SaveUndo();
  EraseEditMarks();
  return selected;
}

void ShowLength(double length) {
  // The condition is written as a negation so that NaN is turned away too, along with negative
  // lengths and those beyond the 32-bit range.
  if (!(length >= 0 && length < 2147483647.0)) return;
  const std::string text = RealToText(RoundHalfEven(length));
  if (EditorWindow.showExpression)
    EditorWindow.showExpression(text);
  else
    EditorNotAvailable("The expression window");
}

// The closed outline's open ends meet where their end segments' lines cross.
void JoinOutlineEnds(TContObj& c) {
  if (c.count < 2) return;
  // All four points are read before anything is written, since the start and the last anchor are
  // both replaced below. The factors -12 and 12 stretch the end segments past their open ends: a
  // start of (0,0) with a first anchor of (10,0) gives back = (-120,0).
  const IPoint s = c.start, a1 = c.first->anchor;
  const IPoint an = c.last->anchor, before = GetContourNode(c, c.count - 1)->anchor;
  IPoint back, ahead, x;
  InterpolatePoint(s, a1, back, -12);
  InterpolatePoint(before, an, ahead, 12);
  // Parallel ends have no crossing: the outline stays open rather than fold back.
  if (CalcTriangleCross(s.x, s.y, a1.x, a1.y, a1.x + (an.x - before.x), a1.y + (an.y - before.y)) == 0) return;
  CalcLineIntersection(back, a1, before, ahead, x);
  // The start and the last anchor get the same point, so the contour's ends coincide when
  // ContourTotals tests for closure. The adjoining control points move with them, or the end
  // segments would keep handles at the old ends.
  c.start = x;
  c.first->c1 = x;
  c.last->anchor = x;
  c.last->c2 = x;
  ContourTotals(c);
}

}  // namespace

// Gathers the outlines of one object into `figure` without changing the object. Groups are walked
// recursively, a running text counts as its bounding rectangle and a channel as its outline. Other
// kinds add nothing, so `figure` may still be empty afterwards.
void CollectObjectContours(TPolyObj& figure, const KvChartObject& object) {
  auto add = [&](std::unique_ptr<TContObj> c) { AddPolyContour(figure, c); };
  switch (object.attr.kind) {
    case kKindPoly:
      if (object.poly)
        for (const auto& c : object.poly->contours) {
          // The figure takes ownership of what it is given, so the object's own contour is copied
          // first. The channel case can move its contours instead, as they come from a temporary
          // outline.
          auto copy = std::make_unique<TContObj>();
          CopyContour(*copy, *c);
          add(std::move(copy));
        }
      break;
    case kKindGroup:
      if (object.group)
        for (const auto& m : object.group->members) CollectObjectContours(figure, *m);
      break;
    case kKindRunText:
      if (object.runText) {
        auto c = std::make_unique<TContObj>();
        BuildRectContour(object.runText->bounds, *c);
        add(std::move(c));
      }
      break;
    case kKindChanel:
      if (object.chanel)
        if (auto outline = BuildChanelOutline(*object.chanel, 0))
          for (auto& c : outline->contours) add(std::move(c));
      break;
    default:
      break;
  }
}

// Pools the contours of all selected objects and builds one hull around them. The typed bar width
// is in screen pixels: 10 at zoom 0.5 makes a margin of 20 chart units.
void CreateConvexEnvelope() {
  const std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return;
  int32_t value = 0;
  if (!AskEditorInteger(ConfigurationSays("Convex Envelope", "Изпъкнала обвивка"),
                        ConfigurationSays("Enter Bar Width", "Въведете ширината на ивицата"), value, 100, 0)) return;
  SaveUndo();
  const int32_t margin = RoundClampInt32(value / Zoom());
  TPolyObj work;
  InitPoly(work);
  for (int32_t p : selected) CollectObjectContours(work, EditedSet().at(p));
  auto hull = NewFigure();
  BuildPolyHull(work, *hull, margin);
  if (hull->count() == 0) return;
  auto o = FigureObject(std::move(hull));
  SetStyledLine(*o, 0);
  // The lowest selected position is used so that the envelope is drawn below every selected
  // object, whatever the order of selection.
  if (InsertObjectAt(o, *std::min_element(selected.begin(), selected.end()))) MarkChartModified();
  ClearAllPicks();
  RedrawChartEditor();
}

// Works on the pooled contours like CreateConvexEnvelope, but appends its figure at the end of the
// set, so it is drawn on top.
void CreateDiameter() {
  const std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return;
  SaveUndo();
  TPolyObj work;
  InitPoly(work);
  for (int32_t p : selected) CollectObjectContours(work, EditedSet().at(p));
  auto diameter = NewFigure();
  BuildPolyDiameter(work, *diameter);
  if (diameter->count() == 0) return;
  auto o = FigureObject(std::move(diameter));
  SetChartObjectPixelLine(*o, 1, kWhite);
  if (ObjSetAddObject(EditedSet(), o)) MarkChartModified();
  ClearAllPicks();
  RedrawChartEditor();
}

// Kind 1 measures from the contour's start, node number 0, to the single picked node, or along the
// whole contour when the closing pair is picked. Other kinds measure between the first and the
// last pick; the order does not matter, so picks 7 and 3 give the range 3 to 7.
void ShowContourLength(int32_t kind) {
  const TContObj* cont = ChartEdit.currentContour;
  if (!cont) return;
  if (kind == 1) {
    if (IsClosingPairPicked())
      ShowLength(MeasureNodeRange(*cont, 0, cont->count, 0));
    else if (PickCount() == 1 && ChartEdit.currentNodeNumber > 0)
      ShowLength(MeasureNodeRange(*cont, 0, ChartEdit.currentNodeNumber, 0));
  } else if (PickCount() > 1) {
    const int32_t a = Pick(1).second, b = Pick(PickCount()).second;
    ShowLength(MeasureNodeRange(*cont, std::min(a, b), std::max(a, b), 0));
  }
}

void SelectedNodesToLine() {
  TPolyObj* f = ChartEdit.currentFigure;
  TContObj* cont = ChartEdit.currentContour;
  if (!f || !cont) return;
  SaveUndo();
  EraseEditMarks();
  // Only the first and last picks set the range; nodes between them are moved whether picked or
  // not. With two picks or fewer no node moves, and just the totals are refreshed.
  if (PickCount() > 2) {
    const int32_t a = Pick(1).second, b = Pick(PickCount()).second;
    const int32_t lo = std::max(std::min(a, b), 1), hi = std::min(std::max(a, b), cont->count);
    if (lo < hi) {
      // The line runs from the point where segment lo begins to the anchor of node hi, and both
      // ends stay in place. For lo = 3 and hi = 6, d is 4 and nodes 3, 4 and 5 land at 1/4, 2/4
      // and 3/4 of the way.
      const IPoint p = GetSegmentStart(*cont, lo);
      const IPoint q = GetContourNode(*cont, hi)->anchor;
      const double d = hi - lo + 1;
      for (int32_t n = lo, c = 1; n < hi; ++n, ++c) {
        TNodeObj* node = GetContourNode(*cont, n);
        IPoint at;
        InterpolatePoint(p, q, at, c / d);
        node->flags = kNodeStraight;
        // Both control points collapse onto the anchor, so nothing of a former curve remains in
        // the node.
        node->anchor = node->c1 = node->c2 = at;
      }
    }
  }
  ContourTotals(*cont);
  UpdatePolyBounds(*f);
  MarkChartModified();
  RedrawEditMarks();
  RedrawChartEditor();
}

void JoinFigureContours() {
  const std::vector<int32_t> selected = BeginSelectionEdit();
  if (selected.empty()) return;
  // The merge below rearranges the figure's contours, so no pointer or number referring to one of
  // them may be kept across it.
  ChartEdit.currentContour = nullptr;
  ChartEdit.currentContourNumber = 0;
  ChartEdit.currentNode = nullptr;
  ChartEdit.currentNodeNumber = 0;
  // Only the first object of the selection is joined, and only if it is a figure with at least two
  // contours.
  KvChartObject& o = EditedSet().at(selected.front());
  if (o.attr.kind == kKindPoly && o.poly && o.poly->count() > 1) {
    IArrayObj bridges;
    InitIArray(bridges, kMaxContourNodes);
    int32_t index = 0;
    MergePolyContours(*o.poly, bridges, index);
    UpdatePolyBounds(*o.poly);
    MarkChartModified();
  }
  ClearContourPick();
  RedrawEditMarks();
  RedrawChartEditor();
}

// Replaces selected figures by channels, one for each contour. A figure is converted only when all
// its contours fit the depth limit; otherwise it is passed over as a whole.
void ContoursToChannels() {
  int32_t width = 0;
  const std::vector<int32_t> selected = BeginSelectionEdit(&width);
  if (selected.empty()) return;
  std::vector<int32_t> converted;
  for (int32_t p : selected) {
    const KvChartObject& o = EditedSet().at(p);
    if (o.attr.kind != kKindPoly || !o.poly) continue;
    // The figure is held by pointer, so this reference stays good while AppendChannel makes the
    // set grow.
    const TPolyObj& f = *o.poly;
    bool all = f.count() > 0;
    for (const auto& c : f.contours) all = FitsAsChannel(*c) && all;
    if (!all) continue;
    for (const auto& c : f.contours)
      if (!AppendChannel(BuildChanelFromContour(*c, width, f))) all = false;
    if (all) converted.push_back(p);
  }
  // The selection is rewritten to hold only the converted figures, so that DeleteSelectedObjects
  // spares the others. The new channels were appended at the end, so the noted positions are still
  // right at this point.
  ClearIArray(*ChartEdit.selection);
  for (int32_t p : converted) PushIArray(*ChartEdit.selection, p);
  DeleteSelectedObjects();
  if (converted.size() < selected.size())
    EditorMessage(ConfigurationSays("Contours of more than ", "Контурите с повече от ") + std::to_string(kMaxChanTreeDepth) +
                  ConfigurationSays(" nodes stay figures", " възела остават фигури"));
  ClearAllPicks();
  EditorOptions.channelAxesOnly = 0;
  MarkChartModified();
  RedrawChartEditor();
}

// Replaces each selected figure by the outline of a channel that follows its first contour;
// further contours of the figure are not carried over. The object keeps its position in the set.
void ChannelOutlineContour() {
  int32_t width = 0;
  const std::vector<int32_t> selected = BeginSelectionEdit(&width);
  if (selected.empty()) return;
  for (int32_t p : selected) {
    KvChartObject& o = EditedSet().at(p);
    if (o.attr.kind != kKindPoly || !o.poly || o.poly->count() == 0) continue;
    const TContObj& first = o.poly->contour(1);
    if (!FitsAsChannel(first)) continue;
    auto ch = BuildChanelFromContour(first, width, *o.poly);
    auto outline = BuildChanelOutline(*ch, 2);
    if (!outline || outline->count() == 0) continue;
    for (auto& c : outline->contours) JoinOutlineEnds(*c);
    UpdatePolyBounds(*outline);
    // This destroys the old figure, and `first` with it, so everything taken from them must be
    // finished by now.
    o.poly = std::move(outline);
    SetStyledLine(o, width);
    UpdateChartObjectBounds(o);
  }
  ClearAllPicks();
  EditorOptions.channelAxesOnly = 0;
  MarkChartModified();
  RedrawChartEditor();
}

// Fills the selected single-contour figures with horizontal lines, each a separate object as wide
// as the step. The crossings of all figures are pooled and paired by the even-odd rule, so a
// figure lying inside another acts as a hole. The step suggested is one screen pixel, for example
// 10 chart units at zoom 0.1.
void RasterInFigures() {
  const std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return;
  int32_t step = RoundClampInt32(1 / Zoom());
  if (!AskEditorInteger(ConfigurationSays("Make Raster", "Растер"),
                        ConfigurationSays("Enter Chanel Width in ", "Въведете ширината на канала в ") + EditorUnitName(),
                        step, 1000000000, 0)) return;
  // A step of 0 would scan the same line for ever.
  if (step <= 0) return;
  SaveUndo();
  EraseEditMarks();
  UpdateSelectionFrame();
  const IRectObj frame = SelectionFrame.worldUnion;
  const int32_t margin = RoundClampInt32(2.0 * step / Zoom());
  // The scan line reaches beyond the frame on both sides. The sums are made in 64 bits and
  // clamped, so a frame near the end of the coordinate range cannot wrap round.
  const int32_t left = int32_t(std::max<int64_t>(INT32_MIN, int64_t{frame.x1} - margin));
  const int32_t right = int32_t(std::min<int64_t>(INT32_MAX, int64_t{frame.x2} + margin));
  const int32_t leading = FindChartObjectByName("leading topline");
  std::vector<const TContObj*> sources;
  for (int32_t p : selected) {
    const KvChartObject& o = EditedSet().at(p);
    if (p != leading && o.attr.kind == kKindPoly && o.poly && o.poly->count() == 1) sources.push_back(&o.poly->contour(1));
  }
  constexpr size_t kMaxCrossings = 10000;
  std::vector<int32_t> crossings;
  std::vector<std::unique_ptr<TPolyObj>> lines;
  // The number of lines is held to the free places left in the set.
  const int64_t room = kMaxObjSetCapacity - EditedSet().count;
  // A frame from y = 0 to 100 with step 30 is scanned at 30, 60 and 90. The first line is tried
  // even if the step is larger than the frame's height. The counter is 64-bit so that adding the
  // step cannot overflow before the range test.
  for (int64_t y64 = int64_t{frame.y1} + step; int64_t(lines.size()) < room; y64 += step) {
    if (y64 > frame.y2 && y64 != int64_t{frame.y1} + step) break;
    if (y64 > INT32_MAX) break;
    const int32_t y = int32_t(y64);
    crossings.clear();
    auto push = [&](int32_t x) {
      if (crossings.size() < kMaxCrossings) crossings.push_back(x);
    };
    for (const TContObj* c : sources) {
      if (c->count == 0) continue;
      // pp, p, a and after are four successive points of the contour. The outer two tell from
      // which side the outline reaches and leaves the scan line. After the last node, `after`
      // wraps to the first anchor, because on a closed contour the last anchor is the start point.
      IPoint pp = GetSegmentStart(*c, 0), p = c->start;
      for (const TNodeObj* n = c->first; n; n = n->next) {
        const IPoint a = n->anchor;
        const IPoint after = n->next ? n->next->anchor : c->first->anchor;
        if (p == a) {
        } else if (p.y == a.y) {
          // An edge lying on the scan line gives p.x here, and the edge after it gives a.x as its
          // start. If the outline returns to the side it came from, these two form a pair. If it
          // passes through, a.x is pushed once more, making three, so that inside and outside
          // change over.
          if (p.y == y) {
            push(p.x);
            const bool sameSide = (pp.y >= y && after.y >= y) || (pp.y <= y && after.y <= y);
            if (!sameSide) push(a.x);
          }
        } else if (GetSegmentEdgeCrossing({left, y}, {right, y}, kHorizontalEdge, p, a) != 0) {
          IPoint x;
          CalcLineIntersection({left, y}, {right, y}, p, a, x);
          // A crossing at the end point is left to the next edge, so a shared corner is not
          // counted by both.
          if (x != a) push(x.x);
          // At a tip the outline touches the line without passing through, so the corner counts
          // twice. With y = 10, a tip at (5,10) and both neighbours at y = 4, the list gets 5, 5
          // and the pairing beyond it is unchanged.
          if (x == p && ((pp.y < y && a.y < y) || (pp.y > y && a.y > y))) push(x.x);
        }
        pp = p;
        p = a;
      }
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size() && int64_t(lines.size()) < room; i += 2) {
      auto f = NewFigure();
      auto c = std::make_unique<TContObj>();
      InitContour(*c, {crossings[i], y});
      auto node = NewNodeAt({crossings[i + 1], y}, kNodeStraight);
      node->c1 = c->start;
      AddContourNode(*c, node);
      ContourTotals(*c);
      AddPolyContour(*f, c);
      lines.push_back(std::move(f));
    }
  }
  for (auto& f : lines) {
    auto o = FigureObject(std::move(f));
    SetStyledLine(*o, step);
    if (!ObjSetAddObject(EditedSet(), o)) break;
  }
  MarkChartModified();
  RedrawChartEditor();
}

// Spreads the selected objects along the first contour of the object selected last and turns each
// to the path's direction there. Modes 1 and 3 then set it beside the path, on opposite sides; any
// other mode leaves it centred on the path.
void FitToPath(int32_t mode) {
  const std::vector<int32_t> selected = SelectedPositions();
  // If any selected position was dropped, selected.back() might not be the object meant as the
  // path, so the command stops.
  if (selected.size() < 2 || int32_t(selected.size()) != SelectedCount()) return;
  KvChartObject& pathObject = EditedSet().at(selected.back());
  if (pathObject.attr.kind != kKindPoly || !pathObject.poly || pathObject.poly->count() == 0) return;
  SaveUndo();
  EraseEditMarks();
  TContObj& path = pathObject.poly->contour(1);
  UpdateContourBounds(path);
  IPoint at;
  RealPoint direction;
  const double length = MeasureContourLength(path, 0, at, direction, 0);
  const size_t n = selected.size();
  for (size_t i = 1; i < n; ++i) {
    KvChartObject& o = EditedSet().at(selected[i - 1]);
    // With three objects and a path of length 300, n is 4 and the distances are 0, 100 and 200.
    // The far end stays free, so on a closed path the last object does not land on the first.
    const double t = double(i - 1) * length / double(n - 1);
    IRectObj b;
    ChartObjectBounds(o, b);
    const IPoint mid{int32_t((int64_t{b.x1} + b.x2) / 2), int32_t((int64_t{b.y1} + b.y2) / 2)};
    // Taken before the rotation, since the bounds of the turned object would give a different
    // height.
    const int32_t h = b.height / 2;
    IPoint p = path.last ? path.last->anchor : path.start;
    RealPoint d{1, 0};
    MeasureContourLength(path, 1, p, d, t);
    // A path of no length has no direction: the object keeps its own.
    if (!std::isfinite(d.x) || !std::isfinite(d.y) || (d.x == 0 && d.y == 0)) d = {1, 0};
    // The object's middle is brought to p first, so the rotation about p turns it in place.
    MoveChartObject(o, CheckedSub(p.x, mid.x), CheckedSub(p.y, mid.y));
    RotateChartObject(o, p, d.y, d.x);
    // Half the object's height at right angles to the path. For direction (1,0) and h = 10, mode 1
    // moves it by (0,-10) and mode 3 by (0,10).
    const int32_t dx = RoundClampInt32(d.y * h), dy = RoundClampInt32(-d.x * h);
    if (mode == 1) MoveChartObject(o, dx, dy);
    if (mode == 3) MoveChartObject(o, -dx, -dy);
  }
  MarkChartModified();
  UpdateSelectionFrame();
  RedrawEditMarks();
  RedrawChartEditor();
}

// Only adds nodes: a number at or below the present count changes nothing, and a larger one is
// capped at kMaxContourNodes. SaveUndo waits until the answer has passed these tests.
void InsertNodesToCount() {
  TContObj* cont = ChartEdit.currentContour;
  if (!cont || !ChartEdit.currentFigure) return;
  std::string text = std::to_string(cont->count);
  if (!AskEditorText(ConfigurationSays("Insert colinear nodes to a given number", "Добавяне на точки до даден брой"),
                     ConfigurationSays("Enter houwmany nodes", "Въведете колко точки"), text)) return;
  int32_t n = 0;
  if (!ReadPromptInteger(text, n)) return RefuseTypedAnswer(text);
  n = std::min(n, kMaxContourNodes);
  if (n <= cont->count) return;
  SaveUndo();
  EraseEditMarks();
  SplitContourToCount(*cont, n);
  ContourTotals(*cont);
  UpdatePolyBounds(*ChartEdit.currentFigure);
  // Splitting renumbers the nodes, so the current node and the picks, which go by number, are
  // dropped.
  ChartEdit.currentNode = nullptr;
  ChartEdit.currentNodeNumber = 0;
  ClearI2Array(*ChartEdit.pickedNodes);
  MarkChartModified();
  RedrawEditMarks();
  RedrawChartEditor();
}

// Flattens the first contour of each selected figure into the number of pieces asked for.
// ChartEdit.currentFigure is left at the last figure converted.
void AllCurvesToLines() {
  const std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return;
  const int32_t pieces = AskFlattenSegments();
  if (pieces <= 0) return;
  SaveUndo();
  EraseEditMarks();
  for (int32_t p : selected) {
    KvChartObject& o = EditedSet().at(p);
    if (o.attr.kind != kKindPoly || !o.poly || o.poly->count() == 0) continue;
    ChartEdit.currentFigure = o.poly.get();
    TContObj& c = o.poly->contour(1);
    FlattenContour(c, pieces);
    ContourTotals(c);
    UpdatePolyBounds(*o.poly);
  }
  MarkChartModified();
  RedrawEditMarks();
  RedrawChartEditor();
}

// Goes through the figures in selection order and stops at the first contour for which
// CountContourCorners returns a node. That node becomes the current and picked one; without a find
// the picks stay cleared.
void FindConflictPoints() {
  // A search: it picks a node and changes nothing, so the undo of the last edit stays.
  const std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return;
  EraseEditMarks();
  ClearContourPick();
  for (int32_t p : selected) {
    KvChartObject& o = EditedSet().at(p);
    if (o.attr.kind != kKindPoly || !o.poly) continue;
    for (int32_t k = 1; k <= o.poly->count(); ++k) {
      int32_t corners = 0, index = 0;
      TNodeObj* node = nullptr;
      CountContourCorners(o.poly->contour(k), corners, node, index);
      if (!node) continue;
      // These fields must be set together, as they describe one node from its object down to its
      // number within the contour.
      ChartEdit.currentObject = p;
      ChartEdit.currentFigure = o.poly.get();
      ChartEdit.currentContour = &o.poly->contour(k);
      ChartEdit.currentContourNumber = k;
      ChartEdit.currentNode = node;
      ChartEdit.currentNodeNumber = index;
      PushI2Array(*ChartEdit.pickedNodes, k, index);
      RedrawEditMarks();
      RedrawChartEditor();
      return;
    }
  }
  RedrawEditMarks();
  RedrawChartEditor();
}

// Runs only when the set holds exactly one object, a figure. The fitted curve is added as a second
// object and made current; the source stays.
void FitCurveToSingleObject() {
  ObjSetType& set = EditedSet();
  if (set.count != 1 || set.at(1).attr.kind != kKindPoly || !set.at(1).poly || set.at(1).poly->count() == 0) return;
  FitBezierSegment(set.at(1).poly->contour(1), 1.0);
  auto c = std::make_unique<TContObj>();
  // FitBezierSegment leaves its result in the shared FitP0, FitC1, FitC2 and FitP3, so these are
  // read before another fit can replace them.
  InitContour(*c, FitP0);
  auto node = NewNodeAt(FitP3, kNodeCurve);
  node->c1 = FitC1;
  node->c2 = FitC2;
  AddContourNode(*c, node);
  ContourTotals(*c);
  auto f = NewFigure();
  AddPolyContour(*f, c);
  SaveUndo();
  if (!ObjSetAddPoly(set, f)) return;
  ClearAllPicks();
  KvChartObject& o = set.at(set.count);
  ChartEdit.currentObject = set.count;
  ChartEdit.currentFigure = o.poly.get();
  ChartEdit.currentContourNumber = 1;
  ChartEdit.currentContour = &o.poly->contour(1);
  ChartEdit.currentNodeNumber = ChartEdit.currentContour->count;
  ChartEdit.currentNode = ChartEdit.currentContour->last;
  MarkChartModified();
  RedrawChartEditor();
}

// The test for the mode keeps a second call from storing silhouette mode itself as the one to
// return to.
void EnterSilhouetteMode() {
  if (ChartEdit.workMode == kModeSilhouette) return;
  Remembered.beforeToolWork = ChartEdit.workMode;
  Remembered.beforeToolView = EditorViewMode;
  SetWorkMode(kModeSilhouette);
  SetViewMode(3);
}

// One click ends the mode: the silhouette is added and then the remembered work and view modes
// return. A remembered 0 means none was stored, and kModeGlobal and view mode 1 stand in.
void SilhouetteClick(int32_t x, int32_t y) {
  AddSilhouetteAt(x, y);
  const int32_t work = Remembered.beforeToolWork ? Remembered.beforeToolWork : kModeGlobal;
  const int32_t view = Remembered.beforeToolView ? Remembered.beforeToolView : 1;
  Remembered.beforeToolWork = Remembered.beforeToolView = 0;
  SetWorkMode(work);
  SetViewMode(view);
  RedrawChartEditor();
}

namespace {

// The style that paints a clone grey for the silhouette's picture.
void PaintGrey(KvChartObject& o, int32_t q) {
  // An object without fill stays without one. A styled width is multiplied by q to grow with the
  // scaled geometry, while a pixel width is kept as it is.
  TFillObj* style = GetChartObjectStyleOwner(o);
  if (!style) return;
  constexpr int32_t kGrey = 0x838383;
  if (style->fillKind != 0) SetSolidFill(*style, kGrey);
  int32_t width = 0, colour = 0;
  StyledLineRec rec;
  if (GetPixelLine(*style, width, colour)) {
    SetPixelLine(*style, width, kGrey);
  } else if (GetStyledLine(*style, rec)) {
    rec.color = kGrey;
    rec.width = RoundClampInt32(double(rec.width) * q);
    SetStyledLine(*style, rec);
  }
}

// The outline of the white area around the screen point, with the selection rendered
// grey at twice the view's resolution; null when there is none.
std::unique_ptr<TPolyObj> TraceSilhouette(int32_t x, int32_t y) {
  const std::vector<int32_t> selected = SelectedPositions();
  if (selected.empty()) return nullptr;
  constexpr int32_t q = 2;
  UpdateSelectionFrame();
  ObjSetType temp;
  ObjSetInit(temp, kMaxObjSetCapacity);
  for (int32_t p : selected) {
    auto clone = CloneChartObject(EditedSet().at(p));
    PaintGrey(*clone, q);
    // Scaling about the view origin keeps that chart point fixed, so the picture is enlarged
    // around the same centre as the view.
    ScaleChartObject(*clone, ViewOrigin.x, ViewOrigin.y, q, q);
    ObjSetPush(temp, clone);
  }
  const int32_t w = std::max(ChartPaintArea.width, 1), h = std::max(ChartPaintArea.height, 1);
  // The centre, zoom and origin are noted now because the plotting below replaces the view with
  // one of q times the size.
  const IPoint before = ScreenCentre;
  const double z = Zoom();
  const IPoint origin = ViewOrigin;

  // From here to PopPlotState the global plot and view state belongs to the off-screen picture. An
  // early return in between would leave the editor drawing with the wrong target and view.
  PushPlotState();
  ChartViewState saved;
  SaveChartView(saved);
  PlotContext.bitmap = std::make_unique<BMFast>();
  InitBMFast(*PlotContext.bitmap, q * w, q * h, 4);
  InitIRect(ChartPaintArea, 0, 0, q * w - 1, q * h - 1);
  SetChartViewRect({0, 0, q * w - 1, q * h - 1});
  // Smoothing would put intermediate shades along the edges, where the trace needs a sharp border
  // between white and grey.
  PlotContext.smoothing = 0;
  SetPlotTarget(1);
  FillBMFastRect(*PlotContext.bitmap, 0, 0, q * w - 1, q * h - 1, kWhite);
  SetPlotPenMode(pmCopy);
  ObjSetRender(temp);
  const IPoint after = ScreenCentre;
  // The click's distance from the old centre is doubled and set off from the new one: x = 410 with
  // centres 400 and 800 gives 820.
  const IPoint seed{CheckedAdd(after.x, CheckedMul(CheckedSub(x, before.x), q)),
                    CheckedAdd(after.y, CheckedMul(CheckedSub(y, before.y), q))};
  I2ArrayObj points;
  InitI2Array(points, 16249);
  IPoint least;
  BMFastStepCounter = 0;
  TraceBMFastContour(*PlotContext.bitmap, seed.x, seed.y, -1, &points, least);
  SetPlotTargetMode(0);
  PlotContext.bitmap.reset();
  RestoreChartView(saved);
  PopPlotState();
  ObjSetFree(temp);

  if (points.count < 2) return nullptr;
  // Turns the least traced pixel back into chart units, less half the enlargement factor. With
  // least.x = 900, after.x = 800, q = 2, z = 0.5 and origin.x = 1000, this gives (900 - 800 - 1) /
  // 1 + 1000 = 1099.
  const IPoint corner{RoundClampInt32((least.x - after.x - q / 2.0) / (q * z) + origin.x),
                      RoundClampInt32((least.y - after.y - q / 2.0) / (q * z) + origin.y)};
  auto c = std::make_unique<TContObj>();
  InitContour(*c, {points.values[1].first, points.values[1].second});
  for (int32_t i = 2; i <= points.count; ++i) {
    auto node = NewNodeAt({points.values[size_t(i)].first, points.values[size_t(i)].second}, kNodeStraight);
    AddContourNode(*c, node);
  }
  // Only the size is put into chart units here. The place comes at the end, when the figure's
  // bounds are moved to `corner`.
  ScaleContour(*c, 0, 0, 1 / (q * z), 1 / (q * z));
  DropCollinearNodes(*c);
  SimplifyContour(*c, 1 / (q * z));
  ContourTotals(*c);
  // Called directly because ContourTotals leaves out the area of an open contour, and its sign is
  // needed here. A negative area means the nodes run the other way round and are reversed.
  CalcContourArea(*c);
  if (c->area < 0) {
    ReverseContour(*c);
    ContourTotals(*c);
  }
  if (c->count < 2) return nullptr;
  auto f = NewFigure();
  AddPolyContour(*f, c);
  UpdatePolyBounds(*f);
  MovePoly(*f, CheckedSub(corner.x, f->bounds.x1), CheckedSub(corner.y, f->bounds.y1));
  MovePoly(*f, UserOffset.dx, UserOffset.dy);
  return f;
}

}  // namespace

// Adds the traced outline without redrawing; SilhouetteClick does that once the modes are
// restored. Nothing is added when the trace finds no outline.
void AddSilhouetteAt(int32_t x, int32_t y) {
  if (SelectedCount() == 0) return;
  SaveUndo();
  auto f = TraceSilhouette(x, y);
  if (!f) return;
  auto o = FigureObject(std::move(f));
  SetChartObjectPixelLine(*o, 0, 0);
  if (ObjSetAddObject(EditedSet(), o)) MarkChartModified();
}

}  // namespace kv
