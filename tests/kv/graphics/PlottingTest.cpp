// The plotter drawing into its bitmap and onto a canvas: pixels, spans, lines, dashes,
// transparency, thick pens, smooth lines and the state stack.
#include "kv/graphics/Plotting.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <random>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "kv/foundation/Checked.h"
#include "kv/foundation/Colors.h"
#include "kv/graphics/BMFastDraw.h"
#include "tests/kv/graphics/PlotFixture.h"

using namespace kv;

namespace {

using Plot = kvtest::PlotFixture;

// Compares only the low 24 bits, so the high byte of a stored pixel is ignored; a color argument
// that itself has a high byte would match nothing.
int32_t CountColor(const BMFast& b, int32_t color) {
  int32_t n = 0;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) n += (GetBMFastPixel(b, x, y) & 0xFFFFFF) == color;
  return n;
}

}  // namespace

// The end point of a line belongs to the next line of a chain, so 0 to 10 sets ten pixels, x 0 to
// 9, and a line whose two ends coincide sets none. A line cut by the clip rectangle has no end
// inside it and runs to the last column: x 4 to 13, again ten pixels.
TEST_F(Plot, LinesStopShortOfTheirEndUnlessClipped) {
  Target(14, 3);
  PlotLine(0, 0, 10, 0);
  PlotLine(3, 1, 3, 1);           // length 0
  PlotLine(4, 2, 40, 2);          // leaves the clip rectangle: plotted up to its edge
  EXPECT_EQ(Text(), "##########....\n"
                    "..............\n"
                    "....##########\n");
}

// The same pixel routine behind another address: lines take the pixel-by-pixel path.
void PixelByPixel(int32_t x, int32_t y, int32_t color) { PlotBitmapPixel(x, y, color); }

// Draws the same 300 lines twice, first with the bitmap's own pixel routine in place and then with
// PixelByPixel, and compares the two pixel buffers byte by byte. A difference in stepping,
// clipping or stored high byte between the two paths shows up here.
TEST_F(Plot, SolidOnePixelLinesWriteWhatThePixelRoutineWould) {
  Target(60, 40);
  // The fixed seed gives the same lines on each run, so a failure can be repeated.
  std::minstd_rand r(3);
  // Yields -range to 2 * range - 1, for 60 that is -60 to 119. About two thirds of the coordinates
  // lie off the bitmap, which brings in many clipped and rejected lines.
  auto coord = [&r](int32_t range) { return int32_t(r() % uint32_t(3 * range)) - range; };
  std::vector<std::array<int32_t, 4>> lines;
  for (int i = 0; i < 300; ++i) lines.push_back({coord(60), coord(40), coord(60), coord(40)});
  auto draw = [&lines](int32_t i0) {
    for (size_t i = 0; i < lines.size(); ++i) {
      // Greys with high byte 0, hence opaque. The shade changes from line to line, so a wrong
      // pixel where lines cross is visible as well.
      SetPlotColor(int32_t(0x10101 * ((i0 + i) % 200)));
      PlotLine(lines[i][0], lines[i][1], lines[i][2], lines[i][3]);
    }
  };
  draw(0);
  // A copy is needed because the second run draws into the same bitmap. The length is 60 x 40
  // pixels of 4 bytes.
  const std::vector<uint8_t> direct(Bitmap().pixels, Bitmap().pixels + 60 * 40 * 4);
  // Choosing the target again fills the bitmap with the background, so nothing of the first run
  // can hide a pixel missing from the second.
  SetPlotTarget(1);
  PlotContext.writePixel = PixelByPixel;
  draw(0);
  EXPECT_EQ(std::vector<uint8_t>(Bitmap().pixels, Bitmap().pixels + 60 * 40 * 4), direct);
}

