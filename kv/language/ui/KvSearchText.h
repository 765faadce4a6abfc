#pragma once
// The search and replace dialog of the text editor: a search text and a replacement text,
// each with its history for the rest of the run, and the case-sensitive option.
#include <QDialog>
#include <memory>

#include "kv/language/editor/KvTextEdit.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace kv {

class TKvSearchTextDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TKvSearchTextDlg(QWidget* parent = nullptr);
  QLabel* Label1;
  QComboBox* ComboBox1;
  QLabel* Label2;
  QComboBox* ComboBox2;
  QCheckBox* CheckBox1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void OKBtnClick();
};

// The dialog filled for the record and the replace option, not yet shown (tests read it).
std::unique_ptr<TKvSearchTextDlg> BuildSearchTextDialog(bool replace, const SearchRecord& record);
// Takes the dialog's result into the record and its lists into the histories.
void FinishSearchTextDialog(TKvSearchTextDlg& dialog, bool ok, SearchRecord& record);
bool SearchTextDialog(bool replace, SearchRecord& record);

}  // namespace kv
