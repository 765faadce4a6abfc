#pragma once
// The nomenclature viewer: a modal window that shows a table as a pick list in a grid of
// its own (title, row-number and cell panes, an edit box over the cursor cell), lets the
// user edit cells, add, insert and delete rows, search and switch files, and returns the
// row picked. Rows are read through the grid model's record cache, so a table of any
// length opens and scrolls reading only what is shown.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QDialog>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

#include "qdw/foundation/core/StatusObjects.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/tablewindow/NomencViewerState.h"
#include "qdw/tablewindow/ui/GridModel.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPainter;
class QPushButton;
class QScrollBar;
class QToolButton;

namespace qdw {

class NomencPane;

class TRunNomencDlg : public QDialog {
  Q_OBJECT
 public:
  enum PaneKind { kScreenBox, kColumnBox, kRowsBox };
  explicit TRunNomencDlg(QWidget* parent = nullptr);
  ~TRunNomencDlg() override;

  // Table.
  bool OpenNomencTable(const std::string& file);
  void CloseNomencTable();
  bool IsOpen() const { return open_; }
  bool IsActive() const { return active_; }
  BaseFileObj& Table() { return table_; }
  qdFileStatusObj& Status() { return *table_.status; }
  qdTableStatusObj& Display() { return display_; }
  GridModel& Model() { return model_; }
  void BlockNomencViewer();
  void UnblockNomencViewer();

  // Grid.
  void LayoutNomencViewer();
  void RedrawNomencGrid();
  void FindNomencLastRows();
  void FindNomencLastColumns();
  void ShowNomencSizeLabel();
  void PlaceNomencEditBox(int32_t row, int32_t column);
  void ShowNomencEditBox();
  void StoreNomencEditAt(int32_t row, int32_t column);
  void StoreNomencEdit();
  void MoveNomencCursor(int32_t row, int32_t column);
  void MoveNomencCursorAndEditBox(int32_t row, int32_t column);
  void MoveNomencCursorToRow(int32_t row);
  void MoveNomencCursorToColumn(int32_t column);
  void ScrollNomencCursorIntoView();
  void ScrollNomencTo(int32_t row, int32_t column, bool forced);
  void PageNomencRows(bool up, bool toEnd);
  void SetNomencTopRow(int32_t row);
  void SetNomencLeftColumn(int32_t column);
  void UpdateNomencScrollBars(int which);
  void NomencHitTest(int x, int y, int32_t& row, int32_t& column) const;
  void SetNomencBlockStart(int32_t row, int32_t column);
  void SetNomencBlockEnd(int32_t row, int32_t column);
  void ApplyNomencFont();
  bool IsCellOnScreen(int32_t row, int32_t column) const;
  int32_t CellWidth(int32_t column) const;
  int32_t RowHeight() const { return rowHeight_; }
  int32_t RowsPerPage() const { return rowsPerPage_; }
  int32_t LastRowDrawn() const { return lastRow_; }
  int32_t LastFullRow() const { return lastFullRow_; }
  int32_t LastColumnDrawn() const { return lastColumn_; }
  int32_t HorizontalMargin() const { return hMargin_; }
  int32_t VerticalMargin() const { return vMargin_; }
  void PaintPane(PaneKind kind, QPainter& p);

  // Commands, keys and the popup menu.
  void RunNomencCommand(int32_t code);
  void RunNomencGridCommand(int32_t code);
  bool HandleNomencKey(int key, Qt::KeyboardModifiers modifiers);
  // Searches below the cursor row; the search at opening looks at the cursor row too.
  void SearchInNomenclature(bool fromCursorRow = false);
  void AddNomencRow();
  void InsertOrDeleteNomencRow(int direction);
  void SwitchNomenclatureFile();
  void CopyNomencBlock();
  void PasteNomencBlock();
  void CopyNomencCell();
  void PasteNomencCell();
  QMenu* BuildNomencPopupMenu();
  void ShowNomencPopupMenu();
  void ExecULMenuCommand(int32_t code);

  void OKBtnClick();
  void CancelBtnClick();
  void LineBtnClick();
  void EditbDblClick();

  QPushButton* SearchBtn = nullptr;
  QPushButton* SearchNextBtn = nullptr;
  QPushButton* AddBtn = nullptr;
  QPushButton* InsBtn = nullptr;
  QPushButton* DelBtn = nullptr;
  QPushButton* FileButton = nullptr;
  QToolButton* mButton = nullptr;
  NomencPane* ColumnBox = nullptr;
  NomencPane* RowsBox = nullptr;
  NomencPane* ScreenBox = nullptr;
  QScrollBar* vsb = nullptr;
  QScrollBar* hsb = nullptr;
  QLineEdit* Editb = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  QPushButton* LineBtn = nullptr;
  QPushButton* HelpBtn = nullptr;
  QMenu* ULMenu = nullptr;
  bool firstPaint = true;

  // Mouse on the cell pane (pane coordinates).
  void ScreenBoxMouseDown(int x, int y);
  void ScreenBoxMouseMove(int x, int y);
  void ScreenBoxMouseUp(int x, int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  void DrawNomencRow(QPainter& p, PaneKind pane, int32_t row, int y, int kind);
  void DrawCellFrame(QPainter& p, int left, int top, int right, int bottom);
  void HideNomencEditForKeys();
  void RunWithNomencCurrent(const std::string& line);
  void EditbKeyUp();
  void vsbScroll(int action);
  void hsbScroll(int action);
  bool Flag(int i) const { return display_.switches[i] != 0; }

  BaseFileObj table_;
  qdTableStatusObj display_;
  GridModel model_;
  int32_t lastRow_ = 0, lastColumn_ = 0, lastFullColumn_ = 0, lastFullRow_ = 0;
  int32_t rowHeight_ = 16, charWidth_ = 8, rowsPerPage_ = 1;
  int32_t hMargin_ = 3, vMargin_ = 0;
  bool open_ = false, active_ = false;
  int32_t pressRow_ = 0, pressColumn_ = 0, pressX_ = 0, pressY_ = 0;
  bool dragging_ = false, autoScrolling_ = false, movedByKeys_ = false, clicked_ = false;
  uint32_t opened_ = 0;
  int32_t keyRepeats_ = 0;
  bool replace_ = false;
  bool laying_ = false;
  bool scrollSync_ = false;
  bool searchedAtShow_ = false;
};

extern TRunNomencDlg* CurrentNomencViewer;  // the open viewer, nullptr while none is

// Opens `name` ("/F" allowed) in pick mode; `record` receives the picked row's record
// (kRecordBufferSize bytes), `text` its columns joined, `kind` 1 for a pick and 0 for a
// Line pick.
void RunNomenclature(const std::string& name, const std::string& searchText, char* record, int32_t& kind,
                     std::string& text, bool& picked, QWidget* parent = nullptr);
// The list of recent tables: column 1 of the row picked, trimmed and upper-cased.
void PickTableFromList(const std::string& listFile, std::string& tableFile, bool& picked, QWidget* parent = nullptr);
// Feeds a replayed event of the viewer to its command switches.
bool ReplayNomencEvent(int32_t mode, int32_t code);

}  // namespace qdw
