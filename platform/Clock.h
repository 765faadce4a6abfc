#pragma once
// The one clock of the suite. Everything that asks for "now" (dates, log times, pings,
// time-outs) reads it here, so a test can stop time and move it on by hand.
#include <chrono>
#include <cstdint>

namespace platform {

using ClockTime = std::chrono::system_clock::time_point;

ClockTime Now();

// Tests: time stands at `t` until moved on or released.
void SetClock(ClockTime t);
void AdvanceClock(std::chrono::milliseconds d);
void ResetClock();  // back to the system clock

// Milliseconds of a clock that never goes back, for pacing frames and animations; while a
// test has set the clock above, it reads that one, so frames come as the test moves time.
double SteadyMs();

// A local date and time of day with milliseconds.
struct LocalDateTime {
  int32_t year = 1899, month = 12, day = 30;
  int32_t hour = 0, minute = 0, second = 0, millisecond = 0;
  int32_t weekday = 6;  // 0 Sunday
};
LocalDateTime ToLocal(ClockTime t);

// Date-time values: days since 30 December 1899 with the time of day as the fraction.
double ToDateTime(const LocalDateTime& t);
LocalDateTime SplitDateTime(double value);  // rounded to the millisecond
double DateTimeNow();                       // local time

}  // namespace platform
