/*
 * Keeps the ordered set of chart objects, renders and streams it, and holds the edit state:
 * current picks, selection and one step each of undo and redo. Positions count from 1 and the
 * drawing order follows them. Objects are reference-counted through places, so an undo copy can
 * share them with the chart; a shared object must then pass through KeepUndoCopy or UnshareUndo
 * before it is changed. Undo and redo exchange the contents of whole sets, which moves objects and
 * copies none. InitChartEditState must run before the picks and the undo are used.
 */
#include "kv/chart/view/ObjSet.h"

#include "kv/chart/objects/PlainText.h"
#include "kv/chart/objects/Plate.h"
#include "kv/chart/objects/RunText.h"

#include <algorithm>
#include <string>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/contours/PolyObj.h"
#include "kv/chart/view/ChartView.h"
#include "kv/foundation/KvMemory.h"
#include "kv/graphics/Frames.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

PlaceholderPainterFn PlaceholderPainter = nullptr;
ChartEditStateRec ChartEdit;


// Gives up one reference; the last holder frees the object. The member is cleared first, so this
// reference no longer points at the object while it is being freed.
void ObjRef::Release() {
  KvChartObject* p = p_;
  p_ = nullptr;
  if (!p || --p->places > 0) return;
  FreeChartObject(*p);
  delete p;
}

ObjSetType::~ObjSetType() { ObjSetFree(*this); }

// Empties the set and gives it room for a clamped number of objects. The capacity is a hard limit:
// pushes and inserts beyond it are refused.
void ObjSetInit(ObjSetType& set, int32_t capacity) {
  ObjSetFree(set);
  set.capacity = std::clamp(capacity, 0, kMaxObjSetCapacity);
  set.items.reserve(size_t(set.capacity));
  // ObjSetFree reports the same amount back from the capacity field, so that field must not be
  // changed in between.
  CountAllocation(int64_t{set.capacity} * 4);
  set.count = 0;
  set.modified = 0;
}

// Makes a deep copy. The source must be another set, since the target is emptied first.
void ObjSetClone(ObjSetType& set, const ObjSetType& source) {
  ObjSetInit(set, source.capacity);
  for (const auto& o : source.items) {
    auto copy = CloneChartObject(*o);
    ObjSetPush(set, copy);
  }
  set.modified = 1;
}

// Takes the object only on success; when refused, it stays with the caller. The set counts as
// modified in either case.
bool ObjSetPush(ObjSetType& set, std::unique_ptr<KvChartObject>& object) {
  set.modified = 1;
  if (!object || set.count >= set.capacity) return false;
  set.items.push_back(std::move(object));
  ++set.count;
  return true;
}

// Position n must already exist, so appending is left to ObjSetPush. Inserting at 2 fills slot 1
// and moves the old second object to 3; positions held in the selection are not adjusted.
bool ObjSetInsert(ObjSetType& set, int32_t n, std::unique_ptr<KvChartObject>& object) {
  set.modified = 1;
  if (!object || set.count >= set.capacity || n < 1 || n > set.count) return false;
  set.items.insert(set.items.begin() + (n - 1), std::move(object));
  ++set.count;
  return true;
}

// Later objects move down by one. Positions held elsewhere, such as the selection or the current
// object, are not adjusted here.
void ObjSetDelete(ObjSetType& set, int32_t n) {
  set.modified = 1;
  if (n < 1 || n > set.count) return;
  set.items.erase(set.items.begin() + (n - 1));
  --set.count;
}

// Unlike ObjSetDelete, this leaves the modified flag alone.
void ObjSetPop(ObjSetType& set) {
  if (set.count <= 0) return;
  set.items.pop_back();
  --set.count;
}

void ObjSetClear(ObjSetType& set) {
  while (set.count > 0) ObjSetPop(set);
}

// Returns the memory as well as the objects. With capacity 0 a further call reports no release,
// and pushes are refused until ObjSetInit gives room again.
void ObjSetFree(ObjSetType& set) {
  ObjSetClear(set);
  set.items.clear();
  set.items.shrink_to_fit();
  if (set.capacity > 0) CountRelease(int64_t{set.capacity} * 4);
  set.capacity = set.count = 0;
}

// Hands over contents without copying an object, so pointers to the source's objects stay valid.
// After the swaps the source holds what the target had, and that is freed; capacities travel
// along, which keeps the allocation count balanced.
void ObjSetTake(ObjSetType& set, ObjSetType& source) {
  // Taking from itself would end in freeing the very contents to be kept.
  if (&set == &source) return;
  std::swap(set.capacity, source.capacity);
  std::swap(set.count, source.count);
  std::swap(set.items, source.items);
  std::swap(set.modified, source.modified);
  ObjSetFree(source);
}

