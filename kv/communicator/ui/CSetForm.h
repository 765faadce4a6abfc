#pragma once
// The communicator's settings dialog: it edits a working copy of the settings record.
#include <QDialog>

#include "kv/communicator/ClientSettings.h"

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kv::communicator {

class TCSetForm : public QDialog {
  Q_OBJECT
 public:
  // While the client is active its address, ports and packet size cannot be edited.
  TCSetForm(ClientSettings& working, bool active, QWidget* parent = nullptr);
  // Reads the controls back into the working copy (on OK).
  void ReadBack();

 private:
  void Fill();
  void FindServer(bool all);

  ClientSettings& working_;
  QLineEdit *nick_, *address_, *chatPort_, *filePort_, *packet_, *signal_, *serverName_;
  QSpinBox* fontSize_;
  QListWidget* colours_;
  QCheckBox *popupChat_, *popupFile_;
};

// True on "Да": the working copy holds what the user set.
bool ExecuteClientSettingsDialog(ClientSettings& working, bool active);

}  // namespace kv::communicator
