/*
 * Lays out, paints and scrolls the table grid, and keeps an edit box over the current cell. Layout
 * turns the font metrics and display switches into pane sizes, then finds the last row and column
 * that fit; scrolling and the on-screen test depend on those limits. The table status holds the
 * top left cell, the cursor and the block, and the handlers change it first and repaint
 * afterwards. Moving the cursor reloads the edit box from the table, so typed text has to go
 * through StoreNomencEdit before the move.
 */
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/NomenclatureShared.h"

namespace qdw {

using namespace grid;
using namespace nomenc;

namespace {

// The cell the last block extension reached; mouse moves that stay inside it don't set the block
// and repaint again.
int32_t gLastDragRow = 0, gLastDragColumn = 0;  // kept from one drag to the next

}  // namespace

// ---- Layout ------------------------------------------------------------------------

void TRunNomencDlg::ApplyNomencFont() {
  // Column widths are computed as a character count times one character width, so the font has to
  // be fixed pitch.
  QFont f = platform::MakeFont("Courier New", display_.fontSize);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  // The panes and the edit box share one font because the row height and character width are
  // measured on ScreenBox alone.
  for (QWidget* w : std::initializer_list<QWidget*>{ScreenBox, ColumnBox, RowsBox, Editb}) w->setFont(f);
}

void TRunNomencDlg::LayoutNomencViewer() {
  // Moving child widgets can lead back here; a nested call returns at once, and resizeEvent checks
  // the same flag.
  if (laying_) return;
  laying_ = true;
  const int gap = ScaleByScreen(4);
  const bool pick = NomencViewerMode != 2;
  const int buttonHeight = SearchBtn->sizeHint().height();
  const int bottomHeight = OKBtn->sizeHint().height();
  // The button rows at the top and the bottom.
  // The top row keeps its buttons inside the window: wide texts share what is left.
  const std::initializer_list<QPushButton*> top = {SearchBtn, SearchNextBtn, AddBtn, InsBtn, DelBtn, FileButton};
  // Each button wants its text width plus 16, and 2 more as the space after it. If that adds up to
  // 600 and 450 is free, shrink is 0.75 and a button of 80 + 16 = 96 becomes 72 wide.
  int wanted = 0;
  for (QPushButton* b : top) wanted += b->fontMetrics().horizontalAdvance(b->text()) + 16 + 2;
  const double shrink = wanted > width() - 2 * gap ? double(width() - 2 * gap) / wanted : 1.0;
  int x = gap;
  for (QPushButton* b : top) {
    b->setVisible(pick);
    const int w = static_cast<int>((b->fontMetrics().horizontalAdvance(b->text()) + 16) * shrink);
    b->setGeometry(x, gap, w, buttonHeight);
    x += w + 2;
  }
  const int okTop = height() - bottomHeight - gap;
  x = width() - gap;
  // Placed from the right edge inwards, so OK ends up leftmost. Afterwards x is the right limit
  // for Label2.
  for (QPushButton* b : {HelpBtn, LineBtn, CancelBtn, OKBtn}) {
    const int w = std::max(b->sizeHint().width(), ScaleByScreen(60));
    x -= w;
    b->setGeometry(x, okTop, w, bottomHeight);
    x -= gap;
  }
  Label1->setGeometry(gap, okTop, ScaleByScreen(70), bottomHeight);
  Label2->setGeometry(gap + ScaleByScreen(72), okTop, std::max(0, x - gap - ScaleByScreen(72)), bottomHeight);
  // Mode 2 has neither titles, row numbers nor a horizontal bar. The switches are cleared before
  // the sizes below are worked out from them.
  if (!pick) {
    for (int i : {RowNumbers, Titles, HorizontalBar, Corner}) display_.switches[i] = 0;
  }
  // StoreNomencEditAt returns early on a read-only box, so this also decides whether edits reach
  // the table.
  Editb->setReadOnly(!pick || !NomenclatureEditing());
  const int gridTop = pick ? gap + buttonHeight + gap : 0;
  const int gridBottom = okTop - gap;

  const bool vl = Flag(VerticalLines), hl = Flag(HorizontalLines);
  // The margins keep the text off the grid lines and count twice in each cell. A font height of 17
  // with horizontal lines on gives rows of 17 + 2 * 2 = 21.
  hMargin_ = vl ? 3 : 0;
  vMargin_ = hl ? 2 : 0;
  if (vl && hl) {
    Editb->setFrame(true);
    if (!Flag(Frames3D)) hMargin_ = 2;
  } else {
    Editb->setFrame(false);
  }
  const QFontMetrics fm(ScreenBox->font());
  // At least 1, because the page size and the hit test divide by the row height.
  rowHeight_ = std::max(1, fm.height() + 2 * vMargin_);
  charWidth_ = std::max(1, fm.horizontalAdvance('W'));

  const int titleHeight = Flag(Titles) ? rowHeight_ : 0;
  // The corner button sits where the title row meets the row numbers, so it goes when either of
  // them is off.
  if (!Flag(Titles)) display_.switches[Corner] = 0;
  int rowsWidth = 0;
  if (Flag(RowNumbers))
    rowsWidth = RowNumberDigits(table_.open ? table_.rowCount : 0) * charWidth_ + 2 * hMargin_;
  else
    display_.switches[Corner] = 0;
  const int hHeight = Flag(HorizontalBar) ? ScaleByScreen(16) : 0;
  const int vWidth = Flag(VerticalBar) ? ScaleByScreen(16) : 0;
  const int hTop = gridBottom - hHeight;
  const int cellTop = gridTop + titleHeight;
  // The cells get what is left between the titles and the horizontal bar; a very small window
  // gives 0, not a negative height.
  const int cellHeight = std::max(0, hTop - cellTop);
  const int vLeft = width() - vWidth;
  const int cellLeft = rowsWidth;
  const int cellWidth = std::max(0, vLeft - cellLeft);
  ColumnBox->setGeometry(cellLeft, gridTop, cellWidth, titleHeight);
  // Visibility also needs active_, so a layout done while the table is being opened leaves the
  // panes hidden, and a later layout shows them.
  ColumnBox->setVisible(titleHeight > 0 && active_);
  RowsBox->setGeometry(0, cellTop, rowsWidth, cellHeight);
  RowsBox->setVisible(rowsWidth > 0 && active_);
  ScreenBox->setGeometry(cellLeft, cellTop, cellWidth, cellHeight);
  vsb->setGeometry(vLeft, cellTop, vWidth, cellHeight);
  vsb->setVisible(vWidth > 0 && active_);
  hsb->setGeometry(cellLeft, hTop, cellWidth, hHeight);
  hsb->setVisible(hHeight > 0 && active_);
  // Counts whole rows, for example 205 / 20 = 10, and at least 1 so that a page step still moves
  // in a tiny window.
  rowsPerPage_ = std::max(1, cellHeight / rowHeight_);
  vsb->setPageStep(rowsPerPage_);
  mButton->setGeometry(0, gridTop, std::max(0, cellLeft), titleHeight);
  mButton->setVisible(Flag(Corner) && active_);
  // Comes after the panes have their new geometry, since both searches measure ScreenBox.
  FindNomencLastRows();
  FindNomencLastColumns();
  ShowNomencSizeLabel();
  laying_ = false;
}

// Walks down from the top row to find the last row that shows at least partly and the last one
// that shows in full. With a height of 100, rows of 30 and top row 5, row 7 ends at 90 and is
// full, while row 8 is cut at the bottom: lastFullRow_ is 7 and lastRow_ is 8. A row that ends
// exactly on the bottom edge doesn't count as full.
void TRunNomencDlg::FindNomencLastRows() {
  if (!table_.open) return;
  const int h = ScreenBox->height();
  int y = 0;
  int32_t r = Status().topRow;
  lastRow_ = lastFullRow_ = r;
  for (; y < h && r <= table_.rowCount; ++r, y += rowHeight_) {
    lastRow_ = r;
    if (y + rowHeight_ < h) lastFullRow_ = r;
  }
  lastFullRow_ = std::min(lastFullRow_, lastRow_);
}

// Does for columns what FindNomencLastRows does for rows, but adds up the widths, since they
// differ. With a width of 200 and columns of 80 from column 1, column 2 is the last full one and
// column 3 the last visible. If the first column alone is wider than the pane, both limits are
// that column.
void TRunNomencDlg::FindNomencLastColumns() {
  if (!table_.open || !table_.format) return;
  const int w = ScreenBox->width();
  int x = 0;
  int32_t c = Status().leftColumn;
  lastColumn_ = lastFullColumn_ = c;
  for (; x < w && c <= table_.format->columnCount; ++c) {
    lastColumn_ = c;
    x += CellWidth(c);
    if (x < w) lastFullColumn_ = c;
  }
}

// Shows the cursor as row:column and the table size as rows/columns, for example 12:3 and 250/8.
void TRunNomencDlg::ShowNomencSizeLabel() {
  if (NomencViewerMode == 2 || !table_.open || !table_.format) {
    Label1->clear();
    Label2->clear();
    return;
  }
  Label1->setText(QString::number(Status().currentRow) + ":" + QString::number(Status().currentColumn));
  Label2->setText(QString::number(table_.rowCount) + "/" + QString::number(table_.format->columnCount));
}

// Columns are numbered from 1, and one outside the table has width 0. A column of 10 characters of
// 8 pixels with a margin of 3 is 10 * 8 + 2 * 3 = 86 wide.
int32_t TRunNomencDlg::CellWidth(int32_t column) const {
  if (!table_.format || column < 1 || column > table_.format->columnCount) return 0;
  return table_.format->columns[static_cast<size_t>(column)].width * charWidth_ + 2 * hMargin_;
}

// Cells cut at the edge count as on screen. The answer is only as fresh as lastRow_ and
// lastColumn_, so they must be found again after a change of the top row, left column or pane
// size.
bool TRunNomencDlg::IsCellOnScreen(int32_t row, int32_t column) const {
  if (!table_.open) return false;
  const qdFileStatusObj& s = *table_.status;
  return row >= s.topRow && row <= lastRow_ && column >= s.leftColumn && column <= lastColumn_;
}

// ---- Drawing -----------------------------------------------------------------------

void TRunNomencDlg::RedrawNomencGrid() {
  if (open_ && active_) {
    // What other programs changed in the table shows: rows added, cut, written or moved.
    if (!model_.FollowTable()) model_.RefreshRowCount();
    // The row count may just have changed, so the limits are found again before anything relies on
    // them.
    FindNomencLastRows();
    FindNomencLastColumns();
    ShowNomencSizeLabel();
  }
  // update() only queues the painting; the panes call PaintPane later, and they then see the
  // status as it is at that time.
  ScreenBox->update();
  ColumnBox->update();
  RowsBox->update();
}

// Paints a whole pane, as the panes are set to opaque painting and Qt doesn't clear them first.
// The last argument of DrawNomencRow is 1 for a table row, 2 for the space past the last row and 3
// for the titles.
void TRunNomencDlg::PaintPane(PaneKind kind, QPainter& p) {
  QWidget* pane = kind == kScreenBox ? ScreenBox : kind == kColumnBox ? ColumnBox : RowsBox;
  if (!open_ || !active_) {
    p.fillRect(pane->rect(), palette().window());
    return;
  }
  p.setFont(ScreenBox->font());
  if (kind == kColumnBox) {
    DrawNomencRow(p, kColumnBox, 0, 0, 3);
    return;
  }
  int y = 0;
  // The row number pane steps through the same rows and heights as the cells, which keeps the two
  // aligned. Reading a record can raise an error, and a pending one ends the loop.
  for (int32_t r = Status().topRow; y < ScreenBox->height() && !IsErrorPending(); ++r, y += rowHeight_)
    DrawNomencRow(p, kind, r, y, r <= table_.rowCount ? 1 : 2);
  // Fills what remains if the loop stopped early on an error.
  if (y < pane->height()) p.fillRect(0, y, pane->width(), pane->height() - y, C(EmptyAreaColor));
}

void TRunNomencDlg::DrawCellFrame(QPainter& p, int left, int top, int right, int bottom) {
  const bool vl = Flag(VerticalLines), hl = Flag(HorizontalLines), d3 = Flag(Frames3D);
  // A side effect of drawing: this shared text becomes "!" with vertical lines on and empty with
  // them off.
  TableDelimiterText.assign(vl ? 1 : 0, '!');
  const uint32_t line = Colour(GridLineColor);
  // Left and top edges take the dark colour, right and bottom the light one, which gives 3D cells
  // a sunken look. Without 3D both pens have the same colour.
  const QColor dark = ToQColor(ScaleColor(line, d3 ? 40 : 70));
  const QColor light = d3 ? ToQColor(ScaleColor(line, 95)) : dark;
  // right and bottom lie just outside the cell, so these lines are drawn one pixel further in and
  // don't spill into the next cell.
  if (vl && hl) {
    p.setPen(dark);
    p.drawLine(left, bottom - 1, left, top);
    p.drawLine(left, top, right - 1, top);
    p.setPen(light);
    p.drawLine(right - 1, top, right - 1, bottom - 1);
    p.drawLine(right - 1, bottom - 1, left, bottom - 1);
  } else if (vl) {
    p.setPen(dark);
    p.drawLine(left, bottom, left, top - 1);
    p.setPen(light);
    p.drawLine(right - 1, top, right - 1, bottom);
  } else if (hl) {
    p.setPen(dark);
    p.drawLine(left, top, right, top);
    p.setPen(light);
    p.drawLine(right, bottom - 1, left - 1, bottom - 1);
  }
}

void TRunNomencDlg::DrawNomencRow(QPainter& p, PaneKind pane, int32_t row, int y, int kind) {
  const qdFileStatusObj& s = Status();
  if (pane == kRowsBox) {
    if (kind == 2) {
      p.fillRect(0, y, RowsBox->width(), rowHeight_, C(EmptyAreaColor));
      return;
    }
    p.fillRect(0, y, RowsBox->width(), rowHeight_, C(row == s.currentRow ? CursorMarkColor : TitleBackColor));
    DrawCellFrame(p, 0, y, RowsBox->width(), y + rowHeight_);
    p.setPen(C(GridTextColor));
    p.drawText(QRect(hMargin_, y + vMargin_, RowsBox->width(), rowHeight_), Qt::AlignLeft | Qt::AlignTop,
               QString::number(row));
    return;
  }
  const QWidget* box = pane == kColumnBox ? ColumnBox : ScreenBox;
  if (kind == 2) {
    p.fillRect(0, y, box->width(), rowHeight_, C(EmptyAreaColor));
    return;
  }
  // Titles are held as a record of the same layout, so one loop with GetRecordField draws both
  // titles and data.
  const char* record = kind == 3 ? table_.format->titleRecord.data() : model_.Record(row);
  if (!record) return;
  int x = 0;
  for (int32_t c = s.leftColumn; x < box->width() && c <= table_.format->columnCount; ++c) {
    const int w = CellWidth(c);
    QColor text = C(GridTextColor), back;
    if (kind == 3) {
      back = C(c == s.currentColumn ? CursorMarkColor : TitleBackColor);
    } else {
      // A first row of 0 means that no block is set.
      const bool inBlock = row >= s.blockFirstRow && row <= s.blockLastRow && c >= s.blockFirstColumn &&
                           c <= s.blockLastColumn && s.blockFirstRow > 0;
      back = row == s.currentRow ? C(inBlock ? BlockCursorRowBackColor : CursorRowBackColor)
                                 : C(inBlock ? BlockBackColor : GridBackColor);
      if (IsCellProtected(*table_.format, row, c)) text = C(ProtectedTextColor);
      // While keys move the cursor or a mouse button is down, the edit box is hidden, and the
      // current cell is painted black on white in its place.
      if (row == s.currentRow && c == s.currentColumn && (movedByKeys_ || clicked_)) text = Qt::black, back = Qt::white;
    }
    p.fillRect(x, y, w, rowHeight_, back);
    DrawCellFrame(p, x, y, x + w, y + rowHeight_);
    p.setPen(text);
    p.drawText(QRect(x + hMargin_, y + vMargin_, w, rowHeight_), Qt::AlignLeft | Qt::AlignTop,
               platform::ToQString(GetRecordField(table_, record, c)));
    x += w;
  }
  if (x < box->width()) p.fillRect(x, y, box->width() - x, rowHeight_, C(EmptyAreaColor));
}

// ---- Edit box and cursor -----------------------------------------------------------

void TRunNomencDlg::PlaceNomencEditBox(int32_t row, int32_t column) {
  // Loads the cell's text into the edit box and moves the box over the cell. It doesn't show a
  // hidden box; ShowNomencEditBox does that.
  if (!table_.open || !table_.format) return;
  // The limit is set before the text, because QLineEdit cuts text to its maximum length and the
  // previous column may have been narrower.
  if (column >= 1 && column <= table_.format->columnCount)
    Editb->setMaxLength(std::max<int>(1, table_.format->columns[static_cast<size_t>(column)].width));
  if (open_) Editb->setText(platform::ToQString(TrimBlanksSide(model_.Cell(row, column), 2)));
  if (!IsCellOnScreen(row, column)) {
    Editb->hide();
    return;
  }
  // The position is relative to ScreenBox, the parent of the edit box. With top row 5 and rows of
  // 20, row 7 starts at (7 - 5) * 20 = 40.
  int x = 0;
  for (int32_t c = Status().leftColumn; c < column; ++c) x += CellWidth(c);
  QRect r(x, (row - Status().topRow) * rowHeight_, CellWidth(column), rowHeight_);
  // A cell cut by the pane's edge gets an edit box that is cut as well.
  r = r.intersected(QRect(0, 0, ScreenBox->width(), ScreenBox->height()));
  const bool vl = Flag(VerticalLines), hl = Flag(HorizontalLines);
  // With lines in one direction only, the box has no frame and shrinks by the margin so that the
  // grid lines stay visible. With both, its own frame covers the cell's edges.
  if (vl && !hl) r.adjust(hMargin_, 0, -hMargin_, 0);
  if (hl && !vl) r.adjust(0, vMargin_, 0, -vMargin_);
  Editb->setGeometry(r);
  const qdFileStatusObj& s = Status();
  const bool inBlock = s.blockFirstRow > 0 && row >= s.blockFirstRow && row <= s.blockLastRow &&
                       column >= s.blockFirstColumn && column <= s.blockLastColumn;
  QPalette pal = Editb->palette();
  pal.setColor(QPalette::Text, C(EditTextColor));
  pal.setColor(QPalette::Base, C(inBlock ? EditBlockBackColor : EditBackColor));
  Editb->setPalette(pal);
}

void TRunNomencDlg::ShowNomencEditBox() {
  // The viewer may be set up before it is on screen; showEvent calls this again once it is
  // visible.
  if (!isVisible() || !open_ || !IsCellOnScreen(Status().currentRow, Status().currentColumn)) return;
  Editb->show();
  // With the text selected, typing replaces the cell. The focus matters too, since the viewer gets
  // its keys through the event filter on Editb.
  Editb->selectAll();
  Editb->setFocus();
}

void TRunNomencDlg::StoreNomencEditAt(int32_t row, int32_t column) {
  if (!open_ || Editb->isReadOnly() || !IsCellInTable(table_, row, column)) return;
  // Both texts are trimmed the same way before they are compared, so a cell that was only visited
  // is neither written nor announced to other instances.
  const std::string cell = TrimBlanksSide(model_.Cell(row, column), 2);
  std::string typed = platform::FromQString(Editb->text());
  if (typed.size() > kMaxText) typed.resize(kMaxText);
  typed = TrimBlanksSide(typed, 2);
  if (typed == cell) return;
  model_.StoreCell(row, column, typed);
  AnnounceNomencChange(1, table_);
}

void TRunNomencDlg::StoreNomencEdit() {
  if (table_.open) StoreNomencEditAt(Status().currentRow, Status().currentColumn);
}

// Changes the cursor without checking the range, scrolling or storing the typed text. The three
// panes are repainted because the row numbers and titles mark the cursor too.
void TRunNomencDlg::MoveNomencCursor(int32_t row, int32_t column) {
  Status().currentRow = row;
  Status().currentColumn = column;
  ScreenBox->update();
  RowsBox->update();
  ColumnBox->update();
  ShowNomencSizeLabel();
}

void TRunNomencDlg::MoveNomencCursorAndEditBox(int32_t row, int32_t column) {
  MoveNomencCursor(row, column);
  PlaceNomencEditBox(row, column);
}

void TRunNomencDlg::MoveNomencCursorToRow(int32_t row) {
  qdFileStatusObj& s = Status();
  // With the cursor scrolled out of view, the call only brings it back and ignores the requested
  // row.
  if (!IsCellOnScreen(s.currentRow, s.currentColumn)) return ScrollNomencCursorIntoView();
  int32_t column = s.currentColumn;
  ClampCellToTable(table_, row, column);
  if (row == s.currentRow) return;
  const int32_t top = s.topRow;
  if (row < s.topRow) {
    s.topRow = row;
  } else if (row > lastFullRow_) {
    // Moves the top down a row at a time until the target shows in full. With rows 5 to 14 in full
    // view, a move to row 15 makes 6 the top row. The row count ends the loop when the pane is too
    // low to show a full row.
    while (row > lastFullRow_ && s.topRow < table_.rowCount) {
      ++s.topRow;
      FindNomencLastRows();
    }
  }
  if (s.topRow == top) return MoveNomencCursorAndEditBox(row, column);
  UpdateNomencScrollBars(1);
  // The cursor has to be set before the redraw, which paints its mark and updates the position
  // label.
  s.currentRow = row;
  FindNomencLastRows();
  PlaceNomencEditBox(row, column);
  RedrawNomencGrid();
}

void TRunNomencDlg::MoveNomencCursorToColumn(int32_t column) {
  if (!table_.format || column < 1 || column > table_.format->columnCount) return;
  qdFileStatusObj& s = Status();
  const int32_t left = s.leftColumn;
  if (column < s.leftColumn) {
    s.leftColumn = column;
  } else if (column > lastFullColumn_) {
    // Stops at the latest when the target is the leftmost column, which matters for a column wider
    // than the pane.
    while (column > lastFullColumn_ && s.leftColumn < column) {
      ++s.leftColumn;
      FindNomencLastColumns();
    }
  }
  s.currentColumn = column;
  if (s.leftColumn != left) {
    UpdateNomencScrollBars(2);
    ScrollNomencTo(s.topRow, s.leftColumn, true);
  }
  ScrollNomencCursorIntoView();
  MoveNomencCursorAndEditBox(s.currentRow, column);
}

void TRunNomencDlg::ScrollNomencCursorIntoView() {
  qdFileStatusObj& s = Status();
  int32_t top = s.topRow, left = s.leftColumn;
  FindNomencLastRows();
  FindNomencLastColumns();
  if (s.currentRow < top) {
    top = s.currentRow;
  } else {
    // Advance while the cursor row is cut at the bottom.
    int32_t full = lastFullRow_;
    // Rows are equally high, so the top and the last full row can advance together without
    // measuring. With top 5, last full row 14 and the cursor on 17, three steps give top 8.
    while (s.currentRow > full && s.currentRow > top) {
      ++top;
      ++full;
    }
  }
  if (s.currentColumn < left) {
    left = s.currentColumn;
  } else {
    // Column widths differ, so the last full column has to be found again after each step.
    while (s.currentColumn > lastFullColumn_ && s.currentColumn > s.leftColumn) {
      ++s.leftColumn;
      FindNomencLastColumns();
    }
    left = s.leftColumn;
  }
  // Forced, because the loop above may already have changed s.leftColumn, and ScrollNomencTo would
  // then see no difference and skip the redraw.
  ScrollNomencTo(top, left, true);
  UpdateNomencScrollBars(3);
  if (IsCellOnScreen(s.currentRow, s.currentColumn)) ShowNomencEditBox();
}

void TRunNomencDlg::ScrollNomencTo(int32_t row, int32_t column, bool forced) {
  qdFileStatusObj& s = Status();
  if (!forced && row == s.topRow && column == s.leftColumn) return;
  const bool wasVisible = Editb->isVisible();
  Editb->hide();
  // An empty table has top row 0; otherwise the row is kept between 1 and the row count.
  s.topRow = table_.rowCount > 0 ? std::clamp(row, 1, table_.rowCount) : 0;
  s.leftColumn = std::clamp(column, 1, std::max(1, table_.format->columnCount));
  // Laying out first renews the last visible row and column, which the edit box's placing and the
  // on-screen test below need.
  LayoutNomencViewer();
  RedrawNomencGrid();
  PlaceNomencEditBox(s.currentRow, s.currentColumn);
  if (wasVisible && IsCellOnScreen(s.currentRow, s.currentColumn)) ShowNomencEditBox();
}

void TRunNomencDlg::PageNomencRows(bool up, bool toEnd) {
  qdFileStatusObj& s = Status();
  // With rows 5 to 14 showing, a page is 9 rows. Paging down makes row 14 the new top and takes a
  // cursor on 8 to 17, so it stays at the same height in the window.
  const int32_t page = lastRow_ - s.topRow;
  int32_t cursor = s.currentRow, top = s.topRow;
  if (toEnd && up) {
    cursor = top = 1;
  } else if (toEnd) {
    cursor = table_.rowCount;
    // Keeps as many full rows as now fit. With 100 rows and rows 5 to 13 in full view, the top
    // becomes 100 + 5 - 13 = 92, and rows 92 to 100 show.
    top = table_.rowCount + s.topRow - lastFullRow_;
  } else if (up) {
    cursor -= page;
    top -= page;
  } else {
    top = lastRow_;
    cursor += page;
  }
  // The cursor and the top are limited separately, so near either end of the table the cursor can
  // still move when the top can't.
  cursor = std::clamp(cursor, 1, std::max(1, table_.rowCount));
  top = std::clamp(top, 1, std::max(1, table_.rowCount));
  if (cursor == s.currentRow && top == s.topRow) return;
  s.currentRow = cursor;
  const bool topChanged = top != s.topRow;
  s.topRow = top;
  if (topChanged) UpdateNomencScrollBars(1);
  ScrollNomencTo(top, s.leftColumn, true);
  MoveNomencCursorAndEditBox(cursor, s.currentColumn);
}

void TRunNomencDlg::SetNomencTopRow(int32_t row) {
  row = std::clamp(row, 1, std::max(1, table_.rowCount));
  if (row == Status().topRow) return;
  // Scrolls without moving the cursor and leaves the edit box hidden; releasing the slider, for
  // one, shows it again.
  Editb->hide();
  Status().topRow = row;
  // The redraw renews the visible limits, so it has to come before the edit box is placed.
  RedrawNomencGrid();
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
}

void TRunNomencDlg::SetNomencLeftColumn(int32_t column) {
  column = std::clamp(column, 1, std::max(1, table_.format->columnCount));
  if (column == Status().leftColumn) return;
  Editb->hide();
  Status().leftColumn = column;
  RedrawNomencGrid();
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
}

// which is a bit mask: 1 for the vertical bar, 2 for the horizontal one, 3 for both. The bars
// count rows and columns, not pixels.
void TRunNomencDlg::UpdateNomencScrollBars(int which) {
  if (!table_.open) return;
  scrollSync_ = true;
  if (which & 1) {
    vsb->setRange(1, std::max(1, table_.rowCount));
    vsb->setValue(Status().topRow);
  }
  if (which & 2) {
    hsb->setRange(1, std::max(1, table_.format->columnCount));
    hsb->setValue(Status().leftColumn);
  }
  scrollSync_ = false;
}

void TRunNomencDlg::vsbScroll(int action) {
  if (!open_ || !active_) return;
  int32_t top = Status().topRow;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: --top; break;
    case QAbstractSlider::SliderSingleStepAdd: ++top; break;
    case QAbstractSlider::SliderPageStepSub: top -= rowsPerPage_; break;
    case QAbstractSlider::SliderPageStepAdd: top += rowsPerPage_; break;
    // When Qt reports the action, the slider position is already new but the bar's value is still
    // the old one.
    case QAbstractSlider::SliderMove: top = vsb->sliderPosition(); break;
    default: return;
  }
  SetNomencTopRow(top);
  // Queued, because Qt copies the slider position into the value after this handler returns. The
  // later call then sets the bar to the top row actually reached, after clamping.
  QMetaObject::invokeMethod(this, [this] { UpdateNomencScrollBars(1); }, Qt::QueuedConnection);
}

