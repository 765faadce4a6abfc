/*
 * Builds figures out of contours, transforms and streams them, and derives new contours from their
 * points. A factory makes one contour and hands it to PolyWithContour, which returns a figure
 * owning it. Operations that change geometry work through the contours and finish in
 * UpdatePolyBounds, which refreshes the bounds and area of each contour before adding them up;
 * ReadPoly runs the adding step alone. Centroid, hull, diameter and farthest-point search work on
 * a flat list of points copied from the figure. Contours are numbered from 1, and contour 1 is the
 * one that absorbs the others in a merge.
 */
#include "kv/chart/contours/PolyObj.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "kv/chart/contours/ContourAlgorithms.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

// A point of the figure as the centroid, the farthest-point search and the hull see it.
struct PolyPoint {
  IPoint p;
  int32_t contour, node, role;
};

// Straight nodes give their anchor alone, curved ones their control points too. A contour that
// ends where it started gives that point twice: a closed triangle of three straight nodes yields
// four entries, the first and last equal.
std::vector<PolyPoint> CollectPolyPoints(const TPolyObj& figure) {
  std::vector<PolyPoint> points;
  for (int32_t c = 1; c <= figure.count(); ++c) {
    const TContObj& cont = figure.contour(c);
    points.push_back({cont.start, c, 0, 3});
    int32_t i = 1;
    for (const TNodeObj* n = cont.first; n; n = n->next, ++i) {
      if (!IsLineNode(*n)) {
        points.push_back({n->c1, c, i, 1});
        points.push_back({n->c2, c, i, 2});
      }
      points.push_back({n->anchor, c, i, 3});
    }
  }
  return points;
}

// Takes the contour over, so the caller's pointer is null afterwards. InitPoly must come first,
// because it empties the contour list.
std::unique_ptr<TPolyObj> PolyWithContour(std::unique_ptr<TContObj>& contour) {
  auto figure = std::make_unique<TPolyObj>();
  InitPoly(*figure);
  AddPolyContour(*figure, contour);
  return figure;
}

// Moves p away from g by margin along the line joining them: p (3, 4), g (0, 0) and margin 5 give
// l = 5 and the result (6, 8). A point lying on g has no direction and stays.
IPoint PushedOut(IPoint p, IPoint g, int32_t margin) {
  const double dx = double(p.x) - g.x, dy = double(p.y) - g.y, l = std::sqrt(dx * dx + dy * dy);
  if (margin == 0 || l == 0) return p;
  return {RoundToInt32(p.x + margin * dx / l), RoundToInt32(p.y + margin * dy / l)};
}

}  // namespace

void InitPoly(TPolyObj& figure) {
  InitDefaultFill(figure);
  figure.contours.clear();
  figure.bounds = IRectObj{};
  figure.area = 0;
  figure.nodeTotal = 0;
}

// On success the caller's pointer is null. The totals are recomputed over all contours at each
// call, so adding many one by one costs quadratic time.
bool AddPolyContour(TPolyObj& figure, std::unique_ptr<TContObj>& contour) {
  if (!contour || figure.count() >= kMaxPolyContours) return false;
  figure.contours.push_back(std::move(contour));
  UpdatePolyBounds(figure);
  return true;
}

// Destroys the contour, so references to it and its nodes dangle, and later contours move down by
// one number. A number out of range does nothing.
void DeletePolyContour(TPolyObj& figure, int32_t n) {
  if (n < 1 || n > figure.count()) return;
  figure.contours.erase(figure.contours.begin() + (n - 1));
  figure.contours.shrink_to_fit();
  UpdatePolyBounds(figure);
}

void ClearPolyContours(TPolyObj& figure) {
  while (!figure.contours.empty()) figure.contours.pop_back();
  figure.contours.shrink_to_fit();
  figure.bounds = IRectObj{};
  figure.area = 0;
  figure.nodeTotal = 0;
}

void ClearPoly(TPolyObj& figure) {
  ClearPolyContours(figure);
  ClearLineStyle(figure);
  ClearFillStyle(figure);
}

// Contours are appended to those dst already holds, so an exact copy needs an empty dst. The
// bounds set here stand if src has no contours; adding one recomputes them.
void CopyPoly(TPolyObj& dst, const TPolyObj& src) {
  CopyLineFillStyle(dst, src);
  dst.bounds = src.bounds;
  for (const auto& c : src.contours) {
    auto copy = std::make_unique<TContObj>();
    CopyContour(*copy, *c);
    AddPolyContour(dst, copy);
  }
}

