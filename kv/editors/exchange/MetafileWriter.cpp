/*
 * Records drawing calls as an enhanced metafile held in memory. Shapes and text are written at
 * once as records, while single pixels gather in a layer that FlushPixels turns into one bitmap
 * record before the next shape, so the drawing order is kept. Use() changes the pen or brush only
 * when it differs from the one in its slot. Finish() flushes the last pixels, adds the end record
 * and puts the header in front, so it is called once, after all drawing. DrawViewMetafile goes
 * this way for the current view.
 */
#include "kv/editors/exchange/MetafileWriter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kv/chart/view/ChartView.h"
#include "kv/editors/chartedit/ChartPrinting.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Cp1251.h"

namespace kv {

namespace {

enum : uint32_t {
  kEmrHeader = 1,
  kEmrEof = 14,
  kEmrSetBkMode = 18,
  kEmrSetTextAlign = 22,
  kEmrSetTextColor = 24,
  kEmrSelectObject = 37,
  kEmrCreatePen = 38,
  kEmrCreateBrush = 39,
  kEmrDeleteObject = 40,
  kEmrStretchBlt = 77,
  kEmrExtCreateFontW = 82,
  kEmrExtTextOutW = 84,
  kEmrPolyPolyline16 = 90,
  kEmrPolyPolygon16 = 91,
};

// The object slots this writer keeps: one brush, one pen and one font at a time.
constexpr uint32_t kEmfBrushSlot = 1, kEmfPenSlot = 2, kEmfFontSlot = 3, kEmfSlots = 4;
// Stock objects selected while a slot is replaced: a selected object is not deleted.
constexpr uint32_t kEmfStockNullBrush = 0x80000005, kEmfStockNullPen = 0x80000008, kEmfStockSystemFont = 0x8000000D;
// The null brush and null pen are styles of created objects, unlike the stock handles above. The
// last value is the transparent background mode.
constexpr uint32_t kEmfNullBrush = 1, kEmfNullPen = 5, kEmfTransparent = 1;
// The header with both of its extensions. Finish has to write exactly this many bytes before the
// other records.
constexpr int32_t kEmfHeaderSize = 108;

// Appends the bytes as they lie in memory, which matches the format's low-byte-first order on a
// little-endian machine.
void EmfPut32(std::string& s, uint32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void EmfPutI32(std::string& s, int32_t v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void EmfPutF32(std::string& s, float v) { s.append(reinterpret_cast<const char*>(&v), 4); }
void EmfPutU16(std::string& s, uint16_t v) { s.append(reinterpret_cast<const char*>(&v), 2); }
void EmfPutRect(std::string& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  for (int32_t v : {x1, y1, x2, y2}) EmfPutI32(s, v);
}

// A coordinate out of range moves to the edge, so 40000 becomes 32767; a plain cast would wrap it
// to a negative one.
int16_t EmfShort(int32_t v) { return int16_t(std::clamp(v, -32767, 32767)); }

// Text of the chart's code page as the record's UTF-16; characters beyond it are left out.
std::u16string EmfUtf16(std::string_view text) {
  std::u16string out;
  for (const char c : text) {
    const char32_t u = platform::Cp1251ToUnicode(static_cast<unsigned char>(c));
    // One unit per character. TextLine repeats this test for its advances, so the two lists stay
    // equally long.
    if (u <= 0xFFFF) out.push_back(char16_t(u));
  }
  return out;
}

}  // namespace

// A size under 1 becomes 1. The two records written here come before everything else, so text has
// no background box and is placed by its top left corner.
MetafileCanvas::MetafileCanvas(int32_t width, int32_t height)
    : width_(std::max(width, 1)), height_(std::max(height, 1)) {
  std::string mode;
  EmfPut32(mode, kEmfTransparent);
  Record(kEmrSetBkMode, mode);
  std::string align;
  EmfPut32(align, 0);  // top left, the current position not moved
  Record(kEmrSetTextAlign, align);
}

// The size counts the 8 bytes of type and size as well. Bodies have to come padded to a multiple
// of 4, since readers, the import here among them, step by whole 32-bit units. count_ later goes
// into the header.
void MetafileCanvas::Record(uint32_t type, const std::string& body) {
  EmfPut32(records_, type);
  EmfPut32(records_, uint32_t(8 + body.size()));
  records_ += body;
  ++count_;
}

void MetafileCanvas::Use(const Brush& b) {
  // An equal brush writes no records, which keeps a run of same-coloured shapes short.
  if (hasBrush_ && brush_ == b) return;
  std::string body;
  if (hasBrush_) {
    // The stock brush takes the place of the old one first, because a selected object can't be
    // deleted. Only then is the slot free for the new brush.
    EmfPut32(body, kEmfStockNullBrush);
    Record(kEmrSelectObject, body);
    body.clear();
    EmfPut32(body, kEmfBrushSlot);
    Record(kEmrDeleteObject, body);
    body.clear();
  }
  EmfPut32(body, kEmfBrushSlot);
  EmfPut32(body, b.style);
  EmfPutI32(body, b.color & 0xFFFFFF);
  EmfPut32(body, 0);  // hatch
  Record(kEmrCreateBrush, body);
  body.clear();
  EmfPut32(body, kEmfBrushSlot);
  Record(kEmrSelectObject, body);
  brush_ = b;
  hasBrush_ = true;
}

void MetafileCanvas::Use(const Pen& p) {
  // The same replacement as for the brush, with the stock null pen. hasPen_ also turns false after
  // a line of text, which forces a new pen here.
  if (hasPen_ && pen_ == p) return;
  std::string body;
  if (hasPen_) {
    EmfPut32(body, kEmfStockNullPen);
    Record(kEmrSelectObject, body);
    body.clear();
    EmfPut32(body, kEmfPenSlot);
    Record(kEmrDeleteObject, body);
    body.clear();
  }
  EmfPut32(body, kEmfPenSlot);
  EmfPut32(body, p.style);
  EmfPutI32(body, p.width);
  EmfPutI32(body, 0);
  EmfPutI32(body, p.color & 0xFFFFFF);
  Record(kEmrCreatePen, body);
  body.clear();
  EmfPut32(body, kEmfPenSlot);
  Record(kEmrSelectObject, body);
  pen_ = p;
  hasPen_ = true;
}

namespace {

// A poly-record of the rings: bounds, counts and 16-bit points. A polygon closes itself,
// so a ring's last point equal to its first is left out of it (`dropClosing`). Empty
// when no ring has a point.
std::string EmfPolyBody(const std::vector<std::vector<IPoint>>& rings, bool dropClosing) {
  // The bounds start inside out, so the first point sets all four sides.
  int32_t x1 = INT32_MAX, y1 = INT32_MAX, x2 = INT32_MIN, y2 = INT32_MIN;
  uint32_t total = 0, count = 0;
  std::string counts, points;
  for (const auto& ring : rings) {
    size_t n = ring.size();
    // A ring of a single point stays whole; without n > 1 it would lose its only point.
    if (dropClosing && n > 1 && ring.front() == ring.back()) --n;
    if (n == 0) continue;
    ++count;
    total += uint32_t(n);
    EmfPut32(counts, uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
      // Bounds are taken from the clamped values, so they agree with the points in the record.
      const int16_t x = EmfShort(ring[i].x), y = EmfShort(ring[i].y);
      x1 = std::min<int32_t>(x1, x);
      y1 = std::min<int32_t>(y1, y);
      x2 = std::max<int32_t>(x2, x);
      y2 = std::max<int32_t>(y2, y);
      EmfPutU16(points, uint16_t(x));
      EmfPutU16(points, uint16_t(y));
    }
  }
  std::string body;
  if (count == 0) return body;
  EmfPutRect(body, x1, y1, x2, y2);
  EmfPut32(body, count);
  EmfPut32(body, total);
  return body + counts + points;
}

}  // namespace

void MetafileCanvas::FillRings(const std::vector<std::vector<IPoint>>& rings) {
  // Pixels set before this shape have to come before it in the file, or they would cover it.
  FlushPixels();
  const std::string body = EmfPolyBody(rings, true);
  if (body.empty()) return;
  // The fill uses the brush's colour but not its style, so a caller with a clear brush has to
  // leave out the call, as Ellipse does. The null pen keeps the fill without an edge; the outline
  // is a record of its own.
  Use(Brush{0, brush.color & 0xFFFFFF});
  Use(Pen{kEmfNullPen, 0, 0});
  Record(kEmrPolyPolygon16, body);
}

void MetafileCanvas::Polyline(const std::vector<IPoint>& points) { Polylines({points}); }

void MetafileCanvas::Polylines(const std::vector<std::vector<IPoint>>& lines) {
  if (pen.style == psClear) return;
  std::vector<std::vector<IPoint>> drawn;
  for (const auto& l : lines)
    if (l.size() >= 2) drawn.push_back(l);
  // Closing points stay in, because a polyline isn't closed by the reader.
  const std::string body = EmfPolyBody(drawn, false);
  if (body.empty()) return;
  // After the early returns, so a call that draws nothing doesn't split the gathered pixels into
  // two pictures.
  FlushPixels();
  Use(Brush{kEmfNullBrush, 0});
  // Dashed pens keep their style and the others become solid. A width under 1 is raised to 1.
  Use(Pen{pen.style == psDash ? 1u : 0u, std::max(pen.width, 1), pen.color & 0xFFFFFF});
  Record(kEmrPolyPolyline16, body);
}

// The right and bottom sides lie outside the shape: from x1 = 0 to x2 = 11 the centre is 5 and the
// radius 5, so the points run from 0 to 10. Sides given in the wrong order are swapped.
void MetafileCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  // As 32 straight edges: the import reads polygons, not ellipses.
  const double cx = (x1 + x2 - 1) / 2.0, cy = (y1 + y2 - 1) / 2.0, rx = (x2 - x1 - 1) / 2.0, ry = (y2 - y1 - 1) / 2.0;
  std::vector<IPoint> ring;
  // 33 points, the last one back at the first angle, so that the outline drawn as a polyline comes
  // round to its start.
  for (int i = 0; i <= 32; ++i) {
    const double a = 2 * std::numbers::pi * i / 32;
    ring.push_back({int32_t(std::lround(cx + rx * std::cos(a))), int32_t(std::lround(cy + ry * std::sin(a)))});
  }
  // The fill goes first and the outline over it, the pair of records the import joins into one
  // figure.
  if (brush.style != bsClear) FillRings({ring});
  Polyline(ring);
}

// Sees only the pixels still waiting in the layer. Shapes already recorded and pixels already
// flushed read as white, like a place outside the canvas.
int32_t MetafileCanvas::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || layer_.empty()) return 0xFFFFFF;
  const int32_t v = layer_[size_t(y) * size_t(width_) + size_t(x)];
  return v < 0 ? 0xFFFFFF : v;
}

