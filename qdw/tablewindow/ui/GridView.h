#pragma once
// The grid view of the main window: one table at a time in panes around its cells (row
// numbers, column titles, cells), an edit box over the cursor cell, two scroll bars, a
// corner button, the locator button and the status bar. Painting reads only the visible
// rows through the model; the edit box writes the cell back when the cursor leaves it.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QWidget>

class QTimer;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qdw/foundation/core/StatusObjects.h"
#include "qdw/foundation/tables/BaseFileObj.h"
#include "qdw/tablewindow/ui/GridModel.h"

class QLabel;
class QLineEdit;
class QScrollBar;
class QToolButton;
class QPainter;

namespace qdw {

class GridPane;

// The Windows name of the grid's font (a fixed-pitch one); mapped to an installed family.
extern std::string GridFontName;

class GridView : public QWidget {
  Q_OBJECT
 public:
  enum Pane { kScreenBox, kRowsBox, kColumnBox, kLockRowBox, kLockColBox, kLockRCBox, kLamps };
  enum { kUp = 3, kDown = 4 };

  explicit GridView(QWidget* parent = nullptr);
  ~GridView() override;

  // Menu commands (kind 1) and grid popup commands (kind 4) that keys lead to.
  std::function<void(int32_t tag)> runMenuCommand;
  std::function<void(int32_t code)> runUlCommand;
  // The caption the shown table gives the window.
  std::function<void(const std::string& title)> setTitle;

  // Tables.
  bool ShowTableInGrid(const std::string& fileName);
  void ReleaseGridTable();
  // The shown table, with its place and display settings, as the newest recent table and
  // the saved state's current one (what releasing it keeps).
  void KeepTableForNextStart();
  bool SwitchGridTable(const std::string& fileName);
  bool IsTableShown() const { return open_; }
  // The shown table as its files are now, when another program (or a program of this
  // one) changed them: rows read again, the panes laid out and redrawn, and the edit box,
  // unless the person has typed in it, showing the cell as it now is. True when anything
  // moved. Looked at before each key and mouse press and a few times a second.
  bool FollowTable();
  // Re-reads every shown row whatever the change marks say (a notice from another
  // instance): what it announced is shown.
  void RereadTable();
  bool IsActive() const { return active_; }
  BaseFileObj* Table() { return open_ ? &table_ : nullptr; }
  const std::string& TableName() const { return tableName_; }
  qdFileStatusObj& Status() { return *table_.status; }
  qdTableStatusObj& Display() { return display_; }
  GridModel& Model() { return model_; }
  void DisableGridView();
  void EnableGridView();

  // Layout and drawing.
  void LayoutGridPanes();
  void RedrawGrid();
  void FindLastVisibleRow();
  void FindLastVisibleColumn();
  QRect GetCellScreenRect(int32_t row, int32_t column, bool* cutRight = nullptr, bool* cutBottom = nullptr) const;
  void GridHitTest(int x, int y, Pane pane, int32_t& row, int32_t& column) const;
  bool IsCellOnScreen(int32_t row, int32_t column) const;
  void PaintPane(Pane pane, QPainter& p, const QRect& area);
  int32_t RowHeight() const { return rowHeight_; }
  int32_t CharWidth() const { return charWidth_; }
  int32_t RowsPerPage() const { return rowsPerPage_; }
  int32_t LastVisibleRow() const { return lastRow_; }
  int32_t LastFullRow() const { return lastFullRow_; }
  int32_t LastVisibleColumn() const { return lastColumn_; }

  // Editing and navigation.
  void PlaceEditBox(int32_t row, int32_t column);
  void ShowEditBox();
  // The grid font (GridFontName at the view's size) on the panes and the edit box.
  void ApplyGridFont();
  void StoreEditBox();
  // Tells the linked instances or network peers that the shown table changed: kind 1 its
  // cells or rows, kind 2 its layout (they reopen it). Nothing while no link is on.
  void AnnounceTableChange(int32_t kind);
  void StoreEditBoxAt(int32_t row, int32_t column);
  bool IsEditBoxChanged(int32_t row, int32_t column);
  void RevertEditBox();
  void RefreshEditBox();
  void EndCellTyping();
  void MoveCursorAndEditBox(int32_t row, int32_t column);
  void MoveGridCursor(int32_t row, int32_t column);
  void SetGridTopLeft(int32_t row, int32_t column);
  void ScrollCursorIntoView();
  void CenterGridOnCursor();
  void GoToRow(int32_t row);
  void GoToColumn(int32_t column);
  void PageGrid(int direction, bool toEnd);
  void AdvanceAfterEnter();
  void SetBlockStart(int32_t row, int32_t column);
  void SetBlockEnd(int32_t row, int32_t column);
  void ClearBlock();
  void MarkColumnBlock(int32_t column);
  void MarkRowBlock(int32_t row);
  bool GridKeyDown(int key, int shiftState);  // Windows key codes; true when handled
  void KeyReleased();  // a held key let go: the edit box comes back at the cursor
  void RunGridCommand(int32_t code);
  void SetFirstVisibleRow(int32_t row);
  void SetFirstVisibleColumn(int32_t column);
  void MoveGridView(int32_t row, int32_t column);
  void UpdateGridScrollBars(int which);

  // Status bar.
  void ShowTableSizeStatus();
  void ShowCursorStatus();
  void ShowStatusMessage(const std::string& text);
  void ShowStatusMark(const std::string& text);
  void SetStatusPanel(int i, const std::string& text);
  QString StatusPanel(int i) const;

