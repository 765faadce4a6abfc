#pragma once
// A window part that plays a GIF picture: the painter runs on the window's thread, woken
// by a single-shot timer at each frame's due time, and stops when the window closes.
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "kv/graphics/GIFPainter.h"
#include "kv/graphics/ui/ImageCanvas.h"

namespace kv {

class GIFAnimationView : public QWidget {
 public:
  // The picture must outlive the view. The clock gives milliseconds; by default a
  // monotonic one.
  explicit GIFAnimationView(TGIFImage& image, QWidget* parent = nullptr,
                            std::function<int64_t()> clock = nullptr);
  ~GIFAnimationView() override;
  void Play();
  void Stop();
  bool Playing() const { return painter_ && painter_->Running(); }
  const QTimer& Timer() const { return timer_; }
  TGIFPainter* Painter() { return painter_.get(); }
  const QImage& Frame() const { return frame_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  QSize sizeHint() const override;

 private:
  void Schedule(int wait);
  void OnTimer();

  TGIFImage& image_;
  std::function<int64_t()> clock_;
  QElapsedTimer elapsed_;
  QTimer timer_;
  QImage frame_;
  std::unique_ptr<ImageCanvas> canvas_;
  std::unique_ptr<TGIFPainter> painter_;
};

}  // namespace kv