// Prepares the attributes of a new object and appends it. When the set is full the caller keeps
// the object, though its attributes have been reset.
bool ObjSetAddObject(ObjSetType& set, std::unique_ptr<KvChartObject>& object) {
  if (!object) return false;
  // The kind is kept aside because it has to survive the clearing of the attributes.
  const uint32_t kind = object->attr.kind;
  ClearObjAttr(object->attr);
  object->attr.command.clear();
  object->attr.kind = kind;
  if (kind == kKindPoly && object->poly) {
    object->attr.measure = object->poly->area;
    object->attr.minimalColor = GetFillShowColor(*object->poly);
  } else if (kind == kKindRunText && object->runText) {
    object->attr.measure = object->runText->outline.area / ViewZoom;
    object->attr.minimalColor = GetFillShowColor(object->runText->outline);
  } else if (kind == kKindPlate && object->plate) {
    object->attr.measure = object->plate->outline.area;
  } else if (kind == kKindPlainText && object->plainText) {
    const IRectObj& t = object->plainText->text;
    object->attr.measure = double(t.width) * t.height;
  }
  if (!ObjSetPush(set, object)) return false;
  // Named after the push, so the number is the object's own position: the first object becomes c1.
  SetObjAttrName(set.items.back()->attr, "c" + std::to_string(set.count));
  return true;
}

bool ObjSetAddPoly(ObjSetType& set, std::unique_ptr<TPolyObj>& figure) {
  auto object = std::make_unique<KvChartObject>();
  object->attr.kind = kKindPoly;
  object->poly = std::move(figure);
  if (ObjSetAddObject(set, object)) return true;
  // The wrapper dies on return, so the refused figure is moved back to the caller first.
  figure = std::move(object->poly);
  return false;
}

// ---- Stream ----

void ObjSetWrite(const ObjSetType& set, TKvStream& stream) {
  // ObjSetRead expects this order: capacity, count, then the objects.
  WriteStreamValue<int32_t>(stream, set.capacity);
  WriteStreamValue<int32_t>(stream, set.count);
  for (const auto& o : set.items) WriteChartObject(*o, stream);
}

// Bad sizes are rejected before the set is touched. A failure among the objects leaves those read
// so far in the set, so the caller has to heed the result.
bool ObjSetRead(ObjSetType& set, TKvStream& stream) {
  int32_t capacity = 0, count = 0;
  if (!ReadStreamValue(stream, capacity) || !ReadStreamValue(stream, count)) return false;
  // Refuses sizes that no written set can have, before any room is reserved for them.
  if (capacity < 0 || count < 0 || count > capacity) {
    stream.flag = 1;
    return false;
  }
  // Positions never pass the limit, whatever room the file asks for; objects beyond it
  // are read and dropped, as a full set refuses them.
  ObjSetInit(set, std::min(capacity, kMaxObjSetCapacity));
  for (int32_t i = 0; i < count; ++i) {
    std::unique_ptr<KvChartObject> object = ReadChartObject(stream);
    if (!object) {
      stream.flag = 1;
      return false;
    }
    // The payload of another kind cannot be skipped: what follows would be misread.
    if (!IsChartObjectKind(object->attr.kind)) {
      stream.flag = 1;
      return false;
    }
    ObjSetPush(set, object);
  }
  return true;
}

// ---- Bounds and drawing ----

void ObjSetBounds(const ObjSetType& set, IRectObj& rect, double& measure, int32_t& nodes) {
  // An empty set gives a zero rectangle, zero measure and no nodes.
  rect = IRectObj{};
  measure = 0;
  int64_t total = 0;
  bool first = true;
  for (const auto& o : set.items) {
    IRectObj r;
    ChartObjectBounds(*o, r);
    if (first) {
      // The first object starts the rectangle; extending the zero rectangle instead would always
      // draw the origin into the bounds.
      rect = r;
      UpdateIRectSize(rect);
      first = false;
    } else {
      ExtendIRectToPoint(rect, {r.x1, r.y1});
      ExtendIRectToPoint(rect, {r.x2, r.y2});
    }
    measure += o->attr.measure;
    if (o->attr.kind == kKindPoly && o->poly) total += o->poly->nodeTotal;
  }
  // Summed in 64 bits and held at the largest 32-bit value instead of wrapping.
  nodes = int32_t(std::min<int64_t>(total, INT32_MAX));
}

