#pragma once
// What the grid's three source files share: the colour slots of the saved state and the
// display switches, in their stored order.
#include <QColor>

#include <cstdint>

#include "qdw/foundation/tables/SavedState.h"
#include "platform/qt/ColorRef.h"

namespace qdw::grid {

enum Slot {
  GridBackColor = 1, GridTextColor, GridLineColor, FrozenTextColor, TitleBackColor, EmptyAreaColor, BlockBackColor,
  CursorRowBackColor, BlockCursorRowBackColor, CursorMarkColor, EditBackColor, EditBlockBackColor, EditTextColor,
  ProtectedTextColor
};

inline uint32_t Colour(Slot s) { return SavedState.colours[static_cast<size_t>(s)]; }
// The slots hold Windows colour values: red in the low byte.
inline QColor ToQColor(uint32_t c) { return platform::ColorRefToQColor(c); }

enum Switch { RowNumbers, Titles, VerticalBar, HorizontalBar, Corner, StatusBar, VerticalLines, HorizontalLines, Frames3D };

}  // namespace qdw::grid
