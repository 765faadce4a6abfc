#pragma once
// "Log File Settings": whether the server log is written, its name and size.
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>

#include "qdw/network/protocol/LogFile.h"

namespace qdw {

class TLogFileDlg : public QDialog {
 public:
  explicit TLogFileDlg(QWidget* parent = nullptr);
  void Fill(const LogSettings& s);
  void ReadBack(LogSettings& s) const;

  QCheckBox* activeBox;
  QCheckBox* stampedBox;
  QCheckBox* rewriteBox;
  QLineEdit* nameEdit;
  QLineEdit* maxEdit;
};

// The dialog filled from `settings`; OK replaces them and gives true.
bool RunLogFileDialog(LogSettings& settings, QWidget* parent = nullptr);

}  // namespace qdw
