#pragma once
// TOKGeneralDlg: the one small modal dialog of the database manager for messages and
// short questions (information, OK/Cancel, Yes/No/Cancel, a text or a number), and the
// drawing surface of the table locator. Each question makes its own dialog and frees it.
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qdw {

// An up-down control: two arrow buttons that step a position within 16-bit limits.
class TUpDown : public QWidget {
  Q_OBJECT
 public:
  explicit TUpDown(QWidget* parent = nullptr);
  // The limits and the position are kept as the control's 16-bit properties.
  void SetLimits(int32_t minimum, int32_t maximum);
  void SetPosition(int32_t position);
  int32_t Minimum() const { return minimum_; }
  int32_t Maximum() const { return maximum_; }
  int32_t Position() const { return position_; }
  QToolButton* UpButton;
  QToolButton* DownButton;

 Q_SIGNALS:
  void clicked();

 private:
  void Step(int delta);
  int32_t minimum_ = 0, maximum_ = 100, position_ = 0;
};

// A surface whose owner paints it and takes its mouse.
class TPaintBox : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  std::function<void(QPainter&)> onPaint;
  std::function<void(QMouseEvent*)> onMouseDown, onMouseMove, onMouseUp;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
};

class TOKGeneralDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TOKGeneralDlg(QWidget* parent = nullptr);

  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QFrame* Bevel1;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPushButton* Button1;
  TUpDown* UpDown1;
  QPushButton* HelpBtn;
  TPaintBox* LBox;

  // Sets the question and makes room for it when it needs more than one line.
  void SetQuestion(const std::string& text);
  // Asked at OK: what the dialog cannot take is said under its question (the text
  // returned) and the dialog stays open with the typing; empty lets it close.
  std::function<std::string()> refusal;

 public Q_SLOTS:
  void reject() override;  // Esc without a Cancel button and the title bar's close box

 protected:
  void paintEvent(QPaintEvent* e) override;  // FormPaint
  void keyPressEvent(QKeyEvent* e) override;

 private Q_SLOTS:
  void OKBtnClick();
  void CancelBtnClick();
  void Button1Click();
  void HelpBtnClick();
  void Edit1Change(const QString& text);
  void UpDown1Click();

 private:
  void StartReplay();
  std::string question_;  // the question before a refusal was said under it
};

// The dialog that is open, null between questions.
extern TOKGeneralDlg* CurrentGeneralDialog;

// A new dialog, made current, with the answer reset and its first paint armed.
std::unique_ptr<TOKGeneralDlg> CreateGeneralDialog();
// Shows it modally; the result of the button that closed it (1 OK, 2 Cancel, 3 No), or
// the replayed answer while a recording is replayed. The dialog stays current until the
// caller frees it with ReleaseGeneralDialog.
int RunGeneralDialog(TOKGeneralDlg& d);
void ReleaseGeneralDialog(std::unique_ptr<TOKGeneralDlg>& d);

void ShowInfoDialog(const std::string& title, const std::string& text);
void CloseGeneralDialog();
// `accept`, when given, is the OK button's text: what answering yes does (Delete).
bool AskOkCancel(const std::string& title, const std::string& question, const std::string& accept = {});
// "p#" before the prompt hides the typed characters.
bool AskTextValue(const std::string& title, const std::string& prompt, std::string& text);
// 1 Yes, 2 Cancel, 3 No.
int AskYesNoCancel(const std::string& title, const std::string& question);
bool AskNumberValue(const std::string& title, const std::string& prompt, int32_t& value, int32_t minimum,
                    int32_t maximum);

}  // namespace qdw