void MetafileCanvas::SetPixel(int32_t x, int32_t y, int32_t color) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // The layer is allocated by the first pixel, so a drawing without pixels doesn't pay for it. -1
  // marks a place where nothing was drawn, as apart from white.
  if (layer_.empty()) layer_.assign(size_t(width_) * size_t(height_), -1);
  layer_[size_t(y) * size_t(width_) + size_t(x)] = color & 0xFFFFFF;
  // The rectangle is empty while its right side is left of its left side; the first pixel then
  // sets all four sides.
  if (dirtyX2_ < dirtyX1_) {
    dirtyX1_ = dirtyX2_ = x;
    dirtyY1_ = dirtyY2_ = y;
  } else {
    dirtyX1_ = std::min(dirtyX1_, x);
    dirtyX2_ = std::max(dirtyX2_, x);
    dirtyY1_ = std::min(dirtyY1_, y);
    dirtyY2_ = std::max(dirtyY2_, y);
  }
}

void MetafileCanvas::DrawBitmap(const BMFast& bitmap, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                                int32_t dy) {
  // Goes through SetPixel, so bitmaps drawn one after another end up in one picture. Source pixels
  // outside the bitmap are skipped and leave the layer as it was.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (IsInBMFast(bitmap, sx + x, sy + y)) SetPixel(dx + x, dy + y, PeekBMFastPixel(bitmap, sx + x, sy + y));
}

