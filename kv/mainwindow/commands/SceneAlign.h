#pragma once
// Lining up the selected scene objects along a common edge or centre line and spreading
// them along the other axis, at a fixed spacing or with equal gaps. The selection is
// walked in the order it was made.
#include <cstdint>

#include "kv/graphics/IRect.h"

namespace kv {

// The rectangle spanned by the selected objects' anchors (chart units): its width is the
// distance between the leftmost and rightmost anchor. Nothing selected: (0, 0)-(0, 0).
IRectObj SelectedObjectsBounds();
// The equal horizontal and vertical gaps between the selected objects' hit rectangles, in
// chart units (negative when they overlap; 0 with fewer than two objects).
void SelectedObjectsGaps(double& gx, double& gy);
// Axis 0 aligns to a horizontal line, 1 to a vertical one; edge 0 first, 1 middle, 2
// second. The screen coordinate of the line; 0 for other values.
int32_t AlignmentLine(int32_t axis, int32_t edge);
// Mode 0 does not spread; 1, 2, 3 spread at `spacing` pixels between the first corners,
// centres or second corners; others spread with equal gaps. A spacing below 1 is the span
// of the anchors divided into equal steps.
void AlignSelectedObjects(int32_t axis, int32_t edge, int32_t mode, int32_t spacing);

}  // namespace kv
