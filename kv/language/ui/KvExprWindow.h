#pragma once
// TKvForm6: the expression window, a small calculator. The user types an expression,
// presses "=" or Enter and sees the value the text expression evaluator gives; the
// expressions calculated stand in the combo box's history. Made once and kept.
#include <QDialog>

#include <string>

#include "kv/foundation/ValueList.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace kv {

// The start text of the next call (at most 255 characters), emptied after each use.
extern std::string ExpressionStartText;

class TKvForm6 : public QDialog {
  Q_OBJECT
 public:
  explicit TKvForm6(QWidget* parent = nullptr);

  QLabel* Label1;  // "Expression:"
  QLabel* Label2;  // "Result:"
  QLabel* Label3;  // the last expression calculated
  QLabel* Label4;  // the last result
  QComboBox* ComboBox1;
  QPushButton* Button1;  // Close
  QPushButton* Button2;  // =
  QPushButton* Button3;  // close and save the result
  QPushButton* HelpBtn;

  void Button2Click();
  void Button3Click();

  bool calculated = false;
  bool accepted = false;
  bool calculateOnShow = false;
  TypedValue lastResult;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The window itself: `text` in and out; with `accepted` the result is in `value`.
void RunExpressionForm(std::string& text, TypedValue& value, bool& accepted, bool calculateOnShow);
// The window on the shared start text; the result is dropped.
void ShowExpressionWindow();
// Fills ExpressionWindowHook.
void InstallExpressionWindow();

}  // namespace kv
