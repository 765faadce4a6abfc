/*
 * Keeps fixed-size records in rings, builds point frames with running bounds on top of them, and
 * gathers frames into bounded sets. A frame is filled point by point, may be closed, and is then
 * drained into a new entry of a set. The shared buffers at the end must be created before they can
 * hold a recording; the start and stop calls only switch flags and clear old frames and values.
 * Buffer sizes are reported to the memory counters on creation and again on release, so the two
 * must match.
 */
#include "kv/graphics/Frames.h"

#include <cstring>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/IntArrays.h"
#include "kv/foundation/KvMemory.h"

namespace kv {
namespace {

// Widened first because 65536 slots of 65535 bytes do not fit in 32 bits. The spare slot means
// that even a ring of capacity 0 gets a buffer.
int64_t BufferBytes(const TailObj& q) { return (int64_t{q.capacity} + 1) * q.recordSize; }

uint8_t* Slot(const TailObj& q, int32_t index) { return q.buffer.get() + int64_t{index} * q.recordSize; }

}  // namespace

TailObj::~TailObj() {
  if (buffer) CountRelease(BufferBytes(*this));
}

void InitTailObj(TailObj& queue, int32_t capacity, int32_t recordSize) {
  // Checked before the old buffer goes, so a RangeError leaves the ring as it was.
  if (capacity < 0 || capacity > 65535 || recordSize < 0 || recordSize > 65535) throw RangeError(kRangeErrorText);
  // Must come before the sizes below change: the release is computed from the old capacity and
  // record size.
  DoneTailObj(queue);
  queue.capacity = static_cast<uint16_t>(capacity);
  queue.recordSize = static_cast<uint16_t>(recordSize);
  queue.readIndex = queue.writeIndex = queue.count = 0;
  queue.empty = 1;
  queue.full = 0;
  queue.buffer = std::make_unique<uint8_t[]>(static_cast<size_t>(BufferBytes(queue)));
  CountAllocation(BufferBytes(queue));
}

void DoneTailObj(TailObj& queue) {
  if (queue.buffer) CountRelease(BufferBytes(queue));
  queue.buffer.reset();
}

bool PutTailObjItem(TailObj& queue, const void* record) {
  // A ring of capacity 0 holds nothing: it is always full.
  if (queue.full || queue.capacity == 0 || !queue.buffer) return false;
  // The index advances before the write. With capacity 4, a fresh ring fills slots 1, 2, 3 and 0;
  // the write index is then back at the read index, which here means full. The same equality after
  // a take means empty, hence the two flags.
  queue.writeIndex = static_cast<uint16_t>((queue.writeIndex + 1) % queue.capacity);
  std::memcpy(Slot(queue, queue.writeIndex), record, queue.recordSize);
  queue.empty = 0;
  queue.full = queue.writeIndex == queue.readIndex;
  ++queue.count;
  return true;
}

void TakeTailObjItem(TailObj& queue, void* record) {
  if (queue.empty || queue.capacity == 0 || !queue.buffer) {
    // The caller's record must have room for recordSize bytes even when the ring is empty.
    std::memset(record, 0, queue.recordSize);
    return;
  }
  queue.readIndex = static_cast<uint16_t>((queue.readIndex + 1) % queue.capacity);
  std::memcpy(record, Slot(queue, queue.readIndex), queue.recordSize);
  queue.empty = queue.readIndex == queue.writeIndex;
  queue.full = 0;
  --queue.count;
}

void PeekTailObjItem(const TailObj& queue, void* record, int32_t n) {
  if (queue.empty || queue.capacity == 0 || !queue.buffer) {
    std::memset(record, 0, queue.recordSize);
    return;
  }
  // With capacity 4 and read index 2, n = 0 gives slot 3 and n = 1 gives slot 0. The remainder of
  // a negative sum is negative, so the next line lifts it back into the ring.
  int64_t slot = (int64_t{queue.readIndex} + n + 1) % queue.capacity;
  if (slot < 0) slot += queue.capacity;
  std::memcpy(record, Slot(queue, static_cast<int32_t>(slot)), queue.recordSize);
}

void InitFrameObj(FrameObj& frame, int32_t capacity) {
  // Points are stored by memcpy, so IPoint has to stay trivially copyable.
  InitTailObj(frame, capacity, sizeof(IPoint));
  InitIRect(frame.bounds, 0, 0, 0, 0);
  frame.closed = 0;
}

void DoneFrameObj(FrameObj& frame) {
  DoneTailObj(frame);
  frame.closed = 0;
  frame.bounds = {};
}

IPoint FramePoint(const FrameObj& frame, int32_t n) {
  IPoint p;
  PeekTailObjItem(frame, &p, n);
  return p;
}

bool AddFramePoint(FrameObj& frame, IPoint p) {
  // Read before the put, which clears the flag. The first point replaces the bounds; extending the
  // initial zero rectangle would pull the origin into them.
  const bool first = frame.empty;
  if (!PutTailObjItem(frame, &p)) return false;
  if (first)
    InitIRect(frame.bounds, p.x, p.y, p.x, p.y);
  else
    ExtendIRectToPoint(frame.bounds, p);
  return true;
}

// Appends the first point unless the last one already equals it, so a frame of one point closes
// without growing. A full ring with different ends cannot take the extra point and stays open, and
// the result is false.
bool CloseFrame(FrameObj& frame) {
  if (frame.empty) return false;
  const IPoint first = FramePoint(frame, 0);
  if (first == FramePoint(frame, frame.count - 1))
    frame.closed = 1;
  else
    frame.closed = AddFramePoint(frame, first);
  return frame.closed;
}

void TransferFrame(FrameObj& source, FrameObj& target) {
  // Discards what the target held, so source and target must be different frames.
  InitFrameObj(target, source.count);
  // Only this copy's own failure stops it: an error that waits to be shown (a note of an
  // import) once left every frame empty, and the chart lost its fills and its texts.
  while (!source.empty) {
    IPoint p;
    TakeTailObjItem(source, &p);
    if (!AddFramePoint(target, p)) {
      PushErrorText(ConfigurationSays("Can not copy Frame", "Кадърът не може да се копира"));
      return;
    }
  }
  target.closed = source.closed;
  // Taking points never shrinks a ring's bounds, so the source's rectangle still describes the
  // whole outline after the loop.
  target.bounds = source.bounds;
}

PolyFrameObj::~PolyFrameObj() {
  // Covers only the 4 bytes counted per entry; the frames uncount their own buffers when they are
  // destroyed.
  if (capacity > 0) CountRelease(int64_t{capacity} * 4);
}

void InitPolyFrameObj(PolyFrameObj& set, int32_t capacity) {
  // Runs before the range check, so a refused capacity still leaves the set emptied.
  DonePolyFrameObj(set);
  if (capacity < 0 || capacity > kMaxPolyFrames) throw RangeError(kRangeErrorText);
  set.frames.resize(static_cast<size_t>(capacity));
  set.capacity = static_cast<uint16_t>(capacity);
  set.count = 0;
  CountAllocation(int64_t{capacity} * 4);
}

void ClearPolyFrameObj(PolyFrameObj& set) {
  for (int32_t i = set.count - 1; i >= 0; --i) {
    auto& f = set.frames[static_cast<size_t>(i)];
    if (f) DoneFrameObj(*f);
    f.reset();
  }
  set.count = 0;
}

void DonePolyFrameObj(PolyFrameObj& set) {
  ClearPolyFrameObj(set);
  // Needs the capacity, which is zeroed only afterwards; that zero also keeps the destructor from
  // releasing the count again.
  if (set.capacity > 0) CountRelease(int64_t{set.capacity} * 4);
  set.frames.clear();
  set.capacity = 0;
}

void AddPolyFrame(PolyFrameObj& set, FrameObj& frame) {
  if (set.count >= set.capacity) {
    PushErrorText(ConfigurationSays("Too many frames", "Твърде много кадри"));
    return;
  }
  auto entry = std::make_unique<FrameObj>();
  TransferFrame(frame, *entry);
  set.frames[set.count] = std::move(entry);
  ++set.count;
}

// ---- Shared recording buffers ----

std::unique_ptr<PolyFrameObj> RecordedFrameSet;
std::unique_ptr<FrameObj> RecordFrame;
std::unique_ptr<IArrayObj> FrameValueList;
std::vector<IPoint> PointBuffer;
int32_t PointCount = 0;
std::vector<int32_t> PathLengthList;
int32_t PathCount = 0;
uint8_t FrameRecording = 0;
uint8_t PointRecording = 0;
// Shared by both kinds of recording: either start sets it and either stop clears it, whatever the
// other kind is doing.
uint8_t RecordingActive = 0;

void CreateFrameBuffers() {
  RecordedFrameSet = std::make_unique<PolyFrameObj>();
  InitPolyFrameObj(*RecordedFrameSet, kMaxPolyFrames);
  RecordFrame = std::make_unique<FrameObj>();
  InitFrameObj(*RecordFrame, kRecordFrameCapacity);
  FrameValueList.reset();
  NewIArray(FrameValueList, kFrameValueCapacity);
}

void FreeFrameBuffers() {
  if (RecordedFrameSet) DonePolyFrameObj(*RecordedFrameSet);
  RecordedFrameSet.reset();
  if (RecordFrame) DoneFrameObj(*RecordFrame);
  RecordFrame.reset();
  if (FrameValueList) FreeIArray(FrameValueList);
}

void StartFrameRecording() {
  FrameRecording = RecordingActive = 1;
  // Empties the set but keeps its capacity, so recording can begin again without another
  // InitPolyFrameObj.
  if (RecordedFrameSet) ClearPolyFrameObj(*RecordedFrameSet);
  if (FrameValueList) ClearIArray(*FrameValueList);
}

void StopFrameRecording() { FrameRecording = RecordingActive = 0; }

void CreatePointBuffer() {
  FreePointBuffer();
  PointBuffer.assign(kPointBufferCapacity, IPoint{});
  PathLengthList.assign(kPathLengthCapacity, 0);
  CountAllocation(int64_t{kPointBufferCapacity} * 8 + int64_t{kPathLengthCapacity} * 4);
}

void FreePointBuffer() {
  // A filled PointBuffer is the sign that the bytes were counted, so a repeated call releases
  // nothing.
  if (!PointBuffer.empty()) CountRelease(int64_t{kPointBufferCapacity} * 8 + int64_t{kPathLengthCapacity} * 4);
  PointBuffer.clear();
  PointBuffer.shrink_to_fit();
  PathLengthList.clear();
  PathLengthList.shrink_to_fit();
  PointCount = PathCount = 0;
}

// Leaves PointCount and PathCount alone; within these functions only FreePointBuffer resets them.
void StartPointRecording() { PointRecording = RecordingActive = 1; }
void StopPointRecording() { PointRecording = RecordingActive = 0; }

}  // namespace kv
