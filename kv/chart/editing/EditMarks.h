#pragma once
// The XOR marks of the chart editor's work modes (selection, the object being drawn, the
// edited contour and its picked nodes, the envelope), the checks that enable the
// split and join buttons, and the rules that keep smooth and symmetric joins intact
// when a node moves. Every mark drawn twice is gone again.
#include <cstdint>

#include "kv/graphics/IRect.h"

namespace kv {

struct TContObj;
struct TNodeObj;

// Chart colours of the marks, by role; the outline colour is WireframeColor and the
// selection-handle colour SelectionHandleColor.
extern int32_t NodeEditColor;
extern int32_t CurrentNodeColor;
extern int32_t StartPointColor;
extern int32_t ContourHighlightColor;
extern int32_t ChanNodeColor;

// Where the segment of the current node starts; the node handles are drawn from it.
extern IPoint SegmentStartPoint;

void SetEditMarkColors(int32_t workMode);
// By the work mode in ChartEdit.workMode; a second call erases.
void DrawEditMarks();
void DrawSelectedMarks(int32_t color);
void DrawCurrentNodeMarks();
void DrawCurrentNodeAltMark();
void DrawCurrentContourMark();
void DrawPickedNodeMarks();

bool CanUnsplitContours();
bool CanSplitContour();

// After node n of the current contour was edited: side 23 the node before, 24 the node
// after. Then the current figure's bounds are recomputed.
constexpr int32_t kJoinSideBefore = 23;
constexpr int32_t kJoinSideAfter = 24;
void KeepNodeJoin(int32_t n, TNodeObj& node, int32_t side);
// After node n of `contour` moved, both sides of it.
void KeepNodeJoins(TContObj& contour, int32_t n, TNodeObj& node);

}  // namespace kv
