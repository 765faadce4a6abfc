#pragma once
// Where BMFast meets Qt: pictures, the clipboard, text, copies to and from painters and
// the painting of rulers, picture views and collection strips.
#include <QImage>
#include <cstdint>
#include <string_view>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/PicType.h"
#include "kv/graphics/PixColl.h"

class QPainter;
class QRect;
class QWidget;
class QScrollBar;

namespace kv {

class TPaintBox;

// A 32-bit picture of the bitmap, pixel by pixel (transparency bytes dropped).
QImage MakeBMFastPicture(const BMFast& bitmap);
void CopyBMFastToClipboard(const BMFast& bitmap, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void PasteBMFastFromClipboard(BMFast& bitmap, int32_t x, int32_t y);
// Text in the shared text font, its top-left corner at (x, y), background left alone.
// Needs 3 or 4 bytes per pixel; sets LastTextHeight.
void DrawBMFastText(BMFast& bitmap, int32_t x, int32_t y, std::string_view text, int32_t color,
                    int32_t background, bool bold, bool italic, int32_t height, bool underline = false,
                    bool strikeOut = false);

void BlitBMFastRect(const BMFast& bitmap, QPainter& dc, int32_t x, int32_t y, int32_t w, int32_t h);
void BlitBMFastRectTo(const BMFast& bitmap, QPainter& dc, int32_t sx, int32_t sy, int32_t w, int32_t h,
                      int32_t dx, int32_t dy);
void BlitBMFast(const BMFast& bitmap, QPainter& dc, int32_t x, int32_t y);
// Raster operations of the window system: SRCCOPY, SRCINVERT, SRCAND, SRCPAINT.
void BlitBMFastRop(const BMFast& bitmap, QPainter& dc, int32_t x, int32_t y, uint32_t rop);
// The rectangle of `source` into the bitmap at the same place; a failed copy pushes "gdi".
void GrabDCToBMFast(BMFast& bitmap, const QImage& source, int32_t x, int32_t y, int32_t w, int32_t h);

// Rulers beside the chart view, painted from the shared view state into the boxes'
// canvases.
// A ruler of the view into any painter over w x h pixels: background, ticks and labels,
// with `mark` the line of the view origin. The boxes below and the editors' rulers share it.
void DrawRuler(QPainter& p, int w, int h, bool vertical, bool mark);
void PaintHorizontalRuler(TPaintBox& box, bool mark);
void PaintVerticalRuler(TPaintBox& box, bool mark);
// Moves the XOR cursor lines on both rulers to x and y; a last position below 0 has no
// line to take away.
void DrawRulerCursors(TPaintBox& horizontal, TPaintBox& vertical, int32_t x, int32_t& lastY, int32_t& lastX,
                      int32_t y);
void SetRulerSize(QWidget& box, int32_t kind);
void UpdateViewScrollBars(int32_t kind, QScrollBar* vertical, QScrollBar* horizontal);
void SetPicScrollBars(const KvPicType& pic, int32_t kind, QScrollBar* vertical, QScrollBar* horizontal);

void PaintPicType(const KvPicType& pic, QPainter& dc, bool centred);

// Binds a collection to its strip (the paint box `vbox`, cells of `cell` x `cell` pixels)
// and installs the strip painter.
void AttachPicCollectionStrip(PixCollObj& coll, QAbstractButton* buttons[4], TPaintBox* paintBox,
                              int32_t cell = kPicStripCellDefault);
void FramePicCollectionCell(const PixCollObj& coll, int32_t n, const TRect& rect, QPainter& p);
void PaintPicCollectionStrip(PixCollObj& coll);
// The hook target: frame n of the collection as a picture; false when there is none.
bool GetPicCollectionPicture(int32_t n, PixCollObj* coll, QImage& out);

}  // namespace kv
