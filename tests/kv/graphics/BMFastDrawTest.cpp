// Drawing into the fast bitmap, checked against small expected images.
#include "kv/graphics/BMFastDraw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kv/foundation/Colors.h"

#include "kv/foundation/IntArrays.h"
#include "kv/graphics/ViewMapping.h"
#include "tests/kv/graphics/BitmapFixture.h"

using namespace kv;
using kvtest::BitmapText;

namespace {

BMFast& Blank(BMFast& b, int32_t w, int32_t h, int32_t depth = 4) {
  InitBMFast(b, w, h, depth);
  return b;
}

// Fills from (sx, sy) with 0x33 and compares every pixel with the obvious pixel-by-pixel
// fill of the 4-connected region of the start pixel's colour.
void ExpectFloodLikePlainFill(BMFast& b, int32_t sx, int32_t sy) {
  const int32_t w = b.width, h = b.height;
  std::vector<bool> want(size_t(w) * h);
  const int32_t old = GetBMFastPixel(b, sx, sy);
  std::deque<IPoint> queue{{sx, sy}};
  want[size_t(sy) * w + sx] = true;
  while (!queue.empty()) {
    const IPoint p = queue.front();
    queue.pop_front();
    for (IPoint n : {IPoint{p.x + 1, p.y}, IPoint{p.x - 1, p.y}, IPoint{p.x, p.y + 1}, IPoint{p.x, p.y - 1}})
      if (n.x >= 0 && n.x < w && n.y >= 0 && n.y < h && GetBMFastPixel(b, n.x, n.y) == old &&
          !want[size_t(n.y) * w + n.x]) {
        want[size_t(n.y) * w + n.x] = true;
        queue.push_back(n);
      }
  }
  BMFast before;
  CloneBMFast(before, b);
  FloodFillBMFast(sx, sy, 0x33, b);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      ASSERT_EQ(GetBMFastPixel(b, x, y), want[size_t(y) * w + x] ? 0x33 : GetBMFastPixel(before, x, y))
          << x << "," << y;
}

// A picture drawn as rows of text, '#' a wall and '.' the ground.
using FloodShape = std::vector<std::string>;

FloodShape GroundOf(int32_t w, int32_t h) { return FloodShape(size_t(h), std::string(size_t(w), '.')); }

}  // namespace

TEST(BMFastDraw, LinesLeaveOutTheirEnd) {
  BMFast b;
  DrawBMFastLine(Blank(b, 4, 1), 0, 0, 3, 0, 0xFFFFFF);
  EXPECT_EQ(BitmapText(b), "###.\n");
  DrawBMFastLine(Blank(b, 4, 1), 1, 0, 1, 0, 0xFFFFFF);
  EXPECT_EQ(BitmapText(b), "....\n");
}

TEST(BMFastDraw, RectanglesCountRowsTheirOwnWay) {
  BMFast b;
  FillBMFastRect(Blank(b, 4, 3), 0, 0, 3, 0, 0xFFFFFF);  // storage row 0: the bottom
  EXPECT_EQ(BitmapText(b), "....\n....\n####\n");
  DrawBMFastRect(Blank(b, 4, 3), 0, 0, 3, 0, 0xFFFFFF, false);  // rows from the top
  EXPECT_EQ(BitmapText(b), "####\n....\n....\n");
  FillBMFastRect(Blank(b, 4, 2), -5, 0, -5, 1, 0xFFFFFF);  // clamped to column 0
  EXPECT_EQ(BitmapText(b), "#...\n#...\n");
  DrawBMFastRect(Blank(b, 4, 4), -1, 1, 2, 8, 0xFF, false);  // partly outside
  EXPECT_EQ(BitmapText(b), "....\nrrr.\n..r.\n..r.\n");
}

TEST(BMFastDraw, HorizontalLinesClipOnEveryDepth) {
  for (int32_t depth : {1, 2, 3, 4}) {
    SCOPED_TRACE(depth);
    BMFast b;
    Blank(b, 2, 3, depth);
    DrawBMFastHLine(b, -5, 10, 1, 0xFF);
    DrawBMFastHLine(b, 0, 1, 3, 0xFF);  // below the bitmap
    for (int32_t y : {0, 2})
      for (int32_t x : {0, 1}) EXPECT_EQ(GetBMFastPixel(b, x, y), 0);
    EXPECT_EQ(GetBMFastPixel(b, 1, 1), 0xFF);
  }
}

