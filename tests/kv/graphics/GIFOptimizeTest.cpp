// Optimised animations must look the same in giflib, state for state and for as long,
// while taking fewer bytes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/kv/graphics/GIFFixture.h"
#include "tests/kv/graphics/GiflibFile.h"
#include "tests/support/TempDir.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::AddLoop;
using gifsupport::FrameSpec;

// What giflib shows: each screen state (-1 where nothing was drawn) and how long it stays;
// a state shown twice in a row is one state shown for the sum.
struct Shown {
  // One colour per pixel, row by row from the top left.
  std::vector<int32_t> screen;
  int delay;
};

// Composes the frames as a viewer would: draw over the screen, record the state, then apply the
// frame's disposal. The order matters, since a disposal becomes visible only through the next
// frame's state. Colours are stored, not indexes, so two files with differently ordered tables can
// still compare equal.
std::vector<Shown> PlayInGiflib(const std::string& bytes) {
  GiflibFile file(bytes);
  // A fatal assertion cannot be used in a function that returns a value, so the null case is
  // reported here and left by the return below.
  EXPECT_NE(file.gif, nullptr);
  std::vector<Shown> out;
  if (!file.gif) return out;
  GifFileType* g = file.gif;
  const int sw = g->SWidth, sh = g->SHeight;
  std::vector<int32_t> screen(static_cast<size_t>(sw) * sh, -1);
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    GraphicsControlBlock gcb{};
    // A frame without a graphic control leaves these defaults in place. The zeroed block alone
    // would name colour 0 as transparent and hide it.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(g, i, &gcb);
    // A frame's own table takes precedence over the global one.
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
    // Taken before drawing, for a frame whose disposal asks for the previous picture.
    const std::vector<int32_t> before = screen;
    const GifImageDesc& d = im.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int p = im.RasterBits[y * d.Width + x];
        if (p == gcb.TransparentColor) continue;
        const GifColorType& c = map->Colors[p];
        screen[static_cast<size_t>(d.Top + y) * sw + d.Left + x] = MakeTColor(c.Red, c.Green, c.Blue);
      }
    // Merging lets a file with a dropped frame match one that still has it: two equal states of 10
    // and 25 become one of 35, as does a single frame with delay 35.
    if (!out.empty() && out.back().screen == screen)
      out.back().delay += gcb.DelayTime;
    else
      out.push_back({screen, gcb.DelayTime});
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      // Clears only this frame's rectangle, and to "nothing drawn" instead of a background colour.
      for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x) screen[static_cast<size_t>(d.Top + y) * sw + d.Left + x] = -1;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      screen = before;
    }
  }
  return out;
}

// A 40 x 30 screen, 8 global colours, a square moving over a striped backdrop.
std::vector<uint8_t> Scene(int frame, int w = 40, int h = 30) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The 8 x 8 square moves 4 right and 1 down per frame: in frame 2 it covers x 11 to 18 and y
      // 7 to 14. It has colour 7 and the stripes use 0 to 4, so 5 and 6 do not occur in a scene.
      const bool square = x >= 3 + 4 * frame && x < 11 + 4 * frame && y >= 5 + frame && y < 13 + frame;
      p[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(square ? 7 : (x / 6 + y / 7) % 5);
    }
  return p;
}

// A ball crossing a backdrop textured in 48 colours, with a blinking corner; whole frames
// over 64 global colours.
std::vector<uint8_t> Ball(int frame, int w, int h, int frames) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h);
  // Needs at least two frames, as it divides by frames - 1. The ball starts and ends one radius
  // from the sides: for 96 x 72 and 6 frames r is 12 and bx runs from 12 to 84. Its height follows
  // a cycle of five frames.
  const int r = h / 6, bx = r + frame * (w - 2 * r) / (frames - 1), by = h / 2 + (frame % 5 - 2) * h / 20;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t c = static_cast<uint8_t>(((x / 10) * 7 + (y / 6) * 5 + (x * y / 311)) % 48);
      const int dx = x - bx, dy = y - by;
      // Shades by squared distance from the centre into 48 to 59. The + 1 keeps the division
      // defined for r = 0; with r = 12 the outermost value is 143 * 12 / 145 = 11, so 59.
      if (dx * dx + dy * dy < r * r) c = static_cast<uint8_t>(48 + (dx * dx + dy * dy) * 12 / (r * r + 1));
      // Drawn last, so the corner covers the ball. It cycles through 60 to 63, which completes the
      // 64 colours.
      if (x >= w - 8 && y < 8) c = static_cast<uint8_t>(60 + frame % 4);
      p[static_cast<size_t>(y) * w + x] = c;
    }
  return p;
}

