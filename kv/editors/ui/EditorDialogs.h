#pragma once
// The options dialogs of the main program and the chart editor, and the regular polygon
// (or star, or pyramid) dialog. Each copies its record into the controls, runs modally
// and copies the controls back only on OK.
#include <QDialog>
#include <memory>

#include "kv/foundation/SystemUtilities.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class TUpDown;

// A radio group: its buttons in a group box, the chosen one by index.
struct RadioGroup {
  QGroupBox* box = nullptr;
  QRadioButton* items[2] = {};
  int ItemIndex() const;
  void SetItemIndex(int i);
};

class TMainOptionsFormDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TMainOptionsFormDlg(QWidget* parent = nullptr);
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QGroupBox* GroupBox3;
  QGroupBox* GroupBox4;
  QCheckBox* CHBGridsVisible;
  QCheckBox* CHBScrollVisible;
  QCheckBox* CHBStatusVisible;
  QCheckBox* CHBRunChartExternal;
  QCheckBox* CHBRunTextExternal;
  QCheckBox* CHBRunVPEExternal;
  QCheckBox* CHBRunVFEExternal;
  QCheckBox* CHBMarkMouseObjects;
  QCheckBox* CHBShowRealXY;
  QCheckBox* CHBShowPrintPage;
  RadioGroup RadioGroup1;
  QPushButton* Button1;
  QPushButton* Button2;
};

class TVEOptionsFormDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TVEOptionsFormDlg(QWidget* parent = nullptr);
  RadioGroup RadioGroup1;
  RadioGroup RadioGroup2;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QPushButton* Button1;
  QPushButton* Button2;
  // Smooth lines go with the program's own canvas only.
  void RadioGroup1Click();
};

class TConfirmPolyDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TConfirmPolyDlg(QWidget* parent = nullptr);
  QGroupBox* GroupBox1;
  QGroupBox* GroupBox2;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label6;
  QLineEdit* Edit1;
  TUpDown* UpDown1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLineEdit* Edit4;
  QLineEdit* Edit5;
  QLineEdit* Edit6;
  QCheckBox* CheckBox1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

// The values the polygon dialog keeps between its runs, and the pyramid's while the
// G-code generator asks for them.
struct PolygonDialogMemory {
  int32_t starDepth = 0;
  int32_t starPeriod = 1;
  int32_t centreX = 0, centreY = 0;
};
extern PolygonDialogMemory PolygonMemory;
struct PyramidValues {
  double baseSize = 0, centreX = 0, centreY = 0, step = 0, topZ = 0;
};
extern bool PyramidMode;
extern PyramidValues Pyramid;
extern std::string ChartUnitName;

// The filled forms, not yet shown (tests read them); the Execute functions run them.
std::unique_ptr<TMainOptionsFormDlg> BuildMainOptionsDlg(const MainOptionsType& options);
std::unique_ptr<TVEOptionsFormDlg> BuildVEOptionsDlg(const VEOptions& options);
std::unique_ptr<TConfirmPolyDlg> BuildConfirmPolyDlg(int32_t corners, int32_t size, bool edge);

bool ExecuteMainOptionsDlg(MainOptionsType& options);
bool ExecuteVEOptionsDlg(VEOptions& options);
bool ExecuteConfirmPolyDlg(int32_t& corners, int32_t& size, int32_t& depth, bool& edge);

}  // namespace kv
