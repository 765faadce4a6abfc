/*
 * Turns one segment or node of a contour into a group of new objects at the end of the main set:
 * figures for the lines, arrowheads or arc, then a plate, then its text. The geometry is worked
 * out in doubles and rounded to chart points when a path is built. The two node commands wrap this
 * in an undo copy, cleared picks and a redraw, which AddLengthDimensionAt does not do. Points are
 * copied out of the contour before the first object is appended, because the contour may belong to
 * the set that grows.
 */
#include "kv/editors/chartedit/Dimensions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/editors/chartedit/ChartEditorState.h"
#include "kv/editors/chartedit/ChartEditorView.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

namespace {

constexpr double kPi = std::numbers::pi;

struct Vec {
  double x = 0, y = 0;
};
Vec Of(IPoint p) { return {double(p.x), double(p.y)}; }
IPoint Round(Vec v) { return {RoundClampInt32(v.x), RoundClampInt32(v.y)}; }
Vec Plus(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec Minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec Times(Vec a, double f) { return {a.x * f, a.y * f}; }
double Factor(double f) { return f == 0 ? 1.0 : f; }

std::unique_ptr<TContObj> PathThrough(const std::vector<IPoint>& points) {
  auto c = std::make_unique<TContObj>();
  InitContour(*c, points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    auto n = NewNodeAt(points[i], kNodeStraight);
    AddContourNode(*c, n);
  }
  UpdateContourBounds(*c);
  return c;
}

std::unique_ptr<TPolyObj> FigureOf(const std::vector<std::vector<IPoint>>& paths) {
  auto f = std::make_unique<TPolyObj>();
  InitPoly(*f);
  for (const auto& p : paths) {
    auto c = PathThrough(p);
    AddPolyContour(*f, c);
  }
  UpdatePolyBounds(*f);
  return f;
}

// A filled figure without an outline.
std::unique_ptr<TPolyObj> SolidFigure(const std::vector<IPoint>& ring, int32_t color) {
  auto f = FigureOf({ring});
  ClearLineStyle(*f);
  SetSolidFill(*f, color);
  return f;
}

void Append(std::unique_ptr<TPolyObj>& figure) { ObjSetAddPoly(*ChartEdit.mainSet, figure); }
void Append(std::unique_ptr<KvChartObject>& text) { ObjSetAddObject(*ChartEdit.mainSet, text); }

// A frozen vector text of the line, `height` chart units per glyph.
std::unique_ptr<KvChartObject> TextObject(const std::string& line, int32_t height, int32_t color) {
  auto o = NewChartObject(kKindRunText);
  TRunTextObj& t = *o->runText;
  InitRunText(t, line, DefaultVFontFile, "");
  TrimRunTextFont(t);
  SetDefaultRunTextOptions(t.block.options);
  t.block.options.textFile[0] = 1;
  t.block.options.textFile[1] = '-';
  SetRunTextHeight(t, std::max(1, height));
  SetRunTextFillColor(t, color);
  UpdateRunTextBounds(t);
  return o;
}

Vec Centre(const IRectObj& b) { return {(double(b.x1) + b.x2) / 2, (double(b.y1) + b.y2) / 2}; }

// Moves the text so the middle of its bounds falls on `at`. The bounds are updated before, because
// the shift is measured from them, and again after, because PlateUnder reads them.
void CentreTextAt(TRunTextObj& t, Vec at) {
  UpdateRunTextBounds(t);
  const Vec c = Centre(t.bounds);
  MoveRunText(t, RoundClampInt32(at.x - c.x), RoundClampInt32(at.y - c.y));
  UpdateRunTextBounds(t);
}

// The white plate under a text: its bounds grown by a tenth about `at`.
std::unique_ptr<TPolyObj> PlateUnder(const TRunTextObj& t, Vec at, int32_t color) {
  // The bounds are an upright rectangle, so this must run before the text is turned. A text 100
  // wide centred on `at` gets a plate 110 wide, 5 more on each side.
  const IRectObj& b = t.bounds;
  auto f = SolidFigure({{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x1, b.y2}, {b.x1, b.y1}}, color);
  ScalePoly(*f, RoundClampInt32(at.x), RoundClampInt32(at.y), 1.1, 1.1);
  UpdatePolyBounds(*f);
  return f;
}

bool OneSelectedWithCurrentNode() {
  return ChartEdit.mainSet && ChartEdit.selection && ChartEdit.selection->count == 1 && ChartEdit.currentContour &&
         ChartEdit.currentNode && ChartEdit.currentNodeNumber >= 1;
}

void FinishCommand() {
  ClearAllPicks();
  ChartEdit.mainSet->modified = 1;
  RedrawWireView();
  ShowEditorView();
}

}  // namespace

void AddLengthDimension(const TContObj& contour, int32_t n, const LengthDimensionSettings& s) {
  const TNodeObj* node = GetContourNode(contour, n);
  if (!node || !ChartEdit.mainSet) return;
  const Vec p1 = Of(GetSegmentStart(contour, n)), p2 = Of(node->anchor);
  const Vec d = Minus(p2, p1);
  const double length = std::hypot(d.x, d.y);
  // A segment of no length has no direction to measure along.
  if (!(length > 0)) return;
  Vec u = Times(d, 1 / length);
  // `v` is the segment's direction turned by a right angle, so the side the dimension lies on
  // follows the drawing direction; a negative offset factor puts it on the other side. From (0,0)
  // to (1000,0) with zero factors `v` is (0,-1), the offset (0,-250), and the dimension line runs
  // at y = -200.
  const Vec v{u.y, -u.x};
  const Vec off = Of(Round(Times(v, length * 0.25 * Factor(s.offsetFactor))));
  const Vec q1 = Plus(p1, off), q2 = Plus(p2, off);
  const double along = 0.8 * Factor(s.extensionFactor);
  const Vec e1 = Plus(p1, Times(Minus(q1, p1), along)), e2 = Plus(p2, Times(Minus(q2, p2), along));

  auto lines = FigureOf({{Round(p1), Round(q1)}, {Round(p2), Round(q2)}, {Round(e1), Round(e2)}});
  SetStyledLine(*lines, {s.lineColor, s.lineWidth == 0 ? 1 : s.lineWidth, -1});
  ClearFillStyle(*lines);
  Append(lines);

  const double width = Factor(s.arrowWidthFactor), size = 0.05 * Factor(s.arrowSizeFactor);
  // Each head is first a triangle as long as the whole dimension line, then shrunk about its tip,
  // so heads grow with the segment. With length 1000 and zero factors the base is 400 wide; scaled
  // by 0.05 the head is 50 long and 20 wide.
  const auto arrow = [&](Vec tip, Vec base, Vec side) {
    const Vec b1 = Plus(base, Times(side, width)), b2 = Minus(base, Times(side, width));
    auto f = SolidFigure({Round(tip), Round(b1), Round(b2), Round(tip)}, s.lineColor);
    ScalePoly(*f, RoundClampInt32(tip.x), RoundClampInt32(tip.y), size, size);
    UpdatePolyBounds(*f);
    Append(f);
  };
  arrow(e2, e1, Minus(p1, e1));
  arrow(e1, e2, Minus(p2, e2));

  std::string text = s.text;
  // Without a given text the length is written in thousands of chart units, rounded to a whole
  // number: 12345 gives 12.
  if (text.empty())
    text = RealToText(std::nearbyint(double(RoundClampInt32(length)) / 1000)) + " " + (UnitBase == 1000 ? "mm" : "m");
  const int32_t glyph = std::max(1, RoundClampInt32(22 / ViewZoom));
  auto label = TextObject(text, glyph, s.textColor);
  TRunTextObj& t = *label->runText;
  // The glyph height cancels out here, so the final size follows the segment and not the zoom:
  // length 1000 with glyph 22 scales by about 4.55 to a height of 100.
  const double scale = length * Factor(s.textSizeFactor) / 10 / glyph;
  const Vec c = Centre(t.bounds);
  ScaleRunText(t, RoundClampInt32(c.x), RoundClampInt32(c.y), scale, scale);
  FreezeRunText(t);
  const Vec m = Times(Plus(e1, e2), 0.5);
  CentreTextAt(t, m);
  auto plate = PlateUnder(t, m, 0xFFFFFF);
  // The text never reads upside down.
  if (u.x < 0) u = {-u.x, -u.y};
  // A level segment needs no turn. One running straight along y is not flipped above, so its text
  // follows the direction the segment was drawn in.
  if (u.y != 0) {
    const double a = std::atan2(u.y, u.x);
    const IPoint pivot = Round(m);
    RotateRunText(t, pivot, std::sin(a), std::cos(a));
    RotatePoly(*plate, pivot, std::sin(a), std::cos(a));
    UpdateRunTextBounds(t);
    UpdatePolyBounds(*plate);
  }
  Append(plate);
  Append(label);
}

// The arc and its text are built around (0,0) and moved to the node at the end, so the angles and
// radii below are relative to the node.
void AddAngleDimension(const TContObj& contour, int32_t n, const AngleDimensionSettings& s) {
  const TNodeObj* node = GetContourNode(contour, n);
  const int32_t nextIndex = node ? NextNodeIndex(contour, n) : 0;
  const TNodeObj* next = nextIndex >= 1 ? GetContourNode(contour, nextIndex) : nullptr;
  if (!node || !next || !ChartEdit.mainSet || !(ViewZoom > 0)) return;
  const int32_t prevIndex = PrevNodeIndex(contour, n);
  const TNodeObj* prev = prevIndex >= 1 && prevIndex != n ? GetContourNode(contour, prevIndex) : nullptr;
  const Vec v = Of(node->anchor);
  const Vec before = prev ? Of(prev->anchor) : Of(GetSegmentStart(contour, n));
  const Vec after = Of(next->anchor);
  const double scale = ScreenScaleFactor > 0 ? ScreenScaleFactor : 1;
  const double r = s.arcRadius * scale / ViewZoom;
  const double w = s.bandHalfWidth / ViewZoom;
  const double a = s.arrowHalfWidth * scale / ViewZoom;
  const double stepLength = s.segmentLength * scale / ViewZoom;
  // A step of no length would need endless steps: one step at least, at most a full
  // circle of pixel steps.
  int32_t m = stepLength > 0 ? RoundClampInt32(r / stepLength) : 1;
  // The count comes from the radius alone, not from the angle: 100 / 4 gives 25 steps for a narrow
  // turn and a wide one alike.
  m = std::clamp(m, 1, 10000);
  const double e = std::atan2(after.y - v.y, after.x - v.x);
  double b = std::atan2(before.y - v.y, before.x - v.x);
  while (b > e) b -= 2 * kPi;
  // `b` was the direction back to the previous point, brought to at most `e`; the half turn makes
  // it the direction straight on. `e - b` is then the signed turn, at most half a circle either
  // way. Coming from (-100,0) through (0,0) to (0,100), `b` goes from pi to -pi and then to 0, and
  // the turn is pi / 2.
  b += kPi;
  const double step = (e - b) / m;

  std::vector<double> outer(size_t(m) + 1, r + w), inner(size_t(m) + 1, r - w);
  // Both edges meet at radius `r` on the last mark, which makes the arc end in a point; the way
  // back therefore starts at m - 1 and does not repeat it.
  outer[size_t(m)] = inner[size_t(m)] = r;
  std::vector<bool> kept(size_t(m) + 1, true);
  // A head takes at most half the steps, so the two cannot cross; with a single step `p` is 0 and
  // there are none. With 25 steps and 3 per head, marks 1, 2, 23 and 24 are left out, and marks 3
  // and 22 are widened to r + a and r - a.
  int32_t p = std::min(std::max(s.arrowSegments, 1), m / 2);
  if (a > 0 && p >= 1) {
    for (int32_t i = 1; i < p; ++i) kept[size_t(i)] = false;
    for (int32_t i = m - p + 1; i < m; ++i) kept[size_t(i)] = false;
    outer[size_t(p)] = outer[size_t(m - p)] = r + a;
    inner[size_t(p)] = inner[size_t(m - p)] = r - a;
  }
  const auto at = [&](int32_t i, double radius) {
    const double angle = i == m ? e : b + step * i;
    return IPoint{RoundClampInt32(radius * std::cos(angle)), RoundClampInt32(radius * std::sin(angle))};
  };
  std::vector<IPoint> ring;
  for (int32_t i = 0; i <= m; ++i)
    if (kept[size_t(i)]) ring.push_back(at(i, outer[size_t(i)]));
  for (int32_t i = m - 1; i >= 0; --i)
    if (kept[size_t(i)]) ring.push_back(at(i, inner[size_t(i)]));
  ring.push_back(ring.front());
  auto band = PathThrough(ring);
  if (band->area < 0) ReverseContour(*band);
  MoveContour(*band, RoundClampInt32(v.x), RoundClampInt32(v.y));
  auto arc = std::make_unique<TPolyObj>();
  InitPoly(*arc);
  AddPolyContour(*arc, band);
  ClearLineStyle(*arc);
  SetSolidFill(*arc, s.arcColor);
  UpdatePolyBounds(*arc);
  Append(arc);

  std::string text = s.text;
  if (text.empty()) {
    text = RealToText(std::nearbyint(std::abs(e - b) * 180 / kPi));
    while (text.size() < 3) text.insert(text.begin(), ' ');
  }
  auto label = TextObject(text, RoundClampInt32(s.textHeight / ViewZoom), s.textColor);
  TRunTextObj& t = *label->runText;
  FreezeRunText(t);
  const double mid = (b + e) / 2;
  const Vec c{r * std::cos(mid), r * std::sin(mid)};
  CentreTextAt(t, c);
  auto plate = PlateUnder(t, c, s.textBackColor);
  double turn = mid + kPi / 2;
  // The text runs along the arc's tangent, flipped by half a turn when it would stand on its head:
  // at 45 degrees the tangent is 135, so 315 is used.
  if (std::cos(turn) < 0) turn += kPi;
  const IPoint pivot = Round(c);
  RotateRunText(t, pivot, std::sin(turn), std::cos(turn));
  RotatePoly(*plate, pivot, std::sin(turn), std::cos(turn));
  MoveRunText(t, RoundClampInt32(v.x), RoundClampInt32(v.y));
  MovePoly(*plate, RoundClampInt32(v.x), RoundClampInt32(v.y));
  UpdateRunTextBounds(t);
  UpdatePolyBounds(*plate);
  Append(plate);
  Append(label);
}

void AddLengthDimensionAtNode() {
  if (!OneSelectedWithCurrentNode()) return;
  SaveUndo();
  DrawEditorMarks();
  LengthDimensionSettings s;
  // One screen pixel in chart units, but at least 1: zoom 0.1 gives 10, zoom 4 gives 1.
  s.lineWidth = std::max(1, RoundClampInt32(1 / ViewZoom));
  AddLengthDimension(*ChartEdit.currentContour, ChartEdit.currentNodeNumber, s);
  FinishCommand();
}

void AddAngleDimensionAtNode() {
  if (!OneSelectedWithCurrentNode()) return;
  SaveUndo();
  DrawEditorMarks();
  AddAngleDimension(*ChartEdit.currentContour, ChartEdit.currentNodeNumber, AngleDimensionSettings{});
  FinishCommand();
}

void AddLengthDimensionAt(const std::string& text, int32_t a, int32_t b, double sizeFactor, int32_t c,
                          const LengthDimensionSettings& settings) {
  ObjSetType* set = ChartEdit.mainSet;
  if (!set || int64_t{a} * b <= 0 || a > set->count) return;
  const KvChartObject& o = set->at(a);
  if (o.attr.kind != kKindPoly || !o.poly || b > o.poly->count()) return;
  const TContObj& contour = o.poly->contour(b);
  if (c < 1 || c > contour.count) return;
  // The given text replaces the one in `settings` even when it is empty, and then the measured
  // length is written.
  LengthDimensionSettings s = settings;
  s.text = text;
  if (sizeFactor != 0) s.textSizeFactor = sizeFactor;
  AddLengthDimension(contour, c, s);
}

}  // namespace kv