TEST(BMFastDraw, Ellipses) {
  BMFast b;
  DrawBMFastEllipse(Blank(b, 4, 6), 1, 2, 0, 2, 0xFFFFFF, false);
  EXPECT_EQ(BitmapText(b), "."
                           "#..\n.#..\n.#..\n.#..\n.#..\n....\n");
  DrawBMFastEllipse(Blank(b, 10, 7), 4, 3, 3, 2, 0xFFFFFF, false);
  EXPECT_EQ(BitmapText(b), kvtest::Fixture("ellipse_outline.txt"));
  DrawBMFastEllipse(Blank(b, 10, 7), 4, 3, 3, 2, 0xFFFFFF, true);
  EXPECT_EQ(BitmapText(b), kvtest::Fixture("ellipse_filled.txt"));
  DrawBMFastEllipse(Blank(b, 2, 2), -100, -100, 400, 300, 0xFFFFFF, true);  // nothing outside is touched
  EXPECT_EQ(BitmapText(b), "##\n##\n");
}

TEST(BMFastDraw, FloodFillKeepsToItsRegion) {
  BMFast b;
  kvtest::BitmapFromText(b, kvtest::Fixture("flood_before.txt"));
  FloodFillBMFast(2, 2, 0x0000FF, b);
  EXPECT_EQ(BitmapText(b), kvtest::Fixture("flood_after.txt"));
  FloodFillBMFast(2, 2, 0x0000FF, b);  // same colour: nothing
  FloodFillBMFast(-1, 2, 0x0000FF, b);
  EXPECT_EQ(BitmapText(b), kvtest::Fixture("flood_after.txt"));
  // A region as large as the bitmap does not exhaust the call stack.
  BMFast big;
  Blank(big, 2000, 2000);
  FloodFillBMFast(0, 0, 0xFF, big);
  EXPECT_EQ(GetBMFastPixel(big, 1999, 1999), 0xFF);
}

TEST(BMFastDraw, ContourTraceOfASquare) {
  BMFast b;
  kvtest::BitmapFromText(b, "......\n.###..\n.###..\n.###..\n......\n");
  I2ArrayObj pairs;
  InitI2Array(pairs, 100);
  BMFastStepCounter = 0;
  IPoint least;
  TraceBMFastContour(b, 2, 2, -1, &pairs, least);
  std::string path;
  for (int32_t i = 0; i < pairs.count; ++i)
    path += std::to_string(pairs.values[i + 1].first) + "," + std::to_string(pairs.values[i + 1].second) + " ";
  EXPECT_EQ(path, "2,1 3,1 3,2 3,3 2,3 1,3 1,2 1,1 2,1 ");
  EXPECT_EQ(least, (IPoint{1, 1}));
  TraceBMFastContour(b, -1, 0, -1, &pairs, least);
  EXPECT_EQ(least, (IPoint{INT32_MAX, INT32_MAX}));
  // Without a list the border is painted in the mark colour.
  TraceBMFastContour(b, 2, 2, 0x0000FF, nullptr, least);
  EXPECT_EQ(BitmapText(b), "......\n.rrr..\n.r#r..\n.rrr..\n......\n");
}

TEST(BMFastDraw, ColourReplacementSkipsTransparentPixels) {
  BMFast b;
  Blank(b, 2, 1);
  SetBMFastPixel(b, 0, 0, 0xFF);
  SetBMFastPixel(b, 1, 0, static_cast<int32_t>(0x010000FFu));
  ReplaceBMFastColor(0, 0, 1, 0, b, 0xFF, 0xFF0000);
  EXPECT_EQ(GetBMFastPixel(b, 0, 0), 0xFF0000);
  EXPECT_EQ(GetBMFastPixel(b, 1, 0), 0x010000FF);
}

