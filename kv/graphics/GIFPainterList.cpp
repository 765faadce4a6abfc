// The painters of a GIF picture and its animated drawing. Every painter runs on the
// thread that made it: timer-driven ones while the caller goes on, the others to their
// end inside MakePainter, in a local event loop so that the window stays alive.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "kv/graphics/Canvas.h"
#include "kv/graphics/GIFImage.h"
#include "kv/graphics/GIFPainter.h"

namespace kv {

struct TGIFPainterSlot {
  std::unique_ptr<TGIFPainter> painter;
  QTimer* timer = nullptr;  // freed later: it may be the one whose tick ends the painter
  QEventLoop* waiting = nullptr;  // the local loop of a painter that blocks its caller
  TGIFPainter** reference = nullptr;
  bool busy = false;  // inside a tick or a blocking run: removal waits until it returns
  bool stopped = false;
};

void TGIFPainterSlotDeleter::operator()(TGIFPainterSlot* slot) const {
  if (slot->timer) {
    slot->timer->stop();
    slot->timer->deleteLater();
  }
  delete slot;
}

namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The cached bitmap as a canvas for the draw painter: 24-bit rows, blue first.
class BitmapCanvas : public TCanvas {
 public:
  explicit BitmapCanvas(TGIFBitmap& b) : b_(b) {}
  int32_t Width() const override { return b_.width; }
  int32_t Height() const override { return b_.height; }
  int32_t Pixel(int32_t x, int32_t y) const override { return Inside(x, y) ? b_.ColorAt(x, y) : 0; }
  void SetPixel(int32_t x, int32_t y, int32_t color) override {
    if (!Inside(x, y)) return;
    uint8_t* p = b_.Row(y) + static_cast<size_t>(x) * 3;
    p[0] = static_cast<uint8_t>(color >> 16);
    p[1] = static_cast<uint8_t>(color >> 8);
    p[2] = static_cast<uint8_t>(color);
  }
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
    // Frames are only ever painted pixel by pixel here; an ellipse is filled plainly.
    for (int32_t y = y1; y < y2; ++y)
      for (int32_t x = x1; x < x2; ++x) {
        const double dx = (x + 0.5 - (x1 + x2) / 2.0) / ((x2 - x1) / 2.0);
        const double dy = (y + 0.5 - (y1 + y2) / 2.0) / ((y2 - y1) / 2.0);
        if (dx * dx + dy * dy <= 1.0) SetPixel(x, y, brush.color);
      }
  }
  void DrawBitmap(const BMFast& source, int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t dx,
                  int32_t dy) override {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (IsInBMFast(source, sx + x, sy + y)) SetPixel(dx + x, dy + y, PeekBMFastPixel(source, sx + x, sy + y) & 0xFFFFFF);
  }

 private:
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < b_.width && y < b_.height; }
  TGIFBitmap& b_;
};

}  // namespace

TGIFPainterSlot* TGIFImage::FindPainter(const TGIFPainter* painter) {
  for (auto& s : painters_)
    if (s->painter.get() == painter) return s.get();
  return nullptr;
}

void TGIFImage::RemovePainter(TGIFPainterSlot& slot) {
  std::lock_guard<std::recursive_mutex> lock(painterLock_);
  if (slot.reference && *slot.reference == slot.painter.get()) *slot.reference = nullptr;
  if (drawPainter_ == slot.painter.get()) drawPainter_ = nullptr;
  const auto at = std::find_if(painters_.begin(), painters_.end(), [&](const auto& s) { return s.get() == &slot; });
  if (at != painters_.end()) painters_.erase(at);
}

