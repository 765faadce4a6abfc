#pragma once
// The small dialogs of the pixel editor: the block-operation chooser, the text line of
// the text tool, the new picture collection and the sound file of a collection. Each is
// built filled (tests read it without blocking) and run by one function.
#include <QDialog>
#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

namespace kv {

class TPEditBForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPEditBForm(QWidget* parent = nullptr);
  QPushButton* FillBtn;
  QPushButton* HMirrorBtn;
  QPushButton* VMirrorBtn;
  QPushButton* ColorBtn;
  QPushButton* FillRBtn;
  QPushButton* RotateBtn;
  QPushButton* ToClipBoardBtn;
  QPushButton* FromClipBoardBtn;
  QPushButton* ExportBtn;
  QPushButton* ImportBtn;
  QToolButton* SBImport;
  QToolButton* C1Btn;
  QToolButton* P1Btn;
  QPushButton* CancelBtn;
  void FillBtnClick(QWidget* sender);
};

// The chosen operation of the last chooser: 1..13, 0 when closed without one.
extern int32_t BlockOperationCode;
// `clipboardBitmap` and `squareFilled` enable "from the clipboard" and "Put".
std::unique_ptr<TPEditBForm> BuildPEditBForm(bool clipboardBitmap, bool squareFilled);
int32_t ChooseBlockOperation();

class TKvPEditText : public QDialog {
  Q_OBJECT
 public:
  explicit TKvPEditText(QWidget* parent = nullptr);
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;  // Apply
  QPushButton* Button2;  // Font
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  void Button1Click();
  void Button2Click();
};

// The preview the text tool sets: the text and font at its point, on its background.
using PixelTextApply = std::function<void(const std::string& text, const QFont& font)>;
extern PixelTextApply PixelTextApplyAction;
// Picks the font of the text line; the window sets it, tests replace it.
extern std::function<bool(QFont& font)> PixelTextFontDialog;
std::unique_ptr<TKvPEditText> BuildPEditText(const QFont& font, int32_t background);
bool AskPixelText(std::string& text, QFont& font, int32_t background);

class TNewPicColDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TNewPicColDialog(QWidget* parent = nullptr);
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLineEdit* Edit1;  // name
  QLineEdit* Edit2;  // width
  QLineEdit* Edit3;  // height
  QGroupBox* RadioGroup1;
  QRadioButton* Depth24;
  QRadioButton* Depth32;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

std::unique_ptr<TNewPicColDialog> BuildNewPicColDialog(int32_t width, int32_t height, int32_t depth,
                                                       const std::string& name);
// Sizes that are not whole numbers are shown in the field and keep the dialog open.
void AskNewCollection(int32_t& width, int32_t& height, int32_t& depth, bool& ok, std::string& name);

class TSetSndForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSetSndForm(QWidget* parent = nullptr);
  QLabel* SndFileLabel;
  QLineEdit* SndFileLEdit;
  QPushButton* BrowseBtn;
  QPushButton* PlayBtn;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  void BrowseBtnClick();
  void PlayBtnClick();
};

// The browse action of the sound dialog: a file for the mask, empty when cancelled.
extern std::function<std::string(const std::string& mask)> SoundBrowseHook;
std::unique_ptr<TSetSndForm> BuildSetSndForm(const std::string& file);
bool AskSoundFile(std::string& file);

}  // namespace kv
