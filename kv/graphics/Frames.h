#pragma once
// Bounded rings and point trails: TailObj (a FIFO ring of fixed-size records), FrameObj
// (a ring of points with running bounds and a closed flag), PolyFrameObj (a bounded set
// of frames) and the shared buffers into which the plotting layer records outlines
// instead of drawing them.
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/graphics/IRect.h"

namespace kv {

struct IArrayObj;

// Holds `capacity` records; a record goes to the slot after the write index and comes
// from the slot after the read index. The buffer has one spare slot, never used.
struct TailObj {
  uint16_t capacity = 0;
  uint16_t readIndex = 0;
  uint16_t writeIndex = 0;
  uint16_t recordSize = 0;
  uint16_t count = 0;
  uint8_t empty = 1;
  uint8_t full = 0;
  std::unique_ptr<uint8_t[]> buffer;  // (capacity + 1) x record size bytes, counted

  TailObj() = default;
  ~TailObj();  // uncounts a buffer still held
  TailObj(const TailObj&) = delete;
  TailObj& operator=(const TailObj&) = delete;
};

// Capacity and record size must each be below 65536, else RangeError.
void InitTailObj(TailObj& queue, int32_t capacity, int32_t recordSize);
void DoneTailObj(TailObj& queue);
bool PutTailObjItem(TailObj& queue, const void* record);
// An empty ring zero-fills the out record.
void TakeTailObjItem(TailObj& queue, void* record);
// The n-th oldest record (0 the oldest) without removing it; n is not checked against
// the count, only kept inside the ring.
void PeekTailObjItem(const TailObj& queue, void* record, int32_t n);

struct FrameObj : TailObj {
  IRectObj bounds;
  uint8_t closed = 0;
};

void InitFrameObj(FrameObj& frame, int32_t capacity);
void DoneFrameObj(FrameObj& frame);
bool AddFramePoint(FrameObj& frame, IPoint p);
bool CloseFrame(FrameObj& frame);
// Moves the points of `source` into `target`, set up with room for exactly them.
void TransferFrame(FrameObj& source, FrameObj& target);
// The point n (0 the oldest) of a frame.
IPoint FramePoint(const FrameObj& frame, int32_t n);

constexpr int32_t kMaxPolyFrames = 4000;

struct PolyFrameObj {
  std::vector<std::unique_ptr<FrameObj>> frames;  // entries 1..capacity at [0..capacity-1]
  uint16_t capacity = 0;
  uint16_t count = 0;

  PolyFrameObj() = default;
  ~PolyFrameObj();
  PolyFrameObj(const PolyFrameObj&) = delete;
  PolyFrameObj& operator=(const PolyFrameObj&) = delete;
};

void InitPolyFrameObj(PolyFrameObj& set, int32_t capacity);
void ClearPolyFrameObj(PolyFrameObj& set);
void DonePolyFrameObj(PolyFrameObj& set);
// A full set posts "Too many frames"; otherwise the points of `frame` move into a new
// entry and `frame` is left empty.
void AddPolyFrame(PolyFrameObj& set, FrameObj& frame);

// ---- Shared recording buffers ----

constexpr int32_t kRecordFrameCapacity = 32000;
constexpr int32_t kPointBufferCapacity = 32000;
constexpr int32_t kPathLengthCapacity = 4000;
constexpr int32_t kFrameValueCapacity = 3000;

extern std::unique_ptr<PolyFrameObj> RecordedFrameSet;
extern std::unique_ptr<FrameObj> RecordFrame;
extern std::unique_ptr<IArrayObj> FrameValueList;
extern std::vector<IPoint> PointBuffer;
extern int32_t PointCount;
extern std::vector<int32_t> PathLengthList;
extern int32_t PathCount;
extern uint8_t FrameRecording;
extern uint8_t PointRecording;
extern uint8_t RecordingActive;

void CreateFrameBuffers();
void FreeFrameBuffers();
void StartFrameRecording();
void StopFrameRecording();
void CreatePointBuffer();
void FreePointBuffer();
void StartPointRecording();
void StopPointRecording();

}  // namespace kv
