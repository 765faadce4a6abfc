#pragma once
// TVCollForm, the chart-collection browser: a row of thumbnails with their numbers and
// names below, a scroll bar, the menu of the collection commands and Ok / Cancel. Ok
// returns the current entry; the chosen object goes to the edit state's scratch object.
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>

#include "kv/foundation/MenuFile.h"

class QLabel;
class QMenuBar;
class QPushButton;
class QScrollBar;

namespace kv {

class TPaintBox;

class TVCollForm : public QDialog {
  Q_OBJECT
 public:
  explicit TVCollForm(QWidget* parent = nullptr);
  ~TVCollForm() override;

  TPaintBox* fbox;
  TPaintBox* nbox;
  QScrollBar* ScrollBar1;
  QLabel* Label1;
  QPushButton* OkBtn;
  QPushButton* CancelBtn;
  QMenuBar* MainMenu1;
  MenuTree menu;
  MenuCommandStore commands;

  void PaintCollectionThumbnails();
  void PaintCollectionNames();
  void fboxMouseDown(int32_t x);
  void ScrollBar1Scroll(int position);
  void OkBtnClick();
  void UpdateCaption();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool closingByResult_ = false;
};

// Menu, captions, the collection from the browser's file, the cell size.
void SetUpCollectionBrowser(TVCollForm& form);
// The hook entry: index 3 on entry asks for the read-only menu; on Ok the file name and
// the current entry come back and the entry is in the scratch object.
void BrowseChartCollection(bool& chosen, std::string& fileName, int32_t& index);
// Entry `index` of the file into the scratch object without showing the browser.
void LoadChartCollectionItem(const std::string& fileName, int32_t index);
void InstallCollectionBrowser();

}  // namespace kv