TEST(BMFastDraw, RowsAndColumnsMove) {
  BMFast b;
  kvtest::BitmapFromText(b, "#r\nb.\n..\n");
  InsertBMFastRow(0, b, 0xFFFFFF);
  EXPECT_EQ(BitmapText(b), "##\n#r\nb.\n");
  DeleteBMFastRow(1, b, 0xFF);
  EXPECT_EQ(BitmapText(b), "##\nb.\nrr\n");
  InsertBMFastColumn(0, b, 0);
  EXPECT_EQ(BitmapText(b), ".#\n.b\n.r\n");
  DeleteBMFastColumn(0, b, 0xFF0000);
  EXPECT_EQ(BitmapText(b), "#b\nbb\nrb\n");
}

TEST(BMFastDraw, FlipsAndRotations) {
  BMFast b;
  kvtest::BitmapFromText(b, "#r..\n....\n....\n....\n");
  FlipBMFastRegionH(-2, 0, 3, 0, b);  // pairs with a partner outside stay: only 0 and 1 swap
  EXPECT_EQ(BitmapText(b), "r#..\n....\n....\n....\n");
  FlipBMFastRegionH(0, 0, 3, 0, b);
  EXPECT_EQ(BitmapText(b), "..#r\n....\n....\n....\n");
  const std::string before = BitmapText(b);
  RotateBMFastRegion(b, 0, 0, 3, 3, 2, 2, 0);
  EXPECT_EQ(BitmapText(b), before);
  RotateBMFastRegion(b, 0, 0, 3, 3, 2, 2, 720);
  EXPECT_EQ(BitmapText(b), before);
  BMFast c, d;
  kvtest::BitmapFromText(c, "....\n.#r.\n....\n....\n");
  kvtest::BitmapFromText(d, "....\n.#r.\n....\n....\n");
  RotateBMFastRegion(c, 1, 1, 2, 1, 1, 1, -90);
  RotateBMFastRegion(d, 1, 1, 2, 1, 1, 1, 270);
  EXPECT_EQ(BitmapText(c), BitmapText(d));
  EXPECT_NE(BitmapText(c), "....\n.#r.\n....\n....\n");
}

TEST(BMFastDraw, StretchingWritesValueOneAsZero) {
  BMFast s, t;
  kvtest::BitmapFromText(s, "#r\n");
  SetBMFastPixel(s, 1, 0, 1);
  Blank(t, 4, 2);
  FillBMFastRect(t, 0, 0, 3, 1, 0xFF0000);
  StretchDrawBMFast(s, t, 0, 0, 4, 2, -1, 0);
  // Source columns round(0.5 j): 0, 0, 1, 2 - the last lies outside and is skipped.
  EXPECT_EQ(BitmapText(t), "##.b\n##.b\n");
  Blank(t, 4, 2);
  StretchDrawBMFast(s, t, -2, 0, 4, 1, 0xFFFFFF, 0);  // transparent white, partly left of the target
  EXPECT_EQ(BitmapText(t), "....\n....\n");
  kvtest::BitmapFromText(s, "#.\n.#\n");
  Blank(t, 2, 1);
  SmoothStretchDrawBMFast(s, t, 0, 0, 2, 1, 0, 0);  // black is not transparent here
  EXPECT_EQ(GetBMFastPixel(t, 0, 0), 0x808080);
}

TEST(BMFastDraw, RegionDrawingBlendsAndClipsToTheView) {
  BMFast s, t;
  kvtest::BitmapFromText(s, "##\n##\n");
  Blank(t, 4, 2);
  InitIRect(ScreenClipRect, 0, 0, 2, 1);
  DrawBMFastRegion(s, t, -3, 0, 1, 1, 1, 0, -1, 0.5, false);
  EXPECT_EQ(GetBMFastPixel(t, 1, 0), 0x808080);  // white halfway to black: 127.5 to even 128
  EXPECT_EQ(GetBMFastPixel(t, 2, 0), 0x808080);
  EXPECT_EQ(GetBMFastPixel(t, 3, 0), 0);  // outside the clip rectangle
  EXPECT_EQ(GetBMFastPixel(t, 0, 0), 0);  // no source pixel lands there
  InitIRect(ScreenClipRect, 0, 0, 0, 0);
}

