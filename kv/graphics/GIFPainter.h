#pragma once
// Plays a GIF picture's frames onto a canvas with the file's timing, looping and
// disposal. It owns no thread and no timer: whoever drives it (a window's timer, or the
// picture's painter list) calls Tick when the returned wait has passed, with its own
// clock. Painters with pfThreaded are the ones driven while the caller goes on; without
// it a painter plays to its end at once, so its waits are capped and a loop count of 0
// plays one pass instead of for ever.
#include <cstdint>
#include <functional>
#include <vector>

#include "kv/graphics/GIFImage.h"

namespace kv {

// Delay settings, in delay units of DelayUnitMs milliseconds.
extern int DelayUnitMs;
extern int FrameDelayDefault;
extern int FrameDelayMinimum;
extern int FrameDelayMaximum;  // for painters that block their caller

class TGIFPainter {
 public:
  static constexpr int kDone = -1;
  static constexpr int kPaused = -2;  // speed 0 or less: wait for Stop or a restart

  TGIFPainter(TGIFImage& image, TCanvas& canvas, const TRect& target, uint16_t flags);
  // Shows frame 0 at once; the milliseconds until the next frame is due, kDone or kPaused.
  int Start(int64_t nowMs);
  // Shows the frame that is due. Due times follow the frame clock set at Start, so a
  // late call shortens the next wait instead of pushing every later frame back.
  int Tick(int64_t nowMs);
  void Stop();
  bool Running() const { return running_; }
  int ActiveFrame() const { return active_; }
  // Milliseconds since Start at which the next frame is due.
  int64_t NextDue() const { return due_ - start_; }
  uint16_t Flags() const { return flags_; }
  TCanvas& Canvas() const { return canvas_; }
  const TRect& Target() const { return target_; }
  bool Started() const { return started_; }

  std::function<void(TGIFPainter&)> OnAnimStart, OnFrameDue, OnFrameShown, OnAnimLoop, OnAnimEnd;

 private:
  int Show(int64_t nowMs);
  void Dispose();
  TRect ScreenRect(const TGIFSubImage& frame) const;
  void Restore(const TRect& area, const std::vector<int32_t>& from);
  std::vector<int32_t> Snapshot() const;

  TGIFImage& image_;
  TCanvas& canvas_;
  TRect target_;
  uint16_t flags_;
  int speed_;
  bool running_ = false;
  int active_ = -1;
  int restartIndex_ = 0;
  int loops_ = 1;
  bool loopSeen_ = false;
  bool started_ = false;
  int64_t start_ = 0;
  int64_t due_ = 0;
  int lastShown_ = -1;
  int lastDisposal_ = 0;
  std::vector<int32_t> background_;
  std::vector<int32_t> beforeLast_;
};

}  // namespace kv
