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

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/ErrorList.h"

namespace qdw {

GridView* CurrentGridView = nullptr;

namespace {

// Colour slots of the saved state, in their stored order.
enum Slot {
  GridBackColor = 1, GridTextColor, GridLineColor, FrozenTextColor, TitleBackColor, EmptyAreaColor, BlockBackColor,
  CursorRowBackColor, BlockCursorRowBackColor, CursorMarkColor, EditBackColor, EditBlockBackColor, EditTextColor,
  ProtectedTextColor
};

uint32_t Colour(Slot s) { return SavedState.colours[static_cast<size_t>(s)]; }
QColor ToQColor(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

enum Switch { RowNumbers, Titles, VerticalBar, HorizontalBar, Corner, StatusBar, VerticalLines, HorizontalLines, Frames3D };

}  // namespace

// One drawn pane; painting and the mouse go to the view.
class GridPane : public QWidget {
 public:
  GridPane(GridView* view, GridView::Pane pane, const char* name) : QWidget(view), view_(view), pane_(pane) {
    setObjectName(name);
    setAttribute(Qt::WA_OpaquePaintEvent);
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
  editb_ = new QLineEdit(this);
  editb_->setObjectName("Editb");
  editb_->installEventFilter(this);
  vsb_ = new QScrollBar(Qt::Vertical, this);
  vsb_->setObjectName("vsb");
  hsb_ = new QScrollBar(Qt::Horizontal, this);
  hsb_->setObjectName("hsb");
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
  editb_->hide();
  CurrentGridView = this;
}

GridView::~GridView() {
  if (open_) CloseTableFile(table_);
  if (CurrentGridView == this) CurrentGridView = nullptr;
}

QWidget* GridView::PaneWidget(Pane pane) const {
  return pane == kScreenBox ? static_cast<QWidget*>(screenBox_) : pane == kRowsBox ? rowsBox_ : columnBox_;
}

// ---- Tables ------------------------------------------------------------------------

bool GridView::ShowTableInGrid(const std::string& fileName) {
  open_ = active_ = false;
  const std::string name = UpcaseCyrText(MakePathRelative(fileName));
  OpenTableFile(table_, name);
  if (IsErrorPending() || !table_.open) {
    if (table_.open) CloseTableFile(table_);
    model_.SetTable(nullptr);
    return false;
  }
  TableStatusCopy(display_, DefaultTableStatus);
  if (RecentTableList) {
    for (int i = RecentTableList->count - 1; i >= 0; --i) {
      std::string word, rest;
      SplitFirstWord(HardStackTextAt(*RecentTableList, i), word, rest);
      if (!IsSameFileName(word, name)) continue;
      if (!rest.empty()) FileStatusFromText(*table_.status, rest);
      if (!TrimBlanks(rest).empty()) TableStatusFromText(display_, rest);
      break;
    }
  }
  if (DisplayOptionsChanged) {
    TableStatusCopy(display_, RunTableStatus);
    DisplayOptionsChanged = false;
  }
  ClampFileStatus(table_);
  qdFileStatusObj& st = *table_.status;
  st.lockedRow = std::min(st.lockedRow, table_.rowCount);
  st.lockedColumn = std::min(st.lockedColumn, table_.format->columnCount);
  open_ = true;
  typing_ = selecting_ = replace_ = false;
  dragKind_ = 0;
  model_.SetTable(&table_);
  ApplyGridFont();
  std::string caption = TrimBlanks(name + " " + table_.format->name);
  if (setTitle) setTitle(caption + " - QdW");
  if (TableStatusSwitchesDiffer(display_, LastTableStatus)) fullRelayout_ = true;
  tableName_ = name;
  CurrentTableName = name;
  active_ = true;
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
  TableStatusCopy(LastTableStatus, display_);
  FileStatusCopy(LastFileStatus, st);
  ShowTableSizeStatus();
  RedrawGrid();
  return true;
}

void GridView::ReleaseGridTable() {
  if (!open_) return;
  std::string line = tableName_;
  FileStatusToText(*table_.status, line);
  TableStatusToText(display_, line);
  if (RecentTableList) PushRecentLine(*RecentTableList, line);
  TableStatusCopy(SavedState.currentTableStatus, display_);
  editb_->hide();
  StoreEditBox();
  if (IsErrorPending()) ShowErrorList();
  open_ = active_ = false;
  model_.SetTable(nullptr);
  CloseTableFile(table_);
  RedrawGrid();
}

bool GridView::SwitchGridTable(const std::string& fileName) {
  const std::string name = AddBsfExtension(fileName);
  if (!IsFilePresent(name)) {
    ReportErrorWithText(1, name);
    ShowErrorList();
    return false;
  }
  const std::string previous = tableName_;
  ReleaseGridTable();
  fullRelayout_ = true;
  if (!ShowTableInGrid(name)) {
    const std::vector<std::string> errors = TakeErrors();
    ShowTableInGrid(previous);
    ShowErrorTexts(errors);
    return false;
  }
  RedrawGrid();
  return true;
}

void GridView::DisableGridView() {
  active_ = false;
  editb_->clear();
  editb_->hide();
  vsb_->setEnabled(false);
  hsb_->setEnabled(false);
  RedrawGrid();
}

void GridView::EnableGridView() {
  active_ = open_;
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
  const int32_t d = rows > 0 ? static_cast<int32_t>(std::lround(std::log10(static_cast<double>(rows)) + 1)) : 10;
  return d;
}

void GridView::ApplyGridFont() {
  QFont f = platform::MakeFont("Courier New", display_.fontSize);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  for (QWidget* w : {static_cast<QWidget*>(screenBox_), static_cast<QWidget*>(rowsBox_),
                     static_cast<QWidget*>(columnBox_), static_cast<QWidget*>(editb_)})
    w->setFont(f);
}

void GridView::LayoutGridPanes() {
  const bool v = Flag(VerticalLines), h = Flag(HorizontalLines);
  hMargin_ = v ? 3 : 0;
  vMargin_ = h ? 2 : 0;
  if (v && h) {
    editb_->setFrame(false);
    if (!Flag(Frames3D)) hMargin_ = 2;
  } else {
    editb_->setFrame(false);
  }
  const QFontMetrics fm(screenBox_->font());
  rowHeight_ = std::max(1, fm.height() + 2 * vMargin_);
  charWidth_ = std::max(1, fm.horizontalAdvance('W'));
  const int W = width(), H = height();
  int colH = 0;
  if (Flag(Titles)) {
    colH = rowHeight_;
  } else {
    display_.switches[Corner] = 0;
  }
  digits_ = CountRowDigits();
  int rowsW = 0;
  if (Flag(RowNumbers)) {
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
  const int screenTop = colH;
  const int screenLeft = rowsW;
  const int screenW = std::max(0, W - vsbW - screenLeft);
  const int screenH = std::max(0, hsbTop - screenTop);
  screenBox_->setGeometry(screenLeft, screenTop, screenW, screenH);
  rowsBox_->setGeometry(0, screenTop, rowsW, screenH);
  rowsBox_->setVisible(rowsW > 0);
  columnBox_->setGeometry(screenLeft, 0, screenW, colH);
  columnBox_->setVisible(colH > 0);
  vsb_->setGeometry(W - vsbW, screenTop, vsbW, screenH);
  vsb_->setVisible(vsbW > 0);
  hsb_->setGeometry(screenLeft, hsbTop, screenW, hsbH);
  hsb_->setVisible(hsbH > 0);
  rowsPerPage_ = std::max(1, screenH / rowHeight_);
  vsb_->setPageStep(rowHeight_ < screenH ? screenH / rowHeight_ : 1);
  if (vsbW > 0 && hsbH > 0) {
    lBtn_->setGeometry(W - vsbW, hsbTop, vsbW, hsbH);
    lBtn_->show();
  } else {
    lBtn_->hide();
  }
  if (Flag(Corner)) {
    mButton_->setGeometry(0, 0, std::max(0, screenLeft - 1), std::max(0, screenTop - 1));
    mButton_->show();
  } else {
    mButton_->hide();
  }
  ShowTableSizeStatus();
}

void GridView::UpdateStatusBarGeometry() {
  const int W = stb_->width(), H = stb_->height();
  const int digits = digits_ + (open_ ? static_cast<int>(std::to_string(table_.format->columnCount).size()) : 3);
  const int w01 = (digits + 1) * ScaleByScreen(8) + 2 * hMargin_;
  const int w3 = charWidth_ * 24, w4 = charWidth_ * 7;
  const int w2 = std::max(40, W - 2 * w01 - w3 - w4);
  int x = 0;
  const int widths[5] = {w01, w01, w2, w3, w4};
  for (int i = 0; i < 5; ++i) {
    panels_[i]->setGeometry(x, 0, widths[i], H);
    x += widths[i];
  }
}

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
  if (!open_ || column < 1 || column > table_.format->columnCount) return 0;
  return table_.format->columns[static_cast<size_t>(column)].width * charWidth_ + 2 * hMargin_;
}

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
  lastColumn_ = lastFullColumn_ = c;
  while (c <= table_.format->columnCount && sum < W) {
    sum += CellWidth(c);
    lastColumn_ = c;
    if (sum <= W) lastFullColumn_ = c;
    ++c;
  }
}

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
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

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
  return st.topRow <= row && row <= lastRow_ && st.leftColumn <= column && column <= lastColumn_;
}

// ---- Drawing -----------------------------------------------------------------------

void GridView::RedrawGrid() {
  if (open_ && active_) {
    model_.RefreshRowCount();
    FindLastVisibleRow();
    FindLastVisibleColumn();
  }
  screenBox_->update();
  rowsBox_->update();
  columnBox_->update();
}

void GridView::CellColours(int32_t row, int32_t column, int kind, uint32_t& text, uint32_t& back) const {
  const qdFileStatusObj& st = *table_.status;
  text = Colour(GridTextColor);
  const bool inBlock = st.blockFirstRow <= row && row <= st.blockLastRow && st.blockFirstColumn <= column &&
                       column <= st.blockLastColumn;
  const bool cursorRow = row == st.currentRow;
  back = inBlock ? (cursorRow ? Colour(BlockCursorRowBackColor) : Colour(BlockBackColor))
                 : (cursorRow ? Colour(CursorRowBackColor) : Colour(GridBackColor));
  if (kind == 1) {
    if (ProtectedRectCount(*table_.format) > 0 && IsCellProtected(*table_.format, row, column))
      text = Colour(ProtectedTextColor);
    if ((typing_ || selecting_) && row == st.currentRow && column == st.currentColumn) {
      back = 0xFFFFFF;
      text = 0;
    }
  } else if (kind == 3) {
    back = column == st.currentColumn ? Colour(CursorMarkColor) : Colour(TitleBackColor);
  }
}

void GridView::DrawCellFrame(QPainter& p, const QRect& r, uint32_t lineColour) {
  const bool v = Flag(VerticalLines), h = Flag(HorizontalLines);
  TableDelimiterText = v ? "!" : "";
  if (!v && !h) return;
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

void GridView::DrawGridRow(QPainter& p, Pane pane, int32_t row, int y, int kind) {
  if (!open_) return;
  QWidget* w = PaneWidget(pane);
  const int W = w->width();
  const QFontMetrics fm(w->font());
  if (kind == 2) {
    p.fillRect(0, y, W, rowHeight_, ToQColor(Colour(EmptyAreaColor)));
    return;
  }
  if (pane == kRowsBox) {
    const bool cursorRow = row == Status().currentRow;
    const QRect r(0, y, W, rowHeight_);
    p.fillRect(r, ToQColor(Colour(cursorRow ? CursorMarkColor : TitleBackColor)));
    DrawCellFrame(p, r, Colour(GridTextColor));
    p.setPen(ToQColor(Colour(GridTextColor)));
    p.drawText(hMargin_, y + vMargin_ + fm.ascent(), QString::number(row));
    return;
  }
  const char* rec = kind == 3 ? table_.format->titleRecord.data() : model_.Record(row);
  int x = 0;
  int32_t c = Status().leftColumn;
  for (; c <= table_.format->columnCount && x < W; ++c) {
    const int cw = CellWidth(c);
    const QRect r(x, y, cw, rowHeight_);
    uint32_t text = 0, back = 0;
    CellColours(row, c, kind, text, back);
    p.fillRect(r, ToQColor(back));
    DrawCellFrame(p, r, Colour(GridLineColor));
    if (rec) {
      const ColumnEntry& e = table_.format->columns[static_cast<size_t>(c)];
      p.setPen(ToQColor(text));
      p.drawText(x + hMargin_, y + vMargin_ + fm.ascent(), platform::ToQString(std::string_view(rec + e.offset, e.width)));
    }
    x += cw;
  }
  if (x < W) p.fillRect(x, y, W - x, rowHeight_, ToQColor(Colour(EmptyAreaColor)));
}

void GridView::PaintPane(Pane pane, QPainter& p, const QRect& area) {
  QWidget* w = PaneWidget(pane);
  if (!open_ || !active_) {
    p.fillRect(area, w->palette().window());
    return;
  }
  if (pane == kColumnBox) {
    DrawGridRow(p, pane, -1, 0, 3);
    return;
  }
  // Only the rows inside the area to paint are read.
  const int first = std::max(0, area.top() / rowHeight_);
  const int last = area.bottom() / rowHeight_;
  for (int i = first; i <= last; ++i) {
    const int32_t row = Status().topRow + i;
    DrawGridRow(p, pane, row, i * rowHeight_, row <= table_.rowCount ? 1 : 2);
  }
}

// ---- Edit box ----------------------------------------------------------------------

void GridView::PlaceEditBox(int32_t row, int32_t column) {
  if (!open_ || !IsCellOnScreen(row, column)) {
    editb_->hide();
    return;
  }
  QRect r = GetCellScreenRect(row, column);
  const bool v = Flag(VerticalLines), h = Flag(HorizontalLines);
  if (v && !h) r.adjust(hMargin_, 0, -hMargin_, 0);
  if (h && !v) r.adjust(0, vMargin_, 0, -vMargin_);
  if (v && h) r.adjust(1, 1, -1, -1);
  r.translate(screenBox_->pos());
  editb_->setGeometry(r);
  editb_->setMaxLength(table_.format->columns[static_cast<size_t>(column)].width);
  editb_->setText(platform::ToQString(TrimBlanksSide(model_.Cell(row, column), 2)));
  const qdFileStatusObj& st = *table_.status;
  const bool inBlock = st.blockFirstRow <= row && row <= st.blockLastRow && st.blockFirstColumn <= column &&
                       column <= st.blockLastColumn;
  QPalette pal = editb_->palette();
  pal.setColor(QPalette::Base, ToQColor(Colour(inBlock ? EditBlockBackColor : EditBackColor)));
  pal.setColor(QPalette::Text, ToQColor(Colour(EditTextColor)));
  editb_->setPalette(pal);
}

void GridView::ShowEditBox() {
  if (!open_ || !active_ || !IsCellOnScreen(Status().currentRow, Status().currentColumn)) {
    editb_->hide();
    return;
  }
  const bool locked = IsCellProtected(*table_.format, Status().currentRow, Status().currentColumn);
  editb_->show();
  editb_->setEnabled(true);
  editb_->setReadOnly(locked);
  editb_->setFocus();
  if (!locked) editb_->selectAll();
  replace_ = false;
}

bool GridView::IsEditBoxChanged(int32_t row, int32_t column) {
  if (!open_) return false;
  return TrimBlanksSide(model_.Cell(row, column), 2) != TrimBlanksSide(platform::FromQString(editb_->text()), 2);
}

void GridView::StoreEditBoxAt(int32_t row, int32_t column) {
  if (!open_ || !IsCellInTable(table_, row, column)) return;
  const std::string cell = TrimBlanksSide(model_.Cell(row, column), 2);
  const std::string box = TrimBlanksSide(platform::FromQString(editb_->text()), 2);
  if (cell == box) return;
  if (IsCellProtected(*table_.format, row, column) || !RequireEditUnlocked()) {
    if (IsErrorPending()) ShowErrorList();
    editb_->setText(platform::ToQString(cell));
    return;
  }
  model_.StoreCell(row, column, box);
  if (IsErrorPending()) {
    ShowErrorList();
    editb_->setText(platform::ToQString(cell));
  }
}

void GridView::StoreEditBox() {
  if (open_) StoreEditBoxAt(Status().currentRow, Status().currentColumn);
}

void GridView::RevertEditBox() {
  if (open_) editb_->setText(platform::ToQString(TrimBlanksSide(model_.Cell(Status().currentRow, Status().currentColumn), 2)));
}

void GridView::RefreshEditBox() {
  if (open_ && active_ && IsEditBoxChanged(Status().currentRow, Status().currentColumn)) RevertEditBox();
}

void GridView::EndCellTyping() {
  typing_ = true;
  editb_->hide();
}

// ---- Cursor and scrolling ----------------------------------------------------------

void GridView::MoveGridCursor(int32_t row, int32_t column) {
  Status().currentRow = row;
  Status().currentColumn = column;
  RedrawGrid();
}

void GridView::MoveCursorAndEditBox(int32_t row, int32_t column) {
  MoveGridCursor(row, column);
  PlaceEditBox(row, column);
  ShowCursorStatus();
}

void GridView::SetGridTopLeft(int32_t row, int32_t column) {
  if (!open_) return;
  ClampCellToTable(table_, row, column);
  row = std::max(row, 1);
  column = std::max(column, 1);
  if (row != Status().topRow || column != Status().leftColumn) {
    Status().topRow = row;
    Status().leftColumn = column;
    FindLastVisibleRow();
    FindLastVisibleColumn();
    UpdateGridScrollBars(3);
  }
}

void GridView::ScrollCursorIntoView() {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  const int32_t oldTop = st.topRow, oldLeft = st.leftColumn;
  FindLastVisibleRow();
  FindLastVisibleColumn();
  if (st.currentRow < st.topRow) st.topRow = st.currentRow;
  // Far jumps land in one step instead of walking row by row.
  if (st.currentRow > lastFullRow_ && st.topRow < st.currentRow)
    st.topRow = std::max(1, std::min(st.currentRow, st.currentRow - (lastFullRow_ - st.topRow)));
  FindLastVisibleRow();
  while (lastFullRow_ < st.currentRow && st.topRow < st.currentRow) {
    ++st.topRow;
    FindLastVisibleRow();
  }
  while (st.currentColumn < st.leftColumn) --st.leftColumn;
  FindLastVisibleColumn();
  while (lastFullColumn_ < st.currentColumn && st.leftColumn < st.currentColumn) {
    ++st.leftColumn;
    FindLastVisibleColumn();
  }
  if (st.topRow != oldTop || st.leftColumn != oldLeft) {
    UpdateGridScrollBars(3);
    RedrawGrid();
  }
  MoveCursorAndEditBox(st.currentRow, st.currentColumn);
  ShowEditBox();
}

void GridView::CenterGridOnCursor() {
  if (!open_) return;
  ClampFileStatus(table_);
  qdFileStatusObj& st = Status();
  st.topRow = std::max(1, st.currentRow - rowsPerPage_ / 2);
  while (st.leftColumn > st.currentColumn) --st.leftColumn;
  FindLastVisibleColumn();
  while (st.currentColumn > lastFullColumn_ && st.leftColumn < st.currentColumn) {
    ++st.leftColumn;
    FindLastVisibleColumn();
  }
  FindLastVisibleRow();
  UpdateGridScrollBars(3);
  MoveCursorAndEditBox(st.currentRow, st.currentColumn);
}

void GridView::GoToRow(int32_t target) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  if (!IsCellOnScreen(st.currentRow, st.currentColumn)) {
    ScrollCursorIntoView();
    return;
  }
  target = std::clamp(target, 1, std::max(1, table_.rowCount));
  if (target == st.currentRow) return;
  const int32_t oldTop = st.topRow;
  if (target < st.topRow) {
    st.topRow = target;
  } else if (target > lastFullRow_) {
    while (target > lastFullRow_ && st.topRow < target) {
      ++st.topRow;
      FindLastVisibleRow();
    }
  }
  if (st.topRow == oldTop) {
    MoveCursorAndEditBox(target, st.currentColumn);
    return;
  }
  FindLastVisibleRow();
  UpdateGridScrollBars(1);
  st.currentRow = target;
  PlaceEditBox(st.currentRow, st.currentColumn);
  ShowCursorStatus();
  RedrawGrid();
}

void GridView::GoToColumn(int32_t target) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  if (!IsCellOnScreen(st.currentRow, st.currentColumn)) {
    ScrollCursorIntoView();
    return;
  }
  target = std::clamp(target, 1, table_.format->columnCount);
  const int32_t oldLeft = st.leftColumn;
  if (target < st.leftColumn) {
    st.leftColumn = target;
  } else {
    FindLastVisibleColumn();
    while (target > lastFullColumn_ && st.leftColumn < target) {
      ++st.leftColumn;
      FindLastVisibleColumn();
    }
  }
  if (st.leftColumn != oldLeft) {
    FindLastVisibleColumn();
    UpdateGridScrollBars(2);
    st.currentColumn = target;
    RedrawGrid();
  }
  MoveCursorAndEditBox(st.currentRow, target);
}

