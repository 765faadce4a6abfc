// Colour tables, lookups, the octree quantiser and the dithering engines.
#include <gtest/gtest.h>

#include <set>

#include "kv/graphics/GIFDither.h"
#include "tests/kv/graphics/GIFFixture.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::FrameSpec;

// Checks the colour side of the GIF code, from colour tables and fixed palette lookups through the
// octree quantiser to the dithering engines and ReduceBitmapColors, which brings them together.
// Pictures are built in memory and results compared with literal indices and colours, so a changed
// rounding rule or index order shows up here. TColor values hold red in the low byte, while 24-bit
// pixels and quads are stored blue first; the expected numbers depend on both orders. A colour
// table reports a bad index through the image that owns it, which is why a warning log is attached
// to the image.
TEST(GIFColorMap, GrowthLookupAndLimits) {
  TGIFImage image;
  TGIFColorMap& map = image.Header().ColorMap();
  std::vector<int> capacities;
  for (int i = 1; i <= 17; ++i) {
    map.Add(i);
    capacities.push_back(map.Capacity());
  }
  // capacities[i] was taken after i + 1 colours, so the 16th still fits a table of 16 and the 17th
  // doubles it to 32.
  EXPECT_EQ(capacities[15], 16);
  EXPECT_EQ(capacities[16], 32);
  // Pairs of colour count and index bits: the smallest width that can number the colours, but at
  // least 1. So 5 colours need 3 bits and 129 already need 8.
  const int bits[][2] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {8, 3}, {9, 4}, {129, 8}, {256, 8}};
  for (auto [count, b] : bits) {
    map.Clear();
    for (int i = 0; i < count; ++i) map.Add(i);
    EXPECT_EQ(map.IndexBits(), b) << count;
  }
  // The last pass of the loop left 256 colours in the table, which is the limit, so one more must
  // throw.
  EXPECT_EQ(map.Capacity(), 256);
  EXPECT_THROW(map.Add(7), GIFException);

  // The same colour twice: the later one, unless the table is sorted by use.
  map.Clear();
  for (TColor c : {0x10, 0x20, 0x10}) map.Add(c);
  EXPECT_EQ(map.IndexOf(0x10), 2);
  map.SetOptimized(true);
  EXPECT_EQ(map.IndexOf(0x10), 0);
  EXPECT_EQ(map.IndexOf(0x30), -1);
  // Adding a colour puts it at the end, index 3, and clears the sorted mark, because the order by
  // use no longer holds.
  EXPECT_EQ(map.FindOrAdd(0x30), 3);
  EXPECT_FALSE(map.Optimized());

  // Quads are stored blue, green, red; palettes give at most 256 entries.
  const uint8_t quads[] = {1, 2, 3, 0, 4, 5, 6, 9};
  map.LoadFromQuads(quads, 2);
  EXPECT_EQ(map.Count(), 2);
  EXPECT_EQ(map.ColorAt(1), 0x040506);
  map.LoadFromPalette(TGIFPalette(300, TPaletteEntry{7, 8, 9, 0}));
  EXPECT_EQ(map.Count(), 256);
  EXPECT_EQ(map.ColorAt(255), 0x090807);
  map.Clear();
  for (TColor c : {0x10, 0x20}) map.Add(c);

  gifsupport::WarningLog log;
  log.Attach(image);
  // Index 9 is outside the two entries: the first colour is returned with a warning. An empty
  // table has no first colour to fall back on, so the same call throws below.
  EXPECT_EQ(map.ColorAt(9), 0x10);
  EXPECT_EQ(log.text, "Invalid color index\n");
  EXPECT_THROW(map.Delete(4), GIFException);
  map.Clear();
  EXPECT_THROW(map.ColorAt(0), GIFException);
}

