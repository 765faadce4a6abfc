/*
 * Moves pixels between BMFast bitmaps and Qt's images, painters and clipboard, and paints the
 * rulers, scroll bars and picture strips built on them. BMFast colours keep red in the lowest byte
 * while QRgb keeps it above green and blue, so colours are swapped by the small helpers at the top
 * or by the row loops of BlitBMFastRectTo. The plain, raster-operation and picture-view blits end
 * in that one function, which does the clipping. Rulers and view scroll bars read the shared view
 * state at the time of the call, so they must be painted again after the view changes.
 */
#include "kv/graphics/ui/BMFastQt.h"

#include <cstring>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/ui/PaintBox.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/qt/FontTable.h"
#include "platform/qt/QtText.h"

namespace kv {
namespace {

constexpr uint32_t kSrcCopy = 0x00CC0020;
constexpr uint32_t kSrcInvert = 0x00660046;
constexpr uint32_t kSrcAnd = 0x008800C6;
constexpr uint32_t kSrcPaint = 0x00EE0086;

// Red is the lowest byte: 0x00FFFF gives red 255, green 255, blue 0, which is yellow. The top byte
// is ignored.
QColor ToQColor(int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QRgb ToRgb(int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Inverse of ToRgb with the alpha dropped: QRgb 0xFF102030 becomes 0x302010, top byte zero.
int32_t FromRgb(QRgb v) { return qRed(v) | qGreen(v) << 8 | qBlue(v) << 16; }

}  // namespace

QImage MakeBMFastPicture(const BMFast& bitmap) {
  QImage img(bitmap.width, bitmap.height, QImage::Format_RGB32);
  for (int32_t y = 0; y < bitmap.height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int32_t x = 0; x < bitmap.width; ++x) line[x] = ToRgb(PeekBMFastPixel(bitmap, x, y));
  }
  return img;
}

// Both corners belong to the rectangle, so x1 = 2, x2 = 6 copies five columns; reversed corners
// leave the clipboard as it was.
void CopyBMFastToClipboard(const BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1 || y2 < y1) return;
  BMFast part;
  // The width is rounded up to an even number, five columns making a bitmap of six; the copy()
  // below cuts the spare column off again.
  InitBMFast(part, x2 - x1 + 1 + (x2 - x1 + 1) % 2, y2 - y1 + 1, bitmap.bytesPerPixel);
  for (int32_t j = y1; j <= y2; ++j)
    for (int32_t i = x1; i <= x2; ++i) SetBMFastPixel(part, i - x1, j - y1, GetBMFastPixel(bitmap, i, j));
  QImage img = MakeBMFastPicture(part).copy(0, 0, x2 - x1 + 1, y2 - y1 + 1);
  QGuiApplication::clipboard()->clear();
  QGuiApplication::clipboard()->setImage(img);
}

// The picture's top-left pixel lands on (x, y). A clipboard without a picture changes nothing.
void PasteBMFastFromClipboard(BMFast& bitmap, int32_t x, int32_t y) {
  const QImage img = QGuiApplication::clipboard()->image();
  if (img.isNull()) return;
  // One known format, so that the rows below can be read as QRgb whatever the clipboard delivered.
  const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  for (int j = 0; j < rgb.height(); ++j) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(j));
    for (int i = 0; i < rgb.width(); ++i) SetBMFastPixel(bitmap, x + i, y + j, FromRgb(line[i]));
  }
}

