/*
 * Sends shapes to a QPainter directly and gathers single pixels in a transparent layer, with
 * dirty_ as the rectangle around those not yet sent. Each shape call flushes the layer before it
 * draws, and the destructor flushes what is left, so the painter must still be active when the
 * canvas goes away.
 */
#include "kv/graphics/ui/PainterCanvas.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "platform/qt/ColorRef.h"

namespace kv {

namespace {


QPen PenOf(const TPen& pen) {
  if (pen.style == psClear) return QPen(Qt::NoPen);
  // Qt takes a width of 0 as a cosmetic pen, one device pixel wide at any scale, so the width is
  // kept at 1 or more.
  QPen p(platform::ColorRefToQColor(static_cast<uint32_t>(pen.color)), std::max(pen.width, 1));
  if (pen.style == psDash) p.setStyle(Qt::DashLine);
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter, int32_t width, int32_t height)
    : painter_(painter), width_(std::max(width, 0)), height_(std::max(height, 0)) {}

PainterCanvas::~PainterCanvas() { Flush(); }

int32_t PainterCanvas::Pixel(int32_t x, int32_t y) const {
  if (layer_.isNull() || !layer_.valid(x, y)) return 0xFFFFFF;
  const QRgb v = reinterpret_cast<const QRgb*>(layer_.constScanLine(y))[x];
  // Alpha 0 marks a pixel not set since the last flush, which reads as white.
  if (qAlpha(v) == 0) return 0xFFFFFF;
  return qRed(v) | qGreen(v) << 8 | qBlue(v) << 16;
}

void PainterCanvas::SetPixel(int32_t x, int32_t y, int32_t color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  if (layer_.isNull()) {
    layer_ = QImage(width_, height_, QImage::Format_ARGB32);
    layer_.fill(Qt::transparent);
  }
  reinterpret_cast<QRgb*>(layer_.scanLine(y))[x] = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  // Grows to the bounding rectangle: pixels at (2, 3) and (10, 5) give a 9 by 3 area. What lies
  // between them stays transparent and leaves the page as it is.
  dirty_ |= QRect(x, y, 1, 1);
}

void PainterCanvas::Flush() {
  if (dirty_.isEmpty()) return;
  painter_.save();
  painter_.setRenderHint(QPainter::LosslessImageRendering);
  painter_.drawImage(dirty_.topLeft(), layer_.copy(dirty_));
  painter_.restore();
  QPainter clear(&layer_);
  // Drawing transparent colour in the default mode would change nothing. The old pixels have to
  // go, or a later flush over the same area would send them again, on top of newer shapes.
  clear.setCompositionMode(QPainter::CompositionMode_Clear);
  clear.fillRect(dirty_, Qt::transparent);
  dirty_ = QRect();
}

void PainterCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Flush();
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  painter_.save();
  painter_.setPen(PenOf(pen));
  painter_.setBrush(brush.style == bsClear ? QBrush(Qt::NoBrush) : QBrush(platform::ColorRefToQColor(static_cast<uint32_t>(brush.color))));
  painter_.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
  painter_.restore();
}

void PainterCanvas::DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                               int32_t dy) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (IsInBMFast(bitmap, sx + x, sy + y)) SetPixel(dx + x, dy + y, PeekBMFastPixel(bitmap, sx + x, sy + y));
}

void PainterCanvas::FillRings(const std::vector<std::vector<IPoint>>& rings) {
  Flush();
  QPainterPath path;
  // With the odd-even rule a ring inside another one cuts a hole.
  path.setFillRule(Qt::OddEvenFill);
  for (const auto& ring : rings) {
    if (ring.empty()) continue;
    QPolygonF polygon;
    // The half shifts each point from the pixel's corner to its centre.
    for (IPoint p : ring) polygon << QPointF(p.x + 0.5, p.y + 0.5);
    path.addPolygon(polygon);
    path.closeSubpath();
  }
  painter_.fillPath(path, platform::ColorRefToQColor(static_cast<uint32_t>(brush.color)));
}

void PainterCanvas::Polyline(const std::vector<IPoint>& points) {
  // Fewer than two points make no line, and the layer is left unflushed.
  if (points.size() < 2) return;
  Flush();
  QPolygonF polygon;
  for (IPoint p : points) polygon << QPointF(p.x + 0.5, p.y + 0.5);
  painter_.save();
  painter_.setPen(PenOf(pen));
  painter_.setBrush(Qt::NoBrush);
  painter_.drawPolyline(polygon);
  painter_.restore();
}

}  // namespace kv