TGIFPainter* TGIFImage::MakePainter(TGIFPainter** reference, TCanvas& canvas, uint16_t flags, const TRect& rect) {
  if (images_.Count() == 0 || rect.Left >= rect.Right || rect.Top >= rect.Bottom) {
    if (reference) *reference = nullptr;
    return nullptr;
  }
  if (images_.Count() == 1) flags &= static_cast<uint16_t>(~(pfThreaded | pfAnimate));
  std::unique_ptr<TGIFPainterSlot, TGIFPainterSlotDeleter> made(new TGIFPainterSlot);
  made->painter = std::make_unique<TGIFPainter>(*this, canvas, rect, flags);
  TGIFPainter& p = *made->painter;
  p.OnAnimStart = OnAnimStart;
  p.OnFrameDue = OnFrameDue;
  p.OnFrameShown = OnFrameShown;
  p.OnAnimLoop = OnAnimLoop;
  p.OnAnimEnd = OnAnimEnd;
  made->reference = reference;
  if (reference) *reference = &p;
  TGIFPainterSlot& slot = *made;
  {
    std::lock_guard<std::recursive_mutex> lock(painterLock_);
    painters_.push_back(std::move(made));
  }
  if (flags & pfThreaded) return &p;
  PlayPainter(slot);
  return nullptr;
}

void TGIFImage::PlayPainter(TGIFPainterSlot& slot) {
  TGIFPainter& p = *slot.painter;
  slot.busy = true;
  try {
    PlayToEnd(slot);
  } catch (...) {
    // The caller hears of it; the painter is gone all the same.
    p.Stop();
    slot.busy = false;
    RemovePainter(slot);
    throw;
  }
  p.Stop();
  slot.busy = false;
  RemovePainter(slot);
}

void TGIFImage::PlayToEnd(TGIFPainterSlot& slot) {
  TGIFPainter& p = *slot.painter;
  int wait = p.Start(NowMs());
  while (wait >= 0 && p.Running() && !slot.stopped) {
    if (QCoreApplication::instance()) {
      QEventLoop loop;
      QTimer due;
      due.setSingleShot(true);
      due.setTimerType(Qt::PreciseTimer);
      QObject::connect(&due, &QTimer::timeout, &loop, &QEventLoop::quit);
      due.start(std::max(wait, 1));
      slot.waiting = &loop;
      loop.exec();
      slot.waiting = nullptr;
      // Anything but our own time-out ended the wait: a stop, or the program quitting
      // (which ends every loop of the thread, the main one as well).
      if (due.isActive()) break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max(wait, 1)));
    }
    if (slot.stopped) break;
    wait = p.Tick(NowMs());
  }
}

void TGIFImage::SchedulePainter(TGIFPainterSlot& slot, int wait) {
  if (wait == TGIFPainter::kPaused) return;
  if (wait < 0 || !slot.painter->Running()) {
    RemovePainter(slot);
    return;
  }
  if (!slot.timer) {
    slot.timer = new QTimer();
    slot.timer->setSingleShot(true);
    slot.timer->setTimerType(Qt::PreciseTimer);
    TGIFPainterSlot* s = &slot;
    QObject::connect(slot.timer, &QTimer::timeout, [this, s] {
      s->busy = true;
      int next = TGIFPainter::kDone;
      try {
        next = s->painter->Tick(NowMs());
      } catch (const std::exception& e) {
        // Nothing may leave a timer's handler: the painter ends and says why.
        s->stopped = true;
        s->painter->Stop();
        ReportWarning(s->painter.get(), 2, e.what());
      }
      s->busy = false;
      // A new frame in the cached bitmap: the owner draws the picture again.
      if (s == FindPainter(drawPainter_) && !(s->painter->Flags() & pfDirect) && next != TGIFPainter::kDone) Changed();
      SchedulePainter(*s, s->stopped ? TGIFPainter::kDone : next);
    });
  }
  slot.timer->start(wait);
}

void TGIFImage::StartPainter(TGIFPainter* painter) {
  TGIFPainterSlot* slot = FindPainter(painter);
  if (!slot || !(painter->Flags() & pfThreaded) || painter->Running()) return;
  slot->busy = true;
  const int wait = painter->Start(NowMs());
  slot->busy = false;
  SchedulePainter(*slot, slot->stopped ? TGIFPainter::kDone : wait);
}

