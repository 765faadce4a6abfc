#pragma once
// The network client's window: Start and Stop, the chat with its input line, the users
// with their access marks, Settings, the indicator and the title that blinks for unseen
// messages. It shows the NetClient; the client runs the same without it.
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include "qdw/network/client/NetClient.h"

namespace qdw {

class TNetClientForm : public QWidget, public ClientView {
 public:
  explicit TNetClientForm(NetClient& client, QWidget* parent = nullptr);

  // ClientView
  void ShowLine(const std::string& from, const std::string& text, uint32_t colour) override;
  void ClearChat() override;
  void UsersChanged() override;
  void Refresh() override { RefreshClientControls(); }
  void Indicator(uint32_t colour) override;
  bool IsActive() const override { return isActiveWindow(); }
  void Beep() override;
  void SetAlertTitle(const std::string& title) override;
  bool FileOffered() override;
  void TransferChanged() override;
  void TransferProgress() override;

  void RefreshClientControls();
  void ApplyClientLayout();
  void ApplyClientColours();
  void Button1Click();  // Start
  void Button2Click();  // Stop
  void Button3Click();  // Send
  void Button4Click();  // Settings
  void Button5Click();  // Send File
  // Offers `path` to the selected user; false (with the information dialog) when the
  // file cannot be read or a transfer runs.
  bool SendFileTo(const std::string& path);
  class TNetFileForm* fileForm = nullptr;
  class TFileSenderForm* senderForm = nullptr;
  void ListBox1DblClick();
  void GotoURL1Click();
  // A press on a progress bar: the send window, else the receive window, to the front.
  void ProgressBarPressed();

  QLabel *Label5, *Label8, *LabelFSend, *LabelFRecv;
  QFrame* PaintBox1;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
  QListWidget* ListBox1;
  QTextEdit* RichEdit1;
  QLineEdit* Edit1;
  QProgressBar *ProgressBar1, *ProgressBar2;
  QAction *Copy1, *GotoURL1;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  NetClient& client_;
  std::string selectedText_;
  // A transfer's progress shown at a steady pace: the last time, and a timer that shows
  // a report held back when no other follows.
  QTimer progressPace_;
  bool progressShown_ = false;
  double progressShownAt_ = 0;
  bool SelectedUser(std::string& nick, std::string& address) const;
  void ShowIdleBars();
  void ShowTransferProgress();
};

// Puts the window into the client's window hooks (the table window calls it at start-up).
void InstallClientWindow();
TNetClientForm* ClientForm();

}  // namespace qdw
