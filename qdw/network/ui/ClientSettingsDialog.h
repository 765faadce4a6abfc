#pragma once
// "Net Client Settings": server, ports, nick, display options, chat colours, the light
// servers and the search in them.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <string>
#include <vector>

namespace qdw {

class TNetClientSettingsDlg : public QDialog {
 public:
  explicit TNetClientSettingsDlg(QWidget* parent = nullptr);
  void Fill(const std::string& serverName, const std::string& address, const std::string& port, bool saveState,
            const std::string& nick, const std::string& filePort);
  void ReadBack(std::string& serverName, std::string& address, std::string& port, bool& saveState, std::string& nick,
                std::string& filePort) const;
  // Buttons 2 and 3: search for the name, list all.
  void Search(int mode);

  QLineEdit *LabeledEdit1, *LabeledEdit2, *LabeledEdit3, *LabeledEdit4, *LabeledEdit5, *LabeledEdit7, *LabeledEdit8,
      *LabeledEdit9;
  // Where received files land (empty: the working folder) and the only folder a far
  // GETFILE is served from (empty: none).
  QLineEdit *ReceiveFolderEdit, *ShareFolderEdit;
  QSpinBox* LabeledEdit6;
  QCheckBox *CheckBox1, *CheckBox2, *CheckBox3;
  QComboBox* ComboBox1;
  QPushButton* Shape1;
  QPlainTextEdit* Memo1;
  QPushButton *Button2, *Button3, *SecurityButton;

 private:
  void ShowShape();
  void PickColour();
};

// The pack size as kept: 0 becomes 16392, then within 512 to 50000.
int32_t ClampPackSize(int32_t n);
// The servers a list search found, in the text-list window.
void ShowServerList(const std::vector<std::string>& found);

bool RunClientSettingsDialog(std::string& serverName, std::string& address, std::string& port, bool& saveState,
                             std::string& nick, std::string& filePort, QWidget* parent = nullptr);

}  // namespace qdw