TEST(GIFColorMap, SortByUseDropsUnusedColoursAndRemaps) {
  TGIFImage image;
  FrameSpec f;
  f.width = 4;
  f.height = 2;
  f.localColors = {0x000001, 0x000002, 0x000003, 0x000004};
  // Colour 3 most used, then 0; 1 and 2 never. Colour 3 is also transparent.
  f.pixels = {3, 3, 0, 3, 3, 0, 3, 3};
  f.transparent = 3;
  TGIFSubImage& frame = AddFrame(image, f);
  // Colour 3 occurs six times and colour 0 twice, so 3 becomes 0 and 0 becomes 1. Pixels and
  // transparent index must follow the same mapping, or the picture would change its look.
  EXPECT_TRUE(frame.ColorMap().SortByUsage());
  EXPECT_TRUE(frame.ColorMap().Optimized());
  ASSERT_EQ(frame.ColorMap().Count(), 2);
  EXPECT_EQ(frame.ColorMap().ColorAt(0), 0x000004);
  EXPECT_EQ(frame.ColorMap().ColorAt(1), 0x000001);
  EXPECT_EQ(frame.Data(), (std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(frame.TransparentIndex(), 0);

  // Already in order: marked sorted, nothing else changes; the file says GIF89a.
  const std::vector<uint8_t> before = frame.Data();
  EXPECT_TRUE(frame.ColorMap().SortByUsage());
  EXPECT_EQ(frame.Data(), before);
  EXPECT_EQ(frame.ColorMap().Count(), 2);
  // Takes away the graphic control that AddFrame made for the transparent colour, so that it
  // cannot be the reason for the GIF89a version; the sorted table alone must be.
  frame.Extensions().Clear();
  EXPECT_EQ(image.SaveToBytes().substr(0, 6), "GIF89a");
}

// Web-safe indices are 36 * red + 6 * green + blue, with levels 0 to 5 in steps of 51. A value of
// 47 gives level 0 although 51 is nearer, and 48 gives level 1, so this is not plain rounding.
// Pure red weighs about 30% in the grey case: 255 becomes 76.
TEST(GIFColorLookup, FixedLookups) {
  const struct {
    const char* name;
    std::unique_ptr<TColorLookup> lookup;
    int r, g, b;
    int index;
    TColor chosen;
  } cases[] = {
      {"monochrome just below", std::make_unique<TMonochromeLookup>(), 127, 127, 127, 0, 0},
      {"monochrome just above", std::make_unique<TMonochromeLookup>(), 128, 128, 127, 1, 0xFFFFFF},
      {"web-safe 47", std::make_unique<TNetscapeColorLookup>(), 47, 47, 47, 0, 0},
      {"web-safe 48", std::make_unique<TNetscapeColorLookup>(), 48, 0, 0, 36, 0x000033},
      {"web-safe 252", std::make_unique<TNetscapeColorLookup>(), 0, 0, 252, 5, 0xFF0000},
      {"grey", std::make_unique<TGrayScaleLookup>(), 255, 0, 0, 76, 0x4C4C4C},
      {"slow nearest", std::make_unique<TSlowColorLookup>(*FourGreyPalette()), 100, 100, 100, 1, 0x808080},
      {"fast nearest", std::make_unique<TFastColorLookup>(*FourGreyPalette()), 200, 180, 190, 2, 0xC0C0C0},
  };
  for (const auto& c : cases) {
    // Nearest overwrites its arguments with the colour it chose, so it gets copies, and those are
    // checked as well as the index.
    int r = c.r, g = c.g, b = c.b;
    EXPECT_EQ(c.lookup->Nearest(r, g, b), c.index) << c.name;
    EXPECT_EQ(MakeTColor(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)), c.chosen)
        << c.name;
  }
}

// Builds vertical bands of equal width: column x takes colour x * count / width. With 4 colours
// over 40 columns, x = 9 gives colour 0 and x = 10 colour 1.
TGIFBitmap SolidBlocks(int width, int height, const std::vector<TColor>& colors) {
  TGIFBitmap b;
  b.width = width;
  b.height = height;
  b.pixelFormat = pfGIF24bit;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TColor c = colors[static_cast<size_t>(x * static_cast<int>(colors.size()) / width)];
      b.pixels.insert(b.pixels.end(), {TColorBlue(c), TColorGreen(c), TColorRed(c)});
    }
  return b;
}

TEST(GIFQuantizer, TwoColoursOfARedAndBluePicture) {
  TGIFBitmap bitmap = SolidBlocks(40, 10, {0x0000FE, 0x0000F0, 0xF00000, 0xFF0101});
  TColorQuantizer q(2, 8);
  q.FeedBitmap(bitmap);
  std::vector<uint8_t> quads;
  ASSERT_EQ(q.WriteLeafColors(quads), 2);
  // A set, because the order in which leaves are written does not matter. Each leaf is the mean of
  // its pixels: red (0xFE + 0xF0) / 2 = 0xF7, and blue (0xF0 + 0xFF) / 2 = 247.5, cut to 0xF7.
  std::set<TColor> got;
  for (size_t i = 0; i < quads.size(); i += 4) got.insert(MakeTColor(quads[i + 2], quads[i + 1], quads[i]));
  EXPECT_EQ(got, (std::set<TColor>{0x0000F7, 0xF70000}));

  const TGIFPaletteHandle p = BuildOptimizedPalette(bitmap, 4, 8, false);
  EXPECT_EQ(p->size(), 4u);
  const TGIFPaletteHandle system = BuildOptimizedPalette(bitmap, 4, 8, true);
  ASSERT_EQ(system->size(), 256u);
  EXPECT_EQ((*system)[255], (TPaletteEntry{255, 255, 255, 4}));
}

// Records the order in which an engine asks for pixels.
class RecordingLookup : public TColorLookup {
 public:
  RecordingLookup() : TColorLookup(256) {}
  // Returns blue as the index and leaves it unchanged, but forces red and green to 0, so the
  // chosen colour differs from the wanted one in those two channels.
  int Nearest(int& red, int& green, int& blue) override {
    order.push_back(blue);
    red = green = 0;
    return blue;
  }
  std::vector<int> order;
};

