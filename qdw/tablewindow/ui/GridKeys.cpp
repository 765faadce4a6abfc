// The grid's key map and commands, the replay of typed keys, and mouse selection.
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
#include "qdw/tablewindow/ui/GridColours.h"

namespace qdw {

using namespace grid;

// ---- Keys --------------------------------------------------------------------------

int GridView::WindowsKeyCode(int k) {
  // The result matches the case labels of GridKeyDown. A key without an entry gives 0, and
  // eventFilter then leaves it to the edit box.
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
  // Qt numbers letters and function keys without gaps, so D gives 65 + 3 = 68 and F5 gives 112 + 4
  // = 116.
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 65 + (k - Qt::Key_A);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return 112 + (k - Qt::Key_F1);
  return 0;
}

int GridView::ShiftStateOf(Qt::KeyboardModifiers m) {
  // The keypad flag is dropped first, so that Enter on the keypad counts as a key without
  // modifiers.
  m &= ~Qt::KeypadModifier;
  if (m == Qt::NoModifier) return 0;
  if (m == Qt::ShiftModifier) return 1;
  if (m == Qt::AltModifier) return 2;
  if (m == Qt::ControlModifier) return 4;
  return -1;  // combinations take no action
}

// Turns a key into a kind and a code, stores the typed cell, then runs the command. Kind 1 goes to
// runMenuCommand, 3 to RunGridCommand, 4 to runUlCommand. False means the key is no command here
// and belongs to the edit box.
bool GridView::GridKeyDown(int key, int shift) {
  if (!open_ || !active_) return false;
  // The key goes to the table as it is now.
  FollowTable();
  qdFileStatusObj& st = Status();
  // Taken before the command runs, as the command may move the cursor while the typed text belongs
  // to this cell.
  const int32_t oldRow = st.currentRow, oldColumn = st.currentColumn;
  replace_ = false;
  int kind = 0, code = 0;
  bool replace = true;
  QLineEdit* const edit = Editor();
  const QString text = edit->text();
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
      // Without Ctrl, Left leaves the cell only from the very start of the text, with nothing
      // selected and a column to the left; otherwise it moves inside the text.
      if (ctrl || (shift >= 0 && edit->cursorPosition() == 0 && !edit->hasSelectedText() && st.currentColumn > 1))
        pick(3, 1006);
      break;
    case 38: if (shift == 0 || ctrl) pick(3, 1010); break;
    case 39: {
      // With a selection its end counts, so in a cell just shown with all its text selected the
      // first Right goes on to the next column.
      const int selEnd = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
      if (ctrl || (shift >= 0 && ((selEnd == text.size() && st.currentColumn < table_.format->columnCount) ||
                                  !edit->isEnabled())))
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
    // With Alt, F4 is a command only while there is a search text; otherwise the key is not taken.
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
  // Hides the box but keeps its text, which the next line still reads.
  EndCellTyping();
  // Escape alone skips the store, because its command puts the cell's old text back. For the
  // others this must come before the command moves the cursor.
  if (key != 27) StoreEditBoxAt(oldRow, oldColumn);
  // Recorded before it runs, so the key that ends a recording is part of it, while the key that
  // starts one is not.
  if (MacroRecording) RecordUserEvent(kEventGrid, kind, code);
  if (kind == 3) {
    RunGridCommand(code);
  } else if (kind == 1) {
    if (runMenuCommand) runMenuCommand(code);
  } else if (kind == 4) {
    if (runUlCommand) runUlCommand(code);
  }
  // The edit box follows the cursor once the key has done its work, for the first press
  // and three repeats; a key held longer leaves it hidden until its release.
  if (open_ && active_ && (keyCount_ <= 3 || !replace_)) {
    typing_ = false;
    // Skipped for the commands picked with replace false, so the text they leave in the box is not
    // loaded over.
    if (replace_) MoveCursorAndEditBox(Status().currentRow, Status().currentColumn);
    replace_ = false;
    ShowEditBox();
  }
  return true;
}

void GridView::KeyReleased() {
  keyCount_ = 0;
  // Both flags are still set only when a held key left the box hidden; in other cases GridKeyDown
  // has already brought it back.
  if (!open_ || !active_ || !typing_ || !replace_) return;
  typing_ = replace_ = false;
  MoveCursorAndEditBox(Status().currentRow, Status().currentColumn);
  ShowEditBox();
}

void GridView::RunGridCommand(int32_t code) {
  if (!open_) return;
  qdFileStatusObj& st = Status();
  switch (code) {
    case 1001: EndCellTyping(); AdvanceAfterEnter(); break;
    case 1002: RevertEditBox(); break;
    case 1003: {
      EndCellTyping();
      // An empty cell takes the text of the cell above; row 1 has none above it, and a blank one
      // changes nothing. It is stored through StoreEditBox, so cell protection and the edit lock
      // apply here too.
      if (st.currentRow > 1 && TrimBlanks(platform::FromQString(EditText())).empty()) {
        const std::string above = TrimBlanksSide(model_.Cell(st.currentRow - 1, st.currentColumn), 2);
        if (!TrimBlanks(above).empty()) {
          SetEditText(platform::ToQString(above));
          StoreEditBox();
        }
      }
      break;
    }
    case 1004: EndCellTyping(); GoToColumn(table_.format->columnCount); break;
    case 1005: EndCellTyping(); GoToColumn(1); break;
    // No bounds are checked here, since GoToColumn and GoToRow hold their target inside the table.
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
    case 1015:
      // A recording can hold this very command as its last event. During a replay it must not
      // start a new recording, so it only switches recording off.
      if (MacroReplaying) {
        MacroRecording = 0;
      } else {
        MacroRecording = MacroRecording ? 0 : 1;
        // A new recording starts from an empty stack, so the events of the last one are gone.
        if (MacroRecording && UserEventStack) HardStackClear(*UserEventStack);
        if (Hooks().ShowRecorderStatus) Hooks().ShowRecorderStatus(MacroRecording ? 1 : 2);
      }
      break;
    case 1017:
      // Recording stops first, so that the replayed events are not added to the stack being read.
      MacroRecording = 0;
      if (UserEventCount() > 0 && !MacroReplaying && replayEvents) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Set for the whole replay: a replay command met among the events then fails the test
        // above and cannot start a second one inside the first.
        MacroReplaying = 1;
        ReplayPosition = 0;
        replayEvents();
        QApplication::restoreOverrideCursor();
        MacroReplaying = 0;
      }
      break;
    default: break;
  }
  if (stateChanged) stateChanged();
}

bool GridView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editb_ && event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(event);
    const int code = WindowsKeyCode(k->key());
    // A modifier pressed alone is not a command and does not count towards keyCount_.
    if (code >= 16 && code <= 20) return false;
    const int shift = ShiftStateOf(k->modifiers());
    // Keys with several modifiers go to the edit box untouched.
    if (shift < 0) return false;
    if (code != 0 && GridKeyDown(code, shift)) {
      // Counted after the key has run, so the first press sees 0 and the third repeat 3. The
      // fourth repeat sees 4, and the box stays hidden until the release.
      ++keyCount_;
      return true;
    }
    // Keyboards whose keypad gives a comma still type the decimal point of numbers.
    const bool keypadComma = (k->modifiers() & Qt::KeypadModifier) && k->text() == QStringLiteral(",");
    // A key the map leaves to the edit box is recorded as the character it types.
    if (MacroRecording && open_ && active_) {
      int typed = 0;
      if (keypadComma) typed = '.';
      else if (k->key() == Qt::Key_Backspace) typed = 8;
      else if (k->key() == Qt::Key_Delete) typed = 46;
      else if (code == 35 || code == 36 || code == 37 || code == 39) typed = code;
      else if (!k->text().isEmpty() && k->text()[0].isPrint()) {
        const std::string c = platform::FromQString(k->text().left(1));
        if (!c.empty()) typed = static_cast<unsigned char>(shift == 1 ? c[0] : LowcaseCyrChar(static_cast<unsigned char>(c[0])));
      }
      if (typed != 0) RecordUserEvent(kEventGrid, 5, typed);
    }
    if (keypadComma) {
      // insert() would change a read-only box too, so the test is needed. The event ends here, or
      // the comma would be typed as well.
      if (!editb_->isReadOnly()) editb_->insert(QStringLiteral("."));
      return true;
    }
  } else if (watched == editb_ && event->type() == QEvent::KeyRelease) {
    // A held key sends releases between its repeats; only the real one counts.
    if (!static_cast<QKeyEvent*>(event)->isAutoRepeat()) KeyReleased();
  }
  return QWidget::eventFilter(watched, event);
}

