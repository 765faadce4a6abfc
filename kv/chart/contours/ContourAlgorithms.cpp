/*
 * Reshapes and measures single contours: straight segments become curves, needless nodes are
 * thinned out, shapes are flattened to short chords, one Bezier is fitted to a polyline, and
 * points are tested for lying inside. Thinning reads the anchors into an array, splits ranges at
 * their farthest point and only then changes the node list in one pass. Flattening draws the
 * contour into the recording frame and reads the points back, so it borrows the view zoom and
 * curve step and puts them back. Fitting keeps its end points, results, guesses and random seed in
 * globals, so two fits must not overlap.
 */
#include "kv/chart/contours/ContourAlgorithms.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// EvaluateFit reads the two ends FitP0 and FitP3, so they must be set before it is called.
// FitBezierSegment leaves its fitted control points in FitC1 and FitC2.
IPoint FitP0, FitC1, FitC2, FitP3;
// A sum over the sampled pixels, not a mean, so it grows with the length of the data and with the
// zoom.
double FitError = 0;

// The new control points lie at the thirds of the chord, so the shape stays straight: a segment
// from (0,0) to (30,0) gets (10,0) and (20,0).
void CurveContourSegments(TContObj& cont) {
  IPoint s = cont.start;
  for (TNodeObj* n = cont.first; n; n = n->next) {
    if (IsLineNode(*n)) {
      // Assigning replaces the whole flag set, so smooth and symmetric bits go along with the
      // straight one.
      n->flags = kNodeCurve;
      InterpolatePoint(s, n->anchor, n->c1, 1.0 / 3);
      InterpolatePoint(s, n->anchor, n->c2, 2.0 / 3);
    }
    s = n->anchor;
  }
  UpdateContourBounds(cont);
}

// Compares half the chord from the last kept anchor p to the anchor c after b with the triangle
// the three span. In line over a chord of 100 that is 50 > 0, and b goes. When p and c coincide
// the chord is 0 and b stays.
void DropCollinearNodes(TContObj& cont) {
  // One walk with the node before in hand: deleting node i gives node i + 1 its first
  // control point, as DeleteContourNode does, without finding the node again.
  TNodeObj* before = nullptr;
  TNodeObj* b = cont.first;
  IPoint p = cont.start;
  bool dropped = false;
  // Needing a next node keeps the last node in place, so cont.last stays valid and the end anchor
  // does not move. Thinning stops at three nodes.
  while (cont.count > 3 && b && b->next) {
    const IPoint c = b->next->anchor;
    if (0.5 * CalcPointDistance(p, c) > std::abs(TriangleArea(p, b->anchor, c))) {
      TNodeObj* next = b->next;
      next->c1 = b->c1;
      (before ? before->next : cont.first) = next;
      delete b;
      --cont.count;
      // p and before stay put after a drop, so the next test spans a longer chord from the same
      // kept anchor.
      b = next;
      dropped = true;
    } else {
      p = b->anchor;
      before = b;
      b = b->next;
    }
  }
  if (dropped) UpdateContourBounds(cont);
}

// Looks strictly between a and b, where a of 0 or less means the start point; otherwise a must
// name an existing node. If no node is farther than 0, index is a, distance is 0 and point is left
// untouched.
void FindFarthestNode(const TContObj& cont, int32_t a, int32_t b, IPoint& point, int32_t& index, int32_t& distance) {
  distance = 0;
  index = a;
  const IPoint from = a >= 1 ? GetContourNode(cont, a)->anchor : cont.start;
  const TNodeObj* end = GetContourNode(cont, b);
  if (!end) return;
  const IPoint to = end->anchor;
  const TNodeObj* n = a >= 1 ? GetContourNode(cont, a + 1) : cont.first;
  for (int32_t i = std::max(a, 0) + 1; i <= b - 1 && n; ++i, n = n->next) {
    const int32_t d = CalcPointSegmentDistance(n->anchor.x, n->anchor.y, from.x, from.y, to.x, to.y);
    // The strict comparison keeps the first of several equally far nodes.
    if (d > distance) {
      distance = d;
      index = i;
      point = n->anchor;
    }
  }
}