TEST(GIFDither, EveryEngineScansSerpentineInsideItsRows) {
  for (int mode = 0; mode <= 6; ++mode)
    for (int width : {1, 2, 5}) {
      RecordingLookup lookup;
      auto engine = MakeDitherEngine(mode, width, lookup);
      ASSERT_NE(engine, nullptr);
      std::vector<int> columns;
      for (int row = 0; row < 4; ++row) {
        // Column names the next pixel and leaves the range 0 to width - 1 when the row is done.
        // PickIndex has to move it on, or this loop would not end; EndRow then turns the direction
        // round.
        for (int x = engine->Column(); x >= 0 && x < width; x = engine->Column()) {
          columns.push_back(x);
          engine->PickIndex(255, 255, x);
        }
        engine->EndRow();
      }
      std::vector<int> expected;
      for (int row = 0; row < 4; ++row)
        for (int i = 0; i < width; ++i) expected.push_back(row % 2 == 0 ? i : width - 1 - i);
      EXPECT_EQ(columns, expected) << mode << " " << width;
    }
  RecordingLookup lookup;
  EXPECT_EQ(MakeDitherEngine(7, 3, lookup), nullptr);
}

TEST(GIFDither, ReduceBitmapColors) {
  // Every web-safe colour once: nearest colour gives exactly their indices.
  TGIFBitmap safe;
  safe.width = 216;
  safe.height = 2;
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 216; ++i)
      safe.pixels.insert(safe.pixels.end(), {static_cast<uint8_t>(51 * (i % 6)), static_cast<uint8_t>(51 * (i / 6 % 6)),
                                             static_cast<uint8_t>(51 * (i / 36))});
  const TGIFBitmap web = ReduceBitmapColors(safe, 6, 0, nullptr, 8);
  ASSERT_EQ(web.pixelFormat, pfGIF8bit);
  // Row 1 is one that the engines walk from right to left, so this also shows that indices land in
  // their own columns. Index 47 is red 1, green 1, blue 5: 36 + 6 + 5.
  for (int i = 0; i < 216; ++i) EXPECT_EQ(web.Row(1)[i], i);

  // A grey ramp through the grey palette with Floyd-Steinberg stays near its greys.
  TGIFBitmap grey;
  grey.width = 64;
  grey.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) grey.pixels.insert(grey.pixels.end(), 3, static_cast<uint8_t>(x * 4));
  const TGIFBitmap g = ReduceBitmapColors(grey, 5, 1, nullptr, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 64; ++x) EXPECT_NEAR(g.Row(y)[x], x * 4, 2) << x << "," << y;

  // Dithered to black and white, a 50% grey is about half white.
  TGIFBitmap half = SolidBlocks(64, 64, {0x808080});
  // Starts at mode 1, since plain nearest colour would turn the whole grey to one side. Indices
  // are 0 and 1, so their sum counts the white pixels: 2048 of 4096, give or take 409.
  for (int mode = 1; mode <= 6; ++mode) {
    const TGIFBitmap bw = ReduceBitmapColors(half, 4, mode, nullptr, 8);
    int white = 0;
    for (uint8_t p : bw.pixels) white += p;
    EXPECT_NEAR(white, 64 * 64 / 2, 64 * 64 / 10) << mode;
  }

  // An optimised palette of 2^bits colours.
  TGIFBitmap four = SolidBlocks(40, 4, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF});
  const TGIFBitmap opt = ReduceBitmapColors(four, 7, 0, nullptr, 2);
  ASSERT_EQ(opt.palette->size(), 4u);
  // Compares colours, not indices, because the order of an optimised palette is not fixed here.
  for (int x = 0; x < 40; ++x) EXPECT_EQ(opt.ColorAt(x, 3), four.ColorAt(x, 3)) << x;

  // A caller's palette; unusable methods, modes and palettes give an empty bitmap.
  const TGIFPalette mine{{255, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(ReduceBitmapColors(four, 9, 0, &mine, 8).ColorAt(0, 0), 0x0000FF);
  EXPECT_TRUE(ReduceBitmapColors(four, 10, 0, nullptr, 8).Empty());
  EXPECT_TRUE(ReduceBitmapColors(four, 6, 7, nullptr, 8).Empty());
  EXPECT_TRUE(ReduceBitmapColors(four, 9, 0, nullptr, 8).Empty());
  const TGIFBitmap copy = ReduceBitmapColors(four, 0, 0, nullptr, 8);
  EXPECT_EQ(copy.pixelFormat, pfGIF24bit);
  EXPECT_EQ(copy.pixels, four.pixels);
  for (int method = 1; method <= 8; ++method)
    EXPECT_EQ(ReduceBitmapColors(four, method, 1, nullptr, 8).width, 40) << method;
}

}  // namespace
}  // namespace kv
