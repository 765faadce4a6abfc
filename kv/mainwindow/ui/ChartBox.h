#pragma once
// The main chart's box: it shows the frame bitmap; everything else draws into the
// bitmaps. The frame is turned into a picture for the screen by FrameToImage.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace kv {

struct BMFast;

// The frame as a picture for the screen; the image is reused when it has the size.
void FrameToImage(const BMFast& frame, QImage& image);
QImage FrameImage(const BMFast& frame);

// The chart box: draws the frame bitmap; everything else draws into the bitmaps.
class TChartBox : public QWidget {
  Q_OBJECT
 public:
  explicit TChartBox(QWidget* parent = nullptr);
  ~TChartBox() override;

  BMFast& Background() { return *background_; }
  BMFast& Frame() { return *frame_; }
  std::unique_ptr<BMFast>& BackgroundOwner() { return background_; }
  std::unique_ptr<BMFast>& FrameOwner() { return frame_; }
  // New bitmaps for the box's size.
  void RecreateFrameBuffer();
  std::function<void()> firstPaint;
  std::function<void(int32_t x, int32_t y)> mouseMoved;
  // Left or right button: true for the left. Shift held: `shift`.
  std::function<void(bool left, bool shift, int32_t x, int32_t y)> mousePressed;
  std::function<void(bool left, bool shift, int32_t x, int32_t y)> mouseReleased;
  std::function<void()> doubleClicked;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  std::unique_ptr<BMFast> background_;
  std::unique_ptr<BMFast> frame_;
  QImage shown_;
  bool painted_ = false;
};

}  // namespace kv
