#pragma once
// "Client Security Options": from whom far commands are accepted, the authorised users
// with their keys and levels, and the related client options; and the dialog of one user
// entry.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <array>
#include <string>

namespace qdw {

class TNSUserDlg : public QDialog {
 public:
  TNSUserDlg(bool isNew, QWidget* parent = nullptr);
  void Fill(const std::string& name, const std::string& key, int32_t level);
  void ReadBack(std::string& name, std::string& key, int32_t& level) const;

  QLineEdit *NameEdit, *KeyEdit;
  QSpinBox* RightsEdit;
  QLabel* LevelLabel;
};

class TSecDlg : public QDialog {
 public:
  explicit TSecDlg(QWidget* parent = nullptr);
  // From the access list and the client options; OK writes them back (every entry locked
  // again, names lower-cased).
  void Fill();
  void Apply() const;
  void AllByDefault();
  void AddUser();
  void EditUser();
  void RemoveUser();

  std::array<QRadioButton*, 4> RadioGroup1{};
  QListWidget* ListBox1;
  QCheckBox *AllowKeyChange, *AllowLevel2, *DisplayFar, *AutoReceiving, *LaunchOnSend, *LaunchOnReceive;
  QCheckBox *AllowUpdate, *AcceptBlock, *ShowService;
  QPushButton *EditButton, *AddButton, *RemoveButton, *DefaultButton, *HelpButton;
};

// Runs the entry dialog on the values; true on OK.
bool RunUserEntryDialog(bool isNew, std::string& name, std::string& key, int32_t& level, QWidget* parent = nullptr);
// The entry dialog's road; tests put their own here.
extern bool (*UserEntryDialog)(bool isNew, std::string& name, std::string& key, int32_t& level, QWidget* parent);
void RunSecurityDialog(QWidget* parent = nullptr);

}  // namespace qdw
