// Frames rendered into bitmaps with their masks, and drawn onto a canvas.
#include <gtest/gtest.h>

#include "kv/graphics/Canvas.h"
#include "tests/kv/graphics/GIFFixture.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::FrameSpec;

// A TColor keeps red in its low byte and blue in its third. The paper is green, a colour the
// two-colour frames never hold, so an untouched canvas pixel can be told from a painted one.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kPaper = 0x00FF00;

// A picture of the given screen with one frame of two colours (red, blue) in a
// chequer, transparent index as given.
struct OneFrame {
  TGIFImage image;
  // Points at the sub-image inside image, so it is valid only while this object's image keeps that
  // frame.
  TGIFSubImage* frame;
  OneFrame(int screenW, int screenH, FrameSpec f) {
    // With dithering off the frame renders through its own palette, which lets the tests expect
    // exact colours. The cast brings the int result of ~ back to 16 bits.
    image.PaintFlags &= static_cast<uint16_t>(~pfDither);
    image.SetScreenWidth(screenW);
    image.SetScreenHeight(screenH);
    image.Header().ColorMap().Add(kRed);
    image.Header().ColorMap().Add(kBlue);
    // Only a spec without pixels gets the chequer: an even x + y gives index 0, red, and an odd
    // one index 1, blue. A test that needs a solid frame fills pixels beforehand.
    if (f.pixels.empty())
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.pixels.push_back(static_cast<uint8_t>((x + y) % 2));
    frame = &AddFrame(image, f);
  }
};

// Leaves pixels and local colours empty, so OneFrame supplies the chequer and the picture's table
// applies. A transparent value of -1 means no transparent index.
FrameSpec Spec(int left, int top, int width, int height, int transparent = -1) {
  FrameSpec f;
  f.left = left;
  f.top = top;
  f.width = width;
  f.height = height;
  f.transparent = transparent;
  return f;
}

// A green canvas to draw on. The canvas works on the bitmap held beside it, so the two have to
// live together.
struct Paper {
  BMFast bitmap;
  std::unique_ptr<BMFastCanvas> canvas;
  Paper(int w, int h) {
    InitBMFast(bitmap, w, h, 4);
    canvas = std::make_unique<BMFastCanvas>(bitmap);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) canvas->SetPixel(x, y, kPaper);
  }
  // Drops the high byte so that a pixel can be compared directly with the three colour constants.
  TColor At(int x, int y) const { return canvas->Pixel(x, y) & 0xFFFFFF; }
};

TEST(GIFRender, PlainBitmapAndMask) {
  // 17 wide, every second pixel transparent: mask rows of 4 bytes.
  OneFrame p(17, 3, Spec(0, 0, 17, 3, 1));
  const TGIFBitmap* b = p.frame->FrameBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->pixelFormat, pfGIF8bit);
  EXPECT_EQ(b->ColorAt(0, 0), kRed);
  // The bitmap keeps the colour of a transparent pixel; only the mask tells that it is
  // transparent.
  EXPECT_EQ(b->ColorAt(1, 0), kBlue);
  EXPECT_TRUE(p.frame->HasMask());
  // 17 pixels need 3 bytes at one bit each, and the row is rounded up to 4, so three rows take 12
  // bytes.
  EXPECT_EQ(p.frame->MaskRowBytes(), 4);
  ASSERT_EQ(p.frame->Mask().size(), 12u);
  // A set bit means transparent, with the leftmost pixel in the highest bit. Row 0 starts opaque
  // and alternates, giving 01010101; row 1 starts transparent and gives 10101010.
  EXPECT_EQ(p.frame->Mask()[0], 0x55);
  EXPECT_EQ(p.frame->Mask()[4], 0xAA);
  EXPECT_FALSE(p.frame->MaskBit(16, 0));
  EXPECT_TRUE(p.frame->MaskBit(16, 1));
}

TEST(GIFRender, TransparentIndexNoPixelUsesDrawsOpaque) {
  FrameSpec f = Spec(0, 0, 4, 4, 1);
  f.pixels.assign(16, 0);
  OneFrame p(4, 4, f);
  // The frame names index 1 as transparent but holds only zeros, so no mask is made. Painting with
  // transparency requested must then still cover the canvas.
  EXPECT_FALSE(p.frame->EnsureMask());
  Paper paper(4, 4);
  p.frame->PaintFrame(*paper.canvas, TRect{0, 0, 4, 4}, false, true);
  EXPECT_EQ(paper.At(3, 3), kRed);
}

TEST(GIFRender, TransparentPixelsLeaveTheCanvas) {
  OneFrame p(4, 4, Spec(0, 0, 4, 4, 1));
  Paper paper(4, 4);
  // The two flags after the rectangle are tiling and transparency, in that order.
  p.frame->PaintFrame(*paper.canvas, TRect{0, 0, 4, 4}, false, true);
  EXPECT_EQ(paper.At(0, 0), kRed);
  EXPECT_EQ(paper.At(1, 0), kPaper);
  // Drawn without transparency the blue pixels show.
  p.frame->PaintFrame(*paper.canvas, TRect{0, 0, 4, 4}, false, false);
  EXPECT_EQ(paper.At(1, 0), kBlue);
}