// The pixel log holds the pixels of solid lines wholly within its rectangle, so XOR over
// them is the lines drawn again in XOR; anything it cannot stand for spoils it.
TEST_F(Plot, APixelLogHoldsSolidLinesWithinItAndAnythingElseSpoilsIt) {
  Target(14, 6);
  PlotPixelLog log;
  InitIRect(log.within, 1, 1, 12, 4);
  PlotContext.pixelLog = &log;
  // The corners of the log's rectangle are inclusive, x 1 to 12 and y 1 to 4, so both lines lie
  // inside. The first takes 7 steps and leaves out (9,3), where the second starts and takes 2
  // more: 9 offsets with no pixel logged twice.
  PlotLine(2, 1, 9, 3);
  PlotLine(9, 3, 9, 1);
  PlotContext.pixelLog = nullptr;
  EXPECT_FALSE(log.spoiled);
  EXPECT_EQ(log.offsets.size(), 9u);
  // XOR of white with white gives 0. A pixel logged twice would be inverted back to white and a
  // pixel not logged would stay white, so a wholly black bitmap proves that the log holds each
  // drawn pixel once.
  XorLoggedPlotPixels(log, 0xFFFFFF);
  EXPECT_EQ(CountColor(Bitmap(), 0), 14 * 6) << Text();

  // Apart from the first two, these draw wholly inside the rectangle, so it is the kind of drawing
  // and not its place that spoils the log.
  const std::vector<std::pair<const char*, std::function<void()>>> spoilers = {
      {"a line out of the rectangle", [] { PlotLine(0, 2, 6, 2); }},
      {"a curve step out of it", [] { PlotBezierCurve({2, 2}, {13, 5}, {4, 0}, {0, 3}, 20); }},
      {"a pixel", [] { PlotBitmapPixel(3, 3, 0xFFFFFF); }},
      {"a span", [] { PlotBitmapSpan(2, 5, 3); }},
      {"a dashed line", [] { SetPlotLinePattern(int32_t(0xF0F0F0F0), 0); PlotLine(2, 2, 9, 2); }},
      {"a transparent line", [] { SetPlotColor(int32_t(0x80FFFFFF)); PlotLine(2, 2, 9, 2); }},
      {"a wide line", [] { SetPlotPenWidth(3, 0); PlotLine(2, 2, 9, 2); }},
  };
  // Each case begins with a fresh target. The solid line drawn before the spoiler must leave the
  // log unspoiled, which also shows that the dash or transparent colour of the previous case does
  // not carry over.
  for (const auto& [name, draw] : spoilers) {
    SCOPED_TRACE(name);
    Target(14, 6);
    PlotPixelLog spoilt;
    InitIRect(spoilt.within, 1, 1, 12, 4);
    PlotContext.pixelLog = &spoilt;
    PlotLine(2, 1, 9, 3);
    EXPECT_FALSE(spoilt.spoiled);
    draw();
    // The log is a local of the loop body, so the context has to let go of it before it is
    // destroyed.
    PlotContext.pixelLog = nullptr;
    EXPECT_TRUE(spoilt.spoiled);
  }
}

// The longer side decides the number of steps, one pixel for each, and the other coordinate is
// rounded from the exact quotient. The offset from the start is what gets rounded: the steep line
// has x = 11 - 2i / 7, so i = 1 gives 11, i = 2 to 5 give 10 and i = 6 gives 9.
TEST_F(Plot, LinesStepOnceAlongTheMajorAxisWithHalvesToEven) {
  PlotLine(0, 0, 8, 4);   // y = i / 2: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 3.5 -> 4
  PlotLine(11, 0, 9, 7);  // steep, going left
  EXPECT_EQ(Text(), "##.........#\n"
                    "..#........#\n"
                    "...###....#.\n"
                    "......#...#.\n"
                    ".......#..#.\n"
                    "..........#.\n"
                    ".........#..\n"
                    "............\n");
}

// The first line has 2^32 - 1 steps, more than an int32 can count and far too many to walk, so
// both the clipping and the step arithmetic must work on wider numbers.
TEST_F(Plot, FarOffLinesAreRejectedOrClippedWithoutWalkingThem) {
  PlotLine(INT32_MIN, 3, INT32_MAX, 3);  // crosses the whole view
  // Steep and far to the left of the view, while its y range covers every row; it has to be
  // rejected by x.
  PlotLine(INT32_MIN, INT32_MIN, INT32_MIN + 5, INT32_MAX);
  PlotLine(100, 100, 200, 200);
  // Twelve white pixels in all, and the loop below finds them all in row 3, so the other two lines
  // left nothing.
  EXPECT_EQ(CountColor(Bitmap(), 0xFFFFFF), 12);
  for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(GetBMFastPixel(Bitmap(), x, 3) & 0xFFFFFF, 0xFFFFFF);
}