void ObjSetUpdateRunTextBounds(ObjSetType& set) {
  for (auto& o : set.items)
    if (o->attr.kind == kKindRunText) UpdateChartObjectBounds(*o);
}

// Makes each plate count its stored rendering as out of date.
void ObjSetResetPlateCaches(ObjSetType& set) {
  for (auto& o : set.items)
    if (o->attr.kind == kKindPlate && o->plate) o->plate->renderValid = 0;
}

void ObjSetUpdateBounds(ObjSetType& set) {
  for (auto& o : set.items) UpdateChartObjectBounds(*o);
}

void ObjSetDrawWire(const ObjSetType& set) {
  for (const auto& o : set.items) {
    DrawChartObjectWire(*o);
    if (IsDrawingStopped()) return;
  }
}

// Draws from position 1 upward, so later objects cover earlier ones. Objects outside the view are
// skipped, and tiny ones are replaced by a placeholder in their minimal colour.
void ObjSetRender(const ObjSetType& set) {
  if (set.count == 0) return;
  IRectObj view = WorldViewIRect;
  NormalizeIRect(view);
  // Read once, so the buffers freed at the end are of the kind created here even if the target
  // mode changes meanwhile. For the same reason the loop ends by its condition and never returns
  // early.
  const bool toBitmap = PlotContext.targetMode == 1;
  if (toBitmap)
    CreateFrameBuffers();
  else
    CreatePointBuffer();
  // Most objects of a zoomed-in view are passed over on their bounds, and reaching those
  // bounds is two loads from the heap: they are fetched a few objects ahead.
  const int32_t fetched = std::min<int32_t>(set.count, int32_t(set.items.size()));
  for (int32_t i = 1; i <= set.count && !IsDrawingStopped(); ++i) {
    // Slot i + 7 is position i + 8, which the test keeps within the set.
    if (i + 8 <= fetched) __builtin_prefetch(set.items[size_t(i + 7)].get());
    if (i + 4 <= fetched) {
      const KvChartObject* ahead = set.items[size_t(i + 3)].get();
      if (ahead && ahead->poly) __builtin_prefetch(&ahead->poly->bounds);
    }
    const KvChartObject& o = set.at(i);
    IRectObj world;
    ChartObjectBounds(o, world);
    // Bounds that miss the view on either axis cannot overlap it, however they are ordered.
    if (std::min(world.x1, world.x2) > view.x2 || std::max(world.x1, world.x2) < view.x1 ||
        std::min(world.y1, world.y2) > view.y2 || std::max(world.y1, world.y2) < view.y1)
      continue;
    // The size fields are refreshed for the overlap test that follows.
    UpdateIRectSize(world);
    if (!IsIRectOverlapping(world, view)) continue;
    IRectObj screen;
    MapIRectToScreenSorted(world, screen);
    // The threshold is an area in pixels. A plate covering 2 by 2 pixels has 4, below its 5, and
    // is not rendered.
    double threshold = o.attr.minimalSize;
    if (o.attr.kind == kKindRunText || o.attr.kind == kKindPlainText) threshold = 1.0;
    if (o.attr.kind == kKindPlate) threshold = 5.0;
    const double w = double(screen.x2) - screen.x1 + 1, h = double(screen.y2) - screen.y1 + 1;
    // An object that falls on a single pixel is never rendered, even with a threshold of 1 or
    // less.
    const bool point = screen.x1 == screen.x2 && screen.y1 == screen.y2;
    if (w * h >= threshold && !point)
      RenderChartObject(o);
    else if (o.attr.minimalSize > 0 && PlaceholderPainter)
      PlaceholderPainter(screen.x1, screen.y1, o.attr.minimalColor);
    // Reached only for objects in view, so progress can jump over those passed by.
    if (ChartProgressHook) ChartProgressHook("", double(i) / set.count);
  }
  if (toBitmap)
    FreeFrameBuffers();
  else
    FreePointBuffer();
}

// ---- Edit state ----