// Drops at most one range per call. Deleting shifts the later indices, so stop makes the pending
// calls return, and the caller lowers b by the count and starts again.
void SimplifyContourRange(TContObj& cont, int32_t a, int32_t b, int32_t& dropped, bool& stop, double tolerance) {
  if (stop || a >= b - 1) return;
  IPoint point;
  int32_t f, d;
  FindFarthestNode(cont, a, b, point, f, d);
  if (d >= tolerance) {
    // With a tolerance of 0 or below nothing is dropped; f = a would recurse on itself.
    if (f <= a) return;
    if (f + 1 < b) SimplifyContourRange(cont, f, b, dropped, stop, tolerance);
    if (a + 1 < f) SimplifyContourRange(cont, a, f, dropped, stop, tolerance);
    return;
  }
  // Going from the top down keeps the lower indices valid: a = 2 and b = 5 deletes node 4, then 3,
  // and adds 2 to dropped.
  for (int32_t k = b - 1; k >= a + 1; --k) DeleteContourNode(cont, k);
  dropped += b - 1 - a;
  stop = true;
}

namespace {

// The anchors as the simplification sees them when the walk begins at node `start`:
// index 0 is the start point, a closed contour turned round as RotateContourStart turns it.
void AnchorsFrom(const TContObj& cont, int32_t start, std::vector<IPoint>& out) {
  out.clear();
  out.reserve(size_t(cont.count) + 1);
  // Start 1 needs no turn, and an open contour cannot begin elsewhere, so these are read as they
  // stand.
  const bool turns = cont.closed && cont.count > 2 && start > 1 && start <= cont.count;
  if (!turns) {
    out.push_back(cont.start);
    for (const TNodeObj* n = cont.first; n; n = n->next) out.push_back(n->anchor);
    return;
  }
  std::vector<IPoint> all;
  all.reserve(size_t(cont.count));
  for (const TNodeObj* n = cont.first; n; n = n->next) all.push_back(n->anchor);
  // With anchors P1 to P4 and start 3 the result is P2, P3, P4, P1, P2: the anchor before the
  // start comes first and again last, count + 1 entries in all.
  out.push_back(all[size_t(start - 2)]);
  out.insert(out.end(), all.begin() + (start - 1), all.end());
  out.insert(out.end(), all.begin(), all.begin() + (start - 1));
}

// CalcPointSegmentDistance with what depends on the segment alone worked out once; the
// same operations in the same order, so the same rounded distances.
class SegmentDistance {
 public:
  // Coordinates are held as doubles so that the squares cannot overflow 32 bits. The length u_ is
  // rounded, while the squared length l2_ stays unrounded for the tests below.
  SegmentDistance(IPoint from, IPoint to)
      : x1_(from.x), y1_(from.y), x2_(to.x), y2_(to.y),
        l2_((x2_ - x1_) * (x2_ - x1_) + (y2_ - y1_) * (y2_ - y1_)), u_(RoundHalfEven(std::sqrt(l2_))) {}

  int32_t operator()(IPoint q) const {
    const double px = q.x, py = q.y;
    const double A = (px - x2_) * (px - x2_) + (py - y2_) * (py - y2_);
    const double B = (px - x1_) * (px - x1_) + (py - y1_) * (py - y1_);
    double d;
    // True when the foot of the perpendicular falls inside the segment; otherwise the nearer end
    // counts. For (0,0) to (10,0), the point (4,3) gives 3 by the area, and (13,4) gives 5 from
    // the end. A zero length, as when a closed contour's ends meet, must not reach the division.
    if (u_ != 0 && l2_ + A > B && A < l2_ + B)
      d = 2 * std::abs(((x2_ - x1_) * (py - y1_) - (y2_ - y1_) * (px - x1_)) / 2) / u_;
    else
      d = std::sqrt(std::min(A, B));
    return RoundToInt32(d);
  }

