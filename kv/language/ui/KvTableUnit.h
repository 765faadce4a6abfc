#pragma once
// TTableUnit: the table grid of a dialog form on the screen. It measures its font, lets
// kv/language/dialogs/TableGrid.h lay the base out in its box, draws the rows on view, and
// passes its scroll bars, keys, mouse and in-place editor to the grid.
#include <QWidget>

#include <string>
#include <string_view>

#include "kv/foundation/MenuFile.h"
#include "kv/language/dialogs/TableGrid.h"

class QKeyEvent;
class QLineEdit;
class QMenu;
class QScrollBar;
class QTimer;
class QValidator;

namespace kv {

class TTableUnit : public QWidget {
  Q_OBJECT
 public:
  explicit TTableUnit(QWidget* parent = nullptr);
  ~TTableUnit() override;

  // Opens the base with the settings; the grid is not used when this fails.
  bool Bind(const std::string& baseName, const TableSettings& settings);
  void Release();
  bool Bound() const { return bound_; }
  // Lays out again and redraws.
  void Relayout();
  // Re-reads the base (row 0: the current row stays) and shows the current cell.
  void Reload(int32_t row);
  // The current row's raw record, at most 255 bytes.
  std::string CurrentRecordText();
  std::string Query(std::string_view what);
  // One wheel step (+1 or -1) when the vertical bar is in use; false otherwise.
  bool WheelStep(int32_t step);

  // The grid's own commands, from its popup or their keys: "SORT" asks the order and the
  // keys and sorts the rows (not in a read-only grid). True when the word is the grid's.
  bool RunGridCommand(const std::string& command);
  // The popup's file in the configuration's language (KvTableGrid.mnu).
  static std::string PopupFileName();

  TableGrid& Grid() { return grid_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  QScrollBar* HorizontalBar() const { return hbar_; }
  QLineEdit* Editor() const { return edit_; }
  // While the editor holds a number its cell refused, the person stays on that cell: a
  // key or click that would leave it says the refusal again and is not carried out, so
  // the typing is mended or taken back (Escape), never dropped. True when it held.
  bool HoldRefusedEdit();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Measure();
  void PlaceControls();
  // The popup from its file, its items' keys made the grid's (with the editor's focus too).
  void LoadPopup();
  void FreePopup();
  // The popup item whose key this is runs (when enabled); true when one has it.
  bool RunPopupKey(const QKeyEvent& key);
  // The person's text into the current cell; what went wrong is said at once.
  void WriteEditedText(const QString& text);

  // The error an action of the grid left is said; a base that another program changed is
  // shown as it is now, and one that no longer opens leaves the table empty. False then.
  bool SayGridErrors();
  // What another program changed in the base is shown at once (FollowTableGrid), and
  // the current cell's editor takes the cell as it now is. True when anything moved.
  bool FollowBase();
  TableGrid grid_;
  QMenu* popup_ = nullptr;
  MenuCommandStore popupStore_;
  bool bound_ = false;
  bool placing_ = false;
  bool markSaid_ = false;  // the current cell's number too wide was said once
  bool refused_ = false;   // the editor holds a number the current cell refused
  int32_t editRow_ = 0, editColumn_ = 0;  // the cell the editor was placed on
  std::string cellBefore_;  // the current cell as the editor found it
  QScrollBar* vbar_;
  QScrollBar* hbar_;
  QLineEdit* edit_;
  class CellTextValidator* validator_;
  QTimer* watch_;  // looks at the base's change marks a few times a second
};

}  // namespace kv
