// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"
#include "qdw/tablewindow/ui/BuiltinCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include <algorithm>
#include <array>
#include <vector>
#include <fstream>

#include "platform/Paths.h"
#include "platform/Cp1251.h"
#include "platform/qt/QtText.h"
#include "platform/qt/ui/SaveFileDialog.h"
#include "kv/foundation/ui/AboutBox.h"
#include "platform/ReplaceFile.h"
#include "qdw/commands/BlockSearch.h"
#include "qdw/commands/CommandBodies.h"
#include "qdw/commands/CommandMachine.h"
#include "qdw/commands/TableFiles.h"
#include "qdw/commands/VariableCommands.h"
#include "qdw/commands/ui/QdWExprWindow.h"
#include "qdw/foundation/core/ErrorStack.h"
#include "qdw/foundation/core/NomencStackObj.h"
#include "qdw/foundation/core/TextRoutines.h"
#include "qdw/foundation/core/Utilities.h"
#include "qdw/foundation/dialogs/ErrorList.h"
#include "qdw/foundation/language/CommandServices.h"
#include "qdw/foundation/language/ExprValue.h"
#include "qdw/foundation/language/FuncObj.h"
#include "qdw/foundation/language/VarObj.h"
#include "qdw/foundation/language/LanguageFiles.h"
#include "qdw/foundation/language/RunError.h"
#include "qdw/foundation/system/FileRoutines.h"
#include "qdw/foundation/system/ProcessRoutines.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/foundation/tables/NumberCells.h"
#include "qdw/foundation/tables/SavedState.h"
#include "qdw/foundation/tables/TFileBufObj.h"
#include "qdw/foundation/ui/GeneralDialog.h"
#include "qdw/tablewindow/CommandLine.h"
#include "qdw/tablewindow/FileFilters.h"
#include "qdw/tablewindow/MenuCommandLines.h"
#include "qdw/tablewindow/NomencViewerState.h"
#include "qdw/tablewindow/StartUp.h"
#include "qdw/tablewindow/TableFileSwap.h"
#include "qdw/tablewindow/TableWindowState.h"
#include "qdw/tablewindow/ui/CommandDialogs.h"
#include "qdw/tablewindow/ui/MainWindow.h"
#include "qdw/tablewindow/ui/NomenclatureViewer.h"

namespace qdw {

// The one set of replaceable roads, created on the first call and handed out by reference, so a
// road set by one caller holds for every later use. Where inform, chooseFile or showBox is set, it
// is called instead of the matching dialog.
BuiltinCommandRoads& BuiltinRoads() {
  static BuiltinCommandRoads roads;
  return roads;
}

void Inform(const std::string& caption, const std::string& text) {
  if (BuiltinRoads().inform) BuiltinRoads().inform(caption, text);
  else ShowInfoDialog(caption, text);
}

namespace {

// Remembered answers, kept from one use of an item to the next.
struct Remembered {
  int32_t addRows = 0, insertRows = 0;
  std::string pasteSource, selectionTarget, goToCell, cellText, expression;
  uint8_t searchAfterOpen = 0;
  int32_t numberWidth = 10, numberDecimals = 2;
  // One set of answers for each kind of arithmetic, found by kind - 1, so the two menu items do
  // not overwrite each other's columns and rows.
  Operation23Settings arithmetic[2] = {{1, 0, 0, 0, 0, 0, '+'}, {2, 0, 0, 0, 0, 0, '+'}};
  std::string exchangeFile;
  uint8_t exchangeSelected = 0;
  int32_t exchangeConversion = 0, exchangeDelimiter = 0;
  // Written only when the search dialog is accepted. A later replace without the dialog reads it
  // to learn whether the last dialog was a replace or a plain search.
  bool searchReplaceMode = false;
};
// Items objects live for one menu command, so the answers must be kept outside them. Every form
// shares this single set.
Remembered remembered;

// Drops every '&' from a caption, so that "&Delete" can serve as a window title or inside a
// question as "Delete".
std::string PlainText(int n) {
  std::string s = CaptionText(n);
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}
std::string Num(int32_t n) { return std::to_string(n); }
// Command lines are composed from numbered words instead of literal ones: W gives the command
// itself, S the sub-word that follows W(5).
std::string W(int n) { return CommandWordText(n); }
std::string S(int n) { return SubWordText(n); }

// The bodies of the items on one form and its grid.
class Items {
 public:
  // The grid is dereferenced at once, so the form must already have one. Only references are kept;
  // the object must not outlive the form.
  explicit Items(TForm4& f) : f_(f), g_(*f.Grid()) {}

  bool Run(int32_t tag);

 private:
  TForm4& f_;
  GridView& g_;

  // Asks the grid anew on each call, because several items release the table and show another one.
  // It needs a shown table, which Run checks before any item starts.
  BaseFileObj& T() { return *g_.Table(); }
  // This is the grid's live status, not a snapshot. An item that needs the block as it was before
  // a command must copy it first.
  qdFileStatusObj& St() { return g_.Status(); }
  int32_t Rows() { return T().rowCount; }
  int32_t Columns() { return T().format->columnCount; }
  bool Block() { return HasBlock(St()); }

