#pragma once
// The table grid of dialog forms without its window: one base seen through a box of a
// given size, the areas of the locked row and column, the row numbers, the title row,
// the data and the status line, the shown and the current cell, and the keys and the
// mouse that move them. Only the rows on view are read, so a base of any length scrolls
// at the cost of one screen of records. The window draws it (ui/KvTableUnit.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/dialogs/DialogForms.h"
#include "kv/language/dialogs/TableSettings.h"

namespace kv {

struct GridArea {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
};

struct TableGrid {
  BaseFileObj base;
  TableSettings pending;
  TableSettings applied;
  // The box and the font the window measured.
  int32_t boxWidth = 0, boxHeight = 0;
  int32_t charWidth = 8, fontHeight = 16, scrollBarSize = 16;
  int32_t rowHeight = 16, hMargin = 0, vMargin = 0;
  GridArea lockedColumnArea, rowNumberArea, lockedRowArea, headerArea, dataArea, statusArea;
  GridArea vBarArea, hBarArea;  // empty when the bar is not used
  int32_t lastRow = 0, lastColumn = 0, shownRows = 0;
  int32_t mouseX = -1, mouseY = -1;
  std::vector<CellLink> links;
  int64_t recordReads = 0;
  uint32_t shownTurn = 0;  // the base's followTurn the grid was laid out for
};

// Opens the base (BSF added when missing) with the settings slot; false with error 40
// when it does not exist, or with the open's error.
bool BindTableGrid(TableGrid& grid, std::string_view name, const TableSettings& slot);
void ReleaseTableGrid(TableGrid& grid);
void LayoutTableGrid(TableGrid& grid);
// Pixel width of a column: its characters and the margins.
int32_t GridColumnWidth(const TableGrid& grid, int32_t column);
// Row 0 the title row, -1 the locked row; column -1 the locked column. Clipped to the
// data area's right and bottom.
GridArea GridCellArea(const TableGrid& grid, int32_t row, int32_t column);
// The row's record (blanks past the end, the title line for row 0); counts the reads.
std::string GridRowRecord(TableGrid& grid, int32_t row);
std::string GridCellText(TableGrid& grid, const std::string& record, int32_t column);
bool IsCellShown(const TableGrid& grid, int32_t row, int32_t column);
// Axis 1 rows, 2 columns; true when the view moved.
bool ScrollTableGrid(TableGrid& grid, int32_t axis, int32_t position);
// Virtual-key codes; shift bit 0 Shift, bit 2 Ctrl. True (and key 0) when the current
// cell or the view changed. The caret flags tell where the in-place editor's caret is.
bool TableGridKeyDown(TableGrid& grid, int32_t& key, int32_t shift, bool caretAtStart, bool caretAtEnd);
bool TableGridMouseDown(TableGrid& grid, int32_t button, int32_t x, int32_t y);
// The nomenclature dialog of the cell under the last mouse-down; false when the cell
// has no link.
bool OpenCellNomenclature(TableGrid& grid);
std::string TableGridStatusText(TableGrid& grid);
// The grid's base as its files are now, when another program (or a program of this one)
// changed them since the grid last looked: rows counted again, new files opened, the
// grid laid out again. True when anything moved; the window then shows it before the
// person goes on. The base may be closed after it, when its files no longer open.
bool FollowTableGrid(TableGrid& grid);
// Writes the person's text into the current cell (never into a read-only grid's base).
// TooWide: a number wider than the column, nothing written (the caller says it, naming
// what the cell keeps). Refused: nothing written, with the error set; when the base's
// files were changed by another program the base is opened again (it may stay closed
// when the new files do not open).
enum class GridWrite { Written, TooWide, Refused };
GridWrite WriteTableGridCell(TableGrid& grid, std::string_view text);

// The rows and columns the grid's sort orders: the block of the base's status when one
// is set (cut to the base), else every row and column.
struct GridBlock {
  int32_t firstRow = 0, firstColumn = 0, lastRow = 0, lastColumn = 0;
};
GridBlock GridSortBlock(const TableGrid& grid);
// Sorts the rows of GridSortBlock in the grid's base (SortBlock, KvBlockPro.h: the order
// character and up to three key columns, 0 for none). False with its error set when the
// sort refused, and false at once for a read-only grid, whose base is never changed.
bool SortTableGrid(TableGrid& grid, char order, int32_t key1, int32_t key2, int32_t key3);

}  // namespace kv
