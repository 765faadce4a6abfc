#pragma once
// Dates as day numbers (1 January of year 1 is day 1, proleptic Gregorian), the date
// system variables, times of day and elapsed times, and whole numbers in words.
#include <cstdint>
#include <string>
#include <string_view>

namespace qdw {

// Date system variables, set by UpdateTodayVariables.
extern uint16_t TodayYear, TodayMonth, TodayDay, TodayWeekday;  // weekday 0 Sunday
extern std::string TodayText;                                    // dd.mm.yyyy
extern double LastUpdateMoment;  // date-time value (days since 30.12.1899)

// Words of one language (each at most 14 characters).
struct NumberWordTable {
  std::string units[21];     // 0 to 20, word 0 empty
  std::string tens[11];      // 2 to 9 used
  std::string hundreds[11];  // 1 to 9 used
  std::string thousand[2];   // exactly one thousand; after a count
  std::string million[3];    // exactly one million; after a count; two million
  std::string conjunction;   // placed before a final single word
};

extern NumberWordTable NumberWords[3];  // languages 1 and 2
extern std::string DayNames[8];         // 1 to 7
extern std::string MonthNames[13];      // 1 to 12
void ResetNumberWords();                // the program's own words

int64_t ParseDateDays(std::string_view text);  // 0 and the pending error text on failure
std::string FormatDateDays(int64_t dayNumber);
bool IsLeapYear(int64_t year);
int64_t DayOfYear(int64_t month, int64_t day, bool leap);
bool IsValidDateText(std::string_view text);
void UpdateTodayVariables();

// "d.m.y h:m:s" -> day number + time of day as a fraction (5 decimals); times of
// 24:00 and later carry into the following days.
double DateTimeTextToDayNumber(std::string_view text);
std::string DayNumberToDateTimeText(double x);
std::string DateTimeToDateTimeText(double t);
std::string SecondsToClockText(int64_t s);
int64_t MillisecondsOfDay(double t);
int64_t MillisecondsNow();
double DateTimeNow();  // the platform's date-time value of now (local time)
std::string ElapsedText(int64_t ms);

// Language 1 or 2; any other value means the current interface language.
void NumberToWords(int32_t n, int language, std::string& text);

}  // namespace qdw
