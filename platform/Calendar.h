#pragma once
// The proleptic Gregorian calendar's month lengths and leap years, for every date routine
// of the programs.
#include <cstdint>
#include <string>
#include <string_view>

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

// Weekday (0 Sunday .. 6 Saturday) and month (1 .. 12) names in Windows-1251, in English
// or in Bulgarian; empty for any other number.
std::string WeekdayName(int weekday, bool bulgarian);
std::string MonthName(int month, bool bulgarian);
// The number of a weekday or month named in either language, letters in either case,
// blanks around it not counted; -1 when the text names none.
int WeekdayOfName(std::string_view name);
int MonthOfName(std::string_view name);

}  // namespace platform
