// The plotter on a window's off-screen image draws what it draws on a fast bitmap.
#include "kv/graphics/ui/ImageCanvas.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "kv/graphics/ui/BMFastQt.h"

#include "kv/graphics/BMFastDraw.h"
#include "tests/kv/graphics/PlotFixture.h"

using namespace kv;

namespace {

using ImageCanvasPlot = kvtest::PlotFixture;

void Scene(TCanvas& canvas) {
  // The plotter draws through the global PlotContext, so the same calls can run on either kind of
  // canvas.
  PlotContext.canvas = &canvas;
  SetPlotTarget(0);
  SetPlotPenMode(pmCopy);
  SetPlotColor(0x00FF00);
  PlotLine(0, 0, 11, 5);
  // Both ends lie far outside the 12 columns, so clipping must leave the same pixels on both
  // canvases.
  PlotLine(-40, 7, 90, 2);
  SetPlotColor(int32_t(0x80FF0000));  // half-transparent blue over what is there
  PlotContext.fillMode = 4;
  GradientState.linearOriginX = 0;
  GradientState.extent = 11;
  // The gradient runs from half-transparent blue to opaque red, so blending and interpolation are
  // tested together.
  SetGradientColors(int32_t(0x80FF0000), 0xFF);
  for (int32_t y = 2; y < 6; ++y) PlotCanvasSpan(2, 9, y);
  PlotContext.fillMode = 2;
  SetPlotColor(0xFFFFFF);
  PlotCanvasSpan(0, 11, 7);
  canvas.pen.mode = pmXor;
  canvas.MoveTo(11, 0);
  canvas.LineTo(5, 6);
  // The canvas belongs to the caller; clearing the pointer keeps the global from outliving it.
  PlotContext.canvas = nullptr;
}

}  // namespace

// A 32-bit bitmap goes into the image as a painter draws it, wherever the rectangle and
// its place lie against the two.
TEST_F(ImageCanvasPlot, CopiesAFastBitmapAsAPainterDrawsIt) {
  BMFast b;
  InitBMFast(b, 10, 7, 4);
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 10; ++x) PokeBMFastPixel(b, x, y, x * 0x1F0307 + y * 0x0B2901);
  struct Copy {
    int32_t sx, sy, w, h, dx, dy;
  };
  // The bitmap is 10 x 7 and the image 12 x 8. The cases cover a source starting before the bitmap
  // or running past it, a place partly or wholly outside the image, and empty or negative sizes.
  const Copy copies[] = {{0, 0, 10, 7, 0, 0},    {2, 1, 4, 3, 5, 2},   {0, 0, 10, 7, 6, 4}, {-3, -2, 10, 7, 0, 0},
                         {3, 2, 20, 20, -2, -1}, {0, 0, 10, 7, 12, 0}, {4, 4, 0, 3, 1, 1},  {1, 1, -2, 3, 0, 0},
                         {0, 0, 10, 7, -10, 0}};
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
    for (const Copy& c : copies) {
      SCOPED_TRACE(testing::Message() << format << ": " << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " to "
                                      << c.dx << "," << c.dy);
      QImage painted(12, 8, format), copied(12, 8, format);
      // Both images start with the same colour, so comparing them whole also shows pixels that
      // were touched but should not have been.
      painted.fill(QColor(10, 200, 30));
      copied.fill(QColor(10, 200, 30));
      {
        QPainter p(&painted);
        BlitBMFastRectTo(b, p, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
      }
      ImageCanvas canvas(copied);
      canvas.DrawBitmap(b, c.sx, c.sy, c.w, c.h, c.dx, c.dy);
      EXPECT_EQ(copied, painted);
    }
  }
}

TEST_F(ImageCanvasPlot, DrawsTheSamePixelsAsOnAFastBitmap) {
  BMFast b;
  InitBMFast(b, 12, 8, 4);
  // 0x0000FF is red in the bitmap, the same start as the image's QColor(255, 0, 0), which blending
  // and xor depend on.
  FillBMFastRect(b, 0, 0, 11, 7, 0x0000FF);
  BMFastCanvas onBitmap(b);
  QImage img(12, 8, QImage::Format_RGB32);
  img.fill(QColor(255, 0, 0));
  ImageCanvas onImage(img);
  Scene(onBitmap);
  Scene(onImage);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(onImage.Pixel(x, y), onBitmap.Pixel(x, y)) << x << "," << y;

  PlotContext.canvas = &onImage;
  PlotLine(0, 0, 6, 0);
  SetPlotTarget(1);
  FillBMFastRect(Bitmap(), 0, 0, 11, 7, 0x123456);
  // The rectangle covers columns 2 to 5 and rows 3 to 4, so (5, 4) is its last pixel and (6, 4)
  // lies just outside.
  BlitPlotBitmapRect(2, 3, 4, 2);
  EXPECT_EQ(onImage.Pixel(2, 3), 0x123456);
  EXPECT_EQ(onImage.Pixel(5, 4), 0x123456);
  EXPECT_NE(onImage.Pixel(6, 4), 0x123456);
  // Reading outside the image gives 0.
  EXPECT_EQ(onImage.Pixel(-1, 0), 0);
}
