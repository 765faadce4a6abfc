// The picture's painters on the window thread: timer-driven ones play while the test
// waits on events and end on a stop or with their picture; blocking ones play to their
// end before they return; Draw animates through the cached bitmap or straight onto the
// canvas; the clipboard carries the GIF stream.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "kv/graphics/BMFast.h"
#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFPainter.h"
#include "kv/graphics/ui/GIFClipboard.h"
#include "tests/kv/graphics/GIFFixture.h"
#include "tests/support/QtWait.h"

namespace kv {
namespace {

using gifsupport::AddFrame;
using gifsupport::AddLoop;

constexpr TColor kColors[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};

// n frames of 6 x 4, frame i all of colour i, each shown for `delay`.
std::unique_ptr<TGIFImage> Picture(int n, int delay = 1) {
  auto image = std::make_unique<TGIFImage>();
  for (TColor c : kColors) image->Header().ColorMap().Add(c);
  for (int f = 0; f < n; ++f)
    AddFrame(*image, {0, 0, 6, 4, {}, std::vector<uint8_t>(24, static_cast<uint8_t>(f)), false, -1, delay, 0});
  image->SetScreenWidth(6);
  image->SetScreenHeight(4);
  return image;
}

struct Surface {
  BMFast bitmap;
  std::unique_ptr<BMFastCanvas> canvas;
  Surface(int w = 6, int h = 4) {
    InitBMFast(bitmap, w, h, 3);
    canvas = std::make_unique<BMFastCanvas>(bitmap);
  }
  int32_t At(int x, int y) const { return canvas->Pixel(x, y) & 0xFFFFFF; }
};

TEST(GIFPainterList, ATimedPainterPlaysOnTheWindowThreadUntilStopped) {
  auto image = Picture(3);
  AddLoop(image->Images().Item(0), 0);
  std::string events;
  bool offThread = false;
  image->OnFrameShown = [&](TGIFPainter& p) {
    events += std::to_string(p.ActiveFrame());
    offThread |= QThread::currentThread() != qApp->thread();
  };
  image->OnAnimEnd = [&](TGIFPainter&) { events += "E"; };
  Surface s;
  TGIFPainter* ref = nullptr;
  TGIFPainter* p = image->MakePainter(&ref, *s.canvas, pfThreaded | pfAnimate | pfLoop, TRect{0, 0, 6, 4});
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ref, p);
  EXPECT_EQ(image->PainterCount(), 1);
  EXPECT_EQ(events, "") << "made stopped";
  image->StartPainter(p);
  EXPECT_EQ(s.At(1, 1), kColors[0]) << "the first frame at once";
  // Round and round: a loop count of 0 plays for ever on a timer.
  ASSERT_TRUE(testsupport::WaitFor([&] { return events.size() >= 7; })) << events;
  EXPECT_EQ(events.substr(0, 7), "0120120");
  EXPECT_FALSE(offThread);
  image->StopPainter(p);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(image->PainterCount(), 0);
  EXPECT_EQ(events.back(), 'E');

