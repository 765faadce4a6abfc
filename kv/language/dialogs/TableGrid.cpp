/*
 * Holds the working state of a table shown over a base file: which cells are on view, where each
 * part of the box lies, and how keys, clicks, edits and sorts change that. Binding opens the base
 * and copies the slot's settings into `pending`; each layout then turns `pending` and the base's
 * status into areas, the last shown row and column, and the `applied` settings. Input handlers
 * change the status and lay out again, so cell areas and hit tests are only as fresh as the last
 * layout. Current row, first shown row and locked parts live in the base's status object, which
 * can be replaced when the base is opened again.
 */
#include "kv/language/dialogs/TableGrid.h"

#include <algorithm>
#include <cmath>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/language/bases/KvBaseFile.h"
#include "kv/language/bases/KvBlockPro.h"
#include "kv/language/elements/KvVarType.h"
#include "platform/Paths.h"

namespace kv {

namespace {

// Dereferences the status without a test, so it needs a grid whose base is open.
kvFileStatusObj& Status(TableGrid& g) { return *g.base.status; }
int32_t Columns(const TableGrid& g) { return BaseColumnCount(g.base); }

// Rounds log10 + 1 instead of cutting it, so the result is never below the true digit count but
// can be one above it: 31 rows give 2, 32 rows already give 3, and 1000 give 4.
int32_t DigitCount(int32_t rows) {
  if (rows < 1) return 1;
  return static_cast<int32_t>(std::lround(std::log10(static_cast<double>(rows)) + 1.0));
}

void RefreshRows(TableGrid& g) {
  if (!g.base.open) return;
  const int64_t records = g.base.file.Size();
  // One record of the file is not a row, so 51 records mean 50 rows. The cap below INT32_MAX
  // leaves room for row + 1, and a size under 1 keeps the old count.
  if (records >= 1) g.base.rowCount = static_cast<int32_t>(std::min<int64_t>(records - 1, INT32_MAX - 1));
}

// The first shown column from which the base's last column is shown whole.
int32_t FirstColumnShowingLast(const TableGrid& g) {
  // Adds widths from the last column leftwards until the data area overflows. With an area of 100
  // and widths 40, 50 and 30 the sums are 30, 80 and 120, so column 1 breaks the loop and the
  // answer is 2. The clamp covers a last column wider than the area (it is still the answer) and a
  // base without columns (1).
  const int32_t columns = Columns(g);
  int32_t width = 0;
  int32_t c = columns;
  while (c >= 1) {
    width += GridColumnWidth(g, c);
    if (width > g.dataArea.width()) break;
    --c;
  }
  return std::clamp(c + 1, 1, std::max(columns, 1));
}

// The first row that puts the base's last row at the bottom: 50 rows with 20 shown give 31. A base
// shorter than the view gives 1.
int32_t MaxFirstRow(const TableGrid& g) { return std::max(1, g.base.rowCount - g.shownRows + 1); }

}  // namespace

bool BindTableGrid(TableGrid& g, std::string_view name, const TableSettings& slot) {
  std::string file = EnsureBsfExtension(name);
  if (!FindBaseFile(file)) {
    SetCurrentErrorNumberText(40, platform::OnDiskName(file));
    return false;
  }
  OpenBase(g.base, file);
  if (CurrentError.flag || !g.base.open) return false;
  g.shownTurn = g.base.followTurn;
  // Layout reads `pending` and writes `applied`, so the settings asked for survive a layout that
  // had to drop the scroll bars.
  g.pending = slot;
  g.applied = slot;
  // A negative point means no click yet; OpenCellNomenclature then takes the current cell.
  g.mouseX = g.mouseY = -1;
  StatusRecord record;
  std::copy(std::begin(slot.status), std::end(slot.status), record.begin());
  SetStatusRecord(Status(g), record);
  std::string search = TrimText(slot.search);
  // A search of the form @NAME is replaced by the variable's value, looked up in upper case. A
  // lone @ fails the size test and is searched for as it stands.
  if (search.size() > 1 && search[0] == '@') {
    TypedValue v;
    FindNamedVariable(TextToUpper(TrimText(search.substr(1))), v);
    search = v.kind == kValueNumber ? RealToText(v.number) : ValueText(v);
  }
  if (!search.empty()) {
    // The search takes no base argument and works on the current one, so the grid's base stands in
    // for the call and the caller's base is put back before the result is used.
    BaseFileObj* saved = CurrentBase;
    CurrentBase = &g.base;
    int32_t row = Status(g).currentRow;
    const bool found = SearchBaseText(search, row);
    CurrentBase = saved;
    if (found && !CurrentError.flag) Status(g).currentRow = row;
  }
  g.links = LinksOfBase(g.base.dataFileName);
  return true;
}

void ReleaseTableGrid(TableGrid& g) {
  if (g.base.open) CloseBase(g.base);
  g.links.clear();
}

// Columns count from 1, and a number outside the base gives 0, so sums over columns need no test
// of their own. A column of 10 characters at 8 pixels with a margin of 3 is 10 * 8 + 6 = 86 wide.
int32_t GridColumnWidth(const TableGrid& g, int32_t column) {
  if (column < 1 || column > Columns(g)) return 0;
  return g.base.format->columns[static_cast<size_t>(column)].width * g.charWidth + 2 * g.hMargin;
}

// Carves the box into areas from the outside in, then checks whether locked parts and scroll bars
// are needed at all. Dropping them enlarges the data area, so the pass is repeated. The row test
// and the column test can each drop their parts only once, so at most two passes drop something
// and the third always ends settled.
void LayoutTableGrid(TableGrid& g) {
  if (!g.base.open) return;
  RefreshRows(g);
  kvFileStatusObj& st = Status(g);
  TableSettings s = g.pending;
  g.hMargin = s.vLines ? 3 : 0;
  g.vMargin = s.hLines ? 2 : 0;
  g.rowHeight = std::max(1, g.fontHeight + 2 * g.vMargin);
  int32_t lockedRow = st.lockedRow;
  int32_t lockedColumn = st.lockedColumn;
  bool useV = s.vScroll != 0;
  bool useH = s.hScroll != 0;
  for (int pass = 0; pass < 3; ++pass) {
    int32_t x = 0;
    g.lockedColumnArea = {};
    if (lockedColumn > 0) {
      g.lockedColumnArea = {0, 0, GridColumnWidth(g, lockedColumn), g.boxHeight};
      x = g.lockedColumnArea.right;
    }
    g.rowNumberArea = {};
    if (s.rowNumbers) {
      g.rowNumberArea = {x, 0, x + DigitCount(g.base.rowCount) * g.charWidth + 2 * g.hMargin, g.boxHeight};
      x = g.rowNumberArea.right;
    }
    int32_t y = 0;
    g.lockedRowArea = {};
    if (lockedRow > 0) {
      g.lockedRowArea = {x, 0, g.boxWidth, g.rowHeight};
      y = g.rowHeight;
    }
    g.headerArea = {};
    if (s.header) {
      g.headerArea = {x, y, g.boxWidth, y + g.rowHeight};
      y += g.rowHeight;
    }
    g.dataArea = {x, y, g.boxWidth, g.boxHeight};
    g.vBarArea = g.hBarArea = {};
    if (useV) {
      // With both bars on, the vertical one stops short of the corner so that they do not overlap.
      // A box 400 wide with a bar of 16 puts the bar at 384 and ends the data area at 382.
      g.vBarArea = {g.boxWidth - g.scrollBarSize, y, g.boxWidth, useH ? g.boxHeight - g.scrollBarSize : g.boxHeight};
      g.dataArea.right = g.vBarArea.left - 2;
    }
    if (useH) {
      g.hBarArea = {x, g.boxHeight - g.scrollBarSize, g.dataArea.right, g.boxHeight};
      g.dataArea.bottom = g.hBarArea.top - 2;
    }
    g.statusArea = {};
    if (s.statusLine) {
      // Cut from the bottom of what is left of the data area, so it must come after the horizontal
      // bar and before the shown rows are counted.
      g.statusArea = {g.dataArea.left, g.dataArea.bottom - g.rowHeight, g.dataArea.right, g.dataArea.bottom};
      g.dataArea.bottom = g.statusArea.top;
    }
    g.shownRows = std::max(0, g.dataArea.height() / g.rowHeight);
    // A found cell out of view is brought to the middle: row 100 with 20 rows shown starts the
    // view at 90, and the clamp corrects a start outside the base. The search text is then cleared
    // in both copies, so neither the next pass nor a later layout pulls the view back.
    if (!s.search.empty() && !IsCellShown(g, st.currentRow, st.currentColumn)) {
      st.firstShownRow = st.currentRow - g.shownRows / 2;
      st.firstShownColumn = st.currentColumn;
      ClampBaseStatus(g.base);
      s.search.clear();
      g.pending.search.clear();
    }
    g.lastRow = st.firstShownRow + g.shownRows - 1;
    g.lastColumn = st.firstShownColumn;
    // Ends on the last column with any part in view, which may be cut off at the right: an area of
    // 100 with widths 40, 50 and 30 gives column 3.
    for (int32_t c = st.firstShownColumn, left = g.dataArea.left; c <= Columns(g) && left < g.dataArea.right; ++c) {
      g.lastColumn = c;
      left += GridColumnWidth(g, c);
    }
    bool dropped = false;
    // Rows that would fit with only the header taken off. A box 200 high with rows and header of
    // 20 fits 9, so a base of 8 rows loses its vertical bar and locked row, while one of 9 keeps
    // them.
    const int32_t fitRows = (g.boxHeight - g.headerArea.height()) / g.rowHeight;
    if (g.base.rowCount < fitRows && (lockedRow > 0 || useV)) {
      lockedRow = 0;
      useV = false;
      dropped = true;
    }
    const int32_t fitChars = (g.boxWidth - g.rowNumberArea.width()) / std::max(1, g.charWidth);
    if (BaseRecordLength(g.base) < fitChars && (lockedColumn > 0 || useH)) {
      lockedColumn = 0;
      useH = false;
      dropped = true;
    }
    if (!dropped) break;
  }
  s.vScroll = useV ? 1 : 0;
  s.hScroll = useH ? 1 : 0;
  st.lockedRow = lockedRow;
  st.lockedColumn = lockedColumn;
  // Taken after the locked row and column are stored, so the status kept in `applied` matches the
  // areas just computed.
  const StatusRecord record = GetStatusRecord(st);
  std::copy(record.begin(), record.end(), s.status);
  g.applied = s;
}

// Relies on the last row and column found by layout. A last column that is partly cut off counts
// as shown.
bool IsCellShown(const TableGrid& g, int32_t row, int32_t column) {
  const kvFileStatusObj& st = *g.base.status;
  return row >= st.firstShownRow && row <= g.lastRow && column >= st.firstShownColumn && column <= g.lastColumn;
}

// Row -1 is the locked row, row 0 the header and column -1 the locked column. Other rows count
// from the first shown one: with the view at row 11, data top 20 and row height 20, row 13 starts
// at 20 + 2 * 20 = 60. Data cells are cut at the edges of the data area, so a partly shown column
// does not run under the scroll bar.
GridArea GridCellArea(const TableGrid& g, int32_t row, int32_t column) {
  const kvFileStatusObj& st = *g.base.status;
  GridArea a;
  if (row == -1) {
    a.top = g.lockedRowArea.top;
  } else if (row == 0) {
    a.top = g.headerArea.top;
  } else {
    a.top = g.dataArea.top + (row - st.firstShownRow) * g.rowHeight;
  }
  a.bottom = a.top + g.rowHeight;
  if (column == -1) {
    a.left = g.lockedColumnArea.left;
    a.right = g.lockedColumnArea.right;
    return a;
  }
  a.left = g.dataArea.left;
  for (int32_t c = st.firstShownColumn; c < column; ++c) a.left += GridColumnWidth(g, c);
  a.right = std::min(a.left + GridColumnWidth(g, column), g.dataArea.right);
  if (row > 0) a.bottom = std::min(a.bottom, g.dataArea.bottom);
  return a;
}

// Row 0 gives the title line. A row outside the base, or one that cannot be read, gives blanks of
// full record length, so cells can still be cut from it by offset.
std::string GridRowRecord(TableGrid& g, int32_t row) {
  // Looked at before the length is taken: the read that follows must not change it.
  SeeBaseFiles(g.base);
  if (!g.base.format) return {};
  const int32_t length = BaseRecordLength(g.base);
  if (row == 0) return std::string(g.base.format->titleLine.data(), static_cast<size_t>(length));
  if (row < 1 || row > g.base.rowCount) return std::string(static_cast<size_t>(length), ' ');
  ++g.recordReads;
  if (!ReadBaseRecord(g.base, row, g.base.record.data())) return std::string(static_cast<size_t>(length), ' ');
  return std::string(g.base.record.data(), static_cast<size_t>(length));
}

std::string GridCellText(TableGrid& g, const std::string& record, int32_t column) {
  if (column < 1 || column > Columns(g)) return {};
  // A record read before the base's columns moved is shorter or longer than they say.
  const BaseColumn& c = g.base.format->columns[static_cast<size_t>(column)];
  // A record of 40 characters has no room for a column of width 10 at offset 35, so the cell is
  // given as empty instead of being read past the end.
  if (static_cast<size_t>(c.offset) + c.width > record.size()) return {};
  return GetRecordCell(g.base, record.data(), column);
}

// Axis 1 scrolls rows, any other value columns. The position is held within the base, so the last
// row may become the first shown. The current cell stays where it is, and false means the view did
// not move and no layout was done.
bool ScrollTableGrid(TableGrid& g, int32_t axis, int32_t position) {
  kvFileStatusObj& st = Status(g);
  int32_t& first = axis == 1 ? st.firstShownRow : st.firstShownColumn;
  const int32_t limit = axis == 1 ? g.base.rowCount : Columns(g);
  const int32_t p = std::clamp(position, 1, std::max(limit, 1));
  if (p == first) return false;
  first = p;
  LayoutTableGrid(g);
  return true;
}

// Works directly on the status through references and compares it with a copy at the end. The key
// is set to 0 only when it was used; otherwise it is left for the caller, as with the sideways
// keys while the caret is inside the text.
bool TableGridKeyDown(TableGrid& g, int32_t& key, int32_t shift, bool caretAtStart, bool caretAtEnd) {
  kvFileStatusObj& st = Status(g);
  const kvFileStatusObj before = st;
  const bool ctrl = (shift & 4) != 0;
  const int32_t rows = g.base.rowCount;
  const int32_t columns = Columns(g);
  int32_t& r = st.currentRow;
  int32_t& c = st.currentColumn;
  int32_t& fr = st.firstShownRow;
  int32_t& fc = st.firstShownColumn;
  auto rightOfLast = [&] {
    if (c > g.lastColumn) {
      ++fc;
    } else if (c == g.lastColumn) {
      fc = FirstColumnShowingLast(g);
    }
  };
  switch (key) {
    case 38:
      r = std::max(1, r - 1);
      if (r < fr) fr = r;
      break;
    case 40:
      // The inner maximum keeps the current row at 1 in an empty base, where the row count would
      // give 0.
      r = std::min(std::max(rows, 1), r + 1);
      if (r > g.lastRow) fr = std::min(fr + 1, MaxFirstRow(g));
      break;
    case 33:
      if (ctrl) {
        r = fr = 1;
      } else {
        r = std::max(1, r - g.shownRows);
        fr = std::max(1, fr - g.shownRows);
      }
      break;
    case 34:
      if (ctrl) {
        r = std::max(rows, 1);
        fr = MaxFirstRow(g);
      } else {
        r = std::min(std::max(rows, 1), r + g.shownRows);
        fr = std::min(MaxFirstRow(g), fr + g.shownRows);
      }
      break;
    case 37:
      if (ctrl || caretAtStart) {
        c = std::max(1, c - 1);
        if (c < fc) fc = c;
      }
      break;
    case 39:
      if (ctrl || caretAtEnd) {
        c = std::min(std::max(columns, 1), c + 1);
        rightOfLast();
      }
      break;
    case 36:
      c = fc = 1;
      break;
    case 35:
      c = std::max(columns, 1);
      fc = FirstColumnShowingLast(g);
      break;
    case 13:
      // Moves right through the row and wraps to column 1 of the next. Leaving the last row
      // appends a row first when the settings allow editing rows.
      ++c;
      if (c > g.lastColumn && c <= columns) ++fc;
      if (c > columns) {
        c = fc = 1;
        ++r;
        if (r > rows && g.applied.editRows) {
          BaseFileObj* base = &g.base;
          // The references r, c, fr and fc point into this status object. If the append replaced
          // it they no longer refer to anything valid, so that case must return before they or the
          // final comparison are reached.
          const kvFileStatusObj* held = g.base.status.get();
          AppendBaseRows(base, 1);
          // Opened again under the grid (another program changed it): a status of its own.
          if (g.base.status.get() != held) {
            key = 0;
            RefreshRows(g);
            LayoutTableGrid(g);
            return true;
          }
          RefreshRows(g);
        }
        if (r > g.lastRow) fr = std::min(fr + 1, std::max(1, std::max(rows, g.base.rowCount) - g.shownRows + 1));
      }
      break;
    case 122:
      OpenCellNomenclature(g);
      return false;
    case 112:
      if (shift & 1) OpenCellNomenclature(g);
      return false;
    default: return false;
  }
  // Compares the whole status record, so a key that only scrolls the view counts as a change too.
  const bool changed = GetStatusRecord(before) != GetStatusRecord(st);
  if (changed) {
    key = 0;
    LayoutTableGrid(g);
  }
  return changed;
}

bool TableGridMouseDown(TableGrid& g, int32_t button, int32_t x, int32_t y) {
  // The point is stored before any test, so OpenCellNomenclature can use it even when this click
  // selects nothing.
  g.mouseX = x;
  g.mouseY = y;
  if (button != 1 || y < g.dataArea.top || y >= g.dataArea.bottom || x < g.dataArea.left || x >= g.dataArea.right)
    return false;
  kvFileStatusObj& st = Status(g);
  // With data top 40, row height 20 and first shown row 11, a click at 85 gives 45 / 20 = 2, hence
  // row 13.
  const int32_t row = (y - g.dataArea.top) / g.rowHeight + st.firstShownRow;
  int32_t column = 0;
  int32_t left = g.dataArea.left;
  for (int32_t c = st.firstShownColumn; c <= g.lastColumn; ++c) {
    const int32_t right = left + GridColumnWidth(g, c);
    if (x >= left && x < right) {
      column = c;
      if (right > g.dataArea.right && c == g.lastColumn && c < Columns(g)) ++st.firstShownColumn;
      break;
    }
    left = right;
  }
  if (!IsBaseCell(g.base, row, column) || (row == st.currentRow && column == st.currentColumn)) return false;
  st.currentRow = row;
  st.currentColumn = column;
  LayoutTableGrid(g);
  return true;
}

// Opens the NOMENC.DLG dialog for a linked cell and writes its answer into the current cell. The
// result tells whether the cell has a link, not whether a dialog ran: a link of another kind or an
// absent dialog file also gives true.
bool OpenCellNomenclature(TableGrid& g) {
  kvFileStatusObj& st = Status(g);
  int32_t row = st.currentRow, column = st.currentColumn;
  if (g.mouseX >= 0 && g.mouseY >= g.dataArea.top && g.mouseY < g.dataArea.bottom) {
    row = (g.mouseY - g.dataArea.top) / g.rowHeight + st.firstShownRow;
    int32_t left = g.dataArea.left;
    for (int32_t c = st.firstShownColumn; c <= g.lastColumn; ++c) {
      left += GridColumnWidth(g, c);
      if (g.mouseX < left) {
        column = c;
        break;
      }
    }
  }
  const std::string link = FindCellLink(g.links, row, column);
  if (link.empty()) return false;
  // The part before the semicolon is the kind: "T;GOODS" is kind T with value GOODS. A link
  // without a semicolon is taken whole as a value of kind T.
  const size_t semi = link.find(';');
  const std::string kindWord = semi == std::string::npos ? "T" : TrimText(link.substr(0, semi));
  const std::string value = semi == std::string::npos ? link : link.substr(semi + 1);
  if (kindWord.empty() || CharToUpper(kindWord[0]) != 'T') return true;
  if (!platform::FileExists("NOMENC.DLG") || !LineExecutorHook) return true;
  const std::string cell = IsBaseCell(g.base, st.currentRow, st.currentColumn)
                               ? TrimText(ReadBaseCell(g.base, st.currentRow, st.currentColumn))
                               : std::string();
  bool ok = false;
  std::string result;
  LineExecutorHook("NOMENC.DLG '" + value + "', '" + cell + "'", ok, result);
  if (ok && WriteTableGridCell(g, result) == GridWrite::TooWide)
    SayNumberRefused(g.base, st.currentRow, st.currentColumn, result, cell);
  return true;
}

// A closed base or a read-only table answers Written although nothing is stored, so the caller
// sees no failure to report. The width test comes before the write, so a number that is too wide
// leaves the cell as it was.
GridWrite WriteTableGridCell(TableGrid& g, std::string_view text) {
  if (!g.base.open || g.applied.readOnly) return GridWrite::Written;
  const kvFileStatusObj& st = Status(g);
  // A person's edit is worth a look every time: it is what another program's change loses.
  platform::NoteOutsideLook();
  if (!BaseStillOurs(g.base)) {
    RefreshRows(g);
    return GridWrite::Refused;
  }
  // The row was cut away meanwhile (by another program or one outside the suite): what is
  // typed has no cell to go to, which is said.
  if (!IsBaseCell(g.base, st.currentRow, st.currentColumn)) {
    RefreshRows(g);
    if (!CurrentError.flag)
      SetCurrentErrorNumberText(kErrCellRange, BaseCellName(g.base.dataFileName, st.currentRow, st.currentColumn));
    return GridWrite::Refused;
  }
  if (!NumberFitsColumn(g.base, st.currentColumn, text)) return GridWrite::TooWide;
  // An error already standing must not be blamed on this write; only one that appears during it
  // makes the answer Refused.
  const uint8_t pending = CurrentError.flag;
  WriteBaseCell(g.base, st.currentRow, st.currentColumn, text);
  return CurrentError.flag && !pending ? GridWrite::Refused : GridWrite::Written;
}

// Compares the base's turn counter with the one the grid last showed, and lays out again only when
// they differ. True is also given when following left the base closed, in which case there is
// nothing to lay out.
bool FollowTableGrid(TableGrid& g) {
  if (!g.base.open) return false;
  // A key, a click or the window's watch: the files are asked what they are now, as a
  // program outside the suite moves no mark. The base may also have followed its files on
  // any read (a paint) since the grid looked.
  platform::NoteOutsideLook();
  SeeBaseFiles(g.base);
  if (g.base.followTurn == g.shownTurn) return false;
  g.shownTurn = g.base.followTurn;
  if (!g.base.open) return true;
  ClampBaseStatus(g.base);
  // Rows cut away from under the grid: the last rows fill it again.
  if (g.base.status) g.base.status->firstShownRow = std::min(g.base.status->firstShownRow, MaxFirstRow(g));
  LayoutTableGrid(g);
  return true;
}

// Gives current row and column, then the base's size, then any link: "12:3/250:8 *T;GOODS".
std::string TableGridStatusText(TableGrid& g) {
  const kvFileStatusObj& st = Status(g);
  std::string text = RealToText(st.currentRow) + ":" + RealToText(st.currentColumn) + "/" +
                     RealToText(g.base.rowCount) + ":" + RealToText(Columns(g));
  const std::string link = FindCellLink(g.links, st.currentRow, st.currentColumn);
  if (!link.empty()) text += " *" + link;
  return text;
}

// The marked block, cut to the base, or the whole base when none is set. In a base of 50 rows a
// block of rows 5 to 80 becomes 5 to 50, while one starting at row 60 has nothing left and gives
// the whole base.
GridBlock GridSortBlock(const TableGrid& g) {
  GridBlock b{1, 1, g.base.rowCount, BaseColumnCount(g.base)};
  if (!g.base.status || !IsStatusBlockSet(*g.base.status)) return b;
  const kvFileStatusObj& s = *g.base.status;
  const GridBlock set{s.blockFirstRow, s.blockFirstColumn, std::min(s.blockLastRow, b.lastRow),
                      std::min(s.blockLastColumn, b.lastColumn)};
  if (set.firstRow > set.lastRow || set.firstColumn > set.lastColumn) return b;
  return set;
}

// False covers both a table that may not be sorted (closed or read-only) and a sort that ended
// with an error set.
bool SortTableGrid(TableGrid& g, char order, int32_t key1, int32_t key2, int32_t key3) {
  if (!g.base.open || g.applied.readOnly) return false;
  const GridBlock b = GridSortBlock(g);
  // The sort works on the current base; the grid's own base is current for its length.
  BaseFileObj* saved = CurrentBase;
  CurrentBase = &g.base;
  SortBlock(order, b.firstRow, b.firstColumn, b.lastRow, b.lastColumn, key1, key2, key3);
  CurrentBase = saved;
  return !CurrentError.flag;
}

}  // namespace kv
