/*
 * Shows one table at a time in painted panes: opens and closes it, keeps it in step with its
 * files, lays the panes out and fills the status bar. ShowTableInGrid restores the saved place and
 * display settings, then sets the font, lays out, finds the last visible cells and places the edit
 * box, in that order because later steps use sizes set by earlier ones. While the table is shown a
 * timer calls FollowTable, which redraws through ShowTableAsItIs when the model reports a change.
 * ReleaseGridTable stops the timer, stores the edit box and closes the table. open_ means table_
 * can be read; active_ can be off while the table stays open.
 */
#include "qdw/tablewindow/ui/GridView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/commands/VariableCommands.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"

#include "qdw/tablewindow/ui/GridColours.h"

namespace qdw {

std::string GridFontName = "Courier New";

using namespace grid;

// Set by the constructor, so the view made last wins; destroying an older view leaves it alone.
GridView* CurrentGridView = nullptr;


// One drawn pane; painting and the mouse go to the view.
class GridPane : public QWidget {
 public:
  GridPane(GridView* view, GridView::Pane pane, const char* name) : QWidget(view), view_(view), pane_(pane) {
    setObjectName(name);
    // Qt does not clear the background first with this attribute, so PaintPane has to cover the
    // whole area it is given or old pixels stay.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, moves arrive while a button is held, so PaneMouse can take them as drags.
    setMouseTracking(false);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    view_->PaintPane(pane_, p, e->rect());
  }
  void mousePressEvent(QMouseEvent* e) override { view_->PaneMouse(pane_, e, 0); }
  void mouseMoveEvent(QMouseEvent* e) override { view_->PaneMouse(pane_, e, 1); }
  void mouseReleaseEvent(QMouseEvent* e) override { view_->PaneMouse(pane_, e, 2); }
  // Qt sends this in place of the second press, so PaneMouse gets the second release without a
  // press before it. Accepting it keeps it from passing on to the view.
  void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }

 private:
  GridView* view_;
  GridView::Pane pane_;
};

GridView::GridView(QWidget* parent) : QWidget(parent), model_(this) {
  setObjectName("qdtableObj");
  TableStatusInit(display_);
  screenBox_ = new GridPane(this, kScreenBox, "ScreenBox");
  rowsBox_ = new GridPane(this, kRowsBox, "RowsBox");
  columnBox_ = new GridPane(this, kColumnBox, "ColumnBox");
  lockRowBox_ = new GridPane(this, kLockRowBox, "LockRowBox");
  lockColBox_ = new GridPane(this, kLockColBox, "LockColBox");
  lockRCBox_ = new GridPane(this, kLockRCBox, "LockRCBox");
  lamps_ = new GridPane(this, kLamps, "StateLamps");
  vsb_ = new QScrollBar(Qt::Vertical, this);
  vsb_->setObjectName("vsb");
  hsb_ = new QScrollBar(Qt::Horizontal, this);
  hsb_->setObjectName("hsb");
  // A value equal to the row already on top is ignored, so setting the bar to match the table does
  // not scroll the table again.
  connect(vsb_, &QScrollBar::valueChanged, this, [this](int v) {
    if (open_ && v != Status().topRow) SetFirstVisibleRow(v);
  });
  connect(hsb_, &QScrollBar::valueChanged, this, [this](int v) {
    if (open_ && v != Status().leftColumn) SetFirstVisibleColumn(v);
  });
  connect(vsb_, &QScrollBar::sliderReleased, this, [this] { ShowEditBox(); });
  connect(hsb_, &QScrollBar::sliderReleased, this, [this] { ShowEditBox(); });
  mButton_ = new QToolButton(this);
  mButton_->setObjectName("mButton");
  // The callback is tested at the click, so the owner may set it after construction or leave it
  // unset.
  connect(mButton_, &QToolButton::clicked, this, [this] {
    if (cornerClicked) cornerClicked();
  });
  lBtn_ = new QToolButton(this);
  lBtn_->setObjectName("LBtn");
  lBtn_->setText("L");
  connect(lBtn_, &QToolButton::clicked, this, [this] {
    if (locatorClicked) locatorClicked();
  });
  stb_ = new QWidget(this);
  stb_->setObjectName("stb");
  for (int i = 0; i < 5; ++i) {
    panels_[i] = new QLabel(stb_);
    panels_[i]->setObjectName(QString("panel%1").arg(i));
    panels_[i]->setFrameShape(QFrame::Panel);
    panels_[i]->setFrameShadow(QFrame::Sunken);
  }
  // A load from memory each time (the change marks): what another program wrote shows
  // without waiting for the person's next key.
  watch_ = new QTimer(this);
  // The timer is only set up here; it starts once ShowTableInGrid has a table open.
  watch_->setInterval(250);
  connect(watch_, &QTimer::timeout, this, [this] { FollowTable(); });
  CurrentGridView = this;
}