void DrawBMFastText(BMFast& bitmap, int32_t x, int32_t y, std::string_view text, int32_t color,
                    int32_t /*background*/, bool bold, bool italic, int32_t height, bool underline,
                    bool strikeOut) {
  if (bitmap.bytesPerPixel < 3) return;
  QFont font = platform::MakeFont(BMFastTextFont, 10, bold, italic);
  // The pixel size replaces the 10 given above. A negative height counts by its absolute value,
  // and 0 becomes 1 because Qt refuses sizes below 1.
  font.setPixelSize(std::max(1, std::abs(height)));
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  const QString s = platform::ToQString(text);
  const QFontMetrics fm(font);
  // Set before the clipping test, so the caller gets the height even when the text falls wholly
  // outside the bitmap.
  LastTextHeight = fm.height();
  // The ink, and the whole line cell where the underline runs.
  const QRect box = fm.boundingRect(s)
                        .translated(x, y + fm.ascent())
                        .united(QRect(x, y, fm.horizontalAdvance(s), fm.height()))
                        .adjusted(-2, -2, 2, 2);
  const QRect area = box.intersected(QRect(0, 0, bitmap.width, bitmap.height));
  if (area.isEmpty()) return;
  // Draw onto a copy of the covered pixels, then write back only those the text changed.
  QImage img(area.size(), QImage::Format_RGB32);
  for (int j = 0; j < area.height(); ++j)
    for (int i = 0; i < area.width(); ++i)
      img.setPixel(i, j, ToRgb(PeekBMFastPixel(bitmap, area.x() + i, area.y() + j)));
  // QImage shares its data until one copy is written to, so painting on img leaves these pixels as
  // they were.
  const QImage before = img;
  {
    // The inner block ends the painter before the pixels of img are compared.
    QPainter p(&img);
    p.setFont(font);
    p.setPen(ToQColor(color));
    // drawText takes the baseline, not the top, hence the ascent; area's corner is taken off
    // because img starts there.
    p.drawText(QPoint(x - area.x(), y - area.y() + fm.ascent()), s);
  }
  for (int j = 0; j < area.height(); ++j)
    for (int i = 0; i < area.width(); ++i)
      if (img.pixel(i, j) != before.pixel(i, j)) {
        const int32_t old = PeekBMFastPixel(bitmap, area.x() + i, area.y() + j);
        // The old top byte is kept and the three colour bytes are replaced, so text does not
        // disturb what a 4-byte pixel holds there.
        PokeBMFastPixel(bitmap, area.x() + i, area.y() + j, (old & static_cast<int32_t>(0xFF000000u)) | FromRgb(img.pixel(i, j)));
      }
}

void BlitBMFastRectTo(const BMFast& bitmap, QPainter& dc, int32_t sx, int32_t sy, int32_t w, int32_t h,
                      int32_t dx, int32_t dy) {
  // The source is clipped to the bitmap; what was cut off on the left or top is added to the
  // target at the end. With sx = -10 and dx = 0 the picture starts at column 0 and is drawn at 10.
  const QRect src = QRect(sx, sy, w, h).intersected(QRect(0, 0, bitmap.width, bitmap.height));
  if (src.isEmpty()) return;
  QImage img(src.size(), QImage::Format_RGB32);
  // Row by row: a whole view is two million pixels, each drawn again at every redraw.
  // The bitmap keeps blue, green, red (and a byte Qt takes for alpha) as RGB32 does.
  for (int j = 0; j < src.height(); ++j) {
    auto* line = reinterpret_cast<QRgb*>(img.scanLine(j));
    const uint8_t* from = bitmap.pixels + BMFastOffset(bitmap, src.x(), src.y() + j);
    const int n = src.width();
    if (bitmap.bytesPerPixel == 4) {
      std::memcpy(line, from, size_t(n) * 4);
      // The fourth byte of the bitmap need not be 255, but RGB32 expects an opaque alpha.
      for (int i = 0; i < n; ++i) line[i] |= 0xFF000000u;
    } else if (bitmap.bytesPerPixel == 3) {
      for (int i = 0; i < n; ++i, from += 3) line[i] = 0xFF000000u | uint32_t(from[2]) << 16 | uint32_t(from[1]) << 8 | from[0];
    } else {
      // Other depths go through PeekBMFastPixel, pixel by pixel.
      for (int i = 0; i < n; ++i) line[i] = ToRgb(PeekBMFastPixel(bitmap, src.x() + i, src.y() + j));
    }
  }
  dc.drawImage(QPoint(dx + src.x() - sx, dy + src.y() - sy), img);
}