void TGIFImage::StopPainter(TGIFPainter* painter) {
  TGIFPainterSlot* slot = FindPainter(painter);
  if (!slot) return;
  slot->stopped = true;
  if (slot->timer) slot->timer->stop();
  if (slot->waiting) slot->waiting->quit();
  painter->Stop();
  // A painter inside its own tick or run is removed when that returns.
  if (!slot->busy) RemovePainter(*slot);
}

void TGIFImage::StopDrawPainter() {
  if (drawPainter_) StopPainter(drawPainter_);
  drawCanvas_.reset();
  bitmap_.reset();
}

void TGIFImage::StopAllPainters() {
  std::lock_guard<std::recursive_mutex> lock(painterLock_);
  for (size_t i = painters_.size(); i > 0; --i)
    if (i <= painters_.size()) StopPainter(painters_[i - 1]->painter.get());
  drawCanvas_.reset();
  bitmap_.reset();
}

TGIFBitmap* TGIFImage::EnsureBitmap() {
  if (!bitmap_) {
    bitmap_ = std::make_unique<TGIFBitmap>();
    bitmap_->width = Width();
    bitmap_->height = Height();
    bitmap_->pixelFormat = pfGIF24bit;
    bitmap_->pixels.assign(static_cast<size_t>(Width()) * Height() * 3, 0);
  }
  return bitmap_.get();
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& r) {
  if (drawing_ || images_.Count() == 0) return;
  drawing_ = true;
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{drawing_};
  if (images_.Count() == 1 || !(PaintFlags & pfAnimate)) {
    const int index = stillFrame_ >= 0 && stillFrame_ < images_.Count() ? stillFrame_ : 0;
    images_.Item(index).PaintFrame(canvas, r, (PaintFlags & pfTile) != 0, (PaintFlags & pfTransparent) != 0);
    return;
  }
  const bool direct = (PaintFlags & pfDirect) != 0;
  if (!bitmap_ || direct) {
    TGIFPainter* current = drawPainter_;
    const bool same = current && &current->Canvas() == (direct ? &canvas : drawCanvas_.get()) &&
                      (!direct || current->Target() == r);
    if (!same) {
      StopDrawPainter();
      TCanvas* target = &canvas;
      TRect area = r;
      if (!direct) {
        // What the caller shows under the picture becomes the animation's background.
        TGIFBitmap& b = *EnsureBitmap();
        drawCanvas_ = std::make_unique<BitmapCanvas>(b);
        const int rw = r.Right - r.Left, rh = r.Bottom - r.Top;
        for (int y = 0; y < b.height && rw > 0 && rh > 0; ++y)
          for (int x = 0; x < b.width; ++x)
            drawCanvas_->SetPixel(x, y, canvas.Pixel(r.Left + x * rw / b.width, r.Top + y * rh / b.height));
        target = drawCanvas_.get();
        area = TRect{0, 0, b.width, b.height};
      }
      TGIFPainter* made = MakePainter(&drawPainter_, *target, PaintFlags, area);
      if (!made) return;
      StartPainter(made);
      if (direct) return;
    } else if (direct) {
      return;
    }
  }
  // The cached bitmap, stretched into r or tiled over it from its top left.
  const TGIFBitmap* b = GetBitmap();
  if (!b || b->width <= 0 || b->height <= 0) return;
  const bool tile = (PaintFlags & pfTile) != 0;
  const int rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  const int x0 = std::max(r.Left, 0), x1 = std::min(r.Right, canvas.Width());
  const int y0 = std::max(r.Top, 0), y1 = std::min(r.Bottom, canvas.Height());
  for (int y = y0; y < y1; ++y) {
    const int sy = tile ? (y - r.Top) % b->height : static_cast<int>(int64_t{y - r.Top} * b->height / rh);
    for (int x = x0; x < x1; ++x) {
      const int sx = tile ? (x - r.Left) % b->width : static_cast<int>(int64_t{x - r.Left} * b->width / rw);
      canvas.SetPixel(x, y, b->ColorAt(sx, sy));
    }
  }
}

}  // namespace kv