void GridView::PageGrid(int direction, bool toEnd) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  if (!IsCellOnScreen(st.currentRow, st.currentColumn)) {
    ScrollCursorIntoView();
    return;
  }
  const int32_t d = std::max(1, lastRow_ - st.topRow);
  int32_t row = st.currentRow, top = st.topRow;
  if (direction == kUp && !toEnd) {
    row -= d;
    top -= d;
  } else if (direction == kDown && !toEnd) {
    row += d;
    top = lastRow_;
  } else if (direction == kUp) {
    row = 1;
    top = 1;
  } else {
    row = table_.rowCount;
    top = table_.rowCount + st.topRow - lastFullRow_;
  }
  row = std::clamp(row, 1, std::max(1, table_.rowCount));
  top = std::clamp(top, 1, std::max(1, table_.rowCount));
  if (row == st.currentRow && top == st.topRow) return;
  SetGridTopLeft(top, st.leftColumn);
  RedrawGrid();
  MoveCursorAndEditBox(row, st.currentColumn);
}

void GridView::AdvanceAfterEnter() {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  if (!IsCellOnScreen(st.currentRow, st.currentColumn)) {
    ScrollCursorIntoView();
    return;
  }
  if (st.currentColumn < table_.format->columnCount) {
    GoToColumn(st.currentColumn + 1);
    return;
  }
  int32_t row = st.currentRow;
  if (row >= table_.rowCount) {
    if (EditLockMode == 2) {
      std::string blank(static_cast<size_t>(table_.format->recordSize) + 1, ' ');
      if (WriteTableRecord(table_, table_.rowCount + 1, blank.data())) ++table_.rowCount;
      if (IsErrorPending()) ShowErrorList();
      model_.SetTable(&table_);
      const int32_t d = CountRowDigits();
      if (d != digits_) LayoutGridPanes();
      ShowTableSizeStatus();
    }
    row = table_.rowCount;
  } else {
    ++row;
  }
  st.leftColumn = 1;
  st.currentRow = row;
  st.currentColumn = 1;
  FindLastVisibleRow();
  if (row > lastFullRow_) ScrollCursorIntoView();
  FindLastVisibleColumn();
  UpdateGridScrollBars(3);
  RedrawGrid();
  MoveCursorAndEditBox(row, 1);
  ShowEditBox();
}

