#pragma once
// TPolyObj, the figure: up to 4000 contours drawn with one line style and filled with one
// fill style, with derived totals, factories, transformations and the constructions that
// derive new contours from a figure (hull, diameter, one merged path, copied handles).
#include <cstdint>
#include <memory>
#include <vector>

#include "kv/chart/contours/Contour.h"
#include "kv/graphics/LineFillStyle.h"

namespace kv {

struct IArrayObj;

constexpr int32_t kMaxPolyContours = 4000;

class TPolyObj : public TFillObj {
 public:
  std::vector<std::unique_ptr<TContObj>, SmallBlockAllocator<std::unique_ptr<TContObj>>> contours;  // contour n at [n - 1]
  IRectObj bounds;
  double area = 0;
  int32_t nodeTotal = 0;

  int32_t count() const { return int32_t(contours.size()); }
  TContObj& contour(int32_t n) const { return *contours[size_t(n - 1)]; }

  static void* operator new(std::size_t size) { return TakeSmallBlock<TPolyObj>(size); }
  static void operator delete(void* block, std::size_t size) { GiveSmallBlock<TPolyObj>(block, size); }
};

void InitPoly(TPolyObj& figure);
// Takes the contour; a figure of 4000 contours refuses it and leaves it with the caller.
bool AddPolyContour(TPolyObj& figure, std::unique_ptr<TContObj>& contour);
void DeletePolyContour(TPolyObj& figure, int32_t n);
void ClearPolyContours(TPolyObj& figure);
void ClearPoly(TPolyObj& figure);
void CopyPoly(TPolyObj& dst, const TPolyObj& src);
bool IsSamePoly(const TPolyObj& a, const TPolyObj* b);
bool IsRectanglePoly(const TPolyObj& figure);
void UpdatePolyBounds(TPolyObj& figure);

std::unique_ptr<TPolyObj> NewRectPoly(const IRectObj& rect);
std::unique_ptr<TPolyObj> NewRectPolyFromScreen(const IRectObj& rect);
std::unique_ptr<TPolyObj> NewLinePoly(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Null for n < 1 (a polygon needs a side).
std::unique_ptr<TPolyObj> NewRegularPolygonPoly(const IRectObj& rect, int32_t n, bool onAxis);
std::unique_ptr<TPolyObj> NewEllipsePoly(const IRectObj& rect, bool screen);

void MovePoly(TPolyObj& figure, int32_t dx, int32_t dy);
void ScalePoly(TPolyObj& figure, int32_t cx, int32_t cy, double fx, double fy);
void RotatePoly(TPolyObj& figure, IPoint centre, double s, double c);
void SkewPoly(TPolyObj& figure, IPoint centre, int32_t handle, double a, double b);
void CurvePolySegments(TPolyObj& figure);
void MapPolyToScreen(TPolyObj& figure);
void MapPolyToWorld(TPolyObj& figure);
void SnapPolyWidth(TPolyObj& figure);

void WritePoly(const TPolyObj& figure, TKvStream& stream);
// False with the stream's flag set on a damaged stream; what was read stays.
bool ReadPoly(TPolyObj& figure, TKvStream& stream);

void CalcPolyCentroid(const TPolyObj& figure, IPoint& point);
// role: 1 first control point, 2 second, 3 anchor or start point (node 0).
void FindFarthestPolyPoint(const TPolyObj& figure, IPoint point, IPoint& farthest, double& distance,
                           int32_t& role, int32_t& node, int32_t& contour);
void BuildPolyHull(const TPolyObj& figure, TPolyObj& target, int32_t margin);
void BuildPolyDiameter(const TPolyObj& figure, TPolyObj& target);
void CopyPolyHandles(TPolyObj& figure, const TPolyObj& source, double fx, double fy);
void MergePolyContours(TPolyObj& figure, IArrayObj& bridges, int32_t& index);

}  // namespace kv
