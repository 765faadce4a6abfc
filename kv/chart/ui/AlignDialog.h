#pragma once
// TAllignDlg, the align dialog: the direction, the edge or centre to line up on, and how
// to spread the objects along the other axis. Also installs the chart model's dialogs
// (this one and the integer question of the node commands) into its hooks.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string_view>

class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace kv {

class TAllignDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TAllignDlg(QWidget* parent = nullptr);

  // The chosen item of a group, or -1.
  static int32_t ItemIndex(const QGroupBox* group);
  static void SetItemIndex(QGroupBox* group, int32_t index);

  QLabel* Label1;
  QGroupBox* RadioGroup1;
  QGroupBox* RadioGroup2;
  QGroupBox* RadioGroup3;
  QPushButton* Button1;
  QPushButton* Button2;
  bool ok = false;

  void Button1Click();
  void Button2Click();
  void RadioGroup1Click();
};

// The texts of the run (system messages) put into a made dialog.
void FillAlignDialog(TAllignDlg& dialog, std::string_view prompt);
void UpdateAlignByLabels(TAllignDlg& dialog);
std::unique_ptr<TAllignDlg> BuildAlignDialog(std::string_view prompt);
bool RunAlignDialog(std::string_view prompt, int32_t& direction, int32_t& edge, int32_t& spreading);

void InstallChartDialogs();

}  // namespace kv
