/*
 * Carries out the commands of the nomenclature viewer, whether they come from keys, the popup menu
 * or a replayed recording. HandleNomencKey turns a key into a mode and a code, stores the edited
 * cell, records the pair and passes it to RunNomencCommand for mode 1 or RunNomencGridCommand for
 * mode 3; ReplayNomencEvent enters at the same two routines. Searching and block copying are done
 * by command lines run with the viewer's file as the current table, with cursor and block copied
 * there and back. Changes to the table must be followed by refreshing the row model, or the grid
 * would show old rows.
 */
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

#include "platform/qt/QtText.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/TableShape.h"
#include "qdw/foundation/checks/MacroEvents.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/dialogs/GeneralDialogState.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/MachineHooks.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/CommandDialogs.h"
#include "qdw/tablewindow/ui/NomenclatureShared.h"

namespace qdw {

using namespace grid;
using namespace nomenc;

// ---- Commands ----------------------------------------------------------------------

void TRunNomencDlg::RunNomencCommand(int32_t code) {
  // Help is the one command that works without an open table.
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
      // Zero for both corners means no block, since real rows and columns start at 1.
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
      // Repeats the last search without asking: the other settings stay as the dialog left them.
      NomencSearchSettings.options[3] = 1;  // from the cursor
      SearchInNomenclature();
      break;
    case 803: ShowHelpTopic(LanguageFiles.dialogsHelp, CurrentHelpTopic); break;
    default: break;
  }
}

