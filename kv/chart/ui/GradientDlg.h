#pragma once
// The forms of the colour equalizer TEqualCDlg and the linear colour dialog TKvLinearDlg.
#include <QDialog>
#include <array>
#include <memory>

#include "kv/graphics/LineFillStyle.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace kv {

class TPaintBox;
class TUpDown;

// The values of the nine bands after preset n (1..6) applied to `values`.
void ApplyEqualizerPreset(int n, std::array<uint8_t, 9>& values);

class TEqualCDlg : public QDialog {
  Q_OBJECT
 public:
  // `preview` is the gradient shown; the dialog's own copy of it follows the sliders.
  TEqualCDlg(const GradientRec& preview, QWidget* parent = nullptr);

  std::array<QScrollBar*, 9> ScrollBars;  // ScrollBar1..ScrollBar9
  std::array<QLabel*, 9> Labels;          // Label1..Label9
  std::array<QPushButton*, 6> BitBtns;    // BitBtn1..BitBtn6
  TPaintBox* PaintBox1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  uint8_t profile[10] = {};  // the working copy

  void LoadSliders();
  void ReadSliders();
  void ScrollBar9Change();
  void Preset(int n);
  void PaintBox1Paint();

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  GradientRec preview_;
  bool suppressed_ = false;
};

class TKvLinearDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TKvLinearDlg(QWidget* parent = nullptr);

  TPaintBox* NewCBox;
  TPaintBox* OldCBox;
  TPaintBox* C1Box;
  TPaintBox* C2Box;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QGroupBox* RadioGroup1;
  std::array<QRadioButton*, 3> RadioItems;
  TUpDown* UpDown1;
  TUpDown* UpDown2;
  QScrollBar* ScrollBar1;
  QPushButton* FromBtn;
  QPushButton* ToBtn;
  QPushButton* BBSwap;
  QPushButton* Button3;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  GradientRec newRec;
  GradientRec oldRec;

  void SetControlsForKind();
  void Refresh();
  void RadioGroup1Click(int index);
  void FromBtnClick();
  void ToBtnClick();
  void BBSwapClick();
  void UpDown1Changing(int position);
  void UpDown2Changing(int position);
  void ScrollBar1Change(int position);
  void Button3Click();
  void ApplyPoint(int x, int y);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void SetAngleDegrees(double degrees);
  void ShowNewPart();
  bool suppressed_ = false;
  bool dragging_ = false;
};

std::unique_ptr<TEqualCDlg> BuildEqualizeDialog(const uint8_t (&profile)[10], const GradientRec& preview);
std::unique_ptr<TKvLinearDlg> BuildLinearDialog(const GradientRec& gradient);

// True while the dialog edits a relief (shape) gradient.
extern bool LinearDlgRelief;

}  // namespace kv
