#pragma once
// TPicSelectDlg, "Select picture": the user picks a picture-collection file, one of its
// frames in a thumbnail strip, whether only the first frame is used, and a transparent
// colour; the collection can be played as a movie first.
#include <QDialog>
#include <cstdint>
#include <memory>
#include <string>

#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace kv {

class TPaintBox;

// What the caller hands in and gets back.
struct PicSelectRec {
  std::string name;  // at most 255 characters
  uint8_t firstFrameOnly = 0;
  int32_t frame = 0;  // from 1
  uint8_t transparent = 0;
  int32_t transparentColor = -1;  // -1 while the transparent flag is off
};

class TPicSelectDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TPicSelectDlg(QWidget* parent = nullptr);
  ~TPicSelectDlg() override;

  TPaintBox* vbox;
  QPushButton* BtnVL1;
  QPushButton* BtnVR1;
  QPushButton* BtnVL2;
  QPushButton* BtnVR2;
  QPushButton* Button1;  // Ok
  QPushButton* Button2;  // Cancel
  QPushButton* Button3;  // open file
  QComboBox* ComboBox1;
  QLabel* Label1;
  QCheckBox* CheckBox1;  // first frame only
  QCheckBox* CheckBox2;  // transparent colour
  QToolButton* SBMovie;
  QWidget* Shape1;

  // The dialog's state; a nested selector has its own.
  std::string fileName;
  PixCollObj collection;
  int32_t transparentColor = 0;
  uint8_t noPicture = 1;
  uint8_t listMode = 0;
  int32_t mode = 0;
  PicViewSettings stripSettings;

  void OpenPicSelectFile(const std::string& name);
  void OpenPicSelectPicture(const std::string& name);
  void TakePicSelectColor();
  void ShowPicSelectInfo();
  void UpdatePicSelectButtons();

  void FormShow();
  void vboxPaint();
  void vboxMouseDown(Qt::MouseButton button, int x);
  void ScrollStrip(int32_t by);
  void Button3Click();
  void ComboBox1Change();
  void Shape1MouseDown();
  void SBMovieClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void ShowShapeColor();
  void StripButtons(QAbstractButton* out[4]);
};

// The dialog set up as SelectPicture sets it up, not yet shown: the modal road uses it,
// and tests read it without blocking.
std::unique_ptr<TPicSelectDlg> BuildPicSelectDlg(const std::string& name, int32_t mode);
// Mode: -2 clears "first frame only", -1 ticks it, a frame number leaves it. A name
// starting "<O>" offers the pictures the scene has loaded instead of a file choice.
bool SelectPicture(PicSelectRec& rec, int32_t mode);
// The chooser of the picture slot: the name relative to the working folder in and out,
// the frame in (as the mode) and out, and the transparent colour (-1 when off). Cancel
// empties the name and gives frame 0.
void SelectPictureFile(bool& ok, std::string& fileName, int32_t& frame, int32_t& color);

}  // namespace kv
