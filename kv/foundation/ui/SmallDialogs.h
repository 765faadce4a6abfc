#pragma once
// The small modal dialogs many parts ask the user with: the yes/no/cancel question
// TOkDialog, the value-entry dialog TKvOKGeneralDlg (a text, or an integer beside an
// up-down control), and the font-viewer shell TBFontForm.
#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace kv {

class TPaintBox;

class TOkDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TOkDialog(QWidget* parent = nullptr);

  QPushButton* OKBtn;
  QPushButton* NoBtn;
  QPushButton* CancelBtn;
  QPlainTextEdit* Memo1;
  bool yes = false;
  bool cancelled = false;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
};

// The up-down control: two arrow buttons over a position within a range.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);
  void SetRange(int minimum, int maximum);
  void SetPosition(int position);
  int Position() const { return position_; }
  // A step past one end comes in at the other.
  bool wrap = false;
  QToolButton* upButton;
  QToolButton* downButton;

 Q_SIGNALS:
  void Clicked(int position);

 private:
  void Step(int by);
  int minimum_ = 0;
  int maximum_ = 100;
  int position_ = 0;
};

class TKvOKGeneralDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TKvOKGeneralDlg(QWidget* parent = nullptr);

  QFrame* Bevel1;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* Button1;
  TUpDown* UpDown1;
  QPushButton* HelpBtn;

  // Sizes the dialog to its prompt and, for a text, to the whole proposed answer.
  void FitToTexts();
  // Asked at OK: what the entry cannot take is said under the prompt (the text returned)
  // and the dialog stays open with the typing; empty lets it close.
  std::function<std::string()> refusal;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The buttons in a row under the bevel, and the dialog's size around them.
  void PlaceButtons();
  QString prompt_;  // the prompt before a refusal was said under it
};

class TBFontForm : public QWidget {
  Q_OBJECT
 public:
  explicit TBFontForm(QWidget* parent = nullptr);

  TPaintBox* PaintBox1;
  TPaintBox* PaintBox2;
  QPushButton* Button1;  // "<"
  QPushButton* Button2;  // ">"
  QPushButton* Button3;  // "<<"
  QPushButton* Button4;  // ">>"
};

// The forms filled as the ask operations fill them, not yet shown: the modal roads use
// them, and tests read them without blocking.
std::unique_ptr<TOkDialog> BuildYesNoDialog(std::string_view caption, std::string_view text);
std::unique_ptr<TKvOKGeneralDlg> BuildTextDialog(std::string_view caption, std::string_view prompt,
                                                 std::string_view text);
std::unique_ptr<TKvOKGeneralDlg> BuildIntegerDialog(std::string_view caption, std::string_view prompt, int32_t value,
                                                    int32_t maximum, int32_t minimum);

bool AskYesNo(std::string_view caption, std::string_view text, bool& cancelled);
bool AskText(std::string_view caption, std::string_view prompt, std::string& text);
bool AskInteger(std::string_view caption, std::string_view prompt, int32_t& value, int32_t maximum, int32_t minimum);
// Not modal; the form frees itself when closed, and goes with `owner`.
TBFontForm* ShowFontForm(QWidget* owner);

}  // namespace kv
