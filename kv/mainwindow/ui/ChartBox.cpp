#include "kv/mainwindow/ui/ChartBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstring>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/ui/BMFastQt.h"

namespace kv {

TChartBox::TChartBox(QWidget* parent)
    : QWidget(parent), background_(std::make_unique<BMFast>()), frame_(std::make_unique<BMFast>()) {
  setObjectName("mbox");
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TChartBox::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (mouseMoved) mouseMoved(at.x(), at.y());
  QWidget::mouseMoveEvent(e);
}

void TChartBox::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (mousePressed && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton))
    mousePressed(e->button() == Qt::LeftButton, shift, at.x(), at.y());
}

void TChartBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  const bool shift = e->modifiers() & Qt::ShiftModifier;
  if (mouseReleased && (e->button() == Qt::LeftButton || e->button() == Qt::RightButton))
    mouseReleased(e->button() == Qt::LeftButton, shift, at.x(), at.y());
}

// Comes after the second press, which has been handled as a press already.
void TChartBox::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && doubleClicked) doubleClicked();
}

TChartBox::~TChartBox() = default;

void TChartBox::RecreateFrameBuffer() {
  const int32_t w = std::max(2, width() + (width() & 1)), h = std::max(1, height());
  InitBMFast(*background_, w, h, 4);
  InitBMFast(*frame_, w, h, 4);
}

void FrameToImage(const BMFast& frame, QImage& image) {
  if (frame.bytesPerPixel != 4) {
    image = MakeBMFastPicture(frame);
    return;
  }
  if (image.width() != frame.width || image.height() != frame.height || image.format() != QImage::Format_RGB32)
    image = QImage(frame.width, frame.height, QImage::Format_RGB32);
  // Rows turned top-down; the high byte made opaque.
  for (int32_t y = 0; y < frame.height; ++y) {
    const uint8_t* src = frame.pixels + BMFastOffset(frame, 0, y);
    uchar* dst = image.scanLine(y);
    // Two pixels a step (the width is even).
    for (int32_t x = 0; x + 1 < frame.width; x += 2) {
      uint64_t v;
      std::memcpy(&v, src + 4 * x, 8);
      v |= 0xFF000000FF000000ull;
      std::memcpy(dst + 4 * x, &v, 8);
    }
  }
}

QImage FrameImage(const BMFast& frame) {
  QImage image;
  FrameToImage(frame, image);
  return image;
}

void TChartBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (frame_->width > 0) {
    FrameToImage(*frame_, shown_);
    p.drawImage(0, 0, shown_);
  }
  else p.fillRect(rect(), Qt::black);
  if (!painted_) {
    painted_ = true;
    if (firstPaint) QTimer::singleShot(0, this, firstPaint);
  }
}

}  // namespace kv
