#pragma once
// A private conversation's window: the conversation, a line to send and Send. Closing
// only hides it; the conversation stays with the client until it ends.
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "qdw/network/client/PrivateChats.h"

namespace qdw {

class TChatForm : public QWidget, public ChatWindowView {
 public:
  explicit TChatForm(PrivateChat& chat, QWidget* parent = nullptr);
  void AddLine(const std::string& from, const std::string& text, uint32_t colour) override;
  void SetShown(bool shown) override;
  void SetTitle(const std::string& title) override;
  void BringToFront() override;
  void KeepInFront() override { raise(); }
  void Button1Click();

  QTextEdit* RichEdit1;
  QLineEdit* Edit1;
  QPushButton* Button1;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  PrivateChat& chat_;
};

// Puts the chat windows into the private conversations' window maker.
void InstallChatWindows();

// From now on a chat window closes when asked instead of hiding: the program is ending,
// and a window that refuses would keep it from ending.
void LetChatWindowsClose();

}  // namespace qdw
