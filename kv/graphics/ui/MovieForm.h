#pragma once
// TMovieForm: the frames of a picture collection played as a movie in a modal window,
// enlarged by a whole zoom, stepped or timed, once or in a loop, with a track bar to
// jump to any frame; the collection is exported from here as an AVI movie or an
// animated GIF.
#include <QDialog>
#include <cstdint>
#include <memory>

#include "kv/graphics/IRect.h"

class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace kv {

struct PixCollObj;
class TPaintBox;
class TUpDown;

// The movie settings; they stay in effect for the next opening.
extern int32_t MovieZoom;   // 1..8
extern int32_t MovieFrame;  // 0-based
extern uint8_t MovieWrap;
extern int32_t MovieRate;  // frames per second
extern PixCollObj* MovieCollection;
extern uint8_t MovieBusy;  // while set, painting does nothing

class TMovieForm : public QDialog {
  Q_OBJECT
 public:
  explicit TMovieForm(QWidget* parent = nullptr);

  TPaintBox* movbox;
  QToolButton* SBStart;
  QToolButton* SBStop;
  QToolButton* SBWrap;
  QToolButton* SBFrameUp;
  QToolButton* SBFrameDn;
  QLabel* Label1;  // the rate
  QLabel* Label3;  // the frame, from 1
  TUpDown* UpDown1;
  QSlider* TrackBar1;
  QPushButton* Button1;  // avi
  QPushButton* Button2;  // gif
  QTimer* Timer1;

  void movboxPaint();
  void SBStartClick();
  void SBStopClick();
  void SBWrapClick();
  void SBFrameUpClick();
  void SBFrameDnClick();
  void TrackBar1Change();
  void UpDown1ChangingEx(int value);
  void Timer1Timer();
  void Button1Click(bool gif);

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void SetPlaying(bool playing);
};

void CentreRectIn(TRect& r, const TRect& bounds);
void SetupMovieForm(TMovieForm& form);
void PaintMovieFrame(TMovieForm& form);
// The form as ShowMovieWindow fills it, not yet shown: the modal road uses it, and tests
// read it without blocking. The collection must outlive the form.
std::unique_ptr<TMovieForm> BuildMovieForm(int32_t x, int32_t y, int32_t zoom, PixCollObj& coll, int32_t firstFrame);
void ShowMovieWindow(int32_t x, int32_t y, int32_t zoom, PixCollObj& coll, int32_t firstFrame);

}  // namespace kv