void BlitBMFastRect(const BMFast& bitmap, QPainter& dc, int32_t x, int32_t y, int32_t w, int32_t h) {
  BlitBMFastRectTo(bitmap, dc, x, y, w, h, x, y);
}

void BlitBMFast(const BMFast& bitmap, QPainter& dc, int32_t x, int32_t y) {
  BlitBMFastRectTo(bitmap, dc, 0, 0, bitmap.width, bitmap.height, x, y);
}

// The painter's composition mode is put back afterwards, so later drawing is not combined by the
// raster operation. An unknown code copies.
void BlitBMFastRop(const BMFast& bitmap, QPainter& dc, int32_t x, int32_t y, uint32_t rop) {
  const auto mode = dc.compositionMode();
  switch (rop) {
    case kSrcInvert: dc.setCompositionMode(QPainter::RasterOp_SourceXorDestination); break;
    case kSrcAnd: dc.setCompositionMode(QPainter::RasterOp_SourceAndDestination); break;
    case kSrcPaint: dc.setCompositionMode(QPainter::RasterOp_SourceOrDestination); break;
    case kSrcCopy:
    default: dc.setCompositionMode(QPainter::CompositionMode_Source);
  }
  BlitBMFast(bitmap, dc, x, y);
  dc.setCompositionMode(mode);
}

void GrabDCToBMFast(BMFast& bitmap, const QImage& source, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (source.isNull() || bitmap.bytesPerPixel < 3) {
    PushErrorText(ConfigurationSays("gdi", "картината не може да се покаже"));
    return;
  }
  const QImage rgb = source.convertToFormat(QImage::Format_RGB32);
  // Source and bitmap use the same coordinates, so the rectangle is clipped to both; with no
  // overlap the loops do not run.
  const QRect r = QRect(x, y, w, h).intersected(rgb.rect()).intersected(QRect(0, 0, bitmap.width, bitmap.height));
  for (int j = r.top(); j <= r.bottom(); ++j)
    for (int i = r.left(); i <= r.right(); ++i) PokeBMFastPixel(bitmap, i, j, FromRgb(rgb.pixel(i, j)));
}

namespace {

// The font set here is also the one DrawRuler measures its labels with.
void PrepareRulerCanvas(QPainter& p, const QRect& area) {
  p.fillRect(area, ToQColor(RulerBackColor));
  p.setPen(QPen(ToQColor(RulerPenColor), 1));
  p.setFont(platform::MakeFont("Small fonts", RulerFontSize));
}

}  // namespace

// Ticks grow from the edge next to the chart: upwards from the bottom, or leftwards from the right
// side. With h = 20 a tick of length 6 runs from y 19 to 13, and its label is centred on it,
// descenders ending just above.
void DrawRuler(QPainter& p, int w, int h, bool vertical, bool mark) {
  PrepareRulerCanvas(p, QRect(0, 0, w, h));
  if (mark) {
    // The yellow origin line must not change the pen the ticks are drawn with.
    p.save();
    p.setPen(ToQColor(0xFFFF));
    if (vertical) {
      int32_t sy;
      MapWorldYToScreen(ViewOrigin.y, sy);
      p.drawLine(0, sy, w, sy);
    } else {
      int32_t sx;
      MapWorldXToScreen(ViewOrigin.x, sx);
      p.drawLine(sx, 0, sx, h);
    }
    p.restore();
  }
  const QFontMetrics fm(p.font());
  for (const RulerTick& t : CollectRulerTicks(vertical)) {
    if (!vertical) {
      int32_t sx;
      MapWorldXToScreen(t.position, sx);
      p.drawLine(sx, h - 1, sx, h - 1 - t.length);
      if (!t.label.empty()) {
        const QString s = platform::ToQString(t.label);
        p.drawText(sx - fm.horizontalAdvance(s) / 2, h - 1 - t.length - 1 - fm.descent(), s);
      }
      continue;
    }
    int32_t sy;
    MapWorldYToScreen(t.position, sy);
    p.drawLine(w - 1, sy, w - 1 - t.length, sy);
    if (!t.label.empty()) {
      // Turned a quarter, reading upwards.
      const QString s = platform::ToQString(t.label);
      p.save();
      // The turned text runs upwards from this point, so it starts half its length below the tick:
      // 20 pixels of text at sy = 100 reach from 110 to 90. The save and restore keep the turns
      // from adding up.
      p.translate(w - 1 - t.length - 1 - fm.descent(), sy + fm.horizontalAdvance(s) / 2);
      p.rotate(-90);
      p.drawText(0, 0, s);
      p.restore();
    }
  }
}

