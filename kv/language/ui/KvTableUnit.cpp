/*
 * Shows a table file as a scrollable grid with one line editor laid over the current cell. Bind
 * opens the base into grid_, the shared state that the grid routines lay out, move through and
 * write to; this widget feeds them keys, clicks and scrolling, then calls PlaceControls and update
 * to show the outcome. Typed text goes to the base at each edit, and a timer picks up changes made
 * elsewhere. A number too wide for its cell stays in the editor and blocks leaving the cell until
 * it is mended or taken back. Errors can close the base, so bound_ is tested again after calls
 * that may release it.
 */
#include "kv/language/ui/KvTableUnit.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QValidator>

#include <algorithm>

#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/language/ui/ConfigurationText.h"
#include "kv/language/ui/GridSortDialog.h"
#include "platform/Paths.h"
#include "platform/TableFiles.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

// The low byte is red, then green, then blue: 0xFF8000 gives red 0, green 128, blue 255.
QColor ColorOf(int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Darkens a colour by scaling its channels, fractions dropped: a channel of 255 at 0.4 becomes
// 102.
QColor Between(int32_t v, double part) {
  const QColor c = ColorOf(v);
  return QColor(static_cast<int>(c.red() * part), static_cast<int>(c.green() * part), static_cast<int>(c.blue() * part));
}

// The clamp keeps the size positive, which setPointSize requires, whatever the settings hold.
// Measure and paintEvent both take their font from here, so measured cells fit the drawn text.
QFont GridFont(int32_t size) {
  QFont f("Courier New");
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  f.setPointSize(std::clamp(size, 4, 96));
  return f;
}

}  // namespace

// Texts stop at the column's width, as the editor's longest text would stop them; a
// number may run on, so that one too wide for its cell is marked and said, never cut.
class CellTextValidator : public QValidator {
 public:
  explicit CellTextValidator(QObject* parent) : QValidator(parent) {}
  int width = 0;
  // The text is shortened in place and still accepted, so a long paste is cut rather than
  // rejected. With width 5, "abcdefg" becomes "abcde" and the cursor is pulled back to 5 at most,
  // while "1234567" passes whole and is judged later by WriteTableGridCell. PlaceControls sets
  // width for the current column.
  State validate(QString& input, int& pos) const override {
    if (input.size() <= width) return Acceptable;
    static const QRegularExpression numberLike(QStringLiteral("^ *[-+0-9.eE]+ *$"));
    if (numberLike.match(input).hasMatch()) return Acceptable;
    input.truncate(width);
    pos = std::min(pos, width);
    return Acceptable;
  }
};

TTableUnit::TTableUnit(QWidget* parent) : QWidget(parent) {
  vbar_ = new QScrollBar(Qt::Vertical, this);
  vbar_->setObjectName("VerticalBar");
  hbar_ = new QScrollBar(Qt::Horizontal, this);
  hbar_->setObjectName("HorizontalBar");
  edit_ = new QLineEdit(this);
  edit_->setObjectName("CellEditor");
  edit_->setMaxLength(static_cast<int>(kShortTextMax));
  validator_ = new CellTextValidator(edit_);
  edit_->setValidator(validator_);
  vbar_->hide();
  hbar_->hide();
  edit_->hide();
  edit_->installEventFilter(this);
  setFocusPolicy(Qt::ClickFocus);
  // PlaceControls sets the bars' values itself, which emits valueChanged; placing_ stops that from
  // scrolling again and re-entering PlaceControls. Axis 1 is rows, axis 2 columns.
  auto scroll = [this](int32_t axis, int v) {
    if (placing_ || !bound_ || !ScrollTableGrid(grid_, axis, v)) return;
    PlaceControls();
    update();
  };
  connect(vbar_, &QScrollBar::valueChanged, this, [scroll](int v) { scroll(1, v); });
  connect(hbar_, &QScrollBar::valueChanged, this, [scroll](int v) { scroll(2, v); });
  // textEdited comes from the person's edits and not from setText, so loading a cell into the
  // editor does not write it back.
  connect(edit_, &QLineEdit::textEdited, this, &TTableUnit::WriteEditedText);
  // A load from memory each time (the change marks): the grid shows what another program
  // wrote without waiting for the person's next key.
  watch_ = new QTimer(this);
  watch_->setInterval(250);
  connect(watch_, &QTimer::timeout, this, [this] { FollowBase(); });
}