// Closes the file directly, without storing the edit box or keeping the table's place. An owner
// that wants those calls ReleaseGridTable first.
GridView::~GridView() {
  if (open_) CloseTableFile(table_);
  if (CurrentGridView == this) CurrentGridView = nullptr;
}

QWidget* GridView::PaneWidget(Pane pane) const {
  switch (pane) {
    case kScreenBox: return screenBox_;
    case kRowsBox: return rowsBox_;
    case kColumnBox: return columnBox_;
    case kLockRowBox: return lockRowBox_;
    case kLockColBox: return lockColBox_;
    case kLockRCBox: return lockRCBox_;
    case kLamps: return lamps_;
  }
  return screenBox_;
}

// ---- Tables ------------------------------------------------------------------------

bool GridView::ShowTableInGrid(const std::string& fileName) {
  // The flags drop first, so a failed open leaves the view without a table. A table shown earlier
  // is not closed here; SwitchGridTable releases it beforehand.
  open_ = active_ = false;
  const std::string name = MakePathRelative(fileName);
  OpenTableFile(table_, name);
  // A table that opened but left an error pending counts as failed and is closed again. The error
  // stays pending for the caller to show.
  if (IsErrorPending() || !table_.open) {
    if (table_.open) CloseTableFile(table_);
    model_.SetTable(nullptr);
    return false;
  }
  // Defaults go in first, so a table with no remembered line, or with a line holding a bare name,
  // still gets complete settings.
  TableStatusCopy(display_, DefaultTableStatus);
  if (RecentTableList) {
    // Searched from the last entry down, stopping at the first match, so of two lines for one
    // table the higher index wins. The text is read in the order KeepTableForNextStart writes it:
    // name, file status, display status.
    for (int i = RecentTableList->count - 1; i >= 0; --i) {
      std::string word, rest;
      SplitFirstWord(HardStackTextAt(*RecentTableList, i), word, rest);
      if (!IsSameFileName(word, name)) continue;
      if (!rest.empty()) FileStatusFromText(*table_.status, rest);
      if (!TrimBlanks(rest).empty()) TableStatusFromText(display_, rest);
      break;
    }
  }
  // Changed options override even the settings just restored from the recent list. Clearing the
  // flag makes this happen for one table; the next one opened uses its own settings again.
  if (DisplayOptionsChanged) {
    TableStatusCopy(display_, RunTableStatus);
    DisplayOptionsChanged = false;
  }
  // The remembered place may lie outside a table that has shrunk since. A locked row 5 in a table
  // of 3 rows becomes 3, and in an empty table 0, which LayoutGridPanes takes as no locked row.
  ClampFileStatus(table_);
  qdFileStatusObj& st = *table_.status;
  st.lockedRow = std::min(st.lockedRow, table_.rowCount);
  st.lockedColumn = std::min(st.lockedColumn, table_.format->columnCount);
  open_ = true;
  typing_ = selecting_ = replace_ = false;
  dragKind_ = 0;
  model_.SetTable(&table_);
  // Has to come before the layout, which measures row height and character width from the font of
  // the cell pane.
  ApplyGridFont();
  std::string caption = TrimBlanks(ShownFileName(name) + " " + table_.format->name);
  if (setTitle) setTitle(caption + " - QdW");
  if (TableStatusSwitchesDiffer(display_, LastTableStatus)) fullRelayout_ = true;
  tableName_ = name;
  CurrentTableName = name;
  active_ = true;
  // The layout is skipped when switches, locks and font size match those of the table shown last.
  // A caller that needs it regardless sets fullRelayout_ beforehand.
  if (fullRelayout_ || FileStatusLockDiffers(st, LastFileStatus) || display_.fontSize != LastTableStatus.fontSize) {
    digits_ = 0;
    LayoutGridPanes();
    fullRelayout_ = false;
  }
  FindLastVisibleRow();
  FindLastVisibleColumn();
  UpdateGridScrollBars(3);
  ClampFileStatus(table_);
  SetGridTopLeft(st.topRow, st.leftColumn);
  PlaceEditBox(st.currentRow, st.currentColumn);
  ShowEditBox();
  // Copied after the layout, so the next open compares its settings with what the panes were
  // really laid out for.
  TableStatusCopy(LastTableStatus, display_);
  FileStatusCopy(LastFileStatus, st);
  ShowTableSizeStatus();
  RedrawGrid();
  if (stateChanged) stateChanged();
  watch_->start();
  return true;
}