void GridView::SetFirstVisibleRow(int32_t row) {
  if (!open_) return;
  row = std::clamp(row, 1, std::max(1, table_.rowCount));
  if (row == Status().topRow) return;
  StoreEditBox();
  editb_->hide();
  Status().topRow = row;
  FindLastVisibleRow();
  RedrawGrid();
  UpdateGridScrollBars(1);
  PlaceEditBox(Status().currentRow, Status().currentColumn);
  if (IsCellOnScreen(Status().currentRow, Status().currentColumn)) ShowEditBox();
}

void GridView::SetFirstVisibleColumn(int32_t column) {
  if (!open_) return;
  column = std::clamp(column, 1, table_.format->columnCount);
  if (column == Status().leftColumn) return;
  StoreEditBox();
  editb_->hide();
  Status().leftColumn = column;
  FindLastVisibleColumn();
  RedrawGrid();
  UpdateGridScrollBars(2);
  PlaceEditBox(Status().currentRow, Status().currentColumn);
  if (IsCellOnScreen(Status().currentRow, Status().currentColumn)) ShowEditBox();
}

void GridView::MoveGridView(int32_t row, int32_t column) {
  if (!open_) return;
  row = std::clamp(row, 1, std::max(1, table_.rowCount));
  column = std::clamp(column, 1, table_.format->columnCount);
  if (row == Status().topRow && column == Status().leftColumn) return;
  editb_->hide();
  Status().topRow = row;
  Status().leftColumn = column;
  RedrawGrid();
  UpdateGridScrollBars(3);
  PlaceEditBox(Status().currentRow, Status().currentColumn);
}

