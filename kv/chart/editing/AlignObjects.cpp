/*
 * Moves the selected objects so that one edge or their centres line up, and optionally spreads
 * them along the other axis. ExecAlignObjects asks for the settings through the hook, saves the
 * undo state and wraps AlignSelection in the removal and redrawing of the marks. AlignSelection
 * takes its reference line and gaps from the two calculating functions before the first object
 * moves, then walks the selection in order with a running cursor.
 */
#include "kv/chart/editing/AlignObjects.h"

#include <string>

#include "kv/chart/editing/EditMarks.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"

namespace kv {

AlignDialogFn RunAlignDialogHook = nullptr;

namespace {

// Zero when the selection or the object set is missing. SelectedToAlign dereferences both, so call
// it with positions from 1 to this count.
int32_t SelectedCount() { return ChartEdit.selection && ChartEdit.mainSet ? ChartEdit.selection->count : 0; }

// The selected object i (1-based in selection order), or null for a stale position.
KvChartObject* SelectedToAlign(int32_t i) {
  const int32_t n = ChartEdit.selection->values[size_t(i)];
  return n >= 1 && n <= ChartEdit.mainSet->count ? &ChartEdit.mainSet->at(n) : nullptr;
}

IRectObj BoundsOf(const KvChartObject& o) {
  IRectObj r;
  ChartObjectBounds(o, r);
  return r;
}

// The sum is taken in 64 bits so that large coordinates cannot overflow; the half is cut toward
// zero, so -3 and 0 give -1.
int32_t Half(int32_t a, int32_t b) { return int32_t((int64_t{a} + b) / 2); }

}  // namespace

int32_t GetAlignReference(int32_t direction, int32_t edge) {
  IRectObj u;
  bool first = true;
  for (int32_t i = 1; i <= SelectedCount(); ++i) {
    const KvChartObject* o = SelectedToAlign(i);
    if (!o) continue;
    const IRectObj b = BoundsOf(*o);
    if (first) {
      u = b;
      first = false;
    } else {
      ExtendIRectToPoint(u, {b.x1, b.y1});
      ExtendIRectToPoint(u, {b.x2, b.y2});
    }
  }
  if (direction == kAlignInRow) {
    if (edge == 0) return u.y1;
    if (edge == 1) return Half(u.y1, u.y2);
    if (edge == 2) return u.y2;
  } else if (direction == kAlignInColumn) {
    if (edge == 0) return u.x1;
    if (edge == 1) return Half(u.x1, u.x2);
    if (edge == 2) return u.x2;
  }
  return 0;
}

// The free space is the span minus the summed sizes, shared among n - 1 gaps: sizes 10, 20 and 10
// in a span of 60 leave 10 each. Overlapping objects can make it negative. Fewer than two objects
// give zero and avoid dividing by zero.
void CalcDistributeGaps(double& gapX, double& gapY) {
  gapX = gapY = 0;
  const int32_t n = SelectedCount();
  if (n < 2) return;
  IRectObj span;
  double sw = 0, sh = 0;
  bool first = true;
  for (int32_t i = 1; i <= n; ++i) {
    const KvChartObject* o = SelectedToAlign(i);
    if (!o) continue;
    const IRectObj b = BoundsOf(*o);
    sw += b.width;
    sh += b.height;
    if (first) {
      span = b;
      first = false;
    } else {
      ExtendIRectToPoint(span, {b.x2, b.y2});
    }
  }
  gapX = (span.width - sw) / (n - 1);
  gapY = (span.height - sh) / (n - 1);
}

void AlignSelection(int32_t direction, int32_t edge, int32_t spreading) {
  const int32_t n = SelectedCount();
  if (n == 0) return;
  int32_t step = 0;
  // A frame 300 long with three objects gives a step of 100 between low sides.
  if (n > 2) step = (direction == kAlignInRow ? SelectionFrame.worldFrame.width : SelectionFrame.worldFrame.height) / n;
  const int32_t reference = GetAlignReference(direction, edge);
  double gx, gy;
  CalcDistributeGaps(gx, gy);
  int64_t cursor = 0;
  for (int32_t i = 1; i <= n; ++i) {
    KvChartObject* o = SelectedToAlign(i);
    if (!o) continue;
    const IRectObj b = BoundsOf(*o);
    const bool row = direction == kAlignInRow;
    if (!row && direction != kAlignInColumn) continue;
    const int32_t crossLow = row ? b.y1 : b.x1, crossHigh = row ? b.y2 : b.x2;
    // Another edge has no reference: nothing moves across.
    const int64_t cross = edge == 0   ? crossLow
                          : edge == 1 ? Half(crossLow, crossHigh)
                          : edge == 2 ? crossHigh
                                      : reference;
    const int64_t alignMove = int64_t{reference} - cross;
    int64_t spreadMove = 0;
    if (spreading != 0) {
      const int32_t low = row ? b.x1 : b.y1, size = row ? b.width : b.height;
      // The cursor starts at the first object's low side, so that object does not move along the
      // spreading axis.
      if (i == 1) cursor = low;
      spreadMove = cursor - low;
      if (spreading >= 1 && spreading <= 3)
        cursor += step;
      else
        cursor += int64_t{RoundToInt32(row ? gx : gy)} + size - 1;
    }
    MoveChartObject(*o, CheckedInt32(row ? spreadMove : alignMove), CheckedInt32(row ? alignMove : spreadMove));
  }
  UpdateSelectionFrame();
  CentrePivot();
  ChartEdit.mainSet->modified = 1;
}

void ExecAlignObjects() {
  const int32_t n = SelectedCount();
  if (n <= 1 || !RunAlignDialogHook) return;
  const std::string prompt = GetSystemMessage(121) + ":" + std::to_string(n);
  int32_t direction = 0, edge = 0, spreading = 0;
  if (!RunAlignDialogHook(prompt, direction, edge, spreading)) return;
  // Taken after the dialog is confirmed, so Cancel leaves the undo state alone, and before the
  // first move.
  SaveUndo();
  // The marks are drawn in XOR, so drawing them again at the old positions erases them. This must
  // happen before the objects move; the calls after the move draw them at the new positions.
  DrawEditMarks();
  DrawSelectionWire();
  AlignSelection(direction, edge, spreading);
  DrawSelectionWire();
  DrawEditMarks();
}

}  // namespace kv