TEST(BMFastDraw, FloodFillMatchesAPlainFourWayFill) {
  // The span fill against the obvious pixel-by-pixel one, on noisy pictures of every depth.
  // Dense noise makes short runs; sparse noise on a width that is no multiple of eight
  // makes long ones, with partial steps at both ends of the row scans.
  struct Picture {
    int32_t w, h, percent;
  };
  std::mt19937 rnd(5);
  for (const Picture pic : {Picture{64, 48, 40}, Picture{130, 40, 4}, Picture{18, 70, 10}})
    for (int32_t depth : {1, 2, 3, 4})
      for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(testing::Message() << pic.w << "x" << pic.h << " depth " << depth << " round " << round);
        BMFast b;
        Blank(b, pic.w, pic.h, depth);
        for (int32_t y = 0; y < pic.h; ++y)
          for (int32_t x = 0; x < pic.w; ++x) SetBMFastPixel(b, x, y, int32_t(rnd() % 100) < pic.percent ? 0xFF : 0);
        ExpectFloodLikePlainFill(b, static_cast<int32_t>(rnd() % pic.w), static_cast<int32_t>(rnd() % pic.h));
      }
}

TEST(BMFastDraw, FloodFillFollowsShapesThatTurnSpansBack) {
  // Shapes where a span fill goes wrong: walls it must go round and back up (holes, a
  // spiral, a serpentine of U-turns), runs that touch the border, and one-pixel diagonals
  // that a 4-connected fill must not cross. Widths are no multiple of eight, so that runs
  // end inside the scans' eight-pixel steps.
  constexpr int32_t kW = 38, kH = 26;
  struct Case {
    const char* name;
    FloodShape shape;
    std::vector<IPoint> seeds;
  };
  std::vector<Case> cases;
  {  // Rings with holes inside, and a solid block, on open ground.
    FloodShape s = GroundOf(kW, kH);
    for (const auto& [x0, y0, side] : {std::tuple{3, 3, 7}, std::tuple{14, 2, 12}, std::tuple{29, 15, 5}})
      for (int32_t i = 0; i < side; ++i) {
        s[y0][x0 + i] = s[y0 + side - 1][x0 + i] = '#';
        s[y0 + i][x0] = s[y0 + i][x0 + side - 1] = '#';
      }
    for (int32_t y = 16; y < 22; ++y)
      for (int32_t x = 5; x < 24; ++x) s[y][x] = '#';
    s[18][12] = '.';  // a one-pixel hole in the block
    cases.push_back({"holes", s, {{0, 0}, {5, 5}, {19, 7}, {31, 17}, {12, 18}, {5, 16}, {kW - 1, kH - 1}}});
  }
  {  // A square spiral with a one-pixel corridor, walked in from the centre or the outside.
    FloodShape s(kH, std::string(kW, '#'));
    int32_t x1 = 0, y1 = 0, x2 = kW - 1, y2 = kH - 1, x = 0, y = 0;
    s[y][x] = '.';
    for (int32_t side = 0; x1 <= x2 && y1 <= y2; ++side) {
      const int32_t dx = side % 4 == 0 ? 1 : side % 4 == 2 ? -1 : 0, dy = side % 4 == 1 ? 1 : side % 4 == 3 ? -1 : 0;
      bool moved = false;
      while (dx > 0 ? x < x2 : dx < 0 ? x > x1 : dy > 0 ? y < y2 : y > y1) {
        x += dx, y += dy;
        s[y][x] = '.';
        moved = true;
      }
      if (!moved && side > 0) break;
      // Each turn moves that side of the box two pixels in, leaving a wall between rounds.
      if (side % 4 == 0) y1 += 2;
      if (side % 4 == 1) x2 -= 2;
      if (side % 4 == 2) y2 -= 2;
      if (side % 4 == 3) x1 += 2;
    }
    cases.push_back({"spiral", s, {{0, 0}, {x, y}, {kW - 1, kH - 1}, {1, 1}}});
  }
  {  // Walls from alternate sides: every row of the corridor turns back under the last.
    FloodShape s = GroundOf(kW, kH);
    for (int32_t y = 1; y < kH; y += 2)
      for (int32_t x = 0; x < kW; ++x)
        if ((y / 2) % 2 == 0 ? x < kW - 1 : x > 0) s[y][x] = '#';
    cases.push_back({"serpentine", s, {{0, 0}, {kW - 1, kH - 1}, {17, 12}}});
  }
  {  // The border ring alone is open ground; inside it, a wall with a corridor in it.
    FloodShape s(kH, std::string(kW, '#'));
    for (int32_t x = 0; x < kW; ++x) s[0][x] = s[kH - 1][x] = '.';
    for (int32_t y = 0; y < kH; ++y) s[y][0] = s[y][kW - 1] = '.';
    for (int32_t x = 2; x < kW - 2; ++x) s[kH / 2][x] = '.';
    cases.push_back({"border", s, {{0, 0}, {kW - 1, kH - 1}, {kW - 1, 0}, {0, kH - 1}, {5, kH / 2}, {1, 1}}});
  }
  {  // A one-pixel diagonal wall, and a one-pixel diagonal of ground: corners do not join.
    FloodShape s = GroundOf(kW, kH);
    for (int32_t i = 0; i < kH; ++i) s[i][i + 6] = '#';
    cases.push_back({"diagonal wall", s, {{0, kH - 1}, {kW - 1, 0}, {6, 0}, {10, 4}}});
    FloodShape t(kH, std::string(kW, '#'));
    for (int32_t i = 0; i < kH; ++i) t[i][i] = t[i][kW - 1 - i] = '.';
    cases.push_back({"diagonal ground", t, {{0, 0}, {5, 5}, {kW - 1, 0}, {kW - 1, kH - 1}, {1, 0}}});
  }
  cases.push_back({"blank", GroundOf(kW, kH), {{0, 0}, {kW / 2, kH / 2}, {kW - 1, kH - 1}}});
  for (const Case& c : cases)
    for (int32_t depth : {1, 2, 3, 4})
      for (const IPoint seed : c.seeds) {
        SCOPED_TRACE(testing::Message() << c.name << " depth " << depth << " from " << seed.x << "," << seed.y);
        BMFast b;
        Blank(b, kW, kH, depth);
        for (int32_t y = 0; y < kH; ++y)
          for (int32_t x = 0; x < kW; ++x)
            if (c.shape[y][x] == '#') SetBMFastPixel(b, x, y, 0xFF);
        ExpectFloodLikePlainFill(b, seed.x, seed.y);
        if (HasFatalFailure()) return;
      }
}