void GridView::UpdateGridScrollBars(int which) {
  if (!open_) return;
  const QSignalBlocker bv(vsb_), bh(hsb_);
  if (which & 1) {
    vsb_->setRange(1, std::max(1, table_.rowCount));
    vsb_->setValue(Status().topRow);
  }
  if (which & 2) {
    hsb_->setRange(1, std::max(1, table_.format->columnCount));
    hsb_->setValue(Status().leftColumn);
  }
}

void GridView::wheelEvent(QWheelEvent* e) {
  if (!open_) return;
  const int steps = e->angleDelta().y() > 0 ? -1 : e->angleDelta().y() < 0 ? 1 : 0;
  if (e->modifiers() & Qt::ShiftModifier)
    SetFirstVisibleColumn(Status().leftColumn + steps);
  else
    SetFirstVisibleRow(Status().topRow + steps);
  e->accept();
}

// ---- Block -------------------------------------------------------------------------

void GridView::SetBlockStart(int32_t row, int32_t column) {
  qdFileStatusObj& st = Status();
  st.blockFirstRow = row;
  st.blockFirstColumn = column;
  if (st.blockLastRow == 0) st.blockLastRow = row;
  if (st.blockLastColumn == 0) st.blockLastColumn = column;
  RedrawGrid();
}