bool GridView::FollowTable() {
  if (!open_) return false;
  // Text and cell are noted before the model reads the files again, because ShowTableAsItIs can
  // clamp the cursor to another cell. For text typed in row 9 of a table cut to 5 rows, the check
  // below must still ask about row 9.
  const bool typed = BoxTyped();
  const QString text = EditText();
  const int32_t row = boxRow_, column = boxColumn_;
  if (!model_.FollowTable()) return false;
  ShowTableAsItIs();
  if (!typed || row == 0) return true;
  // Text typed for a cell whose row is gone (cut by another program or one outside the
  // suite) is said, and never lands in the cell the cursor falls back to; typed for a cell
  // still there, it stays in the box to be stored.
  if (!IsCellInTable(table_, row, column)) {
    SayTypedCellGone(row, column);
    const bool shown = box_.shown;
    PlaceEditBox(Status().currentRow, Status().currentColumn);
    if (shown) ShowEditBox();
  } else if (row == Status().currentRow && column == Status().currentColumn && EditText() != text) SetEditText(text);
  return true;
}

void GridView::RereadTable() {
  if (!open_) return;
  // When the change marks show nothing new, the model's rows are dropped explicitly so that the
  // redraw reads them again.
  if (!model_.FollowTable()) model_.ForgetRows();
  ShowTableAsItIs();
}

void GridView::ShowTableAsItIs() {
  if (IsErrorPending()) ShowPendingErrors();
  ClampFileStatus(table_);
  // Rows cut away from under the screen: the last rows fill it again.
  const int32_t fit = std::max(1, screenBox_->height() / std::max(1, rowHeight_));
  // With 100 rows, room for 20 and row 95 on top, 6 rows would be left, so the top moves to 81.
  // With 12 rows in the same pane it stops at 1.
  if (Status().topRow > 1 && table_.rowCount - Status().topRow + 1 < fit)
    Status().topRow = std::max(1, table_.rowCount - fit + 1);
  const qdFileStatusObj& st = *table_.status;
  LayoutGridPanes();
  UpdateGridScrollBars(3);
  RedrawGrid();
  ShowTableSizeStatus();
  // Typed text is left in the box here, since placing the box again would replace it; FollowTable
  // decides afterwards what becomes of it.
  if (!BoxTyped()) {
    const bool shown = box_.shown;
    PlaceEditBox(st.currentRow, st.currentColumn);
    if (shown) ShowEditBox();
  }
  if (stateChanged) stateChanged();
}