// Contours are compared pairwise by number; line and fill styles play no part, and a null b counts
// as different.
bool IsSamePoly(const TPolyObj& a, const TPolyObj* b) {
  if (!b || a.count() != b->count()) return false;
  for (int32_t i = 1; i <= a.count(); ++i)
    if (!IsSameContour(a.contour(i), &b->contour(i))) return false;
  return true;
}

// Expects the first edge to be horizontal and the directions to alternate: (0, 0), (10, 0), (10,
// 5), (0, 5), (0, 0) keeps y, x, y, x in turn and passes. The same rectangle begun along a
// vertical edge fails. Control points must lie on the edge's line as well, so a bulging side is
// refused.
bool IsRectanglePoly(const TPolyObj& figure) {
  if (figure.count() != 1) return false;
  const TContObj& c = figure.contour(1);
  if (c.count != 4 || !c.closed) return false;
  IPoint p = c.start;
  int32_t k = 0;
  for (const TNodeObj* n = c.first; n; n = n->next, ++k) {
    const bool keepY = k % 2 == 0;
    auto same = [&](IPoint q) { return keepY ? q.y == p.y : q.x == p.x; };
    if (!same(n->anchor) || !same(n->c1) || !same(n->c2)) return false;
    p = n->anchor;
  }
  return true;
}

namespace {

// The figure's totals from its contours' own, which must be up to date.
void SumPolyBounds(TPolyObj& figure) {
  figure.area = 0;
  figure.nodeTotal = 0;
  if (figure.contours.empty()) {
    figure.bounds = IRectObj{};
    return;
  }
  // Seeded with a point of the figure; a rectangle started at zero would stretch the bounds to
  // take in the origin.
  const IPoint s = figure.contour(1).start;
  InitIRect(figure.bounds, s.x, s.y, s.x, s.y);
  int64_t nodes = 0;
  for (auto& c : figure.contours) {
    ExtendIRectToPoint(figure.bounds, {c->bounds.x1, c->bounds.y1});
    ExtendIRectToPoint(figure.bounds, {c->bounds.x2, c->bounds.y2});
    figure.area += c->area;
    nodes += c->count;
  }
  // The count is summed in 64 bits and capped at INT32_MAX, so it cannot wrap to a negative total.
  figure.nodeTotal = int32_t(std::min<int64_t>(nodes, INT32_MAX));
}

}  // namespace

void UpdatePolyBounds(TPolyObj& figure) {
  for (auto& c : figure.contours) UpdateContourBounds(*c);
  SumPolyBounds(figure);
}

// ---- Factories ----

std::unique_ptr<TPolyObj> NewRectPoly(const IRectObj& rect) {
  auto c = std::make_unique<TContObj>();
  BuildRectContour(rect, *c);
  return PolyWithContour(c);
}

std::unique_ptr<TPolyObj> NewRectPolyFromScreen(const IRectObj& rect) {
  IRectObj world;
  MapIRectToWorld(rect, world);
  return NewRectPoly(world);
}

std::unique_ptr<TPolyObj> NewLinePoly(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  auto c = std::make_unique<TContObj>();
  BuildLineContour(x1, y1, x2, y2, *c);
  return PolyWithContour(c);
}

std::unique_ptr<TPolyObj> NewRegularPolygonPoly(const IRectObj& rect, int32_t n, bool onAxis) {
  // No side, no polygon: the angle step would not be a number.
  if (n < 1 || ViewZoom <= 0) return nullptr;
  IRectObj r = rect;
  NormalizeIRect(r);
  IPoint centre;
  GetMidPoint({r.x1, r.y1}, {r.x2, r.y2}, centre);
  // The smaller side is halved and the result divided by the zoom: sides 101 and 80 at zoom 2 give
  // 40 and then radius 20.
  const double radius = RoundHalfEven((std::min(r.width, r.height) / 2) / ViewZoom);
  // With onAxis vertex 0 lies straight above the centre, toward smaller y; otherwise all vertices
  // turn by half a step. For n = 4 that is the difference between a diamond and an upright square.
  const double step = 2 * std::numbers::pi / n, a0 = onAxis ? 0 : step / 2;
  auto vertex = [&](int32_t k) {
    const double a = a0 + k * step - std::numbers::pi / 2;
    return IPoint{CheckedInt32(int64_t{centre.x} + RoundToInt64(std::cos(a) * radius)),
                  CheckedInt32(int64_t{centre.y} + RoundToInt64(std::sin(a) * radius))};
  };
  auto c = std::make_unique<TContObj>();
  const IPoint first = vertex(0);
  InitContour(*c, first);
  for (int32_t k = 1; k <= n; ++k) {
    // The last node reuses the first vertex instead of computing it a full turn later, where the
    // cosine's rounding could land on a neighbouring point and leave a gap.
    auto node = NewNodeAt(k == n ? first : vertex(k), kNodeStraight);
    AddContourNode(*c, node);
  }
  return PolyWithContour(c);
}

