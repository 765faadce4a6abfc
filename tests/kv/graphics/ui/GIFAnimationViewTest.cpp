// The animation plays on the window's timer and stops with the window.
#include "kv/graphics/ui/GIFAnimationView.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTest>

#include "tests/kv/graphics/GIFFixture.h"
#include "tests/support/QtWait.h"

namespace kv {
namespace {

TEST(GIFAnimationView, PlaysOnItsTimerAndStopsWhenClosed) {
  TGIFImage image;
  for (TColor c : {0x0000FF, 0x00FF00}) image.Header().ColorMap().Add(c);
  // Each frame is 6 x 4 = 24 pixels of one colour index, so frame 0 is all red and frame 1 all
  // green.
  for (int f = 0; f < 2; ++f) gifsupport::AddFrame(image, {0, 0, 6, 4, {}, std::vector<uint8_t>(24, f), false, -1, 2, 1});
  image.PaintFlags = pfAnimate | pfLoop | pfLoopForever;
  // The view reads its time from this variable, so the test decides when a frame is due.
  int64_t now = 0;
  GIFAnimationView view(image, nullptr, [&] { return now; });
  view.show();
  view.Play();
  ASSERT_TRUE(view.Playing());
  EXPECT_EQ(view.Timer().interval(), 36);
  EXPECT_EQ(view.Frame().pixel(1, 1), 0xFFFF0000u);
  // The clock moves by exactly one timer interval before the loop runs, which makes the second
  // frame due at the first tick.
  now = 36;
  bool ticked = false;
  QEventLoop loop;
  QObject::connect(&view.Timer(), &QTimer::timeout, &loop, [&] {
    // quit() only marks the loop as finished; the other receivers of this timeout still run before
    // exec() returns and the frame is read.
    ticked = true;
    loop.quit();
  });
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // only if the timer never fires
  loop.exec();
  ASSERT_TRUE(ticked);
  EXPECT_EQ(view.Frame().pixel(1, 1), 0xFF00FF00u);
  view.close();
  EXPECT_FALSE(view.Playing());
  EXPECT_FALSE(view.Timer().isActive());
}

TEST(GIFAnimationView, AFailingFrameEndsTheAnimationWithAWarning) {
  TGIFImage image;
  for (TColor c : {0x0000FF, 0x00FF00}) image.Header().ColorMap().Add(c);
  for (int f = 0; f < 2; ++f) gifsupport::AddFrame(image, {0, 0, 6, 4, {}, std::vector<uint8_t>(24, f), false, -1, 2, 1});
  image.PaintFlags = pfAnimate | pfLoop | pfLoopForever;
  std::string warnings;
  image.OnWarning = [&](const void*, int, const std::string& m) { warnings += m; };
  GIFAnimationView view(image);
  view.show();
  view.Play();
  // The handler throws from within a timer tick, where no caller could catch it; the view must
  // stop and pass the text to OnWarning.
  view.Painter()->OnFrameShown = [](TGIFPainter& p) {
    if (p.ActiveFrame() == 1) throw GIFException("bad frame");
  };
  ASSERT_TRUE(testsupport::WaitFor([&] { return !view.Playing(); }));
  EXPECT_EQ(warnings, "bad frame");
}

}  // namespace
}  // namespace kv
