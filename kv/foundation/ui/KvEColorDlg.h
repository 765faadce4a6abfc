/*
 * Declares two dialogs whose widgets are public members, so a caller can fill, read or click them
 * directly, with or without running the form. Each has a builder that returns it in a unique_ptr,
 * so the caller owns the form. The colour picker takes its starting colour and alpha mode at
 * construction and carries its outcome in public fields.
 */
#pragma once
// The forms behind the colour dialogs: the picker TKvEColorDlg and the colour clipboard
// list TColorClipDlg. Tests build them filled without running them.
#include <QDialog>
#include <memory>
#include <string_view>

#include "kv/foundation/Colors.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace kv {

class TPaintBox;

class TKvEColorDlg : public QDialog {
  Q_OBJECT
 public:
  TKvEColorDlg(int32_t oldColor, bool alphaMode, QWidget* parent = nullptr);

  // None of the widget pointers here has an initialiser, so the constructor must set each one
  // before anything reads it.
  TPaintBox* OldBox;
  TPaintBox* NewBox;
  QLabel* HeadLabel;
  QLabel* LabelOld;
  QLabel* LabelNew;
  QLabel* LabelOld3;
  QLabel* LabelNew3;
  QLabel* LabelRed;
  QLabel* LabelGreen;
  QLabel* LabelBlue;
  QLabel* BrightLabel;
  QLabel* Bright2Label;
  QLabel* Trans1Label;
  QLabel* Trans2Label;
  QLabel* ClipColorLabel;
  QLabel* Label1;  // "<<"
  QLabel* Label2;  // ">>"
  TPaintBox* ClipShape;
  QScrollBar* rscroll;
  QScrollBar* gscroll;
  QScrollBar* bscroll;
  QScrollBar* BrScroll;
  QScrollBar* TrScroll;
  QPushButton* CopyBtn;
  QPushButton* PasteBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* HelpBtn;

  int32_t oldColor;
  int32_t newColor;
  bool alphaMode;
  // Hides the QDialog signal of the same name: a connection to that signal has to be written
  // &QDialog::accepted.
  bool accepted = false;

  void rscrollChange();
  void BrScrollChange();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void OldBoxPaint();
  void UpdateBrightnessBar();
  void ShowClipColor();
  bool brightMoving_ = false;
  bool channelsMoving_ = false;
  int32_t offsets_[3] = {};
};

class TColorClipDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TColorClipDlg(QWidget* parent = nullptr);

  QListWidget* ListBox1;
  QLineEdit* Edit1;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QPushButton* DelBtn;
  QPushButton* ClearBtn;

  void Refill();

 private:
  void Edit1Change(const QString& text);
  bool filling_ = false;
};

std::unique_ptr<TKvEColorDlg> BuildColorDialog(std::string_view caption, int32_t start, bool alphaMode);
std::unique_ptr<TColorClipDlg> BuildColorClipDialog();

}  // namespace kv