TEST_F(Plot, DashPatternsRepeatEvery32Steps) {
  Target(80, 1);
  // The pattern is read from its lowest bit, one bit for each step: bits 0 to 3 draw, bits 4 to 31
  // leave a gap. Over 80 steps this gives dashes at 0, 32 and 64, the last followed by a gap of
  // only 12.
  SetPlotLinePattern(0x0000000F, 0);
  PlotLine(0, 0, 80, 0);
  std::string row = Text();
  EXPECT_EQ(row, std::string(4, '#') + std::string(28, '.') + std::string(4, '#') + std::string(28, '.') +
                     std::string(4, '#') + std::string(12, '.') + "\n");
  // The counter runs on across lines, so a dashed polyline keeps its rhythm.
  Target(8, 2);
  SetPlotLinePattern(0b0110, 0);
  // Three steps use bits 0, 1 and 2 of 0110, giving a gap and two pixels. The next line goes on
  // with bits 3, 4 and 5, which are clear, so its row stays empty; a counter restarted for each
  // line would repeat the first row.
  PlotLine(0, 0, 3, 0);
  PlotLine(0, 1, 3, 1);
  EXPECT_EQ(Text(), ".##.....\n"
                    "........\n");
  EXPECT_EQ(PlotContext.patternBit, 6);
}

// The high byte of a plot colour is its transparency: 0 is opaque, 0xFF leaves the target as it
// was. Opaque and transparent pixels are stamped in different shapes once the pen is wider than
// one pixel.
TEST_F(Plot, TransparentPixelsBlendAndThickPensStamp) {
  BMFast& b = Bitmap();
  SetBMFastPixel(b, 1, 1, 0x0102FF);
  PlotBitmapPixel(1, 1, int32_t(0xFF00FF00));  // fully transparent
  EXPECT_EQ(GetBMFastPixel(b, 1, 1), 0x0102FF);  // high byte 0 on a 4-byte bitmap

  SetPlotPenWidth(3, 0);
  PlotBitmapPixel(2, 4, 0xFFFFFF);  // opaque: a disc of radius 1
  PlotBitmapPixel(8, 4, int32_t(0x80FFFFFF));  // transparent: a 3 x 3 square of the blend
  // 0x80 is 128 of 255 parts transparent, so the colour goes 1 - 128 / 255 = 0.498 of the way from
  // black to white, and 255 x 0.498 gives 127 = 0x7F. The square's pixels must have exactly this
  // value, so each is blended only once.
  const int32_t half = InterpolateColor(0, 0xFFFFFF, 1 - 128 / 255.0);
  EXPECT_EQ(half, 0x7F7F7F);
  for (int32_t y = 3; y <= 5; ++y)
    for (int32_t x = 7; x <= 9; ++x) EXPECT_EQ(GetBMFastPixel(b, x, y), half) << x << "," << y;
  // A row of text is 12 characters and a line break, 13 in all, so this cuts out rows 3 to 5.
  EXPECT_EQ(kvtest::BitmapText(b).substr(13 * 3, 13 * 3), "..#....???..\n"
                                                  ".###...???..\n"
                                                  "..#....???..\n");
}

TEST_F(Plot, ThickPensStampTheSameDiscAsTheBitmapEllipse) {
  // The radius is the integer half of the width, so 2 and 3 both give radius 1, and 10 and 11 both
  // give radius 5. Even at radius 5 the first disc starts at x = 6 and the second ends at x = 5,
  // so the two do not touch.
  for (int32_t w = 2; w <= 11; ++w) {
    SCOPED_TRACE(w);
    Target(24, 24);
    SetPlotPenWidth(w, 0);
    PlotBitmapPixel(11, 12, 0xFFFFFF);
    PlotBitmapPixel(0, 1, 0xFFFFFF);  // cut by the bitmap's edges
    BMFast expected;
    InitBMFast(expected, 24, 24, 4);
    DrawBMFastEllipse(expected, 11, 12, w / 2, w / 2, 0xFFFFFF, true);
    DrawBMFastEllipse(expected, 0, 1, w / 2, w / 2, 0xFFFFFF, true);
    EXPECT_EQ(Text(), kvtest::BitmapText(expected));
  }
}