void TRunNomencDlg::hsbScroll(int action) {
  if (!open_ || !active_) return;
  int32_t left = Status().leftColumn;
  switch (action) {
    // Columns vary in width, so a page step moves by one column, just as a single step does.
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub: --left; break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd: ++left; break;
    case QAbstractSlider::SliderMove: left = hsb->sliderPosition(); break;
    default: return;
  }
  SetNomencLeftColumn(left);
  QMetaObject::invokeMethod(this, [this] { UpdateNomencScrollBars(2); }, Qt::QueuedConnection);
}

void TRunNomencDlg::wheelEvent(QWheelEvent* e) {
  e->accept();
  if (!open_ || !active_) return;
  const int step = e->angleDelta().y() > 0 ? -1 : 1;
  if (e->modifiers() & Qt::ShiftModifier)
    SetNomencLeftColumn(Status().leftColumn + step);
  else
    SetNomencTopRow(Status().topRow + step);
  UpdateNomencScrollBars(3);
}

void TRunNomencDlg::NomencHitTest(int x, int y, int32_t& row, int32_t& column) const {
  // With rows of 20 and top row 5, y = 47 gives 47 / 20 + 5 = row 7. A point outside the pane
  // gives a row or column beyond the visible ones, limited to the table, which a drag past the
  // edge relies on.
  row = std::clamp(y / std::max(1, rowHeight_) + table_.status->topRow, 1, std::max(1, table_.rowCount));
  column = table_.status->leftColumn;
  int right = CellWidth(column);
  while (x >= right && column < table_.format->columnCount) right += CellWidth(++column);
  column = std::clamp(column, 1, std::max(1, table_.format->columnCount));
}