namespace {

// Refills the whole canvas, which also wipes the cursor lines of DrawRulerCursors. The last
// positions must then be set below 0, or the next move draws the old line instead of removing it.
void PaintRuler(TPaintBox& box, bool vertical, bool mark) {
  QPainter p(&box.Canvas());
  DrawRuler(p, box.Canvas().width(), box.Canvas().height(), vertical, mark);
  p.end();
  box.update();
}

}  // namespace

void PaintHorizontalRuler(TPaintBox& box, bool mark) { PaintRuler(box, false, mark); }

void PaintVerticalRuler(TPaintBox& box, bool mark) { PaintRuler(box, true, mark); }

void DrawRulerCursors(TPaintBox& horizontal, TPaintBox& vertical, int32_t x, int32_t& lastY, int32_t& lastX,
                      int32_t y) {
  // XOR with white inverts the pixels, so the same line drawn twice restores the ruler without
  // repainting it.
  auto xorLine = [](TPaintBox& box, QLine line) {
    QPainter p(&box.Canvas());
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(line);
    p.end();
    box.update();
  };
  const int hh = horizontal.Canvas().height(), vw = vertical.Canvas().width();
  if (lastX >= 0) xorLine(horizontal, QLine(lastX, 0, lastX, hh));
  xorLine(horizontal, QLine(x, 0, x, hh));
  lastX = x;
  if (lastY >= 0) xorLine(vertical, QLine(0, lastY, vw, lastY));
  xorLine(vertical, QLine(0, y, vw, y));
  lastY = y;
}

// Kind 5 stands for the vertical ruler, 6 for the horizontal one and 8 for both; other values do
// nothing. The scroll-bar functions use the same numbers.
void SetRulerSize(QWidget& box, int32_t kind) {
  if (kind == 5 || kind == 8) box.setFixedWidth(RulerThickness);
  if (kind == 6 || kind == 8) box.setFixedHeight(RulerThickness);
}

namespace {

template <typename V>
void ApplyBar(QScrollBar* bar, const V& v) {
  // A missing bar is skipped. The range comes before the value because Qt limits the value to the
  // range in force: position 500 would stop at 100 under an old range of 0..100.
  if (!bar) return;
  bar->setRange(v.minimum, v.maximum);
  bar->setValue(v.position);
  bar->setSingleStep(v.smallChange);
}

}  // namespace

// The values are worked out before a bar is touched, so a RangeError leaves that bar unchanged.
void UpdateViewScrollBars(int32_t kind, QScrollBar* vertical, QScrollBar* horizontal) {
  if (kind == 5 || kind == 8) {
    const ScrollBarValues v = ViewScrollBarValues(true);
    ApplyBar(vertical, v);
    if (vertical) vertical->setPageStep(v.largeChange);
  }
  if (kind == 6 || kind == 8) {
    const ScrollBarValues v = ViewScrollBarValues(false);
    ApplyBar(horizontal, v);
    if (horizontal) horizontal->setPageStep(v.largeChange);
  }
}

