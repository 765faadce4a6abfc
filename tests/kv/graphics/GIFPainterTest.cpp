// The painter's timing, looping and disposal, driven by a clock the test holds.
#include "kv/graphics/GIFPainter.h"

#include <gtest/gtest.h>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "tests/kv/graphics/GIFFixture.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::AddLoop;

struct Stage {
  TGIFImage image;
  BMFast surface;
  std::unique_ptr<BMFastCanvas> canvas;
  std::string events;
  Stage() {
    for (TColor c : {0x000000, 0x0000FF, 0x00FF00, 0xFF0000}) image.Header().ColorMap().Add(c);
    InitBMFast(surface, 8, 4, 3);
    canvas = std::make_unique<BMFastCanvas>(surface);
  }
  std::unique_ptr<TGIFPainter> Painter(uint16_t flags = DefaultPaintFlags) {
    auto p = std::make_unique<TGIFPainter>(image, *canvas, TRect{0, 0, 8, 4}, flags);
    p->OnAnimStart = [this](TGIFPainter&) { events += "S"; };
    p->OnAnimLoop = [this](TGIFPainter&) { events += "L"; };
    p->OnFrameShown = [this](TGIFPainter& q) { events += std::to_string(q.ActiveFrame()); };
    p->OnAnimEnd = [this](TGIFPainter&) { events += "E"; };
    return p;
  }
  TGIFSubImage& Frame(int color, int delay, int disposal = 0, int left = 0, int width = 8) {
    return AddFrame(image, {left, 0, width, 4, {}, std::vector<uint8_t>(static_cast<size_t>(width) * 4, color), false,
                            -1, delay, disposal});
  }
};

TEST(GIFPainter, WaitsFollowDelaysSpeedAndTheFrameClock) {
  Stage s;
  s.Frame(1, 1);
  AddFrame(s.image, {0, 0, 8, 4, {}, std::vector<uint8_t>(32, 2)});  // no graphic control: the default
  s.Frame(3, 50);
  s.Frame(0, 50);
  auto p = s.Painter();
  EXPECT_EQ(p->Start(1000), 36);  // a delay of 1 is held for the minimum of 3 units
  EXPECT_EQ(s.canvas->Pixel(2, 2), 0x0000FF);
  EXPECT_EQ(p->Tick(1036), 120);
  // 80 ms late: the next frame keeps its due time instead of starting its delay now.
  EXPECT_EQ(p->Tick(1236), 600 - 80);
  EXPECT_EQ(p->NextDue(), 36 + 120 + 600);
  // Later than a whole frame: due at once, the clock still where it was.
  EXPECT_EQ(p->Tick(2500), 0);
  EXPECT_EQ(p->NextDue(), 36 + 120 + 600 + 600);

  s.image.SpeedPercent = 200;
  auto fast = s.Painter();
  EXPECT_EQ(fast->Start(0), 18);
  s.image.SpeedPercent = 0;
  auto paused = s.Painter();
  EXPECT_EQ(paused->Start(0), TGIFPainter::kPaused);
  paused->Stop();
  EXPECT_EQ(paused->Tick(10), TGIFPainter::kDone);
  // A painter that blocks its caller never waits longer than the longest delay.
  auto blocking = s.Painter(pfAnimate);
  EXPECT_EQ(blocking->Start(0), FrameDelayMaximum * DelayUnitMs);
  s.image.SpeedPercent = 100;
  s.image.Images().Item(0).GraphicControl()->SetDelay(5000);
  EXPECT_EQ(s.Painter(pfAnimate)->Start(0), FrameDelayMaximum * DelayUnitMs);
  EXPECT_EQ(s.Painter(pfAnimate | pfThreaded)->Start(0), 5000 * DelayUnitMs);
}