void TRunNomencDlg::SetNomencBlockStart(int32_t row, int32_t column) {
  qdFileStatusObj& s = Status();
  // Zero marks an end that isn't set, so the first call makes a block of one cell. The ends aren't
  // put in order here; ScreenBoxMouseMove passes sorted corners.
  s.blockFirstRow = row, s.blockFirstColumn = column;
  if (s.blockLastRow == 0) s.blockLastRow = row;
  if (s.blockLastColumn == 0) s.blockLastColumn = column;
  RedrawNomencGrid();
}

void TRunNomencDlg::SetNomencBlockEnd(int32_t row, int32_t column) {
  qdFileStatusObj& s = Status();
  s.blockLastRow = row, s.blockLastColumn = column;
  if (s.blockFirstRow == 0) s.blockFirstRow = row;
  if (s.blockFirstColumn == 0) s.blockFirstColumn = column;
  RedrawNomencGrid();
}

// ---- Mouse -------------------------------------------------------------------------

void TRunNomencDlg::ScreenBoxMouseDown(int x, int y) {
  if (!open_ || !active_) return;
  // The press doesn't move the cursor. It remembers the cell as the fixed corner of a possible
  // block, and ScreenBoxMouseUp decides whether it was a click.
  dragging_ = clicked_ = true;
  pressX_ = x, pressY_ = y;
  Editb->hide();
  NomencHitTest(x, y, pressRow_, pressColumn_);
}