TEST(BMFastDraw, BlendsGiveInterpolateColorsValues) {
  // Every channel pair, at alphas the fixed-point roads take (0.5, 1/1024) and one they
  // cannot (0.3).
  BMFast s, t;
  Blank(s, 256, 256);
  for (double alpha : {0.5, 0.3, 0.75, 1.0 / 1024, 1.0}) {
    SCOPED_TRACE(alpha);
    Blank(t, 256, 256);
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        SetBMFastPixel(s, x, y, x | (255 - x) << 8 | y << 16);
        SetBMFastPixel(t, x, y, y | x << 8 | (255 - y) << 16);
      }
    InitIRect(ScreenClipRect, 0, 0, 255, 255);
    DrawBMFastRegion(s, t, 0, 0, 255, 255, 0, 0, -1, alpha, false);
    for (int32_t y = 0; y < 256; ++y)
      for (int32_t x = 0; x < 256; ++x) {
        const int32_t want = InterpolateColor(x | (255 - x) << 8 | y << 16, y | x << 8 | (255 - y) << 16, alpha);
        ASSERT_EQ(GetBMFastPixel(t, x, y), want) << x << "," << y;
      }
  }
  InitIRect(ScreenClipRect, 0, 0, 0, 0);
}

TEST(BMFastDraw, ScalingGivesTheSameOnEveryDepth) {
  // 4-byte pictures take whole-word roads; 3-byte ones the pixel-by-pixel road.
  std::mt19937 rnd(9);
  BMFast s4, s3;
  Blank(s4, 30, 20, 4);
  Blank(s3, 30, 20, 3);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 30; ++x) {
      const int32_t c = static_cast<int32_t>(rnd() & 0xFFFFFF);
      SetBMFastPixel(s4, x, y, c);
      SetBMFastPixel(s3, x, y, c);
    }
  const struct {
    int32_t x, y, w, h;
  } boxes[] = {{0, 0, 15, 10}, {-3, 2, 20, 13}, {1, 1, 30, 20}, {0, 0, 44, 31}, {5, -4, 7, 3},
                 {1, -3, 60, 40}, {2, 1, 30, 41}};
  for (const auto& r : boxes)
    for (bool smooth : {false, true}) {
      SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + (smooth ? " smooth" : ""));
      BMFast t4, t3;
      Blank(t4, 40, 30, 4);
      Blank(t3, 40, 30, 3);
      if (smooth) {
        SmoothStretchDrawBMFast(s4, t4, r.x, r.y, r.w, r.h, -1, 0);
        SmoothStretchDrawBMFast(s3, t3, r.x, r.y, r.w, r.h, -1, 0);
      } else {
        StretchDrawBMFast(s4, t4, r.x, r.y, r.w, r.h, -1, 0);
        StretchDrawBMFast(s3, t3, r.x, r.y, r.w, r.h, -1, 0);
      }
      for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(GetBMFastPixel(t4, x, y), GetBMFastPixel(t3, x, y)) << x << "," << y;
    }
}