void GridView::SetBlockEnd(int32_t row, int32_t column) {
  qdFileStatusObj& st = Status();
  st.blockLastRow = row;
  st.blockLastColumn = column;
  if (st.blockFirstRow == 0) st.blockFirstRow = row;
  if (st.blockFirstColumn == 0) st.blockFirstColumn = column;
  RedrawGrid();
}

void GridView::ClearBlock() {
  qdFileStatusObj& st = Status();
  st.blockFirstRow = st.blockLastRow = st.blockFirstColumn = st.blockLastColumn = 0;
  RedrawGrid();
}

void GridView::MarkColumnBlock(int32_t column) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  st.blockFirstRow = 1;
  st.blockLastRow = table_.rowCount;
  st.blockFirstColumn = st.blockLastColumn = column;
  RedrawGrid();
}

void GridView::MarkRowBlock(int32_t row) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  st.blockFirstRow = st.blockLastRow = row;
  st.blockFirstColumn = 1;
  st.blockLastColumn = table_.format->columnCount;
  RedrawGrid();
}

// ---- Keys --------------------------------------------------------------------------

int GridView::WindowsKeyCode(int k) {
  switch (k) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    default: break;
  }
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
  return 0;
}

int GridView::ShiftStateOf(Qt::KeyboardModifiers m) {
  m &= ~Qt::KeypadModifier;
  if (m == Qt::NoModifier) return 0;
  if (m == Qt::ShiftModifier) return 1;
  if (m == Qt::AltModifier) return 2;
  if (m == Qt::ControlModifier) return 4;
  return -1;  // combinations take no action
}

