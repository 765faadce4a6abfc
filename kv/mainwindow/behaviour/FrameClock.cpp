/*
 * Times animation frames, stamps and expires chat messages, and maps slider positions to zooms.
 * StampTimedMessage puts a date and time before the text, which TimedMessageText strips and
 * ExpireChatMessages reads back. Both stamping and expiry shift by the same epoch, so the two must
 * change together. The clock keeps its state between calls, and its average is renewed by
 * CountFrame through Restart.
 */
#include "kv/mainwindow/behaviour/FrameClock.h"

#include <algorithm>
#include <cmath>

#include "kv/foundation/Checked.h"
#include "kv/foundation/GlobalStacks.h"
#include "kv/foundation/HardStack.h"
#include "kv/foundation/SystemUtilities.h"
#include "kv/foundation/TextRoutines.h"

namespace kv {

namespace {

// The text's days count from the year 1, the clock's from 30 December 1899.
double ClockEpochInTextDays() {
  static const double epoch = static_cast<double>(DateTextToDays("30.12.1899"));
  return epoch;
}

}  // namespace

// Looks at item 0 alone, so a caller clearing several old messages has to call again. A message
// exactly 20 seconds old stays.
bool ExpireChatMessages(double now) {
  if (!TimedMessageStack || TimedMessageStack->count == 0) return false;
  const TextSplit date = SplitTextFirstWord(TrimText(HardStackText(*TimedMessageStack, 0)));
  const TextSplit time = SplitTextFirstWord(TrimText(date.tail));
  const double stamped = DateTimeTextToReal(date.head + " " + time.head) - ClockEpochInTextDays();
  // Both times are in days; 20 seconds are about 0.00023 of a day, hence the factor to
  // milliseconds.
  if ((now - stamped) * 86400000.0 <= kChatMessageLifetimeMs) return false;
  DeleteHardStackItem(*TimedMessageStack, 0);
  return true;
}

std::string TimedMessageText(std::string_view stored) {
  const TextSplit date = SplitTextFirstWord(TrimText(stored));
  return TrimText(SplitTextFirstWord(TrimText(date.tail)).tail);
}

std::string StampTimedMessage(double now, std::string_view text) {
  return RealToDateTimeText(now + ClockEpochInTextDays()) + " " + std::string(text);
}


bool FrameClock::Pass(double nowMs, bool queueEmpty) {
  // The gap is measured from the last call, due or not: calls 8 ms apart are never due, calls 11
  // ms apart are whenever the queue is empty.
  const bool due = nowMs - previousPassMs > kFrameIntervalMs && queueEmpty;
  previousPassMs = nowMs;
  return due;
}

void FrameClock::CountFrame(double nowMs) {
  frameCounter += 1;
  // The 101st frame closes the measure: 101 frames in 2020 ms give 20 ms.
  if (frameCounter > 100) {
    averageFrameMs = std::clamp((nowMs - measureStartMs) / frameCounter, 1.0, 100.0);
    Restart(nowMs);
  }
}

void FrameClock::Restart(double nowMs) {
  measureStartMs = nowMs;
  frameCounter = 0;
}

double SliderPositionToZoom(int32_t position, int32_t min, int32_t max, double zmin, double zmax) {
  if (!(zmin > 0) || !(zmax > 0) || zmin == zmax) return zmax;
  const double r = zmax / zmin;
  const double s = double(position) / (double(max) - min + 1);
  // With limits 0.25 and 1 and s = 0.5, r is 4 and the zoom 1 - 0.75 * (4 - 2) / 4 = 0.625; s = 0
  // gives zmax.
  return zmax + (zmin - zmax) * (r - std::pow(r, 1 - s)) / r;
}

int32_t ZoomToSliderPosition(double zoom, int32_t min, int32_t max, double zmin, double zmax) {
  const double span = double(max) - min + 1;
  // Equal limits leave one zoom only: the slider sits in the middle.
  if (!(zmin > 0) || !(zmax > 0) || zmin == zmax) return RoundClampInt32(min + (double(max) - min) / 2);
  const double t = (zoom - zmax) / (zmin - zmax);
  double u = 1 - t;
  if (u < zmin) u = zmin;
  const double r = zmax / zmin;
  const double s = std::fabs(std::log(u) / std::log(r));
  return std::clamp(RoundClampInt32(s * span), min, max);
}

}  // namespace kv
