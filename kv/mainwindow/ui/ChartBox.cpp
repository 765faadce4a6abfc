#include "kv/mainwindow/ui/ChartBox.h"

#include <QMouseEvent>
#include <QPaintEvent>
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
  frameUntouched_ = true;
}

namespace {

// Frame rows turned top-down into the image's rows from `top`; the high byte made opaque.
void FrameRowsToImage(const BMFast& frame, int32_t x, int32_t y, int32_t w, int32_t h, QImage& image, int32_t top) {
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* src = frame.pixels + BMFastOffset(frame, x, y + r);
    uchar* dst = image.scanLine(top + r);
    int32_t i = 0;
    // Two pixels a step.
    for (; i + 1 < w; i += 2) {
      uint64_t v;
      std::memcpy(&v, src + 4 * i, 8);
      v |= 0xFF000000FF000000ull;
      std::memcpy(dst + 4 * i, &v, 8);
    }
    if (i < w) {
      uint32_t v;
      std::memcpy(&v, src + 4 * i, 4);
      v |= 0xFF000000u;
      std::memcpy(dst + 4 * i, &v, 4);
    }
  }
}

// Rows a band holds: small enough to stay in the cache between turning and drawing.
constexpr int32_t kBandRows = 32;

}  // namespace

void FrameToImage(const BMFast& frame, QImage& image) {
  if (frame.bytesPerPixel != 4) {
    image = MakeBMFastPicture(frame);
    return;
  }
  if (image.width() != frame.width || image.height() != frame.height || image.format() != QImage::Format_RGB32)
    image = QImage(frame.width, frame.height, QImage::Format_RGB32);
  FrameRowsToImage(frame, 0, 0, frame.width, frame.height, image, 0);
}

void DrawFrameRect(QPainter& p, const BMFast& frame, const QRect& rect, QImage& band) {
  const QRect r = rect & QRect(0, 0, frame.width, frame.height);
  if (r.isEmpty()) return;
  if (frame.bytesPerPixel != 4) {
    p.drawImage(r.topLeft(), MakeBMFastPicture(frame), r);
    return;
  }
  if (band.width() < r.width() || band.height() != kBandRows || band.format() != QImage::Format_RGB32)
    band = QImage(std::max(frame.width, r.width()), kBandRows, QImage::Format_RGB32);
  for (int32_t y = r.top(); y <= r.bottom(); y += kBandRows) {
    const int32_t h = std::min(kBandRows, r.bottom() + 1 - y);
    FrameRowsToImage(frame, r.left(), y, r.width(), h, band, 0);
    p.drawImage(QPoint(r.left(), y), band, QRect(0, 0, r.width(), h));
  }
}

QImage FrameImage(const BMFast& frame) {
  QImage image;
  FrameToImage(frame, image);
  return image;
}

void TChartBox::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect exposed = e->rect();
  if (frame_->width > 0 && !frameUntouched_) DrawFrameRect(p, *frame_, exposed, band_);
  else p.fillRect(exposed, Qt::black);
  if (!painted_) {
    painted_ = true;
    if (firstPaint) QTimer::singleShot(0, this, firstPaint);
  }
}

}  // namespace kv
