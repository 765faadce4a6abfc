#pragma once
// Integer points and IRectObj, the inclusive integer rectangle of every editor and view.
// Corner arithmetic is checked: a sum outside int32 throws the run-time OverflowError.
#include <cstdint>

namespace kv {

struct TKvStream;

struct IPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const IPoint&) const = default;
};

// A window-framework rectangle: Left, Top, Right, Bottom.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  bool operator==(const TRect&) const = default;
};

// Corners are inclusive: width = x2 - x1 + 1, so a flipped rectangle has a width of 0
// or below. Only NormalizeIRect and ScaleIRect establish x1 <= x2 and y1 <= y2.
struct IRectObj {
  int32_t x1 = 0;
  int32_t y1 = 0;
  int32_t x2 = 0;
  int32_t y2 = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const IRectObj&) const = default;
};

void GetMidPoint(IPoint a, IPoint b, IPoint& out);
void InterpolatePoint(IPoint a, IPoint b, IPoint& out, double t);
void MovePointBy(IPoint& p, int32_t dx, int32_t dy);
IPoint& AddPoint(IPoint& a, IPoint b);
bool IsSamePoint(IPoint a, IPoint b);
int32_t CalcPointDistance(IPoint a, IPoint b);
double CalcPointDistanceReal(IPoint a, IPoint b);
int32_t CalcXYDistance(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

IRectObj& InitIRect(IRectObj& rect, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
IRectObj& UpdateIRectSize(IRectObj& rect);
IRectObj& NormalizeIRect(IRectObj& rect);
IRectObj& CopyIRect(IRectObj& target, const IRectObj& source);
void MoveIRectTo(IRectObj& rect, int32_t x, int32_t y);
IRectObj& ShiftIRect(IRectObj& rect, int32_t dx, int32_t dy);
bool IsXYInIRect(const IRectObj& rect, int32_t x, int32_t y);
bool IsPointInIRect(const IRectObj& rect, IPoint p);
void ExtendIRectToPoint(IRectObj& rect, IPoint p);
void ScaleIRect(IRectObj& rect, double f);
bool IsIRectOverlapping(const IRectObj& a, const IRectObj& b);
bool IsIRectInside(const IRectObj& outer, const IRectObj& inner);
// Six int32: x1, y1, x2, y2, width, height; reading recomputes the size from the corners.
void WriteIRect(const IRectObj& rect, TKvStream& stream);
void ReadIRect(IRectObj& rect, TKvStream& stream);
void CopyIRectToRect(const IRectObj& rect, TRect& r);
IRectObj& InitIRectFromRect(const TRect& r, IRectObj& rect);
void InitIRectAroundPoint(IPoint p, IRectObj& rect, int32_t r);
int32_t CalcIRectDiagonal(const IRectObj& rect);
void CalcIRectRelativePos(IPoint p, const IRectObj& rect, double& fx, double& fy);
// The mouse at (x, y) drags handle 1..8 of `rect` (clockwise from the top-left corner);
// only the target's corners named by the handle change. `d` picks the leading axis of a
// corner drag, fx and fy keep the proportions.
void ResizeIRectByHandle(const IRectObj& rect, IRectObj& target, int32_t x, int32_t y, int32_t d, double fx,
                         double fy, int32_t handle, bool symmetric);

}  // namespace kv
