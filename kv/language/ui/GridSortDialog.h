#pragma once
// The table grid's sort dialog: the order (texts, numbers or dates, either way) and up to
// three key columns of the block the grid sorts; numbers and dates take one key.
#include <QDialog>

#include <cstdint>
#include <memory>

#include "kv/language/dialogs/TableGrid.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kv {

struct GridSortChoice {
  char order = '+';
  int32_t key1 = 0, key2 = 0, key3 = 0;  // columns of the base; 0 none
};

class TGridSortDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TGridSortDlg(QWidget* parent = nullptr);
  QLabel* BlockLabel;
  QComboBox* OrderBox;
  QComboBox* Key1Box;
  QComboBox* Key2Box;
  QComboBox* Key3Box;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;

  // Keys 2 and 3 are offered only for the text orders.
  void OrderChanged();
};

// The dialog filled for the grid's block and its current column, not yet shown.
std::unique_ptr<TGridSortDlg> BuildGridSortDialog(QWidget* parent, const TableGrid& grid);
GridSortChoice ReadGridSortDialog(const TGridSortDlg& dialog);
// Shows the dialog; false when it was cancelled.
bool AskGridSort(QWidget* parent, const TableGrid& grid, GridSortChoice& choice);

}  // namespace kv