void GridView::ReleaseGridTable() {
  if (!open_) return;
  watch_->stop();
  // The command is cleared before it runs, so a release started from inside it does not run it
  // again, and it is put back if it cannot run now. It may itself close the table, hence the
  // second test of open_.
  if (!DeferredCommandText.empty() && runDeferred) {
    const std::string line = DeferredCommandText;
    DeferredCommandText.clear();
    if (!runDeferred(line)) DeferredCommandText = line;
    if (!open_) return;
  }
  // The place is kept and the edit box stored while the table is still open, since both need it.
  // The model lets go of table_ before the file is closed.
  KeepTableForNextStart();
  HideEditor();
  StoreEditBox();
  if (IsErrorPending()) ShowPendingErrors();
  open_ = active_ = false;
  model_.SetTable(nullptr);
  CloseTableFile(table_);
  RedrawGrid();
}

void GridView::KeepTableForNextStart() {
  if (!open_) return;
  std::string line = tableName_;
  FileStatusToText(*table_.status, line);
  TableStatusToText(display_, line);
  if (RecentTableList) PushRecentLine(*RecentTableList, line);
  TableStatusCopy(SavedState.currentTableStatus, display_);
}

bool GridView::SwitchGridTable(const std::string& fileName) {
  const std::string name = AddBsfExtension(fileName);
  // Checked before the release, so a missing file leaves the present table on screen.
  if (!IsFilePresent(name)) {
    ReportErrorWithText(1, name);
    ShowPendingErrors();
    return false;
  }
  const std::string previous = tableName_;
  ReleaseGridTable();
  // Forces a layout even when the new table's settings equal the old one's, as column widths and
  // the number of rows may still differ.
  fullRelayout_ = true;
  if (!ShowTableInGrid(name)) {
    // The failure goes into the error window before the previous table is reopened, and the window
    // is shown once that attempt is over.
    if (ErrorStack) FillErrorWindow(*ErrorStack);
    ShowTableInGrid(previous);
    ShowPreparedErrorWindow();
    return false;
  }
  RedrawGrid();
  return true;
}

// The table stays open and its files stay in use; with active_ off the status panels show "*" when
// they are next filled. EnableGridView undoes this.
void GridView::DisableGridView() {
  active_ = false;
  SetEditText(QString());
  HideEditor();
  vsb_->setEnabled(false);
  hsb_->setEnabled(false);
  RedrawGrid();
}

void GridView::EnableGridView() {
  active_ = open_;
  // The box was cleared while the view was off; left blank, the next store would blank the cell.
  if (open_ && IsCellInTable(table_, Status().currentRow, Status().currentColumn)) RevertEditBox();
  vsb_->setEnabled(true);
  hsb_->setEnabled(true);
  vsb_->setVisible(Flag(VerticalBar));
  hsb_->setVisible(Flag(HorizontalBar));
  stb_->setVisible(Flag(StatusBar));
  RedrawGrid();
}

// ---- Layout ------------------------------------------------------------------------

int32_t GridView::CountRowDigits() {
  const int32_t rows = open_ ? table_.rowCount : 0;
  // Rounds rather than truncates, so the result can be one more than the digits needed but not
  // fewer: 30 rows give 2, 50 rows give 3 (log10 is about 1.7, plus 1, rounded). No table or an
  // empty one gives 10.
  const int32_t d = rows > 0 ? static_cast<int32_t>(std::lround(std::log10(static_cast<double>(rows)) + 1)) : 10;
  return d;
}

// Row height and character width are not measured here, so a change of font or size needs
// LayoutGridPanes afterwards.
void GridView::ApplyGridFont() {
  QFont f = platform::MakeFont(GridFontName, display_.fontSize);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  for (QWidget* w : {screenBox_, rowsBox_, columnBox_, lockRowBox_, lockColBox_, lockRCBox_}) w->setFont(f);
  if (editb_) editb_->setFont(f);
  gridFont_ = f;
}

