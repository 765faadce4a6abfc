/*
 * Plays a GIF by letting a one-shot timer call the painter and showing the off-screen image the
 * painter fills. Play builds the image, then the canvas over it, then the painter; the painter's
 * answer to each call is the wait until the next one, which Schedule turns into a timer start.
 * Painting the widget only stretches the current image over the whole area.
 */
#include "kv/graphics/ui/GIFAnimationView.h"

#include <QCloseEvent>
#include <QPainter>
#include <exception>

namespace kv {

GIFAnimationView::GIFAnimationView(TGIFImage& image, QWidget* parent, std::function<int64_t()> clock)
    : QWidget(parent), image_(image), clock_(std::move(clock)) {
  if (!clock_) {
    elapsed_.start();
    clock_ = [this] { return elapsed_.elapsed(); };
  }
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

GIFAnimationView::~GIFAnimationView() { Stop(); }

QSize GIFAnimationView::sizeHint() const { return QSize(std::max(image_.Width(), 1), std::max(image_.Height(), 1)); }

void GIFAnimationView::Play() {
  Stop();
  // At least 1 by 1, so that even a picture without a size gives the canvas and the painter a real
  // image.
  frame_ = QImage(std::max(image_.Width(), 1), std::max(image_.Height(), 1), QImage::Format_RGB32);
  frame_.fill(palette().color(QPalette::Window));
  canvas_ = std::make_unique<ImageCanvas>(frame_);
  painter_ = std::make_unique<TGIFPainter>(image_, *canvas_, TRect{0, 0, frame_.width(), frame_.height()},
                                           image_.PaintFlags);
  Schedule(painter_->Start(clock_()));
  update();
}

void GIFAnimationView::Stop() {
  timer_.stop();
  if (painter_) painter_->Stop();
}

void GIFAnimationView::Schedule(int wait) {
  // A negative wait means no further tick. The timer is single-shot, so leaving it unarmed ends
  // the animation.
  if (wait >= 0) timer_.start(wait);
}

void GIFAnimationView::OnTimer() {
  if (!painter_ || !painter_->Running()) return;
  try {
    Schedule(painter_->Tick(clock_()));
  } catch (const std::exception& e) {
    // Nothing may leave a timer's handler: the animation ends and the picture says why.
    painter_->Stop();
    image_.ReportWarning(painter_.get(), 2, e.what());
  }
  update();
}

void GIFAnimationView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Window));
  if (!frame_.isNull()) p.drawImage(rect(), frame_);
}

void GIFAnimationView::closeEvent(QCloseEvent* event) {
  Stop();
  QWidget::closeEvent(event);
}

}  // namespace kv
