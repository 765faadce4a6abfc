#pragma once
// The finder window: asks the directory of chat servers once, lists what it answers and
// lets the user take one line for the settings.
#include <QDialog>

#include <memory>
#include <string>

#include "platform/net/NetSockets.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace kv::communicator {

class TSSForm : public QDialog {
  Q_OBJECT
 public:
  TSSForm(const std::string& name, const std::string& signalServer, QWidget* parent = nullptr);
  ~TSSForm() override;
  // The selected line; empty when none.
  std::string Chosen() const;
  // The directory has answered, closed or failed.
  bool Finished() const { return finished_; }

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Ask();
  void Answer();
  void Done();

  std::string name_;
  std::string address_;
  int32_t port_ = 0;
  bool asked_ = false;
  bool answered_ = false;
  bool finished_ = false;
  std::unique_ptr<platform::net::TcpSocket> socket_;
  QLabel* label_;
  QListWidget* list_;
  QPushButton *ok_, *cancel_;
};

// True when the user took a line with "Използувай избрания сървър"; chosen is that line,
// left as it was when none is selected.
bool AskSignalServer(const std::string& name, const std::string& signalServer, std::string& chosen);

}  // namespace kv::communicator