TEST_F(Plot, HairlinesThinnerThanAPixelBecomeTransparent) {
  ViewZoom = 0.5;
  SetPlotColor(0x00FF00);
  SetPlotPenWidth(0, 0.5);  // 0.25 pixels
  EXPECT_EQ(PlotContext.penWidth, 1);
  EXPECT_EQ(GetPlotColor(), int32_t(0xBF00FF00));  // round(0.75 x 255) = 191
  // The previous call wrote a transparency into the colour's high byte; setting the colour again
  // lets the next check show that a vanishing pen leaves it alone.
  SetPlotColor(0x00FF00);
  SetPlotPenWidth(0, 0.004);  // 0.002 pixels: too thin to show
  EXPECT_EQ(PlotContext.penWidth, 0);
  EXPECT_EQ(GetPlotColor(), 0x00FF00);
  // Neither zoom yields a usable width in pixels, and both must end as no pen instead of an
  // arbitrary width.
  for (double zoom : {0.0, std::nan("")}) {
    ViewZoom = zoom;
    SetPlotPenWidth(0, 1);
    EXPECT_EQ(PlotContext.penWidth, 0);
  }
}

// Fade is a share of transparency given to colours that have none of their own: 0 means drawn as
// they are, and 0.5 has the same effect as a high byte of 128.
TEST_F(Plot, FadeMakesOpaqueColoursTransparent) {
  BMFast& b = Bitmap();
  PlotContext.fade = 0.5;  // a = round(255 x 0.5) = 128, 127.5 rounds to even
  PlotBitmapPixel(0, 0, 0xFFFFFF);
  EXPECT_EQ(GetBMFastPixel(b, 0, 0), InterpolateColor(0, 0xFFFFFF, 1 - 128 / 255.0));
  PlotContext.fade = 0;
  PlotBitmapPixel(1, 0, 0xFFFFFF);
  EXPECT_EQ(GetBMFastPixel(b, 1, 0), 0xFFFFFF);
}

// A pop brings back colour, pen mode, dash pattern with its counter, and fill mode, but not the
// pixels drawn in between.
TEST_F(Plot, StatePopsRestoreWhatWasPushedAndKeepTheDrawing) {
  SetPlotColor(0x123456);
  SetPlotLinePattern(0x55, 3);
  PlotContext.fillMode = 2;
  PushPlotState();
  SetPlotColor(0xFF);
  SetPlotPenMode(pmXor);
  SetPlotLinePattern(-1, 0);
  PlotContext.fillMode = 5;
  // In XOR mode over the black background the red comes out unchanged, so the five pixels can be
  // counted by colour after the pop.
  PlotLine(0, 0, 5, 0);
  PopPlotState();
  EXPECT_EQ(GetPlotColor(), 0x123456);  // not the 0xFFFFFF that choosing the target sets
  EXPECT_EQ(PlotContext.penMode, pmCopy);
  EXPECT_EQ(PlotContext.dashPattern, 0x55);
  EXPECT_EQ(PlotContext.patternBit, 3);
  EXPECT_EQ(PlotContext.fillMode, 2);
  EXPECT_EQ(PlotContext.targetMode, 1);
  EXPECT_EQ(CountColor(Bitmap(), 0x0000FF), 5);
  PopPlotState();  // empty: nothing happens
  EXPECT_EQ(GetPlotColor(), 0x123456);
  // A push after the stack has been freed has to set it up anew, otherwise the pop would have
  // nothing to restore.
  FreePlotStateStack();
  PushPlotState();
  PopPlotState();
  EXPECT_EQ(GetPlotColor(), 0x123456);
}

// The stack takes exactly kPlotStateStackCapacity entries without complaint. One push more sets
// the error flag and leaves the count where it was, so that state is not saved.
TEST_F(Plot, AFullStateStackPostsAnInternalError) {
  for (int i = 0; i < kPlotStateStackCapacity; ++i) PushPlotState();
  EXPECT_FALSE(InternalError.flag);
  PushPlotState();
  EXPECT_TRUE(InternalError.flag);
  EXPECT_EQ(PlotContext.stateStack->count, kPlotStateStackCapacity);
}

