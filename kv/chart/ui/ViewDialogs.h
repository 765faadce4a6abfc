#pragma once
// The dialogs that set the chart view by numbers: the scale in chart units per pixel,
// the reference point (the view origin) and the chart's scope with its zoom limits.
// Each returns true on OK with its value changed.
#include <cstdint>

#include "kv/graphics/IRect.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

// The scale comes back within 1..2,000,000; the unit base follows "micron mode".
bool ExecuteScaleDlg(int32_t& scale);
bool ExecuteReperDlg(IPoint& point);
bool ExecuteScopeDlg(ScopeSettings& scope);

}  // namespace kv