// The same n gives the same table in each test, as the other argument is fixed.
void GlobalColors(TGIFImage& image, int n) {
  for (TColor c : gifsupport::SpreadColors(n, 9)) image.Header().ColorMap().Add(c);
}

TEST(GIFOptimize, AnimationsLookTheSameInGiflibAndShrink) {
  struct Case {
    const char* name;
    std::function<void(TGIFImage&)> build;
    bool shrinks = true;  // tiny frames may grow by the added transparent colour
  };
  // Frame values are given in order: left, top, width, height, own colours, pixels, interlaced,
  // transparent index, delay, disposal. An empty colour list means the global table, -1 no
  // transparent colour.
  const std::vector<Case> cases = {
      {"moving square, whole frames",
       [](TGIFImage& im) {
         GlobalColors(im, 8);
         AddLoop(AddFrame(im, {0, 0, 40, 30, {}, Scene(0), false, -1, 10, 1}), 0);
         // Disposal alternates between 1 and 0, which both leave the picture standing.
         for (int f = 1; f < 6; ++f) AddFrame(im, {0, 0, 40, 30, {}, Scene(f), false, -1, 10, f % 2});
       }},
      {"a repeated frame is dropped and its time kept",
       [](TGIFImage& im) {
         GlobalColors(im, 8);
         AddFrame(im, {0, 0, 40, 30, {}, Scene(0), false, -1, 10, 1});
         AddFrame(im, {0, 0, 40, 30, {}, Scene(0), false, -1, 25, 1});
         AddFrame(im, {0, 0, 40, 30, {}, Scene(1), false, -1, 10, 1});
       }},
      {"a repeated frame that uses all 256 colours is dropped and its time kept",
       [](TGIFImage& im) {
         GlobalColors(im, 256);
         std::vector<uint8_t> all(40 * 30);
         // 7 shares no factor with 256, so any 256 pixels in a row use each index once. No index
         // is left over to stand for transparency.
         for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i * 7 % 256);
         AddFrame(im, {0, 0, 40, 30, {}, all, false, -1, 10, 1});
         AddFrame(im, {0, 0, 40, 30, {}, all, false, -1, 25, 1});
         // Pixel 5 goes from 35 to 36, so the third frame differs in this one place.
         all[5] = static_cast<uint8_t>(all[5] + 1);
         AddFrame(im, {0, 0, 40, 30, {}, all, false, -1, 10, 1});
       }},
      {"disposal to background and to previous",
       [](TGIFImage& im) {
         GlobalColors(im, 8);
         AddFrame(im, {0, 0, 40, 30, {}, Scene(0), false, -1, 10, 1});
         // Its rectangle is cleared after showing, so the full frame that follows has to redraw
         // that area even though it repeats the first frame.
         AddFrame(im, {5, 5, 20, 10, {}, std::vector<uint8_t>(200, 7), false, -1, 10, 2});
         AddFrame(im, {0, 0, 40, 30, {}, Scene(0), false, -1, 10, 1});
         // Disposal 3 brings back the picture from before this frame, so the next one builds on
         // Scene(0) without the patch.
         AddFrame(im, {8, 4, 10, 10, {}, std::vector<uint8_t>(100, 6), false, -1, 10, 3});
         AddFrame(im, {0, 0, 40, 30, {}, Scene(2), false, -1, 10, 1});
       },
       false},
      {"a small frame inside a frame restored to background",
       [](TGIFImage& im) {
         GlobalColors(im, 8);
         AddFrame(im, {0, 0, 40, 30, {}, Scene(1), false, -1, 10, 2});
         // The whole screen was cleared before this frame, so just its 25 pixels are visible and
         // the rest must stay undrawn in the optimised file too.
         AddFrame(im, {10, 10, 5, 5, {}, std::vector<uint8_t>(25, 3), false, -1, 10, 1});
         AddFrame(im, {0, 0, 40, 30, {}, Scene(1), false, -1, 10, 1});
       }},
      {"another frame's transparent colour is in use here",
       [](TGIFImage& im) {
         GlobalColors(im, 8);
         std::vector<uint8_t> holes = Scene(0);
         for (size_t i = 0; i < holes.size(); i += 3) holes[i] = 4;
         AddFrame(im, {0, 0, 40, 30, {}, Scene(0), false, -1, 10, 1});
         AddFrame(im, {0, 0, 40, 30, {}, holes, false, 4, 10, 1});
         // Here 4 is an ordinary colour, drawn at each even-numbered pixel, while the frame before
         // used it as its transparent index.
         std::vector<uint8_t> next = Scene(0);
         for (size_t i = 0; i < next.size(); i += 2) next[i] = next[i] == 4 ? 4 : static_cast<uint8_t>(4);
         AddFrame(im, {0, 0, 40, 30, {}, next, false, -1, 10, 1});
       }},
      {"every other pixel changes on a busy backdrop",
       [](TGIFImage& im) {
         GlobalColors(im, 8);
         std::vector<uint8_t> p = gifsupport::MixedPixels(40, 30, 8, 3);
         AddFrame(im, {0, 0, 40, 30, {}, p, false, -1, 10, 1});
         for (int f = 1; f < 4; ++f) {
           // Changes odd pixels for f = 1 and 3 and even ones for f = 2. Adding f modulo 8 always
           // gives a different colour. The changes reach across the whole screen, so cropping
           // alone gains next to nothing.
           for (size_t i = static_cast<size_t>(f % 2); i < p.size(); i += 2) p[i] = static_cast<uint8_t>((p[i] + f) % 8);
           AddFrame(im, {0, 0, 40, 30, {}, p, false, -1, 10, 1});
         }
       }},
      {"a ball over a textured backdrop, interlaced",
       [](TGIFImage& im) {
         GlobalColors(im, 64);
         for (int f = 0; f < 6; ++f) AddFrame(im, {0, 0, 96, 72, {}, Ball(f, 96, 72, 6), true, -1, 10, 1});
       }},
      {"a ball over a textured backdrop, its frames transparent already",
       [](TGIFImage& im) {
         GlobalColors(im, 64);
         for (int f = 0; f < 6; ++f) {
           std::vector<uint8_t> p = Ball(f, 96, 72, 6);
           // Colour 63 is never shown: it stands for the backdrop's left edge.
           for (int y = 0; y < 72; ++y) p[static_cast<size_t>(y) * 96] = f == 0 ? 62 : 63;
           AddFrame(im, {0, 0, 96, 72, {}, p, false, f == 0 ? -1 : 63, 10, 1});
         }
       }},
      {"local colour tables",
       [](TGIFImage& im) {
         AddFrame(im, {0, 0, 40, 30, gifsupport::SpreadColors(8, 3), Scene(0), false, -1, 10, 1});
         AddFrame(im, {0, 0, 40, 30, gifsupport::SpreadColors(8, 3), Scene(1), false, -1, 10, 1});
         // Reversing the table and turning p into 7 - p cancel out: the colours are those of
         // Scene(2), but each one has another index. Comparing frames by index instead of colour
         // would go wrong here.
         std::vector<TColor> shuffled = gifsupport::SpreadColors(8, 3);
         std::reverse(shuffled.begin(), shuffled.end());
         std::vector<uint8_t> flipped = Scene(2);
         for (uint8_t& p : flipped) p = static_cast<uint8_t>(7 - p);
         AddFrame(im, {0, 0, 40, 30, shuffled, flipped, false, -1, 10, 1});
       }},
  };
  for (const Case& c : cases) {
    TGIFImage image;
    c.build(image);
    // Saved first, because OptimizeFrames changes the image in place.
    const std::string plain = image.SaveToBytes();
    image.OptimizeFrames(OptCropFrames | OptDiffFrames | OptTidy | OptSortColors | OptReduce, 0);
    const std::string optimised = image.SaveToBytes();
    const std::vector<Shown> a = PlayInGiflib(plain), b = PlayInGiflib(optimised);
    // Fatal, as the loop indexes both lists by the length of one.
    ASSERT_EQ(a.size(), b.size()) << c.name;
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].screen, b[i].screen) << c.name << ", state " << i;
      EXPECT_EQ(a[i].delay, b[i].delay) << c.name << ", state " << i;
    }
    if (c.shrinks) {
      EXPECT_LT(optimised.size(), plain.size()) << c.name;
    }
    EXPECT_LE(optimised.size(), plain.size()) << c.name;
    // Optimised again, it neither grows nor changes what is shown.
    TGIFImage again;
    // Goes through the saved bytes, so the second pass works on what a reader gets from the file
    // and not on state left in the first image.
    again.LoadFromBytes(optimised);
    again.OptimizeFrames(OptCropFrames | OptDiffFrames | OptTidy | OptSortColors | OptReduce, 0);
    const std::string twice = again.SaveToBytes();
    EXPECT_LE(twice.size(), optimised.size()) << c.name;
    const std::vector<Shown> t = PlayInGiflib(twice);
    ASSERT_EQ(t.size(), a.size()) << c.name;
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].screen, t[i].screen) << c.name << ", state " << i << " twice";
  }
}