  // A composed line runs as if typed; the grid's deferred command waits meanwhile.
  bool Line(const std::string& line) {
    const std::string deferred = DeferredCommandText;
    DeferredCommandText.clear();
    // Starts as false, so a line that ends without setting it counts as failed and the caller
    // skips its follow-up work.
    bool ok = false;
    f_.ExecuteTableCommand(line, ok);
    DeferredCommandText = deferred;
    return ok;
  }
  // The block keeps covering the same data after a command moved it.
  void SetBlock(int32_t r1, int32_t c1, int32_t r2, int32_t c2) {
    qdFileStatusObj& s = St();
    s.blockFirstRow = r1, s.blockFirstColumn = c1, s.blockLastRow = r2, s.blockLastColumn = c2;
    g_.RedrawGrid();
  }
  // Reads a stored table's size without disturbing the current table; false once reading failed.
  bool StoredTableSize(const std::string& name, int32_t& rows, int32_t& columns) {
    PushCurrentTable(name);
    // When the table did not open, both sizes keep the caller's values; the result below, not the
    // sizes, tells whether they may be used.
    if (CurrentTable && CurrentTable->format) rows = CurrentTable->rowCount, columns = CurrentTable->format->columnCount;
    // The pop comes before the errors are reported and before the return, so the earlier current
    // table is back on every path.
    PopCurrentTable();
    MoveErrorsToRunError("");
    ReportRunError();
    return !IsErrorPending();
  }
  // Copies a whole stored table to (r, c); the block then covers the pasted cells.
  void PasteWholeTable(const std::string& name, int32_t rows, int32_t columns, int32_t r, int32_t c) {
    // The target is written one less than the first cell to fill: pasting at (5,3) sends "(4,2)".
    // A table of 10 rows and 2 columns then leaves the block on rows 5 to 14 and columns 3 to 4.
    if (Line(W(11) + " " + name + "(1,1," + Num(rows) + "," + Num(columns) + ") (" + Num(r - 1) + "," + Num(c - 1) + ")"))
      SetBlock(r, c, r + rows - 1, c + columns - 1);
  }
  // The expression window sees the shown table with the grid's cursor and block; a kept value goes into the cell.
  void ExpressionIntoCell(std::string& expression, bool evaluateOnShow) {
    CurrentTableName = g_.TableName();
    ExprValue value;
    uint8_t saved = 0;
    PushCurrentTable(g_.TableName());
    // The pushed table has a status of its own; without this copy an expression would not work
    // with the grid's cursor and block.
    if (CurrentTable && CurrentTable->status) FileStatusCopy(*CurrentTable->status, St());
    RunExpressionWindow(expression, value, saved, evaluateOnShow);
    // Popped before the early return below, so a cancelled window also leaves the table stack as
    // it was.
    PopCurrentTable();
    // The edit lock is asked about only once there is a value to keep, so an expression can still
    // be evaluated while editing is locked.
    if (!saved || !RequireEditUnlocked()) return;
    // A number wider than the cell goes in as "*" and is said, as a command's would be.
    const std::string text = value.kind == kValueNumber
                                 ? NumberCellText(T(), St().currentColumn, NumberToText(value.number), St().currentRow)
                                 : ExprValueText(value);
    // The value goes in by way of the edit box: the text is set there first and StoreEditBox then
    // puts it in the cell. Reversing the two would store the old text.
    g_.EditBox()->setText(platform::ToQString(text));
    g_.StoreEditBox();
    g_.RedrawGrid();
    ReportAnyNumberCells();
    ReportRunError();
    if (IsErrorPending()) ShowPendingErrors();
  }
  // For items that cannot work without a block: it reports the lack as an error, where Block()
  // only answers. The caller just returns on false.
  bool NeedBlock() {
    if (Block()) return true;
    ReportErrorText(ReadMessageText(7));
    return false;
  }
  // `acceptCaption`, when given, names what the dialog's button does (Delete, not Open).
  std::string ChooseFile(int title, bool save, int acceptCaption = 0) {
    // A set road gets the plain title and the save flag, and its name is returned as it is,
    // without the step to a relative path below.
    if (BuiltinRoads().chooseFile) return BuiltinRoads().chooseFile(PlainText(title), save);
    const QString filter = platform::ToQString(FileFilterList({FileKind::kTables, FileKind::kAll}));
    const QString folder = QString::fromStdString(platform::ResolvePath(StartFolder));
    QString name;
    if (save) {
      name = platform::GetSaveFileName(&f_, platform::ToQString(PlainText(title)), folder, filter);
    } else {
      QFileDialog d(&f_, platform::ToQString(PlainText(title)), folder, filter);
      d.setObjectName("ChooseTableDialog");
      d.setOption(QFileDialog::DontUseNativeDialog);
      d.setAcceptMode(QFileDialog::AcceptOpen);
      d.setFileMode(QFileDialog::ExistingFile);
      if (acceptCaption != 0) d.setLabelText(QFileDialog::Accept, platform::ToQString(PlainText(acceptCaption)));
      if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty()) name = d.selectedFiles().front();
    }
    // An empty name means the dialog was cancelled. Each caller tests for it before adding an
    // extension, since "" would otherwise turn into a name.
    if (name.isEmpty()) return {};
    return MakePathRelative(platform::FromQString(name));
  }
  // True means go ahead: at once when no such file exists, otherwise only if the question is
  // answered with OK.
  bool ConfirmOverwrite(const std::string& name) {
    return !IsFilePresent(name) || AskOkCancel(PlainText(111), name + " " + PlainText(112));
  }
  // The table the window shows is never deleted, replaced or written over from a menu:
  // the window would lose its table under the person's eyes. `name` is a table or any
  // file the item writes or deletes.
  bool RefuseShownTable(const std::string& name) {
    // Three comparisons, made on expanded names: the name as given, the shown table's format file,
    // and the name once the table extension is added. With SALES.BSF shown, both "SALES" and
    // "SALES.BSF" in the same folder are therefore refused. True means refused, with the error
    // already reported.
    const std::string full = ExpandFileName(TrimBlanks(name));
    const std::string shown = ExpandFileName(g_.TableName());
    if (!IsSameFileName(full, shown) && !IsSameFileName(full, MakeFmtName(shown)) &&
        !IsSameFileName(ExpandFileName(AddBsfExtension(TrimBlanks(name))), shown))
      return false;
    ReportErrorText(ReadMessageText(60) + " " + TrimBlanks(name));
    return true;
  }

