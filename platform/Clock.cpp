#include "platform/Clock.h"

#include <atomic>
#include <cmath>
#include <ctime>

#include "platform/Calendar.h"

namespace platform {

namespace {

std::atomic<bool> fixed{false};
std::atomic<int64_t> fixedMs{0};

constexpr int64_t kEpochShift = 25569;  // 1 January 1970 as a date-time value

}  // namespace

ClockTime Now() {
  if (fixed.load()) return ClockTime(std::chrono::milliseconds(fixedMs.load()));
  return std::chrono::system_clock::now();
}

void SetClock(ClockTime t) {
  fixedMs = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  fixed = true;
}

void AdvanceClock(std::chrono::milliseconds d) {
  if (!fixed.load()) SetClock(std::chrono::system_clock::now());
  fixedMs += d.count();
}

void ResetClock() { fixed = false; }

double SteadyMs() {
  if (fixed.load()) return static_cast<double>(fixedMs.load());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

LocalDateTime ToLocal(ClockTime t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  if (ms < 0) ms += 1000;
  LocalDateTime r;
  r.year = tm.tm_year + 1900;
  r.month = tm.tm_mon + 1;
  r.day = tm.tm_mday;
  r.hour = tm.tm_hour;
  r.minute = tm.tm_min;
  r.second = tm.tm_sec;
  r.millisecond = static_cast<int32_t>(ms);
  r.weekday = tm.tm_wday;
  return r;
}

double ToDateTime(const LocalDateTime& t) {
  const int64_t day = DaysFromCivil(t.year, t.month, t.day) + kEpochShift;
  const double ms = ((t.hour * 60.0 + t.minute) * 60.0 + t.second) * 1000.0 + t.millisecond;
  return static_cast<double>(day) + ms / 86400000.0;
}

LocalDateTime SplitDateTime(double value) {
  LocalDateTime r;
  if (!std::isfinite(value) || std::fabs(value) > 3.0e6) return r;
  int64_t day = static_cast<int64_t>(std::floor(value));
  int64_t ms = std::llround((value - static_cast<double>(day)) * 86400000.0);
  if (ms >= 86400000) {
    ++day;
    ms -= 86400000;
  }
  int64_t y = 0, m = 0, d = 0;
  CivilFromDays(day - kEpochShift, y, m, d);
  r.year = static_cast<int32_t>(y);
  r.month = static_cast<int32_t>(m);
  r.day = static_cast<int32_t>(d);
  r.hour = static_cast<int32_t>(ms / 3600000);
  r.minute = static_cast<int32_t>(ms / 60000 % 60);
  r.second = static_cast<int32_t>(ms / 1000 % 60);
  r.millisecond = static_cast<int32_t>(ms % 1000);
  const int64_t wd = (day - kEpochShift + 4) % 7;  // 1 January 1970 was a Thursday
  r.weekday = static_cast<int32_t>(wd < 0 ? wd + 7 : wd);
  return r;
}

double DateTimeNow() { return ToDateTime(ToLocal(Now())); }

}  // namespace platform
