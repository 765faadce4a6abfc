#pragma once
// The table locator's map: the whole current table scaled into a small box, with the
// block, the columns, the current cell and the part of the table in view; a click in
// the map chooses the part to show. The dialog in the windows library draws what
// LocatorStrokes lists and passes the mouse to ChooseLocatorPosition.
#include <cstdint>
#include <vector>

#include "qdw/foundation/core/Utilities.h"

namespace qdw {

struct BaseFileObj;

struct LocatorState {
  BaseFileObj* table = nullptr;
  int32_t visibleRows = 0;
  int32_t visibleChars = 0;
  int32_t savedTopRow = 1;  // the view when the locator opened
  int32_t savedLeftColumn = 1;
  double rowScale = 1;   // pixels per row
  double charScale = 1;  // pixels per character
  int32_t boxWidth = 0;
  int32_t boxHeight = 0;
  int32_t chosenRow = -1;  // -1 until the first click
  int32_t chosenColumn = -1;
  uint8_t dragging = 0;
};

// The locator that is open.
extern LocatorState Locator;

// Scales and box size for a table of that many rows and characters, keeping the
// proportions of the grid's row height and character width.
void ComputeLocatorScales(LocatorState& s, int32_t rowCount, int32_t recordSize, int32_t rowHeight, int32_t charWidth);
// Remembers the table and its view and computes the scales; no choice yet.
void OpenLocatorState(LocatorState& s, BaseFileObj& table, int32_t visibleRows, int32_t visibleChars,
                      int32_t rowHeight, int32_t charWidth);

// The dialog's client size around the box, and its top-left corner when its bottom-right
// corner is put at the anchor and then moved fully onto the screen.
struct LocatorLayout {
  int32_t dialogWidth = 0;
  int32_t dialogHeight = 0;
  int32_t buttonTop = 0;
};
LocatorLayout LayoutLocator(const LocatorState& s);
void PlaceLocator(int32_t dialogWidth, int32_t dialogHeight, int32_t anchorX, int32_t anchorY, int32_t screenWidth,
                  int32_t screenHeight, int32_t& left, int32_t& top);

// Makes the point the centre of the new view and moves the table window there.
void ChooseLocatorPosition(LocatorState& s, double x, double y);

// One filled rectangle of the map, right and bottom exclusive; with `xorMode` the colour
// is combined with what lies below it.
struct LocatorStroke {
  IntRect rect;
  uint32_t colour = 0;  // 0x00BBGGRR
  bool xorMode = false;
};
std::vector<LocatorStroke> LocatorStrokes(const LocatorState& s);

}  // namespace qdw
