// The text editor's keys and mouse: caret moves, typing, selection by dragging and the
// value tip over a variable.
#include "kv/language/ui/KvTextEditForm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStatusBar>
#include <algorithm>

#include "kv/foundation/Colors.h"
#include "kv/foundation/CommandWords.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/KvMemory.h"
#include "kv/foundation/OutsideProcesses.h"
#include "kv/foundation/RunTimeHooks.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"
#include "kv/foundation/ValueList.h"
#include "kv/foundation/ui/ColorDialogs.h"
#include "kv/foundation/ui/MenuBuilder.h"
#include "kv/foundation/ui/SmallDialogs.h"
#include "kv/language/compiler/CompileDriver.h"
#include "kv/language/elements/FunctionList.h"
#include "kv/language/elements/KvVarType.h"
#include "kv/language/elements/RunEl.h"
#include "kv/language/run/RunMachine.h"
#include "kv/language/run/RunMonitor.h"
#include "kv/language/system/SystemStart.h"
#include "kv/language/programs/TProg.h"
#include "kv/language/ui/CompForm.h"
#include "kv/language/ui/KvSearchText.h"
#include "platform/Paths.h"
#include "platform/ReplaceFile.h"
#include "platform/ScratchFolder.h"
#include "platform/qt/ColorRef.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"
#include "kv/language/ui/KvTextEditShared.h"

namespace kv {

using namespace textedit;

bool TKvEditForm1::event(QEvent* e) {
  // Tab aligns to the words above instead of moving the focus.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Only the key is compared, so Tab with Ctrl aligns too; Shift+Tab arrives as Key_Backtab and
    // goes on to the dialog. The key is caught here because QWidget::event may use Tab for the
    // focus before keyPressEvent sees it.
    if (k->key() == Qt::Key_Tab && CurrentFile()) {
      AlignToWordAbove(*CurrentFile(), false);
      MakeCaretVisible();
      PaintFile();
      ShowEditorErrors();
      return true;
    }
  }
  return QDialog::event(e);
}

void TKvEditForm1::keyPressEvent(QKeyEvent* e) {
  if (!CurrentFile()) return;
  KeyDown(e);
  // The key may have closed the window, as Esc does, and then there are no menus to refresh.
  if (isVisible()) UpdateEditorMenus();
  ShowEditorErrors();
}

bool TKvEditForm1::eventFilter(QObject* watched, QEvent* e) {
  // A click on the status bar makes the last compile message its hint.
  if (watched == stb && e->type() == QEvent::MouseButtonPress) stb->setToolTip(Q(compileMessage_));
  // The click is passed on, so the status bar still handles it.
  return QDialog::eventFilter(watched, e);
}

void TKvEditForm1::reject() {
  // Esc while a program is stopped or running stops it; otherwise it closes the editor.
  if (Stopped()) return ContinueRun(true);
  if (running_) return RequestRunStop();
  // close() leads through closeEvent with its questions and the saving of the state; QDialog's own
  // reject would just hide the window.
  close();
}

// The caller counts the lines before its edit. When the count differs, the lines below the caret
// have moved and the whole view is drawn: a Delete that joins two lines turns 40 into 39.
// Otherwise the caret's line is enough.
void TKvEditForm1::AfterEdit(bool wholeView, int32_t linesBefore) {
  TCFile* f = CurrentFile();
  MakeCaretVisible();
  if (wholeView || f->text.lineCount != linesBefore) PaintFile();
  else {
    PaintLine(f->caretLine);
    UpdateStatusBar();
  }
}

