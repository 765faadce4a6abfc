#pragma once
// The object edit dialog: title, command, place, identifier, picture and its scale, rate
// and size, title colours and the lock of one scene object. It works on a copy, which it
// animates in its preview; only OK hands the copy back.
#include <QDialog>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTimer;

namespace kv {

struct TKvObject;
struct TObjectPicture;

// The scale track bar (1..1000) against the view's zoom limits: a logarithmic scale from
// the largest zoom at the top to the smallest at the bottom.
int32_t ScaleToTrackPosition(double scale);
double TrackPositionToScale(int32_t position);
// The rate edit's value: 0..50 frames (or lines) per second.
double ClampFrameRate(double rate);

class TEditOForm : public QDialog {
 public:
  TEditOForm(TKvObject& working, QWidget* parent = nullptr);
  ~TEditOForm() override;

  void FillObjectDialog(const TKvObject& o);
  void RefreshKindControls();
  void ReadObjectDialog();

  void ObjNameLEditChange();
  void PicTypeComboBoxChange(int index);
  void TitlePosComboBoxChange(int index);
  void TitleColorShapeMouseDown(QPushButton* shape);
  void TranspButtonClick();
  void ObjPicBoxMouseDown(bool left);
  void FramesPerSecEditExit();
  void TrackBar1Change(int position);
  void SizeBtnClick();
  void DirBtnClick();
  void HelpBtnClick();
  void Timer1Timer();
  // The preview of the working copy, as its box shows it.
  QImage PreviewImage();

 private:
  QLineEdit* Edit(const char* name, int x, int y, int w, int h);
  QLabel* Label(const char* name, const QString& text, int x, int y);
  void SetShapeColour(QPushButton* shape, int32_t colour, bool clear);
  int32_t ShapeColour(QPushButton* shape) const;
  void LayoutAtBoxCentre();

  TKvObject& w_;
  bool filling_ = false;
  QLineEdit *ObjNameLEdit_, *XCoordLEdit_, *YCoordLEdit_, *ObjCommLEdit_, *RealWidthEdit_, *RealHeightEdit_,
      *FramesPerSecEdit_, *OIdentEdit_;
  QComboBox *TitlePosComboBox_, *PicTypeComboBox_;
  QSpinBox* TitleSizeUpDown_;
  QPushButton *TitleColorShape_, *TitleBackCShape_, *DrawBoxColorShape_, *TranspButton_, *OkBtn_;
  QLabel *ObjPicLabel_, *ScaleLabel_;
  QWidget* ObjPicBox_;
  QCheckBox* LockedCheckBox_;
  QSlider* TrackBar1_;
  QTimer* Timer1_;
  int32_t previewColour_ = 0x808080;
};

// A movie text's lines in the text editor, through a scratch file in a private folder; on
// OK the lines are the file's and the picture fits them about the anchor (chart units).
bool EditMovieTextInEditor(TObjectPicture& p, int32_t anchorX, int32_t anchorY);

// The dialog on the object; true when OK gave it a title or a picture (it then holds the
// result).
bool EditKvObject(TKvObject& o, QWidget* parent = nullptr);

}  // namespace kv
