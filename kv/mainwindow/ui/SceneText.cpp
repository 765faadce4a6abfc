#include "kv/mainwindow/ui/SceneText.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>

#include "kv/graphics/BMFast.h"
#include "kv/mainwindow/objects/ObjectPicture.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"

namespace kv {

namespace {

QRgb ToRgb(int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int32_t FromRgb(QRgb c) { return qRed(c) | (qGreen(c) << 8) | (qBlue(c) << 16); }

void WriteSceneFontText(BMFast* target, int32_t x, int32_t y, std::string_view text, const SceneFont& font,
                        int32_t colour, int32_t& width, int32_t& height) {
  QFont f = platform::MakeFont(font.name, 10, font.bold, font.italic);
  f.setPixelSize(std::max(1, font.height));
  // Movie texts are drawn with black transparent: smoothed edges would leave a dark rim.
  f.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics fm(f);
  const QString s = platform::ToQString(text);
  width = fm.horizontalAdvance(s);
  height = fm.height();
  if (!target || target->bytesPerPixel < 3 || s.isEmpty()) return;
  BMFast& b = *target;
  const QRect area = QRect(x, y, width, height).adjusted(-2, -2, 2, 2).intersected(QRect(0, 0, b.width, b.height));
  if (area.isEmpty()) return;
  QImage img(area.size(), QImage::Format_RGB32);
  for (int j = 0; j < area.height(); ++j)
    for (int i = 0; i < area.width(); ++i) img.setPixel(i, j, ToRgb(PeekBMFastPixel(b, area.x() + i, area.y() + j)));
  const QImage before = img;
  {
    QPainter p(&img);
    p.setFont(f);
    p.setPen(QColor(ToRgb(colour)));
    p.drawText(QPoint(x - area.x(), y - area.y() + fm.ascent()), s);
  }
  for (int j = 0; j < area.height(); ++j)
    for (int i = 0; i < area.width(); ++i)
      if (img.pixel(i, j) != before.pixel(i, j)) PokeBMFastPixel(b, area.x() + i, area.y() + j, FromRgb(img.pixel(i, j)));
}

}  // namespace

void InstallSceneTextHooks() { SceneFontTextHook = WriteSceneFontText; }
void RemoveSceneTextHooks() { SceneFontTextHook = nullptr; }

}  // namespace kv
