/*
 * Implements the canvas operations on a QImage held by reference, so whatever is drawn is at once
 * in the owner's image. Colours come in with red in the lowest byte and are turned into QRgb on
 * the way. Single pixels are checked against the image one at a time, while the bulk writers fetch
 * the pixel pointer once and walk the rows themselves; ellipses and bitmaps of other depths go
 * through a QPainter.
 */
#include "kv/graphics/ui/ImageCanvas.h"

#include <QPainter>
#include <cstring>

#include "kv/graphics/ui/BMFastQt.h"
#include "platform/qt/ColorRef.h"

namespace kv {

ImageCanvas::ImageCanvas(QImage& target) : image(target) {
  // The pixel code below casts rows to QRgb, which needs four bytes a pixel. As the member is a
  // reference, the conversion replaces the owner's image too.
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
    image = image.convertToFormat(QImage::Format_RGB32);
}

int32_t ImageCanvas::Pixel(int32_t x, int32_t y) const {
  if (!image.valid(x, y)) return 0;
  const QRgb v = reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
  return qRed(v) | qGreen(v) << 8 | qBlue(v) << 16;
}

void ImageCanvas::SetPixel(int32_t x, int32_t y, int32_t color) {
  if (!image.valid(x, y)) return;
  reinterpret_cast<QRgb*>(image.scanLine(y))[x] = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void ImageCanvas::PutPixels(const IPoint* points, size_t count, int32_t color) {
  const QRgb c = qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  const int w = image.width(), h = image.height();
  if (count == 0 || w <= 0 || h <= 0) return;
  // One detach for the whole line, then the rows straight.
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  const bool xorMode = pen.mode == pmXor;
  for (size_t i = 0; i < count; ++i) {
    const IPoint p = points[i];
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
    QRgb& v = reinterpret_cast<QRgb*>(bits + p.y * stride)[p.x];
    // Xor must touch the colour bits only, because two opaque alphas would cancel to 0. White over
    // 0xFF102030 gives 0xFFEFDFCF, and white once more brings 0xFF102030 back.
    v = xorMode ? ((v ^ c) & 0x00FFFFFF) | 0xFF000000 : c;
  }
}

void ImageCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  QPainter p(&image);
  if (pen.style == psClear)
    p.setPen(Qt::NoPen);
  else
    p.setPen(QPen(platform::ColorRefToQColor(static_cast<uint32_t>(pen.color)), 0));
  if (pen.mode == pmXor) p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  p.setBrush(brush.style == bsClear ? QBrush(Qt::NoBrush) : QBrush(platform::ColorRefToQColor(static_cast<uint32_t>(brush.color))));
  // The ellipse inside x1..x2-1, y1..y2-1, as the window system draws it.
  p.drawEllipse(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1));
}

void ImageCanvas::DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                             int32_t dy) {
  if (bitmap.bytesPerPixel != 4) {
    QPainter p(&image);
    BlitBMFastRectTo(bitmap, p, sx, sy, w, h, dx, dy);
    return;
  }
  // A 32-bit bitmap keeps blue, green, red as RGB32 does: its rows go straight into the
  // image, opaque, with no picture in between (a whole view is eight megabytes, copied
  // at every redraw).
  const QRect src = QRect(sx, sy, w, h).intersected(QRect(0, 0, bitmap.width, bitmap.height));
  // Maps source to target coordinates. With sx 0, dx -5 and w 10 the shift is -5, the target is
  // clipped to columns 0..4, and the first source column read is 0 + 5.
  const QPoint shift(dx - sx, dy - sy);
  const QRect to = src.translated(shift).intersected(image.rect());
  if (to.isEmpty()) return;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = to.top(); y <= to.bottom(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(bits + y * stride) + to.left();
    const uint8_t* from = bitmap.pixels + BMFastOffset(bitmap, to.left() - shift.x(), y - shift.y());
    for (int i = 0; i < to.width(); ++i) {
      uint32_t v;
      std::memcpy(&v, from + i * 4, 4);
      line[i] = v | 0xFF000000u;
    }
  }
}

}  // namespace kv