bool GridView::GridKeyDown(int key, int shift) {
  if (!open_ || !active_) return false;
  qdFileStatusObj& st = Status();
  const int32_t oldRow = st.currentRow, oldColumn = st.currentColumn;
  replace_ = false;
  int kind = 0, code = 0;
  bool replace = true;
  const QString text = editb_->text();
  const auto pick = [&](int k, int c, bool r = true) {
    kind = k;
    code = c;
    replace = r;
  };
  const bool ctrl = shift == 4;
  switch (key) {
    case 13: pick(3, 1001); break;
    case 27: pick(3, 1002); break;
    case 33: if (shift == 0) pick(3, 1013); else if (ctrl) pick(3, 1014); break;
    case 34: if (shift == 0) pick(3, 1011); else if (ctrl) pick(3, 1012); break;
    case 35: if (ctrl) pick(3, 1004); break;
    case 36: if (ctrl) pick(3, 1005); break;
    case 37:
      if (ctrl || (shift >= 0 && editb_->cursorPosition() == 0 && !editb_->hasSelectedText() && st.currentColumn > 1))
        pick(3, 1006);
      break;
    case 38: if (shift == 0 || ctrl) pick(3, 1010); break;
    case 39: {
      const int selEnd = editb_->hasSelectedText() ? editb_->selectionEnd() : editb_->cursorPosition();
      if (ctrl || (shift >= 0 && ((selEnd == text.size() && st.currentColumn < table_.format->columnCount) ||
                                  !editb_->isEnabled())))
        pick(3, 1007);
      break;
    }
    case 40: if (shift == 0 || ctrl) pick(3, 1029); break;
    case 65: if (ctrl) pick(1, 303); break;
    case 66: if (ctrl) pick(1, 305); break;
    case 68: if (ctrl) pick(1, 306); break;
    case 75: if (ctrl) pick(3, 1019); break;
    case 76: if (ctrl) pick(1, 212); break;
    case 80: if (ctrl) pick(1, 107); break;
    case 82: if (ctrl) pick(3, 1020); break;
    case 88: if (shift == 2) pick(1, 109); break;
    case 112: if (shift == 0) pick(1, 802); else if (shift == 1) pick(1, 607); else if (shift == 2) pick(4, 1101); break;
    case 113:
      if (shift == 0) pick(3, 1003, false);
      else if (shift == 1) pick(1, 406);
      else if (shift == 2) pick(4, 1102);
      else if (ctrl) pick(1, 706);
      break;
    case 114: if (shift == 0) pick(1, 102); else if (shift == 1) pick(1, 407); else if (shift == 2) pick(1, 103); else if (ctrl) pick(1, 700); break;
    case 115:
      if (shift == 0) pick(1, 505);
      else if (shift == 1) pick(1, 501);
      else if (shift == 2 && !TableSearch.text.empty()) pick(1, 502);
      else if (ctrl) pick(1, 506);
      break;
    case 116: if (shift == 0) pick(1, 203); else if (shift == 1) pick(1, 304); else if (ctrl) pick(1, 411); break;
    case 117: if (shift == 0) pick(1, 204); else if (shift == 1) pick(1, 107); else if (ctrl) pick(1, 408); break;
    case 118: if (shift == 0) pick(1, 301); else if (shift == 2) pick(1, 307); else if (ctrl) pick(3, 1015); break;
    case 119: if (shift == 0) pick(1, 302); else if (shift == 2) pick(1, 308); else if (ctrl) pick(3, 1017, false); break;
    case 120: if (shift == 0) pick(1, 201); else if (shift == 2) pick(1, 405); else if (ctrl) pick(1, 404); break;
    case 121: if (shift == 1) pick(1, 601); else if (shift == 2) pick(1, 602); break;
    case 122: if (shift == 0) pick(1, 607); break;
    default: break;
  }
  if (kind == 0) return false;
  replace_ = replace;
  EndCellTyping();
  if (key != 27) StoreEditBoxAt(oldRow, oldColumn);
  if (kind == 3) {
    RunGridCommand(code);
  } else if (kind == 1) {
    if (runMenuCommand) runMenuCommand(code);
  } else if (kind == 4) {
    if (runUlCommand) runUlCommand(code);
  }
  // The edit box follows the cursor once the key has done its work.
  if (open_ && active_) {
    typing_ = false;
    if (replace_) MoveCursorAndEditBox(Status().currentRow, Status().currentColumn);
    ShowEditBox();
  }
  return true;
}