 private:
  double x1_, y1_, x2_, y2_, l2_, u_;
};

// Dropping a range never moves an anchor and never removes the farthest point of a range
// around it, so starting over after each drop walks the same split tree again: one walk
// that carries on past a drop finds the same ranges. Right half first, as the list walk
// does. Returns how many nodes go; the ranges land in `drops` when asked for.
int32_t SimplifyAnchors(const std::vector<IPoint>& p, double tolerance, std::vector<std::pair<int32_t, int32_t>>* drops,
                        std::vector<std::pair<int32_t, int32_t>>& stack) {
  int32_t dropped = 0;
  stack.clear();
  // Index 0 is the start point and the last index the final anchor; both are ends of the first
  // range, so neither is ever dropped.
  stack.emplace_back(0, int32_t(p.size()) - 1);
  while (!stack.empty()) {
    const auto [a, b] = stack.back();
    stack.pop_back();
    if (a >= b - 1) continue;
    const SegmentDistance distance(p[size_t(a)], p[size_t(b)]);
    int32_t f = a, d = 0;
    for (int32_t i = a + 1; i <= b - 1; ++i) {
      const int32_t e = distance(p[size_t(i)]);
      if (e > d) {
        d = e;
        f = i;
      }
    }
    if (d >= tolerance) {
      if (f <= a) continue;
      // The left half is pushed first so that the right half is popped first.
      stack.emplace_back(a, f);
      stack.emplace_back(f, b);
      continue;
    }
    dropped += b - 1 - a;
    if (drops) drops->emplace_back(a, b);
  }
  return dropped;
}

// Takes out the nodes strictly inside each range, in one pass over the list.
void DropNodeRanges(TContObj& cont, const std::vector<std::pair<int32_t, int32_t>>& drops, int32_t dropped) {
  // Without a range the contour is left wholly untouched, with no recount.
  if (drops.empty()) return;
  // The empty slot at 0 stands for the start point, so that node n sits at index n as the ranges
  // count it.
  std::vector<TNodeObj*> nodes{nullptr};
  nodes.reserve(size_t(cont.count) + 1);
  for (TNodeObj* n = cont.first; n; n = n->next) nodes.push_back(n);
  std::vector<bool> gone(nodes.size(), false);
  // Both ends of a range survive, so ranges that share an end do not disturb each other: (0,3) and
  // (3,5) remove nodes 1, 2 and 4 and keep 3 and 5.
  for (const auto& [a, b] : drops) {
    // Deleting b - 1 down to a + 1 hands each first control point on to the node after.
    nodes[size_t(b)]->c1 = nodes[size_t(a) + 1]->c1;
    for (int32_t k = a + 1; k < b; ++k) gone[size_t(k)] = true;
  }
  TNodeObj* kept = nullptr;
  cont.first = nullptr;
  for (size_t k = 1; k < nodes.size(); ++k) {
    if (gone[k]) {
      delete nodes[k];
      continue;
    }
    (kept ? kept->next : cont.first) = nodes[k];
    kept = nodes[k];
  }
  // kept is set by now: a range ends at an existing node and keeps it, so the last node always
  // survives.
  kept->next = nullptr;
  cont.last = kept;
  // dropped must equal the number of nodes marked gone, or count and list part ways.
  cont.count -= dropped;
  UpdateContourBounds(cont);
}

}  // namespace

void SimplifyContourFrom(TContObj& cont, int32_t start, int32_t& dropped, double tolerance) {
  // The turn decides which anchor is fixed as both ends of a closed walk. It comes before the
  // anchors are read, so the ranges match the turned list.
  if (start > 1) RotateContourStart(cont, start);
  std::vector<IPoint> anchors;
  AnchorsFrom(cont, 1, anchors);
  std::vector<std::pair<int32_t, int32_t>> drops, stack;
  dropped = SimplifyAnchors(anchors, tolerance, &drops, stack);
  DropNodeRanges(cont, drops, dropped);
}

