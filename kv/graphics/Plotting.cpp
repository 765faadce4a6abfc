/*
 * Plots pixels, spans and lines either onto a canvas or into a memory bitmap, through four routine
 * pointers in the shared context that SetPlotTargetMode switches together. Lines and spans are
 * first cut to ScreenClipRect, then written directly where pen and colour are simple, or else
 * pixel by pixel through the installed routine. Transparent colours are blended with a saved scan
 * line when one covers the pixel, otherwise with what the target holds. Pen, colour and target
 * live in the context between calls, so order matters: choosing a target resets the colour, and a
 * thin pen width alters it. Writes that a pixel log cannot stand for mark it as spoiled.
 */
#include "kv/graphics/Plotting.h"

#include <algorithm>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/ScreenMetrics.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/graphics/BMFastDraw.h"
#include "kv/graphics/Gradients.h"
#include "kv/graphics/PlaneGeometry.h"
#include "kv/graphics/PlotPaths.h"
#include "kv/graphics/ViewMapping.h"

namespace kv {

PlotContextRec PlotContext;
int32_t ChartBackColor = 0;
IRectObj PlotPaintRect;

namespace {

PlotContextRec& P = PlotContext;

uint8_t HighByte(int32_t c) { return uint8_t(uint32_t(c) >> 24); }

int32_t RoundStep(double v) { return int32_t(RoundHalfEven(v)); }

// The background of column x under a transparent fill: the saved scan line when there is
// one and it covers x, else what the target holds.
bool RowBufferPixel(int32_t x, int32_t& color) {
  if (!P.rowBuffer) return false;
  // The row's pixel size follows the plot bitmap even when the canvas is the target;
  // ReadCanvasSpan lays the row out by the same rule, so the two must change together.
  const int32_t depth = P.bitmap && P.bitmap->bytesPerPixel >= 3 ? P.bitmap->bytesPerPixel : 4;
  // Byte offset of the column, in 64 bits so that distant columns cannot overflow. With rowOriginX
  // 10, depth 4 and x 12 it is 8, and bytes 8 to 10 must lie inside the buffer.
  const int64_t at = (int64_t{x} - P.rowOriginX) * depth;
  if (at < 0 || at + 3 > P.rowBufferSize) return false;
  const uint8_t* p = P.rowBuffer + at;
  color = int32_t((uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]);
  return true;
}

// Modes without a gradient fall back to the plain colour, which lets PlotSmoothLine call this
// whatever the fill mode is.
int32_t FillColorAt(int32_t x, int32_t y) {
  switch (P.fillMode) {
    case 4: return GetLinearGradientColor(x, y);
    case 5: return GetRadialGradientColor(x, y);
    case 6: return GetShapeGradientColor(x, y);
    default: return P.color;
  }
}

// The spans of the filled disc DrawBMFastEllipse paints for a pen width, cut once per
// width from a scratch bitmap so that thick lines stamp rows instead of redrawing it.
struct DiscSpan {
  int32_t dy, left, right;
};

// The returned reference points into the cache, so it holds only until a call with another width
// rebuilds the spans.
const std::vector<DiscSpan>& DiscForWidth(int32_t width) {
  static int32_t cachedWidth = -1;
  static std::vector<DiscSpan> spans;
  if (width == cachedWidth) return spans;
  spans.clear();
  // The scratch bitmap leaves a margin round the disc. Width 5 gives r = 2, size 8 and centre 3,
  // so the disc needs columns 1 to 5 of 0 to 7 and its edge is not cut.
  const int32_t r = width / 2, size = 2 * r + 4, c = r + 1;
  BMFast scratch;
  InitBMFast(scratch, size, size, 1);
  DrawBMFastEllipse(scratch, c, c, r, r, 1, true);
  for (int32_t y = 0; y < size; ++y) {
    // A left of -1 marks a row without set pixels. Otherwise the outermost set pixels are kept,
    // which is enough because the disc is filled and its rows have no holes.
    int32_t left = -1, right = -1;
    for (int32_t x = 0; x < scratch.width; ++x)
      if (PeekBMFastPixel(scratch, x, y) != 0) {
        if (left < 0) left = x;
        right = x;
      }
    // Spans are stored relative to the centre, so StampDisc can shift them to any point.
    if (left >= 0) spans.push_back({y - c, left - c, right - c});
  }
  cachedWidth = width;
  return spans;
}

void StampDisc(BMFast& b, int32_t x, int32_t y, int32_t color) {
  for (const DiscSpan& s : DiscForWidth(P.penWidth)) {
    // Row and ends are computed in 64 bits and cut to the bitmap, because the pixel writes below
    // do no clipping of their own here. A span of -2 to 2 stamped at x = 1 covers columns 0 to 3.
    const int64_t row = int64_t{y} + s.dy;
    if (row < 0 || row >= b.height) continue;
    const int64_t l = std::max<int64_t>(int64_t{x} + s.left, 0), r = std::min<int64_t>(int64_t{x} + s.right, b.width - 1);
    for (int64_t q = l; q <= r; ++q) PokeBMFastPixel(b, int32_t(q), int32_t(row), color);
  }
}

// The colours of a gradient span, with their 4-byte pixels and whether all are opaque. A
// linear gradient without an angle depends on x alone, so a span's colours are kept and
// reused for every following row of the same span while the gradient stays the same.
static_assert(std::endian::native == std::endian::little, "pixels are copied as little-endian words");

struct GradientSpan {
  std::vector<int32_t> colors;
  std::vector<uint32_t> pixels;  // blue, green, red, high in memory order
  bool opaque = true;
};

const GradientSpan& GradientSpanColors(int32_t x1, int32_t x2, int32_t y) {
  // The key is compared bytewise as a whole. Another gradient value that influences the colours
  // must be added here too, or a stale row would be reused after it changes.
  struct Key {
    int32_t x1 = 0, x2 = -1, origin = 0, extent = 0;
    uint8_t start[4] = {};
    int32_t diff[4] = {};
    GradientRec current;
  };
  static Key key;
  static bool keyValid = false;
  static GradientSpan span;
  const GradientStateRec& g = GradientState;
  // Only in this case may y be left out of the key; the other fills are computed afresh for each
  // row.
  const bool byXAlone = P.fillMode == 4 && g.current.angle == 0;
  Key now;
  if (byXAlone) {
    now.x1 = x1;
    now.x2 = x2;
    now.origin = g.linearOriginX;
    now.extent = g.extent;
    const uint8_t start[4] = {g.startRed, g.startGreen, g.startBlue, g.startHigh};
    const int32_t diff[4] = {g.diffRed, g.diffGreen, g.diffBlue, g.diffHigh};
    std::memcpy(now.start, start, sizeof start);
    std::memcpy(now.diff, diff, sizeof diff);
    now.current = g.current;
    if (keyValid && std::memcmp(&now, &key, sizeof now) == 0) return span;
  }
  // Both ends are included, so 10 to 12 gives 3 entries. The caller must pass x1 <= x2, as
  // PlotBitmapSpan makes sure before calling.
  const auto n = size_t(int64_t{x2} - x1 + 1);
  span.colors.resize(n);
  span.pixels.resize(n);
  span.opaque = true;
  for (size_t i = 0; i < n; ++i) {
    const int32_t c = FillColorAt(int32_t(x1 + int64_t(i)), y);
    const auto u = uint32_t(c);
    span.colors[i] = c;
    // Swaps the lowest and third bytes: 0x00123456 becomes 0x00563412, which lies in memory as 12
    // 34 56 00.
    span.pixels[i] = ((u >> 16) & 0xFF) | (u & 0xFF00) | ((u & 0xFF) << 16) | (u & 0xFF000000u);
    span.opaque = span.opaque && HighByte(c) == 0;
  }
  // A fill that is not kept has just overwritten the span, so the old key must stop matching as
  // well.
  keyValid = byXAlone;
  if (byXAlone) key = now;
  return span;
}

void FreeBitmaps() {
  P.bitmap.reset();
  P.bitmapCopy.reset();
}

}  // namespace

// The target is chosen before the colour because choosing it resets the colour. ScreenClipRect
// must already hold the view's size, since both bitmaps are created from it; a negative size
// counts as 0.
void InitPlotContext() {
  SetPlotTarget(0);
  SetPlotColor(0xFFFFFF);
  SetPlotPenMode(pmXor);
  P.penWidth = 1;
  P.markerSize = ScaleSize(3);
  P.probeTolerance = ScaleSize(4);
  P.bitmap = std::make_unique<BMFast>();
  InitBMFast(*P.bitmap, std::max(ScreenClipRect.width, 0), std::max(ScreenClipRect.height, 0), 4);
  P.bitmapCopy = std::make_unique<BMFast>();
  InitBMFast(*P.bitmapCopy, P.bitmap->width, P.bitmap->height, 4);
  // An existing frame is kept, so a repeated call does not replace it.
  if (!PageFrame) PageFrame = std::make_unique<IRectObj>();
}

// The pixel and state stacks are not released here; they have their own Free functions.
void DonePlotContext() {
  FreeBitmaps();
  PageFrame.reset();
}

void CreatePlotPixelStack() {
  // Items of 4 bytes hold the int32 background colours that PlotSmoothLine pushes.
  NewHardStack(P.pixelStack, kPlotPixelStackCapacity, 4);
  P.savingPixels = 0;
}

void FreePlotPixelStack() { FreeHardStack(P.pixelStack); }

// The item size is that of PlotState, so pushing and popping must both go through that type.
void CreatePlotStateStack() { NewHardStack(P.stateStack, kPlotStateStackCapacity, int32_t(sizeof(PlotState))); }

void FreePlotStateStack() { FreeHardStack(P.stateStack); }

// Switches the four routines as a set, so reads and writes always concern the same target. The
// colour becomes opaque white in the context only, not in the canvas pen, so callers set their
// colour afterwards.
void SetPlotTargetMode(int32_t mode) {
  P.targetMode = mode;
  P.color = 0xFFFFFF;
  if (mode == 1) {
    P.writePixel = PlotBitmapPixel;
    P.readPixel = ReadBitmapPixel;
    P.writeSpan = PlotBitmapSpan;
    P.readSpan = ReadBitmapSpan;
  } else {
    P.writePixel = PlotCanvasPixel;
    P.readPixel = ReadCanvasPixel;
    P.writeSpan = PlotCanvasSpan;
    P.readSpan = ReadCanvasSpan;
  }
}

void SetPlotTarget(int32_t mode) {
  SetPlotTargetMode(mode);
  // The fill takes inclusive corners, so a bitmap without width or height is left out rather than
  // given a corner of -1.
  if (mode == 1 && P.bitmap && P.bitmap->width > 0 && P.bitmap->height > 0)
    FillBMFastRect(*P.bitmap, 0, 0, P.bitmap->width - 1, P.bitmap->height - 1, ChartBackColor);
}

// Keeps the pixel depth and replaces a negative size by 0. Without a plot bitmap nothing changes,
// not even PlotPaintRect.
void ResizePlotBitmap(const IRectObj& screen) {
  if (!P.bitmap) return;
  const int32_t depth = P.bitmap->bytesPerPixel > 0 ? P.bitmap->bytesPerPixel : 4;
  InitBMFast(*P.bitmap, std::max(screen.width, 0), std::max(screen.height, 0), depth);
  // The copy keeps the plot bitmap's size, so copies between them stay whole. Both start
  // black: copying a fresh bitmap would only touch every page of both.
  if (P.bitmapCopy) InitBMFast(*P.bitmapCopy, P.bitmap->width, P.bitmap->height, depth);
  PlotPaintRect = screen;
}

void SetPlotColor(int32_t color) {
  // The context keeps the transparency byte; the canvas pen and brush get only the lower 24 bits.
  P.color = color;
  if (P.canvas) {
    P.canvas->pen.color = color & 0xFFFFFF;
    P.canvas->brush.color = color & 0xFFFFFF;
  }
}

int32_t GetPlotColor() { return P.color; }

void SetPlotPenMode(uint8_t mode) {
  P.penMode = mode;
  if (P.canvas) P.canvas->pen.mode = TPenMode(mode);
}

void SetPlotPenWidth(int32_t width, double worldWidth) {
  if (width == 0) {
    // A world width of 400 at zoom 0.001 gives b = 0.4, so the high byte becomes 0.6 * 255 = 153
    // and the width 1. At 0.003 or less the width stays 0.
    const double b = worldWidth * ViewZoom;
    if (b > 0.003 && b < 1) {
      // The transparency is ORed into the current colour, so the colour must be set before the
      // width, and with a high byte of 0 for the result to be exact.
      P.color = int32_t((uint32_t(RoundStep((1 - b) * 255)) << 24) | uint32_t(P.color));
      width = 1;
    }
  }
  P.penWidth = width;
  if (P.canvas) P.canvas->pen.width = width;
}

void SetPlotLinePattern(int32_t pattern, int32_t bit) {
  P.dashPattern = pattern;
  // A negative bit leaves the dash position alone, so the pattern can run on from the previous
  // line.
  if (bit >= 0) P.patternBit = bit;
}

void PushPlotState() {
  if (!P.stateStack) return;
  // The values must follow the field order of PlotState; several are plain int32_t, and a swapped
  // pair would still compile.
  const PlotState s{P.penMode, P.color, P.targetMode, P.fillMode, P.penWidth, P.dashPattern, P.patternBit, P.canvas};
  PushHardStack(*P.stateStack, &s);
}

void PopPlotState() {
  if (!P.stateStack || P.stateStack->count == 0) return;
  PlotState s;
  PopHardStack(*P.stateStack, &s, true);
  // The canvas comes back first, because the setters below also write to its pen and brush.
  P.canvas = s.canvas;
  SetPlotPenMode(s.penMode);
  // Only the routines are restored: clearing the plot bitmap here would wipe what was
  // drawn between the push and the pop.
  SetPlotTargetMode(s.targetMode);
  // Must follow the target mode, which has just set the colour to white.
  SetPlotColor(s.color);
  // The saved width serves as world width too: for a width of 0 the product is 0, so the hairline
  // case is not taken and the restored colour stays as it is.
  SetPlotPenWidth(s.penWidth, s.penWidth);
  P.dashPattern = s.dashPattern;
  P.patternBit = s.patternBit;
  P.fillMode = s.fillMode;
}

// ---- Pixel and span routines ----

void PlotCanvasPixel(int32_t x, int32_t y, int32_t color) {
  SpoilPlotPixelLog();
  if (!P.canvas) return;
  const uint8_t h = HighByte(color);
  if (h == 0) {
    // Marks and rubber bands are XOR drawings: drawn a second time they are gone.
    if (P.canvas->pen.mode == pmXor)
      P.canvas->SetPixel(x, y, (P.canvas->Pixel(x, y) ^ color) & 0xFFFFFF);
    else
      P.canvas->SetPixel(x, y, color);
    return;
  }
  int32_t background;
  // While a saved scan line covers x, the blend starts from that line, so painting the same pixel
  // twice does not deepen the colour.
  if (!RowBufferPixel(x, background)) background = P.canvas->Pixel(x, y);
  // The weight falls as the high byte rises: 64 gives about 0.75, 255 gives 0.
  P.canvas->SetPixel(x, y, InterpolateColor(background, color, 1 - h / 255.0) & 0xFFFFFF);
}

int32_t ReadCanvasPixel(int32_t x, int32_t y) { return P.canvas ? P.canvas->Pixel(x, y) & 0xFFFFFF : 0; }

void PlotCanvasSpan(int32_t x1, int32_t x2, int32_t y) {
  SpoilPlotPixelLog();
  if (!P.canvas || !ClipSpan(x1, x2, y)) return;
  if (P.fillMode == 2) {
    P.canvas->MoveTo(x1, y);
    // The end is one past x2, counting on LineTo to leave out its end point. The colour is that of
    // the canvas pen, not P.color, so the two must have been set together by SetPlotColor.
    P.canvas->LineTo(x2 + 1, y);
  } else if (P.fillMode >= 4 && P.fillMode <= 6) {
    for (int32_t x = x1; x <= x2; ++x) PlotCanvasPixel(x, y, FillColorAt(x, y));
  }
}

void ReadCanvasSpan(int32_t x1, int32_t x2, int32_t y, uint8_t* row) {
  if (!P.canvas || !row) return;
  // Stored from the unclipped start, where the fill puts the row origin.
  const int32_t origin = std::min(x1, x2);
  // Columns cut off here are left untouched in the row, so its earlier bytes remain there. The row
  // still needs room for the whole unclipped span.
  if (!ClipSpan(x1, x2, y)) return;
  const int32_t depth = P.bitmap && P.bitmap->bytesPerPixel >= 3 ? P.bitmap->bytesPerPixel : 4;
  for (int32_t x = x1; x <= x2; ++x) {
    const int32_t c = P.canvas->Pixel(x, y);
    uint8_t* p = row + (int64_t{x} - origin) * depth;
    // The byte order is the one RowBufferPixel puts together again.
    p[0] = uint8_t(c >> 16);
    p[1] = uint8_t(c >> 8);
    p[2] = uint8_t(c);
    if (depth == 4) p[3] = 0;
  }
}

// Fade is turned into transparency first. An opaque colour is then written with the shape of the
// pen, and a transparent one is blended with the background and written as a pixel or a square.
void PlotBitmapPixel(int32_t x, int32_t y, int32_t color) {
  SpoilPlotPixelLog();
  if (!P.bitmap) return;
  BMFast& b = *P.bitmap;
  // Tests the centre only: a thick pen whose centre lies outside the bitmap draws nothing, even
  // where it would reach in.
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return;
  uint8_t decision = HighByte(color);
  if (P.fade != 0) {
    // For an opaque colour and a fade of 0.5 this is 255 * 0.5 = 127.5, rounded to the even 128,
    // which becomes the colour's high byte.
    const auto a = uint8_t(int64_t(RoundHalfEven(255 * (P.fade * (255 - decision) / 255))) & 0xFF);
    color = int32_t(uint32_t(color) | (uint32_t{a} << 24));
    decision = a;
  }
  if (decision == 0) {
    if (P.penWidth == 1)
      PokeBMFastPixel(b, x, y, color & 0xFFFFFF);
    else if (P.penWidth > 1)
      StampDisc(b, x, y, color);
    else
      DrawBMFastEllipse(b, x, y, P.penWidth / 2, P.penWidth / 2, color, true);
    return;
  }
  int32_t background;
  if (!RowBufferPixel(x, background)) background = PeekBMFastPixel(b, x, y);
  const int32_t c = InterpolateColor(background, color, 1 - HighByte(color) / 255.0) & 0xFFFFFF;
  // A thick transparent pen blends once, with the background at its centre, and fills its whole
  // square with that one colour.
  if (P.penWidth == 1)
    PokeBMFastPixel(b, x, y, c);
  else
    FillBMFastSquare(b, x, y, P.penWidth, c);
}

// Without a bitmap the result is -1, while ReadCanvasPixel gives 0 without a canvas.
int32_t ReadBitmapPixel(int32_t x, int32_t y) { return P.bitmap ? GetBMFastPixel(*P.bitmap, x, y) : -1; }

void PlotBitmapSpan(int32_t x1, int32_t x2, int32_t y) {
  SpoilPlotPixelLog();
  if (!P.bitmap || !ClipSpan(x1, x2, y)) return;
  BMFast& b = *P.bitmap;
  if (P.fillMode == 2) {
    // An opaque one-pixel pen writes the colour as it is: a straight row fill.
    if (P.writePixel == PlotBitmapPixel && HighByte(P.color) == 0 && P.fade == 0 && P.penWidth == 1) {
      if (y < 0 || y >= b.height) return;
      DrawBMFastHLine(b, x1, x2, y, P.color & 0xFFFFFF);
      return;
    }
    // Goes through the installed routine, so fade, pen width, transparency or a different pixel
    // routine take effect for each pixel.
    for (int32_t x = x1; x <= x2; ++x) P.writePixel(x, y, P.color);
  } else if (P.fillMode >= 4 && P.fillMode <= 6) {
    // The faster path below matches PlotBitmapPixel only for a one-pixel pen without fade; other
    // cases take the installed routine.
    if (P.writePixel != PlotBitmapPixel || P.penWidth != 1 || P.fade != 0) {
      for (int32_t x = x1; x <= x2; ++x) P.writePixel(x, y, FillColorAt(x, y));
      return;
    }
    // Only the part inside the bitmap is coloured; opaque colours are written as they
    // are, transparent ones blend through the pixel routine.
    x1 = std::max(x1, 0);
    x2 = std::min(x2, b.width - 1);
    if (y < 0 || y >= b.height || x1 > x2) return;
    const GradientSpan& span = GradientSpanColors(x1, x2, y);
    // A whole row can be copied only when the bitmap has 4-byte pixels and no colour in the span
    // needs blending.
    if (span.opaque && b.bytesPerPixel == 4) {
      std::memcpy(b.pixels + BMFastOffset(b, x1, y), span.pixels.data(), span.pixels.size() * 4);
      return;
    }
    for (int32_t x = x1; x <= x2; ++x) {
      // The span starts at the clipped x1, so that column has index 0.
      const int32_t c = span.colors[size_t(x - x1)];
      if (HighByte(c) == 0)
        PokeBMFastPixel(b, x, y, c);
      else
        PlotBitmapPixel(x, y, c);
    }
  }
}

// Reads all or nothing: a reversed span or one partly outside the bitmap leaves the row untouched,
// unlike ReadCanvasSpan, which fills the visible part.
void ReadBitmapSpan(int32_t x1, int32_t x2, int32_t y, uint8_t* row) {
  if (!P.bitmap || !row) return;
  const BMFast& b = *P.bitmap;
  if (0 <= x1 && x1 <= x2 && x2 < b.width && 0 <= y && y < b.height) ReadBMFastRow(b, y, x1, row, x2 - x1 + 1);
}

bool ClipSpan(int32_t& x1, int32_t& x2, int32_t y) {
  if (x1 > x2) std::swap(x1, x2);
  const IRectObj& c = ScreenClipRect;
  // Remembers the left end before clipping. With a clip of 0 to 99, a span of 150 to 160 still
  // shows by its start of 150 that it lies to the right. The ends are changed even when the result
  // is false.
  const int32_t start = x1;
  x2 = std::min(x2, c.x2);
  x1 = std::max(x1, c.x1);
  return c.x2 >= start && x2 >= c.x1 && y >= c.y1 && y <= c.y2;
}

// Step i lies at the start plus the rounded i * (dx / n, dy / n), where n is the longer side. For
// a point inside the clip it returns true with i2 = -1, so callers must also test i2 < i1.
bool ClipLineRange(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int64_t& i1, int64_t& i2) {
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t n = std::max(std::abs(dx), std::abs(dy));
  const IRectObj& c = ScreenClipRect;
  if (IsXYInIRect(c, x1, y1) && IsXYInIRect(c, x2, y2)) {
    // The last step is n - 1: the end point is left to the next line of a chain, so joints are not
    // plotted twice.
    i1 = 0;
    i2 = n - 1;
    return true;
  }
  if (n < 1) return false;
  // The steps whose plotted pixel lies inside, found on the ideal line and then checked
  // pixel by pixel at both ends; a line along an edge or far beyond int32 clips alike.
  const double sx = double(dx) / double(n), sy = double(dy) / double(n);
  auto pixel = [&](int64_t i, bool xAxis) {
    return xAxis ? x1 + int64_t(RoundHalfEven(double(i) * sx)) : y1 + int64_t(RoundHalfEven(double(i) * sy));
  };
  auto inside = [&](int64_t i) {
    const int64_t px = pixel(i, true), py = pixel(i, false);
    return px >= c.x1 && px <= c.x2 && py >= c.y1 && py <= c.y2;
  };
  double lo = 0, hi = double(n);
  for (int axis = 0; axis < 2; ++axis) {
    const double s = axis == 0 ? sx : sy, v = axis == 0 ? x1 : y1;
    // The limits are widened by half a pixel because positions are rounded: -0.4 still lands on
    // column 0.
    const double low = (axis == 0 ? c.x1 : c.y1) - 0.5, high = (axis == 0 ? c.x2 : c.y2) + 0.5;
    // A line parallel to this axis never crosses its limits, so it is either wholly between them
    // or invisible.
    if (s == 0) {
      if (v < low || v > high) return false;
      continue;
    }
    // The steps at which the line meets the limits. From x = -10 to 30 with a clip of 0 to 99 the
    // slope is 1 and a = 9.5, so the first step is 10, at column 0.
    double a = (low - v) / s, b = (high - v) / s;
    if (a > b) std::swap(a, b);
    // The slack admits a step that rounding error would have dropped; the pixel tests below remove
    // it if it is really outside.
    lo = std::max(lo, std::ceil(a - 1e-6));
    hi = std::min(hi, std::floor(b + 1e-6));
  }
  if (lo > hi) return false;
  int64_t first = int64_t(lo), last = int64_t(hi);
  // Testing the ends is enough: the line moves one way along each axis, so the steps between two
  // inside pixels are inside too.
  for (int k = 0; k < 4 && first <= last && !inside(first); ++k) ++first;
  for (int k = 0; k < 4 && first <= last && !inside(last); ++k) --last;
  if (first > last || !inside(first) || !inside(last)) return false;
  i1 = first;
  i2 = last;
  return true;
}

// Takes the bit at the old position and moves on, modulo 32, so dashes continue from line to line.
// With patternBit 33 it tests bit 1 and stores 34. A solid pattern of -1 does not move the
// position.
bool NextPatternBit() {
  if (P.dashPattern == -1) return true;
  P.patternBit = int32_t(uint32_t(P.patternBit) + 1);
  const uint32_t bit = (uint32_t(P.patternBit) - 1) % 32;
  return (uint32_t(P.dashPattern) >> bit) & 1;
}

namespace {

// RoundHalfEven for the steps of a line, which stay far below 2^51: adding and taking off
// 1.5 * 2^52 rounds half to even in one go (the sign of a zero aside).
inline double RoundHalfEvenNear(double v) {
  constexpr double kShift = 6755399441055744.0;
  if (std::abs(v) < 2251799813685248.0) return (v + kShift) - kShift;
  return RoundHalfEven(v);
}

// Drops a line only when both ends lie beyond the same side. One that passes a corner gets through
// and is left to ClipLineRange.
bool RejectLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const IRectObj& c = ScreenClipRect;
  return (x1 < c.x1 && x2 < c.x1) || (y1 < c.y1 && y2 < c.y1) || (x1 > c.x2 && x2 > c.x2) ||
         (y1 > c.y2 && y2 > c.y2);
}

}  // namespace

void PlotLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Comes before the rejection, so even an invisible line that leaves the log's area spoils the
  // log.
  LogPlotStepEnds({x1, y1}, {x2, y2});
  if (RejectLine(x1, y1, x2, y2)) return;
  if (P.smoothing) {
    SpoilPlotPixelLog();
    PlotSmoothLine(x1, y1, x2, y2);
    return;
  }
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t n = std::max(std::abs(dx), std::abs(dy));
  if (n < 1) return;
  int64_t i1, i2;
  if (!ClipLineRange(x1, y1, x2, y2, i1, i2) || i2 < i1) return;
  if (!P.writePixel) return SpoilPlotPixelLog();
  // Positions are computed from the step number, not added up, so a clipped line hits the same
  // pixels as the whole line would.
  const double sx = double(dx) / double(n), sy = double(dy) / double(n);
  // A solid opaque one-pixel line into the plot bitmap: what PlotBitmapPixel would write,
  // written here (outlines are most of what a chart draws pixel by pixel).
  if (P.writePixel == PlotBitmapPixel && P.dashPattern == -1 && HighByte(P.color) == 0 && P.fade == 0 &&
      P.penWidth == 1 && P.bitmap) {
    BMFast& b = *P.bitmap;
    const int32_t color = P.color & 0xFFFFFF;
    if (b.bytesPerPixel == 4) {
      // Blue, green, red and a zero byte, as PokeBMFastPixel writes them.
      const uint32_t word = uint32_t(color) >> 16 | (uint32_t(color) & 0xFF00) | (uint32_t(color) & 0xFF) << 16;
      if (PlotPixelLog* log = P.pixelLog) {
        // Offsets are logged as 32-bit pixel numbers, so a larger bitmap cannot be logged.
        if (int64_t{b.width} * b.height > int64_t{UINT32_MAX}) return SpoilPlotPixelLog();
        for (int64_t i = i1; i <= i2; ++i) {
          const auto x = int32_t(x1 + RoundHalfEvenNear(double(i) * sx)), y = int32_t(y1 + RoundHalfEvenNear(double(i) * sy));
          if (x < 0 || y < 0 || x >= b.width || y >= b.height) {
            log->spoiled = true;
            continue;
          }
          const int64_t at = BMFastOffset(b, x, y);
          std::memcpy(b.pixels + at, &word, 4);
          // The byte offset becomes a pixel number, which XorLoggedPlotPixels multiplies by 4
          // again: 4108 is stored as 1027.
          log->offsets.push_back(uint32_t(at / 4));
        }
        return;
      }
      for (int64_t i = i1; i <= i2; ++i) {
        const auto x = int32_t(x1 + RoundHalfEvenNear(double(i) * sx)), y = int32_t(y1 + RoundHalfEvenNear(double(i) * sy));
        if (x >= 0 && y >= 0 && x < b.width && y < b.height) std::memcpy(b.pixels + BMFastOffset(b, x, y), &word, 4);
      }
      return;
    }
    SpoilPlotPixelLog();
    for (int64_t i = i1; i <= i2; ++i) {
      const auto x = int32_t(x1 + RoundHalfEvenNear(double(i) * sx)), y = int32_t(y1 + RoundHalfEvenNear(double(i) * sy));
      if (x >= 0 && y >= 0 && x < b.width && y < b.height) PokeBMFastPixel(b, x, y, color);
    }
    return;
  }
  SpoilPlotPixelLog();
  // The same onto the canvas (marks and bands in XOR): a call for each line's pixels
  // together, not two for each pixel.
  if (P.writePixel == PlotCanvasPixel && P.canvas && P.dashPattern == -1 && HighByte(P.color) == 0) {
    // Points are gathered in batches of 256 and passed on whenever the array is full; the inner n
    // counts the points waiting, not the steps of the line.
    IPoint points[256];
    size_t n = 0;
    for (int64_t i = i1; i <= i2; ++i) {
      points[n++] = {int32_t(x1 + RoundHalfEvenNear(double(i) * sx)), int32_t(y1 + RoundHalfEvenNear(double(i) * sy))};
      if (n == std::size(points)) {
        P.canvas->PutPixels(points, n, P.color);
        n = 0;
      }
    }
    // Passes on the last, partly filled batch, without which the end of the line would be missing.
    if (n > 0) P.canvas->PutPixels(points, n, P.color);
    return;
  }
  // Only visible steps use up pattern bits, so the dashes of a clipped line start at its first
  // visible pixel.
  for (int64_t i = i1; i <= i2; ++i)
    if (NextPatternBit())
      P.writePixel(int32_t(x1 + RoundHalfEven(double(i) * sx)), int32_t(y1 + RoundHalfEven(double(i) * sy)), P.color);
}

