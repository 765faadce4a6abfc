/*
 * Fits, draws, stores and transforms lines of text inside a rectangle in chart units. The world
 * rectangle leads: RefitPlainText derives the font size from it, FitPlainTextRect lowers the pixel
 * size until the lines fit, and UpdatePlainTextRects renews the area and the screen rectangle.
 * Both drawing paths refit first and then walk the lines through PutLines; on the screen they go
 * through a scratch bitmap, in print mode straight into the target bitmap. Measuring and drawing
 * share the read position of the text buffer, so each of them rewinds it before reading.
 */
#include "kv/chart/objects/PlainText.h"

#include <algorithm>
#include <cstring>

#include "kv/chart/objects/ChartText.h"
#include "kv/chart/contours/FigureDrawing.h"
#include "kv/foundation/Checked.h"
#include "kv/foundation/KvStream.h"
#include "kv/graphics/Plotting.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ViewMapping.h"
#include "platform/Paths.h"

namespace kv {

int32_t NewTextColor = 0x000000;
uint8_t ChartPrintMode = 0;

namespace {

// At least 1, because RefitPlainText divides by it.
int32_t LineCount(const TPlainText& o) { return std::max<int32_t>(o.block.buffer.lineCount, 1); }

void WorldToScreenRect(const IRectObj& world, IRectObj& screen) { MapIRectToScreen(world, screen); }

// Lines from (x + margin, y + margin) downward, one font height apart, each through `put`.
template <class Put>
void PutLines(TPlainText& o, int32_t x, int32_t y, int32_t color, Put put) {
  ChartFont font = TextPlateFont(o.block, o.fontHeight);
  // The caller's colour replaces the block's own, since the XOR drawing uses the wireframe colour.
  font.color = color;
  RewindTextBuf(o.block.buffer);
  int32_t at = y + o.marginY;
  while (!o.block.buffer.endFlag) {
    const std::string line = ReadTextBufLine(o.block.buffer);
    // An empty line draws nothing but still takes up its height.
    if (!line.empty()) put(x + o.marginX, at, font, line);
    at = CheckedAdd(at, o.fontHeight);
  }
}

void DrawLines(TPlainText& o, BMFast& target, int32_t x, int32_t y, int32_t color) {
  PutLines(o, x, y, color, [&target](int32_t lx, int32_t ly, const ChartFont& font, const std::string& line) {
    DrawChartText(target, lx, ly, font, line);
  });
}

// For the inside probe the point is already kept in chart units; for other kinds it is converted
// from the screen.
IPoint ProbeWorld() {
  if (PlotContext.probeKind == kProbeInside) return ProbeWorldPoint;
  IPoint w;
  MapScreenToWorld(PlotContext.probePoint, w);
  return w;
}

void DrawPlainTextBitmap(TPlainText& o, bool opaque) {
  RefitPlainText(o);
  IRectObj s;
  WorldToScreenRect(o.world, s);
  const double vw = double(ScreenViewRect.Right) - ScreenViewRect.Left, vh = double(ScreenViewRect.Bottom) - ScreenViewRect.Top;
  // Outside printing, a text more than eight views wide or high is skipped: with a view of 1000
  // pixels, one wider than 8000.
  if (!ChartPrintMode && (o.view.width > 8 * vw || o.view.height > 8 * vh)) return;
  if (PlotContext.probe) {
    IRectObj w = o.world;
    // Scaling by a negative factor can swap the corners, so a copy is put in order for the point
    // test and the object keeps its own.
    NormalizeIRect(w);
    if (IsPointInIRect(w, ProbeWorld())) PlotContext.hit = 1;
    return;
  }
  // A canvas that keeps texts as texts takes the lines themselves.
  auto* keeper = PlotContext.targetMode == 0 ? dynamic_cast<TextKeepingCanvas*>(PlotContext.canvas) : nullptr;
  // The XOR drawing has to reach the pixels, so only opaque text goes to the keeper.
  if (opaque && keeper) {
    PutLines(o, s.x1, s.y1, o.block.color & 0xFFFFFF,
             [keeper](int32_t lx, int32_t ly, const ChartFont& font, const std::string& line) {
               keeper->TextLine(lx, ly, font, line);
             });
    return;
  }
  const int32_t w = std::max(o.view.width, 0), h = std::max(o.view.height, 0);
  if (w <= 0 || h <= 0 || !PlotContext.readPixel) return;
  // Caps the scratch bitmap at one and a half views, so that memory does not grow with the zoom: a
  // text 5000 wide in a view of 800 gets 1202 columns.
  const int32_t bw = std::min(w, RoundToInt32(1.5 * vw) + 2), bh = std::min(h, RoundToInt32(1.5 * vh) + 2);
  BMFast scratch;
  // An odd width gains one column, which is why the loops below run to scratch.width and not to
  // bw.
  InitBMFast(scratch, bw + (bw & 1), bh, 4);
  if (opaque)
    for (int32_t y = 0; y < bh; ++y)
      for (int32_t x = 0; x < scratch.width; ++x) {
        // The ground is copied in first, so that writing the whole bitmap back changes nothing
        // beside the letters. A negative reading counts as black.
        const int32_t c = PlotContext.readPixel(s.x1 + x, s.y1 + y);
        PokeBMFastPixel(scratch, x, y, c < 0 ? 0 : c & 0xFFFFFF);
      }
  // The XOR drawing is the text's wireframe: drawn in the colour for new texts (black by
  // default) it would change nothing on the screen.
  DrawLines(o, scratch, 0, 0, opaque ? o.block.color & 0xFFFFFF : WireframeColor & 0xFFFFFF);
  PushPlotState();
  SetPlotPenMode(opaque ? pmCopy : pmXor);
  for (int32_t y = 0; y < bh; ++y)
    for (int32_t x = 0; x < scratch.width; ++x) {
      const int32_t c = PeekBMFastPixel(scratch, x, y) & 0xFFFFFF;
      // Black means no text here, and XOR with 0 would change nothing anyway.
      if (!opaque && c == 0) continue;
      if (opaque) {
        PlotContext.writePixel(s.x1 + x, s.y1 + y, c);
      } else {
        const int32_t b = PlotContext.readPixel(s.x1 + x, s.y1 + y);
        PlotContext.writePixel(s.x1 + x, s.y1 + y, (b < 0 ? 0 : b & 0xFFFFFF) ^ c);
      }
    }
  PopPlotState();
}

void DrawPlainTextDirect(TPlainText& o) {
  RefitPlainText(o);
  if (!PlotContext.bitmap) return;
  IRectObj s;
  WorldToScreenRect(o.world, s);
  DrawLines(o, *PlotContext.bitmap, s.x1, s.y1, o.block.color & 0xFFFFFF);
}

}  // namespace

// The order matters: the area needs fresh sizes, and the text rectangle must sit at the world
// corner before the view is mapped from it.
void UpdatePlainTextRects(TPlainText& o) {
  UpdateIRectSize(o.world);
  UpdateIRectSize(o.text);
  o.area = double(o.world.width) * o.world.height;
  MoveIRectTo(o.text, o.world.x1, o.world.y1);
  MapIRectToScreen(o.text, o.view);
}

// Returns the height before the width and also sets the margins, an eighth of the line height: 16
// pixels give 2 on each side. The loop reads once before testing the end, so an empty text still
// counts as one line.
void MeasurePlainText(TPlainText& o, int32_t px, int32_t& height, int32_t& width) {
  const ChartFont font = TextPlateFont(o.block, px);
  int32_t w = 0, h = 0;
  MeasureChartText(font, "Wy", w, h);
  o.marginX = o.marginY = h / 8;
  height = width = 0;
  RewindTextBuf(o.block.buffer);
  do {
    const std::string line = ReadTextBufLine(o.block.buffer);
    if (!line.empty()) {
      MeasureChartText(font, line, w, h);
      width = std::max(width, w);
    }
    // For an empty line h still holds the last measured height, at first that of "Wy".
    height = CheckedAdd(height, h);
  } while (!o.block.buffer.endFlag);
  width = CheckedAdd(width, 2 * o.marginX);
  height = CheckedAdd(height, 2 * o.marginY);
}

// Lowers px one pixel at a time until the text with its margins fits the world rectangle at the
// current zoom. At 1 pixel it gives up and returns false, leaving px at 1.
bool FitPlainTextSize(TPlainText& o, int32_t& px) {
  const double limitW = o.world.width * ViewZoom, limitH = o.world.height * ViewZoom;
  for (;;) {
    int32_t h = 0, w = 0;
    MeasurePlainText(o, px, h, w);
    if (h <= limitH && w <= limitW) return true;
    if (px <= 1) return false;
    --px;
  }
}

// The fit's result is ignored: at 1 pixel the rectangle may exceed the world rectangle. px returns
// the size used.
void FitPlainTextRect(TPlainText& o, int32_t& px, IRectObj& rect) {
  FitPlainTextSize(o, px);
  int32_t h = 0, w = 0;
  MeasurePlainText(o, px, h, w);
  InitIRect(rect, 0, 0, w, h);
  MoveIRectTo(rect, o.view.x1, o.view.y1);
  UpdateIRectSize(rect);
}

void RefitPlainText(TPlainText& o) {
  o.text = o.world;
  UpdateIRectSize(o.text);
  // A world height of 120 with 5 lines gives 24 chart units a line; at zoom 0.5 the fit below
  // starts from 12 pixels.
  o.block.size = RoundClampInt32(double(o.text.height) / LineCount(o));
  o.fontHeight = RoundClampInt32(o.block.size * ViewZoom);
  IRectObj scratch;
  InitIRect(scratch, 0, 0, 0, 0);
  const IRectObj view = o.view;
  // The view is zeroed for the call because FitPlainTextRect places its result at the view's
  // corner; from (0, 0), x2 and y2 can be read as the width and height.
  o.view = scratch;
  FitPlainTextRect(o, o.fontHeight, scratch);
  o.view = view;
  IRectObj inWorld;
  InitIRect(inWorld, 0, 0, RoundClampInt32(scratch.x2 / ViewZoom), RoundClampInt32(scratch.y2 / ViewZoom));
  MoveIRectTo(inWorld, o.world.x1, o.world.y1);
  o.text = inWorld;
  UpdatePlainTextRects(o);
}

void InitPlainText(TPlainText& o, int32_t sx, int32_t sy, std::string_view textFile) {
  InitTextPlate(o.block, textFile);
  // A new text is 16 pixels high on the screen whatever the zoom: at zoom 2 that is 8 chart units.
  o.block.size = RoundClampInt32(16 / ViewZoom);
  o.block.color = TextColorOnGround(NewTextColor);
  o.fontHeight = RoundClampInt32(o.block.size * ViewZoom);
  // The whole world serves as a temporary limit, so the fit has the most room; the measured
  // rectangle replaces it below.
  InitIRect(o.world, WorldLimits.Left, WorldLimits.Top, WorldLimits.Right, WorldLimits.Bottom);
  InitIRect(o.view, 0, 0, 0, 0);
  FitPlainTextRect(o, o.fontHeight, o.view);
  MapIRectToWorld(o.view, o.text);
  o.world = o.text;
  IPoint at;
  MapScreenToWorld({sx, sy}, at);
  MoveIRectTo(o.world, at.x, at.y);
  UpdatePlainTextRects(o);
}

void GetPlainTextOptions(const TPlainText& o, PlainTextOptions& opt) {
  opt = PlainTextOptions{};
  std::memcpy(opt.fontName, o.block.fontName, 256);
  std::memcpy(opt.textFile, o.block.textFile, 256);
  opt.size = RoundClampInt32(o.block.size * ViewZoom);
  opt.color = o.block.color;
  opt.bold = o.block.bold;
  opt.italic = o.block.italic;
}

void SetPlainTextOptions(TPlainText& o, const PlainTextOptions& opt) {
  const std::string file = FixedText(opt.textFile);
  // Without the text file the object is left entirely as it was.
  if (!platform::FileExists(file)) return;
  // This resets font, colour and style to the defaults, so the options have to be copied in after
  // it.
  InitTextPlate(o.block, file);
  std::memcpy(o.block.fontName, opt.fontName, 256);
  o.block.color = opt.color;
  o.block.bold = opt.bold;
  o.block.italic = opt.italic;
  o.block.size = RoundClampInt32(opt.size / ViewZoom);
  o.fontHeight = opt.size;
  IRectObj r;
  // The fit still works against the old world rectangle, which its result replaces below.
  FitPlainTextRect(o, o.fontHeight, r);
  IRectObj inWorld;
  InitIRect(inWorld, 0, 0, RoundClampInt32(r.width / ViewZoom), RoundClampInt32(r.height / ViewZoom));
  MoveIRectTo(inWorld, o.world.x1, o.world.y1);
  o.text = inWorld;
  o.world = inWorld;
  UpdatePlainTextRects(o);
}

// The margins are not copied; the next measurement sets them.
void CopyPlainText(TPlainText& dst, const TPlainText& src) {
  CopyTextPlate(dst.block, src.block);
  dst.world = src.world;
  dst.text = src.text;
  dst.view = src.view;
  dst.fontHeight = src.fontHeight;
  dst.area = src.area;
  UpdatePlainTextRects(dst);
}

void WritePlainText(const TPlainText& o, TKvStream& stream) {
  WriteIRect(o.world, stream);
  WriteIRect(o.text, stream);
  WriteIRect(o.view, stream);
  WriteTextPlate(o.block, stream);
}

// Reads in the order WritePlainText writes. The font height is not stored, since drawing refits
// the text first.
bool ReadPlainText(TPlainText& o, TKvStream& stream) {
  ReadIRect(o.world, stream);
  ReadIRect(o.text, stream);
  ReadIRect(o.view, stream);
  if (stream.flag || !ReadTextPlate(o.block, stream)) return false;
  UpdatePlainTextRects(o);
  return true;
}

void MovePlainText(TPlainText& o, int32_t dx, int32_t dy) {
  ShiftIRect(o.world, dx, dy);
  UpdatePlainTextRects(o);
}

void ScalePlainText(TPlainText& o, int32_t cx, int32_t cy, double sx, double sy) {
  IPoint a{o.world.x1, o.world.y1}, b{o.world.x2, o.world.y2};
  ScalePointAbout(cx, cy, a, sx, sy);
  ScalePointAbout(cx, cy, b, sx, sy);
  InitIRect(o.world, a.x, a.y, b.x, b.y);
  // The rectangle changed its size, so the font size has to follow.
  RefitPlainText(o);
}

// Only the first corner turns about the centre; the text stays upright and keeps its size.
void RotatePlainText(TPlainText& o, IPoint centre, double s, double c) {
  IPoint a{o.world.x1, o.world.y1};
  RotatePointAbout(a, centre, s, c);
  MoveIRectTo(o.world, a.x, a.y);
  UpdatePlainTextRects(o);
}

void SkewPlainText(TPlainText& o, IPoint centre, int32_t kind, double f1, double f2) {
  IPoint a{o.world.x1, o.world.y1};
  SkewPointAbout(a, centre, f1, f2, kind);
  MoveIRectTo(o.world, a.x, a.y);
  UpdatePlainTextRects(o);
}

void DrawPlainTextXor(TPlainText& o) {
  if (ChartPrintMode)
    DrawPlainTextDirect(o);
  else
    DrawPlainTextBitmap(o, false);
}

void RenderPlainText(TPlainText& o) {
  if (ChartPrintMode) {
    DrawPlainTextDirect(o);
    return;
  }
  // A text 2 pixels or less in either direction is not drawn, though a probe can still find it.
  if (PlotContext.probe || (o.world.width * ViewZoom > 2 && o.world.height * ViewZoom > 2)) DrawPlainTextBitmap(o, true);
}

void DrawPlainTextMarks(const TPlainText& o) {
  PushPlotState();
  // XOR again, so a second call removes the marks.
  SetPlotPenMode(pmXor);
  SetPlotLinePattern(int32_t(0xF0F0F0F0), 0);
  SetPlotPenWidth(1, 0);
  SetPlotColor(MarkColor);
  IRectObj s;
  MapIRectToScreen(o.world, s);
  PlotRectXY(s.x1, s.y1, s.x2, s.y2);
  PopPlotState();
}

}  // namespace kv
