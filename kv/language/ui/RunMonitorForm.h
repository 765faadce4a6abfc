#pragma once
// TKvForm7: the run monitor window. It shows the state the run machine keeps in
// RunMonitor.h: the message and note lines, the two bars the program drives and the
// gauges of the run-time's resources, with Cancel, which stops the run.
#include <QDialog>

#include "kv/language/run/RunMonitor.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kv {

class TKvForm7 : public QDialog, public RunMonitorView {
  Q_OBJECT
 public:
  explicit TKvForm7(QWidget* parent = nullptr);

  void ShowState(const RunMonitorState& state) override;
  void SetMonitorVisible(bool visible) override;
  void ProcessPending() override;

  QLabel* Label4;  // the message line
  QLabel* Label1;  // the note line
  QLabel* Label2;  // "Command:"
  QLabel* Label3;  // "Process:"
  QProgressBar* ProgressBar1;
  QProgressBar* ProgressBar2;
  QProgressBar* ProgressBar3;  // cash:
  QProgressBar* ProgressBar4;  // sub:
  QProgressBar* ProgressBar5;  // lev:
  QProgressBar* ProgressBar6;  // var:
  QProgressBar* ProgressBar7;  // net:, hidden
  QLabel* NetLabel;
  QPushButton* Button1;  // Cancel
  QPushButton* Button2;  // Stop, hidden

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
};

// Makes OpenRunMonitor show TKvForm7.
void InstallRunMonitor();
// After a stop the person asked for: the modal windows the program opened (a dialog form,
// a message, a chooser) close as cancelled, so that it reaches its next statement.
void CloseTheRunsDialogs();
// For runs without a screen: no window, but pending events are still handled.
void InstallUnseenRunMonitor();

}  // namespace kv