// Moves each channel towards the background for positive u and away from it for negative u; the
// high byte of the colour is kept. For u = 0.5 the weight is 0.5^0.7, about 0.616, so 200 over 100
// becomes 138; for u = -0.5 it would pass 255 and is clamped.
int32_t BlendSmoothEdge(int32_t color, int32_t background, double u) {
  const double w = (u > 0 ? 1 : u < 0 ? -1 : 0) * std::pow(std::abs(u), 0.7);
  uint8_t r, g, b, h, br, bg, bb, bh;
  SplitColor(color, r, g, b, h);
  SplitColor(background, br, bg, bb, bh);
  auto mix = [w](uint8_t c, uint8_t k) {
    return uint8_t(ClampToByte(int32_t(RoundHalfEven(c + (double(k) - c) * w))));
  };
  return ComposeColor(h, mix(r, br), mix(g, bg), mix(b, bb));
}

// Works in two passes over the same lines. With savingPixels set it only pushes the backgrounds;
// without it, it draws, fetching them by stepCounter. The lines, their order and the clipping must
// be the same in both passes, and the counter must be set back in between.
void PlotSmoothLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t h = std::max(std::abs(dx), std::abs(dy));
  if (h < 1) return;
  const bool yMajor = std::abs(dy) > std::abs(dx);
  const double sx = double(dx) / double(h), sy = double(dy) / double(h);
  int64_t i1, i2;
  if (!ClipLineRange(x1, y1, x2, y2, i1, i2) || i2 < i1 || !P.writePixel || !P.readPixel) return;
  int32_t bg = 0;
  for (int64_t i = i1; i <= i2; ++i) {
    const double fx = x1 + double(i) * sx, fy = y1 + double(i) * sy;
    const auto px = int32_t(x1 + RoundHalfEven(double(i) * sx)), py = int32_t(y1 + RoundHalfEven(double(i) * sy));
    if (P.savingPixels) {
      ++P.stepCounter;
      const int32_t c = P.readPixel(px, py);
      if (P.pixelStack && P.pixelStack->count < P.pixelStack->capacity) PushHardStack(*P.pixelStack, &c);
      continue;
    }
    // A step beyond what was saved keeps the last value read.
    if (P.pixelStack && P.stepCounter >= 0 && P.stepCounter < P.pixelStack->count)
      GetHardStackItem(*P.pixelStack, P.stepCounter, &bg);
    ++P.stepCounter;
    int32_t c = FillColorAt(px, py) | int32_t(uint32_t(HighByte(P.color)) << 24);
    // The blend is masked to 24 bits, so the transparency byte is put back afterwards.
    c = (InterpolateColor(bg, c, P.smoothOpacity) & 0xFFFFFF) | int32_t(uint32_t(HighByte(c)) << 24);
    if (fx != px || fy != py) {
      // The distance between the ideal line and the pixel centre across the main direction, at
      // most half a pixel. The next line turns its sign according to the line's direction.
      double u = yMajor ? fx - px : fy - py;
      if (yMajor ? dy > 0 : dx < 0) u = -u;
      c = BlendSmoothEdge(c, bg, u);
    }
    // The saved background goes back first, so a transparent colour blends with it and not with
    // what an earlier stroke left there.
    P.writePixel(px, py, bg);
    P.writePixel(px, py, c);
  }
}

