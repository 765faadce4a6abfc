#pragma once
// The forms of the line and channel attribute dialogs, and the dashed sample both draw.
#include <QDialog>
#include <memory>

#include "kv/graphics/LineFillStyle.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class TPaintBox;

// The sample background of the line dialogs (0 black, 0xFFFFFF white), black at every
// start of the line dialog.
extern int32_t LineSampleBackground;

// A band as many pixels high as the line is wide across the box, dashed along x by the
// pattern (bit k mod 32 for column k), over the background.
void PaintLineSample(TPaintBox* box, const StyledLineRec& line, int32_t background);

class TLineAttrDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TLineAttrDlg(QWidget* parent = nullptr);

  QPushButton* Button1;
  QLabel* Label2;
  QLineEdit* Edit2;
  QLabel* Label3;
  QLineEdit* Edit1;
  TPaintBox* linebox;
  TPaintBox* Shape1;
  TPaintBox* Shape2;
  QLabel* HintLabel;  // why a typed value was not taken
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* Button2;

  StyledLineRec line;  // the working copy

  void Fill();
  void Edit2Change();
  void Edit1Change();
  void Button1Click();
  void Repaint();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void ShowHint(bool bad, QLineEdit* edit);
  bool widthBad_ = false;
  bool dashBad_ = false;
};

class TChanelAttrDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TChanelAttrDlg(QWidget* parent = nullptr);

  QCheckBox* CheckBox1;
  TPaintBox* AxeBox;
  QCheckBox* CheckBox2;
  TPaintBox* PerBox;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

  ChanelLineRec lines;  // the working copy

  void Fill();
  void AxeBoxClick();
  void PerBoxClick();
  void RepaintBoxes();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
};

// A line is shown when it has a pattern and a width.
bool LineIsShown(const StyledLineRec& line);

std::unique_ptr<TLineAttrDlg> BuildLineAttrDialog(const StyledLineRec& line);
std::unique_ptr<TChanelAttrDlg> BuildChanelAttrDialog(const ChanelLineRec& lines);

}  // namespace kv
