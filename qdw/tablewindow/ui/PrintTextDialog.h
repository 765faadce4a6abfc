#pragma once
// The text print of the grid's table: the dialog that sets it up, the print from the menu
// or from a program's print request, and the graphic print with its preview; the print
// hook is filled here.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QDialog>

#include <cstdint>
#include <string>

#include "qdw/tablewindow/PrintLayout.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QSpinBox;

namespace qdw {

class GridView;

class TQdWPrintDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TQdWPrintDlg(QWidget* parent = nullptr);
  void SetCaptions();
  void FillPrintDialog(const TextPrintSettings& s);
  TextPrintSettings ReadPrintDialog() const;

  TextPrintSettings settings;  // the texts of the buttons edit these directly
  QLabel* Title = nullptr;
  QLineEdit* Edit1 = nullptr;
  QSpinBox* Edit2 = nullptr;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QButtonGroup* RadioGroup1 = nullptr;
  QButtonGroup* RadioGroup2 = nullptr;
  QButtonGroup* RadioGroup3 = nullptr;
  QButtonGroup* RadioGroup4 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QPushButton* Button4 = nullptr;
  QPushButton* Button5 = nullptr;
  QPushButton* OKBtn = nullptr;
  QPushButton* CancelBtn = nullptr;
  // Stands in for the platform's printer setup dialog when set (tests); true when accepted.
  static bool (*RunPrinterSetup)(QPrinter& printer, QWidget* parent);

 private:
  void UpdateSummary();
  void AskCharacterTable();
  bool filling_ = false;
};

// The dialog on the saved settings; on OK they are stored, the border line kind is
// derived and the page's line count reset.
bool RunTextPrintDialog(QWidget* parent = nullptr);
// Prints the command machine's current table with the settings: into the text file, or
// for a port through a spool file handed to the port's CUPS queue (PortPrintQueue).
void PrintCurrentTable();
// The grid's table as text: from the menu (interactive, after the dialog) or for a
// program's request (the grid shows the table for the dialog and releases it again).
void PrintTableAsText(GridView& grid, bool interactive);
void PrintTableText(GridView& grid, bool interactive);
// The graphic print with its preview dialog (menu 108).
void PrintTableWithPreview(GridView& grid);
void InstallPrintHooks();

}  // namespace qdw