TEST(GIFRender, FrameIsScaledFromTheScreenIntoTheRectangle) {
  FrameSpec f = Spec(10, 10, 20, 20);
  f.pixels.assign(400, 0);
  OneFrame p(100, 100, f);
  Paper paper(200, 200);
  // The scale is 200 / 100 = 2, taken from the screen and not from the frame's size. The frame
  // spans 10 up to 30 on the screen, so it covers 20 up to 60 on the canvas, with 59 the last
  // painted pixel.
  p.frame->PaintFrame(*paper.canvas, TRect{0, 0, 200, 200}, false, false);
  EXPECT_EQ(paper.At(19, 19), kPaper);
  EXPECT_EQ(paper.At(20, 20), kRed);
  EXPECT_EQ(paper.At(59, 59), kRed);
  EXPECT_EQ(paper.At(60, 60), kPaper);
}

TEST(GIFRender, TilesStepByTheScreenSize) {
  FrameSpec f = Spec(0, 0, 50, 50);
  f.pixels.assign(2500, 0);
  f.pixels[0] = 1;  // the tile's corner is blue
  OneFrame p(50, 50, f);
  Paper paper(120, 60);
  p.frame->PaintFrame(*paper.canvas, TRect{0, 0, 120, 60}, true, false);
  int corners = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 120; ++x) corners += paper.At(x, y) == kBlue;
  // Tiles start at x = 0, 50 and 100 and at y = 0 and 50, which makes 3 * 2 = 6 blue corners. The
  // last column and row of tiles are cut off at the rectangle's edge.
  EXPECT_EQ(corners, 6);
  EXPECT_EQ(paper.At(100, 50), kBlue);
  EXPECT_EQ(paper.At(119, 59), kRed);
}

TEST(GIFRender, DitheredRenderFillsTransparentPixelsInsideTheWebSafeTable) {
  // A white transparent colour: its fill index would be 216, one past the table.
  FrameSpec f = Spec(0, 0, 5, 2, 0);
  f.localColors = {0xFFFFFF, 0x3366CC};
  f.pixels = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  OneFrame p(5, 2, f);
  // OneFrame switched dithering off, so it is turned on here before the first render.
  p.image.PaintFlags = pfDither;
  const TGIFBitmap* b = p.frame->FrameBitmap();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->palette->size(), 216u);
  // The fill for a transparent pixel is held at the last entry, 215, so each stored index stays
  // inside the palette of 216.
  EXPECT_EQ(b->Row(0)[0], 215);
  // 33, 66 and CC are all multiples of hexadecimal 33, so this colour is in the table and
  // dithering has no error to spread.
  EXPECT_EQ(b->ColorAt(1, 0), 0x3366CC);
  EXPECT_TRUE(p.frame->MaskBit(0, 0));
  EXPECT_FALSE(p.frame->MaskBit(1, 0));
}

TEST(GIFRender, BoundsAndPixelAccess) {
  const struct {
    const char* name;
    int screenWidth;
    const char* warnings;
  } cases[] = {
      {"narrow screen", 100,
       "Image width too small for contained frames\nImage exceeds Logical Screen size\n"},
      {"no screen yet", 0, ""},
  };
  for (const auto& c : cases) {
    OneFrame p(4, 10, Spec(0, 0, 4, 4));
    p.image.SetScreenWidth(c.screenWidth);
    gifsupport::WarningLog log;
    // Attached after the screen width is set, so the log holds only what SetWidth reports.
    log.Attach(p.image);
    p.frame->SetWidth(150);
    EXPECT_EQ(log.text, c.warnings) << c.name;
    // The screen grows with the frame in both cases; a screen width of 0 counts as not yet set and
    // is filled in without a warning. The pixel data follows too: 150 * 4 = 600 bytes.
    EXPECT_EQ(p.image.Width(), 150) << c.name;
    EXPECT_EQ(p.frame->Data().size(), 600u) << c.name;
  }
  OneFrame p(4, 4, Spec(0, 0, 4, 4));
  EXPECT_EQ(p.frame->PixelAt(1, 0), 1);
  EXPECT_EQ(p.frame->FrameRect(), (TRect{0, 0, 4, 4}));
  // These are the nearest positions outside a 4 by 4 frame: one left of it, one right of it and
  // one below.
  for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, 4}}) EXPECT_THROW(p.frame->PixelAt(x, y), GIFException);
  p.frame->SetHeight(0);
  // A frame without area has no bitmap, so callers of FrameBitmap have to expect null.
  EXPECT_EQ(p.frame->FrameBitmap(), nullptr);
}

}  // namespace
}  // namespace kv