// Divides the window from the edges inwards: locked column, row numbers, cells and vertical bar
// across; locked row, titles, cells, horizontal bar and status bar down. A part that is switched
// off gets size 0, so the same sums serve every combination. It also works with no table open,
// when nothing is locked.
void GridView::LayoutGridPanes() {
  const bool v = Flag(VerticalLines), h = Flag(HorizontalLines);
  hMargin_ = v ? 3 : 0;
  vMargin_ = h ? 2 : 0;
  if (v && h && !Flag(Frames3D)) hMargin_ = 2;
  const QFontMetrics fm(screenBox_->font());
  rowHeight_ = std::max(1, fm.height() + 2 * vMargin_);
  charWidth_ = std::max(1, fm.horizontalAdvance('W'));
  const int W = width(), H = height();
  int colH = 0;
  if (Flag(Titles)) {
    colH = rowHeight_;
  } else {
    // This changes the table's own setting, not just this layout: the corner button does not come
    // back by itself when titles or row numbers are switched on again, and KeepTableForNextStart
    // saves it as off.
    display_.switches[Corner] = 0;
  }
  digits_ = CountRowDigits();
  int rowsW = 0;
  if (Flag(RowNumbers)) {
    // With 8-pixel characters, 3 digits and a margin of 3 this is 8 * 3 + 6 = 30 pixels.
    rowsW = charWidth_ * digits_ + 2 * hMargin_;
  } else {
    display_.switches[Corner] = 0;
  }
  int stbTop = H, stbH = 0;
  if (Flag(StatusBar)) {
    stbH = 21;
    stbTop = H - stbH;
  }
  stb_->setGeometry(0, stbTop, W, stbH);
  stb_->setVisible(stbH > 0);
  UpdateStatusBarGeometry();
  const int hsbH = Flag(HorizontalBar) ? ScaleByScreen(16) : 0;
  const int vsbW = Flag(VerticalBar) ? ScaleByScreen(16) : 0;
  const int hsbTop = stbTop - hsbH;
  const int32_t lockedRow = open_ ? Status().lockedRow : 0, lockedColumn = open_ ? Status().lockedColumn : 0;
  // lockedRow and lockedColumn are the number of the one frozen row or column, not a count:
  // locking column 4 takes the width of column 4 alone.
  const int lockRowH = lockedRow > 0 ? rowHeight_ : 0;
  const int lockColW = lockedColumn > 0 ? CellWidth(lockedColumn) : 0;
  const int screenTop = lockRowH + colH;
  const int screenLeft = lockColW + rowsW;
  // A window smaller than its bars and titles would give a negative size, so it stops at 0.
  const int screenW = std::max(0, W - vsbW - screenLeft);
  const int screenH = std::max(0, hsbTop - screenTop);
  screenBox_->setGeometry(screenLeft, screenTop, screenW, screenH);
  rowsBox_->setGeometry(lockColW, screenTop, rowsW, screenH);
  rowsBox_->setVisible(rowsW > 0);
  lockRowBox_->setGeometry(screenLeft, 0, screenW, lockRowH);
  lockRowBox_->setVisible(lockRowH > 0);
  lockColBox_->setGeometry(0, screenTop, lockColW, screenH);
  lockColBox_->setVisible(lockColW > 0);
  lockRCBox_->setGeometry(0, 0, lockColW, lockRowH);
  lockRCBox_->setVisible(lockColW > 0 && lockRowH > 0);
  columnBox_->setGeometry(screenLeft, lockRowH, screenW, colH);
  columnBox_->setVisible(colH > 0);
  vsb_->setGeometry(W - vsbW, screenTop, vsbW, screenH);
  vsb_->setVisible(vsbW > 0);
  hsb_->setGeometry(screenLeft, hsbTop, screenW, hsbH);
  hsb_->setVisible(hsbH > 0);
  // Counts whole rows: a pane 330 high with rows of 20 gives 16. At least 1, so paging still moves
  // in a very low window.
  rowsPerPage_ = std::max(1, screenH / rowHeight_);
  vsb_->setPageStep(rowHeight_ < screenH ? screenH / rowHeight_ : 1);
  lamps_->setGeometry(lockColW + 2, hsbTop + 2, std::max(0, rowsW - 2), std::max(0, hsbH - 2));
  lamps_->setVisible(hsbH > 0 && rowsW > 2);
  // The locator button fills the square where the two scroll bars meet, so it needs both of them.
  if (vsbW > 0 && hsbH > 0) {
    lBtn_->setGeometry(W - vsbW, hsbTop, vsbW, hsbH);
    lBtn_->show();
  } else {
    lBtn_->hide();
  }
  if (Flag(Corner)) {
    mButton_->setGeometry(lockColW, lockRowH, std::max(0, rowsW - 1), std::max(0, colH - 1));
    mButton_->show();
  } else {
    mButton_->hide();
  }
  ShowTableSizeStatus();
}

