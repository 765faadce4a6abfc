#pragma once
// TCompForm: the compiler window. It lists the procedures of a compiled program, and the
// variables and labels of the one chosen; the contents come from the compile driver.
#include <QDialog>

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;

namespace kv {

struct TProg;

class TCompForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCompForm(QWidget* parent = nullptr);

  // Fills the lists for the program, the top program chosen.
  void Fill(const TProg& program);
  // Chooses procedure `item` (0 the top program, k its sub-program k).
  void ChooseProcedure(int item);
  void ChooseVariable(int item);

  QLabel* ProcLabel;
  QLabel* VarLabel;
  QLabel* LabLabel;
  QLabel* StateLabel;
  QLabel* ReportLabel;
  QListWidget* ProcBox;
  QListWidget* VarBox;
  QListWidget* LabBox;
  QPushButton* OkButton;

 private:
  void FillLists(int item);
  const TProg* program_ = nullptr;
};

// A filled window for the program, not shown (tests look at it).
std::unique_ptr<TCompForm> BuildCompForm(const TProg& program);
// Shows the program's structure modally (the text editor's INSPECT).
void ShowProgramStructure(const TProg& program);

}  // namespace kv