TEST(BMFastDraw, HalvingShrinkMatchesTheGeneralAverage) {
  // Exact 2:1 shrinks of 4-byte pictures average 2×2 blocks on their own road; 3-byte
  // ones take the general one. Source high bytes must not leak into the means, and
  // pixels outside the clipped box keep their values. Near-2:1 sizes stay general.
  // Bitmap widths are always even, so odd widths come from the targets.
  const struct {
    int32_t sw, sh, x, y, w, h;
  } cases[] = {{2, 2, 0, 0, 1, 1},     {2, 2, 39, 29, 1, 1},   {6, 10, 0, 0, 3, 5},    {34, 14, 1, 1, 17, 7},
               {66, 6, -5, 2, 33, 3},  {66, 6, 30, -1, 33, 3}, {18, 4, -9, 0, 9, 2},   {18, 4, 0, 30, 9, 2},
               {2, 40, 3, -4, 1, 20},  {80, 2, -3, 29, 40, 1}, {16, 16, 32, 22, 8, 8}, {36, 14, 0, 0, 17, 7},
               {34, 15, 2, 3, 17, 7}};
  std::mt19937 rnd(21);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " at " + std::to_string(c.x) + "," +
                 std::to_string(c.y));
    BMFast s4, s3, t4, t3;
    Blank(s4, c.sw, c.sh, 4);
    Blank(s3, c.sw, c.sh, 3);
    for (int32_t y = 0; y < c.sh; ++y)
      for (int32_t x = 0; x < c.sw; ++x) {
        const auto v = static_cast<int32_t>(rnd());
        PokeBMFastPixel(s4, x, y, v);
        PokeBMFastPixel(s3, x, y, v & 0xFFFFFF);
      }
    Blank(t4, 40, 30, 4);
    Blank(t3, 40, 30, 3);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) {
        PokeBMFastPixel(t4, x, y, x * 5 | y << 12);
        PokeBMFastPixel(t3, x, y, x * 5 | y << 12);
      }
    SmoothStretchDrawBMFast(s4, t4, c.x, c.y, c.w, c.h, -1, 0);
    SmoothStretchDrawBMFast(s3, t3, c.x, c.y, c.w, c.h, -1, 0);
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        ASSERT_EQ(PeekBMFastPixel(t4, x, y), PeekBMFastPixel(t3, x, y)) << x << "," << y;
  }
}

TEST(BMFastDraw, SquaresFramesAndTheWhiteningBrush) {
  BMFast b;
  Blank(b, 6, 5);
  SetBMFastPixel(b, 2, 2, static_cast<int32_t>(0x7F000000u));
  FillBMFastSquare(b, 2, 2, 3, 0xFF);  // rows from the top; high bytes stay
  EXPECT_EQ(BitmapText(b), "......\n.rrr..\n.r?r..\n.rrr..\n......\n");
  EXPECT_EQ(GetBMFastPixel(b, 2, 2), static_cast<int32_t>(0x7F0000FFu));
  Blank(b, 6, 3);
  XorBMFastFrame(b, -2, 0, 3, 0, 0xFFFFFF);  // a frame one row high still shows
  EXPECT_EQ(BitmapText(b), "####..\n......\n......\n");
  XorBMFastFrame(b, -2, 0, 3, 0, 0xFFFFFF);
  EXPECT_EQ(BitmapText(b), "......\n......\n......\n");

  BMFast c;
  Blank(c, 100, 100);
  SeedBMFastRandom(3);
  LightenBMFastAlongLine(10, 50, 90, 50, c);
  int white = 0;
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const int32_t v = GetBMFastPixel(c, x, y);
      if (v != 0) {
        EXPECT_TRUE(x >= 30 && x < 70 && y >= 30 && y < 70) << x << "," << y;  // 20 around the middle
      }
      white += y == 50 && v == 0xFFFFFF;  // on the line itself: white at once
    }
  EXPECT_GT(white, 0);
}