std::unique_ptr<TPolyObj> NewEllipsePoly(const IRectObj& rect, bool screen) {
  IRectObj r = rect;
  if (screen) MapIRectToWorld(rect, r);
  const IPoint corner[4] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y2}, {r.x1, r.y2}};
  IPoint mid[4];
  // mid[k] lies between corners k and k + 1, so the curve from mid[k] to mid[k + 1] bends toward
  // corner k + 1.
  for (int k = 0; k < 4; ++k) GetMidPoint(corner[k], corner[(k + 1) % 4], mid[k]);
  constexpr double kEllipseFactor = 0.55;
  auto c = std::make_unique<TContObj>();
  InitContour(*c, mid[0]);
  for (int k = 0; k < 4; ++k) {
    const IPoint from = mid[k], to = mid[(k + 1) % 4], bend = corner[(k + 1) % 4];
    auto node = NewNodeAt(to, kNodeCurve);
    // Both control points lie 0.55 of the way from their end of the curve to the corner. In the
    // square (0, 0) to (200, 200) the first curve runs from (100, 0) to (200, 100) with c1 at
    // (155, 0) and c2 at (200, 45).
    InterpolatePoint(from, bend, node->c1, kEllipseFactor);
    InterpolatePoint(bend, to, node->c2, 1 - kEllipseFactor);
    AddContourNode(*c, node);
  }
  c->closed = IsContourClosed(*c);
  return PolyWithContour(c);
}

// ---- Transformations ----

void MovePoly(TPolyObj& figure, int32_t dx, int32_t dy) {
  for (auto& c : figure.contours) MoveContour(*c, dx, dy);
  UpdatePolyBounds(figure);
}

void ScalePoly(TPolyObj& figure, int32_t cx, int32_t cy, double fx, double fy) {
  for (auto& c : figure.contours) ScaleContour(*c, cx, cy, fx, fy);
  UpdatePolyBounds(figure);
}

void RotatePoly(TPolyObj& figure, IPoint centre, double s, double c) {
  for (auto& k : figure.contours) RotateContour(*k, centre, s, c);
  UpdatePolyBounds(figure);
}

void SkewPoly(TPolyObj& figure, IPoint centre, int32_t handle, double a, double b) {
  for (auto& c : figure.contours) SkewContour(*c, centre, handle, a, b);
  UpdatePolyBounds(figure);
}

void CurvePolySegments(TPolyObj& figure) {
  for (auto& c : figure.contours) CurveContourSegments(*c);
  UpdatePolyBounds(figure);
}

namespace {

// Applies map in place to start points, anchors and control points, those of straight nodes
// included. The source goes in by value, so map may write its target while still reading the
// source.
template <typename F>
void MapPolyPoints(TPolyObj& figure, F map) {
  for (auto& c : figure.contours) {
    map(c->start, c->start);
    for (TNodeObj* n = c->first; n; n = n->next) {
      map(n->c1, n->c1);
      map(n->c2, n->c2);
      map(n->anchor, n->anchor);
    }
  }
  UpdatePolyBounds(figure);
}

}  // namespace

// The figure itself is overwritten. Points are whole numbers, so mapping to the screen and back
// need not restore them exactly.
void MapPolyToScreen(TPolyObj& figure) { MapPolyPoints(figure, [](IPoint p, IPoint& q) { MapWorldToScreen(p, q); }); }

void MapPolyToWorld(TPolyObj& figure) { MapPolyPoints(figure, [](IPoint p, IPoint& q) { MapScreenToWorld(p, q); }); }