TEST_F(Plot, SpansClipAndFillByMode) {
  // cx1 and cx2 are what ClipSpan leaves in its arguments, also when it answers false. A span left
  // of the view becomes 0 to -1 and one right of it 12 to 11, both with the start after the end; a
  // row outside the view leaves x untouched.
  struct Case {
    int32_t x1, x2, y;
    bool visible;
    int32_t cx1, cx2;
  };
  for (const Case& c : std::vector<Case>{{3, 5, 0, true, 3, 5},
                                         {5, 3, 7, true, 3, 5},
                                         {-4, 20, 2, true, 0, 11},
                                         {-9, -1, 2, false, 0, -1},
                                         {12, 15, 2, false, 12, 11},
                                         {0, 11, 8, false, 0, 11},
                                         {0, 11, -1, false, 0, 11}}) {
    // ClipSpan orders and clips its arguments in place, so it gets copies and the case keeps its
    // values for the message.
    int32_t x1 = c.x1, x2 = c.x2;
    EXPECT_EQ(ClipSpan(x1, x2, c.y), c.visible) << c.x1 << ".." << c.x2 << " @" << c.y;
    EXPECT_EQ(x1, c.cx1);
    EXPECT_EQ(x2, c.cx2);
  }
  // Fill mode 1 draws nothing, which is why row 0 stays empty in the expected text.
  PlotContext.fillMode = 1;
  PlotBitmapSpan(0, 11, 0);
  PlotContext.fillMode = 2;
  SetPlotColor(0xFF);
  // Given from right to left and reaching beyond the edge: ordered and clipped it covers x 0 to 9,
  // ten red pixels.
  PlotBitmapSpan(9, -3, 1);
  SetPlotColor(int32_t(0xFF0000FF));  // fully transparent: leaves the row alone
  PlotBitmapSpan(0, 11, 2);
  EXPECT_EQ(Text().substr(0, 39), "............\n"
                                  "rrrrrrrrrr..\n"
                                  "............\n");
}

TEST_F(Plot, GradientSpansTakeTheColourOfEachPixel) {
  Target(10, 1);
  GradientState.current.color1 = 0;
  GradientState.current.color2 = 0xFF;
  SetGradientColors(0, 0xFF);
  // With the origin at 0 and an extent of 9, pixel x lies x / 9 of the way along the gradient, so
  // the ten pixels run from exactly the first colour to exactly the second; x = 1 gives 28.33,
  // stored as 28.
  GradientState.linearOriginX = 0;
  GradientState.extent = 9;
  PlotContext.fillMode = 4;
  PlotBitmapSpan(0, 9, 0);
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(GetBMFastPixel(Bitmap(), x, 0), int32_t(RoundHalfEven(x * 255 / 9.0)));
}

TEST_F(Plot, CanvasTargetDrawsTheSamePixelsAsTheBitmap) {
  BMFast onCanvas;
  InitBMFast(onCanvas, 12, 8, 4);
  BMFastCanvas canvas(onCanvas);
  // Run once for each target. It ends its dashes by restoring the solid pattern with the counter
  // at 0, so the second run starts with the same line state, and it calls writeSpan through the
  // context to reach the span routine of the chosen target.
  auto draw = [] {
    PlotLine(0, 0, 11, 5);
    PlotLine(3, 7, 3, 1);
    // Bits 0 and 1 only, so of the 11 steps from x = 11 leftwards just x = 11 and x = 10 are
    // drawn.
    SetPlotLinePattern(0x3, 0);
    PlotLine(11, 7, 0, 7);
    SetPlotLinePattern(-1, 0);
    PlotContext.fillMode = 2;
    PlotContext.writeSpan(5, 8, 2);
  };
  draw();
  PlotContext.canvas = &canvas;
  SetPlotTarget(0);
  SetPlotPenMode(pmCopy);
  SetPlotColor(0xFFFFFF);
  draw();
  EXPECT_EQ(kvtest::BitmapText(onCanvas), Text());
  BMFast shown;
  InitBMFast(shown, 12, 8, 4);
  BMFastCanvas window(shown);
  PlotContext.canvas = &window;
  // The window is a fresh bitmap that no line was drawn on, so whatever matches there came through
  // the blit.
  BlitPlotBitmap(0, 0);
  EXPECT_EQ(kvtest::BitmapText(shown), Text());
}

