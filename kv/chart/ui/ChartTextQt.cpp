/*
 * Measures and draws single lines of chart text with Qt fonts on a BMFast bitmap. Draw copies the
 * pixels under the text into a QImage, paints there and copies them back, so smoothed glyph edges
 * blend with what was already drawn. Both routines take their font from FontFor, which keeps
 * measured and drawn sizes in step.
 */
#include "kv/chart/ui/ChartTextQt.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "kv/chart/objects/ChartText.h"
#include "kv/graphics/BMFast.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QFont FontFor(const ChartFont& f) {
  QFont font = platform::MakeFont(f.name, 10, f.bold != 0, f.italic != 0);
  // Replaces the size 10 given above; Qt takes only pixel sizes above zero, hence the lower limit
  // of 1.
  font.setPixelSize(std::max(1, f.height));
  return font;
}

void Measure(const ChartFont& f, std::string_view text, int32_t& width, int32_t& height) {
  const QFontMetrics fm(FontFor(f));
  width = fm.horizontalAdvance(platform::ToQString(text));
  height = fm.height();
}

void Draw(BMFast& target, int32_t x, int32_t y, const ChartFont& f, std::string_view text) {
  if (target.bytesPerPixel < 3) return;
  const QFont font = FontFor(f);
  const QFontMetrics fm(font);
  const QString s = platform::ToQString(text);
  const QRect area =
      QRect(x, y, fm.horizontalAdvance(s) + 4, fm.height() + 2).intersected(QRect(0, 0, target.width, target.height));
  if (area.isEmpty()) return;
  QImage img(area.size(), QImage::Format_RGB32);
  for (int j = 0; j < area.height(); ++j)
    for (int i = 0; i < area.width(); ++i) {
      const int32_t c = PeekBMFastPixel(target, area.x() + i, area.y() + j);
      img.setPixel(i, j, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
  {
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(f.color & 0xFF, (f.color >> 8) & 0xFF, (f.color >> 16) & 0xFF));
    // With x = -10 the clipped area starts at 0, so the text is placed at -10 in the image and its
    // cut part falls outside. The ascent is added because drawText expects the baseline, while y
    // is the top.
    p.drawText(QPoint(x - area.x(), y - area.y() + fm.ascent()), s);
  }
  for (int j = 0; j < area.height(); ++j)
    for (int i = 0; i < area.width(); ++i) {
      const QRgb c = img.pixel(i, j);
      PokeBMFastPixel(target, area.x() + i, area.y() + j, qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16));
    }
}

}  // namespace

void InstallChartTextPainter() {
  ChartTextMeasure = Measure;
  ChartTextDraw = Draw;
}

}  // namespace kv