// The pixels drawn since the last shape, as one picture over their rectangle: white
// where nothing was drawn, which the import takes as transparent.
void MetafileCanvas::FlushPixels() {
  if (dirtyX2_ < dirtyX1_) return;
  const int32_t w = dirtyX2_ - dirtyX1_ + 1, h = dirtyY2_ - dirtyY1_ + 1;
  // Rows are padded to 4 bytes: 5 pixels take 15 bytes and are stored as 16.
  const uint32_t rowBytes = (uint32_t(w) * 3 + 3) & ~3u, bits = rowBytes * uint32_t(h);
  constexpr uint32_t kInfo = 40;
  std::string body;
  EmfPutRect(body, dirtyX1_, dirtyY1_, dirtyX2_, dirtyY2_);
  for (int32_t v : {dirtyX1_, dirtyY1_, w, h}) EmfPutI32(body, v);
  EmfPut32(body, 0x00CC0020);  // SRCCOPY
  EmfPutI32(body, 0);
  EmfPutI32(body, 0);
  for (const float v : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) EmfPutF32(body, v);
  EmfPut32(body, 0xFFFFFF);  // background
  EmfPut32(body, 0);         // DIB_RGB_COLORS
  // Offsets count from the start of the record: 8 bytes of type and size and the 100 of body up to
  // the info header make 108. The pixels follow at 148.
  EmfPut32(body, 108);       // the bitmap's header right after the fixed part
  EmfPut32(body, kInfo);
  EmfPut32(body, 108 + kInfo);
  EmfPut32(body, bits);
  EmfPutI32(body, w);
  EmfPutI32(body, h);
  EmfPut32(body, kInfo);
  EmfPutI32(body, w);
  EmfPutI32(body, h);  // bottom-up rows
  EmfPutU16(body, 1);
  EmfPutU16(body, 24);
  EmfPut32(body, 0);
  EmfPut32(body, bits);
  for (int i = 0; i < 4; ++i) EmfPut32(body, 0);
  // A positive height means that the bottom row comes first.
  for (int32_t row = h - 1; row >= 0; --row) {
    const size_t at = size_t(dirtyY1_ + row) * size_t(width_) + size_t(dirtyX1_);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t v = layer_[at + size_t(x)];
      const int32_t c = v < 0 ? 0xFFFFFF : v;
      // The high byte of the colour is blue, and the bitmap stores blue, green, red.
      body += char((c >> 16) & 0xFF);
      body += char((c >> 8) & 0xFF);
      body += char(c & 0xFF);
      // Cleared once written, or a later picture over the same place would paint this pixel again
      // above the shapes drawn in between.
      layer_[at + size_t(x)] = -1;
    }
    body.append(rowBytes - uint32_t(w) * 3, '\0');
  }
  Record(kEmrStretchBlt, body);
  // Makes the rectangle empty again, so the next call returns at once.
  dirtyX2_ = dirtyX1_ - 1;
}

