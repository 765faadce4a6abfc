/*
 * Keeps an outline as a start point and a singly linked list of nodes that the contour owns. Each
 * node describes one segment by two control points and an anchor, and the segment begins at the
 * anchor of the node before it, or at the start point for the first. Nodes are numbered from 1,
 * and position 0 means the start point. Bounds, area and orientation are stored beside the list
 * and follow it either by a full recount in UpdateContourBounds or, when nodes are appended or
 * read, node by node through TakeNodeTotals. The closed flag is kept apart from these totals and
 * is found by IsContourClosed.
 */
#include "kv/chart/contours/Contour.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "kv/chart/contours/VectorMaths.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Plotting.h"

namespace kv {

namespace {

// FreeNodes hands the whole chain back in one call, linked through next at the front of each node,
// and no destructor runs. A member that needs destroying, or one placed before next, would break
// that.
static_assert(offsetof(TNodeObj, next) == 0 && std::is_trivially_destructible_v<TNodeObj>);

void FreeNodes(TContObj& cont) {
  SmallBlocks<sizeof(TNodeObj), alignof(TNodeObj)>::GiveChain(cont.first, cont.last);
  cont.first = cont.last = nullptr;
  cont.count = 0;
}

void WritePoint(TKvStream& s, IPoint p) {
  WriteStreamValue<int32_t>(s, p.x);
  WriteStreamValue<int32_t>(s, p.y);
}

bool ReadPoint(TKvStream& s, IPoint& p) { return ReadStreamValue(s, p.x) && ReadStreamValue(s, p.y); }

// Straight nodes have their control points visited too, so a move or a rotation keeps those in
// step with the anchors.
template <typename F>
void ForEachPoint(TContObj& cont, F f) {
  f(cont.start);
  for (TNodeObj* n = cont.first; n; n = n->next) {
    f(n->c1);
    f(n->c2);
    f(n->anchor);
  }
}

int32_t ProbeRadius() { return PlotContext.probeTolerance; }

// Both edges belong to the rectangle: x1 = 3 and x2 = 7 give width 5, and a single point gives 1
// by 1.
void SetBoundsSize(IRectObj& b) {
  // Sizes of rectangles wider than int32 saturate instead of trapping: bounds serve drawing.
  b.width = int32_t(std::min<int64_t>(int64_t{b.x2} - b.x1 + 1, INT32_MAX));
  b.height = int32_t(std::min<int64_t>(int64_t{b.y2} - b.y1 + 1, INT32_MAX));
}

void TakeIntoBounds(IRectObj& b, IPoint p) {
  b.x1 = std::min(b.x1, p.x);
  b.x2 = std::max(b.x2, p.x);
  b.y1 = std::min(b.y1, p.y);
  b.y2 = std::max(b.y2, p.y);
}

// The signed area one node adds to the fan from the start point; `p` is its segment start.
double NodeArea(IPoint s, IPoint p, const TNodeObj& n) {
  // For a curve this is the area under the polygon through c1, c2 and the anchor, not under the
  // curve itself. The control points of a straight node are ignored.
  if (n.flags & kNodeStraight) return TriangleArea(s, p, n.anchor);
  return TriangleArea(s, p, n.c1) + TriangleArea(s, n.c1, n.c2) + TriangleArea(s, n.c2, n.anchor);
}

void SetOrientation(TContObj& cont) { cont.orientation = cont.area > 0 ? 1 : cont.area < 0 ? -1 : 0; }

// One walk gives bounds and area: a node's share of both; `from` is its segment start
// and moves on to its anchor.
void TakeNodeTotals(TContObj& cont, const TNodeObj& n, double& area, IPoint& from) {
  TakeIntoBounds(cont.bounds, n.anchor);
  // The control points of a curve count as well, so the box covers the control polygon and can be
  // larger than the drawn outline.
  if (!(n.flags & kNodeStraight)) {
    TakeIntoBounds(cont.bounds, n.c1);
    TakeIntoBounds(cont.bounds, n.c2);
  }
  area += NodeArea(cont.start, from, n);
  from = n.anchor;
}

// The box begins at the start point rather than at zero, which would pull the origin into the
// bounds of every contour.
void StartTotals(TContObj& cont) {
  cont.bounds.x1 = cont.bounds.x2 = cont.start.x;
  cont.bounds.y1 = cont.bounds.y2 = cont.start.y;
}

void FinishTotals(TContObj& cont, double area) {
  SetBoundsSize(cont.bounds);
  cont.area = area;
  SetOrientation(cont);
}

// Bounds and area grown by a node appended at the end; `p` is its segment start.
void ExtendContourBy(TContObj& cont, const TNodeObj& n, IPoint p) {
  // Goes on from the stored area and bounds, so these must be up to date for the nodes before this
  // one; AddContourNode recounts instead when they are stale.
  double area = cont.area;
  TakeNodeTotals(cont, n, area, p);
  FinishTotals(cont, area);
}

}  // namespace

TContObj::~TContObj() { FreeNodes(*this); }

double TriangleArea(IPoint s, IPoint a, IPoint b) {
  // Coordinates become double before the subtraction, so distant points do not overflow int32_t.
  // The sign tells the turning direction: s (0,0), a (4,0), b (4,3) give 6, and with a and b
  // exchanged -6.
  return ((double(a.x) - s.x) * (double(b.y) - s.y) - (double(b.x) - s.x) * (double(a.y) - s.y)) / 2;
}

bool IsLineNode(const TNodeObj& n) { return n.flags & kNodeStraight; }
bool IsCurveNode(const TNodeObj& n) { return n.flags & kNodeCurve; }
bool IsSmoothNode(const TNodeObj& n) { return n.flags & kNodeSmooth; }
bool IsSymmetricNode(const TNodeObj& n) { return n.flags & kNodeSymmetric; }

// Resets next as well, so calling this on a node inside a list would cut off everything behind it.
void SetNodePoint(TNodeObj& node, int32_t x, int32_t y) {
  node.c1 = node.c2 = node.anchor = {x, y};
  node.flags = 0;
  node.next = nullptr;
}

std::unique_ptr<TNodeObj> NewNodeAt(IPoint p, uint8_t flags) {
  auto n = std::make_unique<TNodeObj>();
  SetNodePoint(*n, p.x, p.y);
  n->flags = flags;
  return n;
}

void CopyNodeData(TNodeObj& dst, const TNodeObj& src) {
  dst.flags = src.flags;
  dst.c1 = src.c1;
  dst.c2 = src.c2;
  dst.anchor = src.anchor;
  dst.next = nullptr;
}

bool IsSameNode(const TNodeObj& a, const TNodeObj& b) {
  // Only the three points are compared; nodes that differ in their flags still count as the same.
  return a.c1 == b.c1 && a.c2 == b.c2 && a.anchor == b.anchor;
}

// An anchor has two handles: its own c2 and the c1 of the next node. Both move along, which keeps
// the shape around the anchor. The contour is not known here, so its bounds and area are left to
// the caller.
void MoveNodeBy(TNodeObj& node, int32_t dx, int32_t dy) {
  MovePointBy(node.anchor, dx, dy);
  MovePointBy(node.c2, dx, dy);
  if (node.next) MovePointBy(node.next->c1, dx, dy);
}

void MoveNodeTo(TNodeObj& node, int32_t x, int32_t y) {
  MoveNodeBy(node, CheckedSub(x, node.anchor.x), CheckedSub(y, node.anchor.y));
}

void ScaleNode(TNodeObj& node, int32_t cx, int32_t cy, double fx, double fy) {
  ScalePointAbout(cx, cy, node.c1, fx, fy);
  ScalePointAbout(cx, cy, node.c2, fx, fy);
  ScalePointAbout(cx, cy, node.anchor, fx, fy);
}

// A node is one transfer of its kNodeStreamSize bytes: flags, then c1, c2 and the
// anchor as x, y pairs. Charts hold hundreds of thousands of nodes.
void WriteNode(const TNodeObj& node, TKvStream& stream) {
  uint8_t bytes[kNodeStreamSize];
  bytes[0] = node.flags;
  std::memcpy(bytes + 1, &node.c1.x, 4);
  std::memcpy(bytes + 5, &node.c1.y, 4);
  std::memcpy(bytes + 9, &node.c2.x, 4);
  std::memcpy(bytes + 13, &node.c2.y, 4);
  std::memcpy(bytes + 17, &node.anchor.x, 4);
  std::memcpy(bytes + 21, &node.anchor.y, 4);
  WriteStreamBytes(stream, bytes, sizeof bytes);
}

namespace {

// The offsets must match WriteNode: flags at 0, then six 4-byte values from 1 to 21, 25 bytes in
// all. These places are not aligned for int32_t, hence memcpy. The node's next is not touched.
void NodeFromBytes(TNodeObj& node, const uint8_t* bytes) {
  node.flags = bytes[0];
  std::memcpy(&node.c1.x, bytes + 1, 4);
  std::memcpy(&node.c1.y, bytes + 5, 4);
  std::memcpy(&node.c2.x, bytes + 9, 4);
  std::memcpy(&node.c2.y, bytes + 13, 4);
  std::memcpy(&node.anchor.x, bytes + 17, 4);
  std::memcpy(&node.anchor.y, bytes + 21, 4);
}

}  // namespace

bool ReadNode(TNodeObj& node, TKvStream& stream) {
  const uint8_t* bytes = TakeStreamBytes(stream, kNodeStreamSize);
  if (!bytes) return false;
  NodeFromBytes(node, bytes);
  return true;
}

// ---- Construction ----

void InitContour(TContObj& cont, IPoint start) {
  // Old nodes are released first, so a contour can be used again. The recount then leaves area 0
  // and a box of one point at the new start.
  FreeNodes(cont);
  cont.start = start;
  cont.closed = 0;
  UpdateContourBounds(cont);
}

void BuildLineContour(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TContObj& cont) {
  InitContour(cont, {x1, y1});
  auto n = NewNodeAt({x2, y2}, kNodeStraight);
  // NewNodeAt puts all three points on the anchor. Moving c1 back to the segment start gives a
  // straight node one handle at each end, which InsertContourNode relies on when it splits the
  // segment.
  n->c1 = {x1, y1};
  AddContourNode(cont, n);
}

void BuildRectContour(const IRectObj& rect, TContObj& cont) {
  InitContour(cont, {rect.x1, rect.y1});
  // The fourth corner repeats the start, and this is what makes AddContourNode mark the contour as
  // closed. A rectangle from (0,0) to (4,3) gets area 12 and orientation 1.
  const IPoint corners[4] = {{rect.x2, rect.y1}, {rect.x2, rect.y2}, {rect.x1, rect.y2}, {rect.x1, rect.y1}};
  IPoint previous = cont.start;
  for (IPoint p : corners) {
    auto n = NewNodeAt(p, kNodeStraight);
    n->c1 = previous;
    AddContourNode(cont, n);
    previous = p;
  }
}

// The start point is kept and the bounds become a default rectangle, unlike InitContour, which
// places them at the start.
void ClearContour(TContObj& cont) {
  FreeNodes(cont);
  cont.bounds = IRectObj{};
  cont.closed = 0;
  cont.area = 0;
  cont.orientation = 0;
}

// The target loses its nodes before the source is read, so dst and src must be different contours.
void CopyContour(TContObj& dst, const TContObj& src) {
  FreeNodes(dst);
  dst.start = src.start;
  TNodeObj* tail = nullptr;
  for (const TNodeObj* n = src.first; n; n = n->next) {
    auto* copy = new TNodeObj;
    CopyNodeData(*copy, *n);
    (tail ? tail->next : dst.first) = copy;
    tail = copy;
  }
  dst.last = tail;
  dst.count = src.count;
  dst.closed = src.closed;
  // The source's totals are those of these very nodes, unless an append left them behind.
  if (src.stale) {
    UpdateContourBounds(dst);
  } else {
    dst.bounds = src.bounds;
    dst.area = src.area;
    dst.orientation = src.orientation;
    dst.stale = 0;
  }
}

// ---- Navigation ----

TNodeObj* GetContourNode(const TContObj& cont, int32_t n) {
  // Numbers outside 1 to count give null, and that includes 0, the start point. The last node is
  // found at once; any other needs a walk from the front.
  if (n < 1 || n > cont.count) return nullptr;
  if (n == cont.count) return cont.last;
  TNodeObj* node = cont.first;
  for (int32_t i = 1; i < n && node; ++i) node = node->next;
  return node;
}

int32_t FindContourNodeIndex(const TContObj& cont, const TNodeObj* node) {
  int32_t i = 1;
  for (const TNodeObj* n = cont.first; n; n = n->next, ++i)
    if (n == node) return i;
  return -1;
}

IPoint GetSegmentStart(const TContObj& cont, int32_t n) {
  if (n >= 2 && n <= cont.count) return GetContourNode(cont, n - 1)->anchor;
  // On a closed contour the start point coincides with the last anchor, so the segment arriving at
  // position 0 is the last one, which begins at the anchor of node count - 1.
  if (n == 0 && cont.closed && cont.count >= 2) return GetContourNode(cont, cont.count - 1)->anchor;
  return cont.start;
}

int32_t PrevNodeIndex(const TContObj& cont, int32_t n) {
  if (n >= 2 && n <= cont.count) return n - 1;
  if (n == 1 && cont.closed) return cont.count;
  return -1;
}

int32_t NextNodeIndex(const TContObj& cont, int32_t n) {
  if (n >= 0 && n < cont.count) return n + 1;
  // A closed contour goes on from its last node to 1 and not to 0, because the last anchor and the
  // start are the same point.
  if (n == cont.count && cont.closed && n > 0) return 1;
  return -1;
}

TNodeObj* GetPrevContourNode(const TContObj& cont, int32_t n) {
  if (n >= 2 && n <= cont.count) return GetContourNode(cont, n - 1);
  if ((n == 0 || n == 1) && cont.closed) return cont.last;
  return nullptr;
}

TNodeObj* GetNextContourNode(const TContObj& cont, int32_t n) {
  if (n == 0) return cont.first;
  if (n > 0 && n < cont.count) return GetContourNode(cont, n + 1);
  if (n == cont.count && cont.closed) return cont.first;
  return nullptr;
}

// ---- Editing ----

bool AddContourNode(TContObj& cont, std::unique_ptr<TNodeObj>& node) {
  // When the node is refused, the caller still owns it; on success the caller's pointer is null
  // and the contour owns the node.
  if (!node || cont.count >= kMaxContourNodes) return false;
  TNodeObj* n = node.release();
  n->next = nullptr;
  // This has to be taken before the node is linked in, because cont.last is the new node
  // afterwards.
  const IPoint segmentStart = cont.last ? cont.last->anchor : cont.start;
  if (cont.last)
    cont.last->next = n;
  else
    cont.first = n;
  cont.last = n;
  ++cont.count;
  // An error waiting to be shown is no reason to leave the totals behind: the drawing
  // finds the contour by its bounds and fills it when it is closed.
  cont.closed = IsContourClosed(cont);
  // The new node only adds to what the others gave: the same sums as a full recount,
  // without walking the list on every append.
  if (cont.count == 1 || cont.stale)
    UpdateContourBounds(cont);
  else
    ExtendContourBy(cont, *n, segmentStart);
  return true;
}

bool InsertContourNode(TContObj& cont, int32_t n, std::unique_ptr<TNodeObj>& node) {
  // The new node goes before node n, so n runs from 1 to count and this function cannot append. A
  // refused node stays with the caller.
  if (!node || n <= 0 || n > cont.count || cont.count >= kMaxContourNodes) return false;
  const IPoint p = GetSegmentStart(cont, n);
  TNodeObj* before = n >= 2 ? GetContourNode(cont, n - 1) : nullptr;
  TNodeObj* old = before ? before->next : cont.first;
  TNodeObj* fresh = node.release();
  if (IsLineNode(*old)) {
    // The old node's segment now begins at the new anchor, so its c1 moves by the way from the old
    // segment start to there. With p at (0,0) and the new anchor at (5,0), a c1 at (0,0) ends at
    // (5,0).
    MovePointBy(old->c1, CheckedSub(fresh->anchor.x, p.x), CheckedSub(fresh->anchor.y, p.y));
  } else {
    // These copies are needed because old->c1 and old->c2 are overwritten below while later steps
    // still use the former points.
    const IPoint c1 = old->c1, c2 = old->c2, a = old->anchor;
    auto half = [](int32_t d) { return d != 0 ? d : ProbeRadius(); };
    // The handles on both sides of the new anchor lie along the direction from c1 to c2, a quarter
    // of that distance away: 40 gives 10 each way. A distance of 3 would give 0, so the probe
    // radius takes its place.
    const int32_t d = half(CalcPointDistance(c1, c2) / 4);
    StepPointInDirection(fresh->anchor, c1, c2, -d, fresh->c2);
    StepPointInDirection(fresh->anchor, c1, c2, d, old->c1);
    const int32_t f = half(CalcPointDistance(p, c1) / 2), h = half(CalcPointDistance(c2, a) / 2);
    StepPointInDirection(p, p, c1, f, fresh->c1);
    StepPointInDirection(c2, c2, a, h, old->c2);
  }
  fresh->next = old;
  if (before)
    before->next = fresh;
  else
    cont.first = fresh;
  ++cont.count;
  UpdateContourBounds(cont);
  cont.closed = IsContourClosed(cont);
  return true;
}

void DeleteContourNode(TContObj& cont, int32_t n) {
  if (cont.count < 2 || n < 0 || n > cont.count) return;
  // Deleting position 0 moves the start to the first anchor and drops the first node. At least two
  // nodes are present here, so the list does not become empty.
  if (n == 0) {
    TNodeObj* f = cont.first;
    cont.start = f->anchor;
    cont.first = f->next;
    delete f;
  } else if (n == cont.count) {
    TNodeObj* before = GetContourNode(cont, n - 1);
    delete before->next;
    before->next = nullptr;
    cont.last = before;
  } else {
    TNodeObj* before = n >= 2 ? GetContourNode(cont, n - 1) : nullptr;
    TNodeObj* gone = before ? before->next : cont.first;
    // The following node takes over c1 of the deleted one, so the joined segment leaves its start
    // towards the same handle as before.
    gone->next->c1 = gone->c1;
    if (before)
      before->next = gone->next;
    else
      cont.first = gone->next;
    delete gone;
  }
  --cont.count;
  UpdateContourBounds(cont);
}

// Unlike DeleteContourNode this may remove the only node. The list has no backward links, so the
// new last node has to be found by a walk.
void DropLastContourNode(TContObj& cont) {
  if (cont.count == 0) return;
  if (cont.count == 1) {
    delete cont.first;
    cont.first = cont.last = nullptr;
  } else {
    TNodeObj* before = GetContourNode(cont, cont.count - 1);
    delete before->next;
    before->next = nullptr;
    cont.last = before;
  }
  --cont.count;
  UpdateContourBounds(cont);
  cont.closed = IsContourClosed(cont);
}

void RotateContourStart(TContObj& cont, int32_t n) {
  // Only a closed contour can begin elsewhere without changing its outline. With 4 nodes and n = 3
  // the order becomes 3, 4, 1, 2 and the start is the anchor of node 2. Bounds and area stay valid
  // because the outline is the same.
  if (!cont.closed || cont.count <= 2 || n <= 1 || n > cont.count) return;
  TNodeObj* before = GetContourNode(cont, n - 1);
  TNodeObj* node = before->next;
  cont.start = before->anchor;
  // The list is joined into a ring first and cut afterwards; cutting first would lose the way to
  // the nodes from n on.
  cont.last->next = cont.first;
  before->next = nullptr;
  cont.first = node;
  cont.last = before;
  cont.closed = IsContourClosed(cont);
}

void ReverseContour(TContObj& cont) {
  if (cont.count == 0) return;
  TContObj reversed;
  InitContour(reversed, cont.last->anchor);
  // Collected first: the list runs one way only.
  std::unique_ptr<TNodeObj*[]> nodes(new TNodeObj*[size_t(cont.count)]);
  int32_t i = 0;
  for (TNodeObj* n = cont.first; n; n = n->next) nodes[size_t(i++)] = n;
  for (int32_t k = cont.count; k >= 1; --k) {
    const TNodeObj& old = *nodes[size_t(k - 1)];
    auto fresh = std::make_unique<TNodeObj>();
    // Each segment is run backwards: it ends where it used to begin, and its two control points
    // change places. Start A with anchors B, C becomes start C with anchors B, A.
    fresh->anchor = k >= 2 ? nodes[size_t(k - 2)]->anchor : cont.start;
    fresh->c1 = old.c2;
    fresh->c2 = old.c1;
    fresh->flags = old.flags;
    AddContourNode(reversed, fresh);
  }
  ClearContour(cont);
  CopyContour(cont, reversed);
  cont.closed = IsContourClosed(cont);
  UpdateContourBounds(cont);
}

void MoveContour(TContObj& cont, int32_t dx, int32_t dy) {
  ForEachPoint(cont, [&](IPoint& p) { MovePointBy(p, dx, dy); });
  UpdateContourBounds(cont);
}

void MoveContourStart(TContObj& cont, int32_t dx, int32_t dy) {
  MovePointBy(cont.start, dx, dy);
  if (cont.first) MovePointBy(cont.first->c1, dx, dy);
  UpdateContourBounds(cont);
}

void ScaleContour(TContObj& cont, int32_t cx, int32_t cy, double fx, double fy) {
  ForEachPoint(cont, [&](IPoint& p) { ScalePointAbout(cx, cy, p, fx, fy); });
  UpdateContourBounds(cont);
}

void RotateContour(TContObj& cont, IPoint centre, double s, double c) {
  ForEachPoint(cont, [&](IPoint& p) { RotatePointAbout(p, centre, s, c); });
  UpdateContourBounds(cont);
}

void SkewContour(TContObj& cont, IPoint centre, int32_t handle, double a, double b) {
  ForEachPoint(cont, [&](IPoint& p) { SkewPointAbout(p, centre, a, b, handle); });
  UpdateContourBounds(cont);
}

// ---- Measures ----

void UpdateContourBounds(TContObj& cont) {
  // Recounts from the list alone, so it is right after any change to the points and clears the
  // stale mark. The closed flag is not touched; callers that may have changed it ask
  // IsContourClosed.
  IPoint from = cont.start;
  double area = 0;
  StartTotals(cont);
  for (const TNodeObj* n = cont.first; n; n = n->next) TakeNodeTotals(cont, *n, area, from);
  FinishTotals(cont, area);
  cont.stale = 0;
}

// Returns the orientation, 1, -1 or 0, and not the area, which is stored in the contour. The
// bounds and the stale mark stay as they are.
int32_t CalcContourArea(TContObj& cont) {
  double area = 0;
  IPoint p = cont.start;
  for (const TNodeObj* n = cont.first; n; n = n->next) {
    area += NodeArea(cont.start, p, *n);
    p = n->anchor;
  }
  cont.area = area;
  SetOrientation(cont);
  return cont.orientation;
}

bool IsContourClosed(const TContObj& cont) {
  if (cont.count == 0) return false;
  const TNodeObj& f = *cont.first;
  // A single node with all its points on the start has no extent and does not count as closed. A
  // single curve that leaves the start and returns to it does.
  if (cont.count == 1 && f.c1 == cont.start && f.c2 == cont.start && f.anchor == cont.start) return false;
  return cont.last->anchor == cont.start;
}

bool IsSameContour(const TContObj& a, const TContObj* b) {
  if (!b || a.count != b->count || !(a.start == b->start)) return false;
  for (const TNodeObj *x = a.first, *y = b->first; x && y; x = x->next, y = y->next)
    if (!IsSameNode(*x, *y)) return false;
  return true;
}

double MeasureContourLength(const TContObj& cont, int32_t mode, IPoint& point, RealPoint& direction,
                            double length) {
  double sum = 0;
  IPoint p = cont.start;
  for (const TNodeObj* n = cont.first; n; n = n->next) {
    const double chord = CalcPointDistance(p, n->anchor);
    const double before = sum;
    sum += chord;
    // Lengths are sums of straight chords, for curves too. With chords of 10 and 20 and a length
    // of 15, the point lies 0.25 along the second chord and the result is 30, the sum up to the
    // end of that chord. If the length is never reached, point and direction stay unchanged.
    if (mode == 1 && sum >= length) {
      InterpolatePoint(p, n->anchor, point, chord > 0 ? (length - before) / chord : 0);
      direction = NormalizeVector(SubtractVectors(IntToRealPoint(p), IntToRealPoint(n->anchor)));
      return sum;
    }
    p = n->anchor;
  }
  return sum;
}

void CalcContourCentroid(const TContObj& cont, IPoint& point) {
  // This is the mean of the points, not the centre of the area. A closed contour counts its start
  // twice: the rectangle (0,0) to (4,3) averages to 1.6 and 1.2 before rounding.
  double sx = cont.start.x, sy = cont.start.y;
  int64_t k = 1;
  for (const TNodeObj* n = cont.first; n; n = n->next) {
    sx += n->anchor.x;
    sy += n->anchor.y;
    ++k;
    if (!IsLineNode(*n)) {
      sx += double(n->c1.x) + n->c2.x;
      sy += double(n->c1.y) + n->c2.y;
      k += 2;
    }
  }
  point = {RoundToInt32(sx / double(k)), RoundToInt32(sy / double(k))};
}

// The counter is added to and not reset, so a caller can sum over several contours; node and index
// start afresh and give the first corner found. The last node is not examined, as it has no
// successor to turn towards.
void CountContourCorners(const TContObj& cont, int32_t& counter, TNodeObj*& node, int32_t& index) {
  node = nullptr;
  index = 0;
  IPoint previous = cont.start;
  int32_t i = 1;
  for (TNodeObj* n = cont.first; n && n->next; n = n->next, ++i) {
    const double angle = SignedTurnAngle(IntToRealPoint(previous), IntToRealPoint(n->anchor),
                                         IntToRealPoint(n->next->anchor));
    if (std::abs(angle) > std::numbers::pi / 2) {
      ++counter;
      if (!node) {
        node = n;
        index = i;
      }
    }
    previous = n->anchor;
  }
}

bool SplitLongestSegment(TContObj& cont) {
  int32_t best = 0, at = 0, i = 1;
  IPoint p = cont.start, from, to;
  for (const TNodeObj* n = cont.first; n; n = n->next, ++i) {
    const int32_t d = CalcPointDistance(p, n->anchor);
    // The comparison is strict, so the first of several equally long segments is split, and a
    // contour whose chords are all 0 leaves at at 0.
    if (d > best) {
      best = d;
      at = i;
      from = p;
      to = n->anchor;
    }
    p = n->anchor;
  }
  if (at == 0) return false;
  IPoint mid;
  GetMidPoint(from, to, mid);
  auto node = NewNodeAt(mid, 0);
  return InsertContourNode(cont, at, node);
}

// Nodes are only added, so a contour that already has n or more stays as it is. The loop also ends
// once InsertContourNode refuses at the node limit.
void SplitContourToCount(TContObj& cont, int32_t n) {
  // Chords of length 0 cannot be split: the loop stops instead of spinning.
  while (cont.count < n && SplitLongestSegment(cont)) {
  }
}

// ---- Stream ----

void WriteContour(const TContObj& cont, TKvStream& stream) {
  // The header takes 29 bytes: start, four bounds, count and the closed byte. With 4 nodes of 25
  // bytes each the contour needs 129. Area, orientation and the width and height of the bounds are
  // not written, as the reader works them out.
  WritePoint(stream, cont.start);
  WriteStreamValue<int32_t>(stream, cont.bounds.x1);
  WriteStreamValue<int32_t>(stream, cont.bounds.y1);
  WriteStreamValue<int32_t>(stream, cont.bounds.x2);
  WriteStreamValue<int32_t>(stream, cont.bounds.y2);
  WriteStreamValue<int32_t>(stream, cont.count);
  WriteStreamBytes(stream, &cont.closed, 1);
  for (const TNodeObj* n = cont.first; n; n = n->next) WriteNode(*n, stream);
}

bool ReadContour(TContObj& cont, TKvStream& stream) {
  IPoint start;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, count = 0;
  uint8_t closed = 0;
  if (!ReadPoint(stream, start) || !ReadStreamValue(stream, x1) || !ReadStreamValue(stream, y1) || !ReadStreamValue(stream, x2) ||
      !ReadStreamValue(stream, y2) || !ReadStreamValue(stream, count) || !ReadStreamBytes(stream, &closed, 1))
    return false;
  const int64_t left = int64_t{std::min(stream.limit, stream.capacity)} - stream.position;
  // The count is checked before anything is allocated, and in 64 bits because a large count times
  // the node size would overflow 32. Up to here cont is unchanged, so a failure leaves the old
  // contour intact.
  if (count < 0 || int64_t{count} * kNodeStreamSize > left) {
    stream.flag = 1;
    return false;
  }
  InitContour(cont, start);
  cont.closed = closed;
  // The count was checked against what the stream holds: the nodes are taken in one
  // step, and the totals grow with each node while it is at hand, as appending them one
  // by one would leave them.
  const uint8_t* bytes = TakeStreamBytes(stream, size_t(count) * kNodeStreamSize);
  if (!bytes) return false;
  const int32_t kept = std::min(count, kMaxContourNodes);  // nodes past the limit are dropped
  IPoint from = cont.start;
  double area = 0;
  StartTotals(cont);
  // The bytes of dropped nodes were taken from the stream as well, so whatever follows the contour
  // is still read from the right place.
  for (int32_t i = 0; i < kept; ++i) {
    auto* node = new TNodeObj;
    NodeFromBytes(*node, bytes + size_t(i) * kNodeStreamSize);
    if (cont.last)
      cont.last->next = node;
    else
      cont.first = node;
    cont.last = node;
    TakeNodeTotals(cont, *node, area, from);
  }
  FinishTotals(cont, area);
  cont.count = kept;
  // With nodes present the flag is worked out from the points, and the stored byte counts only for
  // a contour without nodes. The stored bounds are likewise read just to pass over them.
  if (kept > 0) cont.closed = IsContourClosed(cont);
  return stream.flag == 0;
}

}  // namespace kv
