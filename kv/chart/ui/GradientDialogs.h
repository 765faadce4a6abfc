#pragma once
// The gradient dialogs of the chart editor. Each returns true on OK with its record
// changed; on Cancel the record is left byte for byte as it was.
#include <cstdint>

#include "kv/graphics/LineFillStyle.h"

namespace kv {

// The 9-point profile of a gradient (flag byte, then the values); OK sets the flag to 1.
bool ExecuteEqualizeDlg(uint8_t (&profile)[10]);
// Kind, colours, angle or centre or plateau, and the profile of one gradient.
bool ExecuteLinearDlg(GradientRec& gradient);

}  // namespace kv