// MoveCaret may change the top line as well as the caret. That top line is kept for page moves and
// moves to either end of the text; for the others the old one is put back and the view scrolls
// just far enough to show the caret.
void TKvEditForm1::HandleCaretKey(CaretMove move, bool shift) {
  TCFile* f = CurrentFile();
  MakeCaretVisible();
  const bool hadSelection = f->HasSelection();
  const int32_t top = f->topLine;
  const int32_t left = f->leftColumn;
  MoveCaret(*f, move, shift, visibleLines_, anchor_);
  int32_t newTop = f->topLine, newLeft = left;
  f->topLine = top;
  if (move == CaretMove::PageUp || move == CaretMove::PageDown || move == CaretMove::TextStart ||
      move == CaretMove::TextEnd) {
    newTop = std::clamp(newTop, 0, std::max<int32_t>(f->text.lineCount - 1, 0));
  } else if (f->caretLine < top) {
    newTop = f->caretLine;
  } else if (f->caretLine >= top + visibleLines_) {
    newTop = f->caretLine - visibleLines_ + 1;
  }
  // Sideways the view jumps by 10 columns, so typing or moving along a long line does not redraw
  // at each step. With left 0 and 81 visible columns, column 80 already moves the view to 10.
  if (f->caretColumn >= left + visibleColumns_ - 1) newLeft = left + 10;
  if (f->caretColumn < left) newLeft = std::max(left - 10, 0);
  // A selection before or after the move changes how the text looks, so the view is drawn again
  // even without scrolling; otherwise moving the caret is enough.
  if (newTop != top || newLeft != left || hadSelection || f->HasSelection()) {
    f->topLine = newTop;
    f->leftColumn = std::clamp(newLeft, 0, kEditorColumnMax);
    PaintFile();
  } else {
    PlaceCaret();
    UpdateStatusBar();
  }
}

void TKvEditForm1::KeyDown(QKeyEvent* e) {
  TCFile& f = *CurrentFile();
  // Other flags, such as the one for the numeric keypad, are masked out, or the exact comparisons
  // below would fail for those keys.
  const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier);
  const bool shiftOnly = m == Qt::ShiftModifier, ctrlOnly = m == Qt::ControlModifier, altOnly = m == Qt::AltModifier;
  // Taken before any edit, for AfterEdit to compare with.
  const int32_t lines = f.text.lineCount;
  switch (e->key()) {
    case Qt::Key_Backspace:
      if (altOnly) {
        UndoEdit(f);
        return PaintFile();
      }
      // Both undo and redo are tested before the plain deletion, which takes Backspace with any
      // other modifiers.
      if (m == (Qt::AltModifier | Qt::ShiftModifier)) {
        RedoEdit(f);
        return PaintFile();
      }
      MakeCaretVisible();
      // The undo point comes before the change, here and at the other deletions, and carries a
      // name in the language of the configuration.
      TakeUndoPoint(f, ConfigurationSays("backspace", "изтриване назад"));
      DeleteChar(f, true);
      return AfterEdit(false, lines);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      MakeCaretVisible();
      TypeChar(f, '\r');
      return AfterEdit(true, lines);
    case Qt::Key_Escape: return reject();
    // Ctrl and Shift together match neither test, so that is a plain page move without selecting.
    case Qt::Key_PageUp: return HandleCaretKey(ctrlOnly ? CaretMove::TextStart : CaretMove::PageUp, shiftOnly);
    case Qt::Key_PageDown: return HandleCaretKey(ctrlOnly ? CaretMove::TextEnd : CaretMove::PageDown, shiftOnly);
    case Qt::Key_End: return HandleCaretKey(CaretMove::End, shiftOnly);
    case Qt::Key_Home: return HandleCaretKey(CaretMove::Home, shiftOnly);
    case Qt::Key_Left: return HandleCaretKey(CaretMove::Left, shiftOnly);
    case Qt::Key_Right: return HandleCaretKey(CaretMove::Right, shiftOnly);
    case Qt::Key_Up: return HandleCaretKey(CaretMove::Up, shiftOnly);
    case Qt::Key_Down: return HandleCaretKey(CaretMove::Down, shiftOnly);
    case Qt::Key_Insert:
      if (ctrlOnly) return CopySelection();
      if (shiftOnly) {
        TakeUndoPoint(f, ConfigurationSays("paste", "поставяне"));
        return PasteClipboard();
      }
      return;
    case Qt::Key_Delete:
      MakeCaretVisible();
      TakeUndoPoint(f, ConfigurationSays("delete", "изтриване"));
      DeleteChar(f, false);
      return AfterEdit(false, lines);
    case Qt::Key_F1:
      if (m == Qt::NoModifier) Help();
      return;
    case Qt::Key_F3:
      // Goes round the files: with three open, 1 leads to 2 and 3 leads back to 1. The count is
      // not 0, as there is a current file.
      if (altOnly) SwitchEditorFile(current_ % FileCount() + 1);
      return;
    case Qt::Key_F4:
      if (ctrlOnly) CloseEditorFile();
      return;
    case Qt::Key_F5:
      f.ClearSelection();
      return PaintFile();
    case Qt::Key_F7:
      // F7 sets the start of the selection and F8 the end, each leaving the other end as it was.
      f.selStartLine = f.caretLine;
      f.selStartColumn = f.caretColumn;
      return PaintFile();
    case Qt::Key_F8:
      f.selEndLine = f.caretLine;
      f.selEndColumn = f.caretColumn;
      return PaintFile();
    case Qt::Key_F10: return;
    default: break;
  }
  if (ctrlOnly) {
    switch (e->key()) {
      case Qt::Key_A: SelectToEnd(f); return PaintFile();
      case Qt::Key_M: f.colouring = !f.colouring; return PaintFile();
      case Qt::Key_U:
        TakeUndoPoint(f, ConfigurationSays("delete to line end", "изтриване до края на реда"));
        DeleteRestOfLine(f);
        // What is left of the line stays, so normally one line is drawn; AfterEdit sees by the
        // count when more is needed.
        return AfterEdit(false, lines);
      case Qt::Key_Y:
        TakeUndoPoint(f, ConfigurationSays("delete line", "изтриване на реда"));
        DeleteCaretLine(f);
        return AfterEdit(true, lines);
      default: return;
    }
  }
  TypeKey(e);
}