  // The edit box; made here when nothing has needed it yet.
  QLineEdit* EditBox() { return Editor(); }
  bool IsEditBoxMade() const { return editb_ != nullptr; }
  std::function<void()> editBoxMade;
  // The view's controls Tab visits, in the order they stand: the edit box once made, the
  // scroll bars and the buttons.
  std::vector<QWidget*> FocusControls() const;
  QWidget* PaneWidget(Pane pane) const;
  QToolButton* CornerButton() const { return mButton_; }
  std::function<void()> cornerClicked;
  std::function<void()> locatorClicked;
  // The cursor, the block or the table changed: the menus' enabling follows.
  std::function<void()> stateChanged;
  // Replays the recorded events of the grid and the menus (the window knows the menus).
  std::function<void()> replayEvents;
  // Runs the command line a command left for the next release of the table; false when
  // it cannot run now.
  std::function<bool(const std::string& line)> runDeferred;
  void DrawStatusLamps();
  // Types one recorded key into the edit box (8 back, 35 end, 36 home, 37 left, 39 right,
  // 46 delete, anything else a character).
  void ReplayEditKey(int32_t key);
  bool replayTyping = false;
  int32_t typingRow = 0, typingColumn = 0;
  // While a block is dragged past an edge the grid scrolls one row or column a tick and
  // the block follows the pointer.
  void DragScrollTick();

  // Qt key to the Windows code the key map uses; 0 for keys it does not know.
  static int WindowsKeyCode(int qtKey);
  static int ShiftStateOf(Qt::KeyboardModifiers m);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  friend class GridPane;
  void DrawGridRow(QPainter& p, Pane pane, int32_t row, int y, int kind);
  void DrawCellFrame(QPainter& p, const QRect& r, uint32_t lineColour);
  void CellColours(int32_t row, int32_t column, int kind, uint32_t& text, uint32_t& back) const;
  int32_t CellWidth(int32_t column) const;
  int32_t CountRowDigits();
  void PaneMouse(Pane pane, QMouseEvent* e, int what);  // 0 down, 1 move, 2 up
  void UpdateStatusBarGeometry();
  void StartDragScroll();
  void StopDragScroll();
  bool Flag(int i) const { return display_.switches[i] != 0; }
  // The edit box is made when it is first seen on a screen or its text or keys are used:
  // a run without a screen that never edits a cell does without it (and its font). Until
  // then `box_` keeps what the box would hold.
  QLineEdit* Editor();
  void PlaceEditor();  // box_'s place, length, text and colours on the made box
  bool OnScreen() const;
  QString EditText() const;
  void SetEditText(const QString& text);
  void HideEditor();
  // The box holds what the person typed, not only the cell's text as it was placed: only
  // then is it written back, never a stale copy over what another program wrote since.
  bool BoxTyped() const { return EditText() != placedText_; }
  // The box takes the cell's text, as the cell's own.
  void ShowCellInBox(const QString& text);
  // Lays out and redraws after the table's files changed.
  void ShowTableAsItIs();

  GridModel model_;
  BaseFileObj table_;
  qdTableStatusObj display_;
  std::string tableName_;
  bool open_ = false;
  bool active_ = false;
  int32_t lastRow_ = 0, lastColumn_ = 0, lastFullColumn_ = 0, lastFullRow_ = 0;
  int32_t rowHeight_ = 16, charWidth_ = 8, rowsPerPage_ = 1;
  int32_t hMargin_ = 3, vMargin_ = 2;
  int32_t digits_ = 0;
  bool typing_ = false, selecting_ = false, replace_ = false;
  int32_t keyCount_ = 0;
  // Mouse selection.
  int32_t downRow_ = 0, downColumn_ = 0, dragRow_ = 0, dragColumn_ = 0;
  QPoint downPoint_;
  int dragKind_ = 0;  // 1 cells, 2 column titles, 3 row numbers
  Pane dragPane_ = kScreenBox;
  QTimer* dragTimer_ = nullptr;
  QPoint dragPointer_;  // where a drag's pointer was last seen, on the screen
  bool fullRelayout_ = true;

  QWidget* screenBox_ = nullptr;  // the panes are GridPane widgets
  QWidget* rowsBox_ = nullptr;
  QWidget* columnBox_ = nullptr;
  QWidget* lockRowBox_ = nullptr;  // the frozen row, above the titles
  QWidget* lockColBox_ = nullptr;  // the frozen column, left of the row numbers
  QWidget* lockRCBox_ = nullptr;   // where the two meet
  QWidget* lamps_ = nullptr;       // the state lamps below the row numbers
  QLineEdit* editb_ = nullptr;
  struct BoxState {
    QRect geometry;
    int maxLength = 32767;
    QString text;
    bool inBlock = false;
    bool shown = false, readOnly = false, allSelected = false;
  } box_;
  QString placedText_;             // the cell's text as the box last took it
  int32_t boxRow_ = 0, boxColumn_ = 0;  // the cell it took it from
  // Typed text whose cell's row is gone (cut by another program or one outside the suite) is
  // said, and written nowhere.
  void SayTypedCellGone(int32_t row, int32_t column);
  QTimer* watch_ = nullptr;        // looks at the table's change marks
  std::optional<QFont> gridFont_;  // the font the box takes when it is made
  QScrollBar* vsb_ = nullptr;
  QScrollBar* hsb_ = nullptr;
  QToolButton* mButton_ = nullptr;
  QToolButton* lBtn_ = nullptr;
  QWidget* stb_ = nullptr;
  QLabel* panels_[5] = {};
};

// The current grid view of the process (empty before start-up and after shut-down).
extern GridView* CurrentGridView;

}  // namespace qdw