namespace {

// The plain forms of the line and the ellipse, pixel by pixel with every step taken, as
// references for the drawing routines, which skip what cannot reach the bitmap.
void PlainLine(BMFast& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t c) {
  const double n = std::max(std::abs(double(x2) - x1), std::abs(double(y2) - y1));
  for (int64_t m = 0; m < int64_t(n); ++m)
    SetBMFastPixel(b, static_cast<int32_t>(x1 + std::nearbyint((x2 - double(x1)) / n * m)),
                   static_cast<int32_t>(y1 + std::nearbyint((y2 - double(y1)) / n * m)), c);
}

void PlainEllipse(BMFast& b, int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t c, bool filled) {
  auto plot = [&](int32_t x, int32_t y) {
    if (filled) {
      for (int32_t row : {cy - y, cy + y})
        for (int32_t i = std::max(cx - x, -1); i <= std::min(cx + x, b.width); ++i) SetBMFastPixel(b, i, row, c);
    } else {
      for (int32_t px : {cx - x, cx + x})
        for (int32_t py : {cy - y, cy + y}) SetBMFastPixel(b, px, py, c);
    }
  };
  const double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
  int32_t p = ry, x = 0;
  for (;;) {
    const int32_t y = static_cast<int32_t>(std::nearbyint(std::sqrt((rx2 - double(x) * x) * ry2 / rx2)));
    if (std::abs(y - p) < 2) plot(x++, y);
    if (x >= rx || std::abs(y - p) >= 2) break;
    p = y;
  }
  for (int32_t y = p; y >= 0; --y) plot(static_cast<int32_t>(std::nearbyint(std::sqrt((ry2 - double(y) * y) * rx2 / ry2))), y);
}

}  // namespace

TEST(BMFastDraw, ShortcutsDrawWhatThePlainFormsDraw) {
  std::mt19937 rnd(11);
  auto coord = [&rnd](int32_t spread) { return static_cast<int32_t>(rnd() % (2 * spread + 1)) - spread; };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    BMFast a, b;
    Blank(a, 24, 18);
    Blank(b, 24, 18);
    const int32_t spread = round % 3 == 0 ? 400 : 40;
    if (round % 2 == 0) {
      const int32_t x1 = coord(spread), y1 = coord(spread), x2 = coord(spread), y2 = coord(spread);
      DrawBMFastLine(a, x1, y1, x2, y2, 0xFF);
      PlainLine(b, x1, y1, x2, y2, 0xFF);
    } else {
      const int32_t cx = coord(spread), cy = coord(spread);
      const int32_t rx = static_cast<int32_t>(rnd() % 200) + 1, ry = static_cast<int32_t>(rnd() % 200) + 1;
      const bool filled = round % 4 == 1;
      DrawBMFastEllipse(a, cx, cy, rx, ry, 0xFF, filled);
      PlainEllipse(b, cx, cy, rx, ry, 0xFF, filled);
    }
    ASSERT_EQ(BitmapText(a), BitmapText(b));
  }
}

