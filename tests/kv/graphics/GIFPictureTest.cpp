// The picture built from bitmaps, copied, resized and drawn, and a fast bitmap saved
// as GIF and read back by giflib.
#include <gtest/gtest.h>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "tests/kv/graphics/GIFFixture.h"
#include "tests/kv/graphics/GiflibFile.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::FrameSpec;

// Builds a 24-bit test bitmap by asking color for each pixel. The rows are packed at 3 * w bytes,
// and the size is computed in size_t so that w * h is not multiplied as int.
TGIFBitmap Bitmap24(int w, int h, const std::function<TColor(int, int)>& color) {
  TGIFBitmap b;
  b.width = w;
  b.height = h;
  b.pixelFormat = pfGIF24bit;
  b.pixels.resize(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const TColor c = color(x, y);
      uint8_t* p = b.Row(y) + 3 * x;
      // The row stores blue first, so MakeTColor(255, 0, 0) becomes the bytes 0, 0, 255.
      p[0] = TColorBlue(c), p[1] = TColorGreen(c), p[2] = TColorRed(c);
    }
  return b;
}

// Runs f and hands back the text of the GIFException it throws, or an empty string if it returns
// normally. An exception of another type passes through and fails the test.
std::string What(const std::function<void()>& f) {
  try {
    f();
  } catch (const GIFException& e) {
    return e.what();
  }
  return "";
}

TEST(GIFPicture, BitmapsBecomeFrames) {
  // 8 bits: the palette and indices as they are.
  TGIFBitmap indexed;
  indexed.width = 4, indexed.height = 4, indexed.pixelFormat = pfGIF8bit;
  auto palette = std::make_shared<TGIFPalette>();
  // Entry 5 becomes 5 * 16 = 80, 0 and 255 - 5 = 250, which is the colour checked below.
  for (int i = 0; i < 16; ++i) palette->push_back({static_cast<uint8_t>(i * 16), 0, static_cast<uint8_t>(255 - i), 0});
  indexed.palette = palette;
  // 7 and 16 share no factor, so the sixteen pixels use each index once: 0, 7, 14, 5 and so on. A
  // reordered palette or remapped indices would therefore show in the comparison of the raw data.
  for (int i = 0; i < 16; ++i) indexed.pixels.push_back(static_cast<uint8_t>((i * 7) % 16));
  TGIFImage a;
  a.Assign(indexed);
  ASSERT_EQ(a.Images().Count(), 1);
  EXPECT_EQ(a.Images().Item(0).Data(), indexed.pixels);
  EXPECT_EQ(a.Images().Item(0).ColorMap().Count(), 16);
  EXPECT_EQ(a.Images().Item(0).ColorMap().ColorAt(5), MakeTColor(80, 0, 250));

  // 24 bits with the defaults: the 216 web-safe colours.
  const TGIFBitmap photo = Bitmap24(30, 20, [](int x, int y) { return MakeTColor(x * 8, y * 12, (x * y) & 255); });
  TGIFImage b;
  b.Assign(photo);
  // 216 is 6 * 6 * 6, the whole cube, however few of its colours the picture uses.
  EXPECT_EQ(b.Images().Item(0).ColorMap().Count(), 216);
  EXPECT_EQ(b.Width(), 30);
  EXPECT_EQ(b.Height(), 20);

  // No reduction: exact colours, and a 257th colour overflows.
  TGIFImage c;
  c.ReduceMethod = 0;
  // 16 * 16 pixels with distinct colours give exactly 256 entries, the largest table a frame can
  // hold.
  c.Assign(Bitmap24(16, 16, [](int x, int y) { return MakeTColor(x, y, 7); }));
  EXPECT_EQ(c.Images().Item(0).ColorMap().Count(), 256);
  // The colour is looked up through the pixel's own index, so the test does not depend on the
  // order in which colours entered the table.
  EXPECT_EQ(c.Images().Item(0).ActiveColorMap().ColorAt(c.Images().Item(0).PixelAt(3, 9)), MakeTColor(3, 9, 7));
  // 20 * 15 gives 300 distinct colours, which cannot fit in 256 entries.
  EXPECT_EQ(What([&] { c.Assign(Bitmap24(20, 15, [](int x, int y) { return MakeTColor(x, y, 1); })); }),
            "Color table overflow");
}

