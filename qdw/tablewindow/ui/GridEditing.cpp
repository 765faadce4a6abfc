// The grid's edit box, cursor, scrolling and block.
#include "qdw/tablewindow/ui/GridView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QRegularExpression>
#include <QToolButton>
#include <QValidator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>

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

#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/FoundationStacks.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/network/instances/InstanceRegistry.h"
#include "qdw/tablewindow/ui/GridColours.h"

namespace qdw {

using namespace grid;

namespace {

// Texts stop at the column's width; a number may run on, so that one too wide for its
// column is refused and said when it is stored, never cut into another number.
class BoxTextValidator : public QValidator {
 public:
  explicit BoxTextValidator(QObject* parent) : QValidator(parent) {}
  // PlaceEditor sets this to the current column's width. While it is 0, text that does not look
  // like a number is cut to nothing.
  int width = 0;
  // Nothing is refused here: too long a text is shortened in place through the input reference.
  // With width 5, "abcdefg" becomes "abcde", while "1234567" stays whole.
  State validate(QString& input, int& pos) const override {
    if (input.size() <= width) return Acceptable;
    static const QRegularExpression numberLike(QStringLiteral("^ *[-+0-9.eE]+ *$"));
    if (numberLike.match(input).hasMatch()) return Acceptable;
    input.truncate(width);
    // The cursor must not point past the end of the shortened text.
    pos = std::min(pos, width);
    return Acceptable;
  }
};

// The widget's own limit is kept apart from the column's width, because QLineEdit would cut a long
// number at that limit without asking the validator.
constexpr int kBoxLongest = 255;

}  // namespace

// ---- Edit box ----------------------------------------------------------------------

QLineEdit* GridView::Editor() {
  // The widget is made at first need. Until then box_ holds its geometry, text and flags, and the
  // code below carries them over, so a box shown before the widget existed appears as it was
  // meant.
  if (editb_) return editb_;
  editb_ = new QLineEdit(this);
  editb_->setObjectName("Editb");
  // The edit box owns the validator, which is also how PlaceEditor finds it again among the
  // children.
  editb_->setValidator(new BoxTextValidator(editb_));
  editb_->hide();
  editb_->stackUnder(vsb_);
  editb_->setFrame(false);
  if (gridFont_) editb_->setFont(*gridFont_);
  editb_->installEventFilter(this);
  // Until the person types, the box only shows the cell: a press or a drag on it is the
  // grid's (a cell made current, a block marked), not the text's.
  connect(editb_, &QLineEdit::textChanged, this, [this] { editb_->setAttribute(Qt::WA_TransparentForMouseEvents, !BoxTyped()); });
  PlaceEditor();
  if (box_.shown) {
    editb_->show();
    editb_->setReadOnly(box_.readOnly);
    editb_->setFocus();
    if (box_.allSelected) editb_->selectAll();
  }
  // Called once per widget, since later calls leave at the top.
  if (editBoxMade) editBoxMade();
  return editb_;
}

void GridView::PlaceEditor() {
  editb_->setGeometry(box_.geometry);
  // The width has to be set before the text: setText runs the validator, and with the last cell's
  // width of 3 still in force "London" would arrive as "Lon".
  if (auto* v = static_cast<BoxTextValidator*>(editb_->findChild<QValidator*>())) v->width = box_.maxLength;
  editb_->setMaxLength(kBoxLongest);
  editb_->setText(box_.text);
  // Set by hand as well, because textChanged is not sent when the new cell holds the same text as
  // the last one.
  editb_->setAttribute(Qt::WA_TransparentForMouseEvents, !BoxTyped());
  QPalette pal = editb_->palette();
  pal.setColor(QPalette::Base, ToQColor(Colour(box_.inBlock ? EditBlockBackColor : EditBackColor)));
  pal.setColor(QPalette::Text, ToQColor(Colour(EditTextColor)));
  editb_->setPalette(pal);
}

std::vector<QWidget*> GridView::FocusControls() const {
  std::vector<QWidget*> controls;
  if (editb_) controls.push_back(editb_);
  for (QWidget* w : std::initializer_list<QWidget*>{vsb_, hsb_, mButton_, lBtn_}) controls.push_back(w);
  return controls;
}

// A window marked WA_DontShowOnScreen counts as visible to Qt but not here, so ShowEditBox makes
// no widget for it.
bool GridView::OnScreen() const { return isVisible() && !window()->testAttribute(Qt::WA_DontShowOnScreen); }

QString GridView::EditText() const { return editb_ ? editb_->text() : box_.text; }

void GridView::SetEditText(const QString& text) {
  if (editb_) {
    editb_->setText(text);
    return;
  }
  // No validator runs without the widget, so the cut to the column's width is made here.
  box_.text = text.left(box_.maxLength);
  box_.allSelected = false;
}

void GridView::HideEditor() {
  // Only the visibility changes. Text and cell position stay, and StoreEditBoxAt can still store
  // what was typed after the box is hidden.
  box_.shown = false;
  if (editb_) editb_->hide();
}

// Moves the box to a cell and loads that cell's text over whatever the box held, so typed text
// must be stored beforehand. It does not show the box; ShowEditBox does.
void GridView::PlaceEditBox(int32_t row, int32_t column) {
  if (!open_ || !IsCellOnScreen(row, column)) {
    HideEditor();
    return;
  }
  QRect r = GetCellScreenRect(row, column);
  const bool v = Flag(VerticalLines), h = Flag(HorizontalLines);
  // With one kind of line the box shrinks by the margin across those lines; with both it shrinks
  // by one pixel on each side, so a cell of 80 by 20 gets a box of 78 by 18 inside its frame.
  // Without lines it fills the cell.
  if (v && !h) r.adjust(hMargin_, 0, -hMargin_, 0);
  if (h && !v) r.adjust(0, vMargin_, 0, -vMargin_);
  if (v && h) r.adjust(1, 1, -1, -1);
  // The rectangle is relative to the pane, while the box is a child of the grid itself.
  r.translate(screenBox_->pos());
  const qdFileStatusObj& st = *table_.status;
  box_.geometry = r;
  box_.maxLength = table_.format->columns[static_cast<size_t>(column)].width;
  box_.inBlock = st.blockFirstRow <= row && row <= st.blockLastRow && st.blockFirstColumn <= column &&
                 column <= st.blockLastColumn;
  box_.text = platform::ToQString(TrimBlanksSide(model_.Cell(row, column), 2)).left(box_.maxLength);
  placedText_ = box_.text;
  // The box remembers which cell its text belongs to; StoreEditBoxAt compares this with the cell
  // it is asked to write.
  boxRow_ = row;
  boxColumn_ = column;
  box_.allSelected = false;
  if (editb_) PlaceEditor();
}

void GridView::ShowCellInBox(const QString& text) {
  SetEditText(text);
  // Read back rather than copied from the argument, because the box may have shortened the text to
  // the column's width.
  placedText_ = EditText();
  if (open_) boxRow_ = Status().currentRow, boxColumn_ = Status().currentColumn;
  if (editb_) editb_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void GridView::ShowEditBox() {
  if (!open_ || !active_ || !IsCellOnScreen(Status().currentRow, Status().currentColumn)) {
    HideEditor();
    return;
  }
  const bool locked = IsCellProtected(*table_.format, Status().currentRow, Status().currentColumn);
  // With replace_ cleared, a later KeyReleased does not place the box a second time.
  replace_ = false;
  box_.shown = true;
  box_.readOnly = locked;
  box_.allSelected = !locked;
  // Off screen only box_ is filled in; Editor() applies it when the widget is made.
  if (!editb_ && !OnScreen()) return;
  QLineEdit* e = Editor();
  e->show();
  e->setEnabled(true);
  e->setReadOnly(locked);
  e->setFocus();
  // With everything selected, the first character typed replaces the old content. A protected cell
  // is only shown, read-only and unselected.
  if (!locked) e->selectAll();
}

bool GridView::IsEditBoxChanged(int32_t row, int32_t column) {
  if (!open_ || !BoxTyped()) return false;
  // Both sides are trimmed in the same way, so typing the cell's own text again is no change.
  return TrimBlanksSide(model_.Cell(row, column), 2) != TrimBlanksSide(platform::FromQString(EditText()), 2);
}

void GridView::StoreEditBoxAt(int32_t row, int32_t column) {
  // A box the person did not type in only showed the cell: writing it back would put an
  // old copy over what another program wrote since.
  if (!open_ || !BoxTyped()) return;
  // Typed for another cell, whose row was cut away meanwhile: never written into this one.
  if ((boxRow_ != 0 && (row != boxRow_ || column != boxColumn_)) || !IsCellInTable(table_, row, column)) {
    // The message appears only when the cell typed for has left the table. If it still exists but
    // is not the one asked for, nothing is written and nothing is said. With no cell remembered,
    // the one asked for is named.
    if (!IsCellInTable(table_, boxRow_, boxColumn_)) SayTypedCellGone(boxRow_ != 0 ? boxRow_ : row, boxRow_ != 0 ? boxColumn_ : column);
    return;
  }
  const std::string cell = TrimBlanksSide(model_.Cell(row, column), 2);
  const std::string box = TrimBlanksSide(platform::FromQString(EditText()), 2);
  if (cell == box) return;
  // The edit lock is asked about only for a cell that is not protected. Either refusal puts the
  // cell's stored text back into the box.
  if (IsCellProtected(*table_.format, row, column) || !RequireEditUnlocked()) {
    ShowCellInBox(platform::ToQString(cell));
    return;
  }
  model_.StoreCell(row, column, box);
  // Failure is learned from the error stack, not from a return value. The box then returns to the
  // text read before the write.
  if (IsErrorPending()) {
    ShowPendingErrors();
    ShowCellInBox(platform::ToQString(cell));
    return;
  }
  placedText_ = EditText();
  if (editb_) editb_->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  AnnounceTableChange(1);
}

void GridView::SayTypedCellGone(int32_t row, int32_t column) {
  // What was typed is in the message: it is not lost without a trace.
  ReportErrorWithText(36, ShownFileName(table_.dataFileName) + " (" + std::to_string(row) + ", " + std::to_string(column) +
                              ") = " + platform::FromQString(EditText()));
  ShowPendingErrors();
  placedText_ = EditText();
}

void GridView::AnnounceTableChange(int32_t kind) {
  // Kind 1 is sent for a changed cell and 2 for an appended row. With InstanceLinkMode 0 nothing
  // is sent.
  if (open_ && InstanceLinkMode != 0) NotifyTableChanged(kind, TableName());
}

void GridView::StoreEditBox() {
  if (open_) StoreEditBoxAt(Status().currentRow, Status().currentColumn);
}

void GridView::RevertEditBox() {
  if (open_) ShowCellInBox(platform::ToQString(TrimBlanksSide(model_.Cell(Status().currentRow, Status().currentColumn), 2)));
}

void GridView::RefreshEditBox() {
  if (!open_ || !active_) return;
  const qdFileStatusObj& st = Status();
  // An equal text is left alone, which keeps the selection and the cursor in the box. Typed text
  // not yet stored differs from the cell, so it is replaced too.
  if (TrimBlanksSide(model_.Cell(st.currentRow, st.currentColumn), 2) != TrimBlanksSide(platform::FromQString(EditText()), 2))
    RevertEditBox();
}

void GridView::EndCellTyping() {
  // Set to true here: from now on the box is hidden and CellColours paints the current cell in its
  // place, until GridKeyDown or KeyReleased clears the flag. Nothing is stored.
  typing_ = true;
  HideEditor();
}

// ---- Cursor and scrolling ----------------------------------------------------------

void GridView::MoveGridCursor(int32_t row, int32_t column) {
  // Takes the position as given, so callers bring it into the table first.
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
  // Both stay at 1 or more, even for a table without rows. The view is not redrawn here; callers
  // do that.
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
  // The jump above keeps the height of the page: with top 1, last full row 20 and the cursor at
  // 500 the new top is 500 - 19 = 481. The rows are then measured again and the loop corrects what
  // is left.
  FindLastVisibleRow();
  // The second condition ends the loop in a pane too low for one full row, with the cursor's row
  // on top.
  while (lastFullRow_ < st.currentRow && st.topRow < st.currentRow) {
    ++st.topRow;
    FindLastVisibleRow();
  }
  while (st.currentColumn < st.leftColumn) --st.leftColumn;
  FindLastVisibleColumn();
  // Columns differ in width, so there is no jump as for rows: the view moves one column at a time
  // and is measured after each.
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
  // With 20 rows to a page, a cursor at 100 gives top 90; a cursor at 5 would give -5 and is held
  // at 1.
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
  // When the cursor has been scrolled out of view, the command only brings it back; the target is
  // dropped.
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
    // Scrolls until the target is the last full row, and no further than the target itself on top.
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
  // Callers may pass one column too few or too many, as the arrow commands do; 0 becomes 1.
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
  // With rows 1 to 21 on screen d is 20. Page down makes 21 the top row and moves a cursor at 5 to
  // 25, so it keeps its place on the screen. The floor of 1 keeps a tiny pane moving.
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
    // Puts the last row at the bottom: with 1000 rows, top 1 and last full row 20 the new top is
    // 981.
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
  bool appended = false;
  if (row >= table_.rowCount) {
    // A row is appended only in lock mode 2. Otherwise the cursor stays in the last row and goes
    // back to its first column.
    if (EditLockMode == 2) {
      // After the file's last row as it is once no one else can add one: a row another
      // program added meanwhile is not written over.
      std::string blank(static_cast<size_t>(table_.format->recordSize) + 1, ' ');
      const TableWriteHold hold(table_);
      if (hold) {
        const int64_t records = table_.file.Size();
        // One record of the file is not a table row, so a size of 11 means 10 rows and the new one
        // is written as row 11. The upper limit keeps rowCount + 1 within 32 bits.
        if (records >= 1) table_.rowCount = static_cast<int32_t>(std::min<int64_t>(records - 1, INT32_MAX - 1));
        appended = WriteTableRecord(table_, table_.rowCount + 1, blank.data());
      }
      // The count grows only once the record has been written.
      if (appended) ++table_.rowCount;
      if (IsErrorPending()) ShowPendingErrors();
      model_.SetTable(&table_);
      const int32_t d = CountRowDigits();
      // A count going from 99 to 100 needs a wider pane for the row numbers.
      if (d != digits_) LayoutGridPanes();
      ShowTableSizeStatus();
    }
    // After a failed append this is the last row there is, including rows found while the file was
    // held.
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
  if (appended) AnnounceTableChange(2);
  ShowEditBox();
}

void GridView::SetFirstVisibleRow(int32_t row) {
  if (!open_) return;
  row = std::clamp(row, 1, std::max(1, table_.rowCount));
  if (row == Status().topRow) return;
  // Typed text is stored before the view moves, because PlaceEditBox below loads the cell's text
  // over it.
  StoreEditBox();
  HideEditor();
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
  HideEditor();
  Status().leftColumn = column;
  FindLastVisibleColumn();
  RedrawGrid();
  UpdateGridScrollBars(2);
  PlaceEditBox(Status().currentRow, Status().currentColumn);
  if (IsCellOnScreen(Status().currentRow, Status().currentColumn)) ShowEditBox();
}

// Unlike SetFirstVisibleRow, this neither stores typed text nor shows the box again. RedrawGrid
// measures the last visible row and column.
void GridView::MoveGridView(int32_t row, int32_t column) {
  if (!open_) return;
  row = std::clamp(row, 1, std::max(1, table_.rowCount));
  column = std::clamp(column, 1, table_.format->columnCount);
  if (row == Status().topRow && column == Status().leftColumn) return;
  HideEditor();
  Status().topRow = row;
  Status().leftColumn = column;
  RedrawGrid();
  UpdateGridScrollBars(3);
  PlaceEditBox(Status().currentRow, Status().currentColumn);
}

void GridView::UpdateGridScrollBars(int which) {
  if (!open_) return;
  // Signals are blocked so that setting the bars from the view does not come back as a scroll by
  // the person. In which, bit 1 is the vertical bar, bit 2 the horizontal one, and 3 means both.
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
  // Each event moves one row or column, whatever the size of its turn; the setters clamp at the
  // table's ends.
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
  // A limit of 0 means not set, so the first corner alone marks one cell: starting at row 3,
  // column 2 gives rows 3 to 3 and columns 2 to 2. An end at row 7, column 4 then extends it.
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
  // The row count of this moment: rows appended later are not in the block.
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

}  // namespace qdw