// Thins the nodes strictly between a and b, where 0 is the start point; the two ends stay.
void SimplifyContourBetween(TContObj& cont, int32_t a, int32_t b, int32_t& dropped, double tolerance) {
  dropped = 0;
  if (a < 0 || b > cont.count) {
    // Ends off the list: the list walk's own answer, starting over after each drop.
    bool stop = false;
    do {
      int32_t d = 0;
      stop = false;
      SimplifyContourRange(cont, a, b, d, stop, tolerance);
      // b must go on naming the same node: after 3 drops below it, 10 becomes 7. The loop ends
      // with the first pass that drops nothing.
      b -= d;
      dropped += d;
    } while (stop);
    return;
  }
  if (a >= b - 1) return;
  std::vector<IPoint> anchors;
  AnchorsFrom(cont, 1, anchors);
  const std::vector<IPoint> part(anchors.begin() + a, anchors.begin() + b + 1);
  std::vector<std::pair<int32_t, int32_t>> drops, stack;
  dropped = SimplifyAnchors(part, tolerance, &drops, stack);
  for (auto& [from, to] : drops) {
    // Ranges found in the part count from a: with a = 3, a drop (1,4) means (4,7) in the contour.
    from += a;
    to += a;
  }
  DropNodeRanges(cont, drops, dropped);
}

void SimplifyContour(TContObj& cont, double tolerance) {
  int32_t dropped;
  SimplifyContourFrom(cont, 1, dropped, tolerance);
}

// Counts what each tried start would drop, then turns and thins the contour once, from the start
// that drops most.
void SimplifyContourBest(TContObj& cont, double tolerance) {
  // The count depends on the anchors alone, so each start is tried on a plain array.
  // Every start of a big contour would cost the square of its size: there a spread of
  // starts stands in for all of them, so the editor answers within about a second.
  constexpr int32_t kAllStartsUpTo = 2000, kSpreadStarts = 160;
  const int32_t tries = cont.count <= kAllStartsUpTo ? cont.count : kSpreadStarts;
  int32_t best = -1, from = 1;
  std::vector<IPoint> anchors;
  std::vector<std::pair<int32_t, int32_t>> stack;
  for (int32_t t = 0; t < tries; ++t) {
    // With 4000 nodes the tries are 25 apart: 1, 26, 51 and so on up to 3976.
    const int32_t n = tries == cont.count ? t + 1 : int32_t(1 + int64_t{t} * cont.count / tries);
    AnchorsFrom(cont, n, anchors);
    const int32_t dropped = SimplifyAnchors(anchors, tolerance, nullptr, stack);
    // Ties keep the earliest start. An open contour gives the same count for each start, so it
    // stays at 1 and is not turned.
    if (dropped > best) {
      best = dropped;
      from = n;
    }
  }
  int32_t dropped;
  SimplifyContourFrom(cont, from, dropped, tolerance);
}

// Adds up the chords from anchor a to anchor b; curves count by their chord too. A chord from
// (0,0) to (3,4) adds 5 in mode 0 and 4, the larger axis distance, in mode 1. Other modes give 0,
// and a b past the end stops at the last node.
double MeasureNodeRange(const TContObj& cont, int32_t a, int32_t b, int32_t mode) {
  double sum = 0;
  IPoint p = a >= 1 ? (GetContourNode(cont, a) ? GetContourNode(cont, a)->anchor : cont.start) : cont.start;
  const TNodeObj* n = a >= 1 ? GetContourNode(cont, a + 1) : cont.first;
  for (int32_t i = std::max(a, 0) + 1; i <= b && n; ++i, n = n->next) {
    if (mode == 0)
      sum += CalcPointDistanceReal(p, n->anchor);
    else if (mode == 1)
      sum += double(std::max(std::abs(int64_t{n->anchor.x} - p.x), std::abs(int64_t{n->anchor.y} - p.y)));
    p = n->anchor;
  }
  return sum;
}

// ---- Flattening ----

