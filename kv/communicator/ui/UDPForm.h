#pragma once
// The NET window: the UDP traffic, a hand-sent line to an address or to every partner, and
// the state of the socket. It shows what UdpMessaging keeps and lives while messaging is open.
#include <QWidget>

#include "kv/communicator/KvUDP.h"

class QLabel;
class QLineEdit;
class QTextEdit;
class QPushButton;

namespace kv::communicator {

class TUDPForm : public QWidget {
  Q_OBJECT
 public:
  explicit TUDPForm(UdpMessaging& udp, QWidget* parent = nullptr);
  // Shows the model again: lines, state, port field and visibility.
  void Refresh();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void SendClicked();
  // The window's own captions, in the configuration's language.
  void SayOwnTexts();

  UdpMessaging& udp_;
  QTextEdit* box_;
  QLineEdit *address_, *port_, *input_;
  QPushButton *send_, *exit_;
  QLabel* state_;
  QLabel *addressLabel_, *portLabel_;
  uint32_t shownClears_ = 0;
  uint64_t shownAdded_ = 0;
};

// Lets OpenUdp create the NET window and CloseUdp free it.
void InstallUdpWindow(UdpMessaging& udp);
TUDPForm* UdpWindow();

}  // namespace kv::communicator