// A fill made of several passes may touch a pixel more than once. Blending against a row saved
// beforehand gives the same result each time, where blending with the target's current pixel would
// move further towards blue with every pass.
TEST_F(Plot, TransparentFillsBlendWithTheSavedRowNotWithEarlierPasses) {
  BMFast red;
  InitBMFast(red, 12, 8, 4);
  FillBMFastRect(red, 0, 0, 11, 7, 0x0000FF);
  BMFastCanvas canvas(red);
  PlotContext.canvas = &canvas;
  SetPlotTarget(0);
  SetPlotColor(int32_t(0x80FF0000));  // half-transparent blue
  PlotContext.fillMode = 2;
  // Seven pixels for x 2 to 8 and three to spare, 40 bytes. rowOriginX says which x the first
  // pixel of the buffer stands for.
  std::vector<uint8_t> row((8 - 2 + 1 + 3) * 4);
  PlotContext.rowBuffer = row.data();
  PlotContext.rowBufferSize = int32_t(row.size());
  PlotContext.rowOriginX = 2;
  // The row has to be saved before the first pass, while it still holds the plain red.
  ReadCanvasSpan(2, 8, 3, row.data());
  canvas.pen.style = psClear;  // the canvas span draws with the pen; blend through pixels
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t x = 2; x <= 8; ++x) PlotCanvasPixel(x, 3, GetPlotColor());
  const int32_t once = InterpolateColor(0x0000FF, 0xFF0000, 1 - 128 / 255.0);
  for (int32_t x = 2; x <= 8; ++x) EXPECT_EQ(canvas.Pixel(x, 3), once);
  // The same on the plot bitmap.
  SetPlotTarget(1);
  FillBMFastRect(Bitmap(), 0, 0, 11, 7, 0x0000FF);
  SetPlotColor(int32_t(0x80FF0000));
  // Both targets share the one buffer, so it is filled again from the bitmap before drawing there.
  ReadBitmapSpan(2, 8, 3, row.data());
  PlotBitmapSpan(2, 8, 3);
  PlotBitmapSpan(2, 8, 3);
  for (int32_t x = 2; x <= 8; ++x) EXPECT_EQ(GetBMFastPixel(Bitmap(), x, 3), once);
  // A pixel beyond the saved row falls back to the target's own pixel.
  PlotContext.rowBufferSize = 7 * 4;
  // x = 11 is entry 9 counted from the origin 2. The full 40 bytes would still cover that entry,
  // although nothing was saved there, hence the size cut to the seven saved pixels. The target's
  // own pixel is still red, so a single blend gives the same colour.
  PlotBitmapPixel(11, 3, GetPlotColor());
  EXPECT_EQ(GetBMFastPixel(Bitmap(), 11, 3), once);
  // The buffer belongs to a local vector, so the context must not keep the pointer after the test.
  PlotContext.rowBuffer = nullptr;
}

// Smoothing first walks the lines to save the background under them and then walks them again to
// blend with what was saved. Both passes must therefore draw the same lines in the same order.
TEST_F(Plot, SmoothLinesTakeTwoPassesAndStayBetweenTheColours) {
  Target(16, 8);
  auto pass = [](bool saving) {
    PlotContext.savingPixels = saving;
    // The counter ties a step of the drawing pass to the pixel saved at that step, so it starts
    // from 0 in both passes.
    PlotContext.stepCounter = 0;
    PlotLine(1, 1, 14, 6);
    PlotLine(1, 7, 14, 7);
  };
  PlotContext.smoothing = 1;
  SetPlotColor(0xFFFFFF);
  // Pixels left from earlier drawing would shift the saved ones away from their steps.
  ClearHardStack(*PlotContext.pixelStack);
  pass(true);
  EXPECT_EQ(CountColor(Bitmap(), 0), 16 * 8);  // saving draws nothing
  // Each line has 13 steps, x 1 to 13, with one saved pixel for each step.
  EXPECT_EQ(PlotContext.pixelStack->count, 26);
  PlotContext.smoothOpacity = 1;
  pass(false);
  BMFast& b = Bitmap();
  int32_t lit = 0, partial = 0;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t c = GetBMFastPixel(b, x, y);
      lit += c != 0;
      partial += c != 0 && c != 0xFFFFFF;
      EXPECT_EQ(c & 0xFF, (c >> 8) & 0xFF);  // grey: every channel blends alike
    }
  EXPECT_EQ(lit, 26);  // the pixels PlotLine would set
  EXPECT_GT(partial, 0);
  // The horizontal line passes through pixel centres, so its distance is 0 and the colour is not
  // weakened; only the slanted line gives partial shades.
  for (int32_t x = 1; x < 14; ++x) EXPECT_EQ(GetBMFastPixel(b, x, 7), 0xFFFFFF);  // exact on the grid
}

TEST_F(Plot, SmoothEdgesBlendTowardsTheBackgroundByDistance) {
  EXPECT_EQ(BlendSmoothEdge(0xFFFFFF, 0, 0), 0xFFFFFF);
  const int32_t c = BlendSmoothEdge(0xFFFFFF, 0, 0.5);
  // 0.5 to the power 0.7 is about 0.616, so the blend goes that far from white to black: 255 - 157
  // = 98.
  EXPECT_EQ(c & 0xFF, int32_t(RoundHalfEven(255 - 255 * std::pow(0.5, 0.7))));
  EXPECT_EQ(BlendSmoothEdge(int32_t(0x40000000), 0xFFFFFF, -0.5) & 0xFF, 0);  // clamped; high byte kept
  EXPECT_EQ(uint32_t(BlendSmoothEdge(int32_t(0x40000000), 0xFFFFFF, -0.5)) >> 24, 0x40u);
}

