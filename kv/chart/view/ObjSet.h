#pragma once
// ObjSetType, the ordered container of chart objects (a chart document, an undo copy, a
// working copy), and the one process-wide chart edit state: the main set, the
// selection, the picked nodes, the current object, contour and node, the scratch object
// and the one-level undo copy that every editing command takes before it changes the set.
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "kv/chart/objects/ChartObject.h"
#include "kv/foundation/IntArrays.h"
#include "kv/graphics/IRect.h"

namespace kv {

class TPolyObj;
class TChanel;
struct TChanNode;
struct TContObj;
struct TNodeObj;

constexpr int32_t kMaxObjSetCapacity = 16000;

// A set's hold on an object. The chart and its undo copy hold the same object until a
// change to it gives the undo copy its own; the last place to let go frees it.
class ObjRef {
 public:
  ObjRef() = default;
  ObjRef(std::unique_ptr<KvChartObject>&& object) : p_(object.release()) { Take(); }
  ObjRef(ObjRef&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ObjRef& operator=(ObjRef&& other) noexcept {
    if (this != &other) {
      Release();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ObjRef& operator=(std::unique_ptr<KvChartObject>&& object) {
    Release();
    p_ = object.release();
    Take();
    return *this;
  }
  ObjRef(const ObjRef&) = delete;
  ObjRef& operator=(const ObjRef&) = delete;
  ~ObjRef() { Release(); }

  // A second hold on the same object.
  ObjRef Share() const {
    ObjRef r;
    r.p_ = p_;
    r.Take();
    return r;
  }
  KvChartObject* get() const { return p_; }
  KvChartObject& operator*() const { return *p_; }
  KvChartObject* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { Release(); }

 private:
  void Take() {
    if (p_) ++p_->places;
  }
  void Release();
  KvChartObject* p_ = nullptr;
};

// A hold on a chart object from outside the sets, such as the figure a scene object
// follows: the object lives on after every set has let it go, until the last hold goes.
// Copies share the hold.
class ChartObjectHold {
 public:
  ChartObjectHold() = default;
  explicit ChartObjectHold(const ObjRef& place) : ref_(place.Share()) {}
  ChartObjectHold(const ChartObjectHold& other) : ref_(other.ref_.Share()) {}
  ChartObjectHold& operator=(const ChartObjectHold& other) {
    ref_ = other.ref_.Share();
    return *this;
  }
  ChartObjectHold(ChartObjectHold&&) noexcept = default;
  ChartObjectHold& operator=(ChartObjectHold&&) noexcept = default;

  const KvChartObject* get() const { return ref_.get(); }
  explicit operator bool() const { return bool(ref_); }

 private:
  ObjRef ref_;
};

struct ObjSetType {
  int32_t capacity = 0;
  int32_t count = 0;
  std::vector<ObjRef> items;  // position n at [n - 1]
  uint8_t modified = 0;

  ObjSetType() = default;
  ~ObjSetType();
  ObjSetType(const ObjSetType&) = delete;
  ObjSetType& operator=(const ObjSetType&) = delete;

  KvChartObject& at(int32_t n) const { return *items[size_t(n - 1)]; }
};

// Capacities outside 0..16000 are limited to them.
void ObjSetInit(ObjSetType& set, int32_t capacity);
void ObjSetClone(ObjSetType& set, const ObjSetType& source);
// A full set refuses the object and leaves it with the caller.
bool ObjSetPush(ObjSetType& set, std::unique_ptr<KvChartObject>& object);
bool ObjSetInsert(ObjSetType& set, int32_t n, std::unique_ptr<KvChartObject>& object);
void ObjSetDelete(ObjSetType& set, int32_t n);
void ObjSetPop(ObjSetType& set);
void ObjSetClear(ObjSetType& set);
void ObjSetFree(ObjSetType& set);
// The set lets its own objects go and takes the source's, with their counted block and
// flag; the source is left empty, so that block is released once.
void ObjSetTake(ObjSetType& set, ObjSetType& source);
// Gives the object new attributes of its kind, its measure and show colour, appends it
// and names it "c" and the new count; a full set leaves it with the caller.
bool ObjSetAddObject(ObjSetType& set, std::unique_ptr<KvChartObject>& object);
bool ObjSetAddPoly(ObjSetType& set, std::unique_ptr<TPolyObj>& figure);

// Capacity, count, then every object.
void ObjSetWrite(const ObjSetType& set, TKvStream& stream);
// The set must be freed. A capacity above 16000, a negative count or one above the
// capacity, or a damaged object ends the read with false and the stream's flag set;
// the objects read before stay. An object of a kind a set does not hold is dropped and
// ends the read the same way: its payload cannot be skipped.
bool ObjSetRead(ObjSetType& set, TKvStream& stream);

void ObjSetBounds(const ObjSetType& set, IRectObj& rect, double& measure, int32_t& nodes);
void ObjSetUpdateBounds(ObjSetType& set);
void ObjSetUpdateRunTextBounds(ObjSetType& set);
void ObjSetResetPlateCaches(ObjSetType& set);
void ObjSetDrawWire(const ObjSetType& set);
void ObjSetRender(const ObjSetType& set);

// Installed by the windows that show them; unset, nothing is called. The progress hook
// is with the figure drawing (FigureDrawing.h).
using PlaceholderPainterFn = void (*)(int32_t x, int32_t y, int32_t color);
extern PlaceholderPainterFn PlaceholderPainter;

struct ChartEditStateRec {
  ObjSetType* mainSet = nullptr;  // the set in work; normally `ownedMainSet`
  std::unique_ptr<ObjSetType> ownedMainSet;
  std::unique_ptr<IArrayObj> selection;
  std::unique_ptr<IArrayObj> newObjects;
  uint8_t newListValid = 0;
  std::unique_ptr<I2ArrayObj> pickedNodes;
  int32_t currentObject = 0;
  int32_t currentContourNumber = 0;
  int32_t currentNodeNumber = 0;
  TPolyObj* currentFigure = nullptr;
  TContObj* currentContour = nullptr;
  TNodeObj* currentNode = nullptr;
  TChanel* currentChanel = nullptr;  // when the current object is a channel
  TChanNode* currentChanNode = nullptr;
  int32_t workMode = 1;
  int32_t markColor = 0x00FF00;
  int32_t secondMarkColor = 0x0000FF;
  std::unique_ptr<KvChartObject> scratch;
  std::unique_ptr<ObjSetType> undoSet;
  // The undo copy holds objects of the chart itself: each gets its own copy in the undo
  // set the moment something changes it.
  uint8_t undoShared = 0;
  int32_t undoCopiesMade = 0;
  std::unique_ptr<IArrayObj> undoSelection;
  int32_t undoCurrentObject = 0;
  uint8_t undoFlag = 0;
  uint8_t duplicated = 0;
  // Where the edit after the undo copy changed the chart (world units), so that its undo
  // redraws only there. Unknown unless the edit tells; void once the chart's shapes no
  // longer match what the edit left.
  uint8_t undoDamageKnown = 0;
  IRectObj undoDamage;
  uint64_t undoDamageShapes = 0;
  // What the last undo took back, until a new edit: a redo puts it back. Its objects may
  // be the chart's own as well, as a shared undo copy's are.
  std::unique_ptr<ObjSetType> redoSet;
  std::unique_ptr<IArrayObj> redoSelection;
  int32_t redoCurrentObject = 0;
  uint8_t redoFlag = 0;
};

extern ChartEditStateRec ChartEdit;

void InitChartEditState();
void DoneChartEditState();
void ClearNodePick();
void ClearContourPick();
void ClearObjectPick();
void ClearAllPicks();
bool IsCurrentObjectPoly();
// The current object, or null when there is none or its position is out of range.
KvChartObject* CurrentChartObject();

void SaveUndo();
// The undo copy of an edit that changes objects only through the calls that keep the
// copy (moving, scaling, turning, skewing, styles) or takes them out of the chart: it
// shares the chart's objects instead of copying them all.
void SaveUndoShared();
// After an edit that only appended objects to the chart (the ones after `before`) and
// did not know beforehand whether it would: the undo copy is the chart without them.
void SaveUndoOfAppended(int32_t before);
// Called before an object of the chart changes in place: an undo copy that shares it
// gets its own copy first.
void KeepUndoCopy(const KvChartObject& object);
// The undo copy made whole: for changes the call above does not see.
void UnshareUndo();
// Tells, after the edit that followed SaveUndo, the world region it changed.
void NoteUndoDamage(const IRectObj& world);
// The region an undo now changes; false when it may be anywhere.
bool UndoDamage(IRectObj& world);
void DropUndo();
void ResetUndo();
void FreeUndo();
// Puts the undo copy back as the main set, its selection and current object; one level:
// a second restore does nothing. What it took back is kept for RestoreRedo.
void RestoreUndo();
// Puts back what the last undo took back, and makes the chart before it the undo copy,
// so that undo and redo take turns; nothing after an edit, which drops the redo copy.
void RestoreRedo();
// After an object changed in place before its undo copy could be taken (a dialog that
// edits it and may be cancelled): the undo copy taken now shares the object; `before`,
// the object as it was, takes its place there.
void KeepUndoCopyOf(const KvChartObject& object, std::unique_ptr<KvChartObject> before);

}  // namespace kv