void InitChartEditState() {
  ChartEdit.ownedMainSet = std::make_unique<ObjSetType>();
  ObjSetInit(*ChartEdit.ownedMainSet, kMaxObjSetCapacity);
  // mainSet only points at a set and may be redirected, as RestoreChartView does; ownedMainSet is
  // what keeps this one alive.
  ChartEdit.mainSet = ChartEdit.ownedMainSet.get();
  NewIArray(ChartEdit.selection, kMaxObjSetCapacity);
  NewIArray(ChartEdit.newObjects, kMaxObjSetCapacity);
  NewI2Array(ChartEdit.pickedNodes, kMaxContourNodes);
  ChartEdit.currentObject = 0;
  ChartEdit.currentContourNumber = 0;
  ChartEdit.currentFigure = nullptr;
  ChartEdit.currentContour = nullptr;
  ChartEdit.currentNode = nullptr;
  PlotContext.probe = 0;
  PlotContext.hit = 0;
  ChartEdit.newListValid = 0;
  if (!ChartEdit.scratch) ChartEdit.scratch = NewChartObject(kKindPoly);
}

void DoneChartEditState() {
  // What the object holds is freed before the object itself, as ObjRef::Release does.
  if (ChartEdit.scratch) FreeChartObject(*ChartEdit.scratch);
  ChartEdit.scratch.reset();
  FreeIArray(ChartEdit.selection);
  FreeIArray(ChartEdit.newObjects);
  FreeI2Array(ChartEdit.pickedNodes);
  FreeUndo();
  ChartEdit.ownedMainSet.reset();
  // These pointers led into the sets just freed, so none may be left standing.
  ChartEdit.mainSet = nullptr;
  ChartEdit.currentObject = 0;
  ChartEdit.currentFigure = nullptr;
  ChartEdit.currentContour = nullptr;
  ChartEdit.currentNode = nullptr;
  ChartEdit.currentChanel = nullptr;
  ChartEdit.currentChanNode = nullptr;
}

void ClearNodePick() {
  if (ChartEdit.pickedNodes) ClearI2Array(*ChartEdit.pickedNodes);
  ChartEdit.currentNodeNumber = 0;
  ChartEdit.currentNode = nullptr;
  ChartEdit.currentChanNode = nullptr;
}

// Takes the node pick with it, since nodes are picked within a contour.
void ClearContourPick() {
  ChartEdit.currentChanel = nullptr;
  ChartEdit.currentContour = nullptr;
  ChartEdit.currentContourNumber = 0;
  ClearNodePick();
}

// Leaves contour and node picks as they are; ClearAllPicks clears those too.
void ClearObjectPick() {
  ChartEdit.currentObject = 0;
  if (ChartEdit.selection) ClearIArray(*ChartEdit.selection);
  ChartEdit.currentFigure = nullptr;
  ChartEdit.currentChanel = nullptr;
  HandleMode = 2;
}

void ClearAllPicks() {
  ClearObjectPick();
  ClearContourPick();
  if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
}

// A position that no longer fits the set gives null. The pointer holds only while the object stays
// in the set.
KvChartObject* CurrentChartObject() {
  const ObjSetType* set = ChartEdit.mainSet;
  const int32_t n = ChartEdit.currentObject;
  return set && n >= 1 && n <= set->count ? &set->at(n) : nullptr;
}

bool IsCurrentObjectPoly() {
  const KvChartObject* o = CurrentChartObject();
  return o && o->attr.kind == kKindPoly;
}

// ---- Undo ----