void GridView::RunGridCommand(int32_t code) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  switch (code) {
    case 1001: EndCellTyping(); AdvanceAfterEnter(); break;
    case 1002: RevertEditBox(); break;
    case 1003: {
      EndCellTyping();
      if (st.currentRow > 1 && TrimBlanks(platform::FromQString(editb_->text())).empty()) {
        const std::string above = TrimBlanksSide(model_.Cell(st.currentRow - 1, st.currentColumn), 2);
        if (!TrimBlanks(above).empty()) {
          editb_->setText(platform::ToQString(above));
          StoreEditBox();
        }
      }
      break;
    }
    case 1004: EndCellTyping(); GoToColumn(table_.format->columnCount); break;
    case 1005: EndCellTyping(); GoToColumn(1); break;
    case 1006: EndCellTyping(); GoToColumn(st.currentColumn - 1); break;
    case 1007: EndCellTyping(); GoToColumn(st.currentColumn + 1); break;
    case 1010: GoToRow(st.currentRow - 1); break;
    case 1011: PageGrid(kDown, false); break;
    case 1012: PageGrid(kDown, true); break;
    case 1013: PageGrid(kUp, false); break;
    case 1014: PageGrid(kUp, true); break;
    case 1019: MarkColumnBlock(st.currentColumn); break;
    case 1020: MarkRowBlock(st.currentRow); break;
    case 1029: GoToRow(st.currentRow + 1); break;
    default: break;  // the macro recorder is not part of this window yet
  }
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editb_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const int code = WindowsKeyCode(k->key());
    if (code == 0 || (code >= 16 && code <= 20)) return false;
    const int shift = ShiftStateOf(k->modifiers());
    if (shift < 0) return false;
    if (GridKeyDown(code, shift)) {
      ++keyCount_;
      return true;
    }
  } else if (watched == editb_ && event->type() == QEvent::KeyRelease) {
    keyCount_ = 0;
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Mouse -------------------------------------------------------------------------

void GridView::PaneMouse(Pane pane, QMouseEvent* e, int what) {
  if (!open_ || !active_) return;
  qdFileStatusObj& st = Status();
  const QPoint pos = e->position().toPoint();
  if (what == 0) {
    if (e->button() != Qt::LeftButton) return;
    if (IsEditBoxChanged(st.currentRow, st.currentColumn)) {
      if (EditLockMode == 2) {
        StoreEditBox();
      } else {
        RevertEditBox();
        return;
      }
    }
    int32_t r = 0, c = 0;
    GridHitTest(pos.x(), pos.y(), pane, r, c);
    downPoint_ = pos;
    dragKind_ = 0;
    if (pane == kScreenBox && IsCellInTable(table_, r, c)) dragKind_ = 1;
    if (pane == kColumnBox && c >= 1 && c <= table_.format->columnCount) dragKind_ = 2;
    if (pane == kRowsBox && r >= 1 && r <= table_.rowCount) dragKind_ = 3;
    ClampCellToTable(table_, r, c);
    downRow_ = dragRow_ = std::max(r, 1);
    downColumn_ = dragColumn_ = std::max(c, 1);
    if (dragKind_ != 0) {
      selecting_ = true;
      editb_->hide();
    }
    return;
  }
  if (dragKind_ == 0) return;
  int32_t r = 0, c = 0;
  GridHitTest(pos.x(), pos.y(), pane, r, c);
  ClampCellToTable(table_, r, c);
  r = std::max(r, 1);
  c = std::max(c, 1);
  if (dragKind_ == 2) r = downRow_;
  if (dragKind_ == 3) c = downColumn_;
  if (what == 1) {
    if (r == dragRow_ && c == dragColumn_) return;
    if ((pos - downPoint_).manhattanLength() <= rowHeight_ / 2) return;
    dragRow_ = r;
    dragColumn_ = c;
    st.blockFirstRow = std::min(downRow_, r);
    st.blockLastRow = std::max(downRow_, r);
    st.blockFirstColumn = std::min(downColumn_, c);
    st.blockLastColumn = std::max(downColumn_, c);
    if (dragKind_ == 2) {
      st.blockFirstRow = 1;
      st.blockLastRow = table_.rowCount;
    }
    if (dragKind_ == 3) {
      st.blockFirstColumn = 1;
      st.blockLastColumn = table_.format->columnCount;
    }
    RedrawGrid();
    return;
  }
  // Release.
  const int kind = dragKind_;
  dragKind_ = 0;
  selecting_ = false;
  const bool onStart = dragRow_ == downRow_ && dragColumn_ == downColumn_;
  if (kind == 1 && onStart && (downRow_ != st.currentRow || downColumn_ != st.currentColumn)) {
    MoveCursorAndEditBox(downRow_, downColumn_);
    ScrollCursorIntoView();
    return;
  }
  if (kind == 2 && onStart) MarkColumnBlock(downColumn_);
  if (kind == 3 && onStart) MarkRowBlock(downRow_);
  RedrawGrid();
  PlaceEditBox(st.currentRow, st.currentColumn);
  ShowEditBox();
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
      NomencStackFind(*NomencLinks, Status().currentRow, Status().currentColumn, tableName_, index, link);
      if (index >= 0) mark = "*" + link.Name();
    }
    if (mark.size() > 23) mark = mark.substr(mark.size() - 23);
    panels_[3]->setText(platform::ToQString(mark));
  } else {
    panels_[3]->setText("*");
  }
}

void GridView::ShowStatusMessage(const std::string& text) {
  const std::string shown = GridStatusText.empty() ? text : GridStatusText;
  panels_[2]->setText(platform::ToQString(CaptionText(22) + " - " + shown));
}

void GridView::ShowStatusMark(const std::string& text) { panels_[4]->setText(platform::ToQString(text)); }

QString GridView::StatusPanel(int i) const { return i >= 0 && i < 5 ? panels_[i]->text() : QString(); }

}  // namespace qdw