void MetafileCanvas::TextLine(int32_t x, int32_t y, const ChartFont& font, std::string_view text) {
  const std::u16string chars = EmfUtf16(text);
  // Text without a character that can be written leaves no records and keeps the gathered pixels
  // together.
  if (chars.empty()) return;
  FlushPixels();
  // A font of its own for each line: selected as the stock font while the slot changes.
  std::string body;
  EmfPut32(body, kEmfStockSystemFont);
  Record(kEmrSelectObject, body);
  body.clear();
  EmfPut32(body, kEmfFontSlot);
  Record(kEmrDeleteObject, body);
  body.clear();
  EmfPut32(body, kEmfFontSlot);
  EmfPutI32(body, -std::max(1, font.height));  // the characters' height, not the cell's
  for (int i = 0; i < 3; ++i) EmfPutI32(body, 0);
  EmfPutI32(body, font.bold ? 700 : 400);
  body += char(font.italic ? 1 : 0);
  body += '\0';  // underline
  body += '\0';  // strike out
  body += char(1);  // default character set
  body += std::string(4, '\0');  // precisions, quality, pitch and family
  // At most 31 units of the name and then zeros, so the field has its fixed 32 units and ends with
  // a zero.
  std::u16string face = EmfUtf16(font.name).substr(0, 31);
  face.resize(32, u'\0');
  for (const char16_t c : face) EmfPutU16(body, uint16_t(c));
  Record(kEmrExtCreateFontW, body);
  body.clear();
  EmfPut32(body, kEmfFontSlot);
  Record(kEmrSelectObject, body);
  body.clear();
  EmfPutI32(body, font.color & 0xFFFFFF);
  Record(kEmrSetTextColor, body);
  // The line's advances, so a reader places the characters where they were measured.
  std::vector<int32_t> advances;
  int32_t last = 0, lineHeight = 0;
  // Measures ever longer beginnings of the line and takes the differences: widths of 7, 15 and 21
  // give advances of 7, 8 and 6. They add up to the measured width without the rounding error of
  // characters measured one by one.
  for (size_t i = 1; i <= text.size(); ++i) {
    int32_t w = 0;
    MeasureChartText(font, text.substr(0, i), w, lineHeight);
    if (platform::Cp1251ToUnicode(static_cast<unsigned char>(text[i - 1])) <= 0xFFFF) advances.push_back(w - last);
    last = w;
  }
  body.clear();
  // `last` now holds the width of the whole line.
  EmfPutRect(body, x, y, x + last, y + lineHeight);
  EmfPut32(body, 1);  // compatible graphics mode
  EmfPutF32(body, 1);
  EmfPutF32(body, 1);
  EmfPutI32(body, x);
  EmfPutI32(body, y);
  EmfPut32(body, uint32_t(chars.size()));
  // The string begins after 8 bytes of type and size and 68 of fixed fields. It is padded to 4
  // bytes so that the advances start on a boundary: 5 characters take 10 bytes and are stored as
  // 12.
  const uint32_t offString = 8 + 68, stringBytes = (uint32_t(chars.size()) * 2 + 3) & ~3u;
  EmfPut32(body, offString);
  EmfPut32(body, 0);  // options
  EmfPutRect(body, 0, 0, -1, -1);
  EmfPut32(body, offString + stringBytes);
  for (const char16_t c : chars) EmfPutU16(body, uint16_t(c));
  body.append(stringBytes - chars.size() * 2, '\0');
  for (const int32_t a : advances) EmfPutI32(body, a);
  Record(kEmrExtTextOutW, body);
  // The import's model gives the text colour to the pen it holds: the next line takes
  // a pen of its own again.
  hasPen_ = false;
}