// The rectangle's corners are inclusive, so 0 to 31 and 0 to 19 make a bitmap of 32 x 20.
TEST_F(Plot, ResizingKeepsTheDepthAndTheCopyAlongside) {
  IRectObj r;
  InitIRect(r, 0, 0, 31, 19);
  ResizePlotBitmap(r);
  EXPECT_EQ(Bitmap().width, 32);
  EXPECT_EQ(Bitmap().height, 20);
  EXPECT_EQ(Bitmap().bytesPerPixel, 4);
  EXPECT_EQ(PlotContext.bitmapCopy->width, 32);
  EXPECT_EQ(PlotPaintRect, r);
  ChartBackColor = 0x336699;
  // Choosing the bitmap as target fills it with ChartBackColor, so the count also proves that the
  // whole resized area can be written.
  SetPlotTarget(1);
  EXPECT_EQ(CountColor(Bitmap(), 0x336699), 32 * 20);
}

TEST_F(Plot, CanvasRectanglesAndEllipsesUseThePen) {
  BMFast shown;
  InitBMFast(shown, 8, 5, 4);
  BMFastCanvas canvas(shown);
  PlotContext.canvas = &canvas;
  SetPlotTarget(0);
  SetPlotPenMode(pmCopy);
  SetPlotColor(0xFF);
  // Both corners are included: x 1 to 3 in rows 1 and 2.
  FillRectByLines(1, 1, 3, 2);
  FillRectByLines(5, 3, 6, 2);  // y2 < y1: nothing
  canvas.brush.style = bsSolid;
  // The brush is solid, yet the inside of the ellipse must stay empty, as column 5 of rows 1 to 3
  // shows, and the brush must be solid again afterwards.
  DrawEllipseOutline(4, 0, 8, 5);
  EXPECT_EQ(canvas.brush.style, bsSolid);
  EXPECT_EQ(kvtest::BitmapText(shown), ".....r..\n"
                                       ".rrrr.r.\n"
                                       ".rrrr.r.\n"
                                       "....r.r.\n"
                                       ".....r..\n");
}

// Compares 400 random lines with a plain model that walks every step from the unclipped start.
// Clipping may only leave out steps; if it moved the start and rounded from there, pixels would
// shift.
TEST_F(Plot, ClippedLinesPlotExactlyTheirStepsInsideTheView) {
  std::mt19937 random(7);
  // Reaches well beyond the 12 x 8 view on all sides, so there are lines inside it, lines cutting
  // one or two edges and lines missing it.
  std::uniform_int_distribution<int32_t> coord(-30, 40);
  for (int round = 0; round < 400; ++round) {
    const int32_t x1 = coord(random), y1 = coord(random), x2 = coord(random), y2 = coord(random);
    Target(12, 8);
    PlotLine(x1, y1, x2, y2);
    BMFast expected;
    InitBMFast(expected, 12, 8, 4);
    const int64_t n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    const bool startIn = IsXYInIRect(ScreenClipRect, x1, y1), endIn = IsXYInIRect(ScreenClipRect, x2, y2);
    // The end is plotted only where clipping cut the line: the start outside, the end in.
    const int64_t last = !startIn && endIn ? n : n - 1;
    // The condition n > 0 skips lines without length and keeps the divisions below from dividing
    // by zero. Steps outside the bitmap are walked too and are left to SetBMFastPixel.
    for (int64_t i = 0; n > 0 && i <= last; ++i)
      SetBMFastPixel(expected, int32_t(x1 + RoundHalfEven(double(i) * (x2 - x1) / double(n))),
                     int32_t(y1 + RoundHalfEven(double(i) * (y2 - y1) / double(n))), 0xFFFFFF);
    ASSERT_EQ(Text(), kvtest::BitmapText(expected)) << x1 << "," << y1 << " - " << x2 << "," << y2;
  }
}