TEST(GIFPicture, MasksBecomeTransparency) {
  TGIFImage image;
  image.ReduceMethod = 0;
  const TGIFBitmap picture = Bitmap24(6, 4, [](int x, int) { return x < 3 ? MakeTColor(255, 0, 0) : MakeTColor(0, 0, 255); });
  // White in the mask marks a transparent pixel. Only (5, 2) and (5, 3) are white here.
  const TGIFBitmap mask = Bitmap24(6, 4, [](int x, int y) { return x == 5 && y > 1 ? 0xFFFFFF : 0; });
  image.Assign(picture, &mask);
  TGIFSubImage& frame = image.Images().Item(0);
  ASSERT_TRUE(frame.Transparent());
  // Red and blue take two entries and the transparent colour is appended as a third, so its index
  // is 2 and its value is black.
  EXPECT_EQ(frame.ColorMap().Count(), 3);
  EXPECT_EQ(frame.TransparentIndex(), 2);
  EXPECT_EQ(frame.ColorMap().ColorAt(2), 0);
  EXPECT_EQ(frame.PixelAt(5, 3), 2);
  // (4, 3) is black in the mask and keeps its own colour. IndexOf is used because the order of red
  // and blue is not part of the contract tested here.
  EXPECT_EQ(frame.PixelAt(4, 3), frame.ColorMap().IndexOf(MakeTColor(0, 0, 255)));

  // An empty mask adds nothing; a full table has no room for the transparent colour.
  const TGIFBitmap none = Bitmap24(6, 4, [](int, int) { return 0; });
  // Assigning again replaces the earlier frame: item 0 now has two colours and no transparency.
  image.Assign(picture, &none);
  EXPECT_FALSE(image.Images().Item(0).Transparent());
  EXPECT_EQ(image.Images().Item(0).ColorMap().Count(), 2);
  const TGIFBitmap full = Bitmap24(16, 16, [](int x, int y) { return MakeTColor(x, y, 1); });
  const TGIFBitmap all = Bitmap24(16, 16, [](int, int) { return 0xFFFFFF; });
  // The picture already uses all 256 entries, so the frame stays opaque although the mask is white
  // everywhere, and no exception is raised.
  image.Assign(full, &all);
  EXPECT_FALSE(image.Images().Item(0).Transparent());
}

