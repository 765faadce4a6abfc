#pragma once
// TErrorForm: the modal error window in its three uses (the fatal "Cannot continue"
// window, the error list and the message window).
#include <QDialog>
#include <memory>

#include "kv/foundation/Errors.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv {

class TErrorForm : public QDialog {
  Q_OBJECT
 public:
  explicit TErrorForm(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;

 private Q_SLOTS:
  void Button1Click();
};

// The form filled with `content`, not yet shown: the modal road below uses it, and tests
// inspect it without blocking.
std::unique_ptr<TErrorForm> BuildErrorForm(const ErrorWindowContent& content, QWidget* parent = nullptr);
// Beeps when asked, shows the form modally and returns its result (1 after Ok).
int RunErrorForm(const ErrorWindowContent& content);
// Makes the error routines show their windows as TErrorForm.
void InstallErrorWindows();

}  // namespace kv
