#pragma once
// The report window shown while a command line runs (the line, a status line, progress
// of the table operation and of the program, gauges of the run-time structures, Cancel
// and Stop), and the command window in which the user types a command line.
// First, before Qt defines its "slots" keyword: the engine has a field of that name.
#include "qdw/foundation/core/IArrayObj.h"

#include <QDialog>

#include <cstdint>
#include <string>

#include "qdw/foundation/core/HardStack.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QComboBox;

namespace qdw {

class TForm7 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm7(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;  // status line
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;  // the command line, later the process line
  QProgressBar* ProgressBar1 = nullptr;
  QProgressBar* ProgressBar2 = nullptr;
  QProgressBar* Gauges[5] = {};  // lev, cash, sub, var, net
  QLabel* GaugeLabels[5] = {};
  QPushButton* Button1 = nullptr;  // Cancel
  QPushButton* Button2 = nullptr;  // Stop

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override;  // Escape
};

TForm7* ReportWindow();  // nullptr while none is shown
void ShowReportWindow(const std::string& commandLine);
void ReportStatusText(const std::string& text);
void ReportCommandProgress(int32_t value);
void ReportProcessProgress(int32_t value);
void ReportProcessLine(const std::string& text);
void UpdateReportGauges();
void SetGaugePosition(QProgressBar* bar, int32_t value, int32_t maximum);
void CloseReportWindow();
// While the main window is disabled for a wait, the report window stays live: its Cancel
// and Escape are how the person stops what waits.
void KeepReportWindowLive();
// The command ends on its own (QUIT): the window may close as the application does.
void LetReportWindowClose();
// The open report window's texts in the interface language (after a language switch).
void SetReportWindowTexts();

class TForm5 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm5(QWidget* parent = nullptr);
  QLabel* Label1 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QPushButton* Button1 = nullptr;  // Ok
  QPushButton* Button2 = nullptr;  // Cancel
  QPushButton* Button3 = nullptr;  // browse
  QPushButton* HelpBtn = nullptr;
  bool okPressed = false;
  void Browse();
};

extern HardStack* CommandHistory;  // 32 lines, newest on top
// Builds the command window for a call; tests drive the form before it runs.
TForm5* BuildCommandWindow(const std::string& prompt, const std::string& command, int32_t mode);
// Reads the result back and frees the form.
void FinishCommandWindow(TForm5* form, std::string& command, bool& accepted);
void RunCommandWindow(const std::string& prompt, std::string& command, bool& accepted, int32_t mode);

}  // namespace qdw
