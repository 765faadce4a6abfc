#pragma once
// The proleptic Gregorian calendar's month lengths and leap years, for every date routine
// of the programs.
#include <cstdint>

namespace platform {

// Divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int64_t year);
// Days of month 1..12 (February 29 in a leap year); 0 for any other month.
int MonthLength(int64_t month, bool leap);
// Days of the months before `month` (months past 12 count as 12, before 1 as none).
int64_t DaysBeforeMonth(int64_t month, bool leap);
// Days from 1970-01-01 of a date, and back; valid for any year.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day);
void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day);

}  // namespace platform