void FlattenContour(TContObj& cont, int32_t n) {
  // The points go to screen coordinates and back, so the view decides how fine the result is.
  // Above 20, n sets its own zoom and a curve step of 1/n, such as 0.02 for 50; otherwise the
  // current view applies.
  const double savedZoom = ViewZoom, savedStep = PlotContext.minCurveStep;
  if (n > 20) {
    ViewZoom = 0.5;
    PlotContext.minCurveStep = 1.0 / n;
    SetChartViewRect(ScreenViewRect);
  }
  // Buffers that already exist are used and emptied but not freed; only those created here are
  // freed at the end.
  const bool ownBuffers = !RecordFrame;
  if (ownBuffers) CreateFrameBuffers();
  StartFrameRecording();
  // Points left from an earlier recording would otherwise become part of the new contour.
  while (!RecordFrame->empty) {
    IPoint dropped;
    TakeTailObjItem(*RecordFrame, &dropped);
  }
  PlotContourPath(cont);
  TContObj fresh;
  const int32_t points = RecordFrame->count;
  for (int32_t i = 0; i < points; ++i) {
    IPoint w;
    MapScreenToWorld(FramePoint(*RecordFrame, i), w);
    if (i == 0) {
      InitContour(fresh, w);
    } else {
      auto node = NewNodeAt(w, kNodeStraight);
      // A full contour refuses the node, which the pointer then frees, so a very long path ends at
      // the node limit.
      AddContourNode(fresh, node);
    }
  }
  while (!RecordFrame->empty) {
    IPoint dropped;
    TakeTailObjItem(*RecordFrame, &dropped);
  }
  StopFrameRecording();
  if (ownBuffers) FreeFrameBuffers();
  // If nothing was recorded the contour keeps its old shape.
  if (points > 0) {
    ClearContour(cont);
    CopyContour(cont, fresh);
  }
  if (n != 0) {
    PlotContext.minCurveStep = savedStep;
    ViewZoom = savedZoom;
    SetChartViewRect(ScreenViewRect);
  }
}

// Reduces picks to this contour's nodes, sorted and without repeats, and tells whether they can be
// taken as a run. Picks on other contours are lost even when the answer is false. A run across the
// start of a closed contour turns the contour, so node numbers held elsewhere no longer fit.
bool GetPickedNodeRun(TContObj& cont, int32_t contourNumber, I2ArrayObj& picks) {
  std::vector<int32_t> nodes;
  for (int32_t i = 1; i <= picks.count; ++i)
    if (picks.values[size_t(i)].first == contourNumber) nodes.push_back(picks.values[size_t(i)].second);
  std::sort(nodes.begin(), nodes.end());
  // A repeated number would look like a gap below.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  ClearI2Array(picks);
  for (int32_t v : nodes) PushI2Array(picks, contourNumber, v);
  if (nodes.empty()) return false;
  size_t lastGap = 0;
  for (size_t i = 1; i < nodes.size(); ++i)
    if (nodes[i] != nodes[i - 1] + 1) lastGap = i;
  if (lastGap == 0) return true;
  // Only a closed contour wraps: an open one with a gap holds no run.
  if (!cont.closed || cont.count <= 2) return false;
  // With 6 nodes and picks 1, 2, 5, 6 the gap lies before 5: the contour is turned to begin there
  // and the picks become 1 to 4.
  RotateContourStart(cont, nodes[lastGap]);
  // The start point of a closed contour is its last anchor again: not a node of the run.
  const auto k = int32_t(std::count_if(nodes.begin(), nodes.end(), [](int32_t v) { return v >= 1; }));
  ClearI2Array(picks);
  for (int32_t v = 1; v <= k; ++v) PushI2Array(picks, contourNumber, v);
  return true;
}