void TRunNomencDlg::RunNomencGridCommand(int32_t code) {
  if (!table_.open && code != 1002) return;
  // The conditional makes `s` a copy, not a reference, so the moves below count from the position
  // at entry even if hiding the edit box changes the status. With no table open it is a blank
  // status and Status() is not called.
  const qdFileStatusObj& s = table_.open ? Status() : qdFileStatusObj{};
  switch (code) {
    case 1001:
      // The button's work and the close reason come before accept(), so both are settled when the
      // dialog ends.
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

// Translates a key into a command and returns whether it was used; an unused key is left to the
// edit box. During a replay nothing is taken, so that real keys do not mix with recorded ones.
bool TRunNomencDlg::HandleNomencKey(int key, Qt::KeyboardModifiers modifiers) {
  if (MacroReplaying || !table_.open) return false;
  bool handled = false;
  replace_ = false;
  // The cell is noted before anything moves: the typed text belongs to it even if the cursor is
  // elsewhere later.
  const int32_t row = Status().currentRow, column = Status().currentColumn;
  int32_t mode = 0, code = 0;
  // Other modifiers are masked out, notably the keypad one, so Enter and the arrows on the number
  // pad count as unmodified.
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
      // Without Ctrl, Left leaves the cell only from the start of the text, with nothing selected
      // and a column to the left; otherwise it moves within the text.
      if (ctrl || ((none || shift || alt) && Editb->cursorPosition() == 0 && !Editb->hasSelectedText() && column > 1))
        set(3, 1006);
      break;
    case Qt::Key_Right: {
      // The end of a selection counts as the cursor here. With "abc" fully selected the end is 3,
      // equal to the length, so Right goes straight to the next cell, while Left would first work
      // on the selection.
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
      // The one key that passes false: the text is stored and tidied, but the edit box is not
      // placed anew.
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
    // Escape cancels, so the typed text is not stored here.
    if (key != Qt::Key_Escape) {
      StoreNomencEditAt(row, column);
      // Read back from the model, so that the box shows what the cell really holds and not what
      // was typed.
      Editb->setText(platform::ToQString(TrimBlanksSide(model_.Cell(row, column), 2)));
      if (replace_) {
        StoreNomencEdit();
        MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
      }
    }
  }
  if (handled && MacroRecording) {
    // Recorded before it runs, because the command may close the viewer. The mode and code are
    // what ReplayNomencEvent expects.
    RecordUserEvent(kEventNomenclatureViewer, mode, code);
    if (Hooks().ShowRecorderStatus) Hooks().ShowRecorderStatus(1);
  }
  if (mode == 1) RunNomencCommand(code);
  if (mode == 3) RunNomencGridCommand(code);
  // The box was hidden for the move and returns only while the repeat count is 1 to 3; when a key
  // is held down longer it is not shown here. The table and the dialog are checked again since the
  // command may have closed either.
  if (handled && keyRepeats_ >= 1 && keyRepeats_ <= 3 && replace_ && movedByKeys_ && table_.open && isVisible()) {
    MoveNomencCursorAndEditBox(Status().currentRow, Status().currentColumn);
    ShowNomencEditBox();
    replace_ = false;
  }
  return handled;
}

// Runs a command line on the viewer's file as the current table. The viewer's status is copied in
// so that the line sees its cursor and block, and copied back so that the viewer follows any move.
// If the file cannot be made current the line is skipped, but the table is still popped. The
// model's rows are forgotten because the line worked through another table object.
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

void TRunNomencDlg::SearchInNomenclature(bool fromCursorRow) {
  if (!table_.open) return;
  StoreNomencEdit();
  const std::string text = NomencSearchSettings.searchText;
  if (text.empty()) {
    ShowInfoDialog(ReadMessageText(67), ReadMessageText(69));
    return;
  }
  const int32_t row = Status().currentRow, column = Status().currentColumn;
  // The search looks below the cursor row; the text of the cell the viewer was opened
  // for may well be in the row it opens on.
  if (fromCursorRow) Status().currentRow = row - 1;
  // The line is the command word in the interface language followed by the text, for example
  // ('bolt') in quotes and brackets.
  RunWithNomencCurrent(TrimBlanks(ReadLanguageText(1, 49)) + " ('" + text + "')");
  // A miss is recognised by the cursor not having moved. Opened on row 10 with fromCursorRow, the
  // search starts from 9; if it is still 9 in the same column, nothing was found and row 10 is
  // restored.
  if (Status().currentRow == row - (fromCursorRow ? 1 : 0) && Status().currentColumn == column) {
    Status().currentRow = row;
    ShowInfoDialog(ReadMessageText(67), ReadMessageText(68) + " \"" + text + "\"");
    return;
  }
  ClampFileStatus(table_);
  // Puts the found row near the middle: with 20 rows to a page, row 50 gives top row 40, and row 3
  // is held at 1.
  Status().topRow = std::max(1, Status().currentRow - rowsPerPage_ / 2);
  ScrollNomencCursorIntoView();
  UpdateNomencScrollBars(3);
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
}

void TRunNomencDlg::AddNomencRow() {
  if (NomencViewerMode != 1) return;
  StoreNomencEdit();
  // The table grows first and the model is set to it again, so that layout and cursor count the
  // new last row.
  ResizeTableRows(table_, 1);
  model_.SetTable(&table_);
  LayoutNomencViewer();
  Status().currentRow = table_.rowCount;
  ScrollNomencCursorIntoView();
  MoveNomencCursorToColumn(1);
  // The new row starts out with the text last searched for, typically the item that was not found.
  FillRowFromText(table_, table_.rowCount, NomencSearchSettings.searchText);
  model_.ForgetRows();
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
  RedrawNomencGrid();
  // Row changes are announced with 2, while PasteNomencCell announces a changed cell with 1.
  AnnounceNomencChange(2, table_);
}

// Inserts a row at the cursor for a positive direction, or deletes the cursor row after a question
// for a negative one. The row commands work on the current table, so the viewer closes its own
// table, lets them run and opens it again.
void TRunNomencDlg::InsertOrDeleteNomencRow(int direction) {
  if (direction < 0) {
    const std::string topic = CurrentHelpTopic;
    // The question has its own help topic; the old one is put back before the answer is looked at,
    // so a refusal restores it too.
    CurrentHelpTopic = CaptionText(12);
    const bool yes = AskOkCancel(CaptionText(111), CaptionText(299) + " 1 " + CaptionText(295),
                                 TrimBlanks(CaptionText(299)));
    CurrentHelpTopic = topic;
    if (!yes) return;
  }
  if (TrimBlanksSide(NomencSearchSettings.searchText, 2).empty() || NomencViewerMode != 1) return;
  StoreNomencEdit();
  // A copy, since closing and reopening the table loses the viewer's cursor and view.
  const qdFileStatusObj kept = Status();
  const int32_t r = kept.currentRow;
  const std::string file = table_.dataFileName;
  PushCurrentTable(file);
  // The model refers to table_ and must let go of it before it is closed.
  model_.SetTable(nullptr);
  CloseTableFile(table_);
  if (CurrentTable && !IsErrorPending()) {
    if (direction > 0)
      InsertRows(r, 1);
    else
      DeleteTableRows(r, -1);
  }
  // Opened before the pop because the name is taken from the current table; if none could be set,
  // the viewer's own file name is used.
  OpenTableFile(table_, CurrentTable ? CurrentTable->dataFileName : file);
  PopCurrentTable();
  if (!table_.open) {
    open_ = active_ = false;
    RedrawNomencGrid();
    return;
  }
  Status() = kept;
  // The kept cursor may now lie past the end: after deleting row 10 of 10 only 9 rows remain.
  ClampFileStatus(table_);
  model_.SetTable(&table_);
  LayoutNomencViewer();
  MoveNomencCursorToRow(Status().currentRow);
  MoveNomencCursorToColumn(1);
  if (direction > 0) {
    // Row r is the inserted empty row; after a deletion it is an existing row and must not be
    // filled.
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
  // A trial opening: if it leaves errors, they are shown and the present table stays open in the
  // viewer.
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
    // An old block is removed first, and a failure to do so ends the copy before anything is
    // written.
    DeleteTableFiles(clip);
    if (IsRunErrorSet()) return ReportRunError();
  }
  const qdFileStatusObj& s = Status();
  // For a block of rows 2 to 4 and columns 1 to 3 the line reads: command word, (2,1,4,3), the
  // temporary file, (0,0). The target names the cell before the first one, so the copy starts at
  // (1,1).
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
  // Opened just to learn its size and closed again before the command line uses the same file.
  OpenTableFile(source, clip, platform::TableOpening::ToRead);
  if (!source.open) return;
  const int32_t rows = source.rowCount, columns = source.format->columnCount;
  CloseTableFile(source);
  qdFileStatusObj& s = Status();
  const int32_t row = s.currentRow, column = s.currentColumn;
  // The target is again one less than the first cell: with the cursor at row 5, column 2 it is
  // (4,1), and the block lands on the cursor cell.
  RunWithNomencCurrent(TrimBlanks(ReadLanguageText(1, 11)) + " " + clip + "(1,1," + std::to_string(rows) + "," +
                       std::to_string(columns) + ") (" + std::to_string(row - 1) + "," +
                       std::to_string(column - 1) + ")");
  // Texts cut to narrower columns are said, and the block was pasted all the same.
  const bool pasted = !IsRunErrorSet() || RunErrorText.rfind(TrimBlanks(ReadMessageText(220)), 0) == 0;
  // Whether the block was pasted is settled above, while the run error can still be read.
  ReportRunError();
  if (!pasted) return;
  if (IsErrorPending()) ShowPendingErrors();
  model_.RefreshRowCount();
  // Marks the pasted cells as the block: 3 rows pasted at row 5 cover rows 5 to 7.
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
  // A longer text is cut to the column's width; columns are indexed from 1, so the cursor column
  // is used as it is.
  if (text.size() > width) text.resize(width);
  model_.StoreCell(Status().currentRow, column, text);
  AnnounceNomencChange(1, table_);
  Editb->setText(platform::ToQString(text));
  Editb->selectAll();
}

// ---- Popup menu --------------------------------------------------------------------

QMenu* TRunNomencDlg::BuildNomencPopupMenu() {
  // Built afresh for each showing, so that the check marks and the font size in the caption match
  // the present settings.
  delete ULMenu;
  ULMenu = new QMenu(this);
  ULMenu->setObjectName("ULMenu");
  const auto item = [this](QMenu* parent, const QString& caption, int32_t code, int checked) {
    QAction* a = parent->addAction(caption);
    a->setObjectName("M" + QString::number(code));
    // -1 makes a plain item; 0 and 1 make a checkable one, off or on.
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
  // popup() returns at once, so the edit box is shown while the menu is still open.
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
      // Sizes from 6 to 20 are asked for; cancelling leaves the font alone and still goes on to
      // place the edit box.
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
      // The dialog works on the saved colour itself, so afterwards only layout and redrawing
      // remain. The '&' is the menu's shortcut mark and is removed from the title.
      if (!RunColourDialog(platform::FromQString(Caption(caption).remove('&')),
                           SavedState.colours[static_cast<size_t>(slot)]))
        break;
      LayoutNomencViewer();
      RedrawNomencGrid();
      break;
    }
    case 2100:
      SetNomenclatureEditing(0);
      // Viewer mode 2 stays read-only whatever the editing setting says.
      Editb->setReadOnly(NomencViewerMode == 2 || !NomenclatureEditing());
      break;
    default: break;
  }
  PlaceNomencEditBox(Status().currentRow, Status().currentColumn);
}

// Returns whether the replay can go on in this viewer. The viewer is looked up again at each step
// because the command may have closed it. Visibility is tested along with result(), since a
// rejected dialog has result 0 just like one still open.
bool ReplayNomencEvent(int32_t mode, int32_t code) {
  if (mode == 1 && CurrentNomencViewer) CurrentNomencViewer->RunNomencCommand(code);
  if (mode == 3 && CurrentNomencViewer) CurrentNomencViewer->RunNomencGridCommand(code);
  return CurrentNomencViewer && CurrentNomencViewer->isVisible() && CurrentNomencViewer->result() == 0;
}

}  // namespace qdw