  void NewTable();
  void SaveTableAs();
  void RenameTable();
  void DeleteTable();
  void AddRow();
  void AddRows();
  void InsertRowsAtCursor();
  void Truncate();
  void InsertColumn();
  void DeleteColumns();
  void SplitColumnAtCursor();
  void JoinColumnsAtCursor();
  void RebuildColumns();
  void RebuildTable();
  void CopyBlockToClipboardTable();
  void PasteClipboardTable();
  void CopyCell();
  void PasteCell();
  void CopyBlockAsText(bool tabs);
  void PasteTextIntoBlock(bool tabs);
  void SumIntoCell();
  void Totals(int32_t tag);
  bool CopyBlockToCursor();
  void MoveBlock();
  void BlockIntoNewTable();
  void TableIntoCursor();
  void FillBlock();
  void NumberFormat();
  void Numbering(int32_t tag);
  void SimpleBlockLine(int32_t tag);
  void Search(bool replace, bool dialog);
  void GoToCell();
  void Calculator();
  void SelectIntoNewTable();
  void Group();
  void Arithmetic(int kind);
  void TextExchange(bool import);
  void TextIntoCell();
  void Help(int32_t tag);
  void About();
  void BlockFunction(int32_t tag);
  void PickFromNomenclature();
  void AttachNomenclature();
};

// Runs the item for a menu tag. True means only that the tag belongs here, even if the person
// cancelled or the command failed; false lets the caller know that nothing was done.
bool Items::Run(int32_t tag) {
  // The items below reach the grid's table and status without checking them, so without a shown
  // table none is started, help and the about box included.
  if (!g_.IsTableShown()) return false;
  switch (tag) {
    case 101: NewTable(); break;
    case 104: SaveTableAs(); break;
    case 105: RenameTable(); break;
    case 106: DeleteTable(); break;
    case 201: AddRow(); break;
    case 202: AddRows(); break;
    case 203: InsertRowsAtCursor(); break;
    case 204: Truncate(); break;
    case 205: InsertColumn(); break;
    case 206: DeleteColumns(); break;
    case 207: SplitColumnAtCursor(); break;
    case 208: JoinColumnsAtCursor(); break;
    case 209: RebuildColumns(); break;
    case 210: RebuildTable(); break;
    case 212: f_.ShowTableLocatorFromGrid(); break;
    case 305: CopyBlockToClipboardTable(); break;
    case 306: PasteClipboardTable(); break;
    case 307: CopyCell(); break;
    case 308: PasteCell(); break;
    case 309: CopyBlockAsText(true); break;
    case 310: PasteTextIntoBlock(true); break;
    case 401: SumIntoCell(); break;
    case 402:
    case 403: Totals(tag); break;
    case 404: CopyBlockToCursor(); break;
    case 405: MoveBlock(); break;
    case 406: BlockIntoNewTable(); break;
    case 407: TableIntoCursor(); break;
    case 408: FillBlock(); break;
    case 411: NumberFormat(); break;
    case 412:
    case 413: Numbering(tag); break;
    // The first argument asks for replacing, the second for the dialog. 502 and 506 repeat a
    // search or a replace from the stored settings without asking again.
    case 501: Search(false, true); break;
    case 503: Search(true, true); break;
    case 502: Search(false, false); break;
    case 506: Search(true, false); break;
    case 505: GoToCell(); break;
    case 602: Calculator(); break;
    case 603: SelectIntoNewTable(); break;
    case 605: Group(); break;
    case 608: Arithmetic(1); break;
    case 609: Arithmetic(2); break;
    case 704: TextExchange(false); break;
    case 705: TextExchange(true); break;
    case 706: TextIntoCell(); break;
    case 707: CopyBlockAsText(false); break;
    case 708: PasteTextIntoBlock(false); break;
    case 801: case 802: case 803: case 804: case 805: Help(tag); break;
    case 806: About(); break;
    // The two network lines go straight to the dispatcher, not through Line, so the grid's
    // deferred command is not set aside for them.
    case 901: DispatchCommandLine("net server (1)"); break;
    case 902: DispatchCommandLine("net client (1)"); break;
    case 1431: BlockFunction(tag); break;
    case 606: AttachNomenclature(); break;
    case 607: PickFromNomenclature(); break;
    default:
      // These tags need no question of their own; the tag alone decides the composed line. 1431
      // has its own case above, because its function must first be typed in.
      if ((tag >= 409 && tag <= 410) || (tag >= 415 && tag <= 429) || (tag >= 443 && tag <= 446) ||
          (tag >= 1432 && tag <= 1443)) {
        SimpleBlockLine(tag);
        break;
      }
      return false;
  }
  return true;
}

// ---- Files -------------------------------------------------------------------------

void Items::NewTable() {
  // The person types the name and the column description together, and the command gets that text
  // whole. Only the part before "(" is used for the checks: "SALES(10,5)" is checked as SALES.
  // Without a "(" the whole text is the name.
  std::string text;
  if (!AskTextValue(PlainText(114), PlainText(115), text) || TrimBlanks(text).empty()) return;
  const std::string name = ResolveFileArgument(TrimBlanks(text.substr(0, text.find('('))), 2);
  // The order matters: the shown table is refused before anything is asked, and the edit lock
  // comes last, just before the command. SaveTableAs keeps the same order.
  if (RefuseShownTable(name) || !ConfirmOverwrite(name) || !RequireEditUnlocked()) return;
  if (Line(W(9) + " " + text)) g_.SwitchGridTable(name);
}

void Items::SaveTableAs() {
  std::string name = ChooseFile(113, true);
  if (name.empty()) return;
  name = AddBsfExtension(name);
  if (RefuseShownTable(name) || !ConfirmOverwrite(name) || !RequireEditUnlocked()) return;
  // The grid moves to the copy only when the command succeeded; after a failure it stays on the
  // table it was showing.
  if (Line(W(2) + " " + g_.TableName() + " " + name)) g_.SwitchGridTable(name);
}

void Items::RenameTable() {
  std::string name;
  if (!AskTextValue(PlainText(120), PlainText(120) + " \"" + ShownFileName(g_.TableName()) + "\" " + PlainText(121), name)) return;
  name = TrimBlanks(name);
  if (name.empty() || !RequireEditUnlocked()) return;
  name = AddBsfExtension(name);
  // An existing name is refused here without an offer to overwrite, unlike in SaveTableAs. At this
  // point the grid still holds its table, so nothing has to be undone.
  if (IsFilePresent(name)) {
    Inform(PlainText(32), ReadMessageText(23) + " - " + PlainText(298) + " \"" + name + "\"");
    return;
  }
  const std::string old = g_.TableName();
  // The grid lets go of the table before its files are renamed. From here on every path must reach
  // ShowTableInGrid, or the window would be left without a table.
  g_.ReleaseGridTable();
  RenameTableFiles(old, name);
  ReportRunError();
  const bool ok = !IsErrorPending();
  if (!ok) ShowPendingErrors();  // the grid opens no table while an error waits
  // After a failed rename the old name is opened again, so the person returns to the same table.
  g_.ShowTableInGrid(ok ? name : old);
  if (ok) CurrentTableName = name;
}

void Items::DeleteTable() {
  const std::string name = ChooseFile(119, false, 299);
  if (name.empty() || RefuseShownTable(name) || !RequireEditUnlocked()) return;
  // Asked last, after the refusal and the lock, so nobody confirms a deletion that would then be
  // turned down.
  if (!AskOkCancel(PlainText(111), PlainText(119) + " \"" + name + "\"?", PlainText(299))) return;
  Line(W(21) + " " + name);
}

// ---- Rows and columns --------------------------------------------------------------

void Items::AddRow() {
  if (!RequireEditUnlocked()) return;
  if (!Line(W(3) + " 1")) return;
  // Rows() is read after the command, so it already counts the new row: the cursor goes to the
  // last row and stays in its column.
  g_.MoveCursorAndEditBox(Rows(), St().currentColumn);
  g_.ScrollCursorIntoView();
  g_.UpdateGridScrollBars(1);
  g_.ShowTableSizeStatus();
  g_.AnnounceTableChange(1);
}

void Items::AddRows() {
  int32_t n = remembered.addRows;
  // A negative count removes rows. The lower limit keeps at least one: with 50 rows the dialog
  // accepts down to -49.
  if (!AskNumberValue(PlainText(166), PlainText(167), n, 1 - Rows(), 100000)) return;
  remembered.addRows = n;
  if (n < 0 && !AskOkCancel(PlainText(111), PlainText(165) + " " + Num(-n) + " " + PlainText(36))) return;
  // A count of zero passes the dialog but runs no command. It is remembered all the same, as the
  // answer was stored before the question about removal.
  if (!RequireEditUnlocked() || n == 0) return;
  if (Line(W(3) + " " + Num(n))) g_.AnnounceTableChange(1);
}

void Items::InsertRowsAtCursor() {
  int32_t n = remembered.insertRows;
  const int32_t row = St().currentRow;
  // The lower limit is minus the number of rows from the cursor to the end: at row 8 of 10 it is 8
  // - 10 - 1 = -3, which covers rows 8, 9 and 10.
  if (!AskNumberValue(PlainText(39), PlainText(168), n, row - Rows() - 1, 1000000)) return;
  remembered.insertRows = n;
  if (!RequireEditUnlocked()) return;
  // Taken by value before the command runs, because St() refers to the live status and the block
  // has to be worked out from its old position.
  const qdFileStatusObj before = St();
  // The command takes the count first and the row second.
  if (!Line(W(6) + " (" + Num(n) + "," + Num(row) + ")")) return;
  g_.AnnounceTableChange(1);
  if (!HasBlock(before)) return;
  int32_t r1 = before.blockFirstRow, r2 = before.blockLastRow;
  // Each edge moves only if it lies beyond the cursor's row. With a block on rows 5 to 8 and 3
  // rows inserted, row 2 gives 8 to 11, row 6 gives 5 to 11, and row 8 leaves the block as it was.
  if (row < r2) r2 += n;
  if (row < r1) r1 += n;
  SetBlock(r1, before.blockFirstColumn, r2, before.blockLastColumn);
}

void Items::Truncate() {
  QApplication::beep();
  if (!AskOkCancel(PlainText(111), PlainText(117)) || !RequireEditUnlocked()) return;
  if (Line(W(4) + " " + Num(St().currentRow))) g_.AnnounceTableChange(2);
}

void Items::InsertColumn() {
  int32_t position = St().currentColumn, width = 10;
  // The position may be one past the last column, so a column can also go at the end. The width is
  // limited to 1 to 250, the same upper limit that JoinColumnsAtCursor keeps.
  if (!RunColumnDialog(1, position, width, 1, Columns() + 1, 1, 250) || !RequireEditUnlocked()) return;
  const qdFileStatusObj before = St();
  if (!Line(W(7) + " (" + Num(position) + "," + Num(width) + ")")) return;
  g_.AnnounceTableChange(2);
  if (!HasBlock(before)) return;
  int32_t c1 = before.blockFirstColumn, c2 = before.blockLastColumn;
  // Edges beyond the position move right by one. For a block on columns 3 to 5, position 2 gives 4
  // to 6, position 3 gives 3 to 6, and position 5 changes nothing.
  if (position < c2) ++c2;
  if (position < c1) ++c1;
  SetBlock(before.blockFirstRow, c1, before.blockLastRow, c2);
}

void Items::DeleteColumns() {
  int32_t first = St().currentColumn, last = St().currentColumn;
  if (!RunColumnDialog(2, first, last, 1, Columns() + 1, 1, Columns() + 1) || !RequireEditUnlocked()) return;
  const qdFileStatusObj before = St();
  if (!Line(W(8) + " (" + Num(first) + "," + Num(last) + ")")) return;
  g_.AnnounceTableChange(2);
  if (!HasBlock(before)) return;
  int32_t c1 = before.blockFirstColumn, c2 = before.blockLastColumn;
  // first - last - 1 is minus the number of deleted columns. Deleting 2 to 3 adds -2, so a block
  // on columns 5 to 7 becomes 3 to 5.
  if (first < c1) c1 += first - last - 1;
  if (first < c2) c2 += first - last - 1;
  // A start that falls below column 1, or an end before the start, leaves no usable block, and it
  // is cleared instead of set.
  if (c1 >= 1 && c2 >= c1) SetBlock(before.blockFirstRow, c1, before.blockLastRow, c2);
  else g_.ClearBlock();
}

void Items::SplitColumnAtCursor() {
  const int32_t column = St().currentColumn;
  // Column numbers count from 1 and index the format's columns directly, without subtracting one.
  const int32_t width = T().format->columns[static_cast<size_t>(column)].width;
  // Both halves need at least one character, so a column of width 1 cannot be split. For width 9
  // the dialog offers 4 and accepts 1 to 8.
  if (width < 2) {
    ReportErrorText(PlainText(184) + ": " + Num(width));
    return;
  }
  int32_t at = width / 2;
  if (!AskNumberValue(PlainText(184), PlainText(186) + " (" + Num(column) + ")", at, 1, width - 1) || !RequireEditUnlocked())
    return;
  const qdFileStatusObj before = St();
  if (!Line(W(12) + " (" + Num(column) + "," + Num(at) + ")")) return;
  g_.AnnounceTableChange(2);
  if (!HasBlock(before)) return;
  int32_t c1 = before.blockFirstColumn, c2 = before.blockLastColumn;
  // A block to the right of the split column moves whole, while one that contains it grows:
  // splitting column 4 turns a block on 5 to 6 into 6 to 7, and one on 4 to 6 into 4 to 7.
  if (column < c1) ++c1;
  if (c2 >= column) ++c2;
  SetBlock(before.blockFirstRow, c1, before.blockLastRow, c2);
}

void Items::JoinColumnsAtCursor() {
  if (!RequireEditUnlocked()) return;
  const int32_t column = St().currentColumn;
  // The last column has no right neighbour to join. The test must also come before the widths are
  // read, since column + 1 is used as an index there.
  if (column >= Columns()) {
    ReportErrorText(ReadMessageText(30));
    return;
  }
  const auto& cols = T().format->columns;
  // The joined column may be 250 wide at most: 150 and 100 can be joined, 150 and 101 are refused
  // before any command runs.
  if (cols[static_cast<size_t>(column)].width + cols[static_cast<size_t>(column) + 1].width > 250) {
    ReportErrorText(ReadMessageText(17));
    return;
  }
  const qdFileStatusObj before = St();
  if (!Line(W(13) + " (" + Num(column) + ")")) return;
  g_.AnnounceTableChange(2);
  if (!HasBlock(before)) return;
  int32_t c1 = before.blockFirstColumn, c2 = before.blockLastColumn;
  // Joining takes one column away, so edges to the right of the cursor's column move left: joining
  // at 4 turns a block on columns 4 to 6 into 4 to 5, and joining at 2 turns it into 3 to 5.
  if (column < c1) --c1;
  if (column < c2) --c2;
  SetBlock(before.blockFirstRow, std::max(1, c1), before.blockLastRow, std::max(1, c2));
}

void Items::RebuildColumns() {
  QApplication::beep();
  if (!AskOkCancel(PlainText(111), PlainText(44)) || !RequireEditUnlocked()) return;
  // The line covers the whole table, from (1,1) to the last row and column, whatever block is set.
  // The cursor's row goes along as the fifth number.
  if (Line(W(14) + " (1,1," + Num(Rows()) + "," + Num(Columns()) + "," + Num(St().currentRow) + ")"))
    g_.AnnounceTableChange(2);
}

void Items::RebuildTable() {
  QApplication::beep();
  if (!AskOkCancel(PlainText(111), PlainText(45)) || !RequireEditUnlocked()) return;
  const std::string work = "QdW_TEMP_FILE.BSF";
  // A work table left over from an earlier run is removed together with its format file, so the
  // rebuild does not meet old files.
  if (IsFilePresent(work)) {
    RemoveFile(work);
    if (IsFilePresent(MakeFmtName(work))) RemoveFile(MakeFmtName(work));
  }
  // Also stops when removing the leftovers raised an error. Up to here the shown table's own files
  // have not been replaced.
  if (IsErrorPending() || !Line(W(15) + " . " + work + "(" + Num(St().currentRow) + ")")) return;
  // The table keeps its files until the rebuilt ones have taken their place.
  const std::string name = g_.TableName();
  // The grid must let go of the table before its files are replaced. It is then shown again under
  // the same name, so the person sees the rebuilt content in its place.
  g_.ReleaseGridTable();
  ReplaceTableFiles(name, work);
  g_.ShowTableInGrid(name);
  g_.AnnounceTableChange(2);
}

// ---- Block -------------------------------------------------------------------------

void Items::CopyBlockToClipboardTable() {
  if (!RequireEditUnlocked() || !NeedBlock()) return;
  const std::string clip = SystemPaths().tempBlockTable;
  if (RefuseShownTable(clip)) return;
  // The previous clipboard table is deleted before the copy, and an error from that ends the item,
  // so a new block is not put into an old table.
  if (IsFilePresent(clip)) Line(W(21) + " " + clip);
  if (IsErrorPending()) return;
  // The target "(0,0)" follows the numbering of PasteWholeTable, one less than the first cell, so
  // the block starts at cell (1,1) of the clipboard table.
  Line(W(11) + " " + BlockArgumentText(St()) + " " + clip + "(0,0)");
}

void Items::PasteClipboardTable() {
  if (!RequireEditUnlocked()) return;
  const std::string clip = SystemPaths().tempBlockTable;
  if (!IsFilePresent(clip)) {
    ReportErrorWithText(1, "\"" + clip + "\"");
    return;
  }
  int32_t rows = 0, columns = 0;
  if (!StoredTableSize(clip, rows, columns)) return;
  // Cursor row and column are read before the paste and passed on as plain numbers, so the block
  // is placed by the old cursor even if the command moves it.
  const int32_t r = St().currentRow, c = St().currentColumn;
  PasteWholeTable(clip, rows, columns, r, c);
}

void Items::CopyCell() {
  const int32_t r = St().currentRow, c = St().currentColumn;
  // The text is kept in the program's own variable and not on the system clipboard, so PasteCell
  // finds it whatever other programs copy.
  CellClipboardText = TrimBlanksSide(GetTableCell(T(), r, c), 2);
  g_.SetStatusPanel(2, PlainText(315) + ":" + CellClipboardText);
}

void Items::PasteCell() {
  if (!RequireEditUnlocked()) return;
  const int32_t c = St().currentColumn;
  // Works on a copy: fitting and cutting the text for this cell must not shorten what the next
  // paste, perhaps into a wider column, will get.
  std::string text = CellClipboardText;
  if (!FitPersonsCellText(T(), St().currentRow, c, text)) return ShowPendingErrors();
  const size_t width = static_cast<size_t>(T().format->columns[static_cast<size_t>(c)].width);
  // What does not fit is cut at the end: 12 characters pasted into a column of width 8 leave the
  // first 8.
  if (text.size() > width) text.resize(width);
  PutTableCell(T(), St().currentRow, c, text);
  g_.AnnounceTableChange(1);
  // The cell was written directly and not through the edit box, so the box still holds the old
  // text. It is refreshed before the person can store it back over the paste.
  g_.RefreshEditBox();
  g_.EditBox()->selectAll();
  g_.RedrawGrid();
  g_.SetStatusPanel(2, PlainText(316) + ":" + CellClipboardText);
}

// Both text directions pass through this one file in the program folder: the copy reads what the
// command wrote, the paste writes what the command will read.
std::string TempTextFile() { return InProgramFolder("TMP_BLK_.TXT"); }

void Items::CopyBlockAsText(bool tabs) {
  if (!NeedBlock()) return;
  const std::string file = TempTextFile();
  if (IsFilePresent(file)) RemoveFile(file);
  if (IsErrorPending()) return;
  // The command writes the block to the file, and the clipboard is filled from there. "_T_" goes
  // directly before the file name when tabs are asked for.
  if (!Line(W(5) + " " + S(2) + " " + BlockArgumentText(St()) + " " + (tabs ? "_T_" : "") + file)) return;
  std::ifstream in(platform::ResolvePath(file), std::ios::binary);
  std::string text, line;
  while (std::getline(in, line)) {
    // Line ends are taken off and put back only between lines, so a file of "A\r\nB\r\n" reaches
    // the clipboard as "A\r\nB", without an empty line at the end.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  QApplication::clipboard()->setText(platform::ToQString(text));
}

void Items::PasteTextIntoBlock(bool tabs) {
  if (!RequireEditUnlocked() || !NeedBlock()) return;
  QString text = QApplication::clipboard()->text();
  // Brings the line ends to "\n" first. Without this step the loop below would turn an existing
  // "\r\n" into "\r\r\n".
  text.replace("\r\n", "\n");
  std::string bytes = platform::FromQString(text);
  std::string lines;
  for (char ch : bytes) lines += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  // The last line gets an end of its own if the clipboard text had none, so every line in the file
  // is closed. Empty text stays an empty file.
  if (!lines.empty() && lines.back() != '\n') lines += "\r\n";
  // A result other than zero is the error code of the write; the command is then not run, or it
  // would read whatever the file held before.
  if (const int io = platform::WriteFileReplacing(platform::ResolvePath(TempTextFile()), lines)) {
    ReportErrorText(WriteErrorText(TempTextFile(), io));
    return;
  }
  Line(W(5) + " " + S(3) + " " + BlockArgumentText(St()) + " " + (tabs ? "_T_" : "") + TempTextFile());
}

// ---- Block calculations ------------------------------------------------------------

void Items::SumIntoCell() {
  if (!NeedBlock()) return;
  const FuncEntry* sum = FunctionTable ? FunctionAt(*FunctionTable, 32) : nullptr;
  // The function's name comes from the function table, with "SUM" as the fallback. The expression
  // is a local text, so the one remembered for the calculator is left alone.
  std::string expression = (sum ? sum->name : std::string("SUM")) + " " + BlockArgumentText(St());
  ExpressionIntoCell(expression, true);
}

void Items::Totals(int32_t tag) {
  if (!NeedBlock()) return;
  const qdFileStatusObj& s = St();
  int32_t filled = 0;
  // Counts the cells that the totals would write over, to ask only when there are some. For 402
  // they are in the row under the block: rows 2 to 9 and columns 3 to 5 mean cells 3, 4 and 5 of
  // row 10. A block that ends on the last row has no such row to look at. Otherwise they are in
  // the cursor's column, beside the block's rows.
  if (tag == 402) {
    if (s.blockLastRow < Rows())
      for (int32_t c = s.blockFirstColumn; c <= s.blockLastColumn; ++c)
        filled += !TrimBlanks(GetTableCell(T(), s.blockLastRow + 1, c)).empty();
  } else {
    for (int32_t r = s.blockFirstRow; r <= s.blockLastRow; ++r)
      filled += !TrimBlanks(GetTableCell(T(), r, s.currentColumn)).empty();
  }
  const int caption = tag == 402 ? 190 : 181;
  if (filled > 0 && !AskOkCancel(PlainText(caption), PlainText(caption) + " - " + PlainText(4) + "?")) return;
  if (!RequireEditUnlocked()) return;
  if (Line(ComposeBlockItemLine(tag, s))) g_.AnnounceTableChange(1);
}

bool Items::CopyBlockToCursor() {
  if (!RequireEditUnlocked() || !NeedBlock()) return false;
  // A copy, because the line and the new block are both worked out from the old block and cursor,
  // which the command may change.
  const qdFileStatusObj s = St();
  if (!Line(ComposeBlockItemLine(404, s))) return false;
  // The block moves with the data at the same size: rows 2 to 4 copied with the cursor on row 10
  // become rows 10 to 12. MoveBlock relies on this to find the new place.
  SetBlock(s.currentRow, s.currentColumn, s.currentRow + s.blockLastRow - s.blockFirstRow,
           s.currentColumn + s.blockLastColumn - s.blockFirstColumn);
  g_.AnnounceTableChange(1);
  return true;
}

void Items::MoveBlock() {
  if (!NeedBlock()) return;
  const qdFileStatusObj old = St();
  // Nothing is emptied unless the copy succeeded, so a refused or failed copy leaves the old data
  // in place.
  if (!CopyBlockToCursor()) return;
  const qdFileStatusObj& n = St();
  // What of the old block the copy does not cover is emptied.
  std::vector<std::array<int32_t, 4>> parts;
  // The blocks are apart when they share no row or no column. Then the whole old block is emptied
  // as one piece.
  const bool apart = n.blockFirstRow > old.blockLastRow || n.blockLastRow < old.blockFirstRow ||
                     n.blockFirstColumn > old.blockLastColumn || n.blockLastColumn < old.blockFirstColumn;
  if (apart) {
    parts.push_back({old.blockFirstRow, old.blockFirstColumn, old.blockLastRow, old.blockLastColumn});
  } else {
    // Overlapping blocks leave up to four strips outside the copy. Old rows 1 to 4 and columns 1
    // to 3, moved to rows 3 to 6 and columns 2 to 4, leave rows 1 to 2 across all three columns,
    // and column 1 down all four rows. The strips may share a corner; emptying it twice does no
    // harm.
    if (old.blockLastRow > n.blockLastRow)
      parts.push_back({n.blockLastRow + 1, old.blockFirstColumn, old.blockLastRow, old.blockLastColumn});
    if (old.blockFirstRow < n.blockFirstRow)
      parts.push_back({old.blockFirstRow, old.blockFirstColumn, n.blockFirstRow - 1, old.blockLastColumn});
    if (old.blockLastColumn > n.blockLastColumn)
      parts.push_back({old.blockFirstRow, n.blockLastColumn + 1, old.blockLastRow, old.blockLastColumn});
    if (old.blockFirstColumn < n.blockFirstColumn)
      parts.push_back({old.blockFirstRow, old.blockFirstColumn, old.blockLastRow, n.blockFirstColumn - 1});
  }
  // Through the fill command, so a large block shows its progress and can be stopped.
  const qdFileStatusObj moved = St();
  for (const auto& p : parts) {
    qdFileStatusObj part;
    part.blockFirstRow = p[0], part.blockFirstColumn = p[1], part.blockLastRow = p[2], part.blockLastColumn = p[3];
    // The fill line carries no text here, which empties the cells. A failed or stopped strip ends
    // the loop, and the strips after it keep their data.
    if (!Line(W(5) + " " + S(1) + " " + BlockArgumentText(part))) break;
  }
  // Puts the block on the moved data whatever the fill commands left, also after an early stop.
  SetBlock(moved.blockFirstRow, moved.blockFirstColumn, moved.blockLastRow, moved.blockLastColumn);
  g_.AnnounceTableChange(1);
}

void Items::BlockIntoNewTable() {
  if (!NeedBlock()) return;
  std::string name = ChooseFile(123, true);
  if (name.empty() || !RequireEditUnlocked()) return;
  name = AddBsfExtension(name);
  if (RefuseShownTable(name)) return;
  if (IsFilePresent(name)) {
    if (!AskOkCancel(PlainText(111), name + PlainText(112))) return;
    // The person has agreed to overwrite, so the old table is deleted first. An error from that
    // ends the item before the block is copied.
    Line(W(21) + " " + name);
    if (IsErrorPending()) return;
  }
  Line(W(11) + " " + g_.TableName() + " " + BlockArgumentText(St()) + " " + name + "(0,0)");
}

void Items::TableIntoCursor() {
  std::string name = ChooseFile(122, false);
  if (name.empty() || !RequireEditUnlocked()) return;
  name = AddBsfExtension(name);
  remembered.pasteSource = name;
  if (!IsFilePresent(name)) {
    ReportErrorWithText(1, name);
    return;
  }
  int32_t rows = 0, columns = 0;
  if (!StoredTableSize(name, rows, columns)) return;
  const int32_t r = St().currentRow, c = St().currentColumn;
  // Rows are added only if the pasted table would run past the end: 20 rows at row 95 of 100 need
  // 95 + 20 - 1 - 100 = 14 more. If adding them fails, nothing is pasted.
  if (r + rows - 1 > Rows() && !Line(W(3) + " " + Num(r + rows - 1 - Rows()))) return;
  // Adding rows may have moved the cursor, so it is set back to the cell where the person started.
  g_.MoveCursorAndEditBox(r, c);
  PasteWholeTable(name, rows, columns, r, c);
  g_.ShowTableSizeStatus();
  g_.AnnounceTableChange(1);
}

void Items::FillBlock() {
  if (!NeedBlock()) return;
  std::string text;
  if (!AskTextValue(PlainText(60), PlainText(182), text) || !RequireEditUnlocked()) return;
  // The typed text follows the block's closing part with no blank between, so it reaches the
  // command as it was entered.
  if (Line(W(5) + " " + S(1) + " " + BlockArgumentText(St()) + text)) g_.AnnounceTableChange(1);
}

void Items::NumberFormat() {
  if (!NeedBlock()) return;
  int32_t width = remembered.numberWidth, decimals = remembered.numberDecimals;
  if (!RunColumnDialog(3, width, decimals, 1, 20, 0, 20) || !RequireEditUnlocked()) return;
  // The answers are remembered only after the dialog was accepted and the edit lock allowed the
  // change; a cancelled dialog keeps the earlier pair.
  remembered.numberWidth = width, remembered.numberDecimals = decimals;
  const qdFileStatusObj& s = St();
  if (Line(W(5) + " " + S(5) + " (" + Num(s.blockFirstRow) + "," + Num(s.blockFirstColumn) + "," +
           Num(s.blockLastRow) + "," + Num(s.blockLastColumn) + "," + Num(width) + "," + Num(decimals) + ")"))
    g_.AnnounceTableChange(1);
}

void Items::Numbering(int32_t tag) {
  if (!NeedBlock()) return;
  const qdFileStatusObj& s = St();
  int32_t filled = 0;
  // Only the block's first column is checked for filled cells, row by row. The question appears if
  // at least one is not blank.
  for (int32_t r = s.blockFirstRow; r <= s.blockLastRow; ++r)
    filled += !TrimBlanks(GetTableCell(T(), r, s.blockFirstColumn)).empty();
  if (filled > 0 && !AskOkCancel(PlainText(181), PlainText(181) + " - " + PlainText(4) + "?")) return;
  if (!RequireEditUnlocked()) return;
  if (Line(ComposeBlockItemLine(tag, s))) g_.AnnounceTableChange(1);
}

void Items::SimpleBlockLine(int32_t tag) {
  if (!RequireEditUnlocked() || !NeedBlock()) return;
  if (Line(ComposeBlockItemLine(tag, St()))) g_.AnnounceTableChange(1);
}

// ---- Search ------------------------------------------------------------------------

// Asks before each replacement while the replace command runs.
void ConfirmReplace(int32_t& mode, int32_t position, int32_t length, int32_t column, int32_t row) {
  if (!IsEditAllowed()) return;
  // An earlier run error ends the replacing before the person is asked anything; mode 0 is how
  // this hook stops the run.
  if (IsRunErrorSet()) {
    mode = 0;
    return;
  }
  if (SearchDialog.promptBeforeReplace) {
    if (CurrentTable && CurrentTable->status) {
      // The found cell becomes the table's current one before the question, so the cursor stands
      // on the text being asked about.
      CurrentTable->status->currentRow = row;
      CurrentTable->status->currentColumn = column;
    }
    const int answer = AskYesNoCancel(PlainText(272), PlainText(289) + "?");
    // Answer 2 stops the run and answer 1 goes on to the replacement. The remaining answer leaves
    // this hit unchanged, and the run continues only when all are to be replaced.
    if (answer == 2) {
      mode = 0;
      return;
    }
    if (answer != 1) {
      if (!SearchDialog.replaceAll) mode = 0;
      return;
    }
  }
  ReplaceInCell(mode, position, length, column, row);
  // Without "replace all" one replacement is enough, so the run ends after it.
  if (!SearchDialog.replaceAll) mode = 0;
}

void Items::Search(bool replace, bool dialog) {
  TableSearchSettings s = LoadTableSearch();
  if (s.options[0] == 0) s.options[0] = 1;
  if (s.options[1] == 0) s.options[1] = 1;
  if (dialog) {
    if (!RunSearchDialog(s, replace)) return;
    remembered.searchReplaceMode = replace;
  }
  // Stored before the text is checked, so the other settings survive even when the search text
  // turns out to be blank.
  StoreTableSearch(s);
  if (TrimBlanks(s.searchText).empty()) {
    Inform(ReadMessageText(67), ReadMessageText(69));
    return;
  }
  // A repeated replace really replaces only if the last accepted dialog was a replace one. After a
  // plain search dialog it just searches, and needs no edit lock.
  const bool replacing = replace && remembered.searchReplaceMode;
  if (replacing && !RequireEditUnlocked()) return;
  std::string line = ComposeSearchLine(s, replacing, replacing);
  if (!replacing && SearchDialog.finish == 2) line = ComposeSearchLine(s, true, false);  // counts without replacing
  // With this option at 0 the search starts from the first cell; otherwise it goes on from where
  // the cursor stands.
  if (s.options[3] == 0) g_.MoveCursorAndEditBox(1, 1);
  // The hook is shared by every search, so it is exchanged for this one command only and put back
  // before the result is tested. Otherwise a failed line would leave ConfirmReplace active for
  // later commands.
  const ReplaceHook kept = TableSearchState.hook;
  if (replacing) TableSearchState.hook = ConfirmReplace;
  // Cleared so that the messages below cannot show the count of an earlier search.
  TableSearch.hitCount = 0;
  const bool ok = Line(line);
  TableSearchState.hook = kept;
  if (!ok) return;
  g_.CenterGridOnCursor();
  // Both signs must be missing before "not found" is said: no counted hit and no found row.
  if (TableSearch.hitCount <= 0 && TableSearchState.foundRow <= 0) {
    Inform(ReadMessageText(67), ReadMessageText(68) + " \"" + s.searchText + "\"");
  } else if (replacing || SearchDialog.finish == 2) {
    Inform(ReadMessageText(67), PlainText(3) + ": " + Num(TableSearch.hitCount));
  }
}

void Items::GoToCell() {
  std::string text = remembered.goToCell;
  if (!AskTextValue(PlainText(259), PlainText(290), text)) return;
  // Remembered before it is parsed, so a mistyped cell is offered again for correction the next
  // time.
  remembered.goToCell = text;
  int32_t row = St().currentRow, column = St().currentColumn;
  if (!ParseGoToCell(text, Rows(), Columns(), row, column)) {
    ReportErrorWithText(58, text);
    return;
  }
  g_.MoveCursorAndEditBox(row, column);
  g_.CenterGridOnCursor();
  g_.RedrawGrid();
}

// ---- Tools -------------------------------------------------------------------------

void Items::Calculator() {
  // Text still being typed is stored first, so that an expression that reads the current cell gets
  // the new content.
  g_.StoreEditBox();
  ExpressionIntoCell(remembered.expression, false);
}

void Items::SelectIntoNewTable() {
  if (!RequireEditUnlocked()) return;
  std::string text = remembered.selectionTarget;
  if (!AskTextValue(PlainText(106), PlainText(191), text)) return;
  remembered.selectionTarget = text;
  std::string name, flags;
  SplitSelectionTarget(text, name, flags);
  // Refuses an empty name, a bare "." and a name that is not in Latin letters before any file is
  // looked at. If no name could be split off, the error shows the whole typed text.
  if (name.empty() || TrimBlanks(name) == "." || !IsLatinFileName(name)) {
    ReportErrorWithText(3, name.empty() ? text : name);
    return;
  }
  if (RefuseShownTable(AddBsfExtension(name)) || !ConfirmOverwrite(name)) return;
  if (Line(W(16) + " " + g_.TableName() + " " + Num(St().currentRow) + " " + name + flags)) g_.SwitchGridTable(name);
}

void Items::Group() {
  if (!NeedBlock()) return;
  const qdFileStatusObj s = St();
  // The dialog starts from the block: for columns 2 to 6 it offers 2 as the leading column and 3
  // to 6 as the range, and the block's edges are its limits.
  int32_t leading = s.blockFirstColumn, from = s.blockFirstColumn + 1, to = s.blockLastColumn, truncate = 0;
  if (!RunGroupDialog(leading, from, to, truncate, s.blockFirstColumn, s.blockLastColumn) || !RequireEditUnlocked())
    return;
  Line(W(17) + " (" + Num(s.blockFirstRow) + "," + Num(s.blockFirstColumn) + "," + Num(s.blockLastRow) + "," +
       Num(s.blockLastColumn) + "," + Num(leading) + "," + Num(from) + "," + Num(to) + "," + Num(truncate) + ")");
}

void Items::Arithmetic(int kind) {
  if (!RequireEditUnlocked()) return;
  // A reference, so what the dialog changes is kept for the next use of the same kind.
  Operation23Settings& a = remembered.arithmetic[kind - 1];
  a.kind = static_cast<uint8_t>(kind);
  const qdFileStatusObj& s = St();
  if (Block()) {
    // With a block its last line takes the result and the one before it is the second operand. For
    // kind 1, columns 2 to 5 give first 2, second 4 and result 5 over the block's rows; kind 2
    // does the same with rows. Without a block the previous answers are offered.
    if (kind == 1) {
      a.first = s.blockFirstColumn, a.second = s.blockLastColumn - 1, a.result = s.blockLastColumn;
      a.from = s.blockFirstRow, a.to = s.blockLastRow;
    } else {
      a.first = s.blockFirstRow, a.second = s.blockLastRow - 1, a.result = s.blockLastRow;
      a.from = s.blockFirstColumn, a.to = s.blockLastColumn;
    }
  }
  if (a.op == 0) a.op = '+';
  std::string command;
  if (RunOperation23Dialog(a, command)) Line(command);
}

void Items::TextExchange(bool import) {
  Remembered& m = remembered;
  const bool ok = RunTextExportDialog(import ? 2 : 1, m.exchangeFile, m.exchangeSelected, m.exchangeConversion,
                                      m.exchangeDelimiter);
  // The dialog has already run at this point, so its answers stay remembered even if the edit lock
  // refuses the exchange.
  if (!RequireEditUnlocked() || !ok) return;
  const std::string file = TrimBlanks(m.exchangeFile);
  if (file.empty()) return;
  if (!import && RefuseShownTable(file)) return;
  if (!import && IsFilePresent(file) && !AskOkCancel(PlainText(111), "\"" + file + "\" " + PlainText(112))) return;
  if (import && !IsFilePresent(file)) {
    ReportErrorWithText(1, file);
    return;
  }
  // A copy, so widening it to the whole table leaves the grid's own block unchanged. The block is
  // used only when it was chosen in the dialog and really exists.
  qdFileStatusObj whole = St();
  if (!(m.exchangeSelected && Block()))
    whole.blockFirstRow = 1, whole.blockFirstColumn = 1, whole.blockLastRow = Rows(), whole.blockLastColumn = Columns();
  Line(W(5) + " " + S(import ? 3 : 2) + " " + BlockArgumentText(whole) + " " +
       ExchangeFileArgument(file, m.exchangeDelimiter, m.exchangeConversion));
}

void Items::TextIntoCell() {
  std::string text;
  if (!AskTextValue(PlainText(325), PlainText(326), text) || !RequireEditUnlocked()) return;
  Line(W(36) + " (" + Num(St().currentRow) + "," + Num(St().currentColumn) + ")\"" + text + "\"");
}

// ---- Help --------------------------------------------------------------------------

void Items::Help(int32_t tag) {
  const LanguageFileSet& l = LanguageFiles;
  const std::string file = tag == 801 ? l.mainMenuHelp
                           : tag == 803 ? l.helpIndex
                           : tag == 804 ? l.commandsHelp
                           : tag == 805 ? l.expressHelp
                                        : l.mainHelp;
  ShowHelpTopic(file, "");
}

void Items::About() {
  // The box's lines are the program's own texts in the interface language.
  const bool bg = InterfaceLanguage == 2;
  // The literal is UTF-8 while the program's texts are cp1251, so it is converted here. The label
  // further down takes a QString and is filled from UTF-8 directly.
  const std::string line = bg ? platform::Utf8ToCp1251("Таблична база данни") : "Table database manager";
  std::unique_ptr<kv::TKvAboutBox> box = kv::BuildQdwAboutBox("QdW", line);
  box->setWindowTitle(platform::ToQString(PlainText(110)));
  box->MakerLabel->setText(bg ? QString::fromUtf8(kv::kAboutMakerLineBulgarian) : QString(kv::kAboutMakerLine));
  box->weblabel->setText(QLatin1String(kv::kAboutWebAddress));
  const QString version = QCoreApplication::applicationVersion();
  if (!version.isEmpty()) box->Comments->setText(platform::ToQString(TrimBlanks(ReadLanguageText(101, 437))) + " " + version);
  // A set road shows the box instead of the modal exec(), which would wait until somebody closes
  // it.
  if (BuiltinRoads().showBox) BuiltinRoads().showBox(*box);
  else box->exec();
}

// ---- Column functions --------------------------------------------------------------

void Items::BlockFunction(int32_t tag) {
  if (!NeedBlock()) return;
  std::string text;
  if (!AskTextValue(PlainText(23), PlainText(177), text)) return;
  std::string function, tail;
  if (!SplitBlockFunctionText(text, function, tail)) {
    ReportErrorText(PlainText(84) + " \"" + text + "\"");
    return;
  }
  (void)tag;
  if (!RequireEditUnlocked()) return;
  // The block goes between the two parts of the typed text, the function before it and the tail
  // directly after it. An empty function adds neither a word nor a blank.
  Line(W(5) + " " + (function.empty() ? "" : function + " ") + BlockArgumentText(St()) + tail);
}

// ---- Nomenclatures -----------------------------------------------------------------

void Items::AttachNomenclature() {
  if (!NomencLinks) return;
  const std::string table = NomencLinkTableName(g_.TableName());
  NomencLink found;
  int index = -1;
  // The index stays at -1 when no link fits the cell. The dialog then starts with an empty name
  // and zero rows instead of the values of the found link.
  NomencStackFind(*NomencLinks, St().currentRow, St().currentColumn, table, index, found);
  std::string name = index >= 0 ? found.Name() : std::string();
  int32_t column = St().currentColumn, first = index >= 0 ? found.FirstRow() : 0, last = index >= 0 ? found.LastRow() : 0;
  uint8_t sorted = 0, remove = 0;
  if (!RunAttachNomenclatureDialog(name, column, first, last, sorted, remove)) return;
  if (remove) {
    if (index >= 0) NomencStackDelete(*NomencLinks, index);
  } else {
    name = TrimBlanks(name);
    if (name.empty()) return;
    NomencLink link;
    // The name is cut to 150 characters before "/F" is added, so the cut can never take away the
    // mark for a sorted list.
    link.SetName(AddBsfExtension(name).substr(0, 150) + (sorted ? "/F" : ""));
    link.SetTableFile(table);
    link.SetColumn(column);
    link.SetFirstRow(first);
    link.SetLastRow(last);
    // An identical link is not stored twice. When the stack is at its limit, entry 0 gives way
    // before the new link is pushed.
    if (!NomencStackHasLink(*NomencLinks, link)) {
      if (NomencStackCount(*NomencLinks) >= kNomencLinkLimit) NomencStackDelete(*NomencLinks, 0);
      NomencStackPush(*NomencLinks, link);
    }
  }
  g_.ShowCursorStatus();
}

void Items::PickFromNomenclature() {
  const int32_t row = St().currentRow, column = St().currentColumn;
  NomencLink link;
  int index = -1;
  if (NomencLinks) NomencStackFind(*NomencLinks, row, column, NomencLinkTableName(g_.TableName()), index, link);
  std::string name;
  const bool linked = index >= 0;
  // A linked cell opens its list at once and always starts from the cell's text. Without a link
  // the dialog asks for both, and that choice is remembered.
  uint8_t startFromCell = 1;
  if (linked) {
    name = link.Name();
  } else {
    startFromCell = remembered.searchAfterOpen;
    if (!RunOpenNomenclatureDialog(name, startFromCell)) return;
    remembered.searchAfterOpen = startFromCell;
    name = TrimBlanks(name);
    if (name.empty()) return;
  }
  // ".BSF" when the list has no extension; a trailing "/F" (shown sorted) stays last.
  const bool sorted = name.size() > 2 && UpcaseCyrText(name.substr(name.size() - 2)) == "/F";
  // The extension must go before the mark, so "/F" is taken off first and put back afterwards:
  // "goods/F" becomes "goods.BSF/F".
  name = AddBsfExtension(sorted ? name.substr(0, name.size() - 2) : name) + (sorted ? "/F" : "");
  // The cell's text is sought as it stands: only the blanks at its ends go, so "dark red"
  // is never sought as "darkred".
  std::string start;
  if (startFromCell) start = TrimBlanks(GetTableCell(T(), row, column));
  std::string record(static_cast<size_t>(kRecordBufferSize), '\0');
  int32_t kind = 0;
  std::string text;
  bool picked = false;
  RunNomenclature(name, start, record.data(), kind, text, picked, &f_);
  // The lock is checked only after something was picked, so the list can be opened and read while
  // editing is locked.
  if (!picked || !RequireEditUnlocked()) return;
  text = TrimBlanksSide(text, 2);
  const size_t width = static_cast<size_t>(T().format->columns[static_cast<size_t>(column)].width);
  // Cut to the column's width and trimmed once more, since the cut may fall right after a blank
  // between two words.
  if (text.size() > width) text = TrimBlanksSide(text.substr(0, width), 2);
  g_.EditBox()->setText(platform::ToQString(text));
  g_.StoreEditBox();
  g_.RedrawGrid();
}

}  // namespace

// A new Items for each command: nothing but the remembered answers carries over, and the form must
// already have its grid.
bool RunMoreBuiltinCommands(TForm4& form, int32_t tag) { return Items(form).Run(tag); }

}  // namespace qdw