// Shrinks the figure horizontally, with its x1 side fixed, until the width is a multiple of 4:
// width 10 is scaled by 8 / 10. The bounds must be current on entry, since the width is read from
// them.
void SnapPolyWidth(TPolyObj& figure) {
  int32_t w = figure.bounds.width;
  while (w % 4 != 0) {
    const double fx = double((w / 4) * 4) / w;
    // Widths 1 to 3 give a factor of 0, which would flatten the figure, so they are left alone.
    if (!(fx > 0)) return;
    ScalePoly(figure, figure.bounds.x1, figure.bounds.y1, fx, 1);
    // Rounding can land beside a multiple of 4 again; a width that no longer shrinks ends it.
    if (figure.bounds.width >= w) return;
    w = figure.bounds.width;
  }
}

// ---- Stream ----

void WritePoly(const TPolyObj& figure, TKvStream& stream) {
  // ReadPoly expects exactly this order: style, four bounds, contour count, contours. A change
  // here needs the same change there.
  WriteLineFillStyle(figure, stream);
  WriteStreamValue<int32_t>(stream, figure.bounds.x1);
  WriteStreamValue<int32_t>(stream, figure.bounds.y1);
  WriteStreamValue<int32_t>(stream, figure.bounds.x2);
  WriteStreamValue<int32_t>(stream, figure.bounds.y2);
  WriteStreamValue<int32_t>(stream, figure.count());
  for (const auto& c : figure.contours) WriteContour(*c, stream);
}

bool ReadPoly(TPolyObj& figure, TKvStream& stream) {
  ClearPolyContours(figure);
  try {
    ReadLineFillStyle(figure, stream);
  } catch (const RangeError&) {
    stream.flag = 1;
    return false;
  }
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, count = 0;
  if (stream.flag || !ReadStreamValue(stream, x1) || !ReadStreamValue(stream, y1) || !ReadStreamValue(stream, x2) || !ReadStreamValue(stream, y2) ||
      !ReadStreamValue(stream, count))
    return false;
  // Kept if a later contour fails to read, with area and node total still zero; on success the sum
  // over the contours replaces it.
  InitIRect(figure.bounds, x1, y1, x2, y2);
  // A count that cannot fit into the bytes left is refused before any contour is allocated. The
  // product is taken in 64 bits so that a huge count cannot wrap and pass.
  const int64_t left = int64_t{std::min(stream.limit, stream.capacity)} - stream.position;
  if (count < 0 || int64_t{count} * kContourStreamSize > left) {
    stream.flag = 1;
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    auto c = std::make_unique<TContObj>();
    if (!ReadContour(*c, stream)) return false;
    // Contours past the limit are still read, which leaves the stream behind the whole figure, and
    // are then dropped.
    if (figure.count() < kMaxPolyContours) figure.contours.push_back(std::move(c));
  }
  SumPolyBounds(figure);  // each contour counted its own as it was read
  return true;
}

// ---- Constructions ----

void CalcPolyCentroid(const TPolyObj& figure, IPoint& point) {
  const std::vector<PolyPoint> points = CollectPolyPoints(figure);
  if (points.empty()) {
    point = {};
    return;
  }
  double sx = 0, sy = 0;
  for (const PolyPoint& p : points) {
    sx += p.p.x;
    sy += p.p.y;
  }
  point = {RoundToInt32(sx / double(points.size())), RoundToInt32(sy / double(points.size()))};
}

void FindFarthestPolyPoint(const TPolyObj& figure, IPoint point, IPoint& farthest, double& distance,
                           int32_t& role, int32_t& node, int32_t& contour) {
  // Starting below zero lets the first point win even at distance 0; on equal distances the
  // earlier point stays. An empty figure leaves -1 here and farthest untouched.
  distance = -1;
  role = node = contour = 0;
  for (const PolyPoint& p : CollectPolyPoints(figure)) {
    const double d = CalcPointDistanceReal(point, p.p);
    if (d > distance) {
      distance = d;
      farthest = p.p;
      role = p.role;
      node = p.node;
      contour = p.contour;
    }
  }
}