// Copies the run into a contour of its own, flattens that, and puts its nodes where the run was.
void FlattenPickedNodes(TContObj& cont, int32_t contourNumber, I2ArrayObj& picks, int32_t n) {
  if (!GetPickedNodeRun(cont, contourNumber, picks)) return;
  // One more pick than nodes means the start point is picked as well, so the whole contour is
  // meant.
  if (picks.count == cont.count + 1 || cont.count == 1) {
    FlattenContour(cont, n);
    return;
  }
  // Pick 0 is the start point, which has no segment, so the run begins at node 1. With only the
  // start point picked, last is below first and nothing happens.
  const int32_t first = std::max(picks.values[1].second, 1), last = picks.values[size_t(picks.count)].second;
  if (last < first || last > cont.count) return;
  TContObj run;
  InitContour(run, GetSegmentStart(cont, first));
  for (int32_t i = first; i <= last; ++i) {
    auto copy = std::make_unique<TNodeObj>();
    CopyNodeData(*copy, *GetContourNode(cont, i));
    AddContourNode(run, copy);
  }
  FlattenContour(run, n);
  // Deleting hands a first control point on and inserting reshapes the split segment, so the
  // follower's control points are saved here and restored at the end.
  TNodeObj* after = GetContourNode(cont, last + 1);
  IPoint savedC1, savedC2;
  if (after) {
    savedC1 = after->c1;
    savedC2 = after->c2;
  }
  // From the back, so that the numbers still to be deleted stay valid.
  for (int32_t i = last; i >= first; --i) {
    if (cont.count >= 2)
      DeleteContourNode(cont, i);
    else
      DropLastContourNode(cont);
  }
  int32_t at = first;
  for (TNodeObj* r = run.first; r; r = r->next) {
    auto copy = std::make_unique<TNodeObj>();
    CopyNodeData(*copy, *r);
    // Inserting needs an existing node to go before; past the end the copy is appended.
    if (at <= cont.count)
      InsertContourNode(cont, at, copy);
    else
      AddContourNode(cont, copy);
    ++at;
  }
  // If nodes 3 to 5 became seven, they now fill 3 to 9 and the follower is node 10.
  if (TNodeObj* follower = GetContourNode(cont, at)) {
    follower->c1 = savedC1;
    follower->c2 = savedC2;
  }
  // The control points were written directly into the node, so bounds and closedness are worked
  // out afresh.
  UpdateContourBounds(cont);
  cont.closed = IsContourClosed(cont);
}

// ---- Fitting ----

namespace {

uint32_t FitSeed = 0;

double UniformRandom() {
  // The product wraps at 32 bits, which unsigned arithmetic defines, so the quotient is at least 0
  // and below 1. Seed 100 becomes 592679413, about 0.138.
  FitSeed = FitSeed * 134775813u + 1u;
  return FitSeed / 4294967296.0;
}

double NormalRandom(double deviation) {
  double u1, u2, s;
  // The polar method: only a pair inside the unit circle is used, and s = 0 is refused because its
  // logarithm has no value. One deviate is made per call and u2 serves only for s.
  do {
    u1 = 2 * UniformRandom() - 1;
    u2 = 2 * UniformRandom() - 1;
    s = u1 * u1 + u2 * u2;
  } while (s >= 1 || s == 0);
  return deviation * u1 * std::sqrt(-2 * std::log(s) / s);
}

IPoint JitterPoint(IPoint p, int32_t r) {
  // Braces evaluate left to right, so x draws its numbers before y and the same seed repeats the
  // same trials.
  return {CheckedAdd(p.x, RoundToInt32(NormalRandom(r))), CheckedAdd(p.y, RoundToInt32(NormalRandom(r)))};
}

// Starting control points gathered as a by-product of one EvaluateFit call; active is on for that
// call only.
struct FitGuess {
  bool active = false;
  double tolerance = 0;
  IPoint c1, c2;
  bool hasC1 = false, hasC2 = false;
};
FitGuess Guess;

}  // namespace

