#include "qdw/tablewindow/ui/NomenclatureViewer.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/CommandDialogs.h"
#include "qdw/tablewindow/ui/GridColours.h"

namespace qdw {

using namespace grid;

TRunNomencDlg* CurrentNomencViewer = nullptr;

namespace {

QString Caption(int n) { return platform::ToQString(CaptionText(n)); }
QColor C(Slot s) { return ToQColor(Colour(s)); }
int32_t gLastDragRow = 0, gLastDragColumn = 0;  // kept from one drag to the next

// Other instances showing the nomenclature learn of an edit as they would of a grid edit.
void AnnounceNomencChange(int32_t kind, const BaseFileObj& table) {
  if (table.open && InstanceLinkMode != 0) NotifyTableChanged(kind, table.dataFileName);
}

}  // namespace

// One of the three panes; it paints through the viewer and hands the cell pane's mouse on.
class NomencPane : public QWidget {
 public:
  NomencPane(TRunNomencDlg* dlg, TRunNomencDlg::PaneKind kind) : QWidget(dlg), dlg_(dlg), kind_(kind) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    dlg_->PaintPane(kind_, p);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (kind_ == TRunNomencDlg::kScreenBox && e->button() == Qt::LeftButton && e->modifiers() == Qt::NoModifier)
      dlg_->ScreenBoxMouseDown(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (kind_ == TRunNomencDlg::kScreenBox) dlg_->ScreenBoxMouseMove(e->position().toPoint().x(), e->position().toPoint().y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (kind_ == TRunNomencDlg::kScreenBox) dlg_->ScreenBoxMouseUp(e->position().toPoint().x(), e->position().toPoint().y());
  }

 private:
  TRunNomencDlg* dlg_;
  TRunNomencDlg::PaneKind kind_;
};

// ---- Form --------------------------------------------------------------------------

TRunNomencDlg::TRunNomencDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("RunNomencDlg");
  setWindowTitle("RunNomenc");
  const auto button = [this](const char* name, const char* text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
  };
  SearchBtn = button("SearchBtn", "Search");
  SearchNextBtn = button("SearchNextBtn", "Serach Next");
  AddBtn = button("AddBtn", "Add");
  InsBtn = button("InsBtn", "Ins");
  DelBtn = button("DelBtn", "Del");
  FileButton = button("FileButton", "File");
  OKBtn = button("OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = button("CancelBtn", "Cancel");
  LineBtn = button("LineBtn", "Line");
  HelpBtn = button("HelpBtn", "Help");
  mButton = new QToolButton(this);
  mButton->setObjectName("mButton");
  mButton->setFocusPolicy(Qt::NoFocus);
  ColumnBox = new NomencPane(this, kColumnBox);
  RowsBox = new NomencPane(this, kRowsBox);
  ScreenBox = new NomencPane(this, kScreenBox);
  vsb = new QScrollBar(Qt::Vertical, this);
  hsb = new QScrollBar(Qt::Horizontal, this);
  vsb->setFocusPolicy(Qt::NoFocus);
  hsb->setFocusPolicy(Qt::NoFocus);
  Editb = new QLineEdit(ScreenBox);
  Editb->setObjectName("Editb");
  Editb->hide();
  Editb->installEventFilter(this);
  Label1 = new QLabel(this);
  Label2 = new QLabel(this);
  model_.setParent(this);

  connect(OKBtn, &QPushButton::clicked, this, [this] {
    OKBtnClick();
    accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, [this] {
    CancelBtnClick();
    reject();
  });
  connect(LineBtn, &QPushButton::clicked, this, [this] { LineBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(803); });
  connect(SearchBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(501); });
  connect(SearchNextBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(502); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(201); });
  connect(InsBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(203); });
  connect(DelBtn, &QPushButton::clicked, this, [this] { RunNomencCommand(3001); });
  connect(FileButton, &QPushButton::clicked, this, [this] { RunNomencCommand(102); });
  connect(mButton, &QToolButton::clicked, this, [this] {
    if (CurrentNomencViewer) ShowNomencPopupMenu();
  });
  connect(vsb, &QScrollBar::actionTriggered, this, [this](int a) { vsbScroll(a); });
  connect(hsb, &QScrollBar::actionTriggered, this, [this](int a) { hsbScroll(a); });
  connect(vsb, &QScrollBar::sliderReleased, this, [this] { ShowNomencEditBox(); });
  connect(hsb, &QScrollBar::sliderReleased, this, [this] { ShowNomencEditBox(); });
  const std::array<int32_t, 4> b = NomencViewerBounds();
  setGeometry(b[0], b[1], b[2], b[3]);
}

TRunNomencDlg::~TRunNomencDlg() {
  if (open_ || table_.open) CloseNomencTable();
  if (CurrentNomencViewer == this) CurrentNomencViewer = nullptr;
}

// ---- Table -------------------------------------------------------------------------

