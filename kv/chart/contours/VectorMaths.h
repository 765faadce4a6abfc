#pragma once
// Vectors of reals for corner counting, the inside-test angle sum and the bands of
// widened segments. Values only, no state.
#include <cstdint>

#include "kv/graphics/IRect.h"
#include "kv/graphics/PlaneGeometry.h"

namespace kv {

RealPoint IntToRealPoint(IPoint p);
// Throws RangeError when a coordinate does not fit in 32 bits.
IPoint RoundRealPoint(RealPoint v);
RealPoint AddVectors(RealPoint a, RealPoint b);
// b - a.
RealPoint SubtractVectors(RealPoint a, RealPoint b);
RealPoint ScaleVector(RealPoint v, double k);
double DotRealPoints(RealPoint a, RealPoint b);
double VectorLength(RealPoint v);
// A zero vector stays zero.
RealPoint NormalizeVector(RealPoint v);
// In -pi..pi, signed by the cross product; parallel and opposite vectors give 0.
double SignedVectorAngle(RealPoint a, RealPoint b);
// How far the path a -> b -> c turns at b.
double SignedTurnAngle(RealPoint a, RealPoint b, RealPoint c);
RealPoint RotateVector(RealPoint v, double angle);
// h = w / 2 toward zero, r = w - h.
void SplitWidth(int32_t w, int32_t& h, int32_t& r);

// The four corners of a segment widened to w0 at p0 and w1 at p1: the n side, n being
// the unit direction turned by a right angle, takes the odd unit.
struct SegmentBand {
  IPoint nSide0, nSide1;      // p0 + r0 n, p1 + r1 n
  IPoint otherSide0, otherSide1;  // p0 - h0 n, p1 - h1 n
};
SegmentBand CalcSegmentBand(IPoint p0, IPoint p1, int32_t w0, int32_t w1);

}  // namespace kv