void TKvEditForm1::TypeKey(QKeyEvent* e) {
  if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return;
  const std::string bytes = platform::FromQString(e->text());
  // Bare modifier keys give no text, and a character that needs several bytes cannot be typed as
  // one; both are dropped.
  if (bytes.size() != 1) return;
  // A plain char may be signed, and then byte 192 would read as -64 and fail the range test.
  const auto u = static_cast<uint8_t>(bytes[0]);
  if (!((u >= 32 && u <= 126) || u >= 192)) return;
  TCFile& f = *CurrentFile();
  const int32_t lines = f.text.lineCount;
  // Read before TypeChar, which may remove the selection. A typed brace or a former selection asks
  // for the whole view, not just the caret's line.
  const bool hadSelection = f.HasSelection();
  MakeCaretVisible();
  TypeChar(f, bytes[0]);
  AfterEdit(hadSelection || bytes[0] == '{' || bytes[0] == '}', lines);
}

void TKvEditForm1::MousePress(QMouseEvent* e) {
  TCFile* f = CurrentFile();
  if (!f || !painted_ || e->button() != Qt::LeftButton) return;
  ebox->tip.clear();
  // Cleared together with the box's tip: HoverTip compares against tipText_ and would otherwise
  // not show the same value again.
  tipText_.clear();
  const TextPlace p = PointToPlace(e->position().toPoint());
  f->caretLine = p.line;
  f->caretColumn = p.column;
  f->ClearSelection();
  anchor_.anchor = p;
  // Starting equal to the anchor, it lets MouseMove ignore small moves that stay on the same
  // place.
  anchor_.lastDrag = p;
  dragging_ = true;
  PaintFile();
}