// Unlike UpdateViewScrollBars, this leaves the page step as it is.
void SetPicScrollBars(const KvPicType& pic, int32_t kind, QScrollBar* vertical, QScrollBar* horizontal) {
  if (kind == 5 || kind == 8) ApplyBar(vertical, PicTypeScrollValues(pic, true));
  if (kind == 6 || kind == 8) ApplyBar(horizontal, PicTypeScrollValues(pic, false));
}

void PaintPicType(const KvPicType& pic, QPainter& dc, bool centred) {
  const PicTypeFrame f = BuildPicTypeFrame(pic, centred);
  if (f.image) BlitBMFastRectTo(*f.image, dc, f.sourceX, f.sourceY, f.width, f.height, f.x, f.y);
}

// Without a button array the four slots are cleared, and without a paint box the stored size is 0
// x 0.
void AttachPicCollectionStrip(PixCollObj& coll, QAbstractButton* buttons[4], TPaintBox* paintBox, int32_t cell) {
  SetPicCollectionStripCell(coll, cell, cell);
  for (int i = 0; i < 4; ++i) coll.stripButtons[i] = buttons ? buttons[i] : nullptr;
  coll.paintBox = paintBox;
  coll.paintBoxWidth = paintBox ? paintBox->width() : 0;
  coll.paintBoxHeight = paintBox ? paintBox->height() : 0;
  // One hook serves all collections, so attaching any of them installs the painter for the others
  // too.
  PicCollectionRepaintHook = PaintPicCollectionStrip;
  AttachPicCollectionView(coll);
}

void FramePicCollectionCell(const PixCollObj& coll, int32_t n, const TRect& rect, QPainter& p) {
  p.setPen(QPen(ToQColor(n == coll.currentFrame ? PicCollectionHighlightColor : 0xFFFFFF), coll.cellBorder));
  p.setBrush(Qt::NoBrush);
  // A QRect built from two corners includes both, while Right and Bottom lie just outside the
  // cell: 0 to 50 gives a rectangle 50 wide.
  p.drawRect(QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1)));
}

void PaintPicCollectionStrip(PixCollObj& coll) {
  auto* box = qobject_cast<TPaintBox*>(coll.paintBox);
  if (!box) return;
  coll.paintBoxWidth = box->width();
  coll.paintBoxHeight = box->height();
  // The box may have been resized, so its size is stored again and the layout redone before
  // firstShown and lastShown are read.
  LayoutPicCollectionStrip(coll);
  QPainter p(&box->Canvas());
  int right = 0;
  // Frames count from 1; a firstShown of 0 draws no cell, and the fill below then covers the whole
  // strip from 0.
  for (int32_t n = coll.firstShown; n >= 1 && n <= coll.lastShown; ++n) {
    TRect cell;
    GetPicCollectionCellRect(coll, n, cell);
    DrawPicCollectionThumb(coll, n);
    // The one thumbnail bitmap is used for cell after cell, so it is copied out before the next
    // frame is drawn. The border follows, or the picture would cover it.
    if (coll.thumbnail) BlitBMFast(*coll.thumbnail, p, cell.Left, cell.Top);
    FramePicCollectionCell(coll, n, cell, p);
    right = cell.Right;
  }
  p.fillRect(QRect(right, 0, box->width() - right, box->height()), box->palette().window());
  p.end();
  box->update();
  if (coll.currentFrame > 0) SelectPicCollectionFrame(coll, coll.currentFrame);
}

// Frame numbers run from 1 to frameCount. On false, out is untouched; on success the collection is
// left with frame n selected, since the picture is taken from frameView after selecting it.
bool GetPicCollectionPicture(int32_t n, PixCollObj* coll, QImage& out) {
  if (!coll || n < 1 || n > coll->frameCount || !coll->frameView) return false;
  SelectPicCollectionFrame(*coll, n);
  out = MakeBMFastPicture(*coll->frameView);
  return true;
}

}  // namespace kv