void TRunNomencDlg::ScreenBoxMouseMove(int x, int y) {
  if (!dragging_ || !open_) return;
  int32_t row = 0, column = 0;
  NomencHitTest(x, y, row, column);
  qdFileStatusObj& s = Status();
  int32_t top = s.topRow, left = s.leftColumn;
  // Past an edge, each mouse move scrolls by one row or column.
  if (x > ScreenBox->width()) ++left;
  if (x < 0) --left;
  if (y > ScreenBox->height()) ++top;
  if (y < 0) --top;
  top = std::clamp(top, 1, std::max(1, table_.rowCount));
  left = std::clamp(left, 1, std::max(1, table_.format->columnCount));
  if (top != s.topRow || left != s.leftColumn) {
    autoScrolling_ = true;
    ScrollNomencTo(top, left, false);
    UpdateNomencScrollBars(3);
  }
  const int dx = x - pressX_, dy = y - pressY_;
  // A block starts only once the mouse is more than half a row from the press, so a slightly shaky
  // click selects nothing. With rows of 20, a move of 6 by 8 pixels is a distance of 10 and isn't
  // enough.
  const int distance = static_cast<int>(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy)));
  if ((row == gLastDragRow && column == gLastDragColumn) || distance <= rowHeight_ / 2) return;
  gLastDragRow = row, gLastDragColumn = column;
  // Sorted so that a drag can go in any direction: pressing at row 10, column 4 and moving to row
  // 7, column 6 gives rows 7 to 10 and columns 4 to 6.
  const int32_t r1 = std::min(pressRow_, row), r2 = std::max(pressRow_, row);
  const int32_t c1 = std::min(pressColumn_, column), c2 = std::max(pressColumn_, column);
  if (r1 != s.blockFirstRow || c1 != s.blockFirstColumn) {
    // Clearing the end makes SetNomencBlockStart fill it from the new start, so no leftover end
    // from an earlier block shows.
    s.blockLastRow = s.blockLastColumn = 0;
    SetNomencBlockStart(r1, c1);
  }
  SetNomencBlockEnd(r2, c2);
}

void TRunNomencDlg::ScreenBoxMouseUp(int x, int y) {
  if (!dragging_) return;
  dragging_ = autoScrolling_ = false;
  int32_t row = 0, column = 0;
  NomencHitTest(x, y, row, column);
  qdFileStatusObj& s = Status();
  // Only a release in the pressed cell moves the cursor; after a drag to another cell it stays
  // where it was.
  if (row == pressRow_ && column == pressColumn_ && (row != s.currentRow || column != s.currentColumn)) {
    // Must run before the move, while the status still names the cell the text belongs to.
    StoreNomencEdit();
    MoveNomencCursorAndEditBox(row, column);
    ScrollNomencCursorIntoView();
  }
  if (clicked_) {
    clicked_ = false;
    if (IsCellOnScreen(s.currentRow, s.currentColumn)) {
      MoveNomencCursorAndEditBox(s.currentRow, s.currentColumn);
      ShowNomencEditBox();
    }
  }
}

}  // namespace qdw
