/*
 * Plays an image's frames onto a canvas with no timer of its own: Start and then Tick paint one
 * frame through Show and return the milliseconds to wait before the next Tick, or kDone or
 * kPaused. Show first undoes the last frame as its disposal asks, then paints the next and works
 * out the wait. The undoing draws on pixel copies of the target, one taken at construction and one
 * just before a frame that needs it.
 */
#include "kv/graphics/GIFPainter.h"

#include <algorithm>

#include "kv/graphics/Canvas.h"

namespace kv {

// Delays and the three limits below count in these units, so the default of 10 waits 120 ms at
// full speed.
int DelayUnitMs = 12;
int FrameDelayDefault = 10;
int FrameDelayMinimum = 3;
int FrameDelayMaximum = 1000;

namespace {

// Computes a * b / c rounded to nearest in 64 bits: 5 of 20 scaled to 30 gives (150 + 10) / 20 =
// 8.
int Scale(int a, int b, int c) { return c == 0 ? 0 : static_cast<int>((int64_t{a} * b + c / 2) / c); }

}  // namespace

TGIFPainter::TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& target, uint16_t flags)
    : image_(image), canvas_(canvas), target_(target), flags_(flags), speed_(image.SpeedPercent) {
  if (image.Images().Count() <= 1) flags_ &= static_cast<uint16_t>(~(pfAnimate | pfThreaded));
  // What lay under the picture, for frames that hand their area back to the background.
  background_ = Snapshot();
  if (!(flags_ & pfTransparent)) {
    const TColor fill = image.BackgroundOverride != kNoBackgroundOverride ? image.BackgroundOverride
                                                                          : image.Header().BackgroundColor();
    std::fill(background_.begin(), background_.end(), fill);
  }
}

std::vector<int32_t> TGIFPainter::Snapshot() const {
  std::vector<int32_t> pixels;
  pixels.reserve(static_cast<size_t>(std::max(0, target_.Right - target_.Left)) *
                 std::max(0, target_.Bottom - target_.Top));
  for (int y = target_.Top; y < target_.Bottom; ++y)
    for (int x = target_.Left; x < target_.Right; ++x) pixels.push_back(canvas_.Pixel(x, y));
  return pixels;
}

// `from` must be a Snapshot of the same target, since it is indexed row by row from the target's
// corner; area is clipped to the target.
void TGIFPainter::Restore(const TRect& area, const std::vector<int32_t>& from) {
  const int w = target_.Right - target_.Left;
  for (int y = std::max(area.Top, target_.Top); y < std::min(area.Bottom, target_.Bottom); ++y)
    for (int x = std::max(area.Left, target_.Left); x < std::min(area.Right, target_.Right); ++x)
      canvas_.SetPixel(x, y, from[static_cast<size_t>(y - target_.Top) * w + (x - target_.Left)]);
}

TRect TGIFPainter::ScreenRect(const TGIFSubImage& f) const {
  if (flags_ & pfTile) return target_;
  const int rw = target_.Right - target_.Left, rh = target_.Bottom - target_.Top;
  const int pw = image_.Width(), ph = image_.Height();
  // Both edges are scaled rather than the size, so frames that touch in the image still touch on
  // screen.
  return TRect{target_.Left + Scale(f.Left(), rw, pw), target_.Top + Scale(f.Top(), rh, ph),
               target_.Left + Scale(f.Left() + f.Width(), rw, pw), target_.Top + Scale(f.Top() + f.Height(), rh, ph)};
}

int TGIFPainter::Start(int64_t nowMs) {
  if (image_.Images().Count() == 0 || target_.Left >= target_.Right || target_.Top >= target_.Bottom) return kDone;
  running_ = true;
  active_ = 0;
  restartIndex_ = 0;
  // One pass, unless a loop extension met on the way sets another count.
  loops_ = 1;
  loopSeen_ = false;
  started_ = false;
  lastShown_ = -1;
  start_ = due_ = nowMs;
  if (flags_ & pfClearOnRestart) Restore(target_, background_);
  if (OnAnimStart) OnAnimStart(*this);
  return Show(nowMs);
}

