#pragma once
// Operations on one contour beyond editing its list: straight segments to curves and
// curves to straight chords, dropping nearly collinear nodes, simplifying within a
// tolerance, measuring node ranges, flattening picked runs, fitting one Bezier segment
// and the angle sum of the inside test.
#include <cstdint>

#include "kv/chart/contours/Contour.h"

namespace kv {

struct I2ArrayObj;

void CurveContourSegments(TContObj& cont);
void DropCollinearNodes(TContObj& cont);

void FindFarthestNode(const TContObj& cont, int32_t a, int32_t b, IPoint& point, int32_t& index, int32_t& distance);
void SimplifyContourRange(TContObj& cont, int32_t a, int32_t b, int32_t& dropped, bool& stop, double tolerance);
void SimplifyContourFrom(TContObj& cont, int32_t start, int32_t& dropped, double tolerance);
// Simplifies between nodes a and b, which stay; `dropped` counts the nodes taken out.
void SimplifyContourBetween(TContObj& cont, int32_t a, int32_t b, int32_t& dropped, double tolerance);
void SimplifyContour(TContObj& cont, double tolerance);
void SimplifyContourBest(TContObj& cont, double tolerance);

// Mode 0 Euclidean, 1 Chebyshev chord lengths of nodes a + 1 .. b; other modes add 0.
double MeasureNodeRange(const TContObj& cont, int32_t a, int32_t b, int32_t mode);

// Replaces the contour by straight nodes along its plotted outline; n > 20 plots at half
// a pixel per unit with 1/n as the curve step.
void FlattenContour(TContObj& cont, int32_t n);
// The picks are (contour, node) pairs; picks of other contours than `contourNumber` are
// dropped first, so the run is always of this contour. False when nothing is picked.
bool GetPickedNodeRun(TContObj& cont, int32_t contourNumber, I2ArrayObj& picks);
void FlattenPickedNodes(TContObj& cont, int32_t contourNumber, I2ArrayObj& picks, int32_t n);

// Fits one cubic to the contour seen as a polyline; the result is left in FitP0..FitP3.
extern IPoint FitP0, FitC1, FitC2, FitP3;
extern double FitError;
void FitBezierSegment(const TContObj& cont, double toleranceFactor);
double EvaluateFit(const TContObj& cont, IPoint c1, IPoint c2);

// The angle the contour's chords sweep around p, times the orientation: about 2 pi
// inside a closed contour, about 0 outside; 0 outside the bounds or for zero area.
double CalcWindingAngle(const TContObj& cont, IPoint p);
// The same sum for one chord by k midpoint steps (kept for callers that integrate).
double IntegrateSegmentAngle(IPoint p, IPoint s, IPoint a, int32_t k);
// Whether p lies inside by the winding of the chords.
bool IsInsideByWinding(const TContObj& cont, IPoint p);

}  // namespace kv