bool TRunNomencDlg::OpenNomencTable(const std::string& file) {
  open_ = active_ = false;
  OpenTableFile(table_, file);
  if (IsErrorPending() || !table_.open) {
    if (table_.open) CloseTableFile(table_);
    model_.SetTable(nullptr);
    return false;
  }
  opened_ = 1;
  TableStatusInit(display_);
  display_.fontSize = NomencViewerFontSize();
  if (NomencViewerMode == 2) {
    if (table_.rowCount > 1) Status().currentRow = 2;
    for (int i : {RowNumbers, Titles, HorizontalBar, Corner}) display_.switches[i] = 0;
  }
  open_ = true;
  pressRow_ = pressColumn_ = pressX_ = pressY_ = 0;
  dragging_ = autoScrolling_ = movedByKeys_ = clicked_ = false;
  model_.SetTable(&table_);
  ApplyNomencFont();
  setWindowTitle(platform::ToQString(file));
  LayoutNomencViewer();
  UpdateNomencScrollBars(3);
  active_ = true;
  Editb->setText(platform::ToQString(TrimBlanksSide(model_.Cell(Status().currentRow, Status().currentColumn), 2)));
  ScrollNomencTo(Status().topRow, Status().leftColumn, true);
  MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
  if (IsCellOnScreen(Status().currentRow, Status().currentColumn)) ShowNomencEditBox();
  return true;
}

void TRunNomencDlg::CloseNomencTable() {
  Editb->hide();
  open_ = active_ = false;
  model_.SetTable(nullptr);
  if (table_.open) CloseTableFile(table_);
}

void TRunNomencDlg::BlockNomencViewer() {
  active_ = false;
  Editb->clear();
  QPalette pal = Editb->palette();
  pal.setColor(QPalette::Base, C(GridBackColor));
  Editb->setPalette(pal);
  vsb->setEnabled(false);
  hsb->setEnabled(false);
  for (QPushButton* b : {SearchBtn, SearchNextBtn, AddBtn, InsBtn, DelBtn, FileButton, OKBtn, CancelBtn, LineBtn, HelpBtn})
    b->setEnabled(false);
  RedrawNomencGrid();
}

void TRunNomencDlg::UnblockNomencViewer() {
  if (open_) {
    mButton->setVisible(Flag(Corner));
    vsb->setVisible(Flag(VerticalBar));
    hsb->setVisible(Flag(HorizontalBar));
  }
  vsb->setEnabled(true);
  hsb->setEnabled(true);
  for (QPushButton* b : {SearchBtn, SearchNextBtn, AddBtn, InsBtn, DelBtn, FileButton, OKBtn, CancelBtn, LineBtn, HelpBtn})
    b->setEnabled(true);
  active_ = open_;
}

// ---- Layout ------------------------------------------------------------------------

void TRunNomencDlg::ApplyNomencFont() {
  QFont f = platform::MakeFont("Courier New", display_.fontSize);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  for (QWidget* w : std::initializer_list<QWidget*>{ScreenBox, ColumnBox, RowsBox, Editb}) w->setFont(f);
}

void TRunNomencDlg::LayoutNomencViewer() {
  if (laying_) return;
  laying_ = true;
  const int gap = ScaleByScreen(4);
  const bool pick = NomencViewerMode != 2;
  const int buttonHeight = SearchBtn->sizeHint().height();
  const int bottomHeight = OKBtn->sizeHint().height();
  // The button rows at the top and the bottom.
  // The top row keeps its buttons inside the window: wide texts share what is left.
  const std::initializer_list<QPushButton*> top = {SearchBtn, SearchNextBtn, AddBtn, InsBtn, DelBtn, FileButton};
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
  for (QPushButton* b : {HelpBtn, LineBtn, CancelBtn, OKBtn}) {
    const int w = std::max(b->sizeHint().width(), ScaleByScreen(60));
    x -= w;
    b->setGeometry(x, okTop, w, bottomHeight);
    x -= gap;
  }
  Label1->setGeometry(gap, okTop, ScaleByScreen(70), bottomHeight);
  Label2->setGeometry(gap + ScaleByScreen(72), okTop, std::max(0, x - gap - ScaleByScreen(72)), bottomHeight);
  if (!pick) {
    for (int i : {RowNumbers, Titles, HorizontalBar, Corner}) display_.switches[i] = 0;
  }
  Editb->setReadOnly(!pick || !NomenclatureEditing());
  const int gridTop = pick ? gap + buttonHeight + gap : 0;
  const int gridBottom = okTop - gap;

  const bool vl = Flag(VerticalLines), hl = Flag(HorizontalLines);
  hMargin_ = vl ? 3 : 0;
  vMargin_ = hl ? 2 : 0;
  if (vl && hl) {
    Editb->setFrame(true);
    if (!Flag(Frames3D)) hMargin_ = 2;
  } else {
    Editb->setFrame(false);
  }
  const QFontMetrics fm(ScreenBox->font());
  rowHeight_ = std::max(1, fm.height() + 2 * vMargin_);
  charWidth_ = std::max(1, fm.horizontalAdvance('W'));

  const int titleHeight = Flag(Titles) ? rowHeight_ : 0;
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
  const int cellHeight = std::max(0, hTop - cellTop);
  const int vLeft = width() - vWidth;
  const int cellLeft = rowsWidth;
  const int cellWidth = std::max(0, vLeft - cellLeft);
  ColumnBox->setGeometry(cellLeft, gridTop, cellWidth, titleHeight);
  ColumnBox->setVisible(titleHeight > 0 && active_);
  RowsBox->setGeometry(0, cellTop, rowsWidth, cellHeight);
  RowsBox->setVisible(rowsWidth > 0 && active_);
  ScreenBox->setGeometry(cellLeft, cellTop, cellWidth, cellHeight);
  vsb->setGeometry(vLeft, cellTop, vWidth, cellHeight);
  vsb->setVisible(vWidth > 0 && active_);
  hsb->setGeometry(cellLeft, hTop, cellWidth, hHeight);
  hsb->setVisible(hHeight > 0 && active_);
  rowsPerPage_ = std::max(1, cellHeight / rowHeight_);
  vsb->setPageStep(rowsPerPage_);
  mButton->setGeometry(0, gridTop, std::max(0, cellLeft), titleHeight);
  mButton->setVisible(Flag(Corner) && active_);
  FindNomencLastRows();
  FindNomencLastColumns();
  ShowNomencSizeLabel();
  laying_ = false;
}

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