void TGIFPainter::Dispose() {
  if (lastShown_ < 0 || lastShown_ >= image_.Images().Count()) return;
  const TRect area = ScreenRect(image_.Images().Item(lastShown_));
  if (lastDisposal_ == 2) Restore(area, background_);
  if (lastDisposal_ == 3 && !beforeLast_.empty()) Restore(area, beforeLast_);
}

int TGIFPainter::Show(int64_t nowMs) {
  const int count = image_.Images().Count();
  if (!running_) return kDone;
  if (active_ >= count) {
    // End of a pass.
    if (loops_ > 0) --loops_;
    if (!((flags_ & pfAnimate) && (flags_ & pfLoop)) || (loops_ == 0 && !(flags_ & pfLoopForever))) {
      Stop();
      return kDone;
    }
    active_ = restartIndex_;
    if (OnAnimLoop) OnAnimLoop(*this);
  }
  TGIFSubImage& frame = image_.Images().Item(active_);
  if (OnFrameDue) OnFrameDue(*this);
  if (!running_) return kDone;
  Dispose();
  // Every pass that starts again from the first frame starts from a clean background.
  if ((flags_ & pfClearOnRestart) && active_ == 0) Restore(ScreenRect(frame), background_);
  int disposal = 0;
  for (int e = 0; e < frame.Extensions().Count(); ++e) {
    TGIFExtension& x = frame.Extensions().Item(e);
    // Only the first loop extension counts; meeting it again on later passes must not refill
    // loops_. Later passes restart at its frame.
    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(&x); loop && !loopSeen_) {
      loopSeen_ = true;
      const bool forever = (loop->loops == 0 || (flags_ & pfLoopForever)) && (flags_ & pfThreaded);
      // -1 is never counted down. A count of 3 gives three passes in all, as the current one is
      // included.
      loops_ = forever ? -1 : loop->loops;
      restartIndex_ = active_;
    } else if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(&x)) {
      disposal = gce->Disposal();
    }
  }
  // Taken after Dispose and before painting, so it holds what this frame will cover.
  beforeLast_ = disposal == 3 ? Snapshot() : std::vector<int32_t>{};
  frame.PaintFrame(canvas_, target_, (flags_ & pfTile) != 0, (flags_ & pfTransparent) != 0);
  started_ = true;
  lastShown_ = active_;
  lastDisposal_ = disposal;
  int units = FrameDelayDefault;
  const bool threaded = (flags_ & pfThreaded) != 0;
  if (frame.GraphicControl() && frame.GraphicControl()->Delay() > 0) {
    // A delay of 1 is raised to 3 units, while 0 keeps the default of 10.
    units = std::max<int>(frame.GraphicControl()->Delay(), FrameDelayMinimum);
    if (!threaded) units = std::min(units, FrameDelayMaximum);
  }
  const int shown = active_;
  if (OnFrameShown) OnFrameShown(*this);
  if (!running_) return kDone;
  // A position changed by the handler stands.
  if (active_ == shown) ++active_;
  if (!(flags_ & pfAnimate)) {
    Stop();
    return kDone;
  }
  if (speed_ <= 0) {
    // A paused painter that blocks its caller still moves on after the longest wait.
    if (threaded) return kPaused;
    due_ += int64_t{FrameDelayMaximum} * DelayUnitMs;
  } else {
    // due_ adds up from the start time, so a late call shortens the next wait instead of shifting
    // the schedule: 120 ms called 20 ms late returns 100.
    due_ += int64_t{units} * DelayUnitMs * 100 / speed_;
  }
  return static_cast<int>(std::clamp<int64_t>(due_ - nowMs, 0, INT32_MAX));
}

int TGIFPainter::Tick(int64_t nowMs) {
  if (!running_) return kDone;
  return Show(nowMs);
}

void TGIFPainter::Stop() {
  if (!running_) return;
  // Cleared before OnAnimEnd, so a Stop from that handler returns at once.
  running_ = false;
  active_ = -1;
  if (OnAnimEnd) OnAnimEnd(*this);
}

}  // namespace kv
