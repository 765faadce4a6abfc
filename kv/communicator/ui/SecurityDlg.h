#pragma once
// The access list's dialogs: who may send far commands and files, the authorised nicks
// with their keys, and the small dialog for one nick and key.
#include <QDialog>

#include <string>

#include "kv/communicator/ClientSettings.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv::communicator {

class TKvNSUserDlg : public QDialog {
  Q_OBJECT
 public:
  TKvNSUserDlg(bool isNew, const std::string& nick, const std::string& key, QWidget* parent = nullptr);
  std::string Nick() const;
  std::string Key() const;

 private:
  QLineEdit *nick_, *key_;
};

// True on "Да"; nick and key take the edits' texts then.
bool ExecuteNSUserDialog(bool isNew, std::string& nick, std::string& key);

class TKvNetSecurityForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKvNetSecurityForm(const SecurityBlock& block, QWidget* parent = nullptr);
  const SecurityBlock& Result() const { return copy_; }

 private:
  void Fill();
  void FillList();
  void ReadBack();
  void Refresh();
  void Add();
  void Change();
  void Delete();
  int Listed(const std::string& nick) const;  // 0-based entry, -1 when none

  SecurityBlock copy_;
  QButtonGroup* mode_;
  QListWidget* list_;
  QCheckBox* flags_[6];
  QPushButton *add_, *change_, *delete_;
};

// Edits a copy of the block and writes it back only on "Да".
bool ExecuteSecurityDialog(SecurityBlock& block);

}  // namespace kv::communicator