void TKvEditForm1::MouseMove(QMouseEvent* e) {
  // Kept before the drag test, since HoverTip needs the position when no button is down.
  lastMouse_ = e->position().toPoint();
  TCFile* f = CurrentFile();
  if (!f || !dragging_) return;
  dragPoint_ = e->position().toPoint();
  const QRect r = ebox->rect();
  int direction = 0;
  // The last test that holds wins, so beyond a corner the vertical direction is taken: left of the
  // box and below it gives 4, and the view scrolls down.
  if (dragPoint_.x() < r.left()) direction = 1;
  if (dragPoint_.y() < r.top()) direction = 2;
  if (dragPoint_.x() > r.right()) direction = 3;
  if (dragPoint_.y() > r.bottom()) direction = 4;
  dragDirection_ = direction;
  // Started only when idle, because start() on a running timer begins its interval anew and
  // constant moves would put off the scrolling.
  if (direction != 0 && !dragTimer_.isActive()) dragTimer_.start();
  if (direction == 0) dragTimer_.stop();
  const TextPlace p = PointToPlace(dragPoint_);
  if (p == anchor_.lastDrag) return;
  anchor_.lastDrag = p;
  f->SetSelection(anchor_.anchor, p);
  f->caretLine = p.line;
  f->caretColumn = p.column;
  PaintFile();
}

void TKvEditForm1::MouseRelease(QMouseEvent* e) {
  TCFile* f = CurrentFile();
  if (!f || !dragging_) return;
  dragging_ = false;
  dragTimer_.stop();
  // The place is taken once more, as the button may come up somewhere no move event reported.
  const TextPlace p = PointToPlace(e->position().toPoint());
  f->SetSelection(anchor_.anchor, p);
  anchor_.lastDrag = p;
  f->caretLine = p.line;
  f->caretColumn = p.column;
  // Changing the interval of a running timer restarts it, so the next blink comes 400 milliseconds
  // after the release.
  Timer1->setInterval(400);
  PaintFile();
}

void TKvEditForm1::Wheel(int notches) {
  TCFile* f = CurrentFile();
  // One notch is one line, and a positive number goes down the text.
  if (f) ScrollEditorView(f->topLine + notches, f->leftColumn);
}

void TKvEditForm1::TimerTick() {
  // The drag timer draws the view itself while it scrolls, so the caret does not blink then.
  if (dragTimer_.isActive()) return;
  // While another window of the program is active the caret stands still.
  if (QApplication::activeWindow() == this || QApplication::activeWindow() == nullptr) {
    caretShown_ = !caretShown_;
    PlaceCaret();
  }
  // Values are looked up only while the program is stopped by the debugger.
  if (Stopped()) HoverTip();
}

void TKvEditForm1::HoverTip() {
  TCFile* f = CurrentFile();
  const QPoint at = lastMouse_;
  if (!f || !ebox->rect().contains(at)) return;
  const TextPlace p = PointToPlace(at + QPoint(0, lineHeight_ / 2));
  const std::string word = TextToUpper(WordAt(LineOf(*f, p.line), p.column));
  std::string text;
  // Gives false and leaves the result alone when there is no word, no table or no such variable,
  // so a further table can be tried.
  auto value = [&word](KvVarType* table, const std::string& prefix, std::string& out) {
    if (word.empty() || !table || FindVarIndex(*table, word) <= 0) return false;
    TypedValue v;
    FindVarValue(table, word, v);
    out = prefix + (v.kind == kValueText ? ValueText(v) : RealToText(v.number));
    return true;
  };
  const std::string local = ConfigurationSays("loc ", "локална "), global = ConfigurationSays("Global ", "глобална ");
  // A library's sub-program run on its own (a dialog's button) has its variables as the
  // run's top table too: they are its own, not the program's.
  const bool ownLocals = LocalVarTable && (LocalVarTable != TopVarTable || RunState.routine > 0);
  // Local variables come first and so hide global ones of the same name. The top table is searched
  // next, unless it is the local table that was just tried.
  if (!ownLocals || !value(LocalVarTable, local, text)) {
    if (!ownLocals || TopVarTable != LocalVarTable) value(TopVarTable, global, text);
  }
  const QString t = Q(text);
  // While the value stays the same nothing is drawn again, and the tip stays where it first
  // appeared.
  if (t == tipText_) return;
  tipText_ = t;
  // An empty text, for a word that is no variable, takes the old tip away, as the paint event
  // skips an empty one.
  ebox->tip = t;
  // One line below the pointer, so the tip does not cover the word.
  ebox->tipAt = at + QPoint(0, lineHeight_);
  ebox->update();
}

}  // namespace kv