// Returns true when the table had changed, even if the change ended in an error that released the
// grid. Callers must therefore test bound_ afterwards rather than this result.
bool TTableUnit::FollowBase() {
  if (!bound_ || placing_ || !FollowTableGrid(grid_)) return false;
  if (CurrentError.flag || !grid_.base.open) {
    if (SayGridErrors()) PlaceControls();
    update();
    return true;
  }
  PlaceControls();
  update();
  return true;
}

// Runs at each edit of the text, not on leaving the cell. A Written result also ends an earlier
// refusal, so a mended number frees the cursor again.
void TTableUnit::WriteEditedText(const QString& text) {
  if (!bound_ || grid_.applied.readOnly) return;
  switch (WriteTableGridCell(grid_, platform::FromQString(text))) {
    case GridWrite::Written:
      markSaid_ = refused_ = false;
      return;
    case GridWrite::TooWide: {
      // The cell keeps what it had before this edit; the editor keeps what was typed, to
      // be mended, and it is said once while the person types on.
      WriteTableGridCell(grid_, cellBefore_);
      // cellBefore_ is the text loaded when the editor was last filled, not the last one written.
      // If a cell held "12", "123" was written and "1234" is refused, the cell goes back to "12".
      refused_ = true;
      // The refusal was already reported for this cell, so the error set by the failed write is
      // dropped silently.
      if (markSaid_) return ClearCurrentError();
      markSaid_ = true;
      const kvFileStatusObj& st = *grid_.base.status;
      SayNumberRefused(grid_.base, st.currentRow, st.currentColumn, platform::FromQString(text), cellBefore_);
      FlushCurrentError();
      ShowCollectedErrors();
      return;
    }
    case GridWrite::Refused:
      if (SayGridErrors()) PlaceControls();
      update();
      return;
  }
}

// True means that a refused number is still in the editor and the caller must give up its action.
// The message is said again here, regardless of markSaid_, because the person is now trying to
// leave. A hidden editor holds nothing back.
bool TTableUnit::HoldRefusedEdit() {
  if (!refused_ || !bound_ || edit_->isHidden()) return false;
  const kvFileStatusObj& st = *grid_.base.status;
  SayNumberRefused(grid_.base, st.currentRow, st.currentColumn, platform::FromQString(edit_->text()), cellBefore_);
  FlushCurrentError();
  ShowCollectedErrors();
  if (edit_->isVisible()) edit_->setFocus();
  return true;
}

// Shows the waiting errors, then finds out whether a table is left. False means the grid is
// unbound and its controls hidden, so the caller must not touch grid_.base.status. True means the
// layout was recomputed, and the caller still has to call PlaceControls.
bool TTableUnit::SayGridErrors() {
  if (CurrentError.flag) {
    FlushCurrentError();
    ShowCollectedErrors();
  }
  if (!bound_) return false;
  if (!grid_.base.open) {
    Release();
    edit_->hide();
    vbar_->hide();
    hbar_->hide();
    return false;
  }
  Measure();
  LayoutTableGrid(grid_);
  return true;
}

TTableUnit::~TTableUnit() {
  Release();
  FreePopup();
}

bool TTableUnit::Bind(const std::string& baseName, const TableSettings& settings) {
  Release();
  bound_ = BindTableGrid(grid_, baseName, settings);
  if (!bound_) {
    // Release skips the grid while bound_ is false, so what a failed bind left in grid_ is given
    // back directly.
    ReleaseTableGrid(grid_);
    return false;
  }
  // The popup is loaded after binding because the read-only setting decides whether its sort item
  // is enabled.
  LoadPopup();
  Relayout();
  watch_->start();
  return true;
}

// Callable in either state: the grid is released just once per binding, and the timer stops so
// that FollowBase is not run for nothing.
void TTableUnit::Release() {
  if (bound_) ReleaseTableGrid(grid_);
  bound_ = false;
  watch_->stop();
}

std::string TTableUnit::PopupFileName() { return ConfigurationLanguageFile(MakeProgramDirPath("KvTableGrid.mnu")); }

// The menu goes before the store, since its actions look up their commands in popupStore_.
void TTableUnit::FreePopup() {
  delete popup_;
  popup_ = nullptr;
  if (popupStore_) FreeHardStack(popupStore_);
}

// Menu shortcuts are matched by hand against the pressed key. True means the key belongs to an
// item and is used up, even when that item is disabled or a refused number kept it from running.
bool TTableUnit::RunPopupKey(const QKeyEvent& key) {
  if (!popup_) return false;
  const QKeySequence pressed(key.keyCombination());
  for (QAction* a : popup_->actions()) {
    if (a->shortcut().isEmpty() || a->shortcut() != pressed) continue;
    // A refused number waiting in the editor holds the records where they are.
    if (a->isEnabled() && !HoldRefusedEdit()) a->trigger();
    return true;
  }
  return false;
}

