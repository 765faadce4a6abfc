/*
 * Moves the anchors of a glyph outline onto the places of scaled guide grids and records, per
 * point and axis, which guide was used and how, so that the placing can be repeated on another
 * copy. Points within about half a pixel of a guide take its place; the others keep an offset from
 * the nearest one. Both grids must have been through ScaleGrid before fitting or applying.
 * Descriptors name contours, nodes and guides by number, so they hold only while the outline's
 * order and the grid trees stay the same. The lists can also be copied and passed through a
 * stream.
 */
#include "kv/chart/fonts/GlyphFit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/fonts/GuideGrid.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Frames.h"

namespace kv {

namespace {

// Two bytes for axis and mode, 16 for the four integers and at least one for the path text: 2 + 16
// + 1 = 19.
constexpr int64_t kLeastDescBytes = 19;

// Point j of contour i: 0 the start point, else the anchor of node j.
IPoint* PointOf(TPolyObj& f, int32_t i, int32_t j) {
  // Contours count from 1; a number outside the outline gives null, which ApplySymbolDescriptors
  // skips.
  if (i < 1 || i > f.count()) return nullptr;
  TContObj& c = f.contour(i);
  if (j == 0) return &c.start;
  if (j < 0 || j > c.count) return nullptr;
  TNodeObj* n = GetContourNode(c, j);
  return n ? &n->anchor : nullptr;
}

// Numbers the points just as PointOf looks them up, so a contour and node pair stored by the
// fitting leads back to the same anchor.
template <typename F>
void ForEachPolyPoint(TPolyObj& f, F fn) {
  for (int32_t i = 1; i <= f.count(); ++i) {
    TContObj& c = f.contour(i);
    fn(i, 0, c.start);
    int32_t j = 1;
    for (TNodeObj* n = c.first; n; n = n->next, ++j) fn(i, j, n->anchor);
  }
}

int32_t& Axis(IPoint& p, int32_t kind) { return kind == kGridX ? p.x : p.y; }

// A guide's scaled place moved by an offset in design units; a point the scale takes
// past the range stays at its edge, so a glyph that opened can always be fitted.
int32_t AtOffset(int32_t scaled, int32_t offset, double scale) {
  // The offset is rounded by itself, so equal offsets stay equal in pixels at different guides:
  // place 12, offset 27 and scale 0.1 give 12 + 3 = 15.
  return RoundClampInt32(double(scaled) + RoundClampInt32(offset * scale));
}

void FitExact(TPolyObj& f, TSymbolDescriptor& list, TGrid& grid, I2ArrayObj& done) {
  if (grid.scale == 0) throw RangeError("Floating point division by zero");
  // Half a pixel in design units, rounded: scale 0.1 gives 5, so a guide at 100 takes points from
  // 95 to 105.
  const double t = RoundHalfEven(0.5 / grid.scale);
  const auto visit = [&](auto& self, TGNode& g) -> void {
    const int32_t gv = Axis(g.position, grid.kind);
    ForEachPolyPoint(f, [&](int32_t i, int32_t j, IPoint& p) {
      int32_t at = 0;
      // Guides are visited parent first and the first one in reach keeps the point, even if a
      // later one is nearer. Without this check a coordinate already in pixels would be compared
      // again as a design coordinate.
      if (FindI2ArrayPair(done, i, j, at)) return;
      if (std::fabs(double(Axis(p, grid.kind)) - gv) > t) return;
      PushI2Array(done, i, j);
      Axis(p, grid.kind) = Axis(g.scaled, grid.kind);
      AddSymbolPointDesc(list, {uint8_t(grid.kind), 1, i, j, gv, 0, GetGNodePath(g)});
    });
    for (auto& c : g.children) self(self, *c);
  };
  visit(visit, grid.root);
}

// Ties the points FitExact left over to their nearest guide. SnapToGrid looks only at the
// coordinate of the grid's own axis, so it does not matter that the other one may already be in
// pixels.
void FitOffsets(TPolyObj& f, TSymbolDescriptor& list, TGrid& grid, I2ArrayObj& done) {
  ForEachPolyPoint(f, [&](int32_t i, int32_t j, IPoint& p) {
    int32_t at = 0;
    if (FindI2ArrayPair(done, i, j, at)) return;
    const GridSnap snap = SnapToGrid(grid, p.x, p.y);
    Axis(p, grid.kind) = AtOffset(snap.scaled, snap.offset, grid.scale);
    AddSymbolPointDesc(list, {uint8_t(grid.kind), 2, i, j, snap.offset, 0, snap.path});
  });
}

}  // namespace

// Capacity 0 stands for the default of 32000.
void InitSymbolDescriptor(TSymbolDescriptor& list, int32_t capacity) {
  list.entries.clear();
  list.capacity = capacity == 0 ? kDefaultDescriptorCapacity : capacity;
}

void ClearSymbolDescriptor(TSymbolDescriptor& list) { list.entries.clear(); }

// A full list drops the descriptor without telling the caller.
void AddSymbolPointDesc(TSymbolDescriptor& list, const TSymbolPointDesc& desc) {
  if (list.count() < list.capacity) list.entries.push_back(desc);
}

// Without keepCapacity a copy of 12 entries has room for 12 and takes no more, while a copy of an
// empty list gets the default room. dst is emptied first, so it must not be src.
void CopySymbolDescriptorSized(TSymbolDescriptor& dst, const TSymbolDescriptor& src, bool keepCapacity) {
  InitSymbolDescriptor(dst, keepCapacity ? src.capacity : src.count());
  for (const auto& d : src.entries) AddSymbolPointDesc(dst, d);
}

void CopySymbolDescriptor(TSymbolDescriptor& dst, const TSymbolDescriptor& src) {
  CopySymbolDescriptorSized(dst, src, false);
}

void WriteSymbolDescriptor(const TSymbolDescriptor& list, TKvStream& stream) {
  WriteStreamValue<int32_t>(stream, list.capacity);
  WriteStreamValue<int32_t>(stream, list.count());
  for (const auto& d : list.entries) {
    const uint8_t am[2] = {d.axis, d.mode};
    const int32_t v[4] = {d.contour, d.node, d.value, d.reserved};
    WriteStreamBytes(stream, am, 2);
    WriteStreamBytes(stream, v, sizeof v);
    WriteStreamText(stream, d.path);
  }
}

bool ReadSymbolDescriptor(TSymbolDescriptor& list, TKvStream& stream, bool compact) {
  int32_t capacity = 0, count = 0;
  ReadStreamValue(stream, capacity);
  ReadStreamValue(stream, count);
  const int64_t left = int64_t{std::min(stream.limit, stream.capacity)} - stream.position;
  if (compact) capacity = count;
  // The count is held against the bytes left before memory is reserved: 100 entries need at least
  // 1900. Up to here the list is untouched; a failure in the loop below leaves the entries read so
  // far in it.
  if (stream.flag || count < 0 || capacity < 0 || (capacity != 0 && count > capacity) ||
      count * kLeastDescBytes > left) {
    stream.flag = 1;
    return false;
  }
  InitSymbolDescriptor(list, capacity);
  list.entries.reserve(size_t(count));
  for (int32_t k = 0; k < count; ++k) {
    TSymbolPointDesc d;
    uint8_t am[2] = {};
    int32_t v[4] = {};
    ReadStreamBytes(stream, am, 2);
    ReadStreamBytes(stream, v, sizeof v);
    ReadStreamText(stream, d.path);
    if (stream.flag) return false;
    d.axis = am[0];
    d.mode = am[1];
    d.contour = v[0];
    d.node = v[1];
    d.value = v[2];
    d.reserved = v[3];
    AddSymbolPointDesc(list, d);
  }
  return true;
}

void FitGlyphToGrids(TPolyObj& copy, TSymbolDescriptor& list, TGComp& grids) {
  ClearSymbolDescriptor(list);
  // GetGNodePath builds paths from parent links and indexes, so both must be right before
  // descriptors store them.
  for (TGrid* g : {&grids.x, &grids.y}) {
    RenumberGNodeTree(g->root);
    RelinkGNodeTree(g->root);
  }
  // A point is fitted once per axis: room for the glyph's points, not for the longest
  // list there can be, which every save of a font would clear glyph by glyph.
  int64_t points = 0;
  for (const auto& c : copy.contours) points += 1 + int64_t{c->count};
  const auto room = int32_t(std::min<int64_t>(points, kDefaultDescriptorCapacity));
  I2ArrayObj onX, onY;
  InitI2Array(onX, room);
  InitI2Array(onY, room);
  // Exact fits come first, since onX and onY tell FitOffsets which points are already placed on
  // that axis.
  FitExact(copy, list, grids.x, onX);
  FitExact(copy, list, grids.y, onY);
  FitOffsets(copy, list, grids.x, onX);
  FitOffsets(copy, list, grids.y, onY);
}

std::unique_ptr<TPolyObj> MakeFittedGlyph(const TPolyObj& outline, TGComp& grids, TSymbolDescriptor& list) {
  auto copy = std::make_unique<TPolyObj>();
  InitPoly(*copy);
  CopyPoly(*copy, outline);
  FitGlyphToGrids(*copy, list, grids);
  CopyPolyHandles(*copy, outline, grids.x.scale, grids.y.scale);
  UpdatePolyBounds(*copy);
  // Comes last because the list counts contours in the outline's order, which the copy loses here.
  PlaceClosedContoursLast(*copy);
  return copy;
}

// Order within each group is kept: closed 1, open 2, closed 3, open 4 becomes 2, 4, 1, 3.
void PlaceClosedContoursLast(TPolyObj& outline) {
  std::stable_partition(outline.contours.begin(), outline.contours.end(),
                        [](const std::unique_ptr<TContObj>& c) { return !c->closed; });
}

void RefitGlyphDescriptors(const TPolyObj& outline, TSymbolDescriptor& list, TGComp& grids) {
  // Only the list is kept: the fitted copy's handles and bounds, which a drawing needs,
  // are not worked out.
  auto copy = std::make_unique<TPolyObj>();
  InitPoly(*copy);
  CopyPoly(*copy, outline);
  FitGlyphToGrids(*copy, list, grids);
}

// The copy must still have its contours in the order of the fitted outline. Offsets are scaled
// again with the grid's present scale, so a list made at one scale serves another.
void ApplySymbolDescriptors(TPolyObj& copy, const TSymbolDescriptor& list, TGComp& grids) {
  for (const auto& d : list.entries) {
    TGrid& grid = d.axis == kGridX ? grids.x : grids.y;
    const int32_t kind = d.axis == kGridX ? kGridX : kGridY;
    const TGNode* g = FindGridNodeByPath(grid, d.path);
    const int32_t base = g ? (kind == kGridX ? g->scaled.x : g->scaled.y) : d.value;
    int32_t v = 0;
    if (d.mode == 1)
      v = base;
    else if (d.mode == 2)
      v = AtOffset(base, d.value, grid.scale);
    if (IPoint* p = PointOf(copy, d.contour, d.node)) (kind == kGridX ? p->x : p->y) = v;
  }
}

void DrawFittedGlyph(const TPolyObj& outline, int32_t mode, int32_t dx, int32_t dy, TGComp& grids,
                     TSymbolDescriptor& list) {
  auto glyph = MakeFittedGlyph(outline, grids, list);
  // Moved only after fitting: ScaleGrid puts the root guide at 0, and the fitted points lie
  // relative to it.
  MovePoly(*glyph, dx, dy);
  const uint8_t screen = ScreenCoordinateMode;
  ScreenCoordinateMode = 1;
  if (mode == 1) CreateFrameBuffers();
  RenderPoly(*glyph);
  if (mode == 1) FreeFrameBuffers();
  ScreenCoordinateMode = screen;
}

}  // namespace kv
