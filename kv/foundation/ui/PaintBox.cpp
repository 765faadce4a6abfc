#include "kv/foundation/ui/PaintBox.h"

#include <QPainter>

namespace kv {

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {}

QImage& TPaintBox::Canvas() {
  if (canvas_.size() != size()) {
    QImage grown(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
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