  // Stopped from its own frame handler, the painter ends after that frame.
  events.clear();
  image->OnFrameShown = [&](TGIFPainter& q) {
    events += std::to_string(q.ActiveFrame());
    if (q.ActiveFrame() == 1) image->StopPainter(&q);
  };
  p = image->MakePainter(&ref, *s.canvas, pfThreaded | pfAnimate | pfLoop, TRect{0, 0, 6, 4});
  image->StartPainter(p);
  ASSERT_TRUE(testsupport::WaitFor([&] { return ref == nullptr; }));
  EXPECT_EQ(events, "01E");
  EXPECT_EQ(image->PainterCount(), 0);
}

TEST(GIFPainterList, AFailureInsideATimedFrameEndsThePainterAsAWarning) {
  auto image = Picture(3);
  std::string warnings;
  image->OnWarning = [&](const void*, int, const std::string& m) { warnings += m; };
  image->OnFrameShown = [](TGIFPainter& p) {
    if (p.ActiveFrame() == 1) throw GIFException("frame one is damaged");
  };
  Surface s;
  TGIFPainter* ref = nullptr;
  image->StartPainter(image->MakePainter(&ref, *s.canvas, pfThreaded | pfAnimate, TRect{0, 0, 6, 4}));
  ASSERT_TRUE(testsupport::WaitFor([&] { return ref == nullptr; }));
  EXPECT_EQ(warnings, "frame one is damaged");
  EXPECT_EQ(image->PainterCount(), 0);
  // A painter that blocks its caller hands the failure to it.
  EXPECT_THROW(image->MakePainter(&ref, *s.canvas, pfAnimate, TRect{0, 0, 6, 4}), GIFException);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(image->PainterCount(), 0);
}

TEST(GIFPainterList, APainterEndsWithItsPicture) {
  auto image = Picture(2);
  AddLoop(image->Images().Item(0), 0);
  Surface s;
  TGIFPainter* ref = nullptr;
  bool ended = false;
  image->OnAnimEnd = [&](TGIFPainter&) { ended = true; };
  image->StartPainter(image->MakePainter(&ref, *s.canvas, pfThreaded | pfAnimate | pfLoop, TRect{0, 0, 6, 4}));
  ASSERT_NE(ref, nullptr);
  image.reset();
  EXPECT_EQ(ref, nullptr);
  EXPECT_TRUE(ended);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(GIFPainterList, ABlockingPainterPlaysItsPassBeforeReturning) {
  auto image = Picture(3);
  AddLoop(image->Images().Item(0), 0);
  std::string events;
  image->OnAnimStart = [&](TGIFPainter&) { events += "S"; };
  image->OnFrameShown = [&](TGIFPainter& p) { events += std::to_string(p.ActiveFrame()); };
  image->OnAnimEnd = [&](TGIFPainter&) { events += "E"; };
  Surface s;
  TGIFPainter* ref = nullptr;
  // Looping "for ever" would never hand the caller back: one pass.
  EXPECT_EQ(image->MakePainter(&ref, *s.canvas, pfAnimate | pfLoop, TRect{0, 0, 6, 4}), nullptr);
  EXPECT_EQ(ref, nullptr);
  EXPECT_EQ(events, "S012E");
  EXPECT_EQ(s.At(2, 2), kColors[2]);
  EXPECT_EQ(image->PainterCount(), 0);
  // A stop from a handler ends the wait at once.
  events.clear();
  image->OnFrameShown = [&](TGIFPainter& p) {
    events += std::to_string(p.ActiveFrame());
    if (p.ActiveFrame() == 0) QTimer::singleShot(0, [&] { image->StopPainter(ref); });
  };
  image->Images().Item(0).GraphicControl()->SetDelay(5000);
  EXPECT_EQ(image->MakePainter(&ref, *s.canvas, pfAnimate, TRect{0, 0, 6, 4}), nullptr);
  EXPECT_EQ(events, "S0E");
  // Nothing to play: no painter.
  EXPECT_EQ(image->MakePainter(&ref, *s.canvas, pfThreaded | pfAnimate, TRect{0, 0, 0, 4}), nullptr);
  EXPECT_EQ(Picture(0)->MakePainter(&ref, *s.canvas, pfThreaded | pfAnimate, TRect{0, 0, 6, 4}), nullptr);
}

TEST(GIFPainterList, DrawAnimatesThroughTheCachedBitmapOrStraightOntoTheCanvas) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct);
    auto image = Picture(2);
    AddLoop(image->Images().Item(0), 0);
    image->PaintFlags = static_cast<uint16_t>(DefaultPaintFlags | (direct ? pfDirect : 0));
    int changes = 0;
    image->OnChange = [&] { ++changes; };
    Surface s(12, 8);
    const TRect r{0, 0, 12, 8};  // twice the picture's size
    image->Draw(*s.canvas, r);
    ASSERT_NE(image->DrawPainter(), nullptr);
    EXPECT_EQ(s.At(11, 7), kColors[0]);
    if (direct) {
      // The painter draws on the canvas by itself.
      ASSERT_TRUE(testsupport::WaitFor([&] { return s.At(11, 7) == kColors[1]; }));
      EXPECT_EQ(changes, 0);
    } else {
      // Each new frame is announced; drawing again shows it.
      ASSERT_TRUE(testsupport::WaitFor([&] { return changes > 0; }));
      EXPECT_EQ(s.At(11, 7), kColors[0]);
      image->Draw(*s.canvas, r);
      EXPECT_EQ(s.At(11, 7), kColors[1]);
    }
    TGIFPainter* first = image->DrawPainter();
    image->Draw(*s.canvas, r);
    EXPECT_EQ(image->DrawPainter(), first) << "the same canvas and place keep their painter";
    image->StopDrawPainter();
    EXPECT_EQ(image->DrawPainter(), nullptr);
  }
  // One frame is drawn as it is, without a painter.
  auto still = Picture(1);
  Surface s;
  still->Draw(*s.canvas, TRect{0, 0, 6, 4});
  EXPECT_EQ(still->DrawPainter(), nullptr);
  EXPECT_EQ(s.At(3, 3), kColors[0]);
}

TEST(GIFPainterList, ANewPaletteDropsTheCachedBitmap) {
  auto image = Picture(1);
  int changes = 0;
  image->OnChange = [&] { ++changes; };
  const TGIFBitmap* cached = image->GetBitmap();
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(image->GetBitmap(), cached);
  image->SetPalette(WebSafePalette());
  EXPECT_TRUE(image->paletteModified);
  EXPECT_EQ(changes, 1);
  image->SetPalette(image->GetPalette());
  EXPECT_EQ(changes, 1) << "the same palette changes nothing";
  TGIFBitmap* fresh = image->EnsureBitmap();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->width, 6);
  EXPECT_EQ(fresh->ColorAt(3, 3), 0) << "made, not drawn";
}

TEST(GIFPainterList, TheClipboardCarriesTheGifStreamOrAnImage) {
  auto image = Picture(3);
  SaveGIFToClipboard(*image);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasFormat("image/gif"));
  EXPECT_TRUE(data->hasImage());
  TGIFImage back;
  LoadGIFFromClipboard(back);
  EXPECT_EQ(back.Images().Count(), 3);
  // Another program's picture: one frame of its pixels.
  QImage other(5, 3, QImage::Format_RGB32);
  other.fill(qRgb(255, 0, 0));
  QGuiApplication::clipboard()->setImage(other);
  LoadGIFFromClipboard(back);
  ASSERT_EQ(back.Images().Count(), 1);
  EXPECT_EQ(back.Width(), 5);
  EXPECT_EQ(back.GetBitmap()->ColorAt(2, 1), 0x0000FF);
  QGuiApplication::clipboard()->setText("words");
  EXPECT_THROW(LoadGIFFromClipboard(back), GIFException);
}

}  // namespace
}  // namespace kv
