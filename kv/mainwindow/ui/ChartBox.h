#pragma once
// The main chart's box: it shows the frame bitmap; everything else draws into the
// bitmaps. The frame is turned into a picture for the screen by FrameToImage, or by
// DrawFrameRect a band of rows at a time.
#include <QImage>
#include <QWidget>

class QPainter;
class QRect;

#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

struct BMFast;

// The frame as a picture for the screen; the image is reused when it has the size.
void FrameToImage(const BMFast& frame, QImage& image);
QImage FrameImage(const BMFast& frame);
// The frame's pixels in `rect` onto the painter at the same place, as FrameToImage shows
// them, turned through `band` (a few rows, reused) rather than a picture of the whole frame.
void DrawFrameRect(QPainter& p, const BMFast& frame, const QRect& rect, QImage& band);

// The chart box: draws the frame bitmap; everything else draws into the bitmaps.
class TChartBox : public QWidget {
  Q_OBJECT
 public:
  explicit TChartBox(QWidget* parent = nullptr);
  ~TChartBox() override;

  BMFast& Background() { return *background_; }
  // Whoever asks for the frame may draw into it.
  BMFast& Frame() {
    frameUntouched_ = false;
    return *frame_;
  }
  std::unique_ptr<BMFast>& BackgroundOwner() { return background_; }
  std::unique_ptr<BMFast>& FrameOwner() {
    frameUntouched_ = false;
    return frame_;
  }
  // New bitmaps for the box's size.
  void RecreateFrameBuffer();
  std::function<void()> firstPaint;
  std::function<void(int32_t x, int32_t y)> mouseMoved;
  // Left or right button: true for the left. Shift held: `shift`.
  std::function<void(bool left, bool shift, int32_t x, int32_t y)> mousePressed;
  std::function<void(bool left, bool shift, int32_t x, int32_t y)> mouseReleased;
  std::function<void()> doubleClicked;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  std::unique_ptr<BMFast> background_;
  std::unique_ptr<BMFast> frame_;
  QImage band_;
  // A new frame is black until someone draws into it: the screen is filled without
  // reading it.
  bool frameUntouched_ = true;
  bool painted_ = false;
};

}  // namespace kv
