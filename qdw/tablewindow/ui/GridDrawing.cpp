// Painting of the grid's panes: one pass per visible row, cell by cell, reading only the
// records of the rows on screen.
#include "qdw/tablewindow/ui/GridView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/TableFiles.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"

#include "qdw/network/client/NetClient.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/network/server/NetServer.h"
#include "qdw/tablewindow/ui/GridColours.h"

namespace qdw {

using namespace grid;

// ---- Drawing -----------------------------------------------------------------------

void GridView::RedrawGrid() {
  // The row count is refreshed before the last visible row and column are measured, so the
  // measuring works with the current count. Without an open, active table only the repaint below
  // is asked for.
  if (open_ && active_) {
    model_.RefreshRowCount();
    FindLastVisibleRow();
    FindLastVisibleColumn();
  }
  // update() only queues a paint: the panes are drawn later, from the status as it then stands,
  // and several calls during one event cost one repaint.
  for (QWidget* w : {screenBox_, rowsBox_, columnBox_, lockRowBox_, lockColBox_, lockRCBox_, lamps_}) w->update();
}

void GridView::CellColours(int32_t row, int32_t column, int kind, uint32_t& text, uint32_t& back) const {
  const qdFileStatusObj& st = *table_.status;
  text = Colour(GridTextColor);
  // A cleared block has all four limits at 0, so no row or column counted from 1 falls inside it.
  const bool inBlock = st.blockFirstRow <= row && row <= st.blockLastRow && st.blockFirstColumn <= column &&
                       column <= st.blockLastColumn;
  const bool cursorRow = row == st.currentRow;
  back = inBlock ? (cursorRow ? Colour(BlockCursorRowBackColor) : Colour(BlockBackColor))
                 : (cursorRow ? Colour(CursorRowBackColor) : Colour(GridBackColor));
  if (kind == 1) {
    if (ProtectedRectCount(*table_.format) > 0 && IsCellProtected(*table_.format, row, column))
      text = Colour(ProtectedTextColor);
    // While typing_ or selecting_ is set the edit box is hidden, so the current cell is painted
    // black on white in its place. Only kind 1 does this; the frozen copies keep their colours.
    if ((typing_ || selecting_) && row == st.currentRow && column == st.currentColumn) {
      back = 0xFFFFFF;
      text = 0;
    }
  } else if (kind == 3) {
    back = column == st.currentColumn ? Colour(CursorMarkColor) : Colour(TitleBackColor);
  } else if (kind == 4 || kind == 5) {
    // The frozen cells take fixed colours, which override the block and cursor colours chosen
    // above.
    text = Colour(FrozenTextColor);
    back = Colour(GridBackColor);
  }
}

void GridView::DrawCellFrame(QPainter& p, const QRect& r, uint32_t lineColour) {
  const bool v = Flag(VerticalLines), h = Flag(HorizontalLines);
  // Set before the early return, so that switching both kinds of line off empties the text too.
  TableDelimiterText.assign(v ? 1 : 0, '!');
  if (!v && !h) return;
  // QRect's right() and bottom() are the last pixel inside, so R and B lie one past it. A cell 50
  // wide at x 0 has R = 50 and its right line at 49; its neighbour's left line is at 50, which
  // makes the border two pixels thick.
  const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
  const bool d3 = Flag(Frames3D);
  const QColor dark = ToQColor(ScaleColor(lineColour, d3 ? 40 : 70));
  const QColor light = ToQColor(ScaleColor(lineColour, d3 ? 95 : 70));
  if (v) {
    p.setPen(dark);
    p.drawLine(L, T, L, B - 1);
    p.setPen(light);
    p.drawLine(R - 1, T, R - 1, B - 1);
  }
  if (h) {
    p.setPen(dark);
    p.drawLine(L, T, R - 1, T);
    p.setPen(light);
    p.drawLine(L, B - 1, R - 1, B - 1);
  }
}

// The kinds come from PaintPane: 1 a row of the table, 2 a row past its end, 3 the titles, 4 the
// locked row, 5 the locked row's cell in the locked column. y is the row's top inside the pane.
void GridView::DrawGridRow(QPainter& p, Pane pane, int32_t row, int y, int kind) {
  if (!open_) return;
  QWidget* w = PaneWidget(pane);
  const int W = w->width();
  const QFontMetrics fm(w->font());
  if (kind == 2) {
    p.fillRect(0, y, W, rowHeight_, ToQColor(Colour(EmptyAreaColor)));
    return;
  }
  // Handled before the record is fetched, since a row number needs nothing from the file.
  if (pane == kRowsBox) {
    const bool cursorRow = row == Status().currentRow;
    const QRect r(0, y, W, rowHeight_);
    p.fillRect(r, ToQColor(Colour(cursorRow ? CursorMarkColor : TitleBackColor)));
    DrawCellFrame(p, r, Colour(GridTextColor));
    p.setPen(ToQColor(Colour(GridTextColor)));
    p.drawText(hMargin_, y + vMargin_ + fm.ascent(), QString::number(row));
    return;
  }
  // When there is no record the cells still get their background and frame, only the text is left
  // out.
  const char* rec = kind == 3 ? table_.format->titleRecord.data() : model_.Record(row);
  const auto field = [&](int32_t column) {
    const ColumnEntry& e = table_.format->columns[static_cast<size_t>(column)];
    return platform::ToQString(std::string_view(rec + e.offset, e.width));
  };
  if (pane == kLockColBox) {  // the frozen column beside a data row
    const QRect r(0, y, W, rowHeight_);
    p.fillRect(r, ToQColor(Colour(GridBackColor)));
    DrawCellFrame(p, r, Colour(GridLineColor));
    if (rec) {
      p.setPen(ToQColor(Colour(FrozenTextColor)));
      p.drawText(hMargin_, y + vMargin_ + fm.ascent(), field(Status().lockedColumn));
    }
    return;
  }
  int x = 0;
  // Kind 5 starts and ends at the locked column, so the loop runs once. A locked column of 0 fails
  // the c >= 1 test, and the whole pane gets the empty colour.
  int32_t c = kind == 5 ? Status().lockedColumn : Status().leftColumn;
  const int32_t lastColumn = kind == 5 ? c : table_.format->columnCount;
  // With columns 80 wide in a pane of 200, cells start at 0, 80 and 160. The third is cut by the
  // pane's edge, x ends at 240 and nothing is left to fill.
  for (; c >= 1 && c <= lastColumn && x < W; ++c) {
    const int cw = CellWidth(c);
    const QRect r(x, y, cw, rowHeight_);
    uint32_t text = 0, back = 0;
    CellColours(row, c, kind, text, back);
    p.fillRect(r, ToQColor(back));
    DrawCellFrame(p, r, Colour(GridLineColor));
    if (rec) {
      p.setPen(ToQColor(text));
      p.drawText(x + hMargin_, y + vMargin_ + fm.ascent(), field(c));
    }
    x += cw;
  }
  if (x < W) p.fillRect(x, y, W - x, rowHeight_, ToQColor(Colour(EmptyAreaColor)));
}

void GridView::DrawStatusLamps() { lamps_->update(); }

void GridView::PaintPane(Pane pane, QPainter& p, const QRect& area) {
  QWidget* w = PaneWidget(pane);
  if (pane == kLamps) {
    // Quarters of the box, each lit while its state holds: top left the instance link's
    // local mode, then (drawn over it) the listening network server; top right a command
    // line waiting for the next release; bottom left the connected network client.
    p.fillRect(w->rect(), palette().window());
    if (!active_) return;
    const int hw = w->width() / 2, hh = w->height() / 2;
    if (InstanceLinkMode == 1) p.fillRect(QRect(1, 1, hw - 2, hh - 2), QColor(255, 128, 128));
    if (!DeferredCommandText.empty()) p.fillRect(QRect(hw + 1, 1, hw - 2, hh - 2), QColor(128, 255, 128));
    if (IsServerListening()) p.fillRect(QRect(1, 1, hw - 2, hh - 2), QColor(0, 0, 255));
    if (Client() && Client()->ClientConnected) p.fillRect(QRect(1, hh + 1, hw - 2, hh - 2), QColor(255, 0, 0));
    return;
  }
  if (!open_ || !active_) {
    p.fillRect(area, w->palette().window());
    return;
  }
  if (pane == kColumnBox) {
    DrawGridRow(p, pane, -1, 0, 3);
    return;
  }
  if (pane == kLockRowBox || pane == kLockRCBox) {
    DrawGridRow(p, pane, Status().lockedRow, 0, pane == kLockRowBox ? 4 : 5);
    return;
  }
  // The rows of a screen are the table at one moment; what changed since is the next
  // look's (FollowTable).
  platform::TableReadHold screen;
  // Declared outside the loop, so that one hold covers all the rows read below.
  screen.Take(table_.file, table_.seen, [] {});
  // Only the rows inside the area to paint are read.
  const int first = std::max(0, area.top() / rowHeight_);
  // With rows 20 high, an area from y 45 to 74 gives first = 2 and last = 3, and with topRow 10
  // the rows 12 and 13 are drawn.
  const int last = area.bottom() / rowHeight_;
  for (int i = first; i <= last; ++i) {
    const int32_t row = Status().topRow + i;
    DrawGridRow(p, pane, row, i * rowHeight_, row <= table_.rowCount ? 1 : 2);
  }
}

}  // namespace qdw
