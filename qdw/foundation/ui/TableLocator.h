#pragma once
// The table locator: a small modal map of the current table in the general dialog; a
// click or drag in it moves the table window there at once.
#include <QImage>
#include <QPoint>
#include <cstdint>

#include "qdw/foundation/dialogs/LocatorMap.h"

namespace qdw {

// True when the user closed the locator with OK; on false the caller puts the view back
// to the saved top row and left column. `anchor` is the screen point of the dialog's
// bottom-right corner.
bool ShowTableLocator(BaseFileObj& table, int32_t visibleRows, int32_t visibleChars, int32_t rowHeight,
                      int32_t charWidth, QPoint anchor);

// The map as the locator draws it (tests look at its pixels).
QImage DrawLocatorMap(const LocatorState& s);

}  // namespace qdw
