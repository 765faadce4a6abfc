#pragma once
// The small samples of line and fill attributes: the current-attributes box of the
// editors, and the gradient previews of the colour dialogs. Both draw through the chart
// renderer into a plot bitmap of their own and leave the shared view and plot state as
// they found them.
#include <cstdint>

#include "kv/graphics/LineFillStyle.h"

namespace kv {

class TPaintBox;

// A rectangle of `width` x `height` at (x, y) showing the pixel line (outline only at
// width 1) and the fill: none, solid or a gradient.
void PaintFillSample(TPaintBox* box, const TFillObj& fill, int32_t x, int32_t height, int32_t width, int32_t y);
// The gradient over the whole box on silver, a linear one with its direction drawn from
// the centre.
void PaintGradientSample(TPaintBox* box, const GradientRec& gradient);

// Kind 0 is shown as 1, kinds above 3 as 3.
uint8_t ShownGradientKind(uint8_t kind);

}  // namespace kv