// A table of 64 that took a 65th colour for transparency would cost every code a bit.
TEST(GIFOptimize, TransparencyTakesAColourTheFrameNeverShowsBeforeTheTableGrows) {
  // Eight colours fill a 3-bit table, so a ninth entry would double it to 16.
  TGIFImage image;
  GlobalColors(image, 8);
  // Two small squares at opposite corners move over a backdrop of seven colours; the
  // eighth marks the first frame only.
  for (int f = 0; f < 4; ++f) {
    std::vector<uint8_t> p(60 * 40);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x) {
        // 4 x 4 squares, one at the top left moving right, one at the bottom right moving left.
        // Their changes span nearly the full frame, so a crop saves little and unchanged pixels
        // have to turn transparent.
        const bool square = (x >= f && x < f + 4 && y < 4) || (x >= 52 - f && x < 56 - f && y >= 36);
        p[static_cast<size_t>(y) * 60 + x] = static_cast<uint8_t>(square ? 5 : (x / 6 + y / 7) % 7);
      }
    // Puts colour 7 in use in the first frame only. Later frames draw the backdrop there again,
    // which leaves 7 free for them.
    if (f == 0) p[30 * 60 + 30] = 7;
    AddFrame(image, {0, 0, 60, 40, {}, p, false, -1, 10, 1});
  }
  image.OptimizeFrames(OptCropFrames | OptDiffFrames | OptTidy | OptSortColors | OptReduce, 0);
  EXPECT_EQ(image.Header().ColorMap().Count(), 8);
  int transparent = 0;
  for (int f = 0; f < image.Images().Count(); ++f) transparent += image.Images().Item(f).Transparent();
  // Each frame but the first, which has no earlier picture to let through.
  EXPECT_EQ(transparent, 3);
}