void GridView::ReplayEditKey(int32_t key) {
  // The first replayed key notes the cell being typed in; while replayTyping stays set, later keys
  // do not change that note.
  if (open_ && !replayTyping) {
    typingRow = Status().currentRow;
    typingColumn = Status().currentColumn;
    replayTyping = true;
  }
  QLineEdit* e = Editor();
  if (e->hasSelectedText() && key != 37 && key != 39) e->del();
  switch (key) {
    case 8: e->backspace(); break;
    case 35: e->end(false); break;
    case 36: e->home(false); break;
    case 37: e->cursorBackward(false); break;
    case 39: e->cursorForward(false); break;
    case 46: e->del(); break;
    default: {
      // The key carries one byte of text, which ToQString turns into the character to insert.
      const char c = static_cast<char>(key & 0xFF);
      e->insert(platform::ToQString(std::string_view(&c, 1)));
      break;
    }
  }
}

// ---- Mouse -------------------------------------------------------------------------

void GridView::PaneMouse(Pane pane, QMouseEvent* e, int what) {
  if (!open_ || !active_) return;
  // Only a press looks for outside changes, and it does so before the position is turned into a
  // cell. what is 0 for a press, 1 for a move, and anything else for the release.
  if (what == 0) FollowTable();
  qdFileStatusObj& st = Status();
  const QPoint pos = e->position().toPoint();
  if (what == 0) {
    if (e->button() != Qt::LeftButton) return;
    // Typed text is settled before the press does anything. If the edit lock refuses it, the old
    // text comes back and the press has no further effect.
    if (IsEditBoxChanged(st.currentRow, st.currentColumn)) {
      if (RequireEditUnlocked()) {
        StoreEditBox();
      } else {
        RevertEditBox();
        return;
      }
    }
    int32_t r = 0, c = 0;
    GridHitTest(pos.x(), pos.y(), pane, r, c);
    downPoint_ = pos;
    // The kind is decided from the raw hit, before clamping: 1 drags over cells, 2 over whole
    // columns from the titles, 3 over whole rows from the row numbers. A press outside the table
    // leaves 0, and its moves and release are ignored.
    dragKind_ = 0;
    if (pane == kScreenBox && IsCellInTable(table_, r, c)) dragKind_ = 1;
    if (pane == kColumnBox && c >= 1 && c <= table_.format->columnCount) dragKind_ = 2;
    if (pane == kRowsBox && r >= 1 && r <= table_.rowCount) dragKind_ = 3;
    ClampCellToTable(table_, r, c);
    downRow_ = dragRow_ = std::max(r, 1);
    downColumn_ = dragColumn_ = std::max(c, 1);
    if (dragKind_ != 0) {
      dragPointer_ = PaneWidget(pane)->mapToGlobal(pos);
      // From here to the release the box is hidden, and CellColours paints the current cell
      // instead.
      selecting_ = true;
      HideEditor();
      dragPane_ = pane;
      StartDragScroll();
    }
    return;
  }
  if (dragKind_ == 0) return;
  // The pane that began the drag keeps the mouse, also beyond its edges.
  dragPointer_ = PaneWidget(pane)->mapToGlobal(pos);
  int32_t r = 0, c = 0;
  GridHitTest(pos.x(), pos.y(), pane, r, c);
  ClampCellToTable(table_, r, c);
  r = std::max(r, 1);
  c = std::max(c, 1);
  // A column drag keeps the row of the press, and a row drag its column, so the test for a new
  // cell looks only at the direction that matters.
  if (dragKind_ == 2) r = downRow_;
  if (dragKind_ == 3) c = downColumn_;
  if (what == 1) {
    if (r == dragRow_ && c == dragColumn_) return;
    // A small tremor over a cell border marks nothing: with rows 20 high the pointer must be more
    // than 10 pixels from the press, counting across plus down. dragRow_ and dragColumn_ stay as
    // they were, so the release still counts as a click.
    if ((pos - downPoint_).manhattanLength() <= rowHeight_ / 2) return;
    dragRow_ = r;
    dragColumn_ = c;
    // The block is kept in rising order whichever way the drag goes: from row 8 up to row 5 gives
    // 5 to 8.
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
  StopDragScroll();
  selecting_ = false;
  // Compares the last cell that was marked, not the place of the release.
  const bool onStart = dragRow_ == downRow_ && dragColumn_ == downColumn_;
  // A click on another cell moves the cursor there. A click on the current cell goes on to the
  // end, where the box is placed and shown again.
  if (kind == 1 && onStart && (downRow_ != st.currentRow || downColumn_ != st.currentColumn)) {
    MoveCursorAndEditBox(downRow_, downColumn_);
    ScrollCursorIntoView();
    if (stateChanged) stateChanged();
    return;
  }
  // A click without a drag marks the one column or row; after a drag the block already stands as
  // the moves left it.
  if (kind == 2 && onStart) MarkColumnBlock(downColumn_);
  if (kind == 3 && onStart) MarkRowBlock(downRow_);
  if (stateChanged) stateChanged();
  RedrawGrid();
  PlaceEditBox(st.currentRow, st.currentColumn);
  ShowEditBox();
}

}  // namespace qdw