void GridView::UpdateStatusBarGeometry() {
  const int W = stb_->width(), H = stb_->height();
  const int digits = digits_ + (open_ ? static_cast<int>(std::to_string(table_.format->columnCount).size()) : 3);
  // Sized for "row:column" and "rows/columns": digits of both numbers plus one for the separator.
  // 3 row digits and 12 columns give 6 character places.
  const int w01 = (digits + 1) * ScaleByScreen(8) + 2 * hMargin_;
  const int w3 = charWidth_ * 24, w4 = charWidth_ * 7;
  // The message panel takes what is left but keeps 40 pixels, so in a narrow window the last
  // panels run past the right edge.
  const int w2 = std::max(40, W - 2 * w01 - w3 - w4);
  int x = 0;
  const int widths[5] = {w01, w01, w2, w3, w4};
  for (int i = 0; i < 5; ++i) {
    panels_[i]->setGeometry(x, 0, widths[i], H);
    x += widths[i];
  }
}

// The box may have been marked as shown before the view was on a screen; its widget is made now.
void GridView::showEvent(QShowEvent*) {
  if (box_.shown && OnScreen()) Editor();
}

// The last visible cells depend on the pane size, so they are found again before the edit box is
// placed.
void GridView::resizeEvent(QResizeEvent*) {
  LayoutGridPanes();
  if (open_) {
    FindLastVisibleRow();
    FindLastVisibleColumn();
    PlaceEditBox(Status().currentRow, Status().currentColumn);
    ShowEditBox();
  }
}

int32_t GridView::CellWidth(int32_t column) const {
  // Columns count from 1. One outside the table has width 0, which lets the loops that add up
  // widths step past the last column. A column 10 wide with 8-pixel characters and a margin of 3
  // takes 86 pixels.
  if (!open_ || column < 1 || column > table_.format->columnCount) return 0;
  return table_.format->columns[static_cast<size_t>(column)].width * charWidth_ + 2 * hMargin_;
}

// lastRow_ may be cut off at the bottom, lastFullRow_ is not, except that both start as the top
// row. With a height of 50, rows of 20 and row 5 on top, the sums 20, 40, 60 give 7 and 6. Needs
// the pane height and top row to be settled first.
void GridView::FindLastVisibleRow() {
  if (!open_) return;
  const int H = screenBox_->height();
  int32_t r = Status().topRow;
  int sum = 0;
  lastRow_ = lastFullRow_ = r;
  while (r <= table_.rowCount && sum < H) {
    sum += rowHeight_;
    lastRow_ = r;
    if (sum <= H) lastFullRow_ = r;
    ++r;
  }
}

void GridView::FindLastVisibleColumn() {
  if (!open_) return;
  const int W = screenBox_->width();
  int32_t c = Status().leftColumn;
  int sum = 0;
  // A first column wider than the pane still counts as the last full one, so the value does not
  // fall below leftColumn.
  lastColumn_ = lastFullColumn_ = c;
  while (c <= table_.format->columnCount && sum < W) {
    sum += CellWidth(c);
    lastColumn_ = c;
    if (sum <= W) lastFullColumn_ = c;
    ++c;
  }
}

