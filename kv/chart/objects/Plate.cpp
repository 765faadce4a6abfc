/*
 * Shows pictures, with or without text drawn into them, bent into a polygon outline, and loads,
 * stores and transforms them. Picture and outline are the source; the view polygon, enlarged
 * picture, sample map and working picture are caches derived from them. RenderPlate runs the
 * chain: BuildPlateMap records which picture sample lands on which view pixel, ScalePlateToView
 * colours and reduces that map, and the result goes to the target. mapValid and renderValid say
 * which steps can be skipped, so code that changes the outline has to clear them. An unfilled
 * rectangle bypasses the map and is stretched directly.
 */
#include "kv/chart/objects/Plate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "kv/chart/contours/FigureDrawing.h"
#include "kv/chart/objects/ChartText.h"
#include "kv/chart/objects/Envelope.h"
#include "kv/foundation/InterfaceTexts.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/Errors.h"
#include "kv/foundation/FileTypes.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFBase.h"
#include "kv/graphics/GIFCoalesce.h"
#include "kv/graphics/GIFImage.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/ViewMapping.h"
#include "kv/language/system/SystemStart.h"

namespace kv {

std::string DefaultTextFontName = "Arial";
int32_t DefaultTextFontSize = 16;
// In a plate a black text would not show, because black picture pixels let the ground through.
int32_t DefaultTextFontColor = 0xFFFFFF;

namespace {

// The enlarged view rectangle of a plate stays below this many pixels; the quality
// factor drops to fit, and a plate that still does not fit is not drawn.
constexpr int64_t kMaxPlateMapPixels = int64_t{1} << 24;

// A deep copy; null gives null, so optional bitmaps can be copied without a test.
std::unique_ptr<BMFast> CloneOf(const BMFast* b) {
  if (!b) return nullptr;
  auto c = std::make_unique<BMFast>();
  CloneBMFast(*c, *b);
  return c;
}

void ResetPoly(TPolyObj& f) {
  ClearPoly(f);
  InitPoly(f);
  ClearLineStyle(f);
  ClearFillStyle(f);
}

void CopyPolyInto(TPolyObj& dst, const TPolyObj& src) {
  ResetPoly(dst);
  CopyPoly(dst, src);
}

// The lines of the block from (x0, y0) downward, one line height apart.
void DrawBlockLines(TTextPlate& b, BMFast& target, int32_t x0, int32_t y0, int32_t height) {
  const ChartFont font = TextPlateFont(b, height);
  int32_t w = 0, lineHeight = 0;
  // The pair "Wy" has both a tall letter and a descender, so one measurement serves as the step
  // for the whole block.
  MeasureChartText(font, "Wy", w, lineHeight);
  RewindTextBuf(b.buffer);
  int32_t y = y0;
  while (!b.buffer.endFlag) {
    const std::string line = ReadTextBufLine(b.buffer);
    if (!line.empty()) DrawChartText(target, x0, y, font, line);
    y = CheckedAdd(y, lineHeight);
  }
}

// Three zero words stand for no bitmap, which is a success with b empty.
bool ReadBitmapOrNone(std::unique_ptr<BMFast>& b, TKvStream& s) {
  int32_t head[3] = {};
  const int32_t at = s.position;
  if (!ReadStreamBytes(s, head, sizeof head)) return false;
  if (head[0] == 0 && head[1] == 0 && head[2] == 0) {
    b.reset();
    return true;
  }
  // The three words belong to the bitmap's own record, so the position goes back for ReadBMFast to
  // read them again.
  s.position = at;
  b = std::make_unique<BMFast>();
  ReadBMFast(*b, s);
  return s.flag == 0;
}

// The counterpart of ReadBitmapOrNone: a missing bitmap, or one without pixel storage, is written
// as three zero words.
void WriteBitmapOrNone(const BMFast* b, TKvStream& s) {
  if (b && b->bytesPerPixel > 0) {
    WriteBMFast(*b, s);
    return;
  }
  const int32_t none[3] = {0, 0, 0};
  WriteStreamBytes(s, none, sizeof none);
}

bool IsAllStraight(const TPolyObj& f) {
  for (const auto& c : f.contours)
    for (const TNodeObj* n = c->first; n; n = n->next)
      if (!IsLineNode(*n)) return false;
  return true;
}

// A Bresenham walk from a to b, b excluded.
template <typename F>
void WalkLine(IPoint a, IPoint b, F put) {
  // From (0,0) to (3,1) the walk puts (0,0), (1,0) and (2,1). Equal ends put nothing. 64-bit
  // arithmetic keeps the differences of distant points from overflowing.
  int64_t x = a.x, y = a.y;
  const int64_t dx = std::llabs(int64_t{b.x} - a.x), dy = -std::llabs(int64_t{b.y} - a.y);
  const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
  int64_t err = dx + dy;
  while (!(x == b.x && y == b.y)) {
    put(x, y);
    const int64_t e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// Without a pixel reader, or where it answers with a negative value, the ground counts as black.
int32_t TargetPixel(int32_t x, int32_t y) {
  const int32_t c = PlotContext.readPixel ? PlotContext.readPixel(x, y) : 0;
  return c < 0 ? 0 : (c & 0xFFFFFF);
}

void PutTargetPixel(int32_t x, int32_t y, int32_t color) {
  if (PlotContext.writePixel) PlotContext.writePixel(x, y, color & 0xFFFFFF);
}

// Tints the picture colour c with the outline's fill at map position (x, y); b is the ground
// there, and it also stands in for the fill when the kind supplies none.
int32_t TintColor(const TPlateType& p, int32_t kind, int32_t x, int32_t y, int32_t c, int32_t b) {
  int32_t f = b;
  const int32_t q = std::max(p.mapQuality, 1);
  // Gradients work in view pixels, so the map position is divided by the quality: at 4, column 10
  // belongs to view column 2.
  const int32_t gx = p.viewBounds.x1 + x / q, gy = p.viewBounds.y1 + y / q;
  if (kind == 2)
    GetSolidFill(p.outline, f);
  else if (kind == 4)
    f = GetLinearGradientColor(gx, gy);
  else if (kind == 5)
    f = GetRadialGradientColor(gx, gy);
  else if (kind == 6)
    f = GetShapeGradientColor(gx, gy);
  const int32_t e = MixColorsLighten(c, f);
  // The top byte of the fill, scaled to 0..1, weighs the tinted colour against the ground.
  return InterpolateColor(e, b, double(uint32_t(f) >> 24) / 255);
}

}  // namespace

// ---- Pictures with masks ----

void InitTranspPic(TTranspPic& pic, const BMFast* bitmap, int32_t key) {
  pic.key = key;
  pic.mask.reset();
  pic.picture.reset();
  if (!bitmap) return;
  // The mask starts as a clone only to get the same size and format; the loop then overwrites it
  // with white at key pixels and black elsewhere.
  pic.mask = CloneOf(bitmap);
  pic.picture = CloneOf(bitmap);
  for (int32_t y = 0; y < bitmap->height; ++y)
    for (int32_t x = 0; x < bitmap->width; ++x) {
      // The compared value lies between 0 and 0xFFFFFF, so a negative key matches no pixel.
      const bool isKey = (PeekBMFastPixel(*bitmap, x, y) & 0xFFFFFF) == key;
      PokeBMFastPixel(*pic.mask, x, y, isKey ? 0xFFFFFF : 0);
      // Key pixels turn black, which a plate leaves transparent. For key 0 they already are.
      if (isKey && key > 0) PokeBMFastPixel(*pic.picture, x, y, 0);
    }
}

void DoneTranspPic(TTranspPic& pic) {
  pic.mask.reset();
  pic.picture.reset();
}

void CopyTranspPic(TTranspPic& dst, const TTranspPic& src) {
  dst.key = src.key;
  dst.mask = CloneOf(src.mask.get());
  dst.picture = CloneOf(src.picture.get());
}

void WriteTranspPic(const TTranspPic& pic, TKvStream& stream) {
  WriteStreamValue(stream, pic.key);
  WriteBitmapOrNone(pic.mask.get(), stream);
  WriteBitmapOrNone(pic.picture.get(), stream);
}

bool ReadTranspPic(TTranspPic& pic, TKvStream& stream) {
  ReadStreamValue(stream, pic.key);
  return stream.flag == 0 && ReadBitmapOrNone(pic.mask, stream) && ReadBitmapOrNone(pic.picture, stream);
}

// ---- Text blocks ----

void InitTextPlate(TTextPlate& block, std::string_view textFile) {
  // Besides loading the lines this puts font, size, colour and style back to the defaults, so
  // callers set their own values afterwards.
  SetFixedText(block.textFile, textFile);
  LoadShownTextBuf(block.buffer, textFile);
  SetFixedText(block.fontName, DefaultTextFontName);
  block.size = DefaultTextFontSize;
  block.color = DefaultTextFontColor;
  block.bold = block.italic = 0;
  block.offset = {};
  block.quality = 1;
}

ChartFont TextPlateFont(const TTextPlate& b, int32_t height) {
  return {FixedText(b.fontName), height, b.color & 0xFFFFFF, b.bold, b.italic};
}

void CopyTextPlate(TTextPlate& dst, const TTextPlate& src) {
  std::memcpy(dst.textFile, src.textFile, 256);
  std::memcpy(dst.fontName, src.fontName, 256);
  dst.size = src.size;
  dst.color = src.color;
  dst.bold = src.bold;
  dst.italic = src.italic;
  CopyTextBuf(dst.buffer, src.buffer);
  dst.quality = src.quality;
  dst.offset = src.offset;
}

// The field order is the stored format, and ReadTextPlate has to follow it exactly.
void WriteTextPlate(const TTextPlate& b, TKvStream& s) {
  WriteStreamBytes(s, b.fontName, 256);
  WriteStreamBytes(s, b.textFile, 256);
  const int32_t sc[2] = {b.size, b.color};
  WriteStreamBytes(s, sc, sizeof sc);
  const uint8_t bi[2] = {b.bold, b.italic};
  WriteStreamBytes(s, bi, 2);
  const int32_t rest[3] = {b.offset.x, b.offset.y, b.quality};
  WriteStreamBytes(s, rest, sizeof rest);
  WriteTextBuf(b.buffer, s);
}

bool ReadTextPlate(TTextPlate& b, TKvStream& s) {
  int32_t sc[2] = {}, rest[3] = {};
  uint8_t bi[2] = {};
  ReadStreamBytes(s, b.fontName, 256);
  ReadStreamBytes(s, b.textFile, 256);
  ReadStreamBytes(s, sc, sizeof sc);
  ReadStreamBytes(s, bi, 2);
  ReadStreamBytes(s, rest, sizeof rest);
  // The numbers were read into locals and reach the block only if the stream is still good; the
  // two names have been overwritten by then.
  if (s.flag) return false;
  b.size = sc[0];
  b.color = sc[1];
  b.bold = bi[0];
  b.italic = bi[1];
  b.offset = {rest[0], rest[1]};
  b.quality = rest[2];
  ReadTextBuf(b.buffer, s);
  return s.flag == 0;
}

// ---- Plates ----

void UpdatePlateView(TPlateType& p) {
  // Mapping works in place, so the view starts from a fresh copy of the outline each time. Its
  // bounds come last, after the snapping has moved points.
  CopyPolyInto(p.view, p.outline);
  MapPolyToScreen(p.view);
  SnapPolyWidth(p.view);
  UpdatePolyBounds(p.view);
  p.viewBounds = p.view.bounds;
}

void InitPlateFromPicture(TPlateType& p, int32_t sx, int32_t sy, std::string_view fileName,
                          std::unique_ptr<BMFast> picture) {
  // Key 0 leaves the picture as it is, and a plate's mask slot holds a copy of it; the
  // copy is made first, so a plate the memory cannot hold is left as it was.
  std::unique_ptr<BMFast> mask = CloneOf(picture.get());
  // The name must fit the 256-byte field of the options, a length byte and at most 255 characters.
  p.fileName = std::string(fileName.substr(0, 255));
  p.picture.key = 0;
  p.picture.picture = std::move(picture);
  p.picture.mask = std::move(mask);
  const BMFast& b = *p.picture.picture;
  IRectObj r;
  // The corners are inclusive, hence the - 1: 100 pixels from column 10 end at column 109.
  InitIRect(r, sx, sy, CheckedAdd(sx, b.width - 1), CheckedAdd(sy, b.height - 1));
  // Built from screen pixels, so the picture appears at its own size at the current zoom.
  auto outline = NewRectPolyFromScreen(r);
  CopyPolyInto(p.outline, *outline);
  ClearFillStyle(p.outline);
  ClearLineStyle(p.outline);
  UpdatePolyBounds(p.outline);
  // Keeps the untransformed outline; RenderPlate compares sizes with it to choose how to scale.
  CopyPolyInto(p.reference, p.outline);
  p.referencePoint = {p.outline.bounds.x1, p.outline.bounds.y1};
  // The view's rendering is made at the first drawing, at the view's size: a copy of a
  // big picture made here would only be dropped then.
  DoneTranspPic(p.working);
  p.enlarged.reset();
  p.rendering.reset();
  p.coverage.reset();
  p.mapX.clear();
  p.mapY.clear();
  UpdatePlateView(p);
  // With the flags at 0 the first drawing builds the caches.
  p.mapValid = p.renderValid = p.thirdValid = 0;
  p.lastZoom = 0;
  p.text.reset();
  p.quality = 4;
}

// Plates hold four bytes a pixel, so other formats are converted pixel by pixel before the picture
// is handed over.
void InitPlateFromBitmap(TPlateType& p, int32_t sx, int32_t sy, std::string_view fileName, const BMFast& bitmap) {
  auto copy = std::make_unique<BMFast>();
  if (bitmap.bytesPerPixel == 4) {
    CloneBMFast(*copy, bitmap);
  } else {
    InitBMFast(*copy, bitmap.width, bitmap.height, 4);
    for (int32_t y = 0; y < bitmap.height; ++y)
      for (int32_t x = 0; x < bitmap.width && x < copy->width; ++x)
        PokeBMFastPixel(*copy, x, y, PeekBMFastPixel(bitmap, x, y));
  }
  InitPlateFromPicture(p, sx, sy, fileName, std::move(copy));
}

void InitBlankPlate(TPlateType& p, int32_t sx, int32_t sy, int32_t width, int32_t height) {
  auto blank = std::make_unique<BMFast>();
  InitBMFast(*blank, width, height, 4);
  InitPlateFromPicture(p, sx, sy, "", std::move(blank));
}

void InitTextOnlyPlate(TPlateType& p, int32_t sx, int32_t sy, const PlateOptions& o) {
  IPoint w;
  MapScreenToWorld({sx, sy}, w);
  // Any quality other than 2 or 4 counts as 1.
  const int32_t q = o.quality == 2 || o.quality == 4 ? o.quality : 1;
  // The picture is made q times larger than asked and the outline is scaled back below: 200 pixels
  // at quality 2 become a picture of 400, shown 200 wide with finer letters.
  InitBlankPlate(p, sx, sy, CheckedMul(o.pixelWidth, q), CheckedMul(o.pixelHeight, q));
  p.text = std::make_unique<TTextPlate>();
  InitTextPlate(*p.text, FixedText(o.textFile));
  p.text->quality = q;
  // Kept in chart units, so the offset is multiplied by the zoom again wherever pixels are needed.
  p.text->offset = {RoundToInt32(o.x0 / ViewZoom), RoundToInt32(o.y0 / ViewZoom)};
  p.text->bold = o.bold;
  p.text->italic = o.italic;
  // No colour is a key here.
  p.picture.key = -1;
  DrawBlockLines(*p.text, *p.picture.picture, RoundToInt32(p.text->offset.x * ViewZoom * q),
                 RoundToInt32(p.text->offset.y * ViewZoom * q), CheckedMul(p.text->size, q));
  // The mask was copied from the blank picture, so it is copied again once the text is in.
  p.picture.mask = CloneOf(p.picture.picture.get());
  // Scaled about the insertion point, which therefore stays where the user put it.
  ScalePoly(p.outline, w.x, w.y, 1.0 / q, 1.0 / q);
  UpdatePlateView(p);
}

namespace {

std::string PlateTooBigText(int64_t width, int64_t height, std::string_view fileName) {
  return ConfigurationSays("The picture is too big for a plate: ", "Картината е твърде голяма за плочка: ") +
         std::to_string(width) + " x " + std::to_string(height) + ": " + std::string(fileName);
}

// A plate keeps its picture and the copy beside it at four bytes a pixel, each within
// what one bitmap may hold; an odd width gains a column.
bool PlatePictureFits(int64_t width, int64_t height) {
  // Counts in 64 bits and with the extra column: 101 x 100 needs 102 * 100 * 4 = 40800 bytes.
  return width > 0 && height > 0 && (width + width % 2) * height * 4 <= kMaxBMFastBytes;
}

// The GIF's first frame on the picture's screen, four bytes a pixel, drawn straight from
// the frame's colour indices; where the frame shows nothing the picture is black, which
// a plate shows through. None, with the reason as the current error, when it has none or
// cannot have one.
std::unique_ptr<BMFast> GifPlatePicture(std::string_view fileName) {
  TGIFImage gif;
  gif.LoadFromFile(fileName);
  // A picture whose image data is cut short would show the fill in its place, as if it
  // were the picture.
  if (gif.missingPixels > 0) {
    SetCurrentError(GIFDamagedText(gif.missingPixels) + ": " + std::string(fileName));
    return nullptr;
  }
  if (CountGIFScreenFrames(gif) == 0) {
    SetCurrentError(ConfigurationSays("The picture has no image: ", "Картината няма изображение: ") + std::string(fileName));
    return nullptr;
  }
  if (!PlatePictureFits(gif.Width(), gif.Height())) {
    SetCurrentError(PlateTooBigText(gif.Width(), gif.Height(), fileName));
    return nullptr;
  }
  auto picture = std::make_unique<BMFast>();
  // The same rounding to an even width that PlatePictureFits counted with.
  InitBMFast(*picture, gif.Width() + gif.Width() % 2, gif.Height(), 4);
  CoalesceGIFFrames(gif, *picture, [](int) { return false; });
  return picture;
}

}  // namespace

// Loads and converts the picture into a local first, so a file that cannot be read leaves the
// plate untouched. The exceptions caught below become a false result with a message naming the
// file as the current error.
bool LoadPlatePicture(TPlateType& p, int32_t sx, int32_t sy, std::string_view fileName) {
  std::unique_ptr<BMFast> picture;
  try {
    // The branches below treat 27 as GIF, 7 as BMP and 21 as JPEG; another type returns false
    // without setting an error.
    const int32_t type = FileTypeOfName(fileName);
    if (type == 27) {
      picture = GifPlatePicture(fileName);
      if (!picture) return false;
    } else if (type == 7 || type == 21) {
      picture = std::make_unique<BMFast>();
      if (type == 7)
        LoadBMFastBmp(*picture, fileName);
      else
        LoadBMFastJpeg(*picture, fileName);
      if (picture->bytesPerPixel != 4) {
        auto wide = std::make_unique<BMFast>();
        InitBMFast(*wide, picture->width, picture->height, 4);
        for (int32_t y = 0; y < picture->height; ++y)
          for (int32_t x = 0; x < picture->width; ++x) PokeBMFastPixel(*wide, x, y, PeekBMFastPixel(*picture, x, y));
        picture = std::move(wide);
      }
    } else {
      return false;
    }
    InitPlateFromPicture(p, sx, sy, fileName, std::move(picture));
  } catch (const BMFastTooLarge& e) {
    SetCurrentError(PlateTooBigText(e.width, e.height, fileName));
    return false;
  } catch (const BMFastFileError& e) {
    SetCurrentError(std::string(e.what()) + ": " + std::string(fileName));
    return false;
  } catch (const GIFTooLarge& e) {
    SetCurrentError(PlateTooBigText(e.width, e.height, fileName));
    return false;
  } catch (const GIFException& e) {
    SetCurrentError(GIFReasonText(e.what()) + ": " + std::string(fileName));
    return false;
  } catch (const std::bad_alloc&) {
    // The system could not give the memory a picture of this size needs.
    SetCurrentError(ConfigurationSays("Not enough memory for the picture: ", "Няма достатъчно памет за картината: ") +
                    std::string(fileName));
    return false;
  }
  return true;
}

// Sizes and offsets are given in screen pixels. The size comes from viewBounds, so it is that of
// the last UpdatePlateView.
void GetPlateOptions(const TPlateType& p, PlateOptions& o) {
  o = PlateOptions{};
  o.pixelWidth = p.viewBounds.width;
  o.pixelHeight = p.viewBounds.height;
  o.quality = 1;
  if (p.text) {
    std::memcpy(o.fontName, p.text->fontName, 256);
    std::memcpy(o.textFile, p.text->textFile, 256);
    o.fontSize = p.text->size;
    o.color = p.text->color;
    o.bold = p.text->bold;
    o.italic = p.text->italic;
    o.quality = p.text->quality;
    o.x0 = RoundToInt32(p.text->offset.x * ViewZoom);
    o.y0 = RoundToInt32(p.text->offset.y * ViewZoom);
  } else {
    // A plate without text still reports a font size and colour for the options.
    o.fontSize = 16;
    o.color = 1;
  }
  SetFixedText(o.pictureFile, p.fileName);
}

void DonePlate(TPlateType& p) {
  DoneTranspPic(p.picture);
  DoneTranspPic(p.working);
  p.enlarged.reset();
  p.rendering.reset();
  p.coverage.reset();
  p.mapX.clear();
  p.mapY.clear();
  ClearPoly(p.outline);
  ClearPoly(p.reference);
  ClearPoly(p.view);
  p.text.reset();
}

void CopyPlate(TPlateType& dst, const TPlateType& src) {
  dst.fileName = src.fileName;
  CopyTranspPic(dst.picture, src.picture);
  CopyTranspPic(dst.working, src.working);
  CopyPolyInto(dst.outline, src.outline);
  CopyPolyInto(dst.reference, src.reference);
  CopyPolyInto(dst.view, src.view);
  dst.viewBounds = src.viewBounds;
  dst.referencePoint = src.referencePoint;
  dst.lastOrigin = src.lastOrigin;
  dst.lastZoom = src.lastZoom;
  // The map and the enlarged picture are not copied; cleared flags make the next drawing rebuild
  // them, so dst does not use its old ones.
  dst.mapValid = dst.renderValid = dst.thirdValid = 0;
  dst.quality = src.quality;
  dst.text.reset();
  if (src.text) {
    dst.text = std::make_unique<TTextPlate>();
    CopyTextPlate(*dst.text, *src.text);
  }
}

// Stores only the source data, the reference before the outline. ReadPlate expects that order and
// empties the caches.
void WritePlate(const TPlateType& p, TKvStream& s) {
  WriteStreamText(s, p.fileName);
  WriteTranspPic(p.picture, s);
  WritePoly(p.reference, s);
  WritePoly(p.outline, s);
  const int32_t r[2] = {p.referencePoint.x, p.referencePoint.y};
  WriteStreamBytes(s, r, sizeof r);
  const uint8_t hasText = p.text ? 1 : 0;
  WriteStreamValue(s, hasText);
  if (p.text) WriteTextPlate(*p.text, s);
}

bool ReadPlate(TPlateType& p, TKvStream& s) {
  ReadStreamText(s, p.fileName);
  if (s.flag || !ReadTranspPic(p.picture, s)) return false;
  ResetPoly(p.reference);
  ResetPoly(p.outline);
  if (!ReadPoly(p.reference, s) || !ReadPoly(p.outline, s)) return false;
  int32_t r[2] = {};
  uint8_t hasText = 0;
  ReadStreamBytes(s, r, sizeof r);
  ReadStreamValue(s, hasText);
  // The byte is written as 0 or 1, so another value means a damaged stream.
  if (s.flag || hasText > 1) {
    s.flag = 1;
    return false;
  }
  p.referencePoint = {r[0], r[1]};
  p.text.reset();
  if (hasText) {
    p.text = std::make_unique<TTextPlate>();
    if (!ReadTextPlate(*p.text, s)) return false;
  }
  // The caches are rebuilt at the first drawing.
  DoneTranspPic(p.working);
  p.enlarged.reset();
  p.rendering.reset();
  p.coverage.reset();
  p.mapX.clear();
  p.mapY.clear();
  p.mapValid = p.renderValid = p.thirdValid = 0;
  p.lastZoom = 0;
  p.quality = 4;
  UpdatePlateView(p);
  return true;
}

// ---- Drawing ----

void DrawPlateWire(TPlateType& p) {
  PushPlotState();
  SetPlotLinePattern(int32_t(0xF0F0F0F0), 0);
  // Remembered so that the interior test below runs only when nothing had been hit before and the
  // outline was missed too.
  const bool wasHit = PlotContext.hit;
  DrawPolyWire(p.outline);
  if (PlotContext.probe && !wasHit && !PlotContext.hit) {
    UpdatePlateView(p);
    // A point inside the view's bounding rectangle counts as a hit on the plate, even away from
    // its lines.
    if (p.viewBounds.width > 0 && IsPointInIRect(p.viewBounds, PlotContext.probePoint)) {
      PlotContext.hit = 1;
      HitContourIndex = 0;
    }
  }
  PopPlotState();
}

void DrawPlateXor(const TPlateType& p) {
  PushPlotState();
  SetPlotLinePattern(0x11111111, 0);
  DrawPolyWire(p.outline);
  PopPlotState();
}

void DrawPlateMarks(const TPlateType& p) { MarkPolyNodes(p.outline); }

// For each pixel of the view, enlarged q times, records the position of the enlarged picture's
// sample that lands there. It works forwards: samples are sent through the outline as through an
// envelope, so no inverse of a bent shape is needed. The price is gaps, which the finer sampling,
// the walks between samples and the hole filling close.
void BuildPlateMap(TPlateType& p) {
  UpdatePlateView(p);
  p.mapX.clear();
  p.mapY.clear();
  p.mapWidth = p.mapHeight = 0;
  const BMFast* src = p.picture.picture.get();
  const int64_t vw = p.viewBounds.width, vh = p.viewBounds.height;
  if (!src || src->width <= 0 || src->height <= 0 || vw <= 0 || vh <= 0) {
    // Marked valid with a map width of 0: RenderPlate then draws nothing and does not try again
    // until the map is voided.
    p.mapValid = 1;
    p.renderValid = 0;
    return;
  }
  int32_t q = std::max(p.quality, 1);
  // Halves the quality until view and picture both fit the limit of 16777216 pixels. A view of
  // 3000 x 2000 needs 96 million at quality 4 and 24 million at 2, so it ends at 1 with 6 million.
  while (q > 1 && (vw * q * vh * q > kMaxPlateMapPixels || int64_t{src->width} * q * src->height * q > kMaxPlateMapPixels))
    q /= 2;
  p.mapQuality = q;
  if (vw * q * vh * q > kMaxPlateMapPixels || int64_t{src->width} * q * src->height * q > kMaxPlateMapPixels) {
    p.mapValid = 1;
    p.renderValid = 0;
    return;
  }
  const bool curved = !IsAllStraight(p.outline);
  TPolyObj view;
  InitPoly(view);
  CopyPoly(view, p.view);
  // Scaled about its own corner, so positions relative to that corner are map positions.
  ScalePoly(view, p.viewBounds.x1, p.viewBounds.y1, q, q);
  // The picture is sampled finely enough that neighbouring samples land within half a
  // pixel of each other in the map: a picture enlarged only by the quality factor leaves
  // gaps between its rows once the outline is turned, bent or larger than the picture.
  double longest = 0;
  {
    const TContObj& c = view.contour(1);
    IPoint from = c.start;
    for (const TNodeObj* n = c.first; n; n = n->next) {
      // A curve is never longer than its control polygon, so this is an upper bound for a bent
      // side.
      const double chord = IsLineNode(*n) ? CalcPointDistanceReal(from, n->anchor)
                                          : CalcPointDistanceReal(from, n->c1) + CalcPointDistanceReal(n->c1, n->c2) +
                                                CalcPointDistanceReal(n->c2, n->anchor);
      longest = std::max(longest, chord);
      from = n->anchor;
    }
  }
  // Two samples for each map pixel along the longest side: a side of 1000 pixels and a picture 100
  // wide give a factor of 20. The quality factor is the minimum.
  int64_t ex = std::max<int64_t>(q, int64_t(std::ceil(2 * longest / src->width)));
  int64_t ey = std::max<int64_t>(q, int64_t(std::ceil(2 * longest / src->height)));
  // Takes a quarter off both factors until the enlarged picture fits, 20 becoming 15. It ends at q
  // at the latest, a size already checked above.
  while ((ex > q || ey > q) && ex * src->width * ey * src->height > kMaxPlateMapPixels) {
    ex = std::max<int64_t>(q, ex * 3 / 4);
    ey = std::max<int64_t>(q, ey * 3 / 4);
  }
  p.enlarged = std::make_unique<BMFast>();
  InitBMFast(*p.enlarged, int32_t(src->width * ex), int32_t(src->height * ey), 4);
  StretchDrawBMFast(*src, *p.enlarged, 0, 0, p.enlarged->width, p.enlarged->height, -1, 0);
  p.mapWidth = int32_t(vw * q);
  p.mapHeight = int32_t(vh * q);
  // -1 marks a map pixel that no sample has reached.
  p.mapX.assign(size_t(p.mapWidth) * size_t(p.mapHeight), -1);
  p.mapY.assign(p.mapX.size(), -1);
  const int32_t ew = p.enlarged->width, eh = p.enlarged->height;
  IRectObj from;
  // Inclusive indices, so the first and last samples land on the outline's corners.
  InitIRect(from, 0, 0, ew - 1, eh - 1);
  const TContObj& envelope = view.contour(1);
  // Records sample (i, t) at a map pixel. Positions outside the map are dropped, and a later
  // sample overwrites an earlier one.
  const auto put = [&](int64_t x, int64_t y, int32_t i, int32_t t) {
    x -= p.viewBounds.x1;
    y -= p.viewBounds.y1;
    if (x < 0 || y < 0 || x >= p.mapWidth || y >= p.mapHeight) return;
    const size_t at = size_t(y) * size_t(p.mapWidth) + size_t(x);
    p.mapX[at] = i;
    p.mapY[at] = t;
  };
  const auto pass = [&](bool rows) {
    const int32_t outer = rows ? eh - 1 : ew - 1, inner = rows ? ew - 1 : eh - 1;
    for (int32_t a = 0; a <= outer; ++a) {
      IPoint previous;
      for (int32_t b = 0; b <= inner; ++b) {
        const int32_t i = rows ? b : a, t = rows ? a : b;
        IPoint m{i, t};
        MapEnvelopePoint(m, curved, from, envelope);
        // The first sample of a line has no predecessor to be joined to.
        if (b == 0) previous = m;
        // Neighbours at most one pixel apart are put directly. A larger step is filled along the
        // straight line from the previous sample, using the current one.
        if (std::llabs(int64_t{m.x} - previous.x) <= 1 && std::llabs(int64_t{m.y} - previous.y) <= 1)
          put(m.x, m.y, i, t);
        else
          WalkLine(previous, m, [&](int64_t x, int64_t y) { put(x, y, i, t); });
        previous = m;
      }
    }
  };
  pass(true);
  // The second pass runs along the picture's columns and closes gaps that remain between its rows.
  pass(false);
  // Samples rounded to whole pixels still miss a pixel here and there inside a turned
  // outline; one between two hit pixels of its row or column takes its neighbour's sample.
  const auto fillHoles = [&](bool rows) {
    const int64_t w = p.mapWidth, h = p.mapHeight, step = rows ? 1 : w;
    // The range stops one short at both ends, because each pixel looks at its neighbours on either
    // side.
    for (int64_t y = rows ? 0 : 1; y < (rows ? h : h - 1); ++y)
      for (int64_t x = rows ? 1 : 0; x < (rows ? w - 1 : w); ++x) {
        const size_t at = size_t(y * w + x);
        if (p.mapX[at] >= 0 || p.mapX[at - size_t(step)] < 0 || p.mapX[at + size_t(step)] < 0) continue;
        p.mapX[at] = p.mapX[at - size_t(step)];
        p.mapY[at] = p.mapY[at - size_t(step)];
      }
  };
  fillHoles(true);
  fillHoles(false);
  p.mapValid = 1;
  // A rendering made from the earlier map no longer matches.
  p.renderValid = 0;
}

namespace {

// The map rendered over the target's pixels, then reduced to the view size.
void RenderPlateMap(TPlateType& p, int32_t fillKind) {
  const int32_t q = std::max(p.mapQuality, 1);
  p.rendering = std::make_unique<BMFast>();
  p.coverage = std::make_unique<BMFast>();
  InitBMFast(*p.rendering, p.mapWidth, p.mapHeight, 4);
  InitBMFast(*p.coverage, p.mapWidth, p.mapHeight, 4);
  for (int32_t y = 0; y < p.rendering->height; ++y)
    for (int32_t x = 0; x < p.rendering->width; ++x) {
      const size_t at = size_t(y) * size_t(p.mapWidth) + size_t(x);
      // Several map pixels share one ground pixel: at quality 4, a block of 4 x 4.
      const int32_t b = TargetPixel(p.viewBounds.x1 + x / q, p.viewBounds.y1 + y / q);
      if (p.mapX[at] < 0) {
        // Pixels outside the outline take the ground colour, so the later smoothing blends the
        // edges into the ground and not into black.
        PokeBMFastPixel(*p.rendering, x, y, b);
        continue;
      }
      int32_t c = 0;
      if (p.enlarged && IsInBMFast(*p.enlarged, p.mapX[at], p.mapY[at]))
        c = PeekBMFastPixel(*p.enlarged, p.mapX[at], p.mapY[at]) & 0xFFFFFF;
      // A black sample is transparent and shows the ground.
      int32_t color = c != 0 ? c : b;
      if (fillKind != 0 && c != 0) color = TintColor(p, fillKind, x, y, c, b);
      PokeBMFastPixel(*p.rendering, x, y, color & 0xFFFFFF);
      // Coverage records that the outline reaches this pixel, black samples included.
      PokeBMFastPixel(*p.coverage, x, y, 0xFFFFFF);
    }
}

// Needs a map with a width above 0. Picture and coverage are reduced by the same method, so that
// their pixels still correspond when RenderPlate reads them together.
void ScalePlateToView(TPlateType& p, int32_t fillKind) {
  UpdatePlateView(p);
  RenderPlateMap(p, fillKind);
  const int32_t w = std::max(p.viewBounds.width, 0), h = std::max(p.viewBounds.height, 0);
  p.working.picture = std::make_unique<BMFast>();
  p.working.mask = std::make_unique<BMFast>();
  InitBMFast(*p.working.picture, w, h, 4);
  InitBMFast(*p.working.mask, w, h, 4);
  // Averaging makes sense only when reducing; a rendering smaller than the view in either
  // direction is stretched plainly.
  if (p.rendering->width < w || p.rendering->height < h) {
    StretchDrawBMFast(*p.rendering, *p.working.picture, 0, 0, w, h, -1, 0);
    StretchDrawBMFast(*p.coverage, *p.working.mask, 0, 0, w, h, -1, 0);
  } else {
    SmoothStretchDrawBMFast(*p.rendering, *p.working.picture, 0, 0, w, h, -1, 0);
    SmoothStretchDrawBMFast(*p.coverage, *p.working.mask, 0, 0, w, h, -1, 0);
  }
  p.renderValid = 1;
}

}  // namespace

void RenderPlate(TPlateType& p) {
  UpdatePolyBounds(p.outline);
  const double vw = double(ScreenViewRect.Right) - ScreenViewRect.Left, vh = double(ScreenViewRect.Bottom) - ScreenViewRect.Top;
  // A plate more than eight views wide or high is skipped altogether, its border too.
  if (p.outline.bounds.width * ViewZoom > 8 * vw || p.outline.bounds.height * ViewZoom > 8 * vh) return;
  bool noFill = p.outline.fillKind == 0;
  int32_t width = 0, color = 0;
  StyledLineRec styled;
  const bool border = (GetPixelLine(p.outline, width, color) && width > 0) || (GetStyledLine(p.outline, styled) && styled.width > 0);
  double alpha = 1;
  int32_t solid = 0;
  if (GetSolidFill(p.outline, solid)) {
    // The top byte of a solid fill is its opacity: 0x80 gives about 0.5, and 0 is treated as no
    // fill.
    alpha = double(uint32_t(solid) >> 24) / 255;
    if (alpha == 0) noFill = true;
  }
  // The map is in screen pixels, so a changed zoom or origin voids it.
  if (ViewZoom != p.lastZoom || ViewOrigin != p.lastOrigin) p.mapValid = 0;
  p.lastZoom = ViewZoom;
  p.lastOrigin = ViewOrigin;
  p.rectangleMode = IsRectanglePoly(p.outline) ? 1 : 0;
  PushPlotState();
  SetPlotPenMode(pmCopy);
  const BMFast* src = p.picture.picture.get();
  if (p.rectangleMode && noFill) {
    UpdatePlateView(p);
    const int32_t w = std::max(p.viewBounds.width, 0), h = std::max(p.viewBounds.height, 0);
    if (src && w > 0 && h > 0 && int64_t{w} * h <= kMaxPlateMapPixels) {
      BMFast work;
      InitBMFast(work, w, h, 4);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w && x < work.width; ++x)
          PokeBMFastPixel(work, x, y, TargetPixel(p.viewBounds.x1 + x, p.viewBounds.y1 + y));
      // Smooth only when the plate is smaller than its reference in both directions.
      if (p.outline.bounds.width < p.reference.bounds.width && p.outline.bounds.height < p.reference.bounds.height)
        SmoothStretchDrawBMFast(*src, work, 0, 0, w, h, 0, 0);
      else
        StretchDrawBMFast(*src, work, 0, 0, w, h, 0, 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < work.width; ++x)
          PutTargetPixel(p.viewBounds.x1 + x, p.viewBounds.y1 + y, PeekBMFastPixel(work, x, y));
    }
  } else {
    // The fill tints the picture only on a target of mode 1; on others the map is rendered
    // untinted.
    const int32_t fillKind = PlotContext.targetMode == 1 ? p.outline.fillKind : 0;
    if (!p.mapValid) BuildPlateMap(p);
    // The order is fixed: rendering reads the map, and a map width of 0 means there is nothing to
    // render.
    if (!p.renderValid && p.mapWidth > 0) ScalePlateToView(p, fillKind);
    if (p.renderValid && p.working.picture) {
      const BMFast& pic = *p.working.picture;
      const BMFast& cover = *p.working.mask;
      for (int32_t y = 0; y + 1 < pic.height; ++y)
        for (int32_t x = 0; x + 1 < pic.width; ++x) {
          const int32_t c = PeekBMFastPixel(pic, x, y) & 0xFFFFFF;
          // Black pixels and those less than about half covered by the outline leave the target as
          // it is.
          if (c == 0 || (PeekBMFastPixel(cover, x, y) & 0xFF) < 128) continue;
          const int32_t tx = p.viewBounds.x1 + x, ty = p.viewBounds.y1 + y;
          PutTargetPixel(tx, ty, noFill ? c : InterpolateColor(TargetPixel(tx, ty), c, alpha));
        }
    }
  }
  PopPlotState();
  // Drawn after the picture, so the line lies on top. The copy loses its fill, which would
  // otherwise cover the picture.
  if (border) {
    TPolyObj line;
    InitPoly(line);
    CopyPoly(line, p.outline);
    ClearFillStyle(line);
    RenderPoly(line);
    UpdatePlateView(p);
  }
}

// ---- Transformations ----

void MovePlate(TPlateType& p, int32_t dx, int32_t dy) {
  MovePointBy(p.referencePoint, dx, dy);
  MovePoly(p.outline, dx, dy);
  // Map positions are relative to the view's corner and survive a move, but the rendering has
  // ground pixels mixed in and must be made again.
  p.renderValid = 0;
}

void ScalePlate(TPlateType& p, int32_t cx, int32_t cy, double sx, double sy) {
  ScalePointAbout(cx, cy, p.referencePoint, sx, sy);
  ScalePoly(p.outline, cx, cy, sx, sy);
  p.renderValid = 0;
}

void RotatePlate(TPlateType& p, IPoint centre, double s, double c) {
  RotatePointAbout(p.referencePoint, centre, s, c);
  RotatePoly(p.outline, centre, s, c);
  // Clearing the map is enough, since BuildPlateMap voids the rendering as well.
  p.mapValid = 0;
}

void SkewPlate(TPlateType& p, IPoint centre, int32_t kind, double f1, double f2) {
  SkewPointAbout(p.referencePoint, centre, f1, f2, kind);
  SkewPoly(p.outline, centre, kind, f1, f2);
  p.mapValid = 0;
}

// Only the outline is bent; the picture follows at the next drawing, when the map is rebuilt with
// that outline as its envelope. The reference point stays where it was.
void EnvelopePlate(TPlateType& p, const IRectObj& rect, const TContObj& contour) {
  DistortPoly(p.outline, rect, contour);
  p.mapValid = p.renderValid = 0;
}

}  // namespace kv