namespace {

void DropRedo() {
  ChartEdit.redoFlag = 0;
  ChartEdit.redoSet.reset();
  ChartEdit.redoSelection.reset();
  ChartEdit.redoCurrentObject = 0;
}

// Never returns null: without a selection the result is a default array.
std::unique_ptr<IArrayObj> CopyOfSelection() {
  auto copy = std::make_unique<IArrayObj>();
  if (ChartEdit.selection) {
    InitIArray(*copy, ChartEdit.selection->capacity);
    CopyIArray(*copy, *ChartEdit.selection);
  }
  return copy;
}

// The chart becomes `from`, its selection and current object `selection` and `current`;
// what it held goes into `into` and the two out-parameters.
void SwapChartWith(ObjSetType& from, const IArrayObj* selection, int32_t current, ObjSetType& into,
                   std::unique_ptr<IArrayObj>& intoSelection, int32_t& intoCurrent) {
  // Copied before ClearAllPicks empties the selection.
  intoSelection = CopyOfSelection();
  intoCurrent = ChartEdit.currentObject;
  ClearAllPicks();
  ObjSetType& chart = *ChartEdit.mainSet;
  // The chart's contents must leave first, because ObjSetTake frees what its target still holds.
  ObjSetTake(into, chart);
  ObjSetTake(chart, from);
  chart.modified = 1;
  if (ChartEdit.selection && selection) {
    ClearIArray(*ChartEdit.selection);
    CopyIArray(*ChartEdit.selection, *selection);
  }
  // Only the position is restored; the figure, contour and node pointers stay null after
  // ClearAllPicks.
  ChartEdit.currentObject = current;
}

void AfterRestore() {
  ChartEdit.duplicated = 0;
  if (ChartEdit.newObjects) ClearIArray(*ChartEdit.newObjects);
  ChartEdit.newListValid = 0;
  // CentrePivot reads the frame, so the frame has to be rebuilt first.
  UpdateSelectionFrame();
  CentrePivot();
  HandleMode = 2;
}

// Starts the single undo step, replacing the previous one. With share the copy refers to the
// chart's own objects, which costs little but binds later edits to KeepUndoCopy; without it every
// object is cloned.
void TakeUndo(bool share) {
  DropUndo();
  // A new edit: what an undo took back can no longer be put back over it.
  DropRedo();
  if (!ChartEdit.mainSet) return;
  ChartEdit.undoSet = std::make_unique<ObjSetType>();
  ObjSetType& copy = *ChartEdit.undoSet;
  const ObjSetType& chart = *ChartEdit.mainSet;
  if (share) {
    ObjSetInit(copy, chart.capacity);
    for (const ObjRef& o : chart.items) copy.items.push_back(o.Share());
    copy.count = int32_t(copy.items.size());
    copy.modified = 1;
  } else {
    ObjSetClone(copy, chart);
  }
  ChartEdit.undoShared = share;
  ChartEdit.undoCopiesMade = 0;
  ChartEdit.undoSelection = CopyOfSelection();
  ChartEdit.undoCurrentObject = ChartEdit.currentObject;
  ChartEdit.undoFlag = 1;
  ChartEdit.undoDamageKnown = 0;
}

}  // namespace

// The copy is fully separate, so the edit that follows may change any object directly.
void SaveUndo() { TakeUndo(false); }

// For edits touching few objects: each object must go through KeepUndoCopy before it changes, or
// UnshareUndo before them all, or the undo copy changes along with the chart.
void SaveUndoShared() { TakeUndo(true); }

// Called after objects have been appended, with the count from before. With 5 objects and 2 added,
// the copy starts at 7 and is popped back to 5, so an undo removes the two. The first objects must
// still be unchanged.
void SaveUndoOfAppended(int32_t before) {
  TakeUndo(true);
  if (!ChartEdit.undoSet) return;
  while (ChartEdit.undoSet->count > std::max(before, 0)) ObjSetPop(*ChartEdit.undoSet);
}

// Call before the object changes. With fewer than two holders there is nothing to separate, so a
// repeated call for the same object returns at once.
void KeepUndoCopy(const KvChartObject& object) {
  if (object.places < 2 || !ChartEdit.undoShared || !ChartEdit.undoSet) return;
  // Each search walks the whole copy; past a few objects one walk copies them all.
  if (++ChartEdit.undoCopiesMade > 16) return UnshareUndo();
  for (ObjRef& o : ChartEdit.undoSet->items)
    if (o.get() == &object) {
      o = CloneChartObject(object);
      return;
    }
}

// For a caller that already holds a copy from before the change. The object is found by address,
// so it may have changed by now, but the undo copy must still refer to it; otherwise the given
// copy is discarded.
void KeepUndoCopyOf(const KvChartObject& object, std::unique_ptr<KvChartObject> before) {
  if (!ChartEdit.undoSet || !before) return;
  for (ObjRef& o : ChartEdit.undoSet->items)
    if (o.get() == &object) {
      o = std::move(before);
      return;
    }
}

// Clones whatever is still shared and skips objects already separated, after which the chart's
// objects may be changed freely.
void UnshareUndo() {
  if (!ChartEdit.undoShared) return;
  ChartEdit.undoShared = 0;
  if (!ChartEdit.undoSet) return;
  for (ObjRef& o : ChartEdit.undoSet->items)
    if (o && o->places > 1) o = CloneChartObject(*o);
}