// Adds up what FindNearestBezierPoint returns for each sampled pixel. Zoom and clip rectangle
// decide the samples, so errors compare only under the same view.
double EvaluateFit(const TContObj& cont, IPoint c1, IPoint c2) {
  const int32_t lc = CalcControlPolygonLength(FitP0, c1, c2, FitP3);
  const double step = PlotContext.minCurveStep;
  // How far t may lie from 0.33 or 0.67: a control polygon of 200 gives 0.025, unless the curve
  // step is larger. A length of 0 must not be divided by.
  if (Guess.active) Guess.tolerance = lc > 0 ? std::max(5.0 / lc, step) : step;
  const IPoint a{CheckedSub(c1.x, FitP0.x), CheckedSub(c1.y, FitP0.y)};
  const IPoint c{CheckedSub(c2.x, FitP3.x), CheckedSub(c2.y, FitP3.y)};
  double error = 0;
  // Every pixel of the data polyline at the current zoom, once per chord, as far as the
  // view shows it: plotting visits no more, and a far zoom must not mean millions.
  IPoint from;
  MapWorldToScreen(cont.start, from);
  for (const TNodeObj* n = cont.first; n; n = n->next) {
    IPoint q;
    MapWorldToScreen(n->anchor, q);
    IPoint previous = from, to = q;
    // The next chord starts at the unclipped point, even when this one is out of view and skipped.
    from = q;
    if (!ClipSegmentToIRect(ScreenClipRect, previous, to)) continue;
    const int64_t dx = int64_t{to.x} - previous.x, dy = int64_t{to.y} - previous.y;
    // At least one step, so a chord within one pixel still counts.
    const int64_t steps = std::max<int64_t>(std::max(std::abs(dx), std::abs(dy)), 1);
    // The chord's end is left out because the next chord begins with it.
    for (int64_t i = 0; i < steps; ++i) {
      const IPoint s{int32_t(previous.x + RoundHalfEven(double(dx) * double(i) / double(steps))),
                     int32_t(previous.y + RoundHalfEven(double(dy) * double(i) / double(steps)))};
      IPoint w;
      MapScreenToWorld(s, w);
      double t;
      IPoint m1, m2;
      error += FindNearestBezierPoint(FitP0, FitP3, a, c, std::max(lc, 1), w, t, m1, m2);
      if (Guess.active) {
        IPoint mid;
        GetMidPoint(m1, m2, mid);
        // Goes one and a half times the way from the midpoint to the data: 0 and 20 give 30. A
        // later matching sample replaces an earlier one.
        const IPoint guess{RoundToInt32(mid.x + 1.5 * (double(w.x) - mid.x)),
                           RoundToInt32(mid.y + 1.5 * (double(w.y) - mid.y))};
        if (std::abs(t - 0.33) <= Guess.tolerance) {
          Guess.c1 = guess;
          Guess.hasC1 = true;
        }
        if (std::abs(t - 0.67) <= Guess.tolerance) {
          Guess.c2 = guess;
          Guess.hasC2 = true;
        }
      }
    }
  }
  return error;
}

