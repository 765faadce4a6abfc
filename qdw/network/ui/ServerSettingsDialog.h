#pragma once
// "Net Server Settings": port, pings, welcome text, fonts, colours, the log file and the
// directory ("light") servers.
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <string>

namespace qdw {

class TNetServerSettingsDlg : public QDialog {
 public:
  explicit TNetServerSettingsDlg(QWidget* parent = nullptr);
  // From the server settings and the two texts the window passes.
  void Fill(const std::string& portText, const std::string& pingText, bool showPings);
  // OK: back into the server settings and the texts.
  void ReadBack(std::string& portText, std::string& pingText, bool& showPings) const;

  QLineEdit* portEdit;
  QLineEdit* pingEdit;
  QCheckBox* showPingsBox;
  QCheckBox* saveOnExitBox;
  QPlainTextEdit* welcomeEdit;
  QSpinBox* fontSizeSpin;
  QComboBox* colourNames;
  QPushButton* swatch;
  QPushButton* logButton;
  QLineEdit* loginEdit;
  QLineEdit* passwordEdit;
  QCheckBox* signInBox;
  QPushButton* listToggle;
  QPlainTextEdit* directoryEdit;

 private:
  void ShowSwatch();
  void PickColour();
};

// The colour dialog; tests put their own chooser here.
extern QColor (*ChooseColour)(const QColor& initial, QWidget* parent);

// Runs the dialog; true on OK. Colours and log settings chosen inside it take effect at
// once, also when the dialog is then cancelled.
bool RunServerSettingsDialog(std::string& portText, std::string& pingText, bool& showPings, QWidget* parent = nullptr);

}  // namespace qdw
