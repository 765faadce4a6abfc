#include "platform/Calendar.h"

namespace platform {
namespace {
constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
}

bool IsLeapYear(int64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int MonthLength(int64_t month, bool leap) {
  if (month < 1 || month > 12) return 0;
  return kMonthLengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

int64_t DaysBeforeMonth(int64_t month, bool leap) {
  int64_t n = 0;
  for (int64_t m = 1; m < month && m <= 12; ++m) n += MonthLength(m, leap);
  return n;
}

}  // namespace platform
