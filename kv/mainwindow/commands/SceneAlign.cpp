/*
 * Lines up the selected objects on one edge and spreads them along the other axis.
 * AlignSelectedObjects fixes the target line, the gaps and the spacing before it moves anything,
 * then walks the selection once, working out each shift in screen pixels and dividing it by the
 * zoom into chart units. Measuring and moving both go through ForSelected, which passes over
 * numbers without an object or a picture.
 */
#include "kv/mainwindow/commands/SceneAlign.h"

#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/mainwindow/behaviour/SceneBehaviour.h"
#include "kv/mainwindow/objects/SceneObjects.h"

namespace kv {

namespace {

// The selected objects that exist, in selection order, with their positions.
template <typename F>
void ForSelected(F f) {
  if (!ObjectSet) return;
  for (int32_t n : SelectedObjects)
    if (TKvObject* o = ObjectSet->At(n); o && o->Picture) f(n, *o);
}

IRectObj HitUnion(bool& any) {
  IRectObj u;
  any = false;
  ForSelected([&](int32_t, const TKvObject& o) {
    const IRectObj& r = o.Picture->HitRect;
    if (!any) {
      u = r;
      any = true;
    } else {
      ExtendIRectToPoint(u, {r.x1, r.y1});
      ExtendIRectToPoint(u, {r.x2, r.y2});
    }
  });
  return u;
}

}  // namespace

IRectObj SelectedObjectsBounds() {
  IRectObj r;
  InitIRect(r, 0, 0, 1, 1);
  bool first = true;
  ForSelected([&](int32_t, const TKvObject& o) {
    if (first) InitIRect(r, o.X, o.Y, o.X, o.Y);
    else ExtendIRectToPoint(r, {o.X, o.Y});
    first = false;
  });
  // Taking 1 off makes the size the plain distance: anchors at 10 and 40 end as 10 to 39, width
  // 30. It also turns the starting rectangle into (0, 0)-(0, 0) when nothing is selected.
  r.x2 -= 1;
  r.y2 -= 1;
  UpdateIRectSize(r);
  return r;
}

void SelectedObjectsGaps(double& gx, double& gy) {
  gx = gy = 0;
  double sw = 0, sh = 0;
  int32_t n = 0;
  IRectObj u;
  ForSelected([&](int32_t, const TKvObject& o) {
    IRectObj w;
    MapIRectToWorld(o.Picture->HitRect, w);
    sw += w.width;
    sh += w.height;
    if (n == 0) {
      u = w;
    } else {
      ExtendIRectToPoint(u, {w.x1, w.y1});
      ExtendIRectToPoint(u, {w.x2, w.y2});
    }
    ++n;
  });
  // Counts only the objects visited, and keeps the divisor below from being 0. A union 100 wide
  // holding widths 20, 30 and 20 leaves 30, so each of its two gaps is 15.
  if (n < 2) return;
  gx = (u.width - sw) / (n - 1);
  gy = (u.height - sh) / (n - 1);
}

int32_t AlignmentLine(int32_t axis, int32_t edge) {
  bool any = false;
  const IRectObj u = HitUnion(any);
  const auto pick = [&](int32_t a, int32_t b) {
    switch (edge) {
      case 0: return a;
      case 1: return static_cast<int32_t>((int64_t(a) + b) / 2);
      case 2: return b;
      default: return 0;
    }
  };
  if (axis == 0) return pick(u.y1, u.y2);
  if (axis == 1) return pick(u.x1, u.x2);
  return 0;
}

void AlignSelectedObjects(int32_t axis, int32_t edge, int32_t mode, int32_t spacing) {
  const int32_t line = AlignmentLine(axis, edge);
  double gx = 0, gy = 0;
  SelectedObjectsGaps(gx, gy);
  const double zoom = ViewZoom > 0 ? ViewZoom : 1;
  if (spacing < 1) {
    const IRectObj b = SelectedObjectsBounds();
    const auto count = static_cast<int32_t>(SelectedObjects.size());
    const int32_t span = axis == 1 ? b.height : b.width;
    // The span is in chart units and the spacing in pixels: 300 units at zoom 2 over 4 objects
    // give 600 / 3 = 200.
    spacing = count > 1 ? RoundClampInt32(span * zoom / (count - 1)) : 0;
  }
  const auto mid = [](int32_t a, int32_t b) { return static_cast<int32_t>((int64_t(a) + b) / 2); };
  int64_t acc = 0;
  bool first = true;
  ForSelected([&](int32_t position, TKvObject& o) {
    const IRectObj r = o.Picture->HitRect;
    int64_t dx = 0, dy = 0;
    int32_t px = r.x1, py = r.y1;
    if (mode == 2) {
      px = mid(r.x1, r.x2);
      py = mid(r.y1, r.y2);
    } else if (mode == 3) {
      px = r.x2;
      py = r.y2;
    }
    const auto across = [&](int32_t a, int32_t b) -> int64_t {
      switch (edge) {
        case 0: return int64_t(line) - a;
        case 1: return int64_t(line) - mid(a, b);
        case 2: return int64_t(line) - b;
        default: return 0;
      }
    };
    // The first object sets the start and stays where it is along this axis. With spacing 50 and
    // the first at 100, a second at 180 is due at 150 and moves by -30. Objects must therefore be
    // visited in order, each exactly once.
    const auto along = [&](int32_t p, double gap, int32_t size) -> int64_t {
      if (first) acc = p;
      const int64_t d = acc - p;
      acc += mode >= 1 && mode <= 3 ? spacing : int64_t(RoundClampInt32(gap * zoom)) + size - 1;
      return d;
    };
    if (axis == 0) {
      dy = across(r.y1, r.y2);
      if (mode != 0) dx = along(px, gx, r.width);
    } else if (axis == 1) {
      dx = across(r.x1, r.x2);
      if (mode != 0) dy = along(py, gy, r.height);
    }
    first = false;
    MoveKvObject(o, RoundToInt32(dx / zoom), RoundToInt32(dy / zoom));
    ReportObjectMoved(position);
  });
}

}  // namespace kv
