#pragma once
// TKvCabForm: the cabinet transporter's window, a view of CabTransporter; and
// TOKSelfExtractDlg, the self-extractor options.
#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "kv/foundation/archives/CabTransporter.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace kv {

class TOKSelfExtractDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TOKSelfExtractDlg(QWidget* parent = nullptr);
  QLabel* Label1;
  QLineEdit* LabeledEdit1;  // window title
  QLineEdit* LabeledEdit2;  // introduction label
  QLineEdit* LabeledEdit3;  // default folder
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

bool AskSelfExtractOptions(const std::string& caption, const std::string& prompt, SelfExtractOptions& o);

class TKvCabForm : public QDialog {
  Q_OBJECT
 public:
  explicit TKvCabForm(QWidget* parent = nullptr);

  CabTransporter transporter;

  QListWidget* ListBox1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QProgressBar* ProgressBar1;
  QPushButton* StartBtn;
  QPushButton* ModeBtn;
  QPushButton* SelectBtn;
  QPushButton* DestBtn;
  QPushButton* DelBtn;
  QPushButton* AbBtn;
  QPushButton* LoadSettingsBtn;
  QPushButton* SaveSettingsBtn;
  QLabel* LabeledEdit1Label;
  QLineEdit* LabeledEdit1;

  // The file dialogs, replaceable so that tests can answer them. Names are cp1251;
  // empty (or no names) when the user cancelled.
  std::function<std::vector<std::string>(const std::string& folder)> chooseFilesToAdd;
  std::function<std::string(const std::string& folder, const std::string& name)> chooseExportTarget;
  std::function<std::string(const std::string& folder)> chooseImportCabinet;
  std::function<std::string(bool save)> chooseSettingsFile;

  void UpdateCabForm();

  void StartBtnClick();
  void ModeBtnClick();
  void SelectBtnClick();
  void DestBtnClick();
  void DelBtnClick();
  void AbBtnClick();
  void LoadSettingsBtnClick();
  void SaveSettingsBtnClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void FillList();
  bool updating_ = false;
};

// The user's window: settings from "DATA.INI", shown modally, written back when it closes.
void ShowCabTransporter();

}  // namespace kv