// Written last, since the header states the byte size and the number of records. The frame is in
// hundredths of a millimetre.
std::string MetafileCanvas::Finish(int32_t frameWidth, int32_t frameHeight) {
  FlushPixels();
  std::string eof;
  // No palette entries, their offset, and the record's own size of 20 again at its end.
  EmfPut32(eof, 0);
  EmfPut32(eof, 16);
  EmfPut32(eof, 20);
  Record(kEmrEof, eof);
  std::string s;
  EmfPut32(s, kEmrHeader);
  EmfPut32(s, kEmfHeaderSize);
  EmfPutRect(s, 0, 0, width_ - 1, height_ - 1);
  EmfPutRect(s, 0, 0, frameWidth - 1, frameHeight - 1);
  EmfPut32(s, 0x464D4520);  // " EMF"
  EmfPut32(s, 0x10000);
  EmfPut32(s, uint32_t(kEmfHeaderSize + records_.size()));
  // The header counts itself as a record. The number of slots below it includes slot 0, which
  // isn't used for objects.
  EmfPut32(s, uint32_t(count_ + 1));
  EmfPutU16(s, uint16_t(kEmfSlots));
  EmfPutU16(s, 0);
  EmfPut32(s, 0);  // no description
  EmfPut32(s, 0);
  EmfPut32(s, 0);  // no palette
  // The reference device: the view's pixels over the frame's millimetres.
  EmfPutI32(s, width_);
  EmfPutI32(s, height_);
  // Hundredths of a millimetre to whole millimetres, at least 1 so that a reader doesn't divide by
  // zero: 21000 gives 210 here and 210000 micrometres below.
  EmfPutI32(s, std::max(1, frameWidth / 100));
  EmfPutI32(s, std::max(1, frameHeight / 100));
  EmfPut32(s, 0);
  EmfPut32(s, 0);
  EmfPut32(s, 0);
  EmfPut32(s, uint32_t(std::max(1, frameWidth / 100)) * 1000);
  EmfPut32(s, uint32_t(std::max(1, frameHeight / 100)) * 1000);
  return s + records_;
}

std::string DrawViewMetafile(int32_t width, int32_t height, int32_t frameWidth, int32_t frameHeight) {
  IRectObj screen, world;
  // Screen corners are inclusive, hence the - 1. The rectangle is mapped to the world first, as
  // the rendering asks for the chart area to draw.
  InitIRect(screen, 0, 0, width - 1, height - 1);
  MapIRectToWorld(screen, world);
  UpdateIRectSize(world);
  MetafileCanvas canvas(width, height);
  RenderChartAreaOnCanvas(world, canvas, width, height, false);
  return canvas.Finish(frameWidth, frameHeight);
}

}  // namespace kv