void TTableUnit::LoadPopup() {
  FreePopup();
  const std::string file = PopupFileName();
  if (!platform::FileExists(file)) return;  // the grid works on without its popup
  MenuTree tree;
  ReadPopupMenuFile(file, tree, popupStore_, 'G');
  popup_ = new QMenu(this);
  popup_->setObjectName("GridPopup");
  // A chosen item passes its tag; the command text stored under that tag is fetched from
  // popupStore_ and given to RunGridCommand.
  BuildPopupMenu(*popup_, tree, [this](int32_t tag) {
    CallMenuItemCommand(popupStore_, tag, [this](const std::string& command) { RunGridCommand(command); });
  });
  // A sort changes the base, which a read-only grid never does.
  for (QAction* a : popup_->actions())
    if (grid_.applied.readOnly && TextToUpper(TrimText(platform::FromQString(a->statusTip()))) == "SORT")
      a->setEnabled(false);
}

// The result tells whether the command is known, not whether a sort took place: a read-only grid
// or a cancelled choice also returns true.
bool TTableUnit::RunGridCommand(const std::string& command) {
  if (TextToUpper(TrimText(command)) != "SORT") return false;
  if (!bound_ || grid_.applied.readOnly || HoldRefusedEdit()) return true;
  GridSortChoice choice;
  if (!AskGridSort(this, grid_, choice)) return true;
  // The sort lets the windows in while it computes: nothing of the form may reach the
  // base meanwhile (an edit, another sort); the monitor and the stop keys stay alive.
  QWidget* form = window();
  // Disabling the form takes the focus from its widgets, so it is noted first. The QPointer turns
  // null if that widget is destroyed during the sort.
  const QPointer<QWidget> focus = QApplication::focusWidget();
  form->setEnabled(false);
  SortTableGrid(grid_, choice.order, choice.key1, choice.key2, choice.key3);
  form->setEnabled(true);
  if (focus) focus->setFocus();
  if (!grid_.base.open) {
    SayGridErrors();
    update();
    return true;
  }
  Relayout();
  // Painted at once, so that the sorted rows are on screen before a message window opens.
  repaint();
  FlushCurrentError();
  if (HasPendingError()) ShowCollectedErrors();
  return true;
}

void TTableUnit::contextMenuEvent(QContextMenuEvent* event) {
  if (!bound_ || HoldRefusedEdit()) return;
  if (!popup_) {
    // Said where the popup is missing, as any popup of the program does.
    SetCurrentErrorNumberText(40, PopupFileName());
    FlushCurrentError();
    ShowCollectedErrors();
    return;
  }
  popup_->exec(event->globalPos());
}

// Fills in the sizes LayoutTableGrid works from, so it runs before it. The font is the pending
// one, not the applied one that paintEvent draws with. In a fixed-pitch font the width of one
// letter serves for the others, and the minimum of 1 keeps the sizes positive.
void TTableUnit::Measure() {
  const QFontMetrics m(GridFont(grid_.pending.fontSize));
  grid_.charWidth = std::max(1, m.horizontalAdvance('W'));
  grid_.fontHeight = std::max(1, m.height());
  grid_.scrollBarSize = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  grid_.boxWidth = width();
  grid_.boxHeight = height();
}

void TTableUnit::Relayout() {
  if (!bound_) return;
  Measure();
  LayoutTableGrid(grid_);
  PlaceControls();
  update();
}