// Walks round the centroid g from the point farthest from it, taking the next outer point at each
// step, and adds the closed path to target. The figure is fully read before target changes, so
// both may be the same object. An empty figure adds nothing.
void BuildPolyHull(const TPolyObj& figure, TPolyObj& target, int32_t margin) {
  const std::vector<PolyPoint> points = CollectPolyPoints(figure);
  if (points.empty()) return;
  IPoint g;
  CalcPolyCentroid(figure, g);
  size_t first = 0;
  double best = -1;
  for (size_t i = 0; i < points.size(); ++i) {
    const double d = CalcPointDistanceReal(g, points[i].p);
    if (d > best) {
      best = d;
      first = i;
    }
  }
  std::vector<uint8_t> used(points.size(), 0);
  used[first] = 1;
  auto hull = std::make_unique<TContObj>();
  InitContour(*hull, PushedOut(points[first].p, g, margin));
  size_t q = first;
  // Stops one node short of the limit to leave room for the closing node.
  for (int32_t steps = 0; steps < kMaxContourNodes - 1; ++steps) {
    // 2.0 is above any cosine, so the first eligible candidate is taken; after that a smaller
    // cosine, meaning a wider angle, wins.
    double cosine = 2.0;
    size_t winner = points.size();
    for (size_t r = 0; r < points.size(); ++r) {
      // The first point stays eligible although used, because choosing it again is how the walk
      // notices that it has come round.
      if (used[r] && r != first) continue;
      // Keeps the walk turning one way about g. The point q itself gives zero area and drops out
      // here, as do points in line with g and q.
      if (TriangleArea(g, points[q].p, points[r].p) <= 0) continue;
      const double c = CalcVertexCos(points[q].p, g, points[r].p);
      if (c < cosine) {
        cosine = c;
        winner = r;
      }
    }
    if (winner == points.size() || winner == first) break;
    auto node = NewNodeAt(PushedOut(points[winner].p, g, margin), kNodeStraight);
    AddContourNode(*hull, node);
    used[winner] = 1;
    q = winner;
  }
  auto close = NewNodeAt(hull->start, kNodeStraight);
  AddContourNode(*hull, close);
  AddPolyContour(target, hull);
}

// Adds a line between the two points lying farthest apart. All ordered pairs are measured, so 1000
// points cost a million distances. Pairing a point with itself lets a figure of one point still
// give a line, of length zero.
void BuildPolyDiameter(const TPolyObj& figure, TPolyObj& target) {
  const std::vector<PolyPoint> points = CollectPolyPoints(figure);
  if (points.empty()) return;
  double best = -1;
  IPoint a, b;
  for (const PolyPoint& p : points)
    for (const PolyPoint& q : points) {
      const double d = CalcPointDistanceReal(p.p, q.p);
      if (d > best) {
        best = d;
        a = p.p;
        b = q.p;
      }
    }
  auto c = std::make_unique<TContObj>();
  BuildLineContour(a.x, a.y, b.x, b.y, *c);
  AddPolyContour(target, c);
}

// Gives the figure the source's curve shapes without moving its anchors. Contour and node counts
// must match; they are checked before anything is written, so a mismatch leaves the figure
// unchanged.
void CopyPolyHandles(TPolyObj& figure, const TPolyObj& source, double fx, double fy) {
  if (figure.count() != source.count()) return;
  for (int32_t k = 1; k <= figure.count(); ++k)
    if (figure.contour(k).count != source.contour(k).count) return;
  for (int32_t k = 1; k <= figure.count(); ++k) {
    TContObj& c = figure.contour(k);
    const TContObj& t = source.contour(k);
    IPoint s = c.start, st = t.start;
    const TNodeObj* m = t.first;
    for (TNodeObj* n = c.first; n && m; n = n->next, m = m->next) {
      const IPoint a = n->anchor;
      if (IsLineNode(*m)) {
        n->c1 = s;
        n->c2 = a;
      } else {
        // Handles are carried over as offsets, c1 from the segment's start and c2 from its end. A
        // source start (0, 0) with c1 (10, 20), factors 2 and 0.5 and a figure start (100, 100)
        // give c1 (120, 110).
        n->c1 = {CheckedAdd(s.x, RoundToInt32((double(m->c1.x) - st.x) * fx)),
                 CheckedAdd(s.y, RoundToInt32((double(m->c1.y) - st.y) * fy))};
        n->c2 = {CheckedAdd(a.x, RoundToInt32((double(m->c2.x) - m->anchor.x) * fx)),
                 CheckedAdd(a.y, RoundToInt32((double(m->c2.y) - m->anchor.y) * fy))};
        // Offsets that round away to nothing leave both handles on the ends, so the node becomes
        // straight.
        if (n->c1 == s && n->c2 == a) n->flags = kNodeStraight;
      }
      s = a;
      st = m->anchor;
    }
  }
  UpdatePolyBounds(figure);
}