void FillRectByLines(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!P.canvas) return;
  // Rows off the canvas would draw nothing; they are not walked.
  const int64_t top = std::max<int64_t>(y1, -1), bottom = std::min<int64_t>(y2, P.canvas->Height());
  for (int64_t y = top; y <= bottom; ++y) {
    P.canvas->MoveTo(x1, int32_t(y));
    // The end is one past x2 to include that column; CheckedAdd is there because x2 may be the
    // largest int32.
    P.canvas->LineTo(CheckedAdd(x2, 1), int32_t(y));
  }
}

void FillIRectByLines(const IRectObj& rect) { FillRectByLines(rect.x1, rect.y1, rect.x2, rect.y2); }

void DrawEllipseOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!P.canvas) return;
  const TBrushStyle saved = P.canvas->brush.style;
  // A clear brush leaves the inside untouched; the caller's style is put back afterwards.
  P.canvas->brush.style = bsClear;
  P.canvas->Ellipse(x1, y1, x2, y2);
  P.canvas->brush.style = saved;
}

void BlitPlotBitmap(int32_t x, int32_t y) {
  if (P.canvas && P.bitmap) P.canvas->DrawBitmap(*P.bitmap, 0, 0, P.bitmap->width, P.bitmap->height, x, y);
}

void BlitPlotBitmapRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  // Source and destination share x and y, so the part lands where a blit of the whole bitmap at 0,
  // 0 would have put it.
  if (P.canvas && P.bitmap) P.canvas->DrawBitmap(*P.bitmap, x, y, w, h, x, y);
}

// Applying the same log and colour twice restores the bitmap. An offset logged twice cancels
// itself within one call. The spoiled mark is not tested here, so the caller has to look at it
// first.
void XorLoggedPlotPixels(const PlotPixelLog& log, int32_t color) {
  if (!P.bitmap || P.bitmap->bytesPerPixel != 4) return;
  const uint32_t word = ((uint32_t(color) >> 16) & 0xFF) | (uint32_t(color) & 0xFF00) | (uint32_t(color) & 0xFF) << 16;
  const size_t words = size_t(P.bitmap->width) * size_t(P.bitmap->height);
  for (const uint32_t at : log.offsets) {
    // The bitmap may have shrunk since the log was taken; offsets past its end are dropped.
    if (at >= words) continue;
    uint32_t v;
    std::memcpy(&v, P.bitmap->pixels + size_t{at} * 4, 4);
    v ^= word;
    std::memcpy(P.bitmap->pixels + size_t{at} * 4, &v, 4);
  }
}

}  // namespace kv