// Brings the scroll bars and the editor into line with the base's status. The grid must be bound
// and its base open, as status is used unchecked. It does not lay out anew, so areas must be
// current before the call.
void TTableUnit::PlaceControls() {
  placing_ = true;
  const kvFileStatusObj& st = *grid_.base.status;
  auto place = [](QScrollBar* bar, const GridArea& a, int value, int maximum) {
    bar->setVisible(!a.empty());
    if (a.empty()) return;
    bar->setGeometry(a.left, a.top, a.width(), a.height());
    // The range is set before the value, because a scroll bar clamps its value to the range it
    // has. An empty table still gets the range 1 to 1.
    bar->setRange(1, std::max(1, maximum));
    bar->setValue(value);
  };
  place(vbar_, grid_.vBarArea, st.firstShownRow, grid_.base.rowCount);
  place(hbar_, grid_.hBarArea, st.firstShownColumn, BaseColumnCount(grid_.base));
  if (IsCellShown(grid_, st.currentRow, st.currentColumn) && IsBaseCell(grid_.base, st.currentRow, st.currentColumn)) {
    const GridArea a = GridCellArea(grid_, st.currentRow, st.currentColumn);
    edit_->setGeometry(a.left, a.top, std::max(1, a.width() - grid_.hMargin), a.height());
    validator_->width = grid_.base.format->columns[static_cast<size_t>(st.currentColumn)].width;
    // A number the cell refused stays in its editor while the grid scrolls or lays out.
    const bool keep = refused_ && st.currentRow == editRow_ && st.currentColumn == editColumn_;
    // These remember which cell the editor's text belongs to; the keep test above and eventFilter
    // compare against them.
    editRow_ = st.currentRow;
    editColumn_ = st.currentColumn;
    if (!keep) {
      // Loading another cell, or the same one without a refusal, starts afresh. Padding is
      // stripped from the end, so "ab   " is edited as "ab", and that stripped text is also what a
      // refused edit restores.
      markSaid_ = refused_ = false;
      std::string text = ReadBaseCell(grid_.base, st.currentRow, st.currentColumn);
      while (!text.empty() && text.back() == ' ') text.pop_back();
      cellBefore_ = text;
      edit_->setText(platform::ToQString(text));
    }
    edit_->setFont(GridFont(grid_.pending.fontSize));
    edit_->setFrame(grid_.applied.hLines != 0);
    edit_->setReadOnly(grid_.applied.readOnly != 0);
    edit_->show();
    // Focus is taken once the window is visible. The text is selected so that typing replaces it,
    // except for a refused number, which is there to be mended.
    if (window()->isVisible()) {
      edit_->setFocus();
      if (!keep) edit_->selectAll();
    }
  } else {
    edit_->hide();
  }
  placing_ = false;
}

// Row 0 keeps the current row; another value is clamped to the table by ClampBaseStatus.
void TTableUnit::Reload(int32_t row) {
  if (!bound_) return;
  LayoutTableGrid(grid_);
  if (row != 0) grid_.base.status->currentRow = row;
  ClampBaseStatus(grid_.base);
  kvFileStatusObj& st = *grid_.base.status;
  if (!IsCellShown(grid_, st.currentRow, st.currentColumn)) {
    // Puts the current row near the middle: with 20 rows shown, row 100 gives a first row of 90,
    // while row 5 would give -5 and is raised to 1.
    st.firstShownRow = std::max(1, st.currentRow - grid_.shownRows / 2);
    st.firstShownColumn = st.currentColumn;
  }
  Relayout();
  repaint();
}

// At most the first 255 bytes of the current record; empty when no table is bound.
std::string TTableUnit::CurrentRecordText() {
  if (!bound_) return {};
  const std::string record = GridRowRecord(grid_, grid_.base.status->currentRow);
  return record.substr(0, std::min<size_t>(255, record.size()));
}

// TABLE_RC answers row and column separated by a space, such as "12 3". Unknown names and an
// unbound grid give an empty text.
std::string TTableUnit::Query(std::string_view what) {
  if (!bound_) return {};
  if (what == "TABLE_NAME") return grid_.base.dataFileName;
  if (what == "TABLE_RC")
    return std::to_string(grid_.base.status->currentRow) + " " + std::to_string(grid_.base.status->currentColumn);
  return {};
}

// Moving the bar emits valueChanged, which does the scrolling. At either end the bar stops, and
// the step still counts as handled.
bool TTableUnit::WheelStep(int32_t step) {
  if (!bound_ || !vbar_->isVisible()) return false;
  vbar_->setValue(vbar_->value() + step);
  return true;
}

void TTableUnit::resizeEvent(QResizeEvent*) { Relayout(); }

void TTableUnit::keyPressEvent(QKeyEvent* event) {
  if (bound_ && RunPopupKey(*event)) return;
  QWidget::keyPressEvent(event);
}

void TTableUnit::mousePressEvent(QMouseEvent* event) {
  if (!bound_) return;
  // The click is applied to the rows as they are now, so the base is followed first; that may
  // release the grid, hence the second test of bound_.
  FollowBase();
  if (!bound_ || HoldRefusedEdit()) return;
  const int32_t button = event->button() == Qt::LeftButton ? 1 : 2;
  if (TableGridMouseDown(grid_, button, event->position().toPoint().x(), event->position().toPoint().y())) {
    PlaceControls();
    update();
  }
}