TEST(BMFastDraw, HugeEllipsesDrawWhatThePlainFormDraws) {
  // Outlines of radii far beyond the bitmap, passing through it.
  for (int32_t r : {5000, 70001, 100000}) {
    SCOPED_TRACE(r);
    BMFast a, b;
    Blank(a, 24, 18);
    Blank(b, 24, 18);
    DrawBMFastEllipse(a, 10 - r, 9, r, r / 3, 0xFF, false);
    PlainEllipse(b, 10 - r, 9, r, r / 3, 0xFF, false);
    EXPECT_EQ(BitmapText(a), BitmapText(b));
    EXPECT_NE(BitmapText(a).find('r'), std::string::npos);
  }
  // Flat, steep and round ellipses of all sizes up to 5000, placed so that they pass.
  std::mt19937 rnd(13);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const int32_t rx = static_cast<int32_t>(rnd() % 5000) + 1;
    const int32_t ry = round % 3 == 0 ? static_cast<int32_t>(rnd() % 8) + 1 : static_cast<int32_t>(rnd() % 5000) + 1;
    const int32_t cx = round % 2 == 0 ? 12 - rx : 12, cy = round % 2 == 0 ? 9 : 9 - ry;
    BMFast a, b;
    Blank(a, 24, 18);
    Blank(b, 24, 18);
    const bool filled = round % 4 < 2;
    DrawBMFastEllipse(a, cx, cy, rx, ry, 0xFF, filled);
    PlainEllipse(b, cx, cy, rx, ry, 0xFF, filled);
    ASSERT_EQ(BitmapText(a), BitmapText(b));
  }
  // And the largest radii there are finish, filled or not.
  BMFast c;
  Blank(c, 24, 18);
  DrawBMFastEllipse(c, 0, 0, INT32_MAX, INT32_MAX, 0xFF, true);
  EXPECT_EQ(GetBMFastPixel(c, 23, 17), 0xFF);
  DrawBMFastEllipse(c, 0, 0, INT32_MAX, INT32_MAX / 2, 0xFF0000, false);
}

TEST(BMFastDraw, RowFillsMatchPlainPixelWrites) {
  // Filled rectangles and squares keep each pixel's high byte, lines set all of it; both
  // against pixel-by-pixel writes on a noisy picture, for spans of every length about a
  // vector step, partly or wholly outside.
  struct Box {
    int32_t x1, y1, x2, y2;
  };
  const Box boxes[] = {{0, 0, 0, 0},   {1, 2, 8, 2},    {3, 1, 19, 9},  {-5, -3, 40, 30}, {7, 4, 6, 9},
                       {20, 0, 29, 5}, {-9, 5, -1, 7}, {2, 11, 16, 11}, {0, 3, 29, 3},   {12, -4, 27, 20}};
  std::mt19937 rnd(17);
  for (int32_t depth : {1, 2, 3, 4})
    for (const Box& r : boxes) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << " box " << r.x1 << "," << r.y1 << "," << r.x2 << "," << r.y2);
      BMFast noisy;
      Blank(noisy, 30, 12, depth);
      for (int32_t i = 0; i < noisy.dataSize; ++i) noisy.pixels[i] = static_cast<uint8_t>(rnd());
      const int32_t color = static_cast<int32_t>(rnd() & 0x7FFFFFFF);
      auto plain = [&](BMFast& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool keepHigh) {
        for (int32_t y = y1; y <= y2; ++y)
          for (int32_t x = x1; x <= x2; ++x)
            if (IsInBMFast(b, x, y))
              SetBMFastPixel(b, x, y, keepHigh ? (GetBMFastPixel(b, x, y) & ~0xFFFFFF) | (color & 0xFFFFFF) : color);
      };
      BMFast a, b;
      CloneBMFast(a, noisy);
      CloneBMFast(b, noisy);
      DrawBMFastRect(a, r.x1, r.y1, r.x2, r.y2, color, true);
      plain(b, r.x1, r.y1, r.x2, r.y2, depth == 4);
      ASSERT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.dataSize)), 0) << "rectangle";
      // Squares that reach the bitmap (one wholly outside is pressed onto its edge).
      const int32_t side = r.x2 - r.x1 + 1, sx1 = r.x1 - side / 2, sy1 = r.y1 - side / 2;
      if (side > 0 && sx1 + side > 0 && sy1 + side > 0 && sx1 < 30 && sy1 < 12) {
        CloneBMFast(a, noisy);
        CloneBMFast(b, noisy);
        FillBMFastSquare(a, r.x1, r.y1, side, color);
        plain(b, sx1, sy1, sx1 + side - 1, sy1 + side - 1, depth == 4);
        ASSERT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.dataSize)), 0) << "square";
      }
      CloneBMFast(a, noisy);
      CloneBMFast(b, noisy);
      DrawBMFastHLine(a, r.x1, r.x2, r.y1, color);
      plain(b, r.x1, r.y1, r.x2, r.y1, false);
      ASSERT_EQ(std::memcmp(a.pixels, b.pixels, size_t(a.dataSize)), 0) << "line";
    }
}
