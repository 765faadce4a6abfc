#pragma once
// Bezier nodes and contours: a start point and a singly linked list of nodes, each node
// the segment that ends at its anchor. The contour keeps its bounds, closedness, signed
// area and orientation true after every change; positions are 1-based and walk the list.
#include <cstdint>
#include <memory>

#include "kv/foundation/SmallBlocks.h"
#include "kv/graphics/IRect.h"
#include "kv/graphics/PlaneGeometry.h"

namespace kv {

struct TKvStream;

constexpr uint8_t kNodeStraight = 1;
constexpr uint8_t kNodeCurve = 2;
constexpr uint8_t kNodeSmooth = 4;
constexpr uint8_t kNodeSymmetric = 8;
constexpr int32_t kMaxContourNodes = 16000;
constexpr int32_t kNodeStreamSize = 25;
constexpr int32_t kContourStreamSize = 29;  // without its nodes

struct TNodeObj {
  // First, so that a contour's list is already a chain of free blocks when it goes.
  TNodeObj* next = nullptr;  // owned by the contour
  IPoint c1;                 // next to the segment's start
  IPoint c2;                 // next to the anchor
  IPoint anchor;             // where the segment ends
  uint8_t flags = 0;

  static void* operator new(std::size_t size) { return TakeSmallBlock<TNodeObj>(size); }
  static void operator delete(void* block, std::size_t size) { GiveSmallBlock<TNodeObj>(block, size); }
};

struct TContObj {
  IPoint start;
  TNodeObj* first = nullptr;
  IRectObj bounds;
  int32_t count = 0;
  uint8_t closed = 0;
  double area = 0;
  int32_t orientation = 0;
  TNodeObj* last = nullptr;  // kept for appends
  uint8_t stale = 0;         // an append left the totals behind: the next change recounts

  TContObj() = default;
  ~TContObj();
  TContObj(const TContObj&) = delete;
  TContObj& operator=(const TContObj&) = delete;

  static void* operator new(std::size_t size) { return TakeSmallBlock<TContObj>(size); }
  static void operator delete(void* block, std::size_t size) { GiveSmallBlock<TContObj>(block, size); }
};

// T(S, A, B): the one orientation measure; positive is clockwise on the screen.
double TriangleArea(IPoint s, IPoint a, IPoint b);

bool IsLineNode(const TNodeObj& n);
bool IsCurveNode(const TNodeObj& n);
bool IsSmoothNode(const TNodeObj& n);
bool IsSymmetricNode(const TNodeObj& n);
void SetNodePoint(TNodeObj& node, int32_t x, int32_t y);
std::unique_ptr<TNodeObj> NewNodeAt(IPoint p, uint8_t flags);
void CopyNodeData(TNodeObj& dst, const TNodeObj& src);
bool IsSameNode(const TNodeObj& a, const TNodeObj& b);
void MoveNodeBy(TNodeObj& node, int32_t dx, int32_t dy);
void MoveNodeTo(TNodeObj& node, int32_t x, int32_t y);
void ScaleNode(TNodeObj& node, int32_t cx, int32_t cy, double fx, double fy);
void WriteNode(const TNodeObj& node, TKvStream& stream);
bool ReadNode(TNodeObj& node, TKvStream& stream);

void InitContour(TContObj& cont, IPoint start);
void BuildLineContour(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TContObj& cont);
void BuildRectContour(const IRectObj& rect, TContObj& cont);
void ClearContour(TContObj& cont);
void CopyContour(TContObj& dst, const TContObj& src);

TNodeObj* GetContourNode(const TContObj& cont, int32_t n);
int32_t FindContourNodeIndex(const TContObj& cont, const TNodeObj* node);
IPoint GetSegmentStart(const TContObj& cont, int32_t n);
int32_t PrevNodeIndex(const TContObj& cont, int32_t n);
int32_t NextNodeIndex(const TContObj& cont, int32_t n);
TNodeObj* GetPrevContourNode(const TContObj& cont, int32_t n);
TNodeObj* GetNextContourNode(const TContObj& cont, int32_t n);

// Takes the node and returns true; a full contour refuses it and leaves it with the caller.
bool AddContourNode(TContObj& cont, std::unique_ptr<TNodeObj>& node);
// Before node n, 1 <= n <= count, shaping both halves of the split segment.
bool InsertContourNode(TContObj& cont, int32_t n, std::unique_ptr<TNodeObj>& node);
void DeleteContourNode(TContObj& cont, int32_t n);
void DropLastContourNode(TContObj& cont);
void RotateContourStart(TContObj& cont, int32_t n);
void ReverseContour(TContObj& cont);
void MoveContour(TContObj& cont, int32_t dx, int32_t dy);
void MoveContourStart(TContObj& cont, int32_t dx, int32_t dy);
void ScaleContour(TContObj& cont, int32_t cx, int32_t cy, double fx, double fy);
void RotateContour(TContObj& cont, IPoint centre, double s, double c);
void SkewContour(TContObj& cont, IPoint centre, int32_t handle, double a, double b);

void UpdateContourBounds(TContObj& cont);
int32_t CalcContourArea(TContObj& cont);
bool IsContourClosed(const TContObj& cont);
bool IsSameContour(const TContObj& a, const TContObj* b);
double MeasureContourLength(const TContObj& cont, int32_t mode, IPoint& point, RealPoint& direction,
                            double length);
void CalcContourCentroid(const TContObj& cont, IPoint& point);
void CountContourCorners(const TContObj& cont, int32_t& counter, TNodeObj*& node, int32_t& index);
// False when no chord is longer than 0 or the contour is full: nothing was split.
bool SplitLongestSegment(TContObj& cont);
void SplitContourToCount(TContObj& cont, int32_t n);

void WriteContour(const TContObj& cont, TKvStream& stream);
// False, with the stream's flag set, when the stored count is negative or more nodes are
// announced than the stream holds; nodes past the limit are read and dropped.
bool ReadContour(TContObj& cont, TKvStream& stream);

}  // namespace kv
