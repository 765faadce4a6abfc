#pragma once
// TEnvObj: the envelope that bends chart objects. It starts as a rectangle around them;
// the user drags its four corners and bends its sides, and every point of the objects is
// mapped from the starting rectangle into it: bilinearly for straight sides, through a
// curved patch for bent sides, or stretched about a reference point.
#include <cstdint>
#include <memory>

#include "kv/chart/contours/Contour.h"
#include "kv/graphics/IRect.h"

namespace kv {

class TPolyObj;
class TChanel;
struct TChanNode;

struct TEnvObj {
  std::unique_ptr<TContObj> contour;  // four nodes: Q0 .. Q3 from the start corner Q3
};

// The stretch mode of drag kind 31 and its reference points, set by the chart editor.
extern uint8_t EnvelopeStretchMode;
extern IPoint EnvelopeReference;
extern IPoint EnvelopeMovedReference;

void InitEnvelope(TEnvObj& envelope, const IRectObj& rect);
void DoneEnvelope(TEnvObj& envelope);
void DrawEnvelope(const TEnvObj& envelope);
void DrawEnvelopeHandles(const TEnvObj& envelope);
// -1 none, 0 the start corner (also for node 4), 1..3 the other corners.
int32_t HitEnvelopeNode(const TEnvObj& envelope, int32_t x, int32_t y);

void MapPointBilinear(IPoint& p, const IRectObj& rect, const TContObj& contour);
void MapPointCoons(IPoint& p, const IRectObj& rect, const TContObj& contour);
void MapPointStretch(IPoint& p, const IRectObj& rect);
void MapEnvelopePoint(IPoint& p, bool curved, const IRectObj& rect, const TContObj& contour);

void DistortPoly(TPolyObj& figure, const IRectObj& rect, const TContObj& contour);
void DistortChanel(TChanel& channel, const IRectObj& rect, const TContObj& contour);
void DistortChanNodeTree(TChanNode& node, const IRectObj& rect, const TContObj& contour, bool curved);

}  // namespace kv
