#pragma once
// The frame clock of the main window and the zoom slider's scale: when an animation frame
// is due, the running average of the frame time, and the slider position of a zoom.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

constexpr double kFrameIntervalMs = 10;
constexpr int32_t kTimerIntervalMs = 20;
constexpr int32_t kNavigationTimerIntervalMs = 15;

struct FrameClock {
  double previousPassMs = 0;
  double frameCounter = 0;
  double measureStartMs = 0;
  double averageFrameMs = 0;  // kept within 1..100 once measured

  // Whether a frame is due at `nowMs`; the pass is remembered in every case.
  bool Pass(double nowMs, bool queueEmpty);
  // Counts one frame; every 100 frames the average is renewed.
  void CountFrame(double nowMs);
  // Starts a new measure at `nowMs` with no frames counted.
  void Restart(double nowMs);
};

// Timed chat messages begin with their date and time ("d.m.y h:m:s") and live 20 s.
constexpr double kChatMessageLifetimeMs = 20000;
// The oldest message goes when it is older than that at `now` (the clock's date-time); at
// most one a call. True when one went.
bool ExpireChatMessages(double now);
// What a timed message shows: the text after its date and time.
std::string TimedMessageText(std::string_view stored);
// The message as it is kept, stamped with the clock's date-time `now`.
std::string StampTimedMessage(double now, std::string_view text);

// The slider runs from `min` to `max`; zoom limits zmin..zmax.
double SliderPositionToZoom(int32_t position, int32_t min, int32_t max, double zmin, double zmax);
int32_t ZoomToSliderPosition(double zoom, int32_t min, int32_t max, double zmin, double zmax);

}  // namespace kv