// Draws the same span after each change of colour or angle, so a row of colours kept from an
// earlier gradient would be noticed at once.
TEST_F(Plot, GradientRowsFollowEveryChangeOfTheGradient) {
  Target(10, 3);
  PlotContext.fillMode = 4;
  GradientState.linearOriginX = 0;
  GradientState.extent = 9;
  SetGradientColors(0, 0xFF);
  PlotBitmapSpan(0, 9, 0);
  SetGradientColors(0xFF00, 0);  // same span, new colours
  PlotBitmapSpan(0, 9, 1);
  SetGradientColors(int32_t(0xFF000000), int32_t(0xFF0000FF));  // fully transparent: nothing shows
  PlotBitmapSpan(0, 9, 2);
  for (int32_t x = 0; x < 10; ++x) {
    EXPECT_EQ(GetBMFastPixel(Bitmap(), x, 0), int32_t(RoundHalfEven(x * 255 / 9.0)));
    // Green sits in the second byte, hence the shift by 8. It falls from 255 at x = 0 to 0 at x =
    // 9, the mirror of row 0.
    EXPECT_EQ(GetBMFastPixel(Bitmap(), x, 1), int32_t(RoundHalfEven(255 - x * 255 / 9.0)) << 8);
    EXPECT_EQ(GetBMFastPixel(Bitmap(), x, 2), 0);
  }
  GradientState.current.angle = 0.5;  // rotated: the colour depends on y as well
  // Sine and cosine are fields of their own beside the angle, so all three are set together.
  GradientState.current.sine = std::sin(0.5);
  GradientState.current.cosine = std::cos(0.5);
  SetGradientColors(0, 0xFF);
  PlotBitmapSpan(0, 9, 0);
  PlotBitmapSpan(0, 9, 2);
  EXPECT_EQ(GetBMFastPixel(Bitmap(), 5, 0), GetLinearGradientColor(5, 0));
  EXPECT_EQ(GetBMFastPixel(Bitmap(), 5, 2), GetLinearGradientColor(5, 2));
  // Without this check the two before it could both pass with one row reused for every y.
  EXPECT_NE(GetLinearGradientColor(5, 0), GetLinearGradientColor(5, 2));
}

TEST(BMFastCanvas, PenLinesWalkOnlyWhatReachesTheSurface) {
  BMFast b;
  InitBMFast(b, 8, 4, 4);
  BMFastCanvas canvas(b);
  canvas.pen.color = 0xFF;
  // 2^32 - 1 columns wide, of which 8 reach the surface; the next line runs down far to the left
  // and must leave nothing.
  canvas.MoveTo(INT32_MIN, 1);
  canvas.LineTo(INT32_MAX, 1);
  canvas.MoveTo(INT32_MIN, INT32_MIN);
  canvas.LineTo(INT32_MIN + 3, INT32_MAX);
  canvas.pen.mode = pmXor;
  canvas.pen.width = 2;
  canvas.MoveTo(0, 3);
  // The squares of the two steps overlap in column 0. Inverting it for each square would turn it
  // black again, but the expected text has it red.
  canvas.LineTo(2, 3);  // squares of two about each step, each pixel inverted once
  EXPECT_EQ(kvtest::BitmapText(b), "........\n"
                                   "rrrrrrrr\n"
                                   "rr......\n"
                                   "rr......\n");
}

TEST_F(Plot, CanvasFillsAndCopiesKeepToTheCanvas) {
  BMFast shown;
  InitBMFast(shown, 4, 3, 4);
  BMFastCanvas canvas(shown);
  PlotContext.canvas = &canvas;
  SetPlotTarget(0);
  SetPlotPenMode(pmCopy);
  SetPlotColor(0xFF);
  // The right edge is one below INT32_MAX, so x2 + 1 still fits an int32.
  FillRectByLines(INT32_MIN, INT32_MIN, INT32_MAX - 1, INT32_MAX);  // every row, none walked off it
  EXPECT_EQ(kvtest::BitmapText(shown), "rrrr\nrrrr\nrrrr\n");
  FillBMFastRect(Bitmap(), 0, 0, 11, 7, 0xFFFFFF);
  // Source (10,-1) lands on canvas (-1,0). Column 11, the last of the 12, is thus the only one to
  // reach the canvas, at x = 0. Row -1 does not exist, so canvas row 0 keeps its red, and source
  // rows 0 and 1 fill rows 1 and 2. The huge size must be cut down without overflow.
  canvas.DrawBitmap(Bitmap(), 10, -1, INT32_MAX, INT32_MAX, -1, 0);  // source column 11 to 0, row 0 to 1
  EXPECT_EQ(kvtest::BitmapText(shown), "rrrr\n#rrr\n#rrr\n");
}
