/*
 * Bends the selected objects through an envelope by working on clones. BeginSelectionEnvelope
 * builds the envelope from the selection frame and fills EnvelopeCopies, DistortSelection rebuilds
 * the clones for each drag state, and EndSelectionEnvelope puts them into the main set. The calls
 * must come in that order. Clones and selection entries are matched by index, so the selection
 * must not change in between.
 */
#include "kv/chart/editing/SelectionEnvelope.h"

#include "kv/chart/objects/Chanel.h"
#include "kv/chart/objects/ChartObject.h"
#include "kv/chart/objects/Envelope.h"
#include "kv/chart/objects/GroupObj.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"
#include "kv/chart/view/ChartView.h"
#include "kv/chart/view/ObjSet.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/Plotting.h"

namespace kv {

std::unique_ptr<TEnvObj> SelectionEnvelope;
std::unique_ptr<ObjSetType> EnvelopeCopies;

namespace {

const IArrayObj* Selection() { return ChartEdit.selection.get(); }

KvChartObject* Selected(int32_t i) {
  const int32_t n = Selection()->values[size_t(i)];
  ObjSetType& set = *ChartEdit.mainSet;
  return n >= 1 && n <= set.count ? &set.at(n) : nullptr;
}

}  // namespace

void BeginSelectionEnvelope() {
  // The frame must be current first: the envelope starts as this rectangle, and later distortions
  // are measured against it.
  UpdateSelectionFrame();
  // A second start without an end reuses the envelope object, so its old contents are released
  // before it is set up again.
  if (SelectionEnvelope) DoneEnvelope(*SelectionEnvelope);
  if (!SelectionEnvelope) SelectionEnvelope = std::make_unique<TEnvObj>();
  InitEnvelope(*SelectionEnvelope, SelectionFrame.worldFrame);
  const int32_t count = Selection() ? Selection()->count : 0;
  EnvelopeCopies = std::make_unique<ObjSetType>();
  ObjSetInit(*EnvelopeCopies, count);
  for (int32_t i = 1; i <= count; ++i)
    if (KvChartObject* o = Selected(i)) {
      auto clone = CloneChartObject(*o);
      ObjSetPush(*EnvelopeCopies, clone);
    }
}

// Rebuilds the copy from the untouched source before bending it, so repeated drags do not add up.
// Both objects must be of the same kind; a kind not handled here leaves the copy as it was.
void DistortChartObjectCopy(const KvChartObject& source, KvChartObject& copy) {
  if (!SelectionEnvelope || !SelectionEnvelope->contour) return;
  const IRectObj& frame = SelectionFrame.worldFrame;
  const TContObj& env = *SelectionEnvelope->contour;
  if (source.attr.kind == kKindPoly && source.poly && copy.poly) {
    ClearPolyContours(*copy.poly);
    CopyPoly(*copy.poly, *source.poly);
    DistortPoly(*copy.poly, frame, env);
  } else if (source.attr.kind == kKindGroup && source.group && copy.group) {
    // Members are paired by index, and the smaller count limits the loop. The group's bounds
    // follow afterwards because they depend on the bent members.
    const size_t n = std::min(source.group->members.size(), copy.group->members.size());
    for (size_t i = 0; i < n; ++i) DistortChartObjectCopy(*source.group->members[i], *copy.group->members[i]);
    UpdateGroupBounds(*copy.group);
  } else if (source.attr.kind == kKindRunText && source.runText && copy.runText) {
    // A text is bent through its frozen outline, so both sides need one; this can freeze the
    // source text as well, although the parameter is const.
    if (!source.runText->frozen) FreezeRunText(*source.runText);
    if (!copy.runText->frozen) FreezeRunText(*copy.runText);
    ClearPolyContours(*copy.runText->frozenOutline);
    CopyPoly(*copy.runText->frozenOutline, *source.runText->frozenOutline);
    DistortPoly(*copy.runText->frozenOutline, frame, env);
    UpdateRunTextBounds(*copy.runText);
  } else if (source.attr.kind == kKindChanel && source.chanel && copy.chanel) {
    ClearChanel(*copy.chanel);
    CopyChanel(*copy.chanel, *source.chanel);
    DistortChanel(*copy.chanel, frame, env);
  } else if (source.attr.kind == kKindPlate && source.plate && copy.plate) {
    DonePlate(*copy.plate);
    CopyPlate(*copy.plate, *source.plate);
    EnvelopePlate(*copy.plate, frame, env);
  }
}

void DistortSelection(int32_t dragState) {
  // This global is set before any object is bent, and EndSelectionEnvelope returns it to 0.
  EnvelopeStretchMode = dragState == 31 ? 1 : 0;
  if (!EnvelopeCopies || !Selection()) return;
  for (int32_t i = 1; i <= Selection()->count && i <= EnvelopeCopies->count; ++i)
    if (KvChartObject* o = Selected(i)) DistortChartObjectCopy(*o, EnvelopeCopies->at(i));
  ChartEdit.mainSet->modified = 1;
}

void EndSelectionEnvelope() {
  SelectionEnvelope.reset();
  if (EnvelopeCopies && Selection()) {
    for (int32_t i = 1; i <= Selection()->count && i <= EnvelopeCopies->count; ++i) {
      const int32_t n = Selection()->values[size_t(i)];
      if (n < 1 || n > ChartEdit.mainSet->count) continue;
      // Selection positions count from 1 while items counts from 0, so position 5 replaces
      // items[4].
      ChartEdit.mainSet->items[size_t(n - 1)] = CloneChartObject(EnvelopeCopies->at(i));
    }
  }
  EnvelopeCopies.reset();
  // The replaced objects can have new extents, so the frame is recomputed before the pivot is
  // centred.
  UpdateSelectionFrame();
  CentrePivot();
  EnvelopeStretchMode = 0;
}

void DrawSelectionEnvelope() {
  if (!SelectionEnvelope) return;
  // The saved state confines the colour, XOR pen and line pattern to this drawing. Calling the
  // function again with the same envelope erases it.
  PushPlotState();
  SetPlotColor(ChartEdit.markColor);
  SetPlotPenMode(pmXor);
  SetPlotLinePattern(int32_t(0xAAAAAAAA), 0);
  DrawEnvelope(*SelectionEnvelope);
  DrawEnvelopeHandles(*SelectionEnvelope);
  PopPlotState();
}

}  // namespace kv
