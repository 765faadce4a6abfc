#pragma once
// The suite's colour values (red in the low byte, then green, then blue) as Qt colours.
#include <QColor>
#include <cstdint>

namespace platform {

inline QColor ColorRefToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace platform