namespace {

// Point k of a contour as the merge sees it: 1 the start point, k the anchor of node k - 1.
std::vector<IPoint> MergePoints(const TContObj& c) {
  std::vector<IPoint> points{c.start};
  for (const TNodeObj* n = c.first; n && n->next; n = n->next) points.push_back(n->anchor);
  return points;
}

}  // namespace

// Joins the nearest remaining contour to contour 1 by a straight bridge out and another back,
// until one is left or the node limit stops it. Two contours of four nodes merged without rotation
// give ten nodes: 1 to 4, the bridge 5, 6 to 9, and the bridge 10. Then bridges holds 4 and 9, the
// nodes after which a bridge begins.
void MergePolyContours(TPolyObj& figure, IArrayObj& bridges, int32_t& index) {
  ClearIArray(bridges);
  index = 0;
  if (figure.count() < 1) return;
  // Stays valid throughout, since contours are held by pointer and the partner deleted is number 2
  // or higher.
  TContObj& main = figure.contour(1);
  // Nodes are remembered by address, because their numbers shift with each rotation and merge.
  // This relies on nodes being relinked, not copied.
  TNodeObj* firstBefore = main.first;
  TNodeObj* firstAfterRotation = nullptr;
  std::unordered_set<const TNodeObj*> bridgeAfter;
  while (figure.count() > 1) {
    const std::vector<IPoint> own = MergePoints(main);
    int64_t best = INT64_MAX;
    int32_t i1 = 1, partner = 2, i2 = 1;
    for (int32_t j = 2; j <= figure.count(); ++j) {
      const std::vector<IPoint> other = MergePoints(figure.contour(j));
      for (size_t a = 0; a < own.size(); ++a)
        for (size_t b = 0; b < other.size(); ++b) {
          const int64_t d = CalcPointDistance(own[a], other[b]);
          if (d < best) {
            best = d;
            i1 = int32_t(a + 1);
            partner = j;
            i2 = int32_t(b + 1);
          }
        }
    }
    TContObj& other = figure.contour(partner);
    // A merged path holds at most 16000 nodes: contours that would pass it stay apart.
    if (int64_t{main.count} + other.count + 2 > kMaxContourNodes) break;
    if (i1 > 1) RotateContourStart(main, i1);
    if (!firstAfterRotation) firstAfterRotation = main.first;
    if (i2 > 1) RotateContourStart(other, i2);
    if (CalcContourArea(main) == CalcContourArea(other)) ReverseContour(other);
    if (main.last) bridgeAfter.insert(main.last);
    auto there = NewNodeAt(other.start, kNodeStraight);
    there->c1 = main.last ? main.last->anchor : main.start;
    AddContourNode(main, there);
    TNodeObj* otherLast = other.last;
    while (other.first) {
      TNodeObj* n = other.first;
      // The node is unhooked from the old chain before main takes it, and its next link is cleared
      // so that it does not bring the rest along.
      other.first = n->next;
      std::unique_ptr<TNodeObj> owned(n);
      owned->next = nullptr;
      AddContourNode(main, owned);
    }
    // The nodes belong to main now; the partner must be empty before it is deleted. The reference
    // other is dead after that call.
    other.last = nullptr;
    other.count = 0;
    if (otherLast) bridgeAfter.insert(otherLast);
    auto back = NewNodeAt(main.start, kNodeStraight);
    back->c1 = main.last->anchor;
    AddContourNode(main, back);
    DeletePolyContour(figure, partner);
  }
  // Restores the original first node. This has to precede the numbering below, since rotation
  // renumbers the nodes.
  if (firstBefore) {
    const int32_t k = FindContourNodeIndex(main, firstBefore);
    if (k > 1) RotateContourStart(main, k);
  }
  int32_t i = 1;
  for (const TNodeObj* n = main.first; n; n = n->next, ++i)
    if (bridgeAfter.count(n)) PushIArray(bridges, i);
  if (firstAfterRotation) index = FindContourNodeIndex(main, firstAfterRotation);
  main.closed = IsContourClosed(main);
  UpdatePolyBounds(figure);
}

}  // namespace kv
