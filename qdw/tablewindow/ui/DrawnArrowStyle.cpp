/*
 * Replaces the two toolbar extension icons of the application style with icons whose engine paints
 * them in code. A request for another standard icon goes on to the base style. The engine keeps
 * only the direction and draws afresh for each size, mode and scale.
 */
#include "qdw/tablewindow/ui/DrawnArrowStyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>

#include <algorithm>

namespace qdw {

namespace {

// Two small chevrons pointing along the bar (right, or down for a vertical bar), drawn at
// the size asked when the arrow paints.
class ArrowIconEngine : public QIconEngine {
 public:
  explicit ArrowIconEngine(bool down) : down_(down) {}
  QIconEngine* clone() const override { return new ArrowIconEngine(*this); }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override { return Draw(size, mode); }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    // Drawn in device pixels, then marked with the ratio: 16 by 16 at scale 2 gives 32 by 32
    // pixels that still cover 16 units.
    QPixmap p = Draw(size * scale, mode);
    p.setDevicePixelRatio(scale);
    return p;
  }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    painter->drawPixmap(rect.topLeft(), Draw(rect.size(), mode));
  }

 private:
  QPixmap Draw(const QSize& size, QIcon::Mode mode) const {
    // At least one pixel each way, since a painter cannot open on a null pixmap.
    QPixmap p(size.expandedTo(QSize(1, 1)));
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(mode == QIcon::Disabled ? QColor(160, 160, 160) : QColor(32, 32, 32));
    // Measured along the bar (a) and across it (b).
    const int along = down_ ? p.height() : p.width(), across = down_ ? p.width() : p.height();
    const int half = std::max(2, across * 3 / 16), mid = across / 2 + 1;
    const int first = along / 2 - half - 1;
    auto line = [&](int a1, int b1, int a2, int b2) {
      if (down_) g.drawLine(b1, a1, b2, a2);
      else g.drawLine(a1, b1, a2, b2);
    };
    // For 16 by 16, half is 3, mid 9 and first 4: the chevrons start at 4 and 9, with tips at 7
    // and 12.
    for (int a : {first, first + half + 2}) {
      line(a, mid - half, a + half, mid);
      line(a + half, mid, a, mid + half);
    }
    return p;
  }
  bool down_;
};

class DrawnArrowStyle : public QProxyStyle {
 public:
  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override {
    if (icon == SP_ToolBarHorizontalExtensionButton) return QIcon(new ArrowIconEngine(false));
    if (icon == SP_ToolBarVerticalExtensionButton) return QIcon(new ArrowIconEngine(true));
    return QProxyStyle::standardIcon(icon, option, widget);
  }
};

}  // namespace

// QApplication takes ownership of the style.
void UseDrawnOverflowArrows() { QApplication::setStyle(new DrawnArrowStyle); }

}  // namespace qdw
