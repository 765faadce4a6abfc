#pragma once
// TForm6: the calculator of the database manager. The user types an expression, sees its
// value, and may hand the value back to the caller (the table window writes it into the
// current cell). Also the history routines of the drop-down lists of past entries, shared
// with the command window and the search dialogs.
#include <QDialog>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qdw/foundation/core/HardStack.h"
#include "qdw/foundation/language/ExprValue.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qdw {

// An expression argument equal to it asks for the editor's form of the window: the value
// given is the text to evaluate, and there is no Save button.
constexpr const char* kExprWindowEditorMarker = "INTERNAL_TEXTEDIT_NORETURN";

// A line of the function list of the interface language: "SUM", "row1, column1, row2,
// column2", "sum of the numbers of the block".
struct FunctionListEntry {
  std::string name, arguments, meaning;
};
// The lines of a list file (name|arguments|meaning, "#" remarks); none when it is missing.
std::vector<FunctionListEntry> ReadFunctionList(std::string_view fileName);

class TForm6 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm6(QWidget* parent = nullptr);

  QLabel* Label1;      // caption 105 + ":"
  QComboBox* ComboBox1;
  QLabel* ExprLabel;   // the last evaluated expression
  QLabel* Label2;      // caption 187 + ":"
  QLabel* ValueLabel;  // its value
  QPushButton* EqualsBtn;
  QPushButton* SaveBtn;
  QPushButton* CloseBtn;
  QPushButton* HelpBtn;
  QLabel* FunctionLabel;       // caption 84 + ":"
  QTreeWidget* FunctionList;   // each function with its arguments; a double click writes it

  void Evaluate();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private Q_SLOTS:
  void SaveBtnClick();
  void HelpBtnClick();
  void FunctionChosen(QTreeWidgetItem* item);
};

// Window state, reset at each opening.
struct ExprWindowState {
  uint8_t resultValid = 0;
  uint8_t saved = 0;
  ExprValue result;
  uint8_t evaluateOnShow = 0;
  uint8_t numericDecimalKey = 0;
};
extern ExprWindowState ExprWindow;

// Opens the window modally. Afterwards `expression` is the last text typed; with Save,
// `saved` is 1 and `value` the last result, else `saved` is 0 and `value` empty.
void RunExpressionWindow(std::string& expression, ExprValue& value, uint8_t& saved, bool evaluateOnShow);

// The text on the list's first line (an equal line removed) and as the combo's text.
void AddComboHistoryLine(QComboBox& combo, const std::string& text);
// Moves the stack, newest first, into the list; the stack is empty afterwards.
void FillComboFromStack(HardStack& stack, QComboBox& combo);
// The list's first lines back on the stack, the first line on top.
void FillStackFromCombo(HardStack& stack, const QComboBox& combo);

}  // namespace qdw