// A random search: each pass tries shifted first control points, then second ones with the best
// first in place, and keeps only improvements. Without nodes it returns and the fit globals keep
// their old values.
void FitBezierSegment(const TContObj& cont, double toleranceFactor) {
  if (!cont.last) return;
  const double length = MeasureNodeRange(cont, 0, cont.count, 1);
  FitP0 = cont.start;
  FitP3 = cont.last->anchor;
  InterpolatePoint(FitP0, FitP3, FitC1, 0.33);
  InterpolatePoint(FitP0, FitP3, FitC2, 0.67);
  // When the ends coincide both control points would fall on them too; one unit each way gives the
  // control polygon some length.
  if (FitP0 == FitP3) {
    FitC1.x = CheckedAdd(FitC1.x, 1);
    FitC2.x = CheckedSub(FitC2.x, 1);
  }
  Guess = FitGuess{};
  Guess.active = true;
  // Called for the guesses alone; its error is not used.
  EvaluateFit(cont, FitC1, FitC2);
  Guess.active = false;
  if (Guess.hasC1) FitC1 = Guess.c1;
  if (Guess.hasC2) FitC2 = Guess.c2;

  // A fixed seed makes the same data under the same view give the same fit.
  FitSeed = 100;
  const int32_t r0 = RoundToInt32(0.33 * length);
  int32_t r = r0;
  IPoint base1 = FitC1, base2 = FitC2, best1 = FitC1, best2 = FitC2;
  double bestError = 2147483647.0;
  // Each pass costs 69 evaluations of the whole polyline, so the limit of 21 passes bounds the
  // work at 1449.
  for (int32_t pass = 1; pass <= 21; ++pass) {
    const double e0 = EvaluateFit(cont, base1, base2);
    if (pass == 1) bestError = e0;
    IPoint c1 = base1, c2 = base2;
    for (int32_t k = 0; k < 34; ++k) {
      const IPoint trial = JitterPoint(base1, r);
      const double e = EvaluateFit(cont, trial, c2);
      if (e < bestError) {
        bestError = e;
        best1 = trial;
      }
    }
    c1 = best1;
    for (int32_t k = 0; k < 34; ++k) {
      const IPoint trial = JitterPoint(base2, r);
      const double e = EvaluateFit(cont, c1, trial);
      if (e < bestError) {
        bestError = e;
        best2 = trial;
      }
    }
    // Progress recentres the search and narrows it, but not below an eighth of r0; a pass without
    // progress widens it threefold, up to r0. With r0 = 99 the radius goes 99, 45, 20, 12, and
    // from 12 a failure leads to 36.
    if (e0 - bestError > 0) {
      r = std::max(RoundToInt32(0.45 * r), RoundToInt32(r0 / 8.0));
      base1 = best1;
      base2 = best2;
    } else {
      r = std::min(RoundToInt32(3.0 * r), r0);
    }
    // The factor is an allowed error per unit of length: 300 with 0.5 stops the search below 150.
    if (length * toleranceFactor > bestError) break;
  }
  // A best error at or above this bound leaves the starting guesses as the result.
  if (bestError < 2147483647.0) {
    FitC1 = best1;
    FitC2 = best2;
  }
  FitError = bestError;
}

// ---- Inside test ----

double CalcWindingAngle(const TContObj& cont, IPoint p) {
  // Outside the bounds, or without an orientation, the angle is 0, which IsInsideByWinding reads
  // as outside.
  if (!IsXYInIRect(cont.bounds, p.x, p.y) || cont.orientation == 0) return 0;
  // The exact angle of each chord: the stepped sum of the midpoint rule grows without
  // bound as the point nears a chord.
  double sum = 0;
  IPoint s = cont.start;
  for (const TNodeObj* n = cont.first; n; n = n->next) {
    const double ax = double(s.x) - p.x, ay = double(s.y) - p.y;
    const double bx = double(n->anchor.x) - p.x, by = double(n->anchor.y) - p.y;
    const double cross = ax * by - ay * bx, dot = ax * bx + ay * by;
    // With cross 0 and dot not positive the point lies on the chord or at an end, where the angle
    // has no definite sign, so the chord adds nothing. From the centre of a square each side adds
    // a quarter turn, in all 2 pi.
    if (cross != 0 || dot > 0) sum += std::atan2(cross, dot);
    s = n->anchor;
  }
  return sum * cont.orientation;
}

// Approximates the angle of a chord seen from p by the midpoint rule in k steps. From (0,0) the
// chord (1,-1) to (1,1) gives 2 with one step and 1.6 with two, against pi / 2.
double IntegrateSegmentAngle(IPoint p, IPoint s, IPoint a, int32_t k) {
  if (k < 1) return 0;
  const double dx = (double(a.x) - s.x) / k, dy = (double(a.y) - s.y) / k;
  double ux = s.x, uy = s.y, sum = 0;
  for (int32_t i = 0; i < k; ++i) {
    const double mx = ux + dx / 2 - p.x, my = uy + dy / 2 - p.y;
    const double f = std::sqrt(mx * mx + my * my);
    // A midpoint that falls on p itself would divide by 0.
    if (f > 0) sum += (-my * dx + mx * dy) / (f * f * f) * f;
    ux += dx;
    uy += dy;
  }
  return sum;
}

bool IsInsideByWinding(const TContObj& cont, IPoint p) {
  // Pi lies halfway between the 0 of a point outside and the 2 pi of one inside a simple closed
  // contour, so small rounding errors do not tip the answer.
  return std::abs(CalcWindingAngle(cont, p)) > std::numbers::pi;
}

}  // namespace kv