TEST(GIFPainter, LoopsPlayTheirPassesFromTheLoopingFrame) {
  struct Case {
    int loops;
    int loopFrame;
    uint16_t flags;
    const char* events;
  };
  const uint16_t playing = pfAnimate | pfLoop;
  for (const Case& c : {Case{3, 0, playing, "S012L012L012E"}, Case{2, 2, playing, "S012L2E"},
                        Case{3, 0, pfAnimate, "S012E"}, Case{3, 0, 0, "S0E"}}) {
    Stage s;
    for (int f = 0; f < 3; ++f) s.Frame(f, 5);
    AddLoop(s.image.Images().Item(c.loopFrame), c.loops);
    auto p = s.Painter(c.flags);
    int64_t now = 0;
    for (int wait = p->Start(now); wait >= 0 && now < 10000; wait = p->Tick(now)) now += wait;
    EXPECT_EQ(s.events, c.events) << c.loops << " at " << c.loopFrame;
  }
  // Zero loops: for ever on a timer; one pass for a painter that blocks its caller.
  for (const bool threaded : {true, false}) {
    Stage s;
    for (int f = 0; f < 2; ++f) s.Frame(f, 5);
    AddLoop(s.image.Images().Item(0), 0);
    auto p = s.Painter(pfAnimate | pfLoop | (threaded ? pfThreaded : 0));
    int64_t now = 0;
    for (int i = 0, wait = p->Start(now); i < 50 && wait >= 0; ++i) wait = p->Tick(now += wait);
    EXPECT_EQ(p->Running(), threaded);
    p->Stop();
    if (!threaded) {
      EXPECT_EQ(s.events, "S01E");
    }
    EXPECT_EQ(s.events.back(), 'E');
  }
}

TEST(GIFPainter, DisposalRestoresBackgroundOrWhatWasThere) {
  Stage s;
  SetBMFastPixel(s.surface, 6, 1, 0x123456);
  s.Frame(1, 5, 1, 0, 4);
  s.Frame(2, 5, 2, 4, 4);  // then cleared to what lay under the picture
  s.Frame(3, 5, 3, 0, 4);  // then put back to frame 0's pixels
  s.Frame(0, 5, 1, 2, 2);
  auto p = s.Painter(pfAnimate | pfTransparent);
  int64_t now = 0;
  p->Start(now);
  p->Tick(now += 60);
  EXPECT_EQ(s.canvas->Pixel(6, 1), 0x00FF00);
  p->Tick(now += 60);
  EXPECT_EQ(s.canvas->Pixel(6, 1), 0x123456);
  EXPECT_EQ(s.canvas->Pixel(0, 0), 0xFF0000);
  p->Tick(now += 60);
  EXPECT_EQ(s.canvas->Pixel(0, 0), 0x0000FF);
  EXPECT_EQ(s.canvas->Pixel(2, 0), 0x000000);
}

TEST(GIFPainter, ClearOnRestartClearsBeforeTheFirstFrameOfEveryPass) {
  for (const bool clear : {false, true}) {
    Stage s;
    SetBMFastPixel(s.surface, 6, 1, 0x123456);
    // The first frame paints its left half and leaves its right half transparent.
    std::vector<uint8_t> half(32, 0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) half[size_t(y * 8 + x)] = 1;
    AddFrame(s.image, {0, 0, 8, 4, {}, half, false, 0, 5, 1});
    s.Frame(2, 5, 1, 4, 4);
    AddLoop(s.image.Images().Item(0), 2);
    auto p = s.Painter(pfAnimate | pfLoop | pfTransparent | (clear ? pfClearOnRestart : 0));
    int64_t now = 0;
    p->Start(now);
    p->Tick(now += 60);
    EXPECT_EQ(s.canvas->Pixel(6, 1), 0x00FF00);
    p->Tick(now += 60);  // the second pass shows the first frame again
    EXPECT_EQ(s.events, "S01L0");
    EXPECT_EQ(s.canvas->Pixel(6, 1), clear ? 0x123456 : 0x00FF00) << clear;
    EXPECT_EQ(s.canvas->Pixel(1, 1), 0x0000FF);
  }
}

}  // namespace
}  // namespace kv