bool TTableUnit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_ && bound_ && event->type() == QEvent::KeyPress) {
    // The key goes to the table as it is now: an edit never starts on rows another
    // program has moved, nor under a warning the next keys would close unread.
    const int32_t row = editRow_, column = editColumn_;
    FollowBase();
    if (!bound_) return true;
    // The row being typed in was cut away (by another program or one outside the suite):
    // the key is not applied to the cell the cursor fell back to, and that is said.
    if (row != 0 && !IsBaseCell(grid_.base, row, column)) {
      // Zero stands for no cell, so the next key does not report the same lost row again;
      // PlaceControls fills in the new cell if there is one.
      editRow_ = editColumn_ = 0;
      SetCurrentErrorNumberText(kErrCellRange, BaseCellName(grid_.base.dataFileName, row, column));
      if (SayGridErrors()) PlaceControls();
      update();
      return true;
    }
    auto* k = static_cast<QKeyEvent*>(event);
    if (RunPopupKey(*k)) return true;
    int32_t key = VirtualKeyOf(k->key());
    // Modifiers are passed on as bits: 1 for Shift, 4 for Control, 5 for both.
    int32_t shift = 0;
    if (k->modifiers() & Qt::ShiftModifier) shift |= 1;
    if (k->modifiers() & Qt::ControlModifier) shift |= 4;
    // A selection counts differently at the two ends. After moving to a cell its whole text is
    // selected: atEnd is then true, so Right may leave at once, while atStart stays false until
    // the selection is gone and the cursor stands at 0.
    const bool atStart = edit_->cursorPosition() == 0 && !edit_->hasSelectedText();
    const int selEnd = edit_->hasSelectedText() ? edit_->selectionEnd() : edit_->cursorPosition();
    const bool atEnd = selEnd >= edit_->text().size();
    if (k->key() == Qt::Key_Escape && refused_) {
      // Taken back: the editor shows the cell as it is, which it kept.
      edit_->setText(platform::ToQString(cellBefore_));
      edit_->selectAll();
      markSaid_ = refused_ = false;
      return true;
    }
    const bool ctrl = (shift & 4) != 0;
    // Keys that would leave the cell: Enter, Up, Down, Page Up, Page Down, Home and End, and Left
    // or Right at the text's edge or with Control. Other keys stay usable while a number is
    // refused, so that it can be corrected.
    const bool leaves = key == 13 || key == 38 || key == 40 || key == 33 || key == 34 || key == 36 || key == 35 ||
                        (key == 37 && (ctrl || atStart)) || (key == 39 && (ctrl || atEnd));
    if (leaves && HoldRefusedEdit()) return true;
    if (key != 0) {
      const bool moved = TableGridKeyDown(grid_, key, shift, atStart, atEnd);
      const bool failed = CurrentError.flag != 0;
      // The error cost the grid its base, so nothing is left to place the controls on.
      if (failed && !SayGridErrors()) {
        update();
        return true;
      }
      // A failed key is used up like a successful move, so the editor does not act on it as well.
      // A key the grid did not use falls through to the editor.
      if (moved || failed) {
        PlaceControls();
        update();
        return true;
      }
    }
    if (k->key() >= Qt::Key_F1 && k->key() <= Qt::Key_F12) return false;  // the dialog's hot keys
    // Swallowed, since a line editor lets Enter through to its parents, where a dialog would press
    // its default button.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) return true;
  }
  if (watched == edit_ && bound_ && event->type() == QEvent::MouseButtonDblClick) {
    OpenCellNomenclature(grid_);
    // An error that released the grid has already hidden the controls; otherwise the layout is
    // redone, with or without an error.
    if (!CurrentError.flag || SayGridErrors()) Relayout();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// Draws from the applied settings and the areas of the last layout, changing neither. The editor
// is a child widget and paints itself over the current cell.
void TTableUnit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!bound_) {
    p.fillRect(rect(), palette().window());
    return;
  }
  // The rows of a screen are the base at one moment; what changed since is the next
  // look's.
  platform::TableReadHold screen;
  screen.Take(grid_.base.file, grid_.base.seen, [] {});
  const TableSettings& s = grid_.applied;
  const kvFileStatusObj& st = *grid_.base.status;
  p.setFont(GridFont(s.fontSize));
  const int32_t rows = grid_.base.rowCount;
  // With frames3d the left and top lines are dark (0.4) and the right and bottom ones light
  // (0.95), which gives a raised look; flat frames use 0.7 throughout. Right and bottom lie just
  // outside the area, hence the - 1.
  auto frame = [&](const GridArea& a, int32_t back) {
    p.fillRect(a.left, a.top, a.width(), a.height(), ColorOf(back));
    const QColor first = Between(s.gridColor, s.frames3d ? 0.4 : 0.7);
    const QColor second = s.frames3d ? Between(s.gridColor, 0.95) : first;
    if (s.vLines) {
      p.setPen(first);
      p.drawLine(a.left, a.top, a.left, a.bottom - 1);
      p.setPen(second);
      p.drawLine(a.right - 1, a.top, a.right - 1, a.bottom - 1);
    }
    if (s.hLines) {
      p.setPen(first);
      p.drawLine(a.left, a.top, a.right - 1, a.top);
      p.setPen(second);
      p.drawLine(a.left, a.bottom - 1, a.right - 1, a.bottom - 1);
    }
  };
  auto text = [&](const GridArea& a, const std::string& t, int32_t color) {
    p.setPen(ColorOf(color));
    // Long text is clipped at its cell and at the data area's right edge, so a partly shown last
    // column does not run over what stands beside it.
    p.setClipRect(a.left, a.top, std::max(0, std::min(a.right, grid_.dataArea.right) - a.left), a.height());
    p.drawText(a.left + grid_.hMargin, a.top + grid_.vMargin + p.fontMetrics().ascent(), platform::ToQString(t));
    p.setClipping(false);
  };
  p.fillRect(rect(), ColorOf(s.outsideColor));
  // row is the place on the screen and kindRow the record shown there. Place -1 is the locked row,
  // 0 the header, and positive places are the scrolling rows, where both are equal.
  auto drawRow = [&](int32_t row, int32_t kindRow) {
    const std::string record = GridRowRecord(grid_, kindRow);
    const bool dataRow = kindRow >= 1 && kindRow <= rows;
    for (int32_t c = st.firstShownColumn; c <= grid_.lastColumn; ++c) {
      GridArea a = GridCellArea(grid_, row, c);
      if (a.empty()) continue;
      // Later tests override earlier ones: the active row's colour replaces the normal back, and a
      // place past the last record gets the outside colour.
      int32_t back = s.textBack, color = s.textColor;
      if (row == 0) back = s.columnBar;
      if (row == -1) back = s.lockedColor;
      if (dataRow && row > 0 && IsInKeyRect(*grid_.base.format, kindRow, c)) color = s.keyTextColor;
      if (row > 0 && kindRow == st.currentRow) back = s.activeRow;
      if (row > 0 && !dataRow) back = s.outsideColor;
      frame(a, back);
      text(a, GridCellText(grid_, record, c), color);
    }
    if (row > 0 && s.rowNumbers && dataRow) {
      // The number area gives left and right, while the top comes from the row's first shown cell;
      // bottom starts at 0 and is then set from the row height.
      GridArea a{grid_.rowNumberArea.left, GridCellArea(grid_, row, st.firstShownColumn).top, grid_.rowNumberArea.right, 0};
      a.bottom = a.top + grid_.rowHeight;
      frame(a, s.rowBar);
      text(a, std::to_string(kindRow), s.textColor);
    }
    if (row > 0 && st.lockedColumn > 0 && dataRow) {
      // Column -1 is the place of the locked column, while the text comes from the real column,
      // lockedColumn. It is drawn after the row's other cells.
      GridArea a = GridCellArea(grid_, row, -1);
      frame(a, s.lockedColor);
      text(a, GridCellText(grid_, record, st.lockedColumn), s.textColor);
    }
  };
  if (st.lockedRow > 0) drawRow(-1, st.lockedRow);
  if (s.header) drawRow(0, 0);
  // Goes to lastRow even where the table ends sooner; drawRow paints those places as outside.
  for (int32_t r = st.firstShownRow; r <= grid_.lastRow; ++r) drawRow(r, r);
  if (s.statusLine && !grid_.statusArea.empty()) {
    const GridArea& a = grid_.statusArea;
    p.fillRect(a.left, a.top, a.width(), a.height(), ColorOf(s.statusBack));
    p.setPen(ColorOf(s.keyTextColor));
    p.drawText(a.left + grid_.hMargin, a.top + grid_.vMargin + p.fontMetrics().ascent(),
               platform::ToQString(TableGridStatusText(grid_)));
  }
}

}  // namespace kv