// gifsicle's coder writes some frames shorter than ours; its optimised file, loaded,
// optimised and saved here, keeps those frames' bytes and shows the same.
TEST(GIFOptimize, AFileOptimisedElsewhereNeverGrowsHere) {
  TGIFImage image;
  GlobalColors(image, 64);
  std::vector<uint8_t> p = gifsupport::MixedPixels(200, 150, 64, 5);
  // p is carried from frame to frame, so the bars of 30 x 20 pile up: the second starts at x = 20
  // and covers the last third of the first.
  for (int f = 0; f < 3; ++f) {
    for (int y = 40; y < 60; ++y)
      for (int x = 20 * f; x < 20 * f + 30; ++x) p[static_cast<size_t>(y) * 200 + x] = static_cast<uint8_t>(f);
    AddFrame(image, {0, 0, 200, 150, {}, p, false, -1, 10, 1});
  }
  testsupport::TempDir folder;
  const std::string source = folder.write("in.gif", image.SaveToBytes()), target = folder.file("out.gif");
  ASSERT_EQ(std::system(("gifsicle -O2 " + source + " -o " + target).c_str()), 0) << "gifsicle is a test tool";
  const std::string theirs = folder.read("out.gif");
  TGIFImage again;
  again.LoadFromBytes(theirs);
  // Already holds for a plain load and save, before any optimising.
  EXPECT_LE(again.SaveToBytes().size(), theirs.size());
  again.OptimizeFrames(OptCropFrames | OptDiffFrames | OptTidy | OptSortColors | OptReduce, 0);
  const std::string ours = again.SaveToBytes();
  EXPECT_LE(ours.size(), theirs.size());
  // The reference is gifsicle's file, since that is what was loaded here.
  const std::vector<Shown> a = PlayInGiflib(theirs), b = PlayInGiflib(ours);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].screen, b[i].screen) << "state " << i;
}