// In the coordinates of the cell pane, clipped at its right and bottom edges. Needs an open table,
// and a column from leftColumn on: for one further left the sum stays 0 and the place is wrong.
// Rows above the top come out with a negative top.
QRect GridView::GetCellScreenRect(int32_t row, int32_t column, bool* cutRight, bool* cutBottom) const {
  const qdFileStatusObj& st = *table_.status;
  const int top = (row - st.topRow) * rowHeight_;
  int left = 0;
  for (int32_t c = st.leftColumn; c < column; ++c) left += CellWidth(c);
  int right = left + CellWidth(column), bottom = top + rowHeight_;
  const bool cr = right > screenBox_->width(), cb = bottom > screenBox_->height();
  if (cr) right = screenBox_->width();
  if (cb) bottom = screenBox_->height();
  if (cutRight) *cutRight = cr;
  if (cutBottom) *cutBottom = cb;
  // A QRect made from two points includes both, so a row 20 high at the top runs from 0 to 19.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The result is not limited to the table: below the last row the row exceeds rowCount, and right
// of the last column the column is columnCount + 1, so callers check it. Row -1 stands for the
// titles and 0 for a pane that gives no row. With row 5 on top and rows of 20, y = 45 gives row 7.
void GridView::GridHitTest(int x, int y, Pane pane, int32_t& row, int32_t& column) const {
  row = column = 0;
  if (!open_) return;
  const qdFileStatusObj& st = *table_.status;
  if (pane == kScreenBox || pane == kRowsBox) row = y / rowHeight_ + st.topRow;
  if (pane == kColumnBox) row = -1;
  if (pane == kScreenBox || pane == kColumnBox) {
    column = st.leftColumn;
    int sum = CellWidth(column);
    while (sum <= x && column <= table_.format->columnCount) {
      ++column;
      sum += CellWidth(column);
    }
  }
}

bool GridView::IsCellOnScreen(int32_t row, int32_t column) const {
  if (!open_) return false;
  const qdFileStatusObj& st = *table_.status;
  // Cells cut off at the edge count as on screen. The answer is as fresh as the last
  // FindLastVisibleRow and FindLastVisibleColumn, which must follow each scroll or change of size.
  return st.topRow <= row && row <= lastRow_ && st.leftColumn <= column && column <= lastColumn_;
}

// ---- Status bar --------------------------------------------------------------------

void GridView::ShowTableSizeStatus() {
  panels_[1]->setText(open_ && active_ ? QString("%1/%2").arg(table_.rowCount).arg(table_.format->columnCount)
                                        : QString("*"));
  ShowCursorStatus();
}

void GridView::ShowCursorStatus() {
  if (open_ && active_) {
    panels_[0]->setText(QString("%1:%2").arg(Status().currentRow).arg(Status().currentColumn));
    std::string mark;
    if (NomencLinks) {
      NomencLink link;
      int index = 0;
      NomencStackFind(*NomencLinks, Status().currentRow, Status().currentColumn, NomencLinkTableName(tableName_),
                      index, link);
      if (index >= 0) mark = "*" + link.Name();
    }
    // The end of a long link name is kept, as much as fits the panel, which
    // UpdateStatusBarGeometry makes 24 characters wide.
    if (mark.size() > 23) mark = mark.substr(mark.size() - 23);
    panels_[3]->setText(platform::ToQString(mark));
  } else {
    panels_[3]->setText("*");
  }
  ShowStatusMark("");
}

void GridView::ShowStatusMessage(const std::string& text) {
  // A non-empty GridStatusText replaces whatever message the caller passes.
  const std::string shown = GridStatusText.empty() ? text : GridStatusText;
  panels_[2]->setText(platform::ToQString(CaptionText(22) + " - " + shown));
}

void GridView::ShowStatusMark(const std::string& text) {
  // An empty text does not simply clear the panel: it brings back the link mark while the instance
  // link mode is 1.
  if (!text.empty()) panels_[4]->setText(platform::ToQString(text));
  else panels_[4]->setText(InstanceLinkMode == 1 ? "*dde*" : "");
}

void GridView::SetStatusPanel(int i, const std::string& text) {
  if (i >= 0 && i < 5) panels_[i]->setText(platform::ToQString(text));
}

QString GridView::StatusPanel(int i) const { return i >= 0 && i < 5 ? panels_[i]->text() : QString(); }

}  // namespace qdw
