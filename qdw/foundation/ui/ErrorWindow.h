#pragma once
// TForm2: the error-list window, also used to show a list of texts and to ask the user
// to agree to one. The list routines in qdw/foundation/dialogs/ErrorList.h decide what it
// shows; this file only shows it.
#include <QDialog>
#include <memory>

#include "qdw/foundation/dialogs/ErrorList.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace qdw {

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);
  void Fill(const ErrorListContent& content);

  QPushButton* Button1;
  QListWidget* ErrListBox;
  QLabel* Label1;
  QLabel* Label2;
  QPushButton* Button2;

 private Q_SLOTS:
  void Button1Click();
};

// The window filled with the content, not shown (tests inspect it without blocking).
std::unique_ptr<TForm2> BuildErrorWindow(const ErrorListContent& content, QWidget* parent = nullptr);
// The window that is shown at the moment, else null.
TForm2* ShownErrorWindow();
// Makes the list routines show their lists in TForm2.
void InstallErrorListWindows();

}  // namespace qdw