void TRunNomencDlg::ShowNomencSizeLabel() {
  if (NomencViewerMode == 2 || !table_.open || !table_.format) {
    Label1->clear();
    Label2->clear();
    return;
  }
  Label1->setText(QString::number(Status().currentRow) + ":" + QString::number(Status().currentColumn));
  Label2->setText(QString::number(table_.rowCount) + "/" + QString::number(table_.format->columnCount));
}

int32_t TRunNomencDlg::CellWidth(int32_t column) const {
  if (!table_.format || column < 1 || column > table_.format->columnCount) return 0;
  return table_.format->columns[static_cast<size_t>(column)].width * charWidth_ + 2 * hMargin_;
}

bool TRunNomencDlg::IsCellOnScreen(int32_t row, int32_t column) const {
  if (!table_.open) return false;
  const qdFileStatusObj& s = *table_.status;
  return row >= s.topRow && row <= lastRow_ && column >= s.leftColumn && column <= lastColumn_;
}

// ---- Drawing -----------------------------------------------------------------------

void TRunNomencDlg::RedrawNomencGrid() {
  if (open_ && active_) {
    model_.RefreshRowCount();  // rows appended by other instances appear
    FindNomencLastRows();
    FindNomencLastColumns();
    ShowNomencSizeLabel();
  }
  ScreenBox->update();
  ColumnBox->update();
  RowsBox->update();
}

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
  for (int32_t r = Status().topRow; y < ScreenBox->height() && !IsErrorPending(); ++r, y += rowHeight_)
    DrawNomencRow(p, kind, r, y, r <= table_.rowCount ? 1 : 2);
  if (y < pane->height()) p.fillRect(0, y, pane->width(), pane->height() - y, C(EmptyAreaColor));
}

void TRunNomencDlg::DrawCellFrame(QPainter& p, int left, int top, int right, int bottom) {
  const bool vl = Flag(VerticalLines), hl = Flag(HorizontalLines), d3 = Flag(Frames3D);
  TableDelimiterText = vl ? "!" : "";
  const uint32_t line = Colour(GridLineColor);
  const QColor dark = ToQColor(ScaleColor(line, d3 ? 40 : 70));
  const QColor light = d3 ? ToQColor(ScaleColor(line, 95)) : dark;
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
  const char* record = kind == 3 ? table_.format->titleRecord.data() : model_.Record(row);
  if (!record) return;
  int x = 0;
  for (int32_t c = s.leftColumn; x < box->width() && c <= table_.format->columnCount; ++c) {
    const int w = CellWidth(c);
    QColor text = C(GridTextColor), back;
    if (kind == 3) {
      back = C(c == s.currentColumn ? CursorMarkColor : TitleBackColor);
    } else {
      const bool inBlock = row >= s.blockFirstRow && row <= s.blockLastRow && c >= s.blockFirstColumn &&
                           c <= s.blockLastColumn && s.blockFirstRow > 0;
      back = row == s.currentRow ? C(inBlock ? BlockCursorRowBackColor : CursorRowBackColor)
                                 : C(inBlock ? BlockBackColor : GridBackColor);
      if (IsCellProtected(*table_.format, row, c)) text = C(ProtectedTextColor);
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
  if (!table_.open || !table_.format) return;
  if (column >= 1 && column <= table_.format->columnCount)
    Editb->setMaxLength(std::max<int>(1, table_.format->columns[static_cast<size_t>(column)].width));
  if (open_) Editb->setText(platform::ToQString(TrimBlanksSide(model_.Cell(row, column), 2)));
  if (!IsCellOnScreen(row, column)) {
    Editb->hide();
    return;
  }
  int x = 0;
  for (int32_t c = Status().leftColumn; c < column; ++c) x += CellWidth(c);
  QRect r(x, (row - Status().topRow) * rowHeight_, CellWidth(column), rowHeight_);
  r = r.intersected(QRect(0, 0, ScreenBox->width(), ScreenBox->height()));
  const bool vl = Flag(VerticalLines), hl = Flag(HorizontalLines);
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
  if (!isVisible() || !open_ || !IsCellOnScreen(Status().currentRow, Status().currentColumn)) return;
  Editb->show();
  Editb->selectAll();
  Editb->setFocus();
}

void TRunNomencDlg::StoreNomencEditAt(int32_t row, int32_t column) {
  if (!open_ || Editb->isReadOnly() || !IsCellInTable(table_, row, column)) return;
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
  if (!IsCellOnScreen(s.currentRow, s.currentColumn)) return ScrollNomencCursorIntoView();
  int32_t column = s.currentColumn;
  ClampCellToTable(table_, row, column);
  if (row == s.currentRow) return;
  const int32_t top = s.topRow;
  if (row < s.topRow) {
    s.topRow = row;
  } else if (row > lastFullRow_) {
    while (row > lastFullRow_ && s.topRow < table_.rowCount) {
      ++s.topRow;
      FindNomencLastRows();
    }
  }
  if (s.topRow == top) return MoveNomencCursorAndEditBox(row, column);
  UpdateNomencScrollBars(1);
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
    while (s.currentRow > full && s.currentRow > top) {
      ++top;
      ++full;
    }
  }
  if (s.currentColumn < left) {
    left = s.currentColumn;
  } else {
    while (s.currentColumn > lastFullColumn_ && s.currentColumn > s.leftColumn) {
      ++s.leftColumn;
      FindNomencLastColumns();
    }
    left = s.leftColumn;
  }
  ScrollNomencTo(top, left, true);
  UpdateNomencScrollBars(3);
  if (IsCellOnScreen(s.currentRow, s.currentColumn)) ShowNomencEditBox();
}

void TRunNomencDlg::ScrollNomencTo(int32_t row, int32_t column, bool forced) {
  qdFileStatusObj& s = Status();
  if (!forced && row == s.topRow && column == s.leftColumn) return;
  const bool wasVisible = Editb->isVisible();
  Editb->hide();
  s.topRow = table_.rowCount > 0 ? std::clamp(row, 1, table_.rowCount) : 0;
  s.leftColumn = std::clamp(column, 1, std::max(1, table_.format->columnCount));
  LayoutNomencViewer();
  RedrawNomencGrid();
  PlaceNomencEditBox(s.currentRow, s.currentColumn);
  if (wasVisible && IsCellOnScreen(s.currentRow, s.currentColumn)) ShowNomencEditBox();
}

void TRunNomencDlg::PageNomencRows(bool up, bool toEnd) {
  qdFileStatusObj& s = Status();
  const int32_t page = lastRow_ - s.topRow;
  int32_t cursor = s.currentRow, top = s.topRow;
  if (toEnd && up) {
    cursor = top = 1;
  } else if (toEnd) {
    cursor = table_.rowCount;
    top = table_.rowCount + s.topRow - lastFullRow_;
  } else if (up) {
    cursor -= page;
    top -= page;
  } else {
    top = lastRow_;
    cursor += page;
  }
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
  Editb->hide();
  Status().topRow = row;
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
    case QAbstractSlider::SliderMove: top = vsb->sliderPosition(); break;
    default: return;
  }
  SetNomencTopRow(top);
  QMetaObject::invokeMethod(this, [this] { UpdateNomencScrollBars(1); }, Qt::QueuedConnection);
}