namespace {

// The count, kinds and bounds of the chart's objects in one number: an edit that left no
// note of its region changes one of them in all but freak cases.
uint64_t ShapesOf(const ObjSetType& set) {
  uint64_t h = 1469598103934665603ull ^ uint64_t(uint32_t(set.count));
  const auto mix = [&h](int32_t v) { h = (h ^ uint32_t(v)) * 1099511628211ull; };
  // Walked in order, so the same objects arranged differently normally give another number.
  for (int32_t i = 1; i <= set.count; ++i) {
    const KvChartObject& o = set.at(i);
    IRectObj b;
    ChartObjectBounds(o, b);
    mix(int32_t(o.attr.kind));
    mix(b.x1);
    mix(b.y1);
    mix(b.x2);
    mix(b.y2);
  }
  return h;
}

}  // namespace

// Call after the edit is finished: the number stored here describes the chart as it then stands,
// and UndoDamage answers only while that still matches.
void NoteUndoDamage(const IRectObj& world) {
  if (!ChartEdit.undoFlag || !ChartEdit.mainSet) return;
  ChartEdit.undoDamage = world;
  NormalizeIRect(ChartEdit.undoDamage);
  ChartEdit.undoDamageShapes = ShapesOf(*ChartEdit.mainSet);
  ChartEdit.undoDamageKnown = 1;
}

// On false the rectangle is left untouched and the caller cannot limit its redrawing to a region.
bool UndoDamage(IRectObj& world) {
  if (!ChartEdit.undoFlag || !ChartEdit.undoDamageKnown || !ChartEdit.mainSet ||
      ShapesOf(*ChartEdit.mainSet) != ChartEdit.undoDamageShapes)
    return false;
  world = ChartEdit.undoDamage;
  return true;
}

void DropUndo() {
  // Without a pending step nothing is touched; FreeUndo clears everything regardless.
  if (!ChartEdit.undoFlag) return;
  ChartEdit.undoFlag = 0;
  ChartEdit.undoShared = 0;
  ChartEdit.undoSet.reset();
  ChartEdit.undoSelection.reset();
  ChartEdit.undoCurrentObject = 0;
}

// The edit state owns its copy, so forgetting it frees it: nothing else holds it.
void ResetUndo() { FreeUndo(); }

void FreeUndo() {
  DropRedo();
  ChartEdit.undoSet.reset();
  ChartEdit.undoShared = 0;
  ChartEdit.undoSelection.reset();
  ChartEdit.undoCurrentObject = 0;
  ChartEdit.undoFlag = 0;
  ChartEdit.undoDamageKnown = 0;
}

void RestoreUndo() {
  if (!ChartEdit.undoFlag || !ChartEdit.mainSet || !ChartEdit.undoSet) return;
  // The copy's objects become the chart's own instead of being copied once more; the
  // chart's go to the redo copy.
  auto redo = std::make_unique<ObjSetType>();
  std::unique_ptr<IArrayObj> redoSelection;
  int32_t redoCurrent = 0;
  // Must come before DropUndo, since it reads the undo selection and empties the undo set.
  SwapChartWith(*ChartEdit.undoSet, ChartEdit.undoSelection.get(), ChartEdit.undoCurrentObject, *redo, redoSelection,
                redoCurrent);
  DropUndo();
  DropRedo();
  ChartEdit.redoSet = std::move(redo);
  ChartEdit.redoSelection = std::move(redoSelection);
  ChartEdit.redoCurrentObject = redoCurrent;
  ChartEdit.redoFlag = 1;
  AfterRestore();
}

// The mirror of RestoreUndo: the redo contents become the chart, and the chart's contents become
// the undo step, so the two can alternate until TakeUndo starts a new edit and drops the redo.
void RestoreRedo() {
  if (!ChartEdit.redoFlag || !ChartEdit.mainSet || !ChartEdit.redoSet) return;
  auto undo = std::make_unique<ObjSetType>();
  std::unique_ptr<IArrayObj> undoSelection;
  int32_t undoCurrent = 0;
  SwapChartWith(*ChartEdit.redoSet, ChartEdit.redoSelection.get(), ChartEdit.redoCurrentObject, *undo, undoSelection,
                undoCurrent);
  DropRedo();
  DropUndo();
  ChartEdit.undoSet = std::move(undo);
  ChartEdit.undoSelection = std::move(undoSelection);
  ChartEdit.undoCurrentObject = undoCurrent;
  // Objects the step left alone are in both: each gets its own copy before it changes.
  ChartEdit.undoShared = 1;
  ChartEdit.undoCopiesMade = 0;
  // The noted region belonged to the earlier undo step, so it is withdrawn.
  ChartEdit.undoDamageKnown = 0;
  ChartEdit.undoFlag = 1;
  AfterRestore();
}

}  // namespace kv
