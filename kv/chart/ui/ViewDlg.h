#pragma once
// The forms of the scale (TScaleDlg), reference-point (TReperDlg) and scope (TScopeDlg)
// dialogs. A large value is shown on three scroll bars of three decimal digits each.
#include <QDialog>
#include <memory>

#include "kv/graphics/IRect.h"
#include "kv/graphics/ViewMapping.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kv {

constexpr int32_t kScaleMin = 1;
constexpr int32_t kScaleMax = 2000000;
constexpr int32_t kReperLimit = 500000000;

class TScaleDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TScaleDlg(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* Edit1;
  QScrollBar* ScrollBar1;
  QScrollBar* ScrollBar2;
  QScrollBar* ScrollBar3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QCheckBox* CheckBox1;
  QLabel* HintLabel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void SetLabels(int32_t oldScale);
  void Edit1Change();
  void ScrollBar1Change();
  int32_t Result() const;

 private:
  void ShowParts(int32_t v, bool allBars);
  bool busy_ = false;
};

class TReperDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TReperDlg(QWidget* parent = nullptr);

  QLabel* Label9;
  QLabel* Label10;
  QScrollBar* ScrollBar1;  // x: units, thousands, millions
  QScrollBar* ScrollBar2;
  QScrollBar* ScrollBar3;
  QScrollBar* ScrollBar4;  // y
  QScrollBar* ScrollBar5;
  QScrollBar* ScrollBar6;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QPushButton* Button1;  // sign of x
  QPushButton* Button2;  // sign of y
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLabel* HintLabel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  void FillReperLabels(int32_t x, int32_t y);
  void SetFieldValues(int64_t x, int64_t y, int source);
  void ScrollBar1Change();
  void Button1Click(QPushButton* sign);
  void Edit1Change(int source);
  IPoint Result() const;

 private:
  bool editRunning_ = false;
  bool scrollRunning_ = false;
};

class TScopeDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TScopeDlg(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QLineEdit* LabeledEdit1;  // X0
  QLineEdit* LabeledEdit2;  // Y0
  QLineEdit* LabeledEdit3;  // DX
  QLineEdit* LabeledEdit4;  // "min:", the maximum zoom
  QLineEdit* LabeledEdit5;  // "max", the minimum zoom
  QCheckBox* CheckBox1;
  QLabel* HintLabel;
  QPushButton* Ok;
  QPushButton* Cancel;

  void Show(const ScopeSettings& scope);
  // The edited scope; a field that holds no number keeps the value it was shown with.
  ScopeSettings Result() const;

 private:
  void CheckFields();
  ScopeSettings shown_;
};

std::unique_ptr<TScaleDlg> BuildScaleDialog(int32_t scale);
std::unique_ptr<TReperDlg> BuildReperDialog(IPoint point);
std::unique_ptr<TScopeDlg> BuildScopeDialog(const ScopeSettings& scope);

}  // namespace kv