// An unchanged pixel may stay its own colour or turn transparent; choosing for each the
// one that keeps the coder's string going is what brings a moving picture down to
// gifsicle's size.
TEST(GIFOptimize, AMovingBallCodesAsSmallAsGifsicleWouldCodeIt) {
  constexpr int kW = 240, kH = 180, kFrames = 24;
  TGIFImage image;
  GlobalColors(image, 64);
  // Each frame is stored whole, so what the optimiser saves comes from its own work on the pixels.
  for (int f = 0; f < kFrames; ++f) AddFrame(image, {0, 0, kW, kH, {}, Ball(f, kW, kH, kFrames), false, -1, 4, 0});
  const std::string plain = image.SaveToBytes();
  testsupport::TempDir folder;
  const std::string source = folder.write("in.gif", plain), target = folder.file("out.gif");
  ASSERT_EQ(std::system(("gifsicle -O2 " + source + " -o " + target).c_str()), 0) << "gifsicle is a test tool";
  const std::string theirs = folder.read("out.gif");
  image.OptimizeFrames(OptCropFrames | OptDiffFrames | OptTidy | OptSortColors | OptReduce, 0);
  const std::string ours = image.SaveToBytes();
  // Allows two percent over gifsicle: 102,000 bytes against its 100,000 would still pass.
  EXPECT_LE(static_cast<double>(ours.size()), 1.02 * static_cast<double>(theirs.size())) << theirs.size();
  const std::vector<Shown> a = PlayInGiflib(plain), b = PlayInGiflib(ours);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].screen, b[i].screen) << "state " << i;
}

TEST(GIFOptimize, ADroppedFramesDelayJoinsTheOneBeforeAndSaturates) {
  // Delays are 16-bit in the file. 65000 + 1000 = 66000 does not fit and has to stop at 65535, not
  // wrap round to 464.
  for (const auto& [first, second, expected] : {std::tuple{100, 50, 150}, {65000, 1000, 65535}}) {
    TGIFImage image;
    GlobalColors(image, 4);
    AddFrame(image, {0, 0, 4, 4, {}, std::vector<uint8_t>(16, 1), false, 0, first, 0});
    // All pixels carry the transparent index 0, so the frame shows nothing. Cropping leaves it
    // empty, and it is dropped with its delay passed on.
    AddFrame(image, {0, 0, 4, 4, {}, std::vector<uint8_t>(16, 0), false, 0, second, 0});
    image.OptimizeFrames(OptCropFrames, 0);
    ASSERT_EQ(image.Images().Count(), 1);
    EXPECT_EQ(image.Images().Item(0).GraphicControl()->Delay(), expected);
  }
}