TEST(GIFPicture, CopiesResizesAndDraws) {
  TGIFImage source;
  gifsupport::WarningLog log;
  log.Attach(source);
  for (TColor c : gifsupport::SpreadColors(4)) source.Header().ColorMap().Add(c);
  AddFrame(source, {0, 0, 8, 6, {}, gifsupport::MixedPixels(8, 6, 4), false, -1, 5, 1});
  // This frame brings its own two colours and names index 0 as transparent, but all twelve pixels
  // are 1, so it covers its 4 by 3 area completely.
  AddFrame(source, {2, 1, 4, 3, gifsupport::SpreadColors(2, 5), std::vector<uint8_t>(12, 1), false, 0, 7, 2});
  TGIFImage copy;
  copy.Assign(&source);
  // Comparing the saved bytes checks the header, the colour tables and the frames in one step.
  EXPECT_EQ(copy.SaveToBytes(), source.SaveToBytes());
  // Handlers belong to the source object; a copy that took them along would report into the log of
  // another picture.
  EXPECT_FALSE(copy.OnWarning);
  EXPECT_FALSE(copy.OnProgress);

  // Frame 0 is 8 by 6, so a width of 7 or a height of 5 would cut it. The refused call must leave
  // the old size in place, which the width check confirms.
  EXPECT_EQ(What([&] { copy.SetWidth(7); }), "Image width too small for contained frames");
  EXPECT_EQ(What([&] { copy.SetHeight(5); }), "Image height too small for contained frames");
  EXPECT_EQ(copy.Width(), 8);
  copy.SetWidth(12);
  EXPECT_EQ(copy.Width(), 12);

  // The picture's bitmap is frame 0 drawn into the picture's size.
  TGIFBitmap whole;
  copy.AssignTo(whole);
  ASSERT_EQ(whole.width, 12);
  // Frame 0 covers columns 0 to 7 of the 12, so (3, 2) shows a frame pixel while (10, 2) lies in
  // the added margin.
  EXPECT_EQ(whole.ColorAt(3, 2), copy.Header().ColorMap().ColorAt(copy.Images().Item(0).PixelAt(3, 2)));
  EXPECT_EQ(whole.ColorAt(10, 2), 0);

  // Drawing shows the still frame, stretched into the rectangle.
  copy.PaintFlags = 0;
  copy.SetStillFrame(1);
  BMFast surface;
  InitBMFast(surface, 24, 12, 3);
  BMFastCanvas canvas(surface);
  copy.Draw(canvas, TRect{0, 0, 24, 12});
  // The 12 by 6 picture is doubled, so frame 1, placed at (2, 1), begins at canvas pixel (4, 2).
  // Pixel (0, 0) stays 0 because frame 0 is not drawn beneath the still frame. The mask drops the
  // high byte, which is not part of the colour.
  EXPECT_EQ(canvas.Pixel(4, 2) & 0xFFFFFF, copy.Images().Item(1).ColorMap().ColorAt(1) & 0xFFFFFF);
  EXPECT_EQ(canvas.Pixel(0, 0), 0);
}

TEST(GIFPicture, FastBitmapSavedAsGIFHoldsWebSafeColoursInGiflib) {
  BMFast bitmap;
  InitBMFast(bitmap, 20, 10, 4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) SetBMFastPixel(bitmap, x, y, (x * 13) << 16 | (y * 25) << 8 | ((x + y) * 11));
  testsupport::TempDir dir;
  const std::string name = dir.file("picture.gif");
  SaveBMFastGif(bitmap, name);
  const std::string bytes = dir.read("picture.gif");
  GiflibFile file(bytes);
  ASSERT_NE(file.gif, nullptr);
  const SavedImage& im = file.gif->SavedImages[0];
  // A local colour table takes precedence; giflib leaves this pointer null when the image has
  // none, and then the global table applies.
  const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : file.gif->SColorMap;
  // Web-safe levels are multiples of 51, and the division rounds down after adding 3. So 47 gives
  // 0, 48 gives 51, and 255 gives 255.
  const auto nearest = [](int v) { return (v + 3) / 51 * 51; };  // the lookup of method 6
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      // The expectation starts from the stored pixel, not from the formula that filled it, because
      // (x + y) * 11 reaches 308 and its ninth bit falls into the green byte.
      const int32_t c = GetBMFastPixel(bitmap, x, y);
      const GifColorType& g = map->Colors[im.RasterBits[y * 20 + x]];
      EXPECT_EQ(g.Red, nearest(c & 255)) << x << "," << y;
      EXPECT_EQ(g.Green, nearest((c >> 8) & 255)) << x << "," << y;
      EXPECT_EQ(g.Blue, nearest((c >> 16) & 255)) << x << "," << y;
    }
  // The bitmap saved above was set up with 4 as its last argument; with 1 there the save is
  // refused by an exception.
  InitBMFast(bitmap, 4, 4, 1);
  EXPECT_EQ(What([&] { SaveBMFastGif(bitmap, name); }), "Unsupported PixelFormat");
}

}  // namespace
}  // namespace kv
