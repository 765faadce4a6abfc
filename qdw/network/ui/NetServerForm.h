#pragma once
// The network server's window: Listen and Stop, the connected users with their connected
// times, the coloured event log, a text to all users, bans, the settings and the log view.
// It shows the ServerCore; the core runs the same without it.
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

#include "qdw/network/server/ServerCore.h"

namespace qdw {

class TNetServerForm : public QWidget, public ServerView {
 public:
  explicit TNetServerForm(QWidget* parent = nullptr);

  // ServerView
  void Show(const std::string& sender, const std::string& text, int colourRole) override;
  void UsersChanged() override;
  void TimesChanged() override { RefreshConnectedTimes(); }
  void Indicator(uint32_t colour) override;
  void StateChanged() override { UpdateServerForm(); }

  void SetServerCaptions();
  void ApplyServerColours();
  void UpdateServerForm();
  void RefreshConnectedTimes();
  void ClearOutput();

  // The buttons' handlers.
  void Button1Click();  // Listen
  void Button2Click();  // Stop
  void Button3Click();  // send to all
  void Button4Click();  // Settings
  void Button5Click();  // Ban
  void Button6Click();  // Ban All
  void Button7Click();  // View Log File

  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Button6, *Button7;
  QLabel *Label1, *Label2, *Label3;
  QListWidget* ListBox1;
  QListWidget* ListBox2;
  QTextEdit* RichEdit1;
  QLineEdit* Edit1;
  QFrame* PaintBox1;
};

// Puts the window into the server's window hooks (the table window calls it at start-up).
void InstallServerWindow();
// The window while the server exists, else null.
TNetServerForm* ServerForm();

}  // namespace qdw