void TRunNomencDlg::hsbScroll(int action) {
  if (!open_ || !active_) return;
  int32_t left = Status().leftColumn;
  switch (action) {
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
  row = std::clamp(y / std::max(1, rowHeight_) + table_.status->topRow, 1, std::max(1, table_.rowCount));
  column = table_.status->leftColumn;
  int right = CellWidth(column);
  while (x >= right && column < table_.format->columnCount) right += CellWidth(++column);
  column = std::clamp(column, 1, std::max(1, table_.format->columnCount));
}

void TRunNomencDlg::SetNomencBlockStart(int32_t row, int32_t column) {
  qdFileStatusObj& s = Status();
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
  const int distance = static_cast<int>(std::lround(std::sqrt(double(dx) * dx + double(dy) * dy)));
  if ((row == gLastDragRow && column == gLastDragColumn) || distance <= rowHeight_ / 2) return;
  gLastDragRow = row, gLastDragColumn = column;
  const int32_t r1 = std::min(pressRow_, row), r2 = std::max(pressRow_, row);
  const int32_t c1 = std::min(pressColumn_, column), c2 = std::max(pressColumn_, column);
  if (r1 != s.blockFirstRow || c1 != s.blockFirstColumn) {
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
  if (row == pressRow_ && column == pressColumn_ && (row != s.currentRow || column != s.currentColumn)) {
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

// ---- Form events -------------------------------------------------------------------

void TRunNomencDlg::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  if (isMinimized() || laying_) return;
  if (open_) {
    LayoutNomencViewer();
    RedrawNomencGrid();
    PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
    ShowNomencEditBox();
  } else {
    LayoutNomencViewer();
  }
}

void TRunNomencDlg::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (open_) {
    LayoutNomencViewer();
    PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
    ShowNomencEditBox();
  }
  // The search of the start text runs once, before any key reaches the viewer.
  if (!searchedAtShow_ && NomencViewerMode == 1 && !NomencSearchSettings.searchText.empty()) {
    searchedAtShow_ = true;
    SearchInNomenclature();
  }
}

void TRunNomencDlg::paintEvent(QPaintEvent* e) {
  QDialog::paintEvent(e);
  if (firstPaint && MacroReplaying) {
    firstPaint = false;
    EventSources sources;
    sources.set(kEventNomenclatureViewer);
    ReplayUserEvents(sources, [](const UserEvent& ev) { return ReplayNomencEvent(ev.mode, ev.code); });
  }
}

bool TRunNomencDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Editb) {
    if (event->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(event);
      static const int kIgnored[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Pause, Qt::Key_CapsLock,
                                     Qt::Key_Meta, Qt::Key_Menu, Qt::Key_NumLock, Qt::Key_ScrollLock};
      if (std::find(std::begin(kIgnored), std::end(kIgnored), k->key()) != std::end(kIgnored)) return false;
      if (!CurrentNomencViewer || !active_) return false;
      if (HandleNomencKey(k->key(), k->modifiers())) {
        ++keyRepeats_;
        return true;
      }
      return false;
    }
    if (event->type() == QEvent::KeyRelease) {
      EditbKeyUp();
      return false;
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
      EditbDblClick();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TRunNomencDlg::EditbKeyUp() {
  if (!active_ || !replace_ || !movedByKeys_) return;
  movedByKeys_ = false;
  MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
  ShowNomencEditBox();
  keyRepeats_ = 0;
}

void TRunNomencDlg::HideNomencEditForKeys() {
  movedByKeys_ = true;
  Editb->hide();
}

// ---- Closing -----------------------------------------------------------------------

void TRunNomencDlg::OKBtnClick() {
  StoreNomencEdit();
  if (MacroRecording) RecordUserEvent(kEventNomenclatureViewer, 3, 1001);
}

void TRunNomencDlg::CancelBtnClick() {
  if (MacroRecording) RecordUserEvent(kEventNomenclatureViewer, 3, 1002);
}

void TRunNomencDlg::LineBtnClick() {
  NomencWholeLine = 1;
  OKBtnClick();
  NomencCloseReason = 1;
  accept();
}

void TRunNomencDlg::EditbDblClick() {
  NomencCloseReason = 1;
  accept();
}

// ---- Commands ----------------------------------------------------------------------

void TRunNomencDlg::RunNomencCommand(int32_t code) {
  if (!table_.open && code != 803) return;
  switch (code) {
    case 102: SwitchNomenclatureFile(); break;
    case 201: AddNomencRow(); break;
    case 203: InsertOrDeleteNomencRow(1); break;
    case 3001: InsertOrDeleteNomencRow(-1); break;
    case 301: SetNomencBlockStart(Status().currentRow, Status().currentColumn); break;
    case 302: SetNomencBlockEnd(Status().currentRow, Status().currentColumn); break;
    case 303:
      SetNomencBlockStart(1, 1);
      SetNomencBlockEnd(table_.rowCount, table_.format->columnCount);
      break;
    case 304:
      SetNomencBlockStart(0, 0);
      SetNomencBlockEnd(0, 0);
      break;
    case 305: CopyNomencBlock(); break;
    case 306: PasteNomencBlock(); break;
    case 307: CopyNomencCell(); break;
    case 308: PasteNomencCell(); break;
    case 501:
      if (RunSearchDialog(NomencSearchSettings, false)) SearchInNomenclature();
      break;
    case 502:
      NomencSearchSettings.options[3] = 1;  // from the cursor
      SearchInNomenclature();
      break;
    case 803: ShowHelpTopic(LanguageFiles.dialogsHelp, CurrentHelpTopic); break;
    default: break;
  }
}

void TRunNomencDlg::RunNomencGridCommand(int32_t code) {
  if (!table_.open && code != 1002) return;
  const qdFileStatusObj& s = table_.open ? Status() : qdFileStatusObj{};
  switch (code) {
    case 1001:
      OKBtnClick();
      NomencCloseReason = 1;
      accept();
      break;
    case 1002:
      CancelBtnClick();
      NomencCloseReason = 2;
      reject();
      break;
    case 1004: HideNomencEditForKeys(), MoveNomencCursorToColumn(table_.format->columnCount); break;
    case 1005: HideNomencEditForKeys(), MoveNomencCursorToColumn(1); break;
    case 1006: HideNomencEditForKeys(), MoveNomencCursorToColumn(s.currentColumn - 1); break;
    case 1007: HideNomencEditForKeys(), MoveNomencCursorToColumn(s.currentColumn + 1); break;
    case 1010: MoveNomencCursorToRow(s.currentRow - 1); break;
    case 1029: MoveNomencCursorToRow(s.currentRow + 1); break;
    case 1011: PageNomencRows(false, false); break;
    case 1012: PageNomencRows(false, true); break;
    case 1013: PageNomencRows(true, false); break;
    case 1014: PageNomencRows(true, true); break;
    case 2002: LineBtnClick(); break;
    default: break;
  }
}

bool TRunNomencDlg::HandleNomencKey(int key, Qt::KeyboardModifiers modifiers) {
  if (MacroReplaying || !table_.open) return false;
  bool handled = false;
  replace_ = false;
  const int32_t row = Status().currentRow, column = Status().currentColumn;
  int32_t mode = 0, code = 0;
  const Qt::KeyboardModifiers m = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  const bool none = m == Qt::NoModifier, shift = m == Qt::ShiftModifier, ctrl = m == Qt::ControlModifier,
             alt = m == Qt::AltModifier;
  const auto set = [&](int32_t md, int32_t cd, bool r = true) {
    mode = md, code = cd, handled = true, replace_ = r;
  };
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (none) set(3, 1001);
      if (shift) set(3, 2002);
      break;
    case Qt::Key_Escape: set(3, 1002); break;
    case Qt::Key_PageUp:
      if (none) set(3, 1013);
      if (ctrl) set(3, 1014);
      break;
    case Qt::Key_PageDown:
      if (none) set(3, 1011);
      if (ctrl) set(3, 1012);
      break;
    case Qt::Key_End:
      if (ctrl) set(3, 1004);
      break;
    case Qt::Key_Home:
      if (ctrl) set(3, 1005);
      break;
    case Qt::Key_Left:
      if (ctrl || ((none || shift || alt) && Editb->cursorPosition() == 0 && !Editb->hasSelectedText() && column > 1))
        set(3, 1006);
      break;
    case Qt::Key_Right: {
      const int end = Editb->hasSelectedText() ? Editb->selectionEnd() : Editb->cursorPosition();
      if (ctrl || ((none || shift || alt) && end == Editb->text().size() && column < table_.format->columnCount))
        set(3, 1007);
      break;
    }
    case Qt::Key_Up:
      if (none || ctrl) set(3, 1010);
      break;
    case Qt::Key_Down:
      if (none || ctrl) set(3, 1029);
      break;
    case Qt::Key_A:
      if (ctrl) set(1, 303);
      break;
    case Qt::Key_B:
      if (ctrl) set(1, 305);
      break;
    case Qt::Key_D:
      if (ctrl) set(1, 306);
      break;
    case Qt::Key_F1:
      if (none) set(1, 803);
      break;
    case Qt::Key_F2:
      if (none) set(3, 1003, false);
      break;
    case Qt::Key_F3:
      if (none) set(3, 2002);
      if (shift) set(1, 407);
      if (ctrl) set(1, 700);
      if (alt) set(1, 103);
      break;
    case Qt::Key_F4:
      if (shift) set(1, 501);
      if (alt) set(1, 502);
      break;
    case Qt::Key_F5:
      if (none) set(1, 203);
      if (shift) set(1, 304);
      if (ctrl) set(1, 411);
      break;
    case Qt::Key_F6:
      if (none) set(1, 3001);
      break;
    case Qt::Key_F7:
      if (none) set(1, 301);
      if (alt) set(1, 307);
      break;
    case Qt::Key_F8:
      if (none) set(1, 302);
      if (alt) set(1, 308);
      break;
    case Qt::Key_F9:
      if (none) set(1, 201);
      if (ctrl) set(1, 404);
      if (alt) set(1, 405);
      break;
    default: break;
  }
  if (handled) {
    HideNomencEditForKeys();
    if (key != Qt::Key_Escape) {
      StoreNomencEditAt(row, column);
      Editb->setText(platform::ToQString(TrimBlanksSide(model_.Cell(row, column), 2)));
      if (replace_) {
        StoreNomencEdit();
        MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
      }
    }
  }
  if (handled && MacroRecording) {
    RecordUserEvent(kEventNomenclatureViewer, mode, code);
    if (Hooks().ShowRecorderStatus) Hooks().ShowRecorderStatus(1);
  }
  if (mode == 1) RunNomencCommand(code);
  if (mode == 3) RunNomencGridCommand(code);
  if (handled && keyRepeats_ >= 1 && keyRepeats_ <= 3 && replace_ && movedByKeys_ && table_.open && isVisible()) {
    MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
    ShowNomencEditBox();
    replace_ = false;
  }
  return handled;
}

void TRunNomencDlg::RunWithNomencCurrent(const std::string& line) {
  PushCurrentTable(table_.dataFileName);
  if (CurrentTable && CurrentTable->status && !IsErrorPending()) {
    FileStatusCopy(*CurrentTable->status, Status());
    ExecuteCommandLine(line);
    FileStatusCopy(Status(), *CurrentTable->status);
  }
  PopCurrentTable();
  model_.ForgetRows();
}

void TRunNomencDlg::SearchInNomenclature() {
  if (!table_.open) return;
  StoreNomencEdit();
  const std::string text = NomencSearchSettings.searchText;
  if (text.empty()) {
    ShowInfoDialog(ReadMessageText(67), ReadMessageText(69));
    return;
  }
  const int32_t row = Status().currentRow, column = Status().currentColumn;
  RunWithNomencCurrent(TrimBlanks(ReadLanguageText(1, 49)) + " ('" + text + "')");
  if (Status().currentRow == row && Status().currentColumn == column) {
    ShowInfoDialog(ReadMessageText(67), ReadMessageText(68) + " \"" + text + "\"");
    return;
  }
  ClampFileStatus(table_);
  Status().topRow = std::max(1, Status().currentRow - rowsPerPage_ / 2);
  ScrollNomencCursorIntoView();
  UpdateNomencScrollBars(3);
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
}

void TRunNomencDlg::AddNomencRow() {
  if (NomencViewerMode != 1) return;
  StoreNomencEdit();
  ResizeTableRows(table_, 1);
  model_.SetTable(&table_);
  LayoutNomencViewer();
  Status().currentRow = table_.rowCount;
  ScrollNomencCursorIntoView();
  MoveNomencCursorToColumn(1);
  FillRowFromText(table_, table_.rowCount, NomencSearchSettings.searchText);
  model_.ForgetRows();
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
  RedrawNomencGrid();
  AnnounceNomencChange(2, table_);
}

void TRunNomencDlg::InsertOrDeleteNomencRow(int direction) {
  if (direction < 0) {
    const std::string topic = CurrentHelpTopic;
    CurrentHelpTopic = CaptionText(12);
    const bool yes = AskOkCancel(CaptionText(111), CaptionText(299) + " 1 " + CaptionText(295));
    CurrentHelpTopic = topic;
    if (!yes) return;
  }
  if (TrimBlanksSide(NomencSearchSettings.searchText, 2).empty() || NomencViewerMode != 1) return;
  StoreNomencEdit();
  const qdFileStatusObj kept = Status();
  const int32_t r = kept.currentRow;
  const std::string file = table_.dataFileName;
  PushCurrentTable(file);
  model_.SetTable(nullptr);
  CloseTableFile(table_);
  if (CurrentTable && !IsErrorPending()) {
    if (direction > 0)
      InsertRows(r, 1);
    else
      DeleteTableRows(r, -1);
  }
  OpenTableFile(table_, CurrentTable ? CurrentTable->dataFileName : file);
  PopCurrentTable();
  if (!table_.open) {
    open_ = active_ = false;
    RedrawNomencGrid();
    return;
  }
  Status() = kept;
  ClampFileStatus(table_);
  model_.SetTable(&table_);
  LayoutNomencViewer();
  MoveNomencCursorToRow(Status().currentRow);
  MoveNomencCursorToColumn(1);
  if (direction > 0) {
    FillRowFromText(table_, r, NomencSearchSettings.searchText);
    model_.ForgetRows();
  }
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
  RedrawNomencGrid();
  AnnounceNomencChange(2, table_);
}

void TRunNomencDlg::SwitchNomenclatureFile() {
  std::string name;
  uint8_t searchAfterOpen = 0;  // not used here
  if (!RunOpenNomenclatureDialog(name, searchAfterOpen)) return;
  name = AddBsfExtension(TrimBlanks(name));
  if (name.empty()) return;
  if (!IsFilePresent(name)) {
    AskOkCancel(ReadMessageText(1), ReadMessageText(1) + " \"" + name + "\"");
    return;
  }
  PushCurrentTable(name);
  PopCurrentTable();
  if (IsErrorPending()) {
    ShowPendingErrors();
    return;
  }
  CloseNomencTable();
  if (OpenNomencTable(name)) NomencFileName = name;
}

void TRunNomencDlg::CopyNomencBlock() {
  const std::string clip = SystemPaths().tempBlockTable;
  if (IsFilePresent(clip)) {
    DeleteTableFiles(clip);
    if (IsRunErrorSet()) return ReportRunError();
  }
  const qdFileStatusObj& s = Status();
  RunWithNomencCurrent(TrimBlanks(ReadLanguageText(1, 11)) + " (" + std::to_string(s.blockFirstRow) + "," +
                       std::to_string(s.blockFirstColumn) + "," + std::to_string(s.blockLastRow) + "," +
                       std::to_string(s.blockLastColumn) + ") " + clip + "(0,0)");
  ReportRunError();
}

void TRunNomencDlg::PasteNomencBlock() {
  const std::string clip = SystemPaths().tempBlockTable;
  if (!IsFilePresent(clip)) {
    SetRunErrorWithText(1, "\"" + clip + "\"");
    return ReportRunError();
  }
  BaseFileObj source;
  OpenTableFile(source, clip);
  if (!source.open) return;
  const int32_t rows = source.rowCount, columns = source.format->columnCount;
  CloseTableFile(source);
  qdFileStatusObj& s = Status();
  const int32_t row = s.currentRow, column = s.currentColumn;
  RunWithNomencCurrent(TrimBlanks(ReadLanguageText(1, 11)) + " " + clip + "(1,1," + std::to_string(rows) + "," +
                       std::to_string(columns) + ") (" + std::to_string(row - 1) + "," +
                       std::to_string(column - 1) + ")");
  ReportRunError();
  if (IsErrorPending()) return;
  model_.RefreshRowCount();
  s.blockFirstRow = row, s.blockLastRow = row + rows - 1;
  s.blockFirstColumn = column, s.blockLastColumn = column + columns - 1;
  RedrawNomencGrid();
  PlaceNomencEditBox(s.currentRow, s.currentColumn);
}

void TRunNomencDlg::CopyNomencCell() {
  CellClipboardText = TrimBlanksSide(model_.Cell(Status().currentRow, Status().currentColumn), 2);
}

void TRunNomencDlg::PasteNomencCell() {
  const int32_t column = Status().currentColumn;
  std::string text = CellClipboardText;
  const size_t width = table_.format->columns[static_cast<size_t>(column)].width;
  if (text.size() > width) text.resize(width);
  model_.StoreCell(Status().currentRow, column, text);
  AnnounceNomencChange(1, table_);
  Editb->setText(platform::ToQString(text));
  Editb->selectAll();
}

// ---- Popup menu --------------------------------------------------------------------

QMenu* TRunNomencDlg::BuildNomencPopupMenu() {
  delete ULMenu;
  ULMenu = new QMenu(this);
  ULMenu->setObjectName("ULMenu");
  const auto item = [this](QMenu* parent, const QString& caption, int32_t code, int checked) {
    QAction* a = parent->addAction(caption);
    a->setObjectName("M" + QString::number(code));
    if (checked >= 0) {
      a->setCheckable(true);
      a->setChecked(checked != 0);
    }
    connect(a, &QAction::triggered, this, [this, code] { ExecULMenuCommand(code); });
  };
  QMenu* lines = ULMenu->addMenu(Caption(146));
  item(lines, Caption(147), 1110, Flag(VerticalLines));
  item(lines, Caption(148), 1111, Flag(HorizontalLines));
  item(lines, Caption(149), 1112, Flag(Frames3D));
  QMenu* font = ULMenu->addMenu(Caption(131));
  item(font, Caption(150) + " " + QString::number(display_.fontSize), 11130, -1);
  QMenu* colours = ULMenu->addMenu(Caption(153));
  item(colours, Caption(154), 1114, -1);
  item(colours, Caption(161), 1115, -1);
  item(colours, Caption(160), 1116, -1);
  item(colours, Caption(163), 1118, -1);
  item(ULMenu, Caption(300), 2100, NomenclatureEditing());
  return ULMenu;
}

void TRunNomencDlg::ShowNomencPopupMenu() {
  BuildNomencPopupMenu()->popup(mButton->mapToGlobal(QPoint(mButton->width(), 0)));
  ShowNomencEditBox();
}

void TRunNomencDlg::ExecULMenuCommand(int32_t code) {
  if (!table_.open) return;
  const auto toggle = [this](int i) { display_.switches[i] = display_.switches[i] ? 0 : 1; };
  switch (code) {
    case 1110: toggle(VerticalLines), LayoutNomencViewer(); break;
    case 1111: toggle(HorizontalLines), LayoutNomencViewer(); break;
    case 1112: toggle(Frames3D), LayoutNomencViewer(), RedrawNomencGrid(); break;
    case 11130: {
      int32_t size = display_.fontSize;
      if (!AskNumberValue(CaptionText(151), CaptionText(152), size, 6, 20)) break;
      display_.fontSize = size;
      SetNomencViewerFontSize(size);
      ApplyNomencFont();
      LayoutNomencViewer();
      MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
      break;
    }
    case 1114:
    case 1115:
    case 1116:
    case 1118: {
      const Slot slot = code == 1114 ? GridTextColor : code == 1115 ? GridBackColor : code == 1116 ? GridLineColor
                                                                                                   : CursorRowBackColor;
      const int caption = code == 1114 ? 154 : code == 1115 ? 161 : code == 1116 ? 160 : 163;
      if (!RunColourDialog(platform::FromQString(Caption(caption).remove('&')),
                           SavedState.colours[static_cast<size_t>(slot)]))
        break;
      LayoutNomencViewer();
      RedrawNomencGrid();
      break;
    }
    case 2100:
      SetNomenclatureEditing(0);
      Editb->setReadOnly(NomencViewerMode == 2 || !NomenclatureEditing());
      break;
    default: break;
  }
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
}

bool ReplayNomencEvent(int32_t mode, int32_t code) {
  if (mode == 1 && CurrentNomencViewer) CurrentNomencViewer->RunNomencCommand(code);
  if (mode == 3 && CurrentNomencViewer) CurrentNomencViewer->RunNomencGridCommand(code);
  return CurrentNomencViewer && CurrentNomencViewer->isVisible() && CurrentNomencViewer->result() == 0;
}

// ---- Running the viewer ------------------------------------------------------------

namespace {

void SetViewerTexts(TRunNomencDlg& d, const std::string& name) {
  d.SearchBtn->setText(Caption(241));
  d.SearchNextBtn->setText(Caption(242));
  d.setWindowTitle(Caption(NomencViewerMode == 2 ? 283 : 253) + (name.empty() ? QString() : " \"" + platform::ToQString(name) + "\""));
  d.FileButton->setText(Caption(297));
  d.OKBtn->setText(Caption(197));
  d.CancelBtn->setText(Caption(199));
  d.HelpBtn->setText(Caption(108));
  d.LineBtn->setText(Caption(295));
  // The short row buttons take the first three letters of the menu captions.
  const auto three = [](int n) { return Caption(n).remove('&').left(3); };
  d.AddBtn->setText(three(37));
  d.InsBtn->setText(three(39));
  d.DelBtn->setText(three(31));
}

// Runs the viewer over `file`; true when a row was picked (the viewer is still open).
template <typename Picked>
void RunViewer(const std::string& file, const std::string& name, int helpCaption, QWidget* parent, Picked picked) {
  TRunNomencDlg d(parent);
  const std::string topic = CurrentHelpTopic;
  CurrentHelpTopic = CaptionText(helpCaption);
  CurrentNomencViewer = &d;
  if (!d.OpenNomencTable(file)) {
    CurrentNomencViewer = nullptr;
    ShowPendingErrors();
    return;
  }
  SetViewerTexts(d, name);
  const int result = d.exec();
  if (result == QDialog::Accepted || NomencCloseReason == 1) {
    if (d.IsOpen()) picked(d);
  }
  const QRect g = d.geometry();
  SetNomencViewerBounds({g.x(), g.y(), g.width(), g.height()});
  d.CloseNomencTable();
  CurrentNomencViewer = nullptr;
  CurrentHelpTopic = topic;
  if (IsErrorPending()) ShowPendingErrors();
}

}  // namespace

void RunNomenclature(const std::string& name, const std::string& searchText, char* record, int32_t& kind,
                     std::string& text, bool& picked, QWidget* parent) {
  NomencCloseReason = 0;
  NomencViewerMode = 1;
  NomencWholeLine = 0;
  picked = false;
  const std::string file = NomencFileFromName(name);
  NomencFileName = file;
  NomencSearchSettings.searchText = searchText;
  NomencSearchSettings.options[0] = 1, NomencSearchSettings.options[1] = 1;  // whole table, forward
  NomencSearchSettings.options[2] = 0, NomencSearchSettings.options[3] = 0;
  RunViewer(file, file, 253, parent, [&](TRunNomencDlg& d) {
    BaseFileObj& t = d.Table();
    if (!ReadTableRecord(t, d.Status().currentRow, record)) return;
    picked = true;
    kind = NomencWholeLine ? 0 : 1;
    text = PickedRecordText(t, record);
  });
}

void PickTableFromList(const std::string& listFile, std::string& tableFile, bool& picked, QWidget* parent) {
  NomencCloseReason = 0;
  NomencViewerMode = 2;
  NomencWholeLine = 0;
  picked = false;
  NomencFileName = listFile;
  RunViewer(listFile, "", 283, parent, [&](TRunNomencDlg& d) {
    BaseFileObj& t = d.Table();
    if (!ReadTableRecord(t, d.Status().currentRow, t.workRecord.data())) return;
    picked = true;
    tableFile = UpcaseCyrText(TrimBlanks(GetRecordField(t, t.workRecord.data(), 1)));
  });
  NomencViewerMode = 1;
}

}  // namespace qdw
