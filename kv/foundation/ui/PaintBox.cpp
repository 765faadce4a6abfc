#include "kv/foundation/ui/PaintBox.h"

#include <QPainter>

namespace kv {

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

QImage& TPaintBox::Canvas() {
  // A box of no width or height keeps a canvas of one pixel: one made anew at every call
  // would pull the image from under a painter that paints on it.
  const QSize wanted = size().expandedTo(QSize(1, 1));
  if (canvas_.size() != wanted) {
    QImage grown(wanted, QImage::Format_RGB32);
    grown.fill(palette().window().color());
    // A first canvas has nothing to carry over.
    if (!canvas_.isNull()) {
      QPainter p(&grown);
      p.drawImage(0, 0, canvas_);
    }
    canvas_ = grown;
  }
  return canvas_;
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Canvas());
}

void TPaintBox::resizeEvent(QResizeEvent*) { Canvas(); }

}  // namespace kv
