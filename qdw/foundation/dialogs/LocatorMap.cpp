/*
 * Computes the geometry of a small map of a table: its scales, box and dialog sizes, the
 * rectangles to paint and the view that a click selects. OpenLocatorState comes first, because it
 * stores the table pointer and the scales that painting and clicking both rely on. A click is
 * converted from pixels to a row and column, kept in the state and handed to the grid through a
 * hook; the next LocatorStrokes call then adds a rectangle for it. The state only points to the
 * table, which must outlive its use here.
 */
#include "qdw/foundation/dialogs/LocatorMap.h"

#include <algorithm>
#include <cmath>

#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/SavedState.h"

namespace qdw {

LocatorState Locator;

namespace {

// Length in pixels to which the longer side is fitted before the minimum sizes and the cell
// proportions are applied.
constexpr double kMapSize = 150;

int32_t RoundPixel(double x) {
  // Written as a negated test so that NaN is caught too; the cast below then gets only values that
  // fit int32.
  if (!(x > -1e9)) return -1000000000;
  if (x > 1e9) return 1000000000;
  return static_cast<int32_t>(std::nearbyint(x));
}

uint32_t Colour(int n) { return SavedState.colours[static_cast<size_t>(n)]; }

int32_t RowCount(const LocatorState& s) { return s.table ? s.table->rowCount : 0; }
int32_t RecordSize(const LocatorState& s) { return s.table && s.table->format ? s.table->format->recordSize : 0; }
int32_t ColumnCount(const LocatorState& s) { return s.table && s.table->format ? s.table->format->columnCount : 0; }

const ColumnEntry& Column(const LocatorState& s, int32_t c) { return s.table->format->columns[static_cast<size_t>(c)]; }

int32_t ColumnX(const LocatorState& s, int32_t c) { return RoundPixel(Column(s, c).offset * s.charScale); }

// The rectangle from (left - 1, top) to (right, bottom + 1), right and bottom exclusive.
LocatorStroke Box(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour, bool xorMode) {
  return {{left - 1, top, right, bottom + 1}, colour, xorMode};
}

void WindowRect(const LocatorState& s, std::vector<LocatorStroke>& out, int32_t row, int32_t column, int colour) {
  // Columns count from 1 and Column does no range check, so a column outside the table must stop
  // here.
  if (column < 1 || column > ColumnCount(s)) return;
  int32_t width = RoundPixel(s.visibleChars * s.charScale);
  // A view too small to cover a pixel is still drawn two pixels wide, and likewise high.
  if (width <= 0) width = 2;
  int32_t height = RoundPixel(s.visibleRows * s.rowScale);
  if (height <= 0) height = 2;
  const int32_t left = ColumnX(s, column) + 1, top = RoundPixel(row * s.rowScale);
  // The table area is filled with colour 6, so XOR with this mix cancels it and leaves the wanted
  // colour wherever nothing else was drawn.
  out.push_back(Box(left, top, left + width, top + height, Colour(colour) ^ Colour(6), true));
}

}  // namespace

void ComputeLocatorScales(LocatorState& s, int32_t rowCount, int32_t recordSize, int32_t rowHeight, int32_t charWidth) {
  // The added 5 keeps both divisors above zero for an empty table.
  const double a = static_cast<double>(rowCount) + 5, b = static_cast<double>(recordSize) + 5;
  const double sa = kMapSize / a, sb = kMapSize / b;
  // The smaller scale makes both sides fit. With 95 rows and 45 characters, a is 100 and b is 50,
  // so 1.5 is chosen over 3 and the box is 150 high and 75 wide. The width is below 80, so
  // charScale becomes 1.6; cells 20 high and 10 wide then double rowScale to 3, giving a box 300
  // high and 80 wide.
  s.rowScale = s.charScale = sa <= sb ? sa : sb;
  int32_t height = RoundPixel(a * s.rowScale), width = RoundPixel(b * s.charScale);
  if (width < 80) s.charScale = 80 / b;
  if (height < 20) s.rowScale = 20 / a;
  // Without a grid to measure the map stays square per character.
  if (rowHeight > 0 && charWidth > 0) s.rowScale = s.rowScale * rowHeight / charWidth;
  // Measured again because the minimum sizes and the cell proportions may have changed either
  // scale.
  height = RoundPixel(a * s.rowScale);
  width = RoundPixel(b * s.charScale);
  s.boxHeight = height;
  s.boxWidth = width;
}

void OpenLocatorState(LocatorState& s, BaseFileObj& table, int32_t visibleRows, int32_t visibleChars,
                      int32_t rowHeight, int32_t charWidth) {
  // Starting from a fresh state also drops the choice made in an earlier opening.
  s = LocatorState{};
  s.table = &table;
  s.visibleRows = visibleRows;
  s.visibleChars = visibleChars;
  if (table.status) {
    s.savedTopRow = table.status->topRow;
    s.savedLeftColumn = table.status->leftColumn;
  }
  ComputeLocatorScales(s, RowCount(s), RecordSize(s), rowHeight, charWidth);
}

LocatorLayout LayoutLocator(const LocatorState& s) {
  LocatorLayout l;
  // The box begins 5 pixels down. A box 150 high ends at 155, which puts the buttons at 160 and
  // makes the dialog 215 high.
  const int32_t boxBottom = 5 + s.boxHeight;
  l.dialogHeight = boxBottom + 60;
  l.dialogWidth = s.boxWidth + 20;
  l.buttonTop = boxBottom + 5;
  return l;
}

void PlaceLocator(int32_t dialogWidth, int32_t dialogHeight, int32_t anchorX, int32_t anchorY, int32_t screenWidth,
                  int32_t screenHeight, int32_t& left, int32_t& top) {
  // An anchor at x 100 with a dialog 170 wide would give -70, so left becomes 0. The right and
  // bottom edges are tested after this, on the corrected corner.
  top = std::max(anchorY - dialogHeight, 0);
  left = std::max(anchorX - dialogWidth, 0);
  if (left + dialogWidth > screenWidth) left = screenWidth - dialogWidth;
  if (top + dialogHeight > screenHeight) top = screenHeight - dialogHeight;
}

void ChooseLocatorPosition(LocatorState& s, double x, double y) {
  if (!s.table || !s.table->format || s.rowScale <= 0 || s.charScale <= 0) return;
  const int32_t rows = RowCount(s), size = RecordSize(s), columns = ColumnCount(s);
  // Half the view is subtracted to centre it on the click: y 60 at 3 pixels per row is row 20, and
  // with 10 visible rows the view starts at 15.
  const int32_t row = std::clamp(RoundPixel(y / s.rowScale - s.visibleRows / 2.0), 0, std::max(rows, 0));
  const int32_t ch = std::clamp(RoundPixel(x / s.charScale - s.visibleChars / 2.0), 1, std::max(size, 1));
  int32_t column = columns;
  // Takes the first column whose end reaches the character. The last column is the preset result,
  // so the loop need not test it.
  for (int32_t c = 1; c < columns; ++c) {
    if (Column(s, c).offset + Column(s, c).width >= ch) {
      column = c;
      break;
    }
  }
  s.chosenRow = row;
  s.chosenColumn = column;
  if (Hooks().MoveGridViewHook) Hooks().MoveGridViewHook(row, column);
}

std::vector<LocatorStroke> LocatorStrokes(const LocatorState& s) {
  std::vector<LocatorStroke> out;
  if (!s.table || !s.table->format) return out;
  const int32_t columns = ColumnCount(s);
  const int32_t tableWidth = RoundPixel(RecordSize(s) * s.charScale);
  const int32_t tableHeight = RoundPixel(RowCount(s) * s.rowScale);
  out.push_back(Box(0, 0, tableWidth, tableHeight, Colour(6), false));

  // The last block column is compared with the column count because its entry is read below
  // without a check.
  if (IsBlockSet(*s.table) && s.table->status->blockLastColumn <= columns) {
    const qdFileStatusObj& st = *s.table->status;
    const int32_t left = ColumnX(s, st.blockFirstColumn) + 1;
    int32_t right = RoundPixel((Column(s, st.blockLastColumn).offset + Column(s, st.blockLastColumn).width) * s.charScale);
    const int32_t top = RoundPixel(st.blockFirstRow * s.rowScale);
    int32_t bottom = RoundPixel(st.blockLastRow * s.rowScale);
    // A block thinner than a pixel in the map still gets one pixel each way.
    if (top == bottom) bottom = top + 1;
    if (left == right) right = left + 1;
    out.push_back(Box(left, top, right, bottom, Colour(7), false));
  }

  WindowRect(s, out, s.savedTopRow, s.savedLeftColumn, 1);

  // Starts at 2 because these lines mark the left edges of columns, and the first one lies at the
  // table's border.
  for (int32_t c = 2; c <= columns; ++c) out.push_back({{ColumnX(s, c), 0, ColumnX(s, c) + 1, tableHeight}, Colour(3), true});
  const uint32_t mark = Colour(8) ^ Colour(6);
  if (s.table->status) {
    const int32_t current = s.table->status->currentColumn;
    if (current >= 1 && current <= columns) {
      // The first and last columns are stretched to the table's edges, which also means no column
      // after the last is looked up.
      const int32_t left = current == 1 ? 0 : ColumnX(s, current);
      const int32_t right = current == columns ? tableWidth : ColumnX(s, current + 1);
      out.push_back(Box(left, 0, right, tableHeight, mark, true));
    }
    const int32_t y = RoundPixel(s.table->status->currentRow * s.rowScale);
    // The row mark is built from one-pixel lines; the cap by box height keeps a very large row
    // scale from producing a huge list.
    const int32_t lines = std::min(RoundPixel(s.rowScale), std::max(s.boxHeight, 0) + 1);
    for (int32_t k = 0; k < lines; ++k) out.push_back({{0, y + k, tableWidth, y + k + 1}, mark, true});
  }

  // Added last, so it combines with everything drawn before it; until the first click both values
  // are -1.
  if (s.chosenRow >= 0 && s.chosenColumn >= 0) WindowRect(s, out, s.chosenRow, s.chosenColumn, 2);
  return out;
}

}  // namespace qdw