TEST(GIFOptimize, CropKeepsTheVisiblePixelsWhereTheyWere) {
  TGIFImage image;
  GlobalColors(image, 4);
  std::vector<uint8_t> pixels(100, 0);
  // Row 4, column 3 is the one pixel that is not transparent.
  pixels[4 * 10 + 3] = 2;
  TGIFSubImage& frame = AddFrame(image, {5, 6, 10, 10, {}, pixels, false, 0, 0, 0});
  frame.CropToVisible();
  // Screen coordinates with right and bottom exclusive: 5 + 3 = 8 and 6 + 4 = 10, one pixel wide
  // and high.
  EXPECT_EQ(frame.FrameRect(), (TRect{8, 10, 9, 11}));
  EXPECT_EQ(frame.Data(), std::vector<uint8_t>{2});

  // Without a visible pixel there is no rectangle to crop to, and the frame ends up empty.
  TGIFSubImage& clear = AddFrame(image, {0, 0, 3, 3, {}, std::vector<uint8_t>(9, 1), false, 1, 0, 0});
  clear.CropToVisible();
  EXPECT_TRUE(clear.Empty());
}

TEST(GIFOptimize, OptionsThatChangeNothingOrRefuse) {
  TGIFImage image;
  GlobalColors(image, 8);
  AddFrame(image, {0, 0, 40, 30, {}, Scene(0), false, -1, 10, 1});
  AddFrame(image, {0, 0, 40, 30, {}, Scene(1), false, -1, 10, 2});
  const std::string before = image.SaveToBytes();
  try {
    // Method 9 is refused with an exception. The byte comparison further down also shows that the
    // refused call left the image as it was.
    image.OptimizeFrames(OptReduce, 9);
    ADD_FAILURE() << "no error";
  } catch (const GIFException& e) {
    EXPECT_STREQ(e.what(), "Invalid reduction method");
  }
  image.OptimizeFrames(OptReduce, 6);
  EXPECT_EQ(image.SaveToBytes(), before);
  // Frame 1's predecessor is cleared after showing, so nothing of it is left to reuse.
  image.Images().Item(0).GraphicControl()->SetDisposal(2);
  // The two scenes share most of their pixels, so without the disposal set above there would be
  // plenty to make transparent.
  image.Images().Item(1).MakeUnchangedTransparent(&image.Images().Item(0));
  EXPECT_FALSE(image.Images().Item(1).Transparent());
}

TEST(GIFOptimize, TidyKeepsTheLoopOnlyInAnAnimationsFirstFrame) {
  for (int frames : {1, 2}) {
    TGIFImage image;
    GlobalColors(image, 8);
    // Each frame gets a loop extension, so with two frames one of them is surplus.
    for (int f = 0; f < frames; ++f) AddLoop(AddFrame(image, {0, 0, 40, 30, {}, Scene(f), false, -1, 10, 1}), 0);
    image.OptimizeFrames(OptTidy, 0);
    int loops = 0;
    for (int f = 0; f < image.Images().Count(); ++f)
      for (int e = 0; e < image.Images().Item(f).Extensions().Count(); ++e)
        loops += dynamic_cast<TGIFAppExtNSLoop*>(&image.Images().Item(f).Extensions().Item(e)) != nullptr;
    // A single picture has nothing to repeat and loses its loop; two frames keep one between them.
    EXPECT_EQ(loops, frames == 1 ? 0 : 1) << frames;
    // The graphic control goes too when there is one opaque frame, as its delay and disposal then
    // have no effect. An animation still needs them.
    EXPECT_EQ(image.Images().Item(0).GraphicControl() != nullptr, frames > 1) << frames;
  }
}

}  // namespace
}  // namespace kv
