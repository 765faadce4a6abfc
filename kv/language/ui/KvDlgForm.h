#pragma once
// TKvDForm: the window of a dialog form, built control by control as its description
// runs and shown modally by the description's SHOW line. The words and the values live
// in kv/language/dialogs/DialogForms.h; this is their window.
#include <QDialog>

#include <map>
#include <memory>
#include <vector>

#include "kv/language/dialogs/DialogForms.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace kv {

class TTableUnit;

class TKvDForm : public QDialog, public DialogWindow {
  Q_OBJECT
 public:
  explicit TKvDForm(QWidget* parent = nullptr);
  ~TKvDForm() override;

  void AddControl(int32_t entry, const DialogControlPlan& plan) override;
  void AddRadioItem(std::string_view caption) override;
  void SelectRadioItem(int32_t index) override;
  void GetValue(const DialogControlEntry& entry, TypedValue& value) override;
  void SetValue(DialogControlEntry& entry, const TypedValue& value) override;
  void PrepareEntry(DialogControlEntry& entry, const TableSettings& settings) override;
  int32_t ShowModal() override;
  std::string FinishEntry(DialogControlEntry& entry, bool isResult) override;
  void RefreshTable(const DialogControlEntry& entry, int32_t row) override;
  std::string TableQuery(const DialogControlEntry& entry, std::string_view what) override;
  void SetEnabled(bool enabled) override;

  // One tick of the movie timer (10 ms while the window is shown).
  void Timer1Timer();
  // The frame a movie entry shows (its number from 1), 0 when it has no collection.
  int32_t MovieFrame(int32_t entry) const;
  TTableUnit* Table(int32_t entry) const;

  QTimer* Timer1;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  struct Controls {
    QWidget* primary = nullptr;
    QWidget* secondary = nullptr;
    QLabel* label = nullptr;
    std::vector<QImage> frames;  // movies
    TTableUnit* table = nullptr;
    std::string base;  // tables
  };
  void Clicked(int32_t entry, int32_t modalResult);
  void LoadPicture(int32_t entry, const std::string& source);
  void LoadMovie(int32_t entry, const std::string& source, DialogControlEntry* e);
  bool HasMovie() const;
  std::map<int32_t, Controls> controls_;
  QGroupBox* lastRadio_ = nullptr;
};

// Fills DialogWindowFactory so that descriptions can build windows, and the dialog
// hooks of the run-time (the line executor and the dialog questions).
void InstallDialogWindows();

}  // namespace kv
